#pragma once
// The tile positions a unit walks, first node first.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <utility>
#include <vector>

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
    // Contiguous: copies, walks and checks of a path read one block.
    typedef std::vector<PathNode> Nodes;

    Path() {}
    // The straight preview line: diagonal while both coordinates differ, then straight. It
    // lists every tile between the two: for tiles that may lie anywhere (a script, a drag off
    // the map) use the form with the map.
    Path(Coordinate const& from, Coordinate const& to);
    // The same line bounded at the map: empty when either end lies outside it (the map is a
    // rectangle, so a line between two of its tiles stays on it).
    Path(Coordinate const& from, Coordinate const& to, TileMap const& map);

    void addNode(Coordinate const& c) { nodes.push_back(PathNode(c)); }
    void addNode(PathNode const& node) { nodes.push_back(node); }
    void addNodeFront(Coordinate const& c) { nodes.insert(nodes.begin(), PathNode(c)); }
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
    // The same for the path walked from its last node to its first.
    bool isWalkableReversed(TileMap const* map, PathFinderFlags flags) const;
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

// Remembered routes, oldest first. Their ends sit in one flat list beside them, so that a
// look-up reads no path until an end fits.
class PathCache {
public:
    struct Ends {
        Coordinate start;
        Coordinate end;
    };

    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    PathCacheEntry& front() { return entries.front(); }
    PathCacheEntry const& front() const { return entries.front(); }
    PathCacheEntry& back() { return entries.back(); }
    PathCacheEntry const& back() const { return entries.back(); }
    void push_back(PathCacheEntry entry)
    {
        ends.push_back(Ends{entry.start, entry.end});
        entries.push_back(std::move(entry));
        order.push_back(std::prev(entries.end()));
    }
    void clear()
    {
        entries.clear();
        ends.clear();
        order.clear();
    }

    // The ends of the i-th oldest entry, and the entry.
    std::vector<Ends> const& getEnds() const { return ends; }
    PathCacheEntry& at(size_t i) { return *order[i]; }
    void erase(size_t i)
    {
        entries.erase(order[i]);
        ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The i-th oldest entry becomes the newest.
    void touch(size_t i)
    {
        entries.splice(entries.end(), entries, order[i]);
        std::rotate(ends.begin() + static_cast<std::ptrdiff_t>(i), ends.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    ends.end());
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    order.end());
    }
    // Drops the oldest entries while more than count remain.
    void keepNewest(size_t count)
    {
        while (entries.size() > count) {
            erase(0);
        }
    }

private:
    std::list<PathCacheEntry> entries;
    std::vector<Ends> ends;
    std::vector<std::list<PathCacheEntry>::iterator> order;
};

}  // namespace map
}  // namespace game
