#pragma once
// An integer tile position.

namespace game {
namespace map {

struct Coordinate {
    int x;
    int y;

    Coordinate() : x(0), y(0) {}
    Coordinate(int x_, int y_) : x(x_), y(y_) {}

    bool operator==(Coordinate const& o) const { return x == o.x && y == o.y; }
    bool operator!=(Coordinate const& o) const { return !(*this == o); }
    Coordinate operator-(Coordinate const& o) const { return Coordinate(x - o.x, y - o.y); }
    // Map-key order: by row, then by column.
    bool operator<(Coordinate const& o) const { return y != o.y ? y < o.y : x < o.x; }
};

}  // namespace map
}  // namespace game
