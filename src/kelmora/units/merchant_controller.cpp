#include "kelmora/units/merchant_controller.h"

#include "CCPlatformMacros.h"

namespace kelmora {

const std::string MerchantController::factoryKey = "merchant";

MerchantController::MerchantController() : UnitController(factoryKey) {}

void MerchantController::update(game::map::Unit* unit, float dt)
{
    CCAssert(false, "false");
}

}  // namespace kelmora
