/*
 * Wraps an interval action and bends its progress: update() passes ease(t) to the inner action,
 * while start and stop are forwarded to it. Each curve class supplies its own ease(), and the
 * macro below writes the factory, reverse and copy code that most of them share. Reversing
 * reverses the inner action and pairs it with the time-mirrored curve, either a named counterpart
 * or EaseMirrored. The wrapper owns a reference to its inner action, and copies get an inner
 * action of their own.
 */
#include "CCActionEase.h"

#include <cmath>
#include "base/object_util.h"

namespace cocos2d {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kOvershoot = 1.70158f;

template <class T>
T* makeEase(CCActionInterval* action)
{
    T* e = new T();
    if (e->initWithAction(action)) {
        e->autorelease();
        return e;
    }
    delete e;
    return nullptr;
}

float bounce(float t)
{
    if (t < 1 / 2.75f) {
        return 7.5625f * t * t;
    }
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// The time-reversed curve of another ease: 1 - f(1 - t).
class EaseMirrored : public CCActionEase {
public:
    static EaseMirrored* make(const CCActionEase* curve, CCActionInterval* action)
    {
        EaseMirrored* e = new EaseMirrored();
        e->initWithAction(action);
        // A private copy keeps the curve's own parameters, such as an elastic period, and does not
        // depend on the original's lifetime. The reference from copy() is kept and released in the
        // destructor. The const_cast is needed as copy() is not const.
        e->m_pCurve = static_cast<CCActionEase*>(const_cast<CCActionEase*>(curve)->copy());
        e->autorelease();
        return e;
    }
    ~EaseMirrored() override { CC_SAFE_RELEASE(m_pCurve); }
    // With the bounce curve at t = 0.5 this gives 1 - 0.765625 = 0.234375.
    ccTime ease(ccTime t) const override { return 1 - m_pCurve->ease(1 - t); }
    // Mirroring a mirror cancels out: 1 - (1 - f(t)) is f(t), so reversing twice restores the
    // first curve.
    CCActionInterval* reverse() override { return make(this, m_pOther->reverse()); }
    CCObject* copyWithZone(CCZone* zone) override
    {
        EaseMirrored* copy = copyTarget<EaseMirrored>(zone);
        CCZone z(copy);
        CCActionEase::copyWithZone(&z);
        CC_SAFE_RELEASE(copy->m_pCurve);
        // The base copy handles the inner action but knows nothing of m_pCurve, so it is
        // duplicated here.
        copy->m_pCurve = static_cast<CCActionEase*>(m_pCurve->copy());
        return copy;
    }

private:
    CCActionEase* m_pCurve = nullptr;
};
}  // namespace

// ---- CCActionEase ----

CCActionEase::~CCActionEase()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCActionEase* CCActionEase::actionWithAction(CCActionInterval* action)
{
    return makeEase<CCActionEase>(action);
}

bool CCActionEase::initWithAction(CCActionInterval* action)
{
    CCAssert(action != nullptr, "ease: argument must be non-nil");
    initWithDuration(action->getDuration());
    // Retained before the old one is released, so initialising again with the same action does not
    // delete it.
    action->retain();
    CC_SAFE_RELEASE(m_pOther);
    m_pOther = action;
    return true;
}

CCActionEase* CCActionEase::copyInto(CCActionEase* fresh)
{
    CCZone z(fresh);
    CCActionInterval::copyWithZone(&z);
    CCObject* inner = m_pOther->copy();
    fresh->initWithAction(static_cast<CCActionInterval*>(inner));
    // initWithAction has taken its own reference, so the one that came with copy() is given back
    // here.
    inner->release();
    return fresh;
}

CCObject* CCActionEase::copyWithZone(CCZone* zone)
{
    return copyInto(copyTarget<CCActionEase>(zone));
}

void CCActionEase::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_pOther->startWithTarget(target);
}

void CCActionEase::stop()
{
    // Reverse order of startWithTarget: the inner action stops while this one still has its
    // target.
    m_pOther->stop();
    CCActionInterval::stop();
}

void CCActionEase::update(ccTime t)
{
    // The eased value may leave 0 to 1, as the back and elastic curves overshoot, so the inner
    // action must cope with that.
    m_pOther->update(ease(t));
}

CCActionInterval* CCActionEase::reverse()
{
    return EaseMirrored::make(this, m_pOther->reverse());
}

// ---- the curves ----

#define KELMORA_DEFINE_EASE(Name, Reverse, Curve)          \
    Name* Name::actionWithAction(CCActionInterval* action) \
    {                                                      \
        return makeEase<Name>(action);                     \
    }                                                      \
    ccTime Name::ease(ccTime t) const                      \
    {                                                      \
        Curve;                                             \
    }                                                      \
    CCActionInterval* Name::reverse()                      \
    {                                                      \
        return Reverse;                                    \
    }                                                      \
    CCObject* Name::copyWithZone(CCZone* zone)             \
    {                                                      \
        return copyInto(copyTarget<Name>(zone));           \
    }

// Arguments are the class, the expression for its reverse, and the body of ease() without its last
// semicolon. Sine in/out and back in/out are exact mirrors of each other, and sine in-out mirrors
// itself; bounce out has no named partner here and uses EaseMirrored.
KELMORA_DEFINE_EASE(CCEaseSineIn, CCEaseSineOut::actionWithAction(m_pOther->reverse()),
                    return -std::cos(t * kPi / 2) + 1)
KELMORA_DEFINE_EASE(CCEaseSineOut, CCEaseSineIn::actionWithAction(m_pOther->reverse()), return std::sin(t * kPi / 2))
KELMORA_DEFINE_EASE(CCEaseSineInOut, CCEaseSineInOut::actionWithAction(m_pOther->reverse()),
                    return -0.5f * (std::cos(kPi * t) - 1))
KELMORA_DEFINE_EASE(CCEaseBounceOut, EaseMirrored::make(this, m_pOther->reverse()), return bounce(t))
KELMORA_DEFINE_EASE(CCEaseBackIn, CCEaseBackOut::actionWithAction(m_pOther->reverse()),
                    return t * t * ((kOvershoot + 1) * t - kOvershoot))
KELMORA_DEFINE_EASE(CCEaseBackOut, CCEaseBackIn::actionWithAction(m_pOther->reverse()), const float u = t - 1;
                    return u * u * ((kOvershoot + 1) * u + kOvershoot) + 1)

#undef KELMORA_DEFINE_EASE

// ---- elastic ----

CCEaseElasticOut* CCEaseElasticOut::actionWithAction(CCActionInterval* action)
{
    return actionWithAction(action, 0.3f);
}

CCEaseElasticOut* CCEaseElasticOut::actionWithAction(CCActionInterval* action, ccTime period)
{
    CCEaseElasticOut* e = new CCEaseElasticOut();
    if (e->initWithAction(action, period)) {
        e->autorelease();
        return e;
    }
    delete e;
    return nullptr;
}

bool CCEaseElasticOut::initWithAction(CCActionInterval* action, ccTime period)
{
    CCActionEase::initWithAction(action);
    m_fPeriod = period;
    return true;
}

ccTime CCEaseElasticOut::ease(ccTime t) const
{
    // The end points are returned exactly: with a period of 0.3 the formula would give about
    // 1.0005 at t = 1, leaving the target slightly off.
    if (t == 0 || t == 1) {
        return t;
    }
    // A quarter period of shift makes the sine start at -1, so the curve rises from 0. The period
    // is a divisor and must not be zero.
    const float s = m_fPeriod / 4;
    return std::pow(2.f, -10 * t) * std::sin((t - s) * kPi * 2 / m_fPeriod) + 1;
}

CCActionInterval* CCEaseElasticOut::reverse()
{
    return EaseMirrored::make(this, m_pOther->reverse());
}

CCObject* CCEaseElasticOut::copyWithZone(CCZone* zone)
{
    CCEaseElasticOut* copy = copyTarget<CCEaseElasticOut>(zone);
    copyInto(copy);
    // copyInto covers only what all eases share, so the period has to be carried over separately.
    copy->m_fPeriod = m_fPeriod;
    return copy;
}

}  // namespace cocos2d
