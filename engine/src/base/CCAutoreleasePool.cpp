/*
 * Holds objects whose release is put off until a pool is cleared. Each thread has its own manager
 * with a stack of pools; new objects go to the newest pool, and pop() clears that one and uncovers
 * the pool below. A pool takes over one reference per entry and gives it back in clear().
 */
#include "CCAutoreleasePool.h"

#include <algorithm>
#include <memory>

namespace cocos2d {

CCAutoreleasePool::~CCAutoreleasePool()
{
    clear();
}

void CCAutoreleasePool::addObject(CCObject* object)
{
    object->m_bManaged = true;
    m_objects.push_back(object);
}

void CCAutoreleasePool::removeObject(CCObject* object)
{
    // Drops every entry of the object (it may have been autoreleased more than once).
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
}

void CCAutoreleasePool::clear()
{
    // Releasing may autorelease further objects into this pool: loop until empty.
    while (!m_objects.empty()) {
        std::vector<CCObject*> batch;
        batch.swap(m_objects);
        // All marks are reset before the first release. A release may autorelease an object again,
        // and a later duplicate entry must not wipe that fresh mark.
        for (CCObject* o : batch) {
            o->m_bManaged = false;
        }
        for (CCObject* o : batch) {
            o->release();
        }
    }
}

namespace {
thread_local std::unique_ptr<CCPoolManager> t_manager;
}

CCPoolManager* CCPoolManager::getInstance()
{
    if (!t_manager) {
        t_manager.reset(new CCPoolManager());
        t_manager->push();
    }
    return t_manager.get();
}

CCPoolManager* CCPoolManager::currentIfAny()
{
    return t_manager.get();
}

void CCPoolManager::purgePoolManager()
{
    t_manager.reset();
}

CCPoolManager::~CCPoolManager()
{
    finalize();
    for (CCAutoreleasePool* p : m_pools) {
        delete p;
    }
    m_pools.clear();
}

void CCPoolManager::push()
{
    m_pools.push_back(new CCAutoreleasePool());
}

void CCPoolManager::pop()
{
    if (m_pools.empty()) {
        return;
    }
    // The bottom pool is emptied but kept for further use.
    if (m_pools.size() == 1) {
        m_pools.back()->clear();
        return;
    }
    CCAutoreleasePool* top = m_pools.back();
    // Cleared while still on the stack, so objects autoreleased meanwhile land here and the same
    // loop releases them.
    top->clear();
    m_pools.pop_back();
    delete top;
}

void CCPoolManager::finalize()
{
    for (auto it = m_pools.rbegin(); it != m_pools.rend(); ++it) {
        (*it)->clear();
    }
}

void CCPoolManager::addObject(CCObject* object)
{
    getCurReleasePool()->addObject(object);
}

void CCPoolManager::removeObject(CCObject* object)
{
    for (CCAutoreleasePool* p : m_pools) {
        p->removeObject(object);
    }
}

CCAutoreleasePool* CCPoolManager::getCurReleasePool()
{
    if (m_pools.empty()) {
        push();
    }
    return m_pools.back();
}

}  // namespace cocos2d
