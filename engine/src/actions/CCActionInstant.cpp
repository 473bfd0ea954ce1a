/*
 * Actions that take effect at once: showing, hiding, flipping a node or calling a function. The
 * work happens in startWithTarget, after the base version has recorded the target; a later step
 * only reports full progress through update(1). Copying runs down the class chain, with each level
 * creating or receiving the target object, passing it to its base in a new CCZone and then adding
 * its own fields. The function-call actions share one retained selector target and differ in the
 * arguments that execute() passes.
 */
#include "CCActionInstant.h"

#include "CCNode.h"
#include "CCProtocols.h"
#include "base/object_util.h"

namespace cocos2d {

CCObject* CCActionInstant::copyWithZone(CCZone* zone)
{
    CCActionInstant* copy = copyTarget<CCActionInstant>(zone);
    CCZone z(copy);
    CCFiniteTimeAction::copyWithZone(&z);
    return copy;
}

void CCActionInstant::step(ccTime)
{
    // There is no duration to divide by, so the elapsed time is ignored and progress goes straight
    // to its end value.
    update(1);
}

CCFiniteTimeAction* CCActionInstant::reverse()
{
    // By default the reverse of an instant action is a copy of itself. copy() returns an owned
    // reference, so it is autoreleased to match the factories.
    CCObject* c = copy();
    c->autorelease();
    return static_cast<CCFiniteTimeAction*>(c);
}

// ---- show / hide ----

CCShow* CCShow::action()
{
    CCShow* a = new CCShow();
    a->autorelease();
    return a;
}

void CCShow::startWithTarget(CCNode* target)
{
    CCActionInstant::startWithTarget(target);
    target->setIsVisible(true);
}

CCFiniteTimeAction* CCShow::reverse()
{
    // The reverse hides the node whatever its visibility was before this action ran; no earlier
    // state is remembered.
    return CCHide::action();
}

CCObject* CCShow::copyWithZone(CCZone* zone)
{
    CCShow* copy = copyTarget<CCShow>(zone);
    CCZone z(copy);
    CCActionInstant::copyWithZone(&z);
    return copy;
}

CCHide* CCHide::action()
{
    CCHide* a = new CCHide();
    a->autorelease();
    return a;
}

void CCHide::startWithTarget(CCNode* target)
{
    CCActionInstant::startWithTarget(target);
    target->setIsVisible(false);
}

CCFiniteTimeAction* CCHide::reverse()
{
    return CCShow::action();
}

CCObject* CCHide::copyWithZone(CCZone* zone)
{
    CCHide* copy = copyTarget<CCHide>(zone);
    CCZone z(copy);
    CCActionInstant::copyWithZone(&z);
    return copy;
}

// ---- flips ----

CCFlipX* CCFlipX::actionWithFlipX(bool x)
{
    CCFlipX* a = new CCFlipX();
    return autoreleased(a, a->initWithFlipX(x));
}

bool CCFlipX::initWithFlipX(bool x)
{
    m_bFlipX = x;
    return true;
}

void CCFlipX::startWithTarget(CCNode* target)
{
    CCActionInstant::startWithTarget(target);
    // A node that does not implement CCFlipProtocol is left unchanged, without an error.
    if (CCFlipProtocol* f = dynamic_cast<CCFlipProtocol*>(target)) {
        f->setFlipX(m_bFlipX);
    }
}

CCFiniteTimeAction* CCFlipX::reverse()
{
    // Sets the opposite of this action's value, not the value the node had before: the reverse of
    // flip(true) is flip(false), even on a node that was flipped already.
    return actionWithFlipX(!m_bFlipX);
}

CCObject* CCFlipX::copyWithZone(CCZone* zone)
{
    CCFlipX* copy = copyTarget<CCFlipX>(zone);
    CCZone z(copy);
    CCActionInstant::copyWithZone(&z);
    copy->initWithFlipX(m_bFlipX);
    return copy;
}

CCFlipY* CCFlipY::actionWithFlipY(bool y)
{
    CCFlipY* a = new CCFlipY();
    return autoreleased(a, a->initWithFlipY(y));
}

bool CCFlipY::initWithFlipY(bool y)
{
    m_bFlipY = y;
    return true;
}

void CCFlipY::startWithTarget(CCNode* target)
{
    CCActionInstant::startWithTarget(target);
    if (CCFlipProtocol* f = dynamic_cast<CCFlipProtocol*>(target)) {
        f->setFlipY(m_bFlipY);
    }
}

CCFiniteTimeAction* CCFlipY::reverse()
{
    return actionWithFlipY(!m_bFlipY);
}

CCObject* CCFlipY::copyWithZone(CCZone* zone)
{
    CCFlipY* copy = copyTarget<CCFlipY>(zone);
    CCZone z(copy);
    CCActionInstant::copyWithZone(&z);
    copy->initWithFlipY(m_bFlipY);
    return copy;
}

// ---- call functions ----

CCCallFunc::CCCallFunc() : m_pSelectorTarget(nullptr), m_pCallFunc(nullptr)
{
}

CCCallFunc::~CCCallFunc()
{
    CC_SAFE_RELEASE(m_pSelectorTarget);
}

CCCallFunc* CCCallFunc::actionWithTarget(CCObject* selectorTarget, SEL_CallFunc selector)
{
    CCCallFunc* a = new CCCallFunc();
    if (a->initWithTarget(selectorTarget)) {
        // initWithTarget takes only the target, so the selector is stored separately, here and in
        // copyWithZone.
        a->m_pCallFunc = selector;
        a->autorelease();
        return a;
    }
    delete a;
    return nullptr;
}

bool CCCallFunc::initWithTarget(CCObject* selectorTarget)
{
    setTargetCallback(selectorTarget);
    return true;
}

void CCCallFunc::setTargetCallback(CCObject* selectorTarget)
{
    // Returning early for the same target keeps the count steady when initWithTarget runs more
    // than once on one action, as it does while subclasses are copied.
    if (selectorTarget == m_pSelectorTarget) {
        return;
    }
    // The action holds a reference, so the callback's object stays alive until the action is
    // deleted or given another target.
    CC_SAFE_RETAIN(selectorTarget);
    CC_SAFE_RELEASE(m_pSelectorTarget);
    m_pSelectorTarget = selectorTarget;
}

void CCCallFunc::startWithTarget(CCNode* target)
{
    // The base call must come first: it sets m_pTarget, which the N and ND variants pass to their
    // callback.
    CCActionInstant::startWithTarget(target);
    execute();
}

void CCCallFunc::execute()
{
    // Without a target or selector the action does nothing and still counts as run.
    if (m_pSelectorTarget && m_pCallFunc) {
        (m_pSelectorTarget->*m_pCallFunc)();
    }
}

CCObject* CCCallFunc::copyWithZone(CCZone* zone)
{
    CCCallFunc* copy = copyTarget<CCCallFunc>(zone);
    CCZone z(copy);
    CCActionInstant::copyWithZone(&z);
    copy->initWithTarget(m_pSelectorTarget);
    copy->m_pCallFunc = m_pCallFunc;
    return copy;
}

CCCallFuncN* CCCallFuncN::actionWithTarget(CCObject* selectorTarget, SEL_CallFuncN selector)
{
    CCCallFuncN* a = new CCCallFuncN();
    return autoreleased(a, a->initWithTarget(selectorTarget, selector));
}

bool CCCallFuncN::initWithTarget(CCObject* selectorTarget, SEL_CallFuncN selector)
{
    CCCallFunc::initWithTarget(selectorTarget);
    m_pCallFuncN = selector;
    return true;
}

void CCCallFuncN::execute()
{
    if (m_pSelectorTarget && m_pCallFuncN) {
        (m_pSelectorTarget->*m_pCallFuncN)(m_pTarget);
    }
}

CCObject* CCCallFuncN::copyWithZone(CCZone* zone)
{
    CCCallFuncN* copy = copyTarget<CCCallFuncN>(zone);
    CCZone z(copy);
    CCCallFunc::copyWithZone(&z);
    // The base copy has already set the selector target, so this call only adds m_pCallFuncN and
    // retains nothing further.
    copy->initWithTarget(m_pSelectorTarget, m_pCallFuncN);
    return copy;
}

CCCallFuncND* CCCallFuncND::actionWithTarget(CCObject* selectorTarget, SEL_CallFuncND selector, void* data)
{
    CCCallFuncND* a = new CCCallFuncND();
    return autoreleased(a, a->initWithTarget(selectorTarget, selector, data));
}

bool CCCallFuncND::initWithTarget(CCObject* selectorTarget, SEL_CallFuncND selector, void* data)
{
    CCCallFunc::initWithTarget(selectorTarget);
    m_pCallFuncND = selector;
    // Stored as a bare pointer that is never freed here, and copies share it. The caller has to
    // keep the data valid for as long as this action or a copy may run.
    m_pData = data;
    return true;
}

void CCCallFuncND::execute()
{
    if (m_pSelectorTarget && m_pCallFuncND) {
        (m_pSelectorTarget->*m_pCallFuncND)(m_pTarget, m_pData);
    }
}

CCObject* CCCallFuncND::copyWithZone(CCZone* zone)
{
    CCCallFuncND* copy = copyTarget<CCCallFuncND>(zone);
    CCZone z(copy);
    CCCallFuncN::copyWithZone(&z);
    copy->initWithTarget(m_pSelectorTarget, m_pCallFuncND, m_pData);
    return copy;
}

}  // namespace cocos2d
