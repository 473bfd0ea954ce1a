/*
 * Turns objective progress into text, passes on changes of an objective's state and decides
 * whether a group of objectives holds. setState stores the new state before it tells the
 * listeners, and the quest tracker evaluates last, so both already read the new state. Progress is
 * a fraction, multiplied by the target for display.
 */
#include "game/quests/quest.h"

#include <algorithm>
#include <cmath>

#include "game/quests/quest_tracker.h"

namespace game {

namespace {
// The truncated decimal integer; values no integer holds are limited to the range.
std::string wholeNumber(float value)
{
    double v = std::isnan(value) ? 0.0 : std::trunc(static_cast<double>(value));
    // Limiting before the cast keeps it defined: infinity becomes 1e15, which a long long holds.
    v = std::max(-1e15, std::min(1e15, v));
    return std::to_string(static_cast<long long>(v));
}
}  // namespace

ObjectiveTracker::ObjectiveTracker(QuestTracker* questTracker, Objective const* objective)
    : m_game(nullptr), m_questTracker(questTracker), m_objective(objective), m_state(QuestState_Running),
      m_initialized(false)
{
}

void ObjectiveTracker::initialize(GameInstance* game)
{
    m_game = game;
    m_initialized = true;
}

void ObjectiveTracker::release()
{
    if (m_initialized) {
        // Cleared first, so a release made from within stopWatching does nothing.
        m_initialized = false;
        stopWatching();
    }
}

float ObjectiveTracker::getProgress() const
{
    return isSatisfied() ? 1.0f : 0.0f;
}

std::string ObjectiveTracker::getProgressText() const
{
    float target = m_objective ? m_objective->getTargetValue() : 1.0f;
    // Adding 0.5 before the cut rounds: 0.49 of 40 is 19.6, shown as 20/40 even while the
    // objective is open.
    return wholeNumber(getProgress() * target + 0.5f) + "/" + wholeNumber(target);
}

std::string ObjectiveTracker::getShownProgressText() const
{
    float const target = m_objective ? m_objective->getTargetValue() : 1.0f;
    float const goal = std::trunc(target);
    // The whole part; a product a hair below a whole number is that number.
    float done = std::floor(getProgress() * target + 1e-3f);
    if (isSatisfied()) {
        done = std::max(done, goal);
    } else if (goal >= 1.0f && done >= goal) {
        // At 2.9995 of 3 the tolerance gives 3, so an open objective shows 2/3.
        done = goal - 1.0f;
    }
    return wholeNumber(std::max(0.0f, done)) + "/" + wholeNumber(goal);
}

void ObjectiveTracker::setState(QuestState state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (!m_questTracker) {
        return;
    }
    QuestTracker* owner = m_questTracker;
    // First to last, unlike the quest tracker's own notifications.
    auto const listeners = owner->getListeners();
    for (QuestListener* listener : listeners) {
        // The loop runs over a copy, so listeners may be removed during the calls; those removed
        // meanwhile are skipped.
        if (owner->hasListener(listener)) {
            listener->onObjectiveChanged(owner, this, owner->getState());
        }
    }
    owner->evaluate();
}

bool evaluateOperator(QuestOperator op, std::vector<ObjectiveTracker*> const& trackers)
{
    size_t satisfied = 0;
    for (ObjectiveTracker* tracker : trackers) {
        if (tracker->isSatisfied()) {
            ++satisfied;
        }
    }
    // With 2 of 3 satisfied, Or and OrNot hold while And and AndNot do not.
    switch (op) {
    case QuestOperator_And: return satisfied == trackers.size();
    case QuestOperator_Or: return satisfied > 0;
    case QuestOperator_AndNot: return satisfied == 0;
    case QuestOperator_OrNot: return satisfied < trackers.size();
    }
    return false;
}

Quest::~Quest()
{
    // Trackers keep plain pointers to their objectives, so the quest must outlive them. An element
    // may stand in one list only, or it would be deleted twice.
    for (auto* list : {&startConditions, &objectives, &failConditions}) {
        for (Objective* objective : *list) {
            delete objective;
        }
    }
    for (auto* list : {&startedActions, &successActions, &failedActions, &rewards}) {
        for (Reward* reward : *list) {
            delete reward;
        }
    }
}

bool Quest::finishesInstantly() const
{
    if (finishInstantly || !visible) {
        return true;
    }
    // Only the rewards list is asked; the started, success and failed actions have no say.
    for (Reward* reward : rewards) {
        if (reward->finishesQuestInstantly()) {
            return true;
        }
    }
    return false;
}

bool Quest::hasVisibleTimer(QuestState state) const
{
    if (state == QuestState_Succeeded) {
        return objectivesTimeout > kQuestVisibleTimerMin;
    }
    if (state == QuestState_Failed) {
        return failTimeout > kQuestVisibleTimerMin;
    }
    return false;
}

}  // namespace game
