#pragma once
#include "CCSet.h"
#include "CCTouch.h"

namespace cocos2d {

// Receives touches from the touch dispatcher. The dispatcher retains delegates,
// so a delegate must be a CCObject and must remove itself (usually in onExit).
class CCTouchDelegate {
public:
    virtual ~CCTouchDelegate() = default;

    // Targeted: one touch at a time; answering true claims the touch, and only
    // claimed touches are passed on to moved/ended/cancelled.
    virtual bool ccTouchBegan(CCTouch* touch, CCEvent* event) { return false; }
    virtual void ccTouchMoved(CCTouch* touch, CCEvent* event) {}
    virtual void ccTouchEnded(CCTouch* touch, CCEvent* event) {}
    virtual void ccTouchCancelled(CCTouch* touch, CCEvent* event) {}

    // Standard: every touch of the event that no swallowing handler took.
    virtual void ccTouchesBegan(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesMoved(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesEnded(CCSet* touches, CCEvent* event) {}
    virtual void ccTouchesCancelled(CCSet* touches, CCEvent* event) {}
};

class CCTargetedTouchDelegate : public CCTouchDelegate {};

class CCStandardTouchDelegate : public CCTouchDelegate {};

}  // namespace cocos2d
