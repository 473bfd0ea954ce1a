#pragma once
// The headquarters (four flags and banners, gone while it is inactive), the headquarters place
// (flat, drawn below whatever stands on it) and the jousting field (five animations).
#include "game/drawables/buildingdrawable.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

class HeadquartersDrawable : public game::drawables::BuildingDrawable {
public:
    // Tags of the four animations on the node.
    static const int kFirstAnimationTag = 301;
    static const int kAnimationCount = 4;
    // The front picture, its snow and the animations.
    static constexpr int kFrontZ = 200;

    explicit HeadquartersDrawable(game::map::Building* building);
    ~HeadquartersDrawable() override;

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Adds the missing animations; in the inactive state the image stops and they go.
    void updateAnimation() override;

    cocos2d::CCSprite* getSprite() const { return sprite; }
    cocos2d::CCSprite* getFrontSprite() const { return frontSprite; }

protected:
    cocos2d::CCNode* createNode() override;
    // Winter: the back picture's snow, and the front picture's over the front towers.
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    cocos2d::CCSprite* sprite;
    cocos2d::CCSprite* frontSprite;
};

class HeadquartersPlaceDrawable : public game::drawables::BuildingDrawable {
public:
    // Ground level.
    explicit HeadquartersPlaceDrawable(game::map::Building* building);
    ~HeadquartersPlaceDrawable() override;

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void updateAnimation() override {}
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCSprite* sprite;
};

class JoustingDrawable : public game::drawables::BuildingDrawable {
public:
    // Tags of the five animations on the node.
    static const int kFirstAnimationTag = 300;
    static const int kAnimationCount = 5;

    explicit JoustingDrawable(game::map::Building* building);
    ~JoustingDrawable() override;

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Adds the missing animations, except in the inactive state.
    void updateAnimation() override;
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCSprite* sprite;
};

// The looks "headquarters", "headquarters_place" and "jousting".
void installHeadquartersDrawables();

}  // namespace kelmora
