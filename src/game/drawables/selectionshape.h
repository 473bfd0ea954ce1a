#pragma once
// The areas of map objects that answer taps and anchor status icons, in the coordinates of the
// drawable's node (origin at the bottom centre of the footprint, y up). Shapes are immutable and
// shared by every drawable of a kind; a shape never refers to a drawable.
#include <vector>

#include "CCGeometry.h"

namespace cocos2d {
class CCNode;
}

namespace game {
namespace drawables {

class SelectionShape {
public:
    virtual ~SelectionShape() = default;
    virtual bool containsPoint(float x, float y) const = 0;
    // An autoreleased node showing the shape translucently; null in the base.
    virtual cocos2d::CCNode* createShapeNode() const { return nullptr; }
    virtual cocos2d::CCRect getBoundingBox() const = 0;
};

// Never hit; icons sit at the node's anchor point.
class NonSelectableShape : public SelectionShape {
public:
    bool containsPoint(float x, float y) const override { return false; }
    cocos2d::CCRect getBoundingBox() const override { return cocos2d::CCRect(0, 0, 0, 0); }

    // The one shape every drawable starts with.
    static NonSelectableShape* shared();
};

// The rectangle of a width and height standing on (centerX, bottomY); edges hit.
class RectangleShape : public SelectionShape {
public:
    RectangleShape(float centerX_, float bottomY_, float width_, float height_)
        : centerX(centerX_), bottomY(bottomY_), width(width_), height(height_)
    {
    }
    bool containsPoint(float x, float y) const override;
    cocos2d::CCNode* createShapeNode() const override;
    cocos2d::CCRect getBoundingBox() const override;

    float getCenterX() const { return centerX; }
    float getBottomY() const { return bottomY; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }

protected:
    float centerX;
    float bottomY;
    float width;
    float height;
};

// The diamond whose corners are the middles of the rectangle's sides: an isometric footprint.
class DiamondShape : public RectangleShape {
public:
    DiamondShape(float centerX_, float bottomY_, float width_, float height_)
        : RectangleShape(centerX_, bottomY_, width_, height_)
    {
    }
    bool containsPoint(float x, float y) const override;
    cocos2d::CCNode* createShapeNode() const override;
};

// Two shapes, owned; a point hits when a member does.
class CompoundShape : public SelectionShape {
public:
    CompoundShape(SelectionShape* first, SelectionShape* second);
    ~CompoundShape() override;
    CompoundShape(CompoundShape const&) = delete;
    CompoundShape& operator=(CompoundShape const&) = delete;

    bool containsPoint(float x, float y) const override;
    cocos2d::CCNode* createShapeNode() const override;
    cocos2d::CCRect getBoundingBox() const override;

private:
    std::vector<SelectionShape*> shapes;
};

}  // namespace drawables
}  // namespace game
