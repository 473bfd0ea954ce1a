#include "game/map/building.h"

#include "game/map/buildingclass.h"

namespace game {
namespace map {

Building::Building(std::string const& objectTypeId, BuildingClass const* buildingClass_)
    : MapObject(objectTypeId, buildingClass_->getWidth(), buildingClass_->getHeight()), buildingClass(buildingClass_)
{
}

}  // namespace map
}  // namespace game
