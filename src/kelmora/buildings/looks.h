#pragma once
// The content's classes name their look; the presentation registers a maker per look
// (kelmora::installDrawables). Without one the class's default look is used.
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"

namespace kelmora {

// The look's drawable when a maker is registered, else the building class's default.
inline game::drawables::IDrawable* lookOr(char const* look, game::map::BuildingClass const& owner,
                                          game::map::Building* building)
{
    if (game::drawables::hasDrawableMaker(look)) {
        return game::drawables::makeDrawable(look, building);
    }
    return owner.game::map::BuildingClass::createDrawable(building);
}

}  // namespace kelmora
