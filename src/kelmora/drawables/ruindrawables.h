#pragma once
// The rubble of a demolished building, which once shows what can be salvaged there, and the
// ruined mine facing its cliff, with snow in winter.
#include <string>
#include <utility>
#include <vector>

#include "game/drawables/buildingdrawable.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

class RuinDrawable : public game::drawables::BuildingDrawable {
public:
    explicit RuinDrawable(game::map::Building* building);
    static game::drawables::SelectionShape* shape();

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void updateAnimation() override {}

    cocos2d::CCSprite* getSprite() const { return sprite; }
    // The icon of the pop-up, null before the node exists or when the ruin holds nothing.
    cocos2d::CCSprite* getPopUp() const { return popUp; }

protected:
    // The rubble, and the pop-up of the resource of the last non-empty slot: after 0.2 to
    // 0.7 s it grows, waits, then rises and fades.
    cocos2d::CCNode* createNode() override;

private:
    std::string animationName;
    cocos2d::CCSprite* sprite;
    cocos2d::CCSprite* popUp;
};

class RuinMineDrawable : public game::drawables::BuildingDrawable {
public:
    explicit RuinMineDrawable(game::map::Building* building);
    static game::drawables::SelectionShape* shape();

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Restarts the animation when the direction changed its side.
    void updateAnimation() override;

    // Type id + "_l_00" facing direction 7, else + "_r_00".
    std::string currentAnimationName() const;
    std::string const& getAnimationName() const { return animationName; }
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;
    // Winter: the side's snow.
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    bool facesLeft() const;

    std::string animationName;
    cocos2d::CCSprite* sprite;
};

// The looks "ruin" and "ruin_mine".
void installRuinDrawables();

}  // namespace kelmora
