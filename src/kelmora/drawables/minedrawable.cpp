/*
 * Draws an ore vein and the mine standing on one as cocos2d nodes holding several sprites.
 * createNode makes an empty node and createSprites fills it; after that the mine's state, worker
 * and visitor callbacks end in updateAnimation, which brings mirroring, animation and overlays in
 * line with the building. The sprite members are plain pointers into the node's tree, and null
 * means there is no such sprite. A theme switch relies on this: onThemeDropped takes the themed
 * sprites out and nulls them, and onThemeChanged then builds new ones on the same node.
 */
#include "kelmora/drawables/minedrawable.h"

#include "CCSprite.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"
#include "kelmora/catalogue.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;
using game::drawables::AbstractBuildingDrawable;
using game::drawables::animatedSpriteOf;
using game::drawables::BuildingDrawable;
using game::drawables::spriteOfFrame;
using game::map::Building;
using game::map::ResourceSlot;

namespace {

const float kDelay = 0.05f;

bool facesLeft(Building const* b)
{
    // A null building counts as not facing left, so side() then gives "_r".
    return b && b->getDirection() == game::map::northeast;
}

bool isWinter(game::Theme const* theme)
{
    // Themes are compared by address. The null test comes first, so having no theme never counts
    // as winter, whatever find returns.
    return theme && theme == game::Theme::find("winter");
}

void dropSprite(CCNode* node)
{
    if (node) {
        // Cleanup also stops the node's actions. The parent's reference goes with it, so the
        // callers null their pointers afterwards.
        node->removeFromParentAndCleanup(true);
    }
}

}  // namespace

// ---- ore vein ----

OreVeinDrawable::OreVeinDrawable(Building* building)
    : BuildingDrawable(building), oresprite(nullptr), animation(nullptr)
{
}

OreVeinDrawable* OreVeinDrawable::create(Building* building)
{
    OreVeinDrawable* d = new OreVeinDrawable(building);
    d->autorelease();
    return d;
}

CCNode* OreVeinDrawable::createNode()
{
    CCNode* n = CCNode::node();
    createSprites(n);
    return n;
}

void OreVeinDrawable::createSprites(CCNode* node)
{
    // Both pointers must be null here: filling the node twice would leave the first pair on it
    // with nothing pointing to them.
    CCAssert(oresprite == nullptr, "oresprite == NULL");
    CCAssert(animation == nullptr, "animation == NULL");
    if (!node || !getBuilding()) {
        return;
    }
    oresprite = animatedSpriteOf(getBuilding()->getObjectTypeId(), kDelay, 1);
    oresprite->setAnchorPoint(CCPoint(0.5f, 0));
    animation = animatedSpriteOf("ani_metal_veins_00", kDelay, 1);
    animation->setAnchorPoint(CCPoint(0.5f, 0));
    node->addChild(oresprite);
    node->addChild(animation);
    updateAnimation();
}

void OreVeinDrawable::updateAnimation()
{
    const bool mirrored = getBuilding() && !facesLeft(getBuilding());
    if (oresprite) {
        oresprite->setFlipX(mirrored);
    }
    // animation is held as a CCNode, but flipping needs a CCSprite. The cast of a null pointer
    // gives null, so this also covers the time between two themes.
    if (CCSprite* glitter = dynamic_cast<CCSprite*>(animation)) {
        glitter->setFlipX(mirrored);
    }
}

void OreVeinDrawable::onThemeDropped(game::Theme const* theme)
{
    dropSprite(oresprite);
    dropSprite(animation);
    oresprite = nullptr;
    animation = nullptr;
}

void OreVeinDrawable::onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme)
{
    // A node made later makes its sprites itself.
    if (getExistingNode() && !oresprite) {
        createSprites(getExistingNode());
    }
}

// Null takes the icon away; a class other than the mine returns false and leaves the icons as they
// are. For the mine the first self-growing slot decides: it shows its resource's icon, or ends the
// search with false if it has no resource.
bool OreVeinDrawable::enableHighlightForPlacement(game::map::BuildingClass const* buildingClass)
{
    if (!buildingClass) {
        removeIcon(kIconPlacement);
        return false;
    }
    if (buildingClass != &kelmora::buildings::mine || !getBuilding()) {
        return false;
    }
    for (ResourceSlot* slot : getBuilding()->getResourceSlots()) {
        if (!(slot->getClass()->getType() & game::map::ResourceSlot_SelfGrowing)) {
            continue;
        }
        game::eco::Resource const* resource = slot->getClass()->getResource();
        if (!resource) {
            return false;
        }
        CCSprite* icon = spriteOfFrame(resource->getIconFrameName());
        CCSprite* arrow = spriteOfFrame("but_play.png");
        arrow->setRotation(90);
        arrow->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Child positions count from the icon's lower left corner, so this is the middle of its
        // bottom edge: an icon 40 wide puts the arrow at (20, 0). The z of -1 draws it behind the
        // icon.
        arrow->setPosition(CCPoint(icon->getContentSize().width * 0.5f, 0));
        icon->addChild(arrow, -1);
        addIcon(kIconPlacement, icon, false, true);
        return true;
    }
    return false;
}

// ---- mine ----

MineDrawable::MineDrawable(Building* building)
    : AbstractBuildingDrawable(building), sprite(nullptr), oresprite(nullptr), animation(nullptr), minerSprite(nullptr)
{
}

MineDrawable* MineDrawable::create(Building* building)
{
    MineDrawable* d = new MineDrawable(building);
    d->autorelease();
    return d;
}

std::string MineDrawable::side() const
{
    return facesLeft(getBuilding()) ? "_l" : "_r";
}

CCNode* MineDrawable::createNode()
{
    CCNode* n = CCNode::node();
    createSprites(n);
    return n;
}

// The layers from back to front are the vein at 1, its glitter at 2, the building at 10 and the
// miner at 200. For an inactive mine only the building is added.
void MineDrawable::createSprites(CCNode* node)
{
    CCAssert(oresprite == nullptr, "oresprite == NULL");
    CCAssert(animation == nullptr, "animation == NULL");
    CCAssert(sprite == nullptr, "sprite == NULL");
    Building* b = getBuilding();
    if (!node || !b) {
        return;
    }
    const bool off = b->getState() == game::map::BuildingState_Inactive;
    for (ResourceSlot* slot : b->getResourceSlots()) {
        game::eco::Resource const* resource = slot->getClass()->getResource();
        // Slots that do not grow by themselves, have no resource or hold stone are passed over.
        // The first one left ends the loop, so there is at most one vein.
        if (!(slot->getClass()->getType() & game::map::ResourceSlot_SelfGrowing) || !resource ||
            resource->getName() == "stone") {
            continue;
        }
        if (!off) {
            oresprite = animatedSpriteOf(resource->getName() + "_vein_00", kDelay, 1);
            oresprite->setAnchorPoint(CCPoint(0.5f, 0));
            animation = animatedSpriteOf("ani_metal_veins_00", kDelay, 1);
            animation->setAnchorPoint(CCPoint(0.5f, 0));
            node->addChild(oresprite, 1);
            node->addChild(animation, 2);
        }
        break;
    }
    // onThemeDropped keeps the miner, so after a theme switch he can still be on the node and must
    // not be added again.
    if (!minerSprite && !off) {
        minerSprite = spriteOfFrame("ani_mine_r_01.29.png");
        minerSprite->setAnchorPoint(CCPoint(0.5f, 0));
        node->addChild(minerSprite, 200);
    }
    sprite = animatedSpriteOf(b->getObjectTypeId() + side() + "_00", kDelay, 1);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    node->addChild(sprite, 10);
    updateAnimation();
}

void MineDrawable::updateAnimation()
{
    Building* b = getBuilding();
    if (!b) {
        return;
    }
    if (oresprite) {
        oresprite->setFlipX(!facesLeft(b));
        if (CCSprite* glitter = dynamic_cast<CCSprite*>(animation)) {
            glitter->setFlipX(!facesLeft(b));
        }
    }
    // Type id "x" facing right with one worker gives "x_r_01", and without workers "x_r_00".
    const std::string name = b->getObjectTypeId() + side() + "_0" + (b->getWorkers().empty() ? "0" : "1");
    if (b->getMap() && b->getMap()->getGame()) {
        removeThemeOverlays();
        updateThemeOverlays(b->getMap()->getGame()->getTheme());
    }
    // Restarting the same frames on each callback would make them jump back to the start, so only
    // a changed name does it. That is why onThemeChanged clears currentAnimation: the new sprite
    // needs its action even if the name stays the same.
    if (sprite && name != currentAnimation) {
        currentAnimation = name;
        sprite->stopAllActions();
        if (CCAction* action = zkutil::loadAnimationAction(name, kDelay, 1)) {
            runAnimationAction(action, sprite, this);
        }
    }
}

void MineDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    AbstractBuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void MineDrawable::onAssignUnit()
{
    AbstractBuildingDrawable::onAssignUnit();
    updateAnimation();
}

void MineDrawable::onRemoveUnit()
{
    AbstractBuildingDrawable::onRemoveUnit();
    updateAnimation();
}

void MineDrawable::onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                                         game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    if (slot->getClass()->getName() == "miner" && minerSprite) {
        if (state == game::map::VisitorSlot_Working) {
            minerSprite->setIsVisible(true);
            const std::string name = facesLeft(getBuilding()) ? "ani_mine_l_00" : "ani_mine_r_00";
            if (CCAction* action = zkutil::loadAnimationAction(name, 0.5f, 0)) {
                runAnimationAction(action, minerSprite, this);
            }
        } else {
            // The miner is hidden but not removed, so the next working visitor can use the same
            // sprite.
            minerSprite->stopAllActions();
            minerSprite->removeAllChildrenWithCleanup(true);
            minerSprite->setIsVisible(false);
        }
    }
    updateAnimation();
}

CCNode* MineDrawable::createDecayNode(int level)
{
    if (!getBuilding()) {
        return nullptr;
    }
    // The picture numbers run against the levels: 2 uses "_decay_00" and 0 uses "_decay_01". Other
    // levels have no picture and return null.
    if (level == 2) {
        return animatedSpriteOf(getBuilding()->getObjectTypeId() + side() + "_decay_00", kDelay, 1);
    }
    if (level == 0) {
        return animatedSpriteOf(getBuilding()->getObjectTypeId() + side() + "_decay_01", kDelay, 1);
    }
    return nullptr;
}

std::vector<std::pair<CCNode*, int>> MineDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    if (getBuilding() && isWinter(theme)) {
        CCSprite* snow = animatedSpriteOf(getBuilding()->getObjectTypeId() + side() + "_snow", kDelay, 1);
        snow->setPosition(CCPoint(0, 0));
        snow->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(snow, getDecayZOffset() + 15);
    }
    return overlays;
}

void MineDrawable::onThemeDropped(game::Theme const* theme)
{
    AbstractBuildingDrawable::onThemeDropped(theme);
    dropSprite(oresprite);
    dropSprite(animation);
    dropSprite(sprite);
    // createSprites asserts that these are null, and updateAnimation skips a null sprite if it
    // runs before the new theme is in.
    oresprite = nullptr;
    animation = nullptr;
    sprite = nullptr;
}

void MineDrawable::onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme)
{
    AbstractBuildingDrawable::onThemeChanged(oldTheme, newTheme);
    currentAnimation.clear();
    if (getExistingNode() && !sprite) {
        createSprites(getExistingNode());
    }
}
