#include "CCObject.h"

#include <atomic>

#include "CCAutoreleasePool.h"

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

CCObject::CCObject() : m_uID(++g_nextId), m_uReference(1), m_bManaged(false)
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

long CCObject::liveObjectCount()
{
    return g_liveObjects.load();
}

}  // namespace cocos2d
