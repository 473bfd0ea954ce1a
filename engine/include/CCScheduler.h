#pragma once
#include <unordered_map>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// A selector called on its target at an interval. The first update only starts
// the clock; after that the timer fires at most once per update, with the time
// elapsed since it last fired, and starts again from 0 (no catch-up).
class CCTimer : public CCObject {
public:
    CCTimer();
    static CCTimer* timerWithTarget(CCObject* target, SEL_SCHEDULE selector);
    static CCTimer* timerWithTarget(CCObject* target, SEL_SCHEDULE selector, ccTime seconds);
    bool initWithTarget(CCObject* target, SEL_SCHEDULE selector);
    bool initWithTarget(CCObject* target, SEL_SCHEDULE selector, ccTime seconds);

    void update(ccTime dt) override;
    ccTime getInterval() const { return m_fInterval; }
    void setInterval(ccTime interval) { m_fInterval = interval; }
    SEL_SCHEDULE getSelector() const { return m_pfnSelector; }
    CCObject* getTarget() const { return m_pTarget; }

protected:
    CCObject* m_pTarget;
    SEL_SCHEDULE m_pfnSelector;
    ccTime m_fInterval;
    ccTime m_fElapsed;
};

// Calls per-frame updates (CCObject::update) and interval selectors.
//
// Updates run by priority (negative, then 0, then positive; equal priorities in
// order of scheduling), then the selectors, target by target in order of
// scheduling. Targets are retained while scheduled. Paused targets get nothing.
// Scheduling and unscheduling from inside a callback is safe: a target removed
// during a tick is released after the tick; a target added during a tick starts
// with the next one. The time scale multiplies every dt.
class CCScheduler : public CCObject {
public:
    static CCScheduler* sharedScheduler();
    static void purgeSharedScheduler();

    ccTime getTimeScale() const { return m_fTimeScale; }
    void setTimeScale(ccTime scale) { m_fTimeScale = scale; }

    // Called by the director once per frame.
    void tick(ccTime dt);

    // An interval of 0 calls the selector every frame. Scheduling a selector that
    // is already scheduled only changes its interval.
    void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, ccTime interval, bool paused);
    void scheduleUpdateForTarget(CCObject* target, int priority, bool paused);
    void unscheduleSelector(SEL_SCHEDULE selector, CCObject* target);
    void unscheduleUpdateForTarget(const CCObject* target);
    void unscheduleAllSelectorsForTarget(CCObject* target);
    // Everything, update targets included.
    void unscheduleAllSelectors();

    void pauseTarget(CCObject* target);
    void resumeTarget(CCObject* target);
    bool isTargetPaused(CCObject* target);

    bool isScheduled(SEL_SCHEDULE selector, CCObject* target);
    bool hasUpdate(CCObject* target);

    ~CCScheduler() override;

private:
    CCScheduler();

    struct UpdateEntry {
        CCObject* target;
        int priority;
        bool paused;
        bool dead;
    };
    struct TimerElement {
        CCObject* target;
        std::vector<CCTimer*> timers;
        bool paused;
        bool dead;
    };

    void removeUpdateEntry(UpdateEntry* entry);
    void removeTimerElement(TimerElement* element);
    void flushDead();

    ccTime m_fTimeScale;
    bool m_bLocked;
    std::vector<UpdateEntry*> m_updates;  // sorted by priority
    std::unordered_map<const CCObject*, UpdateEntry*> m_updateIndex;
    std::vector<TimerElement*> m_elements;  // in order of scheduling
    std::unordered_map<const CCObject*, TimerElement*> m_elementIndex;
    std::vector<UpdateEntry*> m_deadUpdates;
    std::vector<TimerElement*> m_deadElements;
    std::vector<CCTimer*> m_deadTimers;
};

}  // namespace cocos2d
