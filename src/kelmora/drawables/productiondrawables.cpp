/*
 * Draws the production buildings, the tavern, the well, the country home and the warehouse, and
 * registers a maker for each of their looks. A createNode puts the still building picture in a
 * node; the callbacks for state, workers, resources and visitors then add, stop or remove moving
 * parts on that picture or on the node. Tags on these parts and null checks on the sprite members
 * keep repeated callbacks from adding a part twice. smoke and toggleVisitor do nothing until
 * sprite is set, so the picture has to come first.
 */
#include "kelmora/drawables/productiondrawables.h"

#include <vector>

#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/selectionshape.h"
#include "game/map/unit.h"
#include "game/map/visitorslot.h"
#include "kelmora/drawables/drawable_helpers.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::drawables::DiamondShape;
using game::drawables::Drawable;
using game::drawables::RectangleShape;
using game::drawables::SelectionShape;
using game::map::Building;
using game::map::VisitorSlot;
using game::map::VisitorSlotState;

namespace kelmora {

namespace {

const float kVisitorDelay = 0.05f;

bool isSlot(VisitorSlot* slot, char const* name)
{
    // A null slot matches no name, so the visitor callbacks need no null test of their own before
    // reading the name.
    return slot && slot->getClass()->getName() == name;
}

// A sprite of the base's first frame running its frames forever at the delay.
CCSprite* framesSprite(std::string const& base, float delay, Drawable* drawable)
{
    CCSprite* s = drawables::frameSprite(base + ".0.png");
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames(base, frames);
    // Without frames the sprite stays on its first picture and runs no action. The false tells
    // CCAnimate not to restore the original frame after a pass, so the loop goes straight from the
    // last frame to the first.
    if (!frames.empty()) {
        Drawable::runAnimationAction(CCRepeatForever::actionWithAction(
                                         CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, delay), false)),
                                     s, drawable);
    }
    return s;
}

}  // namespace

// ---- shared ----

WorkingBuildingDrawable::WorkingBuildingDrawable(Building* building)
    : WorkingBase(building), sprite(nullptr), workSprite(nullptr), visitorSprite(nullptr), visitorSprite2(nullptr)
{
}

WorkingBuildingDrawable::~WorkingBuildingDrawable()
{
    // This body runs before the base destructors, so the actions on the picture and its children
    // end while this drawable's own members still exist. Some of those actions were started with
    // this drawable as an argument. sprite is null if no node was made.
    if (sprite) {
        sprite->stopAllActions();
        sprite->removeAllChildrenWithCleanup(true);
    }
}

void WorkingBuildingDrawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

// Sets sprite as a side effect, so a createNode calls this before anything that draws on the
// picture. The suffix completes the frame name that begins with the type id.
CCNode* WorkingBuildingDrawable::makeBuildingNode(char const* suffix)
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + suffix);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    return n;
}

bool WorkingBuildingDrawable::isInactive() const
{
    // Without a building this is false, and hasWorkers is false too, so such a drawable counts as
    // active but idle.
    return getBuilding() && getBuilding()->getState() == game::map::BuildingState_Inactive;
}

bool WorkingBuildingDrawable::hasWorkers() const
{
    return getBuilding() && !getBuilding()->getWorkers().empty();
}

void WorkingBuildingDrawable::smoke(bool on, float fx, float fy, float scale)
{
    if (!sprite) {
        return;
    }
    if (on) {
        // fx and fy are fractions of the picture's size: on a picture 200 by 100, 0.5 and 0.95 put
        // the smoke at (100, 95).
        addSmoke(fx * sprite->getContentSize().width, fy * sprite->getContentSize().height, sprite, scale);
    } else {
        removeSmoke(sprite);
    }
}

// Makes the visitor's part when the slot starts working and removes it on a change to another
// state. field is a reference because the new node is stored in it and it is nulled after removal.
// Its null test means that a second Working in a row adds nothing, and make runs only when a part
// is needed.
template <class Make>
void WorkingBuildingDrawable::toggleVisitor(VisitorSlotState state, CCNode*& field, int z, int tag, Make make)
{
    // A change before the node exists is ignored.
    if (!sprite) {
        return;
    }
    if (state == game::map::VisitorSlot_Working) {
        if (!field) {
            field = make();
            // With the lower left corner as anchor and no position set, the part's corner lies on
            // the corner of the building picture, so the two pictures have to be drawn to match.
            field->setAnchorPoint(CCPoint(0, 0));
            sprite->addChild(field, z, tag);
        }
    } else if (field) {
        field->removeFromParentAndCleanup(true);
        field = nullptr;
    }
}

// ---- tailor ----

CCNode* TailorDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png");
    // Comes after makeBuildingNode because smoke returns at once while sprite is null. A node made
    // when workers are already there starts with its smoke, unless the building is inactive.
    updateAnimation();
    return n;
}

void TailorDrawable::updateAnimation()
{
    if (!isInactive()) {
        smoke(hasWorkers(), 0.5f, 0.95f, 0.8f);
    }
}

void TailorDrawable::onAssignUnit()
{
    WorkingBase::onAssignUnit();
    updateAnimation();
}

void TailorDrawable::onRemoveUnit()
{
    WorkingBase::onRemoveUnit();
    updateAnimation();
}

void TailorDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    WorkingBase::onVisitorStateChanged(slot, state, unit);
    // The two slots change independently, so each has its own member. With a shared one, the first
    // tailor to leave would take the other's picture away.
    if (isSlot(slot, "tailor1")) {
        toggleVisitor(state, visitorSprite, 200, 301,
                      [] { return drawables::animatedSprite("ani_tailor_00", kVisitorDelay, 1); });
    } else if (isSlot(slot, "tailor2")) {
        toggleVisitor(state, visitorSprite2, 200, 302,
                      [] { return drawables::animatedSprite("ani_tailor_01", kVisitorDelay, 1); });
    }
}

// ---- tavern ----

CCNode* TavernDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png");
    updateAnimation();
    return n;
}

void TavernDrawable::updateAnimation()
{
    if (!sprite) {
        return;
    }
    // Adds whichever parts are missing, found by tag. Tag 303 gives 303 - 300 = 3 and so
    // "ani_tavern_03"; 301 is the exception and takes the building's own second animation.
    for (int tag = 300; tag <= 304; ++tag) {
        if (sprite->getChildByTag(tag)) {
            continue;
        }
        CCSprite* part = nullptr;
        if (tag == 301) {
            part = drawables::animatedSprite("building_tavern_01", kVisitorDelay, 1);
        } else {
            const std::string name = "ani_tavern_0" + std::to_string(tag - 300);
            part = drawables::runningSprite(name + ".0.png", name, kVisitorDelay, this);
        }
        part->setAnchorPoint(CCPoint(0, 0));
        sprite->addChild(part, 200, tag);
        if (tag == 300) {
            workSprite = part;
        }
    }
    // The loop above has just put back any missing part, so stopping and removing must come after
    // it. Parts 302 to 304 go here and return with the first update outside this state.
    if (isInactive()) {
        if (workSprite) {
            workSprite->stopAllActions();
        }
        sprite->stopAllActions();
        for (int tag = 302; tag <= 304; ++tag) {
            drawables::removeTag(sprite, tag);
        }
        return;
    }
    smoke(true, 0.61f, 0.9f, 0.8f);
}

// ---- vineyard ----

CCNode* VineyardDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png");
    updateAnimation();
    return n;
}

void VineyardDrawable::updateAnimation()
{
    smoke(hasWorkers(), 0.56f, 0.98f, 0.8f);
}

void VineyardDrawable::onAssignUnit()
{
    WorkingBase::onAssignUnit();
    updateAnimation();
}

void VineyardDrawable::onRemoveUnit()
{
    WorkingBase::onRemoveUnit();
    updateAnimation();
}

void VineyardDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    WorkingBase::onVisitorStateChanged(slot, state, unit);
    if (isSlot(slot, "stove")) {
        // toggleVisitor calls the lambda at once and does not keep it, so the captured this cannot
        // outlive the drawable.
        toggleVisitor(state, visitorSprite, 1, 301, [this] {
            return drawables::runningSprite("ani_vineyard_00.0.png", "ani_vineyard_00", kVisitorDelay, this);
        });
    }
}

// ---- weaver ----

CCNode* WeaverDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png");
    updateAnimation();
    return n;
}

void WeaverDrawable::onAssignUnit()
{
    WorkingBase::onAssignUnit();
    updateAnimation();
}

void WeaverDrawable::onRemoveUnit()
{
    WorkingBase::onRemoveUnit();
    updateAnimation();
}

void WeaverDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    WorkingBase::onVisitorStateChanged(slot, state, unit);
    if (isSlot(slot, "weaver1")) {
        toggleVisitor(state, visitorSprite, 200, 301, [this] {
            return drawables::runningSprite("ani_weaver_00.0.png", "ani_weaver_00", kVisitorDelay, this);
        });
    }
}

// ---- well ----

CCNode* WellDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_00.0.png");
    updateAnimation();
    return n;
}

void WellDrawable::onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, game::map::Unit* unit)
{
    WorkingBase::onVisitorStateChanged(slot, state, unit);
    CCNode* n = getExistingNode();
    if (!isSlot(slot, "well") || !n) {
        return;
    }
    if (state != game::map::VisitorSlot_Working) {
        if (visitorSprite) {
            visitorSprite->removeFromParentAndCleanup(true);
            visitorSprite = nullptr;
        }
        return;
    }
    // A second Working in a row keeps the running animation, and with it the skin of the unit that
    // came first.
    if (visitorSprite) {
        return;
    }
    visitorSprite = drawables::animatedSprite("ani_well_00", kVisitorDelay, 1);
    // The part hangs on the node and not on the building picture, so it takes the same bottom
    // centre anchor as the building to line up with it.
    visitorSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(visitorSprite, 200);
    zkutil::AnimationScript* script = zkutil::AnimationScript::get("ani_well_00");
    // The plain animation is already running here, so returning for want of a script, a unit or a
    // matching sequence still shows the well in use.
    if (!script || !unit) {
        return;
    }
    zkutil::AnimationScriptSequence* sequence = script->findSequence(unit->getSkin());
    if (!sequence) {
        // The plain bucket animation goes on.
        CCLog("well: the script \"ani_well_00\" has no sequence \"%s\"", unit->getSkin().c_str());
        return;
    }
    // Both actions would set frames on the same sprite, so the plain one has to end before the
    // sequence for the unit's skin starts.
    visitorSprite->stopAllActions();
    Drawable::runAnimationAction(sequence->createDelegateAction(true), visitorSprite, this);
}

// ---- country home ----

Residence01Drawable::Residence01Drawable(Building* building) : ResidenceBaseDrawable(building), sprite(nullptr)
{
}

CCNode* Residence01Drawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = drawables::frameSprite(typeIdOf(this) + ".0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    updateAnimation();
    return n;
}

void Residence01Drawable::onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void Residence01Drawable::onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    ResidenceBaseDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

void Residence01Drawable::updateAnimation()
{
    // State and resource changes can arrive before the node exists, and without the picture there
    // is no size to place the smoke by.
    if (!sprite || (getBuilding() && getBuilding()->getState() == game::map::BuildingState_Inactive)) {
        return;
    }
    addSmoke(0.58f * sprite->getContentSize().width, 0.94f * sprite->getContentSize().height, sprite);
}

CCNode* Residence01Drawable::createDecayNode(int level)
{
    // Level 0 uses "_01" and level 2 uses "_00"; other levels have no picture and return null.
    if (level == 0) {
        return drawables::animatedSprite("building_residence_01_decay_01", 0.05f, 1);
    }
    if (level == 2) {
        return drawables::animatedSprite("building_residence_01_decay_00", 0.05f, 1);
    }
    return nullptr;
}

}  // namespace kelmora

namespace game {
namespace drawables {

// ---- sawmill ----

const char* const SawmillDrawable::kSawSound = "sfx_buildings_sawmill";

SawmillDrawable::SawmillDrawable(map::Building* building) : WorkingBuildingDrawable(building), secondWorkSprite(nullptr)
{
}

SelectionShape* SawmillDrawable::getSelectionShape() const
{
    // Built on the first call and alive until the program ends, so the returned pointer stays
    // valid. All sawmills share it, so changing it for one would change it for the rest.
    static DiamondShape sawmill(0, 20, 100, 70);
    return &sawmill;
}

// Needs sprite to be set. It overwrites visitorSprite without removing an earlier saw, so a caller
// that already has one takes it off first.
void SawmillDrawable::makeSaw()
{
    visitorSprite = kelmora::drawables::animatedSprite("ani_sawmill_01", 0.2f, 1);
    visitorSprite->setAnchorPoint(CCPoint(0, 0));
    sprite->addChild(visitorSprite, 200, kSawTag);
}

CCNode* SawmillDrawable::createNode()
{
    CCNode* n = makeBuildingNode("_01.0.png");
    // The saw has to be there before updateAnimation, which stops it: a new sawmill shows the saw
    // standing still until a visitor works.
    makeSaw();
    updateAnimation();
    return n;
}

void SawmillDrawable::updateAnimation()
{
    if (!sprite) {
        return;
    }
    if (!sprite->getChildByTag(kWorkTag)) {
        workSprite = kelmora::framesSprite("ani_sawmill_00", 0.2f, this);
        workSprite->setAnchorPoint(CCPoint(0, 0));
        sprite->addChild(workSprite, 200, kWorkTag);
    }
    if (!sprite->getChildByTag(kSecondWorkTag)) {
        secondWorkSprite = kelmora::framesSprite("ani_sawmill_02", 0.2f, this);
        secondWorkSprite->setAnchorPoint(CCPoint(0, 0));
        sprite->addChild(secondWorkSprite, 200, kSecondWorkTag);
    }
    if (isInactive()) {
        // Both work sprites exist by now, made just above or by an earlier call, so they need no
        // null test.
        workSprite->stopAllActions();
        if (visitorSprite) {
            visitorSprite->stopAllActions();
        }
        secondWorkSprite->setIsVisible(false);
        return;
    }
    // Paused and not stopped: the action stays attached, and onVisitorStateChanged can resume it
    // where it was. A stopped action would be gone.
    secondWorkSprite->pauseSchedulerAndActions();
    secondWorkSprite->setIsVisible(false);
    if (visitorSprite) {
        visitorSprite->stopAllActions();
    }
}

void SawmillDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    kelmora::WorkingBase::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

void SawmillDrawable::onVisitorStateChanged(map::VisitorSlot* slot, map::VisitorSlotState state, map::Unit* unit)
{
    kelmora::WorkingBase::onVisitorStateChanged(slot, state, unit);
    // secondWorkSprite is null until the first updateAnimation with a picture, so a visitor
    // arriving earlier changes nothing here.
    if (!kelmora::isSlot(slot, "saw") || !sprite || !secondWorkSprite) {
        return;
    }
    if (state == map::VisitorSlot_Working) {
        audio::gameSounds.playAt(kSawSound, getBuilding(), 1.0f);
        secondWorkSprite->setIsVisible(true);
        secondWorkSprite->resumeSchedulerAndActions();
        // A saw at rest has had its action stopped, which cannot be resumed, so a new saw is made
        // with its animation running. The old one goes first because makeSaw overwrites the
        // pointer to it.
        kelmora::drawables::removeTag(sprite, kSawTag);
        makeSaw();
        return;
    }
    secondWorkSprite->pauseSchedulerAndActions();
    secondWorkSprite->setIsVisible(false);
    if (visitorSprite) {
        visitorSprite->stopAllActions();
    }
}

void SawmillDrawable::onZOrderChanged(int z)
{
    // The z passed in is not used: the picture goes to -1 within its parent, under siblings with a
    // higher z. Without a parent there is nothing to reorder.
    if (sprite && sprite->getParent()) {
        sprite->getParent()->reorderChild(sprite, -1);
    }
}

// ---- windmill ----

WindmillDrawable::WindmillDrawable(map::Building* building) : WorkingBuildingDrawable(building), sailsDelay(0)
{
}

SelectionShape* WindmillDrawable::getSelectionShape() const
{
    static RectangleShape windmill(0, 28, 90, 97);
    return &windmill;
}

CCNode* WindmillDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = kelmora::drawables::frameSprite(kelmora::typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    // The z of 1 keeps the picture under the sails at 200. The sails are not made here:
    // updateAnimation hangs them on the node it gets from getExistingNode, so they come with its
    // first run once that node exists.
    n->addChild(sprite, 1);
    return n;
}

void WindmillDrawable::updateAnimation()
{
    CCNode* n = getExistingNode();
    // Tag 300 marks the sails as made, so the delay is drawn once per node and later resource
    // changes do not restart them.
    if (!n || n->getChildByTag(300)) {
        return;
    }
    // A draw of 3 gives 0.1 + 3 / 100 = 0.13. As each windmill draws its own delay, several of
    // them need not turn in step.
    sailsDelay = 0.1f + static_cast<float>(zkutil::viewRand.nextInt(0, 6)) / 100.0f;
    workSprite = kelmora::framesSprite("ani_windmill_00", sailsDelay, this);
    workSprite->setAnchorPoint(CCPoint(0, 0));
    if (isInactive()) {
        workSprite->stopAllActions();
        sprite->stopAllActions();
    }
    n->addChild(workSprite, 200, 300);
    // The last anchor set counts. The sails and the picture are both children of the node, so the
    // same bottom centre makes them fit together.
    workSprite->setAnchorPoint(CCPoint(0.5f, 0));
}

void WindmillDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    kelmora::WorkingBase::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

// ---- warehouse ----

WarehouseDrawable::WarehouseDrawable(map::Building* building)
    : BuildingDrawable(building), sprite(nullptr), workSprite(nullptr), frameDelay(0)
{
}

SelectionShape* WarehouseDrawable::getSelectionShape() const
{
    static RectangleShape warehouse(0, 20, 90, 95);
    return &warehouse;
}

CCNode* WarehouseDrawable::createNode()
{
    CCNode* n = CCNode::node();
    sprite = kelmora::drawables::frameSprite(kelmora::typeIdOf(this) + "_00.0.png");
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(sprite);
    updateAnimation();
    return n;
}

void WarehouseDrawable::onEnterState(map::BuildingState newState, map::BuildingState oldState)
{
    BuildingDrawable::onEnterState(newState, oldState);
    updateAnimation();
}

void WarehouseDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    updateAnimation();
}

void WarehouseDrawable::updateAnimation()
{
    // Stock changes also lead here; once tag 300 is present the running animation is left alone
    // and no new delay is drawn.
    if (!sprite || sprite->getChildByTag(300)) {
        return;
    }
    // A draw of 4 gives 0.15 + 4 / 100 = 0.19, so two warehouses side by side can run at different
    // speeds.
    frameDelay = 0.15f + static_cast<float>(zkutil::viewRand.nextInt(0, 5)) / 100.0f;
    workSprite = kelmora::framesSprite("ani_warehouse_00", frameDelay, this);
    workSprite->setAnchorPoint(CCPoint(0, 0));
    if (getBuilding() && getBuilding()->getState() == map::BuildingState_Inactive) {
        // Stopped before it is added, so a warehouse whose node is made while inactive shows a
        // still picture.
        workSprite->stopAllActions();
        sprite->stopAllActions();
    }
    sprite->addChild(workSprite, 200, 300);
}

}  // namespace drawables
}  // namespace game

// ---- installation ----

namespace kelmora {

namespace {

// Stores a maker for one look. The lambda copies the shape pointer and not the shape, so the shape
// has to live as long as the maker can be called. An object that is not a building gives null. The
// drawable is autoreleased, so whoever keeps it must retain it.
template <class D>
void registerLook(char const* look, SelectionShape* shape)
{
    game::drawables::setDrawableMaker(look, [shape](game::map::MapObject* object) -> game::drawables::IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        D* d = new D(b);
        d->autorelease();
        if (shape) {
            d->setSelectionShape(shape);
        }
        return d;
    });
}

}  // namespace

void installProductionDrawables()
{
    // These are static because the makers keep pointers to them and use them after this function
    // has returned. One shape serves every building of its look.
    static RectangleShape tailor(0, 15, 72, 80), tavern(0, 20, 106, 100), well(0, 20, 48, 42),
        countryHome(0, 15, 80, 95);
    static DiamondShape vineyard(0, 15, 100, 95), weaver(-5, 15, 90, 60);
    registerLook<TailorDrawable>("tailor", &tailor);
    registerLook<TavernDrawable>("tavern", &tavern);
    registerLook<VineyardDrawable>("vineyard", &vineyard);
    registerLook<WeaverDrawable>("weaver", &weaver);
    registerLook<WellDrawable>("well", &well);
    registerLook<Residence01Drawable>("country_home", &countryHome);
    // A null shape means setSelectionShape is not called; these three classes define
    // getSelectionShape themselves and return their own static shape.
    registerLook<game::drawables::SawmillDrawable>("sawmill", nullptr);
    registerLook<game::drawables::WindmillDrawable>("windmill", nullptr);
    registerLook<game::drawables::WarehouseDrawable>("warehouse", nullptr);
}

}  // namespace kelmora
