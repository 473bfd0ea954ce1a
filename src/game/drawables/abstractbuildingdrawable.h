#pragma once
// The base of the working buildings' looks: the carpenter's repair effect and sound while a
// carpenter works at the building, and the small helpers its leaves build their parts with.
#include <string>

#include "game/drawables/buildingdrawable.h"

namespace cocos2d {
class CCSprite;
}

namespace game {
namespace drawables {

// A sprite of the frame; an empty sprite (the miss recorded for the bundle check) without it.
cocos2d::CCSprite* spriteOfFrame(std::string const& frameName);
// zkutil::loadAnimatedSprite, or an empty sprite (the miss recorded) when the bundle lacks
// every frame of the name.
cocos2d::CCSprite* animatedSpriteOf(std::string const& base, float delay, int mode);
// Sprite of base + ".0.png" running the numbered frames of base forever at the delay.
cocos2d::CCSprite* frameAnimationSprite(std::string const& base, float delay, Drawable* drawable);
// Sprite of base + ".0.png" on which Drawable::runAnimation starts base forever at the delay.
cocos2d::CCSprite* runningSprite(std::string const& base, float delay, Drawable* drawable);

class AbstractBuildingDrawable : public BuildingDrawable {
public:
    // Visitor slots of this class name show the repair effect.
    static const char* const kCarpenterSlot;
    static const char* const kCarpenterSound;

    explicit AbstractBuildingDrawable(map::Building* building);

    // The repair effect and "sfx_buildings_carpenter" each time the first working carpenter's
    // remaining time crosses a multiple of two seconds.
    void update(float dt) override;
    // Nothing; leaves extend it.
    void onVisitorStateChanged(map::VisitorSlot* slot, map::VisitorSlotState state, map::Unit* unit) override {}

protected:
    void onNodeCreated(cocos2d::CCNode* newNode) override { BuildingDrawable::onNodeCreated(newNode); }
};

}  // namespace drawables
}  // namespace game
