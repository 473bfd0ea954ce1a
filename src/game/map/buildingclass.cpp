#include "game/map/buildingclass.h"

namespace game {
namespace map {

BuildingClass::BuildingClass(std::string const& typeId_, int width_, int height_, int flags_)
    : typeId(typeId_), width(width_), height(height_), flags(flags_)
{
    CCAssert(typeId.empty() == false, "typeId.empty() == false");
    registerInstance(typeId, this);
}

BuildingClass::~BuildingClass()
{
    unregisterInstance(typeId, this);
}

}  // namespace map
}  // namespace game
