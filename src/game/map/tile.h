#pragma once
// Height nodes, tile locks and tiles of the tile map.
#include <cstdint>
#include <list>

#include "game/map/direction.h"
#include "game/map/groundtype.h"

namespace game {
namespace map {

class AmbientObject;
class Building;
class MapObject;

// One height node: a corner shared by up to four tiles.
struct GridNode {
    GroundType const* ground = nullptr;
    // Chooses among the art variants of the ground (0 to 255).
    int subtype = 0;
    float height = 0.0f;

    bool hasGroundFlag(int flag) const { return ground && ground->hasFlag(flag); }
    // other's height less heightOffset equals ours (within 0.0001), same ground key and,
    // when asked, the same subtype.
    bool matches(GridNode const& other, float heightOffset, bool withSubtype) const;
};

// What may still be built on a tile, and which objects hold that restriction.
struct TileLockInfo {
    std::list<MapObject*> owners;
    bool allow_buildings;
    bool allow_streets;
    // The owning building needs this tile to stay a walkable border.
    bool requires_border;

    // Inline: a map makes one per tile.
    TileLockInfo() : allow_buildings(true), allow_streets(true), requires_border(false) {}
    // Owned by owner: forbids buildings, allows streets.
    explicit TileLockInfo(MapObject* owner);

    void addOwner(MapObject* owner);
    // Removes the first occurrence; the lock returns to the default once nobody holds it.
    void removeOwner(MapObject* owner);
    void reset();
    bool lockedBy(MapObject const* object) const;
    bool isDefault() const { return owners.empty() && allow_buildings && allow_streets && !requires_border; }
    // Every owner is a volatile building.
    bool canClear() const;
    // Takes every owning building off its map and queues it for deletion.
    void clear();
    // Adds the other lock's owners; the restrictions of both apply.
    void merge(TileLockInfo const& other);
};

struct Tile {
    int x = 0;
    int y = 0;
    StreetType const* street = nullptr;
    // Bit d: the street connects towards direction d.
    uint8_t streetConnections = 0;
    AmbientObject const* ambientObject = nullptr;
    // Not owned.
    Building* building = nullptr;
    TileLockInfo lock;
    struct Nodes {
        GridNode* north = nullptr;  // (x, y)
        GridNode* east = nullptr;   // (x + 1, y)
        GridNode* south = nullptr;  // (x + 1, y + 1)
        GridNode* west = nullptr;   // (x, y + 1)
    } nodes;
    // (x, y - 1), (x + 1, y), (x, y + 1), (x - 1, y); null beyond the map.
    Tile* neighbours[4] = {nullptr, nullptr, nullptr, nullptr};

    // Provided, so that making a tile sets its members once instead of clearing it first.
    Tile() {}
    ~Tile();

    bool isFlat() const;
    bool isLevelAlong(Direction d) const;
    bool isWalkable() const;
    bool hasBuildableGround() const;
    bool isBuildable() const;
    // Flat, walkable or bridgeable, and the side neighbours across an edge step are level
    // along it: where a bridge piece may go.
    bool isFlatAlong(Direction d) const;
    bool connectsToStreets() const;
    bool hasStreetConnectionTo(Direction d) const;
    float getSpeedFactor(Direction d, bool useStreet) const;
    float getCostFactor(Direction d, bool useStreet) const;

private:
    // The two nodes of the edge crossed by an edge direction.
    void edgeNodes(int d, GridNode const*& a, GridNode const*& b) const;
    template <class GroundFactor, class StreetFactor>
    float stepFactor(Direction d, bool useStreet, GroundFactor ground, StreetFactor street) const;
};

}  // namespace map
}  // namespace game
