/*
 * Draws the sheepwalk as a still base image with animated parts around it, taken from one table
 * and attached to the node by tag. updateAnimation fills in the parts that are absent, while a
 * working visitor at slot "sheep1" swaps one idle sheep for its shearing twin and has its own unit
 * hidden. Any other visitor state undoes the swap. No field records which sheep is being shorn:
 * the tags present on the node are the only record, so tags and table order have to stay matched.
 */
#include "kelmora/drawables/sheepwalkdrawable.h"

#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "game/map/unit.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"
#include "kelmora/drawables/drawable_helpers.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::map::Building;

namespace kelmora {

namespace {

struct Part {
    int tag;
    int z;
    const char* firstFrame;
    const char* animation;
    float frameDelay;
};

// Callers pick a part by its row, and each tag is 100 plus the row, so a row put in between would
// shift both. Rows 5 to 7 are the shearing twins of rows 0 to 2 and share their z (107, 106, 109),
// which keeps the drawing order through a swap. Rows 3 and 4 have no twin.
const Part kParts[8] = {
    {100, 107, "ani_sheepwalk_00.0.png", "ani_sheepwalk_00", 0.05f},
    {101, 106, "ani_sheepwalk_01.00.png", "ani_sheepwalk_01", 0.05f},
    {102, 109, "ani_sheepwalk_02.00.png", "ani_sheepwalk_02", 0.05f},
    {103, 108, "ani_sheepwalk_03.00.png", "ani_sheepwalk_03", 0.05f},
    {104, 110, "building_sheepwalk_01.0.png", "building_sheepwalk_01", 0.05f},
    {105, 107, "ani_sheepwalk_10.00.png", "ani_sheepwalk_10", 0.1f},
    {106, 106, "ani_sheepwalk_11.00.png", "ani_sheepwalk_11", 0.1f},
    {107, 109, "ani_sheepwalk_12.00.png", "ani_sheepwalk_12", 0.1f},
};

const float kSnowDelay = 0.05f;

}  // namespace

SheepwalkDrawable::SheepwalkDrawable(Building* building) : WorkingBase(building), sprite(nullptr)
{
}

SheepwalkDrawable::~SheepwalkDrawable()
{
    // The sprite is a plain pointer without a reference of its own, so its node must still be
    // alive here.
    if (sprite) {
        sprite->stopAllActions();
        sprite->removeAllChildrenWithCleanup(true);
    }
}

game::drawables::SelectionShape* SheepwalkDrawable::getSelectionShape() const
{
    static game::drawables::DiamondShape sheepwalk(0, 18, 100, 60);
    return &sheepwalk;
}

CCNode* SheepwalkDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    // A z of 1 keeps the image below the parts, which start at 106. They are not made here but by
    // updateAnimation, once the node exists.
    n->addChild(sprite, 1);
    return n;
}

void SheepwalkDrawable::makePart(int i)
{
    // Parts hang on the finished node, so before it exists there is nothing to attach them to.
    CCNode* n = getExistingNode();
    if (!n) {
        return;
    }
    Part const& p = kParts[i];
    const bool shearing = p.tag >= kShearingTag;
    CCSprite* part = drawables::frameSprite(p.firstFrame);
    part->setAnchorPoint(shearing ? CCPoint(0.5f, 0) : CCPoint(0, 0));
    game::drawables::Drawable::runAnimation(p.animation, part, this, p.frameDelay, 1);
    n->addChild(part, p.z, p.tag);
    // Idle and shearing parts alike end up anchored at the bottom middle, as the base image is.
    part->setAnchorPoint(CCPoint(0.5f, 0));
    // The part is started and then stopped, so an inactive building still shows it, but
    // motionless.
    if (getBuilding() && getBuilding()->getState() == game::map::BuildingState_Inactive) {
        part->stopAllActions();
    }
}

void SheepwalkDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    if (!n) {
        return;
    }
    // The twin is checked too: while shearing part 106 is there, sheep 101 must stay away, or a
    // stock change in the middle of the work would bring it back beside its twin.
    if (!n->getChildByTag(106) && !n->getChildByTag(101)) {
        makePart(1);
    }
    if (!n->getChildByTag(105) && !n->getChildByTag(100)) {
        makePart(0);
    }
    // This part has no shearing twin, so its own tag is enough.
    if (!n->getChildByTag(103)) {
        makePart(3);
    }
    if (!n->getChildByTag(107) && !n->getChildByTag(102)) {
        makePart(2);
    }
    if (!n->getChildByTag(kPartTag)) {
        makePart(4);
    }
}

void SheepwalkDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void SheepwalkDrawable::onResourceAmountChanged(game::map::ResourceSlot const*, float, float)
{
    // The amounts do not matter; the change is just an occasion to fill in absent parts. The base
    // version is not called.
    updateAnimation();
}

void SheepwalkDrawable::showVisitor(game::map::Unit* unit, bool visible)
{
    if (!unit) {
        return;
    }
    // A unit without a drawable is left alone.
    if (game::drawables::Drawable* view = game::drawables::Drawable::of(unit)) {
        view->getRootNode()->setIsVisible(visible);
    }
}

void SheepwalkDrawable::onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                                              game::map::Unit* unit)
{
    WorkingBase::onVisitorStateChanged(slot, state, unit);
    CCNode* n = getExistingNode();
    // The base class hears of all slots, but only "sheep1" moves the sheep.
    if (!slot || slot->getClass()->getName() != "sheep1" || !n) {
        return;
    }
    if (state == game::map::VisitorSlot_Working) {
        // The draw must stay within 1 to 3, because 4 + v picks rows 5 to 7. A draw of 2 makes row
        // 6 with tag 106, whose idle twin is 101.
        const int v = zkutil::viewRand.nextInt(1, 3);
        drawables::removeTag(n, kSheepTag + v - 1);
        showVisitor(unit, false);
        makePart(4 + v);
        return;
    }
    // The number drawn was not kept, so all three shearing tags are tried. If none is there, the
    // unit's visibility is not touched.
    for (int tag = kShearingTag; tag <= kShearingTag + 2; ++tag) {
        if (n->getChildByTag(tag)) {
            showVisitor(unit, true);
            n->removeChildByTag(tag, true);
            // Must follow the removal: as long as the shearing part is on the node,
            // updateAnimation refuses to make its idle twin again.
            updateAnimation();
        }
    }
}

std::vector<std::pair<CCNode*, int>> SheepwalkDrawable::createThemeOverlays(game::Theme const* theme)
{
    CCAssert(getBuilding(), "getBuilding()");
    std::vector<std::pair<CCNode*, int>> overlays;
    if (!theme || theme != game::Theme::find("winter")) {
        return overlays;
    }
    // The first z is fixed at 5, between the image's 1 and the lowest part's 106; the second
    // follows the decay offset.
    const std::pair<const char*, int> snows[] = {{"building_sheepwalk_snow", 5},
                                                 {"building_sheepwalk_01_snow", getDecayZOffset() + 15}};
    for (auto const& snow : snows) {
        // Each snow is checked by itself, so one absent animation does not cost the other.
        if (!drawables::hasAnimation(snow.first)) {
            continue;
        }
        CCSprite* s = zkutil::loadAnimatedSprite(snow.first, kSnowDelay, 1);
        s->setPosition(CCPoint(0, 0));
        s->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(s, snow.second);
    }
    return overlays;
}

void installSheepwalkDrawable()
{
    // Unlike the ruins, no shape is set here, since the class answers getSelectionShape itself.
    // Objects that are not buildings get null.
    game::drawables::setDrawableMaker("sheepwalk", [](game::map::MapObject* object) -> game::drawables::IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        SheepwalkDrawable* d = new SheepwalkDrawable(b);
        d->autorelease();
        return d;
    });
}

}  // namespace kelmora
