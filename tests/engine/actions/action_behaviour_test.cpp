/*
 * Runs cocos2d actions on nodes and checks their effects other than exact timing: copying, tags,
 * opacity and colour, instant actions, and which references keep targets and nodes alive. A test
 * hands an action to a node, lets time pass with frame or advance, then reads the node or a helper
 * that recorded what happened. An action's first step counts no time, so tests that need exact
 * values spend a frame(0) before they advance. The reference-count tests depend on the order of
 * new, runAction and release.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::EngineTest;

namespace {

// Implements the flip protocol with plain flags, so CCFlipX and CCFlipY can be observed without a
// sprite or texture.
class FlipNode : public CCNode, public CCFlipProtocol {
public:
    bool fx = false, fy = false;
    void setFlipX(bool f) override { fx = f; }
    void setFlipY(bool f) override { fy = f; }
    bool isFlipX() override { return fx; }
    bool isFlipY() override { return fy; }
};

// Derives from CCObject because the call actions retain their target. Both node callbacks append
// to nodes, so its size counts them together, while data grows only for the variant with a
// payload.
class Callbacks : public CCObject {
public:
    std::vector<CCNode*> nodes;
    std::vector<void*> data;
    unsigned int retainCountAfterRemoval = 0;
    void onNode(CCNode* n) { nodes.push_back(n); }
    void onNodeData(CCNode* n, void* d)
    {
        nodes.push_back(n);
        data.push_back(d);
    }
    // What an action that removes its own node relies on.
    void removeNode(CCNode* n)
    {
        // Gives up the parent's reference. Reading the count afterwards is valid only while
        // something else, here the running action, still holds the node.
        n->removeFromParentAndCleanup(true);
        retainCountAfterRemoval = n->retainCount();
    }
};

// Reports its destruction through a flag owned by the test, which can be read after the node is
// gone. The flag must outlive the node.
class DeathWatch : public CCNode {
public:
    explicit DeathWatch(bool* died) : m_died(died) {}
    ~DeathWatch() override { *m_died = true; }

private:
    bool* m_died;
};

class ActionBehaviourTest : public EngineTest {};

// The copy starts half a second after the original, when a already stands at (10, 0). If both
// shared their inner moves, starting the copy would overwrite the start positions and progress of
// the original, and the end points would no longer both be (10, 10).
TEST_F(ActionBehaviourTest, CopyRunsIndependentlyOfTheOriginal)
{
    CCNode* a = CCNode::node();
    CCNode* b = CCNode::node();
    scene->addChild(a);
    scene->addChild(b);
    CCFiniteTimeAction* seq = CCSequence::actions(CCMoveBy::actionWithDuration(0.5f, ccp(10, 0)),
                                                  CCMoveBy::actionWithDuration(0.5f, ccp(0, 10)), nullptr);
    seq->setTag(7);
    CCAction* copy = static_cast<CCAction*>(seq->copy());
    EXPECT_EQ(7, copy->getTag());
    a->runAction(seq);
    frame(0);
    advance(0.5);
    b->runAction(copy);
    // copy() returns an object the caller owns. The release comes after runAction, when the node's
    // running action holds its own reference.
    copy->release();
    frame(0);
    advance(0.5);
    advance(0.5);
    EXPECT_FLOAT_EQ(10.f, a->getPosition().x);
    EXPECT_FLOAT_EQ(10.f, a->getPosition().y);
    EXPECT_FLOAT_EQ(10.f, b->getPosition().x);
    EXPECT_FLOAT_EQ(10.f, b->getPosition().y);
}

// The move is stopped before its first step, so x stays 0. The untouched spin still turns: 90
// degrees a second for 0.5 s gives 45. It repeats forever, so only stopping it brings the count to
// zero.
TEST_F(ActionBehaviourTest, TagsFindAndStopActions)
{
    CCNode* n = CCNode::node();
    scene->addChild(n);
    CCAction* move = CCMoveTo::actionWithDuration(1.0f, ccp(100, 0));
    move->setTag(3);
    CCAction* spin = CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1.0f, 90));
    spin->setTag(4);
    n->runAction(move);
    n->runAction(spin);
    EXPECT_EQ(move, n->getActionByTag(3));
    EXPECT_EQ(spin, n->getActionByTag(4));
    EXPECT_EQ(nullptr, n->getActionByTag(5));
    n->stopActionByTag(3);
    EXPECT_EQ(nullptr, n->getActionByTag(3));
    EXPECT_EQ(1u, n->numberOfRunningActions());
    frame(0);
    advance(0.5);
    EXPECT_FLOAT_EQ(0.f, n->getPosition().x);
    EXPECT_FLOAT_EQ(45.f, n->getRotation());
    n->stopAllActions();
    EXPECT_EQ(0u, n->numberOfRunningActions());
}

struct ColorCase {
    const char* name;
    // A factory rather than a finished action: the parameters are built when the suite is
    // registered, whereas the action is made inside the test body, with the fixture set up.
    std::function<CCAction*()> make;
    unsigned char startOpacity;
    ccColor3B startColor;
    // Opacity is truncated to a whole number: halfway from 0 to 255 is 127.5, read as 127. FadeTo
    // starts from the current value, so 100 to 200 passes 150.
    unsigned char opacityAtHalf, opacityAtEnd;
    ccColor3B colorAtEnd;
};

class ColorActions : public ActionBehaviourTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorActions, ChangeOpacityAndColourOfRgbaNodes)
{
    const ColorCase c = GetParam();
    CCLayerColor* layer = CCLayerColor::layerWithColorWidthHeight(
        ccc4(c.startColor.r, c.startColor.g, c.startColor.b, c.startOpacity), 10, 10);
    scene->addChild(layer);
    layer->runAction(c.make());
    frame(0);
    advance(0.5);
    EXPECT_EQ(c.opacityAtHalf, layer->getOpacity());
    advance(0.5);
    EXPECT_EQ(c.opacityAtEnd, layer->getOpacity());
    EXPECT_EQ(c.colorAtEnd, layer->getColor());
}

// The fades keep the start colour and the tint keeps the opacity of 80, which shows that neither
// kind touches the other's property.
INSTANTIATE_TEST_SUITE_P(
    Rgba, ColorActions,
    ::testing::Values(ColorCase{"FadeIn", [] { return CCFadeIn::actionWithDuration(1.0f); }, 0, ccc3(1, 2, 3), 127, 255,
                                ccc3(1, 2, 3)},
                      ColorCase{"FadeOut", [] { return CCFadeOut::actionWithDuration(1.0f); }, 255, ccc3(1, 2, 3), 127,
                                0, ccc3(1, 2, 3)},
                      ColorCase{"FadeToFromCurrent", [] { return CCFadeTo::actionWithDuration(1.0f, 200); }, 100,
                                ccc3(1, 2, 3), 150, 200, ccc3(1, 2, 3)},
                      ColorCase{"TintTo", [] { return CCTintTo::actionWithDuration(1.0f, 255, 0, 100); }, 80,
                                ccc3(55, 200, 0), 80, 80, ccc3(255, 0, 100)}),
    [](const ::testing::TestParamInfo<ColorCase>& paramInfo) { return std::string(paramInfo.param.name); });

// A plain CCNode has no colour interface, so both actions must pass over it and still use up their
// time. The second advanced covers their 0.4 s, after which the sequence is removed as usual.
TEST_F(ActionBehaviourTest, FadesOnNodesWithoutColourDoNothing)
{
    CCNode* n = CCNode::node();
    scene->addChild(n);
    n->runAction(
        CCSequence::actions(CCFadeOut::actionWithDuration(0.2f), CCTintTo::actionWithDuration(0.2f, 1, 2, 3), nullptr));
    advance(1.0);
    EXPECT_EQ(0u, n->numberOfRunningActions());
}

TEST_F(ActionBehaviourTest, InstantActionsActWhenStarted)
{
    FlipNode* n = new FlipNode();
    n->autorelease();
    scene->addChild(n);
    Callbacks* cb = new Callbacks();
    int payload = 42;
    n->runAction(CCSequence::actions(
        CCHide::action(), CCFlipX::actionWithFlipX(true), CCFlipY::actionWithFlipY(true),
        CCCallFuncN::actionWithTarget(cb, callfuncN_selector(Callbacks::onNode)),
        CCCallFuncND::actionWithTarget(cb, callfuncND_selector(Callbacks::onNodeData), &payload), nullptr));
    // A sequence of instants lasts one tick of time: its first step (t = 0) runs the
    // first part, the next step the rest.
    frame(0.1);
    // FlipY is not checked yet; after this first step only Hide and FlipX are expected to have
    // acted, and no callback has come.
    EXPECT_FALSE(n->getIsVisible());
    EXPECT_TRUE(n->fx);
    EXPECT_TRUE(cb->nodes.empty());
    frame(0.1);
    EXPECT_TRUE(n->fx);
    EXPECT_TRUE(n->fy);
    ASSERT_EQ(2u, cb->nodes.size());
    EXPECT_EQ(n, cb->nodes[0]);
    EXPECT_EQ(n, cb->nodes[1]);
    ASSERT_EQ(1u, cb->data.size());
    // The payload pointer arrives unchanged. It points to a local variable, which has to live
    // until the sequence has run.
    EXPECT_EQ(&payload, cb->data[0]);
    // Outside a sequence an instant action takes effect within runAction itself, so no frame is
    // needed before the check.
    n->runAction(CCShow::action());
    EXPECT_TRUE(n->getIsVisible());
    cb->release();
}

// The callback comes at 0.2 s, with a one-second move still queued behind it. Removal with cleanup
// must cancel that move, and the node must survive until the action that is still executing lets
// go of it.
TEST_F(ActionBehaviourTest, ActionCanRemoveItsOwnNodeWhichDiesAfterTheFrame)
{
    bool died = false;
    DeathWatch* n = new DeathWatch(&died);
    scene->addChild(n);
    n->release();  // the scene holds it now
    Callbacks* cb = new Callbacks();
    n->runAction(CCSequence::actions(CCDelayTime::actionWithDuration(0.2f),
                                     CCCallFuncN::actionWithTarget(cb, callfuncN_selector(Callbacks::removeNode)),
                                     CCMoveBy::actionWithDuration(1.0f, ccp(5, 5)), nullptr));
    frame(0);
    EXPECT_FALSE(died);
    advance(0.25);
    EXPECT_EQ(1u, cb->retainCountAfterRemoval) << "only the running action keeps it";
    EXPECT_TRUE(died);
    EXPECT_EQ(0u, scene->getChildrenCount());
    // One more frame after the node's death: a leftover action would now step a destroyed node.
    frame(0.1);
    cb->release();
}

TEST_F(ActionBehaviourTest, CallFuncRetainsItsTargetUntilTheActionGoes)
{
    Callbacks* cb = new Callbacks();
    CCNode* n = CCNode::node();
    scene->addChild(n);
    n->runAction(CCSequence::actions(CCDelayTime::actionWithDuration(0.5f),
                                     CCCallFuncN::actionWithTarget(cb, callfuncN_selector(Callbacks::onNode)),
                                     nullptr));
    // One reference from new and one from the call action. After the release below, the action
    // alone keeps cb alive for its callback at 0.5 s, so the test must not use cb once time has
    // advanced.
    EXPECT_EQ(2u, cb->retainCount());
    cb->release();
    advance(1.5);
    // cb died with the finished action; nothing left running.
    EXPECT_EQ(0u, n->numberOfRunningActions());
}

}  // namespace
