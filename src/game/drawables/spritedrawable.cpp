/*
 * Builds and updates the cocos2d nodes for three kinds of map object. State, stock and theme
 * changes of a field lead to updateAnimation, which picks a stage by fill ratio and restarts the
 * loop only when the name in currentFrameSet changes. A bullet's angle is fixed at construction,
 * and each setPosition call derives height and tilt from its progress. Sprite fields are null
 * until createNode has run, so the callbacks test them first.
 */
#include "game/drawables/spritedrawable.h"

#include <cmath>
#include <vector>

#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/gameinstance.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/theme.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace drawables {

namespace {

const float kStageDelay = 0.2f;
const float kPi = 3.14159265358979f;

std::vector<CCSpriteFrame*> framesOf(std::string const& name)
{
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames(name, frames);
    return frames;
}

}  // namespace

// ---- SpriteDrawable ----

SpriteDrawable::SpriteDrawable(map::MapObject* object, std::string const& frameName_)
    : Drawable(object), frameName(frameName_), holder(nullptr)
{
}

SpriteDrawable* SpriteDrawable::create(map::MapObject* object, std::string const& frameName)
{
    SpriteDrawable* d = new SpriteDrawable(object, frameName);
    d->autorelease();
    return d;
}

CCNode* SpriteDrawable::createNode()
{
    holder = CCNode::node();
    if (CCSprite* sprite = CCSprite::spriteWithSpriteFrameName(frameName.c_str())) {
        sprite->setAnchorPoint(CCPoint(0.5f, 0));
        holder->addChild(sprite);
    }
    return holder;
}

// ---- ResourceObjectDrawable ----

ResourceObjectDrawable::ResourceObjectDrawable(map::Building* b)
    : BuildingDrawable(b), stageSprite(nullptr), theme(nullptr)
{
}

ResourceObjectDrawable* ResourceObjectDrawable::create(map::Building* building)
{
    ResourceObjectDrawable* d = new ResourceObjectDrawable(building);
    d->autorelease();
    return d;
}

CCNode* ResourceObjectDrawable::createNode()
{
    CCNode* n = CCNode::node();
    map::Building* b = getBuilding();
    if (b && b->getMap() && b->getMap()->getGame()) {
        theme = b->getMap()->getGame()->getTheme();
    }
    createSprite(n);
    return n;
}

void ResourceObjectDrawable::createSprite(CCNode* n)
{
    CCAssert(stageSprite == nullptr, "sprite == NULL");
    CCAssert(n, "node");
    map::MapObject* object = getMapObject();
    // Stage 0, first frame.
    const std::string first = (object ? object->getObjectTypeId() : std::string()) +
                              "0"
                              ".0.png";
    stageSprite = CCSprite::spriteWithSpriteFrameName(first.c_str());
    if (!stageSprite) {
        // An empty sprite replaces a missing first frame: updateAnimation asserts on null, and a
        // later stage can still be shown on it.
        stageSprite = CCSprite::node();
    }
    stageSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(stageSprite);
    // Forgetting the old name makes updateAnimation start the loop on this new sprite, even when
    // the stage is the same as before.
    currentFrameSet.clear();
    updateAnimation();
}

bool ResourceObjectDrawable::findAnimationFrames(std::string const& typeId, Theme const* forTheme, std::string* stage0,
                                                 std::string* stage1, std::string* stage2, std::string* stage3)
{
    std::string* stages[4] = {stage0, stage1, stage2, stage3};
    for (int i = 0; i < 4; ++i) {
        // Null outputs are skipped, so a caller asks just for the stages it needs. Type id "corn"
        // gives "corn0" to "corn3".
        if (stages[i]) {
            *stages[i] = typeId + std::to_string(i);
        }
    }
    return true;
}

void ResourceObjectDrawable::runStage(std::string const& name, std::vector<CCSpriteFrame*> const& frames)
{
    // Stored even when there are no frames, so that a growing field doesn't load the missing stage
    // again on every update.
    currentFrameSet = name;
    stageSprite->stopAllActions();
    if (frames.empty()) {
        return;
    }
    stageSprite->setDisplayFrame(frames[0]);
    stageSprite->runAction(CCRepeatForever::actionWithAction(
        CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, kStageDelay), false)));
}

void ResourceObjectDrawable::updateAnimation()
{
    CCAssert(stageSprite, "sprite");
    map::Building* b = getBuilding();
    if (!b) {
        return;
    }
    const std::string typeId = b->getObjectTypeId();
    const float fill = b->getFillRatio();
    if (b->getState() == map::BuildingState_Growing) {
        std::string s1, s2, s3;
        findAnimationFrames(typeId, theme, nullptr, &s1, &s2, &s3);
        const std::string target = fill < 0.25f ? s2 : s3;
        if (target != currentFrameSet) {
            std::vector<CCSpriteFrame*> frames = framesOf(target);
            if (frames.empty() && target == s2) {
                // Stage 1 frames fill in for a missing stage 2 but run under the stage 2 name, so
                // the comparison with target holds on the next update and the loop isn't
                // restarted.
                frames = framesOf(s1);
            }
            runStage(target, frames);
        }
        return;
    }
    if (b->getState() == map::BuildingState_Inactive) {
        stageSprite->stopAllActions();
        return;
    }
    std::string s0, s1, s2;
    const bool found = findAnimationFrames(typeId, theme, &s0, &s1, &s2, nullptr);
    CCAssert(found, "found_frames");
    const bool hasStage2 = !framesOf(s2).empty();
    std::string chosen;
    // Outside growth the stage number rises as the stock falls. Ratio 0.6 gives stage 0, 0.3 gives
    // stage 1 and 0 gives stage 2; without stage 2 frames the last two become stage 0 and stage 1.
    if (fill > 0.5f) {
        chosen = s0;
    } else if (fill > 0) {
        chosen = hasStage2 ? s1 : s0;
    } else {
        chosen = hasStage2 ? s2 : s1;
    }
    std::vector<CCSpriteFrame*> frames = framesOf(chosen);
    // A stage without frames leaves the old picture and currentFrameSet alone, so unlike during
    // growth it is looked up again next time.
    if (!frames.empty() && chosen != currentFrameSet) {
        runStage(chosen, frames);
    }
}

void ResourceObjectDrawable::onEnterState(map::BuildingState newState, map::BuildingState oldState)
{
    if (stageSprite) {
        updateAnimation();
    }
}

void ResourceObjectDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    if (stageSprite) {
        updateAnimation();
    }
    setGroundLevel(slot->getStock()->getAmount() == 0);
}

void ResourceObjectDrawable::onThemeDropped(Theme const* oldTheme)
{
    if (stageSprite) {
        stageSprite->removeFromParentAndCleanup(true);
        stageSprite = nullptr;
    }
}

void ResourceObjectDrawable::onThemeChanged(Theme const* oldTheme, Theme const* newTheme)
{
    BuildingDrawable::onThemeChanged(oldTheme, newTheme);
    // Must be set before createSprite, which already picks frames with it. Without a node there is
    // nothing to rebuild: createNode makes the sprite later.
    theme = newTheme;
    if (CCNode* n = getExistingNode()) {
        if (stageSprite) {
            stageSprite->removeFromParentAndCleanup(true);
            stageSprite = nullptr;
        }
        createSprite(n);
    }
}

// ---- BulletDrawable ----

BulletDrawable::BulletDrawable(map::Bullet* bullet_)
    : Drawable(bullet_), arcNode(nullptr), tiltNode(nullptr), sprite(nullptr), flightAngle(0), bullet(bullet_)
{
    if (bullet) {
        bullet->addListener(this);
        const float dx = static_cast<float>(bullet->getTo().x - bullet->getFrom().x);
        const float dy = static_cast<float>(bullet->getTo().y - bullet->getFrom().y);
        // Degrees; the constants add up to 135. A flight along +x has atan2 0 and gets 135, one
        // along +y has 90 and gets 225.
        flightAngle = std::atan2(dy, dx) * 180.0f / kPi - 45.0f + 180.0f;
    }
}

BulletDrawable::~BulletDrawable()
{
    BulletDrawable::detach();
    for (CCNode* n : {sprite, tiltNode, arcNode}) {
        if (n) {
            n->release();
        }
    }
}

BulletDrawable* BulletDrawable::create(map::Bullet* bullet)
{
    BulletDrawable* d = new BulletDrawable(bullet);
    d->autorelease();
    return d;
}

void BulletDrawable::detach()
{
    if (bullet) {
        bullet->removeListener(this);
        bullet = nullptr;
    }
    Drawable::detach();
}

CCNode* BulletDrawable::createNode()
{
    CCNode* root = CCNode::node();
    arcNode = CCNode::node();
    // The three nodes are retained here and released in the destructor, so the fields stay valid
    // even if the node tree goes first.
    arcNode->retain();
    arcNode->setAnchorPoint(CCPoint(0, 0));
    arcNode->setPosition(CCPoint(0, 0));
    root->addChild(arcNode);
    tiltNode = CCNode::node();
    tiltNode->retain();
    // Raises the sprite 36 points. The sprite sits at this node's origin, so the scaling in
    // setPosition flattens it without moving it.
    tiltNode->setPosition(CCPoint(0, 36));
    arcNode->addChild(tiltNode);
    const std::string frame = (bullet ? bullet->getKind() : std::string()) + "_0.png";
    if (CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame.c_str())) {
        sprite = s;
        sprite->retain();
        sprite->setRotation(flightAngle);
        sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
        tiltNode->addChild(sprite);
    }
    return root;
}

void BulletDrawable::setPosition(float x, float y)
{
    Drawable::setPosition(x, y);
    if (!bullet || !arcNode) {
        return;
    }
    const float a = flightAngle * kPi / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float e = 2 * bullet->getProgress() - 1;
    const float distance = bullet->getTotalDistance();
    // A parabola that is 0 at both ends and peaks at 16, or less for flights shorter than 5.
    // Progress 0.25 over distance 10 gives e = -0.5 and lift 0.75 * 16 = 12; halfway over distance
    // 2.5 the lift is 8.
    const float lift = (1 - e * e) * (distance < 5 ? 16 * distance / 5 : 16);
    arcNode->setPosition(CCPoint(0, lift));
    if (sprite) {
        // At the top of the arc e is 0 and the sprite keeps flightAngle; before and after the top
        // it turns in opposite directions.
        sprite->setRotation(flightAngle - s * std::atan(-e / 2) * 180.0f / kPi);
    }
    tiltNode->setScaleY(std::cos(std::atan(-(e + c / 4) / 2) * c));
}

}  // namespace drawables
}  // namespace game
