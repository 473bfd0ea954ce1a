/*
 * Draws the fisher hut as an animated lodge with parts that follow the building's state.
 * createNode builds the lodge and its work animation, then calls updateAnimation, which the state
 * and worker hooks call again: it replaces the stilts, renews the theme overlays and sets the
 * smoke. The fisherman is handled apart from that, by visitor changes alone, and is found again by
 * his tag. Each hook runs the base class's version first.
 */
#include "kelmora/drawables/fisherhutdrawable.h"

#include "CCSprite.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"

using namespace cocos2d;
using game::drawables::AbstractBuildingDrawable;
using game::drawables::animatedSpriteOf;
using game::drawables::spriteOfFrame;
using game::map::Building;

FisherHutDrawable::FisherHutDrawable(Building* building)
    : AbstractBuildingDrawable(building), sprite(nullptr), stiltsSprite(nullptr), workSprite(nullptr),
      visitorSprite(nullptr)
{
}

FisherHutDrawable* FisherHutDrawable::create(Building* building)
{
    FisherHutDrawable* d = new FisherHutDrawable(building);
    d->autorelease();
    return d;
}

// The patterns come in mirrored pairs: 5 is 1 read backwards, and the default is 3 read backwards.
// The result becomes part of a frame name, so a changed letter needs matching art.
std::string FisherHutDrawable::stiltsPattern(int d)
{
    switch (d) {
    case 1: return "wwwwwwggg";
    case 3: return "wwgwwgwwg";
    case 5: return "gggwwwwww";
    default: return "gwwgwwgww";
    }
}

std::string FisherHutDrawable::fishingAnimation(int d)
{
    return d == 3 || d == 5 ? "ani_fishing_lodge_l_00" : "ani_fishing_lodge_r_00";
}

int FisherHutDrawable::direction() const
{
    // Without a building the answer is 7, which takes the default stilts and the "r" fishing
    // animation.
    return getBuilding() ? static_cast<int>(getBuilding()->getDirection()) : 7;
}

CCNode* FisherHutDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = animatedSpriteOf(getBuilding()->getObjectTypeId() + "_00", 0.05f, 1);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    // These stilts only hold the place: the updateAnimation call below swaps them for the ones of
    // the real direction.
    stiltsSprite = spriteOfFrame("stilts_fishing_lodge_gwwgwwgww.png");
    stiltsSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(stiltsSprite, -1);
    // If the tag is already taken, workSprite stays null, which is why updateAnimation tests it.
    if (!sprite->getChildByTag(kLodgeTag)) {
        workSprite = animatedSpriteOf("ani_fishing_lodge_00", 0.2f, 1);
        workSprite->setAnchorPoint(CCPoint(0, 0));
        sprite->addChild(workSprite, 200, kLodgeTag);
    }
    updateAnimation();
    return n;
}

void FisherHutDrawable::updateAnimation()
{
    Building* b = getBuilding();
    if (!sprite || !b) {
        return;
    }
    // Removal may free the old sprite, so the pointer gets its new sprite at once.
    if (stiltsSprite) {
        stiltsSprite->removeFromParentAndCleanup(true);
    }
    stiltsSprite = spriteOfFrame("stilts_fishing_lodge_" + stiltsPattern(direction()) + ".png");
    // As a child of the lodge, the stilts are placed from its lower left corner, hence anchor (0,
    // 0) and not the bottom middle used under the node. The negative z draws them behind the
    // lodge.
    stiltsSprite->setAnchorPoint(CCPoint(0, 0));
    sprite->addChild(stiltsSprite, -1);
    // The snow's frame name contains the stilts pattern, so the overlays are taken off and made
    // anew together with the stilts.
    if (b->getMap() && b->getMap()->getGame()) {
        removeThemeOverlays();
        updateThemeOverlays(b->getMap()->getGame()->getTheme());
    }
    if (b->getState() == game::map::BuildingState_Inactive) {
        sprite->stopAllActions();
        if (workSprite) {
            workSprite->stopAllActions();
        }
        // Leaving here means that an inactive hut has its smoke neither added nor removed.
        return;
    }
    if (b->getWorkers().empty()) {
        removeSmoke(sprite);
    } else {
        const CCSize size = sprite->getContentSize();
        // The position scales with the lodge picture: at 200 x 150 the smoke rises from (120,
        // 138).
        addSmoke(0.6f * size.width, 0.92f * size.height, sprite, 0.55f);
    }
}

void FisherHutDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    AbstractBuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void FisherHutDrawable::onAssignUnit()
{
    AbstractBuildingDrawable::onAssignUnit();
    updateAnimation();
}

void FisherHutDrawable::onRemoveUnit()
{
    AbstractBuildingDrawable::onRemoveUnit();
    updateAnimation();
}

void FisherHutDrawable::onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                                              game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    CCNode* parent = getExistingNode();
    if (!parent || slot->getClass()->getName() != "fishing") {
        return;
    }
    if (state == game::map::VisitorSlot_Working) {
        // A repeated working state must not add a second fisherman.
        if (parent->getChildByTag(kFishingTag)) {
            return;
        }
        const std::string name = fishingAnimation(direction());
        // The sprite starts on the animation's first frame: direction 5 gives
        // "ani_fishing_lodge_l_00.0.png".
        visitorSprite = spriteOfFrame(name + ".0.png");
        visitorSprite->setAnchorPoint(CCPoint(0.5f, 0));
        visitorSprite->setPosition(CCPoint(0, 0));
        runAnimation(name, visitorSprite, this, 0.05f, 1);
        parent->addChild(visitorSprite, getDecayZOffset() + 50, kFishingTag);
    } else if (parent->getChildByTag(kFishingTag)) {
        parent->removeChildByTag(kFishingTag, true);
        // The removed sprite may be gone by now, so the pointer must not keep its address.
        visitorSprite = nullptr;
    }
}

std::vector<std::pair<CCNode*, int>> FisherHutDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays = AbstractBuildingDrawable::createThemeOverlays(theme);
    if (getBuilding() && theme && theme == game::Theme::find("winter")) {
        CCSprite* snow = animatedSpriteOf("stilts_fishing_lodge_snow_" + stiltsPattern(direction()), 0.05f, 1);
        snow->setPosition(CCPoint(0, 0));
        snow->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(snow, getDecayZOffset() + 15);
    }
    return overlays;
}
