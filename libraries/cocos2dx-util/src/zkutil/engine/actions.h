#pragma once
// Small engine actions shared by the game's effects and drawables.
#include "CCActionInstant.h"
#include "CCNode.h"
#include "CCPlatformMacros.h"

namespace zkutil {

// Removes its target from the parent with clean-up when started. The target must then be
// held by nobody but the running action's manager.
template <class T>
class CCActionSuicide : public cocos2d::CCActionInstant {
public:
    static CCActionSuicide* action() { return actionWithPointer(nullptr); }
    // The same, and *pointer becomes null when the target goes.
    static CCActionSuicide* actionWithPointer(T** pointer)
    {
        auto* a = new CCActionSuicide();
        a->m_pointer = pointer;
        a->autorelease();
        return a;
    }

    void startWithTarget(cocos2d::CCNode* target) override
    {
        cocos2d::CCActionInstant::startWithTarget(target);
        T* node = static_cast<T*>(target);
        if (m_pointer) {
            *m_pointer = nullptr;
        }
        node->removeFromParentAndCleanup(true);
        CCAssert(node->retainCount() == 1, "target->retainCount() == 1");
    }

    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override
    {
        CCActionSuicide* copy =
            zone && zone->m_pCopyObject ? static_cast<CCActionSuicide*>(zone->m_pCopyObject) : new CCActionSuicide();
        copy->m_pointer = m_pointer;
        copy->setTag(getTag());
        return copy;
    }

private:
    T** m_pointer = nullptr;
};

// Calls a member function of a typed target, which it does not retain, when started.
template <class T>
class CCCallFuncT : public cocos2d::CCActionInstant {
public:
    typedef void (T::*Selector)();

    static CCCallFuncT* actionWithTarget(T* target, Selector selector)
    {
        CCAssert(target, "target");
        CCAssert(selector, "selector");
        auto* a = new CCCallFuncT();
        a->m_target = target;
        a->m_selector = selector;
        a->autorelease();
        return a;
    }

    void startWithTarget(cocos2d::CCNode* node) override
    {
        cocos2d::CCActionInstant::startWithTarget(node);
        (m_target->*m_selector)();
    }

    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override
    {
        CCCallFuncT* copy =
            zone && zone->m_pCopyObject ? static_cast<CCCallFuncT*>(zone->m_pCopyObject) : new CCCallFuncT();
        copy->m_target = m_target;
        copy->m_selector = m_selector;
        copy->setTag(getTag());
        return copy;
    }

private:
    T* m_target = nullptr;
    Selector m_selector = nullptr;
};

}  // namespace zkutil
