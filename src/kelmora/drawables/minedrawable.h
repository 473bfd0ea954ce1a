#pragma once
// The ore veins on the cliffs (mirrored to face right, glittering, with the resource hint
// while a mine is being placed) and the mine built on one: the vein under it, its idle or
// working animation by its workers, the miner at the entrance, side decay and snow.
#include <string>

#include "game/drawables/abstractbuildingdrawable.h"

class OreVeinDrawable : public game::drawables::BuildingDrawable {
public:
    explicit OreVeinDrawable(game::map::Building* building);
    static OreVeinDrawable* create(game::map::Building* building);

    cocos2d::CCSprite* getOreSprite() const { return oresprite; }
    cocos2d::CCNode* getAnimation() const { return animation; }

    // The mine's class shows the vein's resource with an arrow under "Placement"; null
    // removes it.
    bool enableHighlightForPlacement(game::map::BuildingClass const* buildingClass) override;
    void onThemeDropped(game::Theme const* theme) override;
    void onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme) override;
    // Mirrored unless the vein faces direction 7.
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;

private:
    void createSprites(cocos2d::CCNode* node);

    cocos2d::CCSprite* oresprite;
    cocos2d::CCNode* animation;
};

class MineDrawable : public game::drawables::AbstractBuildingDrawable {
public:
    explicit MineDrawable(game::map::Building* building);
    static MineDrawable* create(game::map::Building* building);

    std::string const& getCurrentAnimation() const { return currentAnimation; }
    cocos2d::CCSprite* getSprite() const { return sprite; }
    cocos2d::CCSprite* getOreSprite() const { return oresprite; }
    cocos2d::CCNode* getAnimation() const { return animation; }
    cocos2d::CCSprite* getMinerSprite() const { return minerSprite; }

    void onThemeDropped(game::Theme const* theme) override;
    void onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme) override;
    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void onAssignUnit() override;
    void onRemoveUnit() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;
    // Type id + side + "_00" while idle, "_01" while it has workers.
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
    cocos2d::CCNode* createDecayNode(int level) override;
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    void createSprites(cocos2d::CCNode* node);
    // "_l" for direction 7, else "_r".
    std::string side() const;

    std::string currentAnimation;
    cocos2d::CCSprite* sprite;
    cocos2d::CCSprite* oresprite;
    cocos2d::CCNode* animation;
    cocos2d::CCSprite* minerSprite;
};
