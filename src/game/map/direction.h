#pragma once
// The eight neighbours of a tile. Odd values share an edge with the tile, even values a
// corner only.
#include <cstdint>

#include "CCPlatformMacros.h"

namespace game {
namespace map {

enum Direction : int32_t {
    Direction_None = -1,
    north = 0,      // (-1, -1)
    northwest = 1,  // (-1,  0)
    west = 2,       // (-1, +1)
    southwest = 3,  // ( 0, +1)
    south = 4,      // (+1, +1)
    southeast = 5,  // (+1,  0)
    east = 6,       // (+1, -1)
    northeast = 7,  // ( 0, -1)
};

// Step (dx, dy) of each direction, indexed by direction.
extern const int kDirectionDx[8];
extern const int kDirectionDy[8];

inline bool isEdgeDirection(int d)
{
    return d >= 0 && d < 8 && (d & 1) != 0;
}
inline bool isCornerDirection(int d)
{
    return d >= 0 && d < 8 && (d & 1) == 0;
}

#define assert_valid_direction(dir) CCAssert((dir) >= 0 && (dir) < 8, "dir >=0 && dir < 8")

inline int directionDx(Direction d)
{
    assert_valid_direction(d);
    return kDirectionDx[d];
}
inline int directionDy(Direction d)
{
    assert_valid_direction(d);
    return kDirectionDy[d];
}

// The direction of a step by the signs of its components; (0, 0) is Direction_None.
template <class T>
Direction directionFromOffset(T dx, T dy)
{
    // Rows by sign of dy (-, 0, +), columns by sign of dx (-, 0, +).
    static const Direction table[3][3] = {
        {north, northeast, east},
        {northwest, Direction_None, southeast},
        {west, southwest, south},
    };
    const int sx = dx < T(0) ? 0 : (dx > T(0) ? 2 : 1);
    const int sy = dy < T(0) ? 0 : (dy > T(0) ? 2 : 1);
    return table[sy][sx];
}

}  // namespace map
}  // namespace game
