#pragma once
// A listener slot that keeps its listener alive through the listener's engine-object side
// (listeners that are not engine objects are kept without a reference).
#include "CCObject.h"

namespace zkutil {

template <class L>
class RetainedListener {
public:
    RetainedListener() = default;
    ~RetainedListener() { set(nullptr); }
    RetainedListener(const RetainedListener&) = delete;
    RetainedListener& operator=(const RetainedListener&) = delete;

    // Retains the new listener, then releases the previous one (null allowed).
    void set(L* listener)
    {
        if (cocos2d::CCObject* object = asObject(listener)) {
            object->retain();
        }
        if (cocos2d::CCObject* old = asObject(m_listener)) {
            old->release();
        }
        m_listener = listener;
    }
    L* get() const { return m_listener; }
    L* operator->() const { return m_listener; }
    explicit operator bool() const { return m_listener != nullptr; }

private:
    static cocos2d::CCObject* asObject(L* listener)
    {
        return listener ? dynamic_cast<cocos2d::CCObject*>(listener) : nullptr;
    }

    L* m_listener = nullptr;
};

}  // namespace zkutil
