/*
 * Builds, combines, applies and inverts 2D affine transforms held as six floats: a to d form the
 * linear part and tx, ty the offset. Functions here return new values and leave their inputs
 * alone. Translate, rotate and scale put the new step before the given transform, so the last call
 * made is the first to act on a point.
 */
#include "CCAffineTransform.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {

const CCAffineTransform CCAffineTransformIdentity = {1.f, 0.f, 0.f, 1.f, 0.f, 0.f};

CCAffineTransform __CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return CCAffineTransform{a, b, c, d, tx, ty};
}

CCPoint __CCPointApplyAffineTransform(const CCPoint& p, const CCAffineTransform& t)
{
    // With {2, 0, 0, 3, 10, 20} the point (1, 1) becomes (12, 23).
    return CCPoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

CCSize CCSizeApplyAffineTransform(const CCSize& s, const CCAffineTransform& t)
{
    // The offset is left out, since a size has no position.
    return CCSize(t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height);
}

CCAffineTransform CCAffineTransformMakeIdentity()
{
    return CCAffineTransformIdentity;
}

CCRect CCRectApplyAffineTransform(const CCRect& r, const CCAffineTransform& t)
{
    const float x0 = r.origin.x, y0 = r.origin.y;
    const float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const CCPoint corners[4] = {
        CCPointApplyAffineTransform(CCPoint(x0, y0), t),
        CCPointApplyAffineTransform(CCPoint(x1, y0), t),
        CCPointApplyAffineTransform(CCPoint(x0, y1), t),
        CCPointApplyAffineTransform(CCPoint(x1, y1), t),
    };
    // The result is the upright box around the four mapped corners. A 90 degree turn {0, 1, -1, 0,
    // 0, 0} takes a 4 by 2 rect at the origin to (-2, 0) with size 2 by 4.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CCPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty)
{
    // The shift passes through the linear part: under a scale of 2, moving by 5 adds 10 to tx.
    return CCAffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float angle)
{
    const float s = std::sin(angle);
    const float co = std::cos(angle);
    return CCAffineTransform{
        t.a * co + t.c * s, t.b * co + t.d * s, t.c * co - t.a * s, t.d * co - t.b * s, t.tx, t.ty};
}

CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy)
{
    return CCAffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    // A point goes through t1 first and t2 second, so swapping the arguments generally changes the
    // result.
    return CCAffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    // Exact float comparison, with no tolerance for rounding.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t)
{
    const float det = t.a * t.d - t.b * t.c;
    if (det == 0.f) {
        // A collapsed transform (scale 0) has no inverse; hand it back unchanged.
        return t;
    }
    const float inv = 1.f / det;
    return CCAffineTransform{
        inv * t.d, -inv * t.b, -inv * t.c, inv * t.a, inv * (t.c * t.ty - t.d * t.tx), inv * (t.b * t.tx - t.a * t.ty)};
}

}  // namespace cocos2d
