#pragma once
// A colour layer drawn as a diamond: the rhombus that touches the middle of each side of the
// node's rectangle (the outline area of diamond selection shapes).
#include "CCLayer.h"

namespace game {

class DiamondShapeNode : public cocos2d::CCLayerColor {
public:
    // Autoreleased; null when the layer cannot be initialised.
    static DiamondShapeNode* create(cocos2d::ccColor4B const& colour, float width, float height);
    // The quad's corners become bottom, right, left and top middle (in pixels).
    void setContentSize(cocos2d::CCSize const& size) override;
    cocos2d::ccVertex2F const* getQuadVertices() const { return m_pSquareVertices; }
};

}  // namespace game
