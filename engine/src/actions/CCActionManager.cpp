/*
 * Runs the actions of all targets: the scheduler calls update(), which steps each action and lets
 * go of the finished ones. An Element groups the actions of one target; m_elements keeps the order
 * and m_index finds an element by target, so both must change together. The manager retains each
 * action and, once per element, the target. While update() runs, m_bLocked is set and removals
 * only null their slots; the slots and empty elements are cleared away at the end.
 */
#include "CCActionManager.h"

#include <algorithm>

#include "CCAction.h"
#include "CCNode.h"
#include "CCScheduler.h"

namespace cocos2d {

namespace {
CCActionManager* g_sharedManager = nullptr;
}

CCActionManager* CCActionManager::sharedManager()
{
    if (!g_sharedManager) {
        g_sharedManager = new CCActionManager();
        CCScheduler::sharedScheduler()->scheduleUpdateForTarget(g_sharedManager, 0, false);
    }
    return g_sharedManager;
}

// The global is cleared first, so code that asks for the shared manager during the teardown gets a
// new one and not the one being dismantled.
void CCActionManager::purgeSharedManager()
{
    if (CCActionManager* m = g_sharedManager) {
        g_sharedManager = nullptr;
        CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(m);
        m->removeAllActions();
        m->release();
    }
}

CCActionManager::CCActionManager() : m_pCurrent(nullptr), m_bLocked(false)
{
}

CCActionManager::~CCActionManager()
{
    // Unlocking makes removeAllActions() delete the elements instead of only emptying them.
    m_bLocked = false;
    removeAllActions();
}

CCActionManager::Element* CCActionManager::find(const CCObject* target)
{
    auto it = m_index.find(target);
    return it == m_index.end() ? nullptr : it->second;
}

void CCActionManager::addAction(CCAction* action, CCNode* target, bool paused)
{
    CCAssert(action != nullptr, "");
    CCAssert(target != nullptr, "");
    // Stay registered with the scheduler in use (it may have been purged).
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    if (!scheduler->hasUpdate(this)) {
        scheduler->scheduleUpdateForTarget(this, 0, false);
    }
    // The paused argument counts only when the target gets a new element; an element that already
    // exists keeps its state. A target added during update() is not in that pass's snapshot and is
    // first stepped in the next one.
    Element* element = find(target);
    if (!element) {
        element = new Element{target, {}, paused, false};
        target->retain();
        m_elements.push_back(element);
        m_index[target] = element;
    }
    CCAssert(std::find(element->actions.begin(), element->actions.end(), action) == element->actions.end(),
             "runAction: Action already running");
    action->retain();
    element->actions.push_back(action);
    // Comes last, so manager calls made from inside it find the action already listed.
    action->startWithTarget(target);
}

// Removal releases the action without calling stop(); only actions that finish in update() are
// stopped by the manager.
void CCActionManager::removeActionAtIndex(Element* element, size_t index)
{
    CCAction* action = element->actions[index];
    if (m_bLocked) {
        // Keep indexes stable while the actions are being stepped; compacted later.
        element->actions[index] = nullptr;
    } else {
        element->actions.erase(element->actions.begin() + static_cast<long>(index));
    }
    action->release();
    dropElementIfEmpty(element);
}

void CCActionManager::dropElementIfEmpty(Element* element)
{
    if (m_bLocked) {
        return;  // update() drops empty elements when it is done
    }
    if (element->actions.empty()) {
        deleteElement(element);
    }
}

// The element must still be in both containers. The target is released last, because its
// destruction may call back into the manager, which by then no longer knows the element.
void CCActionManager::deleteElement(Element* element)
{
    m_index.erase(element->target);
    m_elements.erase(std::find(m_elements.begin(), m_elements.end(), element));
    CCObject* target = element->target;
    delete element;
    target->release();
}

void CCActionManager::removeAllActions()
{
    std::vector<Element*> elements(m_elements);
    for (Element* e : elements) {
        removeAllActionsFromTarget(e->target);
    }
}

void CCActionManager::removeAllActionsFromTarget(CCObject* target)
{
    if (!target) {
        return;
    }
    Element* element = find(target);
    if (!element) {
        return;
    }
    // The actions are gathered first and released only after the element has been dealt with, so
    // code run by a release does not meet half-removed entries. When locked, the slots stay in
    // place because update() is indexing into them.
    std::vector<CCAction*> actions;
    if (m_bLocked) {
        for (CCAction*& a : element->actions) {
            if (a) {
                actions.push_back(a);
                a = nullptr;
            }
        }
    } else {
        actions.swap(element->actions);
        element->actions.clear();
    }
    dropElementIfEmpty(element);
    for (CCAction* a : actions) {
        a->release();
    }
}

void CCActionManager::removeAction(CCAction* action)
{
    if (!action) {
        return;
    }
    // The lookup goes by the original target, so an action that was never added here is simply not
    // found.
    Element* element = find(action->getOriginalTarget());
    if (!element) {
        return;
    }
    auto it = std::find(element->actions.begin(), element->actions.end(), action);
    if (it != element->actions.end()) {
        removeActionAtIndex(element, static_cast<size_t>(it - element->actions.begin()));
    }
}

// Removes only the first match in the order of adding. It returns at once, since the removal may
// have deleted the element.
void CCActionManager::removeActionByTag(int tag, CCObject* target)
{
    CCAssert(tag != kCCActionTagInvalid, "");
    Element* element = find(target);
    if (!element) {
        return;
    }
    for (size_t i = 0; i < element->actions.size(); ++i) {
        CCAction* a = element->actions[i];
        if (a && a->getTag() == tag && a->getOriginalTarget() == target) {
            removeActionAtIndex(element, i);
            return;
        }
    }
}

CCAction* CCActionManager::getActionByTag(int tag, CCObject* target)
{
    CCAssert(tag != kCCActionTagInvalid, "");
    Element* element = find(target);
    if (!element) {
        return nullptr;
    }
    for (CCAction* a : element->actions) {
        if (a && a->getTag() == tag) {
            return a;
        }
    }
    return nullptr;
}

// Skips slots nulled during update(), so the count is right in the middle of a pass too. Paused
// actions are included.
unsigned int CCActionManager::numberOfRunningActionsInTarget(CCObject* target)
{
    Element* element = find(target);
    if (!element) {
        return 0;
    }
    return static_cast<unsigned int>(
        std::count_if(element->actions.begin(), element->actions.end(), [](CCAction* a) { return a != nullptr; }));
}

// Without an element nothing is remembered: pausing an idle target does not affect actions added
// later.
void CCActionManager::pauseTarget(CCObject* target)
{
    if (Element* element = find(target)) {
        element->paused = true;
    }
}

void CCActionManager::resumeTarget(CCObject* target)
{
    if (Element* element = find(target)) {
        element->paused = false;
    }
}

void CCActionManager::update(ccTime dt)
{
    // Ignores a nested call from an action, which would step everything twice in one frame.
    if (m_bLocked) {
        return;
    }
    m_bLocked = true;
    retain();  // an action may purge the shared manager
    // Elements live until the end of this update, even when emptied meanwhile.
    std::vector<Element*> elements(m_elements);
    for (Element* element : elements) {
        m_pCurrent = element;
        if (element->paused) {
            continue;
        }
        // Actions added meanwhile (to the end) are stepped in this pass too.
        for (size_t i = 0; i < element->actions.size(); ++i) {
            CCAction* action = element->actions[i];
            if (!action) {
                continue;
            }
            // Keeps the action valid through step(), which may remove it and drop the list's
            // reference.
            action->retain();
            action->step(dt);
            // Still running here, unless something removed it during the step.
            if (i < element->actions.size() && element->actions[i] == action && action->isDone()) {
                action->stop();
                // stop() may remove the action as well. Checking the slot again keeps the list's
                // reference from being released twice.
                if (i < element->actions.size() && element->actions[i] == action) {
                    element->actions[i] = nullptr;
                    action->release();
                }
            }
            action->release();
            // An action may pause its own target; the target's remaining actions then wait too.
            if (element->paused) {
                break;
            }
        }
    }
    m_pCurrent = nullptr;
    m_bLocked = false;

    // Compact, and drop targets without actions. Releasing a target may run code
    // that changes the element list, so search again after each drop.
    for (Element* element : m_elements) {
        element->actions.erase(std::remove(element->actions.begin(), element->actions.end(), nullptr),
                               element->actions.end());
    }
    for (;;) {
        auto it =
            std::find_if(m_elements.begin(), m_elements.end(), [](const Element* e) { return e->actions.empty(); });
        if (it == m_elements.end()) {
            break;
        }
        deleteElement(*it);
    }
    // May destroy the manager, so no member can be touched after this.
    release();
}

}  // namespace cocos2d
