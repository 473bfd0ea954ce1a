/*
 * Actions that take no time: their work belongs to startWithTarget, while isDone answers true from
 * the outset and update is empty. The show, hide and flip classes override startWithTarget
 * directly. The call classes form a chain instead: CCCallFunc alone declares startWithTarget, and
 * the classes derived from it override execute to pass more arguments. Target and selector must be
 * in place before the action starts.
 */
#pragma once
#include "CCAction.h"

namespace cocos2d {

// An action that acts at once, when it is started on its target, and is then done.
class CCActionInstant : public CCFiniteTimeAction {
public:
    CCObject* copyWithZone(CCZone* zone) override;
    bool isDone() override { return true; }
    void step(ccTime dt) override;
    // Progress has no effect here, so a container that holds such an action has to start it;
    // sending it progress 1 is not enough.
    void update(ccTime time) override {}
    CCFiniteTimeAction* reverse() override;
};

class CCShow : public CCActionInstant {
public:
    static CCShow* action();
    void startWithTarget(CCNode* target) override;
    CCFiniteTimeAction* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

class CCHide : public CCActionInstant {
public:
    static CCHide* action();
    void startWithTarget(CCNode* target) override;
    CCFiniteTimeAction* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;
};

// Needs a target with CCFlipProtocol (sprites).
class CCFlipX : public CCActionInstant {
public:
    static CCFlipX* actionWithFlipX(bool x);
    bool initWithFlipX(bool x);
    void startWithTarget(CCNode* target) override;
    CCFiniteTimeAction* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    bool m_bFlipX = false;
};

class CCFlipY : public CCActionInstant {
public:
    static CCFlipY* actionWithFlipY(bool y);
    bool initWithFlipY(bool y);
    void startWithTarget(CCNode* target) override;
    CCFiniteTimeAction* reverse() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    bool m_bFlipY = false;
};

// Calls a member function of a target (retained while the action lives).
class CCCallFunc : public CCActionInstant {
public:
    CCCallFunc();
    ~CCCallFunc() override;
    static CCCallFunc* actionWithTarget(CCObject* selectorTarget, SEL_CallFunc selector);
    virtual bool initWithTarget(CCObject* selectorTarget);
    void startWithTarget(CCNode* target) override;
    // The step that varies between the call classes: override this, not startWithTarget, to change
    // what is passed.
    virtual void execute();
    CCObject* copyWithZone(CCZone* zone) override;

    CCObject* getTargetCallback() { return m_pSelectorTarget; }
    void setTargetCallback(CCObject* selectorTarget);

protected:
    CCObject* m_pSelectorTarget;
    SEL_CallFunc m_pCallFunc;
};

// Calls selector(node) with the action's target node.
class CCCallFuncN : public CCCallFunc {
public:
    static CCCallFuncN* actionWithTarget(CCObject* selectorTarget, SEL_CallFuncN selector);
    using CCCallFunc::initWithTarget;
    // An overload beside the one-argument form, which the using line keeps visible; without that
    // line this declaration would hide it.
    virtual bool initWithTarget(CCObject* selectorTarget, SEL_CallFuncN selector);
    void execute() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    SEL_CallFuncN m_pCallFuncN = nullptr;
};

// Calls selector(node, data).
class CCCallFuncND : public CCCallFuncN {
public:
    static CCCallFuncND* actionWithTarget(CCObject* selectorTarget, SEL_CallFuncND selector, void* data);
    using CCCallFuncN::initWithTarget;
    virtual bool initWithTarget(CCObject* selectorTarget, SEL_CallFuncND selector, void* data);
    void execute() override;
    CCObject* copyWithZone(CCZone* zone) override;

protected:
    SEL_CallFuncND m_pCallFuncND = nullptr;
    // An untyped pointer that no destructor here frees: the caller owns the data and must keep it
    // valid until the call has been made.
    void* m_pData = nullptr;
};

}  // namespace cocos2d
