/*
 * Turns touches and button presses into a value from 0 to 100, which is stored only as the fill's
 * percentage; the knob position is derived from it. A touch goes through hit(), setValue() and
 * changed(), and the buttons share the last two steps, so the target hears of the player's changes
 * but not of a plain setValue(). A drag holds its touch from ccTouchBegan() until letGo(), which
 * is reached by the end or cancel of the touch, by leaving the scene and by destruction.
 */
#include "util/sliderbar.h"

#include <algorithm>
#include <cmath>

#include "CCArray.h"
#include "CCDirector.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "util/menuitemspriteext.h"
#include "util/touchtakeover.h"

using namespace cocos2d;

namespace util {

namespace {
const char* const kBarFrame = "mood_tax_bar.png";
const char* const kValueHolderFile = "images/hud/mood_tax_bar_invisible.png";
const char* const kClickSound = "sfx_playeractions_button_click";

CCSprite* spriteOf(std::string const& frame)
{
    // Checked before the sprite is requested, so a missing frame ends in a log line and a null
    // that initWithTarget() treats as failure.
    if (!CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(frame.c_str())) {
        CCLog("SliderBar: missing sprite frame %s", frame.c_str());
        return nullptr;
    }
    return CCSprite::spriteWithSpriteFrameName(frame.c_str());
}
}  // namespace

SliderBar::SliderBar() = default;

SliderBar::~SliderBar()
{
    letGo();
    CC_SAFE_RELEASE(bar);
    CC_SAFE_RELEASE(innerBar);
    CC_SAFE_RELEASE(valueHolder);
    CC_SAFE_RELEASE(knob);
}

SliderBar* SliderBar::create(CCObject* target, SEL_SliderHandler selector, int tag, bool withButtons,
                             std::string const& knobFrame)
{
    auto* slider = new SliderBar();
    if (!slider->initWithTarget(target, selector, tag, withButtons, knobFrame)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool SliderBar::initWithTarget(CCObject* target_, SEL_SliderHandler selector_, int tag, bool withButtons_,
                               std::string const& knobFrame_)
{
    // Stored without a retain, so the target has to outlive the last call of changed().
    target = target_;
    selector = selector_;
    sliderTag = tag;
    withButtons = withButtons_;
    knobFrame = knobFrame_;

    bar = spriteOf(kBarFrame);
    innerBar = spriteOf(kBarFrame);
    knob = spriteOf(knobFrame);
    valueHolder = CCProgressTimer::progressWithFile(kValueHolderFile);
    if (!bar || !innerBar || !knob || !valueHolder) {
        // Nothing has been retained yet, so the pointers are cleared; otherwise the destructor
        // would release objects this slider does not own. Failures further down can simply return
        // false, because the four parts are retained by then.
        bar = innerBar = knob = nullptr;
        valueHolder = nullptr;
        return false;
    }
    bar->retain();
    innerBar->retain();
    knob->retain();
    valueHolder->retain();

    CCSize const barSize = bar->getContentSize();
    CCSize const innerSize = innerBar->getContentSize();
    bar->setAnchorPoint(CCPoint(0.5f, 0.5f));
    bar->setPosition(CCPoint(0, 0));
    addChild(bar);

    innerBar->setAnchorPoint(CCPoint(0, 0.5f));
    // Children are placed from the lower left corner of bar, not from its anchor, so half the
    // height is its middle line.
    innerBar->setPosition(CCPoint(0, barSize.height / 2));
    bar->addChild(innerBar);

    // The fill lies on the track, centred on its middle line.
    valueHolder->setType(kCCProgressTimerTypeHorizontalBarLR);
    valueHolder->setAnchorPoint(CCPoint(0, 0.5f));
    valueHolder->setPosition(CCPoint(0, innerSize.height / 2));
    valueHolder->setPercentage(0);
    innerBar->addChild(valueHolder);

    knob->setAnchorPoint(CCPoint(0.5f, 0.5f));
    knob->setPosition(CCPoint(0, innerSize.height / 2));
    innerBar->addChild(knob);

    setContentSize(CCSize(barSize.width, knob->getContentSize().height));

    if (withButtons) {
        CCSprite* plusSprite = spriteOf("but_plus.png");
        CCSprite* minusSprite = spriteOf("but_minus.png");
        if (!plusSprite || !minusSprite) {
            return false;
        }
        plusButton = MenuItemSpriteExt::create(plusSprite, nullptr, this, menu_selector(SliderBar::onPlus), kClickSound,
                                               true, false, true, "");
        minusButton = MenuItemSpriteExt::create(minusSprite, nullptr, this, menu_selector(SliderBar::onMinus),
                                                kClickSound, true, false, true, "");
        if (!plusButton || !minusButton) {
            return false;
        }
        float const w = getContentSize().width;
        // With w = 200 and a button 40 wide the centre lands at 110, so the inner quarter of the
        // button overlaps the bar, which ends at 100. The minus button mirrors this.
        plusButton->setPosition(CCPoint((w + plusButton->getContentSize().width / 2) / 2, 0));
        minusButton->setPosition(CCPoint(-(w + minusButton->getContentSize().width / 2) / 2, 0));
        MenuExt* menu = MenuExt::create(plusButton, minusButton, nullptr);
        if (!menu) {
            return false;
        }
        menu->setAnchorPoint(CCPoint(0.5f, 0.5f));
        menu->setPosition(CCPoint(0, 0));
        addChild(menu, 100);
    }
    // Moves the knob to the start of its travel without calling the target.
    setValue(0);
    return true;
}

void SliderBar::setValue(float v)
{
    if (v > 49 && v < 51) {
        v = 50;
    }
    v = std::min(100.0f, std::max(0.0f, v));
    valueHolder->setPercentage(v);
    float const w = innerBar->getContentSize().width;
    // The knob travels from 5% to 95% of the track so that it stays off the ends: with w = 200,
    // value 0 puts it at 10, 50 at 100 and 100 at 190.
    knob->setPosition(CCPoint(0.05f * w + v / 100 * 0.9f * w, knob->getPosition().y));
}

float SliderBar::getValue() const
{
    return valueHolder->getPercentage();
}

void SliderBar::changed()
{
    if (target && selector) {
        (target->*selector)(sliderTag);
    }
}

void SliderBar::onEnter()
{
    CCNode::onEnter();
    registerWithTouchDispatcher();
}

void SliderBar::onExit()
{
    // Undoes the registration of onEnter(). The drag is ended here too, because no end event will
    // arrive once the delegate is removed.
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    letGo();
    CCNode::onExit();
}

void SliderBar::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, false);
}

// Returns false and leaves x untouched when the touch is outside the grab area. Otherwise x is the
// position along the track in percent, which can lie outside 0 to 100 in the side margins;
// setValue() clamps it.
bool SliderBar::hit(CCTouch* touch, float* x)
{
    CCPoint const gl = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    CCPoint const p = bar->convertToNodeSpace(gl);
    CCPoint const inner = innerBar->getPosition();
    float const w = innerBar->getContentSize().width;
    float const kh = knob->getContentSize().height;
    // Without buttons the area reaches 15% past both ends, so the extremes are easy to hit: with w
    // = 200 a touch at -10 gives -5, which becomes 0. With buttons there is no margin, as they sit
    // at the ends.
    float const m = withButtons ? 0.0f : 0.15f * w;
    CCRect const area(inner.x - m, inner.y - kh / 2 - kGrabMargin, w + 2 * m, kh + 2 * kGrabMargin);
    if (!CCRect::CCRectContainsPoint(area, p)) {
        return false;
    }
    *x = w > 0 ? (p.x - inner.x) / w * 100 : 0;
    return true;
}

bool SliderBar::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    float v = 0;
    if (!getIsVisible() || !hit(touch, &v)) {
        return false;
    }
    // A new touch takes over the drag, and the earlier one must be given back before its pointer
    // is overwritten.
    letGo();
    dragging = true;
    // A stroke along the track is the knob's, not a page swipe.
    draggedTouch = touch;
    holdTouch(touch);
    setValue(v);
    changed();
    return true;
}

void SliderBar::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    float v = 0;
    // Moving out of the grab area keeps the last value and does not end the drag, so it resumes
    // when the finger comes back.
    if (dragging && hit(touch, &v)) {
        setValue(v);
        changed();
    }
}

void SliderBar::ccTouchEnded(CCTouch*, CCEvent*)
{
    letGo();
}

void SliderBar::ccTouchCancelled(CCTouch*, CCEvent*)
{
    letGo();
}

void SliderBar::letGo()
{
    dragging = false;
    // Clearing the pointer makes repeated calls harmless: onExit() and the destructor may both
    // come here, but the touch is released once.
    if (draggedTouch) {
        releaseTouch(draggedTouch);
        draggedTouch = nullptr;
    }
}

void SliderBar::onPlus(CCObject*)
{
    // Goes to the next multiple of 25 strictly above: 30 gives 1 + 1 and so 50, and 50 gives 75.
    // At 100 the result is capped, yet the target is still called.
    float const v = std::min(100.0f, (std::trunc(getValue() / 25) + 1) * 25);
    setValue(v);
    changed();
}

void SliderBar::onMinus(CCObject*)
{
    // Adding just under 25 rounds up before one step is taken off: 30 becomes 54.9999, then 2 - 1,
    // so 25; 50 becomes 74.9999 and also gives 25. At 0 the result of -25 is raised to 0.
    float const v = std::max(0.0f, (std::trunc((getValue() + 24.9999f) / 25) - 1) * 25);
    setValue(v);
    changed();
}

void SliderBar::setColor(const ccColor3B& color)
{
    if (!bar) {
        return;
    }
    bar->setColor(color);
    // Only direct children are visited, which takes in the button menu if there is one; the inner
    // bar, fill and knob hang below bar and are not reached.
    CCArray* children = getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(static_cast<CCNode*>(children->objectAtIndex(i)))) {
            rgba->setColor(color);
        }
    }
}

const ccColor3B& SliderBar::getColor()
{
    // Static because a reference is returned, which has to stay valid after the call.
    static const ccColor3B kBlack = {0, 0, 0};
    return bar ? bar->getColor() : kBlack;
}

void SliderBar::setOpacity(unsigned char opacity)
{
    if (!bar) {
        return;
    }
    bar->setOpacity(opacity);
    innerBar->setOpacity(opacity);
    // The fill is drawn through the timer's own sprite, so the opacity is set there. The buttons
    // are not changed by this method.
    if (CCSprite* holder = valueHolder->getSprite()) {
        holder->setOpacity(opacity);
    }
    knob->setOpacity(opacity);
}

unsigned char SliderBar::getOpacity()
{
    return bar ? bar->getOpacity() : 0;
}

}  // namespace util
