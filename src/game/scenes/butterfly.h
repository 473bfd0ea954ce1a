#pragma once
// A butterfly of the main menu: roams a rectangle, now and then spreads out, returns or
// follows another of its flock, and flees from the player's finger.
#include <string>
#include <vector>

#include "CCLayer.h"

namespace cocos2d {
class CCSprite;
}

namespace game {

enum ButterflyState {
    ButterflyState_Wander = 0,
    ButterflyState_Return = 1,
    ButterflyState_Spread = 2,
    ButterflyState_Follow = 3,
    ButterflyState_Flee = 4,
};

class Butterfly : public cocos2d::CCLayer {
public:
    // Autoreleased, or null. The sprite is "menu_butterfly_" + colour.
    static Butterfly* create(char const* colorName, cocos2d::CCRect const& area);
    // Red, blue and yellow, introduced to each other, added to the parent at z.
    static void addFlock(cocos2d::CCNode* parent, cocos2d::CCRect const& area, int z);

    // Every member but this one.
    void setOthers(std::vector<Butterfly*> const& flock);

    bool init() override;
    void update(cocos2d::ccTime dt) override;
    void onExit() override;
    // Priority 10, touches not swallowed.
    void registerWithTouchDispatcher() override;
    // Flees when the touch is nearer than three sprite widths; always false.
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    int getState() const { return state; }
    void setState(int s) { state = s; }
    cocos2d::CCRect const& getFlightArea() const { return flightArea; }
    cocos2d::CCSprite* getSprite() const { return sprite; }
    Butterfly* getFollowed() const { return followed; }
    std::vector<Butterfly*> const& getOthers() const { return others; }
    cocos2d::CCPoint getVelocity() const { return cocos2d::CCPoint(velocity[0], velocity[1]); }
    cocos2d::CCPoint getHeading() const { return cocos2d::CCPoint(heading[0], heading[1]); }
    float getSpeed() const { return speed; }
    float getDecisionTimer() const { return decisionTimer; }
    void setDecisionTimer(float t) { decisionTimer = t; }

private:
    Butterfly() = default;
    ~Butterfly() override;
    bool inside();
    void decide();

    int state = ButterflyState_Return;
    std::string colorName;
    cocos2d::CCRect flightArea;
    std::vector<Butterfly*> others;
    Butterfly* followed = nullptr;
    cocos2d::CCSprite* sprite = nullptr;
    float velocity[2] = {0, 0};
    float heading[2] = {0, 0};
    float speed = 0;
    float decisionTimer = 0;
};

}  // namespace game
