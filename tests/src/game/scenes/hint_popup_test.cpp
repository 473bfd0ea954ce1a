// The hint screen, the info screen and the popup: their frames, bookmarks and callbacks, the
// back and menu keys, the slides, and that nothing below them hears a touch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CCEnterKey.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/popup.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::scenes::HintScreen;
using game::scenes::InfoScreen;
using game::scenes::Popup;
using game::scenes::UiStack;

namespace {

// Records the callbacks; closeInfo closes the info screen it is given.
class Answers : public CCObject {
public:
    void onOk(int value) { log.push_back("ok:" + std::to_string(value)); }
    void onCancel(int value) { log.push_back("cancel:" + std::to_string(value)); }
    // Logs before closing, so the answer is recorded in either case; with info left null it only
    // logs.
    void closeInfo(int value)
    {
        log.push_back("info:" + std::to_string(value));
        if (info) info->close();
    }
    std::vector<std::string> log;
    InfoScreen* info = nullptr;
};

// Counts taps on a button below the screens.
class Taps : public CCObject {
public:
    void onItem(CCObject*) { ++count; }
    int count = 0;
};

class HintPopupTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        stack = UiStack::node();
        scene->addChild(stack);
    }
    void TearDown() override
    {
        // The string table is shared by the whole process, so texts inserted by one test are
        // dropped before the next one starts.
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }
    // A full-window button under every screen.
    util::MenuItemSpriteExt* buttonBelow()
    {
        // The node draws nothing; its content size alone gives the button a touch area as large as
        // the window.
        CCNode* face = CCNode::node();
        face->setContentSize(winSize());
        util::MenuItemSpriteExt* item = util::MenuItemSpriteExt::create(
            face, nullptr, &taps, menu_selector(Taps::onItem), "", false, false, false, "");
        CCMenu* menu = CCMenu::menuWithItem(item);
        menu->setPosition(CCPoint(winSize().width / 2, winSize().height / 2));
        // The stack was added with the default order 0, so -1 puts this menu beneath every screen
        // pushed on it.
        scene->addChild(menu, -1);
        return item;
    }

    UiStack* stack = nullptr;
    // Both targets are plain members, which C++ destroys only after TearDown has run, so callbacks
    // held by screens stay valid throughout a test.
    Answers answers;
    Taps taps;
};

TEST_F(HintPopupTest, AHintSlidesInFramedWithOkOnlyAndNeverOutgrowsTheWindow)
{
    // 3000 letters without a space cannot be wrapped between words, which makes this the hard case
    // for the limit on the frame's size.
    zkutil::StringTable::sharedTable().insert("T_LONG_HINT", std::string(3000, 'w') + " " + std::string(40, 'x'));
    zkutil::StringTable::sharedTable().insert("T_HINT", "Build a well next to the houses.");
    HintScreen* hint = HintScreen::create("T_HINT");
    ASSERT_NE(nullptr, hint);
    EXPECT_TRUE(hint->hidesHud());
    // The hint does not cover the states below it: they stay in view, dimmed, while the HUD is
    // hidden.
    EXPECT_FALSE(hint->coversLowerStates());
    EXPECT_TRUE(hint->dimsBackground());
    EXPECT_EQ(std::string("Build a well next to the houses."), hint->getLabel()->getString());
    EXPECT_TRUE(hint->getOkItem()->getIsVisible());
    EXPECT_FALSE(hint->getCancelItem()->getIsVisible());
    EXPECT_FALSE(hint->getCancelItem()->getIsEnabled());
    EXPECT_EQ(nullptr, hint->getIllustration());
    const CCSize frame = hint->getFrame()->getContentSize();
    // Centred across the window: the gap on the left is half of the width the frame leaves over.
    EXPECT_NEAR((winSize().width - frame.width) / 2, hint->getFrame()->getPosition().x, 1e-3);

    stack->pushUiState(hint);
    // Pushing places the hint one full window width to the left before any time has passed; the
    // 0.6 seconds that follow are enough for it to reach 0.
    EXPECT_FLOAT_EQ(-winSize().width, hint->getPosition().x) << "starts left of the screen";
    advance(0.6);
    EXPECT_NEAR(0, hint->getPosition().x, 1e-3);
    const CCPoint o = hint->getFrame()->getPosition();
    // Samples a grid over the inner part of the frame. Each hit adds 1 for a bright pixel, and the
    // samples are counted in the loop because the float steps make their number awkward to state.
    // Half is enough, as the text covers part of the parchment.
    int parchment = 0, samples = 0;
    for (float fx = 0.1f; fx < 0.95f; fx += 0.05f) {
        for (float fy = 0.2f; fy < 0.85f; fy += 0.1f) {
            const testsupport::Rgba c = at(o.x + fx * frame.width, o.y + fy * frame.height);
            parchment += c.r > 200 && c.g > 190;
            ++samples;
        }
    }
    EXPECT_GT(parchment, samples / 2) << "mostly parchment inside the frame";
    // The text stands inside the frame with room to its border on every side.
    const CCSize text = hint->getLabel()->getContentSize();
    // Label and frame are both taken to world coordinates, so their corners can be compared
    // whatever nodes lie between them.
    const CCPoint low = hint->getLabel()->convertToWorldSpace(CCPoint(0, 0));
    const CCPoint high = hint->getLabel()->convertToWorldSpace(CCPoint(text.width, text.height));
    const CCPoint frameLow = hint->getFrame()->convertToWorldSpace(CCPoint(0, 0));
    EXPECT_GE(low.x - frameLow.x, 4.0f);
    EXPECT_GE(low.y - frameLow.y, 4.0f);
    EXPECT_GE(frameLow.x + frame.width - high.x, 4.0f);
    EXPECT_GE(frameLow.y + frame.height - high.y, 4.0f);

    // This hint is never pushed: the frame already has its final size when create returns.
    HintScreen* huge = HintScreen::create("T_LONG_HINT");
    EXPECT_LE(huge->getFrame()->getContentSize().width, winSize().width);
    EXPECT_LE(huge->getFrame()->getContentSize().height, winSize().height);
}

TEST_F(HintPopupTest, AHintCallsBackThenClosesAndTheBackKeyActsAsOk)
{
    HintScreen* hint = HintScreen::create("T_HINT");
    hint->setCallback(&answers, int_selector(Answers::onOk), 5);
    stack->pushUiState(hint);
    advance(0.6);
    // The menu key must leave the hint alone; only the back key below gives an answer.
    testsupport::pressMenu();
    EXPECT_TRUE(answers.log.empty());
    testsupport::pressBack();
    EXPECT_EQ((std::vector<std::string>{"ok:5"}), answers.log);
    // The state leaves the stack's list at once, while its node remains a child until the slide
    // out ends. The two are therefore checked separately.
    EXPECT_TRUE(stack->getUiStates().empty());
    testsupport::pressBack();
    EXPECT_EQ(1u, answers.log.size()) << "answered once while it slides out";
    // Partway through the slide the node is still there, right of its resting place. After another
    // 0.4 seconds, 0.65 in all, it is no longer a child of the stack.
    advance(0.25);
    EXPECT_GT(hint->getPosition().x, 0) << "slides out to the right";
    advance(0.4);
    EXPECT_EQ(0u, stack->getChildrenCount());

    HintScreen* withCancel = HintScreen::create("T_HINT");
    withCancel->setCancelCallback(&answers, int_selector(Answers::onCancel), 6);
    // The cancel bookmark is hidden and disabled by default, so setting its callback is not enough
    // to make it tappable.
    withCancel->showCancelButton(true);
    stack->pushUiState(withCancel);
    advance(0.6);
    EXPECT_TRUE(withCancel->getCancelItem()->getIsVisible());
    // The cancel bookmark lies half under the OK bookmark: its free left part answers.
    util::MenuItemSpriteExt* cancel = withCancel->getCancelItem();
    // A fifth of the way across and halfway up: on an item 100 wide this is x = 20, clear of the
    // half that the OK bookmark overlaps.
    const CCPoint left = cancel->convertToWorldSpace(
        CCPoint(0.2f * cancel->getContentSize().width, 0.5f * cancel->getContentSize().height));
    // Touches count y from the top of the window and world coordinates from the bottom, hence the
    // flip.
    touches.began(1, left.x, winSize().height - left.y);
    touches.ended(1);
    EXPECT_EQ("cancel:6", answers.log.back());
    EXPECT_TRUE(stack->getUiStates().empty());
}

TEST_F(HintPopupTest, AnIllustrationStandsAtTheFramesLowerLeftCornerAndIsReplaced)
{
    HintScreen* hint = HintScreen::create("T_HINT");
    hint->setImage("book_illustration.png");
    // Setting an image twice must replace the first sprite; the count below would be 2 if the old
    // one stayed.
    hint->setImage("book_illustration.png");
    int pictures = 0;
    CCArray* children = hint->getChildren();
    for (unsigned int i = 0; i < children->count(); ++i) {
        // The cast yields null for children that are not sprites, and the comparison adds 0 or 1.
        // Only direct children are looked at.
        pictures += dynamic_cast<CCSprite*>(static_cast<CCNode*>(children->objectAtIndex(i))) != nullptr;
    }
    EXPECT_EQ(1, pictures) << "one illustration";
    CCSprite* picture = hint->getIllustration();
    ASSERT_NE(nullptr, picture);
    EXPECT_FLOAT_EQ(hint->getFrame()->getPosition().x, picture->getPosition().x);
    // The picture hangs below the frame's corner by a fifth of its own height, so one 100 high
    // sits 20 lower.
    EXPECT_FLOAT_EQ(hint->getFrame()->getPosition().y - picture->getContentSize().height / 5, picture->getPosition().y);
}

TEST_F(HintPopupTest, NothingBelowAHintAnInfoScreenOrAPopupHearsATouch)
{
    util::MenuItemSpriteExt* below = buttonBelow();
    // This tap proves that the button answers when nothing covers it. Without it, a count that
    // stays at 1 later would show nothing.
    tap(below);
    EXPECT_EQ(1, taps.count);

    stack->pushUiState(HintScreen::create("T_HINT"));
    advance(0.6);
    touches.began(1, 5, 5);
    touches.ended(1);
    EXPECT_EQ(1, taps.count);
    // The stack is emptied between the screens, so that each has to block the touch by itself and
    // not thanks to the one before.
    stack->popAllUiStates();

    InfoScreen* info = InfoScreen::create();
    stack->pushUiState(info);
    advance(0.3);
    touches.began(1, 5, 5);
    touches.ended(1);
    EXPECT_EQ(1, taps.count);
    stack->popAllUiStates();

    CCNode* content = CCNode::node();
    content->setContentSize(CCSize(100, 60));
    stack->pushUiState(Popup::create(content));
    // No time passes between the push and this touch: a popup blocks from the moment it is pushed.
    touches.began(1, 5, 5);
    touches.ended(1);
    EXPECT_EQ(1, taps.count);
}

TEST_F(HintPopupTest, TheBackKeyOnAnInfoScreenCallsItsCreatorWhoClosesIt)
{
    InfoScreen* info = InfoScreen::create();
    // Gives the callback the screen to close, since an info screen does not close itself on the
    // back key.
    answers.info = info;
    stack->pushUiState(info);
    EXPECT_FLOAT_EQ(0, info->getScale()) << "scales in";
    advance(0.3);
    EXPECT_NEAR(1, info->getScale(), 1e-4);
    testsupport::pressBack();
    EXPECT_EQ(1u, stack->getUiStates().size()) << "without a callback it stays";
    // With the callback set, the same key now reaches closeInfo, which logs the value 2 and then
    // closes the screen. The state is gone from the list at once, and the node after it has moved
    // out.
    info->setCloseCallback(&answers, int_selector(Answers::closeInfo), 2);
    testsupport::pressBack();
    EXPECT_EQ((std::vector<std::string>{"info:2"}), answers.log);
    EXPECT_TRUE(stack->getUiStates().empty());
    advance(0.4);
    EXPECT_EQ(0u, stack->getChildrenCount()) << "moved out and left";
}

TEST_F(HintPopupTest, APopupClosesBeforeItsCallbackAndTheBackKeyClosesItEvenWithoutCancel)
{
    CCNode* content = CCNode::node();
    content->setContentSize(CCSize(120, 80));
    Popup* popup = Popup::create(content);
    ASSERT_NE(nullptr, popup);
    EXPECT_TRUE(popup->hidesHud());
    // The frame takes the size of the content exactly, with no border added, and becomes its
    // parent.
    EXPECT_FLOAT_EQ(120, popup->getFrame()->getContentSize().width);
    EXPECT_EQ(popup->getFrame(), content->getParent());
    stack->pushUiState(popup);
    // A popup has no slide to wait for, so a single short frame is enough before the tap.
    frame(0.02);
    tap(popup->getOkItem());
    EXPECT_TRUE(stack->getUiStates().empty()) << "without a callback OK only closes";
    EXPECT_EQ(0u, stack->getChildrenCount()) << "removed at once";

    // The callback finds the popup closed already.
    class Probe : public CCObject {
    public:
        // Reads the stack from inside the callback, the only moment at which the order of closing
        // and calling can be seen. Checking after the tap would find the stack empty in both
        // orders.
        void onOk(int value)
        {
            closedFirst = stackOf->getUiStates().empty();
            seen = value;
        }
        UiStack* stackOf = nullptr;
        bool closedFirst = false;
        int seen = 0;
    } probe;
    probe.stackOf = stack;
    Popup* second = Popup::create(CCNode::node());
    second->setCallback(&probe, int_selector(Probe::onOk), 11);
    stack->pushUiState(second);
    frame(0.02);
    tap(second->getOkItem());
    EXPECT_TRUE(probe.closedFirst);
    EXPECT_EQ(11, probe.seen);

    Popup* third = Popup::create(CCNode::node());
    third->setCancelCallback(&answers, int_selector(Answers::onCancel), 4);
    // Hiding the cancel button does not switch off its callback: the back key still answers with
    // cancel and the value 4.
    third->showCancelButton(false);
    stack->pushUiState(third);
    frame(0.02);
    testsupport::pressBack();
    EXPECT_EQ((std::vector<std::string>{"cancel:4"}), answers.log);
    EXPECT_TRUE(stack->getUiStates().empty());

    // A content larger than the window keeps its size; the frame is centred on the window.
    CCNode* big = CCNode::node();
    big->setContentSize(CCSize(900, 500));
    Popup* large = Popup::create(big);
    EXPECT_FLOAT_EQ(900, large->getFrame()->getContentSize().width);
    // The left edge may be negative: in a window 480 wide it would be (480 - 900) / 2 = -210, with
    // equal parts cut off on both sides.
    EXPECT_FLOAT_EQ((winSize().width - 900) / 2, large->getFrame()->getPosition().x);
}

// The enter key answers the top-most dialog with its default: a popup's OK, or its cancel where
// only cancel shows, a hint's OK, a question's ok; a question without ok keeps it, and nothing
// below a dialog hears the key.
TEST_F(HintPopupTest, TheEnterKeyGivesTheTopDialogItsDefaultAnswer)
{
    struct Case {
        const char* name;
        // A function and not a finished dialog, so each one is created only when its case runs and
        // not while the table is being filled.
        std::function<game::scenes::UiState*()> make;
        std::string answer;  // empty: none, the dialog stays
    };
    // Cancel shows in both variants. With OK present enter must prefer it, giving "ok:1"; without
    // it the only button left answers, giving "cancel:2".
    auto popup = [this](bool withOk) {
        Popup* p = Popup::create(CCNode::node());
        p->setCallback(&answers, int_selector(Answers::onOk), 1);
        p->setCancelCallback(&answers, int_selector(Answers::onCancel), 2);
        p->showOkButton(withOk);
        p->showCancelButton(true);
        return p;
    };
    // The cancel callback is set as well, so an empty log in the case without ok shows that a
    // question, unlike a popup, does not fall back to cancel.
    auto question = [this](bool withOk) {
        game::scenes::Question* q = game::scenes::Question::createWithText("T_QUESTION");
        q->setOkCallback(&answers, int_selector(Answers::onOk), 4);
        q->setCancelCallback(&answers, int_selector(Answers::onCancel), 5);
        q->showOkButton(withOk);
        return game::scenes::QuestionUiState::create(q);
    };
    const Case cases[] = {
        {"popup", [&] { return popup(true); }, "ok:1"},
        {"town-name popup", [&] { return popup(false); }, "cancel:2"},
        {"hint",
         [&] {
             HintScreen* h = HintScreen::create("T_HINT");
             h->setCallback(&answers, int_selector(Answers::onOk), 3);
             return h;
         },
         "ok:3"},
        {"question", [&] { return question(true); }, "ok:4"},
        {"question without ok", [&] { return question(false); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.log.clear();
        // Each case leaves at least the lower hint on the stack, and the question without ok
        // leaves itself too. Both go here, and 0.7 seconds let them slide out before the next case
        // is set up.
        stack->popAllUiStates();
        advance(0.7);
        // A hint below the dialog never hears the key.
        HintScreen* below = HintScreen::create("T_HINT");
        // The value 9 is used by no dialog, so a key that got through to this hint would show up
        // as "ok:9".
        below->setCallback(&answers, int_selector(Answers::onOk), 9);
        stack->pushUiState(below);
        game::scenes::UiState* dialog = c.make();
        stack->pushUiState(dialog);
        advance(0.6);
        // The dispatcher reports whether the key was answered: true for every case with an
        // expected answer, false for the question without ok.
        EXPECT_EQ(!c.answer.empty(), ccDispatchEnterKey());
        EXPECT_EQ(c.answer.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.answer}, answers.log);
        // Calling back() or front() on an empty vector is undefined, so the test has to stop here
        // if the lower hint has gone too.
        ASSERT_FALSE(stack->getUiStates().empty());
        // An answered dialog has left the list, so only the pointer is compared and the dialog
        // itself is not touched.
        EXPECT_EQ(c.answer.empty(), stack->getUiStates().back() == dialog);
        EXPECT_EQ(below, stack->getUiStates().front());
    }
}

}  // namespace
