// The modal stack: z-orders, covering and uncovering, closing from the middle, the pending
// queue, exclusive pushes and the change hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "game/scenes/uistack.h"

using namespace cocos2d;
using game::scenes::UiStack;
using game::scenes::UiState;

namespace {

// States and stack write to the same log, so one comparison covers the order of the calls across
// all of them.
typedef std::vector<std::string> Log;

class RecState : public UiState {
public:
    // The state is autoreleased, so a caller that neither adds it to a parent nor retains it must
    // not keep it past the current frame. The log is set only after init(), so no hook may run
    // before that.
    static RecState* make(Log* log, const std::string& name, bool covers = true, bool replaceable = false)
    {
        auto* s = new RecState();
        s->init();
        s->autorelease();
        s->log = log;
        s->name = name;
        s->replaceable = replaceable;
        s->setCoversLowerStates(covers);
        return s;
    }
    bool isReplaceable() override { return replaceable; }
    void onPushed() override { log->push_back("pushed:" + name); }
    void onRemoved() override
    {
        log->push_back("removed:" + name);
        UiState::onRemoved();
    }
    void onCovered() override
    {
        log->push_back("covered:" + name);
        UiState::onCovered();
    }
    void onUncovered() override
    {
        log->push_back("uncovered:" + name);
        UiState::onUncovered();
    }
    Log* log = nullptr;
    std::string name;
    bool replaceable = false;
};

// Records the change hook in the log of the states, which shows whether it runs before or after
// their own hooks.
class RecStack : public UiStack {
public:
    static RecStack* make(Log* log)
    {
        auto* s = new RecStack();
        s->init();
        s->autorelease();
        s->log = log;
        return s;
    }
    void onUiStackChanged() override { log->push_back("changed"); }
    Log* log = nullptr;
};

class UiStackTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        stack = RecStack::make(&log);
        scene->addChild(stack);
    }
    RecState* state(const std::string& name, bool covers = true) { return RecState::make(&log, name, covers); }
    // The log since the last call.
    Log take()
    {
        Log out;
        // The swap empties the member in place, so the pointers that states and stack hold to it
        // stay valid.
        out.swap(log);
        return out;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // The cast holds because the tests push nothing but RecState objects.
        for (UiState* s : stack->getUiStates()) out.push_back(static_cast<RecState*>(s)->name);
        return out;
    }

    Log log;
    RecStack* stack = nullptr;
};

TEST_F(UiStackTest, PushesGetZOrdersAHundredApartAndAPopFreesTheTopLevel)
{
    RecState* a = state("a");
    RecState* b = state("b");
    RecState* c = state("c");
    stack->pushUiState(a);
    stack->pushUiState(b);
    stack->pushUiState(c);
    // The z-order is a hundred times the position counted from one, so the third state gets 300.
    EXPECT_EQ(100, a->getZOrder());
    EXPECT_EQ(200, b->getZOrder());
    EXPECT_EQ(300, c->getZOrder());
    EXPECT_EQ(stack, c->getParent());
    EXPECT_FALSE(b->isTopUiState());
    EXPECT_TRUE(c->isTopUiState());
    // The state can still be asked for its parent after closing, because no frame has run yet to
    // drain the autorelease pool.
    c->close();
    EXPECT_EQ(nullptr, c->getParent());
    EXPECT_EQ(2u, stack->getChildrenCount());
    RecState* d = state("d");
    stack->pushUiState(d);
    // Two states remain after the pop, so the next is the third again and gets 300, not 400: the
    // z-order follows the depth and not the number of pushes.
    EXPECT_EQ(300, d->getZOrder());
    EXPECT_TRUE(RecState::make(&log, "loose")->isTopUiState()) << "a state without a stack";
}

TEST_F(UiStackTest, ACoveringPushCoversEachUncoveredStateOnceAndClosingUncoversOnlyTheNewTop)
{
    RecState* a = state("a");
    RecState* b = state("b", false);
    stack->pushUiState(a);
    stack->pushUiState(b);
    EXPECT_EQ((Log{"pushed:a", "changed", "pushed:b", "changed"}), take()) << "a prompt covers nothing";
    RecState* c = state("c");
    stack->pushUiState(c);
    // One covering push covers both states below, bottom first, and before its own pushed hook.
    // The state a was still uncovered because b, pushed over it, covers nothing.
    EXPECT_EQ((Log{"covered:a", "covered:b", "pushed:c", "changed"}), take());
    advance(0.5);
    // Half a second is enough for the covering animation to end at half size; the tolerance allows
    // for its float steps.
    EXPECT_NEAR(0.5f, a->getScale(), 1e-4);
    EXPECT_TRUE(a->isCovered());
    RecState* d = state("d");
    stack->pushUiState(d);
    EXPECT_EQ((Log{"covered:c", "pushed:d", "changed"}), take()) << "covered states are not animated again";

    d->close();
    EXPECT_EQ((Log{"removed:d", "uncovered:c", "changed"}), take());
    EXPECT_FALSE(c->isCovered());
    // Closing d brings only c back, so b stays covered beneath it.
    EXPECT_TRUE(b->isCovered());
    c->close();
    EXPECT_EQ((Log{"removed:c", "uncovered:b", "changed"}), take());
    EXPECT_TRUE(a->isCovered()) << "only the new top is uncovered";
    advance(0.5);
    EXPECT_NEAR(1.0f, b->getScale(), 1e-4);
    // Although b covers nothing itself, a keeps its covered flag and half size below it, because
    // closing c uncovers just the state that becomes the top.
    EXPECT_NEAR(0.5f, a->getScale(), 1e-4);
}

TEST_F(UiStackTest, ClosingAMiddleStateRemovesItAndThoseAboveBottomFirst)
{
    RecState* a = state("a");
    RecState* b = state("b");
    stack->pushUiState(a);
    stack->pushUiState(b);
    stack->pushUiState(state("c"));
    stack->pushUiState(state("d", false));
    take();
    // Closing the second of four states takes the two above along. The one left is uncovered once,
    // and the change hook runs once for the whole removal, not once per state.
    b->close();
    EXPECT_EQ((Log{"removed:b", "removed:c", "removed:d", "uncovered:a", "changed"}), take());
    EXPECT_EQ((std::vector<std::string>{"a"}), names());
    EXPECT_EQ(1u, stack->getChildrenCount());
    // A state that is not active removes nothing.
    stack->popUiState(RecState::make(&log, "stranger"));
    // The change hook runs even though nothing was removed.
    EXPECT_EQ((Log{"changed"}), take());
    EXPECT_EQ((std::vector<std::string>{"a"}), names());
}

TEST_F(UiStackTest, QueuedStatesWaitForTheEmptyStackOldestFirstOnePerEmptying)
{
    RecState* first = state("first");
    stack->queueUiState(first);
    EXPECT_EQ((std::vector<std::string>{"first"}), names()) << "an empty stack pushes at once";
    // The stack now holds a state that is not replaceable, so these two have to wait.
    stack->queueUiState(state("q1"));
    stack->queueUiState(state("q2"));
    EXPECT_EQ(2u, stack->getPendingUiStates().size());
    take();

    stack->popAllUiStates();
    EXPECT_EQ((Log{"removed:first"}), take()) << "no hook, and the queue stays";
    EXPECT_EQ(2u, stack->getPendingUiStates().size());

    RecState* x = state("x");
    stack->pushUiStateExclusive(x);
    RecState* y = state("y");
    ASSERT_TRUE(stack->canPushUiStateExclusive());
    stack->pushUiStateExclusive(y);
    EXPECT_EQ(2u, stack->getPendingUiStates().size());
    // The second exclusive push replaces x, yet the queue still holds two: emptying the stack this
    // way does not let a waiting state in.
    EXPECT_EQ((std::vector<std::string>{"y"}), names());
    take();

    // Closing the last state empties the stack, which pushes the oldest waiting one. The first
    // "changed" belongs to that push and the second to the close that set it off.
    y->close();
    EXPECT_EQ((Log{"removed:y", "pushed:q1", "changed", "changed"}), take()) << "the hook runs twice";
    EXPECT_EQ((std::vector<std::string>{"q1"}), names());
    EXPECT_EQ(1u, stack->getPendingUiStates().size());
    stack->getUiStates().front()->close();
    EXPECT_EQ((std::vector<std::string>{"q2"}), names());
    EXPECT_TRUE(stack->getPendingUiStates().empty());
}

TEST_F(UiStackTest, ReplaceableStatesGiveWayToAQueuedState)
{
    // Both states are replaceable, so the queued one does not wait although the stack is not
    // empty.
    stack->pushUiState(RecState::make(&log, "r1", true, true));
    stack->pushUiState(RecState::make(&log, "r2", true, true));
    EXPECT_TRUE(stack->canReplaceAllUiStates());
    stack->queueUiState(state("next"));
    EXPECT_EQ((std::vector<std::string>{"next"}), names());
    EXPECT_FALSE(stack->canReplaceAllUiStates());
    // A z-order of 100 shows that the old states were gone before the new one was pushed; on top
    // of them it would have been 300.
    EXPECT_EQ(100, stack->getUiStates().front()->getZOrder());
}

TEST_F(UiStackTest, AStateNeverPushedLeavesItsParentWhenClosed)
{
    RecState* loose = state("loose");
    // The parent is the scene and not a stack, so close() has to detach the state by itself. The
    // removed hook still runs, but no change hook does.
    scene->addChild(loose);
    loose->close();
    EXPECT_EQ(nullptr, loose->getParent());
    EXPECT_EQ((Log{"removed:loose"}), take());
}

TEST_F(UiStackTest, AStateThatOutlivesItsStackForgetsIt)
{
    RecState* kept = state("kept");
    // This reference keeps the state alive when the stack lets go of it, and is given back by the
    // release() at the end.
    kept->retain();
    stack->pushUiState(kept);
    // The scene drops its reference here, but the autorelease pool may still hold one until a
    // frame has passed. After that the fixture's stack pointer dangles and must not be used.
    stack->removeFromParentAndCleanup(true);
    frame(0);  // the stack goes
    EXPECT_EQ(nullptr, kept->getUiStack());
    EXPECT_TRUE(kept->isTopUiState());
    kept->close();  // no stack to reach: leaves its parent, which it has no more
    kept->release();
}

}  // namespace
