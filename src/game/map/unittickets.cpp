/*
 * Gives two kinds of ticket their sender, go-to target and text. Each keeps a plain pointer that
 * it does not own, and looks its text up anew at every call.
 */
#include "game/map/unittickets.h"

#include "game/gameinstance.h"
#include "game/map/unit.h"
#include "zklang/string_table.h"

namespace game {
namespace map {

UnitNoPathTicket::UnitNoPathTicket(Unit* unit_) : Ticket(TicketType_UnitNoPath), unit(unit_)
{
}

ITicketSender* UnitNoPathTicket::getSender() const
{
    // Goes by way of MapObject, the same object that getGotoTarget answers.
    return unit ? static_cast<MapObject*>(unit) : nullptr;
}

MapObject* UnitNoPathTicket::getGotoTarget() const
{
    return unit;
}

std::string UnitNoPathTicket::getText() const
{
    return zkutil::localize("T_GAME_TICKET_UNITNOPATH");
}

UnitHomelessTicket::UnitHomelessTicket(GameInstance* game_) : Ticket(TicketType_UnitHomeless), game(game_)
{
}

ITicketSender* UnitHomelessTicket::getSender() const
{
    return game;
}

std::string UnitHomelessTicket::getText() const
{
    return zkutil::localize("T_GAME_TICKET_HOMELESS");
}

}  // namespace map
}  // namespace game
