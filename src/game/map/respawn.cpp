/*
 * Tops up groups of units around their home buildings. Each tick lowers a group's countdown; once
 * the group is due, one pass over the map's objects finds its homes and counts its members, at
 * most one unit is spawned on a free tile beside a home, and the new count sets the next wait. The
 * handler keeps and deletes the groups, while updateGroup uses no handler state and works on
 * whatever group and map it is given.
 */
#include "game/map/respawn.h"

#include <algorithm>
#include <cmath>

#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/coordinate.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

namespace {

template <class T>
bool contains(std::vector<T> const& list, T const& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Free walkable tiles in front of the building's x and y sides, corners included.
void collectCandidates(TileMap const* map, Building const* building, std::vector<Coordinate>* out)
{
    const int bx = building->getTileX();
    const int by = building->getTileY();
    for (int i = -1; i <= building->getWidth(); ++i) {
        for (int j = -1; j <= building->getHeight(); ++j) {
            // Keeps only the row and column at offset -1. A 2 by 2 building at (5, 5) yields (4,
            // 4) to (4, 7) and (5, 4) to (7, 4), seven tiles.
            if (i != -1 && j != -1) {
                continue;
            }
            const int x = bx + i;
            const int y = by + j;
            // Must precede getTile, whose result is used without a null test.
            if (!map->isAccessible(x, y)) {
                continue;
            }
            Tile const* tile = map->getTile(x, y);
            if (tile->isWalkable() && !tile->building) {
                out->push_back(Coordinate(x, y));
            }
        }
    }
}

}  // namespace

bool RespawnGroup::isMember(Unit const* unit) const
{
    UnitController const* controller = unit->getUnitController();
    if (controller && contains(controllerIds, controller->getTypeId())) {
        return true;
    }
    return contains(skins, unit->getSkin());
}

RespawnHandler::RespawnHandler(GameInstance* game_) : game(game_)
{
}

RespawnHandler::~RespawnHandler()
{
    for (RespawnGroup* group : groups) {
        delete group;
    }
}

void RespawnHandler::add(RespawnGroup* group)
{
    groups.push_back(group);
}

void RespawnHandler::update(float dt)
{
    TileMap* map = game ? game->getTileMap() : nullptr;
    for (RespawnGroup* group : groups) {
        updateGroup(group, map, dt);
    }
}

void RespawnHandler::updateGroup(RespawnGroup* group, TileMap* map, float dt)
{
    group->countdown -= dt;
    if (group->countdown > 0.0f) {
        return;
    }
    std::vector<Building const*> homes;
    int units = 0;
    if (map) {
        for (MapObject* object : map->getObjects()) {
            if (Building const* building = object->asBuilding()) {
                if (contains(group->buildingClasses, building->getClass())) {
                    homes.push_back(building);
                }
            } else if (Unit const* unit = object->asUnit()) {
                if (group->isMember(unit)) {
                    ++units;
                }
            }
        }
    }
    // The cast cuts off the fraction: 3 homes allow 1 member, 4 allow 2, 9 allow 3.
    const int limit = static_cast<int>(std::sqrt(static_cast<float>(homes.size())));
    // True only with a limit of at least 1, so homes were found and map is not null here.
    if (units < limit) {
        std::vector<Coordinate> candidates;
        for (Building const* home : homes) {
            // A tile beside two homes is listed twice.
            collectCandidates(map, home, &candidates);
        }
        if (!candidates.empty() && group->spawn) {
            if (Unit* unit = group->spawn()) {
                const Coordinate c = zkutil::globalRand.oneOf(candidates);
                unit->setPosition(c.x, c.y);
                map->add(unit);
                ++units;
            }
        }
    }
    if (limit > 0) {
        const float span = group->maxInterval - group->minInterval;
        // Counts the unit just spawned. With intervals 10 and 50 and a limit of 4, one member
        // gives 10 + 1 * 40 / 4 = 20 seconds, four give 50.
        group->countdown = group->minInterval + static_cast<float>(units) * span / static_cast<float>(limit);
    } else {
        // No home buildings: nothing can come back; look again after the longest pause.
        group->countdown = group->maxInterval;
    }
}

RespawnHandler* RespawnHandler::forGame(GameInstance* game)
{
    return game ? &game->getRespawnHandler() : nullptr;
}

}  // namespace map
}  // namespace game
