#pragma once
// The fisher hut: the lodge with its own animation, the stilts of its direction behind it
// (snowy in winter), the fisherman at work while a visitor works at the "fishing" slot, and
// smoke while the hut has workers.
#include <string>

#include "game/drawables/abstractbuildingdrawable.h"

class FisherHutDrawable : public game::drawables::AbstractBuildingDrawable {
public:
    static const int kFishingTag = 301;
    static const int kLodgeTag = 302;

    explicit FisherHutDrawable(game::map::Building* building);
    static FisherHutDrawable* create(game::map::Building* building);

    // The land/water pattern of a direction: 1 "wwwwwwggg", 3 "wwgwwgwwg", 5 "gggwwwwww", any
    // other "gwwgwwgww".
    static std::string stiltsPattern(int direction);
    // "ani_fishing_lodge_l_00" for directions 3 and 5, else "ani_fishing_lodge_r_00".
    static std::string fishingAnimation(int direction);

    cocos2d::CCNode* getSprite() const { return sprite; }
    cocos2d::CCSprite* getStiltsSprite() const { return stiltsSprite; }
    cocos2d::CCNode* getWorkSprite() const { return workSprite; }
    cocos2d::CCSprite* getVisitorSprite() const { return visitorSprite; }

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void onAssignUnit() override;
    void onRemoveUnit() override;
    // A change before the node exists is ignored.
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;
    // Chooses the stilts (and their snow) by the direction again; smoke by the workers.
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    int direction() const;

    cocos2d::CCNode* sprite;
    cocos2d::CCSprite* stiltsSprite;
    cocos2d::CCNode* workSprite;
    cocos2d::CCSprite* visitorSprite;
};
