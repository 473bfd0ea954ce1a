// The question prompt: layout and cost rows, answering by buttons and keys, callbacks that
// change the screens after the prompt closed, and the prompt's own modal state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCSprite.h"
#include "game/eco/resource.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::eco::Resource;
using game::eco::ResourceAmount;
using game::scenes::Question;
using game::scenes::QuestionUiState;
using game::scenes::UiStack;
using game::scenes::UiState;

namespace {

// Resources whose sort order differs from the order of their creation; made for each test
// and gone after it, so no other test meets their ids.
std::unique_ptr<Resource> s_stone, s_wood, s_gold, s_coins;

// Like the other three accessors, valid only between SetUp and TearDown: outside a test the
// pointer is null and must not be dereferenced.
Resource& stone()
{
    return *s_stone;
}
Resource& wood()
{
    return *s_wood;
}
Resource& gold()
{
    return *s_gold;
}
Resource& coins()
{
    return *s_coins;
}

// Records the answers.
class Answers : public CCObject {
public:
    // Writes the button and the user value in one entry, for example "ok:7", so a single
    // comparison covers who answered, with what value and in what order.
    void onOk(int value) { log.push_back("ok:" + std::to_string(value)); }
    void onCancel(int value) { log.push_back("cancel:" + std::to_string(value)); }
    std::vector<std::string> log;
};

// Puts an empty state stack into the scene and makes four resources for the costs. Prompts are
// either pushed on that stack or added to a plain layer, the two ways of showing them that the
// tests cover.
class QuestionTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The second argument is the id that costs are sorted by: coins 0x0002, wood 0x0101, stone
        // 0x0103, gold 0x0104.
        s_stone = std::make_unique<Resource>("stone", 0x0103, 1, 1, 1);
        s_wood = std::make_unique<Resource>("wood", 0x0101, 1, 1, 1);
        s_gold = std::make_unique<Resource>("gold", 0x0104, 1, 1, 1);
        s_coins = std::make_unique<Resource>("coins", 0x0002, 1, 1, 1);
        stack = UiStack::node();
        scene->addChild(stack);
    }
    void TearDown() override
    {
        // The scene goes first: prompts in it hold pointers to the resources, which are freed
        // right after.
        UiTest::TearDown();
        s_coins.reset();
        s_gold.reset();
        s_wood.reset();
        s_stone.reset();
    }
    // Answers a prompt's button with a real touch.
    void press(util::MenuItemSpriteExt* button) { tap(button); }
    // Gives the text of the first atlas label on a plate, or an empty string if it has none. The
    // child array may be null, which the loop condition catches.
    std::string amountOf(CCNode* plate)
    {
        CCArray* children = plate->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            if (auto* label = dynamic_cast<CCLabelAtlas*>(static_cast<CCNode*>(children->objectAtIndex(i)))) {
                return label->getString();
            }
        }
        return "";
    }
    // Lists the plates in the order they were added, which is the sorted order of the costs. The
    // prompt must have costs, since getCostRows is null without them.
    std::vector<CCNode*> plates(Question* q)
    {
        std::vector<CCNode*> out;
        CCArray* children = q->getCostRows()->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            out.push_back(static_cast<CCNode*>(children->objectAtIndex(i)));
        }
        return out;
    }

    UiStack* stack = nullptr;
    // A member rather than a local, so that a prompt still in the scene during TearDown has a
    // living callback target.
    Answers answers;
};

TEST_F(QuestionTest, TheBoxIsCentredWithTheTextAboveTheButtonsAndNoRowsWithoutCosts)
{
    Question* q = Question::createWithText("T_SOME_QUESTION");
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(nullptr, q->getCostRows());
    EXPECT_EQ("T_SOME_QUESTION", q->getText());
    const CCSize win = winSize();
    EXPECT_FLOAT_EQ(win.width, q->getContentSize().width);
    const CCSize box = q->getBox()->getContentSize();
    const CCPoint origin = q->getBox()->getPosition();
    // The box is placed by its lower left corner: a box 200 wide in a window of 480 starts at 140.
    EXPECT_FLOAT_EQ((win.width - box.width) / 2, origin.x);
    EXPECT_FLOAT_EQ((win.height - box.height) / 2, origin.y);
    const float line = game::scenes::UiHelpers::frameSprite("book_line.png")->getContentSize().width;
    EXPECT_FLOAT_EQ(2 * line - 2 * Question::kTextInset, q->getLabel()->getDimensions().width)
        << "text wraps at twice a book line, inside the frame";
    // The width is the text plus an inset on both sides, capped at 80 % of the window. In a window
    // 480 wide the cap is 384, so a text of 400 still gives 384.
    EXPECT_FLOAT_EQ(std::min(q->getLabel()->getContentSize().width + 2 * Question::kTextInset, 0.8f * win.width),
                    box.width);
    const float bh = game::scenes::UiHelpers::frameSprite("hud_but_free.png")->getContentSize().height;
    // Below the text there is room for 1.2 button heights, under the same 80 % cap.
    EXPECT_FLOAT_EQ(std::min(q->getLabel()->getContentSize().height + 1.2f * bh, 0.8f * win.height), box.height);
    EXPECT_FLOAT_EQ(0.75f * box.height, q->getLabel()->getPosition().y);
    const ccColor3B colour = q->getLabel()->getColor();
    EXPECT_EQ(82, colour.r);
    EXPECT_EQ(42, colour.g);
    EXPECT_EQ(0, colour.b);
    // The margin of the buttons grows with the box: a height of 100 gives 4, with cancel at 4 from
    // the left and ok at 4 from the right.
    const float m = box.height / 25;
    EXPECT_FLOAT_EQ(m, q->getCancelButton()->getPosition().x);
    EXPECT_FLOAT_EQ(box.width - m, q->getOkButton()->getPosition().x);

    // A long text wraps and the box never exceeds 80 % of the window.
    Question* longer = Question::createWithText(std::string(2000, 'w') + " and more words to wrap around");
    // The small allowance covers float rounding when the box sits exactly on the cap.
    EXPECT_LE(longer->getBox()->getContentSize().width, 0.8f * win.width + 1e-3f);
    EXPECT_LE(longer->getBox()->getContentSize().height, 0.8f * win.height + 1e-3f);
}

TEST_F(QuestionTest, OnScreenItIsAParchmentBoxWithABorderAGreenCheckAndARedCross)
{
    Question* q = Question::createWithText("T_Q");
    stack->pushUiState(QuestionUiState::create(q));
    // Lets the pop-in finish: while the state is still scaled, the sample points computed from the
    // box would miss it.
    advance(0.3);
    const CCPoint o = q->getBox()->getPosition();
    const CCSize box = q->getBox()->getContentSize();
    // Sampled a little below the middle, clear of the text at three quarters of the height and of
    // the buttons beneath it.
    const testsupport::Rgba inside = at(o.x + box.width / 2, o.y + 0.45f * box.height);
    EXPECT_GT(inside.r, 200) << inside;
    EXPECT_GT(inside.g, 190) << inside;
    EXPECT_GT(inside.r, inside.b + 20) << "parchment is warm: " << inside;
    const testsupport::Rgba border = at(o.x + 1, o.y + box.height / 2);
    EXPECT_LT(border.r, 150) << "a dark border line: " << border;
    const testsupport::Rgba outside = at(o.x - 12, o.y + box.height / 2);
    EXPECT_TRUE(testsupport::colorNear(outside, {0, 0, 0, 255})) << "nothing outside the frame";
    // Reads the pixel at a node's middle. The conversion to world space is needed because the
    // buttons sit inside the box, not directly on the screen.
    auto centre = [&](CCNode* n) {
        const CCPoint p =
            n->convertToWorldSpace(CCPoint(n->getContentSize().width / 2, n->getContentSize().height / 2));
        return at(p.x, p.y);
    };
    const testsupport::Rgba ok = centre(q->getOkButton());
    // A margin between the colour channels, rather than an exact colour, so shading in the art
    // does not break the check.
    EXPECT_GT(ok.g, ok.r + 40) << "a green check: " << ok;
    const testsupport::Rgba cancel = centre(q->getCancelButton());
    EXPECT_GT(cancel.r, cancel.g + 60) << "a red cross: " << cancel;
}

// A line as long as the text's room keeps clear of the frame: the question on tearing down a
// building reached over the frame's borders on both sides.
TEST_F(QuestionTest, AFullLineOfTextStaysInsideTheFrame)
{
    Question* q = Question::createWithText("Do you really want to tear down this building?");
    stack->pushUiState(QuestionUiState::create(q));
    advance(0.3);
    const CCPoint o = q->getBox()->getPosition();
    const CCSize box = q->getBox()->getContentSize();
    CCLabelTTF* label = q->getLabel();
    const CCSize size = label->getContentSize();
    // Both corners go through the label's own transform, so its anchor and the box's position are
    // accounted for. Half a pixel is allowed for rounding.
    const CCPoint low = label->convertToWorldSpace(CCPoint(0, 0));
    const CCPoint high = label->convertToWorldSpace(CCPoint(size.width, size.height));
    EXPECT_GE(low.x, o.x + Question::kTextInset - 0.5f);
    EXPECT_LE(high.x, o.x + box.width - Question::kTextInset + 0.5f);
    // On the screen: the text's ink starts right of the left border's inner edge and ends left
    // of the right border's, with parchment between.
    auto parchmentAt = [&](float x) {
        int warm = 0, all = 0;
        for (float y = low.y + 1; y < high.y - 1; y += 1) {
            const testsupport::Rgba px = at(x, y);
            warm += px.r > 200 && px.g > 180 && px.r > px.b + 20 ? 1 : 0;
            ++all;
        }
        return all ? static_cast<double>(warm) / all : 0.0;
    };
    EXPECT_GT(parchmentAt(o.x + Question::kTextInset - 1), 0.9) << "left of the text";
    EXPECT_GT(parchmentAt(o.x + box.width - Question::kTextInset + 1), 0.9) << "right of the text";
}

TEST_F(QuestionTest, CostsAreSortedShownAsIntegersOnPlatesAndThreeMakeTheBoxTaller)
{
    // 12.9 is shown as 12: the amount is cut to an integer, not rounded.
    Question* one = Question::createWithCost("T_Q", ResourceAmount(&wood(), 12.9f));
    ASSERT_NE(nullptr, one->getCostRows());
    std::vector<CCNode*> p = plates(one);
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ("12", amountOf(p[0]));
    CCSprite* big = game::scenes::UiHelpers::frameSprite("res_count_big.png");
    EXPECT_FLOAT_EQ(big->getContentSize().width, p[0]->getContentSize().width) << "one cost: the big plate";
    const CCSize rows = one->getCostRows()->getContentSize();
    EXPECT_FLOAT_EQ(0.5f * rows.width, p[0]->getPosition().x);
    EXPECT_FLOAT_EQ(0.25f * rows.height, p[0]->getPosition().y);

    // Needed as the reference for the height comparison further down: two costs fit on one row.
    Question* two = Question::create("T_Q", {ResourceAmount(&stone(), 5), ResourceAmount(&wood(), 3)});
    // Passed as gold, stone, coins, so the expected order can only come from sorting.
    Question* three = Question::create(
        "T_Q", {ResourceAmount(&gold(), 1), ResourceAmount(&stone(), 2), ResourceAmount(&coins(), 3.5f)});
    std::vector<ResourceAmount> const& sorted = three->getCosts();
    ASSERT_EQ(3u, sorted.size());
    EXPECT_EQ(&coins(), sorted[0].resource);
    EXPECT_EQ(&stone(), sorted[1].resource);
    EXPECT_EQ(&gold(), sorted[2].resource);
    p = plates(three);
    ASSERT_EQ(3u, p.size());
    EXPECT_EQ("3", amountOf(p[0]));
    const CCSize rows3 = three->getCostRows()->getContentSize();
    const float ph = p[0]->getContentSize().height;
    EXPECT_FLOAT_EQ(0.5f * rows3.width, p[0]->getPosition().x) << "the first of three sits alone on top";
    // The upper row lies 1.2 plate heights above the lower one: with rows 100 high and plates of
    // 20, the first plate is at 49 and the other two at 25.
    EXPECT_FLOAT_EQ(0.25f * rows3.height + 1.2f * ph, p[0]->getPosition().y);
    EXPECT_FLOAT_EQ(0.3f * rows3.width, p[1]->getPosition().x);
    EXPECT_FLOAT_EQ(0.69f * rows3.width, p[2]->getPosition().x);
    EXPECT_FLOAT_EQ(0.25f * rows3.height, p[2]->getPosition().y);

    const float bh = game::scenes::UiHelpers::frameSprite("hud_but_free.png")->getContentSize().height;
    // The third cost opens a second row, which makes the box taller by 0.8 button heights.
    EXPECT_FLOAT_EQ(two->getBox()->getContentSize().height + 0.8f * bh, three->getBox()->getContentSize().height);

    Question* four = Question::create("T_Q", {ResourceAmount(&gold(), 1), ResourceAmount(&stone(), 2),
                                              ResourceAmount(&coins(), 3), ResourceAmount(&wood(), 4)});
    p = plates(four);
    ASSERT_EQ(4u, p.size());
    // Four costs fill two rows of two. Coins and wood have the lowest ids and take the upper one,
    // hence the amounts 3 and 4 below.
    EXPECT_FLOAT_EQ(p[0]->getPosition().y, p[1]->getPosition().y);
    EXPECT_GT(p[0]->getPosition().y, p[2]->getPosition().y);
    EXPECT_EQ("3", amountOf(p[0]));
    EXPECT_EQ("4", amountOf(p[1]));
}

TEST_F(QuestionTest, ButtonsCloseThePromptAndThenCallBackWithTheUserValue)
{
    Question* q = Question::createWithText("T_Q");
    q->setOkCallback(&answers, int_selector(Answers::onOk), 7);
    q->setCancelCallback(&answers, int_selector(Answers::onCancel), 9);
    QuestionUiState* state = QuestionUiState::create(q);
    stack->pushUiState(state);
    // The prompt knows its state, which is what lets an answer close the state and not just the
    // box.
    EXPECT_EQ(state, q->getOwner());
    EXPECT_TRUE(state->hidesHud());
    // The screens beneath are still drawn, dimmed, while the HUD is hidden.
    EXPECT_FALSE(state->coversLowerStates());
    EXPECT_TRUE(state->dimsBackground());
    EXPECT_FLOAT_EQ(0.0f, state->getScale()) << "pops in from nothing";
    advance(0.3);
    EXPECT_NEAR(1.0f, state->getScale(), 1e-4);

    press(q->getOkButton());
    EXPECT_EQ((std::vector<std::string>{"ok:7"}), answers.log);
    // The state leaves the list as soon as the prompt is answered, yet its node stays a child of
    // the stack until it has slid out. The list and the child count therefore differ for a while.
    EXPECT_TRUE(stack->getUiStates().empty());
    EXPECT_EQ(1, static_cast<int>(takeSounds().size()));
    press(q->getOkButton());  // still sliding out: answered once only
    EXPECT_EQ(1u, answers.log.size());
    advance(0.1);
    EXPECT_GT(state->getPosition().x, 0.f) << "slides out to the right";
    advance(0.2);
    EXPECT_EQ(0u, stack->getChildrenCount()) << "gone after the slide";

    // Without a callback the prompt still closes.
    Question* bare = Question::createWithText("T_Q");
    stack->pushUiState(QuestionUiState::create(bare));
    advance(0.3);
    press(bare->getCancelButton());
    EXPECT_TRUE(stack->getUiStates().empty());
    // The log still holds the single entry from the first prompt, so a cancel without a callback
    // calls nobody.
    EXPECT_EQ(1u, answers.log.size());
}

TEST_F(QuestionTest, TheBackKeyAnswersLikeCancelAndTheMenuKeyDoesNothing)
{
    Question* q = Question::createWithText("T_Q");
    q->setCancelCallback(&answers, int_selector(Answers::onCancel), 3);
    q->setOkCallback(&answers, int_selector(Answers::onOk), 4);
    stack->pushUiState(QuestionUiState::create(q));
    // A single short frame, not the 0.3 seconds other tests wait: keys are answered without
    // waiting for the pop-in.
    frame(0.05);
    testsupport::pressMenu();
    EXPECT_TRUE(answers.log.empty());
    EXPECT_EQ(1u, stack->getUiStates().size());
    // The answer carries the cancel value 3, not the ok value 4, so the key has gone through the
    // cancel path.
    testsupport::pressBack();
    EXPECT_EQ((std::vector<std::string>{"cancel:3"}), answers.log);
    EXPECT_TRUE(stack->getUiStates().empty());
}

// Counts taps on an item below the prompt.
class Taps : public CCObject {
public:
    void onItem(CCObject*) { ++count; }
    int count = 0;
};

TEST_F(QuestionTest, TouchesOutsideTheBoxAndOnAHiddenButtonReachNothing)
{
    Taps below;
    CCNode* face = CCNode::node();
    face->setContentSize(CCSize(40, 40));
    util::MenuItemSpriteExt* under = util::MenuItemSpriteExt::create(face, nullptr, &below, menu_selector(Taps::onItem),
                                                                     "", false, false, false, "");
    CCMenu* menu = CCMenu::menuWithItem(under);
    menu->setPosition(CCPoint(30, 30));
    scene->addChild(menu);
    // Proves that the item reacts while no prompt is shown. Without this, an unchanged count later
    // could also mean that the tap missed it.
    tap(under);
    EXPECT_EQ(1, below.count);

    Question* q = Question::createWithText("T_Q");
    q->setOkCallback(&answers, int_selector(Answers::onOk), 1);
    q->showOkButton(false);
    stack->pushUiState(QuestionUiState::create(q));
    advance(0.3);
    tap(under);
    EXPECT_EQ(1, below.count) << "swallowed by the prompt";
    EXPECT_FALSE(q->getOkButton()->getIsVisible());
    // Taps the place where the hidden button lies: it neither answers nor lets the touch close the
    // prompt.
    tap(q->getOkButton());
    EXPECT_TRUE(answers.log.empty());
    EXPECT_EQ(1u, stack->getUiStates().size());
}

// An ok callback that closes the screen below the prompt and opens another prompt.
class Chain : public CCObject {
public:
    // Changes the stack twice inside one callback. The answered prompt has already left the list
    // by then, so after the close and the push the new prompt is the sole state.
    void onOk(int)
    {
        screen->close();
        next = Question::createWithText("T_NEXT");
        stack->pushUiState(QuestionUiState::create(next));
    }
    // Removing the tab also removes the prompt whose handler is still running, so the prompt must
    // be kept alive until that handler returns.
    void onOkRemoveTab(int) { tab->removeFromParentAndCleanup(true); }
    UiStack* stack = nullptr;
    // These pointers own nothing: the stack and the scene keep the objects, and a test must not
    // use them once they are removed.
    UiState* screen = nullptr;
    CCNode* tab = nullptr;
    Question* next = nullptr;
};

TEST_F(QuestionTest, ACallbackThatClosesTheScreenBelowAndOpensAnotherPromptRunsClean)
{
    Chain chain;
    chain.stack = stack;
    chain.screen = UiState::node();
    stack->pushUiState(chain.screen);
    Question* q = Question::createWithText("T_Q");
    q->setOkCallback(&chain, int_selector(Chain::onOk), 0);
    stack->pushUiState(QuestionUiState::create(q));
    advance(0.3);
    press(q->getOkButton());
    ASSERT_NE(nullptr, chain.next);
    // Of the three states pushed so far, the screen and the first prompt are closed and the new
    // prompt remains.
    ASSERT_EQ(1u, stack->getUiStates().size());
    EXPECT_EQ(chain.next->getOwner(), stack->getUiStates().front());
    advance(0.5);
    EXPECT_EQ(1u, stack->getChildrenCount()) << "the old prompt slid out and left";
    press(chain.next->getCancelButton());
    advance(0.5);
    EXPECT_EQ(0u, stack->getChildrenCount());
}

TEST_F(QuestionTest, APromptOnATabWhoseCallbackRemovesTheTabRunsClean)
{
    Chain chain;
    CCLayer* tab = CCLayer::node();
    tab->setPosition(CCPoint(40, 20));
    scene->addChild(tab);
    chain.tab = tab;
    Question* q = Question::createWithText("T_Q");
    q->setAnchorPoint(CCPoint(0, 0));
    // Cancels the tab's offset of (40, 20), so the prompt covers the window again and its buttons
    // are inside the screen.
    q->setPosition(CCPoint(-40, -20));
    tab->addChild(q, 999);
    q->setOkCallback(&chain, int_selector(Chain::onOkRemoveTab), 0);
    frame(0.05);
    // Counted before the press, so the check needs no knowledge of what else the fixture put into
    // the scene.
    const unsigned int before = scene->getChildrenCount();
    press(q->getOkButton());
    EXPECT_EQ(before - 1, scene->getChildrenCount()) << "the tab, and with it the prompt's parent, is gone";
    // Two more frames let released objects go and run the updates, so a leftover reference to the
    // prompt or the tab would show up here.
    frame(0.05);
    frame(0.05);
}

TEST_F(QuestionTest, APromptAnsweredFromCodeOutlivesItsTabUntilTheCallbackReturned)
{
    // No touch or key dispatch holds the prompt here: it must hold itself.
    Chain chain;
    CCLayer* tab = CCLayer::node();
    scene->addChild(tab);
    chain.tab = tab;
    Question* q = Question::createWithText("T_Q");
    tab->addChild(q, 999);
    q->setOkCallback(&chain, int_selector(Chain::onOkRemoveTab), 0);
    frame(0.05);
    // The handler removes the tab, the prompt's sole parent, during this call.
    q->onOkPressed(nullptr);
    // Reading the prompt after the call is part of the test: it is valid because release waits for
    // the end of the frame, which comes with the next line.
    EXPECT_TRUE(q->isAnswered()) << "alive until the frame ends";
    frame(0.05);
}

TEST_F(QuestionTest, APromptOnATabJustDisappearsWhenAnswered)
{
    CCLayer* tab = CCLayer::node();
    scene->addChild(tab);
    Question* q = Question::createWithText("T_Q");
    tab->addChild(q, 999);
    q->setCancelCallback(&answers, int_selector(Answers::onCancel), 5);
    frame(0.05);
    testsupport::pressBack();
    // A prompt without a state of its own has no slide: it is removed from the tab while the key
    // is handled, with no further frame needed.
    EXPECT_EQ(0u, tab->getChildrenCount());
    EXPECT_EQ((std::vector<std::string>{"cancel:5"}), answers.log);
}

}  // namespace
