/*
 * Tests points against tappable areas, builds translucent nodes of them and computes their boxes.
 * The diamond narrows the rectangle's test and inherits its box, while a compound asks its members
 * and merges the answers.
 */
#include "game/drawables/selectionshape.h"

#include <algorithm>
#include <cmath>

#include "CCLayer.h"
#include "CCNode.h"
#include "util/diamondshapenode.h"

using namespace cocos2d;

namespace game {
namespace drawables {

namespace {
const ccColor4B kShapeColour = {128, 0, 0, 128};
}

NonSelectableShape* NonSelectableShape::shared()
{
    static NonSelectableShape shape;
    return &shape;
}

bool RectangleShape::containsPoint(float x, float y) const
{
    return centerX - width / 2 <= x && x <= centerX + width / 2 && bottomY <= y && y <= bottomY + height;
}

CCNode* RectangleShape::createShapeNode() const
{
    CCLayerColor* layer = CCLayerColor::layerWithColorWidthHeight(kShapeColour, width, height);
    // A layer ignores its anchor when placed, so the position is its lower left corner; the anchor
    // is only the pivot for scaling and rotation.
    layer->setAnchorPoint(CCPoint(0.5f, 0));
    layer->setPosition(CCPoint(centerX - width / 2, bottomY));
    return layer;
}

CCRect RectangleShape::getBoundingBox() const
{
    return CCRect(centerX - width / 2, bottomY, width, height);
}

bool DiamondShape::containsPoint(float x, float y) const
{
    if (!RectangleShape::containsPoint(x, y)) {
        return false;
    }
    // Whole points from the centre, truncated toward zero.
    const float dx = std::trunc(x - centerX);
    const float dy = std::trunc(y - (bottomY + height / 2));
    // For a 64 x 32 diamond at (0, 0), point (16.9, 24) gives 16/32 + 8/16 = 1, a hit on the edge.
    // A zero width or height gives 0/0, which compares false and misses.
    return std::fabs(dx) / (width / 2) + std::fabs(dy) / (height / 2) <= 1.0f;
}

CCNode* DiamondShape::createShapeNode() const
{
    DiamondShapeNode* node = DiamondShapeNode::create(kShapeColour, width, height);
    if (node) {
        node->setAnchorPoint(CCPoint(0.5f, 0));
        node->setPosition(CCPoint(centerX - width / 2, bottomY));
    }
    return node;
}

CompoundShape::CompoundShape(SelectionShape* first, SelectionShape* second) : shapes{first, second}
{
}

// Both members must be separate heap objects: the shared non-selectable shape or the same shape
// twice must not be passed in.
CompoundShape::~CompoundShape()
{
    for (SelectionShape* shape : shapes) {
        delete shape;
    }
}

bool CompoundShape::containsPoint(float x, float y) const
{
    for (SelectionShape const* shape : shapes) {
        if (shape->containsPoint(x, y)) {
            return true;
        }
    }
    return false;
}

CCNode* CompoundShape::createShapeNode() const
{
    CCNode* node = CCNode::node();
    for (SelectionShape const* shape : shapes) {
        // A member without a node of its own is left out of the picture but still counts in hit
        // tests.
        if (CCNode* part = shape->createShapeNode()) {
            node->addChild(part, 1);
        }
    }
    return node;
}

CCRect CompoundShape::getBoundingBox() const
{
    // The constructor stores two shapes, so front() is valid. Boxes (-32, 0, 64, 32) and (-10, 20,
    // 20, 40) merge to (-32, 0, 64, 60).
    CCRect box = shapes.front()->getBoundingBox();
    for (size_t i = 1; i < shapes.size(); ++i) {
        const CCRect other = shapes[i]->getBoundingBox();
        const float left = std::min(box.origin.x, other.origin.x);
        const float bottom = std::min(box.origin.y, other.origin.y);
        const float right = std::max(box.origin.x + box.size.width, other.origin.x + other.size.width);
        const float top = std::max(box.origin.y + box.size.height, other.origin.y + other.size.height);
        box = CCRect(left, bottom, right - left, top - bottom);
    }
    return box;
}

}  // namespace drawables
}  // namespace game
