#pragma once
// The tile positions a unit walks, first node first.
#include <list>

#include "game/map/coordinate.h"
#include "game/map/pathfinderflags.h"

namespace zkutil {
class Rand;
}

namespace game {
namespace map {

class TileMap;

// A position in tile units; the centre of tile (3, 4) is (3.0, 4.0).
struct PathNode {
    float x;
    float y;

    PathNode() : x(0.0f), y(0.0f) {}
    PathNode(float x_, float y_) : x(x_), y(y_) {}
    explicit PathNode(Coordinate const& c) : x(static_cast<float>(c.x)), y(static_cast<float>(c.y)) {}

    Coordinate getCoordinate() const { return Coordinate(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f)); }
    bool operator==(PathNode const& o) const { return x == o.x && y == o.y; }
    bool operator!=(PathNode const& o) const { return !(*this == o); }
};

class Path {
public:
    typedef std::list<PathNode> Nodes;

    Path() {}
    // The straight preview line: diagonal while both coordinates differ, then straight.
    Path(Coordinate const& from, Coordinate const& to);

    void addNode(Coordinate const& c) { nodes.push_back(PathNode(c)); }
    void addNode(PathNode const& node) { nodes.push_back(node); }
    void addNodeFront(Coordinate const& c) { nodes.push_front(PathNode(c)); }
    static Path copyReversed(Path const& other);

    void clear() { nodes.clear(); }
    // Removes the last n nodes; all of them when the path is shorter.
    void removeLast(int n);

    int getLength() const { return static_cast<int>(nodes.size()); }
    bool isEmpty() const { return nodes.empty(); }
    Nodes const& getNodes() const { return nodes; }
    Nodes& getNodes() { return nodes; }
    PathNode const& first() const { return nodes.front(); }
    PathNode const& last() const { return nodes.back(); }

    // Every step between consecutive nodes passes TileMap::canWalk; the step onto the last
    // node's tile is the step into the target. An empty path is not walkable.
    bool isWalkable(TileMap const* map, PathFinderFlags flags) const;
    // Moves each end node that lies in a building entered over an edge to that edge.
    void prepare(TileMap const* map);
    // Shifts the inner nodes sideways by one offset per straight run (process-wide generator).
    void randomize();
    void randomize(zkutil::Rand& rand);

    bool operator==(Path const& o) const { return nodes == o.nodes; }
    bool operator!=(Path const& o) const { return !(*this == o); }

private:
    Nodes nodes;
};

// A remembered route: the tiles of its first and last node and a copy of it.
struct PathCacheEntry {
    Coordinate start;
    Coordinate end;
    Path path;
};

}  // namespace map
}  // namespace game
