/*
 * Joins two rectangles by the smaller minimum and larger maximum on each axis; an empty rectangle
 * still counts by its position, so one at the origin stretches the result to (0, 0).
 */
#pragma once
// The smallest rectangle holding two others.
#include <algorithm>

#include "CCGeometry.h"

namespace util {

inline cocos2d::CCRect rectUnion(cocos2d::CCRect const& a, cocos2d::CCRect const& b)
{
    using cocos2d::CCRect;
    const float x0 = std::min(CCRect::CCRectGetMinX(a), CCRect::CCRectGetMinX(b));
    const float y0 = std::min(CCRect::CCRectGetMinY(a), CCRect::CCRectGetMinY(b));
    const float x1 = std::max(CCRect::CCRectGetMaxX(a), CCRect::CCRectGetMaxX(b));
    const float y1 = std::max(CCRect::CCRectGetMaxY(a), CCRect::CCRectGetMaxY(b));
    return CCRect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace util
