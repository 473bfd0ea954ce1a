#pragma once
#include "CCCommon.h"
#include "ccTypes.h"

namespace cocos2d {

class CCZone;
class CCObject;
class CCNode;
class CCEvent;

// Copy context of the engine's copy protocol.
class CCZone {
public:
    explicit CCZone(CCObject* object = nullptr) : m_pCopyObject(object) {}
    CCObject* m_pCopyObject;
};

class CCCopying {
public:
    virtual ~CCCopying() = default;
    virtual CCObject* copyWithZone(CCZone* zone);
};

// Reference-counted base of every engine object. The count is not atomic:
// objects belong to one thread at a time.
class CCObject : public CCCopying {
public:
    CCObject();
    ~CCObject() override;

    void retain();
    void release();
    CCObject* autorelease();
    CCObject* copy();
    bool isSingleRefrence() const { return m_uReference == 1; }
    unsigned int retainCount() const { return m_uReference; }
    bool isManaged() const { return m_bManaged; }
    unsigned int getObjectId() const { return m_uID; }
    virtual bool isEqual(const CCObject* object) const { return this == object; }

    // Scheduler hook for per-frame updates.
    virtual void update(ccTime dt) {}

    // Live engine objects in this process (for leak checks in tests).
    static long liveObjectCount();

protected:
    unsigned int m_uID;
    unsigned int m_uReference;
    bool m_bManaged;
    bool m_bWeaklyReferenced;  // a CCWeakRef may point here

    friend class CCAutoreleasePool;
    friend class CCWeakRefBase;
};

typedef void (CCObject::*SEL_SCHEDULE)(ccTime);
typedef void (CCObject::*SEL_CallFunc)();
typedef void (CCObject::*SEL_CallFuncN)(CCNode*);
typedef void (CCObject::*SEL_CallFuncND)(CCNode*, void*);
typedef void (CCObject::*SEL_CallFuncO)(CCObject*);
typedef void (CCObject::*SEL_MenuHandler)(CCObject*);
typedef void (CCObject::*SEL_EventHandler)(CCEvent*);

#define schedule_selector(_SELECTOR) static_cast<::cocos2d::SEL_SCHEDULE>(&_SELECTOR)
#define callfunc_selector(_SELECTOR) static_cast<::cocos2d::SEL_CallFunc>(&_SELECTOR)
#define callfuncN_selector(_SELECTOR) static_cast<::cocos2d::SEL_CallFuncN>(&_SELECTOR)
#define callfuncND_selector(_SELECTOR) static_cast<::cocos2d::SEL_CallFuncND>(&_SELECTOR)
#define callfuncO_selector(_SELECTOR) static_cast<::cocos2d::SEL_CallFuncO>(&_SELECTOR)
#define menu_selector(_SELECTOR) static_cast<::cocos2d::SEL_MenuHandler>(&_SELECTOR)
#define event_selector(_SELECTOR) static_cast<::cocos2d::SEL_EventHandler>(&_SELECTOR)

}  // namespace cocos2d
