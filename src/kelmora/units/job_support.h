#pragma once
// Small helpers the job tasks share.
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/ticket.h"
#include "game/tickethandler.h"

namespace kelmora {
namespace jobs {

// The game the unit's map belongs to, or null.
inline game::GameInstance* gameOf(game::map::Unit const* unit)
{
    game::map::TileMap* map = unit ? unit->getMap() : nullptr;
    return map ? map->getGame() : nullptr;
}

// States 8, 9 and 10.
inline bool isWorking(game::map::Unit const* unit)
{
    const game::map::UnitState s = unit->getState();
    return s == game::map::Unit_Working || s == game::map::Unit_WorkingVariant ||
           s == game::map::Unit_WorkingInBuilding;
}

// The building on the unit's tile, or null.
inline game::map::Building* buildingUnder(game::map::Unit const* unit)
{
    game::map::TileMap* map = unit->getMap();
    if (!map || !map->isWithinMap(unit->getTileX(), unit->getTileY())) {
        return nullptr;
    }
    return map->getTile(unit->getTileX(), unit->getTileY())->building;
}

// The open missing-resource ticket of the building for the resource, or null.
inline game::Ticket* findMissingResourceTicket(game::GameInstance* game, game::map::Building* building,
                                               game::eco::Resource const* resource)
{
    if (!game || !building) {
        return nullptr;
    }
    return game->getTicketHandler().findTicket(game::TicketType_BuildingRequiresResource,
                                               static_cast<game::map::MapObject*>(building), resource);
}

}  // namespace jobs
}  // namespace kelmora
