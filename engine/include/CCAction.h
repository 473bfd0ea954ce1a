#pragma once
#include "CCObject.h"

namespace cocos2d {

class CCNode;

enum {
    kCCActionTagInvalid = -1,
};

// Something that changes a node over time, stepped by the action manager.
class CCAction : public CCObject {
public:
    CCAction();
    static CCAction* action();

    CCObject* copyWithZone(CCZone* zone) override;

    virtual bool isDone();
    virtual void startWithTarget(CCNode* target);
    // Called when the action ends or is stopped; the target is cleared.
    virtual void stop();
    // Called once per frame with the frame time.
    virtual void step(ccTime dt);
    // Called with the progress 0..1.
    virtual void update(ccTime time) override;

    CCNode* getTarget() { return m_pTarget; }
    void setTarget(CCNode* target) { m_pTarget = target; }
    CCNode* getOriginalTarget() { return m_pOriginalTarget; }
    void setOriginalTarget(CCNode* target) { m_pOriginalTarget = target; }
    int getTag() const { return m_nTag; }
    void setTag(int tag) { m_nTag = tag; }

protected:
    CCNode* m_pOriginalTarget;
    CCNode* m_pTarget;
    int m_nTag;
};

// An action with a duration.
class CCFiniteTimeAction : public CCAction {
public:
    CCFiniteTimeAction() : m_fDuration(0) {}
    ccTime getDuration() const { return m_fDuration; }
    void setDuration(ccTime duration) { m_fDuration = duration; }
    virtual CCFiniteTimeAction* reverse();

protected:
    ccTime m_fDuration;
};

}  // namespace cocos2d
