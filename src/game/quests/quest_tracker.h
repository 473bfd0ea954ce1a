#pragma once
// One started quest: waits for its start conditions, runs its objectives and fail conditions
// with their timers, and decides success and failure.
#include <vector>

#include "game/quests/quest.h"
#include "game/ticket.h"
#include "zkutil/listener_support.h"

namespace game {

class QuestTracker : public ITicketSender, public zkutil::ListenerSupport<QuestListener> {
public:
    enum Group { Group_Start = 0, Group_Objectives = 2, Group_Fail = 3 };

    explicit QuestTracker(Quest const* quest);
    ~QuestTracker() override;
    QuestTracker(const QuestTracker&) = delete;
    QuestTracker& operator=(const QuestTracker&) = delete;

    // Activates at once without start conditions and start timeout; otherwise waits.
    void start(GameInstance* game);
    // Applies the started actions, then enterRunning.
    void activate();
    void enterRunning();
    // Applies failed (3) or success (2) actions on entry and tells the listeners, last to first.
    void setState(QuestState state);
    // Run after every change of an objective tracker.
    void evaluate();
    // Once per game second.
    void update(float seconds);
    bool satisfied(int group) const;
    // Applies every reward of the quest in order.
    bool applyRewards(GameInstance* game);

    float getPositiveTimeLeft() const;
    float getNegativeTimeLeft() const;

    void markSeen() { m_seen = true; }
    void markAnnounced() { m_announced = true; }
    bool isSeen() const { return m_seen; }
    bool isAnnounced() const { return m_announced; }

    // The tracker record (id 8, version 2).
    DataChunk* serialize() const;
    // Reads a record into a started tracker; true when the saved state is the state now.
    // Records of older versions (1) have no fail conditions and no timers.
    bool deserialize(DataChunk* chunk);

    // Whether the objectives (2) or fail conditions (3) hold a revertible objective.
    bool canRevert(int group) const;
    void dropStartConditions();
    void releaseObjectives();

    // The handler is finishing the quest: from now on nothing changes its state any more.
    void markFinished() { m_finished = true; }
    bool isFinished() const { return m_finished; }

    // True while one of the tracker's operations runs (activation, evaluation, update, ...).
    bool isBusy() const { return m_busy > 0; }
    // Deletes the tracker now, or when the running operation returns when it is busy: a quest
    // that ends inside its own activation outlives that activation.
    void destroy();

    GameInstance* getGame() const { return m_game; }
    Quest const* getQuest() const { return m_quest; }
    QuestState getState() const { return m_state; }
    std::vector<ObjectiveTracker*> const& getStartConditions() const { return m_startConditions; }
    std::vector<ObjectiveTracker*> const& getObjectives() const { return m_objectives; }
    std::vector<ObjectiveTracker*> const& getFailConditions() const { return m_failConditions; }

private:
    class Operation;
    void deleteDropped();

    GameInstance* m_game;
    Quest const* m_quest;
    QuestState m_state;
    std::vector<ObjectiveTracker*> m_startConditions;
    std::vector<ObjectiveTracker*> m_objectives;
    std::vector<ObjectiveTracker*> m_failConditions;
    // Start conditions dropped during an operation, deleted when it returns.
    std::vector<ObjectiveTracker*> m_dropped;
    float m_positiveTimer;
    float m_negativeTimer;
    bool m_objectivesHeld;
    bool m_failHeld;
    bool m_seen;
    bool m_announced;
    int m_busy;
    bool m_destroyRequested;
    bool m_finished;
};

}  // namespace game
