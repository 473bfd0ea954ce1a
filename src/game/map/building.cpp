/*
 * Runs a building from the creation of its slots to its demolition: stock growth, wear and repair,
 * staff, visitors, and the tiles around its footprint. Its class supplies the rules and limits,
 * while the building holds the changing state and tells its listeners about changes. The update
 * tick drives decay and growth; a change of decay level opens or closes tickets through the map's
 * game, and repair closes them again. Slots belong to the building, but stocks and stockyards may
 * be shared with the game, so the destructor signs off from them. Leaving the map comes before
 * destruction: the tiles must be cleared first, then visitors, workers and broker offers are let
 * go.
 */
#include "game/map/building.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "CCPlatformMacros.h"
#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/buildingtickets.h"
#include "game/map/idrawable.h"
#include "game/map/pathfinderflags.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "game/place_pool.h"
#include "game/tickethandler.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

namespace {

// Null while the building is off a map or its map has no game, so callers must test the result and
// then simply skip their ticket work.
TicketHandler* ticketsOf(Building const* b)
{
    TileMap* map = b->getMap();
    GameInstance* game = map ? map->getGame() : nullptr;
    return game ? &game->getTicketHandler() : nullptr;
}

}  // namespace

// Buildings side by side in allocation order; a subclass of another size, and every building
// of a sanitized build, gets memory of its own.
static_assert(alignof(Building) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain new aligns a building");

void* Building::operator new(std::size_t size)
{
    return takePlace<Building>(size);
}

void Building::operator delete(void* place, std::size_t size) noexcept
{
    givePlace<Building>(place, size);
}

Building::Building(std::string const& objectTypeId_, BuildingClass const* buildingClass_)
    : Building(sharedText(objectTypeId_), buildingClass_)
{
}

// The other constructor ends here too. The state is Active before createSlots runs, since that may
// switch it to Growing.
Building::Building(std::string const* sharedTypeId, BuildingClass const* buildingClass_)
    : MapObject(sharedTypeId, buildingClass_->getWidth(), buildingClass_->getHeight()), buildingClass(buildingClass_),
      state(BuildingState_Active), direction(northeast), durability(1.0f), countdown(0.0f), leftMap(false)
{
    createSlots();
}

void Building::createSlots()
{
    GameInstance* game = GameInstance::getCurrent();
    resourceSlots.reserve(resourceSlots.size() + buildingClass->getResourceSlotClasses().size());
    for (ResourceSlotClass const& slotClass : buildingClass->getResourceSlotClasses()) {
        ResourceSlot* slot = nullptr;
        // A global slot works on the stock shared by the whole game. Without a current game, or
        // when that stock does not exist for the resource, the slot falls through to the
        // constructor that takes no shared stock.
        if (slotClass.type & ResourceSlot_Global) {
            eco::Stock* shared = game ? game->getGlobalStock().findStockFor(slotClass.resource) : nullptr;
            if (shared) {
                slot = new ResourceSlot(this, &slotClass, shared);
            }
        }
        if (!slot) {
            slot = new ResourceSlot(this, &slotClass);
        }
        // The stockyard now holds a pointer to this building, which the destructor has to take
        // back.
        if (slotClass.type & ResourceSlot_StockyardProvider) {
            slot->getStock()->getStockyard()->addProvider(this);
        }
        if (slotClass.type & ResourceSlot_SelfGrowing) {
            slot->getStock()->setAmount(slotClass.drawInitialAmount());
        }
        resourceSlots.push_back(slot);
    }
    // One growing slot with room left is enough to start the building in Growing; update returns
    // it to Active once all slots are full.
    for (ResourceSlot* slot : resourceSlots) {
        if (slot->getClass()->growthRate > 0.0f && slot->getStock()->getStockyard()->getFillRatio() < 1.0f) {
            setState(BuildingState_Growing);
            break;
        }
    }
    visitorSlots.reserve(visitorSlots.size() + buildingClass->getVisitorSlotClasses().size());
    for (VisitorSlotClass const* slotClass : buildingClass->getVisitorSlotClasses()) {
        visitorSlots.push_back(new VisitorSlot(this, slotClass));
    }
}

Building::~Building()
{
    // The drawable listens to this building: it goes while the building is whole.
    dropDrawable();
    // A tile still pointing here would dangle after destruction, so the map must have let go of
    // the building before the delete.
    if (getMap() && getMap()->isWithinMap(getTileX(), getTileY())) {
        CCAssert(getMap()->getTile(getTileX(), getTileY())->building != this,
                 "getMap()->get(this->getTileX(), this->getTileY())->building == NULL");
    }
    for (VisitorSlot* slot : visitorSlots) {
        delete slot;
    }
    visitorSlots.clear();
    // Signing off reaches the stockyard through the slot's stock, so it has to finish for all
    // slots before the first of them is deleted.
    for (ResourceSlot* slot : resourceSlots) {
        if (slot->getClass()->type & ResourceSlot_StockyardProvider) {
            slot->getStock()->getStockyard()->removeProvider(this);
        }
    }
    // The member list is emptied before the slots die, so anything that asks the building for its
    // slots during the deletes finds none instead of dangling pointers.
    ResourceSlots slots;
    slots.swap(resourceSlots);
    for (ResourceSlot* slot : slots) {
        delete slot;
    }
    // The global stockyard may still list this building after the pass over the slots. The search
    // comes first so that removeProvider is called only for a provider that is really listed.
    if (GameInstance* game = GameInstance::getCurrent()) {
        eco::Stockyard* yard = game->getGlobalStock().getStockyard();
        eco::Stockyard::Providers const& providers = yard->getProviders();
        if (std::find(providers.begin(), providers.end(), this) != providers.end()) {
            yard->removeProvider(this);
        }
    }
}

// ---- Map object ----

float Building::getStockyardCapacity() const
{
    return buildingClass->getStockyardCapacity();
}

void Building::onTicketOpened(Ticket* ticket)
{
    if (drawables::IDrawable* d = getDrawable()) {
        d->onTicketOpened(ticket);
    }
}

void Building::onTicketClosed(Ticket* ticket)
{
    if (drawables::IDrawable* d = getDrawable()) {
        d->onTicketClosed(ticket);
    }
}

UpdateInterval Building::getUpdateInterval() const
{
    return static_cast<UpdateInterval>(buildingClass->getUpdateInterval(this));
}

drawables::IDrawable* Building::createDrawable()
{
    return buildingClass->createDrawable(this);
}

audio::AudioBundle const* Building::getAudioBundle() const
{
    return buildingClass->getAudioBundle(this);
}

void Building::initializeForNewGame()
{
    buildingClass->initializeForNewGame(this);
}

// The dying unit is struck from the workers directly, without the onRemoveUnit event that
// removeUnit sends. Each visitor slot is asked to release it as well, because the unit may be
// visitor here without being a worker.
void Building::onObjectDeleted(MapObject* object)
{
    MapObject::onObjectDeleted(object);
    Unit* unit = object->asUnit();
    if (!unit) {
        return;
    }
    workers.erase(std::remove(workers.begin(), workers.end(), unit), workers.end());
    for (VisitorSlot* slot : visitorSlots) {
        slot->release(unit);
    }
}

bool Building::listReferences(std::vector<MapObject const*>* out) const
{
    // Only a plain Building is answered for: a subclass may hold references this list knows
    // nothing of, so it gets false and an untouched list. A unit that is both worker and visitor
    // is listed twice.
    if (typeid(*this) != typeid(Building)) {
        return false;
    }
    out->insert(out->end(), workers.begin(), workers.end());
    for (VisitorSlot const* slot : visitorSlots) {
        if (slot->getVisitor()) {
            out->push_back(slot->getVisitor());
        }
        out->insert(out->end(), slot->getReservations().begin(), slot->getReservations().end());
    }
    return true;
}

// The class's own update runs first, then wear, then growth, so wear and growth work on whatever
// state the class has just set.
void Building::update(float dt)
{
    MapObject::update(dt);
    buildingClass->update(this, dt);
    const float rate = buildingClass->getDecayRate();
    if (rate > 0.0f) {
        // The loss is time multiplied by rate: with a rate of 0.01 and a dt of 2, durability falls
        // by 0.02.
        decay(dt * rate);
        TileMap* tileMap = getMap();
        // The return matters: once removed, the building is off the map and waiting for deletion,
        // and must not go on to grow or change state.
        if (tileMap && buildingClass->hasFlag(Building_RemovedWhenDecayed) && durability <= 0.0f) {
            tileMap->enqueueForDeletion(this);
            tileMap->remove(this);
            return;
        }
    }
    if (state == BuildingState_Growing) {
        bool allFull = true;
        // The loop walks a copy of the slot list, so a listener that adds a slot while stock grows
        // cannot invalidate it. It does not stop at the first slot with room, as each one has to
        // receive its share of this tick. A Growing building without slots becomes Active at once.
        for (ResourceSlot* slot : ResourceSlots(resourceSlots)) {
            if (!slot->grow(dt / 100.0f)) {
                allFull = false;
            }
        }
        if (allFull) {
            setState(BuildingState_Active);
        }
    }
}

// ---- State ----

bool Building::setState(BuildingState s)
{
    // Setting the current state again counts as success, but listeners hear nothing.
    if (s == state) {
        return true;
    }
    const BuildingState previous = state;
    // Listeners may come or go during the calls, hence the snapshot and the hasListener test
    // before each call. A veto ends the round with the state unchanged, though listeners earlier
    // in the list have already had their onLeaveState call.
    const Listeners snapshot = getListeners();
    for (BuildingListener* l : snapshot) {
        if (hasListener(l) && !l->onLeaveState(previous, s)) {
            return false;
        }
    }
    state = s;
    notifyForward([&](BuildingListener* l) { l->onEnterState(s, previous); });
    return true;
}

void Building::setDirection(Direction d)
{
    // Bit d of the class's mask permits direction d: a mask of 5 (binary 101) permits directions 0
    // and 2 only.
    CCAssert(d >= 0 && d < 8 && (buildingClass->getPossibleDirections() & (1 << d)),
             "getClass()->getPossibleDirections() & (1 << direction)");
    if (d == direction) {
        return;
    }
    direction = d;
    notifyForward([](BuildingListener* l) { l->updateAnimation(); });
}

void Building::setDurability(float d)
{
    // NaN is caught separately because the clamp would turn it into 0: std::max(0.0f, NaN) yields
    // its first argument. The building would then come back fully worn instead of intact.
    changeDurability(std::isnan(d) ? 1.0f : std::min(1.0f, std::max(0.0f, d)));
}

// Does not clamp, so callers pass a value already in range. The map hears only of a crossing of
// zero: going from 0.2 to 0 or from 0 to 0.1 tells it, going from 0.2 to 0.1 does not.
void Building::changeDurability(float d)
{
    const bool wasWorn = durability <= 0.0f;
    durability = d;
    if (wasWorn != (durability <= 0.0f)) {
        if (TileMap* tileMap = getMap()) {
            // Searches that skip worn buildings list others now.
            tileMap->noteUsabilityChanged();
        }
    }
}

// ---- Slots ----

void Building::addResourceSlot(ResourceSlot* slot, bool atFront)
{
    // The place in the list matters because getResourceSlot returns the first match: a slot put in
    // front hides later ones for the same resource and type.
    if (atFront) {
        resourceSlots.insert(resourceSlots.begin(), slot);
    } else {
        resourceSlots.push_back(slot);
    }
    if (TileMap* onMap = getMap()) {
        onMap->noteSlotsChanged();
    }
    // Old and new amount are deliberately equal here: the event introduces the slot's present
    // stock to listeners rather than reporting a change.
    const float amount = slot->getStock()->getAmount();
    notifyForward([&](BuildingListener* l) { l->onResourceAmountChanged(slot, amount, amount); });
}

ResourceSlot* Building::getResourceSlot(eco::Resource const* resource, int typeMask) const
{
    for (ResourceSlot* slot : resourceSlots) {
        eco::Resource const* r = slot->getStock()->getResource();
        // Resources are matched by id, not by pointer. A single shared bit between slot type and
        // mask is enough, so a mask of 0 finds nothing, and neither does a null resource.
        if (r && resource && r->getId() == resource->getId() && (slot->getClass()->type & typeMask) != 0) {
            return slot;
        }
    }
    return nullptr;
}

float Building::getFillRatio() const
{
    if (resourceSlots.empty()) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (ResourceSlot const* slot : resourceSlots) {
        // Slots that share a stockyard each count it once, so a shared one weighs more in the
        // mean.
        sum += slot->getStock()->getStockyard()->getFillRatio();
    }
    return sum / static_cast<float>(resourceSlots.size());
}

float Building::getMaterialFillRatio() const
{
    float sum = 0.0f;
    int count = 0;
    for (ResourceSlot const* slot : resourceSlots) {
        if (slot->getClass()->type & ResourceSlot_Material) {
            sum += slot->getStock()->getStockyard()->getFillRatio();
            ++count;
        }
    }
    return count == 0 ? 1.0f : sum / static_cast<float>(count);
}

// ---- Decay ----

int Building::getDecayLevel() const
{
    std::vector<float> const& thresholds = buildingClass->getDecayLevels();
    // Expects thresholds in ascending order; the level is then the number of thresholds strictly
    // below the durability. With {0, 0.5}, a durability of 0.7 gives level 2, exactly 0.5 gives 1,
    // and 0 gives 0.
    for (size_t i = thresholds.size(); i > 0; --i) {
        if (thresholds[i - 1] < durability) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::vector<eco::ResourceAmount> Building::getRepairCosts() const
{
    std::vector<eco::ResourceAmount> costs;
    for (eco::ResourceAmount const& c : buildingClass->getRepairCosts()) {
        // The cost follows the missing durability, rounded down but never below 1. A full cost of
        // 10 at durability 0.25 is 7.5 and becomes 7; at durability 1 it is still 1.
        const float amount = std::max(1.0f, std::trunc(c.amount * (1.0f - durability)));
        costs.push_back(eco::ResourceAmount(c.resource, amount));
    }
    return costs;
}

// Lowers the durability and, only when that changes the decay level, updates tickets and then
// tells the listeners. A class with a decay rate of 0 ignores the call, whatever the amount.
void Building::decay(float amount)
{
    if (buildingClass->getDecayRate() == 0.0f) {
        return;
    }
    const int oldLevel = getDecayLevel();
    changeDurability(std::max(0.0f, durability - amount));
    const int newLevel = getDecayLevel();
    if (newLevel == oldLevel) {
        return;
    }
    if (TicketHandler* tickets = ticketsOf(this)) {
        // Tickets are matched by sender pointer, so the sender is formed through the MapObject
        // base in the same way wherever this code opens, finds or closes them.
        ITicketSender* sender = static_cast<MapObject*>(this);
        // Level 0 replaces the decay ticket with the decay-down one, while level 1 opens the decay
        // ticket. One large loss can go from level 2 straight to 0, and then the decay ticket is
        // never opened. Looking for a ticket first keeps a building from having two of a kind.
        if (newLevel == 0) {
            tickets->closeTicket(TicketType_BuildingDecay, sender, nullptr);
            if (!tickets->findTicket(TicketType_BuildingDecayDown, sender, nullptr)) {
                tickets->openTicket(new BuildingDecayDownTicket(this));
            }
        } else if (newLevel == 1) {
            if (!tickets->findTicket(TicketType_BuildingDecay, sender, nullptr)) {
                tickets->openTicket(new BuildingDecayTicket(this));
            }
        }
    }
    notifyBackward([&](BuildingListener* l) { l->onDecayLevelChanged(oldLevel, newLevel); });
}

void Building::repair(float amount)
{
    const int oldLevel = getDecayLevel();
    changeDurability(std::min(1.0f, durability + amount));
    const int newLevel = getDecayLevel();
    if (newLevel != oldLevel) {
        notifyBackward([&](BuildingListener* l) { l->onDecayLevelChanged(oldLevel, newLevel); });
    }
    // Tickets stay open through partial repairs and close only at full durability. This test
    // stands outside the level check, so the game is notified by each repair that ends at 1, even
    // when the building was already whole.
    if (durability >= 1.0f) {
        if (TicketHandler* tickets = ticketsOf(this)) {
            ITicketSender* sender = static_cast<MapObject*>(this);
            tickets->closeTicket(TicketType_BuildingDecay, sender, nullptr);
            tickets->closeTicket(TicketType_BuildingDecayDown, sender, nullptr);
        }
        if (getMap() && getMap()->getGame()) {
            getMap()->getGame()->notifyBuildingRepaired(this);
        }
    }
}

// ---- Workers ----

Unit* Building::assignFreeWorker()
{
    TileMap* tileMap = getMap();
    if (!tileMap || buildingClass->getMaxWorkers() <= 0 ||
        static_cast<int>(workers.size()) >= buildingClass->getMaxWorkers()) {
        return nullptr;
    }
    UnitClass* job = nullptr;
    // The first job that can be done here decides the search. If no unit is free for it, later
    // jobs are not tried and the place stays vacant.
    for (UnitClass* uc : buildingClass->getWorkerUnitClasses()) {
        if (uc->canWorkAt(this)) {
            job = uc;
            break;
        }
    }
    Unit* unit = job ? tileMap->findFreeWorker(job) : nullptr;
    if (!unit) {
        return nullptr;
    }
    // The building lists the unit before the unit learns of its work house. Current and future
    // class are both set to the job, so the unit changes over at once.
    assignUnit(unit);
    unit->setWorkHouse(this);
    unit->setFutureUnitClass(job);
    unit->setUnitClass(job);
    if (zkutil::globalRand.nextBool()) {
        Coordinate entrance;
        if (findEntranceTile(entrance)) {
            unit->setPosition(entrance);
        }
    }
    if (TicketHandler* tickets = ticketsOf(this)) {
        tickets->closeTicket(TicketType_BuildingHasNoWorker, static_cast<MapObject*>(this), nullptr);
    }
    return unit;
}

// Takes a particular unit on, even from another building, and needs no map. A full building
// refuses first, which includes a unit that already works here.
bool Building::tryAssignWorker(Unit* unit)
{
    if (static_cast<int>(workers.size()) >= buildingClass->getMaxWorkers()) {
        return false;
    }
    UnitClass* job = nullptr;
    for (UnitClass* uc : buildingClass->getWorkerUnitClasses()) {
        if (uc->canWorkAt(this)) {
            job = uc;
            break;
        }
    }
    if (!job) {
        return false;
    }
    if (Building* previous = unit->getWorkHouse()) {
        // The unit leaves its former employer's list before it joins this one, so it is not on
        // both at once. The former building's listeners get no onRemoveUnit call for this.
        if (previous != this) {
            previous->workers.erase(std::remove(previous->workers.begin(), previous->workers.end(), unit),
                                    previous->workers.end());
        }
    }
    // Does nothing for a unit already on the list, so hiring the same unit again can change its
    // job without a second entry.
    assignUnit(unit);
    unit->assignTo(job, this);
    if (TicketHandler* tickets = ticketsOf(this)) {
        tickets->closeTicket(TicketType_BuildingHasNoWorker, static_cast<MapObject*>(this), nullptr);
    }
    return true;
}

void Building::assignUnit(Unit* unit)
{
    // A unit appears at most once among the workers; a repeated assignment sends no event either.
    if (std::find(workers.begin(), workers.end(), unit) != workers.end()) {
        return;
    }
    workers.push_back(unit);
    notifyForward([](BuildingListener* l) { l->onAssignUnit(); });
}

void Building::removeUnit(Unit* unit)
{
    std::vector<Unit*>::iterator it = std::find(workers.begin(), workers.end(), unit);
    if (it == workers.end()) {
        return;
    }
    workers.erase(it);
    notifyForward([](BuildingListener* l) { l->onRemoveUnit(); });
}

// Closes this building's tickets that lose their last resolver when the unit changes from class
// former to class next. A ticket stays open if next resolves it too, or if another worker does.
// With a null next, as for a unit that gets no new class, only the other workers can keep it open.
void Building::closeTicketsResolvedBy(Unit* unit, UnitClass* former, UnitClass* next)
{
    TicketHandler* tickets = ticketsOf(this);
    if (!tickets || !former) {
        return;
    }
    ITicketSender* sender = static_cast<MapObject*>(this);
    // Tickets are gathered first and closed afterwards, because closing them inside the loop could
    // change the handler's list while it is being walked.
    std::vector<Ticket*> resolved;
    for (Ticket* t : tickets->getTickets()) {
        if (t->getSender() != sender || !former->resolvesTicket(t)) {
            continue;
        }
        if (next && next->resolvesTicket(t)) {
            continue;
        }
        bool otherResolves = false;
        for (Unit* w : workers) {
            // The unit itself is judged by next alone; its stored classes may still be the old
            // ones at this point.
            if (w == unit) {
                continue;
            }
            // A colleague still on the way to a new class counts as well, through its future
            // class.
            if ((w->getUnitClass() && w->getUnitClass()->resolvesTicket(t)) ||
                (w->getFutureUnitClass() && w->getFutureUnitClass()->resolvesTicket(t))) {
                otherResolves = true;
                break;
            }
        }
        if (!otherResolves) {
            resolved.push_back(t);
        }
    }
    for (Ticket* t : resolved) {
        tickets->closeTicket(t);
    }
}

// ---- Visitors ----

template <class Match>
VisitorSlot* Building::findVisitorSlotWhere(Match&& match) const
{
    std::vector<VisitorSlot*> found;
    for (VisitorSlot* slot : visitorSlots) {
        if (match(slot)) {
            // Selection 0 takes the first match in slot order, without using the random generator.
            // Any other value gathers all matches and draws one of them.
            if (buildingClass->getVisitorSlotSelection() == 0) {
                return slot;
            }
            found.push_back(slot);
        }
    }
    if (found.empty()) {
        return nullptr;
    }
    return zkutil::globalRand.oneOf(found);
}

VisitorSlot* Building::findVisitorSlot(UnitClass const* unitClass) const
{
    return findVisitorSlotWhere([&](VisitorSlot* s) { return s->getClass()->admits(unitClass); });
}

VisitorSlot* Building::findVisitorSlot(std::string const& name) const
{
    return findVisitorSlotWhere([&](VisitorSlot* s) { return s->getClass()->getName() == name; });
}

VisitorSlot* Building::findVisitorSlot(VisitorSlotClass const* slotClass) const
{
    return findVisitorSlotWhere([&](VisitorSlot* s) { return s->getClass() == slotClass; });
}

// Only a unit whose own slot is in this building can be turned away, and only while someone else
// occupies that slot. A unit without a slot, or with one elsewhere, may enter.
bool Building::canEnter(Unit* unit) const
{
    VisitorSlot* slot = unit->getVisitorSlot();
    if (!slot || slot->getBuilding() != this) {
        return true;
    }
    return !(slot->getVisitor() && slot->getVisitor() != unit);
}

bool Building::enter(Unit* unit)
{
    VisitorSlot* slot = unit->getVisitorSlot();
    // Turns the unit's slot from reserved to occupied. canEnter should have been asked before,
    // since the slot must be empty here. A unit without a slot in this building gets in without
    // occupying anything.
    if (slot && slot->getBuilding() == this && slot->getVisitor() != unit) {
        CCAssert(slot->getVisitor() == nullptr, "slot->getVisitor() == NULL");
        slot->setVisitor(unit);
    }
    return true;
}

void Building::leave(Unit* unit)
{
    // Goes through all slots instead of trusting the unit's own slot pointer, which may already
    // point elsewhere.
    for (VisitorSlot* slot : visitorSlots) {
        slot->release(unit);
    }
}

void Building::cancelReservations(Unit* unit)
{
    for (VisitorSlot* slot : visitorSlots) {
        slot->removeReservation(unit);
    }
}

void Building::notifyVisitorSatisfied(eco::Satisfaction* satisfaction, float amount)
{
    notifyForward([&](BuildingListener* l) { l->onVisitorSatisfied(satisfaction, amount); });
}

// ---- Position ----

std::vector<Coordinate> Building::getEntranceTiles() const
{
    std::vector<Coordinate> tiles;
    TileMap const* tileMap = getMap();
    if (!tileMap) {
        return tiles;
    }
    const int tileX = getTileX();
    const int tileY = getTileY();
    const int w = getWidth();
    const int h = getHeight();
    auto consider = [&](int tx, int ty) {
        if (tileMap->isAccessible(tx, ty) && tileMap->getTile(tx, ty)->isWalkable()) {
            tiles.push_back(Coordinate(tx, ty));
        }
    };
    // For a 2 by 3 building at (10, 20) this tries x = 12 with y from 23 down to 20, then y = 23
    // with x from 12 down to 10. The corner (12, 23) belongs to both runs, so it is listed twice
    // when usable.
    for (int ty = tileY + h; ty >= tileY; --ty) {
        consider(tileX + w, ty);
    }
    for (int tx = tileX + w; tx >= tileX; --tx) {
        consider(tx, tileY + h);
    }
    return tiles;
}

bool Building::findEntranceTile(Coordinate& out) const
{
    const std::vector<Coordinate> tiles = getEntranceTiles();
    if (tiles.empty()) {
        return false;
    }
    // The first tile wins, which is the outer corner if it can be walked on, otherwise the next
    // one down the x + w column.
    out = tiles.front();
    return true;
}

std::vector<Building*> Building::getConnectedBuildings()
{
    std::vector<Building*> out;
    // The building must be in the list before the search starts, or a neighbour would add it a
    // second time.
    out.push_back(this);
    collectConnected(out);
    return out;
}

// Searches depth first, with the result list doubling as the record of visited buildings; that
// check is what ends the recursion in a ring of neighbours.
void Building::collectConnected(std::vector<Building*>& out)
{
    TileMap* tileMap = getMap();
    if (!tileMap) {
        return;
    }
    const int tileX = getTileX();
    const int tileY = getTileY();
    const int w = getWidth();
    const int h = getHeight();
    auto visit = [&](int tx, int ty) {
        if (!tileMap->isWithinMap(tx, ty)) {
            return;
        }
        Building* other = tileMap->getTile(tx, ty)->building;
        // Only the very same class object connects; an empty tile or another class stops the
        // search in that direction.
        if (!other || other->getClass() != buildingClass) {
            return;
        }
        if (std::find(out.begin(), out.end(), other) != out.end()) {
            return;
        }
        out.push_back(other);
        other->collectConnected(out);
    };
    // Only tiles sharing a side with the footprint are visited, so buildings that touch at a
    // corner are not connected.
    for (int i = 0; i < w; ++i) {
        visit(tileX + i, tileY - 1);
        visit(tileX + i, tileY + h);
    }
    for (int j = 0; j < h; ++j) {
        visit(tileX - 1, tileY + j);
        visit(tileX + w, tileY + j);
    }
}

bool Building::isPassable(int pathFinderFlags) const
{
    // Planning a street asks whether the class is volatile, other searches whether it is walkable.
    const bool passable = (pathFinderFlags & PathFinder_BuildStreet) ? buildingClass->hasFlag(Building_Volatile)
                                                                     : buildingClass->hasFlag(Building_Walkable);
    if (passable) {
        return true;
    }
    // Failing the flag, a building can still be crossed when it has slots, all of them are
    // self-growing and their stock is empty. One slot of another kind blocks it for good.
    if (resourceSlots.empty()) {
        return false;
    }
    for (ResourceSlot const* slot : resourceSlots) {
        if (!(slot->getClass()->type & ResourceSlot_SelfGrowing)) {
            return false;
        }
    }
    return getFillRatio() <= 0.0f;
}

// Mirrors the slot conditions of isPassable without looking at the fill ratio; the two must be
// changed together, or callers would take a changing passage for a fixed one.
bool Building::isPassageByStock() const
{
    if (buildingClass->hasFlag(Building_Walkable) || resourceSlots.empty()) {
        return false;
    }
    for (ResourceSlot const* slot : resourceSlots) {
        if (!(slot->getClass()->type & ResourceSlot_SelfGrowing)) {
            return false;
        }
    }
    return true;
}

bool Building::isWithin(int tx, int ty) const
{
    const int tileX = getTileX();
    const int tileY = getTileY();
    // The upper bounds are exclusive: a 2 by 3 building at (10, 20) covers x 10 to 11 and y 20 to
    // 22.
    return tx >= tileX && tx < tileX + getWidth() && ty >= tileY && ty < tileY + getHeight();
}

bool Building::canPass(int inX, int inY, int outX, int outY) const
{
    CCAssert(isWithin(inX, inY), "isWithin(inX, inY)");
    CCAssert(!isWithin(outX, outY), "!isWithin(outX, outY)");
    const int tileX = getTileX();
    const int tileY = getTileY();
    const int w = getWidth();
    const int h = getHeight();
    // Finds which side the step crosses and how far along that side it lies, counted from the
    // building's origin. For a 2 by 3 building at (10, 20), the step from (11, 22) to (11, 23)
    // crosses the YPlus edge at position 1. Diagonal and longer steps match no side and leave edge
    // at -1.
    int edge = -1;
    int position = 0;
    if (outX == inX && outY == tileY - 1 && inY == tileY) {
        edge = BuildingEdge_YMinus;
        position = inX - tileX;
    } else if (outX == inX && outY == tileY + h && inY == tileY + h - 1) {
        edge = BuildingEdge_YPlus;
        position = inX - tileX;
    } else if (outY == inY && outX == tileX - 1 && inX == tileX) {
        edge = BuildingEdge_XMinus;
        position = inY - tileY;
    } else if (outY == inY && outX == tileX + w && inX == tileX + w - 1) {
        edge = BuildingEdge_XPlus;
        position = inY - tileY;
    }
    // An edge mask is read for positions 0 to 15 only, so tiles further along a longer side cannot
    // be crossed.
    if (edge < 0 || position < 0 || position >= 16) {
        return false;
    }
    // One bit for each position: an edge mask of 2 (binary 10) opens only position 1.
    return (buildingClass->getPassableEdge(edge) & (1u << position)) != 0;
}

// ---- Lifecycle ----

void Building::onRemovedFromMap()
{
    leftMap = true;
    // Listeners are told first, while visitors, workers and broker are still attached and can be
    // looked at.
    notifyBackward([](BuildingListener* l) { l->onRemovedFromMap(); });
    for (VisitorSlot* slot : visitorSlots) {
        slot->setVisitor(nullptr);
    }
    // Works on a copy, because units that lose their job may be taken off the workers list while
    // the loop runs.
    const std::vector<Unit*> staff = workers;
    for (Unit* unit : staff) {
        unit->assignTo(nullptr, nullptr);
    }
    if (getBroker()) {
        getBroker()->unregisterResourceSlots(this);
    }
}

void Building::setBroker(eco::Broker* broker_)
{
    // Has to be worked out before the base class stores the new broker. Exchanging one broker for
    // another does not count as first, so no offers are sent then.
    const bool first = !getBroker() && broker_;
    MapObject::setBroker(broker_);
    if (first) {
        for (ResourceSlot* slot : resourceSlots) {
            slot->updateBrokerOffer();
        }
    }
}

void Building::demolish()
{
    // The result is ignored, so a veto keeps the old state but does not stop the demolition.
    setState(BuildingState_Demolished);
    TileMap* tileMap = getMap();
    if (!tileMap) {
        return;
    }
    // The position is saved before the removal because the class's onBuildingRemoved needs to know
    // where the building stood.
    const int tileX = getTileX();
    const int tileY = getTileY();
    tileMap->remove(this);
    buildingClass->onBuildingRemoved(this, tileMap, tileX, tileY);
    notifyForward([](BuildingListener* l) { l->onDemolished(); });
    // Queued last, after the class and the listeners have finished with the building.
    tileMap->enqueueForDeletion(this);
}

}  // namespace map
}  // namespace game
