/*
 * Supplies the defaults that concrete actions build on: no tag, no target, done at once, and step
 * and update that do nothing.
 */
#include "CCAction.h"

#include "CCNode.h"

namespace cocos2d {

CCAction::CCAction() : m_pOriginalTarget(nullptr), m_pTarget(nullptr), m_nTag(kCCActionTagInvalid)
{
}

CCAction* CCAction::action()
{
    CCAction* a = new CCAction();
    a->autorelease();
    return a;
}

CCObject* CCAction::copyWithZone(CCZone* zone)
{
    // A zone that carries an object means a subclass has already created the copy; only this
    // level's field is filled in then. The targets are not copied, so a copy starts unattached.
    CCAction* copy = (zone && zone->m_pCopyObject) ? static_cast<CCAction*>(zone->m_pCopyObject) : new CCAction();
    copy->m_nTag = m_nTag;
    return copy;
}

bool CCAction::isDone()
{
    return true;
}

void CCAction::startWithTarget(CCNode* target)
{
    m_pOriginalTarget = m_pTarget = target;
}

void CCAction::stop()
{
    m_pTarget = nullptr;
}

void CCAction::step(ccTime)
{
}

void CCAction::update(ccTime)
{
}

CCFiniteTimeAction* CCFiniteTimeAction::reverse()
{
    CCAssert(false, "reverse is not implemented for this action");
    return nullptr;
}

}  // namespace cocos2d
