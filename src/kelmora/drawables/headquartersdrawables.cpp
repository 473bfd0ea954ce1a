/*
 * Draws the headquarters, its ground-level place and the jousting field, and registers a maker for
 * each. Each drawable builds its still pictures in createNode. The headquarters and the jousting
 * field also get small looping animations from a table, added as tagged children by
 * updateAnimation. The tags make that method repeatable: it adds only what the node lacks, so it
 * can run on each state change. It works on the existing node and does nothing before there is
 * one.
 */
#include "kelmora/drawables/headquartersdrawables.h"

#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "game/theme.h"
#include "kelmora/drawables/drawable_helpers.h"

using namespace cocos2d;
using game::drawables::DiamondShape;
using game::drawables::RectangleShape;
using game::map::Building;

namespace kelmora {

namespace {

// One looping animation: the base name of its frames and the seconds each frame stays.
struct Animation {
    const char* name;
    float frameDelay;
};

// The index in this table is also the offset from kFirstAnimationTag, and kAnimationCount bounds
// the loops over both. A new row therefore needs a larger count, and the tags up to the last
// offset must stay free.
const Animation kHeadquartersAnimations[HeadquartersDrawable::kAnimationCount] = {
    {"ani_hq_00", 0.11f}, {"ani_hq_01", 0.12f}, {"ani_hq_02", 0.13f}, {"ani_hq_03", 0.10f}};

const Animation kJoustingAnimations[JoustingDrawable::kAnimationCount] = {{"ani_jousting_01", 0.15f},
                                                                          {"ani_jousting_02", 0.05f},
                                                                          {"ani_jousting_03", 0.2f},
                                                                          {"ani_jousting_04", 0.2f},
                                                                          {"ani_jousting_05", 0.2f}};

const float kSnowDelay = 0.05f;

// A drawable without a building counts as not inactive.
bool inactive(game::drawables::BuildingDrawable const* d)
{
    return d->getBuilding() && d->getBuilding()->getState() == game::map::BuildingState_Inactive;
}

// Accepts null, because a drawable can be destroyed before createNode has made its sprite.
void clearSprite(CCSprite* sprite)
{
    if (sprite) {
        sprite->stopAllActions();
        sprite->removeAllChildrenWithCleanup(true);
    }
}

}  // namespace

// ---- headquarters ----

HeadquartersDrawable::HeadquartersDrawable(Building* building)
    : BuildingDrawable(building), sprite(nullptr), frontSprite(nullptr)
{
}

HeadquartersDrawable::~HeadquartersDrawable()
{
    clearSprite(sprite);
}

// Two still pictures of one building: "_00" at the default z of 0 and "_02" at kFrontZ, so that
// the animations can be layered with the front one. Both stand on the node's origin by their
// bottom middle.
CCNode* HeadquartersDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    frontSprite = drawables::frameSprite(typeIdOf(this) + "_02.0.png");
    frontSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(frontSprite, kFrontZ);
    updateAnimation();
    return n;
}

std::vector<std::pair<CCNode*, int>> HeadquartersDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays = BuildingDrawable::createThemeOverlays(theme);
    // The base class's overlays are returned in each case; the extra snow needs the winter theme
    // and a building to take the type id from.
    if (!theme || theme->getId() != "winter" || !getBuilding()) {
        return overlays;
    }
    // The front picture draws over the back one's snow: its towers get their own.
    CCSprite* snow = drawables::animatedSprite(typeIdOf(this) + "_02_snow", kSnowDelay, 1);
    snow->setPosition(CCPoint(0, 0));
    snow->setAnchorPoint(CCPoint(0.5f, 0));
    // The snow shares the front picture's z. Among siblings of equal z, cocos2d draws the one
    // added later on top.
    overlays.emplace_back(snow, kFrontZ);
    return overlays;
}

void HeadquartersDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void HeadquartersDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    if (!n) {
        return;
    }
    for (int i = 0; i < kAnimationCount; ++i) {
        // A child that already has the tag is left running, so a repeated call neither doubles an
        // animation nor restarts it.
        if (!n->getChildByTag(kFirstAnimationTag + i)) {
            CCSprite* a =
                drawables::animatedSprite(kHeadquartersAnimations[i].name, kHeadquartersAnimations[i].frameDelay, 1);
            a->setAnchorPoint(CCPoint(0.5f, 0));
            n->addChild(a, kFrontZ, kFirstAnimationTag + i);
        }
    }
    // The loop above has just filled the gaps, so each removal below finds its child. The still
    // pictures stay, and a later call in another state adds the animations again.
    if (inactive(this)) {
        sprite->stopAllActions();
        for (int i = 0; i < kAnimationCount; ++i) {
            n->removeChildByTag(kFirstAnimationTag + i, true);
        }
    }
}

// ---- headquarters place ----

HeadquartersPlaceDrawable::HeadquartersPlaceDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr)
{
    // Set in the constructor, so that it holds before the node is built.
    setGroundLevel(true);
}

HeadquartersPlaceDrawable::~HeadquartersPlaceDrawable()
{
    clearSprite(sprite);
}

CCNode* HeadquartersPlaceDrawable::createNode()
{
    CCNode* n = CCNode::node();
    // A fixed frame name, where the other two drawables here derive theirs from the building's
    // type id.
    sprite = drawables::frameSprite("building_hq_01.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    updateAnimation();
    return n;
}

void HeadquartersPlaceDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

// ---- jousting ----

JoustingDrawable::JoustingDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr)
{
}

JoustingDrawable::~JoustingDrawable()
{
    clearSprite(sprite);
}

// Only the still picture is made here. The animations come with the first updateAnimation call
// after the node exists, for example from onEnterState.
CCNode* JoustingDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite, 1);
    return n;
}

void JoustingDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void JoustingDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    // An inactive field gets no new animations, but those already on the node are left as they
    // are; the headquarters removes its own instead.
    if (!n || inactive(this)) {
        return;
    }
    for (int i = 0; i < kAnimationCount; ++i) {
        if (!n->getChildByTag(kFirstAnimationTag + i)) {
            const std::string name = kJoustingAnimations[i].name;
            // The first row starts on "ani_jousting_01.0.png" and then runs the frames of
            // "ani_jousting_01" at 0.15 s each.
            CCSprite* a = drawables::runningSprite(name + ".0.png", name, kJoustingAnimations[i].frameDelay, this);
            a->setAnchorPoint(CCPoint(0.5f, 0));
            // At z 200 the animations lie over the still picture, which has z 1.
            n->addChild(a, 200, kFirstAnimationTag + i);
        }
    }
}

// ---- installation ----

void installHeadquartersDrawables()
{
    using game::drawables::IDrawable;
    using game::map::MapObject;
    // Each maker returns null for an object that is no building. Otherwise the drawable is handed
    // out autoreleased, so the receiver has to retain it to keep it.
    game::drawables::setDrawableMaker("headquarters", [](MapObject* object) -> IDrawable* {
        // A diamond and a rectangle together form the shape. It is static because the drawables
        // get only its address: it is built on the first call and shared by each headquarters made
        // later.
        static game::drawables::CompoundShape shape(new DiamondShape(0, 20, 165, 170),
                                                    new RectangleShape(0, 30, 135, 75));
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        HeadquartersDrawable* d = new HeadquartersDrawable(b);
        d->autorelease();
        d->setSelectionShape(&shape);
        return d;
    });
    game::drawables::setDrawableMaker("headquarters_place", [](MapObject* object) -> IDrawable* {
        // This shape has no extent: its width and height are both 0, unlike those of the other two
        // makers.
        static DiamondShape shape(0, 0, 0, 0);
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        HeadquartersPlaceDrawable* d = new HeadquartersPlaceDrawable(b);
        d->autorelease();
        d->setSelectionShape(&shape);
        return d;
    });
    game::drawables::setDrawableMaker("jousting", [](MapObject* object) -> IDrawable* {
        static DiamondShape shape(0, 20, 140, 110);
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        JoustingDrawable* d = new JoustingDrawable(b);
        d->autorelease();
        d->setSelectionShape(&shape);
        return d;
    });
}

}  // namespace kelmora
