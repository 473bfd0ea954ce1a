/*
 * Calls per-frame updates and interval selectors on registered targets, which it retains while
 * they are scheduled. A target has at most one update entry and one timer element, found through
 * index maps that are kept in step with the ordered lists. tick walks copies of the lists with
 * m_bLocked set, so callbacks may schedule and unschedule. What they remove is marked dead or
 * parked until flushDead frees it after the loops. CCTimer does the counting for a single
 * selector.
 */
#include "CCScheduler.h"

#include <algorithm>

namespace cocos2d {

// ---- CCTimer ----

CCTimer::CCTimer() : m_pTarget(nullptr), m_pfnSelector(nullptr), m_fInterval(0), m_fElapsed(-1)
{
}

CCTimer* CCTimer::timerWithTarget(CCObject* target, SEL_SCHEDULE selector)
{
    return timerWithTarget(target, selector, 0);
}

CCTimer* CCTimer::timerWithTarget(CCObject* target, SEL_SCHEDULE selector, ccTime seconds)
{
    CCTimer* t = new CCTimer();
    t->initWithTarget(target, selector, seconds);
    t->autorelease();
    return t;
}

bool CCTimer::initWithTarget(CCObject* target, SEL_SCHEDULE selector)
{
    return initWithTarget(target, selector, 0);
}

bool CCTimer::initWithTarget(CCObject* target, SEL_SCHEDULE selector, ccTime seconds)
{
    // A plain pointer without a retain; for scheduled timers, the scheduler's element keeps the
    // target alive.
    m_pTarget = target;
    m_pfnSelector = selector;
    m_fInterval = seconds;
    m_fElapsed = -1;
    return true;
}

void CCTimer::update(ccTime dt)
{
    // -1 marks a timer that has not been updated yet; its first update starts the count at 0 and
    // ignores dt. With an interval of 0.5 and steps of 0.2 the count goes 0, 0.2, 0.4, 0.6, so it
    // fires on the fourth update. An interval of 0 fires at once, with 0 as the elapsed time.
    if (m_fElapsed == -1) {
        m_fElapsed = 0;
    } else {
        m_fElapsed += dt;
    }
    if (m_fElapsed >= m_fInterval) {
        const ccTime elapsed = m_fElapsed;
        // Restarts from 0, so time beyond the interval is not carried over; the selector receives
        // the full elapsed time instead.
        m_fElapsed = 0;
        if (m_pTarget && m_pfnSelector) {
            (m_pTarget->*m_pfnSelector)(elapsed);
        }
    }
}

// ---- CCScheduler ----

namespace {
CCScheduler* g_sharedScheduler = nullptr;
}

CCScheduler* CCScheduler::sharedScheduler()
{
    if (!g_sharedScheduler) {
        g_sharedScheduler = new CCScheduler();
    }
    return g_sharedScheduler;
}

void CCScheduler::purgeSharedScheduler()
{
    if (CCScheduler* s = g_sharedScheduler) {
        // Done while the shared pointer is still set, so a target destroyed here that asks for the
        // scheduler reaches this one and does not create another.
        s->unscheduleAllSelectors();
        g_sharedScheduler = nullptr;
        s->release();
    }
}

CCScheduler::CCScheduler() : m_fTimeScale(1.0f), m_bLocked(false)
{
}

CCScheduler::~CCScheduler()
{
    // Unlocked so that the removals below free their entries directly.
    m_bLocked = false;
    unscheduleAllSelectors();
    flushDead();
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE selector, CCObject* target, ccTime interval, bool paused)
{
    CCAssert(selector != nullptr, "Argument selector must be non-nil");
    CCAssert(target != nullptr, "Argument target must be non-nil");

    TimerElement* element;
    auto it = m_elementIndex.find(target);
    if (it == m_elementIndex.end()) {
        element = new TimerElement{target, {}, paused, false};
        // One reference per element, however many timers the target has.
        target->retain();
        m_elements.push_back(element);
        m_elementIndex[target] = element;
    } else {
        element = it->second;
        CCAssert(element->paused == paused, "CCScheduler: the paused state of the target does not match");
    }

    for (CCTimer* t : element->timers) {
        // Scheduling the same selector again only changes its interval; no second timer is made.
        if (t->getSelector() == selector) {
            t->setInterval(interval);
            return;
        }
    }
    CCTimer* timer = new CCTimer();
    timer->initWithTarget(target, selector, interval);
    // The list takes over the reference from new, which is released when the timer is removed.
    element->timers.push_back(timer);
}

void CCScheduler::unscheduleSelector(SEL_SCHEDULE selector, CCObject* target)
{
    if (!selector || !target) {
        return;
    }
    auto it = m_elementIndex.find(target);
    if (it == m_elementIndex.end()) {
        return;
    }
    TimerElement* element = it->second;
    for (size_t i = 0; i < element->timers.size(); ++i) {
        CCTimer* timer = element->timers[i];
        if (timer->getSelector() == selector) {
            element->timers.erase(element->timers.begin() + static_cast<long>(i));
            if (m_bLocked) {
                m_deadTimers.push_back(timer);  // may be the one running now
            } else {
                timer->release();
            }
            // Dropping the element with its last timer also gives up the reference to the target.
            if (element->timers.empty()) {
                removeTimerElement(element);
            }
            return;
        }
    }
}

void CCScheduler::scheduleUpdateForTarget(CCObject* target, int priority, bool paused)
{
    CCAssert(target != nullptr, "Argument target must be non-nil");
    if (m_updateIndex.count(target)) {
        // Already scheduled: the engine keeps the first priority.
        return;
    }
    UpdateEntry* entry = new UpdateEntry{target, priority, paused, false};
    target->retain();
    // Finds the place behind entries of equal priority, so lower numbers run first and equals keep
    // their order of scheduling. Adding 0 to 0, 0, 5 inserts at index 2.
    auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), priority,
                                [](int p, const UpdateEntry* e) { return p < e->priority; });
    m_updates.insert(pos, entry);
    m_updateIndex[target] = entry;
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* target)
{
    if (!target) {
        return;
    }
    auto it = m_updateIndex.find(target);
    if (it != m_updateIndex.end()) {
        removeUpdateEntry(it->second);
    }
}

void CCScheduler::removeUpdateEntry(UpdateEntry* entry)
{
    // Removed from the index even during a tick, so the target can be scheduled again straight
    // away with a new entry.
    m_updateIndex.erase(entry->target);
    m_updates.erase(std::find(m_updates.begin(), m_updates.end(), entry));
    if (m_bLocked) {
        // The target may be the one being updated: release it after the tick.
        entry->dead = true;
        m_deadUpdates.push_back(entry);
    } else {
        // The entry has already left the list and the index, so a destructor started by this
        // release finds nothing left to unschedule.
        entry->target->release();
        delete entry;
    }
}

void CCScheduler::removeTimerElement(TimerElement* element)
{
    m_elementIndex.erase(element->target);
    m_elements.erase(std::find(m_elements.begin(), m_elements.end(), element));
    if (m_bLocked) {
        // tick may still hold this element in its copy; the flag tells it to skip the rest.
        element->dead = true;
        for (CCTimer* t : element->timers) {
            m_deadTimers.push_back(t);
        }
        // The timers now belong to m_deadTimers, so the element must no longer list them.
        element->timers.clear();
        m_deadElements.push_back(element);
    } else {
        for (CCTimer* t : element->timers) {
            t->release();
        }
        element->target->release();
        delete element;
    }
}

void CCScheduler::unscheduleAllSelectorsForTarget(CCObject* target)
{
    if (!target) {
        return;
    }
    auto it = m_elementIndex.find(target);
    if (it != m_elementIndex.end()) {
        removeTimerElement(it->second);
    }
    unscheduleUpdateForTarget(target);
}

void CCScheduler::unscheduleAllSelectors()
{
    // Tests for emptiness each time and keeps no iterator, because a released target may
    // unschedule others from its destructor.
    while (!m_elements.empty()) {
        removeTimerElement(m_elements.back());
    }
    while (!m_updates.empty()) {
        removeUpdateEntry(m_updates.back());
    }
}

void CCScheduler::pauseTarget(CCObject* target)
{
    CCAssert(target != nullptr, "target must be non nil");
    auto it = m_elementIndex.find(target);
    if (it != m_elementIndex.end()) {
        // tick reads this flag before each call, so a pause made by a callback takes effect within
        // the same tick.
        it->second->paused = true;
    }
    auto u = m_updateIndex.find(target);
    if (u != m_updateIndex.end()) {
        u->second->paused = true;
    }
}

void CCScheduler::resumeTarget(CCObject* target)
{
    CCAssert(target != nullptr, "target must be non nil");
    auto it = m_elementIndex.find(target);
    if (it != m_elementIndex.end()) {
        it->second->paused = false;
    }
    auto u = m_updateIndex.find(target);
    if (u != m_updateIndex.end()) {
        u->second->paused = false;
    }
}

bool CCScheduler::isTargetPaused(CCObject* target)
{
    auto it = m_elementIndex.find(target);
    // The timer element answers first and the update entry only if there is none; an unscheduled
    // target counts as not paused.
    if (it != m_elementIndex.end()) {
        return it->second->paused;
    }
    auto u = m_updateIndex.find(target);
    return u != m_updateIndex.end() && u->second->paused;
}

bool CCScheduler::isScheduled(SEL_SCHEDULE selector, CCObject* target)
{
    auto it = m_elementIndex.find(target);
    if (it == m_elementIndex.end()) {
        return false;
    }
    for (CCTimer* t : it->second->timers) {
        if (t->getSelector() == selector) {
            return true;
        }
    }
    return false;
}

bool CCScheduler::hasUpdate(CCObject* target)
{
    return m_updateIndex.count(target) != 0;
}

void CCScheduler::tick(ccTime dt)
{
    if (m_bLocked) {
        return;  // a tick from inside a tick would see half-updated lists
    }
    m_bLocked = true;
    retain();  // a callback may purge the shared scheduler
    // Scales updates and intervals alike: at 0.5, a step of 0.1 counts as 0.05.
    if (m_fTimeScale != 1.0f) {
        dt *= m_fTimeScale;
    }

    // Per-frame updates, by priority. Entries added now start next tick.
    std::vector<UpdateEntry*> updates(m_updates);
    for (UpdateEntry* e : updates) {
        // An entry removed earlier in this tick is still in the copy. Its memory remains valid
        // until flushDead, so the flag can be read.
        if (!e->paused && !e->dead) {
            e->target->update(dt);
        }
    }

    // Interval selectors.
    std::vector<TimerElement*> elements(m_elements);
    std::vector<CCTimer*> timers;
    for (TimerElement* el : elements) {
        if (el->dead || el->paused) {
            continue;
        }
        // Copied for each element, because a callback may add or erase timers in the original
        // list.
        timers = el->timers;
        for (CCTimer* t : timers) {
            // Checked again before every timer, since the previous callback may have paused or
            // removed the whole target.
            if (el->dead || el->paused) {
                break;
            }
            // Skip timers unscheduled by an earlier callback of this tick.
            if (std::find(el->timers.begin(), el->timers.end(), t) == el->timers.end()) {
                continue;
            }
            t->update(dt);
        }
    }

    // Unlocked before the flush, so anything unscheduled by a destructor there is freed directly
    // and not parked until another tick.
    m_bLocked = false;
    flushDead();
    // Must stay last, as it may delete the scheduler if a callback purged it.
    release();
}

void CCScheduler::flushDead()
{
    // Releasing targets may run destructors that unschedule; take the lists first.
    std::vector<CCTimer*> timers;
    timers.swap(m_deadTimers);
    std::vector<TimerElement*> elements;
    elements.swap(m_deadElements);
    std::vector<UpdateEntry*> updates;
    updates.swap(m_deadUpdates);
    for (CCTimer* t : timers) {
        t->release();
    }
    for (TimerElement* el : elements) {
        el->target->release();
        delete el;
    }
    for (UpdateEntry* e : updates) {
        e->target->release();
        delete e;
    }
}

}  // namespace cocos2d
