/*
 * Builds a prompt box around a localized text, sizes it from the text and the window, and adds
 * cost plates when there are any. Buttons and keys end in closeThenCall, which calls close(); that
 * goes through the owning QuestionUiState when there is one and otherwise takes the prompt out of
 * its parent. State and prompt point at each other: setQuestion sets both pointers, and the
 * state's destructor clears the one in the prompt. Touches and the wheel stop at the prompt even
 * when they answer nothing.
 */
#include "game/scenes/question.h"

#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"

using namespace cocos2d;

namespace game {
namespace scenes {

const char* const Question::kClickSound = "sfx_playeractions_button_click";

namespace {
const ccColor3B kTextColour = {82, 42, 0};

// Centre of cost i (from 0) of n in the rows layer of size (w, h), plates ph high. Rows of
// two from the bottom up; with an odd count the first cost sits alone, centred, on top.
CCPoint costPosition(size_t i, size_t n, float w, float h, float ph)
{
    // Three costs make two rows: cost 0 is centred in row 1, costs 1 and 2 share row 0 at 0.3w and
    // 0.69w. Four costs put 0 and 1 in row 1, 2 and 3 in row 0. Row 1 lies 1.2 plate heights above
    // row 0. n must be at least 1 and i below n.
    size_t const rows = (n + 1) / 2;
    size_t row;  // from the bottom
    float x;
    if (n % 2 == 1 && i == 0) {
        row = rows - 1;
        x = 0.5f * w;
    } else {
        size_t const k = n % 2 == 1 ? i - 1 : i;  // index among the pairs, from the top
        row = (n / 2 - 1) - k / 2;
        x = k % 2 == 0 ? 0.3f * w : 0.69f * w;
    }
    return CCPoint(x, 0.25f * h + static_cast<float>(row) * 1.2f * ph);
}
}  // namespace

Question::Question(std::string const& questionText, std::vector<eco::ResourceAmount> const& questionCosts)
    : text(questionText), costs(questionCosts)
{
    // Costs show in the order of ResourceAmount's operator<; the sort is stable, so costs that
    // compare equal keep the caller's order.
    std::stable_sort(costs.begin(), costs.end());
}

Question* Question::create(std::string const& text, std::vector<eco::ResourceAmount> const& costs)
{
    auto* q = new Question(text, costs);
    if (!q->init()) {
        delete q;
        return nullptr;
    }
    q->autorelease();
    return q;
}

Question* Question::createWithText(std::string const& text)
{
    return create(text, std::vector<eco::ResourceAmount>());
}

Question* Question::createWithCost(std::string const& text, eco::ResourceAmount const& cost)
{
    return create(text, std::vector<eco::ResourceAmount>{cost});
}

util::MenuItemSpriteExt* Question::makeButton(CCNode* sprite, SEL_MenuHandler selector, char const* icon)
{
    util::MenuItemSpriteExt* button =
        util::MenuItemSpriteExt::create(sprite, nullptr, this, selector, kClickSound, true, false, false, "");
    CCSprite* iconSprite = UiHelpers::frameSprite(icon);
    CCSize const size = button->getContentSize();
    iconSprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    button->addChild(iconSprite, 2);
    return button;
}

bool Question::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    setIsTouchEnabled(true);
    setIsKeypadEnabled(true);
    CCSprite* cancelSprite = UiHelpers::frameSprite("hud_but_free.png");
    CCSprite* okSprite = UiHelpers::frameSprite("hud_but_free.png");

    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    setContentSize(win);

    // The text wraps inside the frame's borders: a full line reached over them.
    float const lineWidth = UiHelpers::frameSprite("book_line.png")->getContentSize().width;
    // The width is fixed and height 0 lets the label grow by as many lines as the text needs. A
    // line sprite 150 wide gives 2 * 150 - 2 * 10 = 280.
    label = CCLabelTTF::labelWithString(zkutil::localize(text).c_str(), CCSize(2 * lineWidth - 2 * kTextInset, 0),
                                        CCTextAlignmentCenter, getFontName(1), static_cast<float>(getFontSize(6)));

    CCSize const labelSize = label->getContentSize();
    float const bh = okSprite->getContentSize().height;
    // The inset is added back around the label, then the box is held to 80% of the window: a label
    // 280 wide asks for 300, but gets 256 in a window 320 wide.
    float const boxWidth = std::min(labelSize.width + 2 * kTextInset, 0.8f * win.width);
    float boxHeight = std::min(labelSize.height + 1.2f * bh, 0.8f * win.height);
    // Three costs are the first to need a second row of plates. With a label 40 high and buttons
    // 50 high the box is 40 + 60 = 100, and 140 with the extra room, if the window allows it.
    if (costs.size() >= 3) {
        boxHeight = std::min(boxHeight + 0.8f * bh, 0.8f * win.height);
    }

    box = CCLayer::node();
    box->setContentSize(CCSize(boxWidth, boxHeight));
    UiHelpers::makePopupWindow(box);

    label->setColor(kTextColour);
    label->setAnchorPoint(CCPoint(0.5f, 0.5f));
    label->setPosition(CCPoint(boxWidth / 2, 0.75f * boxHeight));
    box->addChild(label, 4);

    float const m = boxHeight / 25;
    cancelButton = makeButton(cancelSprite, menu_selector(Question::onCancelPressed), "but_cancel.png");
    cancelButton->setAnchorPoint(CCPoint(0, 0));
    cancelButton->setPosition(CCPoint(m, m));
    okButton = makeButton(okSprite, menu_selector(Question::onOkPressed), "but_ok.png");
    okButton->setAnchorPoint(CCPoint(1, 0));
    okButton->setPosition(CCPoint(boxWidth - m, m));

    menu = CCMenu::menuWithItems(cancelButton, okButton, nullptr);
    menu->setAnchorPoint(CCPoint(0, 0));
    menu->setPosition(CCPoint(0, 0));
    box->addChild(menu, 4);

    addChild(box);
    box->setPosition(CCPoint((win.width - boxWidth) / 2, (win.height - boxHeight) / 2));
    if (!costs.empty()) {
        addCostRows();
    }
    return true;
}

void Question::addCostRows()
{
    float const boxWidth = box->getContentSize().width;
    float const m = boxWidth / 20;
    CCSize const plateSize = UiHelpers::frameSprite("res_count.png")->getContentSize();
    costRows = CCLayer::node();
    // Room for three plates across and two rows, with a gap of m between neighbours: plates of 60
    // by 20 and m = 10 give 200 by 50.
    costRows->setContentSize(CCSize(3 * (plateSize.width + m) - m, 2 * (m + plateSize.height) - m));
    costRows->setAnchorPoint(CCPoint(0.5f, 0.5f));
    CCSize const rows = costRows->getContentSize();
    costRows->setPosition(CCPoint((boxWidth - rows.width) / 2, m));
    box->addChild(costRows, 4);

    char const* plateFrame = costs.size() == 1 ? "res_count_big.png" : "res_count.png";
    for (size_t i = 0; i < costs.size(); ++i) {
        eco::ResourceAmount const& cost = costs[i];
        CCSprite* plate = UiHelpers::frameSprite(plateFrame);
        CCSize const ps = plate->getContentSize();
        if (cost.resource) {
            CCSprite* icon = UiHelpers::frameSprite(cost.resource->getIconFrameName());
            // Anchored at three quarters of its width, the icon lies mostly left of the plate's
            // middle and leaves the right side to the digits.
            icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
            icon->setPosition(CCPoint(ps.width / 2, ps.height / 2));
            plate->addChild(icon, 1);
        }
        // The cast drops any fraction: 2.7 shows as 2.
        std::string const digits = std::to_string(static_cast<long long>(cost.amount));
        if (CCLabelAtlas* amount = CCLabelAtlas::labelWithString(digits.c_str(), "images/font_01.png", 7, 11, '0')) {
            amount->setAnchorPoint(CCPoint(1, 0.5f));
            amount->setPosition(CCPoint(0.88f * ps.width, 0.5f * ps.height));
            plate->addChild(amount, 2);
        }
        plate->setPosition(costPosition(i, costs.size(), rows.width, rows.height, ps.height));
        costRows->addChild(plate, 1);
    }
}

void Question::showOkButton(bool show)
{
    UiHelpers::showItem(okButton, show);
}

void Question::showCancelButton(bool show)
{
    UiHelpers::showItem(cancelButton, show);
}

void Question::onOkPressed(CCObject*)
{
    closeThenCall(this, okCallback);
}

void Question::onCancelPressed(CCObject*)
{
    closeThenCall(this, cancelCallback);
}

void Question::keyBackClicked()
{
    // Only the target decides: a back callback with a target but no selector still closes the
    // prompt and then calls nothing.
    if (backCallback.target) {
        closeThenCall(this, backCallback);
    } else {
        onCancelPressed(nullptr);
    }
}

// Searches the whole tree below the node, not the node itself. A child that is no CCNode casts to
// null, which the recursive call answers with false.
bool Question::isAskedWithin(CCNode* node)
{
    CCArray* children = node ? node->getChildren() : nullptr;
    if (!children) {
        return false;
    }
    for (CCObject* child : children->data()) {
        if (dynamic_cast<Question*>(child) || isAskedWithin(dynamic_cast<CCNode*>(child))) {
            return true;
        }
    }
    return false;
}

void Question::close()
{
    if (owner) {
        owner->close();
    } else {
        removeFromParentAndCleanup(true);
    }
}

void Question::registerWithTouchDispatcher()
{
    // The last argument makes the dispatcher swallow a claimed touch, and ccTouchBegan claims each
    // one; without both, touches would get through to lower layers.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
}

bool Question::ccTouchBegan(CCTouch*, CCEvent*)
{
    return true;
}

CCWheelAnswer Question::wheelScrolled(CCPoint const&, float)
{
    return kCCWheelBlocked;
}

CCEnterKeyAnswer Question::enterKeyPressed()
{
    if (okButton && okButton->getIsVisible()) {
        onOkPressed(nullptr);
        return kCCEnterKeyTaken;
    }
    return kCCEnterKeyBlocked;
}

// Undoes the registrations for keys and touches, so the prompt gets no input once it has left the
// scene.
void Question::onExit()
{
    setIsKeypadEnabled(false);
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    CCLayer::onExit();
}

// ---- QuestionUiState ----

QuestionUiState* QuestionUiState::create(Question* question)
{
    auto* state = new QuestionUiState();
    if (!state->init()) {
        delete state;
        return nullptr;
    }
    state->autorelease();
    state->setQuestion(question);
    return state;
}

QuestionUiState::~QuestionUiState()
{
    // The prompt may outlive this state while it answers.
    if (question && question->getOwner() == this) {
        question->setOwner(nullptr);
    }
}

bool QuestionUiState::init()
{
    if (!UiState::init()) {
        return false;
    }
    setHidesHud(true);
    setCoversLowerStates(false);
    setDimsBackground(true);
    return true;
}

// The plain pointer stays valid because addChild keeps a reference to the prompt while it is a
// child.
void QuestionUiState::setQuestion(Question* q)
{
    CCAssert(this->question == nullptr, "this->question == NULL");
    CCAssert(q != nullptr, "question != NULL");
    question = q;
    question->setOwner(this);
    addChild(question, 1);
}

void QuestionUiState::onPushed()
{
    UiHelpers::scaleIn(this);
}

void QuestionUiState::onRemoved()
{
    UiHelpers::slideOutRight(this);
}

}  // namespace scenes
}  // namespace game
