#pragma once
// The tile positions a unit walks, first node first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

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
    // Contiguous: copies, walks and checks of a path read one block. Measured with more
    // misses and instructions: blocks aligned to cache lines (the aligned allocations split
    // the heap).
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

// Remembered routes, oldest first, found by the tiles of their ends.
class PathCache {
public:
    // An entry as the cache keeps it: the route and its place in the order of use, set by the
    // cache (the look-ups by several tiles put their hits back into that order).
    struct Kept : PathCacheEntry {
        uint64_t age = 0;

        Kept(PathCacheEntry&& entry, uint64_t age_) : PathCacheEntry(std::move(entry)), age(age_) {}
    };
    typedef std::list<Kept> Entries;
    typedef Entries::iterator Handle;
    // An entry as listed under one of its end tiles: the tile at its other end, whether it
    // starts on the listed tile, and the last check that found it walkable from there (the
    // map's walkability generation, 0 when never, with the step flags of that check). A
    // look-up reads these without the entry itself, scanning a door tile's many listings:
    // 24 bytes each, with the other end's coordinates in 16 bits (a map side fits them).
    struct Listing {
        Handle entry;
        uint64_t checkedGeneration;
        int16_t farX;
        int16_t farY;
        bool forward;
        // The step bits of PathFinderFlags (Diagonal, UseStreets, BuildStreet).
        uint8_t checkedFlags;

        Listing(Handle entry_, Coordinate const& far_, bool forward_)
            : entry(entry_), checkedGeneration(0), farX(static_cast<int16_t>(far_.x)),
              farY(static_cast<int16_t>(far_.y)), forward(forward_), checkedFlags(0)
        {
        }
        Coordinate far() const { return Coordinate(farX, farY); }
    };
    static_assert(sizeof(Listing) == 24, "a listing fills 24 bytes");
    // Most tiles hold few entries: those lists need no allocation of their own.
    typedef boost::container::small_vector<Listing, 3> Listings;

    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    Kept& front() { return entries.front(); }
    Kept const& front() const { return entries.front(); }
    Kept& back() { return entries.back(); }
    Kept const& back() const { return entries.back(); }
    Entries::const_iterator begin() const { return entries.begin(); }
    Entries::const_iterator end() const { return entries.end(); }
    // The entry becomes the newest.
    void push_back(PathCacheEntry entry);
    void clear();

    // The entries that start or end on one of the tiles, oldest first, each once (out is
    // cleared first).
    void findByEnds(Coordinate const* tiles, size_t count, std::vector<Handle>* out);
    // The entries that start or end on the tile, oldest first; null when none. Valid until
    // the cache changes.
    Listings* listedAt(Coordinate const& tile)
    {
        const auto listed = byTile.find(keyOf(tile));
        return listed == byTile.end() ? nullptr : &listed->second;
    }
    // The entry's listing under the tile it is walked from (its start when forward).
    Listing& listingOf(Handle entry, bool forward);
    void erase(Handle entry);
    // The entry becomes the newest.
    void touch(Handle entry);
    // The same for the entry of listings[at], found under one of its tiles: that list is not
    // looked up and searched again.
    void touchListed(Listings& listings, size_t at);
    // Drops the oldest entries while more than count remain.
    void keepNewest(size_t count);

private:
    static uint32_t keyOf(Coordinate const& c)
    {
        return static_cast<uint32_t>(static_cast<uint16_t>(c.x)) | (static_cast<uint32_t>(c.y) << 16);
    }
    // The entry's listing among a tile's, or their end.
    static Listings::iterator find(Listings& listings, Handle entry);
    void unindex(uint32_t key, Handle entry);
    // Moves the entry to the end of the list under the key.
    void reindexNewest(uint32_t key, Handle entry);

    Entries entries;
    // Each entry under the key of its start and, when that differs, of its end; each list
    // oldest first.
    std::unordered_map<uint32_t, Listings> byTile;
    uint64_t nextAge = 1;
};

}  // namespace map
}  // namespace game
