#pragma once
// Tickets about units: one that found no way, and townsfolk living without a home.
#include <string>

#include "game/ticket.h"

namespace game {
class GameInstance;

namespace map {

class Unit;

// Sent by the unit; its go-to button scrolls to it.
class UnitNoPathTicket : public Ticket {
public:
    explicit UnitNoPathTicket(Unit* unit);
    ITicketSender* getSender() const override;
    void const* getData() const override { return nullptr; }
    MapObject* getGotoTarget() const override;
    std::string getText() const override;
    Unit* getUnit() const { return unit; }

private:
    Unit* unit;
};

// Sent by the game; at most one is open.
class UnitHomelessTicket : public Ticket {
public:
    explicit UnitHomelessTicket(GameInstance* game);
    ITicketSender* getSender() const override;
    void const* getData() const override { return nullptr; }
    MapObject* getGotoTarget() const override { return nullptr; }
    std::string getText() const override;

private:
    GameInstance* game;
};

}  // namespace map
}  // namespace game
