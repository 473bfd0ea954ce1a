#include "util/touchtakeover.h"

#include "CCSet.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "CCTouchHandler.h"

using namespace cocos2d;

namespace util {

void takeOverTouch(CCTouchDelegate* delegate, CCTouch* touch, CCEvent* event, bool& cancelling)
{
    cancelling = true;
    CCSet* set = new CCSet();
    set->addObject(touch);
    CCTouchDispatcher::sharedDispatcher()->touchesCancelled(set, event);
    set->release();
    cancelling = false;
    if (auto* handler =
            dynamic_cast<CCTargetedTouchHandler*>(CCTouchDispatcher::sharedDispatcher()->findHandler(delegate))) {
        if (!handler->getClaimedTouches()->containsObject(touch)) {
            handler->getClaimedTouches()->addObject(touch);
        }
    }
}

}  // namespace util
