#pragma once
// The quest model: one quest as its database describes it, the conditions and actions it is
// made of, and the listener interface of running quests. Quests never change after reading.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace game {

class DataChunk;
class GameInstance;
class QuestTracker;
class ObjectiveTracker;

namespace eco {
struct ResourceAmount;
}  // namespace eco

// Also the state of objective trackers, which use 1 (open) and 2 (satisfied).
enum QuestState {
    QuestState_Waiting = 0,
    QuestState_Running = 1,
    QuestState_Succeeded = 2,
    QuestState_Failed = 3,
};

enum QuestOperator : int {
    QuestOperator_And = 0,
    QuestOperator_Or = 1,
    QuestOperator_AndNot = 2,
    QuestOperator_OrNot = 3,
};

// Attributes of one database element, by name.
typedef std::map<std::string, std::string> QuestAttributes;

// A condition as the database describes it.
class Objective {
public:
    Objective() {}
    virtual ~Objective() {}
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    // False: the element's attributes are not valid and the objective is dropped.
    virtual bool parse(QuestAttributes const& attributes) = 0;
    // The goal, shown as the right-hand number of the progress text.
    virtual float getTargetValue() const { return 1.0f; }
    virtual std::string getIcon() const { return ""; }
    virtual std::string getText() const { return ""; }
    // A new tracker owned by the caller.
    virtual ObjectiveTracker* createTracker(QuestTracker* tracker) const = 0;
    // Whether a satisfied objective can open again and take its quest out of success.
    virtual bool isRevertible() const { return false; }
};

// One objective watching the running game for one quest tracker.
class ObjectiveTracker {
public:
    ObjectiveTracker(QuestTracker* questTracker, Objective const* objective);
    virtual ~ObjectiveTracker() {}
    ObjectiveTracker(const ObjectiveTracker&) = delete;
    ObjectiveTracker& operator=(const ObjectiveTracker&) = delete;

    // Stores the game; concrete trackers register their listener and may check at once.
    virtual void initialize(GameInstance* game);
    // Stops watching when initialised (once).
    virtual void release();
    virtual void stopWatching() {}
    // Last step before the quest is finished in that state; false refuses.
    virtual bool prepareFinishQuest(QuestState /*state*/) { return true; }
    // Progress as a fraction of the goal; may exceed 1.
    virtual float getProgress() const;
    // "done/goal", both whole numbers.
    virtual std::string getProgressText() const;
    // "done/goal" for the player: the whole part of what is done, below the goal while the
    // objective is unmet and at least the goal once it is met.
    std::string getShownProgressText() const;
    virtual bool serialize(DataChunk* /*chunk*/) const { return true; }
    virtual bool deserialize(DataChunk* /*chunk*/) { return true; }

    // Stores a changed state, tells the quest tracker's listeners (first to last) and has
    // the quest tracker evaluate again. The same state again does nothing.
    void setState(QuestState state);
    QuestState getState() const { return m_state; }
    bool isSatisfied() const { return m_state == QuestState_Succeeded; }

    GameInstance* getGame() const { return m_game; }
    QuestTracker* getQuestTracker() const { return m_questTracker; }
    Objective const* getObjective() const { return m_objective; }

private:
    GameInstance* m_game;
    QuestTracker* m_questTracker;
    Objective const* m_objective;
    QuestState m_state;
    bool m_initialized;
};

// An action applied to the game.
class Reward {
public:
    Reward() {}
    virtual ~Reward() {}
    Reward(const Reward&) = delete;
    Reward& operator=(const Reward&) = delete;

    virtual bool parse(QuestAttributes const& attributes) = 0;
    virtual std::string getText() const { return ""; }
    // Rewards that grant a resource tell which and how much (the quest screen shows them).
    virtual bool grantsResource(eco::ResourceAmount* /*granted*/) const { return false; }
    // The answer is informational.
    virtual bool apply(GameInstance* game) = 0;
    // True makes the owning quest finish without waiting for the player.
    virtual bool finishesQuestInstantly() const { return false; }
};

class QuestListener {
public:
    virtual ~QuestListener() {}
    virtual void onQuestStarted(QuestTracker* /*tracker*/) {}
    virtual void onQuestStateChanged(QuestTracker* /*tracker*/, QuestState /*state*/) {}
    // The tracker is still valid during the call.
    virtual void onQuestFinished(QuestTracker* /*tracker*/) {}
    virtual void onObjectiveChanged(QuestTracker* /*tracker*/, ObjectiveTracker* /*objective*/,
                                    QuestState /*questState*/)
    {
    }
    virtual void onPositiveTimerStarted(QuestTracker* /*tracker*/) {}
    virtual void onPositiveTimerStopped(QuestTracker* /*tracker*/) {}
    virtual void onNegativeTimerStarted(QuestTracker* /*tracker*/) {}
    virtual void onNegativeTimerStopped(QuestTracker* /*tracker*/) {}
};

// Whether a group of objective trackers holds under the operator. Empty groups hold under
// "and" and "and_not", never under "or" and "or_not"; unknown operators never hold.
bool evaluateOperator(QuestOperator op, std::vector<ObjectiveTracker*> const& trackers);

// Timers of this length or shorter are never shown.
constexpr float kQuestVisibleTimerMin = 10.0f;

class Quest {
public:
    enum StartMode { Start_Instant = 0, Start_Random = 1, Start_Custom = 2 };
    enum RepeatMode { Repeat_No = 0, Repeat_Instant = 1, Repeat_Custom = 2 };

    Quest() {}
    ~Quest();
    Quest(const Quest&) = delete;
    Quest& operator=(const Quest&) = delete;

    // Finish instantly, or invisible, or a reward that finishes the quest.
    bool finishesInstantly() const;
    // 2: objectives timeout above 10 s; 3: fail timeout above 10 s; otherwise false.
    bool hasVisibleTimer(QuestState state) const;

    std::string id;
    std::string title;
    std::string description;
    std::string avatar;
    std::string startedNotification;
    std::string successNotification;
    std::string failedNotification;
    int startMode = Start_Custom;
    int repeatMode = Repeat_No;
    bool keyQuest = false;
    bool finishInstantly = false;
    bool visible = true;
    bool ticket = true;
    float startTimeout = 0.0f;
    float objectivesTimeout = 0.0f;
    float failTimeout = 0.0f;
    QuestOperator startOperator = QuestOperator_And;
    QuestOperator objectivesOperator = QuestOperator_And;
    QuestOperator failOperator = QuestOperator_And;
    std::set<std::string> requiredKeys;
    std::vector<Objective*> startConditions;
    std::vector<Objective*> objectives;
    std::vector<Objective*> failConditions;
    std::vector<Reward*> startedActions;
    std::vector<Reward*> successActions;
    std::vector<Reward*> failedActions;
    std::vector<Reward*> rewards;
};

}  // namespace game
