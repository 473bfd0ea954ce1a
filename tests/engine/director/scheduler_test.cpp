/*
 * Checks when the scheduler calls update methods and timed selectors, with what time step, and how
 * it holds its targets. Target records the steps it receives and can run a callback from inside a
 * call, which lets tests change the schedule in the middle of a tick. Most tests call tick
 * directly with a chosen step; the time scale test goes through director frames so that actions
 * are covered too. Being scheduled adds references to a target, so several tests also check retain
 * counts.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

class Target : public CCObject {
public:
    explicit Target(std::vector<std::string>* log = nullptr, std::string name = "") : m_log(log), m_name(name) {}
    ~Target() override
    {
        // Lets a test see the deletion through a flag of its own, as the object can no longer be
        // asked.
        if (died) *died = true;
    }
    bool* died = nullptr;
    // An outside counter, for tests where the target may be deleted before the result is read.
    int* calls = nullptr;
    // Steps received by the selector; updates holds those received by the per-frame update.
    std::vector<float> fired;
    std::vector<float> updates;
    // Shared by tick and update. It runs last, after the call has been recorded, so it may
    // unschedule its own target and the record is still complete.
    std::function<void()> onTick;

    void tick(ccTime dt)
    {
        fired.push_back(dt);
        if (calls) ++*calls;
        if (m_log) m_log->push_back(m_name + ".tick");
        if (onTick) onTick();
    }
    void update(ccTime dt) override
    {
        updates.push_back(dt);
        if (m_log) m_log->push_back(m_name + ".update");
        if (onTick) onTick();
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngine(); }
    void TearDown() override { testsupport::resetEngine(); }
    CCScheduler* sched() { return CCScheduler::sharedScheduler(); }
};

struct IntervalCase {
    float dt;
    std::vector<float> fireTimes;  // counted time since the first tick
};

class IntervalSelector : public SchedulerTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalSelector, FiresAtMostOncePerTickWithoutCatchUp)
{
    const IntervalCase c = GetParam();
    Target* t = new Target();
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 0.6f, false);
    std::vector<float> times;
    size_t seen = 0;
    // For an interval above 0 the first tick only starts the timer, so its step is not counted.
    sched()->tick(c.dt);  // starts the timer's clock
    float counted = 0;
    // Repeated float additions may end slightly below 3.0; the margin prevents an extra tick in
    // that case.
    while (counted < 3.0f - 1e-4f) {
        sched()->tick(c.dt);
        counted += c.dt;
        ASSERT_LE(t->fired.size(), seen + 1) << "more than one call in one tick";
        if (t->fired.size() > seen) {
            times.push_back(counted);
            seen = t->fired.size();
        }
    }
    // Stops here on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(c.fireTimes.size(), times.size());
    float last = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(c.fireTimes[i], times[i], 1e-4) << "call " << i;
        // With steps of 0.25 the first call comes at 0.75 and receives 0.75, not the interval of
        // 0.6.
        EXPECT_NEAR(times[i] - last, t->fired[i], 1e-4) << "the call gets the time since the last one";
        last = times[i];
    }
    t->release();
}

// Time beyond the interval is dropped at each call. With 0.25 the second call comes at 1.5;
// carrying over the extra 0.15 would have made it 1.25. A step of 1.5 spans two intervals but
// still gives one call.
INSTANTIATE_TEST_SUITE_P(Ticks, IntervalSelector,
                         ::testing::Values(IntervalCase{0.2f, {0.6f, 1.2f, 1.8f, 2.4f, 3.0f}},
                                           IntervalCase{0.3f, {0.6f, 1.2f, 1.8f, 2.4f, 3.0f}},
                                           IntervalCase{0.25f, {0.75f, 1.5f, 2.25f, 3.0f}},
                                           IntervalCase{1.5f, {1.5f, 3.0f}}));

TEST_F(SchedulerTest, UpdatesRunByPriorityThenSelectors)
{
    std::vector<std::string> log;
    Target a(&log, "p1"), b(&log, "m1"), c(&log, "z1"), d(&log, "z2"), s(&log, "sel");
    for (Target* t : {&a, &b, &c, &d, &s}) t->retain();  // stack objects: keep the count above 0
    // Scheduled first, yet expected last: selectors run after the updates whatever the order of
    // scheduling.
    sched()->scheduleSelector(schedule_selector(Target::tick), &s, 0, false);
    sched()->scheduleUpdateForTarget(&a, 1, false);
    sched()->scheduleUpdateForTarget(&b, -1, false);
    sched()->scheduleUpdateForTarget(&c, 0, false);
    // Same priority as c, so the order of scheduling decides and z1 runs before z2.
    sched()->scheduleUpdateForTarget(&d, 0, false);
    sched()->tick(0.1f);
    EXPECT_EQ((std::vector<std::string>{"m1.update", "z1.update", "z2.update", "p1.update", "sel.tick"}), log);
    // The targets live on the stack, so the scheduler must let go of them before the test returns.
    sched()->unscheduleAllSelectors();
}

TEST_F(SchedulerTest, TimeScaleMultipliesTheDtOfUpdatesAndActions)
{
    testsupport::FakeClock clock;
    CCDirector* director = testsupport::startDirector();
    director->runWithScene(CCScene::node());
    // Makes the scene the running one and gives the clock a first reading, so the next frame
    // measures exactly 0.05.
    testsupport::runFrame(clock, 0);
    Target* t = new Target();
    sched()->scheduleUpdateForTarget(t, 0, false);
    CCNode* n = CCNode::node();
    director->getRunningScene()->addChild(n);
    n->runAction(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0)));
    testsupport::runFrame(clock, 0.05);
    sched()->setTimeScale(2.0f);
    testsupport::runFrame(clock, 0.05);
    testsupport::runFrame(clock, 0.05);
    ASSERT_EQ(3u, t->updates.size());
    EXPECT_NEAR(0.05f, t->updates[0], 1e-6);
    EXPECT_NEAR(0.1f, t->updates[1], 1e-6);
    EXPECT_NEAR(0.1f, t->updates[2], 1e-6);
    // The first frame only starts the action, so its 0.05 s does not move the node. The next two
    // add 0.2 s of a 1 s move over 100 points, which gives 20.
    EXPECT_NEAR(20.f, n->getPosition().x, 1e-3) << "two scaled frames of 0.1 s";
    sched()->unscheduleUpdateForTarget(t);
    t->release();
}

TEST_F(SchedulerTest, PausedTargetsGetNothingUntilResumed)
{
    Target* t = new Target();
    // The last argument schedules the target as paused; the update and the selector both stay
    // silent until resumeTarget.
    sched()->scheduleUpdateForTarget(t, 0, true);
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 0, true);
    sched()->tick(0.1f);
    EXPECT_TRUE(t->updates.empty());
    EXPECT_TRUE(t->fired.empty());
    sched()->resumeTarget(t);
    sched()->tick(0.1f);
    EXPECT_EQ(1u, t->updates.size());
    EXPECT_EQ(1u, t->fired.size());
    sched()->pauseTarget(t);
    sched()->tick(0.1f);
    EXPECT_EQ(1u, t->updates.size());
    sched()->unscheduleAllSelectorsForTarget(t);
    t->release();
}

TEST_F(SchedulerTest, TargetsAreRetainedWhileScheduled)
{
    Target* t = new Target();
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 1, false);
    sched()->scheduleUpdateForTarget(t, 0, false);
    // One reference from new, one for the selector and one for the update. Each unscheduling below
    // gives its own back.
    EXPECT_EQ(3u, t->retainCount());
    sched()->unscheduleSelector(schedule_selector(Target::tick), t);
    sched()->unscheduleUpdateForTarget(t);
    EXPECT_EQ(1u, t->retainCount());
    t->release();
}

TEST_F(SchedulerTest, OneShotUnschedulingItselfRunsOnceAndSurvivesItsLastReference)
{
    bool died = false;
    int calls = 0;
    Target* t = new Target();
    t->died = &died;
    t->calls = &calls;
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 0, false);
    // Unschedules from inside its own call, when the scheduler holds the last reference. The
    // target must not be deleted until that call has returned.
    t->onTick = [t, this] {
        sched()->unscheduleSelector(schedule_selector(Target::tick), t);
        EXPECT_FALSE(sched()->isScheduled(schedule_selector(Target::tick), t));
    };
    t->release();  // the scheduler holds the only reference now
    // An interval of 0 fires on the very first tick, unlike a longer one.
    sched()->tick(0.1f);
    // Read from the local counter, as the target itself is gone by now.
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(died) << "released once the tick is over";
    sched()->tick(0.1f);
    EXPECT_EQ(1, calls);
}

TEST_F(SchedulerTest, UnschedulingOthersInsideACallbackIsSafe)
{
    std::vector<std::string> log;
    Target* first = new Target(&log, "first");
    Target* second = new Target(&log, "second");
    Target* late = new Target(&log, "late");
    sched()->scheduleUpdateForTarget(first, 0, false);
    sched()->scheduleUpdateForTarget(second, 0, false);
    // Gives the second target an update and a selector, so dropping it has to silence both within
    // the same tick.
    sched()->scheduleSelector(schedule_selector(Target::tick), second, 0, false);
    bool once = true;
    first->onTick = [&] {
        // The first target is updated again in the next tick, and the changes must be made only
        // once.
        if (!once) return;
        once = false;
        // Drops the other target (its last reference is the scheduler's) and adds a new one.
        sched()->unscheduleAllSelectorsForTarget(second);
        // A priority of -5 places it ahead of the running target, but it was added during the tick
        // and so waits for the next one.
        sched()->scheduleUpdateForTarget(late, -5, false);
    };
    second->release();
    sched()->tick(0.1f);
    EXPECT_EQ((std::vector<std::string>{"first.update"}), log) << "removed and added targets wait";
    log.clear();
    sched()->tick(0.1f);
    EXPECT_EQ((std::vector<std::string>{"late.update", "first.update"}), log);
    sched()->unscheduleAllSelectors();
    first->release();
    late->release();
}

TEST_F(SchedulerTest, UnscheduleAllFromInsideACallback)
{
    Target* a = new Target();
    Target* b = new Target();
    sched()->scheduleUpdateForTarget(a, 0, false);
    sched()->scheduleSelector(schedule_selector(Target::tick), b, 0, false);
    // The updates run before the selectors, so b is removed before its turn comes and never fires.
    a->onTick = [this] { sched()->unscheduleAllSelectors(); };
    sched()->tick(0.1f);
    sched()->tick(0.1f);
    EXPECT_EQ(1u, a->updates.size());
    EXPECT_TRUE(b->fired.empty());
    // Only the reference from new is left, so the scheduler gave up its own even though the
    // request came during a tick.
    EXPECT_EQ(1u, a->retainCount());
    EXPECT_EQ(1u, b->retainCount());
    a->release();
    b->release();
}

TEST_F(SchedulerTest, ReschedulingChangesTheInterval)
{
    Target* t = new Target();
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 10, false);
    // Scheduling the same selector again replaces the interval instead of adding a second timer.
    // The first tick starts the clock and the next two add up to 0.5, giving one call; with 10
    // there would be none.
    sched()->scheduleSelector(schedule_selector(Target::tick), t, 0.5f, false);
    sched()->tick(0.25f);
    sched()->tick(0.25f);
    sched()->tick(0.25f);
    EXPECT_EQ(1u, t->fired.size());
    sched()->unscheduleAllSelectors();
    t->release();
}

}  // namespace
