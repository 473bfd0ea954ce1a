/*
 * Keeps the picture of a unit in step with what the unit does. The drawable registers as the
 * unit's listener; state, class, direction and skin events all run updateAnimation, which chooses
 * the body's frames and updates the cargo sprite. Idle and working pictures run as timed actions,
 * while walking frames are picked in updateAnimationFrame, called on each setPosition. The sprites
 * exist only after createNode, and the unit pointer is null after detach, so both update methods
 * test for these first.
 */
#include "game/drawables/unitdrawable.h"

#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/buildingeffects.h"
#include "game/eco/economy.h"
#include "game/eco/resource.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace drawables {

namespace {

const char* const kAngryIcon = "angry";

// A hidden unit still has its sprites; they are just invisible, and onUnitSatisfactionChanged
// shows no values for it.
bool isHidden(int state)
{
    return state == map::Unit_WaitingInBuilding || state == map::Unit_WorkingVariant ||
           state == map::Unit_WorkingInBuilding;
}

bool carries(map::Unit const* u)
{
    return u->getCargo().resource && u->getCargo().amount != 0;
}

bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str()) != nullptr;
}

}  // namespace

UnitDrawable::UnitDrawable(map::Unit* unit_)
    : Drawable(unit_), shownUnit(unit_), bodySprite(nullptr), cargoSprite(nullptr), idleAction(nullptr)
{
    if (shownUnit) {
        shownUnit->addListener(this);
    }
}

UnitDrawable::~UnitDrawable()
{
    UnitDrawable::detach();
    stopIdle();
}

UnitDrawable* UnitDrawable::create(map::Unit* unit)
{
    UnitDrawable* d = new UnitDrawable(unit);
    d->autorelease();
    return d;
}

void UnitDrawable::detach()
{
    if (shownUnit) {
        shownUnit->removeListener(this);
        shownUnit = nullptr;
    }
    Drawable::detach();
}

void UnitDrawable::stopIdle()
{
    // idleAction holds its own reference, taken in updateAnimation, so it must be released here.
    // Null means that no idle loop runs and lets the next idle state start one.
    if (idleAction) {
        if (bodySprite) {
            bodySprite->stopAction(idleAction);
        }
        idleAction->release();
        idleAction = nullptr;
    }
}

CCNode* UnitDrawable::createNode()
{
    CCNode* n = CCNode::node();
    const std::string skin = shownUnit ? shownUnit->getSkin() : std::string();
    bodySprite = CCSprite::spriteWithSpriteFrameName((skin + "_idle.0.png").c_str());
    if (!bodySprite) {
        bodySprite = CCSprite::node();
    }
    bodySprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(bodySprite);
    cargoSprite = nullptr;
    // The node is being made: updateAnimation reaches the body through the field.
    if (shownUnit) {
        updateAnimation();
    }
    return n;
}

std::string UnitDrawable::getAnimationName(map::Unit const* u)
{
    switch (u->getState()) {
    // Cargo matters just for walking. States not listed, such as idle and waiting, end up as
    // "stand".
    case map::Unit_Walking: return carries(u) ? "carry" : "walk";
    case map::Unit_Working:
    case map::Unit_WorkingVariant:
    case map::Unit_WorkingInBuilding: return "work";
    case map::Unit_HandingOver: return "pickup";
    case map::Unit_NoPath:
    case map::Unit_Complaining:
    case map::Unit_Angry: return "complain";
    default: return "stand";
    }
}

int UnitDrawable::frameDirection(int direction)
{
    // Facings 5 to 7 reuse frames 3 to 1, which updateAnimation flips: 8 - 6 = 2, so facing 6
    // shows direction 2 mirrored. Facing -1 uses 0.
    if (direction >= 0 && direction <= 4) {
        return direction;
    }
    switch (direction) {
    case 5: return 3;
    case 6: return 2;
    case 7: return 1;
    default: return 0;
    }
}

void UnitDrawable::updateAnimation()
{
    if (!shownUnit || !bodySprite) {
        return;
    }
    const int state = shownUnit->getState();
    const int direction = static_cast<int>(shownUnit->getDirection());
    const int frameDir = frameDirection(direction);
    const bool mirrored = direction >= 5 && direction <= 7;
    // Relies on the enum order: the states from Resting to Angry have pictures without a
    // direction.
    const bool standing = state >= map::Unit_Resting && state <= map::Unit_Angry;
    std::string name = shownUnit->getSkin() + "_" + getAnimationName(shownUnit);
    // Skin "farmer" walking with goods at facing 6 gives "farmer_carry_2"; the same unit when
    // angry gives "farmer_complain".
    if (!standing && direction != -1) {
        name += "_" + std::to_string(frameDir);
    }
    bodySprite->setFlipX(mirrored);
    bodySprite->setIsVisible(!isHidden(state));

    // Cargo: a sibling of the body, behind it when facing away.
    cargoFrames.clear();
    // The list was just emptied, so it stays empty without cargo or without frames, and that is
    // what removes the cargo sprite below.
    if (carries(shownUnit)) {
        const std::string cargoName =
            shownUnit->getCargo().resource->getName() + "_carried_" + std::to_string(frameDir);
        zkutil::loadAnimationFrames(cargoName, cargoFrames);
        if (cargoFrames.empty()) {
            // The bundle's coverage check keeps this from happening; the goods are not shown.
            CCLog("unit drawable: no frames \"%s\"", cargoName.c_str());
        }
    }
    if (!cargoFrames.empty()) {
        // The body has z 0. Goods go to -1 for facings 0, 1 and 7 and to 1 for the others; an
        // existing sprite is reordered because the facing may have changed.
        const int z = direction == 0 || direction == 1 || direction == 7 ? -1 : 1;
        CCNode* parent = bodySprite->getParent();
        if (cargoSprite) {
            parent->reorderChild(cargoSprite, z);
        } else {
            cargoSprite = CCSprite::spriteWithSpriteFrame(cargoFrames[0]);
            cargoSprite->setAnchorPoint(CCPoint(0.5f, 0));
            parent->addChild(cargoSprite, z);
        }
        cargoSprite->setFlipX(mirrored);
        cargoSprite->setIsVisible(bodySprite->getIsVisible() && !standing);
        cargoSprite->stopAllActions();
        // While walking, updateAnimationFrame sets the cargo frame in step with the body; a
        // running loop would overwrite it.
        if (state != map::Unit_Walking) {
            cargoSprite->runAction(CCRepeatForever::actionWithAction(
                CCAnimate::actionWithAnimation(zkutil::makeAnimation(cargoFrames, 0.1f), false)));
        }
    } else if (cargoSprite) {
        cargoSprite->removeFromParentAndCleanup(true);
        cargoSprite = nullptr;
    }

    switch (state) {
    case map::Unit_Idle:
    case map::Unit_WaitingOutside:
    case map::Unit_WaitingInBuilding:
    case map::Unit_WaitingToStep:
    case map::Unit_Resting:
        // updateAnimation runs on many events, so an idle loop that already runs is left alone
        // instead of starting over. With cargo the body's picture isn't changed here.
        if (!carries(shownUnit) && !idleAction) {
            const std::string idle = shownUnit->getSkin() + "_idle";
            CCAction* action = zkutil::loadAnimationAction(idle, 0.05f, 1);
            if (hasFrame(idle + ".0.png")) {
                bodySprite->setDisplayFrame(
                    CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName((idle + ".0.png").c_str()));
            }
            if (action) {
                idleAction = prepareAnimationAction(this, action);
                idleAction->retain();
                bodySprite->stopAllActions();
                bodySprite->runAction(idleAction);
            }
        }
        break;
    case map::Unit_Walking:
        // stopIdle gives back the idle reference; stopAllActions then ends loops left from other
        // states, which would overwrite the walk frames.
        stopIdle();
        bodySprite->stopAllActions();
        walkFrames.clear();
        zkutil::loadAnimationFrames(name, walkFrames);
        updateAnimationFrame();
        break;
    default:
        stopIdle();
        bodySprite->stopAllActions();
        if (CCAction* action = zkutil::loadAnimationAction(name, 0.1f, 1)) {
            runAnimationAction(action, bodySprite, this);
        }
        break;
    }
}

void UnitDrawable::updateAnimationFrame()
{
    if (!shownUnit || !bodySprite || shownUnit->getState() != map::Unit_Walking || walkFrames.empty()) {
        return;
    }
    const int n = static_cast<int>(walkFrames.size());
    const float p = shownUnit->getWalkedDistance();
    // The fraction of the walked distance picks the frame, so one cycle takes one unit of
    // distance. With 8 frames, distance 3.6 gives 0.6 * 8 = 4.8, frame 4. The min guards against
    // rounding up to n, the max below against a negative distance.
    const int index =
        std::min(static_cast<int>(static_cast<float>(n) * (p - static_cast<float>(static_cast<int>(p)))), n - 1);
    bodySprite->setDisplayFrame(walkFrames[static_cast<size_t>(std::max(index, 0))]);
    if (cargoSprite && !cargoFrames.empty()) {
        // The cargo may have fewer frames than the body: index 4 with 3 cargo frames shows frame
        // 1.
        cargoSprite->setDisplayFrame(cargoFrames[static_cast<size_t>(std::max(index, 0)) % cargoFrames.size()]);
    }
}

void UnitDrawable::setPosition(float x, float y)
{
    Drawable::setPosition(x, y);
    // Driven from here and not by a timer, so the legs rest when the unit stops.
    updateAnimationFrame();
}

bool UnitDrawable::onUnitStateWillChange(map::Unit* u, map::UnitState oldState, map::UnitState newState)
{
    if (oldState == map::Unit_Angry) {
        if (CCNode* cloud = takeIcon(kAngryIcon)) {
            cloud->runAction(CCSequence::actionOneTwo(CCScaleTo::actionWithDuration(0.3f, 0),
                                                      zkutil::CCActionSuicide<CCNode>::action()));
        }
    }
    return true;
}

void UnitDrawable::onUnitStateChanged(map::Unit* u, map::UnitState newState, map::UnitState oldState)
{
    updateAnimation();
    // The hasIcon test keeps a second cloud from appearing. The cloud starts at scale 0 and
    // springs to full size in 0.7 seconds.
    if (newState == map::Unit_Angry && !hasIcon(kAngryIcon)) {
        if (hasFrame("angrycloud.0.png")) {
            CCSprite* cloud = zkutil::loadAnimatedSprite("angrycloud", 0.1f, 1);
            cloud->setAnchorPoint(CCPoint(0.5f, 0));
            cloud->setScale(0);
            cloud->runAction(CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(0.7f, 1.0f)));
            addIcon(kAngryIcon, cloud, false, false);
        }
    }
    if (newState == map::Unit_ChangingClothes || newState == map::Unit_Spawned || newState == map::Unit_Displaced) {
        // bodySprite is set by createNode, so the node is asked for before the test.
        getNode();
        if (bodySprite) {
            if (CCSprite* cloud = zkutil::playEffect(bodySprite, CCPoint(0, 0), "dress_cloud_0", 0.1f, 0)) {
                cloud->setAnchorPoint(CCPoint(0, 0));
            }
        }
        audio::gameSounds.playAt("sfx_townies_changing_clothes", shownUnit, 1.0f);
    }
}

void UnitDrawable::onUnitClassChanged(map::Unit* u, map::UnitClass* oldClass, map::UnitClass* newClass)
{
    updateAnimation();
}

void UnitDrawable::onUnitDirectionChanged(map::Unit* u, map::Direction oldDirection, map::Direction newDirection)
{
    updateAnimation();
}

void UnitDrawable::onUnitSkinChanged(map::Unit* u, std::string const& oldSkin, std::string const& newSkin)
{
    updateAnimation();
}

void UnitDrawable::onUnitSatisfactionChanged(map::Unit* u, eco::Satisfaction* satisfaction, float amount)
{
    if (!shownUnit || isHidden(shownUnit->getState())) {
        return;
    }
    // Gains show in tenths, rounded: 0.26 becomes 2.6 + 0.5 = 3.1, cut to 3. Otherwise a fixed -10
    // appears, and only while the satisfaction's value is above 0.
    if (amount > 0) {
        showWishEffect(satisfaction, static_cast<float>(static_cast<int>(amount * 10 + 0.5f)), kFontPositive, shownUnit,
                       1.0f);
    } else if (satisfaction && satisfaction->getValue() > 0) {
        showWishEffect(satisfaction, -10, kFontNegative, shownUnit, 1.0f);
    }
}

}  // namespace drawables
}  // namespace game
