#pragma once
// Notification tickets of quests (types 0 to 4). None is listed in the task list and none
// names a map object.
#include <string>

#include "game/ticket.h"

namespace game {

class Quest;
class QuestTracker;

class QuestTicket : public Ticket {
public:
    QuestTicket(int type, QuestTracker* tracker) : Ticket(type), m_tracker(tracker) {}
    ITicketSender* getSender() const override;
    const void* getData() const override;
    bool isListed() const override { return false; }
    std::string getIcon() const override { return "notification_quest.png"; }
    QuestTracker* getTracker() const { return m_tracker; }

private:
    QuestTracker* m_tracker;
};

class QuestNewTicket : public QuestTicket {
public:
    // A quiet ticket stands for a quest announced before (in the game a savegame was made of):
    // it is open as the quest's new-quest ticket, but shows no notification again.
    explicit QuestNewTicket(QuestTracker* tracker, bool announced = false)
        : QuestTicket(TicketType_QuestNew, tracker), quiet(announced)
    {
    }
    bool showsNotification() const override { return !quiet; }
    std::string getSound() const override { return "sfx_messages_alert_general"; }
    std::string getText() const override;
    std::string getTitle() const override { return getText(); }

private:
    bool quiet;
};

class QuestFinishedTicket : public QuestTicket {
public:
    explicit QuestFinishedTicket(QuestTracker* tracker) : QuestTicket(TicketType_QuestFinished, tracker) {}
    std::string getIcon() const override { return "notification_quest_solved.png"; }
    std::string getSound() const override { return "sfx_messages_alert_positive"; }
    std::string getText() const override;
    std::string getTitle() const override { return getText(); }
};

// Keeps the quest only: the tracker is deleted right after the failure.
class QuestFailedTicket : public Ticket {
public:
    explicit QuestFailedTicket(QuestTracker* tracker);
    ITicketSender* getSender() const override { return nullptr; }
    const void* getData() const override { return nullptr; }
    bool isListed() const override { return false; }
    bool closesOnDismiss() const override { return true; }
    std::string getIcon() const override { return "notification_quest.png"; }
    std::string getSound() const override { return "sfx_messages_quest_failed"; }
    std::string getText() const override;
    std::string getTitle() const override { return getText(); }
    Quest const* getQuest() const { return m_quest; }

private:
    Quest const* m_quest;
};

// A quest timer: the objectives timer (positive) or the fail timer (negative). Only timers
// above 10 s stay shown with a countdown.
class QuestTimerTicket : public QuestTicket {
public:
    QuestTimerTicket(int type, QuestTracker* tracker) : QuestTicket(type, tracker) {}
    std::string getSound() const override { return ""; }
    std::string getText() const override;
    std::string getTitle() const override { return getText(); }
    bool hasTimer() const override;
    bool isSticky() const override { return hasTimer(); }
    float getTimerLength() const override;
    int getTimeLeft() const override;

private:
    bool positive() const { return getType() == TicketType_QuestPositiveTimer; }
    // The timeout when the quest runs and the timeout is at least 10 s, else 0.
    float countdownLength() const;
};

class QuestPositiveTimerTicket : public QuestTimerTicket {
public:
    explicit QuestPositiveTimerTicket(QuestTracker* tracker) : QuestTimerTicket(TicketType_QuestPositiveTimer, tracker)
    {
    }
    int getTimerType() const override { return 1; }
};

class QuestNegativeTimerTicket : public QuestTimerTicket {
public:
    explicit QuestNegativeTimerTicket(QuestTracker* tracker) : QuestTimerTicket(TicketType_QuestNegativeTimer, tracker)
    {
    }
    int getTimerType() const override { return 2; }
};

}  // namespace game
