/*
 * Sends a carpenter to one worn building and repairs it in stints until it is whole or the
 * material runs out. The unit calls update repeatedly; it acts only while the unit is idle and
 * moves through search, claiming the slot, walking and repairing, with searched, reached and done
 * marking the progress. slotToVisit ties the steps together: search or deserialize sets it, and
 * releaseSlot needs it to give up the claim. A building that cannot be reached goes into skipped
 * and the search starts over without it.
 */
#include "kelmora/units/carpenter.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/map/buildingclass.h"
#include "game/map/buildingtickets.h"
#include "game/map/object_serialization.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/task_support.h"

namespace kelmora {

using game::eco::ResourceAmount;
using game::map::Building;
using game::map::MapObject;
using game::map::Unit;
using game::map::VisitorSlot;

const std::string VisitCarpenterTask::factoryKey = "visit_carpenter";

namespace {

const float kWeight = 1.0f;
const int kBuckets = 5;
const float kBucketWidth = 0.2f;
const float kRepairShare = 0.125f;
const float kRepairSeconds = 3.0f;
const float kRestSeconds = 5.0f;
const float kComplainSeconds = 5.0f;
const std::string kSlotName = "carpenter";

}  // namespace

game::map::UnitTask* CarpenterUnit::requestNewTask(Unit* unit)
{
    return tasks::isWorking(unit) ? nullptr : new VisitCarpenterTask(unit);
}

// For loading: there is no unit yet, and the weight stays 0 until deserialize reads the saved one.
VisitCarpenterTask::VisitCarpenterTask()
    : UnitTask(factoryKey, nullptr, 0.0f), slotToVisit(nullptr), searched(false), reached(false), done(false),
      failures(0)
{
}

VisitCarpenterTask::VisitCarpenterTask(Unit* owner)
    : UnitTask(factoryKey, owner, kWeight), slotToVisit(nullptr), searched(false), reached(false), done(false),
      failures(0)
{
}

bool VisitCarpenterTask::isRepairable(Building const* building)
{
    game::map::BuildingClass const* c = building->getClass();
    // Exactly one cost is required because repair() pays with the first entry alone.
    return c->getDecayRate() > 0.0f && c->getRepairCosts().size() == 1;
}

int VisitCarpenterTask::bucketOf(float durability)
{
    // A durability of 0.5 gives 2.5 and so bucket 2; 1.0 would give 5, which the cap brings back
    // to the last bucket, 4.
    return std::min(static_cast<int>(durability / kBucketWidth), kBuckets - 1);
}

bool VisitCarpenterTask::update(float dt)
{
    // Also after the unit's first call, whose answer the unit does not take.
    if (done) {
        return true;
    }
    Unit* owner = getUnit();
    // Walking, working, resting and complaining all run as unit states, so the next step waits
    // until the unit is idle again.
    if (owner->getState() != game::map::Unit_Idle) {
        return false;
    }
    if (!searched) {
        // A loaded task may already have its slot and then skips the search. True from search
        // means nothing was found and the task is over; false with no slot means path finding was
        // deferred, so the next update tries again.
        if (!slotToVisit && search()) {
            searched = done = true;
            return true;
        }
        if (!slotToVisit) {
            return false;
        }
        searched = true;
    }
    // Held again after each stint of work, which gives the slot up.
    if (owner->getVisitorSlot() != slotToVisit) {
        owner->setVisitorSlot(slotToVisit);
    }
    if (!slotToVisit->getVisitor()) {
        slotToVisit->setVisitor(owner);
    }
    if (!reached) {
        game::map::PathFinderResult result = game::map::PathFinderResult_NotFound;
        if (owner->walkToVisitorSlot(slotToVisit, &result)) {
            // Stays set between stints, so the later ones go straight to repair() without another
            // walk.
            reached = true;
        } else if (result == game::map::PathFinderResult_NotFound && ++failures >= kMaxFailures) {
            // Reached on the fourth failed walk. The slot has to be released before the pointer is
            // cleared, because releaseSlot compares against it; clearing the flags makes the next
            // update search again.
            skipped.push_back(slotToVisit->getBuilding());
            releaseSlot();
            slotToVisit = nullptr;
            failures = 0;
            searched = reached = done = false;
            return false;
        }
    }
    if (reached && !done) {
        repair();
    }
    return done;
}

bool VisitCarpenterTask::search()
{
    Unit* owner = getUnit();
    game::map::TileMap* map = owner->getMap();
    bool forced = false;
    if (owner->shouldDeferPathFinding(&forced)) {
        return false;
    }
    std::vector<VisitorSlot*> buckets[kBuckets];
    if (map) {
        for (MapObject* object : map->getObjects()) {
            Building* building = object->asBuilding();
            // Slots with a visitor are passed over below, so two carpenters do not pick the same
            // one.
            if (!building || !isRepairable(building) || building->getDurability() > kRepairBelow ||
                std::find(skipped.begin(), skipped.end(), building) != skipped.end()) {
                continue;
            }
            VisitorSlot* slot = building->findVisitorSlot(kSlotName);
            if (slot && !slot->getVisitor()) {
                buckets[bucketOf(building->getDurability())].push_back(slot);
            }
        }
    }
    // Buckets run from most to least worn and the first with a reachable slot wins, so a building
    // at 0.3 (bucket 1) goes before one at 0.7 (bucket 3), however near the latter is.
    for (int i = 0; i < kBuckets; ++i) {
        if (buckets[i].empty()) {
            continue;
        }
        // Past the most worn buildings the search never waits for the budget.
        const bool bypass = forced || i > 0;
        game::map::FindBuildingSlot cb(buckets[i], bypass ? game::map::kForcedWalkingFlags : game::map::kWalkingFlags);
        game::map::Path path;
        if (game::map::pathfinding::findPath(map, owner->getTileX(), owner->getTileY(), cb, &path) !=
            game::map::PathFinderResult_NotFound) {
            slotToVisit = cb.result;
            return false;
        }
    }
    // Without a map, a candidate or a path the unit rests, and the true answer makes update finish
    // the task.
    owner->setTimedState(game::map::Unit_Resting, kRestSeconds);
    return true;
}

void VisitCarpenterTask::repair()
{
    Unit* owner = getUnit();
    Building* building = slotToVisit->getBuilding();
    game::GameInstance* game = gameOfUnit(owner);
    // Ends the visit before any material is taken.
    if (!game || !isRepairable(building)) {
        releaseSlot();
        done = true;
        return;
    }
    ResourceAmount const& cost = building->getClass()->getRepairCosts().front();
    // An eighth of the full cost in whole units, but at least 1. A cost of 20 gives 2.5, cut to 2,
    // and a share of 0.1; a cost of 4 gives 0.5, cut to 0 and raised to 1, a share of 0.25. The
    // share is capped at 1 for costs below one unit.
    const float portion = std::max(1.0f, std::trunc(cost.amount * kRepairShare));
    const float share = std::min(portion / cost.amount, 1.0f);
    game::eco::Stock* stock = game->getGlobalStock().findStockFor(cost.resource);
    Building* workHouse = owner->getWorkHouse();
    if (stock && stock->getAvailableAmount() >= portion) {
        stock->remove(portion);
        if (workHouse) {
            // The material is there again, so the work house's shortage notice is withdrawn.
            game->getTicketHandler().closeTicket(game::TicketType_BuildingRequiresResource,
                                                 static_cast<MapObject*>(workHouse), cost.resource);
        }
        building->repair(share);
        owner->work(kRepairSeconds, true);
        // Below full durability done stays false, and the next idle update pays for another
        // portion.
        if (building->getDurability() >= 1.0f) {
            done = true;
        }
        return;
    }
    owner->setTimedState(game::map::Unit_Complaining, kComplainSeconds);
    // One open ticket per work house and resource is enough; later carpenters who find the stock
    // short only complain.
    if (workHouse && !tasks::findMissingResourceTicket(game, workHouse, cost.resource)) {
        game->getTicketHandler().openTicket(
            new game::map::BuildingRequiresResourceTicket(workHouse, cost.resource, game::map::ResourceSlot_Output));
    }
    // Complaining keeps the slot; the building must stay open to the next carpenter.
    releaseSlot();
    done = true;
}

void VisitCarpenterTask::releaseSlot()
{
    Unit* owner = getUnit();
    // When the unit holds the slot, it is given up through the unit; otherwise the slot is
    // released directly, but only if it still names this unit as visitor. With no slot chosen
    // nothing happens.
    if (owner->getVisitorSlot() && owner->getVisitorSlot() == slotToVisit) {
        owner->setVisitorSlot(nullptr);
    } else if (slotToVisit && slotToVisit->getVisitor() == owner) {
        slotToVisit->release(owner);
    }
}

void VisitCarpenterTask::onCancelled()
{
    releaseSlot();
    UnitTask::onCancelled();
}

bool VisitCarpenterTask::dependsOn(MapObject* object)
{
    // Skipped buildings are raw pointers, so a vanishing one must leave the list, but that alone
    // does not end the task.
    skipped.erase(std::remove_if(skipped.begin(), skipped.end(),
                                 [object](Building* b) { return static_cast<MapObject*>(b) == object; }),
                  skipped.end());
    if (slotToVisit && static_cast<MapObject*>(slotToVisit->getBuilding()) == object) {
        // Cleared without a release, since the slot goes with its building; a later releaseSlot
        // then leaves it alone.
        slotToVisit = nullptr;
        return true;
    }
    return false;
}

bool VisitCarpenterTask::listReferences(std::vector<MapObject const*>* out) const
{
    // A subclass could hold references this list does not know, so the answer is given for exactly
    // this type.
    if (typeid(*this) != typeid(VisitCarpenterTask)) {
        return false;
    }
    out->insert(out->end(), skipped.begin(), skipped.end());
    if (slotToVisit && slotToVisit->getBuilding()) {
        out->push_back(slotToVisit->getBuilding());
    }
    return true;
}

void VisitCarpenterTask::serialize(game::DataChunk* chunk,
                                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    chunk->write(getWeight());
    // The slot is saved as its building plus its position in the building's slot list. Progress
    // flags, failures and skipped buildings are not written, so a loaded visit walks again and may
    // retry a building given up earlier.
    Building const* building = slotToVisit ? slotToVisit->getBuilding() : nullptr;
    int16_t index = 0;
    if (building) {
        Building::VisitorSlots const& slots = building->getVisitorSlots();
        index = static_cast<int16_t>(std::find(slots.begin(), slots.end(), slotToVisit) - slots.begin());
    }
    chunk->writeMappedObject(building, mapping);
    chunk->write(index);
}

bool VisitCarpenterTask::deserialize(game::DataChunk* chunk,
                                     std::map<unsigned short, game::map::MapObject*> const& mapping)
{
    if (!tasks::readWeight(this, chunk)) {
        return false;
    }
    Building* building = chunk->readMappedObject<Building>(mapping);
    int16_t index = 0;
    // Read even when there is no building, because serialize writes the index in both cases.
    chunk->read(&index);
    if (chunk->hasReadError()) {
        return false;
    }
    slotToVisit = nullptr;
    searched = reached = done = false;
    if (!building) {
        return true;
    }
    Building::VisitorSlots const& slots = building->getVisitorSlots();
    // The building may have fewer slots than when the game was saved; a position outside the list
    // fails the load instead of reading past its end.
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) {
        game::map::failMapLoad("a \"%s\" has no visitor slot %d for a carpenter",
                               building->getClass()->getTypeId().c_str(), index);
        return false;
    }
    slotToVisit = slots[static_cast<size_t>(index)];
    return true;
}

}  // namespace kelmora
