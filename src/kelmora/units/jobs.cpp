/*
 * Answers, for each townsfolk job, who may hold it, which tickets it settles and what it shows as
 * its output, and picks the construction worker's next errand. Production, harvest and mining jobs
 * match tickets through one shared helper that compares resources by address, while the hunter
 * goes by the resource's name. Miners and construction workers also hook into their unit's state
 * changes: the building under the unit is put back to its active state when work inside ends, and
 * for miners it is switched to the at-work state when that work begins.
 */
#include "kelmora/units/jobs.h"

#include <algorithm>

#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/map/building.h"
#include "game/map/buildingtickets.h"
#include "game/map/resourceslot.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitcontroller.h"
#include "game/ticket.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/task_support.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::Unit;

namespace {

const float kChangeOfClothesSeconds = 2.5f;

// A building-requires-resource ticket naming the resource.
bool isMissingResourceTicket(game::Ticket const* ticket, Resource const* resource)
{
    // The cast gives null for a null ticket or one of another kind, so both simply fail to match.
    // Resources are compared by address, so callers must pass the same object the ticket holds,
    // not an equal copy.
    game::map::BuildingRequiresResourceTicket const* missing =
        dynamic_cast<game::map::BuildingRequiresResourceTicket const*>(ticket);
    return missing && resource && missing->getResource() == resource;
}

}  // namespace

bool TownieUnitClass::acceptsUnit(Unit const* unit) const
{
    // A unit without a controller is refused, not treated as a townie.
    return unit && unit->getUnitController() && unit->getUnitController()->getTypeId() == "townie";
}

void DressedUnitClass::onUnitAssigned(Unit* unit)
{
    // The base class handles the assignment first; the costume change then runs on a unit that
    // already has the job.
    TownieUnitClass::onUnitAssigned(unit);
    unit->changeSkin(skin, kChangeOfClothesSeconds);
}

ProductionUnit::ProductionUnit(std::string const& skin_, std::vector<ResourceAmount> const& inputs_,
                               ResourceAmount const& output_)
    : DressedUnitClass(skin_), inputs(inputs_), output(output_), workTime(1.0f)
{
}

bool ProductionUnit::producesResource(Unit const*, Resource const* resource) const
{
    return output.resource == resource;
}

bool ProductionUnit::resolvesTicket(game::Ticket const* ticket) const
{
    // One matching input is enough; a job with no inputs settles no ticket.
    for (ResourceAmount const& input : inputs) {
        if (isMissingResourceTicket(ticket, input.resource)) {
            return true;
        }
    }
    return false;
}

std::string ProductionUnit::getOutputIcon() const
{
    return output.resource->getName();
}

std::vector<std::string> ProductionUnit::getOutputIconFiles() const
{
    std::vector<std::string> files;
    for (ResourceAmount const& input : inputs) {
        files.push_back("res_" + input.resource->getName() + ".png");
    }
    return files;
}

HarvesterUnit::HarvesterUnit(std::string const& skin_, ResourceAmount const& harvest_)
    : DressedUnitClass(skin_), harvest(harvest_), harvestTime(15.0f)
{
}

bool HarvesterUnit::producesResource(Unit const*, Resource const* resource) const
{
    return harvest.resource == resource;
}

bool HarvesterUnit::resolvesTicket(game::Ticket const* ticket) const
{
    return isMissingResourceTicket(ticket, harvest.resource);
}

std::string HarvesterUnit::getOutputIcon() const
{
    return harvest.resource->getName();
}

MinerUnit::MinerUnit(std::string const& skin_, Resource const* resource) : DressedUnitClass(skin_), mined(resource)
{
}

std::string MinerUnit::getOutputIcon() const
{
    return mined->getName();
}

bool MinerUnit::producesResource(Unit const* unit, Resource const* resource) const
{
    // Only the slot's presence counts here, so a mine whose vein is empty still produces its
    // resource by this test; canWorkAt is the one that looks at the amount.
    game::map::Building const* workHouse = unit ? unit->getWorkHouse() : nullptr;
    return workHouse && resource == mined && workHouse->getResourceSlot(mined, game::map::ResourceSlot_SelfGrowing);
}

bool MinerUnit::resolvesTicket(game::Ticket const* ticket) const
{
    return isMissingResourceTicket(ticket, mined) || isMissingResourceTicket(ticket, &resources::stone);
}

bool MinerUnit::canWorkAt(game::map::Building const* building) const
{
    game::map::ResourceSlot* vein = building->getResourceSlot(mined, game::map::ResourceSlot_SelfGrowing);
    // Anything above zero will do: 0.5 left still passes, exactly 0 does not.
    return vein && vein->getStock()->getAvailableAmount() > 0.0f;
}

namespace {

// A job's units leaving work inside put the building they stand in back to state 0.
void onLeavingWorkInside(Unit* unit, game::map::UnitState oldState, game::map::UnitState newState)
{
    // Both states are compared, so a change from work inside to work inside leaves the building
    // alone.
    if (oldState == game::map::Unit_WorkingInBuilding && newState != game::map::Unit_WorkingInBuilding) {
        if (game::map::Building* building = tasks::buildingUnder(unit)) {
            building->setState(game::map::BuildingState_Active);
        }
    }
}

}  // namespace

bool MinerUnit::onUnitStateWillChange(Unit* unit, game::map::UnitState oldState, game::map::UnitState newState)
{
    onLeavingWorkInside(unit, oldState, newState);
    return true;
}

// Mind the parameter order: the new state comes first here, but the old one comes first in
// onUnitStateWillChange. Both have the same type, so the compiler won't notice a swap.
void MinerUnit::onUnitStateChanged(Unit* unit, game::map::UnitState newState, game::map::UnitState oldState)
{
    if (newState == game::map::Unit_WorkingInBuilding) {
        if (game::map::Building* building = tasks::buildingUnder(unit)) {
            building->setState(static_cast<game::map::BuildingState>(kMinerAtWorkState));
        }
    }
}

game::map::UnitTask* ConstructionWorker::requestNewTask(Unit* unit)
{
    game::map::Building* site = unit->getWorkHouse();
    // Between the site's completion and the new job the worker has none.
    if (!site) {
        return nullptr;
    }
    std::vector<game::map::ResourceSlot*> missing;
    // Collects every material slot below its full ratio. One is then drawn at random, so several
    // workers on a site need not all fetch the same material.
    for (game::map::ResourceSlot* slot : site->getResourceSlots()) {
        if (slot->getClass()->hasType(game::map::ResourceSlot_Material) &&
            slot->getStock()->getStockyard()->getFillRatio() < 1.0f) {
            missing.push_back(slot);
        }
    }
    if (missing.empty()) {
        return nullptr;
    }
    game::map::ResourceSlot* slot = zkutil::globalRand.oneOf(missing);
    game::eco::Stock* stock = slot->getStock();
    Resource const* resource = stock->getResource();
    const float load = *resource == resources::coins ? kCoinsLoad : kLoad;
    // Asks for no more than the slot can still take. With capacity 40 and 30 in stock the trip
    // wants 10; with an empty stock it wants the full 15, or 40 if the material is coins, whose
    // limit is 1000.
    const float wanted = std::min(stock->getStockyard()->getCapacity() - stock->getAmount(), load);
    game::map::PickUpTask* task =
        new game::map::PickUpTask(unit, ResourceAmount(resource, wanted), slot, game::map::ResourceSlot_Output, 0.0f);
    task->setDeliveryWork(kDeliverySeconds, true);
    return task;
}

bool ConstructionWorker::onUnitStateWillChange(Unit* unit, game::map::UnitState oldState, game::map::UnitState newState)
{
    onLeavingWorkInside(unit, oldState, newState);
    return true;
}

bool HunterUnit::resolvesTicket(game::Ticket const* ticket) const
{
    // Matches by name, so any resource object called meat will do, and a ticket without a resource
    // is passed over.
    game::map::BuildingRequiresResourceTicket const* missing =
        dynamic_cast<game::map::BuildingRequiresResourceTicket const*>(ticket);
    return missing && missing->getResource() && missing->getResource()->getName() == "meat";
}

}  // namespace kelmora
