/*
 * Sets up the game's content: one shared Kelmora object registers the unit controllers, unit tasks
 * and player actions as it is constructed. Registration therefore happens on the first call of
 * instance(), which has to come before units are made from these keys. Tile sets go another way: a
 * loader is installed from outside and loadTileSets() passes the game on to it.
 */
#include "kelmora/kelmora.h"

#include <ctime>
#include <utility>

#include "CCCommon.h"

#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"
#include "kelmora/action_kinds.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/carpenter.h"
#include "kelmora/units/carrying.h"
#include "kelmora/units/collector.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/hunting.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/production.h"
#include "kelmora/units/townie_controller.h"

namespace kelmora {

namespace {

// A function-local static exists from its first use, so a loader can be installed even during
// static initialisation. The reference lets the setter assign to it.
Kelmora::TileSetLoader& tileSetLoader()
{
    static Kelmora::TileSetLoader loader;
    return loader;
}

}  // namespace

// The constructor runs inside this first call, so nothing it calls may come back to instance().
Kelmora& Kelmora::instance()
{
    static Kelmora kelmora;
    return kelmora;
}

Kelmora::Kelmora() : rand(static_cast<unsigned int>(std::time(nullptr)))
{
    registerUnitFactories();
    // The content's player actions ("street", "unlock", "dailyreward") go through the model's door
    // with the rest.
    registerActionKinds();
}

void Kelmora::registerUnitFactories()
{
    // "assign_to", "pick_up", "visit_building", "visit_building_consume": each registered
    // unless the model did so first.
    game::map::registerCoreUnitTasks();

    // Townsfolk: controllers and their errand tasks. A key registered already (a test's
    // stand-in) is left as it is.
    using game::map::UnitController;
    using game::map::UnitTask;
    // Each class brings its own key; a new controller or task needs a line here before it can be
    // made by key.
    UnitController::registerTypeOnce<TownieController>(TownieController::factoryKey);
    UnitController::registerTypeOnce<FemaleController>(FemaleController::factoryKey);
    UnitController::registerTypeOnce<AnimalController>(AnimalController::factoryKey);
    UnitController::registerTypeOnce<MerchantController>(MerchantController::factoryKey);
    UnitTask::registerTypeOnce<PickUpAndConsumeTask>(PickUpAndConsumeTask::factoryKey);
    UnitTask::registerTypeOnce<VisitDecorationObjectTask>(VisitDecorationObjectTask::factoryKey);
    UnitTask::registerTypeOnce<VisitHomeTask>(VisitHomeTask::factoryKey);
    UnitTask::registerTypeOnce<IdleTask>(IdleTask::factoryKey);
    UnitTask::registerTypeOnce<CruiseTask>(CruiseTask::factoryKey);

    // The jobs' work tasks.
    UnitTask::registerTypeOnce<VisitCollectorTask>(VisitCollectorTask::factoryKey);
    UnitTask::registerTypeOnce<VisitCarpenterTask>(VisitCarpenterTask::factoryKey);
    UnitTask::registerTypeOnce<TransporterTask>(TransporterTask::factoryKey);
    UnitTask::registerTypeOnce<ProductionTask>(ProductionTask::factoryKey);
    UnitTask::registerTypeOnce<HunterTask>(HunterTask::factoryKey);
    UnitTask::registerTypeOnce<DeerRendezvousTask>(DeerRendezvousTask::factoryKey);
}

// False means either that no loader is installed or that the loader itself reported failure; only
// the first case is logged here.
bool Kelmora::loadTileSets(game::GameInstance* game)
{
    if (!tileSetLoader()) {
        cocos2d::CCLog("loadTileSets: no tile set loader is installed");
        return false;
    }
    return tileSetLoader()(game);
}

// Replaces any earlier loader, and must be called before loadTileSets(). Passing an empty one
// brings back the state with none installed.
void Kelmora::setTileSetLoader(TileSetLoader loader)
{
    tileSetLoader() = std::move(loader);
}

}  // namespace kelmora
