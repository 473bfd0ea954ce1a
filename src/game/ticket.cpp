/*
 * Gives a notification ticket its default answers, those of a listed alert with no timer, text or
 * map target, which subclasses override. The button's image and action both ask the virtual
 * getGotoTarget(), so overriding that one method switches on both together.
 */
#include "game/ticket.h"

namespace game {

Ticket::Ticket(int type) : m_type(type)
{
}

Ticket::~Ticket()
{
}

bool Ticket::isWarning() const
{
    // Relies on the enum's order: type 4 gives false and type 5 true, so a quest type numbered
    // above 4 would count as a warning.
    return m_type > TicketType_QuestNegativeTimer;
}

map::MapObject* Ticket::getGotoTarget() const
{
    return nullptr;
}

int Ticket::getTimerType() const
{
    return 0;
}

int Ticket::getPriority() const
{
    return 10;
}

bool Ticket::showsNotification() const
{
    return true;
}

bool Ticket::isSticky() const
{
    return false;
}

bool Ticket::isListed() const
{
    return true;
}

bool Ticket::closesOnDismiss() const
{
    return false;
}

bool Ticket::hasTimer() const
{
    return false;
}

float Ticket::getTimerLength() const
{
    return 0.0f;
}

int Ticket::getTimeLeft() const
{
    return 0;
}

std::string Ticket::getSound() const
{
    return "sfx_messages_alert_negative";
}

std::string Ticket::getIcon() const
{
    return "notification_alert.png";
}

std::string Ticket::getText() const
{
    return "";
}

std::string Ticket::getTitle() const
{
    return "";
}

std::string Ticket::getButtonImage() const
{
    return getGotoTarget() ? "but_goto.png" : "";
}

TicketAction Ticket::getButtonAction() const
{
    TicketAction action;
    // Without a target the action keeps its initial kind, None.
    if (map::MapObject* target = getGotoTarget()) {
        action.kind = TicketAction::GoTo;
        action.target = target;
    }
    return action;
}

}  // namespace game
