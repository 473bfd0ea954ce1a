// The task list: its size by the number of listed tickets, the newest first, quest tickets
// left out, go-to buttons only for tickets with a target, and a go-to button that closes the
// list before the camera moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCLabelTTF.h"
#include "game/gameinstance.h"
#include "game/scenes/tasklist.h"
#include "game/scenes/uihelpers.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::Ticket;
using game::scenes::TaskList;
using game::scenes::UiStack;

namespace {

// Stands in for a real ticket and is its own sender, so a test needs no quest or building behind
// it. The list state, text and target are fixed by the constructor and handed out by the
// overrides.
class ListedTicket : public Ticket, public game::ITicketSender {
public:
    ListedTicket(std::string text_, bool listed_, game::map::MapObject* target_)
        : Ticket(5), text(std::move(text_)), listed(listed_), target(target_)
    {
    }
    // The getter is const but hands out a non-const sender, hence the cast. As the sender is the
    // ticket itself, it is not null and lives exactly as long as the ticket.
    game::ITicketSender* getSender() const override { return const_cast<ListedTicket*>(this); }
    const void* getData() const override { return nullptr; }
    game::map::MapObject* getGotoTarget() const override { return target; }
    bool isListed() const override { return listed; }
    std::string getText() const override { return text; }

    std::string text;
    bool listed;
    game::map::MapObject* target;
};

// Derives from CCObject because callfunc_selector casts the method to a CCObject member function
// pointer.
class Callback : public CCObject {
public:
    void onClosed() { ++calls; }
    int calls = 0;
};

class TaskListTest : public testsupport::UiTest {
protected:
    // The profile is purged before the writable path changes, so the getInstance() call that
    // follows starts a new one on the temporary directory. Ads are switched off before the game
    // and its lists exist, since the expected height of a long list holds for a window without
    // ads.
    void SetUp() override
    {
        UiTest::SetUp();
        game::UserProfile::purgeInstance();
        CCFileUtils::setWriteablePath(dir.path() + "/");
        game::UserProfile::getInstance()->setHasAds(false);
        game.reset(new game::GameInstance());
        stack = UiStack::node();
        scene->addChild(stack);
    }
    // The base fixture is taken down while the game still exists, and the game goes before the
    // profile.
    void TearDown() override
    {
        UiTest::TearDown();
        game.reset();
        game::UserProfile::purgeInstance();
    }
    // The handler is given the raw pointer and the tests never delete it; the returned pointer
    // serves to recognise the ticket later.
    ListedTicket* open(std::string const& text, bool listed = true, game::map::MapObject* target = nullptr)
    {
        ListedTicket* ticket = new ListedTicket(text, listed, target);
        game->getTicketHandler().openTicket(ticket);
        return ticket;
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // reported, skipped by the if and returned as null. Callers therefore assert on the result
    // before they use it.
    TaskList* show(TaskList::ActionHandler onAction = nullptr)
    {
        TaskList* list = TaskList::create(game.get(), std::move(onAction));
        EXPECT_NE(nullptr, list);
        if (list) {
            stack->pushUiStateExclusive(list);
            advance(0.5);
        }
        return list;
    }

    testsupport::TempDir dir;
    std::unique_ptr<game::GameInstance> game;
    UiStack* stack = nullptr;
    // Only the address of this int matters: it gives a non-null target that the tests compare but
    // never read as a map object.
    int marker = 0;
    game::map::MapObject* somewhere = reinterpret_cast<game::map::MapObject*>(&marker);
};

TEST_F(TaskListTest, WithoutListedTicketsASmallWindowSaysSo)
{
    // One unlisted ticket is open, so the empty list comes from the filter and not from a handler
    // without tickets.
    open("T_QUEST", false);
    TaskList* list = show();
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(list->getListedTickets().empty()) << "quest tickets are not listed";
    EXPECT_FLOAT_EQ(0.5f * winSize().width, list->getContentSize().width);
    EXPECT_FLOAT_EQ(0.25f * winSize().height, list->getContentSize().height);
    EXPECT_EQ(nullptr, list->getScrollLayer());
    auto* label = dynamic_cast<CCLabelTTF*>(list->getEmptyLabel());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(zkutil::localize("T_GAME_QUEST_NOQUEST"), label->getString());
    EXPECT_TRUE(list->hidesHud());
}

TEST_F(TaskListTest, RowsListTheNewestFirstAndTheWindowFitsThem)
{
    // The unlisted ticket is opened between the two listed ones, so the expected order also shows
    // that leaving it out does not disturb the newest-first order.
    ListedTicket* older = open("T_OLDER", true, somewhere);
    open("T_QUEST", false);
    ListedTicket* newer = open("T_NEWER");
    TaskList* list = show();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ((std::vector<Ticket*>{newer, older}), list->getListedTickets());
    // The height follows the row frame: two rows plus 15 percent, capped at 60 percent of the
    // window. With a slot of 100 and a window 800 high that is min(230, 480) = 230; with a window
    // 300 high the cap of 180 wins.
    const float slot = game::scenes::UiHelpers::frameSprite("questslot_mid.png")->getContentSize().height;
    EXPECT_FLOAT_EQ(0.85f * winSize().width, list->getContentSize().width);
    EXPECT_FLOAT_EQ(std::min(slot * 2 * 1.15f, 0.6f * winSize().height), list->getContentSize().height);
    ASSERT_NE(nullptr, list->getScrollLayer());
    EXPECT_EQ(2u, list->getScrollLayer()->getItemCount());
    // Only a ticket with a target has a go-to button.
    EXPECT_NE(nullptr, list->getGotoButton(older));
    EXPECT_EQ(nullptr, list->getGotoButton(newer));

    // Four or more without ads: three quarters of the window high.
    open("T_THIRD");
    open("T_FOURTH");
    // The first list is closed and given time to go before a second one is made. The new one
    // counts older, newer, third and fourth; the quest ticket, still open, is not among the four.
    stack->popAllUiStates();
    advance(0.5);
    TaskList* longer = show();
    ASSERT_NE(nullptr, longer);
    EXPECT_EQ(4u, longer->getListedTickets().size());
    EXPECT_FLOAT_EQ(0.75f * winSize().height, longer->getContentSize().height);
}

TEST_F(TaskListTest, AGotoButtonClosesTheListBeforeTheCameraMoves)
{
    ListedTicket* ticket = open("T_BUILDING", true, somewhere);
    std::vector<bool> listOpenWhenMoved;
    std::vector<game::map::MapObject*> targets;
    // Declared before the handler because the lambda captures it by reference: it is null while
    // show() runs and holds the list by the time the button is tapped.
    TaskList* list = nullptr;
    list = show([&](game::TicketAction const& action) {
        EXPECT_EQ(game::TicketAction::GoTo, action.kind);
        targets.push_back(action.target);
        // The empty check must come first, as back() on an empty vector is undefined. The result
        // is recorded here and judged after the tap, where false means the list was no longer on
        // top when the action arrived.
        listOpenWhenMoved.push_back(!stack->getUiStates().empty() && stack->getUiStates().back() == list);
    });
    ASSERT_NE(nullptr, list);
    Callback callback;
    list->setCallback(&callback, callfunc_selector(Callback::onClosed));
    util::MenuItemSpriteExt* button = list->getGotoButton(ticket);
    ASSERT_NE(nullptr, button);
    // Drops the sounds recorded so far, so that the check below sees only those of the tap.
    takeSounds();
    tap(button);
    // Comparing whole vectors also proves that the handler ran exactly once.
    EXPECT_EQ(std::vector<game::map::MapObject*>{somewhere}, targets);
    EXPECT_EQ(std::vector<bool>{false}, listOpenWhenMoved);
    EXPECT_EQ(1, callback.calls);
    EXPECT_TRUE(stack->getUiStates().empty());
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_button_click"}, takeSounds());
    // Lets time run on while the local callback and the variables captured by the handler are
    // still alive.
    advance(0.6);
}

TEST_F(TaskListTest, OkAndTheBackKeyCloseTheListAndTellTheHud)
{
    open("T_ONE");
    // The ticket stays open across both passes, so each shows a list with a row. The callback is
    // new in each pass, which is why one call is expected both times.
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "back key" : "ok");
        TaskList* list = show();
        ASSERT_NE(nullptr, list);
        Callback callback;
        list->setCallback(&callback, callfunc_selector(Callback::onClosed));
        if (key) {
            list->keyBackClicked();
        } else {
            tap(list->getOkButton());
        }
        EXPECT_EQ(1, callback.calls);
        EXPECT_TRUE(stack->getUiStates().empty());
        advance(0.6);
    }
}

// A ticket's text comes shown as it is, in the player's language: the row takes it without
// looking it up once more as a text key (which counted it as a key missing from the bundle).
TEST_F(TaskListTest, ARowShowsTheTicketsTextAsItIs)
{
    const std::string shown = "Nothing grows in winter. The Farm waits for spring to bring Corn.";
    open(shown);
    // Cleared before the list is built, so a key found missing afterwards was looked up while
    // building or showing it.
    zkutil::StringTable::sharedTable().clearMissingKeys();
    TaskList* list = show();
    ASSERT_NE(nullptr, list);
    std::vector<std::string> texts;
    // A std::function rather than auto, because the lambda has to call itself through its own
    // name. A node without children may have a null child array, hence the early return.
    std::function<void(CCNode*)> collect = [&](CCNode* node) {
        if (auto* label = dynamic_cast<CCLabelTTF*>(node)) texts.push_back(label->getString());
        if (!node->getChildren()) return;
        for (CCObject* child : *node->getChildren()) collect(static_cast<CCNode*>(child));
    };
    collect(list);
    // The label has to be found first; otherwise the check for missing keys would also pass if the
    // row showed no text at all.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), shown));
    const std::vector<std::string> missing = zkutil::StringTable::sharedTable().getMissingKeys();
    EXPECT_EQ(missing.end(), std::find(missing.begin(), missing.end(), shown));
}

}  // namespace
