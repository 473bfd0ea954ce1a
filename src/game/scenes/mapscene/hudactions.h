#pragma once
// Two instant actions of the HUD's animations: one removes its target from the parent, one
// runs a function.
#include <functional>
#include <utility>

#include "CCActionInstant.h"
#include "CCNode.h"

namespace game {
namespace scenes {
namespace mapscene {

class RemoveNodeAction : public cocos2d::CCActionInstant {
public:
    static RemoveNodeAction* create()
    {
        auto* a = new RemoveNodeAction();
        a->autorelease();
        return a;
    }
    void startWithTarget(cocos2d::CCNode* target) override
    {
        cocos2d::CCActionInstant::startWithTarget(target);
        target->removeFromParentAndCleanup(true);
    }
    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override
    {
        auto* copy =
            zone && zone->m_pCopyObject ? static_cast<RemoveNodeAction*>(zone->m_pCopyObject) : new RemoveNodeAction();
        copy->setTag(getTag());
        return copy;
    }
};

class CallFunctionAction : public cocos2d::CCActionInstant {
public:
    static CallFunctionAction* create(std::function<void()> fn)
    {
        auto* a = new CallFunctionAction();
        a->fn = std::move(fn);
        a->autorelease();
        return a;
    }
    void startWithTarget(cocos2d::CCNode* target) override
    {
        cocos2d::CCActionInstant::startWithTarget(target);
        if (fn) {
            // The function may stop this action: keep a copy alive while it runs.
            std::function<void()> run = fn;
            run();
        }
    }
    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override
    {
        auto* copy = zone && zone->m_pCopyObject ? static_cast<CallFunctionAction*>(zone->m_pCopyObject)
                                                 : new CallFunctionAction();
        copy->fn = fn;
        copy->setTag(getTag());
        return copy;
    }

private:
    std::function<void()> fn;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
