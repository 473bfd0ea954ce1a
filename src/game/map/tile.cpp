/*
 * Answers what may cross, stand on or be built on a tile, and manages the locks objects hold on
 * tiles. Ground questions start from nodes(), which reaches the corners through the map's node
 * grid, or, for a tile on no map, through a mutex-guarded table keyed by the tile's address.
 * Ambient objects take the same two routes. A lock lists its owners and goes back to its default
 * flags when the last one is removed; a tile's destructor asserts that no owner or building
 * restriction is left.
 */
#include "game/map/tile.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <boost/container/flat_map.hpp>

#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

namespace {
// Absorbs rounding when matches() subtracts a height offset; the flatness tests below compare
// heights exactly.
const float kHeightEpsilon = 0.0001f;

// What the tiles on no map keep aside, by tile.
struct AsideTable {
    std::mutex lock;
    std::unordered_map<Tile const*, Tile::Aside> byTile;
};
}  // namespace

bool GridNode::matches(GridNode const& other, float heightOffset, bool withSubtype) const
{
    if (std::fabs((other.height - heightOffset) - height) > kHeightEpsilon) {
        return false;
    }
    const char ownKey = ground ? ground->getKey() : 0;
    const char otherKey = other.ground ? other.ground->getKey() : 0;
    // Key 0 also stands for no ground, so the second test tells a missing ground from one whose
    // key is 0.
    if (ownKey != otherKey || (ground == nullptr) != (other.ground == nullptr)) {
        return false;
    }
    return !withSubtype || subtype == other.subtype;
}

TileLockOwners::TileLockOwners(size_t n, MapObject* owner)
{
    for (size_t i = 0; i < n; ++i) {
        push_back(owner);
    }
}

// The default member initialisers first give an empty list with one inline slot, which the
// assignment needs as its starting state.
TileLockOwners::TileLockOwners(TileLockOwners const& other)
{
    *this = other;
}

TileLockOwners::TileLockOwners(TileLockOwners&& other) noexcept
    : held(other.held), count(other.count), capacity(other.capacity)
{
    // Puts the source back to one empty inline slot; otherwise both destructors would delete the
    // same array.
    other.held.one = nullptr;
    other.count = 0;
    other.capacity = 1;
}

TileLockOwners& TileLockOwners::operator=(TileLockOwners const& other)
{
    if (this == &other) {
        return *this;
    }
    // Only the count is dropped: storage already allocated is reused, and push_back grows it if
    // the other list is longer.
    count = 0;
    for (MapObject* owner : other) {
        push_back(owner);
    }
    return *this;
}

TileLockOwners& TileLockOwners::operator=(TileLockOwners&& other) noexcept
{
    if (this != &other) {
        if (capacity > 1) {
            delete[] held.items;
        }
        held = other.held;
        count = other.count;
        capacity = other.capacity;
        other.held.one = nullptr;
        other.count = 0;
        other.capacity = 1;
    }
    return *this;
}

void TileLockOwners::push_back(MapObject* owner)
{
    if (count == capacity) {
        CCAssert(capacity < 0xFFFF, "a tile lock holds at most 65535 owners");
        // Doubles in 32 bits, so 32768 becomes 65536 and is capped at 65535 instead of wrapping to
        // 0.
        const uint16_t bigger = static_cast<uint16_t>(std::min<uint32_t>(capacity * 2u, 0xFFFFu));
        MapObject** grown = new MapObject*[bigger];
        // Copy before held.items is set: the inline owner shares its storage with that pointer and
        // would be overwritten.
        std::copy(begin(), end(), grown);
        if (capacity > 1) {
            delete[] held.items;
        }
        held.items = grown;
        capacity = bigger;
    }
    begin()[count++] = owner;
}

TileLockOwners::iterator TileLockOwners::erase(iterator at)
{
    // Closes the gap, so the returned position holds the next owner, or is the end. The capacity
    // stays as it was.
    std::copy(at + 1, end(), at);
    --count;
    return at;
}

TileLockInfo::TileLockInfo(MapObject* owner)
    : owners(1, owner), allow_buildings(false), allow_streets(true), requires_border(false)
{
}

void TileLockInfo::addOwner(MapObject* owner)
{
    if (!lockedBy(owner)) {
        owners.push_back(owner);
    }
}

void TileLockInfo::removeOwner(MapObject* owner)
{
    TileLockOwners::iterator it = std::find(owners.begin(), owners.end(), owner);
    // Leaves early so that removing an object that holds nothing does not reset the flags of a
    // lock without owners.
    if (it == owners.end()) {
        return;
    }
    owners.erase(it);
    // The flags belong to the lock as a whole: with two owners, removing one keeps every
    // restriction until the other goes too.
    if (owners.empty()) {
        reset();
    }
}

void TileLockInfo::reset()
{
    owners.clear();
    allow_buildings = true;
    allow_streets = true;
    requires_border = false;
}

bool TileLockInfo::lockedBy(MapObject const* object) const
{
    return std::find(owners.begin(), owners.end(), object) != owners.end();
}

bool TileLockInfo::canClear() const
{
    // An unowned lock can be cleared. An owner that is no building, or a building without a class,
    // prevents it.
    for (MapObject* owner : owners) {
        Building* building = dynamic_cast<Building*>(owner);
        if (!building || !building->getClass() || !building->getClass()->hasFlag(Building_Volatile)) {
            return false;
        }
    }
    return true;
}

void TileLockInfo::clear()
{
    CCAssert(canClear(), "canClear()");
    // Takes the front owner afresh each round, because map->remove() changes this list and would
    // upset an iterator.
    while (!owners.empty()) {
        Building* building = dynamic_cast<Building*>(owners.front());
        CCAssert(building, "building");
        TileMap* map = building->getMap();
        if (!map) {
            // Off every map already: nobody would ever drop it from this lock.
            removeOwner(building);
            continue;
        }
        // remove() takes it off every lock of the map, this one included.
        map->remove(building);
        map->enqueueForDeletion(building);
        // Does nothing if remove() already dropped the building; otherwise it makes sure the loop
        // moves on.
        removeOwner(building);
    }
}

void TileLockInfo::merge(TileLockInfo const& other)
{
    for (MapObject* owner : other.owners) {
        addOwner(owner);
    }
    // Permissions need both locks, the border need only one: if one forbids buildings and the
    // other streets, the result forbids both.
    allow_buildings = allow_buildings && other.allow_buildings;
    allow_streets = allow_streets && other.allow_streets;
    requires_border = requires_border || other.requires_border;
}

// Sorted by tile index: a map has a few hundred ambient objects at most, and a save asks for
// them row by row.
struct TileBytes::AmbientObjects {
    boost::container::flat_map<std::ptrdiff_t, AmbientObject const*> byTile;
};

TileBytes::TileBytes() : ambientObjects(new AmbientObjects())
{
}

TileBytes::~TileBytes()
{
    delete ambientObjects;
}

Tile::Tile(Tile const& other)
    : neighbours(other.neighbours), streetConnections(other.streetConnections), x(other.x), y(other.y),
      columns(other.columns), street(other.street), building(other.building), lock(other.lock)
{
    // Runs after the members are set, since it marks the entry in neighbours, which the copy
    // starts out empty. Only the north pointer is kept, so the nodes must outlive the copy.
    keepAside(Aside{other.nodes().north, other.ambient()});
}

Tile& Tile::operator=(Tile const& other)
{
    // Read before anything is dropped, so that assigning a tile to itself does not lose its
    // corners and ambient object.
    const Aside kept{other.nodes().north, other.ambient()};
    // Must run while the kAside bit is still set. Assigning neighbours clears that bit, after
    // which keepAside would skip the erase and leave a stale entry.
    keepAside(Aside{nullptr, nullptr});
    // Takes this tile off its map, so the street assignment below finds no saved byte to write.
    neighbours = other.neighbours;
    streetConnections = other.streetConnections;
    x = other.x;
    y = other.y;
    columns = other.columns;
    street = other.street;
    building = other.building;
    lock = other.lock;
    keepAside(kept);
    return *this;
}

Tile::~Tile()
{
    CCAssert(lock.owners.empty(), "lock.owners.empty()");
    CCAssert(lock.allow_buildings, "lock.allow_buildings");
    CCAssert(lock.allow_streets, "lock.allow_streets");
    // The table is keyed by address, so the entry must go before another tile can be made in the
    // same place.
    if (neighbours.present & TileNeighbours::kAside) {
        keepAside(Aside{nullptr, nullptr});
    }
}

namespace {
AsideTable& asideTable()
{
    // Never destroyed: a tile may outlive the other statics.
    static AsideTable* all = new AsideTable();
    return *all;
}
}  // namespace

Tile::Aside Tile::aside() const
{
    AsideTable& all = asideTable();
    std::lock_guard<std::mutex> hold(all.lock);
    auto it = all.byTile.find(this);
    return it == all.byTile.end() ? Aside{nullptr, nullptr} : it->second;
}

void Tile::keepAside(Aside a)
{
    // Only for a tile on no map: the tiles of a map keep both with their map.
    const bool keep = a.north || a.ambient;
    // The kAside bit mirrors whether the table has an entry, so a tile that keeps nothing never
    // takes the mutex.
    if (!keep && !(neighbours.present & TileNeighbours::kAside)) {
        return;
    }
    AsideTable& all = asideTable();
    std::lock_guard<std::mutex> hold(all.lock);
    if (keep) {
        all.byTile[this] = a;
        neighbours.present |= TileNeighbours::kAside;
    } else {
        all.byTile.erase(this);
        neighbours.present &= static_cast<uint8_t>(~TileNeighbours::kAside);
    }
}

AmbientObject const* Tile::ambientAt(TileBytes const* bytes, std::ptrdiff_t index)
{
    auto it = bytes->ambientObjects->byTile.find(index);
    return it == bytes->ambientObjects->byTile.end() ? nullptr : it->second;
}

void Tile::setAmbient(AmbientObject const* object)
{
    if (neighbours.present & TileNeighbours::kOnMap) {
        const std::ptrdiff_t index = mapIndex();
        TileBytes const* bytes = mapBytes();
        // Byte and table entry change together: ambient() looks in the table only where the byte
        // is not 0.
        bytes->ambient[index] = object ? 1 : 0;
        if (object) {
            bytes->ambientObjects->byTile[index] = object;
        } else {
            bytes->ambientObjects->byTile.erase(index);
        }
        return;
    }
    // Reads the pair and changes one half, so the north corner kept with it survives.
    Aside a = aside();
    a.ambient = object;
    keepAside(a);
}

bool Tile::isFlat() const
{
    const Nodes n = nodes();
    // Needs corners: on a default-made tile that is on no map, north is null.
    const float h = n.north->height;
    return n.east()->height == h && n.south()->height == h && n.west()->height == h;
}

void Tile::edgeNodes(int d, GridNode const*& a, GridNode const*& b) const
{
    const Nodes n = nodes();
    switch (d) {
    case northwest:
        a = n.north;
        b = n.west();
        break;
    case southwest:
        a = n.south();
        b = n.west();
        break;
    case southeast:
        a = n.east();
        b = n.south();
        break;
    // Any value other than the three above ends here too, so callers check isEdgeDirection first.
    default:  // northeast
        a = n.north;
        b = n.east();
        break;
    }
}

bool Tile::isLevelAlong(Direction d) const
{
    if (isEdgeDirection(d)) {
        GridNode const* a;
        GridNode const* b;
        edgeNodes(d, a, b);
        return a->height == b->height;
    }
    return isFlat();
}

bool Tile::isWalkable() const
{
    // One corner without the flag, or without any ground, makes the whole tile unwalkable.
    const Nodes n = nodes();
    return n.north->hasGroundFlag(Ground_Walkable) && n.east()->hasGroundFlag(Ground_Walkable) &&
           n.south()->hasGroundFlag(Ground_Walkable) && n.west()->hasGroundFlag(Ground_Walkable);
}

bool Tile::hasBuildableGround() const
{
    const Nodes n = nodes();
    return n.north->hasGroundFlag(Ground_Buildable) && n.east()->hasGroundFlag(Ground_Buildable) &&
           n.south()->hasGroundFlag(Ground_Buildable) && n.west()->hasGroundFlag(Ground_Buildable) && isFlat();
}

bool Tile::isBuildable() const
{
    return hasBuildableGround() && isFreeForBuilding();
}

bool Tile::isFreeForBuilding() const
{
    // A building without a class cannot be known as volatile and therefore blocks.
    if (building && !(building->getClass() && building->getClass()->hasFlag(Building_Volatile))) {
        return false;
    }
    if (street && streetConnections != 0) {
        return false;
    }
    return lock.allow_buildings;
}

bool Tile::isFlatAlong(Direction d) const
{
    if (!isFlat() || !isEdgeDirection(d)) {
        return false;
    }
    const Nodes n = nodes();
    GridNode const* corners[4] = {n.north, n.east(), n.south(), n.west()};
    for (GridNode const* node : corners) {
        if (!node->hasGroundFlag(Ground_Walkable | Ground_Bridgeable)) {
            return false;
        }
    }
    Tile const* sideA;
    Tile const* sideB;
    // A step northwest or southeast runs along x, so its side tiles are at y - 1 and y + 1; the
    // other two edge directions run along y and have theirs at x - 1 and x + 1.
    if (d == northwest || d == southeast) {
        sideA = neighbours[0];
        sideB = neighbours[2];
    } else {
        sideA = neighbours[3];
        sideB = neighbours[1];
    }
    // A side beyond the map is null and fails the test.
    return sideA && sideB && sideA->isLevelAlong(d) && sideB->isLevelAlong(d);
}

bool Tile::connectsToStreets() const
{
    // A street counts here even while it has no connections, unlike in isFreeForBuilding.
    return street || (building && building->getClass() && building->getClass()->hasFlag(Building_JoinsStreets));
}

bool Tile::hasStreetConnectionTo(Direction d) const
{
    CCAssert(d >= 0 && d < 8, "direction >= 0 && direction < 8");
    return (streetConnections & (1u << d)) != 0;
}

template <class GroundFactor, class StreetFactor>
float Tile::stepFactor(Direction d, bool useStreet, GroundFactor ground, StreetFactor streetFactor) const
{
    if (d < 0 || d >= 8) {
        return 0.0f;
    }
    // The street counts only in directions it connects to; any other step is rated by the ground.
    if (useStreet && street && hasStreetConnectionTo(d)) {
        return streetFactor(street);
    }
    if (isEdgeDirection(d)) {
        GridNode const* a;
        GridNode const* b;
        edgeNodes(d, a, b);
        // A corner without ground counts as 0: factors 1.0 and 0.5 give 0.75, while 1.0 and no
        // ground give 0.5.
        const float fa = a->ground ? ground(a->ground) : 0.0f;
        const float fb = b->ground ? ground(b->ground) : 0.0f;
        return (fa + fb) * 0.5f;
    }
    // A corner step averages its two adjacent edge steps.
    const Direction before = static_cast<Direction>((d + 7) & 7);
    const Direction after = static_cast<Direction>(d + 1);
    // Passes false so that a corner step the street does not connect to is rated by ground alone,
    // even if the street connects along the edges beside it. Edge results of 0.75 and 0.25 give
    // 0.5.
    return (stepFactor(before, false, ground, streetFactor) + stepFactor(after, false, ground, streetFactor)) * 0.5f;
}

float Tile::getSpeedFactor(Direction d, bool useStreet) const
{
    return stepFactor(
        d, useStreet, [](GroundType const* g) { return g->getSpeedFactor(); },
        [](StreetType const* s) { return s->getSpeedFactor(); });
}

float Tile::getCostFactor(Direction d, bool useStreet) const
{
    return stepFactor(
        d, useStreet, [](GroundType const* g) { return g->getCostFactor(); },
        [](StreetType const* s) { return s->getCostFactor(); });
}

}  // namespace map
}  // namespace game
