/*
 * One quest moves from waiting to running and on to succeeded or failed, driven by three groups of
 * objective trackers: start conditions, objectives and fail conditions. evaluate judges the groups
 * anew at once, while update counts their timers down as long as a group holds; both change state
 * through setState, which applies the actions and tells the listeners. A listener may finish the
 * quest in the middle of such a call, so the public steps hold an Operation that puts off deletion
 * until the outermost one returns.
 */
#include "game/quests/quest_tracker.h"

#include "CCCommon.h"
#include "game/savegames/datachunk.h"

namespace game {

namespace {
const int kRecordVersion = 2;

void deleteTrackers(std::vector<ObjectiveTracker*>& trackers)
{
    for (ObjectiveTracker* tracker : trackers) {
        tracker->release();
        delete tracker;
    }
    trackers.clear();
}

// Keeps the order of the quest's own list; saved records are matched to trackers by that position
// and by the count.
std::vector<ObjectiveTracker*> createTrackers(QuestTracker* owner, std::vector<Objective*> const& objectives)
{
    std::vector<ObjectiveTracker*> trackers;
    for (Objective* objective : objectives) {
        trackers.push_back(objective->createTracker(owner));
    }
    return trackers;
}

bool anyRevertible(std::vector<ObjectiveTracker*> const& trackers)
{
    for (ObjectiveTracker* tracker : trackers) {
        if (tracker->getObjective() && tracker->getObjective()->isRevertible()) {
            return true;
        }
    }
    return false;
}

// Results are dropped here, unlike in applyRewards, which reports whether each reward succeeded.
void applyAll(std::vector<Reward*> const& rewards, GameInstance* game)
{
    for (Reward* reward : rewards) {
        reward->apply(game);
    }
}
}  // namespace

// Marks the tracker busy for the length of one operation; the outermost one carries out a
// deferred destroy.
class QuestTracker::Operation {
public:
    explicit Operation(QuestTracker* tracker) : m_tracker(tracker) { ++m_tracker->m_busy; }
    ~Operation()
    {
        // Operations nest, for example update, setState and a listener's finishQuest. Only the
        // last one to end deletes anything, and after it the tracker may be gone, so no member may
        // be used once that scope closes.
        if (--m_tracker->m_busy > 0) {
            return;
        }
        if (m_tracker->m_destroyRequested) {
            delete m_tracker;
        } else {
            m_tracker->deleteDropped();
        }
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    QuestTracker* m_tracker;
};

QuestTracker::QuestTracker(Quest const* quest)
    : m_game(nullptr), m_quest(quest), m_state(QuestState_Waiting), m_positiveTimer(0.0f), m_negativeTimer(0.0f),
      m_objectivesHeld(false), m_failHeld(false), m_seen(false), m_announced(false), m_busy(0),
      m_destroyRequested(false), m_finished(false)
{
    m_startConditions = createTrackers(this, quest->startConditions);
    m_objectives = createTrackers(this, quest->objectives);
    m_failConditions = createTrackers(this, quest->failConditions);
}

QuestTracker::~QuestTracker()
{
    deleteTrackers(m_startConditions);
    deleteTrackers(m_objectives);
    deleteTrackers(m_failConditions);
    deleteDropped();
}

void QuestTracker::destroy()
{
    // A busy tracker still has its own methods on the call stack, so it only notes the request and
    // the outermost Operation carries it out.
    if (m_busy > 0) {
        m_destroyRequested = true;
    } else {
        delete this;
    }
}

void QuestTracker::start(GameInstance* game)
{
    Operation op(this);
    m_game = game;
    // With nothing to wait for, the quest runs at once, within this call.
    if (m_quest->startConditions.empty() && m_quest->startTimeout <= 0.0f) {
        activate();
        return;
    }
    m_positiveTimer = m_quest->startTimeout;
    m_negativeTimer = m_quest->startTimeout;
    // Copy: an activation from inside drops the list.
    std::vector<ObjectiveTracker*> const trackers = m_startConditions;
    for (ObjectiveTracker* tracker : trackers) {
        // A start condition that holds at once can activate the quest during the loop; the others
        // are then released already and must not be initialized. The Operation keeps the copied
        // pointers valid until start returns.
        if (m_state != QuestState_Waiting) {
            break;
        }
        tracker->initialize(m_game);
    }
}

void QuestTracker::activate()
{
    Operation op(this);
    // Kept apart from enterRunning so that deserialize can bring a saved quest back to running
    // without applying its started actions a second time.
    applyAll(m_quest->startedActions, m_game);
    enterRunning();
}

void QuestTracker::enterRunning()
{
    Operation op(this);
    dropStartConditions();
    setState(QuestState_Running);
    // A quest finished by an objective that holds at once watches nothing more.
    for (ObjectiveTracker* tracker : m_objectives) {
        // Initializing an objective can lead through evaluate to finishQuest, which marks the
        // tracker finished while this loop is still running.
        if (m_finished) break;
        tracker->initialize(m_game);
    }
    for (ObjectiveTracker* tracker : m_failConditions) {
        if (m_finished) break;
        tracker->initialize(m_game);
    }
    m_positiveTimer = m_quest->objectivesTimeout;
    m_negativeTimer = m_quest->failTimeout;
    // Groups that hold from the start keep their timers on the next evaluation; otherwise a
    // time limit without fail conditions would restart with every change of an objective.
    m_objectivesHeld = satisfied(Group_Objectives);
    m_failHeld = satisfied(Group_Fail);
    notifyListeners(&QuestListener::onQuestStarted, this);
    if (m_objectivesHeld) {
        notifyListeners(&QuestListener::onPositiveTimerStarted, this);
    }
    if (m_failHeld) {
        notifyListeners(&QuestListener::onNegativeTimerStarted, this);
    }
}

void QuestTracker::setState(QuestState state)
{
    // Repeating the current state tells nobody and applies no actions, so callers may pass the
    // state they computed without checking. A finished tracker is frozen.
    if (state == m_state || m_finished) {
        return;
    }
    Operation op(this);
    // The state changes before the actions run, so anything they trigger already sees the new one.
    // Listeners come last, since one of them may finish the quest: success actions therefore
    // precede the rewards.
    m_state = state;
    if (state == QuestState_Failed) {
        applyAll(m_quest->failedActions, m_game);
    } else if (state == QuestState_Succeeded) {
        applyAll(m_quest->successActions, m_game);
    }
    notifyListeners(&QuestListener::onQuestStateChanged, this, state);
}

bool QuestTracker::canRevert(int group) const
{
    if (group == Group_Objectives) {
        return anyRevertible(m_objectives);
    }
    if (group == Group_Fail) {
        return anyRevertible(m_failConditions);
    }
    return false;
}

void QuestTracker::evaluate()
{
    if (m_finished) {
        return;
    }
    Operation op(this);
    if (m_state == QuestState_Succeeded || m_state == QuestState_Failed) {
        // An ended quest is judged again only if a tracker in the matching group is revertible;
        // otherwise the result stands.
        if (!canRevert(m_state)) {
            return;
        }
    }
    if (m_state == QuestState_Waiting) {
        if (satisfied(Group_Start) && m_quest->startTimeout <= 0.0f) {
            activate();
            return;
        }
        // Each evaluation that does not activate the quest restarts the wait: with a start timeout
        // of 5 and 2 left, it goes back to 5.
        m_positiveTimer = m_quest->startTimeout;
        m_negativeTimer = m_quest->startTimeout;
        return;
    }
    bool const wasHeld = m_objectivesHeld;
    bool const wasFailing = m_failHeld;
    bool const held = satisfied(Group_Objectives);
    bool const failing = satisfied(Group_Fail);
    m_objectivesHeld = held;
    m_failHeld = failing;
    bool successDue = false;
    bool failureDue = false;
    if (held) {
        // The timer restarts only when the group begins to hold. With an objectives timeout of 30
        // it is set to 30 and update counts it down; with 0 success is due right here. While the
        // group goes on holding, later evaluations leave the timer alone.
        if (!wasHeld) {
            m_positiveTimer = m_quest->objectivesTimeout;
        }
        successDue = m_positiveTimer <= 0.0f;
    }
    if (failing) {
        if (!wasFailing) {
            m_negativeTimer = m_quest->failTimeout;
        }
        failureDue = m_negativeTimer <= 0.0f;
    }
    // Failure wins when both are due. When neither is, the result is running, which also takes a
    // revertible quest back out of success.
    QuestState const next = failureDue ? QuestState_Failed : successDue ? QuestState_Succeeded : QuestState_Running;
    if (next != QuestState_Running && !canRevert(next)) {
        // An end that cannot be undone needs no more watching, so the objectives are released
        // before listeners hear of it.
        releaseObjectives();
    }
    setState(next);
    // The timer notices below are for a quest that goes on; at an end the handler closes the timer
    // tickets on the state change.
    if (successDue || failureDue) {
        return;
    }
    // Only a change of the group is reported, so further progress while it holds does not announce
    // the timer again.
    if (m_quest->objectivesTimeout > 0.0f && held != wasHeld) {
        if (held && m_quest->objectivesTimeout > kQuestVisibleTimerMin) {
            notifyListeners(&QuestListener::onPositiveTimerStarted, this);
        } else {
            notifyListeners(&QuestListener::onPositiveTimerStopped, this);
        }
    }
    if (m_quest->failTimeout > 0.0f && failing != wasFailing) {
        if (failing && m_quest->failTimeout > kQuestVisibleTimerMin) {
            notifyListeners(&QuestListener::onNegativeTimerStarted, this);
        } else {
            notifyListeners(&QuestListener::onNegativeTimerStopped, this);
        }
    }
}

void QuestTracker::update(float seconds)
{
    if (m_finished) {
        return;
    }
    Operation op(this);
    if (m_state == QuestState_Running) {
        QuestState next = QuestState_Running;
        if (satisfied(Group_Objectives)) {
            // Time counts only while the group holds. With 3 s left and steps of 1.0 the timer
            // goes 2, 1, 0 and the third step succeeds.
            m_positiveTimer -= seconds;
            if (m_positiveTimer <= 0.0f) {
                next = QuestState_Succeeded;
            }
        }
        if (satisfied(Group_Fail)) {
            m_negativeTimer -= seconds;
            if (m_negativeTimer <= 0.0f) {
                // Checked second, so it overrides a success due in the same step, as in evaluate.
                next = QuestState_Failed;
            }
        }
        setState(next);
    } else if (m_state == QuestState_Waiting) {
        if (satisfied(Group_Start)) {
            // While the quest waits, the positive timer serves as the start timer.
            m_positiveTimer -= seconds;
            if (m_positiveTimer <= 0.0f) {
                activate();
            }
        }
    }
}

bool QuestTracker::satisfied(int group) const
{
    switch (group) {
    case Group_Start: return evaluateOperator(m_quest->startOperator, m_startConditions);
    case Group_Objectives: return evaluateOperator(m_quest->objectivesOperator, m_objectives);
    case Group_Fail:
        // A quest with neither fail conditions nor a time limit cannot fail; without this test the
        // operator's answer for an empty list would decide.
        if (m_quest->failConditions.empty() && m_quest->failTimeout <= 0.0f) {
            return false;
        }
        return evaluateOperator(m_quest->failOperator, m_failConditions);
    }
    return false;
}

bool QuestTracker::applyRewards(GameInstance* game)
{
    bool ok = true;
    for (Reward* reward : m_quest->rewards) {
        // apply stands on the left of the && so that a failed reward does not stop the later ones:
        // true, false, true applies all three and answers false.
        ok = reward->apply(game) && ok;
    }
    return ok;
}

float QuestTracker::getPositiveTimeLeft() const
{
    if (m_state == QuestState_Running) {
        // While the group does not hold, the full timeout is shown, because the countdown starts
        // from there when it holds again: a timer left at 12 of 30 still reads 30.
        return satisfied(Group_Objectives) ? m_positiveTimer : m_quest->objectivesTimeout;
    }
    if (m_state == QuestState_Waiting) {
        return satisfied(Group_Start) ? m_positiveTimer : m_quest->startTimeout;
    }
    return 0.0f;
}

float QuestTracker::getNegativeTimeLeft() const
{
    if (m_state == QuestState_Running) {
        return satisfied(Group_Fail) ? m_negativeTimer : m_quest->failTimeout;
    }
    return 0.0f;
}

void QuestTracker::dropStartConditions()
{
    // A start condition may be reporting right now: delete it when the operation returns.
    for (ObjectiveTracker* tracker : m_startConditions) {
        // Released at once, although the object itself lives on in m_dropped until the operation
        // ends.
        tracker->release();
        m_dropped.push_back(tracker);
    }
    m_startConditions.clear();
    if (m_busy == 0) {
        deleteDropped();
    }
}

void QuestTracker::deleteDropped()
{
    for (ObjectiveTracker* tracker : m_dropped) {
        delete tracker;
    }
    m_dropped.clear();
}

// The trackers are released but kept, since finishing and saving still use them. This can run more
// than once for a quest, and the destructor releases them again, so release must bear repeated
// calls.
void QuestTracker::releaseObjectives()
{
    for (ObjectiveTracker* tracker : m_objectives) {
        tracker->release();
    }
    for (ObjectiveTracker* tracker : m_failConditions) {
        tracker->release();
    }
}

namespace {
void writeTrackers(DataChunk* chunk, std::vector<ObjectiveTracker*> const& trackers)
{
    chunk->write(static_cast<int16_t>(trackers.size()));
    for (ObjectiveTracker* tracker : trackers) {
        tracker->serialize(chunk);
    }
}

// Reads the count and, when it matches, every tracker's record.
bool readTrackers(DataChunk* chunk, std::vector<ObjectiveTracker*> const& trackers)
{
    int16_t count = 0;
    if (!chunk->read(&count) || count < 0 || static_cast<size_t>(count) != trackers.size()) {
        return false;
    }
    for (ObjectiveTracker* tracker : trackers) {
        if (!tracker->deserialize(chunk) || chunk->hasReadError()) {
            return false;
        }
    }
    return true;
}
}  // namespace

DataChunk* QuestTracker::serialize() const
{
    DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_Quest, kRecordVersion);
    // The id and the state must stay first and in this order, because QuestHandler reads them from
    // the raw payload before a tracker exists.
    chunk->writeString(m_quest->id);
    chunk->write(static_cast<int32_t>(m_state));
    // A waiting quest saves its start conditions only. They are dropped when it starts running,
    // and from then on the other two groups are written.
    if (m_state == QuestState_Waiting) {
        writeTrackers(chunk, m_startConditions);
    } else {
        writeTrackers(chunk, m_objectives);
        writeTrackers(chunk, m_failConditions);
    }
    chunk->write(m_positiveTimer);
    chunk->write(m_negativeTimer);
    return chunk;
}

bool QuestTracker::deserialize(DataChunk* chunk)
{
    if (!chunk || chunk->getType() != DataChunkType_Data || chunk->getId() != SaveGameData_Quest) {
        return false;
    }
    // The restored quest can finish while it is being read; this keeps the tracker alive until the
    // read is over.
    Operation op(this);
    // Steps over the id, which the handler has already used to find the quest.
    chunk->readString();
    int32_t saved = 0;
    if (!chunk->read(&saved) || saved < QuestState_Waiting || saved > QuestState_Failed) {
        cocos2d::CCLog("quests: record of %s has no valid state", m_quest->id.c_str());
        return false;
    }
    bool const v2 = chunk->getVersion() >= 2;
    if (saved != QuestState_Waiting) {
        if (m_state == QuestState_Waiting) {
            enterRunning();
        }
        // A count that differs from the quest's present objectives stops the reading here, since
        // the position of what follows is then unknown; the timers stay as the start set them.
        if (readTrackers(chunk, m_objectives)) {
            bool complete = true;
            if (v2) {
                complete = readTrackers(chunk, m_failConditions);
                if (complete) {
                    chunk->read(&m_positiveTimer);
                    chunk->read(&m_negativeTimer);
                }
            }
            if (complete) {
                // Brings the flags in line with the restored progress. Otherwise the next evaluate
                // could take a group for newly held and set its restored timer back to the full
                // timeout.
                m_objectivesHeld = satisfied(Group_Objectives);
                m_failHeld = satisfied(Group_Fail);
            }
        }
    } else if (m_state == QuestState_Waiting) {
        // A version 1 record leaves the timers at the values the start gave them.
        if (readTrackers(chunk, m_startConditions) && v2) {
            chunk->read(&m_positiveTimer);
            chunk->read(&m_negativeTimer);
        }
    }
    // The saved state is not forced on the tracker; this tells whether the quest has reached it by
    // itself.
    return static_cast<int>(m_state) == saved;
}

}  // namespace game
