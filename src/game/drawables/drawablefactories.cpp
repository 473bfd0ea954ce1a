/*
 * Registers and clears three static factory hooks, through which the model gets its drawables
 * without naming their classes. Installing and uninstalling must cover the same three hooks.
 */
#include "game/drawables/drawablefactories.h"

#include "game/drawables/spritedrawable.h"
#include "game/drawables/unitdrawable.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/bullet.h"
#include "game/map/unit.h"

namespace game {
namespace drawables {

void installDrawableFactories()
{
    // The lambdas capture nothing, so no object has to outlive them.
    map::Unit::setDrawableFactory([](map::Unit* unit) -> IDrawable* { return UnitDrawable::create(unit); });
    map::Bullet::setDrawableFactory([](map::Bullet* bullet) -> IDrawable* { return BulletDrawable::create(bullet); });
    map::BuildingClass::setDrawableFactory([](map::Building* building) -> IDrawable* {
        // Type id "barn" gives the frame "barn_00.0.png".
        return SpriteDrawable::create(building, building->getObjectTypeId() + "_00.0.png");
    });
}

void uninstallDrawableFactories()
{
    map::Unit::setDrawableFactory(nullptr);
    map::Bullet::setDrawableFactory(nullptr);
    map::BuildingClass::setDrawableFactory(nullptr);
}

}  // namespace drawables
}  // namespace game
