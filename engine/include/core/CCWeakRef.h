#pragma once
#include "CCObject.h"

namespace cocos2d {

// A pointer that does not keep its object alive and reads null once the object is deleted.
// Like the objects themselves, a weak reference belongs to one thread at a time.
class CCWeakRefBase {
public:
    CCWeakRefBase() = default;
    CCWeakRefBase(const CCWeakRefBase& other) { attach(other.m_pObject); }
    CCWeakRefBase& operator=(const CCWeakRefBase& other)
    {
        attach(other.m_pObject);
        return *this;
    }
    ~CCWeakRefBase() { attach(nullptr); }

    // Called by the object's destructor.
    static void objectDeleted(CCObject* object);

protected:
    void attach(CCObject* object);
    CCObject* object() const { return m_pObject; }

private:
    CCObject* m_pObject = nullptr;
};

template <class T>
class CCWeakRef : public CCWeakRefBase {
public:
    CCWeakRef() = default;
    explicit CCWeakRef(T* target) { set(target); }

    void set(T* target) { attach(target); }
    // The object, or null once it was deleted (or when none was set).
    T* get() const { return static_cast<T*>(object()); }
};

}  // namespace cocos2d
