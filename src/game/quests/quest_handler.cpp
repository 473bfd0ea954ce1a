/*
 * Quests pass through here in three ways: a start, the per-second pass and the state events their
 * trackers send back. A start checks the keys, the finished ids and the running list, then gives a
 * new tracker its listeners, this handler among them, before starting it. The tracker decides when
 * it succeeds or fails; the handler answers by opening and closing tickets and by finishing the
 * quest, which may start it again. These calls nest, so membership in m_running decides whether a
 * tracker pointer may still be used. Loading needs the database first, then the finished ids, then
 * the quest records.
 */
#include "game/quests/quest_handler.h"

#include <algorithm>
#include <cstdint>

#include "CCCommon.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/quests/quest_tickets.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"

namespace game {

namespace {
// Sandbox quests whose ids changed between versions of their database: (old id, new id).
const char* const kSandboxRenames[][2] = {
    {"SANDBOX_QUEST_MONEY_02", "SANDBOX_QUEST_MONEY_03"},     {"SANDBOX_QUEST_PLANKS_02", "SANDBOX_QUEST_PLANKS_03"},
    {"SANDBOX_QUEST_BREAD_02", "SANDBOX_QUEST_BREAD_03"},     {"SANDBOX_QUEST_TOOLS_02", "SANDBOX_QUEST_TOOLS_03"},
    {"SANDBOX_QUEST_CLOTHES_02", "SANDBOX_QUEST_CLOTHES_03"}, {"SANDBOX_QUEST_JEWELS_02", "SANDBOX_QUEST_JEWELS_03"},
};

// The quest id at the start of a tracker record, read without consuming it, and whether the
// record was saved past waiting (running, succeeded or failed): its state, a 32-bit
// little-endian integer, follows the id. False for a record too short to hold the id.
bool peekQuestRecord(DataChunk const* record, std::string* id, bool* pastWaiting)
{
    // The layout is a 16-bit little-endian length, the id, then four state bytes. With the length
    // bytes 05 00 the id fills offsets 2 to 6 and the state offsets 7 to 10.
    std::string const payload = record->getPayload();
    if (payload.size() < 2) {
        return false;
    }
    size_t const length = static_cast<unsigned char>(payload[0]) | (static_cast<unsigned char>(payload[1]) << 8);
    if (payload.size() < 2 + length) {
        return false;
    }
    *id = payload.substr(2, length);
    size_t const at = 2 + length;
    uint32_t state = 0;
    // Goes from the highest byte down, so 01 00 00 00 gives 1. A payload that ends before the four
    // state bytes skips the loop: the record then counts as waiting, and its id is still returned.
    for (int i = 3; payload.size() >= at + 4 && i >= 0; --i) {
        state = state << 8 | static_cast<unsigned char>(payload[at + static_cast<size_t>(i)]);
    }
    *pastWaiting = payload.size() >= at + 4 && state >= QuestState_Running && state <= QuestState_Failed;
    return true;
}
}  // namespace

QuestHandler::QuestHandler(GameInstance* game) : m_game(game), m_inPass(false)
{
    // As the first in the list, the handler comes last when finishQuest walks the list backwards.
    m_listeners.push_back(this);
}

QuestHandler::~QuestHandler()
{
    clear();
}

bool QuestHandler::loadQuestDB(std::string const& name)
{
    // The old database goes first, so a failed load leaves none instead of the previous one.
    // Trackers point at its Quest objects, so no quest may be running when it is replaced.
    m_db.reset();
    if (name.empty()) {
        return false;
    }
    m_db.reset(QuestDB::load(name));
    return m_db != nullptr;
}

void QuestHandler::setQuestDB(QuestDB* db)
{
    m_db.reset(db);
}

int QuestHandler::startInstantQuests()
{
    if (!m_db) {
        return 0;
    }
    int started = 0;
    // A start may unlock keys and come back here; the list of quests never changes.
    for (Quest* quest : m_db->getQuests()) {
        QuestTracker* running = nullptr;
        // Also counts a quest that ended during its own start; startNewQuest returns null both for
        // that and for a refused start.
        if (quest->startMode == Quest::Start_Instant && startQuest(quest, &running)) {
            ++started;
        }
    }
    return started;
}

QuestTracker* QuestHandler::startNewQuest(Quest const* quest)
{
    QuestTracker* tracker = nullptr;
    startQuest(quest, &tracker);
    return tracker;
}

bool QuestHandler::startQuest(Quest const* quest, QuestTracker** running)
{
    CCAssert(quest != nullptr, "quest");
    *running = nullptr;
    if (!m_game || !m_game->areKeysUnlocked(quest->requiredKeys.begin(), quest->requiredKeys.end())) {
        return false;
    }
    if (quest->repeatMode == Quest::Repeat_No && isQuestFinished(quest->id)) {
        return false;
    }
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        if ((*it)->getQuest() == quest || (*it)->getQuest()->id == quest->id) {
            return false;
        }
    }
    // A repeatable quest that starts again no longer counts as finished until it ends the next
    // time.
    m_finished.erase(std::remove(m_finished.begin(), m_finished.end(), quest->id), m_finished.end());
    QuestTracker* tracker = new QuestTracker(quest);
    // The tracker is listed and has its listeners before it starts, because an objective that
    // holds at once can lead to finishQuest from inside start, and finishQuest ignores a tracker
    // that is not in m_running.
    m_running.push_back(tracker);
    if (m_inPass) {
        m_startedInPass.insert(tracker);
    }
    for (QuestListener* listener : m_listeners) {
        tracker->addListener(listener);
    }
    tracker->start(m_game);
    // A quest that ended during its own start has been finished and deleted.
    if (isRunning(tracker)) {
        *running = tracker;
    }
    return true;
}

bool QuestHandler::isRunning(QuestTracker const* tracker) const
{
    return std::find(m_running.begin(), m_running.end(), tracker) != m_running.end();
}

void QuestHandler::finishQuest(QuestTracker* tracker)
{
    // A nested call for a quest that is already being finished ends here, so its rewards are
    // applied once.
    if (!tracker || tracker->isFinished() || !isRunning(tracker)) {
        return;
    }
    QuestState const state = tracker->getState();
    // From here the tracker takes no more changes: paying a tribute must not take the quest
    // out of success before its rewards are applied.
    tracker->markFinished();
    for (auto const* list : {&tracker->getObjectives(), &tracker->getFailConditions()}) {
        for (ObjectiveTracker* objective : *list) {
            bool const result = objective->prepareFinishQuest(state);
            CCAssert(result == true, "result == true");
            (void)result;
        }
    }
    // The tracker leaves the list before rewards and listeners run, so they no longer find it
    // running and the restart below is not refused as a duplicate. It is searched for again
    // because preparing the objectives may have changed the list.
    m_running.erase(std::find(m_running.begin(), m_running.end(), tracker));
    tracker->releaseObjectives();
    Quest const* quest = tracker->getQuest();
    if (state == QuestState_Succeeded) {
        tracker->applyRewards(m_game);
    }
    // A listener may add or remove others while it is called, so a copy is walked, and one removed
    // in the meantime is skipped.
    std::vector<QuestListener*> const listeners = m_listeners;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        if (std::find(m_listeners.begin(), m_listeners.end(), *it) != m_listeners.end()) {
            (*it)->onQuestFinished(tracker);
        }
    }
    // The content counts it (achievements) after the listeners.
    if (m_game && m_game->getContent().onQuestFinished) {
        m_game->getContent().onQuestFinished(tracker);
    }
    // A finished tracker tells nobody anything more.
    for (QuestListener* listener : std::vector<QuestListener*>(tracker->getListeners())) {
        tracker->removeListener(listener);
    }
    // Noted before the restart, because startQuest takes the id out again; the other way round, a
    // repeated quest would be running and finished at once. If the restart is refused, for example
    // by a locked key, the id stays.
    addFinishedQuestId(quest->id);
    if (quest->repeatMode == Quest::Repeat_Instant) {
        startNewQuest(quest);
    }
    if (m_game) {
        // Quest tickets hold a bare pointer to the tracker, so they are closed before it goes.
        m_game->getTicketHandler().closeTicketsOf(tracker);
    }
    // This is often reached from inside the tracker's own setState; destroy then waits until that
    // operation has returned. Callers must not use the tracker after finishQuest.
    tracker->destroy();
}

void QuestHandler::update(float seconds)
{
    // Finishing one quest may finish others or start new ones: walk a copy and touch only
    // trackers that are still running and were there when the pass began.
    std::vector<QuestTracker*> const snapshot = m_running;
    // A nested pass leaves the flag and the set alone; the outermost one clears them.
    bool const outer = !m_inPass;
    m_inPass = true;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // A pointer in the snapshot may belong to a deleted tracker, so it is only compared until
        // isRunning confirms it. The set is needed as well, because a tracker started in this pass
        // can get the address of one deleted in it.
        if (isRunning(*it) && m_startedInPass.count(*it) == 0) {
            (*it)->update(seconds);
        }
    }
    if (outer) {
        m_inPass = false;
        m_startedInPass.clear();
    }
}

void QuestHandler::addListener(QuestListener* listener)
{
    CCAssert(listener != nullptr, "listener != NULL");
    m_listeners.push_back(listener);
    // Running quests get the listener here; later ones get it from m_listeners in startQuest.
    for (QuestTracker* tracker : m_running) {
        tracker->addListener(listener);
    }
}

void QuestHandler::removeListener(QuestListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) {
        m_listeners.erase(it);
    }
    for (QuestTracker* tracker : m_running) {
        tracker->removeListener(listener);
    }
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

QuestTracker* QuestHandler::findRunningQuest(std::string const& id) const
{
    for (QuestTracker* tracker : m_running) {
        if (tracker->getQuest()->id == id) {
            return tracker;
        }
    }
    return nullptr;
}

// ---- Tickets ----

void QuestHandler::openTicketOnce(QuestTracker* tracker, int type)
{
    if (!m_game || !tracker->getQuest()->ticket) {
        return;
    }
    TicketHandler& tickets = m_game->getTicketHandler();
    // Sender and data are both the tracker, as QuestTicket reports them, so each quest gets its
    // own ticket of a type but not a second one while the first is open.
    if (tickets.findTicket(type, tracker, tracker)) {
        return;
    }
    switch (type) {
    case TicketType_QuestNew:
        tickets.openTicket(new QuestNewTicket(tracker, tracker->getQuest() == m_restoringRunning));
        break;
    case TicketType_QuestFinished: tickets.openTicket(new QuestFinishedTicket(tracker)); break;
    case TicketType_QuestPositiveTimer: tickets.openTicket(new QuestPositiveTimerTicket(tracker)); break;
    case TicketType_QuestNegativeTimer: tickets.openTicket(new QuestNegativeTimerTicket(tracker)); break;
    default: break;
    }
}

void QuestHandler::closeTicket(QuestTracker* tracker, int type)
{
    if (m_game) {
        m_game->getTicketHandler().closeTicket(type, tracker, tracker);
    }
}

void QuestHandler::onQuestStateChanged(QuestTracker* tracker, QuestState state)
{
    switch (state) {
    case QuestState_Running:
        // A revertible quest can fall back from succeeded to running. Its finished ticket then
        // closes, and the announced mark keeps a second new-quest ticket from opening.
        closeTicket(tracker, TicketType_QuestFinished);
        if (!tracker->isAnnounced()) {
            tracker->markAnnounced();
            openTicketOnce(tracker, TicketType_QuestNew);
        }
        break;
    case QuestState_Succeeded:
        closeTicket(tracker, TicketType_QuestNew);
        closeTicket(tracker, TicketType_QuestPositiveTimer);
        closeTicket(tracker, TicketType_QuestNegativeTimer);
        // A quest that does not finish instantly stays in m_running as succeeded, without its
        // rewards, until finishQuest is called for it or it reverts.
        if (tracker->getQuest()->finishesInstantly()) {
            finishQuest(tracker);
        } else {
            openTicketOnce(tracker, TicketType_QuestFinished);
        }
        break;
    case QuestState_Failed:
        closeTicket(tracker, TicketType_QuestNew);
        closeTicket(tracker, TicketType_QuestPositiveTimer);
        closeTicket(tracker, TicketType_QuestNegativeTimer);
        if (m_game && tracker->getQuest()->ticket) {
            // Opened before finishQuest, while the tracker can still tell which quest it ran.
            m_game->getTicketHandler().openTicket(new QuestFailedTicket(tracker));
        }
        finishQuest(tracker);
        break;
    default: break;
    }
}

void QuestHandler::onPositiveTimerStarted(QuestTracker* tracker)
{
    openTicketOnce(tracker, TicketType_QuestPositiveTimer);
}

void QuestHandler::onPositiveTimerStopped(QuestTracker* tracker)
{
    closeTicket(tracker, TicketType_QuestPositiveTimer);
}

void QuestHandler::onNegativeTimerStarted(QuestTracker* tracker)
{
    openTicketOnce(tracker, TicketType_QuestNegativeTimer);
}

void QuestHandler::onNegativeTimerStopped(QuestTracker* tracker)
{
    closeTicket(tracker, TicketType_QuestNegativeTimer);
}

// ---- Saving and loading ----

DataChunk* QuestHandler::serialize() const
{
    DataChunk* container = new DataChunk(DataChunkType_Container, SaveGameData_QuestHandler, 1);
    DataChunk* state = new DataChunk(DataChunkType_Data, SaveGameData_QuestHandlerState, 1);
    // The count has 16 bits and loadFrom refuses a negative one, so the list may hold at most
    // 32767 ids.
    state->write(static_cast<int16_t>(m_finished.size()));
    for (std::string const& id : m_finished) {
        state->writeString(id);
    }
    container->add(state);
    for (QuestTracker* tracker : m_running) {
        container->add(tracker->serialize());
    }
    return container;
}

bool QuestHandler::loadFrom(DataChunk* chunk)
{
    if (!chunk || chunk->getId() != SaveGameData_QuestHandler || chunk->getType() != DataChunkType_Container) {
        cocos2d::CCLog("quests: the quest state is not a quest container");
        return false;
    }
    // The finished list first, all or nothing, before any quest starts.
    for (DataChunk* child : *chunk) {
        if (child->getId() != SaveGameData_QuestHandlerState || child->getType() != DataChunkType_Data) {
            continue;
        }
        // The ids go into a separate list that is swapped in only when complete, so a read error
        // leaves m_finished as it was. Repeated ids are kept once; a negative count skips the loop
        // and is refused after it.
        int16_t count = 0;
        child->read(&count);
        std::vector<std::string> finished;
        for (int16_t i = 0; i < count && !child->hasReadError(); ++i) {
            std::string id = child->readString();
            if (std::find(finished.begin(), finished.end(), id) == finished.end()) {
                finished.push_back(id);
            }
        }
        if (count < 0 || child->hasReadError()) {
            cocos2d::CCLog("quests: the list of finished quests is unreadable");
            return false;
        }
        m_finished.swap(finished);
    }
    for (DataChunk* child : *chunk) {
        if (child->getId() != SaveGameData_Quest || child->getType() != DataChunkType_Data || !m_db) {
            continue;
        }
        std::string id;
        bool pastWaiting = false;
        if (!peekQuestRecord(child, &id, &pastWaiting)) {
            cocos2d::CCLog("quests: a saved quest record has no quest id; skipped");
            continue;
        }
        Quest const* quest = m_db->findQuest(id);
        if (!quest) {
            cocos2d::CCLog("quests: the saved quest %s is not in the database; skipped", id.c_str());
            continue;
        }
        // A quest running when the game was saved is no news when it is read back: its
        // new-quest ticket opens quietly.
        m_restoringRunning = pastWaiting ? quest : nullptr;
        // The quest starts afresh and the record is then laid over it. It may enter the running
        // state in either call, so m_restoringRunning stays set for both. A null tracker means
        // that the start was refused or the quest ended at once, and the record is dropped.
        QuestTracker* tracker = startNewQuest(quest);
        if (tracker) {
            tracker->deserialize(child);
        }
        m_restoringRunning = nullptr;
    }
    carryOverSandboxQuests();
    return true;
}

// Comes last in loadFrom, when finished and running quests are known, so startQuest can refuse a
// successor that is already running, or finished and not repeatable. For example, a finished
// SANDBOX_QUEST_MONEY_02 starts SANDBOX_QUEST_MONEY_03.
void QuestHandler::carryOverSandboxQuests()
{
    if (!m_db) {
        return;
    }
    for (auto const& pair : kSandboxRenames) {
        Quest const* q1 = m_db->findQuest(pair[0]);
        Quest const* q2 = m_db->findQuest(pair[1]);
        if (!q1 && !q2) {
            continue;
        }
        // The database is our own data: one half of a pair without the other is a content error.
        if (!q1 || !q2) {
            cocos2d::CCLog("quests: the database holds only one of %s and %s", pair[0], pair[1]);
            continue;
        }
        if (isQuestFinished(q1->id)) {
            startNewQuest(q2);
        }
    }
}

void QuestHandler::clear()
{
    std::vector<QuestTracker*> running;
    // With m_running emptied first, finishQuest ignores these trackers if closing tickets or
    // releasing objectives calls back. No rewards are applied and no ids are noted as finished.
    running.swap(m_running);
    for (QuestTracker* tracker : running) {
        tracker->markFinished();
        if (m_game) {
            m_game->getTicketHandler().closeTicketsOf(tracker);
        }
        tracker->releaseObjectives();
        tracker->destroy();
    }
    // The database goes last, since the trackers read their quests through pointers into it.
    m_db.reset();
}

}  // namespace game
