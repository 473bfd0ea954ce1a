/*
 * Decides what carriers, harvesters, winemakers and miners do next and sets up their trips. Each
 * job's requestNewTask looks at the slots of the unit's work house and returns a task, or null
 * when there is nothing to do. The transporter's task is created empty and picks source, load and
 * destination in startPickUp, while a harvester's task gets its load and destination from the job
 * at once. Both build on PickUpTask. Winemakers and miners also hand out ProductionTask, depending
 * on what the house holds.
 */
#include "kelmora/units/carrying.h"

#include <typeinfo>
#include <vector>

#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/map/buildingclass.h"
#include "game/map/buildingtickets.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "game/map/unitclass.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/production.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/task_support.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::Building;
using game::map::ResourceSlot;
using game::map::Unit;
using game::map::UnitTask;

const std::string TransporterTask::factoryKey = "transport";

namespace {

const float kNothingToFetchSeconds = 5.0f;
const float kWinemakerHarvestSeconds = 15.0f;
const float kFullVeinRestSeconds = 5.0f;
const float kNoOreComplainSeconds = 10.0f;

// Measures the whole stockyard behind the slot, not the amount in the slot's own stock.
bool isFull(ResourceSlot const* slot)
{
    return slot->getStock()->getStockyard()->getFillRatio() >= 1.0f;
}

}  // namespace

// ---- TransporterTask ----

TransporterTask::TransporterTask() : PickUpTask(factoryKey)
{
    setComplainWhenMissing(false);
}

// Load, source and destination stay empty until startPickUp fills them in. Complaining is turned
// off here and in the default constructor, so loaded and new tasks behave alike.
TransporterTask::TransporterTask(Unit* owner)
    : PickUpTask(factoryKey, owner, ResourceAmount::empty, nullptr, game::map::ResourceSlot_Output, 0.0f)
{
    setComplainWhenMissing(false);
}

bool TransporterTask::listReferences(std::vector<game::map::MapObject const*>* out) const
{
    // The exact type is checked because a subclass might hold references that the pick-up's list
    // lacks.
    return typeid(*this) == typeid(TransporterTask) && listPickUpReferences(out);
}

bool HarvesterTask::listReferences(std::vector<game::map::MapObject const*>* out) const
{
    return typeid(*this) == typeid(HarvesterTask) && listPickUpReferences(out);
}

bool TransporterTask::startPickUp()
{
    Unit* owner = getUnit();
    bool forced = false;
    if (owner->shouldDeferPathFinding(&forced)) {
        // Nothing has been chosen yet, so a deferred start can run the whole selection again
        // later.
        state = PickupTaskState_Deferred;
        return false;
    }
    Building* workHouse = owner->getWorkHouse();
    game::GameInstance* game = gameOfUnit(owner);
    game::map::TileMap* map = owner->getMap();
    ResourceSlot* source = nullptr;
    game::map::Path path;
    if (workHouse && game && map) {
        game::eco::Broker& broker = map->getBroker();
        // The loop takes the first slot that qualifies and can be reached, so this order decides
        // which producer is served first.
        broker.sortResourceSlots();
        // The search below must not see the list change under it.
        const std::vector<ResourceSlot*> offered = broker.getResourceSlots();
        for (ResourceSlot* slot : offered) {
            game::eco::Stock* stock = slot->getStock();
            Resource const* resource = stock->getResource();
            // Offers must have something available, be output slots and stand in a building on
            // this map.
            if (!(stock->getAvailableAmount() > 0.0f) || !slot->getClass()->hasType(game::map::ResourceSlot_Output) ||
                !slot->getBuilding() || slot->getBuilding()->getMap() != map) {
                continue;
            }
            // Goods the work house cannot take in are passed over, and so is a slot with any
            // outgoing amount, which keeps two transporters from walking for the same load.
            if (!workHouse->getResourceSlot(resource, game::map::ResourceSlot_Input) ||
                stock->getOutgoingAmount() != 0.0f) {
                continue;
            }
            game::eco::Stock* town = game->getGlobalStock().findStockFor(resource);
            // The limit is the town's stock of the resource, not the work house's slot; a resource
            // the town has no stock for is skipped too.
            if (!town || town->getStockyard()->getFillRatio() >= 1.0f) {
                continue;
            }
            game::map::FindBuilding cb(slot->getBuilding(),
                                       forced ? game::map::kForcedWalkingFlags : game::map::kWalkingFlags);
            if (game::map::pathfinding::findPath(map, owner->getTileX(), owner->getTileY(), cb, &path) !=
                game::map::PathFinderResult_NotFound) {
                source = slot;
                break;
            }
            // Only the first search of a call may run with the ordinary flags. Once a slot has
            // proved unreachable, the remaining ones are searched with the forced flags, so the
            // choice is finished within this call.
            forced = true;
        }
    }
    // A missing work house, game or map ends up here as well, since the loop is then never
    // entered.
    if (!source) {
        owner->setTimedState(game::map::Unit_Resting, kNothingToFetchSeconds);
        state = PickupTaskState_Failed;
        return true;
    }
    Resource const* resource = source->getStock()->getResource();
    ResourceSlot* target = workHouse->getResourceSlot(resource, game::map::ResourceSlot_Input);
    // Cannot fail for a chosen source: the loop accepted it only after finding this same input
    // slot.
    CCAssert(target, "slot_to");
    // These three replace the constructor's empty values and must be in place before the pick-up
    // starts. A load is 1000 for coins and 15 for anything else, even if the source holds less.
    setWanted(ResourceAmount(resource, *resource == resources::coins ? kCoinsLoad : kLoad));
    setSource(source);
    setDestination(target);
    return startPickupFrom(source, path);
}

// ---- HarvesterTask ----

HarvesterTask::HarvesterTask(Unit* owner, ResourceAmount const& wanted, ResourceSlot* to)
    : PickUpTask(game::map::PickUpTask::factoryKey, owner, wanted, to, game::map::ResourceSlot_SelfGrowing, 0.0f)
{
}

game::Ticket* HarvesterTask::createMissingResourceTicket()
{
    // The base class creates the ticket and this method changes nothing but its text, so every
    // early return hands back the ticket as it was made.
    game::Ticket* ticket = PickUpTask::createMissingResourceTicket();
    Building* workHouse = getUnit()->getWorkHouse();
    game::GameInstance* game = gameOfUnit(getUnit());
    game::map::BuildingRequiresResourceTicket* missing =
        dynamic_cast<game::map::BuildingRequiresResourceTicket*>(ticket);
    // The cast gives null both for no ticket and for one of another kind; outside the winter theme
    // the usual text stands.
    if (!missing || !workHouse || !game || game->getTheme() != &themes::winter || !getWanted().resource) {
        return ticket;
    }
    game::map::BuildingClass const* c = workHouse->getClass();
    Resource const& wanted = *getWanted().resource;
    const bool farmCorn = c == &buildings::farm && wanted == resources::corn;
    const bool vineyardGrapes =
        c == game::map::BuildingClass::findInstance("building_vineyard") && wanted == resources::grapes;
    // Each building is matched with its own crop: a farm missing anything but corn keeps the
    // ordinary message.
    if (farmCorn || vineyardGrapes) {
        missing->setText("T_GAME_WARNING_FIELDS_WINTER");
    }
    return ticket;
}

// ---- Jobs ----

UnitTask* TransporterUnit::requestNewTask(Unit* unit)
{
    return new TransporterTask(unit);
}

UnitTask* HarvesterUnit::requestNewTask(Unit* unit)
{
    Building* workHouse = unit->getWorkHouse();
    if (!workHouse) {
        return nullptr;
    }
    // A loaded town may put the unit in a building without this job's store: no work then.
    ResourceSlot* slot = workHouse->getResourceSlot(harvest.resource, game::map::ResourceSlot_Output);
    // A full store stops the harvest before the walk, so no one sets out for goods that could not
    // be put away.
    if (!slot || isFull(slot)) {
        return nullptr;
    }
    HarvesterTask* task = new HarvesterTask(unit, harvest, slot);
    task->setPickUpWork(harvestTime, false);
    return task;
}

WinemakerUnit::WinemakerUnit(std::string const& costume, ResourceAmount const& input_, ResourceAmount const& output_)
    : DressedUnitClass(costume), input(input_), output(output_)
{
}

UnitTask* WinemakerUnit::requestNewTask(Unit* unit)
{
    Building* workHouse = unit->getWorkHouse();
    ResourceSlot* stored =
        workHouse ? workHouse->getResourceSlot(input.resource, game::map::ResourceSlot_Input) : nullptr;
    if (!stored) {
        return nullptr;
    }
    // With an input of 3, a stock of 2 sends the unit harvesting, while a stock of exactly 3 is
    // enough to start production.
    if (input.amount > stored->getStock()->getAmount()) {
        // The harvest goes to the house's output slot for the input resource if it has one,
        // otherwise to the input slot that was just measured.
        ResourceSlot* target = workHouse->getResourceSlot(input.resource, game::map::ResourceSlot_Output);
        HarvesterTask* task = new HarvesterTask(unit, input, target ? target : stored);
        task->setPickUpWork(kWinemakerHarvestSeconds, true);
        return task;
    }
    return new ProductionTask(unit, {input}, output);
}

bool WinemakerUnit::producesResource(Unit const*, Resource const* resource) const
{
    return output.resource == resource;
}

std::string WinemakerUnit::getOutputIcon() const
{
    return output.resource->getName();
}

UnitTask* MinerUnit::requestNewTask(Unit* unit)
{
    Building* workHouse = unit->getWorkHouse();
    if (!workHouse) {
        return nullptr;
    }
    ResourceSlot* vein = workHouse->getResourceSlot(mined, game::map::ResourceSlot_SelfGrowing);
    ResourceSlot* out = workHouse->getResourceSlot(mined, game::map::ResourceSlot_Output);
    // The vein needs at least one unit to be worked; a missing vein slot is treated like an
    // exhausted one and leads to the complaint below.
    if (vein && vein->getStock()->getAmount() >= 1.0f) {
        // Checked before the vein is touched, so ore stays in the ground while there is no room
        // for it.
        if (!out || out->getStock()->getStockyard()->getCapacity() <= out->getStock()->getAmount()) {
            unit->setTimedState(game::map::Unit_Resting, kFullVeinRestSeconds);
            return nullptr;
        }
        // The task is given no inputs, so the ore is deducted here, when the work is handed out
        // and not when it is finished.
        vein->getStock()->remove(kLoad);
        return new ProductionTask(unit, {}, ResourceAmount(mined, kLoad));
    }
    game::GameInstance* game = gameOfUnit(unit);
    // The ticket is opened once per work house and resource, but the miner complains each time.
    if (game && !tasks::findMissingResourceTicket(game, workHouse, mined)) {
        game::map::BuildingRequiresResourceTicket* ticket =
            new game::map::BuildingRequiresResourceTicket(workHouse, mined, game::map::ResourceSlot_SelfGrowing);
        ticket->setText("T_GAME_TICKET_NOORE");
        game->getTicketHandler().openTicket(ticket);
    }
    unit->setTimedState(game::map::Unit_Complaining, kNoOreComplainSeconds);
    return nullptr;
}

}  // namespace kelmora
