/*
 * Supplies the behaviour that families of buildings share when they are put down and taken away. A
 * working building starts as a construction site; once placed it clears its footprint of animals
 * and unlocks a key, and its removal turns half of the construction costs into ruins on the same
 * tiles. The decorations clear the animals after the base handling and unlock nothing here. The
 * wish helpers are free functions that a concrete class calls from its own placement or new-game
 * hooks.
 */
#include "kelmora/buildings/abstractbuildingclass.h"

#include <vector>

#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/ruin.h"
#include "kelmora/catalogue.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::BuildingClass;
using game::map::MapObject;
using game::map::TileMap;
using game::map::Unit;

void driveOffAnimals(Building* b, TileMap* map)
{
    const int bx = static_cast<int>(b->getX() + 0.5f);
    const int by = static_cast<int>(b->getY() + 0.5f);
    std::vector<Unit*> animals;
    for (int tx = bx; tx <= bx + b->getWidth() - 1; ++tx) {
        for (int ty = by; ty <= by + b->getHeight() - 1; ++ty) {
            for (MapObject* object : map->getObjects()) {
                Unit* unit = object->asUnit();
                if (!unit || !unit->getUnitController() || unit->getUnitController()->getTypeId() != "animal") {
                    continue;
                }
                if (static_cast<int>(unit->getX() + 0.5f) == tx && static_cast<int>(unit->getY() + 0.5f) == ty) {
                    animals.push_back(unit);
                }
            }
        }
    }
    // Removal waits until the scan is over, because taking a unit off the map may change the
    // object list the loops above walk through.
    for (Unit* unit : animals) {
        map->remove(unit);
        map->enqueueForDeletion(unit);
    }
}

// A building that is not on a map falls back to the current game; without a game nothing is
// sampled.
void satisfyForNewGame(Building* b, std::string const& wish)
{
    game::GameInstance* game = b->getMap() ? b->getMap()->getGame() : game::GameInstance::getCurrent();
    if (!game) {
        return;
    }
    for (int i = 0; i < 10; ++i) {
        game->getEconomy().satisfy(nullptr, wish, 1.0f);
    }
}

void satisfyOnPlacement(Building* b, TileMap* map, std::string const& wish)
{
    if (map->getGame()) {
        map->getGame()->getEconomy().satisfyAtBuilding(nullptr, b, wish, 1.0f);
    }
}

namespace {

const int kSideDirections[] = {game::map::northwest, game::map::southwest, game::map::northeast, game::map::southeast};

// Every decoration is placed finished, several at a time, without a finishing effect, goes
// with the deconstruction mode and is cheap to complete for prestige.
const int kDecorationFlags = game::map::Building_NoFinishEffect | game::map::Building_PlacedFinished |
                             game::map::Building_Deconstructable | game::map::Building_PlacedInRows |
                             game::map::Building_CheapPrestige;

}  // namespace

AbstractBuildingClass::AbstractBuildingClass(std::string const& key, int width_, int height_, int flags_)
    : BuildingClass(key, width_, height_,
                    flags_ | game::map::Building_HasContextMenu | game::map::Building_Demolishable)
{
    setAnalyticsName(key);
    setIconFrameName("res_townie.png");
    setPlacementHintTextKey("T_GAME_CONSTRUCT_ON_DIRT");
    for (int d : kSideDirections) {
        requiresBorder(static_cast<game::map::Direction>(d), true);
    }
    // The empty list drops whatever levels were set before, so the three added next are the only
    // ones.
    setDecayLevels(std::vector<float>());
    addDecayLevel(0.0f);
    addDecayLevel(0.25f);
    addDecayLevel(0.6f);
    addUnlockKey(key + "_constructed");
    game::map::VisitorSlotClass* carpenter = new game::map::VisitorSlotClass("carpenter");
    // The slot starts at the corner with the highest coordinates, (2, 2) for a 3 x 3 building; a
    // class may move it, as the church does.
    carpenter->addPosition(game::map::Coordinate(width_ - 1, height_ - 1));
    addVisitorSlot(carpenter);
}

Building* AbstractBuildingClass::createInstanceForConstruction(std::string const& objectTypeId) const
{
    return buildings::constructionSite.createConstructionSite(this, objectTypeId);
}

void AbstractBuildingClass::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(b, map, x, y);
    driveOffAnimals(b, map);
    if (map->getGame()) {
        // This is the string the constructor registers with addUnlockKey, and the form other
        // classes name in addRequiredKey, such as "building_sawmill_constructed" for the church.
        // The spelling has to stay the same in all these places.
        map->getGame()->unlockKey(b->getClass()->getTypeId() + "_constructed");
    }
}

void AbstractBuildingClass::onBuildingRemoved(Building* b, TileMap* map, int x, int y) const
{
    if (map->getGame()) {
        map->getGame()->notifyBuildingsChanged();
    }
    leaveRuin(b, map);
}

// Works in two passes: first one unit of each leftover goes into a ruin of its own, then the
// remaining units are handed out one at a time. A cost of 130 coins leaves 65, while a cost of 1
// leaves nothing because its half is cut to 0.
void AbstractBuildingClass::leaveRuin(Building* b, TileMap* map) const
{
    Ruin const& ruinClass = buildings::ruins;
    std::vector<game::eco::ResourceAmount> leftovers;
    for (game::eco::ResourceAmount const& cost : getConstructionCosts()) {
        const int n = static_cast<int>(cost.amount * 0.5f);
        if (n > 0) {
            leftovers.push_back(game::eco::ResourceAmount(cost.resource, static_cast<float>(n)));
        }
    }
    const int w = b->getWidth();
    const int h = b->getHeight();
    // Limits only the extra ruins of the second pass: a 3 x 3 footprint gives 4, and the first
    // pass does not look at it.
    const size_t budget = static_cast<size_t>((w * h) / 2);
    std::vector<Building*> ruins;

    // One ruin per leftover, from the last to the first.
    for (size_t i = leftovers.size(); i > 0; --i) {
        // Going backwards keeps the indexes still to come valid when an entry is erased.
        const size_t index = i - 1;
        game::eco::ResourceAmount& left = leftovers[index];
        Building* ruin = ruinClass.createInstance(std::string());
        game::map::ResourceSlot* slot = ruin->getResourceSlot(left.resource, game::map::ResourceSlot_Output);
        if (!slot) {
            delete ruin;
            leftovers.erase(leftovers.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        slot->getStock()->add(1.0f);
        left.amount -= 1.0f;
        if (left.amount < 1.0f) {
            leftovers.erase(leftovers.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ruins.push_back(ruin);
    }

    // The rest spread over the ruins, sometimes over new ones while the budget allows.
    while (!leftovers.empty()) {
        // Every round takes one unit off an entry or clears it, and entries below 1 are erased, so
        // the loop ends.
        const size_t index = static_cast<size_t>(zkutil::globalRand.nextInt(static_cast<int>(leftovers.size())));
        game::eco::ResourceAmount& left = leftovers[index];
        game::map::ResourceSlot* slot = nullptr;
        if (ruins.size() < budget && zkutil::globalRand.nextFloat() > 0.5f) {
            Building* ruin = ruinClass.createInstance(std::string());
            slot = ruin->getResourceSlot(left.resource, game::map::ResourceSlot_Output);
            if (slot) {
                ruins.push_back(ruin);
            } else {
                delete ruin;
            }
        }
        if (!slot) {
            // Without a new ruin the unit goes to the first one that already holds this resource,
            // so goods are not mixed in one ruin.
            for (Building* ruin : ruins) {
                game::map::ResourceSlot* s = ruin->getResourceSlot(left.resource, game::map::ResourceSlot_Output);
                if (s && s->getStock()->getAmount() > 0.0f) {
                    slot = s;
                    break;
                }
            }
        }
        if (slot) {
            slot->getStock()->add(1.0f);
            left.amount -= 1.0f;
        } else {
            // No ruin holds the resource: the rest of it is lost.
            left.amount = 0.0f;
        }
        if (left.amount < 1.0f) {
            leftovers.erase(leftovers.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }

    placeRuins(ruins, map, static_cast<int>(b->getX() + 0.5f), static_cast<int>(b->getY() + 0.5f), w, h);
}

DecoBuildingClass::DecoBuildingClass(std::string const& key, int width_, int height_, int flags_)
    : BuildingClass(key, width_, height_, flags_ | kDecorationFlags)
{
    setPassableEdges(255, 255, 255, 255);
    setIconFrameName("");
}

void DecoBuildingClass::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(b, map, x, y);
    driveOffAnimals(b, map);
}

DecoFameBuildingClass::DecoFameBuildingClass(std::string const& key, int width_, int height_, int flags_)
    : BuildingClass(key, width_, height_, flags_ | kDecorationFlags)
{
    setPassableEdges(255, 255, 255, 255);
    // All classes of this family share one analytics name instead of using their own keys.
    setAnalyticsName("decoration");
    setIconFrameName("");
}

void DecoFameBuildingClass::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(b, map, x, y);
    driveOffAnimals(b, map);
}

}  // namespace kelmora
