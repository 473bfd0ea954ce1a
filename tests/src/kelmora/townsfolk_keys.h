#pragma once
// The townsfolk's own controllers under their keys, so that saved units load back with them
// even when an earlier test of the process registered a stand-in under the same key.
#include "game/map/unitcontroller.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/townie_controller.h"

namespace contenttest {

template <class Controller>
void registerOwnController()
{
    game::map::UnitController::unregisterType(Controller::factoryKey);
    game::map::UnitController::registerType<Controller>(Controller::factoryKey);
}

inline void useTownsfolkControllers()
{
    kelmora::Kelmora::instance();
    registerOwnController<kelmora::TownieController>();
    registerOwnController<kelmora::FemaleController>();
    registerOwnController<kelmora::AnimalController>();
    registerOwnController<kelmora::MerchantController>();
}

}  // namespace contenttest
