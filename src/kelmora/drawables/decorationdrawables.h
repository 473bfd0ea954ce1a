#pragma once
// The decorations' looks: one sprite named after the decoration's type id, still for most;
// the flag, the fountain and the torch animate forever until the decoration turns inactive.
#include "game/drawables/buildingdrawable.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

class DecorationDrawable : public game::drawables::BuildingDrawable {
public:
    enum Motion {
        Motion_Still,     // type id + ".png"
        Motion_Animated,  // the type id's frames, 0.2 s each
        Motion_Flag,      // the type id's frames, 0.14 to 0.19 s each, drawn once per flag
    };

    DecorationDrawable(game::map::Building* building, Motion motion);
    ~DecorationDrawable() override;

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Animated decorations freeze in the inactive state; still ones do nothing.
    void updateAnimation() override;

    Motion getMotion() const { return motion; }
    cocos2d::CCSprite* getSprite() const { return sprite; }
    // The frame delay of an animated decoration (0 for a still one).
    float getFrameDelay() const { return frameDelay; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    Motion motion;
    float frameDelay;
    cocos2d::CCSprite* sprite;
};

#define KELMORA_DECORATION_DRAWABLE(Name, motion)                                              \
    class Name : public DecorationDrawable {                                                   \
    public:                                                                                    \
        explicit Name(game::map::Building* building) : DecorationDrawable(building, motion) {} \
    };

KELMORA_DECORATION_DRAWABLE(DecoBenchDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoBirdhouseDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoFenceDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoFlowerDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoFlowerbedDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoGallowsDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoGraveDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoHedgeDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoPilloryDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoRosegardenDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoStatueDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoStonewallDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoTreeDrawable, Motion_Still)
KELMORA_DECORATION_DRAWABLE(DecoFlagDrawable, Motion_Flag)
KELMORA_DECORATION_DRAWABLE(DecoFountainDrawable, Motion_Animated)
KELMORA_DECORATION_DRAWABLE(DecoTorchDrawable, Motion_Animated)

#undef KELMORA_DECORATION_DRAWABLE

// The look "decoration": the drawable of the decoration's class, with its selection shape.
void installDecorationDrawables();

}  // namespace kelmora
