/*
 * Builds a window-sized modal layer whose frame takes its size from a content node, and routes the
 * answers of two bookmarks and two keys into closeThenCall. That helper lets one answer through,
 * so a bookmark tapped after a key press does nothing. The popup retains the content from
 * construction to destruction, apart from the reference the frame holds as its parent.
 */
#include "game/scenes/popup.h"

#include "CCDirector.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;

namespace game {
namespace scenes {

Popup::Popup(CCNode* content_) : content(content_)
{
    CC_SAFE_RETAIN(content);
    setHidesHud(true);
}

Popup::~Popup()
{
    CC_SAFE_RELEASE(content);
}

Popup* Popup::create(CCNode* content)
{
    auto* popup = new Popup(content);
    // A failed init deletes the popup, and the destructor then gives back the content reference
    // taken in the constructor; CC_SAFE_RELEASE skips a null content.
    if (!popup->init()) {
        delete popup;
        return nullptr;
    }
    popup->autorelease();
    return popup;
}

bool Popup::init()
{
    if (!ModalUiState::init() || !content) {
        return false;
    }
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    setContentSize(win);

    frame = CCLayer::node();
    frame->setContentSize(content->getContentSize());
    UiHelpers::makePopupWindow(frame);
    frame->addChild(content, 10);
    CCSize const size = frame->getContentSize();
    // Negative, so the bookmarks' top edges, anchored at this height, start half a border below
    // the frame's bottom; a border 20 high gives -10.
    float const y = -0.5f * UiHelpers::frameSprite("popup_window_u.png")->getContentSize().height;

    cancelItem = UiHelpers::makeBookmark(this, menu_selector(Popup::onCancelPressed), "but_cancel.png");
    okItem = UiHelpers::makeBookmark(this, menu_selector(Popup::onOkPressed), "but_ok.png");
    if (!cancelItem || !okItem) {
        return false;
    }
    cancelItem->setAnchorPoint(CCPoint(0, 1));
    cancelItem->setPosition(CCPoint(0, y));
    okItem->setAnchorPoint(CCPoint(1, 1));
    okItem->setPosition(CCPoint(size.width, y));
    menu = CCMenu::menuWithItems(cancelItem, okItem, nullptr);
    menu->setAnchorPoint(CCPoint(0, 0));
    menu->setPosition(CCPoint(0, 0));
    frame->addChild(menu, 4);

    frame->setPosition(CCPoint((win.width - size.width) / 2, (win.height - size.height) / 2));
    addChild(frame);
    return true;
}

void Popup::showOkButton(bool show)
{
    UiHelpers::showItem(okItem, show);
}

void Popup::showCancelButton(bool show)
{
    UiHelpers::showItem(cancelItem, show);
}

void Popup::onOkPressed(CCObject*)
{
    closeThenCall(this, okCallback);
}

void Popup::onCancelPressed(CCObject*)
{
    closeThenCall(this, cancelCallback);
}

CCEnterKeyAnswer Popup::enterKeyPressed()
{
    if (okItem && okItem->getIsVisible()) {
        onOkPressed(nullptr);
    } else if (cancelItem && cancelItem->getIsVisible()) {
        onCancelPressed(nullptr);
    }
    // Reported as taken even when neither bookmark shows and nothing was answered.
    return kCCEnterKeyTaken;
}

void Popup::keyBackClicked()
{
    // Every open screen hears the key: only the top one answers.
    if (!isTopUiState()) {
        return;
    }
    closeThenCall(this, cancelCallback);
}

}  // namespace scenes
}  // namespace game
