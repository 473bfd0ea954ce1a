/*
 * Plays a repair cloud and a sound over a building while a visitor in a carpenter slot works
 * there, and offers free functions that build sprites by frame name. When the art is not found,
 * these hand back an empty sprite, so leaves can place and nest the result without a null check.
 * The periodic part hangs on update, which reads the building's slots anew on each call and keeps
 * no state of its own.
 */
#include "game/drawables/abstractbuildingdrawable.h"

#include <vector>

#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/buildingeffects.h"
#include "game/map/visitorslot.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace drawables {

const char* const AbstractBuildingDrawable::kCarpenterSlot = "carpenter";
const char* const AbstractBuildingDrawable::kCarpenterSound = "sfx_buildings_carpenter";

namespace {

bool cached(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name.c_str()) != nullptr;
}

}  // namespace

CCSprite* spriteOfFrame(std::string const& frameName)
{
    if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName.c_str())) {
        return CCSprite::spriteWithSpriteFrame(frame);
    }
    return CCSprite::node();
}

CCSprite* animatedSpriteOf(std::string const& base, float delay, int mode)
{
    // The probes go through findSpriteFrame, so a spelling that is absent here is not recorded as
    // a miss.
    if (cached(base + ".00.png") || cached(base + ".0.png") || cached(base + ".png")) {
        return zkutil::loadAnimatedSprite(base, delay, mode);
    }
    // Looked up once more so that the bundle check lists it.
    CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName((base + ".0.png").c_str());
    return CCSprite::node();
}

CCSprite* frameAnimationSprite(std::string const& base, float delay, Drawable* drawable)
{
    CCSprite* sprite = spriteOfFrame(base + ".0.png");
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames(base, frames);
    // Without numbered frames the sprite just stays on its first picture.
    if (!frames.empty()) {
        Drawable::runAnimationAction(CCRepeatForever::actionWithAction(
                                         CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, delay), false)),
                                     sprite, drawable);
    }
    return sprite;
}

CCSprite* runningSprite(std::string const& base, float delay, Drawable* drawable)
{
    CCSprite* sprite = spriteOfFrame(base + ".0.png");
    Drawable::runAnimation(base, sprite, drawable, delay, 1);
    return sprite;
}

AbstractBuildingDrawable::AbstractBuildingDrawable(map::Building* building) : BuildingDrawable(building)
{
}

void AbstractBuildingDrawable::update(float dt)
{
    BuildingDrawable::update(dt);
    map::Building* b = getBuilding();
    if (!b) {
        return;
    }
    for (map::VisitorSlot* slot : b->getVisitorSlots()) {
        if (slot->getClass()->getName() != kCarpenterSlot || slot->getState() != map::VisitorSlot_Working ||
            !slot->getVisitor()) {
            continue;
        }
        const float t = slot->getVisitor()->getTimer();
        // The timer counts down, so t + dt is its value one tick earlier. Halving and truncating
        // numbers the two-second spans: t = 3.95 with dt = 0.1 gives 1 against 2 and plays, t =
        // 3.5 gives 1 against 1 and stays quiet.
        if (static_cast<int>(t * 0.5f) != static_cast<int>((t + dt) * 0.5f)) {
            playRepairEffect(b);
            audio::gameSounds.playAt(kCarpenterSound, b, 1.0f);
        }
        // Further carpenters are ignored, so two at work do not double the effect.
        return;
    }
}

}  // namespace drawables
}  // namespace game
