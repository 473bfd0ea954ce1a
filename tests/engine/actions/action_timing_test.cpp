/*
 * Checks when cocos2d actions move, end and call back, by stepping frames of chosen length and
 * comparing the node with a value worked out from the counted time. The first step of an action
 * counts no time, so after f frames of dt seconds only (f - 1) * dt has counted. Tests either
 * allow for that in their frame numbers or spend one frame on it before advancing. Parameterised
 * suites repeat a check over several frame lengths or easing curves, and single tests cover
 * spawning, rotation, pausing and nodes outside the scene.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::EngineTest;

namespace {

// Counts callbacks and remembers where the node stood at each one.
class Recorder : public CCObject {
public:
    int calls = 0;
    std::vector<CCPoint> positions;
    CCNode* watched = nullptr;
    // Stores the position at the moment of the call, because a check after the frame could not
    // tell whether the move had finished before the callback or after it.
    void onDone()
    {
        ++calls;
        if (watched) positions.push_back(watched->getPosition());
    }
};

class ActionTimingTest : public EngineTest {
protected:
    // The node is put into the scene at once, since actions on a node outside it do not step. The
    // scene also keeps the autoreleased node alive for the test.
    CCNode* addNode()
    {
        CCNode* n = CCNode::node();
        scene->addChild(n);
        return n;
    }
};

struct SequenceCase {
    double dt;
    int halfWayFrame;  // frame at which 0.5 s have counted (0: none sampled)
    int endFrame;      // frame in which the move ends and the callback comes
};

class SequenceTiming : public ActionTimingTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTiming, MoveThenCallbackOnceInTheFrameTheMoveEnds)
{
    const SequenceCase c = GetParam();
    CCNode* node = addNode();
    Recorder* rec = new Recorder();
    rec->watched = node;
    node->runAction(CCSequence::actions(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0)),
                                        CCCallFunc::actionWithTarget(rec, callfunc_selector(Recorder::onDone)),
                                        nullptr));
    // Runs three frames beyond the end, so a callback that came a second time would be noticed.
    for (int f = 1; f <= c.endFrame + 3; ++f) {
        frame(c.dt);
        if (f == 1) {
            EXPECT_FLOAT_EQ(0.f, node->getPosition().x) << "the first step counts no time";
        }
        // Frames are numbered from 1, so a halfWayFrame of 0 never matches and the check is
        // skipped.
        if (f == c.halfWayFrame) {
            EXPECT_FLOAT_EQ(50.f, node->getPosition().x) << "frame " << f;
        }
        if (f < c.endFrame) {
            EXPECT_EQ(0, rec->calls) << "frame " << f;
            EXPECT_LT(node->getPosition().x, 100.f) << "frame " << f;
        } else {
            EXPECT_EQ(1, rec->calls) << "frame " << f;
        }
    }
    ASSERT_EQ(1u, rec->positions.size());
    EXPECT_FLOAT_EQ(100.f, rec->positions[0].x) << "the move is complete when the callback runs";
    EXPECT_EQ(0u, node->numberOfRunningActions());
    rec->release();
}

INSTANTIATE_TEST_SUITE_P(Frames, SequenceTiming,
                         ::testing::Values(SequenceCase{0.0625, 9, 17}, SequenceCase{0.03125, 17, 33},
                                           SequenceCase{0.078125, 0, 14}, SequenceCase{0.1, 6, 11}));

// x of the back-and-forth cycle after t counted seconds (0.5 s out by 8, 0.5 s back).
double triangle(double t)
{
    // At t = 1.25 the remainder is 0.25, on the way out, and x is 4. At t = 1.75 it is 0.75, on
    // the way back, and x is 16 * 0.25 = 4 again. The peak is 8 at 0.5.
    double f = std::fmod(t, 1.0);
    return f < 0.5 ? 16 * f : 16 * (1 - f);
}

class RepeatForeverTiming : public ActionTimingTest, public ::testing::WithParamInterface<double> {};

// A cycle rarely ends exactly on a frame. At dt 0.07 the fifteenth counted step reaches 1.05 s, so
// the next cycle must begin 0.05 s in, at x = 0.8. Dropping that remainder would let the node fall
// further behind with each such cycle.
TEST_P(RepeatForeverTiming, CyclesWithoutDriftCarryingTheOverrun)
{
    const double dt = GetParam();
    CCNode* node = addNode();
    node->setPosition(ccp(0, 5));
    // The two relative moves cancel out, so a cycle ends where it began. An error in either would
    // build up over the repeats.
    node->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
        CCMoveBy::actionWithDuration(0.5f, ccp(8, 0)), CCMoveBy::actionWithDuration(0.5f, ccp(-8, 0)), nullptr))));
    frame(dt);  // the first step counts no time
    double counted = 0;
    for (int f = 0; f < 400; ++f) {
        frame(dt);
        counted += director->getDeltaTime();  // the clock counts whole microseconds
        // The node moves 16 units a second, so a tolerance of 2e-3 allows a timing error of only
        // about 0.13 ms, even after 400 frames.
        ASSERT_NEAR(triangle(counted), node->getPosition().x, 2e-3) << "after " << counted << " s";
        ASSERT_FLOAT_EQ(5.f, node->getPosition().y);
    }
}

// 0.0625 divides the cycle evenly into 16 frames; 0.07 and 0.09 do not, and exercise the carried
// remainder.
INSTANTIATE_TEST_SUITE_P(Frames, RepeatForeverTiming, ::testing::Values(0.1, 0.0625, 0.07, 0.09, 1.0 / 60));

struct EaseCase {
    const char* name;
    std::function<CCActionInterval*(CCActionInterval*)> make;
    // Fractions of the whole distance at a quarter, half and three quarters of the time. They may
    // lie below 0 or above 1, as back and elastic curves overshoot.
    float at25, at50, at75;
};

class EaseCurves : public ActionTimingTest, public ::testing::WithParamInterface<EaseCase> {};

TEST_P(EaseCurves, MatchTheirCurveAtQuarterPoints)
{
    const EaseCase c = GetParam();
    CCNode* node = addNode();
    // A move from 0 to 100 in one second makes x / 100 the eased fraction itself.
    node->runAction(c.make(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0))));
    frame(0.0625);  // t = 0
    EXPECT_NEAR(0.f, node->getPosition().x, 1e-4);
    const float expected[3] = {c.at25, c.at50, c.at75};
    for (float e : expected) {
        advance(0.25);
        EXPECT_NEAR(e, node->getPosition().x / 100.f, 1e-5);
    }
    advance(0.25);
    EXPECT_NEAR(1.f, node->getPosition().x / 100.f, 1e-5) << "every curve ends at 1";
}

// The numbers follow from the curve formulas. SineIn at half time is 1 - cos(45°) = 0.2928932, and
// BounceOut at a quarter is 7.5625 * 0.25 * 0.25 = 0.47265625. BackOut mirrors BackIn: its value
// at a quarter is 1 - 0.1825903 = 0.8174097.
INSTANTIATE_TEST_SUITE_P(
    Curves, EaseCurves,
    ::testing::Values(
        EaseCase{"SineIn", [](CCActionInterval* a) { return CCEaseSineIn::actionWithAction(a); }, 0.0761205f,
                 0.2928932f, 0.6173166f},
        EaseCase{"SineOut", [](CCActionInterval* a) { return CCEaseSineOut::actionWithAction(a); }, 0.3826834f,
                 0.7071068f, 0.9238795f},
        EaseCase{"SineInOut", [](CCActionInterval* a) { return CCEaseSineInOut::actionWithAction(a); }, 0.1464466f,
                 0.5f, 0.8535534f},
        EaseCase{"ElasticOutDefaultPeriod", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction(a); },
                 0.9116117f, 1.015625f, 1.0055243f},
        EaseCase{"BounceOut", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.47265625f,
                 0.765625f, 0.97265625f},
        EaseCase{"BackIn", [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction(a); }, -0.0641366f,
                 -0.0876975f, 0.1825903f},
        EaseCase{"BackOut", [](CCActionInterval* a) { return CCEaseBackOut::actionWithAction(a); }, 0.8174097f,
                 1.0876975f, 1.0641366f},
        // Reversed curves mirror in time: 1 - f(1 - t).
        EaseCase{
            "ElasticOutReversed",
            [](CCActionInterval* a) {
                // The inner move is relative and negative, so its reverse runs from 0 to +100 and
                // the shared check of x / 100 still fits. The value at a quarter comes from the
                // forward curve at three quarters: 1 - 1.0055243, slightly below 0.
                return CCEaseElasticOut::actionWithAction(CCMoveBy::actionWithDuration(1.0f, ccp(-100, 0)))->reverse();
            },
            1 - 1.0055243f, 1 - 1.015625f, 1 - 0.9116117f}),
    [](const ::testing::TestParamInfo<EaseCase>& paramInfo) { return std::string(paramInfo.param.name); });

// Show has no duration, so the very first step must already run it, without waiting a frame. The
// 0.1 s of that frame is not counted, which leaves the move at 0.
TEST_F(ActionTimingTest, SequenceRunsAnInstantFirstPartAtOnce)
{
    CCNode* node = addNode();
    node->setIsVisible(false);
    node->runAction(CCSequence::actions(CCShow::action(), CCMoveBy::actionWithDuration(1.0f, ccp(10, 0)), nullptr));
    frame(0.1);
    EXPECT_TRUE(node->getIsVisible());
    EXPECT_FLOAT_EQ(0.f, node->getPosition().x);
}

// The scale goes from 1 to 3 in half the time of the move: 2 at 0.25 s, then held at 3 while the
// move goes on. The spawn counts as one running action until the longer part ends at 1 s.
TEST_F(ActionTimingTest, SpawnRunsBothPartsAndLastsAsLongAsTheLonger)
{
    CCNode* node = addNode();
    node->runAction(CCSpawn::actions(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0)),
                                     CCScaleTo::actionWithDuration(0.5f, 3.0f), nullptr));
    frame(0);
    advance(0.25);
    EXPECT_FLOAT_EQ(25.f, node->getPosition().x);
    EXPECT_FLOAT_EQ(2.f, node->getScale());
    advance(0.5);
    EXPECT_FLOAT_EQ(75.f, node->getPosition().x);
    EXPECT_FLOAT_EQ(3.f, node->getScale());
    EXPECT_EQ(1u, node->numberOfRunningActions());
    advance(0.25);
    EXPECT_FLOAT_EQ(100.f, node->getPosition().x);
    EXPECT_EQ(0u, node->numberOfRunningActions());
}

// Half of 360 added to 10 gives 190. The end value is 370, not wrapped back to 10, so code that
// compares angles must expect values beyond a full turn.
TEST_F(ActionTimingTest, RotateByAddsToTheStartAngle)
{
    CCNode* node = addNode();
    node->setRotation(10);
    node->runAction(CCRotateBy::actionWithDuration(1.0f, 360));
    frame(0);
    advance(0.5);
    EXPECT_FLOAT_EQ(190.f, node->getRotation());
    advance(0.5);
    EXPECT_FLOAT_EQ(370.f, node->getRotation());
}

TEST_F(ActionTimingTest, PausedNodeDoesNotStepItsActions)
{
    CCNode* node = addNode();
    node->runAction(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0)));
    frame(0);
    advance(0.25);
    node->pauseSchedulerAndActions();
    // The paused second would be enough to finish the move if it counted. After resuming, the
    // action goes on from 0.25 s and reaches 50 at 0.5 s, neither restarting nor catching up.
    advance(1.0);
    EXPECT_FLOAT_EQ(25.f, node->getPosition().x);
    node->resumeSchedulerAndActions();
    advance(0.25);
    EXPECT_FLOAT_EQ(50.f, node->getPosition().x);
}

// The 0.75 s before the node enters would have brought it to x = 75. Since the action waits, its
// uncounted first step comes in the frame after addChild, and 0.25 s later x is 25.
TEST_F(ActionTimingTest, ActionOnANodeOutsideTheSceneWaitsUntilItEnters)
{
    CCNode* node = CCNode::node();
    node->runAction(CCMoveTo::actionWithDuration(1.0f, ccp(100, 0)));
    advance(0.75);
    EXPECT_FLOAT_EQ(0.f, node->getPosition().x);
    scene->addChild(node);
    frame(0);
    advance(0.25);
    EXPECT_FLOAT_EQ(25.f, node->getPosition().x);
}

}  // namespace
