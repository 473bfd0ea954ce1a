/*
 * Shows an integer beside an icon and lets the shown value trail the real one. The number and the
 * limit are each kept as a pair, a target and a shown value: the set methods write both, the
 * change methods move the target, and update() walks the shown value after it and redraws the text
 * when it moved. The setters and pulse() use the icon and label made by init(), so a successful
 * init() has to come first.
 */
#include "util/numberlabel.h"

#include <cstdlib>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCLabelAtlas.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {

NumberLabel::NumberLabel() = default;

NumberLabel::~NumberLabel()
{
    // These pair with the retains in init(). The macro accepts null, so create() can delete a
    // label whose init() stopped halfway.
    CC_SAFE_RELEASE(icon);
    CC_SAFE_RELEASE(digits);
}

NumberLabel* NumberLabel::create(std::string const& iconFrameName)
{
    auto* label = new NumberLabel();
    if (!label->init(iconFrameName)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool NumberLabel::init(std::string const& iconFrameName)
{
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    if (!cache->findSpriteFrame(iconFrameName.c_str())) {
        return false;
    }
    float c = 0;
    // The width of this one frame sets the layout whatever icon is shown. If it is not cached, c
    // stays 0 and the icon and digits both sit at x 0.
    if (CCSpriteFrame* res = cache->findSpriteFrame("book_build_res.png")) {
        c = res->getOriginalSize().width;
    }
    icon = CCSprite::spriteWithSpriteFrameName(iconFrameName.c_str());
    if (!icon) {
        return false;
    }
    icon->retain();
    icon->setAnchorPoint(CCPoint(0.5f, 0.5f));
    icon->setPosition(CCPoint(-c / 2, 0));
    addChild(icon, 2);

    digits = CCLabelAtlas::labelWithString("", "images/font_01.png", 7, 11, '0');
    if (!digits) {
        return false;
    }
    digits->retain();
    // Anchored at the right edge, so longer numbers grow to the left, away from the icon. With c =
    // 20 the icon is centred at -10 and the digits end at -24.
    digits->setAnchorPoint(CCPoint(1, 0.5f));
    digits->setPosition(CCPoint(-1.2f * c, 0));
    addChild(digits, 1);
    return true;
}

void NumberLabel::onEnter()
{
    CCNode::onEnter();
    // Counting runs only between onEnter() and onExit(); a change made outside that time stays
    // pending in the target and is counted after the next onEnter().
    scheduleUpdateWithPriority(0);
}

void NumberLabel::onExit()
{
    CCNode::onExit();
    unscheduleUpdate();
}

void NumberLabel::setNumber(int value)
{
    number = value;
    // Writing the shown value as well ends a count in progress, because step() then finds no
    // difference.
    shownNumber = value;
    updateText();
}

void NumberLabel::setLimit(int value)
{
    limit = value;
    shownLimit = value;
    showLimit = true;
    updateText();
}

void NumberLabel::changeNumber(int value)
{
    change(number, shownNumber, countNumber, value);
}

void NumberLabel::changeLimit(int value)
{
    change(limit, shownLimit, countLimit, value);
}

// Shared by number and limit, whose fields come in by reference. With count on, the shown value is
// left for update() to move; with it off, the text jumps and the icon does not pulse. An unchanged
// target returns early, so repeated calls do not restart the pulse.
void NumberLabel::change(int& target, int& shown, bool count, int value)
{
    if (value == target) {
        return;
    }
    target = value;
    if (count) {
        pulse();
    } else {
        shown = value;
        updateText();
    }
}

int NumberLabel::step(int shown, int target)
{
    if (shown == target) {
        return shown;
    }
    // Widened first, because the difference of two ints can overflow an int.
    long long const d = static_cast<long long>(target) - shown;
    long long rest = std::llabs(d);
    long long size = 1;
    // Picks a power of ten that leaves 1 to 19 steps of that size. For a distance of 1234 rest
    // goes 1234, 123, 12 and size becomes 100. The size is never larger than the distance, so the
    // target is not overshot, and the steps shrink to 1 near the end.
    while (rest >= 20) {
        rest /= 10;
        size *= 10;
    }
    return static_cast<int>(shown + (d > 0 ? size : -size));
}

void NumberLabel::update(ccTime dt)
{
    stepTimer -= dt;
    if (stepTimer > 0) {
        return;
    }
    // Adding the interval instead of resetting the timer carries the overrun into the next step. A
    // call makes at most one step, so a long frame is caught up over the following ones.
    stepTimer += kStepInterval;
    int const newNumber = step(shownNumber, number);
    int const newLimit = step(shownLimit, limit);
    if (newNumber != shownNumber || newLimit != shownLimit) {
        shownNumber = newNumber;
        shownLimit = newLimit;
        updateText();
    }
}

std::string NumberLabel::formatNumber(int value)
{
    std::string sep = zkutil::localize("T_GAME_TEXT_NRSEPERATOR");
    // The digit font starts at '0', and ',' and '.' come before that in ASCII, so they are mapped
    // to later characters.
    for (char& ch : sep) {
        if (ch == ',') {
            ch = 'A';
        } else if (ch == '.') {
            ch = '@';
        }
    }
    bool const negative = value < 0;
    // Negated as an unsigned 64-bit value, since the lowest int has no positive counterpart in
    // int.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                    : static_cast<unsigned long long>(value);
    std::string result;
    for (;;) {
        unsigned long long const group = v % 1000;
        unsigned long long const rest = v / 1000;
        std::string text = std::to_string(group);
        if (v >= 1000) {
            // Groups below the leading one are padded to three digits: 1005 gives group 5, written
            // as the separator and "005", and then "1" goes in front.
            text = sep + std::string(3 - text.size(), '0') + text;
        }
        result = text + result;
        if (v < 1000) {
            break;
        }
        v = rest;
    }
    // The digit font has no minus glyph; a negative value shows its amount.
    return result;
}

void NumberLabel::updateText()
{
    std::string text = formatNumber(shownNumber);
    if (showLimit) {
        text += ":" + formatNumber(shownLimit);
    }
    digits->setString(text.c_str());
}

void NumberLabel::pulse()
{
    // A pulse cut short may leave the icon enlarged; the new one starts from that scale and still
    // ends at 1, as CCScaleTo works with absolute scales.
    icon->stopAllActions();
    icon->runAction(
        CCSequence::actionOneTwo(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.1f, 1.2f)),
                                 CCEaseSineIn::actionWithAction(CCScaleTo::actionWithDuration(0.1f, 1.0f))));
}

}  // namespace game
