// The HUD's side of the ticket notifications: bubbles waiting, on screen and sticky, the
// corner icon and the warning button that opens the task list.
#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/gameinstance.h"
#include "game/scenes/mapscene/hudactions.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/notification.h"
#include "game/scenes/tasklist.h"
#include "game/scenes/uihelpers.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "util/menuitemspriteext.h"
#include "util/numberlabel.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Takes out every entry equal to item and keeps the order of the rest. An item that is not in the
// list changes nothing, and no reference is released.
template <class T>
void eraseFrom(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Compares pointers only and never looks into n, so it may be asked about a notification that has
// already been released.
bool contains(std::vector<Notification*> const& list, Notification* n)
{
    return std::find(list.begin(), list.end(), n) != list.end();
}

}  // namespace

// A new bubble goes into two lists: pendingNotifications is the queue for the screen, and
// notifications is the list of all bubbles the HUD owns.
void HudLayer::onTicketOpened(Ticket* ticket)
{
    if (!ticket || !ticket->showsNotification()) {
        return;
    }
    Notification* n = Notification::create(ticket, this);
    if (!n) {
        return;
    }
    pendingNotifications.push_back(n);
    notifications.push_back(n);
    // This reference belongs to the notifications list and is given back in removeNotification.
    // The pending and sticky lists and currentNotification only borrow the pointer.
    n->retain();
    notificationsDirty = true;
}

void HudLayer::onTicketClosed(Ticket* ticket)
{
    // The loop runs over a copy because removeNotification erases from notifications. The contains
    // check skips entries that have left the real list in the meantime.
    const std::vector<Notification*> owned = notifications;
    for (Notification* n : owned) {
        if (contains(notifications, n) && n->getTicket() == ticket) {
            removeNotification(n);
        }
    }
    // Set even when no bubble was removed: the closed ticket may have been the one that kept the
    // warning button alight.
    notificationsDirty = true;
}

void HudLayer::presentNextNotification()
{
    // One bubble is presented at a time, in the order the tickets were opened. The next has to
    // wait until onNotificationPresented or a removal clears currentNotification.
    if (currentNotification || pendingNotifications.empty()) {
        return;
    }
    Notification* n = pendingNotifications.front();
    pendingNotifications.erase(pendingNotifications.begin());
    currentNotification = n;
    addChild(n, kNotificationZ);
    n->show();
    // A sticky bubble stays listed after its presentation, so updateNotifications can tuck it away
    // and bring it back.
    if (n->getTicket() && n->getTicket()->isSticky()) {
        stickyNotifications.push_back(n);
    }
    notificationsDirty = true;
}

void HudLayer::onNotificationPresented(Notification* n)
{
    // Only the current bubble frees the slot; a call from another one must not cut short the
    // bubble now being presented.
    if (n == currentNotification) {
        currentNotification = nullptr;
    }
    notificationsDirty = true;
}

void HudLayer::dismissNotification(Notification* n)
{
    // Clearing currentNotification first makes removeNotification skip its immediate removal from
    // the screen, so a sticky bubble leaves through hide() instead.
    onNotificationPresented(n);
    removeNotification(n);
    notificationsDirty = true;
}

// The current bubble is taken off the screen at once, while a sticky one still on screen hides
// itself. In both cases the bubble leaves every list and the HUD's reference is given up, so
// callers must not use n afterwards.
void HudLayer::removeNotification(Notification* n)
{
    if (n == currentNotification) {
        n->stopAllActions();
        // Leaving the parent drops the parent's reference; the one held for the notifications list
        // keeps n alive for the lines below.
        n->removeFromParentAndCleanup(true);
        currentNotification = nullptr;
    }
    eraseFrom(pendingNotifications, n);
    eraseFrom(stickyNotifications, n);
    // Being in the list stands for holding the reference, so a second call for the same bubble
    // does not release it twice.
    if (contains(notifications, n)) {
        // The ticket has to be asked before detachTicket below. A bubble that was current has no
        // parent by now and does not get here.
        if (n->getParent() && n->getTicket() && n->getTicket()->isSticky()) {
            n->hide();
        }
        eraseFrom(notifications, n);
        n->detachTicket();
        n->release();
        notificationsDirty = true;
    }
}

// The flags choose what goes: 1 for ordinary tickets, 0x10 for warnings, and 0x1000 to include
// sticky ones. So 0x10 closes warnings that are not sticky, 0x1011 closes every bubble with a
// ticket, and 0x1000 alone closes nothing.
void HudLayer::closeNotifications(int flags)
{
    const std::vector<Notification*> owned = notifications;
    for (Notification* n : owned) {
        if (!contains(notifications, n)) continue;
        Ticket* ticket = n->getTicket();
        if (!ticket) continue;
        if (!(flags & 0x1000) && ticket->isSticky()) continue;
        const bool matches = ((flags & 1) && !ticket->isWarning()) || ((flags & 0x10) && ticket->isWarning());
        if (matches) {
            removeNotification(n);
        }
    }
}

// Brings bubbles, corner icon and warning button in line with the tickets. Later steps overrule
// earlier ones: first the oldest sticky bubble, then an open warning ticket, then the bubble being
// presented. An ordinary bubble on screen therefore hides the warning button even while a warning
// ticket is open.
void HudLayer::updateNotifications()
{
    for (Notification* n : stickyNotifications) {
        if (n == currentNotification) continue;
        if (currentNotification) {
            n->tuckAway();
        } else {
            n->bringBack();
        }
    }
    bool warning = false;
    std::string icon;
    if (!stickyNotifications.empty() && stickyNotifications.front()->getTicket()) {
        warning = stickyNotifications.front()->getTicket()->isWarning();
        icon = stickyNotifications.front()->getTicket()->getIcon();
    }
    if (game) {
        for (Ticket* ticket : game->getTicketHandler().getTickets()) {
            if (ticket->isWarning()) {
                warning = true;
                icon = "notification_alert.png";
                break;
            }
        }
    }
    if (currentNotification && currentNotification->getTicket()) {
        warning = currentNotification->getTicket()->isWarning();
        icon = currentNotification->getTicket()->getIcon();
    }

    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCSize alert = UiHelpers::frameSprite("notification_alert.png")->getContentSize();
    // Centre of the alert picture when it sits in the top left corner; with ads it moves down by
    // the height of the banner.
    CCPoint p(alert.width / 2, win.height - alert.height / 2);
    if (UserProfile::getInstance()->hasAds()) {
        p.y -= zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
    }

    if (warning) {
        if (!warningItem) {
            CCSprite* face = UiHelpers::frameSprite("notification_alert.png");
            // The button's own face is invisible and only takes the touches. The picture the
            // player sees is notificationIcon, placed at the same point.
            face->setOpacity(0);
            warningItem =
                util::MenuItemSpriteExt::create(face, nullptr, this, menu_selector(HudLayer::onWarningPressed), "",
                                                true, false, false, "BTN_HUD_WARNING");
            warningItem->setAnchorPoint(CCPoint(0.5f, 0.5f));
            warningItem->setPosition(p);
            warningMenu = CCMenu::menuWithItems(warningItem, nullptr);
            warningMenu->setPosition(CCPoint(0, 0));
            addChild(warningMenu, 5);
        }
        warningItem->setIsEnabled(true);
        warningItem->setIsVisible(true);
    } else if (warningItem) {
        warningItem->setIsEnabled(false);
        warningItem->setIsVisible(false);
    }

    // Only a changed name swaps the picture; otherwise each refresh would start the growing
    // animation again.
    if (icon != notificationIconName) {
        notificationIconName = icon;
        if (notificationIcon) {
            notificationIcon->stopAllActions();
            notificationIcon->runAction(CCSequence::actionOneTwo(
                CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(0.3f, 0)), RemoveNodeAction::create()));
            // The HUD's reference can go at once: as a child of this layer the old icon lives on
            // until its shrinking ends and removes it.
            notificationIcon->release();
            notificationIcon = nullptr;
        }
        if (!icon.empty()) {
            notificationIcon = UiHelpers::frameSprite(icon);
            notificationIcon->setAnchorPoint(CCPoint(0.5f, 0.5f));
            notificationIcon->setPosition(p);
            notificationIcon->setScale(0);
            notificationIcon->retain();
            notificationIcon->runAction(CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(0.3f, 1.0f)));
            // A new icon starts fully opaque, so it counts as shown; settleCornerIcon(0) then
            // hides it without a fade if the HUD's state asks for that.
            cornerIconShown = true;
            addChild(notificationIcon, kCornerIconZ);
            settleCornerIcon(0);
        }
    }
    // Needed with an unchanged icon too, as the bubbles that decide whether it may be seen can
    // have changed.
    settleCornerIcon(0.3f);
    notificationsDirty = false;
}

void HudLayer::settleCornerIcon(float t)
{
    const bool bubble = currentNotification || !stickyNotifications.empty();
    // A pause hides the icon in any case. With the buttons hidden it stays only while a bubble is
    // current or sticky.
    const bool shown = !ingamePause && (!buttonsHidden || bubble);
    if (!notificationIcon || shown == cornerIconShown) {
        return;
    }
    cornerIconShown = shown;
    // Only the fade is replaced: a new icon keeps growing in while it fades.
    constexpr int kFadeTag = 0x1c0;
    notificationIcon->stopActionByTag(kFadeTag);
    if (t <= 0) {
        notificationIcon->setOpacity(shown ? 255 : 0);
        return;
    }
    // CCShow has to come before fading in, because an earlier fade out ended with CCHide, and an
    // invisible node would fade unseen.
    CCAction* fade = shown ? CCSequence::actionOneTwo(CCShow::action(), CCFadeTo::actionWithDuration(t, 255))
                           : CCSequence::actionOneTwo(CCFadeTo::actionWithDuration(t, 0), CCHide::action());
    fade->setTag(kFadeTag);
    notificationIcon->runAction(fade);
}

void HudLayer::onWarningPressed(CCObject*)
{
    bool listed = false;
    if (game) {
        for (Ticket* ticket : game->getTicketHandler().getTickets()) {
            listed = listed || ticket->isListed();
        }
    }
    // With no listed ticket there is nothing for the task list to show, so the press only asks for
    // a refresh of the button.
    if (!listed) {
        notificationsDirty = true;
        return;
    }
    if (!startIngamePause(0.5f)) {
        return;
    }
    openScreen([this] {
        if (!canPushUiStateExclusive()) return;
        // The list reports the chosen action through the lambda to carryOut, and its closing
        // through onTaskListClosed.
        if (TaskList* list = TaskList::create(game, [this](TicketAction const& action) { carryOut(action); })) {
            list->setCallback(this, callfunc_selector(HudLayer::onTaskListClosed));
            pushUiStateExclusive(list);
        }
    });
}

void HudLayer::onTaskListClosed()
{
    // Having seen the list, the player needs no more warning bubbles; sticky ones stay because
    // 0x1000 is not set.
    closeNotifications(0x10);
}

// Gives a strip centred on the screen, between the counters and their mirror image on the left.
// Its height is 0: only x, width and the upper limit y carry meaning.
CCRect HudLayer::getTopHintRoom() const
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float margin = 4.0f;
    float right = win.width;
    for (NumberLabel* counter : {prestigeCounter, goldCounter, workersCounter}) {
        CCNode* background = counter ? counter->getParent() : nullptr;
        // Only counters whose background hangs directly on this layer count, as the box is read in
        // this layer's coordinates.
        if (background && background->getParent() == this) {
            right = std::min(right, background->boundingBox().origin.x);
        }
    }
    // With a screen 480 wide and counters beginning at 400, the smaller of 236 and 156 is taken,
    // so the strip runs from 84 to 396. Counters reaching past the middle give width 0 rather than
    // a negative one.
    const float half = std::max(0.0f, std::min(win.width / 2 - margin, right - margin - win.width / 2));
    // The strip lies below the height of a bubble's background, and below the banner when there
    // are ads.
    float top = win.height - UiHelpers::frameSprite("notification_bg.png")->getContentSize().height - margin;
    if (UserProfile::getInstance()->hasAds()) {
        top -= zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
    }
    return CCRect(win.width / 2 - half, top, 2 * half, 0);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
