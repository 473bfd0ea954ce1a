#pragma once

namespace cocos2d {
class CCEvent;
class CCTouch;
class CCTouchDelegate;
}  // namespace cocos2d

namespace util {

// Takes a touch over for a targeted delegate: every handler drops it (one cancel, during which
// `cancelling` is true so that the delegate can tell it from a real one), then the delegate
// alone holds it until it ends. A touch a control holds (holdTouch) stays with it: false.
bool takeOverTouch(cocos2d::CCTouchDelegate* delegate, cocos2d::CCTouch* touch, cocos2d::CCEvent* event,
                   bool& cancelling);

// A touch that a control drags (a slider's knob) while it is held: takeOverTouch leaves it to
// the control (a book's page swipe, a scroll layer's drag). Main thread only; the control lets go
// when the touch ends, is cancelled or the control leaves the scene.
void holdTouch(cocos2d::CCTouch* touch);
void releaseTouch(cocos2d::CCTouch* touch);
bool isTouchHeld(cocos2d::CCTouch* touch);

}  // namespace util
