#pragma once
// The path finder callbacks of the model: walking or laying a street to a tile, and finding
// a resource slot, a building or a visitor slot.
#include <string>
#include <vector>

#include "game/map/pathfinder.h"

namespace game {
namespace eco {
class Resource;
}

namespace map {

class BuildingClass;
class ResourceSlot;
class VisitorSlot;

// The tile (x, y).
class FindPathTo : public IPathFinderCallback<Tile const*> {
public:
    FindPathTo(int x, int y, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    bool matchesCoordinate(int px, int py, bool* matches) const override
    {
        *matches = px == x && py == y;
        return true;
    }
    std::string description() const override;
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    int x;
    int y;
};

// Lays a street: straight bridges that never turn on water nor run beside a street.
class BuildStreetTo : public FindPathTo {
public:
    BuildStreetTo(int x, int y);

    bool acceptStep(TileMap const* map, Tile const* from, Tile const* to, Tile const* previous, float* cost) override;
    bool hasCustomSteps() const override { return true; }
    std::string description() const override;
};

// A resource slot that can give (output, self-growing) or take (input) the resource.
class FindResourceSlot : public IPathFinderCallback<ResourceSlot*> {
public:
    FindResourceSlot(eco::Resource const* resource, int typeMask, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    std::string description() const override;
    // From the map's placed buildings; a subclass scans every tile.
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    eco::Resource const* resource;
    // ResourceSlotType bits.
    int typeMask;
};

// One of the given buildings.
class FindBuilding : public IPathFinderCallback<Building*> {
public:
    FindBuilding(Building* building, PathFinderFlags flags);
    FindBuilding(std::vector<Building const*> const& buildings, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    std::string description() const override;
    // From the map's placed buildings; a subclass scans every tile.
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    std::vector<Building const*> buildings;
};

// A usable building of the class.
class FindBuildingByClass : public IPathFinderCallback<Building*> {
public:
    FindBuildingByClass(BuildingClass const* buildingClass, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    std::string description() const override;
    // From the map's placed buildings; a subclass scans every tile.
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    BuildingClass const* buildingClass;
};

// A usable building whose class id is typeId.
class FindBuildingByTypeId : public IPathFinderCallback<Building*> {
public:
    FindBuildingByTypeId(std::string const& typeId, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    std::string description() const override;
    // From the map's placed buildings; a subclass scans every tile.
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    std::string typeId;
};

// A tile of one of the given visitor slots.
class FindBuildingSlot : public IPathFinderCallback<VisitorSlot*> {
public:
    FindBuildingSlot(VisitorSlot* slot, PathFinderFlags flags);
    FindBuildingSlot(std::vector<VisitorSlot*> const& slots, PathFinderFlags flags);

    bool matchTile(Tile const* tile, Candidate* candidate) override;
    std::string description() const override;
    // From the map's placed buildings; a subclass scans every tile.
    bool listCandidates(TileMap const* map, std::vector<Candidate>* out) override;

    std::vector<VisitorSlot*> slots;
};

// Usable unless durability counts (no PathFinder_IgnoreDurability), the class decays and the
// durability is used up.
bool isUsableBuilding(Building const* building, PathFinderFlags flags);

}  // namespace map
}  // namespace game
