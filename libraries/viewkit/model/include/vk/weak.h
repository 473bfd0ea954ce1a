#pragma once
// Weak pointers to delegates: a delegate derives from WeakTarget; a Weak<T> pointing at it
// reads null once the delegate is destroyed, so a sender never calls a delegate that is gone.
// Engine objects (targets of actions, observers) use cocos2d::CCWeakRef instead.
#include <memory>
#include <type_traits>
#include <utility>

#include "CCObject.h"

namespace vk {

class WeakTarget {
public:
    WeakTarget() : m_self(std::make_shared<WeakTarget*>(this)) {}
    // A copy is another object with its own weak pointers.
    WeakTarget(WeakTarget const&) : WeakTarget() {}
    WeakTarget& operator=(WeakTarget const&) { return *this; }
    virtual ~WeakTarget() { *m_self = nullptr; }

    std::shared_ptr<WeakTarget* const> weakSelf() const { return m_self; }

private:
    std::shared_ptr<WeakTarget*> m_self;
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* target) { set(target); }  // NOLINT: implicit, as a raw pointer would be

    void set(T* target)
    {
        m_target = target;
        m_cell = target ? static_cast<WeakTarget const*>(target)->weakSelf() : nullptr;
    }
    T* get() const { return m_cell && *m_cell ? m_target : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_target = nullptr;
    std::shared_ptr<WeakTarget* const> m_cell;
};

// Holds a reference on whatever engine object `p` also is, for the length of a call made to
// it: an object that releases itself inside the call lives until the call returns.
class CallGuard {
public:
    template <class T>
    explicit CallGuard(T* p) : m_object(asObject(p))
    {
        if (m_object) m_object->retain();
    }
    ~CallGuard()
    {
        if (m_object) m_object->release();
    }
    CallGuard(CallGuard const&) = delete;
    CallGuard& operator=(CallGuard const&) = delete;

private:
    template <class T>
    static cocos2d::CCObject* asObject(T* p)
    {
        if constexpr (std::is_polymorphic_v<T>) {
            return dynamic_cast<cocos2d::CCObject*>(p);
        } else {
            return nullptr;
        }
    }

    cocos2d::CCObject* m_object;
};

// Calls a delegate that says it implements the operation (`implements(op)`), keeping it alive
// for the call; without one `ask` answers `otherwise` and `tell` does nothing.
template <class D, class Call>
auto askDelegate(D* delegate, typename D::Op op, decltype(std::declval<Call>()(std::declval<D*>())) otherwise,
                 Call call)
{
    if (!delegate || !delegate->implements(op)) return otherwise;
    CallGuard keep(delegate);
    return call(delegate);
}

template <class D, class Call>
void tellDelegate(D* delegate, typename D::Op op, Call call)
{
    if (!delegate || !delegate->implements(op)) return;
    CallGuard keep(delegate);
    call(delegate);
}

}  // namespace vk
