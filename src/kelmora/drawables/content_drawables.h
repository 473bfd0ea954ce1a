#pragma once
// The looks of the content's own objects that the presentation draws: the deer corpse, the
// merchant, the street entries and the volatile decorations, and the installation of every
// drawable maker and factory the program needs.
#include <string>

#include "game/drawables/buildingdrawable.h"
#include "game/drawables/unitdrawable.h"
#include "game/eco/merchant.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

// The dying deer, played once, by the corpse's direction (5, 6, 7 mirror 3, 2, 1).
class DeerCorpseDrawable : public game::drawables::BuildingDrawable {
public:
    explicit DeerCorpseDrawable(game::map::Building* building);
    static DeerCorpseDrawable* create(game::map::Building* building);
    // Shared by every corpse.
    static game::drawables::SelectionShape* shape();

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void updateAnimation() override {}
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCSprite* sprite;
};

// The trader, shown only while the merchant is in town; he comes and goes in a cloud.
class MerchantDrawable : public game::drawables::UnitDrawable, public game::eco::MerchantListener {
public:
    // Listens to the merchant of the unit's game (else of the running game) until detach.
    explicit MerchantDrawable(game::map::Unit* unit);
    ~MerchantDrawable() override;
    static MerchantDrawable* create(game::map::Unit* unit);

    void detach() override;
    void updateAnimation() override {}
    void updateAnimationFrame() override {}
    void onMerchantArrived() override;
    void onMerchantLeft() override;
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    void playCloud();

    game::eco::Merchant* merchant;
    cocos2d::CCSprite* sprite;
};

// Installs the model's drawable factories (units, bullets, buildings without a look of their
// own) and the makers of the content's looks ("street", "volatile_decoration", "deer_corpse",
// "merchant"). Called once by the presentation before a map is shown.
void installDrawables();
// Takes them away again (tests).
void uninstallDrawables();

}  // namespace kelmora
