#pragma once
// The look of a walking unit: a body animated by state, facing and costume ("skin"), carried
// goods in front of or behind it, a walk cycle driven by the distance walked, the angry cloud,
// the dress cloud and floating wish values.
#include <string>
#include <vector>

#include "game/drawables/drawable.h"
#include "game/map/unit.h"

namespace cocos2d {
class CCSprite;
class CCSpriteFrame;
}  // namespace cocos2d

namespace game {
namespace drawables {

class UnitDrawable : public Drawable, public map::UnitListener {
public:
    // Listens to the unit until detach.
    explicit UnitDrawable(map::Unit* unit);
    ~UnitDrawable() override;
    static UnitDrawable* create(map::Unit* unit);

    map::Unit* getUnit() const { return shownUnit; }
    cocos2d::CCSprite* getBodySprite() const { return bodySprite; }
    cocos2d::CCSprite* getCargoSprite() const { return cargoSprite; }

    void detach() override;
    // The base placement, then the walk frame.
    void setPosition(float x, float y) override;
    // Icons float 48 points above the feet.
    cocos2d::CCPoint getIconPosition() override { return cocos2d::CCPoint(0, 48); }

    // ---- unit listener ----
    bool onUnitStateWillChange(map::Unit* u, map::UnitState oldState, map::UnitState newState) override;
    void onUnitStateChanged(map::Unit* u, map::UnitState newState, map::UnitState oldState) override;
    void onUnitClassChanged(map::Unit* u, map::UnitClass* oldClass, map::UnitClass* newClass) override;
    void onUnitDirectionChanged(map::Unit* u, map::Direction oldDirection, map::Direction newDirection) override;
    void onUnitSkinChanged(map::Unit* u, std::string const& oldSkin, std::string const& newSkin) override;
    void onUnitSatisfactionChanged(map::Unit* u, eco::Satisfaction* satisfaction, float amount) override;

    virtual void updateAnimation();
    virtual void updateAnimationFrame();

    // "walk", "carry", "work", "pickup", "complain" or "stand" for the unit's state.
    static std::string getAnimationName(map::Unit const* unit);
    // The direction of the frames (0 to 4) for a facing (0 to 7, or -1).
    static int frameDirection(int direction);

protected:
    cocos2d::CCNode* createNode() override;

private:
    void stopIdle();

    map::Unit* shownUnit;
    cocos2d::CCSprite* bodySprite;
    cocos2d::CCSprite* cargoSprite;
    cocos2d::CCAction* idleAction;
    std::vector<cocos2d::CCSpriteFrame*> walkFrames;
    std::vector<cocos2d::CCSpriteFrame*> cargoFrames;
};

}  // namespace drawables
}  // namespace game
