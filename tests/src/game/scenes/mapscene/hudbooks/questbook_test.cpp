// The quest book opened from the HUD over a running town: a finished quest with three
// objectives and a fail condition is taller than the one-quest window, and its Collect button
// still shows whole and takes a tap at once, on the phone and on the tablet; the scroll bar of
// a list taller than the window runs between the frame's corner knobs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/scenes/questscreen.h"
#include "hudbooks_test_support.h"
#include "util/ccscrolllayer.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::scenes::QuestScreen;

namespace {

// The first quest of the late-fall scenario: three goods to store before the winter.
const char* const kQuests =
    "<questdb><quest id='FALL' title='T_QUEST_LATEFALL_01_TITLE' description='T_QUEST_LATEFALL_01_DESC'>"
    "<objectives><stock resource='wood' amount='60'/><stock resource='corn' amount='30'/>"
    "<stock resource='meat' amount='20'/></objectives>"
    "<fail_condition><season season='winter'/></fail_condition>"
    "<rewards><resource resource='prestige' amount='20'/><resource resource='planks' amount='20'/></rewards>"
    "</quest></questdb>";

class QuestBookTest : public testsupport::OnTestScreen<booktest::HudBookTest> {
protected:
    void SetUp() override
    {
        OnTestScreen::SetUp();
        zkutil::LanguageParserOSXStrings().loadLanguage(KELMORA_BUNDLE_DIR "/l10n");
    }
    void TearDown() override
    {
        HudBookTest::TearDown();
        zkutil::StringTable::purgeSharedTable();
    }
    // The world rectangle a node covers.
    static CCRect worldBox(CCNode* node)
    {
        const CCSize s = node->getContentSize();
        const CCPoint a = node->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint b = node->convertToWorldSpace(CCPoint(s.width, s.height));
        return CCRect(a.x, a.y, b.x - a.x, b.y - a.y);
    }
};

TEST_P(QuestBookTest, AFinishedQuestTallerThanTheWindowShowsItsCollectButtonWhole)
{
    startGame();
    addStorage();
    game::QuestDB_XmlParser::setFileReader([](std::string const&, std::string* out) {
        *out = kQuests;
        return true;
    });
    ASSERT_TRUE(game->getQuestHandler().loadQuestDB("quests.xml"));
    game::QuestDB_XmlParser::setFileReader(nullptr);
    for (auto const& [name, amount] : {std::pair<const char*, float>{"wood", 60}, {"corn", 30}, {"meat", 20}}) {
        game::eco::Resource const* r = game::eco::Resource::findByName(name);
        ASSERT_NE(nullptr, r) << name;
        game->getGlobalStock().getStockFor(r)->add(amount);
    }
    game::QuestTracker* quest =
        game->getQuestHandler().startNewQuest(game->getQuestHandler().getQuestDB()->getQuests()[0]);
    ASSERT_NE(nullptr, quest);
    settle();
    ASSERT_EQ(game::QuestState_Succeeded, quest->getState());

    tap(scene->getHudLayer()->getButton("BTN_HUD_QUESTS"));
    settle();
    auto* book = dynamic_cast<QuestScreen*>(topState());
    ASSERT_NE(nullptr, book);
    util::CCScrollLayer* list = book->getScrollLayer();
    ASSERT_NE(nullptr, list);
    CCNode* slot = static_cast<CCNode*>(list->getItems()->objectAtIndex(0));
    EXPECT_GT(slot->getContentSize().height, book->getScreenSize().height) << "the slot is taller than the window";
    keepCapture(std::string("questbook_three_objectives_") + GetParam().name);

    // The button lies inside the list's clipped view, and so does its caption.
    util::MenuItemSpriteExt* collect = book->getRewardButton(quest);
    ASSERT_NE(nullptr, collect);
    const CCRect view = worldBox(list);
    const CCRect button = worldBox(collect);
    EXPECT_GE(button.origin.x, view.origin.x);
    EXPECT_LE(button.origin.x + button.size.width, view.origin.x + view.size.width);
    EXPECT_GE(button.origin.y, view.origin.y - 0.5f) << "the button's bottom is cut";
    EXPECT_LE(button.origin.y + button.size.height, view.origin.y + view.size.height + 0.5f)
        << "the button's top is cut";
    // The drawn button: its red face along a row near its bottom, where the clip cut it.
    int red = 0, samples = 0;
    for (float x = button.origin.x + 0.2f * button.size.width; x < button.origin.x + 0.8f * button.size.width; x += 1) {
        const testsupport::Rgba c = at(x, button.origin.y + 0.15f * button.size.height);
        red += c.r > 120 && c.r > c.g + 50 && c.r > c.b + 50;
        ++samples;
    }
    EXPECT_GT(red, samples * 3 / 4) << "the button's lower part is drawn";

    // One tap collects: no scrolling first.
    const float prestige = game->getGlobalStock().getStockFor(game::eco::Resource::findByName("prestige"))->getAmount();
    tap(collect);
    settle(60);
    EXPECT_EQ(nullptr, game->getQuestHandler().findRunningQuest("FALL"));
    EXPECT_FLOAT_EQ(prestige + 20,
                    game->getGlobalStock().getStockFor(game::eco::Resource::findByName("prestige"))->getAmount());
}

// The sprite of a frame below a node, first found.
CCSprite* spriteOfFrame(CCNode* node, const char* frameName)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
    auto* sprite = dynamic_cast<CCSprite*>(node);
    if (sprite && frame && sprite->isFrameDisplayed(frame)) return sprite;
    CCArray* children = node->getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        if (CCSprite* found = spriteOfFrame(static_cast<CCNode*>(children->objectAtIndex(i)), frameName)) return found;
    }
    return nullptr;
}

TEST_P(QuestBookTest, TheScrollBarRunsBetweenTheFramesCornerKnobs)
{
    startGame();
    addStorage();
    game::QuestDB_XmlParser::setFileReader([](std::string const&, std::string* out) {
        *out = kQuests;
        return true;
    });
    ASSERT_TRUE(game->getQuestHandler().loadQuestDB("quests.xml"));
    game::QuestDB_XmlParser::setFileReader(nullptr);
    ASSERT_NE(nullptr, game->getQuestHandler().startNewQuest(game->getQuestHandler().getQuestDB()->getQuests()[0]));
    settle();
    tap(scene->getHudLayer()->getButton("BTN_HUD_QUESTS"));
    settle();
    auto* book = dynamic_cast<QuestScreen*>(topState());
    ASSERT_NE(nullptr, book);
    util::CCScrollLayer* list = book->getScrollLayer();
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->getThumb()) << "a list taller than the window";
    keepCapture(std::string("questbook_scroll_bar_") + GetParam().name);
    // The bar's pieces and its thumb keep clear of the two knobs on the right.
    for (const char* knobFrame : {"popup_window_ro.png", "popup_window_ru.png"}) {
        SCOPED_TRACE(knobFrame);
        CCSprite* knob = spriteOfFrame(book, knobFrame);
        ASSERT_NE(nullptr, knob);
        const CCRect k = knob->boundingBox();
        const CCPoint a = knob->getParent()->convertToWorldSpace(k.origin);
        const CCPoint b =
            knob->getParent()->convertToWorldSpace(CCPoint(k.origin.x + k.size.width, k.origin.y + k.size.height));
        const CCRect knobBox(a.x, a.y, b.x - a.x, b.y - a.y);
        for (int tag = util::CCScrollLayer::kScrollbarTopTag; tag <= util::CCScrollLayer::kScrollbarThumbTag; ++tag) {
            CCNode* piece = list->getChildByTag(tag);
            ASSERT_NE(nullptr, piece) << tag;
            const CCRect r = piece->boundingBox();
            const CCPoint p = list->convertToWorldSpace(r.origin);
            const CCPoint q = list->convertToWorldSpace(CCPoint(r.origin.x + r.size.width, r.origin.y + r.size.height));
            const CCRect box(p.x, p.y, q.x - p.x, q.y - p.y);
            EXPECT_FALSE(CCRect::CCRectIntersectsRect(box, knobBox)) << "piece " << tag << " over the knob";
        }
    }
    // The knobs as drawn: the right ones look like the left ones at their middles.
    auto middle = [&](const char* frameName) {
        CCSprite* knob = spriteOfFrame(book, frameName);
        const CCPoint c =
            knob->convertToWorldSpace(CCPoint(knob->getContentSize().width / 2, knob->getContentSize().height / 2));
        return at(c.x, c.y);
    };
    for (const auto& pair : {std::pair<const char*, const char*>{"popup_window_lo.png", "popup_window_ro.png"},
                             {"popup_window_lu.png", "popup_window_ru.png"}}) {
        const testsupport::Rgba left = middle(pair.first), right = middle(pair.second);
        EXPECT_LE(std::abs(left.r - right.r) + std::abs(left.g - right.g) + std::abs(left.b - right.b), 40)
            << pair.second << ": " << left << " and " << right;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, QuestBookTest, testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         testsupport::testScreenName);

}  // namespace
