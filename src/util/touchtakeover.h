#pragma once

namespace cocos2d {
class CCEvent;
class CCTouch;
class CCTouchDelegate;
}  // namespace cocos2d

namespace util {

// Takes a touch over for a targeted delegate: every handler drops it (one cancel, during which
// `cancelling` is true so that the delegate can tell it from a real one), then the delegate
// alone holds it until it ends.
void takeOverTouch(cocos2d::CCTouchDelegate* delegate, cocos2d::CCTouch* touch, cocos2d::CCEvent* event,
                   bool& cancelling);

}  // namespace util
