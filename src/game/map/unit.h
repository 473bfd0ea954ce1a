#pragma once
// A person or animal walking on the map: townsfolk, wild animals and the merchant. A unit
// runs one task at a time, taking new ones from its own queue, then from its controller,
// then from its job, and carries out what they ask: timed states, walking along paths,
// entering buildings and carrying one cargo bound to one broker transaction.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/direction.h"
#include "game/map/mapobject.h"
#include "game/map/path.h"
#include "zkutil/listener_support.h"

namespace game {
namespace eco {
class Satisfaction;
struct Transaction;
}  // namespace eco

namespace map {

class Building;
class Unit;
class UnitClass;
class UnitController;
class UnitTask;
class VisitorSlot;

enum UnitState : int32_t {
    Unit_Spawned = 0,
    Unit_Displaced = 1,
    Unit_Idle = 2,
    Unit_ChangingClothes = 3,
    Unit_WaitingOutside = 4,
    Unit_WaitingInBuilding = 5,
    Unit_Walking = 6,
    Unit_WaitingToStep = 7,
    Unit_Working = 8,
    // Never entered by the model; handled like Unit_Working.
    Unit_WorkingVariant = 9,
    Unit_WorkingInBuilding = 10,
    Unit_HandingOver = 11,
    Unit_Resting = 12,
    Unit_NoPath = 13,
    Unit_Complaining = 14,
    Unit_Angry = 15,
};

// Everything defaults to doing nothing (or allowing the change). Calls go to the listeners
// first to last.
class UnitListener {
public:
    virtual ~UnitListener() {}
    // False vetoes the change.
    virtual bool onUnitStateWillChange(Unit* unit, UnitState oldState, UnitState newState) { return true; }
    virtual void onUnitStateChanged(Unit* unit, UnitState newState, UnitState oldState) {}
    virtual void onUnitClassChanged(Unit* unit, UnitClass* oldClass, UnitClass* newClass) {}
    virtual void onUnitDirectionChanged(Unit* unit, Direction oldDirection, Direction newDirection) {}
    virtual void onUnitSkinChanged(Unit* unit, std::string const& oldSkin, std::string const& newSkin) {}
    virtual void onUnitCargoChanged(Unit* unit, eco::ResourceAmount const& oldCargo,
                                    eco::ResourceAmount const& newCargo)
    {
    }
    virtual void onUnitTaskStarted(Unit* unit, UnitTask* task) {}
    // Before the finished task is deleted.
    virtual void onUnitTaskFinished(Unit* unit, UnitTask* task) {}
    virtual void onUnitSatisfactionChanged(Unit* unit, eco::Satisfaction* satisfaction, float amount) {}
};

// Starts on a cache line: a frame reads a fixed set of its lines (see the fields).
class alignas(64) Unit : public MapObject {
public:
    typedef std::vector<UnitTask*> Tasks;
    typedef zkutil::ListenerSupport<UnitListener>::Listeners Listeners;
    // Makes the look of units whose controller has none; null gives an empty look.
    typedef std::function<drawables::IDrawable*(Unit* unit)> DrawableFactory;

    // Frames a unit waits for the search budget before it searches regardless.
    static const int kMaxDeferredFrames = 50;
    // Seconds of the no-path state after a failed search.
    static constexpr float kNoPathSeconds = 5.0f;
    // Frames a quiet unit is skipped at most before it is looked at again (fewer than
    // FrameSchedule::kHorizon).
    static const int kMaxSleepFrames = 600;

    Unit();
    // Gives up its job, cargo, transaction, visitor slot and work place; cancels and
    // deletes its tasks; deletes its controller.
    ~Unit() override;

    // Cache-line aligned, side by side in allocation order (each alone in sanitized builds).
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* p, std::size_t size, std::align_val_t alignment) noexcept;

    static void setDrawableFactory(DrawableFactory factory);

    // ---- Listeners ----
    void addListener(UnitListener* listener);
    void removeListener(UnitListener* listener);
    bool hasListener(UnitListener* listener) const { return listeners && listeners->hasListener(listener); }
    Listeners const& getListeners() const { return listeners ? listeners->getListeners() : kNoListeners; }
    size_t getListenerCount() const { return listeners ? listeners->getListenerCount() : 0; }
    template <class... Params, class... Args>
    void notifyListeners(void (UnitListener::*method)(Params...), Args const&... args) const
    {
        if (listeners) {
            listeners->notifyListeners(method, args...);
        }
    }

    // ---- Map object ----
    UpdateInterval getUpdateInterval() const override;
    drawables::IDrawable* createDrawable() override;
    void initializeForNewGame() override;
    void onObjectDeleted(MapObject* object) override;
    Unit* asUnit() override { return this; }
    // Its home, work house, visitor slot, transaction and what its tasks name.
    bool listReferences(std::vector<MapObject const*>* out) const override;
    void onTilePositionChanged(int oldX, int oldY, int newX, int newY) override;
    void update(float dt) override;
    // The unit record (unit_serialization.cpp).
    DataChunk* serialize(std::map<MapObject const*, unsigned short> const& mapping) const override;
    void deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) override;
    // True while the path search budget is used up, for at most 50 frames in a row; on the
    // 51st frame it answers false and sets *forced, so the caller's search bypasses the
    // budget. A forced flag that is already true answers false.
    virtual bool shouldDeferPathFinding(bool* forced);

    // ---- Controller ----
    // The unit owns its controller; one that replays skipped frames is brought up to date.
    UnitController* getUnitController() const
    {
        if (isAsleep()) {
            catchUp();
        }
        return controller;
    }
    void setController(UnitController* c);
    bool isInhabitant() const;
    bool isWorker() const;

    // ---- Simple state ----
    std::string const& getSkin() const { return *skin; }
    void setSkin(std::string const& s);
    // Only when the skin differs: new skin, changing clothes for the given seconds.
    void changeSkin(std::string const& s, float seconds);

    UnitState getState() const { return state; }
    // False when a listener vetoes the change.
    bool setState(UnitState s);
    // Also opens the no-path ticket for state 13 (one per unit).
    void setTimedState(UnitState s, float seconds);
    void wait(float seconds, bool inside);
    void work(float seconds, bool inside);
    void handOver(float seconds);
    float getTimer() const
    {
        if (isAsleep()) {
            catchUp();
        }
        return timer;
    }
    void setTimer(float seconds)
    {
        wakeIfAsleep();
        timer = seconds;
    }

    Direction getDirection() const { return static_cast<Direction>(direction); }
    void setDirection(Direction d);

    eco::ResourceAmount const& getCargo() const { return cargo; }
    void setCargo(eco::ResourceAmount const& c);

    // Bound by the broker; not owned.
    eco::Transaction* getTransaction() const { return transaction; }
    // Replacing a transaction by null cancels the old one at the broker.
    void setTransaction(eco::Transaction* t);
    // The broker ended the transaction.
    void dropTransaction(eco::Transaction* t);
    // Carries out or cancels a transaction at the unit's broker; one that ended already (or
    // was never booked there) is ignored.
    void commitTransaction(eco::Transaction* t);
    void cancelTransaction(eco::Transaction* t);

    // The visitor slot reserved or occupied.
    VisitorSlot* getVisitorSlot() const { return visitorSlot; }
    void setVisitorSlot(VisitorSlot* slot);

    Building* getHome() const { return home; }
    // Lets the game re-check its homeless inhabitants.
    void setHome(Building* b);
    Building* getWorkHouse() const { return workHouse; }
    // Leaves the old work house's worker list and joins the new one's.
    void setWorkHouse(Building* b);

    // A visit satisfied a need (called by the economy).
    void notifySatisfaction(eco::Satisfaction* satisfaction, float amount);

    // ---- Jobs ----
    // The current job; null when jobless.
    UnitClass* getUnitClass() const { return unitclass; }
    void setUnitClass(UnitClass* c);
    // The job the unit is on its way to take up.
    UnitClass* getFutureUnitClass() const { return futureUnitclass; }
    void setFutureUnitClass(UnitClass* c) { futureUnitclass = c; }
    // Cancels what can be cancelled and sends the unit to a new job at the building (both
    // null: gives up its job).
    void assignTo(UnitClass* newClass, Building* building);

    // ---- Tasks ----
    // The unit owns queued tasks.
    void addTask(UnitTask* task);
    void addTaskInFront(UnitTask* task);
    // The front of the queue, else the controller's task, else the job's; false when none.
    bool startNextTask();
    // Cancels queued tasks from the last towards the first up to the first that may not be
    // cancelled; the active task goes too once the queue is empty and it may be cancelled.
    void cancelTasks();
    UnitTask* getActiveTask() const { return activeTask; }
    Tasks const& getTasks() const { return tasklist; }

    // ---- Walking ----
    // Walks the path (idle when it is empty); closes the unit's no-path ticket.
    void walkPath(Path const& p);
    // True when the unit is at the building (or it is null); *result gets the search's answer, or
    // PathFinderResult_Deferred.
    bool walkToBuilding(Building* b, PathFinderResult* result);
    // True when the unit stands on the slot (or it is null) and entered its building.
    bool walkToVisitorSlot(VisitorSlot* s, PathFinderResult* result);

    Path const& getPath() const { return path; }
    float getSpeed() const { return speed; }
    void setSpeed(float s)
    {
        wakeIfAsleep();
        speed = s;
    }
    float getWalkedDistance() const
    {
        if (isAsleep()) {
            catchUp();
        }
        return walkedDistance;
    }
    float getSegmentProgress() const
    {
        if (isAsleep()) {
            catchUp();
        }
        return segmentProgress;
    }
    float getSegmentLength() const { return segmentLength; }
    int getDeferCount() const { return deferCount; }

    // The last complete route to a pick-up source, kept while it stays walkable.
    Path const& getPickupRoute() const { return pickupRoute; }
    void setPickupRoute(Path const& p) { pickupRoute = p; }
    void clearPickupRoute() { pickupRoute.clear(); }

protected:
    friend struct UnitSerializer;

    // Replays the frames the map skipped: the timer counted down, or the steps along the
    // running segment; the controller's updates when it replays them.
    void catchUpSkippedFrames() override;
    void wakeUp() override;

private:
    // The timer of a timed state ran out.
    void endTimedState();
    void updateDisplaced(float dt);
    void updateWalking(float dt);
    // The controller's and the task's part of a frame, after the state's.
    void updateControllerAndTask(float dt);
    // A quiet frame's controller part: the update of a controller that acts.
    void updateQuietController(float dt);
    bool reachNode(TileMap* tileMap);
    void updateWaitingToStep();
    // Searches the nearest walkable tile of the play area; false when there is none.
    bool relocate();
    // Direction and effective length of the segment from `from` towards the current node.
    void beginSegment();
    void interpolatePosition();
    // Tile of the current node, of the path's last node.
    Coordinate nextTile() const;
    Coordinate destTile() const;
    bool isIntoTarget() const;
    // A new path from the unit's tile to the path's last tile.
    int searchPathToDest(bool forced, Path* out);
    void finishActiveTask();
    void setActiveTask(UnitTask* task)
    {
        wakeIfAsleep();
        activeTask = task;
        quietWhileBusy = false;
        awaitingSearch = false;
    }
    void wakeIfAsleep()
    {
        if (isAsleep()) {
            wakeUp();
        }
    }
    // At the end of a frame that left the unit quiet: lets the map skip the frames that
    // would only count the timer down or move the unit within its tile.
    void sleepIfQuiet(float dt);
    // What the fields hold after the skipped frames: the timer in a timed state, the
    // segment's progress and the walked distance while walking.
    struct Skipped {
        float timerOrProgress;
        float walked;
    };
    // The frames from now on that would be quiet (at most kMaxSleepFrames - 1) and the fields
    // after them: in a timed state until the timer runs out; walking, until the segment
    // ends or the tile changes.
    uint64_t quietTimerFrames(float dt, Skipped* end) const;
    uint64_t quietStepFrames(float dt, Skipped* end) const;
    // The position at the progress along the running segment.
    void positionAt(float progress, float* px, float* py) const;
    void cancelActiveTask();
    // Deletes the controller and takes c (may be null) in its place.
    void replaceController(UnitController* c);
    void closeNoPathTicket();
    void checkHomeless();

    // What a frame's update reads comes first, close together: the state and, while
    // walking, the running segment, what a sleep skipped, the direction and the path's end
    // (a quiet frame, a catch-up or the start of a segment read nothing else), then the
    // visitor slot, the task and the listeners. With the unit on a cache line boundary all of
    // it ends within the third line.
    UnitState state;
    // Set by a frame's update that left the unit walking or in a timed state with a
    // controller and a task that do nothing meanwhile: the next frames only move the unit
    // along its segment or count the timer down until it runs out. Cleared when the
    // controller or the task changes.
    bool quietWhileBusy;
    // Set by a frame's update that left the unit idle with a quiet controller and a task that
    // only awaits the search budget (UnitTask::onlyAwaitsSearch): while the budget stays
    // spent, the next frames only count the deferral. Cleared when the controller or the
    // task changes.
    bool awaitingSearch;
    int16_t deferCount;
    float timer;
    float speed;
    float segmentProgress;
    float segmentLength;
    float walkedDistance;
    float fromX;
    float fromY;
    // The node the running segment leads to, as beginSegment read it: a frame's step
    // needs no visit to the path's list.
    float toX;
    float toY;
    // While asleep (the frames' dt is the map's): the frames before the last one skipped
    // that the fields do not account for yet, the last frame skipped, the unit's place in
    // the map's frame walk and the fields after the last frame.
    uint16_t asleepBehind = 0;
    // A Direction; set as each segment begins.
    int8_t direction;
    // The controller's actsEveryFrame, asked as it came: a frame touches a quiet controller
    // only to ask it for a task.
    bool controllerActs;
    // The controller's replaysSkippedFrames: its updates do not keep the unit awake.
    bool controllerReplays = false;
    uint64_t asleepUntil = 0;
    uint64_t asleepSeq = 0;
    Skipped asleepEnd = Skipped{0.0f, 0.0f};
    Path::Nodes::iterator currentNode;
    Path path;
    // Read as the unit steps into a building and as a visit ends.
    VisitorSlot* visitorSlot;
    UnitTask* activeTask;
    // Made with the first listener: most units have none.
    std::unique_ptr<zkutil::ListenerSupport<UnitListener>> listeners;
    static const Listeners kNoListeners;
    // Shared by every unit of the skin (sharedText).
    std::string const* skin;
    UnitClass* unitclass;
    UnitClass* futureUnitclass;
    Building* home;
    Building* workHouse;
    Path pickupRoute;
    // Read as a task ends. Measured without gain: these on the fourth line, fetched as a timed
    // state's sleep ends (a cache simulation that counts prefetches found them fetched in time
    // already).
    eco::Transaction* transaction;
    eco::ResourceAmount cargo;
    // Asked for a task once the queue is empty: beside the queue.
    UnitController* controller;
    Tasks tasklist;
    // Seconds between relocation searches that found nothing; grows up to a limit.
    float relocationBackoff;
};

}  // namespace map
}  // namespace game
