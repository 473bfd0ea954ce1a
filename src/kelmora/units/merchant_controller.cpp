/*
 * Gives the merchant's unit its factory key and its drawable, both named "merchant"; update only
 * asserts, because an interval of 0 keeps the unit off the update lists.
 */
#include "kelmora/units/merchant_controller.h"

#include "CCPlatformMacros.h"
#include "game/map/idrawable.h"
#include "game/map/unit.h"

namespace kelmora {

const std::string MerchantController::factoryKey = "merchant";

MerchantController::MerchantController() : UnitController(factoryKey)
{
}

void MerchantController::update(game::map::Unit* unit, float dt)
{
    CCAssert(false, "false");
}

game::drawables::IDrawable* MerchantController::createDrawable(game::map::Unit* unit)
{
    return game::drawables::makeDrawable("merchant", unit);
}

}  // namespace kelmora
