#pragma once
// The running quests of one game, as far as the game model needs them. Without a quest
// database nothing runs: the handler keeps the finished quest ids and saves them.
#include <string>
#include <vector>

namespace game {

class DataChunk;

class QuestHandler {
public:
    QuestHandler();
    ~QuestHandler();
    QuestHandler(const QuestHandler&) = delete;
    QuestHandler& operator=(const QuestHandler&) = delete;

    // Once per game second with 1.0.
    void update(float dt);
    // Starts the instant quests whose requirements are met; answers how many started.
    int startInstantQuests();
    // Replaces the quest database by the named one (empty: none); answers whether one is loaded.
    bool loadQuestDB(std::string const& name);
    bool hasQuestDB() const { return m_hasDatabase; }

    // The quest container (id 7): the handler state (id 9) and one chunk per running quest (id 8).
    DataChunk* serialize() const;
    // False for a chunk that is not the quest container or whose state is unreadable.
    bool loadFrom(DataChunk* chunk);
    // Closes the running quests and drops the database.
    void clear();

    std::vector<std::string> const& getFinishedQuestIds() const { return m_finished; }
    bool isQuestFinished(std::string const& id) const;
    void addFinishedQuestId(std::string const& id);

private:
    bool m_hasDatabase;
    std::vector<std::string> m_finished;
};

}  // namespace game
