/*
 * Makes text bubbles, grows them in and shrinks them away, and keeps track of the one on show.
 * create only builds a tooltip and attaches it; show makes it current and sends the previous one
 * off through hide. g_current is a plain pointer without a reference, so hide, onExit and the
 * destructor each clear it if it points at the tooltip concerned.
 */
#include "game/scenes/simpletooltip.h"

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "game/scenes/uihelpers.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"

using namespace cocos2d;

namespace game {

namespace {
SimpleTooltip* g_current = nullptr;
const ccColor3B kTextColour = {82, 42, 0};
}  // namespace

SimpleTooltip::~SimpleTooltip()
{
    if (g_current == this) {
        g_current = nullptr;
    }
    CC_SAFE_RELEASE(label);
}

SimpleTooltip* SimpleTooltip::current()
{
    return g_current;
}

// The result is autoreleased. Without a parent nothing here holds on to it, so the caller has to
// retain it or add it to a node.
SimpleTooltip* SimpleTooltip::create(std::string const& text, CCNode* parent, CCPoint const& position, int alignment)
{
    auto* tooltip = new SimpleTooltip();
    if (!tooltip->initWithText(text, alignment)) {
        delete tooltip;
        return nullptr;
    }
    tooltip->autorelease();
    tooltip->setAnchorPoint(CCPoint(0, 1));
    tooltip->setPosition(position);
    if (parent) {
        parent->addChild(tooltip, kZOrder);
    }
    return tooltip;
}

bool SimpleTooltip::initWithText(std::string const& text, int alignment)
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // The width is fixed to the window's width divided by 3.5, so 1050 gives 300; the bubble then
    // takes its size from the finished label.
    label = CCLabelTTF::labelWithString(zkutil::localize(text).c_str(), CCSize(win.width / 3.5f, 0),
                                        static_cast<CCTextAlignment>(alignment), getFontName(1),
                                        static_cast<float>(getFontSize(10)));
    if (!label) {
        return false;
    }
    label->retain();
    label->setColor(kTextColour);
    CCSize const size = label->getContentSize();
    // makePopupWindow is given only this node, so the size is set before the call.
    setContentSize(size);
    scenes::UiHelpers::makePopupWindow(this);
    label->setAnchorPoint(CCPoint(0.5f, 0.5f));
    label->setPosition(CCPoint(size.width / 2, size.height / 2));
    addChild(label, 5);
    return true;
}

void SimpleTooltip::show(CCPoint const& position)
{
    if (g_current && g_current != this) {
        g_current->hide();
    }
    g_current = this;
    hiding = false;
    setPosition(position);
    // Starts from nothing, so the tooltip is invisible until the grow action has run a step.
    setScale(0);
    CCAction* grow = CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(0.7f, 1.0f), 0.3f);
    grow->setTag(kShowActionTag);
    runAction(grow);
}

void SimpleTooltip::hideAfter(float seconds)
{
    // The delay runs as an action of this node. If hide has been called earlier by other means,
    // the late call finds the flag set and does nothing.
    runAction(
        CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(seconds),
                                 zkutil::CCCallFuncT<SimpleTooltip>::actionWithTarget(this, &SimpleTooltip::hide)));
}

void SimpleTooltip::hide()
{
    // Cleared at the start of the shrinking, so current() is null while the bubble is still fading
    // from view.
    if (g_current == this) {
        g_current = nullptr;
    }
    if (hiding) {
        return;
    }
    // The flag keeps a second call from adding another shrink and removal.
    hiding = true;
    // Growing and shrinking both set the scale, so the first has to stop before the second starts.
    stopActionByTag(kShowActionTag);
    runAction(CCSequence::actionOneTwo(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 0.0f)),
                                       zkutil::CCActionSuicide<CCNode>::action()));
}

void SimpleTooltip::onExit()
{
    // Out of the scene it no longer shows.
    if (g_current == this) {
        g_current = nullptr;
    }
    CCNode::onExit();
}

}  // namespace game
