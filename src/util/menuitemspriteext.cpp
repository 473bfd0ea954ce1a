/*
 * A sprite button with press feedback, a click sound, hold behaviour and sparkles, and a menu to
 * hold such buttons. Selecting the item starts the clock holdTime and unselecting it stops it; in
 * between, update advances the clock to repeat the action or to fire the long press, after which
 * activate drops the release. Highlighting is kept by id in the shared button handler: setup reads
 * it from there and gives the handler a function that finds buttons in a node tree.
 */
#include "util/menuitemspriteext.h"

#include <cstdarg>
#include <vector>

#include "CCActionInterval.h"
#include "CCArray.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "game/audio/gamesounds.h"
#include "game/buttonhandler.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace util {

namespace {
// Seconds of holding are counted from 1.0 (the press); float steps may land a hair short.
const float kHoldEpsilon = 1e-4f;
// Zero means not held, so a holdTime of at least this value doubles as the pressed flag.
const float kHoldStart = 1.0f;
const float kRepeatAt = 1.6f;         // first repetition 0.6 s after the press
const float kRepeatAgainFrom = 1.5f;  // then one every 0.1 s
const float kLongPressAt = 1.8f;      // 0.8 s after the press
}  // namespace

const int MenuItemSpriteExt::kZoomActionTag = static_cast<int>(0xC0C05002u);
namespace {
// The handler's walk: its root is an engine object, searched when it is a node.
void switchButtons(bool on, CCObject* root, std::string const& id)
{
    // A root that is not a node becomes null here, which ends the search at once.
    MenuItemSpriteExt::setButtonsHighlighted(on, dynamic_cast<CCNode*>(root), id);
}
}  // namespace

const char* const MenuItemSpriteExt::kPressImageFile = "images/menu/buttonpress.png";

MenuItemSpriteExt::MenuItemSpriteExt()
    : pressImage(nullptr), holdTime(0.0f), repeatOnHold(false), hasLongPress(false), longPressFired(false),
      highlighted(false), twinkling(false), twinkleOpacity(-1), pressImageOn(false), scaleOnSelect(false),
      savedScale(1.0f), locked(false), longPressTarget(nullptr), longPressSelector(nullptr)
{
}

MenuItemSpriteExt* MenuItemSpriteExt::create(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                             SEL_MenuHandler selector, std::string const& clickSound, bool pressImage,
                                             bool scaleOnSelect, bool repeatOnHold, std::string const& id)
{
    return createWithLongPress(normalSprite, selectedSprite, target, selector, clickSound, pressImage, scaleOnSelect,
                               repeatOnHold, id, nullptr, nullptr);
}

MenuItemSpriteExt* MenuItemSpriteExt::createWithLongPress(CCNode* normalSprite, CCNode* selectedSprite,
                                                          CCObject* target, SEL_MenuHandler selector,
                                                          std::string const& clickSound, bool pressImage,
                                                          bool scaleOnSelect, bool repeatOnHold, std::string const& id,
                                                          CCObject* longPressTarget, SEL_MenuHandler longPressSelector)
{
    auto* item = new MenuItemSpriteExt();
    if (!item->initFromNormalSprite(normalSprite, selectedSprite, nullptr, target, selector)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    // Until setup runs pressImageOn is false, so a setNormalImage call during initialisation adds
    // no press image; setup adds the one the item starts with.
    item->setup(normalSprite, clickSound, pressImage, scaleOnSelect, repeatOnHold, id, longPressTarget,
                longPressSelector);
    return item;
}

void MenuItemSpriteExt::setup(CCNode* normalSprite, std::string const& sound, bool withPressImage, bool zoomOnSelect,
                              bool repeat, std::string const& buttonId, CCObject* lpTarget, SEL_MenuHandler lpSelector)
{
    // From now on a button may exist in some tree: the handler can walk for it.
    game::ButtonHandler::setButtonSwitch(&switchButtons);
    id = buttonId;
    highlighted = game::buttonHandler.isHighlighted(id);
    pressImageOn = withPressImage;
    scaleOnSelect = zoomOnSelect;
    repeatOnHold = repeat;
    longPressTarget = lpTarget;
    longPressSelector = lpSelector;
    hasLongPress = lpTarget != nullptr && lpSelector != nullptr;
    if (pressImageOn) {
        addPressImage(this, normalSprite);
    }
    clickSound = sound;
}

void MenuItemSpriteExt::addPressImage(CCNode* parent, CCNode* image)
{
    CCSprite* sprite = CCSprite::spriteWithFile(kPressImageFile);
    if (!sprite) {
        // pressImageOn stays set, so without the picture the item plays no press animation, and
        // the zoom does not step in for it.
        pressImage = nullptr;
        return;
    }
    sprite->setOpacity(0);
    if (image) {
        CCSize const size = image->getContentSize();
        sprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    }
    parent->addChild(sprite, 1, kPressImageTag);
    pressImage = sprite;
}

void MenuItemSpriteExt::setNormalImage(CCNode* image)
{
    CCMenuItemSprite::setNormalImage(image);
    if (pressImageOn && image) {
        // The new image carries its own press sprite, centred by its own size, and pressImage
        // points to that one from here on.
        addPressImage(image, image);
    }
}

void MenuItemSpriteExt::onEnter()
{
    CCMenuItemSprite::onEnter();
    scheduleUpdateWithPriority(1);
}

void MenuItemSpriteExt::onExit()
{
    unscheduleUpdate();
    CCMenuItemSprite::onExit();
}

void MenuItemSpriteExt::setIsEnabled(bool enabled)
{
    CCMenuItemSprite::setIsEnabled(enabled);
    // unselected returns early on a disabled item, so a glow from a press in progress would stay
    // lit if it were not cleared here.
    if (pressImage) {
        pressImage->stopAllActions();
        pressImage->setOpacity(0);
    }
}

void MenuItemSpriteExt::selected()
{
    if (locked) {
        return;
    }
    CCMenuItemSprite::selected();
    if (!getIsEnabled()) {
        return;
    }
    if (pressImageOn) {
        if (pressImage) {
            pressImage->stopAllActions();
            pressImage->runAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(0.1f, 1.2f),
                                                        CCFadeTo::actionWithDuration(0.05f, 170)));
        }
    } else if (scaleOnSelect) {
        // A zoom still running means the current scale is an in-between value, so savedScale is
        // kept. Taking 1.1 halfway back from 1.2 as the base would zoom to 1.32 and leave the
        // button larger after each quick press.
        if (CCAction* zoom = getActionByTag(kZoomActionTag)) {
            stopAction(zoom);
        } else {
            savedScale = getScale();
        }
        CCAction* zoom = CCScaleTo::actionWithDuration(0.1f, savedScale * 1.2f);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
    holdTime = kHoldStart;
}

void MenuItemSpriteExt::unselected()
{
    if (locked) {
        return;
    }
    CCMenuItemSprite::unselected();
    if (!getIsEnabled()) {
        return;
    }
    if (pressImageOn) {
        if (pressImage) {
            pressImage->stopAllActions();
            // The glow swells while it fades out, and only once it is invisible does it return to
            // scale 1, ready for the next press.
            pressImage->runAction(CCSequence::actionOneTwo(
                CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(0.1f, 1.6f), CCFadeTo::actionWithDuration(0.2f, 0)),
                CCScaleTo::actionWithDuration(0.01f, 1.0f)));
        }
    } else if (scaleOnSelect) {
        stopActionByTag(kZoomActionTag);
        CCAction* zoom = CCScaleTo::actionWithDuration(0.1f, savedScale);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
    // Stops both hold branches of update until the next selection starts the clock again.
    holdTime = 0.0f;
}

void MenuItemSpriteExt::activate()
{
    // After a long press the finger still has to lift; the flag makes that one activation do
    // nothing, so the normal action does not follow the long one.
    if (locked || longPressFired) {
        longPressFired = false;
        return;
    }
    // The target may close the screen that holds this item.
    retain();
    CCMenuItemSprite::activate();
    if (highlighted) {
        game::buttonHandler.removeHighlight(id);
        // Asked again rather than set to false, because the handler also keeps persistent
        // highlights.
        highlighted = game::buttonHandler.isHighlighted(id);
    }
    // Checked after the action has run, so a button that its own action disables makes no click.
    if (getIsEnabled()) {
        playClick();
    }
    release();
}

void MenuItemSpriteExt::playClick()
{
    if (!clickSound.empty()) {
        game::audio::gameSounds.playUiSound(clickSound, 1.0f);
    }
}

void MenuItemSpriteExt::update(ccTime dt)
{
    // Repeating and long press exclude each other: an item set up for both gets neither, as each
    // branch requires the other to be off.
    if (holdTime >= kHoldStart && repeatOnHold && !hasLongPress) {
        holdTime += dt;
        if (holdTime >= kRepeatAt - kHoldEpsilon) {
            // A fixed restart value drops the overshoot, so a slow frame causes one repetition,
            // not several. With frames of 0.04 s the clock passes 1.54 and 1.58 and fires at 1.62,
            // every 0.12 s.
            holdTime = kRepeatAgainFrom;
            retain();
            // The base call skips this class's activate, so repetitions play no click and leave
            // the highlight alone.
            CCMenuItemSprite::activate();
            release();
        }
    }
    if (holdTime >= kHoldStart && hasLongPress && !repeatOnHold) {
        holdTime += dt;
        if (holdTime >= kLongPressAt - kHoldEpsilon) {
            // Cleared before the call, so the long press fires at most once per selection; a
            // disabled item uses up its hold without firing.
            holdTime = 0.0f;
            if (getIsEnabled()) {
                retain();
                longPressFired = true;
                (longPressTarget->*longPressSelector)(this);
                playClick();
                release();
            }
        }
    }
    if (highlighted || twinkling) {
        float const r = zkutil::viewRand.nextFloat();
        // With r spread evenly from 0 to 1, the chance per frame is dt / 0.3, which gives about
        // 3.3 sparkles a second at usual frame rates. A frame of 1/60 s needs r below about 0.056.
        if (0.3f * r < dt) {
            CCSize const size = getContentSize();
            // Sparkles stay in the middle half of the item: a width of 200 gives x from 50 to 150.
            int const x =
                zkutil::viewRand.nextInt(static_cast<int>(0.25f * size.width), static_cast<int>(0.75f * size.width));
            int const y =
                zkutil::viewRand.nextInt(static_cast<int>(0.25f * size.height), static_cast<int>(0.75f * size.height));
            CCSprite* sparkle = zkutil::playEffect(this, CCPoint(static_cast<float>(x), static_cast<float>(y)),
                                                   "tutorial_twinkle", 0.05f, 1000);
            if (sparkle) {
                sparkle->setTag(kSparkleTag);
                // A twinkleOpacity of -1 follows the item's own opacity.
                sparkle->setOpacity(twinkleOpacity == -1 ? getOpacity()
                                                         : static_cast<unsigned char>(twinkleOpacity & 0xff));
            }
        }
    }
}

void MenuItemSpriteExt::stopHighlight()
{
    // The handler's records go too, since setup would otherwise light up the next button created
    // with this id.
    game::buttonHandler.removePersistentHighlight(id);
    game::buttonHandler.removeHighlight(id);
    highlighted = false;
    twinkling = false;
}

// Searches the descendants depth first, from the last child to the first; the starting node itself
// is not tested against the id.
void MenuItemSpriteExt::setButtonsHighlighted(bool on, CCNode* node, std::string const& id)
{
    if (!node || node->getChildrenCount() == 0) {
        return;
    }
    CCArray* children = node->getChildren();
    for (unsigned int i = children->count(); i-- > 0;) {
        // The count is read again each time, so an index past the end of a list that has shrunk is
        // skipped.
        if (i >= children->count()) {
            continue;
        }
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (!child) {
            continue;
        }
        if (auto* item = dynamic_cast<MenuItemSpriteExt*>(child)) {
            if (item->getId() == id) {
                item->setHighlighted(on);
                // Ends the search at this level only; the callers go on with their other children,
                // so a button with the same id in another branch is switched too.
                return;
            }
            continue;
        }
        setButtonsHighlighted(on, child, id);
    }
}

// The argument list must end with a null pointer, because the engine adds items until it meets
// one.
MenuExt* MenuExt::create(CCMenuItem* item, ...)
{
    va_list args;
    va_start(args, item);
    auto* menu = new MenuExt();
    bool const ok = menu->initWithItems(item, args);
    va_end(args);
    if (!ok) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

void MenuExt::registerWithTouchDispatcher()
{
    // With false the touch is not swallowed, so handlers after this menu receive it too, such as a
    // list that scrolls under the buttons.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, false);
}

}  // namespace util
