#pragma once
// Runs the quests of one game: owns the quest database, starts, ticks and finishes quests,
// opens and closes their tickets, relays quest events to its listeners and saves and loads
// the quest state (container chunk 7).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/quests/quest.h"

namespace game {

class DataChunk;
class QuestDB;

class QuestHandler : public QuestListener {
public:
    // Without a database; the handler is its own first listener.
    explicit QuestHandler(GameInstance* game);
    ~QuestHandler() override;
    QuestHandler(const QuestHandler&) = delete;
    QuestHandler& operator=(const QuestHandler&) = delete;

    // Replaces the database by the named file; an empty name or an unreadable file leaves
    // none. Answers whether one is loaded.
    bool loadQuestDB(std::string const& name);
    // Takes ownership of a database read elsewhere (null: none).
    void setQuestDB(QuestDB* db);
    bool hasQuestDB() const { return m_db != nullptr; }
    QuestDB const* getQuestDB() const { return m_db.get(); }

    // Starts every instant quest of the database in order; answers how many started.
    int startInstantQuests();
    // The new running tracker. Null when its keys are locked, it is finished and not
    // repeatable, or it is running; also null when it finished during its own start.
    QuestTracker* startNewQuest(Quest const* quest);
    // The same, answering whether the quest started (*running: the tracker or null).
    bool startQuest(Quest const* quest, QuestTracker** running);
    // Prepares the objectives, applies the rewards of a succeeded quest, tells the listeners,
    // notes the id as finished, restarts repeat mode 1 and deletes the tracker.
    void finishQuest(QuestTracker* tracker);
    // Once per game second with 1.0: every running tracker, last to first.
    void update(float seconds);

    // Listeners hear the events of every running quest; whoever adds one removes it.
    void addListener(QuestListener* listener);
    void removeListener(QuestListener* listener);
    std::vector<QuestListener*> const& getListeners() const { return m_listeners; }

    bool isQuestFinished(std::string const& id) const;
    std::vector<std::string> const& getFinishedQuestIds() const { return m_finished; }
    // Notes an id as finished (once).
    void addFinishedQuestId(std::string const& id);
    std::vector<QuestTracker*> const& getRunningQuests() const { return m_running; }
    // The running tracker of the quest id, or null.
    QuestTracker* findRunningQuest(std::string const& id) const;

    // The quest container (id 7): the finished ids (id 9) and one record per running quest (id 8).
    DataChunk* serialize() const;
    // After the database is loaded. False, with the finished list unchanged, for a chunk that
    // is not the quest container or an unreadable finished list; records of unknown quests
    // are skipped.
    bool loadFrom(DataChunk* chunk);
    // Closes the running quests' tickets, deletes them and drops the database.
    void clear();

    void onQuestStateChanged(QuestTracker* tracker, QuestState state) override;
    void onPositiveTimerStarted(QuestTracker* tracker) override;
    void onPositiveTimerStopped(QuestTracker* tracker) override;
    void onNegativeTimerStarted(QuestTracker* tracker) override;
    void onNegativeTimerStopped(QuestTracker* tracker) override;

private:
    bool isRunning(QuestTracker const* tracker) const;
    void openTicketOnce(QuestTracker* tracker, int type);
    void closeTicket(QuestTracker* tracker, int type);
    void carryOverSandboxQuests();

    GameInstance* m_game;
    std::unique_ptr<QuestDB> m_db;
    std::vector<std::string> m_finished;
    std::vector<QuestTracker*> m_running;
    std::vector<QuestListener*> m_listeners;
    // Trackers started while a per-second pass runs; the pass leaves them alone.
    std::set<QuestTracker const*> m_startedInPass;
    bool m_inPass;
    // The quest being read back from a savegame in which it was running: it was announced
    // then, and its new-quest ticket shows no notification again.
    Quest const* m_restoringRunning = nullptr;
};

}  // namespace game
