#pragma once
// Building-class faces of the two street types, so that the building menu can list streets
// beside buildings; streets themselves are tile properties, never buildings on the map.
#include <string>

#include "game/map/buildingclass.h"

namespace kelmora {

class Street : public game::map::BuildingClass {
public:
    // The name text key tells the two types apart in the building menu.
    Street(int width, int height, std::string const& key, std::string const& nameKey);

    using BuildingClass::createInstance;
    // A sample building for the menu's picture: object type id key + "_0".
    game::map::Building* createInstance() const override;
    // The look "street": a resource-object drawable of the stages of the object type id.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
