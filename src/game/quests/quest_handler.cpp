#include "game/quests/quest_handler.h"

#include <algorithm>

#include "game/savegames/datachunk.h"

namespace game {

QuestHandler::QuestHandler() : m_hasDatabase(false) {}

QuestHandler::~QuestHandler()
{
    clear();
}

void QuestHandler::update(float dt) {}

int QuestHandler::startInstantQuests()
{
    return 0;
}

bool QuestHandler::loadQuestDB(std::string const& name)
{
    // Quest databases are read by the quest subsystem; until then no database loads.
    m_hasDatabase = false;
    return m_hasDatabase;
}

DataChunk* QuestHandler::serialize() const
{
    DataChunk* container = new DataChunk(DataChunkType_Container, SaveGameData_QuestHandler, 1);
    DataChunk* state = new DataChunk(DataChunkType_Data, SaveGameData_QuestHandlerState, 1);
    state->write(static_cast<short>(m_finished.size()));
    for (std::string const& id : m_finished) {
        state->writeString(id);
    }
    container->add(state);
    return container;
}

bool QuestHandler::loadFrom(DataChunk* chunk)
{
    if (!chunk || chunk->getId() != SaveGameData_QuestHandler || chunk->getType() != DataChunkType_Container) {
        return false;
    }
    for (DataChunk* child : *chunk) {
        if (child->getId() != SaveGameData_QuestHandlerState || child->getType() != DataChunkType_Data) {
            // Running quests need the database to be restored.
            continue;
        }
        short count = 0;
        child->read(&count);
        std::vector<std::string> finished;
        for (short i = 0; i < count && !child->hasReadError(); ++i) {
            std::string id = child->readString();
            if (std::find(finished.begin(), finished.end(), id) == finished.end()) {
                finished.push_back(id);
            }
        }
        if (child->hasReadError()) {
            return false;
        }
        m_finished.swap(finished);
    }
    return true;
}

void QuestHandler::clear()
{
    m_hasDatabase = false;
}

bool QuestHandler::isQuestFinished(std::string const& id) const
{
    return std::find(m_finished.begin(), m_finished.end(), id) != m_finished.end();
}

void QuestHandler::addFinishedQuestId(std::string const& id)
{
    if (!isQuestFinished(id)) {
        m_finished.push_back(id);
    }
}

}  // namespace game
