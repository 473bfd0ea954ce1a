#pragma once
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// Holds the one reference of each autoreleased object until the pool is cleared.
class CCAutoreleasePool : public CCObject {
public:
    CCAutoreleasePool() = default;
    ~CCAutoreleasePool() override;

    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    // Releases every object (objects autoreleased meanwhile are released too).
    void clear();
    size_t count() const { return m_objects.size(); }

private:
    std::vector<CCObject*> m_objects;
};

// The stack of pools of the calling thread. Each thread has its own manager:
// a worker drains its own pools and never the main thread's.
class CCPoolManager {
public:
    static CCPoolManager* getInstance();
    // The calling thread's manager, or null when it has none (or is tearing it down).
    static CCPoolManager* currentIfAny();
    // Releases the calling thread's pools and the manager itself.
    static void purgePoolManager();

    ~CCPoolManager();

    // Opens a new pool on top of the stack.
    void push();
    // With several pools: releases and removes the top one. With one pool: drains it.
    void pop();
    // Drains every pool of this thread.
    void finalize();

    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    CCAutoreleasePool* getCurReleasePool();
    size_t poolDepth() const { return m_pools.size(); }

private:
    CCPoolManager() = default;
    std::vector<CCAutoreleasePool*> m_pools;
};

// Opens a pool for a scope (worker threads open one around their work).
class CCAutoreleaseScope {
public:
    CCAutoreleaseScope() { CCPoolManager::getInstance()->push(); }
    ~CCAutoreleaseScope() { CCPoolManager::getInstance()->pop(); }
    CCAutoreleaseScope(const CCAutoreleaseScope&) = delete;
    CCAutoreleaseScope& operator=(const CCAutoreleaseScope&) = delete;
};

}  // namespace cocos2d
