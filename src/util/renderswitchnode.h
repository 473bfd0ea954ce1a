#pragma once
// Nodes that show on screen but not in images rendered from the map (thumbnails, screenshots):
// a wrapper draws its child only while its bit is set in one process-wide render mask. The mask
// is 0 at start, so nothing wrapped is drawn until the map scene sets it.
#include <cstdint>

#include "CCNode.h"

namespace game {

class RenderSwitchNode : public cocos2d::CCNode {
public:
    // Map interface overlays; the bit that is set only while the map renders into a texture.
    static const int kBitOverlays = 0;
    static const int kBitRenderToTexture = 1;

    // Autoreleased node holding child; its bit is taken modulo 256 and only bits 0 to 31 exist
    // (others are never drawn).
    static RenderSwitchNode* create(cocos2d::CCNode* child, int bit);

    // mask = that one bit (nothing for bits outside 0..31).
    static void setRenderMask(int bit);
    static void enableRenderBit(int bit);
    static void disableRenderBit(int bit);
    static uint32_t getRenderMask();

    uint32_t getBits() const { return bits; }
    // Draws the node and its children only while its bits meet the mask.
    void visit() override;
    // Its children in its place while drawn.
    BatchRole batchRole() override;

private:
    uint32_t bits = 0;
};

}  // namespace game
