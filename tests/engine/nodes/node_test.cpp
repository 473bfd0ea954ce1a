/*
 * Checks how CCNode orders, draws, enters, removes and transforms its children. LoggingNode writes
 * an entry for each lifecycle or draw call into the vector behind g_log, which NodeTest points at
 * its own log, so one list shows the order of calls across several nodes. Enter and exit callbacks
 * need a running scene, so those tests attach their nodes to the fixture's scene and clear the log
 * before the step under test. The coordinate tests compare conversions either with values worked
 * out by hand or with their own inverse.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::EngineTest;

namespace {

// Shared by the logging nodes of the current test. While it is null, their entries are dropped.
std::vector<std::string>* g_log = nullptr;

// The lifecycle overrides log before calling the base class, which passes the call on to the
// children; a parent's entry therefore comes before theirs.
class LoggingNode : public CCNode {
public:
    explicit LoggingNode(std::string name) : m_name(std::move(name)) {}
    // Returns an autoreleased node: add it to a parent or retain it before the next frame runs.
    static LoggingNode* make(const std::string& name)
    {
        LoggingNode* n = new LoggingNode(name);
        n->autorelease();
        return n;
    }
    void onEnter() override
    {
        log("onEnter");
        CCNode::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        log("enterDone");
        CCNode::onEnterTransitionDidFinish();
    }
    void onExit() override
    {
        log("onExit");
        CCNode::onExit();
    }
    void cleanup() override
    {
        log("cleanup");
        CCNode::cleanup();
    }
    void draw() override { log("draw"); }
    int ticks = 0;
    void tick(ccTime) { ++ticks; }

private:
    void log(const char* what)
    {
        if (g_log) g_log->push_back(m_name + "." + what);
    }
    std::string m_name;
};

// Gives the tags in the order the children are stored, which is the order the sorting tests are
// about.
std::vector<int> childTags(CCNode* parent)
{
    std::vector<int> tags;
    CCObject* o = nullptr;
    CCARRAY_FOREACH(parent->getChildren(), o)
    {
        tags.push_back(static_cast<CCNode*>(o)->getTag());
    }
    return tags;
}

class NodeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Set after the base set-up, so whatever happens there is not logged.
        g_log = &log;
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        // Cleared only after the engine is torn down, as nodes may still log while leaving the
        // scene, but before the log member itself is destroyed.
        g_log = nullptr;
    }
    std::vector<std::string> log;
};

struct OrderCase {
    const char* name;
    std::vector<std::pair<int, int>> inserts;  // (tag, z)
    std::vector<int> expected;
};

class ChildOrder : public NodeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ChildOrder, SortedByZWithEqualZInInsertionOrder)
{
    const OrderCase c = GetParam();
    CCNode* parent = CCNode::node();
    for (const auto& tz : c.inserts) {
        // addChild takes z before tag, the reverse of the pairs in the table.
        parent->addChild(CCNode::node(), tz.second, tz.first);
    }
    EXPECT_EQ(c.expected, childTags(parent));
}

// In EqualAfterHigher, z -1 gives tag 5, z 1 gives 2 and 4, and z 5 gives 1 and 3, each group in
// insertion order. Extremes would expose a comparison that subtracts z values, since INT_MAX -
// INT_MIN overflows.
INSTANTIATE_TEST_SUITE_P(
    Z, ChildOrder,
    ::testing::Values(OrderCase{"AllEqual", {{1, 0}, {2, 0}, {3, 0}}, {1, 2, 3}},
                      OrderCase{"Descending", {{1, 3}, {2, 2}, {3, 1}}, {3, 2, 1}},
                      OrderCase{"EqualAfterHigher", {{1, 5}, {2, 1}, {3, 5}, {4, 1}, {5, -1}}, {5, 2, 4, 1, 3}},
                      OrderCase{"Extremes", {{1, INT_MAX}, {2, INT_MIN}, {3, 0}, {4, INT_MAX}}, {2, 3, 1, 4}}),
    [](const ::testing::TestParamInfo<OrderCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(NodeTest, ReorderChildGoesAfterSiblingsOfTheSameZ)
{
    CCNode* parent = CCNode::node();
    for (int tag = 1; tag <= 4; ++tag) {
        // Tags 1 and 2 get z 0, tags 3 and 4 get z 1.
        parent->addChild(CCNode::node(), tag <= 2 ? 0 : 1, tag);
    }
    CCNode* first = parent->getChildByTag(1);
    // Reordering takes the child out and puts it back, so its reference count is compared at the
    // end to show that none was gained or lost.
    const unsigned int refs = first->retainCount();
    // The z does not change, yet the child still moves behind tag 2.
    parent->reorderChild(first, 0);
    EXPECT_EQ((std::vector<int>{2, 1, 3, 4}), childTags(parent));
    parent->reorderChild(first, 1);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 1}), childTags(parent));
    parent->reorderChild(parent->getChildByTag(4), -3);
    EXPECT_EQ((std::vector<int>{4, 2, 3, 1}), childTags(parent));
    EXPECT_EQ(-3, parent->getChildByTag(4)->getZOrder());
    EXPECT_EQ(refs, first->retainCount());
}

TEST_F(NodeTest, VisitDrawsNegativeZBeforeTheNodeAndTheRestAfter)
{
    LoggingNode* parent = LoggingNode::make("P");
    // Added in an order that differs from the z order, so the expected log cannot come from
    // insertion order.
    parent->addChild(LoggingNode::make("pos"), 1);
    parent->addChild(LoggingNode::make("neg"), -1);
    parent->addChild(LoggingNode::make("zero"), 0);
    LoggingNode* hidden = LoggingNode::make("hidden");
    hidden->setIsVisible(false);
    parent->addChild(hidden, 2);
    // Called directly on a parent outside the scene, so the log holds draw entries alone.
    parent->visit();
    EXPECT_EQ((std::vector<std::string>{"neg.draw", "P.draw", "zero.draw", "pos.draw"}), log);
}

TEST_F(NodeTest, LifecycleOfChildrenFollowsTheParent)
{
    LoggingNode* parent = LoggingNode::make("P");
    LoggingNode* child = LoggingNode::make("C");
    parent->addChild(child);
    EXPECT_TRUE(log.empty()) << "nothing enters outside a running scene";
    scene->addChild(parent);
    // The whole subtree enters before the first enterDone is sent.
    EXPECT_EQ((std::vector<std::string>{"P.onEnter", "C.onEnter", "P.enterDone", "C.enterDone"}), log);
    EXPECT_TRUE(child->getIsRunning());
    log.clear();
    parent->removeChild(child, false);
    // Passing false leaves out the cleanup entry; the removal with true further down has it.
    EXPECT_EQ((std::vector<std::string>{"C.onExit"}), log);
    log.clear();
    child = LoggingNode::make("C2");
    parent->addChild(child, 0, 9);
    EXPECT_EQ((std::vector<std::string>{"C2.onEnter", "C2.enterDone"}), log);
    log.clear();
    parent->removeChildByTag(9, true);
    EXPECT_EQ((std::vector<std::string>{"C2.onExit", "C2.cleanup"}), log);
    EXPECT_EQ(nullptr, parent->getChildByTag(9));
    // The child is autoreleased and no frame has run since its creation, so it can still be read
    // after removal.
    EXPECT_EQ(nullptr, child->getParent());
}

TEST_F(NodeTest, RemovedWithoutCleanupKeepsActionsAndSchedulesForLater)
{
    LoggingNode* n = LoggingNode::make("N");
    // The node leaves the scene while frames keep running, so the test needs its own reference.
    n->retain();
    scene->addChild(n);
    n->schedule(schedule_selector(LoggingNode::tick));
    n->runAction(CCMoveBy::actionWithDuration(1.0f, ccp(100, 0)));
    // The first step of an interval action only starts its clock. Spending it on a frame of no
    // length makes the next 0.25 s count in full: 25 of the 100 points.
    frame(0);
    advance(0.25);
    scene->removeChild(n, false);
    advance(0.5);
    EXPECT_FLOAT_EQ(25.f, n->getPosition().x) << "paused while out of the scene";
    const int ticks = n->ticks;
    scene->addChild(n);
    advance(0.25);
    // The half second outside the scene is not made up: 0.25 s before and 0.25 s after give 50.
    EXPECT_FLOAT_EQ(50.f, n->getPosition().x);
    EXPECT_EQ(ticks + 4, n->ticks);
    n->removeFromParentAndCleanup(true);
    EXPECT_EQ(0u, n->numberOfRunningActions());
    EXPECT_FALSE(CCScheduler::sharedScheduler()->isScheduled(schedule_selector(LoggingNode::tick), n));
    // The one left is the test's own; a forgotten action or timer would show up as a higher count.
    EXPECT_EQ(1u, n->retainCount()) << "nothing else holds it";
    n->release();
}

TEST_F(NodeTest, RemoveAllChildrenWithCleanup)
{
    CCNode* parent = CCNode::node();
    scene->addChild(parent);
    for (int i = 0; i < 3; ++i) {
        LoggingNode* c = LoggingNode::make("C" + std::to_string(i));
        parent->addChild(c);
    }
    // Drops the enter entries, which were logged because the parent is already running.
    log.clear();
    // Each child gets exit and cleanup before the next child is touched.
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(0u, parent->getChildrenCount());
    EXPECT_EQ(
        (std::vector<std::string>{"C0.onExit", "C0.cleanup", "C1.onExit", "C1.cleanup", "C2.onExit", "C2.cleanup"}),
        log);
}

struct Placement {
    const char* name;
    CCPoint position;
    float scaleX, scaleY, rotation;
    CCPoint anchor;
    CCSize size;
    bool relativeAnchor;
};

class SpaceConversion : public NodeTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(SpaceConversion, RoundTripsThroughScaledRotatedParents)
{
    const Placement p = GetParam();
    CCNode* outer = CCNode::node();
    // The parent is moved, turned and scaled as well, so the conversions have to combine both
    // transforms.
    outer->setPosition(ccp(40, -20));
    outer->setRotation(30);
    outer->setScale(1.5f);
    CCNode* inner = CCNode::node();
    inner->setPosition(p.position);
    inner->setScaleX(p.scaleX);
    inner->setScaleY(p.scaleY);
    inner->setRotation(p.rotation);
    inner->setContentSize(p.size);
    inner->setAnchorPoint(p.anchor);
    inner->setIsRelativeAnchorPoint(p.relativeAnchor);
    outer->addChild(inner);
    scene->addChild(outer);
    for (const CCPoint& world : {ccp(0, 0), ccp(240, 160), ccp(-33.5f, 700), ccp(480, 320)}) {
        const CCPoint local = inner->convertToNodeSpace(world);
        const CCPoint back = inner->convertToWorldSpace(local);
        // Looser than the anchor check below, because the round trip passes float values up to 700
        // through two matrices.
        EXPECT_NEAR(world.x, back.x, 1e-2);
        EXPECT_NEAR(world.y, back.y, 1e-2);
        const CCPoint ar = inner->convertToNodeSpaceAR(world);
        // The AR variant measures from the anchor: for a 40 x 20 node anchored at its middle, x is
        // 20 less than in node space.
        EXPECT_NEAR(local.x - inner->getAnchorPointInPoints().x, ar.x, 1e-3);
        const CCPoint backAr = inner->convertToWorldSpaceAR(ar);
        EXPECT_NEAR(world.y, backAr.y, 1e-2);
    }
}

// Plain has no size, so its anchor offset is zero. LayerLike has an anchor in the middle that does
// not shift its position.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SpaceConversion,
    ::testing::Values(Placement{"Plain", ccp(10, 10), 1, 1, 0, ccp(0, 0), CCSize(0, 0), true},
                      Placement{"ScaledRotated", ccp(100, 50), 2, 2, 90, ccp(0.5f, 0.5f), CCSize(40, 20), true},
                      Placement{"NonUniform", ccp(-5, 7), 0.5f, 3, -45, ccp(1, 0), CCSize(10, 10), true},
                      Placement{"LayerLike", ccp(3, 4), 1.25f, 1.25f, 200, ccp(0.5f, 0.5f), CCSize(480, 320), false}),
    [](const ::testing::TestParamInfo<Placement>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(NodeTest, TransformsTurnClockwiseAndScaleAroundTheAnchor)
{
    CCNode* parent = CCNode::node();
    parent->setPosition(ccp(100, 50));
    parent->setRotation(90);
    parent->setScale(2);
    CCNode* child = CCNode::node();
    child->setPosition(ccp(10, 0));
    parent->addChild(child);
    // The child's (10, 0) is scaled to (20, 0), turned clockwise to (0, -20) and moved by (100,
    // 50), which gives (100, 30).
    const CCPoint w = child->convertToWorldSpace(CCPointZero);
    EXPECT_NEAR(100.f, w.x, 1e-4);
    EXPECT_NEAR(30.f, w.y, 1e-4);

    CCNode* box = CCNode::node();
    box->setContentSize(CCSize(10, 20));
    box->setAnchorPoint(ccp(0.5f, 0.5f));
    box->setPosition(ccp(100, 100));
    box->setScale(2);
    // Doubled to 20 x 40 around (100, 100), so the origin is (100 - 10, 100 - 20).
    const CCRect bb = box->boundingBox();
    EXPECT_FLOAT_EQ(90.f, bb.origin.x);
    EXPECT_FLOAT_EQ(80.f, bb.origin.y);
    EXPECT_FLOAT_EQ(20.f, bb.size.width);
    EXPECT_FLOAT_EQ(40.f, bb.size.height);

    // Without a relative anchor the position is the node's origin.
    box->setIsRelativeAnchorPoint(false);
    // The unscaled box now starts at (100, 100) with its anchor at (105, 110). Scaling still
    // happens around that anchor, so the origin is (105 - 10, 110 - 20).
    const CCRect bb2 = box->boundingBox();
    EXPECT_FLOAT_EQ(95.f, bb2.origin.x);
    EXPECT_FLOAT_EQ(90.f, bb2.origin.y);
}

TEST_F(NodeTest, LayersAndScenesFillTheWindowWithoutRelativeAnchor)
{
    CCLayer* layer = CCLayer::node();
    EXPECT_EQ(director->getWinSize(), layer->getContentSize());
    EXPECT_FALSE(layer->getIsRelativeAnchorPoint());
    EXPECT_FALSE(scene->getIsRelativeAnchorPoint());
    layer->setPosition(ccp(5, 6));
    // The position is the layer's lower left corner; half the window size is not subtracted.
    EXPECT_EQ(CCPoint(5, 6), layer->convertToWorldSpace(CCPointZero));
}

TEST_F(NodeTest, TouchConvertsThroughGLIntoNodeSpace)
{
    CCNode* n = CCNode::node();
    n->setPosition(ccp(100, 100));
    scene->addChild(n);
    // On a window 320 high, y 200 becomes 120 in GL, and the node's position of (100, 100) leaves
    // (10, 20).
    CCTouch* t = new CCTouch(0, 110, 200);  // view coordinates: y down
    const CCPoint p = n->convertTouchToNodeSpace(t);
    EXPECT_FLOAT_EQ(10.f, p.x);
    EXPECT_FLOAT_EQ(20.f, p.y);
    t->release();
}

}  // namespace
