/*
 * Draws the rubble of a ruin with a pop-up of what it holds, and a ruined mine whose animation
 * depends on the building's direction. The ruin does its work once, in createNode. The mine
 * remembers the name of its current animation, and updateAnimation compares it with the name for
 * the present direction, restarting only on a difference. The makers registered at the end build
 * both drawables and hand each its selection shape.
 */
#include "kelmora/drawables/ruindrawables.h"

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/theme.h"
#include "kelmora/drawables/drawable_helpers.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::map::Building;

namespace kelmora {

namespace {

const float kFrameDelay = 0.05f;

// The last slot whose stockyard is not empty.
game::map::ResourceSlot const* lastFilledSlot(Building const* b)
{
    game::map::ResourceSlot const* found = nullptr;
    // The loop does not stop at the first hit, so later slots win: fill ratios 0.5, 0 and 0.2 give
    // the third slot. Slots without a stock or stockyard are passed over.
    for (game::map::ResourceSlot const* slot : b->getResourceSlots()) {
        game::eco::Stockyard const* yard = slot->getStock() ? slot->getStock()->getStockyard() : nullptr;
        if (yard && yard->getFillRatio() > 0) {
            found = slot;
        }
    }
    return found;
}

}  // namespace

// ---- ruin ----

RuinDrawable::RuinDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr), popUp(nullptr)
{
}

game::drawables::SelectionShape* RuinDrawable::shape()
{
    // One static shape serves all ruins, so a caller must neither delete it nor adapt it to a
    // single building.
    static game::drawables::RectangleShape ruin(0, 20, 25, 20);
    return &ruin;
}

CCNode* RuinDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + ".0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    updateAnimation();
    // Ruins are made with output slots and go when empty; one without anything to show
    // shows the rubble alone.
    game::map::ResourceSlot const* slot = getBuilding() ? lastFilledSlot(getBuilding()) : nullptr;
    // The slot found must also be an output and name a resource, since the icon is taken from that
    // resource. Otherwise popUp stays unset and the node is still complete.
    if (!slot || !(slot->getClass()->getType() & game::map::ResourceSlot_Output) || !slot->getClass()->getResource()) {
        CCLog("ruin: no output slot holding anything");
        return n;
    }
    popUp = drawables::frameSprite(slot->getClass()->getResource()->getIconFrameName());
    popUp->setAnchorPoint(CCPoint(0.5f, 0));
    // The icon becomes a child of the sprite, so it is placed from the image's lower left corner:
    // half of a width of 120 gives x 60, the middle.
    popUp->setPosition(CCPoint(sprite->getContentSize().width / 2, getIconPosition().y));
    // Keeps the icon unseen during the first delay.
    popUp->setScale(0);
    // The random part lets ruins made together pop up at different moments; a draw of 0.5 gives
    // 0.45 s.
    const float delay = 0.2f + 0.5f * zkutil::viewRand.nextFloat();
    // The content size ignores the scale, so the zero scale above does not make the height zero.
    const float height = popUp->getContentSize().height;
    // With a delay of 0.45 s the icon is full size at 1.45 s, starts to rise at 1.95 s and is gone
    // at 2.7 s. The elastic ease swings past full size before it settles. At the end the icon is
    // transparent but still a child of the sprite, so the popUp pointer holds as long as the
    // sprite does.
    popUp->runAction(CCSequence::actions(CCDelayTime::actionWithDuration(delay),
                                         CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(1.0f, 1.0f)),
                                         CCDelayTime::actionWithDuration(0.5f),
                                         CCSpawn::actionOneTwo(CCMoveBy::actionWithDuration(0.75f, CCPoint(0, height)),
                                                               CCFadeOut::actionWithDuration(0.75f)),
                                         nullptr));
    sprite->addChild(popUp);
    return n;
}

void RuinDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
}

// ---- ruined mine ----

RuinMineDrawable::RuinMineDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr)
{
}

game::drawables::SelectionShape* RuinMineDrawable::shape()
{
    static game::drawables::RectangleShape ruinMine(0, 20, 55, 45);
    return &ruinMine;
}

bool RuinMineDrawable::facesLeft() const
{
    // Without a building the mine counts as facing right.
    return getBuilding() && static_cast<int>(getBuilding()->getDirection()) == 7;
}

std::string RuinMineDrawable::currentAnimationName() const
{
    // A type id of "ruin_mine" with direction 7 gives "ruin_mine_l_00".
    return typeIdOf(this) + (facesLeft() ? "_l_0" : "_r_0") + "0";
}

CCNode* RuinMineDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::animatedSprite(currentAnimationName(), kFrameDelay, 1);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    // The sprite already plays the right animation; this call only records its name.
    updateAnimation();
    return n;
}

void RuinMineDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
}

void RuinMineDrawable::updateAnimation()
{
    if (!sprite || !getBuilding()) {
        return;
    }
    const std::string name = currentAnimationName();
    // Directions on the same side share a name: a turn from 3 to 5 stays "_r_00" and the animation
    // runs on undisturbed.
    if (name == animationName) {
        return;
    }
    // An empty name marks the call from createNode, where a restart would be needless. It must be
    // read before the name is overwritten.
    const bool first = animationName.empty();
    animationName = name;
    if (first) {
        return;
    }
    // The old action stops even if the new animation does not exist; the sprite then rests on its
    // current frame until the side changes again.
    sprite->stopAllActions();
    if (drawables::hasAnimation(name)) {
        if (CCAction* action = zkutil::loadAnimationAction(name, kFrameDelay, 1)) {
            sprite->runAction(action);
        }
    }
}

std::vector<std::pair<CCNode*, int>> RuinMineDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    if (!theme || theme->getId() != "winter" || !getBuilding()) {
        return overlays;
    }
    const std::string name = getBuilding()->getClass()->getTypeId() + (facesLeft() ? "_l_snow" : "_r_snow");
    // Snow is optional: without an animation for this side the mine simply has no overlay.
    if (!drawables::hasAnimation(name)) {
        return overlays;
    }
    CCSprite* snow = zkutil::loadAnimatedSprite(name, kFrameDelay, 1);
    snow->setPosition(CCPoint(0, 0));
    snow->setAnchorPoint(CCPoint(0.5f, 0));
    overlays.emplace_back(snow, getDecayZOffset() + 15);
    return overlays;
}

// ---- installation ----

void installRuinDrawables()
{
    using game::drawables::IDrawable;
    // Objects that are not buildings get no drawable. The shape is set here from outside because
    // the class does not override getSelectionShape; the mine's maker does the same.
    game::drawables::setDrawableMaker("ruin", [](game::map::MapObject* object) -> IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        RuinDrawable* d = new RuinDrawable(b);
        d->autorelease();
        d->setSelectionShape(RuinDrawable::shape());
        return d;
    });
    game::drawables::setDrawableMaker("ruin_mine", [](game::map::MapObject* object) -> IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        RuinMineDrawable* d = new RuinMineDrawable(b);
        d->autorelease();
        d->setSelectionShape(RuinMineDrawable::shape());
        return d;
    });
}

}  // namespace kelmora
