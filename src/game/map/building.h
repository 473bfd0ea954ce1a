#pragma once
// A building standing on the tile map. Holds only what the tile map uses so far; the rest
// of the building joins it later.
#include <string>

#include "game/map/mapobject.h"

namespace game {
namespace map {

class BuildingClass;

class Building : public MapObject {
public:
    // Width and height come from the class.
    Building(std::string const& objectTypeId, BuildingClass const* buildingClass);

    BuildingClass const* getClass() const { return buildingClass; }

    // The tile map took the building off its tiles.
    virtual void onRemovedFromMap() {}

private:
    BuildingClass const* buildingClass;
};

}  // namespace map
}  // namespace game
