/*
 * Quest tickets take their texts from the string table and their countdowns from the live tracker
 * they point to, so they must be closed before it is deleted. The failed ticket copies the quest
 * pointer instead and can outlast the tracker.
 */
#include "game/quests/quest_tickets.h"

#include "game/quests/quest_tracker.h"
#include "zklang/string_table.h"

namespace game {

ITicketSender* QuestTicket::getSender() const
{
    return m_tracker;
}

const void* QuestTicket::getData() const
{
    return m_tracker;
}

std::string QuestNewTicket::getText() const
{
    return zkutil::localize("T_GAME_QUEST_NEW");
}

std::string QuestFinishedTicket::getText() const
{
    return zkutil::localize("T_GAME_QUEST_SUCCESS");
}

QuestFailedTicket::QuestFailedTicket(QuestTracker* tracker)
    : Ticket(TicketType_QuestFailed), m_quest(tracker ? tracker->getQuest() : nullptr)
{
}

std::string QuestFailedTicket::getText() const
{
    return zkutil::localize("T_GAME_HINT_QUESTFAILED");
}

std::string QuestTimerTicket::getText() const
{
    return zkutil::localize(getTracker()->getQuest()->title);
}

bool QuestTimerTicket::hasTimer() const
{
    return getTracker()->getQuest()->hasVisibleTimer(positive() ? QuestState_Succeeded : QuestState_Failed);
}

float QuestTimerTicket::countdownLength() const
{
    Quest const* quest = getTracker()->getQuest();
    float const timeout = positive() ? quest->objectivesTimeout : quest->failTimeout;
    // With the minimum of 10 s, a running quest with a timeout of 30 gives 30 and one with 5 gives
    // 0, which makes getTimeLeft answer 0 too.
    if (getTracker()->getState() != QuestState_Running || timeout < kQuestVisibleTimerMin) {
        return 0.0f;
    }
    return timeout;
}

float QuestTimerTicket::getTimerLength() const
{
    return countdownLength();
}

int QuestTimerTicket::getTimeLeft() const
{
    if (countdownLength() <= 0.0f) {
        return 0;
    }
    float const left = positive() ? getTracker()->getPositiveTimeLeft() : getTracker()->getNegativeTimeLeft();
    // Rounds down to whole seconds, so 12.7 gives 12. The cap keeps the value within the range of
    // int, outside which the conversion is undefined.
    return left > 0.0f ? static_cast<int>(left < 1e9f ? left : 1e9f) : 0;
}

}  // namespace game
