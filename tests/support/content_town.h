#pragma once
// A town of the game's own content on a generated map, for the content town benchmark and the
// tests that play it: forests on every eighth cell of a grid of 7 x 7 tiles around a
// headquarters, opened as a new scenario and built as the player builds (placeBuilding,
// finished buildings): houses whose townsfolk move in as they are placed, and the working
// buildings of the production chains, a market, a tavern and a warehouse, each taking a worker
// as it is placed; two townsfolk a building. Header only; the user links map_description and
// kelmora_content.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/search_budget.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/open_game.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "map_description.h"
#include "zkutil/rand.h"

namespace contenttown {

// A building stands in a cell of 7 x 7 tiles, one tile in from its corner (the largest
// class is 5 x 5; an entrance needs two walkable tiles before it); every eighth cell is forest.
const int kCell = 7;
const int kForestEvery = 8;
// Ten houses of four townsfolk and ten working buildings: two townsfolk a building.
const char* const kCycle[] = {
    "building_residence_00", "building_lumberjack",    "building_residence_00", "building_sawmill",
    "building_residence_00", "building_well",          "building_residence_00", "building_farm",
    "building_residence_00", "building_windmill",      "building_residence_00", "building_bakery",
    "building_residence_00", "building_hunters_cabin", "building_residence_00", "building_market",
    "building_residence_00", "building_tavern",        "building_residence_00", "building_warehouse",
};
const int kCycleLength = static_cast<int>(sizeof(kCycle) / sizeof(kCycle[0]));
// The seed of both generators of the rules (the game's and the map preparation's) at the
// start of every town.
const unsigned kSeed = 1;

// Cells per side for the town, its forests and the headquarters with room to spare.
inline int cellsPerSide(int buildings)
{
    // The play area is the diamond within the square.
    const double cells = 2.0 * (buildings * 1.15 * kForestEvery / (kForestEvery - 1) + 16);
    // The largest map the format holds.
    return std::min(512 / kCell, static_cast<int>(std::ceil(std::sqrt(cells))));
}

inline bool isForestCell(int cx, int cy)
{
    return (cx * 3 + cy) % kForestEvery == 0;
}

// The map's description for tools::makeScenarioMap.
inline std::string describe(int buildings)
{
    const int cells = cellsPerSide(buildings);
    const int side = cells * kCell;
    const int hq = cells / 2;
    std::string text =
        "size " + std::to_string(side) + " " + std::to_string(side) + "\nground g 0\nsetting season summer\n";
    text += "town Benchford\nstock coins 30000\nstock wood 2000\nstock planks 2000\nstock stone 2000\n";
    text += "building building_hq " + std::to_string(hq * kCell + 1) + " " + std::to_string(hq * kCell + 1) + "\n";
    text += "building building_hq_place " + std::to_string(hq * kCell + 1) + " " +
            std::to_string((hq + 1) * kCell + 1) + "\n";
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            if (isForestCell(cx, cy) && !(cx == hq && (cy == hq || cy == hq + 1))) {
                text += "forest " + std::to_string(cx * kCell + 1) + " " + std::to_string(cy * kCell + 1) + " " +
                        std::to_string(kCell - 2) + " " + std::to_string(kCell - 2) + " 80\n";
            }
        }
    }
    return text;
}

// Writes the map of a town of that many buildings into file; false with the reason.
inline bool makeMap(int buildings, std::string const& file, std::string* error)
{
    return tools::makeScenarioMap(describe(buildings), file, error, nullptr);
}

// The map file of a town of that many buildings in folder.
inline std::string mapName(int buildings)
{
    return "town" + std::to_string(buildings) + ".tmm";
}

// The cells that are no forest, nearest the headquarters first (Manhattan distance in cells,
// then row by row): the buildings go into the first ones.
inline std::vector<std::pair<int, int>> cellOrder(int buildings)
{
    const int cells = cellsPerSide(buildings);
    const int centre = cells / 2;
    std::vector<std::pair<int, int>> order;
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            if (!isForestCell(cx, cy)) {
                order.emplace_back(cx, cy);
            }
        }
    }
    std::stable_sort(order.begin(), order.end(), [centre](std::pair<int, int> const& a, std::pair<int, int> const& b) {
        return std::abs(a.first - centre) + std::abs(a.second - centre) <
               std::abs(b.first - centre) + std::abs(b.second - centre);
    });
    return order;
}

struct Town {
    std::unique_ptr<game::GameInstance> game;
    int buildings = 0;
    int townsfolk = 0;
};

// Seeds the generators with kSeed, makes the town's map in folder unless an earlier town made
// it, opens it as a new game and places the buildings, as the player does, in the cells
// nearest the headquarters first; refusals are printed when `refusals` is set. Every town of a
// size is the same, the first (which makes the map) as every later one. An empty game and the
// reason when the town cannot be built.
inline Town buildTown(std::string const& folder, int buildings, std::string* error, bool refusals = false)
{
    zkutil::globalRand.setSeed(kSeed);
    kelmora::Kelmora::instance().rand.setSeed(kSeed);
    Town town;
    const std::string file = folder + "/" + mapName(buildings);
    if (!std::ifstream(file).good() && !makeMap(buildings, file, error)) {
        return town;
    }
    std::vector<std::string> row(game::Scenario::kFieldCount, std::string());
    row[0] = mapName(buildings);
    game::Scenario scenario(row);
    std::string reason;
    game::DataChunk* data = game::DataChunk::fromFile(file, &reason);
    if (!data) {
        *error = "the map does not read: " + reason;
        return town;
    }
    scenario.setTileMapData(data);
    town.game = game::openGame(scenario, kelmora::makeContent());
    if (!town.game) {
        *error = "the town does not open";
        return town;
    }
    game::runOpeningSteps(*town.game);
    const std::vector<std::pair<int, int>> order = cellOrder(buildings);
    for (std::pair<int, int> const& cell : order) {
        if (town.buildings == buildings) {
            break;
        }
        game::PlacementOrder placement;
        placement.buildingClass = game::map::BuildingClass::findInstance(kCycle[town.buildings % kCycleLength]);
        placement.x = cell.first * kCell + 1;
        placement.y = cell.second * kCell + 1;
        placement.instant = true;
        const game::ActionResult placed = game::placeBuilding(*town.game, placement);
        if (placed.ok()) {
            ++town.buildings;
        } else if (refusals) {
            std::fprintf(stderr, "%s at %d %d: %s\n", kCycle[town.buildings % kCycleLength], placement.x, placement.y,
                         placed.reason.c_str());
        }
    }
    if (town.buildings != buildings) {
        *error = std::to_string(town.buildings) + " of " + std::to_string(buildings) + " buildings placed";
        town.game.reset();
        return town;
    }
    for (game::map::MapObject* object : town.game->getTileMap()->getObjects()) {
        game::map::Unit* unit = object->asUnit();
        town.townsfolk += unit && unit->getHome() ? 1 : 0;
    }
    return town;
}

// FNV-1a over what the town's frames decide: every object's place, the units' states, timers
// and cargo, the buildings' stocks, in the map's order, and the count of searches run. Equal
// before and after a change that only makes the frames cheaper.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(void const* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            value = (value ^ static_cast<unsigned char const*>(bytes)[i]) * 1099511628211ull;
        }
    }
    template <class T>
    void add(T v)
    {
        add(&v, sizeof v);
    }
};

inline uint64_t townDigest(game::GameInstance const& g)
{
    Digest digest;
    for (game::map::MapObject* object : g.getTileMap()->getObjects()) {
        digest.add(object->getX());
        digest.add(object->getY());
        if (game::map::Unit* unit = object->asUnit()) {
            digest.add(static_cast<int>(unit->getState()));
            digest.add(unit->getTimer());
            game::eco::ResourceAmount const& cargo = unit->getCargo();
            digest.add(cargo.resource ? static_cast<int>(cargo.resource->getId()) : -1);
            digest.add(cargo.amount);
        } else if (game::map::Building* building = object->asBuilding()) {
            for (game::map::ResourceSlot const* slot : building->getResourceSlots()) {
                digest.add(slot->getStock()->getAmount());
            }
        }
    }
    digest.add(static_cast<long>(g.getTileMap()->getSearchBudget().totalSearches()));
    return digest.value;
}

}  // namespace contenttown
