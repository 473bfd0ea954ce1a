/*
 * Builds a sprite from a named frame and starts one endless turn on it.
 */
#include "zkutil/engine/spinner.h"

using namespace cocos2d;

namespace zkutil {

CCSpinner::~CCSpinner()
{
    CC_SAFE_RELEASE(m_spin);
}

bool CCSpinner::initWithImageAndSpeed(const char* frameName, float secondsPerTurn)
{
    if (!frameName || !initWithSpriteFrameName(frameName)) {
        return false;
    }
    m_spin = CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(secondsPerTurn, 360.f));
    // This own reference keeps getSpinAction valid after the sprite stops running it.
    m_spin->retain();
    runAction(m_spin);
    return true;
}

}  // namespace zkutil
