/*
 * Passes touches to registered delegates in order of priority, lowest number first. The four
 * touches entry points lead into touches(), which offers each touch to the targeted handlers one
 * by one, then hands the set of touches not swallowed to the standard handlers. Delegates may
 * register or unregister from inside a callback: while m_nLocked is above zero such requests are
 * queued, and the outermost touches() applies them as it ends. A handler wraps one delegate with
 * its priority, and the two lists are kept sorted by that number.
 */
#include "CCTouchDispatcher.h"

#include <algorithm>

namespace cocos2d {

namespace {
// Holds the reference made by new in sharedDispatcher(). Once purgeSharedDispatcher() has given it
// back, the next sharedDispatcher() call builds a fresh dispatcher with no registrations.
CCTouchDispatcher* g_sharedDispatcher = nullptr;
}

CCTouchDispatcher* CCTouchDispatcher::sharedDispatcher()
{
    if (!g_sharedDispatcher) {
        g_sharedDispatcher = new CCTouchDispatcher();
    }
    return g_sharedDispatcher;
}

void CCTouchDispatcher::purgeSharedDispatcher()
{
    if (CCTouchDispatcher* d = g_sharedDispatcher) {
        // Cleared before the release, so code that runs while the handlers and their delegates are
        // torn down does not reach the dying object. If a callback purges during a dispatch, the
        // reference taken in touches() keeps the object alive until that dispatch ends.
        g_sharedDispatcher = nullptr;
        d->release();
    }
}

CCTouchDispatcher::CCTouchDispatcher()
    : m_pTargetedHandlers(new CCMutableArray<CCTouchHandler*>(8)),
      m_pStandardHandlers(new CCMutableArray<CCTouchHandler*>(4)),
      m_pHandlersToAdd(new CCMutableArray<CCTouchHandler*>(8)), m_bToRemove(false), m_bToAdd(false), m_bToQuit(false),
      m_nLocked(0), m_bDispatchEvents(true)
{
}

CCTouchDispatcher::~CCTouchDispatcher()
{
    m_pTargetedHandlers->release();
    m_pStandardHandlers->release();
    m_pHandlersToAdd->release();
}

// Counts the handlers with a lower priority number and inserts at that index, which keeps a sorted
// list sorted. With priorities -1, 0, 0, 5 in the list, a new 0 goes to index 1, ahead of both
// older zeros.
void CCTouchDispatcher::forceAddHandler(CCTouchHandler* handler, CCMutableArray<CCTouchHandler*>* array)
{
    // Before every handler of the same or a higher priority number, so the latest
    // registration of a priority is asked first.
    unsigned int index = 0;
    for (CCTouchHandler* h : array->items()) {
        // A delegate can be in a list once. A second registration leaves the list as it was, and
        // the caller's release() then frees the rejected handler.
        if (h->getDelegate() == handler->getDelegate()) {
            CCAssert(false, "The delegate is already registered");
            return;
        }
        if (h->getPriority() < handler->getPriority()) {
            ++index;
        }
    }
    array->insertObjectAtIndex(handler, index);
}

// Wraps the delegate in a handler and inserts it at once, or queues it when a dispatch is running.
// The queue does not record the kind of handler; touches() finds that out later from its type.
void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* delegate, int priority)
{
    CCStandardTouchHandler* handler = new CCStandardTouchHandler();
    handler->initWithDelegate(delegate, priority);
    if (m_nLocked == 0) {
        forceAddHandler(handler, m_pStandardHandlers);
    } else {
        m_pHandlersToAdd->addObject(handler);
        m_bToAdd = true;
    }
    // The array that took the handler holds its own reference, so the one from new is given back
    // here.
    handler->release();
}

// Same path as addStandardDelegate(), but for the targeted list. With swallowsTouches set, a touch
// this delegate claims goes to no handler after it.
void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches)
{
    CCTargetedTouchHandler* handler = new CCTargetedTouchHandler();
    handler->initWithDelegate(delegate, priority, swallowsTouches);
    if (m_nLocked == 0) {
        forceAddHandler(handler, m_pTargetedHandlers);
    } else {
        m_pHandlersToAdd->addObject(handler);
        m_bToAdd = true;
    }
    handler->release();
}

// Looks in both lists, since one delegate may be registered as targeted and as standard.
// forceAddHandler() admits a delegate once per list, so the walk can stop at the first hit.
void CCTouchDispatcher::forceRemoveDelegate(CCTouchDelegate* delegate)
{
    for (auto* array : {m_pTargetedHandlers, m_pStandardHandlers}) {
        for (CCTouchHandler* h : array->items()) {
            if (h->getDelegate() == delegate) {
                array->removeObject(h);
                break;
            }
        }
    }
}

// Removes at once when no dispatch runs. During a dispatch the delegate is noted in
// m_handlersToRemove and its handler stays in the list until the outermost touches() ends, because
// the loops there walk the lists by index.
void CCTouchDispatcher::removeDelegate(CCTouchDelegate* delegate)
{
    if (!delegate) {
        return;
    }
    if (m_nLocked == 0) {
        forceRemoveDelegate(delegate);
        return;
    }
    // A registration waiting to be added is simply dropped.
    for (CCTouchHandler* h : m_pHandlersToAdd->items()) {
        if (h->getDelegate() == delegate) {
            m_pHandlersToAdd->removeObject(h);
            return;
        }
    }
    // Noted once, however often the removal is requested during the dispatch.
    if (std::find(m_handlersToRemove.begin(), m_handlersToRemove.end(), delegate) == m_handlersToRemove.end()) {
        m_handlersToRemove.push_back(delegate);
    }
    m_bToRemove = true;
}

void CCTouchDispatcher::forceRemoveAllDelegates()
{
    m_pStandardHandlers->removeAllObjects();
    m_pTargetedHandlers->removeAllObjects();
}

void CCTouchDispatcher::removeAllDelegates()
{
    if (m_nLocked == 0) {
        forceRemoveAllDelegates();
    } else {
        // Carried out as the last step when the outermost dispatch ends, so handlers queued during
        // that dispatch are dropped too.
        m_bToQuit = true;
    }
}

CCTouchHandler* CCTouchDispatcher::findHandler(CCMutableArray<CCTouchHandler*>* array, CCTouchDelegate* delegate)
{
    for (CCTouchHandler* h : array->items()) {
        if (h->getDelegate() == delegate) {
            return h;
        }
    }
    return nullptr;
}

// Looks in the targeted list first, so a delegate registered in both lists yields its targeted
// handler.
CCTouchHandler* CCTouchDispatcher::findHandler(CCTouchDelegate* delegate)
{
    if (CCTouchHandler* h = findHandler(m_pTargetedHandlers, delegate)) {
        return h;
    }
    return findHandler(m_pStandardHandlers, delegate);
}

// Sorts a copy and refills the array from it. The sort is stable, so handlers of equal priority
// keep their order: A1, B2, C1 becomes A1, C1, B2.
void CCTouchDispatcher::rearrange(CCMutableArray<CCTouchHandler*>* array)
{
    std::vector<CCTouchHandler*> items = array->items();
    std::stable_sort(items.begin(), items.end(),
                     [](CCTouchHandler* a, CCTouchHandler* b) { return a->getPriority() < b->getPriority(); });
    for (CCTouchHandler* h : items) {
        // Emptying the array drops its references; without this extra one the handlers could be
        // destroyed before they are added back.
        h->retain();
    }
    array->removeAllObjects();
    for (CCTouchHandler* h : items) {
        array->addObject(h);
        h->release();
    }
}

void CCTouchDispatcher::setPriority(int priority, CCTouchDelegate* delegate)
{
    CCAssert(delegate != nullptr, "");
    CCTouchHandler* handler = findHandler(delegate);
    if (!handler) {
        return;
    }
    handler->setPriority(priority);
    // The handler does not tell which list it is in, so both are sorted again; the one without a
    // change keeps its order.
    rearrange(m_pTargetedHandlers);
    rearrange(m_pStandardHandlers);
}

// Runs one phase of a touch (index) through the handlers. A delegate may cause another dispatch
// from its callback; m_nLocked counts the nesting, and just the outermost call applies queued
// changes.
void CCTouchDispatcher::touches(CCSet* touches, CCEvent* event, unsigned int index)
{
    CCAssert(index < ccTouchMax, "Invalid index");
    // Leaves before the counter goes up, so the lock stays balanced.
    if (!touches) {
        return;
    }
    ++m_nLocked;
    // A callback may purge the shared dispatcher or drop the touch set; these references keep both
    // usable until the end of the method.
    retain();
    touches->retain();

    const bool hasTargeted = m_pTargetedHandlers->count() > 0;
    const bool hasStandard = m_pStandardHandlers->count() > 0;
    // Swallowed touches have to be taken out of the set only when standard handlers will see it
    // afterwards. With one kind of handler the caller's set is used as it is, with an extra
    // reference so that the release below fits both cases.
    const bool needsMutableSet = hasTargeted && hasStandard;
    CCSet* remaining = needsMutableSet ? touches->copy() : touches;
    if (!needsMutableSet) {
        remaining->retain();
    }

    // Targeted handlers, touch by touch. The handler lists do not change during a
    // dispatch (changes wait until it ends), also not during a nested cancel.
    if (hasTargeted) {
        std::vector<CCObject*> touchList(touches->begin(), touches->end());
        for (CCObject* o : touchList) {
            CCTouch* touch = static_cast<CCTouch*>(o);
            for (unsigned int i = 0; i < m_pTargetedHandlers->count(); ++i) {
                auto* handler = static_cast<CCTargetedTouchHandler*>(m_pTargetedHandlers->getObjectAtIndex(i));
                CCTouchDelegate* delegate = handler->getDelegate();
                // The callback may lead to the handler losing its other references, and its
                // claimed touches and swallow flag are read after the call.
                handler->retain();
                bool claimed = false;
                if (index == CCTOUCHBEGAN) {
                    // The answer to ccTouchBegan decides the rest of the touch's life: only
                    // handlers that claimed it here are told when it moves, ends or is cancelled.
                    claimed = delegate->ccTouchBegan(touch, event);
                    if (claimed) {
                        handler->getClaimedTouches()->addObject(touch);
                    }
                } else if (handler->getClaimedTouches()->containsObject(touch)) {
                    claimed = true;
                    switch (index) {
                    case CCTOUCHMOVED: delegate->ccTouchMoved(touch, event); break;
                    case CCTOUCHENDED:
                        delegate->ccTouchEnded(touch, event);
                        handler->getClaimedTouches()->removeObject(touch);
                        break;
                    case CCTOUCHCANCELLED:
                        delegate->ccTouchCancelled(touch, event);
                        handler->getClaimedTouches()->removeObject(touch);
                        break;
                    default: break;
                    }
                }
                const bool swallows = handler->isSwallowsTouches();
                handler->release();
                if (claimed && swallows) {
                    // Suppose touches A and B begin and a swallowing handler claims A: remaining
                    // is left with B, and that is the set the standard handlers get. Later phases
                    // take A out again through the claimed set.
                    if (needsMutableSet) {
                        remaining->removeObject(touch);
                    }
                    break;
                }
            }
        }
    }

    // Standard handlers get the touches nobody swallowed.
    if (hasStandard && remaining->count() > 0) {
        for (unsigned int i = 0; i < m_pStandardHandlers->count(); ++i) {
            CCTouchHandler* handler = m_pStandardHandlers->getObjectAtIndex(i);
            CCTouchDelegate* delegate = handler->getDelegate();
            handler->retain();
            switch (index) {
            case CCTOUCHBEGAN: delegate->ccTouchesBegan(remaining, event); break;
            case CCTOUCHMOVED: delegate->ccTouchesMoved(remaining, event); break;
            case CCTOUCHENDED: delegate->ccTouchesEnded(remaining, event); break;
            case CCTOUCHCANCELLED: delegate->ccTouchesCancelled(remaining, event); break;
            default: break;
            }
            handler->release();
        }
    }
    remaining->release();
    touches->release();

    --m_nLocked;
    if (m_nLocked == 0) {
        // Changes requested during the dispatch, in the engine's order.
        if (m_bToRemove) {
            // Removals come before additions, so a delegate that was removed and registered again
            // in one dispatch ends up registered. The other way round, forceAddHandler() would
            // refuse it as a duplicate.
            m_bToRemove = false;
            std::vector<CCTouchDelegate*> toRemove;
            toRemove.swap(m_handlersToRemove);
            for (CCTouchDelegate* d : toRemove) {
                forceRemoveDelegate(d);
            }
        }
        if (m_bToAdd) {
            m_bToAdd = false;
            std::vector<CCTouchHandler*> toAdd = m_pHandlersToAdd->items();
            for (CCTouchHandler* h : toAdd) {
                // Keeps the handlers alive between emptying the queue and inserting them in their
                // list.
                h->retain();
            }
            m_pHandlersToAdd->removeAllObjects();
            for (CCTouchHandler* h : toAdd) {
                if (dynamic_cast<CCTargetedTouchHandler*>(h)) {
                    forceAddHandler(h, m_pTargetedHandlers);
                } else {
                    forceAddHandler(h, m_pStandardHandlers);
                }
                h->release();
            }
        }
        if (m_bToQuit) {
            m_bToQuit = false;
            forceRemoveAllDelegates();
        }
    }
    // Balances the retain() above and may destroy this object, so no member may be touched after
    // it.
    release();
}

void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* event)
{
    if (m_bDispatchEvents) {
        // The parameter hides the method of the same name, so the call needs this->.
        this->touches(touches, event, CCTOUCHBEGAN);
    }
}

void CCTouchDispatcher::touchesMoved(CCSet* touches, CCEvent* event)
{
    if (m_bDispatchEvents) {
        this->touches(touches, event, CCTOUCHMOVED);
    }
}

void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* event)
{
    if (m_bDispatchEvents) {
        this->touches(touches, event, CCTOUCHENDED);
    }
}

void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* event)
{
    if (m_bDispatchEvents) {
        this->touches(touches, event, CCTOUCHCANCELLED);
    }
}

}  // namespace cocos2d
