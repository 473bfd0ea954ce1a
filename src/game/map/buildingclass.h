#pragma once
// The description and behaviour of one kind of building, registered under its type id.
// Holds only what the tile map uses so far; the rest of the class joins it later.
#include <map>
#include <set>
#include <string>

#include "game/map/coordinate.h"
#include "game/map/tile.h"
#include "game/type_registry.h"

namespace game {
namespace map {

class Building;
class IPlacementFeedbackReceiver;
class TileMap;

enum BuildingFlags {
    Building_Volatile = 0x1,
    Building_Walkable = 0x2,
    Building_JoinsStreets = 0x4,
    Building_KeepsOutput = 0x80,
    Building_RemovedWhenDecayed = 0x2000,
};

class BuildingClass : public TypeRegistry<std::string, BuildingClass const> {
public:
    BuildingClass(std::string const& typeId, int width, int height, int flags);
    virtual ~BuildingClass();

    BuildingClass(BuildingClass const&) = delete;
    BuildingClass& operator=(BuildingClass const&) = delete;

    std::string const& getTypeId() const { return typeId; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getFlags() const { return flags; }
    bool hasFlag(int flag) const { return (flags & flag) != 0; }

    void addUnlockKey(std::string const& key) { unlockKeys.insert(key); }
    std::set<std::string> const& getUnlockKeys() const { return unlockKeys; }

    // The locks a building of this class puts on the tiles around (x, y).
    virtual std::map<Coordinate, TileLockInfo> getTileLockFor(Building const* building, TileMap const* map, int x,
                                                              int y) const = 0;
    virtual bool canBePlacedAt(Building* building, TileMap const* map, int x, int y,
                               IPlacementFeedbackReceiver* receiver) const = 0;
    // Called by the tile map before it puts the building down.
    virtual void beforeBuildingPlaced(Building* building, TileMap* map, int x, int y) const {}

private:
    std::string typeId;
    int width;
    int height;
    int flags;
    std::set<std::string> unlockKeys;
};

}  // namespace map
}  // namespace game
