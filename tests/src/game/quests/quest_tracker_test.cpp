/*
 * Drives QuestTracker through its life: waiting, running, succeeded or failed, and saving and
 * loading. Most tests parse a small XML quest through the fixture, attach a Recorder, call
 * start(), then switch flags with hold() and pass time with update(). A flag change can move the
 * quest at once when no timeout applies; otherwise the matching timer has to run out first.
 * Results are read from the tracker's state, the recorded event order and the applied notes. The
 * operator and progress text tests use flag trackers with no owning quest.
 */
#include "game/quests/quest_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quest_test_kinds.h"

using namespace game;
using questtest::flag;
using questtest::FlagTracker;

namespace {

// Records the listener calls of a tracker as short strings.
struct Recorder : QuestListener {
    void onQuestStarted(QuestTracker*) override { events.push_back("started"); }
    // The number is the enum value: "state1" is Running and "state2" is Succeeded in the
    // expectations below.
    void onQuestStateChanged(QuestTracker*, QuestState s) override { events.push_back("state" + std::to_string(s)); }
    void onObjectiveChanged(QuestTracker*, ObjectiveTracker*, QuestState) override { events.push_back("objective"); }
    void onPositiveTimerStarted(QuestTracker*) override { events.push_back("+start"); }
    void onPositiveTimerStopped(QuestTracker*) override { events.push_back("+stop"); }
    void onNegativeTimerStarted(QuestTracker*) override { events.push_back("-start"); }
    void onNegativeTimerStopped(QuestTracker*) override { events.push_back("-stop"); }
    std::vector<std::string> events;
};

class QuestTrackerTest : public ::testing::Test {
protected:
    // Reads one quest from XML.
    Quest* quest(std::string const& body)
    {
        // Uses EXPECT because gtest's ASSERT macros need a function returning void. The fixture
        // takes ownership of the parsed quest, so the returned pointer stays valid until the test
        // ends, even when more quests are added.
        QuestList list;
        EXPECT_TRUE(
            QuestDB_XmlParser::parseData("test.xml", "<questdb><quest id='q'>" + body + "</quest></questdb>", list));
        EXPECT_EQ(list.size(), 1u);
        quests.emplace_back(list.at(0));
        return list.at(0);
    }

    QuestTracker* track(Quest const* q)
    {
        trackers.emplace_back(new QuestTracker(q));
        // Attached before the test calls start(), so activation events are recorded too. Trackers
        // made here share one recorder, so a test with several of them sees their events in one
        // list.
        trackers.back()->addListener(&recorder);
        return trackers.back().get();
    }

    // Members are destroyed in reverse order: trackers go before the quests they point to, and the
    // registered kinds go last.
    questtest::TestKinds kinds;
    std::vector<std::unique_ptr<Quest>> quests;
    std::vector<std::unique_ptr<QuestTracker>> trackers;
    Recorder recorder;
};

TEST(QuestOperators, EmptyAndMixedGroups)
{
    // With no trackers, the two And forms hold and the two Or forms do not. Empty fail and start
    // conditions rely on this to act as plain timers. An unknown operator is false.
    std::vector<ObjectiveTracker*> none;
    EXPECT_TRUE(evaluateOperator(QuestOperator_And, none));
    EXPECT_TRUE(evaluateOperator(QuestOperator_AndNot, none));
    EXPECT_FALSE(evaluateOperator(QuestOperator_Or, none));
    EXPECT_FALSE(evaluateOperator(QuestOperator_OrNot, none));
    EXPECT_FALSE(evaluateOperator(static_cast<QuestOperator>(7), none));

    questtest::FlagObjective objective;
    // A null owner is enough here, since evaluateOperator() is given the trackers directly and no
    // quest has to react.
    FlagTracker held(nullptr, &objective), open(nullptr, &objective);
    held.hold(true);
    std::vector<ObjectiveTracker*> mixed{&held, &open}, both{&held, &held}, neither{&open, &open};
    // The Not forms test for flags that are not held: with one held and one open, AndNot fails
    // because of the held flag and OrNot passes because of the open one.
    struct Case {
        QuestOperator op;
        bool mixed, both, neither;
    } const cases[] = {
        {QuestOperator_And, false, true, false},
        {QuestOperator_Or, true, true, false},
        {QuestOperator_AndNot, false, false, true},
        {QuestOperator_OrNot, true, false, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(evaluateOperator(c.op, mixed), c.mixed) << c.op;
        EXPECT_EQ(evaluateOperator(c.op, both), c.both) << c.op;
        EXPECT_EQ(evaluateOperator(c.op, neither), c.neither) << c.op;
    }
}

TEST_F(QuestTrackerTest, VisibleTimersAndProgressText)
{
    Quest q;
    // The limit is exclusive: a timeout of exactly 10 seconds shows no timer, 10.5 does. Succeeded
    // looks at objectivesTimeout and Failed at failTimeout.
    q.objectivesTimeout = 10.0f;
    q.failTimeout = 10.5f;
    EXPECT_FALSE(q.hasVisibleTimer(QuestState_Succeeded));
    EXPECT_TRUE(q.hasVisibleTimer(QuestState_Failed));
    EXPECT_FALSE(q.hasVisibleTimer(QuestState_Running));
    EXPECT_FALSE(q.finishesInstantly());

    questtest::FlagObjective five;
    five.target = 5;
    struct Partial : FlagTracker {
        using FlagTracker::FlagTracker;
        float getProgress() const override { return p; }
        float p = 0;
    } t(nullptr, &five);
    // The fraction is scaled by the target: 0.6 * 5 gives 3.
    t.p = 0.6f;
    EXPECT_EQ(t.getProgressText(), "3/5");
    t.p = 1e30f;  // no overflow on absurd values
    EXPECT_FALSE(t.getProgressText().empty());
}

// The quest book's count: the whole part of what is done, read through the float noise of a
// fraction times its goal; an unmet goal is never shown as reached, a met one at least as reached.
TEST_F(QuestTrackerTest, TheShownProgressIsWholeAndNeverAnUnmetGoal)
{
    struct Partial : FlagTracker {
        using FlagTracker::FlagTracker;
        float getProgress() const override { return p; }
        float p = 0;
    };
    // Cutting off alone would turn 41.999996 into 41, and rounding would turn 59.6 into 60, so the
    // table pins both sides: 42/70 and 59/60. A met goal may exceed its target, as 123.6 shows
    // 123/70, but does not fall below it. NaN and negative progress show 0.
    const struct {
        float target;
        float progress;
        bool met;
        const char* shown;
    } cases[] = {
        {70, 0.696f / 0.7f, false, "69/70"},  // 69.6 % of a 70 % happiness goal
        {70, 0.42f / 0.7f, false, "42/70"},   // 41.999996 times the goal
        {22, 13.0f / 22, false, "13/22"},     // 12.999999
        {70, 1.236f / 0.7f, true, "123/70"},  // as the economy book's 123 %
        {60, 59.6f / 60, false, "59/60"},
        {60, 1.0f, true, "60/60"},
        {5, 0.6f, false, "3/5"},
        {3, 2.0f / 3, false, "2/3"},
        {3, 1.0f, true, "3/3"},
        {1, 0.0f, false, "0/1"},
        {1, 0.0f, true, "1/1"},  // met by an event, whatever the fraction says
        {5, std::nanf(""), false, "0/5"},
        {5, -1.0f, false, "0/5"},
    };
    for (const auto& c : cases) {
        questtest::FlagObjective goal;
        goal.target = c.target;
        Partial t(nullptr, &goal);
        t.p = c.progress;
        // Only met goals are moved to Succeeded; the state, not the fraction, decides whether the
        // full target may be shown.
        if (c.met) t.setState(QuestState_Succeeded);
        EXPECT_EQ(c.shown, t.getShownProgressText()) << c.target << " " << c.progress << " " << c.met;
    }
}

TEST_F(QuestTrackerTest, SameObjectiveStateTwiceSendsNothing)
{
    // Two objectives, so that holding one does not finish the quest and add state events to the
    // list.
    QuestTracker* t = track(quest("<objectives><flag/><flag/></objectives>"));
    t->start(nullptr);
    // Drops the events of start(), leaving only what the two hold() calls cause.
    recorder.events.clear();
    flag(t->getObjectives(), 0)->hold(true);
    flag(t->getObjectives(), 0)->hold(true);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"objective"}));
    EXPECT_EQ(t->getState(), QuestState_Running);
}

TEST_F(QuestTrackerTest, HeldAtActivationSucceedsBeforeStarted)
{
    QuestTracker* t =
        track(quest("<onStarted><note text='go'/></onStarted><onSuccess><note text='won'/></onSuccess>"
                    "<objectives><flag initial='held'/></objectives>"));
    t->start(nullptr);
    EXPECT_EQ(t->getState(), QuestState_Succeeded);
    // The objective reports success while start() is still activating the quest, so "state2"
    // arrives before "started". The rewards keep their natural order all the same: "go" is applied
    // before "won".
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state1", "objective", "state2", "started", "+start"}));
    EXPECT_EQ(questtest::appliedNotes(), (std::vector<std::string>{"go", "won"}));
}

TEST_F(QuestTrackerTest, ObjectivesTimerRestartsWhenTheyStopHolding)
{
    QuestTracker* t = track(quest("<objectives timeout='30'><flag/></objectives>"));
    t->start(nullptr);
    FlagTracker* f = flag(t->getObjectives(), 0);
    f->hold(true);
    EXPECT_EQ(recorder.events.back(), "+start");
    for (int i = 0; i < 20; ++i) t->update(1.0f);
    // 30 - 20 ticks leaves 10; releasing the flag then puts the full 30 back instead of pausing at
    // 10.
    EXPECT_FLOAT_EQ(t->getPositiveTimeLeft(), 10.0f);
    f->hold(false);
    EXPECT_EQ(recorder.events.back(), "+stop");
    EXPECT_FLOAT_EQ(t->getPositiveTimeLeft(), 30.0f);
    // This second passes with the flag released and must not count. If it did, the 29 ticks below
    // would already complete the 30 seconds.
    t->update(1.0f);
    f->hold(true);
    for (int i = 0; i < 29; ++i) t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Running);
    t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Succeeded);
}

TEST_F(QuestTrackerTest, FailTimeoutWithoutConditionsIsATimeLimit)
{
    QuestTracker* t = track(quest("<objectives><flag/><flag/></objectives><fail_condition timeout='600'/>"));
    t->start(nullptr);
    // An empty fail group holds from the start, so the negative timer starts during activation,
    // right after "started".
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state1", "started", "-start"}));
    for (int i = 0; i < 300; ++i) t->update(1.0f);
    // An objective change half-way does not restart the time limit.
    flag(t->getObjectives(), 0)->hold(true);
    flag(t->getObjectives(), 0)->hold(false);
    // 300 + 299 ticks make 599 of 600 seconds, so one second is left and the next tick fails the
    // quest.
    for (int i = 0; i < 299; ++i) t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Running);
    EXPECT_FLOAT_EQ(t->getNegativeTimeLeft(), 1.0f);
    t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Failed);

    // An empty 'or' group does not hold, so its timer does not start and ten seconds pass a 5
    // second timeout without failing the quest.
    QuestTracker* never = track(quest("<objectives><flag/></objectives><fail_condition operator='or' timeout='5'/>"));
    never->start(nullptr);
    for (int i = 0; i < 10; ++i) never->update(1.0f);
    EXPECT_EQ(never->getState(), QuestState_Running);
}

TEST_F(QuestTrackerTest, DueFailureWinsOverSuccess)
{
    QuestTracker* t =
        track(quest("<objectives timeout='5'><flag/></objectives>"
                    "<fail_condition timeout='5'><flag/></fail_condition>"));
    t->start(nullptr);
    flag(t->getObjectives(), 0)->hold(true);
    flag(t->getFailConditions(), 0)->hold(true);
    // Both timers reach zero in the fifth update, so the order of evaluation decides, and failure
    // has to come first.
    for (int i = 0; i < 5; ++i) t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Failed);

    // Without timeouts no update() is needed: hold() itself leads to the decision.
    QuestTracker* now = track(quest("<objectives><flag/></objectives><fail_condition><flag/></fail_condition>"));
    now->start(nullptr);
    // Both due in one evaluation: the fail condition holds first at 0 s, so it is decided there.
    flag(now->getFailConditions(), 0)->hold(true);
    EXPECT_EQ(now->getState(), QuestState_Failed);
}

TEST_F(QuestTrackerTest, RevertibleSuccessReturnsToRunningAndAppliesSuccessAgain)
{
    QuestTracker* t =
        track(quest("<onSuccess><note text='won'/></onSuccess>"
                    "<objectives><flag revertible='true'/></objectives>"));
    t->start(nullptr);
    FlagTracker* f = flag(t->getObjectives(), 0);
    f->hold(true);
    EXPECT_EQ(t->getState(), QuestState_Succeeded);
    // A revertible objective has to stay watched after success, otherwise the later release would
    // go unnoticed.
    EXPECT_FALSE(f->stopped);
    f->hold(false);
    EXPECT_EQ(t->getState(), QuestState_Running);
    f->hold(true);
    // The second entry shows that success rewards are applied on each return to Succeeded, not
    // once per quest.
    EXPECT_EQ(questtest::appliedNotes(), (std::vector<std::string>{"won", "won"}));

    QuestTracker* once = track(quest("<objectives><flag/></objectives>"));
    once->start(nullptr);
    flag(once->getObjectives(), 0)->hold(true);
    // Without revertible the tracker is told to stop watching on success, and releasing the flag
    // afterwards leaves the quest Succeeded.
    EXPECT_TRUE(flag(once->getObjectives(), 0)->stopped);
    flag(once->getObjectives(), 0)->hold(false);
    EXPECT_EQ(once->getState(), QuestState_Succeeded);
}

TEST_F(QuestTrackerTest, StartConditionsAndStartTimeout)
{
    QuestTracker* t =
        track(quest("<onStarted><note text='go'/></onStarted>"
                    "<start_condition timeout='3'><flag/></start_condition><objectives><flag/></objectives>"));
    t->start(nullptr);
    EXPECT_EQ(t->getState(), QuestState_Waiting);
    // Waiting is silent: listeners hear nothing until the quest is activated.
    EXPECT_TRUE(recorder.events.empty());
    flag(t->getStartConditions(), 0)->hold(true);
    t->update(1.0f);
    t->update(1.0f);
    // While waiting, the positive timer counts the start timeout: 3 - 2 ticks leaves 1.
    EXPECT_FLOAT_EQ(t->getPositiveTimeLeft(), 1.0f);
    t->update(1.0f);
    EXPECT_EQ(t->getState(), QuestState_Running);
    // The start condition trackers are dropped on activation, so pointers to them must not be kept
    // beyond this point.
    EXPECT_TRUE(t->getStartConditions().empty());
    EXPECT_EQ(questtest::appliedNotes(), (std::vector<std::string>{"go"}));

    // Without start conditions a start timeout is a plain delay.
    QuestTracker* delayed = track(quest("<start_condition timeout='2'/>"));
    delayed->start(nullptr);
    delayed->update(1.0f);
    EXPECT_EQ(delayed->getState(), QuestState_Waiting);
    delayed->update(1.0f);
    EXPECT_EQ(delayed->getState(), QuestState_Running);

    // A start condition holding at once activates the quest from inside its own initialisation.
    QuestTracker* now = track(quest("<start_condition><flag initial='held'/><flag initial='held'/></start_condition>"));
    now->start(nullptr);
    EXPECT_EQ(now->getState(), QuestState_Running);
}

TEST_F(QuestTrackerTest, DestroyDuringActivationWaitsForItsEnd)
{
    Quest const* q = quest("<objectives><flag initial='held'/></objectives>");
    // Created directly instead of through track(), because destroy() deletes the tracker and a
    // unique_ptr in the fixture would delete it a second time.
    QuestTracker* t = new QuestTracker(q);
    struct Finisher : QuestListener {
        void onQuestStateChanged(QuestTracker* tracker, QuestState state) override
        {
            if (state == QuestState_Succeeded) {
                // Being busy is what makes destroy() wait: the call comes from inside start(),
                // which still uses the tracker afterwards.
                busy = tracker->isBusy();
                tracker->destroy();
            }
        }
        bool busy = false;
    } finisher;
    t->addListener(&recorder);
    t->addListener(&finisher);
    t->start(nullptr);  // deleted at the end of start; ASan reports any later use
    EXPECT_TRUE(finisher.busy);
    // "+start" comes after "state2" in an activation, so seeing it last shows that start() ran to
    // its end despite the destroy() call. The tracker must not be touched here.
    EXPECT_EQ(recorder.events.back(), "+start");
}

TEST_F(QuestTrackerTest, RecordsRoundTripInEveryState)
{
    Quest const* q = quest(
        "<start_condition><flag/></start_condition><objectives timeout='20'><flag/></objectives>"
        "<fail_condition timeout='50'><flag/></fail_condition>");
    for (int state = QuestState_Waiting; state <= QuestState_Failed; ++state) {
        SCOPED_TRACE(state);
        QuestTracker* t = track(q);
        t->start(nullptr);
        if (state >= QuestState_Running) {
            // The start flag goes first, so the quest is Running before its objective and fail
            // condition are held.
            flag(t->getStartConditions(), 0)->hold(true);
            flag(t->getObjectives(), 0)->counter = 7;
            flag(t->getObjectives(), 0)->hold(true);
            flag(t->getFailConditions(), 0)->hold(true);
            // The step length picks the final state. 4 seconds leaves 16 of 20 and 46 of 50; 20
            // ends the objectives timer while the fail timer has 30 left; 50 ends both, and
            // failure wins.
            t->update(state == QuestState_Failed ? 50.0f : state == QuestState_Succeeded ? 20.0f : 4.0f);
        } else {
            flag(t->getStartConditions(), 0)->counter = 3;
        }
        ASSERT_EQ(t->getState(), state);
        std::unique_ptr<DataChunk> record(t->serialize());
        std::string bytes;
        // Going through bytes makes the second tracker read a newly built chunk rather than the
        // one just written.
        ASSERT_TRUE(record->toBytes(bytes));
        std::unique_ptr<DataChunk> back(DataChunk::fromBytes(bytes.data(), bytes.size()));
        ASSERT_TRUE(back);
        QuestTracker* r = track(q);
        // The reading tracker is started first, so deserialize() replaces the state of a live
        // tracker.
        r->start(nullptr);
        // A due success or failure is decided again by the next tick.
        bool const decided = state < QuestState_Succeeded;
        EXPECT_EQ(r->deserialize(back.get()), decided);
        if (!decided) {
            EXPECT_EQ(r->getState(), QuestState_Running);
            r->update(0.0f);
        }
        EXPECT_EQ(r->getState(), state);
        if (state == QuestState_Waiting) {
            EXPECT_EQ(flag(r->getStartConditions(), 0)->counter, 3);
        } else if (state == QuestState_Running) {
            EXPECT_EQ(flag(r->getObjectives(), 0)->counter, 7);
            EXPECT_FLOAT_EQ(r->getPositiveTimeLeft(), 16.0f);
            EXPECT_FLOAT_EQ(r->getNegativeTimeLeft(), 46.0f);
        }
    }
}

TEST_F(QuestTrackerTest, OldAndMismatchedRecords)
{
    Quest const* q = quest("<objectives timeout='20'><flag/></objectives><fail_condition><flag/></fail_condition>");
    // Version 1: state, objective records, nothing more.
    DataChunk v1(DataChunkType_Data, SaveGameData_Quest, 1);
    v1.writeString("q");
    v1.write(int32_t(1));
    // One objective record follows: the counter 9 and the state 1, in the order
    // FlagTracker::deserialize() reads them. No timer values are stored, so the objectives timer
    // keeps its full 20 seconds.
    v1.write(int16_t(1));
    v1.write(int32_t(9));
    v1.write(int32_t(1));
    QuestTracker* t = track(q);
    t->start(nullptr);
    EXPECT_TRUE(t->deserialize(&v1));
    EXPECT_EQ(flag(t->getObjectives(), 0)->counter, 9);
    EXPECT_FLOAT_EQ(t->getPositiveTimeLeft(), 20.0f);

    // Saved with one objective fewer than the quest has now: read up to the state.
    DataChunk fewer(DataChunkType_Data, SaveGameData_Quest, 2);
    fewer.writeString("q");
    fewer.write(int32_t(1));
    // Zero saved objectives against one in the quest is the mismatch. The state before it is
    // accepted, but the values after it are not applied: the fail flag's counter stays 0 instead
    // of 5, and the timer stays at 20.
    fewer.write(int16_t(0));
    fewer.write(int16_t(1));
    fewer.write(int32_t(5));
    fewer.write(1.0f);
    fewer.write(2.0f);
    QuestTracker* f = track(q);
    f->start(nullptr);
    EXPECT_TRUE(f->deserialize(&fewer));
    EXPECT_EQ(f->getState(), QuestState_Running);
    EXPECT_EQ(flag(f->getFailConditions(), 0)->counter, 0);
    EXPECT_FLOAT_EQ(f->getPositiveTimeLeft(), 20.0f);

    // Truncated or nonsense records are refused without harm.
    DataChunk bad(DataChunkType_Data, SaveGameData_Quest, 2);
    bad.writeString("q");
    // 42 is no quest state, and the record also ends here.
    bad.write(int32_t(42));
    QuestTracker* b = track(q);
    b->start(nullptr);
    EXPECT_FALSE(b->deserialize(&bad));
    EXPECT_FALSE(b->deserialize(nullptr));
    DataChunk container(DataChunkType_Container, SaveGameData_Quest, 2);
    EXPECT_FALSE(b->deserialize(&container));
    // One tracker takes all three refusals, a bad record, a null pointer and a chunk of the wrong
    // type, and must still be Running afterwards.
    EXPECT_EQ(b->getState(), QuestState_Running);
}

}  // namespace
