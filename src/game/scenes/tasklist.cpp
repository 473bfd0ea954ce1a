/*
 * Builds a modal popup from the game's tickets and turns taps on it into callbacks and ticket
 * actions. initWithGame collects the listed tickets first, because their number sets the window
 * size, then lays out the frame, title and ok button, and last puts the rows from makeRow into a
 * scroll layer. makeRow also fills gotoButtons, which onGotoPressed searches to get from a pressed
 * button back to its ticket. onPushed and onRemoved animate the window and share target for its
 * resting place. Both button handlers run callBack before close.
 */
#include "game/scenes/tasklist.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/gameinstance.h"
#include "game/scenes/uihelpers.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kTitleColour = {243, 213, 52};
const ccColor3B kTextColour = {94, 57, 16};

CCSize frameSize(const char* name)
{
    return UiHelpers::frameSprite(name)->getContentSize();
}

// Gives 0 without ads, so target can subtract the result without a case of its own.
float adBannerHeight()
{
    if (!UserProfile::getInstance()->hasAds()) {
        return 0.0f;
    }
    return zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
}

// The title on its name scroll: left, middle and right pieces, the middle as wide as the label.
CCNode* makeTitle(std::string const& text)
{
    CCLabelTTF* label = CCLabelTTF::labelWithString(text.c_str(), getFontName(1), static_cast<float>(getFontSize(5)));
    label->setColor(kTitleColour);
    const float width = label->getContentSize().width * 1.05f;
    CCSprite* left = UiHelpers::frameSprite("namescroll_l.png");
    CCSprite* middle = UiHelpers::frameSprite("namescroll_m.png");
    CCSprite* right = UiHelpers::frameSprite("namescroll_r.png");
    const CCSize m = middle->getContentSize();
    CCNode* title = CCNode::node();
    const float lw = left->getContentSize().width;
    const float rw = right->getContentSize().width;
    title->setContentSize(CCSize(lw + width + rw, m.height * 1.1f));
    left->setAnchorPoint(CCPoint(0, 0));
    left->setScaleY(1.1f);
    middle->setAnchorPoint(CCPoint(0, 0));
    middle->setPosition(CCPoint(lw, 0));
    // Stretches the middle piece to the label's width plus 5 percent: a label 200 wide needs 210,
    // so a piece 30 wide is scaled by 7.
    middle->setScaleX(m.width > 0 ? width / m.width : 1.0f);
    middle->setScaleY(1.1f);
    right->setAnchorPoint(CCPoint(0, 0));
    right->setPosition(CCPoint(lw + width, 0));
    right->setScaleY(1.1f);
    // The pieces are scaled to 1.1 times their height, so 0.55 is the vertical middle.
    label->setPosition(CCPoint(lw + width / 2, m.height * 0.55f));
    title->addChild(left);
    title->addChild(middle);
    title->addChild(right);
    title->addChild(label, 1);
    return title;
}

}  // namespace

TaskList* TaskList::create(GameInstance* game, ActionHandler onAction)
{
    // Autoreleased before the set-up runs, so a list whose initWithGame fails is still freed by
    // the pool.
    TaskList* list = new TaskList();
    list->autorelease();
    return list->initWithGame(game, std::move(onAction)) ? list : nullptr;
}

// The target is kept as a plain pointer without a retain, so it has to stay alive as long as the
// list can call it.
void TaskList::setCallback(CCObject* target, SEL_CallFunc selector)
{
    callbackTarget = target;
    callbackSelector = selector;
}

bool TaskList::initWithGame(GameInstance* game_, ActionHandler onAction_)
{
    game = game_;
    onAction = std::move(onAction_);
    setHidesHud(true);
    if (!ModalUiState::init()) {
        return false;
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    if (game) {
        std::vector<Ticket*> const& tickets = game->getTicketHandler().getTickets();
        // Walks the tickets backwards, so the last one in the handler's list gets the first row.
        // The pointers are plain and onGotoPressed reads the ticket again, so the tickets must
        // stay alive while the list is open. Without a game the list stays empty.
        for (auto it = tickets.rbegin(); it != tickets.rend(); ++it) {
            if ((*it)->isListed()) {
                listed.push_back(*it);
            }
        }
    }
    const size_t n = listed.size();
    const bool ads = UserProfile::getInstance()->hasAds();
    CCSize size(0.5f * win.width, 0.25f * win.height);
    // The window grows with its rows, up to 0.6 of the screen height, when there are ads or at
    // most three tickets. On a screen 320 high with slots 40 high, three rows give 138, and ten
    // rows with ads would give 460 and are cut to 192. Without ads, four or more tickets get a
    // fixed 0.75 of the height, here 240.
    if (n >= 1 && (ads || n <= 3)) {
        size = CCSize(0.85f * win.width, std::min(frameSize("questslot_mid.png").height * static_cast<float>(n) * 1.15f,
                                                  0.6f * win.height));
    } else if (n >= 1) {
        size = CCSize(0.85f * win.width, 0.75f * win.height);
    }
    const float w = size.width;
    const float h = size.height;
    setContentSize(size);
    UiHelpers::makePopupWindow(this);

    CCNode* title = makeTitle(zkutil::localize("T_GAME_TAB_TASKLIST"));
    title->setAnchorPoint(CCPoint(0.5f, 1.0f));
    // The anchor is the title's top edge, so raising it by half its height makes the title
    // straddle the window's upper border.
    title->setPosition(CCPoint(w / 2, h + title->getContentSize().height / 2));
    addChild(title, 15);

    CCSprite* bookmark = UiHelpers::frameSprite("book_close_bookmark.png");
    const CCSize mark = bookmark->getContentSize();
    bookmark->setAnchorPoint(CCPoint(0.5f, 0.0f));
    // Hangs below the window: a bookmark 100 high reaches from -127 to -27. The ok button uses the
    // same x and half of that lowest y, so the two have to be moved together.
    bookmark->setPosition(CCPoint(w - mark.width / 3, -1.27f * mark.height));
    addChild(bookmark, 5);

    CCMenu* menu = CCMenu::node();
    menu->setPosition(CCPoint(0, 0));
    okButton = util::MenuItemSpriteExt::create(UiHelpers::frameSprite("but_ok.png"), nullptr, this,
                                               menu_selector(TaskList::onOkPressed), "", true, false, false, "");
    okButton->setPosition(CCPoint(bookmark->getPosition().x, -1.27f * mark.height / 2));
    menu->addChild(okButton);
    // Strips below and above the window take the taps beside it.
    for (int above = 0; above < 2; ++above) {
        CCNode* strip = CCNode::node();
        strip->setContentSize(CCSize(w, 2 * mark.height));
        CCMenuItemSprite* item = CCMenuItemSprite::itemFromNormalSprite(strip, nullptr);
        item->setAnchorPoint(above ? CCPoint(0, 0) : CCPoint(0, 1));
        item->setPosition(CCPoint(0, above ? h : 0));
        menu->addChild(item);
    }
    addChild(menu, 11);

    // onPushed replaces this position when the list opens. The anchor stays and is the point the
    // window scales around in both animations.
    if (ads) {
        setAnchorPoint(CCPoint(0.5f, 0.0f));
        setPosition(CCPoint(win.width / 4, 0));
    } else {
        setAnchorPoint(CCPoint(0.5f, 0.5f));
        setPosition(CCPoint(win.width / 4, win.height / 4));
    }

    // An empty list ends here with success, leaving scrollLayer null and gotoButtons empty.
    if (listed.empty()) {
        CCLabelTTF* label =
            CCLabelTTF::labelWithString(zkutil::localize("T_GAME_QUEST_NOQUEST").c_str(), CCSize(w, 0),
                                        CCTextAlignmentCenter, getFontName(1), static_cast<float>(getFontSize(5) - 2));
        label->setColor(kTextColour);
        label->setPosition(CCPoint(w / 2, h / 2));
        addChild(label, 10);
        emptyLabel = label;
        return true;
    }
    // Leaves room for the scroll bar at the right: a window 400 wide with a bar button 20 wide
    // gives rows of 385.
    const float rowWidth = w - 0.75f * frameSize("scrollbar_button.png").width;
    std::vector<CCNode*> rows;
    for (Ticket* ticket : listed) {
        rows.push_back(makeRow(ticket, rowWidth));
    }
    scrollLayer = util::CCScrollLayer::create(w, h, util::CCScrollLayer::kVertical, true, 10, rows);
    if (scrollLayer) {
        scrollLayer->setAnchorPoint(CCPoint(0, 0));
        scrollLayer->setPosition(CCPoint(0, 0));
        addChild(scrollLayer, 10);
    }
    return true;
}

CCNode* TaskList::makeRow(Ticket* ticket, float rw)
{
    const float fringe = 1.5f * frameSize("questslot_lft.png").width;
    CCNode* row = CCNode::node();
    CCSprite* left = UiHelpers::frameSprite("questslot_lft.png");
    CCSprite* right = UiHelpers::frameSprite("questslot_rt.png");
    CCSprite* middle = UiHelpers::frameSprite("questslot_mid.png");
    const CCSize l = left->getContentSize();
    const CCSize r = right->getContentSize();
    const CCSize m = middle->getContentSize();
    row->setContentSize(CCSize(rw, m.height));
    left->setAnchorPoint(CCPoint(0, 0));
    left->setPosition(CCPoint(l.width, 0));
    row->addChild(left, -1);
    right->setAnchorPoint(CCPoint(1, 0));
    right->setPosition(CCPoint(rw - r.width, 0));
    row->addChild(right, -1);
    middle->setAnchorPoint(CCPoint(0, 0));
    // The middle piece starts under the left one and ends under the right one, so no gap shows.
    // With a row of 400 and end pieces 20 wide, the left piece covers 20 to 40 and the right one
    // 360 to 380; the middle starts at 33, is 334 wide and ends at 367. Its lower z order keeps
    // the overlaps hidden.
    const float middleX = left->getPosition().x + 0.75f * l.width - 2;
    middle->setPosition(CCPoint(middleX, 0));
    if (m.width > 0) {
        middle->setScaleX(((right->getPosition().x + 4) - 2.5f * r.width) / m.width);
    }
    row->addChild(middle, -2);

    const float buttonWidth = frameSize("hud_but_free.png").width;
    const std::string buttonIcon = ticket->getButtonImage();
    if (!buttonIcon.empty()) {
        CCSprite* background = UiHelpers::frameSprite("hud_but_free.png");
        CCSprite* icon = UiHelpers::frameSprite(buttonIcon);
        icon->setPosition(CCPoint(background->getContentSize().width / 2, background->getContentSize().height / 2));
        background->addChild(icon);
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(
            background, nullptr, this, menu_selector(TaskList::onGotoPressed), kClickSound, true, false, false, "");
        // Puts the button's right edge one fringe from the row's end: with a row of 400, a fringe
        // of 30 and a button 40 wide, the centre is at 350.
        button->setPosition(CCPoint(rw - fringe - buttonWidth / 2, m.height / 2));
        CCMenu* menu = CCMenu::node();
        menu->setPosition(CCPoint(0, 0));
        menu->addChild(button);
        row->addChild(menu, 2);
        // The button is not retained here; it lives through the row's menu. A ticket without a
        // button image gets no entry, so getGotoButton returns null for it.
        gotoButtons[ticket] = button;
    }
    CCSprite* icon = UiHelpers::frameSprite(ticket->getIcon());
    icon->setAnchorPoint(CCPoint(0, 0.5f));
    icon->setPosition(CCPoint(fringe, m.height / 2));
    row->addChild(icon);
    const float iconWidth = icon->getContentSize().width;
    // Without a go-to button the text takes its room too.
    const float textWidth = rw - 3 * fringe - iconWidth - (buttonIcon.empty() ? 0.0f : buttonWidth);
    CCLabelTTF* text =
        CCLabelTTF::labelWithString(ticket->getText().c_str(), CCSize(std::max(1.0f, textWidth), 0),
                                    CCTextAlignmentLeft, getFontName(1), static_cast<float>(getFontSize(9)));
    text->setColor(kTextColour);
    text->setAnchorPoint(CCPoint(0, 0.5f));
    text->setPosition(CCPoint(iconWidth + 2 * fringe, m.height / 2));
    row->addChild(text, 1);
    // Set again, 2 higher than the slot, after the parts were placed by the slot's own height.
    row->setContentSize(CCSize(rw, m.height + 2));
    return row;
}

util::MenuItemSpriteExt* TaskList::getGotoButton(Ticket* ticket) const
{
    auto it = gotoButtons.find(ticket);
    return it == gotoButtons.end() ? nullptr : it->second;
}

CCPoint TaskList::target(bool withAds)
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCSize size = getContentSize();
    // Taking the banner off the height moves the window down and leaves the room at the top. For a
    // screen 320 high, a window of 138 and a banner of 50, y is 66 instead of 91.
    const float height = win.height - (withAds ? adBannerHeight() : 0.0f);
    return CCPoint((win.width - size.width) / 2, (height - size.height) / 2);
}

void TaskList::onPushed()
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCPoint to = target(true);
    // Starts one full screen height below the resting place, so the move is straight up while the
    // scale grows from 0.75 to 1.
    setPosition(CCPoint(to.x, to.y - win.height));
    setScale(0.75f);
    runAction(CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, to),
                                    CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(0.4f, 1.0f))));
}

void TaskList::onRemoved()
{
    // The opening animation may still be running, and its move and scale would work against the
    // closing ones.
    stopAllActions();
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCPoint from = target(false);
    // The slide ends one screen height below the ad-free resting place: on a screen 320 high, a
    // window of 138 goes to y -229, fully out of sight. CCActionSuicide has to stay last in the
    // sequence, or the slide would not be seen.
    runAction(CCSequence::actionOneTwo(
        CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, CCPoint(from.x, from.y - win.height)),
                              CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(0.4f, 0.75f))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

void TaskList::callBack()
{
    if (callbackTarget && callbackSelector) {
        (callbackTarget->*callbackSelector)();
    }
}

void TaskList::keyBackClicked()
{
    onOkPressed(nullptr);
}

void TaskList::onOkPressed(CCObject*)
{
    // The callback comes before close, which may release the list. The click is played here, so
    // the back key, which arrives through keyBackClicked, is heard as well.
    callBack();
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    close();
}

void TaskList::onGotoPressed(CCObject* sender)
{
    Ticket* ticket = nullptr;
    // Searches the map by value, as the sender is the button and the key is the ticket. Each row
    // makes its own button, so at most one entry matches. For an unknown sender the callback still
    // runs, but the list stays open.
    for (auto const& entry : gotoButtons) {
        if (entry.second == sender) {
            ticket = entry.first;
        }
    }
    callBack();
    if (ticket) {
        // The action is copied before close for the same reason; after it only the two local
        // copies may be used, no member of the list.
        const TicketAction action = ticket->getButtonAction();
        // Closing may release the list: the handler is kept apart.
        const ActionHandler handler = onAction;
        close();
        if (handler) handler(action);
    }
}

}  // namespace scenes
}  // namespace game
