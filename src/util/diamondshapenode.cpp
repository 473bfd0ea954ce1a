/*
 * Draws a rhombus with the engine's colour layer by replacing the four corners of its quad each
 * time the size is set.
 */
#include "util/diamondshapenode.h"

#include "CCCommon.h"

namespace game {

DiamondShapeNode* DiamondShapeNode::create(cocos2d::ccColor4B const& colour, float width, float height)
{
    auto* node = new DiamondShapeNode();
    if (!node->initWithColorWidthHeight(colour, width, height)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

void DiamondShapeNode::setContentSize(cocos2d::CCSize const& size)
{
    float const scale = CC_CONTENT_SCALE_FACTOR();
    float const w = size.width * scale;
    float const h = size.height * scale;
    // The engine draws the quad as a triangle strip, so the second and third corners form the
    // shared edge: 40 by 20 at scale 1 gives (20,0), (40,10), (0,10), (20,20).
    m_pSquareVertices[0] = cocos2d::ccVertex2F{w / 2, 0};
    m_pSquareVertices[1] = cocos2d::ccVertex2F{w, h / 2};
    m_pSquareVertices[2] = cocos2d::ccVertex2F{0, h / 2};
    m_pSquareVertices[3] = cocos2d::ccVertex2F{w / 2, h};
    // The plain node size: the colour layer's own setter would write a rectangle again.
    cocos2d::CCNode::setContentSize(size);
}

}  // namespace game
