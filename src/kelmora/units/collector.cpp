/*
 * Sends a collector from one residence to the next. CollectorUnit::requestNewTask() creates a
 * visit that has no target yet; findPathToTarget() picks one through TaxCollectorFindBuilding, and
 * onTargetReached() fills the deposit there and starts the work. A search without a result sets
 * nothingFound, which ends the visit at the next update().
 */
#include "kelmora/units/collector.h"

#include <typeinfo>

#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/residence.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/task_support.h"

namespace kelmora {

using game::map::Building;
using game::map::Unit;
using game::map::VisitorSlot;

const std::string VisitCollectorTask::factoryKey = "visit_collector";

namespace {

const float kWeight = 1.0f;
const float kVisitSeconds = 10.0f;
const float kRestSeconds = 10.0f;
const std::string kSlotName = "tax_collector";

game::map::ResourceSlot* taxDepositOf(Building const* building)
{
    return building->getResourceSlot(&resources::coins, game::map::ResourceSlot_TaxDeposit);
}

}  // namespace

game::map::UnitTask* CollectorUnit::requestNewTask(Unit* unit)
{
    if (tasks::isWorking(unit)) {
        return nullptr;
    }
    VisitCollectorTask* task = new VisitCollectorTask(unit);
    task->setVisitDuration(kVisitSeconds);
    task->setVisitInside(false);
    return task;
}

TaxCollectorFindBuilding::TaxCollectorFindBuilding(bool bypass)
    : IPathFinderCallback<VisitorSlot*>(bypass ? game::map::kForcedWalkingFlags : game::map::kWalkingFlags)
{
}

// Without a candidate this only answers whether the tile matches. The building test comes first
// because the deposit and the slot are both looked up on that building.
bool TaxCollectorFindBuilding::matchTile(game::map::Tile const* tile, Candidate* candidate)
{
    Building* building = tile->building;
    if (!building || !dynamic_cast<ResidenceBase const*>(building->getClass())) {
        return false;
    }
    game::map::ResourceSlot* deposit = taxDepositOf(building);
    if (!deposit || deposit->getStock()->getStockyard()->getFillRatio() >= 1.0f) {
        return false;
    }
    VisitorSlot* slot = building->findVisitorSlot(kSlotName);
    // A single reservation rules the residence out, so two collectors do not head for the same
    // deposit.
    if (!slot || slot->getReservationCount() >= 1) {
        return false;
    }
    if (candidate) {
        *candidate = Candidate(slot, building->getTileX(), building->getTileY(), building->getClass()->getWidth(),
                               building->getClass()->getHeight());
    }
    return true;
}

VisitCollectorTask::VisitCollectorTask() : VisitBuildingTask(factoryKey)
{
}

// The cast null selects the constructor taking a building class; the real target is set later by
// findPathToTarget().
VisitCollectorTask::VisitCollectorTask(Unit* owner)
    : VisitBuildingTask(factoryKey, owner, static_cast<game::map::BuildingClass const*>(nullptr))
{
    setWeight(kWeight);
}

bool VisitCollectorTask::listReferences(std::vector<game::map::MapObject const*>* out) const
{
    // Answers for exactly this type: a subclass could hold references that this list would leave
    // out.
    return typeid(*this) == typeid(VisitCollectorTask) && listVisitReferences(out);
}

bool VisitCollectorTask::update(float dt)
{
    return nothingFound || VisitBuildingTask::update(dt);
}

int VisitCollectorTask::findPathToTarget(game::map::Path* path, bool forced)
{
    Unit* owner = getUnit();
    game::map::TileMap* map = owner->getMap();
    game::map::PathFinderResult result = game::map::PathFinderResult_NotFound;
    TaxCollectorFindBuilding cb(forced);
    if (map) {
        result = game::map::pathfinding::findPath(map, owner->getTileX(), owner->getTileY(), cb, path);
    }
    // A unit without a map ends here too, since the result starts as NotFound. The rest is a state
    // of the unit, so it goes on after the task has ended.
    if (result == game::map::PathFinderResult_NotFound) {
        nothingFound = true;
        owner->setTimedState(game::map::Unit_Resting, kRestSeconds);
        return result;
    }
    VisitorSlot* slot = cb.result;
    CCAssert(slot, "slot_to_visit");
    setTarget(slot->getBuilding(), slot);
    owner->setVisitorSlot(slot);
    return result;
}

void VisitCollectorTask::onTargetReached(Building* target, VisitorSlot* slot)
{
    Unit* owner = getUnit();
    if (target) {
        if (game::map::ResourceSlot* deposit = taxDepositOf(target)) {
            // Adds one whole capacity whatever is already there: a deposit holding 30 of 100 is
            // handed 100, not 70.
            deposit->getStock()->add(deposit->getStock()->getStockyard()->getCapacity());
        }
    }
    owner->setDirection(game::map::northwest);
    owner->work(getVisitDuration(), false);
}

}  // namespace kelmora
