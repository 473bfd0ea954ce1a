#pragma once
// A sprite frame drawn as a box of any size without distorting its border: the frame is cut
// into a 3 x 3 grid (equal thirds, or at the cap insets given); the corner cells keep their
// size, the edge cells stretch along their edge and the centre cell both ways. Trimmed and
// rotated frames work.
#include "CCNode.h"

namespace cocos2d {
class CCSpriteFrame;
}

namespace util {

class Mesh;

class StretchBox : public cocos2d::CCNode {
public:
    // The 22 vertices of the one triangle strip.
    static const int kVertexCount = 22;

    // Autoreleased; null without a frame. The frame is retained.
    static StretchBox* create(cocos2d::CCSpriteFrame* frame, float width, float height);
    ~StretchBox() override;

    // Rebuilds the mesh for the new size.
    void setContentSize(cocos2d::CCSize const& size) override;
    // Where the grid cuts the untrimmed frame, in its pixels from each edge (clamped to it);
    // negative values bring the thirds back.
    void setCapInsetsInPixels(float left, float top, float right, float bottom);
    // Multiplies the drawn colour, premultiplied (255: as the frame is).
    void setOpacity(unsigned char opacity);
    void draw() override;

    Mesh* getMesh() const { return mesh; }

private:
    StretchBox() = default;
    void rebuild();

    cocos2d::CCSpriteFrame* frame = nullptr;
    Mesh* mesh = nullptr;
    float colourFactor = 1.0f;
    float opacity = 1.0f;
    float caps[4] = {-1, -1, -1, -1};  // left, top, right, bottom
};

}  // namespace util
