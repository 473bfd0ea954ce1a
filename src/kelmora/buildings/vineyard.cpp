#include "kelmora/buildings/vineyard.h"

#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/classsetup.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::BuildingState;
using game::map::Coordinate;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::map::TileMap;
using game::map::UnitClass;
using game::map::VisitorSlotClass;
using namespace setup;

namespace {

namespace r = resources;

const int kWindowSide = 3;
const int kWindowsPerSearch = 6;

bool isSelfGrowing(ResourceSlot const* slot) { return slot->getClass()->hasType(game::map::ResourceSlot_SelfGrowing); }

}  // namespace

Vinefield::Vinefield(int width_, int height_)
    : BuildingClass("vinefield_" + std::to_string(width_) + "x" + std::to_string(height_), width_, height_,
                    game::map::Building_CheapPrestige | game::map::Building_PlacedInRows |
                        game::map::Building_PlacedFinished)
{
    setFlags(getFlags() | game::map::Building_Deconstructable | game::map::Building_SelectsConnected |
             game::map::Building_Walkable);
    setTexts(this, "VINEYARD");
    addCosts(this, {{&r::coins, 5}});
    addRequiredKey("building_vineyard_constructed");
    setPlacementHintTextKey("T_GAME_CONSTRUCT_VINEFIELD");
    VisitorSlotClass* grapes = newVisitorSlot(this, "grapes", {Coordinate(0, 0)}, {});
    ResourceSlotClass slot(5.0f, 10.0f, &r::grapes,
                           game::map::ResourceSlot_SelfGrowing | game::map::ResourceSlot_Regrows |
                               game::map::ResourceSlot_GrowsAsGroup);
    slot.setGrowthRate(6.0f);
    slot.setPickUpVisitorSlot(grapes);
    addResourceSlot(slot);
    setEdges(this, 255, 255, 255, 0);
    setIconFrameName("res_grapes.png");
}

Building* Vinefield::createInstance() const
{
    const int variant = zkutil::globalRand.nextInt(0, 0);
    return new Building(getTypeId() + "_" + std::to_string(variant), this);
}

void Vinefield::onBuildingPlaced(Building* building, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(building, map, x, y);
    for (ResourceSlot* slot : building->getResourceSlots()) {
        if (isSelfGrowing(slot)) {
            slot->getStock()->setAmount(0.0f);
        }
    }
}

void Vinefield::initializeForNewGame(Building* building) const
{
    BuildingClass::initializeForNewGame(building);
    for (ResourceSlot* slot : building->getResourceSlots()) {
        if (isSelfGrowing(slot)) {
            slot->getStock()->setAmount(slot->getStock()->getStockyard()->getCapacity());
        }
    }
}

void Vinefield::update(Building* building, float dt) const
{
    BuildingClass::update(building, dt);
    TileMap* map = building->getMap();
    game::GameInstance* game = map ? map->getGame() : nullptr;
    if (!game) {
        return;
    }
    if (game->getTheme() == &themes::summer) {
        if (building->getState() == game::map::BuildingState_Harvested) {
            building->setState(game::map::BuildingState_Growing);
        }
        return;
    }
    if (game->getTheme() != &themes::winter || building->getState() == game::map::BuildingState_Harvested) {
        return;
    }
    for (ResourceSlot* slot : building->getResourceSlots()) {
        if (slot->getStock()->getOutgoingAmount() > 0.0f) {
            // A harvester is on its way.
            return;
        }
    }
    if (dt > 10.0f * zkutil::globalRand.nextFloat()) {
        // Withered first, so that the emptied slots do not send the field back to growing.
        building->setState(game::map::BuildingState_Harvested);
        for (ResourceSlot* slot : building->getResourceSlots()) {
            slot->getStock()->setAmount(0.0f);
        }
    }
}

Vineyard::Vineyard(int width_, int height_) : AbstractBuildingClass("building_vineyard", width_, height_, 0)
{
    setTexts(this, "JUICER");
    addCosts(this, {{&r::planks, 10}, {&r::stone, 12}, {&r::tools, 8}, {&r::coins, 400}});
    addRequiredKey("building_tavern_constructed");
    addSlot(this, r::juice, 30, kOutput);
    addSlot(this, r::grapes, 30, kInput | kOutput);
    setEdges(this, 0, 4, 254, 0);
    setDecayRate(0.0002f);
    setRepairCost(&r::coins, 200);
    UnitClass* winemaker = addJob(this, new WinemakerUnit("juicer", {&r::grapes, 3}, {&r::juice, 4}));
    newVisitorSlot(this, "stove", {Coordinate(3, 3)}, {winemaker});
    setVisitorSlotSelection(1);
}

void Vineyard::onBuildingPlaced(Building* building, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onBuildingPlaced(building, map, x, y);
    const int ew = 2 * (building->getWidth() / 2);
    const int eh = 2 * (building->getHeight() / 2);
    // Along the far y side, the far x side, the near x side, the near y side.
    struct Search {
        Coordinate first;
        Coordinate step;
        int dirX;
        int dirY;
    };
    const Search searches[] = {
        {Coordinate(x + ew + 1, y + eh + 1), Coordinate(-1, 0), 1, 1},
        {Coordinate(x + ew + 1, y + eh), Coordinate(0, -1), 1, -1},
        {Coordinate(x - 1, y + eh), Coordinate(0, -1), -1, -1},
        {Coordinate(x + ew, y - 1), Coordinate(-1, 0), 1, -1},
    };
    PlantingSearch search;
    for (Search const& s : searches) {
        if (!map->isWithinMap(s.first.x, s.first.y)) {
            continue;
        }
        if (findPlantingWindow(map, s.first, s.step, s.dirX, s.dirY, &search)) {
            plantVinefields(map, search.best, search.dirX, search.dirY);
            return;
        }
    }
    if (search.bestScore >= 1) {
        plantVinefields(map, search.best, 1, -1);
    }
}

bool Vineyard::findPlantingWindow(TileMap const* map, Coordinate first, Coordinate step, int dirX, int dirY,
                                  PlantingSearch* search)
{
    for (int i = 0; i < kWindowsPerSearch; ++i) {
        const Coordinate origin(first.x + i * step.x, first.y + i * step.y);
        int score = 0;
        for (int k = 0; k < kWindowSide; ++k) {
            for (int l = 0; l < kWindowSide; ++l) {
                const int tx = origin.x + dirX * l;
                const int ty = origin.y + dirY * k;
                score += map->isWithinMap(tx, ty) && map->getTile(tx, ty)->isBuildable() ? 1 : 0;
            }
        }
        if (score > search->bestScore) {
            search->bestScore = score;
            search->best = origin;
        }
        if (score == kWindowSide * kWindowSide) {
            search->full = true;
            search->dirX = dirX;
            search->dirY = dirY;
            return true;
        }
    }
    return false;
}

int Vineyard::plantVinefields(TileMap* map, Coordinate origin, int dirX, int dirY)
{
    Vinefield const& fieldClass = buildings::vinefield;
    int planted = 0;
    for (int k = 0; k < kWindowSide; ++k) {
        for (int l = 0; l < kWindowSide; ++l) {
            const int tx = origin.x + dirX * l;
            const int ty = origin.y + dirY * k;
            if (!map->isWithinMap(tx, ty) || !map->getTile(tx, ty)->isBuildable()) {
                continue;
            }
            Building* field = fieldClass.createInstance(std::string());
            if (!map->add(tx, ty, field)) {
                // The field class refused the tile: nothing stands there, nothing is kept.
                delete field;
                continue;
            }
            fieldClass.initializeForNewGame(field);
            ++planted;
        }
    }
    return planted;
}

}  // namespace kelmora
