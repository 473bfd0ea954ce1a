// The quest handler in a game without a map: starting, finishing, tickets, the per-second
// pass and the saved quest state, driven by "flag" objectives the tests set by hand.
#include "game/quests/quest_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "quest_test_kinds.h"
#include "test_support.h"

using game::DataChunk;
using game::QuestHandler;
using game::QuestTracker;
using questtest::appliedNotes;
using questtest::flag;

namespace {

// Runs the quest handler of a real game instance that has no map. Each test hands quest XML to
// load(), starts quests, sets flag objectives by hand and steps time with update(1.0f), then reads
// the running list, the finished ids, the open tickets and the applied notes. Finishing can happen
// inside hold(), inside a start or inside update(), so trackers and objectives are looked up again
// by id instead of being kept. The database has to be loaded before any quest can start, and again
// in a new game before saved state is read into it.
class QuestHandlerTest : public ::testing::Test {
protected:
    // The game gets the same shared hooks object the fixture keeps, so a hook set on content after
    // construction is still heard by the game.
    QuestHandlerTest() : content(std::make_shared<game::ContentHooks>()), game(new game::GameInstance(content)) {}
    // The game is torn down while the test kinds, the XML text and the hooks are still there,
    // whatever its quests refer to on the way out.
    ~QuestHandlerTest() override { game.reset(); }

    // Makes the database from the quests' XML.
    void load(std::string const& quests)
    {
        // The text is kept in a member because the reader captures this and fetches it when the
        // parser asks, not when the reader is set.
        xml = "<questdb>" + quests + "</questdb>";
        game::QuestDB_XmlParser::setFileReader([this](std::string const& name, std::string* out) {
            *out = xml;
            // The text is handed out under any name, but only "quests.xml" reports success, so a
            // database asked for under another name counts as not found.
            return name == "quests.xml";
        });
        // An ASSERT in a helper returns only from the helper. The test goes on with no quests and
        // fails at its next lookups.
        ASSERT_TRUE(handler().loadQuestDB("quests.xml"));
    }

    QuestHandler& handler() const { return game->getQuestHandler(); }

    QuestTracker* running(std::string const& id) const { return handler().findRunningQuest(id); }

    questtest::FlagTracker* objective(std::string const& id, size_t i = 0) const
    {
        // Gives null once the quest has left the running list, so calling hold() on the result is
        // only valid while the quest runs. The pointer should not be kept across a finish or a
        // restart.
        QuestTracker* t = running(id);
        return t ? flag(t->getObjectives(), i) : nullptr;
    }

    // Types of the open tickets, in opening order.
    std::vector<int> ticketTypes() const
    {
        // The numbers seen in these tests are 0 for a new quest, 1 for a finished one, 2 for a
        // failed one, and 3 and 4 for the two timers.
        std::vector<int> types;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            types.push_back(t->getType());
        }
        return types;
    }

    std::vector<std::string> runningIds() const
    {
        // Ids come in the order of the running list, which is the order the quests were started
        // in. Comparisons with this list therefore check the order too.
        std::vector<std::string> ids;
        for (QuestTracker* t : handler().getRunningQuests()) {
            ids.push_back(t->getQuest()->id);
        }
        return ids;
    }

    // Declared first, so it is made before the game and destroyed after it. Quests that use the
    // test kinds never outlive them.
    questtest::TestKinds kinds;
    std::string xml;
    // The game's content: no hooks unless a test sets them.
    std::shared_ptr<game::ContentHooks> content;
    // Has to stay below content: members are initialized in the order of declaration, and the
    // constructor passes content to the game.
    std::unique_ptr<game::GameInstance> game;
};

TEST_F(QuestHandlerTest, WithoutDatabaseNothingRuns)
{
    EXPECT_FALSE(handler().loadQuestDB(""));
    EXPECT_FALSE(handler().hasQuestDB());
    EXPECT_FALSE(handler().loadQuestDB("missing.xml"));
    EXPECT_EQ(handler().startInstantQuests(), 0);
    handler().update(1.0f);
    std::unique_ptr<DataChunk> saved(handler().serialize());
    // Even without quests one child is saved, the record with the list of finished ids, here an
    // empty one.
    EXPECT_EQ(saved->getChildCount(), 1u);
}

TEST_F(QuestHandlerTest, InstantQuestsStartAtGameStartAndWhenTheirLastKeyUnlocks)
{
    load(
        "<quest id='intro' start='instant'><objectives><flag/></objectives></quest>"
        "<quest id='keyed' start='instant'><requires><key key='k1'/><key key='k2'/></requires>"
        "<objectives><flag/></objectives></quest>"
        "<quest id='custom'><objectives><flag/></objectives></quest>");
    // Starting the game starts the instant quests whose requirements are met. "keyed" still lacks
    // both keys, and "custom" has no instant start, so only "intro" runs.
    game->start(false);
    EXPECT_EQ(runningIds(), std::vector<std::string>{"intro"});
    game->unlockKey("k1");
    EXPECT_EQ(runningIds(), std::vector<std::string>{"intro"});
    // One key of two is not enough. The second unlock completes the set and starts the quest from
    // within unlockKey(), without an update in between.
    game->unlockKey("k2");
    EXPECT_EQ(runningIds(), (std::vector<std::string>{"intro", "keyed"}));
    EXPECT_EQ(ticketTypes(), (std::vector<int>{0, 0})) << "one new-quest ticket each";
}

TEST_F(QuestHandlerTest, RepeatModesAndDoubleStarts)
{
    load(
        "<quest id='once' repeatable='no'><objectives><flag/></objectives></quest>"
        "<quest id='again' repeatable='instant'><objectives><flag/></objectives></quest>"
        "<quest id='onrequest' repeatable='custom'><objectives><flag/></objectives></quest>"
        "<quest id='once'><objectives><flag/></objectives></quest>");
    // Four quests, with two different ones sharing the id "once". Running and finished quests are
    // tracked by id, which is why the second one cannot start while the first runs.
    game::QuestDB const* db = handler().getQuestDB();
    game::QuestList const& quests = db->getQuests();

    ASSERT_NE(handler().startNewQuest(quests[0]), nullptr);
    EXPECT_EQ(handler().startNewQuest(quests[0]), nullptr) << "already running";
    EXPECT_EQ(handler().startNewQuest(quests[3]), nullptr) << "its id is running under another quest";
    // The flag was never held, so finishQuest() ends a quest whatever the state of its objectives.
    // Checking for success is left to the caller.
    handler().finishQuest(running("once"));
    EXPECT_TRUE(handler().isQuestFinished("once"));
    EXPECT_EQ(handler().startNewQuest(quests[0]), nullptr) << "mode 0 never starts twice";

    QuestTracker* first = handler().startNewQuest(quests[1]);
    ASSERT_NE(first, nullptr);
    // The flag is held before the finish so that the restart has something to reset. If the old
    // objectives were used again, the new run would begin already succeeded.
    objective("again")->hold(true);
    handler().finishQuest(running("again"));
    ASSERT_NE(running("again"), nullptr) << "mode 1 runs again at once";
    EXPECT_FALSE(running("again")->isSeen());
    EXPECT_EQ(objective("again")->getState(), game::QuestState_Running) << "with fresh objectives";
    // A quest that repeats at once is running again, so its id does not stay among the finished
    // ones.
    EXPECT_FALSE(handler().isQuestFinished("again"));

    ASSERT_NE(handler().startNewQuest(quests[2]), nullptr);
    handler().finishQuest(running("onrequest"));
    EXPECT_EQ(running("onrequest"), nullptr) << "mode 2 waits for a request";
    EXPECT_TRUE(handler().isQuestFinished("onrequest"));
    // The finished quest of mode 2 is not picked up by the instant start. Only the explicit start
    // on the next line brings it back, and that also takes its id off the finished list.
    EXPECT_EQ(handler().startInstantQuests(), 0);
    EXPECT_NE(handler().startNewQuest(quests[2]), nullptr) << "a start-quest request";
    EXPECT_FALSE(handler().isQuestFinished("onrequest"));
}

TEST_F(QuestHandlerTest, InstantFinishIsDoneBeforeTheSuccessReturns)
{
    load(
        "<quest id='quick' finish='instant'><objectives><flag/></objectives>"
        "<rewards><note text='reward'/></rewards></quest>"
        "<quest id='hidden' visible='false'><objectives><flag/></objectives>"
        "<rewards><note text='hidden reward'/></rewards></quest>"
        "<quest id='waits'><objectives><flag/></objectives><rewards><note text='collected'/></rewards></quest>");
    // All three run at the same time, so each hold() below also shows that finishing one quest
    // leaves the others alone.
    for (game::Quest* q : handler().getQuestDB()->getQuests()) {
        handler().startNewQuest(q);
    }
    // The success, the rewards and the removal all happen inside this call. When it returns, the
    // objective it was called on belongs to a quest that has left the running list.
    objective("quick")->hold(true);
    EXPECT_EQ(running("quick"), nullptr);
    EXPECT_EQ(appliedNotes(), std::vector<std::string>{"reward"});
    EXPECT_TRUE(handler().isQuestFinished("quick"));

    objective("hidden")->hold(true);
    EXPECT_EQ(running("hidden"), nullptr) << "an invisible quest finishes as it succeeds";
    EXPECT_TRUE(handler().isQuestFinished("hidden"));

    objective("waits")->hold(true);
    ASSERT_NE(running("waits"), nullptr);
    // With neither an instant finish nor invisibility, a succeeded quest stays in the list and its
    // reward is held back until finishQuest() is called.
    EXPECT_EQ(running("waits")->getState(), game::QuestState_Succeeded);
    EXPECT_EQ(ticketTypes(), std::vector<int>{1}) << "only the finished ticket of the waiting quest";
    handler().finishQuest(running("waits"));
    EXPECT_EQ(appliedNotes(), (std::vector<std::string>{"reward", "hidden reward", "collected"}));
    EXPECT_TRUE(ticketTypes().empty());
}

TEST_F(QuestHandlerTest, QuestHeldAtItsStartFinishesInsideTheStart)
{
    load(
        "<quest id='done' start='instant' finish='instant'><objectives><flag initial='held'/></objectives>"
        "<rewards><note text='r'/></rewards></quest>");
    // The result counts quests started by the call, not quests still running, so it is 1 although
    // the running list is empty.
    EXPECT_EQ(handler().startInstantQuests(), 1) << "it started, and is already gone";
    EXPECT_TRUE(handler().getRunningQuests().empty());
    EXPECT_TRUE(handler().isQuestFinished("done"));
    EXPECT_EQ(appliedNotes(), std::vector<std::string>{"r"});
}

TEST_F(QuestHandlerTest, FailedQuestLeavesOnlyItsFailedTicket)
{
    load(
        "<quest id='lost'><onFailed><note text='failed action'/></onFailed>"
        "<objectives timeout='60'><flag/></objectives><fail_condition timeout='30'><flag/></fail_condition>"
        "<rewards><note text='reward'/></rewards></quest>");
    // Both sides are held at the start, and the shorter time decides. The fail condition is
    // complete after 30 seconds, when the objectives still need another 30 of their 60.
    handler().startNewQuest(handler().getQuestDB()->getQuests()[0]);
    objective("lost")->hold(true);
    flag(running("lost")->getFailConditions(), 0)->hold(true);
    EXPECT_EQ(ticketTypes(), (std::vector<int>{0, 3, 4})) << "new, both timers";
    for (int i = 0; i < 30; ++i) {
        handler().update(1.0f);
    }
    EXPECT_EQ(running("lost"), nullptr);
    // The new-quest ticket and both timer tickets close with the quest, and the failed ticket
    // takes their place.
    EXPECT_EQ(ticketTypes(), std::vector<int>{2});
    EXPECT_EQ(appliedNotes(), std::vector<std::string>{"failed action"});
    // A failed quest counts as finished as well. Its failed action was applied and its reward was
    // not.
    EXPECT_TRUE(handler().isQuestFinished("lost"));
    // This ticket is still open after its quest has left the running list, so closing it has to
    // work without a running quest.
    game->getTicketHandler().closeTicket(game->getTicketHandler().getTickets()[0]);
}

TEST_F(QuestHandlerTest, QuestsWithoutTicketsRunSilently)
{
    load(
        "<quest id='a' ticket='false' start='instant'><objectives timeout='20'><flag/></objectives></quest>"
        "<quest id='b' ticket='false' start='instant'><objectives><flag/></objectives>"
        "<fail_condition><flag/></fail_condition></quest>");
    handler().startInstantQuests();
    // Quest "a" needs its flag held for 20 seconds, so the 20 steps below bring it to success. It
    // then stays in the list waiting to be collected, without a finished ticket.
    objective("a")->hold(true);
    for (int i = 0; i < 20; ++i) {
        handler().update(1.0f);
    }
    EXPECT_EQ(running("a")->getState(), game::QuestState_Succeeded);
    // This fail condition has no timeout, so the quest fails inside hold() and is gone on the next
    // line.
    flag(running("b")->getFailConditions(), 0)->hold(true);
    EXPECT_EQ(running("b"), nullptr);
    EXPECT_TRUE(ticketTypes().empty());
}

TEST_F(QuestHandlerTest, ListenersHearEveryRunningQuest)
{
    struct Finished : game::QuestListener {
        void onQuestFinished(QuestTracker* t) override { ids.push_back(t->getQuest()->id); }
        std::vector<std::string> ids;
    } listener;
    load(
        "<quest id='a' start='instant'><objectives><flag/></objectives></quest>"
        "<quest id='b'><objectives><flag/></objectives></quest>");
    handler().startInstantQuests();
    // The handler passes the listener to quests already running and to those started later. "a"
    // covers the first case and "b" the second.
    handler().addListener(&listener);
    EXPECT_TRUE(running("a")->hasListener(&listener));
    handler().startNewQuest(handler().getQuestDB()->getQuests()[1]);
    EXPECT_TRUE(running("b")->hasListener(&listener));
    handler().finishQuest(running("a"));
    // Removal has to reach every running quest too. The finish of "b" is then not heard, which is
    // why only "a" is recorded. The listener is a local object and must be gone from the handler
    // before the test ends.
    handler().removeListener(&listener);
    EXPECT_FALSE(running("b")->hasListener(&listener));
    handler().finishQuest(running("b"));
    EXPECT_EQ(listener.ids, std::vector<std::string>{"a"});
}

TEST_F(QuestHandlerTest, TheContentHearsEachFinishAfterTheListeners)
{
    std::vector<std::string> heard;
    struct Finished : game::QuestListener {
        explicit Finished(std::vector<std::string>* log) : heard(log) {}
        void onQuestFinished(QuestTracker* t) override { heard->push_back("listener " + t->getQuest()->id); }
        std::vector<std::string>* heard;
    } listener(&heard);
    // Set after the game was made, which works because both hold the same hooks object. The hook
    // receives the tracker while its quest can still be read.
    content->onQuestFinished = [&](QuestTracker* t) {
        heard.push_back("content " + t->getQuest()->id + (t->getQuest()->visible ? "" : " (hidden)"));
    };
    load(
        "<quest id='hidden' visible='false'><objectives><flag/></objectives></quest>"
        "<quest id='shown'><objectives><flag/></objectives></quest>");
    handler().addListener(&listener);
    for (game::Quest* q : handler().getQuestDB()->getQuests()) {
        handler().startNewQuest(q);
    }
    objective("hidden")->hold(true);
    objective("shown")->hold(true);
    handler().finishQuest(running("shown"));
    // The lookup gives null here, and finishQuest() accepts that without telling the listener or
    // the content anything.
    handler().finishQuest(running("shown"));  // gone already: nothing more
    handler().removeListener(&listener);
    // The hook refers to the local list, which ends with this test, while the game is destroyed
    // later by the fixture.
    content->onQuestFinished = nullptr;
    const std::vector<std::string> expected = {"listener hidden", "content hidden (hidden)", "listener shown",
                                               "content shown"};
    EXPECT_EQ(heard, expected);
}

// A finish in the per-second pass finishes two quests that stand before it in the running list
// and restarts a repeating one; the pass goes on without touching what is gone.
TEST_F(QuestHandlerTest, OneFinishFinishingOthersInThePerSecondPass)
{
    load(
        "<quest id='b' finish='instant'><objectives><quest-done id='a'/></objectives>"
        "<rewards><note text='b'/></rewards></quest>"
        "<quest id='c' finish='instant' repeatable='instant'><objectives><quest-done id='a'/></objectives>"
        "<rewards><note text='c'/></rewards></quest>"
        "<quest id='a' finish='instant'><objectives timeout='3'><flag/></objectives>"
        "<rewards><note text='a'/></rewards></quest>");
    // The running list becomes b, c, a. When the timer of "a" runs out in the third step, the pass
    // stands at the last entry, and both entries before it are removed during that one call.
    for (game::Quest* q : handler().getQuestDB()->getQuests()) {
        handler().startNewQuest(q);
    }
    objective("a")->hold(true);
    for (int i = 0; i < 3; ++i) {
        handler().update(1.0f);
    }
    // The reward of "a" is applied before the others finish. Of the two that wait for it, "c"
    // finishes before "b" although it was started later.
    EXPECT_EQ(appliedNotes(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(runningIds(), std::vector<std::string>{"c"}) << "c repeats";
    // The new run of "c" still waits although "a" is already finished, so its objective counts
    // only a finish that comes after its own start. If it counted the earlier one, the quest would
    // succeed and restart without end.
    EXPECT_EQ(running("c")->getObjectives()[0]->getState(), game::QuestState_Running);
    // One more pass over the changed list, to show that no entry of a removed quest is left in it.
    handler().update(1.0f);
    EXPECT_TRUE(handler().isQuestFinished("a"));
    EXPECT_TRUE(handler().isQuestFinished("b"));
}

TEST_F(QuestHandlerTest, SaveAndLoadKeepFinishedListAndProgress)
{
    std::string const quests =
        "<quest id='done'><objectives><flag/></objectives></quest>"
        "<quest id='counting'><objectives><flag count='5'/></objectives></quest>"
        "<quest id='timed'><objectives timeout='100'><flag/></objectives></quest>";
    load(quests);
    game::QuestList const& list = handler().getQuestDB()->getQuests();
    handler().startNewQuest(list[0]);
    handler().finishQuest(running("done"));
    handler().startNewQuest(list[1]);
    // The progress is set directly, to 3 of 5, so that the quest is saved part of the way and does
    // not succeed.
    objective("counting")->counter = 3;
    handler().startNewQuest(list[2]);
    objective("timed")->hold(true);
    for (int i = 0; i < 40; ++i) {
        handler().update(1.0f);
    }
    // The saved state is carried across as plain bytes, and the chunk is destroyed in the inner
    // block, so nothing of the old game can be shared with the new one.
    std::string bytes;
    {
        std::unique_ptr<DataChunk> saved(handler().serialize());
        ASSERT_TRUE(saved->toBytes(bytes));
    }
    // Emptied first on purpose: reset() with a new game alone would construct that game while the
    // old one still exists.
    game.reset();
    game.reset(new game::GameInstance());
    QuestHandler& loaded = handler();
    // The saved records hold quest ids, not the quests themselves, so the database has to be in
    // place before loadFrom() can match them.
    load(quests);
    std::unique_ptr<DataChunk> back(DataChunk::fromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(loaded.loadFrom(back.get()));
    EXPECT_EQ(loaded.getFinishedQuestIds(), std::vector<std::string>{"done"});
    EXPECT_EQ(runningIds(), (std::vector<std::string>{"counting", "timed"}));
    EXPECT_EQ(objective("counting")->counter, 3);
    // 40 of the 100 seconds had passed when the state was saved, which leaves 60. A timer that
    // started again would show 100.
    EXPECT_FLOAT_EQ(running("timed")->getPositiveTimeLeft(), 60.0f);
}

// A quest running when the game was saved was announced then: read back, its new-quest ticket
// is open again (the game after a load holds the tickets it held before) but quiet, so "A new
// quest is waiting" is not shown again; a quest that only starts after the load, or one still
// waiting for its start when saved, is news.
TEST_F(QuestHandlerTest, AQuestRunningWhenSavedIsNotAnnouncedAgainOnLoad)
{
    std::string const quests =
        "<quest id='old' start='instant'><objectives><flag/></objectives></quest>"
        "<quest id='waiting'><start_condition><flag/></start_condition><objectives><flag/></objectives></quest>"
        "<quest id='fresh' start='instant'><objectives><flag/></objectives></quest>";
    load(quests);
    game::QuestList const& list = handler().getQuestDB()->getQuests();
    handler().startNewQuest(list[0]);
    // This quest enters the running list at once, but its start condition does not hold yet, so it
    // has no new-quest ticket.
    handler().startNewQuest(list[1]);
    // The new-quest tickets open, each with whether it shows its notification.
    auto announced = [this] {
        std::vector<std::pair<std::string, bool>> out;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            // The type is checked before the cast, since the data is untyped and is read as a
            // tracker only for new-quest tickets.
            if (t->getType() == game::TicketType_QuestNew) {
                auto const* tracker = static_cast<QuestTracker const*>(t->getData());
                out.emplace_back(tracker->getQuest()->id, t->showsNotification());
            }
        }
        return out;
    };
    using Announced = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(announced(), (Announced{{"old", true}}));
    std::string bytes;
    {
        std::unique_ptr<DataChunk> saved(handler().serialize());
        ASSERT_TRUE(saved->toBytes(bytes));
    }
    // Both rounds read the same bytes into a new game, so the second shows that the result does
    // not depend on what the first one left behind.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        game.reset();
        game.reset(new game::GameInstance());
        // The loop counter hides the method of the same name, so the call needs this.
        this->load(quests);
        std::unique_ptr<DataChunk> back(DataChunk::fromBytes(bytes.data(), bytes.size()));
        ASSERT_TRUE(handler().loadFrom(back.get()));
        EXPECT_EQ(runningIds(), (std::vector<std::string>{"old", "waiting"}));
        EXPECT_EQ(announced(), (Announced{{"old", false}})) << "open, but no news after the load";
        // The waiting quest starts now: that is news.
        flag(running("waiting")->getStartConditions(), 0)->hold(true);
        // The game starts its instant quests: the one never started before is news too.
        handler().startInstantQuests();
        EXPECT_EQ(announced(), (Announced{{"old", false}, {"waiting", true}, {"fresh", true}}));
    }
}

TEST_F(QuestHandlerTest, RenamedSandboxQuestStartsOnLoad)
{
    load(
        "<quest id='SANDBOX_QUEST_BREAD_02'><objectives><flag/></objectives></quest>"
        "<quest id='SANDBOX_QUEST_BREAD_03'><objectives><flag/></objectives></quest>"
        "<quest id='SANDBOX_QUEST_MONEY_02'><objectives><flag/></objectives></quest>"
        "<quest id='SANDBOX_QUEST_MONEY_03'><objectives><flag/></objectives></quest>");
    // Only the second bread quest counts as finished. None of the four has an instant start, so a
    // quest running after the load can only have been started by loadFrom(). The money pair is the
    // control: nothing of it was finished, so neither may start.
    handler().addFinishedQuestId("SANDBOX_QUEST_BREAD_02");
    std::unique_ptr<DataChunk> saved(handler().serialize());
    EXPECT_TRUE(handler().loadFrom(saved.get()));
    EXPECT_EQ(runningIds(), std::vector<std::string>{"SANDBOX_QUEST_BREAD_03"});
}

TEST_F(QuestHandlerTest, FinishedIdsKeepTheirByteLayout)
{
    handler().addFinishedQuestId("tutorial_1");
    handler().addFinishedQuestId("tutorial_2");
    // The repeated id is dropped and the first one keeps its place, so the record below counts two
    // ids and not three.
    handler().addFinishedQuestId("tutorial_1");
    std::unique_ptr<DataChunk> chunk(handler().serialize());
    EXPECT_EQ(chunk->getType(), game::DataChunkType_Container);
    EXPECT_EQ(chunk->getId(), 7);
    EXPECT_EQ(chunk->getVersion(), 1);
    ASSERT_EQ(chunk->getChildCount(), 1u);
    DataChunk* state = *chunk->begin();
    EXPECT_EQ(state->getId(), 9);
    EXPECT_EQ(state->getVersion(), 1);
    // The payload is a 16-bit count and then each id after its 16-bit length, low byte first: 02
    // 00 for two ids, 0A 00 for ten characters, 26 bytes in all. The lengths are passed to
    // std::string because a plain literal would end at its first zero byte.
    EXPECT_EQ(state->getPayload(),
              std::string("\x02\x00\x0A\x00", 4) + "tutorial_1" + std::string("\x0A\x00", 2) + "tutorial_2");
}

TEST_F(QuestHandlerTest, BadQuestStateIsRefusedAndUnknownQuestsSkipped)
{
    load("<quest id='known'><objectives><flag/></objectives></quest>");
    // This id is the marker: it has to be still there after every refused load, which shows that a
    // refusal changes nothing.
    handler().addFinishedQuestId("kept");
    DataChunk other(game::DataChunkType_Container, 2, 0);
    EXPECT_FALSE(handler().loadFrom(&other));
    EXPECT_FALSE(handler().loadFrom(nullptr));

    DataChunk broken(game::DataChunkType_Container, 7, 1);
    DataChunk* state = new DataChunk(game::DataChunkType_Data, 9, 1);
    state->write(static_cast<int16_t>(3));  // claims three ids, holds one
    state->writeString("only");
    broken.add(state);
    EXPECT_FALSE(handler().loadFrom(&broken));
    // The one readable id, "only", was not taken over. The list is replaced only once it has been
    // read in full.
    EXPECT_EQ(handler().getFinishedQuestIds(), std::vector<std::string>{"kept"});
    EXPECT_TRUE(handler().getRunningQuests().empty());

    DataChunk mixed(game::DataChunkType_Container, 7, 1);
    // The fields after the id are the same in all three records, so the id alone decides which one
    // is loaded.
    for (const char* id : {"gone", "known", ""}) {
        DataChunk* record = new DataChunk(game::DataChunkType_Data, 8, 2);
        record->writeString(id);
        record->write(static_cast<int32_t>(1));
        record->write(static_cast<int16_t>(1));
        record->write(static_cast<int32_t>(0));
        record->write(static_cast<int32_t>(1));
        record->write(static_cast<int16_t>(0));
        record->write(0.0f);
        record->write(0.0f);
        mixed.add(record);
    }
    // A damaged quest record costs only itself, unlike the damaged list of finished ids above,
    // which makes the whole load fail.
    mixed.add(new DataChunk(game::DataChunkType_Data, 8, 2));  // not even an id
    // Made just before the load, so the message found below comes from this load and not from the
    // refused ones.
    testsupport::LogCapture log;
    EXPECT_TRUE(handler().loadFrom(&mixed));
    EXPECT_EQ(runningIds(), std::vector<std::string>{"known"});
    EXPECT_TRUE(log.contains("gone"));
}

}  // namespace
