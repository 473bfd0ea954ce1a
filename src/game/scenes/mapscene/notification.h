#pragma once
// The bubble of one notification ticket: it slides in below the upper left corner, plays the
// ticket's sound, shows the first line of its text (on two lines when one cannot hold it) with
// the ticket's icon and, for a timed ticket, a countdown with a shrinking bar; after 8 s it
// slides away, or stays (tucked aside while another bubble shows) when the ticket is sticky. A
// tap opens the task list (warnings) or the quest screen (quest tickets). The HUD presents
// bubbles one at a time.
#include <string>

#include "CCLayer.h"

namespace cocos2d {
class CCLabelTTF;
class CCSprite;
}  // namespace cocos2d

namespace game {
class Ticket;

namespace scenes {
namespace mapscene {
class HudLayer;
}

class Notification : public cocos2d::CCLayer {
public:
    // Seconds a bubble slides and stays.
    static constexpr float kSlideTime = 0.3f;
    static constexpr float kShowTime = 8.0f;
    static constexpr int kTouchPriority = -128;
    static constexpr int kStickyTouchPriority = -127;

    // Autoreleased bubble of the ticket, or null.
    static Notification* create(Ticket* ticket, mapscene::HudLayer* hud);
    ~Notification() override;

    using cocos2d::CCLayer::init;
    virtual bool init(Ticket* ticket, mapscene::HudLayer* hud);

    // Slides in and runs the display timer.
    void show();
    // Slides up and away, then is dismissed.
    void hide();
    // Sticky bubbles step aside while another bubble shows, and come back.
    void tuckAway();
    void bringBack();
    // Forgets the ticket; closes it when it asks to close with its bubble.
    void detachTicket();
    // The HUD goes: forgets the HUD and the ticket without touching either.
    void forgetHud()
    {
        ticket = nullptr;
        hud = nullptr;
    }

    void update(cocos2d::ccTime dt) override;
    void onEnter() override;
    void onExit() override;
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch*, cocos2d::CCEvent*) override {}
    void ccTouchEnded(cocos2d::CCTouch*, cocos2d::CCEvent*) override {}
    void keyBackClicked() override {}
    void keyMenuClicked() override {}

    // Whole seconds rounded up: "4:07", from an hour on "1:02:03".
    static std::string formatTime(float seconds);
    // The first line of the text, cut to `limit` characters as its first limit - 5 and "...".
    static std::string shortText(std::string const& text, bool timed);
    // Fits the label's line into `room` points and `height`: whole when it fits shrunk to
    // kMinTextScale at least, else on two lines broken between words when they fit so, else
    // as `cut`; what is still too wide is shrunk to the room.
    static void fitText(cocos2d::CCLabelTTF* label, std::string const& cut, float room, float height);
    // The label's line broken between two words into two lines that fit `room` (shrunk to
    // kMinTextScale at least) and `height`: after a sentence where that fits, else where the
    // wider line is narrowest; empty when no such break exists. The label shows its line again
    // afterwards.
    static std::string twoLines(cocos2d::CCLabelTTF* label, float room, float height);
    static constexpr float kMinTextScale = 0.9f;

    Ticket* getTicket() const { return ticket; }
    cocos2d::CCLabelTTF* getTextLabel() const { return textLabel; }
    cocos2d::CCLabelTTF* getTimeLabel() const { return timeLabel; }
    cocos2d::CCSprite* getTimerBar() const { return timerBar; }
    cocos2d::CCSize const& getBackgroundSize() const { return backgroundSize; }
    bool isTwinkling() const { return twinkle; }

private:
    Notification() = default;
    void onStickyShown();
    // The ticket's time left, less the part of the current game second already run.
    float timeLeft() const;

    Ticket* ticket = nullptr;
    mapscene::HudLayer* hud = nullptr;
    cocos2d::CCLabelTTF* timeLabel = nullptr;
    cocos2d::CCSprite* timerBar = nullptr;
    cocos2d::CCLabelTTF* textLabel = nullptr;
    cocos2d::CCSize backgroundSize;
    bool twinkle = false;
};

}  // namespace scenes
}  // namespace game
