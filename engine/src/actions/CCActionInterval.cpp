/*
 * Turns elapsed time into progress from 0 to 1 and applies it to a node as movement, scaling,
 * rotation, fading, tinting or plain waiting. In the common path step() adds up time, clamps the
 * ratio and hands it to update(), which writes an interpolated value. startWithTarget() has to run
 * first, because it resets the clock and records the starting values. Sequences, spawns and
 * endless repeats are actions too: they own inner actions and pass the start and the progress or
 * time on to them. Factories return autoreleased objects.
 */
#include "CCActionInterval.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <vector>
#include "base/object_util.h"

#include "CCNode.h"
#include "CCProtocols.h"

namespace cocos2d {

namespace {

// copy() hands its caller a reference, which is given to the autorelease pool here. Whoever keeps
// the copy must retain it, as initOneTwo() and initWithAction() do.
CCFiniteTimeAction* copyOf(CCFiniteTimeAction* action)
{
    CCObject* c = action->copy();
    c->autorelease();
    return static_cast<CCFiniteTimeAction*>(c);
}

// A null-terminated argument list of actions.
std::vector<CCFiniteTimeAction*> collectActions(CCFiniteTimeAction* first, va_list args)
{
    // The walk ends at the first null, so a call must close its arguments with one; otherwise
    // va_arg reads past them. A null first argument gives an empty list, which actionsWithArray()
    // asserts against.
    std::vector<CCFiniteTimeAction*> list;
    for (CCFiniteTimeAction* a = first; a != nullptr; a = va_arg(args, CCFiniteTimeAction*)) {
        list.push_back(a);
    }
    return list;
}

// Folds a list into nested pairs: ((a, b), c), ...
template <class Pair>
CCFiniteTimeAction* foldPairs(const std::vector<CCFiniteTimeAction*>& actions)
{
    // Needs a non-empty list. A single action comes back unwrapped, which is why the result is the
    // general action type and not the pair. With parts a, b, c of 1, 1 and 2 s the outer pair
    // lasts 4 s and its inner pair 2 s, so outer progress 0.25 is inner progress 0.5, the moment b
    // starts.
    CCFiniteTimeAction* prev = actions[0];
    for (size_t i = 1; i < actions.size(); ++i) {
        prev = Pair::actionOneTwo(prev, actions[i]);
    }
    return prev;
}
}  // namespace

// ---- CCActionInterval ----

CCActionInterval* CCActionInterval::actionWithDuration(ccTime d)
{
    CCActionInterval* a = new CCActionInterval();
    return autoreleased(a, a->initWithDuration(d));
}

// Also resets the clock, so calling it on a running action starts its timing over. An instant
// action lasts FLT_EPSILON and still needs a second step to finish, because the first one counts
// no time.
bool CCActionInterval::initWithDuration(ccTime d)
{
    // A zero duration would divide by zero.
    m_fDuration = d == 0 ? FLT_EPSILON : d;
    m_elapsed = 0;
    m_bFirstTick = true;
    return true;
}

// The copy is wrapped in a zone and handed to the base class, so that the base part is filled in
// on the same object. Only settings carry over: initWithDuration() sets the copy's clock to zero
// even if this action is half done. The subclasses follow the same pattern and then add their own
// fields.
CCObject* CCActionInterval::copyWithZone(CCZone* zone)
{
    CCActionInterval* copy = copyTarget<CCActionInterval>(zone);
    CCZone z(copy);
    CCFiniteTimeAction::copyWithZone(&z);
    copy->initWithDuration(m_fDuration);
    return copy;
}

// Compares the raw time, which is not clamped and can exceed the duration. CCRepeatForever relies
// on that excess.
bool CCActionInterval::isDone()
{
    return m_elapsed >= m_fDuration;
}

void CCActionInterval::step(ccTime dt)
{
    // The first step only applies progress 0, so a long frame before the start does not eat into
    // the action. With a duration of 2 and steps of 0.5, progress runs 0, 0.25, 0.5, 0.75, 1 and
    // the action is done on the fifth step.
    if (m_bFirstTick) {
        m_bFirstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }
    const ccTime progress = m_elapsed / std::max(m_fDuration, FLT_EPSILON);
    // The clamp makes a late last frame land exactly on 1, so update() reaches the end value and
    // does not overshoot it.
    update(std::max(0.f, std::min(1.f, progress)));
}

// Also serves to run a finished action again. Overrides call it before they read the target's
// state.
void CCActionInterval::startWithTarget(CCNode* target)
{
    CCFiniteTimeAction::startWithTarget(target);
    m_elapsed = 0;
    m_bFirstTick = true;
}

// Fallback for actions with no defined opposite; those that can run backwards override it. Where
// the assertion is compiled out the caller gets null, which the pair builders do not accept.
CCActionInterval* CCActionInterval::reverse()
{
    CCAssert(false, "reverse is not implemented for this action");
    return nullptr;
}

// ---- CCSequence ----

CCSequence::~CCSequence()
{
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
}

CCSequence* CCSequence::actionOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCSequence* s = new CCSequence();
    return autoreleased(s, s->initOneTwo(one, two));
}

CCFiniteTimeAction* CCSequence::actions(CCFiniteTimeAction* action1, ...)
{
    va_list args;
    va_start(args, action1);
    std::vector<CCFiniteTimeAction*> list = collectActions(action1, args);
    va_end(args);
    return actionsWithArray(list);
}

CCFiniteTimeAction* CCSequence::actionsWithArray(const std::vector<CCFiniteTimeAction*>& actions)
{
    CCAssert(!actions.empty(), "a sequence needs at least one action");
    return foldPairs<CCSequence>(actions);
}

bool CCSequence::initOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCAssert(one != nullptr && two != nullptr, "Sequence: arguments must be non-nil");
    initWithDuration(one->getDuration() + two->getDuration());
    // The new parts are retained before the old ones are released, so passing in a part that is
    // already held does not destroy it in between.
    one->retain();
    two->retain();
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
    m_pActions[0] = one;
    m_pActions[1] = two;
    return true;
}

CCObject* CCSequence::copyWithZone(CCZone* zone)
{
    CCSequence* copy = copyTarget<CCSequence>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    // The parts are copied too, because an inner action keeps its own clock and start values and
    // cannot serve two sequences at once.
    copy->initOneTwo(copyOf(m_pActions[0]), copyOf(m_pActions[1]));
    return copy;
}

void CCSequence::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    // The first part's share of the total time: 1 s followed by 3 s gives 0.25. No part is started
    // here; -1 in m_last tells update() and stop() that none is running.
    m_split = m_pActions[0]->getDuration() / std::max(m_fDuration, FLT_EPSILON);
    m_last = -1;
}

void CCSequence::stop()
{
    // Only the current part needs a stop. The other one was either stopped by update() at the
    // change or has not been started.
    if (m_last != -1) {
        m_pActions[m_last]->stop();
    }
    CCActionInterval::stop();
}

void CCSequence::update(ccTime t)
{
    int found;
    ccTime newT;
    // Converts overall progress to the progress of one part. With a split of 0.25, t = 0.125 is
    // 0.5 of the first part, and t = 0.5 is 0.25 / 0.75, about 0.33, of the second. The test for 1
    // avoids a division by zero when the second part is too short to show in the float sum: 5 s
    // plus FLT_EPSILON is still 5.
    if (t >= m_split) {
        found = 1;
        newT = (m_split == 1) ? 1 : (t - m_split) / (1 - m_split);
    } else {
        found = 0;
        newT = (m_split != 0) ? t / m_split : 1;
    }

    // Keep both parts alive: an inner action may stop this sequence.
    retain();
    // Read once up front, so both parts start on the same node even if m_pTarget changes while an
    // inner action runs.
    CCNode* target = m_pTarget;
    if (m_last == -1 && found == 1) {
        // The first part was skipped over (instant, or a long frame): run it to its end.
        m_pActions[0]->startWithTarget(target);
        m_pActions[0]->update(1);
        m_pActions[0]->stop();
    }
    // The old part is driven to its end before it stops, since the previous frame may have left it
    // at 0.9. The new part starts only after that and so reads the node as the old one left it.
    if (m_last != found) {
        if (m_last != -1) {
            m_pActions[m_last]->update(1);
            m_pActions[m_last]->stop();
        }
        m_pActions[found]->startWithTarget(target);
    }
    m_pActions[found]->update(newT);
    m_last = found;
    release();
}

// Swaps the order as well as reversing each part: a then b becomes reversed b, then reversed a.
// Both parts must support reverse().
CCActionInterval* CCSequence::reverse()
{
    return actionOneTwo(m_pActions[1]->reverse(), m_pActions[0]->reverse());
}

// ---- CCRepeatForever ----

CCRepeatForever::~CCRepeatForever()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeatForever* CCRepeatForever::actionWithAction(CCActionInterval* action)
{
    CCRepeatForever* r = new CCRepeatForever();
    return autoreleased(r, r->initWithAction(action));
}

bool CCRepeatForever::initWithAction(CCActionInterval* action)
{
    CCAssert(action != nullptr, "RepeatForever: argument must be non-nil");
    action->retain();
    CC_SAFE_RELEASE(m_pInnerAction);
    m_pInnerAction = action;
    return true;
}

CCObject* CCRepeatForever::copyWithZone(CCZone* zone)
{
    CCRepeatForever* copy = copyTarget<CCRepeatForever>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithAction(static_cast<CCActionInterval*>(copyOf(m_pInnerAction)));
    return copy;
}

void CCRepeatForever::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_pInnerAction->startWithTarget(target);
}

// Steps the inner action directly and does not go through update(). Both objects are retained
// because the inner step can run code that removes this action and drops the last references to
// them.
void CCRepeatForever::step(ccTime dt)
{
    retain();
    CCActionInterval* inner = m_pInnerAction;
    inner->retain();
    inner->step(dt);
    // Restart once per step; the time past the end carries into the new run.
    if (m_pTarget && inner->isDone()) {
        // With a duration of 1 and 1.1 elapsed, 0.1 goes into the next run, so the rhythm does not
        // drift with the frame length. At 3.5 elapsed the new run gets 2.5, jumps to its end and
        // restarts on the following step.
        const ccTime overrun = inner->getElapsed() - inner->getDuration();
        inner->startWithTarget(m_pTarget);
        inner->step(0);  // the first step of a run counts no time
        if (overrun > 0) {
            inner->step(overrun);
        }
    }
    inner->release();
    release();
}

CCActionInterval* CCRepeatForever::reverse()
{
    return actionWithAction(m_pInnerAction->reverse());
}

// ---- CCSpawn ----

CCSpawn::~CCSpawn()
{
    CC_SAFE_RELEASE(m_pOne);
    CC_SAFE_RELEASE(m_pTwo);
}

CCSpawn* CCSpawn::actionOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCSpawn* s = new CCSpawn();
    return autoreleased(s, s->initOneTwo(one, two));
}

CCFiniteTimeAction* CCSpawn::actions(CCFiniteTimeAction* action1, ...)
{
    va_list args;
    va_start(args, action1);
    std::vector<CCFiniteTimeAction*> list = collectActions(action1, args);
    va_end(args);
    return actionsWithArray(list);
}

CCFiniteTimeAction* CCSpawn::actionsWithArray(const std::vector<CCFiniteTimeAction*>& actions)
{
    CCAssert(!actions.empty(), "a spawn needs at least one action");
    return foldPairs<CCSpawn>(actions);
}

bool CCSpawn::initOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
{
    CCAssert(one != nullptr && two != nullptr, "Spawn: arguments must be non-nil");
    const ccTime d1 = one->getDuration();
    const ccTime d2 = two->getDuration();
    initWithDuration(std::max(d1, d2));
    CCFiniteTimeAction* a = one;
    CCFiniteTimeAction* b = two;
    // Both halves receive the same progress, so they must last equally long, and the shorter one
    // is padded with a delay. For 1 s and 3 s the first becomes a sequence of itself and a 2 s
    // delay; at t = 0.5 it has already ended while the other is halfway.
    if (d1 > d2) {
        b = CCSequence::actionOneTwo(two, CCDelayTime::actionWithDuration(d1 - d2));
    } else if (d1 < d2) {
        a = CCSequence::actionOneTwo(one, CCDelayTime::actionWithDuration(d2 - d1));
    }
    // A padded half is a new autoreleased sequence, so this retain is what keeps it beyond the
    // next clearing of the pool.
    a->retain();
    b->retain();
    CC_SAFE_RELEASE(m_pOne);
    CC_SAFE_RELEASE(m_pTwo);
    m_pOne = a;
    m_pTwo = b;
    return true;
}

CCObject* CCSpawn::copyWithZone(CCZone* zone)
{
    CCSpawn* copy = copyTarget<CCSpawn>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    // The stored halves already include their padding, so copying them does not need the original,
    // unpadded actions.
    copy->initOneTwo(copyOf(m_pOne), copyOf(m_pTwo));
    return copy;
}

void CCSpawn::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_pOne->startWithTarget(target);
    m_pTwo->startWithTarget(target);
}

void CCSpawn::stop()
{
    m_pOne->stop();
    m_pTwo->stop();
    CCActionInterval::stop();
}

void CCSpawn::update(ccTime t)
{
    retain();
    if (m_pOne) {
        m_pOne->update(t);
    }
    if (m_pTwo) {
        m_pTwo->update(t);
    }
    release();
}

// Reversing a padded half puts its delay in front. For 1 s and 3 s the short action waits 2 s and
// plays in the last second, the mirror image of the forward run.
CCActionInterval* CCSpawn::reverse()
{
    return actionOneTwo(m_pOne->reverse(), m_pTwo->reverse());
}

// ---- CCMoveTo / CCMoveBy ----

CCMoveTo* CCMoveTo::actionWithDuration(ccTime duration, const CCPoint& position)
{
    CCMoveTo* a = new CCMoveTo();
    return autoreleased(a, a->initWithDuration(duration, position));
}

bool CCMoveTo::initWithDuration(ccTime duration, const CCPoint& position)
{
    CCActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}

CCObject* CCMoveTo::copyWithZone(CCZone* zone)
{
    CCMoveTo* copy = copyTarget<CCMoveTo>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_endPosition);
    return copy;
}

void CCMoveTo::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_startPosition = target->getPosition();
    m_delta = CCPoint(m_endPosition.x - m_startPosition.x, m_endPosition.y - m_startPosition.y);
}

// Writes an absolute position, so rounding does not build up over the frames. It also overwrites
// what others set: of two moves on one node, the one updated last decides.
void CCMoveTo::update(ccTime t)
{
    if (m_pTarget) {
        m_pTarget->setPosition(CCPoint(m_startPosition.x + m_delta.x * t, m_startPosition.y + m_delta.y * t));
    }
}

CCMoveBy* CCMoveBy::actionWithDuration(ccTime duration, const CCPoint& delta)
{
    CCMoveBy* a = new CCMoveBy();
    return autoreleased(a, a->initWithDuration(duration, delta));
}

bool CCMoveBy::initWithDuration(ccTime duration, const CCPoint& delta)
{
    CCActionInterval::initWithDuration(duration);
    m_delta = delta;
    return true;
}

CCObject* CCMoveBy::copyWithZone(CCZone* zone)
{
    CCMoveBy* copy = copyTarget<CCMoveBy>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_delta);
    return copy;
}

void CCMoveBy::startWithTarget(CCNode* target)
{
    // The base version computes m_delta from m_endPosition, which a relative move does not set, so
    // the requested offset is saved and put back. The base call is still needed for the clock and
    // the start position.
    const CCPoint delta = m_delta;
    CCMoveTo::startWithTarget(target);
    m_delta = delta;
}

// Run after the original, this brings the node back to where it was, as long as nothing else moved
// it.
CCActionInterval* CCMoveBy::reverse()
{
    return actionWithDuration(m_fDuration, CCPoint(-m_delta.x, -m_delta.y));
}

// ---- CCScaleTo ----

CCScaleTo* CCScaleTo::actionWithDuration(ccTime duration, float scale)
{
    CCScaleTo* a = new CCScaleTo();
    return autoreleased(a, a->initWithDuration(duration, scale));
}

CCScaleTo* CCScaleTo::actionWithDuration(ccTime duration, float scaleX, float scaleY)
{
    CCScaleTo* a = new CCScaleTo();
    return autoreleased(a, a->initWithDuration(duration, scaleX, scaleY));
}

bool CCScaleTo::initWithDuration(ccTime duration, float scale)
{
    return initWithDuration(duration, scale, scale);
}

bool CCScaleTo::initWithDuration(ccTime duration, float scaleX, float scaleY)
{
    CCActionInterval::initWithDuration(duration);
    m_fEndScaleX = scaleX;
    m_fEndScaleY = scaleY;
    return true;
}

CCObject* CCScaleTo::copyWithZone(CCZone* zone)
{
    CCScaleTo* copy = copyTarget<CCScaleTo>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_fEndScaleX, m_fEndScaleY);
    return copy;
}

// Each axis gets its own delta, so a node with unequal scales still reaches the requested pair.
// From 2 to 0.5 the delta is -1.5, and t = 0.5 gives 1.25.
void CCScaleTo::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_fStartScaleX = target->getScaleX();
    m_fStartScaleY = target->getScaleY();
    m_fDeltaX = m_fEndScaleX - m_fStartScaleX;
    m_fDeltaY = m_fEndScaleY - m_fStartScaleY;
}

void CCScaleTo::update(ccTime t)
{
    if (m_pTarget) {
        m_pTarget->setScaleX(m_fStartScaleX + m_fDeltaX * t);
        m_pTarget->setScaleY(m_fStartScaleY + m_fDeltaY * t);
    }
}

// ---- CCRotateBy ----

CCRotateBy* CCRotateBy::actionWithDuration(ccTime duration, float deltaAngle)
{
    CCRotateBy* a = new CCRotateBy();
    return autoreleased(a, a->initWithDuration(duration, deltaAngle));
}

bool CCRotateBy::initWithDuration(ccTime duration, float deltaAngle)
{
    CCActionInterval::initWithDuration(duration);
    m_fAngle = deltaAngle;
    return true;
}

CCObject* CCRotateBy::copyWithZone(CCZone* zone)
{
    CCRotateBy* copy = copyTarget<CCRotateBy>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_fAngle);
    return copy;
}

// The offset in m_fAngle stays as it is, so each restart turns the node further. Starting at 30
// with an offset of 90, t = 0.5 gives 75.
void CCRotateBy::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    m_fStartAngle = target->getRotation();
}

void CCRotateBy::update(ccTime t)
{
    if (m_pTarget) {
        m_pTarget->setRotation(m_fStartAngle + m_fAngle * t);
    }
}

CCActionInterval* CCRotateBy::reverse()
{
    return actionWithDuration(m_fDuration, -m_fAngle);
}

// ---- fades and tint ----

namespace {
// Opacity and color come through a separate interface that a node need not implement. On null the
// fades and tints leave the node alone while their time still runs.
CCRGBAProtocol* rgbaOf(CCNode* node)
{
    return node ? dynamic_cast<CCRGBAProtocol*>(node) : nullptr;
}
unsigned char lerpByte(unsigned char from, unsigned char to, ccTime t)
{
    // The result is cut off, not rounded: from 0 to 255 at t = 0.5 is 127.5 and becomes 127. The
    // clamp is there because converting an out-of-range float to unsigned char is undefined.
    const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<unsigned char>(std::max(0.f, std::min(255.f, v)));
}
}  // namespace

CCFadeIn* CCFadeIn::actionWithDuration(ccTime d)
{
    CCFadeIn* a = new CCFadeIn();
    return autoreleased(a, a->initWithDuration(d));
}

// Runs from 0 to 255 whatever the opacity was, so a half-transparent node drops to 0 on the first
// step. CCFadeTo begins at the current value.
void CCFadeIn::update(ccTime t)
{
    if (CCRGBAProtocol* p = rgbaOf(m_pTarget)) {
        p->setOpacity(lerpByte(0, 255, t));
    }
}

CCActionInterval* CCFadeIn::reverse()
{
    return CCFadeOut::actionWithDuration(m_fDuration);
}

// The duration is the only setting, so the base copy is enough.
CCObject* CCFadeIn::copyWithZone(CCZone* zone)
{
    CCFadeIn* copy = copyTarget<CCFadeIn>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    return copy;
}

CCFadeOut* CCFadeOut::actionWithDuration(ccTime d)
{
    CCFadeOut* a = new CCFadeOut();
    return autoreleased(a, a->initWithDuration(d));
}

void CCFadeOut::update(ccTime t)
{
    if (CCRGBAProtocol* p = rgbaOf(m_pTarget)) {
        p->setOpacity(lerpByte(255, 0, t));
    }
}

CCActionInterval* CCFadeOut::reverse()
{
    return CCFadeIn::actionWithDuration(m_fDuration);
}

CCObject* CCFadeOut::copyWithZone(CCZone* zone)
{
    CCFadeOut* copy = copyTarget<CCFadeOut>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    return copy;
}

CCFadeTo* CCFadeTo::actionWithDuration(ccTime duration, unsigned char opacity)
{
    CCFadeTo* a = new CCFadeTo();
    return autoreleased(a, a->initWithDuration(duration, opacity));
}

bool CCFadeTo::initWithDuration(ccTime duration, unsigned char opacity)
{
    CCActionInterval::initWithDuration(duration);
    m_toOpacity = opacity;
    return true;
}

CCObject* CCFadeTo::copyWithZone(CCZone* zone)
{
    CCFadeTo* copy = copyTarget<CCFadeTo>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_toOpacity);
    return copy;
}

// Without the interface m_fromOpacity keeps its old value, which then goes unused because update()
// makes the same check.
void CCFadeTo::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    if (CCRGBAProtocol* p = rgbaOf(target)) {
        m_fromOpacity = p->getOpacity();
    }
}

void CCFadeTo::update(ccTime t)
{
    if (CCRGBAProtocol* p = rgbaOf(m_pTarget)) {
        p->setOpacity(lerpByte(m_fromOpacity, m_toOpacity, t));
    }
}

CCTintTo* CCTintTo::actionWithDuration(ccTime duration, unsigned char red, unsigned char green, unsigned char blue)
{
    CCTintTo* a = new CCTintTo();
    return autoreleased(a, a->initWithDuration(duration, red, green, blue));
}

bool CCTintTo::initWithDuration(ccTime duration, unsigned char red, unsigned char green, unsigned char blue)
{
    CCActionInterval::initWithDuration(duration);
    m_to = ccc3(red, green, blue);
    return true;
}

CCObject* CCTintTo::copyWithZone(CCZone* zone)
{
    CCTintTo* copy = copyTarget<CCTintTo>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    copy->initWithDuration(m_fDuration, m_to.r, m_to.g, m_to.b);
    return copy;
}

void CCTintTo::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    if (CCRGBAProtocol* p = rgbaOf(target)) {
        m_from = p->getColor();
    }
}

// The channels are interpolated separately with the same t and so arrive together. Red going from
// 200 to 100 is 175 at t = 0.25.
void CCTintTo::update(ccTime t)
{
    if (CCRGBAProtocol* p = rgbaOf(m_pTarget)) {
        p->setColor(ccc3(lerpByte(m_from.r, m_to.r, t), lerpByte(m_from.g, m_to.g, t), lerpByte(m_from.b, m_to.b, t)));
    }
}

// ---- CCDelayTime ----

CCDelayTime* CCDelayTime::actionWithDuration(ccTime d)
{
    CCDelayTime* a = new CCDelayTime();
    return autoreleased(a, a->initWithDuration(d));
}

// Waiting is the same in both directions, but a new object is returned so that the reversed action
// has its own clock.
CCActionInterval* CCDelayTime::reverse()
{
    return actionWithDuration(m_fDuration);
}

CCObject* CCDelayTime::copyWithZone(CCZone* zone)
{
    CCDelayTime* copy = copyTarget<CCDelayTime>(zone);
    CCZone z(copy);
    CCActionInterval::copyWithZone(&z);
    return copy;
}

}  // namespace cocos2d
