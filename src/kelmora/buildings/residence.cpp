/*
 * Houses the townspeople and collects their taxes. ResidenceBase declares the supplies, two coins
 * slots and the women's unit class, and Residence adds costs, looks and tax figures. Both ways a
 * house comes into being lead to spawnTowniesFor, which fills it with homeless units first and
 * creates the rest. From then on update lets tax build up in the input slot and, each time the
 * building's countdown runs out, moves it to the slot of taxes that are ready.
 */
#include "kelmora/buildings/residence.h"

#include "game/map/idrawable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/map/visitorslot.h"
#include "kelmora/analytics.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/townie_controller.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::eco::ResourceAmount;
using game::map::Building;
using game::map::Coordinate;
using game::map::MapObject;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::map::TileMap;
using game::map::Unit;
using game::map::UnitClass;

namespace {

namespace r = resources;

// Used as the capacity of the two tax slots, so that accruing tax never meets a limit.
const float kUnlimited = std::numeric_limits<float>::infinity();
const int kHomeSupply = game::map::ResourceSlot_Input | game::map::ResourceSlot_Consumable;

// The first coins slot of the building with a type bit of the mask.
ResourceSlot* findCoinsSlot(Building* b, int typeMask)
{
    for (ResourceSlot* slot : b->getResourceSlots()) {
        // A house has several coins slots, so the resource alone does not identify one; the type
        // bit tells them apart.
        if (slot->getClass()->matches(&r::coins, typeMask)) {
            return slot;
        }
    }
    return nullptr;
}

// The units on the map without a home whose controller has the key, in list order.
std::vector<Unit*> homelessWith(TileMap* map, std::string const& key)
{
    std::vector<Unit*> found;
    for (MapObject* object : map->getObjects()) {
        Unit* unit = object->asUnit();
        // Objects that are not units give null from asUnit and are skipped. The controller is
        // tested before its key is read.
        if (unit && !unit->getHome() && unit->getUnitController() && unit->getUnitController()->getTypeId() == key) {
            found.push_back(unit);
        }
    }
    return found;
}

// Takes the unit off the list only; it stays on the map. This keeps one homeless unit from being
// given two places in the house.
Unit* takeFirst(std::vector<Unit*>& units)
{
    if (units.empty()) {
        return nullptr;
    }
    Unit* unit = units.front();
    units.erase(units.begin());
    return unit;
}

// Entrance tiles once each: the corner both open sides share is listed twice.
std::vector<Coordinate> distinctEntranceTiles(Building const* b)
{
    std::vector<Coordinate> tiles;
    for (Coordinate const& c : b->getEntranceTiles()) {
        if (std::find(tiles.begin(), tiles.end(), c) == tiles.end()) {
            tiles.push_back(c);
        }
    }
    return tiles;
}

// Whether a working building stands on a tile of the 10 x 10 window around (x, y).
bool hasWorkingBuildingNear(TileMap const* map, int x, int y)
{
    // The window is not centred: for x = 10 it covers columns 5 to 14, five tiles before and four
    // after. Tiles beyond the map are skipped before getTile is called.
    for (int tx = x - 5; tx <= x + 4; ++tx) {
        for (int ty = y - 5; ty <= y + 4; ++ty) {
            if (!map->isWithinMap(tx, ty)) {
                continue;
            }
            Building const* b = map->getTile(tx, ty)->building;
            // "Working" means any class derived from AbstractBuildingClass, which includes the
            // residences but not ore veins or ruined mines.
            if (b && dynamic_cast<AbstractBuildingClass const*>(b->getClass())) {
                return true;
            }
        }
    }
    return false;
}

bool isPetTile(TileMap const* map, int x, int y)
{
    if (!map->isAccessible(x, y)) {
        return false;
    }
    game::map::Tile const* tile = map->getTile(x, y);
    return tile->isWalkable() && !tile->building && hasWorkingBuildingNear(map, x, y);
}

// One pet for a little more than every second house, near some working building.
Unit* spawnPet(TileMap* map)
{
    if (zkutil::globalRand.nextInt(0, 100) > 50) {
        return nullptr;
    }
    // Random tiles are tried up to 1001 times, so a map without a suitable tile ends the search
    // with no pet instead of looping forever.
    for (int attempt = 0; attempt <= 1000; ++attempt) {
        const int x = zkutil::globalRand.nextInt(0, map->getWidth());
        const int y = zkutil::globalRand.nextInt(0, map->getHeight());
        if (!isPetTile(map, x, y)) {
            continue;
        }
        Unit* pet = new Unit();
        pet->setPosition(x, y);
        pet->setSkin(zkutil::globalRand.nextBool() ? "cat" : "dog");
        pet->setController(new AnimalController(true));
        return pet;
    }
    return nullptr;
}

}  // namespace

// ---- ResidenceBase ----

ResidenceBase::ResidenceBase(std::string const& key, int households, int width_, int height_)
    : AbstractBuildingClass(key, width_, height_, 0), maxInhabitants(0), taxPerSecond(0.0f), taxInterval(0.0f)
{
    addResourceSlot(ResourceSlotClass(1.0f, &r::water, kHomeSupply));
    addResourceSlot(ResourceSlotClass(1.0f, &r::fish, kHomeSupply));
    addResourceSlot(ResourceSlotClass(1.0f, &r::bread, kHomeSupply));
    addResourceSlot(ResourceSlotClass(1.0f, &r::meat, kHomeSupply));
    addResourceSlot(ResourceSlotClass(kUnlimited, &r::coins, game::map::ResourceSlot_TaxesReady));
    addResourceSlot(ResourceSlotClass(kUnlimited, &r::coins, game::map::ResourceSlot_Input));

    const float n = static_cast<float>(households);
    // The amounts grow with the households: with 2 of them, 2 water, 2 fish and 2 bread.
    // spawnTowniesFor expects this class at the front of the worker classes and asserts its type.
    add(new FemaleUnit({ResourceAmount(&r::water, n)}, {ResourceAmount(&r::fish, n), ResourceAmount(&r::bread, n)}));
    // The women of the house are attached by the spawn, never by the worker search.
    setMaxWorkers(0);
    // One woman and one man per household: 2 households make 4 inhabitants.
    maxInhabitants = households * 2;
}

// This deposit is a third coins slot with its own type bit, so update, which looks for the other
// two bits, never touches it.
void ResidenceBase::addTaxCollectorDeposit(float capacity, Coordinate const& position)
{
    addResourceSlot(ResourceSlotClass(capacity, &r::coins, game::map::ResourceSlot_TaxDeposit));
    game::map::VisitorSlotClass* collector = new game::map::VisitorSlotClass("tax_collector");
    collector->addPosition(position);
    collector->setQueued(1);
    addVisitorSlot(collector);
}

void ResidenceBase::initializeForNewGame(Building* b) const
{
    AbstractBuildingClass::initializeForNewGame(b);
    // Passing true for silent suppresses the population report for houses that belong to the
    // starting map.
    spawnTowniesFor(b, b->getMap(), true);
}

void ResidenceBase::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onBuildingPlaced(b, map, x, y);
    spawnTowniesFor(b, map, false);
}

int ResidenceBase::getUpdateInterval(Building const*) const
{
    return game::map::UpdateInterval_EverySecond;
}

void ResidenceBase::update(Building* b, float dt) const
{
    ResourceSlot* out = findCoinsSlot(b, game::map::ResourceSlot_TaxesReady);
    CCAssert(out, "tax_slot_out");
    ResourceSlot* in = findCoinsSlot(b, game::map::ResourceSlot_Input);
    CCAssert(in, "tax_slot_in");
    // CCAssert is compiled out of release builds, so the plain test still guards the pointers
    // there.
    if (!out || !in) {
        return;
    }
    // The rate stays 0 for a building without a map or game: no tax accrues, though the countdown
    // goes on.
    float rate = 0.0f;
    if (b->getMap() && b->getMap()->getGame()) {
        rate = b->getMap()->getGame()->getEconomy().getEffectiveTaxRate();
    }
    // Added before the countdown is checked, so the last step's tax is part of the payment. At a
    // rate of 0.5, a Residence gathers 300 * 0.5 / 6 = 25 coins in one interval.
    in->getStock()->add(dt * rate * taxPerSecond);

    b->setCountdown(b->getCountdown() - dt);
    if (b->getCountdown() <= 0.0f) {
        // Restarts from the full interval, so an overshoot such as -0.4 is not carried into the
        // next one.
        b->setCountdown(taxInterval);
        game::eco::Stock* taxesIn = in->getStock();
        // Uses the amount remove reports as taken, so the ready slot shows what really left the
        // input slot.
        const float paid = taxesIn->remove(taxesIn->getAvailableAmount()).amount;
        out->getStock()->setAmount(paid);
    }
}

void ResidenceBase::spawnTowniesFor(Building* b, TileMap* map, bool silent) const
{
    CCAssert(!getWorkerUnitClasses().empty(), "female != NULL");
    UnitClass* female = getWorkerUnitClasses().empty() ? nullptr : getWorkerUnitClasses().front();
    CCAssert(female != nullptr, "female != NULL");
    CCAssert(dynamic_cast<FemaleUnit*>(female) != nullptr, "dynamic_cast<FemaleUnit*>(female)");
    if (!female || !map) {
        return;
    }

    std::vector<Coordinate> entrances = distinctEntranceTiles(b);
    // Has to be counted before homes are given out and units added, as the comparison at the end
    // depends on it.
    const int inhabitantsBefore = map->countInhabitants();
    std::vector<Unit*> homelessWomen = homelessWith(map, FemaleController::factoryKey);
    std::vector<Unit*> homelessMen = homelessWith(map, TownieController::factoryKey);

    // Rounds the building's position to a tile and steps one further in x. New units stand here
    // when no entrance tile is left for them.
    const int fallbackX = static_cast<int>(b->getX() + 0.5f) + 1;
    const int fallbackY = static_cast<int>(b->getY() + 0.5f);
    std::vector<Unit*> created;
    bool tookIn = false;
    for (int i = maxInhabitants - 1; i >= 0; --i) {
        Unit* unit = nullptr;
        // Counting down from an odd number alternates the two kinds: for 4 inhabitants, i = 3 and
        // 1 are women, 2 and 0 are men.
        if (i % 2 == 1) {
            if (Unit* woman = takeFirst(homelessWomen)) {
                woman->setHome(b);
                // The house is also her workplace, which ties her to it without the worker search.
                // She is already on the map, so she keeps her position and controller and skips
                // the creation steps below.
                woman->setWorkHouse(b);
                woman->setUnitClass(female);
                tookIn = true;
                continue;
            }
            unit = new Unit();
            unit->setPosition(fallbackX, fallbackY);
            unit->setHome(b);
            unit->setUnitClass(female);
            unit->setFutureUnitClass(female);
            unit->setWorkHouse(b);
            unit->setController(new FemaleController());
        } else {
            if (Unit* man = takeFirst(homelessMen)) {
                man->setHome(b);
                tookIn = true;
                continue;
            }
            unit = new Unit();
            unit->setPosition(fallbackX, fallbackY);
            unit->setHome(b);
            unit->setSkin("townie");
            unit->setController(new TownieController());
        }
        if (!entrances.empty()) {
            const size_t pick =
                static_cast<size_t>(zkutil::globalRand.nextInt(0, static_cast<int>(entrances.size()) - 1));
            unit->setPosition(entrances[pick]);
            // Each entrance tile is used once, so newcomers spread out until the tiles run out.
            entrances.erase(entrances.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        created.push_back(unit);
    }

    // A house that took in anybody homeless brings no pet.
    if (!tookIn) {
        if (Unit* pet = spawnPet(map)) {
            created.push_back(pet);
        }
    }

    // Units join the map only after the loop, fully set up: home, position and controller are in
    // place before initializeForSpawn and the report.
    for (Unit* unit : created) {
        if (unit->getUnitController()) {
            unit->getUnitController()->initializeForSpawn(unit);
        }
        analytics::onUnitCreated(unit, silent);
        map->add(unit);
    }

    const int inhabitantsAfter = map->countInhabitants();
    if (inhabitantsAfter != inhabitantsBefore && !silent) {
        analytics::onPopulationChanged(map->getGame(), inhabitantsBefore, inhabitantsAfter);
    }
}

// ---- Residence ----

Residence::Residence(int width_, int height_) : ResidenceBase("building_residence_00", 2, width_, height_)
{
    setNameTextKey("T_GAME_BUILDING_TOWNHOUSE");
    setInfoTextKey("T_GAME_BUILDING_INFO_TOWNHOUSE");
    addConstructionCost(&r::wood, 4.0f);
    addConstructionCost(&r::coins, 20.0f);
    addTaxCollectorDeposit(25.0f, Coordinate(0, 1));
    setDecayRate(0.000285714f);
    setRepairCost(&r::coins, 10.0f);
    // At a rate of 1 this makes 300 / 6 = 50 coins per interval.
    setTaxPerSecond(1.0f / 6.0f);
    setTaxInterval(300.0f);
}

Building* Residence::createInstance() const
{
    // One of three looks goes into the object's type id, for example "building_residence_00_1".
    const int look = zkutil::globalRand.nextInt(0, 2);
    return new Building(getTypeId() + "_" + std::to_string(look), this);
}

game::drawables::IDrawable* Residence::createDrawable(Building* building) const
{
    // All looks share one maker name; the building is passed along with it. Unlike lookOr, this
    // does not fall back to a default look.
    return game::drawables::makeDrawable("building_residence_00", building);
}

}  // namespace kelmora
