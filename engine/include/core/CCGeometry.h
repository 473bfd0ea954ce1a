/*
 * Float value types for points, sizes and rectangles; a default-constructed one is all zeros. A
 * rectangle stores only an origin and a size, and its far edges and centres are worked out on each
 * call. The containment and overlap tests are built on those edge functions.
 */
#pragma once

namespace cocos2d {

class CCPoint {
public:
    float x = 0.f;
    float y = 0.f;
    CCPoint() = default;
    CCPoint(float px, float py) : x(px), y(py) {}
    static bool CCPointEqualToPoint(const CCPoint& a, const CCPoint& b) { return a.x == b.x && a.y == b.y; }
    // Exact float comparison with no tolerance, so results of different calculations may differ by
    // a rounding error and compare unequal.
    bool operator==(const CCPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CCPoint& o) const { return !(*this == o); }
};

class CCSize {
public:
    float width = 0.f;
    float height = 0.f;
    CCSize() = default;
    CCSize(float w, float h) : width(w), height(h) {}
    static bool CCSizeEqualToSize(const CCSize& a, const CCSize& b)
    {
        return a.width == b.width && a.height == b.height;
    }
    bool operator==(const CCSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const CCSize& o) const { return !(*this == o); }
};

class CCRect {
public:
    CCPoint origin;
    CCSize size;
    CCRect() = default;
    CCRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}

    static float CCRectGetMinX(const CCRect& r) { return r.origin.x; }
    // A negative width is not normalised: origin 10 with width -4 gives a maximum of 6, below the
    // minimum.
    static float CCRectGetMaxX(const CCRect& r) { return r.origin.x + r.size.width; }
    static float CCRectGetMidX(const CCRect& r) { return r.origin.x + r.size.width / 2.f; }
    static float CCRectGetMinY(const CCRect& r) { return r.origin.y; }
    static float CCRectGetMaxY(const CCRect& r) { return r.origin.y + r.size.height; }
    static float CCRectGetMidY(const CCRect& r) { return r.origin.y + r.size.height / 2.f; }
    static bool CCRectEqualToRect(const CCRect& a, const CCRect& b) { return a.origin == b.origin && a.size == b.size; }
    static bool CCRectContainsPoint(const CCRect& r, const CCPoint& p)
    {
        // All four edges count as inside: a 10 by 10 rectangle at the origin contains (10, 10), so
        // two adjacent rectangles both contain a point on their shared edge.
        return p.x >= CCRectGetMinX(r) && p.x <= CCRectGetMaxX(r) && p.y >= CCRectGetMinY(r) && p.y <= CCRectGetMaxY(r);
    }
    static bool CCRectIntersectsRect(const CCRect& a, const CCRect& b)
    {
        // Overlap is the absence of a gap on both axes. The comparisons are strict, so touching
        // counts: spans 0 to 10 and 10 to 20 intersect, because 10 < 10 is false.
        return !(CCRectGetMaxX(a) < CCRectGetMinX(b) || CCRectGetMaxX(b) < CCRectGetMinX(a) ||
                 CCRectGetMaxY(a) < CCRectGetMinY(b) || CCRectGetMaxY(b) < CCRectGetMinY(a));
    }
    bool operator==(const CCRect& o) const { return CCRectEqualToRect(*this, o); }
};

inline CCPoint CCPointMake(float x, float y)
{
    return CCPoint(x, y);
}
inline CCPoint ccp(float x, float y)
{
    return CCPoint(x, y);
}
inline CCSize CCSizeMake(float w, float h)
{
    return CCSize(w, h);
}
inline CCRect CCRectMake(float x, float y, float w, float h)
{
    return CCRect(x, y, w, h);
}

// The leading :: lets these macros work in any namespace; each use creates a new temporary.
#define CCPointZero ::cocos2d::CCPoint(0.f, 0.f)
#define CCSizeZero ::cocos2d::CCSize(0.f, 0.f)
#define CCRectZero ::cocos2d::CCRect(0.f, 0.f, 0.f, 0.f)

}  // namespace cocos2d
