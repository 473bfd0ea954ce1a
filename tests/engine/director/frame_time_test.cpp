/*
 * Checks how the director turns clock readings into the time step of a frame, and what still runs
 * while it is paused or stopped. A fake clock is moved by a chosen amount before each frame, which
 * makes jumps, backward steps and failed reads repeatable. Small counting objects show whether
 * updates and queued tasks ran, separately from whether frames were drawn.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::EngineTest;

namespace {

class Counter : public CCObject {
public:
    int updates = 0;
    void update(ccTime) override { ++updates; }
};

class CountingTask : public CCSelector {
public:
    // The count lives outside the task, so it can be read after the task has been released.
    explicit CountingTask(int* runs) : m_runs(runs) {}
    void run() override { ++*m_runs; }

private:
    int* m_runs;
};

class FrameTimeTest : public EngineTest {};

struct ClockCase {
    const char* name;
    double step;     // clock movement before the frame
    bool failing;    // the clock read fails
    float expected;  // dt of the frame
};

// Adds the parameter to the shared fixture, so the plain TEST_F cases can do without one.
class FrameTime : public FrameTimeTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(FrameTime, IsCappedAndNeverNegative)
{
    const ClockCase c = GetParam();
    // Gives the director a good reading to measure from; the frame after it is the one under test.
    frame(1 / 60.0);
    clock->setFailing(c.failing);
    frame(c.step);
    EXPECT_NEAR(c.expected, director->getDeltaTime(), 1e-6);
}

// A step of 5.0 is cut to 0.1 and one of -2.0 is raised to 0, while 0.099 passes unchanged. The
// case names become part of the test names, so they must not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Clock, FrameTime,
    ::testing::Values(ClockCase{"Normal", 1 / 60.0, false, 1 / 60.f}, ClockCase{"JustUnderCap", 0.099, false, 0.099f},
                      ClockCase{"AtCap", 0.1, false, 0.1f}, ClockCase{"FiveSecondJump", 5.0, false, 0.1f},
                      ClockCase{"Backwards", -2.0, false, 0.f}, ClockCase{"SameInstant", 0.0, false, 0.f},
                      ClockCase{"FailedRead", 0.05, true, 0.f}),
    [](const ::testing::TestParamInfo<ClockCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(FrameTimeTest, FailedReadKeepsTheLastFrameTime)
{
    frame(0.02);
    clock->setFailing(true);
    // The clock moves on although the read fails. The frame gets 0, and its 0.03 s is added to the
    // next good frame: 0.03 + 0.02 = 0.05.
    frame(0.03);
    EXPECT_EQ(0.f, director->getDeltaTime());
    clock->setFailing(false);
    frame(0.02);
    EXPECT_NEAR(0.05f, director->getDeltaTime(), 1e-6) << "measured from the last good read";
}

TEST_F(FrameTimeTest, PausedDirectorDrawsSlowlyWithoutTicksOrTasks)
{
    Counter* c = new Counter();
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(c, 0, false);
    int runs = 0;
    EXPECT_DOUBLE_EQ(1 / 60.0, director->getAnimationInterval());
    director->pause();
    // Were the interval saved again here, 0.25 would overwrite 1/60 and resume would restore the
    // slow rate.
    director->pause();  // no-op: the saved interval stays 1/60
    EXPECT_TRUE(director->isPaused());
    EXPECT_DOUBLE_EQ(0.25, director->getAnimationInterval());
    CountingTask* task = new CountingTask(&runs);
    director->queueSelector(task);
    task->release();
    const unsigned int framesBefore = director->getTotalFrames();
    frames(8, 0.25);
    EXPECT_EQ(framesBefore + 8, director->getTotalFrames()) << "frames are still drawn";
    EXPECT_EQ(0, c->updates);
    // The task is held back, not dropped; it runs in the first frame after resume.
    EXPECT_EQ(0, runs);

    clock->advance(10.0);  // time spent paused never reaches a frame
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_DOUBLE_EQ(1 / 60.0, director->getAnimationInterval());
    EXPECT_EQ(0.f, director->getDeltaTime());
    // No time has passed since resume, yet the held task and one update run, with a step of 0.
    frame(0);
    EXPECT_EQ(0.f, director->getDeltaTime());
    EXPECT_EQ(1, runs);
    EXPECT_EQ(1, c->updates);
    frame(1 / 60.0);
    EXPECT_NEAR(1 / 60.f, director->getDeltaTime(), 1e-6);
    director->resume();  // no-op
    EXPECT_DOUBLE_EQ(1 / 60.0, director->getAnimationInterval());
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(c);
    c->release();
}

TEST_F(FrameTimeTest, StoppedAnimationDrawsNothingAndRestartsTheClock)
{
    Counter* c = new Counter();
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(c, 0, false);
    director->stopAnimation();
    const unsigned int framesBefore = director->getTotalFrames();
    frames(5, 1.0);
    EXPECT_EQ(framesBefore, director->getTotalFrames());
    EXPECT_EQ(0, c->updates);
    director->startAnimation();
    frame(0.01);
    // The 5 s that went by while stopped are discarded. Counted in, they would have shown up as
    // the cap of 0.1.
    EXPECT_NEAR(0.01f, director->getDeltaTime(), 1e-6);
    EXPECT_EQ(1, c->updates);
    director->setAnimationInterval(1 / 30.0);
    EXPECT_DOUBLE_EQ(1 / 30.0, director->getAnimationInterval());
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(c);
    c->release();
}

TEST_F(FrameTimeTest, EveryFrameDrainsTheAutoreleasePool)
{
    bool died = false;
    class Mortal : public CCObject {
    public:
        explicit Mortal(bool* d) : m_d(d) {}
        ~Mortal() override { *m_d = true; }
        bool* m_d;
    };
    (new Mortal(&died))->autorelease();
    // Nothing pops the pool here; the end of the frame has to do it.
    frame(0.01);
    EXPECT_TRUE(died);
}

}  // namespace
