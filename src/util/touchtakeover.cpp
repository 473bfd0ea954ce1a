/*
 * Moves a running touch to one delegate by sending a cancel through the dispatcher, unless the
 * touch is in a shared list of held touches. The list keeps bare pointers without retaining them,
 * so a holdTouch() must be matched by a releaseTouch() before the touch object goes.
 */
#include "util/touchtakeover.h"

#include <algorithm>
#include <vector>

#include "CCSet.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "CCTouchHandler.h"

using namespace cocos2d;

namespace util {

namespace {
std::vector<CCTouch*>& heldTouches()
{
    static std::vector<CCTouch*> held;
    return held;
}
}  // namespace

bool takeOverTouch(CCTouchDelegate* delegate, CCTouch* touch, CCEvent* event, bool& cancelling)
{
    if (isTouchHeld(touch)) {
        return false;
    }
    cancelling = true;
    CCSet* set = new CCSet();
    set->addObject(touch);
    CCTouchDispatcher::sharedDispatcher()->touchesCancelled(set, event);
    set->release();
    cancelling = false;
    if (auto* handler =
            dynamic_cast<CCTargetedTouchHandler*>(CCTouchDispatcher::sharedDispatcher()->findHandler(delegate))) {
        // The cancel may have dropped the claim, and without one the dispatcher sends a targeted
        // delegate no further moves or end of this touch.
        if (!handler->getClaimedTouches()->containsObject(touch)) {
            handler->getClaimedTouches()->addObject(touch);
        }
    }
    return true;
}

void holdTouch(CCTouch* touch)
{
    if (touch && !isTouchHeld(touch)) heldTouches().push_back(touch);
}

void releaseTouch(CCTouch* touch)
{
    std::vector<CCTouch*>& held = heldTouches();
    held.erase(std::remove(held.begin(), held.end(), touch), held.end());
}

bool isTouchHeld(CCTouch* touch)
{
    std::vector<CCTouch*> const& held = heldTouches();
    return std::find(held.begin(), held.end(), touch) != held.end();
}

}  // namespace util
