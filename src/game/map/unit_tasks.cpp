/*
 * Carries out what a unit does as queued jobs: changing work place, fetching goods for a slot, and
 * visiting a building, with or without consuming there. Each task advances in update, which acts
 * only while its unit is idle and returns true once the task is finished. Walking, working and
 * waiting are started on the unit, and the next idle update picks up from there. Cargo,
 * transaction and visitor slot live on the unit, so a pick-up that ends early has to clear them
 * there. When a map object goes away, dependsOn drops the pointers into it and listReferences
 * names the buildings concerned.
 */
#include "game/map/unit_tasks.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "game/eco/broker.h"
#include "game/eco/economy.h"
#include "game/eco/stock.h"
#include "game/eco/transaction.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/buildingtickets.h"
#include "game/map/class_lookups.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "game/tickethandler.h"

namespace game {
namespace map {

// Defined before the registration below, which reads them during static initialisation.
const std::string AssignToTask::factoryKey = "assign_to";
const std::string PickUpTask::factoryKey = "pick_up";
const std::string VisitBuildingTask::factoryKey = "visit_building";
const std::string VisitBuildingAndConsumeTask::factoryKey = "visit_building_consume";

namespace {

const float kJobTaskWeight = 1.0f;
// Passed to the visit constructors as the task's weight, where job and pick-up tasks pass
// kJobTaskWeight.
const float kVisitWeight = -3.0f;
const float kSettleInSeconds = 2.5f;
const float kHandOverSeconds = 0.5f;
const float kComplainSeconds = 5.0f;
// Caps the open searches, those by resource or by building class. Searches for a known building or
// slot are not given this limit here.
const int kSearchLimit = 1000;
// Durability from which a field's work house yields full amounts.
const float kFullYieldDurability = 0.6f;

// The core tasks are made by key whenever a unit changes its job, so they are known from
// the start.
const bool coreTasksRegistered = (registerCoreUnitTasks(), true);

// Null when there is no unit, no map or no game, so callers test the result before they notify or
// open tickets.
GameInstance* gameOf(Unit const* unit)
{
    TileMap* map = unit ? unit->getMap() : nullptr;
    return map ? map->getGame() : nullptr;
}

bool isEmpty(eco::ResourceAmount const& a)
{
    return a.resource == nullptr || a.amount == 0.0f;
}

// Accepts a null slot and a slot without a building. The building is cast to its MapObject base
// first, so that both sides of the comparison are pointers of the same type.
bool belongsTo(ResourceSlot const* slot, MapObject const* object)
{
    return slot && slot->getBuilding() && static_cast<MapObject const*>(slot->getBuilding()) == object;
}

PathFinderFlags walkingFlags(bool forced)
{
    return forced ? kForcedWalkingFlags : kWalkingFlags;
}

}  // namespace

// Runs during static initialisation through coreTasksRegistered. A new core task needs its own
// line here before it can be made from its key.
void registerCoreUnitTasks()
{
    (void)coreTasksRegistered;
    UnitTask::registerTypeOnce<AssignToTask>(AssignToTask::factoryKey);
    UnitTask::registerTypeOnce<PickUpTask>(PickUpTask::factoryKey);
    UnitTask::registerTypeOnce<VisitBuildingTask>(VisitBuildingTask::factoryKey);
    UnitTask::registerTypeOnce<VisitBuildingAndConsumeTask>(VisitBuildingAndConsumeTask::factoryKey);
}

// ---- AssignToTask ----

AssignToTask::AssignToTask()
    : UnitTask(factoryKey, nullptr, 0.0f), building(nullptr), newUnitClass(nullptr), failures(0)
{
}

// The unit is entered at the new building right away, before it has walked there. Each way of
// dropping the job therefore has to take it out again with removeUnit: a cancel, the loss of the
// building and an unreachable target.
AssignToTask::AssignToTask(Unit* unit_, UnitClass* newClass, Building* building_)
    : UnitTask(factoryKey, unit_, kJobTaskWeight), building(building_), newUnitClass(newClass), failures(0)
{
    GameInstance* game = gameOf(unit_);
    if (building) {
        building->assignUnit(unit_);
        if (newClass) {
            if (game) {
                game->notifyUnitWillBeAssigned(unit_, building, newClass);
            }
            return;
        }
    }
    if (!game) {
        return;
    }
    // The building the unit leaves: its work house, else the one it is on its way to.
    Building* leaving = unit_->getWorkHouse();
    if (!leaving) {
        if (AssignToTask* active = dynamic_cast<AssignToTask*>(unit_->getActiveTask())) {
            leaving = active->building;
        }
    }
    if (!leaving) {
        Unit::Tasks const& queued = unit_->getTasks();
        // Searched from the back, so the assignment queued last wins: with A and then B queued,
        // the unit is reported as leaving B. If none is queued, leaving stays null and is passed
        // on as such.
        for (Unit::Tasks::const_reverse_iterator it = queued.rbegin(); it != queued.rend(); ++it) {
            if (AssignToTask* pending = dynamic_cast<AssignToTask*>(*it)) {
                leaving = pending->building;
                break;
            }
        }
    }
    game->notifyUnitWillBeDeassigned(unit_, leaving);
}

// Either applies the job at once or walks to the building first, and returns true when the job is
// applied or given up.
bool AssignToTask::update(float dt)
{
    Unit* owner = getUnit();
    if (owner->getState() != Unit_Idle) {
        return false;
    }
    // Only a class with a different skin calls for a walk to the building first. With no new
    // class, or one that looks the same, the job changes where the unit stands.
    if (!newUnitClass || newUnitClass->getSkin() == owner->getSkin()) {
        apply();
        return true;
    }
    PathFinderResult result = PathFinderResult_NotFound;
    if (owner->walkToBuilding(building, &result)) {
        apply();
        // If applying the class has put the unit into Unit_ChangingClothes, that state is left to
        // run. The settling wait would replace it.
        if (building && owner->getState() != Unit_ChangingClothes) {
            owner->wait(kSettleInSeconds, true);
        }
        return true;
    }
    // The result starts as not found, so only a walk that reports something else counts as still
    // under way. Such a walk adds nothing to the failure count.
    if (result != PathFinderResult_NotFound) {
        return false;
    }
    if (++failures < kMaxFailures) {
        return false;
    }
    // The new work place cannot be reached: give the job up.
    Building* target = building;
    if (target) {
        target->removeUnit(owner);
    }
    // Both the coming and the current class are cleared before the game is notified, so listeners
    // see a unit that already has no job.
    owner->setFutureUnitClass(nullptr);
    owner->setUnitClass(nullptr);
    if (GameInstance* game = gameOf(owner)) {
        game->notifyUnitDeassigned(owner, target);
    }
    return true;
}

// The order matters. Tickets are closed while the unit still has its old class and work house,
// since both are needed to find them. A new work house is set before the class, while leaving
// without a new one clears the work house last.
void AssignToTask::apply()
{
    Unit* owner = getUnit();
    Building* workHouse = owner->getWorkHouse();
    if (workHouse) {
        workHouse->closeTicketsResolvedBy(owner, owner->getUnitClass(), newUnitClass);
    }
    if (building && building != workHouse) {
        owner->setWorkHouse(building);
    }
    owner->setUnitClass(newUnitClass);
    if (!building) {
        owner->setWorkHouse(nullptr);
    }
}

// Undoes the assignUnit made by the constructor. If dependsOn has already cleared the building,
// nothing is left to undo.
void AssignToTask::onCancelled()
{
    if (building && getUnit()) {
        building->removeUnit(getUnit());
    }
}

// Removes the unit while the building can still be reached, then clears the pointer so that a
// later onCancelled does not touch it.
bool AssignToTask::dependsOn(MapObject* object)
{
    if (building && static_cast<MapObject*>(building) == object) {
        building->removeUnit(getUnit());
        building = nullptr;
        return true;
    }
    return false;
}

bool AssignToTask::listReferences(std::vector<MapObject const*>* out) const
{
    return listOneReference(this, building, out);
}

// ---- PickUpTask ----

PickUpTask::PickUpTask() : PickUpTask(factoryKey)
{
}

PickUpTask::PickUpTask(std::string const& key)
    : UnitTask(key, nullptr, 0.0f), state(PickupTaskState_Start), failures(0), slotFrom(nullptr), slotTo(nullptr),
      sourceTypes(0), pickUpSeconds(0.0f), pickUpInside(false), deliverySeconds(0.0f), deliveryInside(false),
      complainWhenMissing(true)
{
}

PickUpTask::PickUpTask(Unit* unit_, eco::ResourceAmount const& wanted, ResourceSlot* to, ResourceSlotType sourceTypes_,
                       float pickUpSeconds_)
    : PickUpTask(factoryKey, unit_, wanted, to, sourceTypes_, pickUpSeconds_)
{
}

// Takes from one fixed slot. The source types stay 0 because startPickUp does not search by type
// once slotFrom is set.
PickUpTask::PickUpTask(Unit* unit_, eco::ResourceAmount const& wanted, ResourceSlot* from, ResourceSlot* to,
                       float pickUpSeconds_)
    : PickUpTask(factoryKey, unit_, wanted, to, static_cast<ResourceSlotType>(0), pickUpSeconds_)
{
    slotFrom = from;
}

PickUpTask::PickUpTask(std::string const& key, Unit* unit_, eco::ResourceAmount const& wanted, ResourceSlot* to,
                       ResourceSlotType sourceTypes_, float pickUpSeconds_)
    : UnitTask(key, unit_, kJobTaskWeight), state(PickupTaskState_Start), failures(0), resourceToReceive(wanted),
      slotFrom(nullptr), slotTo(to), sourceTypes(sourceTypes_), pickUpSeconds(pickUpSeconds_), pickUpInside(false),
      deliverySeconds(0.0f), deliveryInside(false), complainWhenMissing(true)
{
}

void PickUpTask::setPickUpWork(float seconds, bool inside)
{
    pickUpSeconds = seconds;
    pickUpInside = inside;
}

void PickUpTask::setDeliveryWork(float seconds, bool inside)
{
    deliverySeconds = seconds;
    deliveryInside = inside;
}

// A pick-up can be dropped only before a source is booked and while the unit carries nothing.
// After that, dropping it would have to unwind a transaction or cargo.
bool PickUpTask::isCancelable() const
{
    return (state == PickupTaskState_Start || state == PickupTaskState_FindSource) && isEmpty(getUnit()->getCargo());
}

// One step per idle update: find a source, walk there, pick up, walk to the target, hand over.
// Steps return false while the job goes on. A failed search also passes through here, because
// startPickUp only sets the state and its return value is not used.
bool PickUpTask::update(float dt)
{
    Unit* owner = getUnit();
    if (owner->getState() != Unit_Idle) {
        return false;
    }
    switch (state) {
    case PickupTaskState_Start:
        state = PickupTaskState_FindSource;
        startPickUp();
        return false;
    case PickupTaskState_FindSource:
    case PickupTaskState_Deferred: startPickUp(); return false;
    case PickupTaskState_ToSource: {
        eco::Transaction* transaction = owner->getTransaction();
        CCAssert(transaction, "transaction");
        CCAssert(transaction->from != nullptr, "transaction->from != 0L");
        CCAssert(slotFrom != nullptr, "slot_from != NULL");
        PathFinderResult result = PathFinderResult_NotFound;
        if (owner->walkToBuilding(slotFrom->getBuilding(), &result)) {
            // A source handing out at a visitor slot may fix how long picking up takes.
            VisitorSlotClass const* at = slotFrom->getClass()->getPickUpVisitorSlot();
            // A positive time at the slot class wins over the task's own. With 4 at the slot and 2
            // in the task the unit works 4 seconds, and with 0 at the slot it works 2. If both are
            // 0 it makes a short hand-over instead.
            const float seconds = at && at->getPickUpWorkTime() > 0.0f ? at->getPickUpWorkTime() : pickUpSeconds;
            if (seconds == 0.0f) {
                owner->handOver(kHandOverSeconds);
            } else {
                owner->work(seconds, pickUpInside);
            }
            state = PickupTaskState_PickingUp;
            return false;
        }
        // A walk under way or put off is not a failure. Only not-found results count towards
        // kMaxFailures, after which the booking is cancelled.
        if (result != PathFinderResult_NotFound) {
            return false;
        }
        if (++failures < kMaxFailures) {
            return false;
        }
        state = PickupTaskState_Failed;
        owner->cancelTransaction(transaction);
        return true;
    }
    case PickupTaskState_NothingFound: {
        Building* workHouse = owner->getWorkHouse();
        // The unit goes back to its work house before it complains, and the state stays the same
        // until it arrives.
        if (!owner->walkToBuilding(workHouse, nullptr)) {
            return false;
        }
        if (complainWhenMissing) {
            owner->setTimedState(Unit_Complaining, kComplainSeconds);
            GameInstance* game = gameOf(owner);
            if (game && workHouse) {
                TicketHandler& tickets = game->getTicketHandler();
                // Looked up first, so that a work house has at most one such ticket open per
                // resource through this path, however often the search fails.
                if (!tickets.findTicket(TicketType_BuildingRequiresResource, static_cast<MapObject*>(workHouse),
                                        resourceToReceive.resource)) {
                    tickets.openTicket(createMissingResourceTicket());
                }
            }
        } else {
            owner->wait(kComplainSeconds, false);
        }
        state = PickupTaskState_Failed;
        onFailed();
        return true;
    }
    case PickupTaskState_PickingUp:
        if (!owner->getTransaction()) {
            // This state is seen only by onPickedUp. The startDelivery call that follows sets
            // either ToTarget or Failed.
            state = PickupTaskState_PickedUp;
        }
        onPickedUp();
        startDelivery();
        return false;
    case PickupTaskState_PickedUp:
        onPickedUp();
        startDelivery();
        return false;
    case PickupTaskState_ToTarget: {
        eco::Transaction* transaction = owner->getTransaction();
        CCAssert(transaction, "transaction");
        CCAssert(transaction->to, "transaction->to");
        PathFinderResult result = PathFinderResult_NotFound;
        // A visitor slot on the unit takes precedence over the building. startDelivery leaves one
        // set only when the delivery takes time.
        const bool arrived = owner->getVisitorSlot() ? owner->walkToVisitorSlot(owner->getVisitorSlot(), &result)
                                                     : owner->walkToBuilding(slotTo->getBuilding(), &result);
        if (arrived) {
            if (deliverySeconds == 0.0f) {
                // Without delivery work the goods change hands here, on arrival. With work, the
                // state moves to Delivering, and the cargo must be gone by the time the unit is
                // idle again.
                owner->commitTransaction(transaction);
                owner->handOver(kHandOverSeconds);
                state = PickupTaskState_Delivered;
            } else {
                owner->work(deliverySeconds, deliveryInside);
                state = PickupTaskState_Delivering;
            }
        }
        return false;
    }
    case PickupTaskState_Delivering:
        if (!owner->getTransaction()) {
            state = PickupTaskState_Delivered;
        }
        CCAssert(isEmpty(owner->getCargo()), "getUnit()->getCargo().isEmpty()");
        onDelivered();
        return true;
    case PickupTaskState_Delivered:
        CCAssert(isEmpty(owner->getCargo()), "getUnit()->getCargo().isEmpty()");
        onDelivered();
        return true;
    case PickupTaskState_Failed:
        CCAssert(isEmpty(owner->getCargo()), "getUnit()->getCargo().isEmpty()");
        onFailed();
        return true;
    default: return false;
    }
}

// Looks for a source in three ways: the fixed slot, the remembered route, then an open search.
// Each success ends in startPickupFrom, which books and starts the walk. Without a source the
// state becomes NothingFound, while a deferred or unfinished attempt is repeated on the next idle
// update.
bool PickUpTask::startPickUp()
{
    Unit* owner = getUnit();
    TileMap* map = owner->getMap();
    bool forced = false;
    if (owner->shouldDeferPathFinding(&forced)) {
        state = PickupTaskState_Deferred;
        return false;
    }
    if (!map) {
        state = PickupTaskState_NothingFound;
        return false;
    }
    const int x = owner->getTileX();
    const int y = owner->getTileY();
    Path path;
    ResourceSlot* found = nullptr;
    if (slotFrom) {
        FindBuilding cb(slotFrom->getBuilding(), walkingFlags(forced));
        if (pathfinding::findPath(map, x, y, cb, &path) == PathFinderResult_NotFound) {
            state = PickupTaskState_NothingFound;
            return false;
        }
        found = slotFrom;
    } else {
        // The route remembered from the last pick-up, while it still leads to a source.
        Path const& route = owner->getPickupRoute();
        if (!route.isEmpty()) {
            FindResourceSlot probe(resourceToReceive.resource, sourceTypes, kWalkingFlags);
            probe.maxIterations = kSearchLimit;
            IPathFinderCallback<ResourceSlot*>::Candidate candidate;
            const Coordinate end = route.last().getCoordinate();
            // The end tile is checked against the map before it is read, then tested like any
            // search tile. The remembered route counts only if its end still matches the wanted
            // resource and source types.
            if (map->isWithinMap(end.x, end.y) && probe.matchTile(map->getTile(end.x, end.y), &candidate) &&
                candidate.target) {
                ResourceSlot* slot = candidate.target;
                // The route can be walked again as it is only from its first tile and with every
                // step still walkable. Otherwise just its destination is kept and a new path to
                // that building is searched.
                if (route.first().getCoordinate() == Coordinate(x, y) && route.isWalkable(map, kWalkingFlags)) {
                    path = route;
                    found = slot;
                } else {
                    FindBuilding cb(slot->getBuilding(), walkingFlags(forced));
                    const PathFinderResult r = pathfinding::findPath(map, x, y, cb, &path);
                    // Set after this search, so it affects only the open search below, which runs
                    // with the forced flags if the remembered source could not be reached.
                    forced = true;
                    // Only a fully found path is remembered. Other results short of not found are
                    // still good enough to walk on now.
                    if (r == PathFinderResult_Found) {
                        owner->setPickupRoute(path);
                    }
                    if (r != PathFinderResult_NotFound) {
                        found = slot;
                    }
                }
            }
        }
        if (!found) {
            if (sourceTypes & ResourceSlot_SelfGrowing) {
                // Fields are harvested from the work house.
                CCAssert(owner->getWorkHouse(), "unit->getWorkHouse()");
                // Until the unit stands at its work house this returns with the state unchanged,
                // and the next idle update tries again. The old route is forgotten, having just
                // failed to give a source.
                if (!owner->walkToBuilding(owner->getWorkHouse(), nullptr)) {
                    if (!owner->getPickupRoute().isEmpty()) {
                        owner->clearPickupRoute();
                    }
                    return false;
                }
            }
            FindResourceSlot cb(resourceToReceive.resource, sourceTypes, walkingFlags(forced));
            cb.maxIterations = kSearchLimit;
            const PathFinderResult r = pathfinding::findPath(map, x, y, cb, &path);
            if (r == PathFinderResult_NotFound) {
                state = PickupTaskState_NothingFound;
                return false;
            }
            found = cb.result;
            if (r == PathFinderResult_Found) {
                owner->setPickupRoute(path);
            }
        }
    }
    CCAssert(found, "result");
    // From here on the source is fixed, and later steps and dependsOn work with slotFrom.
    if (!slotFrom) {
        slotFrom = found;
    } else {
        CCAssert(slotFrom == found, "slot_from == result");
    }
    return startPickupFrom(found, path);
}

bool PickUpTask::startPickupFrom(ResourceSlot* slot, Path const& path)
{
    Unit* owner = getUnit();
    // Finding a way to a slot does not prove it has goods. A fixed source in particular is reached
    // by a path search that never looks at its stock.
    if (!(slot->getStock()->getAvailableAmount() > 0.0f)) {
        state = PickupTaskState_NothingFound;
        return false;
    }
    float amount = resourceToReceive.amount;
    const bool selfGrowing = slot->getClass()->hasType(ResourceSlot_SelfGrowing);
    Building* workHouse = owner->getWorkHouse();
    if (selfGrowing) {
        if (workHouse) {
            if (!workHouse->getClass()->hasFlag(Building_KeepsOutput)) {
                // Yield grows with durability up to 0.6 and is then full. Wanting 10 at durability
                // 0.3 gives 0.3 / 0.6 = 0.5, so 5. A production modifier of 1.5 makes it 7.5,
                // rounded to 8. The lower bound of 1 below keeps a ruined work house from booking
                // nothing.
                amount *= std::min(1.0f, std::max(0.0f, workHouse->getDurability() / kFullYieldDurability));
            }
            if (GameInstance* game = gameOf(owner)) {
                amount *= game->getProductionModifier(workHouse->getClass());
            }
        }
        amount = std::max(1.0f, std::round(amount));
    }
    eco::Transaction* transaction = slot->bookPickUp(owner, amount);
    CCAssert(transaction, "transaction");
    if (selfGrowing) {
        transaction->production = true;
    }
    if (VisitorSlotClass* visitorClass = slot->getClass()->getPickUpVisitorSlot()) {
        if (slot->getBuilding()) {
            owner->setVisitorSlot(slot->getBuilding()->findVisitorSlot(visitorClass));
        }
    }
    GameInstance* game = gameOf(owner);
    if (game && workHouse) {
        // A source is booked, so the work house's complaint about this resource no longer holds.
        game->getTicketHandler().closeTicket(TicketType_BuildingRequiresResource, static_cast<MapObject*>(workHouse),
                                             resourceToReceive.resource);
    }
    owner->walkPath(path);
    state = PickupTaskState_ToSource;
    return true;
}

// Delivers what the unit really carries, which may differ from the amount wanted. A transaction
// already on the unit is used again, and a new one is booked only if there is none. Without a work
// house or cargo the task fails.
bool PickUpTask::startDelivery()
{
    Unit* owner = getUnit();
    if (owner->getWorkHouse() && !isEmpty(owner->getCargo())) {
        eco::Transaction* trans = owner->getTransaction();
        if (!trans) {
            ResourceSlot* rs = slotTo;
            CCAssert(rs, "rs");
            CCAssert(*(rs->getStock()->getResource()) == *(resourceToReceive.resource),
                     "*(rs->getResource()) == *(resource_to_receive.resource)");
            trans = rs->bookDelivery(owner, owner->getCargo().amount);
        }
        CCAssert(trans, "trans");
        CCAssert(trans->to, "trans->to");
        if (deliverySeconds > 0.0f) {
            Building* building = slotTo->getBuilding();
            VisitorSlot* slot = owner->getVisitorSlot();
            // A visitor slot left over from the source is replaced by one at the target, chosen by
            // the unit's class. The unit occupies it only if nobody else does.
            if (!slot || slot->getBuilding() != building) {
                owner->setVisitorSlot(building ? building->findVisitorSlot(owner->getUnitClass()) : nullptr);
                slot = owner->getVisitorSlot();
            }
            if (slot && !slot->getVisitor()) {
                slot->setVisitor(owner);
            }
        } else {
            owner->setVisitorSlot(nullptr);
        }
        state = PickupTaskState_ToTarget;
        return true;
    }
    // The Failed step asserts an empty cargo, so load and booking are cleared before that state is
    // set.
    owner->setCargo(eco::ResourceAmount::empty);
    if (owner->getTransaction()) {
        owner->cancelTransaction(owner->getTransaction());
    }
    state = PickupTaskState_Failed;
    return false;
}

bool PickUpTask::dependsOn(MapObject* object)
{
    Unit* owner = getUnit();
    bool hit = belongsTo(slotFrom, object);
    // Relies on the order of the state values: everything from PickingUp on counts as loaded.
    // Inserting a state in the wrong place would change which deletions end the task.
    if (hit && state >= PickupTaskState_PickingUp) {
        // The goods are loaded already; the source no longer matters.
        slotFrom = nullptr;
        hit = false;
    }
    hit = hit || belongsTo(slotTo, object);
    eco::Transaction* transaction = owner->getTransaction();
    // The transaction's source is checked separately, as slotFrom may have been cleared above. In
    // that case the booking and cargo go, but the result stays false and the task itself remains.
    const bool takesFromObject = transaction && belongsTo(transaction->from, object);
    if (hit || takesFromObject) {
        if (transaction) {
            owner->cancelTransaction(transaction);
        }
        owner->setCargo(eco::ResourceAmount::empty);
        const UnitState s = owner->getState();
        // Work in progress belonged to the cancelled booking. Setting the unit idle lets the next
        // update run.
        if (s == Unit_Working || s == Unit_WorkingVariant || s == Unit_WorkingInBuilding) {
            owner->setState(Unit_Idle);
        }
    }
    return hit;
}

bool PickUpTask::listReferences(std::vector<MapObject const*>* out) const
{
    // True for this exact class only. A derived task may hold further references, so it has to
    // override this and can build on listPickUpReferences.
    return typeid(*this) == typeid(PickUpTask) && listPickUpReferences(out);
}

bool PickUpTask::listPickUpReferences(std::vector<MapObject const*>* out) const
{
    eco::Transaction const* transaction = getUnit() ? getUnit()->getTransaction() : nullptr;
    // Covers the same slots that dependsOn tests, including the transaction's own source. Keep the
    // two in step. A building may be listed twice.
    for (ResourceSlot const* slot : {slotFrom, slotTo, transaction ? transaction->from : nullptr}) {
        if (slot && slot->getBuilding()) {
            out->push_back(slot->getBuilding());
        }
    }
    return true;
}

Ticket* PickUpTask::createMissingResourceTicket()
{
    return new BuildingRequiresResourceTicket(getUnit()->getWorkHouse(), resourceToReceive.resource, sourceTypes);
}

// ---- VisitBuildingTask ----

VisitBuildingTask::VisitBuildingTask() : VisitBuildingTask(factoryKey)
{
}

VisitBuildingTask::VisitBuildingTask(std::string const& key)
    : UnitTask(key, nullptr, 0.0f), searched(false), reached(false), buildingDeleted(false), visitInside(true),
      failures(0), building(nullptr), buildingClass(nullptr), slotToVisit(nullptr), visitDuration(10.0f),
      satisfactionValue(0.0f)
{
}

VisitBuildingTask::VisitBuildingTask(Unit* unit_, BuildingClass const* c) : VisitBuildingTask(factoryKey, unit_, c)
{
}

VisitBuildingTask::VisitBuildingTask(Unit* unit_, Building* b, VisitorSlot* slot)
    : VisitBuildingTask(factoryKey, unit_, b, slot)
{
}

VisitBuildingTask::VisitBuildingTask(std::string const& key, Unit* unit_, BuildingClass const* c)
    : UnitTask(key, unit_, kVisitWeight), searched(false), reached(false), buildingDeleted(false), visitInside(true),
      failures(0), building(nullptr), buildingClass(c), slotToVisit(nullptr), visitDuration(10.0f),
      satisfactionValue(0.0f)
{
}

VisitBuildingTask::VisitBuildingTask(std::string const& key, Unit* unit_, Building* b, VisitorSlot* slot)
    : UnitTask(key, unit_, kVisitWeight), searched(false), reached(false), buildingDeleted(false), visitInside(true),
      failures(0), building(b), buildingClass(nullptr), slotToVisit(slot), visitDuration(10.0f), satisfactionValue(0.0f)
{
    // A target is required here. Without a building or a slot there is nothing for
    // findPathToTarget to look for.
    CCAssert(b || slot, "false");
}

eco::Economy* VisitBuildingTask::economy() const
{
    GameInstance* game = gameOf(getUnit());
    return game ? &game->getEconomy() : nullptr;
}

void VisitBuildingTask::setSatisfactionFor(std::string const& need, float value)
{
    CCAssert(value >= 0.0f && value <= 1.0f, "value >= 0.0f && value <= 1.0f");
    satisfactionNeed = need;
    satisfactionValue = value;
}

bool VisitBuildingTask::update(float dt)
{
    // Most frames the unit is busy: nothing to do.
    if (getUnit()->getState() != Unit_Idle) {
        return searched && reached;
    }
    return updateIdle();
}

// The first idle update searches and sets off. Later ones ask the unit to walk to the target,
// which also tells whether it has arrived. A failed search ends the task at once, whereas failed
// walks are counted up to kMaxFailures.
bool VisitBuildingTask::updateIdle()
{
    Unit* owner = getUnit();
    // The unit walks a copy: the buffer is reused by every search (main thread only).
    static Path path;
    path.clear();
    bool walking = false;
    if (!searched) {
        bool forced = false;
        if (owner->shouldDeferPathFinding(&forced)) {
            return false;
        }
        if (findPathToTarget(&path, forced) == PathFinderResult_NotFound) {
            return true;
        }
        searched = true;
        // An empty path leaves nothing to walk, so the arrival check below runs in the same
        // update.
        walking = !path.isEmpty();
    }
    if (walking) {
        owner->walkPath(path);
    } else {
        PathFinderResult result = PathFinderResult_NotFound;
        reached =
            slotToVisit ? owner->walkToVisitorSlot(slotToVisit, &result) : owner->walkToBuilding(building, &result);
        if (reached) {
            onTargetReached(building ? building : (slotToVisit ? slotToVisit->getBuilding() : nullptr), slotToVisit);
        } else if (result == PathFinderResult_NotFound && ++failures >= kMaxFailures) {
            onTargetUnreachable();
            // Marks the task as finished, not as arrived: the return value needs both flags.
            reached = true;
        }
    }
    return searched && reached;
}

// The most exact target wins: slot, then building, then class. Without a map or a target the
// result is not found.
int VisitBuildingTask::findPathToTarget(Path* path, bool forced)
{
    TileMap* map = getUnit()->getMap();
    if (!map) {
        return PathFinderResult_NotFound;
    }
    const int x = getUnit()->getTileX();
    const int y = getUnit()->getTileY();
    if (slotToVisit) {
        FindBuildingSlot cb(slotToVisit, walkingFlags(forced));
        return pathfinding::findPath(map, x, y, cb, path);
    }
    if (building) {
        FindBuilding cb(building, walkingFlags(forced));
        return pathfinding::findPath(map, x, y, cb, path);
    }
    if (buildingClass) {
        FindBuildingByClass cb(buildingClass, walkingFlags(forced));
        cb.maxIterations = kSearchLimit;
        const PathFinderResult r = findBuildingOfClass(map, x, y, cb, path);
        if (r != PathFinderResult_NotFound) {
            // The class search settles on one building, and the later arrival checks walk to that
            // one without searching again.
            building = cb.result;
        }
        return r;
    }
    return PathFinderResult_NotFound;
}

void VisitBuildingTask::onTargetReached(Building* b, VisitorSlot* slot)
{
    getUnit()->wait(visitDuration, visitInside);
    if (!satisfactionNeed.empty()) {
        if (eco::Economy* e = economy()) {
            e->satisfyAtBuilding(getUnit(), b, satisfactionNeed, satisfactionValue);
        }
    }
}

void VisitBuildingTask::onTargetUnreachable()
{
    if (!satisfactionNeed.empty()) {
        if (eco::Economy* e = economy()) {
            e->satisfyAtBuilding(getUnit(), nullptr, satisfactionNeed, 1.0f);
        }
    }
}

bool VisitBuildingTask::listReferences(std::vector<MapObject const*>* out) const
{
    const std::type_info& type = typeid(*this);
    // Other derived tasks get false, since they may hold references not listed here.
    // VisitBuildingAndConsumeTask adds no map objects, so the shared list covers it.
    return (type == typeid(VisitBuildingTask) || type == typeid(VisitBuildingAndConsumeTask)) &&
           listVisitReferences(out);
}

bool VisitBuildingTask::listVisitReferences(std::vector<MapObject const*>* out) const
{
    // Once its building is gone, every deletion ends the task.
    if (buildingDeleted) {
        return false;
    }
    if (building) {
        out->push_back(building);
    }
    if (slotToVisit && slotToVisit->getBuilding()) {
        out->push_back(slotToVisit->getBuilding());
    }
    return true;
}

// Once the building is gone buildingDeleted stays set, so every later call returns true, whatever
// object is passed.
bool VisitBuildingTask::dependsOn(MapObject* object)
{
    if (building && static_cast<MapObject*>(building) == object) {
        building = nullptr;
        buildingDeleted = true;
    }
    if (slotToVisit && static_cast<MapObject*>(slotToVisit->getBuilding()) == object) {
        slotToVisit = nullptr;
        return true;
    }
    return buildingDeleted;
}

// ---- VisitBuildingAndConsumeTask ----

VisitBuildingAndConsumeTask::VisitBuildingAndConsumeTask()
    : VisitBuildingTask(factoryKey), visitValue(0.0f), consumeValue(0.0f)
{
}

VisitBuildingAndConsumeTask::VisitBuildingAndConsumeTask(Unit* unit_, BuildingClass const* c,
                                                         eco::ResourceAmount const& consumed_)
    : VisitBuildingTask(factoryKey, unit_, c), consumed(consumed_), visitValue(0.0f), consumeValue(0.0f)
{
    setVisitDuration(10.0f);
    setVisitInside(true);
}

// This task keeps separate needs for visiting and consuming, so the single setter of the base
// class must not be called on it.
void VisitBuildingAndConsumeTask::setSatisfactionFor(std::string const& need, float value)
{
    CCAssert(false, "false");
}

void VisitBuildingAndConsumeTask::setVisitSatisfaction(std::string const& need, float value)
{
    visitNeed = need;
    visitValue = value;
}

void VisitBuildingAndConsumeTask::setConsumeSatisfaction(std::string const& need, float value)
{
    consumeNeed = need;
    consumeValue = value;
}

// Goods are taken and the wait is started even without an economy; only the satisfaction is then
// skipped. The share is what the stock could give: 3 removed of 4 wanted is 0.75. With no
// building, slot or goods it stays 0.
void VisitBuildingAndConsumeTask::onTargetReached(Building* b, VisitorSlot* slot)
{
    float share = 0.0f;
    if (b && consumed.resource && consumed.amount > 0.0f) {
        if (ResourceSlot* rs = b->getResourceSlot(consumed.resource, ResourceSlot_Consumable)) {
            const eco::ResourceAmount removed = rs->getStock()->remove(consumed.amount);
            share = removed.amount / consumed.amount;
        }
    }
    getUnit()->wait(getVisitDuration(), getVisitInside());
    eco::Economy* e = economy();
    if (!e) {
        return;
    }
    if (visitNeed != consumeNeed) {
        if (!visitNeed.empty()) {
            e->satisfyAtBuilding(getUnit(), b, visitNeed, visitValue);
        }
        if (!consumeNeed.empty()) {
            e->satisfyAtBuilding(getUnit(), b, consumeNeed, share * consumeValue);
        }
    } else if (!visitNeed.empty()) {
        // One need for both gets the average of the two parts. With visitValue 0.8, consumeValue
        // 0.4 and a share of 0.75 this is 0.4 + 0.15 = 0.55.
        e->satisfyAtBuilding(getUnit(), b, visitNeed, 0.5f * visitValue + 0.5f * share * consumeValue);
    }
}

// Reports a value of 0 without a building, but only when visiting and consuming serve the same
// need. With two different needs nothing is reported.
void VisitBuildingAndConsumeTask::onTargetUnreachable()
{
    if (visitNeed == consumeNeed && !visitNeed.empty()) {
        if (eco::Economy* e = economy()) {
            e->satisfyAtBuilding(getUnit(), nullptr, visitNeed, 0.0f);
        }
    }
}

}  // namespace map
}  // namespace game
