#pragma once
// Small helpers the townsfolk's tasks share.
#include <cmath>

#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/object_serialization.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unittask.h"
#include "game/savegames/datachunk.h"
#include "game/ticket.h"
#include "game/tickethandler.h"

namespace kelmora {
namespace tasks {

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

// Reads a task record's weight into the task; a weight that is no number fails the load.
inline bool readWeight(game::map::UnitTask* task, game::DataChunk* chunk)
{
    float weight = 0.0f;
    if (!chunk->read(&weight) || !std::isfinite(weight)) {
        game::map::failMapLoad("the weight of the \"%s\" task record is not a number", task->getTypeId().c_str());
        return false;
    }
    task->setWeight(weight);
    return true;
}

}  // namespace tasks
}  // namespace kelmora
