/*
 * Ties a touch delegate to its priority and keeps the delegate alive for as long as the handler
 * exists. CCTouchDelegate has no reference count of its own here, so retain and release go through
 * a cast to CCObject. A targeted handler adds the swallow flag and the set of touches its delegate
 * has claimed.
 */
#include "CCTouchHandler.h"

namespace cocos2d {

namespace {
CCObject* objectOf(CCTouchDelegate* delegate)
{
    CCObject* o = delegate ? dynamic_cast<CCObject*>(delegate) : nullptr;
    CCAssert(delegate == nullptr || o != nullptr, "a touch delegate must be a CCObject");
    return o;
}
}  // namespace

// A handler that was never given a delegate releases nothing, since objectOf() returns null for
// null.
CCTouchHandler::~CCTouchHandler()
{
    if (CCObject* o = objectOf(m_pDelegate)) {
        o->release();
    }
}

void CCTouchHandler::setDelegate(CCTouchDelegate* delegate)
{
    // The new delegate is retained before the old one is released, so setting the same delegate
    // again cannot destroy it in between.
    if (CCObject* o = objectOf(delegate)) {
        o->retain();
    }
    if (CCObject* o = objectOf(m_pDelegate)) {
        o->release();
    }
    m_pDelegate = delegate;
}

bool CCTouchHandler::initWithDelegate(CCTouchDelegate* delegate, int priority)
{
    CCAssert(delegate != nullptr, "touch delegate should not be null");
    setDelegate(delegate);
    m_nPriority = priority;
    return true;
}

CCStandardTouchHandler* CCStandardTouchHandler::handlerWithDelegate(CCTouchDelegate* delegate, int priority)
{
    CCStandardTouchHandler* h = new CCStandardTouchHandler();
    h->initWithDelegate(delegate, priority);
    h->autorelease();
    return h;
}

CCTargetedTouchHandler::CCTargetedTouchHandler() : m_pClaimedTouches(new CCSet())
{
}

CCTargetedTouchHandler::~CCTargetedTouchHandler()
{
    m_pClaimedTouches->release();
}

CCTargetedTouchHandler* CCTargetedTouchHandler::handlerWithDelegate(CCTouchDelegate* delegate, int priority,
                                                                    bool swallow)
{
    CCTargetedTouchHandler* h = new CCTargetedTouchHandler();
    h->initWithDelegate(delegate, priority, swallow);
    h->autorelease();
    return h;
}

bool CCTargetedTouchHandler::initWithDelegate(CCTouchDelegate* delegate, int priority, bool swallow)
{
    CCTouchHandler::initWithDelegate(delegate, priority);
    m_bSwallowsTouches = swallow;
    return true;
}

}  // namespace cocos2d
