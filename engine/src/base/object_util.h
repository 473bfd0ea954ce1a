#pragma once
// Helpers for the engine's create/copy conventions (internal to the engine).
#include "CCObject.h"

namespace cocos2d {

// Factory tail: autoreleases an initialised object, releases a failed one and returns null.
template <class T>
T* autoreleased(T* object, bool ok)
{
    if (ok) {
        object->autorelease();
        return object;
    }
    object->release();
    return nullptr;
}

// copyWithZone: the object a subclass already made, or a new one.
template <class T>
T* copyTarget(CCZone* zone)
{
    return (zone && zone->m_pCopyObject) ? static_cast<T*>(zone->m_pCopyObject) : new T();
}

}  // namespace cocos2d
