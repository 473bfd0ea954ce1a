/*
 * Supplies the texts, drawable and sample building of a street type. Both types share this code
 * and the info text; the key and name key given to the constructor tell them apart.
 */
#include "kelmora/buildings/street.h"

#include "game/map/building.h"
#include "game/map/idrawable.h"

namespace kelmora {

Street::Street(int width_, int height_, std::string const& key, std::string const& nameKey)
    : BuildingClass(key, width_, height_, 0)
{
    setNameTextKey(nameKey);
    setInfoTextKey("T_GAME_BUILDING_INFO_DECO");
    setIconFrameName("");
}

game::map::Building* Street::createInstance() const
{
    return new game::map::Building(getTypeId() + "_0", this);
}

game::drawables::IDrawable* Street::createDrawable(game::map::Building* building) const
{
    return game::drawables::makeDrawable("street", building);
}

}  // namespace kelmora
