/*
 * Delivers the back and menu keys to registered delegates in the order of their registration. Each
 * delegate is wrapped in a handler that keeps it retained. While a key is being delivered the list
 * is locked: additions and removals made by the callbacks are queued and applied once the loop is
 * over.
 */
#include "CCKeypadDispatcher.h"

#include <algorithm>

namespace cocos2d {

// ---- CCKeypadHandler ----

namespace {
CCObject* objectOf(CCKeypadDelegate* delegate)
{
    // The delegate interface has no reference count of its own, so the CCObject side of the same
    // instance is looked up for retain and release.
    CCObject* o = delegate ? dynamic_cast<CCObject*>(delegate) : nullptr;
    CCAssert(delegate == nullptr || o != nullptr, "a keypad delegate must be a CCObject");
    return o;
}
CCKeypadDispatcher* g_sharedDispatcher = nullptr;
}  // namespace

CCKeypadHandler::CCKeypadHandler(CCKeypadDelegate* delegate) : m_pDelegate(delegate)
{
    if (CCObject* o = objectOf(delegate)) {
        o->retain();
    }
}

CCKeypadHandler::~CCKeypadHandler()
{
    if (CCObject* o = objectOf(m_pDelegate)) {
        o->release();
    }
}

CCKeypadHandler* CCKeypadHandler::handlerWithDelegate(CCKeypadDelegate* delegate)
{
    CCKeypadHandler* h = new CCKeypadHandler(delegate);
    h->autorelease();
    return h;
}

// ---- CCKeypadDispatcher ----

CCKeypadDispatcher* CCKeypadDispatcher::sharedDispatcher()
{
    if (!g_sharedDispatcher) {
        g_sharedDispatcher = new CCKeypadDispatcher();
    }
    return g_sharedDispatcher;
}

void CCKeypadDispatcher::purgeSharedDispatcher()
{
    if (CCKeypadDispatcher* d = g_sharedDispatcher) {
        // Cleared before the release, so code run by the destruction cannot reach the dying
        // dispatcher through the global.
        g_sharedDispatcher = nullptr;
        d->release();
    }
}

CCKeypadDispatcher::CCKeypadDispatcher()
    : m_pDelegates(new CCMutableArray<CCKeypadHandler*>()), m_bLocked(false), m_bToAdd(false), m_bToRemove(false)
{
}

CCKeypadDispatcher::~CCKeypadDispatcher()
{
    m_pDelegates->release();
}

void CCKeypadDispatcher::addDelegate(CCKeypadDelegate* delegate)
{
    if (!delegate) {
        return;
    }
    if (!m_bLocked) {
        forceAddDelegate(delegate);
    } else {
        m_handlersToAdd.push_back(delegate);
        m_bToAdd = true;
    }
}

void CCKeypadDispatcher::removeDelegate(CCKeypadDelegate* delegate)
{
    if (!delegate) {
        return;
    }
    if (!m_bLocked) {
        forceRemoveDelegate(delegate);
    } else {
        // Removing a delegate whose addition is still queued cancels that addition, and no removal
        // is queued.
        auto it = std::find(m_handlersToAdd.begin(), m_handlersToAdd.end(), delegate);
        if (it != m_handlersToAdd.end()) {
            m_handlersToAdd.erase(it);
            return;
        }
        m_handlersToRemove.push_back(delegate);
        m_bToRemove = true;
    }
}

void CCKeypadDispatcher::forceAddDelegate(CCKeypadDelegate* delegate)
{
    for (CCKeypadHandler* h : m_pDelegates->items()) {
        if (h->getDelegate() == delegate) {
            return;  // already registered
        }
    }
    CCKeypadHandler* handler = new CCKeypadHandler(delegate);
    m_pDelegates->addObject(handler);
    // The array holds its own reference, so the one from new is given up.
    handler->release();
}

void CCKeypadDispatcher::forceRemoveDelegate(CCKeypadDelegate* delegate)
{
    for (CCKeypadHandler* h : m_pDelegates->items()) {
        if (h->getDelegate() == delegate) {
            m_pDelegates->removeObject(h);
            // Leaves at once, since the removal invalidates the loop's iterators.
            return;
        }
    }
}

bool CCKeypadDispatcher::dispatchKeypadMSG(ccKeypadMSGType msgType)
{
    if (m_bLocked) {
        return false;  // a key from inside a key handler is dropped
    }
    // The filter sees just the back key and goes first; when it returns true no delegate hears of
    // the key.
    if (msgType == kTypeBackClicked && m_backFilter && m_backFilter()) {
        return true;
    }
    m_bLocked = true;
    // Keeps the dispatcher alive if a callback purges it.
    retain();
    // Taken before the callbacks: the result tells whether delegates were registered, not whether
    // one acted on the key.
    const unsigned int count = m_pDelegates->count();
    for (unsigned int i = 0; i < m_pDelegates->count(); ++i) {
        CCKeypadHandler* h = m_pDelegates->getObjectAtIndex(i);
        // Holds the handler, and through it the delegate, until its callback has returned.
        h->retain();
        switch (msgType) {
        case kTypeBackClicked: h->getDelegate()->keyBackClicked(); break;
        case kTypeMenuClicked: h->getDelegate()->keyMenuClicked(); break;
        }
        h->release();
    }
    m_bLocked = false;
    // Removals go before additions, so a delegate that was removed and then added again during the
    // key ends up registered, at the end of the list.
    if (m_bToRemove) {
        m_bToRemove = false;
        std::vector<CCKeypadDelegate*> toRemove;
        // Works on a local list, because releasing a delegate may run code that calls back into
        // this dispatcher.
        toRemove.swap(m_handlersToRemove);
        for (CCKeypadDelegate* d : toRemove) {
            forceRemoveDelegate(d);
        }
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        std::vector<CCKeypadDelegate*> toAdd;
        toAdd.swap(m_handlersToAdd);
        for (CCKeypadDelegate* d : toAdd) {
            forceAddDelegate(d);
        }
    }
    // Must come after the last use of a member, as it may destroy this object; count is a local.
    release();
    return count > 0;
}

}  // namespace cocos2d
