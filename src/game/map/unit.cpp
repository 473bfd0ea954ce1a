/*
 * Runs a unit frame by frame: what it walks, waits for, works at and carries. Tasks come from the
 * unit's own queue, then from its controller, then from its unit class; the active task puts the
 * unit into a state, and update() advances that state before giving the controller and the task
 * their turn. State changes go through setState(), where listeners can refuse them. Frames in
 * which only a timer or a position would move are worked out ahead, so the map can let the unit
 * sleep; its fields then lag behind and must catch up before anything reads or changes them.
 */
#include "game/map/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>

#include "game/eco/broker.h"
#include "game/eco/transaction.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit_serialization.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/map/unittickets.h"
#include "game/map/visitorslot.h"
#include "game/place_pool.h"
#include "game/tickethandler.h"

namespace game {
namespace map {

namespace {

// A new unit starts in Unit_Spawned, which is a timed state, so this is how long it stands before
// it turns idle and looks for its first task.
const float kInitialTimer = 1.0f;
// Multiplied by dt to get the step of a frame: at a dt of 0.1 the unit gets 0.15 further along its
// segment.
const float kInitialSpeed = 1.5f;
// Relocation searches that found nothing are repeated after this pause, doubled each time
// up to the maximum.
const float kRelocationRetry = 1.0f;
// With these two values the pauses run 1, 2, 4, 8, 16 and then stay at 16 until a search succeeds,
// which sets the pause back to 1.
const float kRelocationRetryMax = 16.0f;
// The short first pause after a unit is cut off in reachNode(); the longer pauses above apply once
// a relocation has failed.
const float kDisplacedRetrySeconds = 0.1f;
// Caps the new search made in the middle of a walk. The first searches, in walkToBuilding() and
// walkToVisitorSlot(), leave their callback's own limit as it is.
const int kSearchLimit = 1000;

// The static inside the function is built at the first call, so the factory can be set before this
// file's other globals exist. It is returned by reference because setDrawableFactory() assigns
// through it.
Unit::DrawableFactory& drawableFactory()
{
    static Unit::DrawableFactory factory;
    return factory;
}

// Null while the unit is on no map or the map has no game, so callers test the result before using
// it.
TicketHandler* ticketHandlerOf(Unit const* unit)
{
    TileMap* map = unit->getMap();
    GameInstance* game = map ? map->getGame() : nullptr;
    return game ? &game->getTicketHandler() : nullptr;
}

// Calls fn for the listeners registered at the start. The walk goes over a copy because a callback
// may add or remove listeners: one removed meanwhile is skipped, one added meanwhile is first
// called at the next event. The early return spares units without listeners that copy.
template <class Fn>
void forEachForward(Unit* unit, Fn&& fn)
{
    if (unit->getListenerCount() == 0) {
        return;
    }
    const Unit::Listeners snapshot = unit->getListeners();
    for (UnitListener* l : snapshot) {
        if (unit->hasListener(l)) {
            fn(l);
        }
    }
}

// The states that count down the timer and end in endTimedState(). Unit_Displaced uses the timer
// too but is left out, since its end starts a search for a free tile instead.
bool isTimedState(UnitState s)
{
    switch (s) {
    case Unit_Spawned:
    case Unit_ChangingClothes:
    case Unit_WaitingOutside:
    case Unit_WaitingInBuilding:
    case Unit_Working:
    case Unit_WorkingVariant:
    case Unit_WorkingInBuilding:
    case Unit_HandingOver:
    case Unit_Resting:
    case Unit_NoPath:
    case Unit_Complaining:
    case Unit_Angry: return true;
    default: return false;
    }
}

// A transaction the unit holds is committed when one of these states runs out.
bool isWorkingState(UnitState s)
{
    return s == Unit_Working || s == Unit_WorkingVariant || s == Unit_WorkingInBuilding || s == Unit_HandingOver;
}

// Every unit's type id and first skin, each made once (a load makes a unit a record).
std::string const* unitTypeId()
{
    static std::string const* const id = sharedText("unit");
    return id;
}

// The skin pointer has a text to point to from construction on, because setSkin() dereferences it
// to compare.
std::string const* noSkin()
{
    static std::string const* const none = sharedText(std::string_view());
    return none;
}

}  // namespace

// Units side by side in allocation order (PlacePool); sanitized builds allocate each alone.
void* Unit::operator new(std::size_t size, std::align_val_t)
{
    // The size is handed on because a subclass may be larger than Unit; operator delete passes its
    // size back in the same way.
    return takePlace<Unit>(size);
}

void Unit::operator delete(void* p, std::size_t size, std::align_val_t) noexcept
{
    givePlace<Unit>(p, size);
}

Unit::Unit()
    : MapObject(unitTypeId(), 1, 1), state(Unit_Spawned), quietWhileBusy(false), awaitingSearch(false), deferCount(0),
      timer(kInitialTimer), speed(kInitialSpeed), segmentProgress(0.0f), segmentLength(0.0f), walkedDistance(0.0f),
      fromX(0.0f), fromY(0.0f), toX(0.0f), toY(0.0f), direction(south), controllerActs(false), visitorSlot(nullptr),
      activeTask(nullptr), skin(noSkin()), unitclass(nullptr), futureUnitclass(nullptr), home(nullptr),
      workHouse(nullptr), transaction(nullptr), controller(nullptr), relocationBackoff(kRelocationRetry)
{
    // The end of the path stands for "no node to walk to". The path is empty here, and the walking
    // code tests for this value before it reads the node.
    currentNode = path.getNodes().end();
}

Unit::~Unit()
{
    // The drawable listens to this unit: it goes before the unit's listener list does.
    dropDrawable();
    // The class is told while unitclass still points to it and is then taken off the listeners, so
    // it does not hear of the cargo being emptied below.
    if (unitclass) {
        UnitClass* old = unitclass;
        old->onUnitDeassigned(this);
        removeListener(old);
    }
    setCargo(eco::ResourceAmount::empty);
    if (transaction) {
        cancelTransaction(transaction);
        transaction = nullptr;
    }
    setVisitorSlot(nullptr);
    if (workHouse) {
        workHouse->removeUnit(this);
        workHouse = nullptr;
    }
    // Unlike cancelTasks(), this does not ask whether a task can be cancelled: the unit owns its
    // tasks and they go with it. A task leaves the queue before its onCancelled() runs.
    while (!tasklist.empty()) {
        UnitTask* task = tasklist.back();
        tasklist.pop_back();
        task->onCancelled();
        delete task;
    }
    if (UnitTask* task = activeTask) {
        task->onCancelled();
        setActiveTask(nullptr);
        delete task;
    }
    // Deletes the controller last, so it still exists while the tasks above are cancelled.
    replaceController(nullptr);
}

void Unit::setDrawableFactory(DrawableFactory factory)
{
    drawableFactory() = factory;
}

// ---- Map object ----

UpdateInterval Unit::getUpdateInterval() const
{
    return controller ? static_cast<UpdateInterval>(controller->getUpdateInterval()) : UpdateInterval_EveryFrame;
}

// The controller's drawable comes first, then the registered factory's; either may return null to
// pass the choice on. The null drawable is the last resort.
drawables::IDrawable* Unit::createDrawable()
{
    if (controller) {
        if (drawables::IDrawable* d = controller->createDrawable(this)) {
            return d;
        }
    }
    if (drawableFactory()) {
        if (drawables::IDrawable* d = drawableFactory()(this)) {
            return d;
        }
    }
    return drawables::NullDrawable::create();
}

void Unit::initializeForNewGame()
{
    // A unit must have its controller before a new game is set up, as the next call goes straight
    // through the pointer.
    CCAssert(controller, "controller");
    controller->initializeForNewGame(this);
}

DataChunk* Unit::serialize(std::map<MapObject const*, unsigned short> const& mapping) const
{
    // The timer or position of a sleeping unit is behind the map's frames, and writing it as it
    // stands would save an old moment.
    if (isAsleep()) {
        catchUp();
    }
    return UnitSerializer::write(this, mapping);
}

void Unit::deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping)
{
    UnitSerializer::read(this, chunk, mapping);
}

void Unit::onTilePositionChanged(int oldX, int oldY, int newX, int newY)
{
    TileMap* tileMap = getMap();
    // A building may cover several tiles, so the unit leaves it only when the new tile belongs to
    // another building, to none, or lies off the map. Moving between two tiles of the same
    // building changes nothing.
    if (tileMap && tileMap->isWithinMap(oldX, oldY) && tileMap->hasBuildingAt(oldX, oldY)) {
        Building* old = tileMap->getTile(oldX, oldY)->building;
        if (old && (!tileMap->isWithinMap(newX, newY) || tileMap->getTile(newX, newY)->building != old)) {
            old->leave(this);
        }
    }
    MapObject::onTilePositionChanged(oldX, oldY, newX, newY);
}

// Lets go of whatever ties the unit to the deleted object: tasks, transaction, visitor slot, home,
// work house and, if the building provided it, the job.
void Unit::onObjectDeleted(MapObject* object)
{
    MapObject::onObjectDeleted(object);
    Building* building = dynamic_cast<Building*>(object);
    bool wasWorker = false;
    if (building) {
        // Read before anything is cancelled, since cancelling a task could change the building's
        // list of workers.
        std::vector<Unit*> const& workers = building->getWorkers();
        wasWorker = std::find(workers.begin(), workers.end(), this) != workers.end();
    }
    if (activeTask && activeTask->dependsOn(object)) {
        cancelActiveTask();
    }
    // Cancelling one task may remove others, so the loop runs over a copy and looks each task up
    // in the real queue first. The lookup must come before dependsOn(), which would otherwise be
    // called on a task already deleted.
    const Tasks queued = tasklist;
    for (UnitTask* task : queued) {
        if (std::find(tasklist.begin(), tasklist.end(), task) == tasklist.end() || !task->dependsOn(object)) {
            continue;
        }
        task->onCancelled();
        tasklist.erase(std::find(tasklist.begin(), tasklist.end(), task));
        delete task;
    }
    if (transaction) {
        ResourceSlot* from = transaction->from;
        ResourceSlot* to = transaction->to;
        // One end of the transaction in the deleted object is enough to cancel it, whichever end
        // that is.
        if ((from && static_cast<MapObject*>(from->getBuilding()) == object) ||
            (to && static_cast<MapObject*>(to->getBuilding()) == object)) {
            cancelTransaction(transaction);
        }
    }
    if (visitorSlot && static_cast<MapObject*>(visitorSlot->getBuilding()) == object) {
        setVisitorSlot(nullptr);
    }
    if (home && static_cast<MapObject*>(home) == object) {
        home = nullptr;
        checkHomeless();
    }
    if (building) {
        if (workHouse == building) {
            // The building is going away itself, so the pointer is just cleared, without the
            // removeUnit() call that setWorkHouse() makes.
            workHouse = nullptr;
        }
        if (wasWorker && building->getClass()) {
            // The job is lost only if the unit worked here and its class is one this building
            // employs; a unit with another class keeps it. The same test drops a class the unit
            // was still on its way to take.
            std::vector<UnitClass*> const& jobs = building->getClass()->getWorkerUnitClasses();
            if (unitclass && std::find(jobs.begin(), jobs.end(), unitclass) != jobs.end()) {
                // The job ends with its building, without the usual hand-over calls; the
                // job stops hearing of the unit all the same.
                removeListener(unitclass);
                unitclass = nullptr;
                cancelTasks();
            }
            if (futureUnitclass && std::find(jobs.begin(), jobs.end(), futureUnitclass) != jobs.end()) {
                futureUnitclass = nullptr;
            }
        }
    }
}

// Collects the map objects the unit is tied to through its tasks, transaction, visitor slot, home
// and work house. False means the list cannot be taken as complete, though entries already added
// stay in it. An object can appear more than once, for example a building that is both home and
// work house.
bool Unit::listReferences(std::vector<MapObject const*>* out) const
{
    // A subclass may act on more.
    if (typeid(*this) != typeid(Unit)) {
        return false;
    }
    if (activeTask && !activeTask->listReferences(out)) {
        return false;
    }
    for (UnitTask const* task : tasklist) {
        if (!task->listReferences(out)) {
            return false;
        }
    }
    if (transaction) {
        for (ResourceSlot const* slot : {transaction->from, transaction->to}) {
            if (slot && slot->getBuilding()) {
                out->push_back(slot->getBuilding());
            }
        }
    }
    if (visitorSlot && visitorSlot->getBuilding()) {
        out->push_back(visitorSlot->getBuilding());
    }
    if (home) {
        out->push_back(home);
    }
    if (workHouse) {
        out->push_back(workHouse);
    }
    return true;
}

// ---- Controller ----

void Unit::setController(UnitController* c)
{
    // Passing the current controller again must do nothing, because replaceController() deletes
    // the old one. The wake comes first so that skipped frames are replayed to the controller that
    // was in charge of them; the two flags were derived from that controller and are reset.
    if (c != controller) {
        wakeIfAsleep();
        replaceController(c);
        quietWhileBusy = false;
        awaitingSearch = false;
    }
}

void Unit::replaceController(UnitController* c)
{
    // The unit owns its controller. The two answers are kept as flags so that the frame update
    // need not ask the controller for them again.
    delete controller;
    controller = c;
    controllerActs = c && c->actsEveryFrame();
    controllerReplays = c && c->replaysSkippedFrames();
}

bool Unit::isInhabitant() const
{
    return controller && controller->isInhabitant();
}

bool Unit::isWorker() const
{
    return controller && controller->isWorker();
}

// ---- Listeners ----

void Unit::addListener(UnitListener* listener)
{
    // The list is created with the first listener, so a unit that nobody listens to carries just
    // an empty pointer.
    if (!listeners) {
        listeners.reset(new zkutil::ListenerSupport<UnitListener>());
    }
    listeners->addListener(listener);
}

void Unit::removeListener(UnitListener* listener)
{
    if (listeners) {
        listeners->removeListener(listener);
    }
}

const Unit::Listeners Unit::kNoListeners;

// ---- Simple state ----

void Unit::setSkin(std::string const& s)
{
    if (s == *skin) {
        return;
    }
    // Only the pointer is kept, so the old text must outlive the change for the listeners to read
    // it.
    std::string const* old = skin;
    skin = sharedText(s);
    forEachForward(this, [&](UnitListener* l) { l->onUnitSkinChanged(this, *old, *skin); });
}

// The new skin shows at once and the state merely takes up the time. A unit that already wears the
// skin loses no time and keeps its state.
void Unit::changeSkin(std::string const& s, float seconds)
{
    if (s == *skin) {
        return;
    }
    wakeIfAsleep();
    setSkin(s);
    setState(Unit_ChangingClothes);
    timer = seconds;
}

// Returns true if the unit is now, or already was, in the state. Any listener can refuse the
// change: the state then stays as it was and the rest are not asked, though earlier ones have
// already been told it was coming.
bool Unit::setState(UnitState s)
{
    if (s == state) {
        return true;
    }
    // Must come before the change, because catching up looks at the state to decide whether the
    // skipped frames moved the walk or the timer.
    wakeIfAsleep();
    const UnitState old = state;
    if (getListenerCount() != 0) {
        const Listeners snapshot = getListeners();
        for (UnitListener* l : snapshot) {
            if (hasListener(l) && !l->onUnitStateWillChange(this, old, s)) {
                return false;
            }
        }
    }
    // Set before the listeners are called, so they already see the new state. Note that
    // onUnitStateChanged() takes the new state first, while onUnitStateWillChange() takes the old
    // one first.
    state = s;
    forEachForward(this, [&](UnitListener* l) { l->onUnitStateChanged(this, s, old); });
    return true;
}

void Unit::setTimedState(UnitState s, float seconds)
{
    wakeIfAsleep();
    setState(s);
    // Set after the state change, so a value written by a listener during it does not last. work()
    // and handOver() do it the other way round, and their listeners already see the new time.
    timer = seconds;
    if (s != Unit_NoPath) {
        return;
    }
    TicketHandler* tickets = ticketHandlerOf(this);
    ITicketSender* sender = static_cast<MapObject*>(this);
    // A unit that fails to find a path again and again keeps one ticket instead of piling them up.
    // The sender is cast through MapObject just as in closeNoPathTicket(), so both look under the
    // same pointer.
    if (tickets && !tickets->findTicket(TicketType_UnitNoPath, sender, nullptr)) {
        tickets->openTicket(new UnitNoPathTicket(this));
    }
}

void Unit::wait(float seconds, bool inside)
{
    wakeIfAsleep();
    setState(inside ? Unit_WaitingInBuilding : Unit_WaitingOutside);
    timer = seconds;
}

void Unit::work(float seconds, bool inside)
{
    wakeIfAsleep();
    timer = seconds;
    setState(inside ? Unit_WorkingInBuilding : Unit_Working);
}

void Unit::handOver(float seconds)
{
    wakeIfAsleep();
    timer = seconds;
    setState(Unit_HandingOver);
}

void Unit::setDirection(Direction d)
{
    if (d == direction) {
        return;
    }
    const Direction old = getDirection();
    direction = static_cast<int8_t>(d);
    forEachForward(this, [&](UnitListener* l) { l->onUnitDirectionChanged(this, old, d); });
}

void Unit::setCargo(eco::ResourceAmount const& c)
{
    if (c == cargo) {
        return;
    }
    const eco::ResourceAmount old = cargo;
    cargo = c;
    forEachForward(this, [&](UnitListener* l) { l->onUnitCargoChanged(this, old, c); });
}

// Replacing one transaction directly with another is not allowed; null has to come in between.
// Setting null cancels the old one, and the field is cleared before that, so a dropTransaction()
// made during the cancelling returns at once.
void Unit::setTransaction(eco::Transaction* t)
{
    if (t == transaction) {
        return;
    }
    CCAssert(!(transaction && t), "this->transaction == 0L");
    eco::Transaction* old = transaction;
    transaction = t;
    if (old && !t) {
        cancelTransaction(old);
    }
}

// Forgets the transaction without cancelling it, unlike setTransaction(nullptr). A call when none
// is held does nothing.
void Unit::dropTransaction(eco::Transaction* t)
{
    if (!transaction) {
        return;
    }
    CCAssert(transaction == t, "this->transaction == transaction");
    transaction = nullptr;
}

void Unit::commitTransaction(eco::Transaction* t)
{
    // Without a broker the transaction is left as it is, here and in cancelTransaction().
    if (getBroker()) {
        getBroker()->commitTransaction(t);
    }
}

void Unit::cancelTransaction(eco::Transaction* t)
{
    if (getBroker()) {
        getBroker()->cancelTransaction(t);
    }
}

void Unit::setVisitorSlot(VisitorSlot* slot)
{
    VisitorSlot* old = visitorSlot;
    // The new slot is stored before the old one is released, so anything release() sets off
    // already sees the new value. Passing the current slot gives the reservation up and makes it
    // again.
    visitorSlot = slot;
    if (old) {
        old->release(this);
    }
    if (slot) {
        slot->addReservation(this);
    }
}

void Unit::setHome(Building* b)
{
    // Only the pointer is kept and the building is not told, unlike in setWorkHouse(). The game
    // then checks for homeless units again.
    home = b;
    checkHomeless();
}

void Unit::checkHomeless()
{
    TileMap* tileMap = getMap();
    if (tileMap && tileMap->getGame()) {
        tileMap->getGame()->checkHomeless();
    }
}

void Unit::setWorkHouse(Building* b)
{
    // The old building lets go before the new one takes the unit on. Passing the same building
    // therefore removes the unit and assigns it afresh.
    if (workHouse) {
        workHouse->removeUnit(this);
    }
    workHouse = b;
    if (b) {
        b->assignUnit(this);
    }
}

void Unit::notifySatisfaction(eco::Satisfaction* satisfaction, float amount)
{
    forEachForward(this, [&](UnitListener* l) { l->onUnitSatisfactionChanged(this, satisfaction, amount); });
}

// ---- Jobs ----

void Unit::setUnitClass(UnitClass* c)
{
    if (c == unitclass) {
        return;
    }
    UnitClass* old = unitclass;
    // The old class is told while it is still set and stops listening before the rest happens, so
    // it hears neither of the cargo being emptied nor of the class change.
    if (old) {
        old->onUnitDeassigned(this);
        removeListener(old);
    }
    // Cargo and transaction belong to the old job and are not taken into the new one.
    setCargo(eco::ResourceAmount::empty);
    if (transaction) {
        cancelTransaction(transaction);
    }
    unitclass = c;
    if (c) {
        // The new class is added as a listener before the change is announced, so it receives
        // onUnitClassChanged() for its own arrival.
        c->onUnitAssigned(this);
        addListener(c);
    }
    forEachForward(this, [&](UnitListener* l) { l->onUnitClassChanged(this, old, c); });
    TileMap* tileMap = getMap();
    if (GameInstance* game = tileMap ? tileMap->getGame() : nullptr) {
        if (c) {
            game->notifyUnitAssigned(this, workHouse, c);
        } else {
            game->notifyUnitDeassigned(this, workHouse);
        }
    }
}

void Unit::assignTo(UnitClass* newClass, Building* building)
{
    // Clears the way for the assignment, which takes effect when its task runs. If a task that
    // cannot be cancelled remains, the assignment waits behind it, and futureUnitclass shows the
    // coming job in the meantime.
    cancelTasks();
    futureUnitclass = newClass;
    addTask(new AssignToTask(this, newClass, building));
}

// ---- Tasks ----

void Unit::addTask(UnitTask* task)
{
    // The unit owns the task from here on and deletes it once it is finished or cancelled.
    CCAssert(task->getUnit() == this, "task->getUnit() == this");
    tasklist.push_back(task);
}

void Unit::addTaskInFront(UnitTask* task)
{
    CCAssert(task->getUnit() == this, "task->getUnit() == this");
    tasklist.insert(tasklist.begin(), task);
}

// Takes the next task from the queue, or else asks the controller and then the unit class. There
// must be no active task. False means that none of them had anything to do.
bool Unit::startNextTask()
{
    CCAssert(activeTask == nullptr, "active_task == NULL");
    UnitTask* task = nullptr;
    if (!tasklist.empty()) {
        task = tasklist.front();
        tasklist.erase(tasklist.begin());
    } else {
        if (controller) {
            task = controller->requestNewTask(this);
        }
        if (!task && unitclass) {
            task = unitclass->requestNewTask(this);
        }
    }
    if (!task) {
        return false;
    }
    setActiveTask(task);
    task->onStarted();
    // An update with no time passed lets the task send the unit off in this same frame. Its result
    // is not used here: completion is dealt with in updateControllerAndTask().
    task->update(0.0f);
    // Starting may already have ended the task, so the pointer is compared before the listeners
    // are handed it.
    if (activeTask == task) {
        forEachForward(this, [&](UnitListener* l) { l->onUnitTaskStarted(this, task); });
    }
    return true;
}

void Unit::cancelTasks()
{
    // Works from the back and stops at the first task that cannot be cancelled. With A, B and C
    // queued and B not cancelable, only C goes: A and B stay, and so does the active task, which
    // is cancelled only once the queue is empty.
    while (!tasklist.empty()) {
        UnitTask* task = tasklist.back();
        if (!task->isCancelable()) {
            break;
        }
        task->onCancelled();
        // Looked up again because onCancelled() may have changed the queue.
        Tasks::iterator it = std::find(tasklist.begin(), tasklist.end(), task);
        if (it != tasklist.end()) {
            tasklist.erase(it);
        }
        delete task;
    }
    if (tasklist.empty() && activeTask && activeTask->isCancelable()) {
        cancelActiveTask();
    }
}

void Unit::cancelActiveTask()
{
    // Needs an active task. Nothing new is started here; an idle unit picks up its next task in
    // update().
    UnitTask* task = activeTask;
    task->onCancelled();
    if (activeTask == task) {
        setActiveTask(nullptr);
    }
    delete task;
}

void Unit::finishActiveTask()
{
    UnitTask* task = activeTask;
    // The task is deleted after the listeners have been handed it. If onFinished() or a listener
    // has put another task in its place, that one stays; otherwise the next is started at once,
    // without an idle frame in between.
    task->onFinished();
    forEachForward(this, [&](UnitListener* l) { l->onUnitTaskFinished(this, task); });
    if (activeTask == task) {
        setActiveTask(nullptr);
    }
    delete task;
    if (!activeTask) {
        startNextTask();
    }
}

// ---- Update ----

void Unit::update(float dt)
{
    if (isAsleep()) {
        // The wake frame: the fields catch up.
        catchUpSkippedFrames();
        setAsleep(false);
        TileMap* tileMap = getMap();
        // If the map is updating this unit right now, it is already back in its turn; a call from
        // elsewhere has to tell the map that the sleep is over.
        if (tileMap && !tileMap->isUpdating(this)) {
            tileMap->wakeAt(asleepSeq);
        }
    }
    if (awaitingSearch && state == Unit_Idle) {
        // The task would ask for the budget and wait; the controller would do nothing.
        TileMap* tileMap = getMap();
        bool forced = false;
        // The count is tested first because the call changes it. With the count at its limit,
        // shouldDeferPathFinding() would reset it and grant the forced search to this shortcut,
        // where it would be lost; instead the frame runs as usual and the task gets it.
        if (tileMap && tileMap->getSearchBudget().isSpent() && deferCount < kMaxDeferredFrames &&
            shouldDeferPathFinding(&forced)) {
            MapObject::update(dt);
            return;
        }
    }
    if (quietWhileBusy && !peekDrawable()) {
        if (state == Unit_Walking) {
            // Within a segment nothing but the position moves; the controller and the task
            // would do nothing while the unit walks on.
            TileMap* tileMap = getMap();
            const float step = speed * dt;
            // Worked out in a local: if the node is reached, the usual frame below adds the same
            // step to the untouched fields, and it is not counted twice.
            const float progress = segmentProgress + step;
            if (tileMap && currentNode != path.getNodes().end() && progress < segmentLength) {
                walkedDistance += step;
                segmentProgress = progress;
                interpolatePosition();
                if (!(quietWhileBusy && state == Unit_Walking)) {
                    // A listener of the move changed the unit: the rest of the frame as usual.
                    updateControllerAndTask(dt);
                } else {
                    updateQuietController(dt);
                }
                sleepIfQuiet(dt);
                return;
            }
        } else if (isTimedState(state)) {
            // Nothing but the timer moves until it runs out.
            const float left = timer - dt;
            if (left > 0.0f) {
                timer = left;
                updateQuietController(dt);
                sleepIfQuiet(dt);
                return;
            }
        }
    }
    MapObject::update(dt);
    // Walking and the timed states first: most units are in one of them.
    if (state == Unit_Walking) {
        updateWalking(dt);
    } else if (isTimedState(state)) {
        // Most frames only count down.
        timer -= dt;
        if (!(timer > 0.0f)) {
            endTimedState();
        }
    } else if (state == Unit_Idle) {
        // An idle unit that still has a task starts nothing new; the task gets its turn further
        // down.
        if (!activeTask) {
            startNextTask();
        }
    } else if (state == Unit_Displaced) {
        updateDisplaced(dt);
    } else if (state == Unit_WaitingToStep) {
        updateWaitingToStep();
    }
    // Still busy, with the controller and the task that were quiet (a change of either
    // clears the flag): they would do nothing, so they are not touched. Walking on to the
    // next node is the common case.
    if (!(quietWhileBusy && (state == Unit_Walking || isTimedState(state)))) {
        updateControllerAndTask(dt);
    } else {
        updateQuietController(dt);
    }
    sleepIfQuiet(dt);
}

static_assert(Unit::kMaxSleepFrames <= UINT16_MAX, "the frames behind a sleeper fit asleepBehind");

// Works out how many of the coming frames would change only the timer or the walk and asks the map
// to leave them out. Units with a drawable stay awake.
void Unit::sleepIfQuiet(float dt)
{
    TileMap* tileMap = getMap();
    if (!quietWhileBusy || !tileMap || !tileMap->maySleep() || peekDrawable()) {
        return;
    }
    Skipped end = Skipped{state == Unit_Walking ? segmentProgress : timer, walkedDistance};
    uint64_t frames = 0;
    if (state == Unit_Walking) {
        frames = quietStepFrames(dt, &end);
    } else if (isTimedState(state)) {
        frames = quietTimerFrames(dt, &end);
    }
    const uint64_t now = tileMap->getFrameNumber();
    uint64_t seq = 0;
    // What the wake frame reads past the unit's first lines: the segment's node and the next
    // ones; the task as a timer runs out; at the walk's end the task and the queue's line,
    // as the task may end there. Measured without gain: the task's second line fetched as the
    // last segment begins, for a visit that reads it as the walk ends.
    void const* hint = activeTask;
    void const* alsoHint = nullptr;
    if (state == Unit_Walking && currentNode != path.getNodes().end()) {
        if (std::next(currentNode) != path.getNodes().end()) {
            hint = &*currentNode;
        } else {
            alsoHint = &tasklist;
        }
    }
    // The unit wakes in the first frame that is not quiet. With 5 quiet frames after frame 100 it
    // skips 101 to 105 and wakes in 106, so asleepUntil is 105 and asleepBehind, the frames its
    // fields have yet to count, is 5. If the map refuses, no field changes and the unit goes on as
    // before.
    if (frames > 0 && tileMap->letSleep(this, now + frames + 1, &seq, hint, alsoHint)) {
        setAsleep(true);
        asleepUntil = now + frames;
        asleepBehind = static_cast<uint16_t>(frames);
        asleepSeq = seq;
        asleepEnd = end;
    }
}

// As the quiet frames of update() count: the timer runs out in the first frame whose count
// does not stay above zero. The frames surely counted (one short of the quotient) go in a
// plain loop, the last ones are tested.
uint64_t Unit::quietTimerFrames(float dt, Skipped* end) const
{
    const uint64_t most = kMaxSleepFrames - 1;
    float t = timer;
    uint64_t frames = 0;
    if (dt > 0.0f && timer > 0.0f) {
        const float quotient = std::min(timer / dt, static_cast<float>(kMaxSleepFrames));
        if (quotient > 2.0f) {
            // For a timer of 1 and a dt of 0.25 the quotient is 4, so three frames are taken as
            // sure and leave 0.25. The next would leave 0, which is not above zero, so the result
            // is 3 and the fourth frame ends the state, provided the cap is not lower.
            const uint64_t sure = std::min(most, static_cast<uint64_t>(quotient) - 1);
            // Subtracted step by step rather than as a product, so that rounding gives the very
            // value the single frames would have reached.
            for (uint64_t i = 0; i < sure; ++i) {
                t = t - dt;
            }
            frames = sure;
            if (!(t > 0.0f)) {
                // Rounding made the guess late: every frame tested.
                t = timer;
                frames = 0;
            }
        }
    }
    while (frames < most) {
        const float left = t - dt;
        if (!(left > 0.0f)) {
            break;
        }
        t = left;
        ++frames;
    }
    end->timerOrProgress = t;
    return frames;
}

// As the quiet walking frames of update() step, up to the frame that reaches the segment's
// node or another tile. The position only moves on along the segment: once off the tile,
// it stays off, and the node stays ahead; so the steps the straight line surely keeps on
// the tile and before the node (one short of its guess) go in a plain loop, and only the
// last ones are tested.
uint64_t Unit::quietStepFrames(float dt, Skipped* end) const
{
    TileMap const* tileMap = getMap();
    if (!tileMap || currentNode == path.getNodes().end()) {
        return 0;
    }
    const int tileX = getTileX();
    const int tileY = getTileY();
    if (!tileMap->isWithinMap(tileX, tileY)) {
        return 0;
    }
    // Rounds a position to its tile just as interpolatePosition() does: tile 3 reaches from 2.5 up
    // to 3.5.
    auto onTile = [&](float progress) {
        float px = 0.0f;
        float py = 0.0f;
        positionAt(progress, &px, &py);
        return static_cast<int>(px + .5f) == tileX && static_cast<int>(py + .5f) == tileY;
    };
    // Sleeping relies on the position staying within one tile, so a unit whose position does not
    // match its tile keeps running frame by frame.
    if (!onTile(segmentProgress)) {
        return 0;
    }
    const uint64_t most = kMaxSleepFrames - 1;
    const float step = speed * dt;
    float p = segmentProgress;
    float w = walkedDistance;
    uint64_t frames = 0;
    if (step > 0.0f && segmentLength > 0.0f) {
        // The share of the segment at which the unit leaves the tile, or the node.
        double leave = 1.0;
        const double dx = static_cast<double>(toX) - fromX;
        const double dy = static_cast<double>(toY) - fromY;
        // An axis without movement cannot carry the unit off its tile, and leaving it out avoids a
        // division by zero.
        if (dx != 0.0) {
            leave = std::min(leave, ((dx > 0.0 ? tileX + 0.5 : tileX - 0.5) - fromX) / dx);
        }
        if (dy != 0.0) {
            leave = std::min(leave, ((dy > 0.0 ? tileY + 0.5 : tileY - 0.5) - fromY) / dy);
        }
        // Walking from x 3 to 4 over a length of 1, the unit leaves its tile at 3.5, a share of
        // 0.5. With steps of 0.15 from the start that gives 3.3 steps, so two are sure; the tests
        // below add the third, at 0.45, and stop before 0.6.
        const double steps =
            std::min((leave * segmentLength - segmentProgress) / step, static_cast<double>(kMaxSleepFrames));
        if (steps > 2.0) {
            const uint64_t sure = std::min(most, static_cast<uint64_t>(steps) - 1);
            for (uint64_t i = 0; i < sure; ++i) {
                p = p + step;
                w += step;
            }
            frames = sure;
            if (!(p < segmentLength) || !onTile(p)) {
                // Rounding made the guess late: every step tested.
                p = segmentProgress;
                w = walkedDistance;
                frames = 0;
            }
        }
    }
    while (frames < most) {
        const float next = p + step;
        if (!(next < segmentLength) || !onTile(next)) {
            break;
        }
        p = next;
        w += step;
        ++frames;
    }
    end->timerOrProgress = p;
    end->walked = w;
    return frames;
}

void Unit::catchUpSkippedFrames()
{
    TileMap const* tileMap = getMap();
    if (!tileMap) {
        return;
    }
    const uint64_t passed = std::min(tileMap->framesPassed(asleepSeq), asleepUntil);
    // The last frame the fields already contain. Asleep until 105 and 5 behind, that is 100; if
    // 103 frames have passed, three are made up and asleepBehind drops to 2. A second call in the
    // same frame finds nothing left to do, so catching up can be repeated while the unit sleeps.
    const uint64_t since = asleepUntil - asleepBehind;
    if (passed <= since) {
        return;
    }
    const uint64_t frames = passed - since;
    asleepBehind = static_cast<uint16_t>(asleepUntil - passed);
    // When the whole sleep is over, the end values worked out beforehand are taken over, even if
    // part of it was already caught up. Otherwise the missing steps are added one by one, with the
    // same rounding as real frames.
    const bool all = passed == asleepUntil;
    // The dt the unit fell asleep with: the map wakes every sleeper before its dt changes.
    const float dt = tileMap->getFrameDt();
    if (state == Unit_Walking) {
        if (all) {
            segmentProgress = asleepEnd.timerOrProgress;
            walkedDistance = asleepEnd.walked;
        } else {
            const float step = speed * dt;
            for (uint64_t i = 0; i < frames; ++i) {
                walkedDistance += step;
                segmentProgress = segmentProgress + step;
            }
        }
        float px = 0.0f;
        float py = 0.0f;
        positionAt(segmentProgress, &px, &py);
        // quietStepFrames() stopped before the tile's edge, so this position is still on the
        // unit's tile.
        moveWithinTile(px, py);
    } else if (all) {
        timer = asleepEnd.timerOrProgress;
    } else {
        for (uint64_t i = 0; i < frames; ++i) {
            timer = timer - dt;
        }
    }
    if (controllerActs) {
        // Each skipped frame ended with the controller's update.
        controller->replayFrames(this, dt, frames);
    }
}

// Ends a sleep before its time. Changes to the state, timer or speed must come after it, since the
// skipped frames are counted with the values the unit fell asleep with.
void Unit::wakeUp()
{
    if (!isAsleep()) {
        return;
    }
    catchUpSkippedFrames();
    setAsleep(false);
    if (TileMap* tileMap = getMap()) {
        tileMap->wakeAt(asleepSeq);
    }
}

void Unit::updateQuietController(float dt)
{
    // A controller that acts every frame gets its update even when the rest of the frame is cut
    // short; the task is left alone.
    if (controllerActs) {
        controller->update(this, dt);
    }
}

void Unit::updateControllerAndTask(float dt)
{
    if (controllerActs) {
        controller->update(this, dt);
    }
    if (UnitTask* task = activeTask) {
        // The second test covers a task that was cancelled or replaced during its own update: the
        // pointer is then compared but no longer used.
        if (task->update(dt) && activeTask == task) {
            finishActiveTask();
        }
    }
    const bool quietController = !controllerActs;
    // Worked out after the task's update, which may have changed the state. The unit counts as
    // quiet if it walks or waits on a timer, the controller either does nothing per frame or can
    // replay skipped frames, and the task has nothing to do meanwhile.
    quietWhileBusy = (state == Unit_Walking || isTimedState(state)) && (quietController || controllerReplays) &&
                     (!activeTask || activeTask->isIdleWhileUnitBusy());
    awaitingSearch = state == Unit_Idle && activeTask && quietController && activeTask->onlyAwaitsSearch();
}

void Unit::endTimedState()
{
    // Kept because setState() overwrites it, while the checks below still need to know which state
    // ran out. The transaction is committed before that, while the unit is still in its working
    // state.
    const UnitState s = state;
    if (isWorkingState(s) && transaction) {
        commitTransaction(transaction);
    }
    setState(Unit_Idle);
    // These states are not part of a visit, so the unit keeps its reservation. After the others it
    // gives the slot up, but only if it stands there; one that waited somewhere else still has its
    // visit ahead.
    if (s == Unit_Spawned || s == Unit_Resting || s == Unit_NoPath || s == Unit_Complaining || s == Unit_Angry) {
        return;
    }
    if (visitorSlot && visitorSlot->isAt(getTileX(), getTileY())) {
        visitorSlot->release(this);
        setVisitorSlot(nullptr);
    }
}

// Tries to move a unit off ground it cannot stand on each time the timer runs out.
void Unit::updateDisplaced(float dt)
{
    timer -= dt;
    if (timer > 0.0f) {
        return;
    }
    if (relocate()) {
        relocationBackoff = kRelocationRetry;
        return;
    }
    // Nothing walkable nearby: ask again later rather than every frame.
    timer = relocationBackoff;
    relocationBackoff = std::min(relocationBackoff * 2.0f, kRelocationRetryMax);
}

// Moves the unit to the closest walkable tile, searching squares around it that grow by one tile
// on each side until one holds a candidate. False leaves the unit where it is.
bool Unit::relocate()
{
    TileMap* tileMap = getMap();
    if (!tileMap) {
        return false;
    }
    const int x0 = getTileX();
    const int y0 = getTileY();
    const int mapWidth = tileMap->getWidth();
    // The first square is 3 by 3 and includes the unit's own tile, which wins at distance 0 if it
    // has become walkable again.
    for (int r = 2; r < mapWidth; ++r) {
        bool found = false;
        int bestX = 0;
        int bestY = 0;
        int bestDistance = 0;
        for (int dx = r - 1; dx >= -(r - 1); --dx) {
            for (int dy = r - 1; dy >= -(r - 1); --dy) {
                const int tileX = x0 + dx;
                const int tileY = y0 + dy;
                if (!tileMap->isAccessible(tileX, tileY) || !tileMap->getTile(tileX, tileY)->isWalkable()) {
                    continue;
                }
                const int distance = std::abs(dx) + std::abs(dy);
                // Distance is counted in straight steps, so a direct neighbour at 1 beats a
                // diagonal one at 2. Among equals the first one found stays.
                if (!found || distance < bestDistance) {
                    found = true;
                    bestX = tileX;
                    bestY = tileY;
                    bestDistance = distance;
                }
            }
        }
        if (found) {
            setPosition(bestX, bestY);
            // The timer is not set here. Coming from updateDisplaced() it has already run out, so
            // the state ends with the next frame and the unit turns idle.
            setState(Unit_Spawned);
            return true;
        }
    }
    return false;
}

Coordinate Unit::nextTile() const
{
    // Needs a current node; callers make sure that the path has not ended.
    return currentNode->getCoordinate();
}

Coordinate Unit::destTile() const
{
    return path.last().getCoordinate();
}

bool Unit::isIntoTarget() const
{
    // The step counts as entering the target if it is the path's last, or if its tile belongs to
    // the same building as the last tile. That covers buildings where the path runs over several
    // of their tiles.
    if (std::next(currentNode) == path.getNodes().end()) {
        return true;
    }
    TileMap const* tileMap = getMap();
    const Coordinate next = nextTile();
    if (!tileMap->hasBuildingAt(next.x, next.y)) {
        // Most steps lead onto open ground: neither the tile nor the path's last node is read.
        return false;
    }
    const Coordinate dest = destTile();
    return tileMap->getTile(next.x, next.y)->building == tileMap->getTile(dest.x, dest.y)->building;
}

// Searches again from the tile the unit stands on to the old path's destination. A search that was
// put off too long runs with the flags for forced searches.
int Unit::searchPathToDest(bool forced, Path* out)
{
    const Coordinate dest = destTile();
    FindPathTo cb(dest.x, dest.y, forced ? kForcedWalkingFlags : kWalkingFlags);
    cb.maxIterations = kSearchLimit;
    return pathfinding::findPath(getMap(), getTileX(), getTileY(), cb, out);
}

void Unit::beginSegment()
{
    TileMap* tileMap = getMap();
    // Taken from the node the segment starts at, not from the unit's present position, which may
    // lag behind it.
    const Coordinate from = PathNode(fromX, fromY).getCoordinate();
    const Coordinate next = nextTile();
    const Direction d = directionFromOffset(next.x - from.x, next.y - from.y);
    float factor = 1.0f;
    if (tileMap && tileMap->isWithinMap(from.x, from.y)) {
        factor = tileMap->getWalkingSpeedFactor(from.x, from.y, d);
    }
    toX = currentNode->x;
    toY = currentNode->y;
    const double ddx = static_cast<double>(toX) - fromX;
    const double ddy = static_cast<double>(toY) - fromY;
    // The ground's factor stretches the length and not the step: a diagonal of one tile measures
    // about 1.41 at factor 1 and 2.83 at factor 2, so at the same speed it takes twice as long.
    // segmentProgress is left alone, as it may hold a rest from the last segment.
    segmentLength = static_cast<float>(factor * std::sqrt(ddx * ddx + ddy * ddy));
    // If the two tiles give no direction, the unit keeps facing the way it did.
    if (d != Direction_None) {
        setDirection(d);
    }
}

inline void Unit::positionAt(float progress, float* px, float* py) const
{
    *px = fromX;
    *py = fromY;
    // A segment without length, as walkPath() sets up, leaves the unit at its start and avoids
    // dividing by zero. The share is capped at 1 so that a long step does not overshoot the node.
    if (segmentLength > 0.0f && currentNode != path.getNodes().end()) {
        const float t = std::min(progress / segmentLength, 1.0f);
        *px = fromX + (toX - fromX) * t;
        *py = fromY + (toY - fromY) * t;
    }
}

inline void Unit::interpolatePosition()
{
    float px = 0.0f;
    float py = 0.0f;
    positionAt(segmentProgress, &px, &py);
    const int tileX = getTileX();
    const int tileY = getTileY();
    if (static_cast<int>(px + .5f) == tileX && static_cast<int>(py + .5f) == tileY && getMap() &&
        getMap()->isWithinMap(tileX, tileY)) {
        // Most frames stay on the tile.
        moveWithinTile(px, py);
    } else {
        setPosition(px, py);
    }
}

inline void Unit::updateWalking(float dt)
{
    TileMap* tileMap = getMap();
    if (!tileMap || currentNode == path.getNodes().end()) {
        setState(Unit_Idle);
        return;
    }
    const float step = speed * dt;
    walkedDistance += step;
    segmentProgress += step;
    // Right after walkPath() the length is 0, so the first frame already reaches the first node
    // and goes on from there. One node is handled per frame; what is left of a long step stays in
    // segmentProgress for the next.
    if (segmentProgress >= segmentLength && !reachNode(tileMap)) {
        return;
    }
    interpolatePosition();
}

// The running segment reached its node: on to the next one. False when the walk stopped or
// changed (the position is set already).
bool Unit::reachNode(TileMap* tileMap)
{
    // The overshoot is carried over: at 1.05 on a length of 1 the unit starts the next segment at
    // 0.05, so it loses no distance at the nodes.
    segmentProgress -= segmentLength;
    fromX = currentNode->x;
    fromY = currentNode->y;
    ++currentNode;
    if (currentNode == path.getNodes().end()) {
        setPosition(fromX, fromY);
        setState(Unit_Idle);
        return false;
    }
    const Coordinate from = PathNode(fromX, fromY).getCoordinate();
    const Coordinate next = nextTile();
    const bool isDest = std::next(currentNode) == path.getNodes().end();
    // The simple test for an open step comes first; the full check, which needs the target, is
    // made only if that fails.
    const bool allowed = tileMap->isOpenWalkingStep(from.x, from.y, next.x, next.y) ||
                         tileMap->canWalk(from.x, from.y, next.x, next.y, isIntoTarget(), kWalkingFlags, nullptr);
    // A blocked last step is let through here, so that the destination itself does not set off a
    // new search.
    if (!allowed && !isDest) {
        // Something blocks the way: search once more, or wait for the search budget.
        bool forced = false;
        if (shouldDeferPathFinding(&forced)) {
            segmentProgress = 0.0f;
            // Prepares the segment's end and the direction, so that the unit waits at the node
            // already facing the way it will go. updateWaitingToStep() then tries again.
            beginSegment();
            setState(Unit_WaitingToStep);
            return false;
        }
        Path found;
        if (searchPathToDest(forced, &found) != PathFinderResult_NotFound) {
            walkPath(found);
        } else if (tileMap->isWithinMap(getTileX(), getTileY()) &&
                   tileMap->getTile(getTileX(), getTileY())->isWalkable()) {
            setState(Unit_Idle);
        } else {
            setState(Unit_Displaced);
            timer = kDisplacedRetrySeconds;
        }
        return false;
    }
    if (Building* building =
            tileMap->hasBuildingAt(next.x, next.y) ? tileMap->getTile(next.x, next.y)->building : nullptr) {
        if (building->canEnter(this)) {
            // Called outside the assertion, which may be compiled out and would take the call with
            // it.
            const bool entered = building->enter(this);
            CCAssert(entered, "entered");
        } else {
            // Its place there is taken: queue up.
            if (visitorSlot) {
                visitorSlot->addReservation(this);
            }
            setState(Unit_WaitingToStep);
            // Holds the unit at the node. The function still returns true, so the caller places it
            // there, and beginSegment() below keeps this zero.
            segmentProgress = 0.0f;
        }
    }
    beginSegment();
    return true;
}

void Unit::updateWaitingToStep()
{
    TileMap* tileMap = getMap();
    if (!tileMap || currentNode == path.getNodes().end()) {
        setState(Unit_Idle);
        return;
    }
    const Coordinate next = nextTile();
    Building* building = tileMap->getTile(next.x, next.y)->building;
    if (building) {
        // The slot's queue is asked before the building's capacity, and either can keep the unit
        // waiting for another frame.
        if (visitorSlot && !visitorSlot->requestAccess(this)) {
            return;
        }
        if (!building->canEnter(this)) {
            return;
        }
    }
    bool forced = false;
    // Asked before the way is checked, because a blocked way leads straight to a search in this
    // same frame. A unit may therefore wait for the budget even if its step turns out to be free.
    if (shouldDeferPathFinding(&forced)) {
        return;
    }
    const Coordinate from = PathNode(fromX, fromY).getCoordinate();
    const bool isDest = std::next(currentNode) == path.getNodes().end();
    if (!tileMap->canWalk(from.x, from.y, next.x, next.y, isDest, kWalkingFlags, nullptr) && !isDest) {
        Path found;
        if (searchPathToDest(forced, &found) != PathFinderResult_NotFound) {
            walkPath(found);
        } else {
            setState(Unit_Idle);
        }
        return;
    }
    if (building) {
        const bool entered = building->enter(this);
        CCAssert(entered, "entered");
    }
    beginSegment();
    setState(Unit_Walking);
}

// Tells whether a path search has to wait because the map's search budget is spent. The unit is
// put off for up to kMaxDeferredFrames calls in a row; the next call lets it search anyway and
// sets forced, so a crowded map cannot hold it up for good. As soon as there is budget, the count
// starts over.
bool Unit::shouldDeferPathFinding(bool* forced)
{
    if (forced && *forced) {
        return false;
    }
    if (getMap() && getMap()->getSearchBudget().isSpent()) {
        ++deferCount;
        if (deferCount <= kMaxDeferredFrames) {
            return true;
        }
        deferCount = 0;
        if (forced) {
            *forced = true;
        }
        return false;
    }
    deferCount = 0;
    return false;
}

// ---- Walking ----

void Unit::walkPath(Path const& p)
{
    wakeIfAsleep();
    if (!p.isEmpty()) {
        // The caller may pass the unit's own path to walk it again; copying it onto itself is
        // skipped.
        if (&p != &path) {
            path = p;
        }
        if (TileMap* tileMap = getMap()) {
            path.prepare(tileMap);
        }
        path.randomize();
        // Taken after the path has been replaced, since the assignment makes iterators into the
        // old one invalid.
        currentNode = path.getNodes().begin();
        fromX = getX();
        fromY = getY();
        segmentProgress = 0.0f;
        walkedDistance = 0.0f;
        // Zero makes the next walking frame treat the first node as reached, and that is where the
        // first real segment is set up.
        segmentLength = 0.0f;
        setState(Unit_Walking);
    } else {
        setState(Unit_Idle);
    }
    // Runs for an empty path too: having got a path at all ends the complaint that there was none.
    closeNoPathTicket();
}

void Unit::closeNoPathTicket()
{
    if (TicketHandler* tickets = ticketHandlerOf(this)) {
        tickets->closeTicket(TicketType_UnitNoPath, static_cast<MapObject*>(this), nullptr);
    }
}

// True means there is nothing to walk: the unit is already in the building, or none was given.
// False covers a walk begun, a search put off and a failed one, and result tells them apart; it
// starts as not found, so it says nothing when the function returns true.
bool Unit::walkToBuilding(Building* b, PathFinderResult* result)
{
    if (result) {
        *result = PathFinderResult_NotFound;
    }
    if (!b) {
        return true;
    }
    TileMap* tileMap = getMap();
    if (!tileMap) {
        return false;
    }
    const int tileX = getTileX();
    const int tileY = getTileY();
    if (tileMap->isWithinMap(tileX, tileY) && tileMap->getTile(tileX, tileY)->building == b) {
        return true;
    }
    bool forced = false;
    if (shouldDeferPathFinding(&forced)) {
        if (result) {
            *result = PathFinderResult_Deferred;
        }
        return false;
    }
    FindBuilding cb(b, forced ? kForcedWalkingFlags : kWalkingFlags);
    Path found;
    const PathFinderResult r = pathfinding::findPath(tileMap, tileX, tileY, cb, &found);
    if (r != PathFinderResult_NotFound) {
        walkPath(found);
    } else {
        // Opens the ticket about the missing path and holds the unit for a while, so that it does
        // not search again every frame.
        setTimedState(Unit_NoPath, kNoPathSeconds);
    }
    if (result) {
        *result = r;
    }
    return false;
}

bool Unit::walkToVisitorSlot(VisitorSlot* s, PathFinderResult* result)
{
    if (result) {
        *result = PathFinderResult_NotFound;
    }
    if (!s) {
        return true;
    }
    TileMap* tileMap = getMap();
    if (!tileMap) {
        return false;
    }
    bool forced = false;
    if (shouldDeferPathFinding(&forced)) {
        if (result) {
            *result = PathFinderResult_Deferred;
        }
        return false;
    }
    // Standing at the slot is not enough, the building must also let the unit in. If it does not,
    // the function returns false with result still at not found and the state unchanged, so the
    // caller can ask again later.
    if (s->isAt(getTileX(), getTileY())) {
        Building* building = s->getBuilding();
        if (building->canEnter(this)) {
            building->enter(this);
            return true;
        }
        return false;
    }
    FindBuildingSlot cb(s, forced ? kForcedWalkingFlags : kWalkingFlags);
    Path found;
    const PathFinderResult r = pathfinding::findPath(tileMap, getTileX(), getTileY(), cb, &found);
    if (r != PathFinderResult_NotFound) {
        walkPath(found);
    } else {
        setTimedState(Unit_NoPath, kNoPathSeconds);
    }
    if (result) {
        *result = r;
    }
    return false;
}

}  // namespace map
}  // namespace game
