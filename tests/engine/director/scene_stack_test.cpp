/*
 * Checks when the director switches scenes and which lifecycle calls the old and new scene
 * receive, for replace, push, pop and end, with and without a fade. Each LoggingScene writes its
 * name and the hook into a shared log, and tests clear that log between phases to compare one
 * phase at a time. A switch is only requested by the director call and takes effect in a later
 * frame, so a frame has to run before the log is checked.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// The scene hooks use this without a null check, so SetUp sets it before the first scene is made.
// TearDown clears it after resetEngine, so hooks that fire during the reset still have a list.
std::vector<std::string>* g_log = nullptr;

class LoggingScene : public CCScene {
public:
    // Calls init itself because these scenes are made with new and not through CCScene::node.
    explicit LoggingScene(std::string name) : m_name(std::move(name)) { init(); }
    // The returned scene belongs to the autorelease pool, so it has to reach the director before a
    // frame drains that pool.
    static LoggingScene* make(const std::string& name)
    {
        LoggingScene* s = new LoggingScene(name);
        s->autorelease();
        return s;
    }
    void onEnter() override
    {
        g_log->push_back(m_name + ".onEnter");
        // Each hook logs first and then calls the base, so the log shows the order in which hooks
        // begin.
        CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        g_log->push_back(m_name + ".enterDone");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExit() override
    {
        g_log->push_back(m_name + ".onExit");
        CCScene::onExit();
    }
    void cleanup() override
    {
        g_log->push_back(m_name + ".cleanup");
        CCScene::cleanup();
    }

private:
    std::string m_name;
};

using Log = std::vector<std::string>;

class SceneStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngine();
        g_log = &log;
        clock = std::make_unique<testsupport::FakeClock>();
        director = testsupport::startDirector();
        a = LoggingScene::make("A");
        // Only queues the scene; the frame on the next line makes it the running one.
        director->runWithScene(a);
        frame(0);
        EXPECT_EQ((Log{"A.onEnter", "A.enterDone"}), log);
        // Tests start with A already running and an empty log.
        log.clear();
    }
    void TearDown() override
    {
        testsupport::resetEngine();
        clock.reset();
        g_log = nullptr;
    }
    void frame(double dt) { testsupport::runFrame(*clock, dt); }
    // Runs frames until the running scene is not a transition any more.
    int finishTransition()
    {
        int n = 0;
        // The limit of 100 frames, 10 s of fake time, makes a transition that never ends fail the
        // checks after it instead of hanging the run.
        while (dynamic_cast<CCTransitionScene*>(director->getRunningScene()) && n < 100) {
            frame(0.1);
            ++n;
        }
        return n;
    }

    Log log;
    std::unique_ptr<testsupport::FakeClock> clock;
    CCDirector* director = nullptr;
    // Not owned: the pointer is valid while the director still holds the scene.
    LoggingScene* a = nullptr;
};

// One way of switching from A to B. The three logs are separate phases, since the test clears the
// log after each comparison.
struct StackCase {
    const char* name;
    bool push;     // push instead of replace
    bool fade;     // through a 1 s fade
    Log atStart;   // in the frame the switch is made
    Log atEnd;     // when the new scene is the running one
    Log afterPop;  // popping the new scene (push only)
};

class SceneSwitch : public SceneStackTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(SceneSwitch, FollowsTheEngineLifecycle)
{
    const StackCase c = GetParam();
    LoggingScene* b = LoggingScene::make("B");
    // The two branches are of unrelated scene classes, so one needs the cast to their common base
    // for the expression to compile.
    CCScene* target = c.fade ? static_cast<CCScene*>(CCTransitionFade::transitionWithDuration(1.0f, b)) : b;
    if (c.push) {
        director->pushScene(target);
    } else {
        director->replaceScene(target);
    }
    EXPECT_EQ(a, director->getRunningScene()) << "the switch waits for the frame";
    frame(0.25);
    EXPECT_EQ(c.atStart, log);
    log.clear();
    // Returns at once when no fade is used, which is why atEnd is empty in those cases.
    finishTransition();
    EXPECT_EQ(b, director->getRunningScene());
    EXPECT_EQ(c.atEnd, log);
    // A push keeps A below B, giving 2; a replace leaves B alone on the stack.
    EXPECT_EQ(c.push ? 2u : 1u, director->getScenesStackCount());
    log.clear();
    if (c.push) {
        director->popScene();
        frame(0.25);
        EXPECT_EQ(a, director->getRunningScene());
        EXPECT_EQ(c.afterPop, log);
        EXPECT_EQ(1u, director->getScenesStackCount());
    }
}

// A replaced scene gets onExit and cleanup, a pushed-over one only onExit, because it will enter
// again after a pop. With a fade B enters at the start while A is still live. A's exit and B's
// enterDone move to the end, and for a replace A's cleanup comes last.
INSTANTIATE_TEST_SUITE_P(
    Stack, SceneSwitch,
    ::testing::Values(StackCase{"Replace", false, false, {"A.onExit", "A.cleanup", "B.onEnter", "B.enterDone"}, {}, {}},
                      StackCase{"Push",
                                true,
                                false,
                                {"A.onExit", "B.onEnter", "B.enterDone"},
                                {},
                                {"B.onExit", "B.cleanup", "A.onEnter", "A.enterDone"}},
                      StackCase{
                          "ReplaceWithFade", false, true, {"B.onEnter"}, {"A.onExit", "B.enterDone", "A.cleanup"}, {}},
                      StackCase{"PushWithFade",
                                true,
                                true,
                                {"B.onEnter"},
                                {"A.onExit", "B.enterDone"},
                                {"B.onExit", "B.cleanup", "A.onEnter", "A.enterDone"}}),
    [](const ::testing::TestParamInfo<StackCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SceneStackTest, FadeTimingSwapsHalfWayAndEndsAfterItsDuration)
{
    LoggingScene* b = LoggingScene::make("B");
    auto* fade = CCTransitionFade::transitionWithDuration(1.0f, b);
    director->replaceScene(fade);
    // One sixteenth is exact in binary, so the steps add up without rounding: 8 make 0.5 and 16
    // make 1.0.
    const double step = 0.0625;
    frame(step);  // the transition enters
    ASSERT_EQ(fade, director->getRunningScene());
    EXPECT_FALSE(CCTouchDispatcher::sharedDispatcher()->isDispatchEvents()) << "no touches during a transition";
    EXPECT_FALSE(b->getIsVisible());
    frame(step);  // first step: t = 0
    // Brings the fade to 7 x 0.0625 = 0.4375 s, the last step before the half.
    for (int i = 0; i < 7; ++i) frame(step);
    EXPECT_TRUE(a->getIsVisible());
    EXPECT_FALSE(b->getIsVisible());
    frame(step);  // 0.5 s: the scenes swap under the colour
    EXPECT_TRUE(b->getIsVisible());
    EXPECT_FALSE(a->getIsVisible());
    // Now at 15 x 0.0625 = 0.9375 s, so the fade must still be the running scene.
    for (int i = 0; i < 7; ++i) frame(step);
    EXPECT_EQ(fade, director->getRunningScene());
    frame(step);  // 1.0 s: finished, and replaced in the same frame (after the tick)
    EXPECT_EQ(b, director->getRunningScene());
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->isDispatchEvents());
}

TEST_F(SceneStackTest, PoppingTheLastSceneEndsTheDirector)
{
    director->popScene();
    frame(0.25);
    EXPECT_EQ(nullptr, director->getRunningScene());
    EXPECT_TRUE(director->isEnded());
    EXPECT_FALSE(director->isAnimating());
    // No scene is left to return to, so A is exited and cleaned up in the frame that ends the
    // director.
    EXPECT_EQ((Log{"A.onExit", "A.cleanup"}), log);
}

TEST_F(SceneStackTest, EndExitsAndCleansUpTheRunningScene)
{
    LoggingScene* b = LoggingScene::make("B");
    director->pushScene(b);
    // Makes the push take effect; its entries are then cleared so that only the effects of end are
    // compared.
    frame(0.25);
    log.clear();
    director->end();
    EXPECT_EQ(b, director->getRunningScene()) << "ends in the next loop";
    frame(0.25);
    // A was already exited by the push and logs nothing more, although the stack is emptied.
    EXPECT_EQ((Log{"B.onExit", "B.cleanup"}), log);
    EXPECT_EQ(0u, director->getScenesStackCount());
    EXPECT_TRUE(director->isEnded());
}

TEST_F(SceneStackTest, SceneSwitchComesAfterTheTick)
{
    class SwitchOnTick : public CCObject {
    public:
        // Taken once: update sets it back to null, so later ticks do not request the switch again.
        CCScene* next = nullptr;
        void update(ccTime) override
        {
            if (next) {
                g_log->push_back("tick");
                CCDirector::sharedDirector()->replaceScene(next);
                next = nullptr;
            }
        }
    };
    SwitchOnTick* s = new SwitchOnTick();
    s->next = LoggingScene::make("B");
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(s, 0, false);
    frame(0.25);
    // The request made during the tick is carried out in the same frame, but not until the update
    // has returned.
    EXPECT_EQ((Log{"tick", "A.onExit", "A.cleanup", "B.onEnter", "B.enterDone"}), log);
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(s);
    s->release();
}

}  // namespace
