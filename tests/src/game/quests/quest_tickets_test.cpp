/*
 * Checks what the quest tickets tell the notification code: fixed type, icon and sound, countdown
 * values, and lifetime. The tests build a quest by hand, wrap it in a QuestTracker and construct
 * tickets on that tracker. Where time matters, flags are held and the tracker is updated before
 * the ticket is asked. The failed ticket is tested apart from the others because it must keep
 * working once its tracker is gone.
 */
#include "game/quests/quest_tickets.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/quests/quest_tracker.h"
#include "game/tickethandler.h"
#include "quest_test_kinds.h"

using namespace game;

namespace {

// Builds the quest without XML, with one flag objective and one flag fail condition, so a test can
// start either timer by holding the matching flag. The tracker keeps using the quest, so callers
// declare the returned pointer before the tracker.
std::unique_ptr<Quest> timedQuest(float objectivesTimeout, float failTimeout)
{
    std::unique_ptr<Quest> q(new Quest());
    q->id = "q";
    q->title = "T_QUEST_TITLE";
    q->objectivesTimeout = objectivesTimeout;
    q->failTimeout = failTimeout;
    q->objectives.push_back(new questtest::FlagObjective());
    q->failConditions.push_back(new questtest::FlagObjective());
    return q;
}

TEST(QuestTickets, FixedAnswers)
{
    questtest::TestKinds kinds;
    auto q = timedQuest(0, 0);
    // The tracker is not started here: these answers must not depend on quest progress.
    QuestTracker tracker(q.get());
    QuestNewTicket fresh(&tracker);
    QuestFinishedTicket finished(&tracker);
    QuestPositiveTimerTicket positive(&tracker);
    QuestNegativeTimerTicket negative(&tracker);
    struct Row {
        Ticket const* ticket;
        int type;
        const char* icon;
        const char* sound;
        int timerType;
    } const rows[] = {
        {&fresh, 0, "notification_quest.png", "sfx_messages_alert_general", 0},
        {&finished, 1, "notification_quest_solved.png", "sfx_messages_alert_positive", 0},
        {&positive, 3, "notification_quest.png", "", 1},
        {&negative, 4, "notification_quest.png", "", 2},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(row.ticket->getType(), row.type);
        EXPECT_EQ(row.ticket->getIcon(), row.icon);
        EXPECT_EQ(row.ticket->getSound(), row.sound);
        EXPECT_EQ(row.ticket->getTimerType(), row.timerType);
        EXPECT_FALSE(row.ticket->isWarning());
        EXPECT_FALSE(row.ticket->isListed());
        EXPECT_EQ(row.ticket->getSender(), &tracker);
        EXPECT_EQ(row.ticket->getData(), &tracker);
        EXPECT_EQ(row.ticket->getGotoTarget(), nullptr);
        EXPECT_EQ(row.ticket->getText(), row.ticket->getTitle());
    }
}

TEST(QuestTickets, ShortTimerHasNoCountdown)
{
    questtest::TestKinds kinds;
    auto q = timedQuest(8, 0);
    QuestTracker tracker(q.get());
    tracker.start(nullptr);
    // Holding the objective starts the 8 second wait, yet the ticket must show no countdown, since
    // the timeout is too short for a visible timer.
    questtest::flag(tracker.getObjectives(), 0)->hold(true);
    QuestPositiveTimerTicket ticket(&tracker);
    EXPECT_FALSE(ticket.hasTimer());
    EXPECT_FALSE(ticket.isSticky());
    EXPECT_FLOAT_EQ(ticket.getTimerLength(), 0.0f);
    EXPECT_EQ(ticket.getTimeLeft(), 0);
}

TEST(QuestTickets, LongTimersCountDown)
{
    questtest::TestKinds kinds;
    auto q = timedQuest(30, 60);
    QuestTracker tracker(q.get());
    tracker.start(nullptr);
    questtest::flag(tracker.getObjectives(), 0)->hold(true);
    questtest::flag(tracker.getFailConditions(), 0)->hold(true);
    // One step advances both timers: 30 - 5 leaves 25 and 60 - 5 leaves 55, while the timer length
    // stays the full timeout.
    tracker.update(5.0f);
    QuestPositiveTimerTicket positive(&tracker);
    QuestNegativeTimerTicket negative(&tracker);
    EXPECT_TRUE(positive.isSticky());
    EXPECT_FLOAT_EQ(positive.getTimerLength(), 30.0f);
    EXPECT_EQ(positive.getTimeLeft(), 25);
    EXPECT_TRUE(negative.isSticky());
    EXPECT_FLOAT_EQ(negative.getTimerLength(), 60.0f);
    EXPECT_EQ(negative.getTimeLeft(), 55);
}

TEST(QuestTickets, FailedTicketOutlivesItsTracker)
{
    questtest::TestKinds kinds;
    auto q = timedQuest(0, 0);
    std::unique_ptr<QuestTracker> tracker(new QuestTracker(q.get()));
    TicketHandler handler(nullptr);
    QuestFailedTicket* owned = new QuestFailedTicket(tracker.get());
    handler.openTicket(owned);
    // Finishing the quest closes the tracker's tickets; the failed ticket is not one of them.
    handler.closeTicketsOf(tracker.get());
    // The tracker is destroyed before the ticket is questioned, so an answer that still went
    // through the tracker would read freed memory. The quest itself stays alive, as getQuest()
    // returns it.
    tracker.reset();
    // Must be an ASSERT: the pointer is dereferenced next, which is valid only while the handler
    // still has the ticket open.
    ASSERT_TRUE(handler.isOpen(owned));
    QuestFailedTicket const& failed = *owned;
    EXPECT_EQ(failed.getQuest(), q.get());
    EXPECT_EQ(failed.getType(), TicketType_QuestFailed);
    // A null sender is what keeps closeTicketsOf() from matching this ticket.
    EXPECT_EQ(failed.getSender(), nullptr);
    EXPECT_EQ(failed.getData(), nullptr);
    EXPECT_TRUE(failed.closesOnDismiss());
    EXPECT_EQ(failed.getSound(), "sfx_messages_quest_failed");
    EXPECT_EQ(failed.getIcon(), "notification_quest.png");
    EXPECT_FALSE(failed.isListed());
    EXPECT_FALSE(failed.getText().empty());
    // Dismissing the notification closes it.
    ASSERT_TRUE(failed.closesOnDismiss());
    handler.closeTicket(owned);
    EXPECT_TRUE(handler.getTickets().empty());
}

}  // namespace
