/*
 * Shows a ticket as a bubble that slides in from the left edge, waits, and then leaves upwards, or
 * stays if the ticket is sticky. Background, text and timer are laid out once in init(); update()
 * then keeps the countdown and its bar current. The bubble tells the HUD when the next one may
 * come and when it is gone itself, and a tap on it opens the task list or the quest screen while
 * the game pauses. The ticket pointer doubles as a sign of life: once detachTicket() has cleared
 * it, touches are refused and the countdown stops.
 */
#include "game/scenes/mapscene/notification.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "game/audio/gamesounds.h"
#include "game/buttonhandler.h"
#include "game/gameinstance.h"
#include "game/scenes/mapscene/hudactions.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/questscreen.h"
#include "game/scenes/tasklist.h"
#include "game/scenes/uihelpers.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "zklang/fonts.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kTextColour = {94, 57, 16};

float frameHeight(std::string const& name)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str());
    return frame ? frame->getRect().size.height : 0.0f;
}

float frameWidth(std::string const& name)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str());
    return frame ? frame->getRect().size.width : 0.0f;
}

}  // namespace

Notification* Notification::create(Ticket* ticket, mapscene::HudLayer* hud)
{
    auto* n = new Notification();
    if (!n->init(ticket, hud)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    n->twinkle = buttonHandler.isHighlighted("BTN_HUD_WARNING");
    return n;
}

// The label and the bar were retained by init(). Detaching may also close the ticket, so deleting
// a bubble counts as dismissing it.
Notification::~Notification()
{
    CC_SAFE_RELEASE(timeLabel);
    CC_SAFE_RELEASE(timerBar);
    detachTicket();
}

bool Notification::init(Ticket* ticket_, mapscene::HudLayer* hud_)
{
    if (!CCLayer::init() || !ticket_) {
        return false;
    }
    ticket = ticket_;
    hud = hud_;
    setIsTouchEnabled(true);
    setIsKeypadEnabled(true);
    const CCSize win = CCDirector::sharedDirector()->getWinSize();

    CCSprite* background = UiHelpers::frameSprite("notification_bg.png");
    background->setAnchorPoint(CCPoint(0, 0.5f));
    addChild(background);
    backgroundSize = background->getContentSize();
    const float bw = backgroundSize.width;
    const float bh = backgroundSize.height;
    const std::string icon = ticket->getIcon();
    const float height = std::max(frameHeight(icon), bh);
    setContentSize(CCSize(bw, height));
    background->setPosition(CCPoint(0, height / 2));

    // The time sits at the right end; the text takes the room between the icon and it.
    float textRight = bw - bh / 4;
    if (ticket->hasTimer()) {
        timeLabel = CCLabelTTF::labelWithString(formatTime(timeLeft()).c_str(), ::getFontName(1),
                                                static_cast<float>(::getFontSize(9)));
        timeLabel->setColor(kTextColour);
        timeLabel->setAnchorPoint(CCPoint(1, 0.5f));
        timeLabel->setPosition(CCPoint(bw - bh / 2, bh / 2));
        timeLabel->retain();
        background->addChild(timeLabel, 50);
        // With a background of 400 by 40 and a time 60 wide, the text ends at 400 - 20 - 60 - 5 =
        // 315; without a timer it ends at 390.
        textRight = bw - bh / 2 - timeLabel->getContentSize().width - bh / 8;
        const int kind = ticket->getTimerType();
        char const* bar = kind < 2 ? "timer_overlay_positive.png" : kind == 2 ? "timer_overlay_negative.png" : nullptr;
        if (bar) {
            timerBar = UiHelpers::frameSprite(bar);
            const float w = timerBar->getContentSize().width;
            timerBar->setScaleX(w > 0 ? bw / w : 1.0f);
            timerBar->setAnchorPoint(CCPoint(0, 0));
            timerBar->setPosition(CCPoint(0, 0));
            timerBar->retain();
            background->addChild(timerBar, 49);
        }
    }

    const float textLeft = frameWidth(icon);
    const std::string text = ticket->getText();
    // Left aligned: the lines of a text on two lines start under each other.
    textLabel = CCLabelTTF::labelWithString(text.substr(0, text.find('\n')).c_str(), CCSizeZero, CCTextAlignmentLeft,
                                            ::getFontName(1), static_cast<float>(::getFontSize(9)));
    fitText(textLabel, shortText(text, ticket->hasTimer()), textRight - textLeft, bh);
    textLabel->setColor(kTextColour);
    textLabel->setAnchorPoint(CCPoint(0, 0.5f));
    textLabel->setPosition(CCPoint(textLeft, bh / 2));
    background->addChild(textLabel, 50);

    // Under the top edge, or under the ad banner where the profile has ads, and one full width
    // left of the screen, so that show() brings it to x = 0.
    float y = win.height - height;
    if (UserProfile::getInstance()->hasAds()) {
        y -= zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
    }
    setPosition(CCPoint(-bw, y));
    return true;
}

// Rounds up, so 59.2 reads 1:00 and 0.3 reads 0:01. From 3600 on, hours are added: 3725 reads
// 1:02:05. Below an hour the minus sign is written by hand, since zero minutes would lose it;
// above, the hours carry it themselves.
std::string Notification::formatTime(float t)
{
    const int n = static_cast<int>(static_cast<double>(t) + 0.99999);
    const int s = std::abs(n % 60);
    const int m = std::abs((n / 60) % 60);
    char text[32];
    if (std::abs(n) < 3600) {
        std::snprintf(text, sizeof text, "%s%d:%02d", n < 0 ? "-" : "", m, s);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", n / 3600, m, s);
    }
    return text;
}

// Keeps five characters fewer than the limit and adds three dots: a timed text of more than 26
// characters keeps 21, an untimed one of more than 32 keeps 27. A text at the limit stays whole.
std::string Notification::shortText(std::string const& text, bool timed)
{
    std::string line = text.substr(0, text.find('\n'));
    const size_t limit = timed ? 26 : 32;
    // Characters, not bytes: a cut never splits a UTF-8 sequence.
    size_t characters = 0;
    for (unsigned char c : line) {
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters <= limit) {
        return line;
    }
    size_t kept = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && kept++ == limit - 5) {
            break;
        }
    }
    return line.substr(0, i) + "...";
}

// Tries each space as the break by putting both halves into the label and measuring them; the
// label serves as a ruler and gets its own text back before the return. An empty result means that
// no break fits, in width at kMinTextScale or in height, and the caller falls back to the cut
// text.
std::string Notification::twoLines(CCLabelTTF* label, float room, float height)
{
    const std::string line = label->getString();
    // The break between words that leaves the wider of the two lines narrowest; a break after
    // a sentence is taken first when its lines fit.
    std::string best;
    float bestWidth = 0;
    std::string sentence;
    float sentenceWidth = 0;
    for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', space + 1)) {
        const size_t end = line.find_last_not_of(' ', space);
        const size_t start = line.find_first_not_of(' ', space);
        if (end == std::string::npos || start == std::string::npos) {
            continue;
        }
        const std::string first = line.substr(0, end + 1);
        const std::string second = line.substr(start);
        label->setString(first.c_str());
        float width = label->getContentSize().width;
        label->setString(second.c_str());
        width = std::max(width, label->getContentSize().width);
        if (best.empty() || width < bestWidth) {
            best = first + "\n" + second;
            bestWidth = width;
        }
        const char last = line[end];
        if ((last == '.' || last == '!' || last == '?') && (sentence.empty() || width < sentenceWidth)) {
            sentence = first + "\n" + second;
            sentenceWidth = width;
        }
    }
    // A sentence break wins even when another break gives narrower lines, as long as it fits once
    // shrunk.
    if (!sentence.empty() && sentenceWidth * kMinTextScale <= room) {
        best = sentence;
        bestWidth = sentenceWidth;
    }
    label->setString(line.c_str());
    if (best.empty() || bestWidth * kMinTextScale > room) {
        return std::string();
    }
    label->setString(best.c_str());
    // The height is judged at the scale that fitText() will use, since shrinking to the room
    // lowers the lines as well.
    const float scale = std::min(1.0f, room / label->getContentSize().width);
    const bool fits = label->getContentSize().height * scale <= height;
    label->setString(line.c_str());
    return fits ? best : std::string();
}

// Tries in turn the text as it is, the text shrunk no further than kMinTextScale, two lines, and
// last the cut text. What is chosen is then shrunk to the room: a width of 150 in a room of 120
// gets scale 0.8. Without any room the label is left as it was.
void Notification::fitText(CCLabelTTF* label, std::string const& cut, float room, float height)
{
    float width = label->getContentSize().width;
    if (room <= 0 || width <= room) {
        return;
    }
    if (width * kMinTextScale > room) {
        const std::string wrapped = twoLines(label, room, height);
        label->setString(wrapped.empty() ? cut.c_str() : wrapped.c_str());
        width = label->getContentSize().width;
    }
    if (width > room) {
        label->setScale(room / width);
    }
}

// Takes off the part of a second the game has gathered, so the bar can move between whole seconds:
// 42 left with 0.25 gathered gives 41.75, which still reads 0:42.
float Notification::timeLeft() const
{
    if (!ticket) {
        return 0.0f;
    }
    GameInstance* game = hud ? hud->getGame() : nullptr;
    return static_cast<float>(ticket->getTimeLeft()) - (game ? game->getSecondAccumulator() : 0.0f);
}

void Notification::onEnter()
{
    CCLayer::onEnter();
    scheduleUpdateWithPriority(1);
}

void Notification::onExit()
{
    setIsKeypadEnabled(false);
    unscheduleUpdate();
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    CCLayer::onExit();
}

void Notification::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
}

void Notification::update(ccTime dt)
{
    if (twinkle) {
        const float r = zkutil::viewRand.nextFloat();
        // A longer frame passes this test more often, which evens out the rate of twinkles across
        // frame rates: with dt = 0.03, r must lie below 0.1.
        if (0.3f * r < dt) {
            const CCSize size = getContentSize();
            const int x =
                zkutil::viewRand.nextInt(static_cast<int>(0.25f * size.width), static_cast<int>(0.75f * size.width));
            const int y =
                zkutil::viewRand.nextInt(static_cast<int>(0.25f * size.height), static_cast<int>(0.75f * size.height));
            zkutil::playEffect(this, CCPoint(static_cast<float>(x), static_cast<float>(y)), "tutorial_twinkle", 0.05f,
                               1000);
        }
    }
    if (ticket && ticket->hasTimer()) {
        const float left = timeLeft();
        const std::string text = formatTime(left);
        if (timeLabel && text != timeLabel->getString()) {
            timeLabel->setString(text.c_str());
        }
        const float duration = ticket->getTimerLength();
        if (timerBar && duration > 0) {
            const float w = timerBar->getContentSize().width;
            // The scale for full width times the share of time left: a background of 400 over a
            // bar of 100 gives 4, and 15 of 60 seconds left make it 1. An overrun stays at 0
            // instead of mirroring the bar.
            timerBar->setScaleX((w > 0 ? backgroundSize.width / w : 1.0f) * std::max(0.0f, left) / duration);
        }
    }
}

// Whether the ticket is sticky is read once at the start, so detaching the ticket during the slide
// does not change which way the sequence ends; onStickyShown() therefore tests the ticket again.
void Notification::show()
{
    if (ticket) {
        const std::string sound = ticket->getSound();
        if (!sound.empty()) {
            audio::gameSounds.playUiSound(sound, 1.0f);
        }
    }
    const bool sticky = ticket && ticket->isSticky();
    runAction(CCSequence::actions(
        CCEaseSineOut::actionWithAction(CCMoveBy::actionWithDuration(kSlideTime, CCPoint(getContentSize().width, 0))),
        CCDelayTime::actionWithDuration(kShowTime), mapscene::CallFunctionAction::create([this, sticky] {
            if (sticky) {
                onStickyShown();
            } else {
                hide();
            }
        }),
        nullptr));
}

void Notification::onStickyShown()
{
    if (ticket && ticket->isSticky()) {
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kStickyTouchPriority, true);
    }
    if (hud) hud->onNotificationPresented(this);
}

// May run from inside the sequence of show(), which stopAllActions() ends so that two slides never
// compete. The HUD drops the bubble after the slide, and the node leaves its parent only after
// that.
void Notification::hide()
{
    unscheduleUpdate();
    stopAllActions();
    // The next bubble may slide in while this one leaves.
    if (hud) hud->onNotificationPresented(this);
    runAction(CCSequence::actions(
        CCEaseSineOut::actionWithAction(CCMoveBy::actionWithDuration(kSlideTime, CCPoint(0, getContentSize().height))),
        mapscene::CallFunctionAction::create([this] {
            if (hud) hud->dismissNotification(this);
        }),
        mapscene::RemoveNodeAction::create(), nullptr));
}

// Slides out of sight to the left without dismissing; bringBack() is the reverse. Both aim at a
// fixed x instead of moving by a width, so they end in the right place even when the other slide
// was half done.
void Notification::tuckAway()
{
    stopAllActions();
    runAction(CCEaseSineOut::actionWithAction(
        CCMoveTo::actionWithDuration(kSlideTime, CCPoint(-getContentSize().width, getPosition().y))));
}

void Notification::bringBack()
{
    stopAllActions();
    runAction(CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(kSlideTime, CCPoint(0, getPosition().y))));
}

// Clears the pointer before closing the ticket, so anything closeTicket() sets off finds no ticket
// here and cannot close it again through this bubble. A second call does nothing, and isOpen()
// passes over a ticket already closed elsewhere.
void Notification::detachTicket()
{
    Ticket* t = ticket;
    ticket = nullptr;
    if (t && t->closesOnDismiss() && hud && hud->getGame()) {
        TicketHandler& handler = hud->getGame()->getTicketHandler();
        if (handler.isOpen(t)) {
            handler.closeTicket(t);
        }
    }
}

bool Notification::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    if (!ticket || !hud || !getParent() || !getIsVisible()) {
        return false;
    }
    const CCPoint p = getParent()->convertTouchToNodeSpace(touch);
    const CCPoint o = getPosition();
    const CCSize size = getContentSize();
    if (p.x < o.x || p.y < o.y || p.x > o.x + size.width || p.y > o.y + size.height) {
        return false;
    }
    // Asked in this order so that a refused screen never starts a pause. Once the pause has begun,
    // either a screen is pushed or endIngamePause() below takes it back.
    if (!hud->canPushUiStateExclusive() || !hud->startIngamePause(0.5f)) {
        return false;
    }
    UiState* screen = nullptr;
    if (ticket->isWarning()) {
        if (TaskList* list = TaskList::create(hud->getGame(),
                                              [owner = hud](TicketAction const& action) { owner->carryOut(action); })) {
            list->setCallback(hud, callfunc_selector(mapscene::HudLayer::onTaskListClosed));
            screen = list;
        }
    } else if (QuestScreen* quests = QuestScreen::create(hud->makeLink())) {
        quests->setCallback(hud, callfunc_selector(mapscene::HudLayer::onQuestScreenClosed));
        screen = quests;
    }
    // The HUD may release this bubble: stay alive until the touch is handled.
    retain();
    autorelease();
    if (screen) {
        hud->pushUiStateExclusive(screen);
    } else {
        hud->endIngamePause(0.5f);
    }
    // Tested again, because pushing the screen may have led the HUD to detach the ticket. A sticky
    // bubble stays and can be tapped again.
    if (ticket && !ticket->isSticky()) {
        hud->dismissNotification(this);
        removeFromParentAndCleanup(true);
    }
    return true;
}

}  // namespace scenes
}  // namespace game
