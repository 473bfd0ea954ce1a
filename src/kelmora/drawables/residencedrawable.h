#pragma once
// The residences' looks: the tax coin that bobs above a house while its taxes wait to be
// collected, and the town house with its chimney smoke, its decay frames and its snow.
#include "game/drawables/abstractbuildingdrawable.h"

namespace kelmora {

class AbstractResidenceDrawable : public game::drawables::AbstractBuildingDrawable {
public:
    // Key of the coin icon.
    static const char* const kIconTax;

    explicit AbstractResidenceDrawable(game::map::Building* building);

    // The tax output slot shows the coin from 1 coin on; emptied, the coin plays its
    // collected animation and goes.
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // The tax collector's visits are not animated.
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    // Shows a coin that was waiting before the node existed (a loaded game).
    void onNodeCreated(cocos2d::CCNode* newNode) override;
};

}  // namespace kelmora

// The town house: smoke whenever it is not inactive; fixed decay and snow names.
class ResidenceDrawable : public kelmora::AbstractResidenceDrawable {
public:
    explicit ResidenceDrawable(game::map::Building* building);
    static ResidenceDrawable* create(game::map::Building* building);

    cocos2d::CCSprite* getSprite() const { return sprite; }
    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
    cocos2d::CCNode* createDecayNode(int level) override;
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    cocos2d::CCSprite* sprite;
};
