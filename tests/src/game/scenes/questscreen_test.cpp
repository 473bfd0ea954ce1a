// The quest screen over a running game without a map: its size, the order and contents of
// its slots, collecting rewards (with and without tribute), the solved animation, the saved
// game, the advertisement every fifth reward and the rating prompt after closing.
#include "game/scenes/questscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../quests/quest_test_kinds.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/quests/quest_attributes.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "platform/call_recorder.h"
#include "platform/services.h"
#include "ui_test_support.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"
#include "zkutil/config.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

using namespace cocos2d;
using game::QuestTracker;
using game::eco::Resource;
using game::scenes::QuestScreen;
using game::scenes::UiStack;

namespace {

// The three resources, made for each test and gone after it, so no other test meets their ids.
std::unique_ptr<Resource> s_fish, s_bread, s_planks;

// Dereferences a pointer that holds a resource only between SetUp and TearDown, so this and its
// two siblings below may be called from inside a test or the fixture, but not from static
// initialisers or while test parameters are built.
Resource& fish()
{
    return *s_fish;
}

Resource& bread()
{
    return *s_bread;
}

Resource& planks()
{
    return *s_planks;
}

// `<give resource="fish" amount="5"/>`: a resource reward, paid into the global stock.
class GiveReward : public game::Reward {
public:
    // Returns false when either attribute is missing or when no resource of that name is found.
    // The amount is read as a float, so "2.5" gives 2.5, while text that isn't a number makes
    // std::stof throw instead of returning false.
    bool parse(game::QuestAttributes const& attributes) override
    {
        auto it = attributes.find("resource");
        auto amount = attributes.find("amount");
        if (it == attributes.end() || amount == attributes.end()) return false;
        granted = game::eco::ResourceAmount(Resource::findByName(it->second), std::stof(amount->second));
        return granted.resource != nullptr;
    }
    // Copies the parsed resource and amount into the caller's struct without checking the pointer,
    // so the caller has to pass a real one. The answer is true for each reward that parsed.
    bool grantsResource(game::eco::ResourceAmount* out) const override
    {
        *out = granted;
        return true;
    }
    // Looks up the stock by the resource that parse stored and uses the result unchecked. newGame
    // creates a stock for each of the three resources, so a quest in these tests can give any of
    // them.
    bool apply(game::GameInstance* game) override
    {
        game->getGlobalStock().getStockFor(granted.resource)->add(granted.amount);
        return true;
    }
    game::eco::ResourceAmount granted;
};

// Hears the ad requests that reach the ad manager (no ad id is registered: each fails).
class AdRequests : public CCObject, public zkutil::AdListener {
public:
    // Stores the spot as a plain int and ignores the second argument. A test that wants to know
    // which step caused a request clears the list between steps.
    void onAdFailed(zkutil::AdSpot spot, int) override { spots.push_back(spot); }
    std::vector<int> spots;
};

// Records the close callback.
class Closer : public CCObject {
public:
    void onClosed() { ++closed; }
    int closed = 0;
};

// Holds one game, the link through which the screen reaches it, and the stack that shows the
// screen. A test usually calls start to load and start quests, hold to fulfil some of them, open
// to show the screen, and then taps and advances time. The link keeps a bare pointer to the game,
// so newGame is the place where a game is replaced.
class QuestScreenTest : public testsupport::UiTest {
protected:
    // The write path moves to the temporary directory before the profile and the configuration are
    // dropped, so what is created afterwards reads and writes there and not in files left by
    // another test. The resources are made before newGame, because that function creates a stock
    // for each of them.
    void SetUp() override
    {
        UiTest::SetUp();
        platform::reset();
        CCFileUtils::setWriteablePath(data.path() + "/");
        game::UserProfile::purgeInstance();
        zkutil::Config::destroy();
        zkutil::RateMe::sharedInstance()->reset();
        zkutil::RateMe::sharedInstance()->init("Rate", "Like it?", "Rate", "Later", 1);
        zkutil::AdManager::sharedInstance()->reset();
        zkutil::AdManager::sharedInstance()->setAdListener(&ads);
        zkutil::StringTable::sharedTable().insert("T_Q_WELL", "Dig a well");
        zkutil::StringTable::sharedTable().insert("T_Q_FISH", "Feed the town: bring fish to the market");
        zkutil::StringTable::sharedTable().insert("T_Q_BREAD", "Bake bread");
        // The factory must be registered before start parses any quest with a give element.
        // TearDown unregisters it under the same name, so the registration does not outlast the
        // test.
        game::QuestDB_XmlParser::registerReward("give", [] { return new GiveReward(); });
        s_fish = std::make_unique<Resource>("fish", 0x0301, 1, 1, 1);
        s_bread = std::make_unique<Resource>("bread", 0x0302, 1, 1, 1);
        s_planks = std::make_unique<Resource>("planks", 0x0201, 1, 1, 1);
        newGame("meadow.tmm");
        // The link's save callback only counts. A test can then tell whether a collected reward
        // asked for a save, without a saved game being written.
        link.saveCurrentGame = [this] { ++saves; };
        stack = UiStack::node();
        scene->addChild(stack);
    }
    // Takes things down from the user to the used: first the screens, which refer to the game and
    // its quest trackers, then the game, whose stocks refer to the resources, and the resources
    // last. Releasing the resources earlier would leave the game's stocks with dangling
    // references.
    void TearDown() override
    {
        stack->popAllUiStates();
        scene->removeAllChildrenWithCleanup(true);
        game.reset();
        game::QuestDB_XmlParser::unregisterReward("give");
        zkutil::AdManager::sharedInstance()->reset();
        zkutil::RateMe::sharedInstance()->reset();
        zkutil::Config::destroy();
        game::UserProfile::purgeInstance();
        zkutil::StringTable::purgeSharedTable();
        platform::reset();
        UiTest::TearDown();
        s_planks.reset();
        s_bread.reset();
        s_fish.reset();
    }

    // A fresh game on the map with empty stocks of the three resources.
    void newGame(std::string const& map)
    {
        // Ends the old game before the new one is constructed. With the assignment below alone,
        // both would exist for a moment, since the new object is built before the old one is
        // released.
        game.reset();
        game = std::make_unique<game::GameInstance>();
        game->getProperties().put("map", map);
        for (Resource* r : {&fish(), &bread(), &planks()}) {
            game->getGlobalStock().createStock(r, 500);
        }
        // The link does not own the game, so it has to be pointed at the new one each time. A
        // screen made from the link for an earlier game must be gone before newGame runs.
        link.game = game.get();
    }
    // Loads the quests' XML and starts every quest in order (but those named in `later`).
    void start(std::string const& quests, std::vector<std::string> const& later = {})
    {
        // Kept in a member because the reader set below captures the fixture and takes the text
        // when it is called, not when it is installed.
        xml = "<questdb>" + quests + "</questdb>";
        game::QuestDB_XmlParser::setFileReader([this](std::string const& name, std::string* out) {
            *out = xml;
            // Any name but quests.xml is reported as unreadable, even though the text has already
            // been copied out.
            return name == "quests.xml";
        });
        // A failed ASSERT leaves only this helper, not the test that called it. The test then goes
        // on with no quests started.
        ASSERT_TRUE(game->getQuestHandler().loadQuestDB("quests.xml"));
        // Starts the quests in the order the database lists them. That order matters to the tests,
        // because the screen lists running quests with the newest first. Quests named in `later`
        // are loaded but not started, so a reward can start them.
        for (game::Quest* q : game->getQuestHandler().getQuestDB()->getQuests()) {
            if (std::find(later.begin(), later.end(), q->id) == later.end()) {
                game->getQuestHandler().startNewQuest(q);
            }
        }
    }
    // Gives null for a quest that was never started or has been collected, which is how the tests
    // check that collecting worked.
    QuestTracker* running(std::string const& id) { return game->getQuestHandler().findRunningQuest(id); }
    // Fulfils the flag at index i among the objectives of a running quest, by default the first.
    // The quest must be running, since the lookup is not checked for null.
    void hold(std::string const& id, size_t i = 0) { questtest::flag(running(id)->getObjectives(), i)->hold(true); }
    game::eco::Stock* stockOf(Resource& r) { return game->getGlobalStock().getStockFor(&r); }

    // Pushes a new screen and runs half a second so that its opening is over before a test reads
    // positions or taps. The null check is an EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns one.
    QuestScreen* open()
    {
        QuestScreen* screen = QuestScreen::create(link);
        EXPECT_NE(nullptr, screen);
        stack->pushUiState(screen);
        advance(0.5);
        return screen;
    }
    // Lists the quest ids in the order the screen keeps them, with "-" for an empty entry. A
    // collected quest drops out of this list at once, while its slot stays in the scroll layer
    // until its animation ends, so the two can differ in length for a while.
    std::vector<std::string> ids(QuestScreen* screen)
    {
        std::vector<std::string> out;
        for (QuestTracker* t : screen->getQuests()) out.push_back(t ? t->getQuest()->id : "-");
        return out;
    }
    // Counts through the scroll layer's items, which still include a collected slot that is on its
    // way out. Just after a reward is taken, index 0 may therefore be the old slot and index 1 the
    // first remaining quest.
    CCNode* slot(QuestScreen* screen, unsigned int i)
    {
        return static_cast<CCNode*>(screen->getScrollLayer()->getItems()->objectAtIndex(i));
    }
    // Gives an empty string both when no child has the tag and when the child isn't a text label,
    // since dynamic_cast turns either into null. Tests that need to tell a missing child from an
    // empty text look at the child itself.
    std::string text(CCNode* slotNode, int tag)
    {
        auto* label = dynamic_cast<CCLabelTTF*>(slotNode->getChildByTag(tag));
        return label ? label->getString() : "";
    }
    // Fetches the profile anew on each call, so it also works after purgeInstance and then reports
    // what was stored on disk.
    int solved() { return game::UserProfile::getInstance()->getQuestsSolved(); }
    // The number of alerts shown since recording began, not since the last call. Tests that prompt
    // repeatedly take the value before a step and compare it afterwards.
    size_t ratePrompts() { return platform::CallRecorder::shared().count("alerts", "show"); }

    testsupport::TempDir data;
    questtest::TestKinds kinds;
    std::string xml;
    std::unique_ptr<game::GameInstance> game;
    game::scenes::MapSceneLink link;
    UiStack* stack = nullptr;
    AdRequests ads;
    int saves = 0;
};

// Both quests start unfulfilled, as their flags aren't held. A test calls hold on the one it wants
// to collect, and the other keeps the screen from closing by itself.
const char* const kTwoDone =
    "<quest id='a' title='T_Q_WELL'><objectives><flag/></objectives></quest>"
    "<quest id='b' title='T_Q_BREAD'><objectives><flag/></objectives></quest>";

// Both quests are running, but one is marked invisible and the other still waits for its start
// condition, so neither counts as shown. The screen then has no scroll layer at all, and the slot
// helper must not be used on it.
TEST_F(QuestScreenTest, WithoutVisibleQuestsTheScreenIsSmallAndSaysSo)
{
    start(
        "<quest id='hidden' visible='false'><objectives><flag/></objectives></quest>"
        "<quest id='waiting'><start_condition timeout='60'><flag/></start_condition>"
        "<objectives><flag/></objectives></quest>");
    ASSERT_NE(nullptr, running("waiting"));
    EXPECT_EQ(game::QuestState_Waiting, running("waiting")->getState());
    QuestScreen* screen = open();
    EXPECT_EQ(0, QuestScreen::countShownQuests(game.get()));
    EXPECT_FLOAT_EQ(0.5f * winSize().width, screen->getScreenSize().width);
    EXPECT_FLOAT_EQ(0.25f * winSize().height, screen->getScreenSize().height);
    EXPECT_EQ(nullptr, screen->getScrollLayer());
    ASSERT_NE(nullptr, screen->getNoQuestLabel());
    EXPECT_EQ(zkutil::localize("T_GAME_QUEST_NOQUEST"), screen->getNoQuestLabel()->getString());
    EXPECT_TRUE(screen->hidesHud());
}

TEST_F(QuestScreenTest, ScreenSizeFollowsTheQuestCountAndTheAdsFlag)
{
    struct Case {
        int quests;
        bool ads;
        float width, height;
    };
    // The width stays the same and the height grows with the quests, but ads take away the largest
    // size: three quests get 0.75 of the window's height without ads and 0.6 with them, the same
    // as two quests without ads. The list still holds all three, as the item count below shows.
    const Case cases[] = {
        {1, true, 0.85f, 0.35f}, {2, false, 0.85f, 0.6f}, {3, true, 0.85f, 0.6f}, {3, false, 0.85f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quests) + (c.ads ? " with ads" : " without ads"));
        // Each case needs its own game, or the quests of the previous case would still be running
        // and be counted too. The screen is only created here and not pushed, because its size is
        // settled by create.
        newGame("meadow.tmm");
        std::string quests;
        for (int i = 0; i < c.quests; ++i) {
            quests += "<quest id='q" + std::to_string(i) + "'><objectives><flag/></objectives></quest>";
        }
        start(quests);
        game::UserProfile::getInstance()->setHasAds(c.ads);
        QuestScreen* screen = QuestScreen::create(link);
        EXPECT_FLOAT_EQ(c.width * winSize().width, screen->getScreenSize().width);
        EXPECT_FLOAT_EQ(c.height * winSize().height, screen->getScreenSize().height);
        EXPECT_EQ(static_cast<unsigned int>(c.quests), screen->getScrollLayer()->getItemCount());
    }
}

// Six quests start and five are listed, as the invisible one is left out. Of the others, the two
// succeeded ones come first, followed by "new", "lost" and "old", which is their starting order
// reversed.
TEST_F(QuestScreenTest, QuestsReadyToCollectComeFirstThenTheOthersNewestFirst)
{
    start(
        "<quest id='old'><objectives><flag/></objectives></quest>"
        "<quest id='doneA' title='T_Q_WELL'><objectives><flag/></objectives></quest>"
        "<quest id='lost'><objectives><flag/></objectives><fail_condition timeout='5'><flag/></fail_condition></quest>"
        "<quest id='hidden' visible='false'><objectives><flag/><flag/></objectives></quest>"
        "<quest id='doneB'><objectives><flag/></objectives></quest>"
        "<quest id='new'><objectives><flag/></objectives></quest>");
    // doneB is fulfilled before doneA, yet doneA is expected first, so the list does not follow
    // the order in which quests were completed.
    hold("doneB");
    hold("doneA");
    QuestScreen* screen = open();
    EXPECT_EQ((std::vector<std::string>{"doneA", "doneB", "new", "lost", "old"}), ids(screen));
    ASSERT_EQ(5u, screen->getScrollLayer()->getItemCount());
    EXPECT_EQ("Dig a well", text(slot(screen, 0), QuestScreen::kTitleTag)) << "the first slot on top";
    // The vertical axis points upwards, so the earlier slot has the larger y.
    EXPECT_GT(slot(screen, 0)->getPosition().y, slot(screen, 1)->getPosition().y);
    // Only succeeded quests carry a reward button; objective entries show their progress.
    EXPECT_NE(nullptr, screen->getRewardButton(running("doneA")));
    EXPECT_EQ(nullptr, screen->getRewardButton(running("new")));
    EXPECT_NE(nullptr, slot(screen, 0)->getChildByTag(QuestScreen::kRewardMenuTag));
    EXPECT_EQ(nullptr, slot(screen, 2)->getChildByTag(QuestScreen::kRewardMenuTag));
    EXPECT_EQ("1/1", text(slot(screen, 0), QuestScreen::kFirstEntryTag));
    EXPECT_EQ("0/1", text(slot(screen, 2), QuestScreen::kFirstEntryTag));
    // A fail condition follows the objectives, in the warning colour.
    auto* fail = dynamic_cast<CCLabelTTF*>(slot(screen, 3)->getChildByTag(QuestScreen::kFirstEntryTag + 1));
    ASSERT_NE(nullptr, fail);
    // 187 is the red part of the warning colour. The entry checked has the first entry tag plus
    // one, because the quest has a single objective and that one takes the first tag.
    EXPECT_EQ(187, fail->getColor().r);
}

TEST_F(QuestScreenTest, CountdownsRoundUpToWholeSeconds)
{
    struct Case {
        float seconds;
        const char* text;
    };
    // A part of a second counts as a whole one, so 59.2 becomes 60 and reads 1:00, not 0:59.
    // Seconds are padded to two digits and minutes are not: 125 is two minutes and five seconds,
    // written 2:05.
    const Case cases[] = {{125, "2:05"}, {59.2f, "1:00"}, {600, "10:00"}, {70, "1:10"}, {0, "0:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QuestScreen::countdownText(c.seconds)) << c.seconds;
    }
    start(
        "<quest id='long'><objectives timeout='125'><flag/></objectives></quest>"
        "<quest id='short'><objectives timeout='59.2'><flag/></objectives></quest>"
        "<quest id='brief'><objectives timeout='10'><flag/></objectives></quest>"
        "<quest id='failing'><objectives><flag/></objectives><fail_condition "
        "timeout='90'><flag/></fail_condition></quest>");
    QuestScreen* screen = open();
    // The quest started last is on top, so the slot indices below run against the order of the
    // XML: slot 3 is "long" and slot 0 is "failing".
    ASSERT_EQ((std::vector<std::string>{"failing", "brief", "short", "long"}), ids(screen));
    EXPECT_EQ("2:05", text(slot(screen, 3), QuestScreen::kCountdownTag));
    // The text still shows the full 59.2 seconds rounded up. Had the half second that open runs
    // been taken off, 58.7 would read 0:59.
    EXPECT_EQ("1:00", text(slot(screen, 2), QuestScreen::kCountdownTag));
    EXPECT_EQ(nullptr, slot(screen, 1)->getChildByTag(QuestScreen::kCountdownTag)) << "10 s or less is not shown";
    EXPECT_EQ("1:30", text(slot(screen, 0), QuestScreen::kCountdownTag));
    EXPECT_EQ(187, static_cast<CCLabelTTF*>(slot(screen, 0)->getChildByTag(QuestScreen::kCountdownTag))->getColor().r)
        << "the fail countdown warns";
    EXPECT_NE(nullptr, slot(screen, 3)->getChildByTag(QuestScreen::kClockTag));
}

// Compares a quest with six objectives to one with a single objective. Extra rows must make the
// slot taller and also stretch the picture behind it, which shows in the vertical scale of its
// left piece.
TEST_F(QuestScreenTest, ManyObjectivesWrapIntoRowsAndTheSlotGrows)
{
    start(
        "<quest id='few' title='T_Q_WELL'><objectives><stock resource='fish' amount='5'/></objectives></quest>"
        "<quest id='many' title='T_Q_WELL'><objectives>"
        "<stock resource='fish' amount='5'/><stock resource='bread' amount='5'/><stock resource='planks' amount='5'/>"
        "<stock resource='fish' amount='50'/><stock resource='bread' amount='50'/><stock resource='planks' "
        "amount='50'/>"
        "</objectives></quest>");
    QuestScreen* screen = open();
    ASSERT_EQ((std::vector<std::string>{"many", "few"}), ids(screen));
    CCNode* many = slot(screen, 0);
    CCNode* few = slot(screen, 1);
    EXPECT_GT(many->getContentSize().height, few->getContentSize().height);
    EXPECT_GT(many->getChildByTag(QuestScreen::kLeftPieceTag)->getScaleY(),
              few->getChildByTag(QuestScreen::kLeftPieceTag)->getScaleY());
    // Every entry sits inside the slot, each icon in its frame.
    CCNode* icon = many->getChildByTag(QuestScreen::kFirstIconFrameTag);
    ASSERT_NE(nullptr, icon);
    EXPECT_NE(nullptr, icon->getChildByTag(QuestScreen::kFirstIconTag));
    CCArray* children = many->getChildren();
    // Rows are counted by changes of height while walking the labels in child order. Labels of one
    // row share the same y, so six entries in two rows give two changes. The start value of -1
    // makes the first label open a row.
    int rows = 0;
    float lastY = -1;
    for (unsigned int i = 0; i < children->count(); ++i) {
        auto* label = dynamic_cast<CCLabelTTF*>(static_cast<CCNode*>(children->objectAtIndex(i)));
        // The title and the reward caption stand outside the objective entries and would each be
        // counted as a row of their own.
        if (!label || label->getTag() == QuestScreen::kTitleTag || label->getTag() == QuestScreen::kRewardCaptionTag) {
            continue;
        }
        // An entry's position is taken as its right edge, so its left edge is the position minus
        // the width. Both edges have to lie within the slot.
        EXPECT_GE(label->getPosition().x - label->getContentSize().width, 0) << label->getString();
        EXPECT_LE(label->getPosition().x, many->getContentSize().width);
        if (label->getPosition().y != lastY) {
            ++rows;
            lastY = label->getPosition().y;
        }
    }
    EXPECT_GE(rows, 2) << "the entries wrap";
}

TEST_F(QuestScreenTest, AQuestsDescriptionStandsUnderItsTitleInsideItsSlot)
{
    // Added after SetUp because no other test needs this text, and before the screen opens, since
    // the label is filled then.
    zkutil::StringTable::sharedTable().insert(
        "T_Q_FISH_DESC", "The market needs fish. Build a fisher hut on the shore and bring five fish to the market.");
    start(
        "<quest id='plain' title='T_Q_WELL'><objectives><stock resource='fish' amount='5'/></objectives></quest>"
        "<quest id='told' title='T_Q_FISH' description='T_Q_FISH_DESC'><objectives>"
        "<stock resource='fish' amount='5'/></objectives></quest>");
    QuestScreen* screen = open();
    ASSERT_EQ((std::vector<std::string>{"told", "plain"}), ids(screen));
    CCNode* told = slot(screen, 0);
    CCNode* plain = slot(screen, 1);
    EXPECT_EQ(nullptr, plain->getChildByTag(QuestScreen::kDescriptionTag)) << "none without a description";
    auto* description = dynamic_cast<CCLabelTTF*>(told->getChildByTag(QuestScreen::kDescriptionTag));
    ASSERT_NE(nullptr, description);
    EXPECT_EQ(zkutil::localize("T_Q_FISH_DESC"), description->getString());
    auto* title = dynamic_cast<CCLabelTTF*>(told->getChildByTag(QuestScreen::kTitleTag));
    ASSERT_NE(nullptr, title);
    // Under the title, above the reward row, inside the slot's picture.
    CCRect const d = description->boundingBox();
    CCRect const t = title->boundingBox();
    // The half unit allows for rounding where the description's top meets the title's bottom.
    EXPECT_LE(CCRect::CCRectGetMaxY(d), CCRect::CCRectGetMinY(t) + 0.5f);
    auto* caption = dynamic_cast<CCLabelTTF*>(told->getChildByTag(QuestScreen::kRewardCaptionTag));
    ASSERT_NE(nullptr, caption);
    EXPECT_GE(CCRect::CCRectGetMinY(d), CCRect::CCRectGetMaxY(caption->boundingBox()));
    CCNode* piece = told->getChildByTag(QuestScreen::kLeftPieceTag);
    // getContentSize leaves the scale out, so the height at which the stretched picture is drawn
    // is its content height times its vertical scale.
    EXPECT_LE(CCRect::CCRectGetMaxY(t), piece->getContentSize().height * piece->getScaleY() + 0.5f);
    EXPECT_GE(told->getContentSize().height, piece->getContentSize().height * piece->getScaleY())
        << "the slots do not overlap in the list";
    EXPECT_GT(told->getContentSize().height, plain->getContentSize().height);
}

// Follows one collected reward through everything it touches: the quest handler, the stocks, the
// solved count, the save callback, the sound and the list. The second quest is there so that the
// screen stays open afterwards.
TEST_F(QuestScreenTest, CollectingWithoutTributeFinishesCountsSavesAndPaysTheRewards)
{
    start(
        "<quest id='a' title='T_Q_WELL'><objectives><flag/></objectives>"
        "<rewards><give resource='fish' amount='12'/><give resource='planks' amount='2.5'/></rewards></quest>"
        "<quest id='b' title='T_Q_BREAD'><objectives><flag/></objectives></quest>");
    hold("a");
    QuestScreen* screen = open();
    CCNode* first = slot(screen, 0);
    ASSERT_NE(nullptr, first->getChildByTag(QuestScreen::kFirstRewardPlateTag));
    ASSERT_NE(nullptr, first->getChildByTag(QuestScreen::kFirstRewardPlateTag + 1));
    EXPECT_EQ(nullptr, first->getChildByTag(QuestScreen::kFirstRewardPlateTag + 2));
    // The amount is the plate's second child. The second plate is read because its 2.5 needs the
    // decimal point, which the digit font keeps under the character "@".
    auto* digits = dynamic_cast<CCLabelAtlas*>(static_cast<CCNode*>(
        first->getChildByTag(QuestScreen::kFirstRewardPlateTag + 1)->getChildren()->objectAtIndex(1)));
    ASSERT_NE(nullptr, digits);
    EXPECT_EQ(std::string("2@5"), digits->getString()) << "the font's decimal point";

    // Takes away the sounds heard so far, so that the comparison after the tap holds just the one
    // it caused.
    takeSounds();
    // The button is fetched before the tap and kept, because afterwards running("a") is null and
    // can no longer be used to look it up. The slot that owns it stays until its animation ends,
    // so reading its visibility is still possible.
    util::MenuItemSpriteExt* button = screen->getRewardButton(running("a"));
    tap(button);
    EXPECT_EQ(nullptr, running("a"));
    EXPECT_TRUE(game->getQuestHandler().isQuestFinished("a"));
    EXPECT_FLOAT_EQ(12, stockOf(fish())->getAmount());
    EXPECT_FLOAT_EQ(2.5f, stockOf(planks())->getAmount());
    EXPECT_EQ(1, solved());
    EXPECT_EQ(1, saves);
    EXPECT_FALSE(button->getIsVisible());
    EXPECT_EQ((std::vector<std::string>{"sfx_messages_collect_reward"}), takeSounds());
    EXPECT_EQ((std::vector<std::string>{"b"}), ids(screen));
    // The other slot was rebuilt in place; the collected one leaves after its animation.
    EXPECT_NE(first, slot(screen, 1));
    // Runs past the end of the leaving animation. Until then the scroll layer holds both slots,
    // and after it "b" has moved to index 0.
    advance(1.5);
    EXPECT_EQ(1u, screen->getScrollLayer()->getItemCount());
    EXPECT_EQ("Bake bread", text(slot(screen, 0), QuestScreen::kTitleTag));
    EXPECT_FALSE(screen->isClosed()) << "another quest is left";
    EXPECT_EQ(1u, stack->getUiStates().size());

    // A profile saved on disk keeps the count.
    game::UserProfile::purgeInstance();
    // solved creates the profile again after the purge, so the value comes from the file in the
    // temporary directory and not from memory.
    EXPECT_EQ(1, solved());
}

// A reward that starts a quest: the open screen lists the new quest at once, where a screen
// opened now would show it, and stays open when the collected quest was its only one.
TEST_F(QuestScreenTest, AQuestStartedByACollectedRewardJoinsTheOpenScreen)
{
    // Quest "c" is in the database but is named in `later` when the quests start, so nothing but
    // the reward of "a" can start it.
    const char* const kStarter =
        "<quest id='a' title='T_Q_WELL'><objectives><flag/></objectives>"
        "<rewards><start-quest id='c'/></rewards></quest>"
        "<quest id='c' title='T_Q_FISH'><objectives><flag/></objectives></quest>";
    struct Case {
        std::string others;
        std::vector<std::string> listed;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"", {"c"}, {"Feed the town: bring fish to the market"}},
        {"<quest id='b' title='T_Q_BREAD'><objectives><flag/></objectives></quest>",
         {"c", "b"},
         {"Feed the town: bring fish to the market", "Bake bread"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.others);
        // The last case's screen must be off the stack and have finished moving away before
        // newGame destroys the game it refers to.
        stack->popAllUiStates();
        advance(1);
        newGame("meadow.tmm");
        start(kStarter + c.others, {"c"});
        hold("a");
        QuestScreen* screen = open();
        tap(screen->getRewardButton(running("a")));
        ASSERT_NE(nullptr, running("c"));
        EXPECT_EQ(c.listed, ids(screen));
        // The scroll layer counts one more than the quest list here: with "b" present, the list is
        // "c" and "b", while the layer holds those two and the slot of "a".
        EXPECT_EQ(c.listed.size() + 1, screen->getScrollLayer()->getItemCount()) << "the collected slot is leaving";
        // The collected slot leaves, and the list closes its gap.
        advance(1.5);
        advance(1.5);
        EXPECT_FALSE(screen->isClosed());
        ASSERT_EQ(c.listed.size(), screen->getScrollLayer()->getItemCount());
        float lastTop = 1e9f;
        for (size_t i = 0; i < c.titles.size(); ++i) {
            CCNode* item = slot(screen, static_cast<unsigned int>(i));
            EXPECT_EQ(c.titles[i], text(item, QuestScreen::kTitleTag)) << "slot " << i;
            // Top to bottom, the first one inside the view.
            const CCRect box = item->boundingBox();
            // Despite its name, lastTop holds the bottom edge of the slot before, starting from a
            // huge value so that the first slot passes. Each further slot's top must lie at or
            // below that edge, give or take half a unit, so slots neither overlap nor swap places.
            EXPECT_LT(box.origin.y + box.size.height, lastTop + 0.5f) << "slot " << i;
            lastTop = box.origin.y;
            if (i == 0) {
                // Adding the container's offset turns the slot's top into a height within the
                // view. For the first slot it should equal the view's own height: with a view of
                // 200, a container at -100 and a slot top at 300, the sum is 200, flush with the
                // upper edge.
                const float top =
                    screen->getScrollLayer()->getContainer()->getPosition().y + box.origin.y + box.size.height;
                EXPECT_NEAR(screen->getScrollLayer()->getContentSize().height, top, 1.0f);
            }
        }
    }
}

TEST_F(QuestScreenTest, InTheTutorialSolvedQuestsAreNotCounted)
{
    // Changes the map on the game that SetUp made, which is enough because nothing has been
    // collected yet. The quest still finishes as usual, and just the solved count in the profile
    // stays at zero.
    game->getProperties().put("map", "Tutorial.tmm");
    start(kTwoDone);
    hold("a");
    QuestScreen* screen = open();
    tap(screen->getRewardButton(running("a")));
    EXPECT_TRUE(game->getQuestHandler().isQuestFinished("a"));
    EXPECT_EQ(0, solved());
}

// The quest asks for 30 and 10 fish and 5 bread, and the stock holds 45 and 5. The two fish
// demands are added up, so the question shows two costs, not three, and answering yes leaves 45 -
// 40 = 5 fish and no bread.
TEST_F(QuestScreenTest, ATributeIsAskedForTakenOnYesAndTheGameIsNotSaved)
{
    start(
        "<quest id='tribute' title='T_Q_FISH'><objectives><tribute resource='fish' amount='30'/>"
        "<tribute resource='fish' amount='10'/><tribute resource='bread' amount='5'/></objectives></quest>"
        "<quest id='other'><objectives><flag/></objectives></quest>");
    stockOf(fish())->add(45);
    stockOf(bread())->add(5);
    // A tribute counts as fulfilled as soon as the stock covers it, so no hold call is needed. The
    // goods themselves stay in the stock until the player agrees.
    ASSERT_EQ(game::QuestState_Succeeded, running("tribute")->getState());
    QuestScreen* screen = open();
    EXPECT_EQ((std::vector<game::eco::ResourceAmount>{{&fish(), 40}, {&bread(), 5}}),
              QuestScreen::tributeOf(running("tribute")))
        << "summed per resource";
    util::MenuItemSpriteExt* button = screen->getRewardButton(running("tribute"));
    tap(button);
    auto* question = dynamic_cast<game::scenes::Question*>(screen->getTributeQuestion());
    ASSERT_NE(nullptr, question);
    EXPECT_EQ("T_GAME_QUESTION_TRIBUTE", question->getText());
    EXPECT_EQ(2u, question->getCosts().size());
    EXPECT_FALSE(button->getIsVisible());
    EXPECT_FLOAT_EQ(45, stockOf(fish())->getAmount()) << "nothing taken before the answer";
    EXPECT_NE(nullptr, running("tribute"));
    // The back key answers the question, not the screen.
    testsupport::pressBack();
    EXPECT_EQ(nullptr, screen->getTributeQuestion());
    EXPECT_FALSE(screen->isClosed());
    EXPECT_NE(nullptr, running("tribute")) << "cancelled";
    EXPECT_FALSE(button->getIsVisible()) << "until the screen opens again";

    stack->popAllUiStates();
    screen = open();
    tap(screen->getRewardButton(running("tribute")));
    ASSERT_NE(nullptr, screen->getTributeQuestion());
    tap(static_cast<game::scenes::Question*>(screen->getTributeQuestion())->getOkButton());
    EXPECT_EQ(nullptr, running("tribute"));
    EXPECT_FLOAT_EQ(5, stockOf(fish())->getAmount());
    EXPECT_FLOAT_EQ(0, stockOf(bread())->getAmount());
    EXPECT_EQ(1, solved());
    EXPECT_EQ(0, saves) << "no save after a tribute";
}

// The or operator lets the held flag alone complete the quest, which is how a quest can be ready
// to collect while its tribute of 50 fish is not covered by the 49 in stock. The tap then changes
// nothing, and the button stays visible for another try.
TEST_F(QuestScreenTest, AnUnaffordableTributeDoesNothing)
{
    start("<quest id='t'><objectives operator='or'><flag/><tribute resource='fish' amount='50'/></objectives></quest>");
    stockOf(fish())->add(49);
    hold("t");
    QuestScreen* screen = open();
    util::MenuItemSpriteExt* button = screen->getRewardButton(running("t"));
    tap(button);
    EXPECT_EQ(nullptr, screen->getTributeQuestion());
    EXPECT_TRUE(button->getIsVisible());
    EXPECT_NE(nullptr, running("t"));
    EXPECT_FLOAT_EQ(49, stockOf(fish())->getAmount());
    EXPECT_EQ(0, solved());
}

TEST_F(QuestScreenTest, CollectingTheLastQuestClosesTheScreenAfterItsAnimation)
{
    start("<quest id='a'><objectives><flag/></objectives></quest>");
    hold("a");
    Closer closer;
    QuestScreen* screen = open();
    screen->setCallback(&closer, callfunc_selector(Closer::onClosed));
    tap(screen->getRewardButton(running("a")));
    // The two steps fix the moment of closing between 1.3 and 1.5 seconds after the tap. A change
    // to the length of the collecting animation has to keep within that range or adjust both
    // numbers.
    advance(1.3);
    EXPECT_FALSE(screen->isClosed());
    EXPECT_EQ(1u, stack->getUiStates().size());
    advance(0.2);
    EXPECT_TRUE(screen->isClosed());
    EXPECT_TRUE(stack->getUiStates().empty());
    EXPECT_EQ(0, closer.closed) << "the callback is the player's ok";
    advance(0.5);
    // The screen leaves the list of states as soon as it closes, but its node remains a child of
    // the stack while it moves away, so the children are checked later than the states.
    EXPECT_EQ(0u, stack->getChildrenCount()) << "moved away and gone";
}

// The back key and the ok button both call back once and close, while the menu key does nothing. A
// further press of back finds no screen, so the count of callbacks stays at one.
TEST_F(QuestScreenTest, OkAndTheBackKeyCallBackAndClose)
{
    start(kTwoDone);
    Closer closer;
    QuestScreen* screen = open();
    screen->setCallback(&closer, callfunc_selector(Closer::onClosed));
    testsupport::pressMenu();
    EXPECT_FALSE(screen->isClosed());
    takeSounds();
    testsupport::pressBack();
    EXPECT_EQ(1, closer.closed);
    EXPECT_TRUE(stack->getUiStates().empty());
    EXPECT_EQ((std::vector<std::string>{"sfx_playeractions_button_click"}), takeSounds());
    testsupport::pressBack();
    EXPECT_EQ(1, closer.closed);

    QuestScreen* second = open();
    second->setCallback(&closer, callfunc_selector(Closer::onClosed));
    tap(second->getOkButton());
    EXPECT_EQ(2, closer.closed);
    EXPECT_TRUE(second->isClosed());
}

TEST_F(QuestScreenTest, EveryFifthRewardOfAGameRequestsAnAdvertisement)
{
    std::string quests;
    for (int i = 0; i < 10; ++i) {
        // The flags are held from the start, so all ten quests are ready to collect and the front
        // of the list can be tapped each time, whichever quest it is.
        quests += "<quest id='q" + std::to_string(i) + "'><objectives><flag initial='held'/></objectives></quest>";
    }
    start(quests);
    EXPECT_EQ(1, game->getRewardCounter()) << "a new game";
    std::vector<int> adsAfter;
    for (int i = 0; i < 10; ++i) {
        QuestScreen* screen = open();
        tap(screen->getRewardButton(screen->getQuests().front()));
        if (!ads.spots.empty()) {
            adsAfter.push_back(i + 1);
            ads.spots.clear();
        }
        stack->popAllUiStates();
    }
    // The counter begins at 1, so it reaches 5 with the fourth reward and 10 with the ninth. That
    // is why the requests come after 4 and 9 rewards and not after 5 and 10.
    EXPECT_EQ((std::vector<int>{4, 9}), adsAfter);
}

TEST_F(QuestScreenTest, ClosingAfterTheFifthAndFifteenthSolvedQuestAsksForARating)
{
    struct Case {
        int solvedBefore;
        int interval;
        const char* map;
        bool prompt;
    };
    // The tap adds one to solvedBefore. The fifth quest prompts whatever the interval is, and
    // later ones do when they are a whole number of intervals past five: 15 and 25 with an
    // interval of 10, but not 6 or 9. An interval of zero or less leaves only the fifth, so 10
    // does not prompt. In the tutorial the count stays at 4, so no prompt comes either.
    const Case cases[] = {
        {4, 10, "meadow.tmm", true},  {5, 10, "meadow.tmm", false}, {14, 10, "meadow.tmm", true},
        {24, 10, "meadow.tmm", true}, {8, 10, "meadow.tmm", false}, {4, 10, "Tutorial.tmm", false},
        {9, 0, "meadow.tmm", false},  {4, 0, "meadow.tmm", true},   {4, -3, "meadow.tmm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.solvedBefore) + " solved, interval " + std::to_string(c.interval) + ", " + c.map);
        newGame(c.map);
        // A new prompt: the last one may still be up.
        zkutil::RateMe::sharedInstance()->reset();
        zkutil::RateMe::sharedInstance()->init("Rate", "Like it?", "Rate", "Later", 1);
        start(kTwoDone);
        hold("a");
        // Writes the count straight into the profile, which saves solving that many quests first.
        game::UserProfile::getInstance()->getProperties().put("quests.solved", c.solvedBefore);
        game::UserProfile::getInstance()->setRateMeCheckInterval(static_cast<float>(c.interval));
        const size_t before = ratePrompts();
        QuestScreen* screen = open();
        tap(screen->getRewardButton(running("a")));
        EXPECT_EQ(before, ratePrompts()) << "not before closing";
        // The second quest of kTwoDone is still unfinished, so the screen stays open after the
        // reward and its ok button can be tapped.
        tap(screen->getOkButton());
        EXPECT_EQ(c.prompt ? before + 1 : before, ratePrompts());
        stack->popAllUiStates();
        advance(0.5);
    }
    // Closing without a solved quest never asks.
    newGame("meadow.tmm");
    start(kTwoDone);
    // The count is already five, the number that prompts above. Since no reward is taken on this
    // screen, closing it must not ask, which shows that the count alone is not enough.
    game::UserProfile::getInstance()->getProperties().put("quests.solved", 5);
    const size_t before = ratePrompts();
    tap(open()->getOkButton());
    EXPECT_EQ(before, ratePrompts());
}

TEST_F(QuestScreenTest, NothingBelowTheScreenHearsATouch)
{
    start(kTwoDone);
    int taps = 0;
    class Tapped : public CCObject {
    public:
        void onTap(CCObject*) { ++*count; }
        int* count = nullptr;
    } target;
    target.count = &taps;
    CCNode* face = CCNode::node();
    face->setContentSize(winSize());
    // The button's face is as large as the window and the menu is centred, so it would react to a
    // touch anywhere. The menu lies below the stack through its z order of -1.
    util::MenuItemSpriteExt* below = util::MenuItemSpriteExt::create(
        face, nullptr, &target, menu_selector(Tapped::onTap), "", false, false, false, "");
    CCMenu* menu = CCMenu::menuWithItem(below);
    menu->setPosition(CCPoint(winSize().width / 2, winSize().height / 2));
    scene->addChild(menu, -1);
    open();
    // A point in the corner, outside the centred frame, so this also shows that touches beside the
    // screen are held back and not just those on it.
    touches.began(1, 3, 3);
    touches.ended(1);
    EXPECT_EQ(0, taps);
}

// Two quests, one ready to collect with rewards, one running with a countdown, on a phone and
// a tablet: framed, readable and on the screen.
using QuestScreenCaptureTest = testsupport::OnTestScreen<QuestScreenTest>;

// The stock covers the tribute of 20 fish and the 10 planks, so the fish quest is ready and comes
// first. The bread quest has none of its 40 and keeps running with 125 seconds to go. The checks
// then compare the layout with pixels read from the drawn frame.
TEST_P(QuestScreenCaptureTest, TwoQuests)
{
    zkutil::LanguageParserOSXStrings().loadLanguage(KELMORA_BUNDLE_DIR "/l10n");
    start(
        "<quest id='fish' title='T_Q_FISH'><objectives><tribute resource='fish' amount='20'/>"
        "<stock resource='planks' amount='10'/></objectives>"
        "<rewards><give resource='bread' amount='15'/><give resource='planks' amount='5'/></rewards></quest>"
        "<quest id='bread' title='T_Q_BREAD'><objectives timeout='125'><stock resource='bread' "
        "amount='40'/></objectives>"
        "<rewards><give resource='fish' amount='8'/></rewards></quest>");
    stockOf(fish())->add(25);
    stockOf(planks())->add(12);
    game::UserProfile::getInstance()->setHasAds(false);
    QuestScreen* screen = open();
    ASSERT_EQ((std::vector<std::string>{"fish", "bread"}), ids(screen));
    // Draws a frame, which the pixel checks further down depend on.
    frame(0.02);

    const CCSize size = screen->getScreenSize();
    const CCPoint o = screen->getPosition();
    EXPECT_NEAR((winSize().width - size.width) / 2, o.x, 0.5f) << "centred";
    EXPECT_NEAR((winSize().height - size.height) / 2, o.y, 0.5f);
    EXPECT_NEAR(1.0f, screen->getScale(), 1e-3);
    // The title stands on the frame's top edge and stays on the screen.
    const CCRect title = screen->getTitle()->boundingBox();
    // The title's box is measured from the screen's own corner, so the screen's y is added to get
    // window coordinates. That sum is right because the scale was checked to be 1. The title has
    // to begin below the frame's top edge and end within the window.
    EXPECT_LT(o.y + title.origin.y, o.y + size.height);
    EXPECT_LE(o.y + title.origin.y + title.size.height, winSize().height + 1);
    // Parchment inside, dark text on it, black beside the frame.
    int parchment = 0, dark = 0, samples = 0;
    // Samples a grid over the inner part of the frame, in steps of one hundredth of its width and
    // one twentieth of its height. Samples are counted in the loop because adding up float steps
    // may give one more or one fewer. Pixels that are neither light nor dark enough count for
    // neither group.
    for (float fx = 0.05f; fx < 0.95f; fx += 0.01f) {
        for (float fy = 0.05f; fy < 0.9f; fy += 0.05f) {
            const testsupport::Rgba c = at(o.x + fx * size.width, o.y + fy * size.height);
            parchment += c.r > 180 && c.g > 150;
            dark += c.r < 130 && c.g < 100;
            ++samples;
        }
    }
    EXPECT_GT(parchment, samples / 2) << "mostly parchment";
    EXPECT_GT(dark, 0) << "text on it";
    // Halfway between the window's left edge and the frame, at mid-height, where nothing but the
    // background is drawn.
    EXPECT_TRUE(testsupport::colorNear(at(o.x / 2, winSize().height / 2), {0, 0, 0, 255}));
    // Every slot fits the screen's width; the reward button lies on the screen.
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_LE(slot(screen, i)->getContentSize().width, size.width);
    }
    util::MenuItemSpriteExt* button = screen->getRewardButton(running("fish"));
    // The button sits inside nested nodes, so its lower left corner is converted to window
    // coordinates before it is compared with the window's width.
    const CCPoint b = button->convertToWorldSpace(CCPoint());
    EXPECT_GT(b.x, 0);
    EXPECT_LT(b.x + button->getContentSize().width, winSize().width);
    // Writes the picture only when the variable names a directory, for looking at by eye. It has
    // no effect on the result of the test, and the screen's name in the file name keeps phone and
    // tablet apart.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> px = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/questscreen-" + GetParam().name + ".png", CCHeadlessGL::width(),
                            CCHeadlessGL::height(), px.data());
    }
}

// A reward of three digits ("100", "300") is read whole: its icon stands left of the amount
// with a gap between them.
TEST_P(QuestScreenCaptureTest, RewardIconsStandLeftOfTheirAmounts)
{
    zkutil::LanguageParserOSXStrings().loadLanguage(KELMORA_BUNDLE_DIR "/l10n");
    start(
        "<quest id='fish' title='T_Q_FISH'><objectives><flag/></objectives>"
        "<rewards><give resource='bread' amount='100'/><give resource='planks' amount='300'/></rewards></quest>");
    hold("fish");
    game::UserProfile::getInstance()->setHasAds(false);
    QuestScreen* screen = open();
    frame(0.02);
    struct Case {
        int plate;
        testsupport::Rgba icon;  // the fill of the good's icon
    };
    for (Case const& c : {Case{0, {200, 128, 42, 255}}, Case{1, {208, 160, 96, 255}}}) {
        SCOPED_TRACE(c.plate);
        CCNode* plate = slot(screen, 0)->getChildByTag(QuestScreen::kFirstRewardPlateTag + c.plate);
        ASSERT_NE(nullptr, plate);
        // Looks for the amount by type, not by its place among the plate's children, so the icon
        // may come before or after it.
        CCLabelAtlas* amount = nullptr;
        for (unsigned i = 0; i < plate->getChildren()->count(); ++i) {
            if (auto* label = dynamic_cast<CCLabelAtlas*>(plate->getChildren()->objectAtIndex(i))) amount = label;
        }
        ASSERT_NE(nullptr, amount);
        EXPECT_EQ(std::string(c.plate == 0 ? "100" : "300"), amount->getString());
        // Across the plate: where the icon's colour ends and where the white digits start.
        const CCPoint a = plate->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint b =
            plate->convertToWorldSpace(CCPoint(plate->getContentSize().width, plate->getContentSize().height));
        // The start values make the checks after the loop fail if nothing is found: -1 is not to
        // the right of the plate's left edge, and 1e9 is not to the left of its right edge.
        float iconRight = -1, digitsLeft = 1e9f;
        for (float x = a.x; x < b.x; x += 0.5f) {
            // Leaves out two units at the top and bottom, so that the plate's rim is not scanned.
            for (float y = a.y + 2; y < b.y - 2; y += 0.5f) {
                const testsupport::Rgba px = at(x, y);
                // Each colour channel may differ by less than 20, which allows for blending at the
                // icon's edges.
                if (std::abs(px.r - c.icon.r) < 20 && std::abs(px.g - c.icon.g) < 20 &&
                    std::abs(px.b - c.icon.b) < 20) {
                    iconRight = std::max(iconRight, x);
                }
                if (px.r > 240 && px.g > 240 && px.b > 240) digitsLeft = std::min(digitsLeft, x);
            }
        }
        EXPECT_GT(iconRight, a.x) << "the icon is drawn on the plate";
        EXPECT_LT(digitsLeft, b.x) << "the amount is drawn on the plate";
        // Takes the rightmost icon pixel and the leftmost white one over the whole plate. An icon
        // ending at 40 and digits starting at 46 leave 6 and pass, while an icon drawn over the
        // digits gives a negative value and fails.
        EXPECT_GE(digitsLeft - iconRight, 5.0f) << "a gap between the icon and the amount";
    }
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> px = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/questscreen-rewards-" + GetParam().name + ".png",
                            CCHeadlessGL::width(), CCHeadlessGL::height(), px.data());
    }
}

// Runs both capture tests on each of the two screens, four runs in all, named by testScreenName.
INSTANTIATE_TEST_SUITE_P(Screens, QuestScreenCaptureTest,
                         testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         testsupport::testScreenName);

}  // namespace
