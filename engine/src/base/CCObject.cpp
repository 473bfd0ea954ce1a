/*
 * Implements manual reference counting for the engine's base object, together with the table
 * behind weak references. An object starts with one reference, retain and release move the count,
 * and the release that brings it to zero deletes it. Destruction takes the object out of an
 * autorelease pool that still holds it and nulls the weak references pointing at it, each step
 * guided by a flag on the object.
 */
#include "CCObject.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "CCAutoreleasePool.h"
#include "CCWeakRef.h"

namespace cocos2d {

namespace {
std::atomic<unsigned int> g_nextId{0};
std::atomic<long> g_liveObjects{0};
}  // namespace

CCObject* CCCopying::copyWithZone(CCZone*)
{
    CCAssert(false, "copyWithZone is not implemented for this class");
    return nullptr;
}

// The counter is raised before it is read, so the first object gets ID 1.
CCObject::CCObject() : m_uID(++g_nextId), m_uReference(1), m_bManaged(false), m_bWeaklyReferenced(false)
{
    ++g_liveObjects;
}

CCObject::~CCObject()
{
    // An object deleted while a pool still holds it must leave the pool.
    if (m_bManaged) {
        if (CCPoolManager* manager = CCPoolManager::currentIfAny()) {
            manager->removeObject(this);
        }
    }
    // The flag spares objects without weak references the mutex and the table lookup.
    if (m_bWeaklyReferenced) {
        CCWeakRefBase::objectDeleted(this);
    }
    --g_liveObjects;
}

void CCObject::retain()
{
    CCAssert(m_uReference > 0, "reference count should be greater than 0");
    ++m_uReference;
}

void CCObject::release()
{
    CCAssert(m_uReference > 0, "reference count should be greater than 0");
    --m_uReference;
    if (m_uReference == 0) {
        delete this;
    }
}

CCObject* CCObject::autorelease()
{
    CCPoolManager::getInstance()->addObject(this);
    return this;
}

CCObject* CCObject::copy()
{
    return copyWithZone(nullptr);
}

namespace {
// Object -> the weak references pointing at it. Both live to the very end of the process:
// global weak references and objects may go during static destruction.
std::mutex& weakMutex()
{
    static auto* m = new std::mutex();
    return *m;
}
std::unordered_multimap<const CCObject*, CCWeakRefBase*>& weakTable()
{
    static auto* table = new std::unordered_multimap<const CCObject*, CCWeakRefBase*>();
    return *table;
}
}  // namespace

void CCWeakRefBase::attach(CCObject* object)
{
    if (m_pObject == object) {
        return;
    }
    std::lock_guard<std::mutex> lock(weakMutex());
    auto& table = weakTable();
    if (m_pObject) {
        auto range = table.equal_range(m_pObject);
        for (auto it = range.first; it != range.second; ++it) {
            // Several weak references can share one object as key, so the entry to drop is found
            // by its own address.
            if (it->second == this) {
                table.erase(it);
                break;
            }
        }
        // The flag must stay set while another weak reference still points at the old object, or
        // its deletion would leave that one dangling.
        if (table.count(m_pObject) == 0) {
            m_pObject->m_bWeaklyReferenced = false;
        }
    }
    m_pObject = object;
    if (object) {
        table.emplace(object, this);
        object->m_bWeaklyReferenced = true;
    }
}

void CCWeakRefBase::objectDeleted(CCObject* object)
{
    std::lock_guard<std::mutex> lock(weakMutex());
    auto range = weakTable().equal_range(object);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->m_pObject = nullptr;
    }
    // Erased after the loop, because erasing inside it would invalidate the iterators.
    weakTable().erase(object);
}

long CCObject::liveObjectCount()
{
    return g_liveObjects.load();
}

}  // namespace cocos2d
