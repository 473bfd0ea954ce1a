/*
 * Actions that spread a change over time. The base class turns frame time into progress in step,
 * and the subclasses turn progress into a change in update; those that need a start value keep it
 * in fields of their own. CCSequence and CCSpawn pass progress on to two children, whereas
 * CCRepeatForever works through step and does not finish by itself. Elapsed time, target and start
 * values live in the action object, so one object serves one node at a time; a second node needs a
 * copy.
 */
#pragma once
#include <vector>

#include "CCAction.h"
#include "CCGeometry.h"
#include "ccTypes.h"

namespace cocos2d {

// An action spread over its duration. The first step after start counts no time
// (progress 0); later steps add their dt; progress is elapsed / duration, at most 1.
class CCActionInterval : public CCFiniteTimeAction {
public:
    static CCActionInterval* actionWithDuration(ccTime d);
    bool initWithDuration(ccTime d);

    ccTime getElapsed() const { return m_elapsed; }
    bool isDone() override;
    void step(ccTime dt) override;
    void startWithTarget(CCNode* target) override;
    // The return type is narrowed from CCFiniteTimeAction, so a reversed action can go straight
    // into CCRepeatForever or an ease without a cast.
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    ccTime m_elapsed = 0;
    // Example with a duration of 2 and steps of 0.5: the first step gives progress 0, the second
    // 0.25, the third 0.5.
    bool m_bFirstTick = true;
};

// Runs two actions one after the other; time is split by their durations.
class CCSequence : public CCActionInterval {
public:
    ~CCSequence() override;
    // Null-terminated list.
    static CCFiniteTimeAction* actions(CCFiniteTimeAction* action1, ...);
    // The length comes from the vector, so no null terminator is needed. The result type does not
    // promise a CCSequence.
    static CCFiniteTimeAction* actionsWithArray(const std::vector<CCFiniteTimeAction*>& actions);
    static CCSequence* actionOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    bool initOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    // There are only two slots, so a sequence of three or more actions needs another sequence as
    // one of its children.
    CCFiniteTimeAction* m_pActions[2] = {nullptr, nullptr};
    // Progress at which the second action takes over: with durations of 1 and 3 the first has the
    // first quarter, up to 0.25.
    ccTime m_split = 0;
    // Index into m_pActions; the initial -1 matches neither child.
    int m_last = -1;
};

// Runs its inner action again and again; the time past the end of one run
// carries into the next.
class CCRepeatForever : public CCActionInterval {
public:
    ~CCRepeatForever() override;
    static CCRepeatForever* actionWithAction(CCActionInterval* action);
    bool initWithAction(CCActionInterval* action);

    void startWithTarget(CCNode* target) override;
    // Example of the carry: an inner action of 1 second at 0.9 that gets a step of 0.3 ends its
    // run and begins the next one 0.2 in.
    void step(ccTime dt) override;
    // Since this is constant, the action goes on until it is removed from its node.
    bool isDone() override { return false; }
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
    CCActionInterval* getInnerAction() { return m_pInnerAction; }

protected:
    CCActionInterval* m_pInnerAction = nullptr;
};

// Runs two actions at the same time; the shorter one is padded with a delay.
class CCSpawn : public CCActionInterval {
public:
    ~CCSpawn() override;
    static CCFiniteTimeAction* actions(CCFiniteTimeAction* action1, ...);
    static CCFiniteTimeAction* actionsWithArray(const std::vector<CCFiniteTimeAction*>& actions);
    static CCSpawn* actionOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    bool initOneTwo(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    // With durations of 1 and 3 the shorter action is followed by a delay of 2, so both sides last
    // 3 and can take the same progress.
    CCFiniteTimeAction* m_pOne = nullptr;
    CCFiniteTimeAction* m_pTwo = nullptr;
};

class CCMoveTo : public CCActionInterval {
public:
    static CCMoveTo* actionWithDuration(ccTime duration, const CCPoint& position);
    bool initWithDuration(ccTime duration, const CCPoint& position);
    void startWithTarget(CCNode* target) override;
    void update(ccTime t) override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    CCPoint m_endPosition;
    CCPoint m_startPosition;
    CCPoint m_delta;
};

// Has no update of its own: its startWithTarget must leave the inherited fields as the update of
// CCMoveTo expects them.
class CCMoveBy : public CCMoveTo {
public:
    static CCMoveBy* actionWithDuration(ccTime duration, const CCPoint& delta);
    // Not virtual: called through a CCMoveTo pointer, the base version would run and take the
    // offset for an end position.
    bool initWithDuration(ccTime duration, const CCPoint& delta);
    void startWithTarget(CCNode* target) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

class CCScaleTo : public CCActionInterval {
public:
    static CCScaleTo* actionWithDuration(ccTime duration, float scale);
    static CCScaleTo* actionWithDuration(ccTime duration, float scaleX, float scaleY);
    bool initWithDuration(ccTime duration, float scale);
    bool initWithDuration(ccTime duration, float scaleX, float scaleY);
    void startWithTarget(CCNode* target) override;
    void update(ccTime t) override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    float m_fStartScaleX = 1, m_fStartScaleY = 1;
    float m_fEndScaleX = 1, m_fEndScaleY = 1;
    float m_fDeltaX = 0, m_fDeltaY = 0;
};

class CCRotateBy : public CCActionInterval {
public:
    static CCRotateBy* actionWithDuration(ccTime duration, float deltaAngle);
    bool initWithDuration(ccTime duration, float deltaAngle);
    void startWithTarget(CCNode* target) override;
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    float m_fAngle = 0;
    float m_fStartAngle = 0;
};

// The fades and the tint need a target with CCRGBAProtocol; on other targets they do nothing.
class CCFadeIn : public CCActionInterval {
public:
    static CCFadeIn* actionWithDuration(ccTime d);
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

// Unlike CCFadeTo, this class and CCFadeIn have no field for a start opacity.
class CCFadeOut : public CCActionInterval {
public:
    static CCFadeOut* actionWithDuration(ccTime d);
    void update(ccTime t) override;
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

class CCFadeTo : public CCActionInterval {
public:
    // The opacity is a byte from 0 to 255; a larger number wraps, so 300 would arrive as 44.
    static CCFadeTo* actionWithDuration(ccTime duration, unsigned char opacity);
    bool initWithDuration(ccTime duration, unsigned char opacity);
    void startWithTarget(CCNode* target) override;
    void update(ccTime t) override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    unsigned char m_toOpacity = 0;
    // Bytes are promoted to int when subtracted, so a fade from 200 to 50 has a difference of -150
    // and does not wrap.
    unsigned char m_fromOpacity = 0;
};

class CCTintTo : public CCActionInterval {
public:
    static CCTintTo* actionWithDuration(ccTime duration, unsigned char red, unsigned char green, unsigned char blue);
    bool initWithDuration(ccTime duration, unsigned char red, unsigned char green, unsigned char blue);
    void startWithTarget(CCNode* target) override;
    void update(ccTime t) override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    ccColor3B m_to = {0, 0, 0};
    ccColor3B m_from = {0, 0, 0};
};

class CCDelayTime : public CCActionInterval {
public:
    static CCDelayTime* actionWithDuration(ccTime d);
    // Nothing changes on the node; the inherited step still counts the time, which is what makes
    // the delay end.
    void update(ccTime t) override {}
    CCActionInterval* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

}  // namespace cocos2d
