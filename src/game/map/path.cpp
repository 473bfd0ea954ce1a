/*
 * Builds straight tile lines, checks routes step by step against the map, and nudges their nodes
 * off the tile centres. The nudges stay under half a tile, because a node's tile is found again by
 * rounding its position. The cache keeps routes in a list ordered by last use, with an index from
 * end tile to listings that hold iterators into that list. Insertion, use and removal therefore
 * have to change both structures, and ages from one rising counter give the list and every listing
 * the same order.
 */
#include "game/map/path.h"

#include <cmath>
#include <iterator>

#include "game/map/building.h"
#include "game/map/direction.h"
#include "game/map/tilemap.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

namespace {

int stepTowards(int from, int to)
{
    return from < to ? 1 : (from > to ? -1 : 0);
}

// Moves the end node back towards its neighbour when it lies in a building entered over an
// edge.
void prepareEnd(TileMap const* map, PathNode& end, PathNode const& neighbour)
{
    const Coordinate e = end.getCoordinate();
    const Coordinate n = neighbour.getCoordinate();
    CCAssert(map->isWithinMap(e.x, e.y), "isWithinMap(x, y)");
    CCAssert(map->isWithinMap(n.x, n.y), "isWithinMap(x, y)");
    if (!map->getTile(e.x, e.y)->building) {
        return;
    }
    Building const* other = map->getTile(n.x, n.y)->building;
    if (other && !other->isPassable(0)) {
        return;
    }
    const int dx = e.x - n.x;
    const int dy = e.y - n.y;
    if (!isEdgeDirection(directionFromOffset(dx, dy))) {
        return;
    }
    // Stopping at 0.4999 keeps the node on its own tile: with e.x = 5 and n.x = 4 it moves to
    // 4.5001, which getCoordinate still rounds to 5. A full step past one half would round to the
    // neighbour.
    end.x -= static_cast<float>(dx) * 0.4999f;
    end.y -= static_cast<float>(dy) * 0.4999f;
}

// The sine and cosine of the sideways angle of a run in a direction, to the side 90 or
// 270 degrees away; worked out once for the nine directions (with none) and both sides.
struct SideUnit {
    double sin;
    double cos;
};

SideUnit const& sideUnitOf(int d, double side)
{
    // Filled on the first call and only read afterwards. The index below relies on this order: all
    // directions for 90, then all for 270.
    static const std::vector<SideUnit> units = [] {
        std::vector<SideUnit> out;
        for (double s : {90.0, 270.0}) {
            for (int direction = Direction_None; direction < 8; ++direction) {
                // Direction 0 gives 360, which fmod folds to 0. Direction 2 gives 270, and side 90
                // brings it to 360, so phi is 0 with sine 0 and cosine 1.
                const double base = direction == Direction_None ? 0.0 : std::fmod((8 - direction) * 45.0, 360.0);
                const double phi = std::fmod(base + s, 360.0) * M_PI / 180.0;
                out.push_back(SideUnit{std::sin(phi), std::cos(phi)});
            }
        }
        return out;
    }();
    CCAssert(d >= Direction_None && d < 8, "a direction");
    // Direction_None is one below direction 0, so subtracting it makes the index start at 0: side
    // 270 with direction 2 reads element 9 + 2 + 1 = 12. The comparison is exact, so pass the
    // literal 90.0 or 270.0.
    return units[static_cast<size_t>((side == 90.0 ? 0 : 9) + d - Direction_None)];
}

}  // namespace

Path::Path(Coordinate const& from, Coordinate const& to, TileMap const& map)
{
    if (map.isWithinMap(from.x, from.y) && map.isWithinMap(to.x, to.y)) {
        *this = Path(from, to);
    }
}

// Each round brings every differing coordinate one closer, so the loop ends after the larger of
// the two distances. From (0, 0) to (3, 1) the nodes are (0, 0), (1, 1), (2, 1), (3, 1); equal
// ends give a single node.
Path::Path(Coordinate const& from, Coordinate const& to)
{
    Coordinate c = from;
    addNode(c);
    while (c != to) {
        c.x += stepTowards(c.x, to.x);
        c.y += stepTowards(c.y, to.y);
        addNode(c);
    }
}

Path Path::copyReversed(Path const& other)
{
    Path reversed;
    reversed.nodes.assign(other.nodes.rbegin(), other.nodes.rend());
    return reversed;
}

void Path::removeLast(int n)
{
    if (n <= 0) {
        return;
    }
    // Comparing before subtracting keeps the unsigned size from wrapping: removing 5 of 3 nodes
    // gives 0.
    nodes.resize(static_cast<size_t>(n) < nodes.size() ? nodes.size() - static_cast<size_t>(n) : 0);
}

namespace {

// Every step from first to last may be walked; the last node is the target.
template <class It>
bool walkable(It first, It last, TileMap const* map, PathFinderFlags flags)
{
    // std::prev below needs at least one node. A single node passes, as there is no step to
    // refuse.
    if (first == last) {
        return false;
    }
    const Coordinate target = std::prev(last)->getCoordinate();
    Coordinate from = first->getCoordinate();
    for (++first; first != last; ++first) {
        const Coordinate to = first->getCoordinate();
        // The target is recognised by tile, not by position in the list, so an earlier visit to
        // the last tile also counts as a step into the target.
        if (!map->canWalk(from.x, from.y, to.x, to.y, to == target, flags, nullptr)) {
            return false;
        }
        from = to;
    }
    return true;
}

}  // namespace

bool Path::isWalkable(TileMap const* map, PathFinderFlags flags) const
{
    return walkable(nodes.begin(), nodes.end(), map, flags);
}

// Reverse iterators make the first node the target, so the result can differ from the forward
// check.
bool Path::isWalkableReversed(TileMap const* map, PathFinderFlags flags) const
{
    return walkable(nodes.rbegin(), nodes.rend(), map, flags);
}

// Run this once per path: the shift is subtracted from the current position, so a second run would
// carry a shifted end onto its neighbour's tile.
void Path::prepare(TileMap const* map)
{
    if (nodes.size() < 2) {
        return;
    }
    prepareEnd(map, nodes.front(), *std::next(nodes.begin()));
    // In a path of two nodes the neighbour here is the front node just moved; its tile is
    // unchanged, so the order of the two calls does not matter.
    prepareEnd(map, nodes.back(), *std::next(nodes.rbegin()));
}

void Path::randomize()
{
    randomize(zkutil::globalRand);
}

void Path::randomize(zkutil::Rand& rand)
{
    // Both numbers are drawn before the empty test, so a call takes the same two draws from the
    // generator whatever the path holds.
    const double side = rand.nextBool() ? 270.0 : 90.0;
    const float magnitude = rand.nextFloat() * 0.25f;
    if (nodes.empty()) {
        return;
    }
    const Coordinate lastTile = nodes.back().getCoordinate();
    Nodes::iterator it = nodes.begin();
    Coordinate prev = it->getCoordinate();
    int lastDirection = Direction_None;
    float ox = 0.0f;
    float oy = 0.0f;
    for (++it; it != nodes.end(); ++it) {
        const Coordinate current = it->getCoordinate();
        // Ends at the first node on the last tile, so the final node keeps its position even when
        // the path repeats that tile.
        if (current == lastTile) {
            break;
        }
        const int d = directionFromOffset(current.x - prev.x, current.y - prev.y);
        // The offset is worked out only when the direction changes, which keeps a straight run
        // straight. The node at a bend still belongs to the run that led to it.
        if (d != lastDirection) {
            SideUnit const& unit = sideUnitOf(d, side);
            ox = static_cast<float>(magnitude * unit.sin);
            oy = static_cast<float>(-magnitude * unit.cos);
        }
        it->x += ox;
        it->y += oy;
        CCAssert(current == it->getCoordinate(), "current_coordinate == current.getCoordinate()");
        prev = current;
        lastDirection = d;
    }
}

}  // namespace map
}  // namespace game

namespace game {
namespace map {

// The list is extended first because the listings need the new entry's iterator. A route that
// starts and ends on one tile gets one listing, so look-ups there do not meet it twice.
void PathCache::push_back(PathCacheEntry entry)
{
    entries.emplace_back(std::move(entry), nextAge++);
    const Handle added = std::prev(entries.end());
    const uint32_t startKey = keyOf(added->start);
    const uint32_t endKey = keyOf(added->end);
    byTile[startKey].push_back(Listing(added, added->end, true));
    if (endKey != startKey) {
        byTile[endKey].push_back(Listing(added, added->start, false));
    }
}

void PathCache::clear()
{
    entries.clear();
    byTile.clear();
}

void PathCache::findByEnds(Coordinate const* tiles, size_t count, std::vector<Handle>* out)
{
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        const auto listed = byTile.find(keyOf(tiles[i]));
        if (listed != byTile.end()) {
            for (Listing const& listing : listed->second) {
                out->push_back(listing.entry);
            }
        }
    }
    // Lists of several tiles are appended one after another, so their ages interleave and need
    // sorting.
    if (count < 2 || out->size() < 2) {
        // One tile's list is in age order already.
        return;
    }
    // No two entries share an age, so duplicates of one entry end up side by side, as std::unique
    // requires.
    std::sort(out->begin(), out->end(), [](Handle a, Handle b) { return a->age < b->age; });
    // An entry may end on two of the tiles.
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

PathCache::Listings::iterator PathCache::find(Listings& listings, Handle entry)
{
    return std::find_if(listings.begin(), listings.end(),
                        [entry](Listing const& listing) { return listing.entry == entry; });
}

// The entry must be in the cache, since operator[] would add an empty list for an unknown key.
// When start and end are the same tile, both values of forward lead to the same listing.
PathCache::Listing& PathCache::listingOf(Handle entry, bool forward)
{
    Listings& listings = byTile[keyOf(forward ? entry->start : entry->end)];
    const auto it = find(listings, entry);
    CCAssert(it != listings.end(), "a cached entry without its listing");
    return *it;
}

void PathCache::unindex(uint32_t key, Handle entry)
{
    const auto listed = byTile.find(key);
    if (listed == byTile.end()) {
        return;
    }
    Listings& handles = listed->second;
    const auto it = find(handles, entry);
    if (it != handles.end()) {
        handles.erase(it);
    }
    // Dropping an emptied list lets listedAt answer null for a tile without routes.
    if (handles.empty()) {
        byTile.erase(listed);
    }
}

void PathCache::reindexNewest(uint32_t key, Handle entry)
{
    Listings& handles = byTile[key];
    const auto it = find(handles, entry);
    if (it != handles.end()) {
        // Rotating keeps the others in order: moving B in A, B, C gives A, C, B.
        std::rotate(it, it + 1, handles.end());
    }
}

void PathCache::erase(Handle entry)
{
    const uint32_t startKey = keyOf(entry->start);
    const uint32_t endKey = keyOf(entry->end);
    unindex(startKey, entry);
    if (endKey != startKey) {
        unindex(endKey, entry);
    }
    // The list node goes last, since the index is searched by its iterator and its tiles.
    entries.erase(entry);
}

void PathCache::touch(Handle entry)
{
    // Every entry is listed under its start tile (push_back), with forward set.
    Listings& listings = byTile[keyOf(entry->start)];
    const auto it = find(listings, entry);
    CCAssert(it != listings.end(), "a cached entry without its listing");
    touchListed(listings, static_cast<size_t>(it - listings.begin()));
}

void PathCache::touchListed(Listings& listings, size_t at)
{
    // Copied before the rotation, after which another listing may stand at this index.
    const Handle entry = listings[at].entry;
    const bool forward = listings[at].forward;
    entry->age = nextAge++;
    // Splicing relinks the node in place, so iterators held in listings stay valid.
    entries.splice(entries.end(), entries, entry);
    std::rotate(listings.begin() + static_cast<std::ptrdiff_t>(at),
                listings.begin() + static_cast<std::ptrdiff_t>(at) + 1, listings.end());
    const uint32_t startKey = keyOf(entry->start);
    const uint32_t endKey = keyOf(entry->end);
    if (endKey != startKey) {
        // The list passed in is already reordered; a listing with forward set was found under the
        // start, so the end's list remains, and the other way round.
        reindexNewest(forward ? endKey : startKey, entry);
    }
}

// The front is the oldest entry, and erase takes its listings along. A count of 0 empties the
// cache.
void PathCache::keepNewest(size_t count)
{
    while (entries.size() > count) {
        erase(entries.begin());
    }
}

}  // namespace map
}  // namespace game
