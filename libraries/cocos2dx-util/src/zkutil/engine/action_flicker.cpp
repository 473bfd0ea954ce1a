/*
 * Blinks a node by flipping its visibility on every update, regardless of the progress value, so
 * the blink rate follows the frame rate.
 */
#include "zkutil/engine/action_flicker.h"

#include "CCNode.h"

namespace zkutil {

CCActionFlicker* CCActionFlicker::actionWithDuration(cocos2d::ccTime seconds)
{
    CCActionFlicker* action = new CCActionFlicker();
    action->initWithDuration(seconds);
    action->autorelease();
    return action;
}

void CCActionFlicker::update(cocos2d::ccTime)
{
    m_visible = !m_visible;
    if (m_pTarget) m_pTarget->setIsVisible(m_visible);
}

cocos2d::CCObject* CCActionFlicker::copyWithZone(cocos2d::CCZone* zone)
{
    CCActionFlicker* copy =
        zone && zone->m_pCopyObject ? static_cast<CCActionFlicker*>(zone->m_pCopyObject) : new CCActionFlicker();
    // Passing the copy in the zone makes the base class fill this object instead of creating its
    // own.
    cocos2d::CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    return copy;
}

}  // namespace zkutil
