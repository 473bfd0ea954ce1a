/*
 * Pairs a touch delegate with the priority it is asked at, in the form the touch dispatcher keeps
 * in its handler arrays. The targeted variant adds a swallow flag and a set of claimed touches, so
 * a claim made when a touch begins can be looked up again when it moves or ends.
 */
#pragma once
#include "CCObject.h"
#include "CCSet.h"
#include "CCTouchDelegateProtocol.h"

namespace cocos2d {

// A registered touch delegate with its priority; retains the delegate's object.
class CCTouchHandler : public CCObject {
public:
    ~CCTouchHandler() override;
    CCTouchDelegate* getDelegate() { return m_pDelegate; }
    void setDelegate(CCTouchDelegate* delegate);
    int getPriority() const { return m_nPriority; }
    // Only stores the number; it does not move the handler within any array sorted by priority.
    void setPriority(int priority) { m_nPriority = priority; }
    virtual bool initWithDelegate(CCTouchDelegate* delegate, int priority);

protected:
    CCTouchDelegate* m_pDelegate = nullptr;
    int m_nPriority = 0;
};

class CCStandardTouchHandler : public CCTouchHandler {
public:
    static CCStandardTouchHandler* handlerWithDelegate(CCTouchDelegate* delegate, int priority);
};

// A targeted handler keeps the touches its delegate claimed.
class CCTargetedTouchHandler : public CCTouchHandler {
public:
    CCTargetedTouchHandler();
    ~CCTargetedTouchHandler() override;
    static CCTargetedTouchHandler* handlerWithDelegate(CCTouchDelegate* delegate, int priority, bool swallow);
    using CCTouchHandler::initWithDelegate;
    // Without the using line above, this three-argument overload would hide the inherited
    // two-argument one.
    bool initWithDelegate(CCTouchDelegate* delegate, int priority, bool swallow);

    bool isSwallowsTouches() const { return m_bSwallowsTouches; }
    void setSwallowsTouches(bool swallows) { m_bSwallowsTouches = swallows; }
    CCSet* getClaimedTouches() { return m_pClaimedTouches; }

protected:
    bool m_bSwallowsTouches = false;
    CCSet* m_pClaimedTouches;
};

}  // namespace cocos2d
