/*
 * Draws the church as one sprite with a bell laid over it, and swaps between a still bell and a
 * ringing one. The still bell comes with the node and stays a child of the church sprite: ringing
 * hides it and adds an animated bell, stopping removes that one and shows the still one again.
 * Both bells are looked up by tag rather than kept as pointers, so repeated calls find what is
 * already there. A ringing ends by calling stopBellAnimation itself.
 */
#include "kelmora/drawables/churchdrawable.h"

#include "CCActionInterval.h"
#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "kelmora/drawables/drawable_helpers.h"
#include "zkaudio/play_sound_action.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;
using game::map::Building;

namespace kelmora {

ChurchDrawable::ChurchDrawable(Building* building) : BuildingDrawable(building), sprite(nullptr)
{
}

ChurchDrawable* ChurchDrawable::create(Building* building)
{
    ChurchDrawable* d = new ChurchDrawable(building);
    d->autorelease();
    d->setSelectionShape(shape());
    return d;
}

game::drawables::SelectionShape* ChurchDrawable::shape()
{
    static game::drawables::RectangleShape church(0, 15, 75, 90);
    return &church;
}

CCNode* ChurchDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    updateAnimation();
    return n;
}

void ChurchDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void ChurchDrawable::updateAnimation()
{
    // A call before the node exists finds no sprite and does nothing; createNode calls this again
    // once the sprite is there.
    if (!sprite || sprite->getChildByTag(kStillBellTag)) {
        return;
    }
    CCSprite* bell = drawables::frameSprite("ani_church_00.2.png");
    bell->setAnchorPoint(CCPoint(0, 0));
    sprite->addChild(bell, 200, kStillBellTag);
}

void ChurchDrawable::startBellAnimation()
{
    ChurchBells::startBellAnimation();
    if (!sprite || sprite->getChildByTag(kAnimatedBellTag)) {
        return;
    }
    CCSprite* bell = drawables::animatedSprite("ani_church_00", 0, 1);
    bell->setAnchorPoint(CCPoint(0, 0));
    sprite->addChild(bell, 2, kAnimatedBellTag);
    // The still bell is drawn at 200 and the animated one at 2, so it must be hidden or it would
    // cover the movement.
    if (CCNode* still = sprite->getChildByTag(kStillBellTag)) {
        still->setIsVisible(false);
    }
}

void ChurchDrawable::stopBellAnimation()
{
    ChurchBells::stopBellAnimation();
    if (!sprite) {
        return;
    }
    if (sprite->getChildByTag(kAnimatedBellTag)) {
        sprite->removeChildByTag(kAnimatedBellTag, true);
    }
    if (CCNode* still = sprite->getChildByTag(kStillBellTag)) {
        still->setIsVisible(true);
    }
}

void ChurchDrawable::ringBells(std::vector<BellStroke> const& strokes)
{
    ChurchBells::ringBells(strokes);
    // Two strokes give five steps: sound, pause, sound, pause, stop. An empty list leaves just the
    // stop.
    std::vector<CCFiniteTimeAction*> steps;
    for (BellStroke const& stroke : strokes) {
        steps.push_back(zkutil::PlaySoundAction::actionWithSound(Church::kBellPool, stroke.sound, 1.0f));
        steps.push_back(CCDelayTime::actionWithDuration(stroke.pause));
    }
    steps.push_back(zkutil::CCCallFuncT<ChurchDrawable>::actionWithTarget(this, &ChurchDrawable::stopBellAnimation));
    getRootNode()->runAction(CCSequence::actionsWithArray(steps));
}

void installChurchDrawable()
{
    game::drawables::setDrawableMaker("church", [](game::map::MapObject* object) -> game::drawables::IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        return b ? ChurchDrawable::create(b) : nullptr;
    });
}

}  // namespace kelmora
