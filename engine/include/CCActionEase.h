#pragma once
#include "CCActionInterval.h"

namespace cocos2d {

// Runs an inner interval action with its progress passed through a curve.
class CCActionEase : public CCActionInterval {
public:
    ~CCActionEase() override;
    static CCActionEase* actionWithAction(CCActionInterval* action);
    bool initWithAction(CCActionInterval* action);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
    CCActionInterval* getInnerAction() { return m_pOther; }

    // The curve, 0 -> 0 and 1 -> 1.
    virtual ccTime ease(ccTime t) const { return t; }

protected:
    CCActionEase* copyInto(CCActionEase* fresh);
    CCActionInterval* m_pOther = nullptr;
};

#define KELMORA_DECLARE_EASE(Name)                               \
    class Name : public CCActionEase {                           \
    public:                                                      \
        static Name* actionWithAction(CCActionInterval* action); \
        ccTime ease(ccTime t) const override;                    \
        CCActionInterval* reverse() override;                    \
        CCObject* copyWithZone(CCZone* zone) override;           \
    };

// -cos(t pi/2) + 1
KELMORA_DECLARE_EASE(CCEaseSineIn)
// sin(t pi/2)
KELMORA_DECLARE_EASE(CCEaseSineOut)
// -(cos(pi t) - 1) / 2
KELMORA_DECLARE_EASE(CCEaseSineInOut)
// The bounce curve with four arcs.
KELMORA_DECLARE_EASE(CCEaseBounceOut)
// Overshoot 1.70158: t^2 ((s + 1) t - s)
KELMORA_DECLARE_EASE(CCEaseBackIn)
// Overshoot 1.70158: u^2 ((s + 1) u + s) + 1 with u = t - 1
KELMORA_DECLARE_EASE(CCEaseBackOut)

#undef KELMORA_DECLARE_EASE

// 2^(-10 t) sin((t - p/4) 2 pi / p) + 1, period p (0.3 by default).
class CCEaseElasticOut : public CCActionEase {
public:
    static CCEaseElasticOut* actionWithAction(CCActionInterval* action);
    static CCEaseElasticOut* actionWithAction(CCActionInterval* action, ccTime period);
    bool initWithAction(CCActionInterval* action, ccTime period);
    ccTime getPeriod() const { return m_fPeriod; }
    void setPeriod(ccTime period) { m_fPeriod = period; }
    ccTime ease(ccTime t) const override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    ccTime m_fPeriod = 0.3f;
};

}  // namespace cocos2d
