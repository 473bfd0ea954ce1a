/*
 * Builds and updates the pictures of the working buildings from shared template helpers.
 * createNode() gets the image from makeBuildingNode(), which sets sprite, and updateAnimation()
 * then adds whatever is still lacking, so it can be called again after an event without doubling
 * parts. Visitor events take a separate path through toggleVisitor(). Parts hung on sprite are
 * placed from its lower left corner, parts hung on the node from the bottom centre. The sprite
 * fields own no references and are good only while the node tree lives.
 */
#include "kelmora/drawables/workingbuildingdrawables.h"

#include "CCSprite.h"
#include "game/drawables/selectionshape.h"
#include "game/map/visitorslot.h"

using namespace cocos2d;
using game::drawables::AbstractBuildingDrawable;
using game::drawables::animatedSpriteOf;
using game::drawables::BuildingDrawable;
using game::drawables::Drawable;
using game::drawables::frameAnimationSprite;
using game::drawables::RectangleShape;
using game::drawables::runningSprite;
using game::drawables::SelectionShape;
using game::drawables::spriteOfFrame;
using game::map::Building;
using game::map::BuildingState;
using game::map::VisitorSlot;
using game::map::VisitorSlotState;
using namespace workingtags;

namespace {

// Despite the name, this delay also times the farmer, the goldsmith's work animation and the
// market stalls; kWorkDelay goes with frameAnimationSprite().
const float kVisitorDelay = 0.05f;
const float kWorkDelay = 0.13f;

// Only the Working state counts; any other one makes toggleVisitor() take the animation away.
bool working(VisitorSlotState state)
{
    return state == game::map::VisitorSlot_Working;
}

// Hands the new object to the autorelease pool and returns the same pointer, so whoever calls a
// create() must retain the result to keep it beyond the pool's next drain.
template <class T>
T* autoreleased(T* d)
{
    d->autorelease();
    return d;
}

// A node with the anchor (0, 0) to stand on the building image's lower left corner.
CCNode* onSprite(CCNode* n)
{
    n->setAnchorPoint(CCPoint(0, 0));
    return n;
}

// Matches the anchor of the building image, so a part added at the node's origin shares the
// image's bottom centre.
CCNode* onNode(CCNode* n)
{
    n->setAnchorPoint(CCPoint(0.5f, 0));
    return n;
}

// Either pointer may be null, which lets callers pass the result of getChildByTag() straight in.
void stopAll(CCNode* a, CCNode* b)
{
    if (a) a->stopAllActions();
    if (b) b->stopAllActions();
}

}  // namespace

// ---- the shared part ----

template <class Base>
WorkingBuildingLook<Base>::~WorkingBuildingLook()
{
    // sprite is a raw pointer kept alive by the node, so it may be touched only while the node
    // exists. This body runs before the destructor of Base, when the members of Base can still be
    // used.
    if (sprite && this->getExistingNode()) {
        sprite->stopAllActions();
        sprite->removeAllChildrenWithCleanup(true);
    }
}

template <class Base>
void WorkingBuildingLook<Base>::onEnterState(BuildingState newState, BuildingState oldState)
{
    // The base goes first, then the virtual call lands in the concrete building's version. That
    // version learns the state through inactive(), which asks the building and not newState.
    Base::onEnterState(newState, oldState);
    this->updateAnimation();
}

template <class Base>
void WorkingBuildingLook<Base>::onAssignUnit()
{
    Base::onAssignUnit();
    // The worker list decides about the smoke, so a new worker may light the chimney.
    this->updateAnimation();
}

template <class Base>
void WorkingBuildingLook<Base>::onRemoveUnit()
{
    Base::onRemoveUnit();
    // The counterpart of onAssignUnit(): with the last worker gone, smoke() takes the smoke away.
    this->updateAnimation();
}

// Must run before anything that uses sprite, since the field is set here. The frame name is the
// type id plus the suffix: "mint" and "_01.0.png" give "mint_01.0.png". The returned node is
// autoreleased and owns the image as its child.
template <class Base>
CCNode* WorkingBuildingLook<Base>::makeBuildingNode(std::string const& suffix, int z)
{
    CCNode* n = CCNode::node();
    sprite = spriteOfFrame(this->getBuilding()->getObjectTypeId() + suffix);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite, z);
    return n;
}

template <class Base>
bool WorkingBuildingLook<Base>::inactive() const
{
    return this->getBuilding() && this->getBuilding()->getState() == game::map::BuildingState_Inactive;
}

template <class Base>
void WorkingBuildingLook<Base>::smoke(float fx, float fy, float scale, bool always)
{
    Building* b = this->getBuilding();
    if (!sprite || !b) {
        return;
    }
    if (!always && b->getWorkers().empty()) {
        this->removeSmoke(sprite);
    } else {
        // The factors are fractions of the image size, so the smoke keeps its place if the art is
        // resized: 0.5 and 0.9 on an 80 by 100 image give (40, 90).
        const CCSize size = sprite->getContentSize();
        this->addSmoke(fx * size.width, fy * size.height, sprite, scale);
    }
}

// The field itself records whether the animation is shown. Turning on twice makes one part,
// turning off twice removes one, and make() runs only when a part is really needed. Without a
// parent, nothing changes.
template <class Base>
void WorkingBuildingLook<Base>::toggleVisitor(CCNode*& field, bool on, std::function<CCNode*()> const& make,
                                              CCNode* parent, int z, int tag)
{
    if (!parent) {
        return;
    }
    if (on) {
        if (!field) {
            field = make();
            parent->addChild(field, z, tag);
        }
    } else if (field) {
        // The parent holds the reference, so the pointer may be dead after this call and has to be
        // cleared at once.
        field->removeFromParentAndCleanup(true);
        field = nullptr;
    }
}

// The tag lookup makes this repeatable: the first call adds the part, later ones only refresh the
// smoke.
template <class Base>
void WorkingBuildingLook<Base>::animateWork(char const* animation, int z, float fx, float fy, float scale)
{
    if (!sprite || !this->getBuilding()) {
        return;
    }
    const bool off = inactive();
    if (!sprite->getChildByTag(kWork)) {
        workSprite = onSprite(frameAnimationSprite(animation, kWorkDelay, this));
        sprite->addChild(workSprite, z, kWork);
        // A part made while the building is inactive is left standing still, together with the
        // image, and gets no smoke.
        if (off) {
            stopAll(workSprite, sprite);
            return;
        }
    }
    if (!off) {
        smoke(fx, fy, scale, false);
    }
}

// The template bodies live in this .cpp, so other files can link only against the bases
// instantiated here. A look on a new base needs its own line.
template class WorkingBuildingLook<AbstractBuildingDrawable>;
template class WorkingBuildingLook<BuildingDrawable>;

namespace game {
namespace drawables {

// ---- bakery ----

BakeryDrawable* BakeryDrawable::create(Building* b)
{
    return autoreleased(new BakeryDrawable(b));
}

SelectionShape* BakeryDrawable::getSelectionShape() const
{
    // Made on the first call and shared by all bakeries for the rest of the run; callers must not
    // delete it.
    static RectangleShape* shape = new RectangleShape(0, 25, 80, 80);
    return shape;
}

CCNode* BakeryDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    // Works this early because animateWork() needs only sprite, which makeBuildingNode() has just
    // set, and not the finished node.
    updateAnimation();
    return n;
}

void BakeryDrawable::updateAnimation()
{
    // At z 1 the work animation lies below the visitor at the stove, who is added to the same
    // image at z 200.
    animateWork("ani_bakery_00", 1, 0.5f, 0.9f, 0.8f);
}

void BakeryDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    AbstractBuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

// The slot must not be null, as its class name picks the animation. Slots with other names get
// only the base handling.
void BakeryDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    if (slot->getClass()->getName() == "stove") {
        toggleVisitor(
            visitorSprite, working(state), [] { return onSprite(animatedSpriteOf("ani_bakery_01", kVisitorDelay, 1)); },
            sprite, 200, kVisitor);
    }
}

// ---- farm ----

FarmDrawable* FarmDrawable::create(Building* b)
{
    return autoreleased(new FarmDrawable(b));
}

SelectionShape* FarmDrawable::getSelectionShape() const
{
    static RectangleShape* shape = new RectangleShape(0, 30, 120, 95);
    return shape;
}

// Does not call updateAnimation(), because the farmer is added to getExistingNode() and not to the
// image; he appears with a later event.
CCNode* FarmDrawable::createNode()
{
    return makeBuildingNode("_00.0.png", 0);
}

void FarmDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    if (!n || !sprite || !getBuilding()) {
        return;
    }
    // Looked up on the node, not on sprite, so the farmer is drawn at z 200 over the image at z 0
    // and everything attached to it.
    if (!n->getChildByTag(kFarm)) {
        CCSprite* farmer = spriteOfFrame("ani_farm_00.0.png");
        farmer->setAnchorPoint(CCPoint(0, 0));
        Drawable::runAnimation("ani_farm_00", farmer, this, kVisitorDelay, 1);
        n->addChild(farmer, 200, kFarm);
        // This anchor is the one that lasts; it puts the farmer's bottom centre on that of the
        // building image.
        farmer->setAnchorPoint(CCPoint(0.5f, 0));
        workSprite = farmer;
    }
    // Checked on every update, so a farm that turns inactive later has its farmer and image
    // stopped too.
    if (inactive()) {
        stopAll(n->getChildByTag(kFarm), sprite);
        return;
    }
    smoke(0.67f, 0.9f, 0.8f, false);
}

void FarmDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

// ---- lumberjack ----

LumberjackDrawable* LumberjackDrawable::create(Building* b)
{
    return autoreleased(new LumberjackDrawable(b));
}

SelectionShape* LumberjackDrawable::getSelectionShape() const
{
    static RectangleShape* shape = new RectangleShape(15, 20, 65, 66);
    return shape;
}

CCNode* LumberjackDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    updateAnimation();
    return n;
}

void LumberjackDrawable::updateAnimation()
{
    // There is no work animation here; the smoke is all that an update can change, and an inactive
    // building returns before it.
    if (inactive()) {
        return;
    }
    smoke(0.7f, 1.0f, 1.0f, false);
}

void LumberjackDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

}  // namespace drawables
}  // namespace game

// ---- blacksmith ----

BlacksmithDrawable* BlacksmithDrawable::create(Building* b)
{
    return autoreleased(new BlacksmithDrawable(b));
}

CCNode* BlacksmithDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_01.0.png", 0);
    updateAnimation();
    return n;
}

void BlacksmithDrawable::updateAnimation()
{
    // At z 200 the work animation shares its level with the two visitor animations, and parts with
    // equal z are drawn in the order they were added.
    animateWork("ani_blacksmith_01", 200, 0.4f, 0.95f, 0.8f);
}

// Each stove has its own field, so both visitors can be shown at once and leave independently.
void BlacksmithDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    std::string const& name = slot->getClass()->getName();
    if (name == "stove") {
        toggleVisitor(
            visitorSprite, working(state),
            [this] { return onSprite(runningSprite("ani_blacksmith_02", kVisitorDelay, this)); }, sprite, 200,
            kVisitor2);
    } else if (name == "stove2") {
        toggleVisitor(
            visitorSprite2, working(state),
            [this] { return onSprite(runningSprite("ani_blacksmith_03", kVisitorDelay, this)); }, sprite, 200,
            kVisitor2);
    }
}

// ---- carpenter ----

CarpenterDrawable* CarpenterDrawable::create(Building* b)
{
    return autoreleased(new CarpenterDrawable(b));
}

CCNode* CarpenterDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    updateAnimation();
    return n;
}

void CarpenterDrawable::updateAnimation()
{
    if (inactive()) {
        return;
    }
    // Without workers this call removes the smoke instead of adding it.
    smoke(0.39f, 0.835f, 0.75f, false);
}

// ---- coaler ----

CoalerDrawable* CoalerDrawable::create(Building* b)
{
    return autoreleased(new CoalerDrawable(b));
}

CCNode* CoalerDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    updateAnimation();
    return n;
}

void CoalerDrawable::updateAnimation()
{
    if (inactive()) {
        return;
    }
    // The last argument skips the worker test, so the coaler smokes with nobody assigned, as long
    // as the building is not inactive.
    smoke(0.3f, 0.68f, 0.55f, true);
}

void CoalerDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    if (slot->getClass()->getName() == "coaler1") {
        toggleVisitor(
            visitorSprite, working(state),
            [this] { return onSprite(runningSprite("ani_coaler_00", kVisitorDelay, this)); }, sprite, 200, kVisitor);
    }
}

// ---- goldsmith ----

GoldsmithDrawable* GoldsmithDrawable::create(Building* b)
{
    return autoreleased(new GoldsmithDrawable(b));
}

CCNode* GoldsmithDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    updateAnimation();
    return n;
}

// Makes the work animation even for an inactive building and then stops it, so the figure is
// visible but still. No smoke is involved.
void GoldsmithDrawable::updateAnimation()
{
    if (!sprite) {
        return;
    }
    // The part is kept in workSprite but found under kVisitor; lookup and addChild() must use the
    // same tag or each update would add another.
    if (!sprite->getChildByTag(kVisitor)) {
        workSprite = onSprite(animatedSpriteOf("ani_goldsmith_00", kVisitorDelay, 1));
        sprite->addChild(workSprite, 200, kVisitor);
    }
    if (inactive()) {
        stopAll(workSprite, nullptr);
    }
}

// ---- mint ----

MintDrawable* MintDrawable::create(Building* b)
{
    return autoreleased(new MintDrawable(b));
}

CCNode* MintDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_01.0.png", 0);
    updateAnimation();
    return n;
}

void MintDrawable::updateAnimation()
{
    animateWork("ani_mint_01", 200, 0.6f, 0.8f, 0.8f);
}

// The visitors hang on the node instead of the image, hence onNode(). At z 200 there they cover
// the image at z 0 with its work animation, whose own z counts only inside the image.
void MintDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    std::string const& name = slot->getClass()->getName();
    if (name == "gold") {
        toggleVisitor(
            visitorSprite, working(state), [this] { return onNode(runningSprite("ani_mint_02", kVisitorDelay, this)); },
            getExistingNode(), 200, kVisitor);
    } else if (name == "gold2") {
        toggleVisitor(
            visitorSprite2, working(state),
            [this] { return onNode(runningSprite("ani_mint_03", kVisitorDelay, this)); }, getExistingNode(), 200,
            kVisitor2);
    }
}

// ---- marketplace ----

MarketplaceDrawable* MarketplaceDrawable::create(Building* b)
{
    return autoreleased(new MarketplaceDrawable(b));
}

// Leaves the stalls to a later updateAnimation(), which needs getExistingNode().
CCNode* MarketplaceDrawable::createNode()
{
    return makeBuildingNode("_00.0.png", 1);
}

void MarketplaceDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    if (!n || inactive()) {
        return;
    }
    static const char* const stalls[] = {"ani_market_00", "ani_market_01", "ani_market_02"};
    for (int i = 0; i < 3; ++i) {
        if (!n->getChildByTag(kStall0 + i)) {
            workSprite = onNode(animatedSpriteOf(stalls[i], kVisitorDelay, 1));
            // The first stall gets z 200 and tag 101, the last z 198 and tag 103, so earlier
            // stalls cover later ones. workSprite ends up pointing at the stall made last.
            n->addChild(workSprite, 200 - i, kStall0 + i);
        }
    }
}

void MarketplaceDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    AbstractBuildingDrawable::onVisitorStateChanged(slot, state, unit);
    std::string const& name = slot->getClass()->getName();
    if (name == "market1") {
        // z 197 is behind all three stalls and 201 in front of them. The tag -1 is enough because
        // toggleVisitor() finds these parts through their fields.
        toggleVisitor(
            visitorSprite, working(state),
            [this] { return onNode(runningSprite("ani_market_03", kVisitorDelay, this)); }, getExistingNode(), 197, -1);
    } else if (name == "market2") {
        toggleVisitor(
            visitorSprite2, working(state),
            [this] { return onNode(runningSprite("ani_market_04", kVisitorDelay, this)); }, getExistingNode(), 201, -1);
    }
}

// ---- collector ----

CollectorDrawable* CollectorDrawable::create(Building* b)
{
    return autoreleased(new CollectorDrawable(b));
}

CCNode* CollectorDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    CCSprite* top = spriteOfFrame(getBuilding()->getObjectTypeId() + "_01.0.png");
    top->setAnchorPoint(CCPoint(0.5f, 0));
    // Added without a z, so it has 0 like the image and is drawn over it for being added later. It
    // also covers the work animation, which belongs to the image.
    n->addChild(top);
    updateAnimation();
    return n;
}

void CollectorDrawable::updateAnimation()
{
    // Unlike animateWork(), this makes no work animation at all while the building is inactive.
    if (!sprite || inactive()) {
        return;
    }
    if (!sprite->getChildByTag(kWork)) {
        workSprite = onSprite(frameAnimationSprite("ani_collector_00", kWorkDelay, this));
        sprite->addChild(workSprite, 200, kWork);
    }
    smoke(0.68f, 0.58f, 0.4f, false);
}

// ---- hunter's home ----

HuntersHomeDrawable* HuntersHomeDrawable::create(Building* b)
{
    return autoreleased(new HuntersHomeDrawable(b));
}

SelectionShape* HuntersHomeDrawable::getSelectionShape() const
{
    static RectangleShape* shape = new RectangleShape(15, 20, 65, 66);
    return shape;
}

CCNode* HuntersHomeDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png", 0);
    updateAnimation();
    return n;
}

void HuntersHomeDrawable::updateAnimation()
{
    if (inactive()) {
        return;
    }
    // The fractions are pixel positions: on a 128 by 89 image they give exactly (91, 76).
    smoke(91.0f / 128.0f, 76.0f / 89.0f, 1.0f, false);
}

void HuntersHomeDrawable::onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    // Runs after the base so the smoke is checked again on each change of the stock.
    updateAnimation();
}
