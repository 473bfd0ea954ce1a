#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/tickethandler.h"

namespace {

using game::Ticket;
using game::TicketHandler;

// Shared log of every callback, so order across senders and listeners can be checked.
struct EventLog {
    std::vector<std::string> events;
    // Raised by the ticket's destructor, so a value of 1 after a close shows both that the ticket
    // was freed and that it was not freed twice.
    int deleted = 0;
};

// The sender, data and log are borrowed pointers. Sender and data may be null, which makes a
// ticket that belongs to nobody or carries nothing.
class TestTicket : public Ticket {
public:
    TestTicket(int type, game::ITicketSender* sender, const void* data, EventLog* log, std::string name)
        : Ticket(type), m_sender(sender), m_data(data), m_log(log), m_name(std::move(name))
    {
    }
    ~TestTicket() override
    {
        if (m_log) ++m_log->deleted;
    }
    game::ITicketSender* getSender() const override { return m_sender; }
    const void* getData() const override { return m_data; }
    game::map::MapObject* getGotoTarget() const override { return m_target; }
    const std::string& name() const { return m_name; }

    // Public so that a test can set it after construction; while it is null the ticket offers no
    // goto button.
    game::map::MapObject* m_target = nullptr;

private:
    game::ITicketSender* m_sender;
    const void* m_data;
    EventLog* m_log;
    std::string m_name;
};

// The downcast is unchecked, so this may only be given tickets made as TestTicket. It also reads
// the object, so a callback that logs a name needs the ticket to be still alive.
std::string nameOf(Ticket* t)
{
    return static_cast<TestTicket*>(t)->name();
}

class RecordingSender : public game::ITicketSender {
public:
    RecordingSender(EventLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onTicketOpened(Ticket* t) override { m_log->events.push_back(m_name + " opened " + nameOf(t)); }
    void onTicketClosed(Ticket* t) override { m_log->events.push_back(m_name + " closed " + nameOf(t)); }

private:
    EventLog* m_log;
    std::string m_name;
};

// Each callback logs first and runs its hook second. Whatever the hook sets off, such as a nested
// close, therefore appears in the log after the event that caused it.
class RecordingListener : public game::TicketListener {
public:
    RecordingListener(EventLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onTicketOpened(Ticket* t) override
    {
        m_log->events.push_back(m_name + " opened " + nameOf(t));
        if (onOpen) onOpen(t);
    }
    void onTicketClosed(Ticket* t) override
    {
        m_log->events.push_back(m_name + " closed " + nameOf(t));
        if (onClose) onClose(t);
    }

    // Empty unless a test sets it, and tested before the call, so a plain listener only logs.
    std::function<void(Ticket*)> onOpen;
    std::function<void(Ticket*)> onClose;

private:
    EventLog* m_log;
    std::string m_name;
};

class TicketHandlerTest : public ::testing::Test {
protected:
    // Returns a bare pointer that nobody owns until openTicket takes it; from then on the handler
    // deletes it on closing. A test must not use the pointer after the close, except to compare
    // addresses.
    TestTicket* make(int type, game::ITicketSender* sender, const void* data, const std::string& name)
    {
        return new TestTicket(type, sender, data, &log, name);
    }

    // Declared before the senders and the handler because members are destroyed in reverse order.
    // The handler goes first and closes what is still open, which calls the senders and writes to
    // this log.
    EventLog log;
    RecordingSender senderA{&log, "senderA"};
    RecordingSender senderB{&log, "senderB"};
    std::unique_ptr<TicketHandler> handler = std::make_unique<TicketHandler>(nullptr);
};

TEST_F(TicketHandlerTest, FindReturnsLatestMatchAndFallsBackAfterClose)
{
    int dataX = 0;
    TestTicket* a = make(7, &senderA, &dataX, "A");
    TestTicket* b = make(7, &senderA, &dataX, "B");
    TestTicket* c = make(7, &senderA, &dataX, "C");
    TestTicket* other = make(8, &senderB, nullptr, "D");
    for (Ticket* t :
         {static_cast<Ticket*>(a), static_cast<Ticket*>(b), static_cast<Ticket*>(c), static_cast<Ticket*>(other)}) {
        handler->openTicket(t);
    }

    // A null data argument matches whatever the ticket carries, so all three tickets of type 7
    // qualify and the one opened last wins.
    EXPECT_EQ(c, handler->findTicket(7, &senderA, nullptr));
    handler->closeTicket(c);
    EXPECT_EQ(b, handler->findTicket(7, &senderA, nullptr));
    EXPECT_EQ(1, log.deleted);
    // The list keeps the order of opening, and taking C out of the middle leaves the others in
    // place.
    EXPECT_EQ((std::vector<Ticket*>{a, b, other}), handler->getTickets());
}

TEST_F(TicketHandlerTest, FindMatchesByTypeSenderAndData)
{
    int data1 = 0, data2 = 0;
    TestTicket* a = make(7, &senderA, &data1, "A");
    TestTicket* b = make(7, &senderB, &data2, "B");
    TestTicket* c = make(9, &senderA, &data1, "C");
    handler->openTicket(a);
    handler->openTicket(b);
    handler->openTicket(c);

    struct Case {
        int type;
        const game::ITicketSender* sender;
        const void* data;
        Ticket* expected;
    };
    // The fourth case gives a sender that only B has and data that only A has: the conditions must
    // hold together on one ticket, so the answer is null.
    const Case cases[] = {
        {7, nullptr, nullptr, b},   // any sender and data: the latest of the type
        {7, &senderA, nullptr, a},  // sender narrows
        {7, nullptr, &data1, a},    // data narrows
        {7, &senderB, &data1, nullptr}, {9, nullptr, nullptr, c}, {5, nullptr, nullptr, nullptr},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(tc.expected, handler->findTicket(tc.type, tc.sender, tc.data)) << "type " << tc.type;
    }

    // Closing by type, sender and data uses the same null-matches-anything rule as finding. B
    // goes, and A becomes the latest ticket of type 7.
    handler->closeTicket(7, &senderB, nullptr);
    EXPECT_EQ(a, handler->findTicket(7, nullptr, nullptr));
    handler->closeTicket(7, &senderB, nullptr);  // nothing left to close
    EXPECT_EQ(2u, handler->getTickets().size());
}

TEST_F(TicketHandlerTest, CallbackOrderOnOpenAndClose)
{
    // The handler of a game whose content hears of every ticket opened.
    std::vector<std::pair<Ticket*, game::GameInstance*>> hooked;
    auto content = std::make_shared<game::ContentHooks>();
    content->onTicketOpened = [&](game::GameInstance* g, Ticket* t) { hooked.push_back({t, g}); };
    game::GameInstance running(content);
    // Replaces the fixture's handler, which has no game, with one tied to the running game, since
    // the content hook is given that game.
    handler = std::make_unique<TicketHandler>(&running);

    RecordingListener first(&log, "L1");
    RecordingListener second(&log, "L2");
    handler->addListener(&first);
    handler->addListener(&second);
    handler->addListener(&first);  // duplicates are ignored

    TestTicket* t = make(6, &senderA, nullptr, "T");
    handler->openTicket(t);
    handler->openTicket(t);  // already open: nothing happens
    handler->closeTicket(t);

    const std::vector<std::string> expected = {
        "senderA opened T", "L2 opened T", "L1 opened T",       // sender, then listeners last to first
        "L2 closed T",      "L1 closed T", "senderA closed T",  // listeners last to first, then sender
    };
    EXPECT_EQ(expected, log.events);
    // The ticket was passed to openTicket twice, yet the hook ran once: a repeated opening reaches
    // neither the listeners nor the content.
    ASSERT_EQ(1u, hooked.size());
    EXPECT_EQ(t, hooked[0].first);
    EXPECT_EQ(&running, hooked[0].second);
    EXPECT_EQ(1, log.deleted);
    handler->removeListener(&first);
    handler->removeListener(&second);
    // The handler belongs to the fixture and would outlive the local game it points to, so it has
    // to be destroyed here, while that game still exists.
    handler.reset();
}

TEST_F(TicketHandlerTest, CloseTicketsOfClosesOnlyThatSenderLatestFirst)
{
    RecordingListener listener(&log, "L");
    handler->addListener(&listener);
    handler->openTicket(make(6, &senderA, nullptr, "A1"));
    handler->openTicket(make(6, &senderB, nullptr, "B1"));
    handler->openTicket(make(8, &senderA, nullptr, "A2"));
    handler->openTicket(make(6, nullptr, nullptr, "N"));
    // Drops the four openings so that the comparison below sees closings only.
    log.events.clear();

    handler->closeTicketsOf(&senderA);

    // A2 was opened after A1 and so closes first, and each ticket finishes its listener and sender
    // calls before the next begins. B1 and the ticket without a sender stay.
    const std::vector<std::string> expected = {"L closed A2", "senderA closed A2", "L closed A1", "senderA closed A1"};
    EXPECT_EQ(expected, log.events);
    ASSERT_EQ(2u, handler->getTickets().size());
    EXPECT_EQ("B1", nameOf(handler->getTickets()[0]));
    EXPECT_EQ("N", nameOf(handler->getTickets()[1]));
    handler->removeListener(&listener);
}

// A listener may close the ticket in the middle of its own opening. The opening walk must then
// stop, because the ticket it was announcing has been deleted.
TEST_F(TicketHandlerTest, ListenerClosingTheTicketWhileItOpensDeletesOnce)
{
    RecordingListener closer(&log, "closer");
    RecordingListener later(&log, "later");
    handler->addListener(&later);   // called after closer
    handler->addListener(&closer);  // called first
    closer.onOpen = [&](Ticket* t) { handler->closeTicket(t); };

    TestTicket* t = make(6, &senderA, nullptr, "T");
    handler->openTicket(t);

    EXPECT_TRUE(handler->getTickets().empty());
    EXPECT_EQ(1, log.deleted);
    // The later listener never hears of the opening, but both hear the closing.
    const std::vector<std::string> expected = {"senderA opened T", "closer opened T", "closer closed T",
                                               "later closed T", "senderA closed T"};
    EXPECT_EQ(expected, log.events);
    handler->removeListener(&closer);
    handler->removeListener(&later);
}

// While the close callbacks run the ticket is still listed, so a lookup can find it, but a second
// close by pointer, sender or type must do nothing. Otherwise the callbacks would recurse or the
// ticket would be deleted twice.
TEST_F(TicketHandlerTest, ReentrantCloseFromCloseCallbackIsIgnored)
{
    RecordingListener closer(&log, "closer");
    handler->addListener(&closer);
    TestTicket* keep = make(8, &senderB, nullptr, "K");
    TestTicket* t = make(6, &senderA, nullptr, "T");
    handler->openTicket(keep);
    handler->openTicket(t);
    closer.onClose = [&](Ticket* c) {
        handler->closeTicket(c);            // the same ticket again
        handler->closeTicketsOf(&senderA);  // and through its sender
        handler->closeTicket(6, nullptr, nullptr);
        EXPECT_EQ(c, handler->findTicket(6, nullptr, nullptr));  // still listed while closing
    };
    log.events.clear();

    handler->closeTicket(t);

    EXPECT_EQ(1, log.deleted);
    EXPECT_EQ((std::vector<Ticket*>{keep}), handler->getTickets());
    EXPECT_EQ((std::vector<std::string>{"closer closed T", "senderA closed T"}), log.events);
    closer.onClose = nullptr;
    // K is still open and is closed when the fixture's handler is destroyed, after this local
    // listener has gone, so the listener must be taken off the list first.
    handler->removeListener(&closer);
}

TEST_F(TicketHandlerTest, ListenerClosingOtherTicketsDuringCloseTicketsOf)
{
    RecordingListener closer(&log, "closer");
    handler->addListener(&closer);
    TestTicket* a1 = make(6, &senderA, nullptr, "A1");
    TestTicket* a2 = make(7, &senderA, nullptr, "A2");
    handler->openTicket(a1);
    handler->openTicket(a2);
    // Closing A2 makes the listener close A1 as well; the outer walk must skip it.
    closer.onClose = [&](Ticket* c) {
        // The check also ends the recursion: the nested close calls this hook again with A1, which
        // does not match.
        if (c == a2) handler->closeTicket(a1);
    };

    handler->closeTicketsOf(&senderA);

    EXPECT_TRUE(handler->getTickets().empty());
    EXPECT_EQ(2, log.deleted);
    closer.onClose = nullptr;
    handler->removeListener(&closer);
}

// The walk runs from the last listener to the first, so L3 is called first and removes itself and
// L2. L2 must then not be called, and L1 must still be called exactly once.
TEST_F(TicketHandlerTest, ListenerRemovingItselfAndOthersDuringTheWalk)
{
    RecordingListener l1(&log, "L1");
    RecordingListener l2(&log, "L2");
    RecordingListener l3(&log, "L3");
    handler->addListener(&l1);
    handler->addListener(&l2);
    handler->addListener(&l3);
    l3.onOpen = [&](Ticket*) {
        handler->removeListener(&l3);
        handler->removeListener(&l2);
    };

    handler->openTicket(make(6, nullptr, nullptr, "T"));

    EXPECT_EQ((std::vector<std::string>{"L3 opened T", "L1 opened T"}), log.events);
    handler->removeListener(&l1);
}

// Destroying the handler closes what is open with the usual callbacks, latest first. B has no
// sender, so only the listener reports it. The listener needs no removal because the handler is
// gone before it.
TEST_F(TicketHandlerTest, DestructionClosesOpenTicketsLastFirst)
{
    RecordingListener listener(&log, "L");
    handler->addListener(&listener);
    handler->openTicket(make(6, &senderA, nullptr, "A"));
    handler->openTicket(make(7, nullptr, nullptr, "B"));
    log.events.clear();

    handler.reset();

    EXPECT_EQ((std::vector<std::string>{"L closed B", "L closed A", "senderA closed A"}), log.events);
    EXPECT_EQ(2, log.deleted);
}

// These tickets live on the stack and are never opened, since a handler would try to delete them.
// Types 4 and 5 differ in isWarning; the remaining checks pin the answers that TestTicket does not
// override.
TEST(TicketTest, BaseAnswers)
{
    EventLog log;
    TestTicket quest(4, nullptr, nullptr, &log, "q");
    TestTicket warning(5, nullptr, nullptr, &log, "w");
    EXPECT_FALSE(quest.isWarning());
    EXPECT_TRUE(warning.isWarning());

    EXPECT_EQ("", warning.getButtonImage());
    EXPECT_EQ("sfx_messages_alert_negative", warning.getSound());
    EXPECT_EQ("notification_alert.png", warning.getIcon());
    EXPECT_EQ(10, warning.getPriority());
    EXPECT_EQ(0, warning.getTimerType());
    EXPECT_TRUE(warning.showsNotification());
    EXPECT_TRUE(warning.isListed());
    EXPECT_FALSE(warning.isSticky());
    EXPECT_FALSE(warning.closesOnDismiss());
    EXPECT_FALSE(warning.hasTimer());
    EXPECT_EQ("", warning.getText());
    EXPECT_EQ("", warning.getTitle());
}

TEST(TicketTest, GotoButtonGoesOnlyWithTarget)
{
    EventLog log;
    TestTicket noTarget(6, nullptr, nullptr, &log, "n");
    EXPECT_EQ(game::TicketAction(), noTarget.getButtonAction());
    EXPECT_EQ("", noTarget.getButtonImage());

    TestTicket withTarget(6, nullptr, nullptr, &log, "t");
    int marker = 0;
    // The address of an int serves as a target that is merely not null. It is not a map object, so
    // it may be compared but never dereferenced.
    withTarget.m_target = reinterpret_cast<game::map::MapObject*>(&marker);
    EXPECT_EQ("but_goto.png", withTarget.getButtonImage());
    const game::TicketAction action = withTarget.getButtonAction();
    EXPECT_EQ(game::TicketAction::GoTo, action.kind);
    EXPECT_EQ(withTarget.m_target, action.target);
}

}  // namespace
