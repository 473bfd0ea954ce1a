/*
 * Shows a residence's tax coin while its tax slot holds at least one coin, and draws the town
 * house with smoke, decay and snow. Stock changes come in through onResourceAmountChanged, which
 * looks at the slot's stock and adds or takes the icon; a newly created node sends the present
 * amount down the same path. In the town house, node creation, state changes and stock changes all
 * end in updateAnimation, which hangs the smoke on the sprite and does nothing until that sprite
 * exists.
 */
#include "kelmora/drawables/residencedrawable.h"

#include <vector>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCSprite.h"
#include "game/eco/stock.h"
#include "game/map/resourceslot.h"
#include "game/theme.h"
#include "kelmora/catalogue.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;
using game::drawables::AbstractBuildingDrawable;
using game::drawables::BuildingDrawable;
using game::map::Building;
using game::map::ResourceSlot;

namespace kelmora {

const char* const AbstractResidenceDrawable::kIconTax = "Tax";

namespace {

ResourceSlot* taxSlotOf(Building* b)
{
    return b ? b->getResourceSlot(&resources::coins, game::map::ResourceSlot_TaxesReady) : nullptr;
}

// Both the resource and the type must fit. The type is tested as a bit mask, so a slot carrying
// further flags still counts. The slot must not be null.
bool isTaxSlot(ResourceSlot const* slot)
{
    game::eco::Resource const* r = slot->getClass()->getResource();
    return r && *r == resources::coins && (slot->getClass()->getType() & game::map::ResourceSlot_TaxesReady);
}

}  // namespace

AbstractResidenceDrawable::AbstractResidenceDrawable(Building* building) : AbstractBuildingDrawable(building)
{
}

void AbstractResidenceDrawable::onNodeCreated(CCNode* newNode)
{
    AbstractBuildingDrawable::onNodeCreated(newNode);
    // Old and new amount are the same because the handler decides by the stock itself. The call is
    // virtual, so a subclass's override runs here too.
    if (ResourceSlot* slot = taxSlotOf(getBuilding())) {
        const float amount = slot->getStock()->getAmount();
        onResourceAmountChanged(slot, amount, amount);
    }
}

void AbstractResidenceDrawable::onResourceAmountChanged(ResourceSlot const* slot, float oldAmount, float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    if (!isTaxSlot(slot)) {
        return;
    }
    // The stock decides, not newAmount. The limit is one whole coin: 0.9 shows nothing, 1.0 shows
    // the icon.
    const float amount = slot->getStock()->getAmount();
    if (amount >= 1.0f) {
        // Going from 1 to 5 coins must not add a second icon or restart the spin.
        if (hasIcon(kIconTax)) {
            return;
        }
        CCSprite* coin = game::drawables::spriteOfFrame("coin_tax.0.png");
        coin->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Only a CCAnimate can be copied and chained below. With any other result the coin still
        // bobs, but does not spin.
        CCAnimate* spin = dynamic_cast<CCAnimate*>(zkutil::loadAnimationAction("coin_tax", 0.05f, 0));
        if (spin) {
            // Four passes, then the coin rests on the last frame.
            auto again = [spin] { return static_cast<CCFiniteTimeAction*>(spin->copy()->autorelease()); };
            // An action keeps its own progress, so each further pass is a separate copy. The
            // closing nullptr ends the argument list.
            coin->runAction(CCSequence::actions(spin, again(), again(), again(), nullptr));
        }
        // Runs beside the spin: 8 up and 8 down in 1.2 s. The two moves cancel out, so the endless
        // repeat does not drift.
        coin->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
            CCEaseSineInOut::actionWithAction(CCMoveBy::actionWithDuration(0.6f, CCPoint(0, 8))),
            CCEaseSineInOut::actionWithAction(CCMoveBy::actionWithDuration(0.6f, CCPoint(0, -8))))));
        addIcon(kIconTax, coin, false, false);
        return;
    }
    // Below one coin. A null icon means none was showing, so there is nothing to play.
    if (CCNode* coin = takeIcon(kIconTax)) {
        // The endless bob would otherwise go on under the collected animation, and a spin still
        // running would fight it over the frame.
        coin->stopAllActions();
        std::vector<CCSpriteFrame*> frames;
        zkutil::loadAnimationFrames("coin_collected", frames);
        // Without frames there is no sequence to take the coin away at its end, so it is removed
        // at once.
        if (frames.empty()) {
            coin->removeFromParentAndCleanup(true);
            return;
        }
        // In a sequence the removal waits for the last frame; false keeps that frame instead of
        // going back to the coin's earlier one.
        coin->runAction(
            CCSequence::actionOneTwo(CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, 0.1f), false),
                                     zkutil::CCActionSuicide<CCNode>::action()));
    }
}

void AbstractResidenceDrawable::onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                                                      game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
}

}  // namespace kelmora

// ---- town house ----

ResidenceDrawable::ResidenceDrawable(Building* building) : AbstractResidenceDrawable(building), sprite(nullptr)
{
}

ResidenceDrawable* ResidenceDrawable::create(Building* building)
{
    ResidenceDrawable* d = new ResidenceDrawable(building);
    // The caller must retain the drawable to keep it beyond the current autorelease pool.
    d->autorelease();
    return d;
}

CCNode* ResidenceDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = game::drawables::spriteOfFrame(getBuilding()->getObjectTypeId() + ".0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    // Must come after sprite is set, since updateAnimation returns early without it.
    updateAnimation();
    return n;
}

void ResidenceDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    AbstractResidenceDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void ResidenceDrawable::onResourceAmountChanged(ResourceSlot const* slot, float oldAmount, float newAmount)
{
    AbstractResidenceDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

void ResidenceDrawable::updateAnimation()
{
    if (!sprite || !getBuilding() || getBuilding()->getState() == game::map::BuildingState_Inactive) {
        return;
    }
    // The place scales with the image: one of 200 by 150 smokes at (78, 150), on its top edge.
    const CCSize size = sprite->getContentSize();
    addSmoke(0.39f * size.width, 1.0f * size.height, sprite);
}

// The numbering runs backwards: level 2 takes "_00" and level 0 takes "_01". Other levels, such as
// 1, have no node.
CCNode* ResidenceDrawable::createDecayNode(int level)
{
    if (level == 2) {
        return game::drawables::animatedSpriteOf("building_residence_00_decay_00", 0.05f, 1);
    }
    if (level == 0) {
        return game::drawables::animatedSpriteOf("building_residence_00_decay_01", 0.05f, 1);
    }
    return nullptr;
}

std::vector<std::pair<CCNode*, int>> ResidenceDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    // A drawable that lost its building has nothing to cover.
    if (getBuilding() && theme && theme == game::Theme::find("winter")) {
        // The null test on theme comes before the comparison, so a null theme cannot match a
        // failed lookup of "winter". The offset of 15 puts the snow above the decay's z.
        CCSprite* snow = game::drawables::animatedSpriteOf("building_residence_00_snow", 0.05f, 1);
        snow->setPosition(CCPoint(0, 0));
        snow->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(snow, getDecayZOffset() + 15);
    }
    return overlays;
}
