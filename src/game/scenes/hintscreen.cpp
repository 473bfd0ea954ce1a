/*
 * Implements two modal screens that report to their creator through stored callbacks. HintScreen
 * lays out a localised text in a popup frame sized to fit it, and sends the OK item, the cancel
 * item, the enter key and the back key through one answer method that acts once. The UI stack
 * drives its movement: onPushed slides it in and onRemoved slides it out. InfoScreen adds no
 * content of its own and merely forwards the back key, leaving the closing to its creator.
 */
#include "game/scenes/hintscreen.h"

#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {
const ccColor3B kTextColour = {82, 42, 0};

}  // namespace

// The text key is only stored here; init localises it and builds the nodes, which is why create
// must run both.
HintScreen::HintScreen(std::string const& key) : textKey(key)
{
    setHidesHud(true);
    setCoversLowerStates(false);
    setDimsBackground(true);
}

HintScreen* HintScreen::create(std::string const& textKey)
{
    auto* hint = new HintScreen(textKey);
    if (!hint->init()) {
        delete hint;
        return nullptr;
    }
    hint->autorelease();
    return hint;
}

// Builds the whole screen from the text outwards: the label is measured first and the frame
// follows from its size. Any false return makes create delete the screen and return null.
bool HintScreen::init()
{
    if (!ModalUiState::init()) {
        return false;
    }
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    setContentSize(win);

    float const lineWidth = UiHelpers::frameSprite("book_line.png")->getContentSize().width;
    // The text wraps at twice the width of the line sprite; the height of 0 leaves the label's
    // height to the wrapped text, which is measured below.
    label = CCLabelTTF::labelWithString(zkutil::localize(textKey).c_str(), CCSize(2 * lineWidth, 0),
                                        CCTextAlignmentLeft, getFontName(1), static_cast<float>(getFontSize(6)));
    if (!label) {
        return false;
    }
    label->setColor(kTextColour);
    CCSize const labelSize = label->getContentSize();
    // The text keeps a margin inside the frame's border on every side.
    float const margin = 0.6f * static_cast<float>(getFontSize(6));
    // Example: font size 20 gives a margin of 12, so a label of 400 by 100 gets a frame of 452 by
    // 124. The window size is the upper limit both ways.
    CCSize const size(std::min(1.1f * labelSize.width + margin, win.width),
                      std::min(labelSize.height + 2 * margin, win.height));
    frame = CCLayer::node();
    frame->setContentSize(size);
    UiHelpers::makePopupWindow(frame);
    label->setAnchorPoint(CCPoint(0.5f, 0.5f));
    label->setPosition(CCPoint(size.width / 2, size.height / 2));
    frame->addChild(label, 4);

    // The negative y puts the bookmarks' top edges below the frame's lower edge, so they hang out
    // of the popup.
    float const y = -0.4f * UiHelpers::frameSprite("popup_window_u.png")->getContentSize().height;
    okItem = UiHelpers::makeBookmark(this, menu_selector(HintScreen::onOkPressed), "but_ok.png");
    cancelItem = UiHelpers::makeBookmark(this, menu_selector(HintScreen::onCancelPressed), "but_cancel.png");
    if (!okItem || !cancelItem) {
        return false;
    }
    okItem->setAnchorPoint(CCPoint(1, 1));
    okItem->setPosition(CCPoint(size.width - size.height / 25, y));
    cancelItem->setAnchorPoint(CCPoint(1, 1));
    cancelItem->setPosition(CCPoint(size.width - 0.5f * cancelItem->getContentSize().width - size.height / 25, y));
    menu = CCMenu::menuWithItems(okItem, cancelItem, nullptr);
    menu->setAnchorPoint(CCPoint(0, 0));
    menu->setPosition(CCPoint(0, 0));
    frame->addChild(menu, 1);
    frame->setPosition(CCPoint((win.width - size.width) / 2, (win.height - size.height) / 2));
    addChild(frame, 1, kFrameTag);

    // Applies the stored flags, so a new hint shows OK and hides cancel until showCancelButton is
    // called.
    UiHelpers::showItem(okItem, showOk);
    UiHelpers::showItem(cancelItem, showCancel);
    return true;
}

// Needs a screen that init has finished, because the picture is placed relative to the frame found
// by kFrameTag. An earlier picture is removed first, so at most one is present.
void HintScreen::setImage(std::string const& frameName)
{
    if (illustration) {
        removeChild(illustration, true);
        illustration = nullptr;
    }
    illustration = UiHelpers::frameSprite(frameName);
    illustration->setAnchorPoint(CCPoint(0.65f, 0));
    CCPoint const origin = getChildByTag(kFrameTag)->getPosition();
    illustration->setPosition(CCPoint(origin.x, origin.y - illustration->getContentSize().height / 5));
    addChild(illustration, 10);
}

void HintScreen::showCancelButton(bool show)
{
    showCancel = show;
    UiHelpers::showItem(cancelItem, show);
}

void HintScreen::onOkPressed(CCObject*)
{
    answer(okCallback);
}

void HintScreen::onCancelPressed(CCObject*)
{
    answer(cancelCallback);
}

// The key counts as taken even when an answer was already given and this call does nothing.
CCEnterKeyAnswer HintScreen::enterKeyPressed()
{
    answer(okCallback);
    return kCCEnterKeyTaken;
}

void HintScreen::keyBackClicked()
{
    // Every open screen hears the key: only the top one answers.
    if (!isTopUiState()) {
        return;
    }
    answer(okCallback);
}

void HintScreen::answer(IntCallback callback)
{
    // Once: the screen still shows while it slides out.
    if (!takeAnswer()) {
        return;
    }
    // Keeps the screen alive until the autorelease pool is drained, since the callback or the
    // closing may drop its last other reference.
    retain();
    autorelease();
    // The callback runs while the screen is still open; a callback that wants to open another
    // screen after this one has to wait, as HappinessTab does by one frame.
    callback();
    close();
}

// Starts one window width to the left and glides to the origin in half a second.
void HintScreen::onPushed()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    setPosition(CCPoint(-win.width, 0));
    runAction(CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(0, 0))));
}

void HintScreen::onRemoved()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // Ends a slide-in that is still running, which would otherwise keep pulling the screen back to
    // the origin.
    stopAllActions();
    runAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(win.width, 0))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

// ---- InfoScreen ----

InfoScreen* InfoScreen::create()
{
    auto* screen = new InfoScreen();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool InfoScreen::init()
{
    if (!ModalUiState::init()) {
        return false;
    }
    return true;
}

// Replaces any earlier callback; the value is handed to the selector when the back key is pressed.
void InfoScreen::setCloseCallback(CCObject* target, SEL_IntHandler selector, int value)
{
    closeCallback = IntCallback{target, selector, value};
}

void InfoScreen::keyBackClicked()
{
    // A question over the screen (unlocking) cancels itself; the screen stays.
    if (!isTopUiState() || Question::isAskedWithin(this)) {
        return;
    }
    // Only notifies the creator; the screen remains open until the creator closes it.
    closeCallback();
}

void InfoScreen::onPushed()
{
    UiHelpers::scaleIn(this);
}

void InfoScreen::onRemoved()
{
    UiHelpers::slideOutRight(this);
}

}  // namespace scenes
}  // namespace game
