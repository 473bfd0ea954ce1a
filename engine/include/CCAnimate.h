#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

class CCAnimation;
class CCSpriteFrame;

// Shows the frames of an animation on a sprite over its duration (frames x delay unless
// given). Frame i shows from progress i / n. Without restoring, the last frame stays.
class CCAnimate : public CCActionInterval {
public:
    CCAnimate();
    ~CCAnimate() override;

    static CCAnimate* actionWithAnimation(CCAnimation* animation);
    static CCAnimate* actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    static CCAnimate* actionWithDuration(ccTime duration, CCAnimation* animation, bool restoreOriginalFrame);
    bool initWithAnimation(CCAnimation* animation);
    bool initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    bool initWithDuration(ccTime duration, CCAnimation* animation, bool restoreOriginalFrame);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

    CCAnimation* getAnimation() { return m_pAnimation; }
    void setAnimation(CCAnimation* animation);

private:
    CCAnimation* m_pAnimation;
    CCSpriteFrame* m_pOrigFrame;
    bool m_bRestoreOriginalFrame;
};

}  // namespace cocos2d
