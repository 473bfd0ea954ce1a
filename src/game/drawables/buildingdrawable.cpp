/*
 * Turns a building's events, tickets and theme into icons, tints, overlays and short effects on
 * its node. The constructor registers for the building's events and detach ends that, after which
 * shownBuilding is null. Decay and worker events do nothing while there is no node, because
 * onNodeCreated reads the current state once the node is made; ticket icons instead cause the node
 * to be made. Decay and theme overlays carry a reference of this object besides the one of their
 * parent, and both must be given back.
 */
#include "game/drawables/buildingdrawable.h"

#include <vector>

#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/buildingeffects.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/economy.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/buildingtickets.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace drawables {

const char* const BuildingDrawable::kIconDecay = "Decay";
const char* const BuildingDrawable::kIconStockFull = "StockFull";
const char* const BuildingDrawable::kIconMissing = "Missing";
const char* const BuildingDrawable::kIconSleeping = "Sleeping";
const char* const BuildingDrawable::kIconPlacement = "Placement";

namespace {

const float kFadeTime = 1.0f;
const float kOverlayDelay = 0.05f;

// Probes optional art: an absent frame is no missing bundle item.
bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name.c_str()) != nullptr;
}

// One key per resource, so two missing goods show two icons side by side. Opening and closing a
// ticket must arrive at the same key, or the icon is not found again; a null resource gives the
// bare prefix.
std::string missingKey(eco::Resource const* resource)
{
    return std::string(BuildingDrawable::kIconMissing) + (resource ? resource->getLocalizedName() : std::string());
}

}  // namespace

BuildingDrawable::BuildingDrawable(map::Building* building_)
    : Drawable(building_), shownBuilding(building_), twinkleEffect(false)
{
    if (shownBuilding) {
        shownBuilding->addListener(this);
    }
}

BuildingDrawable::~BuildingDrawable()
{
    // Must come before the assertion below, since detach is what switches the twinkle off. Running
    // it a second time after an earlier detach does no harm: the listener is then already gone.
    BuildingDrawable::detach();
    BuildingDrawable::removeThemeOverlays();
    // Gives back just the references held here. The overlays are still children of the building's
    // node, which the base destructor takes down afterwards.
    for (CCNode* n : decayNodes) {
        if (n) {
            n->release();
        }
    }
    decayNodes.clear();
    CCAssert(twinkleEffect == false, "twinkleEffect == false");
}

void BuildingDrawable::detach()
{
    if (shownBuilding) {
        shownBuilding->removeListener(this);
        shownBuilding = nullptr;
    }
    // Also stops the timer of the volatile icons, which the base class schedules for this same
    // target.
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this);
    setTwinkleEffect(false);
    Drawable::detach();
}

void BuildingDrawable::reinitializeVisitorSlots()
{
    CCAssert(shownBuilding, "getBuilding()");
    for (map::VisitorSlot* slot : shownBuilding->getVisitorSlots()) {
        onVisitorStateChanged(slot, slot->getState(), slot->getVisitor());
    }
}

// ---- building events ----

void BuildingDrawable::onEnterState(map::BuildingState newState, map::BuildingState oldState)
{
    if (newState == map::BuildingState_Finished) {
        playBuildingFinishedEffect(shownBuilding);
    } else if (newState == map::BuildingState_Demolished) {
        playDestructionEffect(shownBuilding);
    }
}

void BuildingDrawable::onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount)
{
    const int type = slot->getClass()->getType();
    // The type is a set of bits: a slot that is input and output at once shows nothing, nor does a
    // falling amount. An output slot going from 3 to 5 floats a 2.
    if ((type & map::ResourceSlot_Output) && !(type & map::ResourceSlot_Input) && newAmount > oldAmount) {
        showResourceAmount(eco::ResourceAmount(slot->getClass()->getResource(), newAmount - oldAmount), kFontPositive,
                           shownBuilding, 1.0f);
    }
}

void BuildingDrawable::onVisitorSatisfied(eco::Satisfaction* satisfaction, float amount)
{
    if (amount > 0) {
        // Tenths rounded to the nearest whole: 0.36 becomes 4, while 0.04 becomes 0 and is not
        // shown.
        const int n = static_cast<int>(amount * 10 + 0.5f);
        if (n >= 1) {
            showWishEffect(satisfaction, static_cast<float>(n), kFontPositive, shownBuilding, 1.0f);
        }
    } else if (satisfaction && satisfaction->getValue() > 0) {
        // An amount of zero or less shows a fixed -10, whatever its size, and just while the
        // satisfaction still has a value above zero.
        showWishEffect(satisfaction, -10, kFontNegative, shownBuilding, 1.0f);
    }
}

void BuildingDrawable::releaseDecayNodes(bool fadeOut)
{
    for (CCNode* n : decayNodes) {
        if (!n) {
            continue;
        }
        // The parent's reference keeps a fading overlay alive until the action at the end of the
        // sequence removes it, so the reference held here can go at once. Clearing the list lets a
        // later decay start with fresh overlays.
        if (fadeOut && n->getParent()) {
            n->runAction(CCSequence::actionOneTwo(CCFadeOut::actionWithDuration(kFadeTime),
                                                  zkutil::CCActionSuicide<CCNode>::action()));
        }
        n->release();
    }
    decayNodes.clear();
}

void BuildingDrawable::onDecayLevelChanged(int oldLevel, int newLevel)
{
    if (!shownBuilding) {
        return;
    }
    const int d = static_cast<int>(shownBuilding->getClass()->getDecayLevels().size());
    // A node made later shows the current state through onNodeCreated.
    CCNode* n = getExistingNode();
    if (d == 0 || !n) {
        return;
    }
    // Level d, the number of decay levels, means undamaged. Equal old and new levels come from
    // onNodeCreated, where the colour is set at once because there is no change to fade.
    if (newLevel >= d) {
        setColor(255, 255, 255, oldLevel == newLevel ? 0 : kFadeTime);
        releaseDecayNodes(true);
        removeIcon(kIconDecay);
        return;
    }
    // Tints the sprites that hang under the node now. Overlays made further down are added after
    // this walk and so keep their own colour in this step.
    setColor(255, 244, 233, kFadeTime);
    // The overlays' sheet decodes meanwhile, off the frame, before a further step shows one.
    zkutil::prefetchSpriteSheetsOnDemand();
    size_t i = 0;
    // Walks from the first step of damage down to the new level, so a drop over several levels
    // fills in the steps between. With d = 3 and newLevel = 1, entry 0 asks for level 3, which has
    // no art here and stays null, and entry 1 asks for level 2. Null entries are asked for again
    // at the next change.
    for (int l = d - 1; l >= newLevel; --l, ++i) {
        if (i < decayNodes.size() && decayNodes[i]) {
            continue;
        }
        CCNode* overlay = createDecayNode(l + 1);
        if (overlay) {
            overlay->retain();
            overlay->setPosition(CCPoint(0, 0));
            overlay->setAnchorPoint(CCPoint(0.5f, 0));
            if (CCSprite* sprite = dynamic_cast<CCSprite*>(overlay)) {
                // Starts invisible, otherwise the overlay would flash at full strength before the
                // fade begins.
                sprite->setOpacity(0);
                sprite->runAction(CCFadeIn::actionWithDuration(kFadeTime));
            }
            // Later steps cover earlier ones: with the default offset of 100 they lie at 100, 110,
            // 120.
            n->addChild(overlay, getDecayZOffset() + 10 * static_cast<int>(i));
        }
        // One entry per level: a missing one is filled in its place.
        if (i < decayNodes.size()) {
            decayNodes[i] = overlay;
        } else {
            decayNodes.push_back(overlay);
        }
    }
    if (newLevel < 2) {
        // Adding under a key in use replaces the icon and restarts its bounce, hence the test
        // first.
        if (!hasIcon(kIconDecay)) {
            addIcon(kIconDecay, "res_repair.png", true, true);
        }
    } else {
        removeIcon(kIconDecay);
    }
}

CCNode* BuildingDrawable::createDecayNode(int level)
{
    // The map object is null after detach; the caller accepts a null overlay.
    map::MapObject* object = getMapObject();
    if (!object) {
        return nullptr;
    }
    if (level == 2) {
        return zkutil::loadAnimatedSprite(object->getObjectTypeId() + "_decay_00", kOverlayDelay, 1);
    }
    if (level == 0) {
        return zkutil::loadAnimatedSprite(object->getObjectTypeId() + "_decay_01", kOverlayDelay, 1);
    }
    return nullptr;
}

void BuildingDrawable::onAssignUnit()
{
    // One worker is enough to wake the building. Without the icon this does nothing.
    removeIcon(kIconSleeping);
}

void BuildingDrawable::onRemoveUnit()
{
    // Shows the icon when the last worker has left. Without a node it is skipped, since addIcon
    // would make the node just for this, and onNodeCreated performs the same test later.
    if (shownBuilding && getExistingNode() && shownBuilding->getWorkers().empty() && !hasIcon(kIconSleeping)) {
        addIcon(kIconSleeping, "res_sleep.png", false, true);
    }
}

// ---- tickets ----

void BuildingDrawable::onTicketOpened(Ticket* ticket)
{
    if (ticket->getType() == TicketType_BuildingStockFull) {
        addIcon(kIconStockFull, "res_stockfull.png", true, true);
    } else if (ticket->getType() == TicketType_BuildingRequiresResource) {
        // Tickets of this type must carry an eco::Resource as their data, because the cast is
        // unchecked.
        eco::Resource const* resource = static_cast<eco::Resource const*>(ticket->getData());
        const std::string key = missingKey(resource);
        if (!hasIcon(key) && resource) {
            addIcon(key, resource->getIconFrameName(), true, true);
        }
    }
}

void BuildingDrawable::onTicketClosed(Ticket* ticket)
{
    if (ticket->getType() == TicketType_BuildingStockFull) {
        map::MapObject* object = getMapObject();
        if (object && object->getMap() && object->getMap()->getGame()) {
            // Several tickets for a full stock can be open for one sender. The icon stays until
            // the last of them closes; the closing ticket is left out of the search as it may
            // still be in the list.
            for (Ticket* other : object->getMap()->getGame()->getTicketHandler().getTickets()) {
                if (other != ticket && other->getType() == TicketType_BuildingStockFull &&
                    other->getSender() == ticket->getSender()) {
                    return;
                }
            }
        }
        removeIcon(kIconStockFull);
    } else if (ticket->getType() == TicketType_BuildingRequiresResource) {
        removeIcon(missingKey(static_cast<eco::Resource const*>(ticket->getData())));
    }
}

// ---- node and themes ----

void BuildingDrawable::onNodeCreated(CCNode* newNode)
{
    if (!shownBuilding) {
        return;
    }
    // Runs from getNode after the node has been stored, so the calls below find it through
    // getExistingNode and addIcon does not make a second one.
    updateAnimation();
    map::BuildingClass const* buildingClass = shownBuilding->getClass();
    if (buildingClass->getDecayRate() > 0) {
        const int level = shownBuilding->getDecayLevel();
        onDecayLevelChanged(level, level);
    }
    if (buildingClass->getMaxWorkers() > 0 && shownBuilding->getWorkers().empty() && !hasIcon(kIconSleeping)) {
        addIcon(kIconSleeping, "res_sleep.png", false, true);
    }
    if (shownBuilding->getMap() && shownBuilding->getMap()->getGame()) {
        updateThemeOverlays(shownBuilding->getMap()->getGame()->getTheme());
    }
}

void BuildingDrawable::onThemeDropped(Theme const* theme)
{
    removeThemeOverlays();
}

void BuildingDrawable::onThemeChanged(Theme const* oldTheme, Theme const* newTheme)
{
    // Only adds overlays. Those of the old theme have to be removed through onThemeDropped
    // beforehand, or both sets would stay on the node.
    updateThemeOverlays(newTheme);
}

void BuildingDrawable::updateThemeOverlays(Theme const* theme)
{
    CCNode* n = getExistingNode();
    if (!n) {
        return;
    }
    for (std::pair<CCNode*, int> const& overlay : createThemeOverlays(theme)) {
        // An override of createThemeOverlays may already have hung an overlay under some other
        // node; it is then left there and merely kept for removal.
        if (!overlay.first->getParent()) {
            n->addChild(overlay.first, overlay.second);
        }
        overlay.first->retain();
        themeOverlays.push_back(overlay);
    }
}

std::vector<std::pair<CCNode*, int>> BuildingDrawable::createThemeOverlays(Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    map::MapObject* object = getMapObject();
    if (!theme || theme->getId() != "winter" || !object) {
        return overlays;
    }
    const std::string base = object->getObjectTypeId() + "_snow";
    CCSprite* sprite = nullptr;
    // The numbered animation wins over a single picture. If neither exists the building simply has
    // no snow.
    if (hasFrame(base + ".0.png")) {
        sprite = zkutil::loadAnimatedSprite(base, kOverlayDelay, 1);
    } else if (hasFrame(base + ".png")) {
        sprite = CCSprite::spriteWithSpriteFrameName((base + ".png").c_str());
    }
    if (sprite) {
        sprite->setPosition(CCPoint(0, 0));
        sprite->setAnchorPoint(CCPoint(0.5f, 0));
        // With the default offset of 100 the snow lies at 115, above the second decay step at 110
        // and below a third at 120.
        overlays.emplace_back(sprite, getDecayZOffset() + 15);
    }
    return overlays;
}

void BuildingDrawable::removeThemeOverlays()
{
    for (std::pair<CCNode*, int> const& overlay : themeOverlays) {
        // The reference held here keeps the overlay valid while its parent lets go, so the release
        // has to come second.
        overlay.first->removeFromParentAndCleanup(true);
        overlay.first->release();
    }
    themeOverlays.clear();
}

// ---- twinkle and smoke ----

void BuildingDrawable::setTwinkleEffect(bool on)
{
    // The flag and the timer change together; the destructor asserts that the flag is off.
    twinkleEffect = on;
    if (on) {
        CCScheduler::sharedScheduler()->scheduleSelector(schedule_selector(BuildingDrawable::updateTwinkle), this, 0.1f,
                                                         false);
    } else {
        CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(BuildingDrawable::updateTwinkle), this);
    }
}

void BuildingDrawable::updateTwinkle(float dt)
{
    if (!twinkleEffect) {
        return;
    }
    const float u0 = zkutil::viewRand.nextFloat();
    // Thins the sparkles out at random: with nextFloat spread evenly over 0 to 1, a dt of 0.1
    // passes about one time in three, and a dt above 0.3 passes every time.
    if (!(0.3f * u0 < dt)) {
        return;
    }
    const CCRect box = getSelectionShape()->getBoundingBox();
    const float u1 = zkutil::viewRand.nextFloat();
    const float u2 = zkutil::viewRand.nextFloat();
    zkutil::playEffect(getRootNode(), CCPoint(box.origin.x + box.size.width * u1, box.origin.y + box.size.height * u2),
                       "tutorial_twinkle", 0.05f, 1000);
}

void BuildingDrawable::addSmoke(float x, float y, CCNode* parent, float scale)
{
    if (!parent || parent->getChildByTag(kSmokeTag)) {
        return;
    }
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames("smoke_00", frames);
    // The first frame is needed for the sprite, so without frames there is no smoke.
    if (frames.empty()) {
        return;
    }
    // A delay of 0.1 to at most 0.15 seconds per frame, drawn anew for each smoke, keeps
    // neighbouring chimneys from puffing in step.
    const float delay = 0.1f + static_cast<float>(zkutil::viewRand.nextInt(0, 5)) / 100.0f;
    CCSprite* smoke = CCSprite::spriteWithSpriteFrame(frames[0]);
    smoke->runAction(
        CCRepeatForever::actionWithAction(CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, delay), false)));
    smoke->setScale(scale);
    smoke->setAnchorPoint(CCPoint(0.5f, 0.25f));
    smoke->setPosition(CCPoint(x, y));
    // The tag is what makes a second call for this parent do nothing, lets removeSmoke find the
    // sprite, and keeps smoke out of Drawable::getPictureBox.
    parent->addChild(smoke, 1, kSmokeTag);
}

void BuildingDrawable::removeSmoke(CCNode* parent)
{
    if (parent && parent->getChildByTag(kSmokeTag)) {
        parent->removeChildByTag(kSmokeTag, true);
    }
}

}  // namespace drawables
}  // namespace game
