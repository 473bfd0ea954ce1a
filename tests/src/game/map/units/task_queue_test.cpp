// Where a unit's tasks come from, how they start, finish and are cancelled, and
// what a unit drops when another object is deleted.
#include <cstdint>
#include <cstring>

#include "game/eco/broker.h"
#include "game/eco/resource.h"
#include "game/eco/transaction.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/unit_tasks.h"
#include "unit_test_support.h"
#include "zkutil/rand.h"

namespace unittest {
namespace {

class TaskQueueTest : public UnitWorld {
protected:
    // The tasks write to the log until the game takes them down.
    ~TaskQueueTest() override { game.reset(); }

    ScriptTask* task(Unit* unit, std::string const& name, bool cancelable = true, int finishAfter = -1)
    {
        return new ScriptTask(unit, name, &log, cancelable, finishAfter);
    }
    std::vector<std::string> names(Unit const* unit) const
    {
        std::vector<std::string> out;
        for (UnitTask* t : unit->getTasks()) {
            out.push_back(static_cast<ScriptTask*>(t)->name);
        }
        return out;
    }
    // A unit whose quiet frames may be skipped beside a twin updated in full, both busy with a
    // task after one frame.
    struct QuietCase {
        bool controllerActs;
        bool taskIdleWhileBusy;
        bool skipped;
    };
    struct Twins {
        Unit* unit = nullptr;
        Unit* full = nullptr;
        ScriptController* controller = nullptr;
        ScriptController* fullController = nullptr;
        ScriptTask* task = nullptr;
    };
    static constexpr QuietCase kQuietCases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    static constexpr float kQuietDts[] = {0.1f, 0.0333f, 0.25f, 0.07f, 0.5f, 0.016f, 0.3f};
    static std::string describe(QuietCase const& c)
    {
        return std::string("controller acts ") + (c.controllerActs ? "1" : "0") + ", task idle while busy " +
               (c.taskIdleWhileBusy ? "1" : "0");
    }
    Twins twins(QuietCase const& c, int x, int y, int fullX, int fullY)
    {
        Twins t;
        t.unit = addUnit(x, y, &t.controller, c.controllerActs);
        t.full = addUnit(fullX, fullY, &t.fullController);
        settle(t.unit);
        settle(t.full);
        t.task = task(t.unit, "A");
        t.task->idleWhileBusy = c.taskIdleWhileBusy;
        t.unit->addTask(t.task);
        t.full->addTask(task(t.full, "B"));
        frames(1, 0.1f);
        return t;
    }
    Log log;
};

TEST_F(TaskQueueTest, TaskStartedFromIdleIsUpdatedWithZeroAndThenWithTheFrameTime)
{
    Unit* unit = addUnit(20, 20);
    UnitLog heard(&log);
    unit->addListener(&heard);
    settle(unit);
    unit->addTask(task(unit, "A"));
    frames(1, 0.25f);
    EXPECT_EQ((Log{"A:started", "A:update(0)", "heard:started:A", "A:update(0.25)"}), log);
    unit->removeListener(&heard);
}

// A waiting unit whose controller and task do nothing meanwhile only counts its timer down:
// its timer and the frame its wait ends stay those of a unit updated in full; a task that
// acts while the unit is busy, or a new task, is updated again from the next frame on.
TEST_F(TaskQueueTest, WaitingUnitsSkipOnlyWhatDoesNothingAndEndOnTheSameFrame)
{
    const float* dts = kQuietDts;
    for (QuietCase const& c : kQuietCases) {
        SCOPED_TRACE(describe(c));
        auto [unit, full, controller, fullController, waiting] = twins(c, 20, 20, 21, 20);
        unit->wait(1.2f, false);
        full->wait(1.2f, false);
        const int updatesBefore = waiting->updates;
        const int controllerBefore = controller->frameUpdates;
        const int fullBefore = fullController->frameUpdates;
        int frame = 0;
        while (full->getState() == Unit_WaitingOutside && frame < 100) {
            map->updateFrame(dts[frame % 7]);
            ++frame;
            ASSERT_EQ(full->getState(), unit->getState()) << "frame " << frame;
            const float timers[2] = {full->getTimer(), unit->getTimer()};
            ASSERT_EQ(0, std::memcmp(&timers[0], &timers[1], sizeof(float))) << "frame " << frame;
        }
        EXPECT_EQ(7, frame);
        // The frame that ended the wait updates in full.
        EXPECT_EQ(c.skipped ? 2 : frame, waiting->updates - updatesBefore);
        // A controller that does not act is never called.
        EXPECT_EQ(c.controllerActs ? frame : 0, controller->frameUpdates - controllerBefore);
        EXPECT_EQ(frame, fullController->frameUpdates - fullBefore);
        if (c.skipped) {
            // Another task makes the next frame a full one.
            const int quietUpdates = waiting->updates;
            unit->wait(1.0f, false);
            frames(3, 0.1f);
            EXPECT_EQ(quietUpdates + 1, waiting->updates);
            unit->cancelTasks();
            ScriptTask* acting = task(unit, "C");
            unit->addTask(acting);
            unit->setState(Unit_Idle);
            frames(1, 0.1f);
            unit->wait(1.0f, false);
            frames(3, 0.1f);
            EXPECT_EQ(5, acting->updates);
        }
        log.clear();
    }
}

// The same for a walking unit: it moves exactly as a unit updated in full (position, tile and
// progress bit for bit, each frame) and arrives on the same frame; the task is updated only on
// the walk's first frame and on the frame it arrives (not on the nodes between), and a task
// change makes every frame a full one again.
TEST_F(TaskQueueTest, WalkingUnitsSkipOnlyWhatDoesNothingAndArriveOnTheSameFrame)
{
    const float* dts = kQuietDts;
    for (QuietCase const& c : kQuietCases) {
        SCOPED_TRACE(describe(c));
        auto [unit, full, controller, fullController, walking] = twins(c, 12, 18, 12, 20);
        // Two parallel walks with a turn.
        Path a = line(12, 18, 1, 0, 6);
        Path b = line(12, 20, 1, 0, 6);
        for (int i = 1; i <= 4; ++i) {
            a.addNode(Coordinate(18, 18 + i));
            b.addNode(Coordinate(18, 20 + i));
        }
        // The same sideways shift for both.
        zkutil::globalRand.setSeed(7u);
        unit->walkPath(a);
        zkutil::globalRand.setSeed(7u);
        full->walkPath(b);
        const int updatesBefore = walking->updates;
        const int controllerBefore = controller->frameUpdates;
        int frame = 0;
        int nodesReached = 0;
        while (full->getState() == Unit_Walking && frame < 1000) {
            const float progressBefore = full->getSegmentProgress();
            map->updateFrame(dts[frame % 7]);
            ++frame;
            nodesReached += full->getSegmentProgress() < progressBefore || full->getState() != Unit_Walking ? 1 : 0;
            ASSERT_EQ(full->getState(), unit->getState()) << "frame " << frame;
            const float fullValues[4] = {full->getX(), full->getY() - 2.0f, full->getSegmentProgress(),
                                         full->getWalkedDistance()};
            const float values[4] = {unit->getX(), unit->getY(), unit->getSegmentProgress(), unit->getWalkedDistance()};
            ASSERT_EQ(0, std::memcmp(fullValues, values, sizeof values)) << "frame " << frame;
            ASSERT_EQ(full->getTileX(), unit->getTileX()) << "frame " << frame;
        }
        EXPECT_EQ(Unit_Idle, unit->getState());
        EXPECT_GT(frame, 20);
        EXPECT_GT(nodesReached, 5);
        // Skipping starts with the frame after the first one of the walk and goes on past
        // the nodes.
        EXPECT_EQ(c.skipped ? 2 : frame, walking->updates - updatesBefore);
        // A controller that does not act is never called.
        EXPECT_EQ(c.controllerActs ? frame : 0, controller->frameUpdates - controllerBefore);
        if (c.skipped) {
            // Another task makes the next frame a full one.
            unit->cancelTasks();
            ScriptTask* acting = task(unit, "C");
            unit->addTask(acting);
            frames(1, 0.1f);
            unit->walkPath(line(18, 22, -1, 0, 8));
            const int actingBefore = acting->updates;
            frames(3, 0.1f);
            EXPECT_EQ(Unit_Walking, unit->getState());
            EXPECT_EQ(actingBefore + 3, acting->updates);
        }
        unit->enqueueForDeletion();
        full->enqueueForDeletion();
        frames(1, 0.1f);
        log.clear();
    }
}

// Waits for the search budget as a visit does, then records whether its search was forced
// and finishes; what it saw outlives it.
struct BudgetOutcome {
    int updates = 0;
    uint64_t searchedOnFrame = 0;
    bool wasForced = false;
};
class BudgetTask : public ScriptTask {
public:
    BudgetTask(Unit* unit_, bool onlyAwaits_, BudgetOutcome* outcome_)
        : ScriptTask(unit_, "budget", nullptr), onlyAwaits(onlyAwaits_), outcome(outcome_)
    {
    }
    bool update(float dt) override
    {
        ++outcome->updates;
        if (getUnit()->getState() != Unit_Idle) {
            return false;
        }
        bool forced = false;
        if (getUnit()->shouldDeferPathFinding(&forced)) {
            return false;
        }
        outcome->searchedOnFrame = getUnit()->getMap()->getFrameNumber();
        outcome->wasForced = forced;
        return true;
    }
    bool onlyAwaitsSearch() const override { return onlyAwaits; }
    bool onlyAwaits;
    BudgetOutcome* outcome;
};

// A unit waiting for a spent budget with a quiet controller counts its deferrals without
// its task and searches, forced, on the same frame as a unit updated in full; a budget that
// frees up ends the wait at once, an acting controller or a task that does more keeps every
// frame a full one.
TEST_F(TaskQueueTest, UnitsWaitingForTheBudgetSkipTheTaskAndSearchOnTheSameFrame)
{
    struct Case {
        bool controllerActs;
        bool onlyAwaits;
        // Frames with the budget spent; then one frame with it free.
        int spentFrames;
        bool skipped;
    };
    const Case cases[] = {
        {false, true, 60, true}, {false, true, 20, true}, {true, true, 60, false}, {false, false, 60, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "controller acts " << c.controllerActs << ", only awaits " << c.onlyAwaits
                                        << ", spent " << c.spentFrames);
        ScriptController* controller = nullptr;
        ScriptController* fullController = nullptr;
        Unit* unit = addUnit(10, 10, &controller, c.controllerActs);
        Unit* full = addUnit(12, 10, &fullController, c.controllerActs);
        settle(unit);
        settle(full);
        BudgetOutcome outcome;
        BudgetOutcome fullOutcome;
        unit->addTask(new BudgetTask(unit, c.onlyAwaits, &outcome));
        full->addTask(new BudgetTask(full, false, &fullOutcome));
        game::map::SearchBudget& budget = map->getSearchBudget();
        budget.startSecond();
        for (int i = 0; i < 10; ++i) {
            budget.countSearch();
        }
        int frame = 0;
        while (frame < c.spentFrames + 1 && fullOutcome.searchedOnFrame == 0) {
            if (frame == c.spentFrames) {
                budget.startSecond();
            }
            map->updateFrame(0.1f);
            ++frame;
            ASSERT_EQ(full->getDeferCount(), unit->getDeferCount()) << "frame " << frame;
            ASSERT_EQ(fullOutcome.searchedOnFrame, outcome.searchedOnFrame) << "frame " << frame;
        }
        ASSERT_NE(0u, fullOutcome.searchedOnFrame);
        EXPECT_EQ(fullOutcome.wasForced, outcome.wasForced);
        EXPECT_EQ(c.spentFrames > Unit::kMaxDeferredFrames, outcome.wasForced);
        // Skipped from the frame after the first deferral up to the frame of the search.
        EXPECT_EQ(c.skipped ? 3 : fullOutcome.updates, outcome.updates);
        EXPECT_EQ(fullController->frameUpdates, controller->frameUpdates);
        EXPECT_EQ(c.controllerActs, controller->frameUpdates > 0);
        unit->enqueueForDeletion();
        full->enqueueForDeletion();
        frames(1, 0.1f);
    }
}

// A frame reads a task's first lines: tasks of every size start on a cache line, and go
// back as they came.
TEST_F(TaskQueueTest, TasksOfEverySizeStartOnACacheLine)
{
    game::map::registerCoreUnitTasks();
    Unit* unit = addUnit(20, 20);
    std::vector<std::unique_ptr<UnitTask>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.emplace_back(task(unit, "small"));
        tasks.emplace_back(new game::map::VisitBuildingTask());
        tasks.emplace_back(new game::map::VisitBuildingAndConsumeTask());
    }
    for (std::unique_ptr<UnitTask> const& t : tasks) {
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(t.get()) % 64) << t->getTypeId();
    }
    // Freed places are made again, still aligned.
    tasks.clear();
    std::unique_ptr<UnitTask> again(new game::map::VisitBuildingTask());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(again.get()) % 64);
}

TEST_F(TaskQueueTest, FinishedTaskIsFollowedAtOnceByTheNext)
{
    Unit* unit = addUnit(20, 20);
    UnitLog heard(&log);
    unit->addListener(&heard);
    settle(unit);
    // Updated with 0 and 0.5 in the first frame, finished by the third update.
    unit->addTask(task(unit, "A", true, 3));
    unit->addTask(task(unit, "B"));
    frames(1, 0.5f);
    log.clear();
    frames(1, 0.5f);
    EXPECT_EQ((Log{"A:update(0.5)", "A:finished", "heard:finished:A", "A:deleted", "B:started", "B:update(0)",
                   "heard:started:B"}),
              log);
    unit->removeListener(&heard);
}

TEST_F(TaskQueueTest, NextTaskComesFromTheQueueThenTheControllerThenTheJob)
{
    ScriptController* controller = nullptr;
    Unit* unit = addUnit(20, 20, &controller);
    ScriptJob job;
    unit->setUnitClass(&job);
    settle(unit);

    // Neither offers anything: the unit stays idle and asks again on every frame.
    frames(2, 0.1f);
    EXPECT_EQ(2, controller->requests);
    EXPECT_EQ(2, job.requests);
    EXPECT_EQ(nullptr, unit->getActiveTask());

    controller->next = [this](Unit* u) { return task(u, "daily", true, 1); };
    job.next = [this](Unit* u) { return task(u, "job", true, 1); };
    unit->addTask(task(unit, "queued", true, 1));
    frames(1, 0.1f);
    ASSERT_TRUE(unit->getActiveTask());
    // The queued task finished in its first frame; the controller's followed.
    EXPECT_EQ("daily", static_cast<ScriptTask*>(unit->getActiveTask())->name);
    EXPECT_EQ(3, controller->requests);
    EXPECT_EQ(2, job.requests);

    controller->next = nullptr;
    frames(1, 0.1f);
    ASSERT_TRUE(unit->getActiveTask());
    EXPECT_EQ("job", static_cast<ScriptTask*>(unit->getActiveTask())->name);
    unit->setUnitClass(nullptr);
}

TEST_F(TaskQueueTest, CancelStopsAtTheFirstTaskThatMayNotBeCancelled)
{
    Unit* unit = addUnit(20, 20);
    settle(unit);
    unit->addTask(task(unit, "X"));
    frames(1, 0.1f);
    unit->addTask(task(unit, "A"));
    unit->addTask(task(unit, "B", false));
    unit->addTask(task(unit, "C"));
    log.clear();

    unit->cancelTasks();
    EXPECT_EQ((Log{"C:cancelled", "C:deleted"}), log);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), names(unit));
    ASSERT_TRUE(unit->getActiveTask());
    EXPECT_EQ("X", static_cast<ScriptTask*>(unit->getActiveTask())->name);
}

TEST_F(TaskQueueTest, CancelTakesTheActiveTaskOnceTheQueueIsEmpty)
{
    struct Case {
        const char* name;
        bool activeCancelable;
        bool activeRemains;
    };
    const Case cases[] = {{"cancelable", true, false}, {"not cancelable", false, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Unit* unit = addUnit(20, 20);
        settle(unit);
        unit->addTask(task(unit, "X", c.activeCancelable));
        frames(1, 0.1f);
        unit->addTask(task(unit, "A"));
        unit->addTask(task(unit, "B"));
        log.clear();
        unit->cancelTasks();
        EXPECT_TRUE(unit->getTasks().empty());
        EXPECT_EQ(c.activeRemains, unit->getActiveTask() != nullptr);
        Log expected{"B:cancelled", "B:deleted", "A:cancelled", "A:deleted"};
        if (!c.activeRemains) {
            expected.push_back("X:cancelled");
            expected.push_back("X:deleted");
        }
        EXPECT_EQ(expected, log);
        map->enqueueForDeletion(unit);
        frames(1, 0.0f);
    }
}

TEST_F(TaskQueueTest, DestroyedUnitCancelsQueuedTasksLastFirstThenTheActiveOne)
{
    Unit* unit = addUnit(20, 20);
    settle(unit);
    unit->addTask(task(unit, "X", false));
    frames(1, 0.1f);
    unit->addTask(task(unit, "A", false));
    unit->addTask(task(unit, "B"));
    log.clear();
    map->enqueueForDeletion(unit);
    frames(1, 0.0f);
    EXPECT_EQ((Log{"X:update(0)", "B:cancelled", "B:deleted", "A:cancelled", "A:deleted", "X:cancelled", "X:deleted"}),
              log);
}

class CountingJob : public ScriptJob {
public:
    void onUnitAssigned(Unit* unit) override
    {
        ScriptJob::onUnitAssigned(unit);
        ++assigned;
    }
    void onUnitDeassigned(Unit*) override { ++deassigned; }
    int assigned = 0;
    int deassigned = 0;
};

TEST_F(TaskQueueTest, DeletedWorkHouseTakesTheJobTransactionAndDependentTasks)
{
    game::eco::Resource wood('w', "wood", 1, 1.0f, 1.0f, 1.0f);
    maptest::TestBuildingClass& mill = makeClass("test_mill", 2, 2, 0, false, true);
    CountingJob* job = new CountingJob();
    mill.add(job);
    mill.addResourceSlot(ResourceSlotClass(20.0f, &wood, ResourceSlot_Output));
    maptest::TestBuilding* building = place(mill, 24, 20);
    ASSERT_TRUE(building);
    building->getResourceSlots()[0]->getStock()->setAmount(10.0f);

    Unit* unit = addUnit(20, 20);
    unit->setWorkHouse(building);
    unit->setUnitClass(job);
    settle(unit);
    ASSERT_TRUE(building->getResourceSlots()[0]->bookPickUp(unit, 4.0f));
    ScriptTask* independent = task(unit, "A");
    ScriptTask* dependent = task(unit, "B");
    dependent->dependency = building;
    unit->addTask(independent);
    unit->addTask(dependent);
    log.clear();

    map->enqueueForDeletion(building);
    EXPECT_EQ(nullptr, unit->getWorkHouse());
    EXPECT_EQ(nullptr, unit->getUnitClass());
    EXPECT_EQ(nullptr, unit->getTransaction());
    // The job ends without the hand-over calls, and stops listening.
    EXPECT_EQ(0, job->deassigned);
    EXPECT_FALSE(unit->hasListener(job));
    // B went with the building; the job's end cancelled what was left.
    EXPECT_EQ((Log{"B:cancelled", "B:deleted", "A:cancelled", "A:deleted"}), log);
    frames(1, 0.0f);
}

TEST_F(TaskQueueTest, ChangingTheJobTellsTheOldAndNewJobAndTheListeners)
{
    class ClassLog : public UnitListener {
    public:
        void onUnitClassChanged(Unit*, UnitClass* o, UnitClass* n) override { changes.push_back({o, n}); }
        std::vector<std::pair<UnitClass*, UnitClass*>> changes;
    } classLog;
    CountingJob first;
    CountingJob second;
    Unit* unit = addUnit(20, 20);
    unit->addListener(&classLog);
    unit->setUnitClass(&first);
    EXPECT_EQ(Unit_Idle, unit->getState());
    unit->setUnitClass(&first);
    unit->setUnitClass(&second);
    EXPECT_EQ(1, first.assigned);
    EXPECT_EQ(1, first.deassigned);
    EXPECT_EQ(1, second.assigned);
    EXPECT_FALSE(unit->hasListener(&first));
    EXPECT_TRUE(unit->hasListener(&second));
    ASSERT_EQ(2u, classLog.changes.size());
    EXPECT_EQ(&first, classLog.changes[1].first);
    EXPECT_EQ(&second, classLog.changes[1].second);
    unit->setUnitClass(nullptr);
    unit->removeListener(&classLog);
}

TEST_F(TaskQueueTest, SkinChangeTellsTheOldAndNewSkinAndLeavesOtherUnitsAlone)
{
    class SkinLog : public UnitListener {
    public:
        void onUnitSkinChanged(Unit*, std::string const& o, std::string const& n) override
        {
            changes.push_back({o, n});
        }
        std::vector<std::pair<std::string, std::string>> changes;
    } skinLog;
    Unit* unit = addUnit(20, 20);
    Unit* other = addUnit(22, 20);
    // A unit without listeners answers none and ignores removing one.
    EXPECT_EQ(0u, other->getListenerCount());
    EXPECT_TRUE(other->getListeners().empty());
    other->removeListener(&skinLog);
    EXPECT_FALSE(other->hasListener(&skinLog));
    {
        std::string plain = "plain";
        unit->setSkin(plain);
        other->setSkin(plain);
        plain = "changed";
    }
    unit->addListener(&skinLog);
    unit->setSkin("plain");
    unit->changeSkin("winter", 2.0f);
    EXPECT_EQ(Unit_ChangingClothes, unit->getState());
    ASSERT_EQ(1u, skinLog.changes.size());
    EXPECT_EQ("plain", skinLog.changes[0].first);
    EXPECT_EQ("winter", skinLog.changes[0].second);
    EXPECT_EQ("winter", unit->getSkin());
    EXPECT_EQ("plain", other->getSkin());
    EXPECT_EQ("unit", other->getObjectTypeId());
    unit->removeListener(&skinLog);
    EXPECT_EQ(0u, unit->getListenerCount());
}

}  // namespace
}  // namespace unittest
