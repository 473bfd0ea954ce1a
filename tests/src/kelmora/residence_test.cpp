// The town house: its data, the townsfolk a placed or new-game residence creates (homeless
// first, one unit per entrance tile, sometimes a pet), the tax step and collecting taxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "game/player_actions.h"
#include "kelmora/analytics.h"
#include "kelmora/buildings/residence.h"
#include "platform/platform.h"
#include "residence_fixture.h"
#include "town_fixture.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/config.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
using game::map::Coordinate;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::map::Unit;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A unit without a controller yields an empty string, so comparing it with a key simply fails
// instead of dereferencing null.
std::string controllerKey(Unit const* u)
{
    return u->getUnitController() ? u->getUnitController()->getTypeId() : std::string();
}

class ResidenceTown : public ContentTown {
protected:
    // The townsfolk's own controllers, also for units read back from a record.
    ResidenceTown() { contenttest::useTownsfolkControllers(); }

    // The units on the map, in list order.
    std::vector<Unit*> units() const
    {
        // The result is a separate list, so the cleanup loops below can remove and delete units
        // while they walk it. The cast leaves out buildings and other map objects.
        std::vector<Unit*> found;
        for (game::map::MapObject* o : map->getObjects()) {
            if (Unit* u = dynamic_cast<Unit*>(o)) {
                found.push_back(u);
            }
        }
        return found;
    }

    // Keeps the order of units(), and is empty when no unit runs under the key.
    std::vector<Unit*> unitsWith(std::string const& key) const
    {
        std::vector<Unit*> found;
        for (Unit* u : units()) {
            if (controllerKey(u) == key) {
                found.push_back(u);
            }
        }
        return found;
    }

    // Compares the whole type value instead of testing bits, so a search for 0x1 passes over the
    // goods slots of type 0x9. The first match wins, and null means the house has no such slot.
    ResourceSlot* slotWith(Building* house, int type) const
    {
        for (ResourceSlot* s : house->getResourceSlots()) {
            if (s->getClass()->type == type) {
                return s;
            }
        }
        return nullptr;
    }

    // Gives -1 when no coin stock has been created, which cannot be confused with an empty stock
    // at 0.
    float globalCoins() const
    {
        game::eco::Stock* coins = game->getGlobalStock().findStockFor(&r::coins);
        return coins ? coins->getAmount() : -1.0f;
    }
};

TEST(ResidenceClassTest, TownHouseData)
{
    kelmora::Residence const& house = b::townHouse;
    // Compares addresses: the lookup by id has to return the one global object, not an equal copy.
    EXPECT_EQ(&house, game::map::BuildingClass::findInstance("building_residence_00"));
    EXPECT_EQ(2, house.getWidth());
    EXPECT_EQ(2, house.getHeight());
    EXPECT_EQ("T_GAME_BUILDING_TOWNHOUSE", house.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_TOWNHOUSE", house.getInfoTextKey());
    EXPECT_EQ(4, house.getMaxInhabitants());
    EXPECT_FLOAT_EQ(10.0f, house.getTaxPerMinute());
    // 10 coins a minute over 60 seconds is 1/6 coin a second, the step the tax tests below count
    // in.
    EXPECT_FLOAT_EQ(1.0f / 6.0f, house.getTaxPerSecond());
    EXPECT_FLOAT_EQ(300.0f, house.getTaxInterval());
    EXPECT_FLOAT_EQ(0.000285714f, house.getDecayRate());
    ASSERT_EQ(1u, house.getRepairCosts().size());
    EXPECT_EQ(&r::coins, house.getRepairCosts()[0].resource);
    EXPECT_FLOAT_EQ(10.0f, house.getRepairCosts()[0].amount);
    ASSERT_EQ(2u, house.getConstructionCosts().size());
    EXPECT_EQ(&r::wood, house.getConstructionCosts()[0].resource);
    EXPECT_FLOAT_EQ(4.0f, house.getConstructionCosts()[0].amount);
    EXPECT_EQ(&r::coins, house.getConstructionCosts()[1].resource);
    EXPECT_FLOAT_EQ(20.0f, house.getConstructionCosts()[1].amount);
    EXPECT_TRUE(house.getRequiredKeys().empty());
    // Asked without a building, so the answer must come from the class alone.
    EXPECT_EQ(game::map::UpdateInterval_EverySecond, house.getUpdateInterval(nullptr));

    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float capacity;
        game::eco::Resource const* resource;
        int type;
    } slots[] = {
        {1.0f, &r::water, 0x9},   {1.0f, &r::fish, 0x9}, {1.0f, &r::bread, 0x9},     {1.0f, &r::meat, 0x9},
        {inf, &r::coins, 0x2000}, {inf, &r::coins, 0x1}, {25.0f, &r::coins, 0x1000},
    };
    std::vector<ResourceSlotClass> const& classes = house.getResourceSlotClasses();
    // Must hold before the loop, which uses one index for both lists. The order of the slots is
    // checked along with their contents.
    ASSERT_EQ(std::size(slots), classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].capacity, classes[i].capacity);
        EXPECT_EQ(slots[i].resource, classes[i].resource);
        EXPECT_EQ(slots[i].type, classes[i].type);
    }

    game::map::VisitorSlotClass const* collector = house.getVisitorSlotClass("tax_collector");
    ASSERT_NE(nullptr, collector);
    EXPECT_EQ(std::vector<Coordinate>{Coordinate(0, 1)}, collector->getPositions());
    EXPECT_EQ(1, collector->getQueued());

    // The women's job is the first worker class, and nobody is ever assigned to it.
    ASSERT_EQ(1u, house.getWorkerUnitClasses().size());
    EXPECT_EQ("female", house.getWorkerUnitClasses()[0]->getSkin());
    EXPECT_EQ(0, house.getMaxWorkers());
}

TEST(ResidenceClassTest, CountryHomeData)
{
    kelmora::Residence01 const& home = b::countryHome;
    EXPECT_EQ(&home, game::map::BuildingClass::findInstance("building_residence_01"));
    EXPECT_EQ(3, home.getWidth());
    EXPECT_EQ(3, home.getHeight());
    EXPECT_EQ("T_GAME_BUILDING_COUNTRYHOME", home.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_COUNTRYHOME", home.getInfoTextKey());
    EXPECT_EQ(10, home.getMaxInhabitants());
    EXPECT_FLOAT_EQ(30.0f, home.getTaxPerMinute());
    EXPECT_FLOAT_EQ(300.0f, home.getTaxInterval());
    EXPECT_FLOAT_EQ(0.00025f, home.getDecayRate());
    ASSERT_EQ(1u, home.getRepairCosts().size());
    EXPECT_EQ(&r::coins, home.getRepairCosts()[0].resource);
    EXPECT_FLOAT_EQ(50.0f, home.getRepairCosts()[0].amount);
    const struct {
        game::eco::Resource const* resource;
        float amount;
    } costs[] = {{&r::planks, 10}, {&r::tools, 4}, {&r::stone, 6}, {&r::coins, 100}};
    // An assertion rather than an expectation, because the loop below indexes the costs by the
    // length of the expected table.
    ASSERT_EQ(std::size(costs), home.getConstructionCosts().size());
    for (size_t i = 0; i < std::size(costs); ++i) {
        EXPECT_EQ(costs[i].resource, home.getConstructionCosts()[i].resource) << i;
        EXPECT_FLOAT_EQ(costs[i].amount, home.getConstructionCosts()[i].amount) << i;
    }
    // Both keys are required; as sets, they are compared without regard to order.
    EXPECT_EQ((std::set<std::string>{"building_tavern_constructed", "building_blacksmith_constructed"}),
              home.getRequiredKeys());
    game::map::VisitorSlotClass const* collector = home.getVisitorSlotClass("tax_collector");
    ASSERT_NE(nullptr, collector);
    EXPECT_EQ(std::vector<Coordinate>{Coordinate(1, 2)}, collector->getPositions());
}

TEST(ResidenceClassTest, EachNewHouseDrawsOneOfThreeLooks)
{
    // With equal odds, 60 draws would miss one of the three looks about once in ten billion runs,
    // and the fixed seed makes the result the same each time.
    zkutil::globalRand.setSeed(99);
    std::set<std::string> looks;
    for (int i = 0; i < 60; ++i) {
        Building* house = b::townHouse.createInstance();
        looks.insert(house->getObjectTypeId());
        // The look shows only in the object type id; the instances still share one class object.
        EXPECT_EQ(&b::townHouse, house->getClass());
        // The house was never added to a map, so the test owns it and deletes it itself.
        delete house;
    }
    EXPECT_EQ((std::set<std::string>{"building_residence_00_0", "building_residence_00_1", "building_residence_00_2"}),
              looks);
}

TEST_F(ResidenceTown, PlacedOnAnEmptyMapAWomanAManAWomanAndAManMoveIn)
{
    // Every seed: four units in spawn order, each on a tile of its own next to the house,
    // even though the corner entrance tile is listed twice.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        zkutil::globalRand.setSeed(seed);
        Building* house = place(b::townHouse, 20, 20);
        ASSERT_NE(nullptr, house);
        std::vector<Unit*> people;
        for (Unit* u : units()) {
            // Filtering by home leaves out a pet, which may also have come but has no home.
            if (u->getHome() == house) {
                people.push_back(u);
            }
        }
        ASSERT_EQ(4u, people.size());
        const std::vector<Coordinate> entrances = house->getEntranceTiles();
        std::set<std::pair<int, int>> tiles;
        for (size_t i = 0; i < people.size(); ++i) {
            Unit* u = people[i];
            // Spawn order alternates and starts with a woman, so even positions are women and odd
            // ones men.
            const bool woman = i % 2 == 0;
            EXPECT_EQ(woman ? "female" : "townie", controllerKey(u));
            // Only the women carry the house's worker class and have it as their work house; the
            // men get a home and nothing else.
            EXPECT_EQ(woman ? b::townHouse.getWorkerUnitClasses()[0] : nullptr, u->getUnitClass());
            EXPECT_EQ(woman ? house : nullptr, u->getWorkHouse());
            if (!woman) {
                EXPECT_EQ("townie", u->getSkin());
            }
            EXPECT_NE(entrances.end(), std::find(entrances.begin(), entrances.end(), u->getCoordinate()));
            // Coordinates go into a set, so two people on one tile would leave fewer than four
            // entries.
            tiles.insert({u->getTileX(), u->getTileY()});
        }
        EXPECT_EQ(4u, tiles.size());
        // Clears everyone, a pet included, before the house goes, so that the next seed starts on
        // an empty map. remove() only takes an object off the map; deleting it is left to the
        // test.
        for (Unit* u : units()) {
            map->remove(u);
            delete u;
        }
        map->remove(house);
        delete house;
    }
}

TEST_F(ResidenceTown, HomelessMenMoveInAndNoPetComes)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        zkutil::globalRand.setSeed(seed);
        // The first man's column varies with the seed: 6 for seed 1, 7 for seed 2, 5 for seed 3.
        Unit* first = addUnit("townie", 5 + static_cast<int>(seed % 3), 20);
        Unit* second = addUnit("townie", 6, 21);
        // Copied before the house is placed, to show afterwards that moving in does not move the
        // man.
        const Coordinate firstTile = first->getCoordinate();
        Building* house = place(b::townHouse, 20, 20);
        ASSERT_NE(nullptr, house);
        EXPECT_EQ(house, first->getHome());
        EXPECT_EQ(house, second->getHome());
        EXPECT_EQ(nullptr, first->getWorkHouse());
        EXPECT_EQ(nullptr, first->getUnitClass());
        EXPECT_EQ(firstTile, first->getCoordinate()) << "taken in where they stand";
        // The house holds four: the two homeless men fill the men's places and two women are newly
        // created.
        EXPECT_EQ(2u, unitsWith("female").size());
        // Still just the two men added above, so no further man was spawned beside them.
        EXPECT_EQ(2u, unitsWith("townie").size());
        EXPECT_TRUE(unitsWith("animal").empty());
        for (Unit* u : units()) {
            map->remove(u);
            delete u;
        }
        map->remove(house);
        delete house;
    }
}

TEST_F(ResidenceTown, TheNextHouseTakesInThePeopleOfAHouseThatWasTornDown)
{
    zkutil::globalRand.setSeed(12);
    Building* old = place(b::townHouse, 14, 20);
    ASSERT_NE(nullptr, old);
    std::vector<Unit*> people;
    for (Unit* u : units()) {
        if (u->getHome() == old) {
            people.push_back(u);
        }
    }
    ASSERT_EQ(4u, people.size());
    // Counts every unit, so a pet that came with the first house is included and the comparison
    // below stays exact.
    const size_t before = units().size();
    // The residents outlive this house, so it goes through the deletion queue rather than a direct
    // delete. Their homes are read only after endFrame(), and old must not be used from then on.
    map->remove(old);
    map->enqueueForDeletion(old);
    endFrame();
    for (Unit* u : people) {
        ASSERT_EQ(nullptr, u->getHome());
    }

    Building* house = place(b::townHouse, 24, 20);
    ASSERT_NE(nullptr, house);
    // Equality covers both cases: a new resident or a new pet would each raise the count.
    EXPECT_EQ(before, units().size()) << "nobody new, no pet";
    for (Unit* u : people) {
        EXPECT_EQ(house, u->getHome());
        const bool woman = controllerKey(u) == "female";
        // The women's work house has to follow the move too, or they would still be tied to the
        // house that is gone.
        EXPECT_EQ(woman ? house : nullptr, u->getWorkHouse());
        EXPECT_EQ(woman ? b::townHouse.getWorkerUnitClasses()[0] : nullptr, u->getUnitClass());
    }
}

TEST_F(ResidenceTown, APetComesNowAndThenNearAWorkingBuilding)
{
    int pets = 0;
    std::set<std::string> skins;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Each seed gives one independent try at a pet, and the same seeds give the same pets on
        // every run.
        zkutil::globalRand.setSeed(seed);
        Building* house = place(b::townHouse, 20, 20);
        ASSERT_NE(nullptr, house);
        std::vector<Unit*> animals = unitsWith("animal");
        ASSERT_LE(animals.size(), 1u);
        if (!animals.empty()) {
            ++pets;
            Unit* pet = animals[0];
            skins.insert(pet->getSkin());
            // Without a home, the pet is not counted among the residents.
            EXPECT_EQ(nullptr, pet->getHome());
            const int x = pet->getTileX();
            const int y = pet->getTileY();
            EXPECT_TRUE(map->isAccessible(x, y));
            EXPECT_EQ(nullptr, map->getTile(x, y)->building);
            // The house covers tiles 20 and 21 in both directions, so the pet must stand between
            // 16 and 26 in x and in y.
            EXPECT_TRUE(x >= 20 - 4 && x <= 21 + 5 && y >= 20 - 4 && y <= 21 + 5) << "near the house";
            EXPECT_EQ(units().back(), pet) << "added after the people";
        }
        for (Unit* u : units()) {
            map->remove(u);
            delete u;
        }
        map->remove(house);
        delete house;
    }
    // Wide bounds: 6 to 34 pets in 40 tries pass. They rule out a pet that practically never or
    // practically always comes without fixing the exact chance.
    EXPECT_GT(pets, 5);
    EXPECT_LT(pets, 35);
    // Both skins must have turned up at least once over all seeds, and no other.
    EXPECT_EQ((std::set<std::string>{"cat", "dog"}), skins);
}

TEST_F(ResidenceTown, ANewGameSpawnsTheResidentsOfTheMapsHouses)
{
    Building* house = b::townHouse.createInstance();
    ASSERT_TRUE(map->add(10, 20, house));
    // Adding a house straight to the map creates nobody; that is left to place() during play or to
    // the start of a new game.
    EXPECT_TRUE(units().empty());
    game->start(true);
    size_t residents = 0;
    for (Unit* u : units()) {
        // Counts by home, so a pet that may have come along does not disturb the four.
        residents += u->getHome() == house ? 1 : 0;
    }
    EXPECT_EQ(4u, residents);
}

TEST_F(ResidenceTown, ALoadedHouseKeepsItsPeopleAndItsTaxCountdown)
{
    Building* house = place(b::townHouse, 20, 20);
    ASSERT_NE(nullptr, house);
    // The first update pays out and sets the countdown to 300; the other six bring it down to 294,
    // the value expected after loading.
    for (int i = 0; i < 7; ++i) {
        house->update(1.0f);
    }
    const size_t people = units().size();
    // This destroys the old game, so house and every unit pointer taken before it are dead. The
    // house is therefore looked up again by its class.
    map = contenttest::continueFromSave(game, map, &log);
    ASSERT_NE(nullptr, map);
    // Compares all units, so a pet must survive the save as well and none may be added.
    EXPECT_EQ(people, units().size()) << "nobody new moves in";
    std::vector<Building*> houses = buildingsOf(&b::townHouse);
    ASSERT_EQ(1u, houses.size());
    EXPECT_FLOAT_EQ(294.0f, houses[0]->getCountdown());
    size_t residents = 0;
    for (Unit* u : units()) {
        residents += u->getHome() == houses[0] ? 1 : 0;
    }
    EXPECT_EQ(4u, residents);
}

// A town whose analytics events reach the recording platform.
class ReportingTown : public ResidenceTown {
protected:
    ReportingTown()
    {
        platform::reset();
        cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
        bundle.write("config.plist",
                     "<plist version=\"1.0\"><dict><key>project.configuration</key><dict>"
                     "<key>config.key.analytics</key><string>analytics.x</string></dict>"
                     "<key>analytics.x</key><dict/></dict></plist>");
        // Dropped after the file is written, so that neither the configuration nor the manager of
        // an earlier test stays in use.
        zkutil::Config::destroy();
        zkutil::AnalyticsManager::purgeSharedInstance();
        // The map's name becomes part of the event's name: "meadow" gives MAP_MEADOW_POPULATION.
        game->getProperties().put("map", "meadow");
    }
    ~ReportingTown() override
    {
        // Undoes the constructor's global state, so later tests in the process do not report to
        // this configuration or see these calls. The bundle directory is a member and still exists
        // while this runs.
        zkutil::AnalyticsManager::purgeSharedInstance();
        zkutil::Config::destroy();
        platform::reset();
    }

    // Homed residents that are already there.
    void addResidents(Building* home, int n)
    {
        // Sets the home directly and so ignores the house's limit of four; that is how one house
        // reaches a count in the twenties. The units share five tiles, x 10 to 14.
        for (int i = 0; i < n; ++i) {
            addUnit("townie", 10 + i % 5, 20)->setHome(home);
        }
    }

    // (name, parameters) of each event sent.
    std::vector<std::pair<std::string, std::vector<std::string>>> events() const
    {
        // Reads everything recorded since the last clear(), so a test clears the recorder just
        // before the step it wants to look at.
        std::vector<std::pair<std::string, std::vector<std::string>>> found;
        for (platform::CallRecord const& c : platform::CallRecorder::shared().records("analytics", "logEvent")) {
            found.push_back({c.arguments.getString("name"), c.arguments.getList("parameters")});
        }
        return found;
    }

    // Built before the constructor's body runs, which already needs its path.
    testsupport::TempDir bundle;
};

TEST_F(ReportingTown, AHouseBuiltDuringPlayReportsItsResidentsAndThePopulationBandItLeft)
{
    zkutil::globalRand.setSeed(3);
    Building* first = place(b::townHouse, 14, 20);
    ASSERT_NE(nullptr, first);
    addResidents(first, 19);
    // Four residents who came with the house plus the 19 added, just below the edge of the 0 - 24
    // band.
    ASSERT_EQ(23, map->countInhabitants());
    // Drops the events of the first house, so only those of the second are counted.
    platform::CallRecorder::shared().clear();

    Building* second = place(b::townHouse, 24, 20);
    ASSERT_NE(nullptr, second);
    const std::vector<std::pair<std::string, std::vector<std::string>>> sent = events();
    // One event for each of the four new residents, then one for the population. A pet would add
    // none.
    ASSERT_EQ(5u, sent.size());
    const char* const types[] = {"FEMALE", "TOWNIE", "FEMALE", "TOWNIE"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ("UNIT_CREATED", sent[i].first);
        EXPECT_EQ((std::vector<std::string>{"AT_GAME_START", "NO", "TYPE", types[i]}), sent[i].second);
    }
    // The band the count left (23 before, 27 after).
    EXPECT_EQ("MAP_MEADOW_POPULATION", sent[4].first);
    EXPECT_EQ((std::vector<std::string>{"RANGE", "0 - 24"}), sent[4].second);
}

TEST_F(ReportingTown, ANewGamesHousesSpawnSilently)
{
    Building* first = place(b::townHouse, 14, 20);
    ASSERT_NE(nullptr, first);
    addResidents(first, 19);
    // Added without place(), so the second house stands empty until the new game starts.
    Building* second = b::townHouse.createInstance();
    ASSERT_TRUE(map->add(24, 20, second));
    platform::CallRecorder::shared().clear();

    // The first house's people are there already; the new game spawns them again for it.
    zkutil::globalRand.setSeed(8);
    game->start(true);
    // Makes sure the count has left the 0 - 24 band; otherwise the missing population event would
    // prove nothing.
    EXPECT_GE(map->countInhabitants(), 25);
    size_t created = 0;
    for (auto const& e : events()) {
        EXPECT_NE("MAP_MEADOW_POPULATION", e.first);
        if (e.first == "UNIT_CREATED") {
            ++created;
            // Only the first two parameters are compared, since the type that follows differs
            // between women and men.
            EXPECT_EQ((std::vector<std::string>{"AT_GAME_START", "YES"}),
                      std::vector<std::string>(e.second.begin(), e.second.begin() + 2));
        }
    }
    // Two houses with four residents each; the 19 added by hand are not reported.
    EXPECT_EQ(8u, created);
}

TEST(ResidenceAnalyticsTest, AnimalsAndTheMerchantAreNotReported)
{
    platform::reset();
    contenttest::TestUnit deer("animal");
    kelmora::analytics::onUnitCreated(&deer, false);
    // Going from 10 to 30 would leave the 0 - 24 band, but without a map there is nothing to
    // report.
    kelmora::analytics::onPopulationChanged(nullptr, 10, 30);
    // Asks for every analytics call, not just logEvent.
    EXPECT_TRUE(platform::CallRecorder::shared().records("analytics").empty());
    platform::reset();
}

// Runs the residence's once-a-second update n times.
void tick(Building* house, int n)
{
    // Updates only this house, not the game, so no one comes to collect and the slots change
    // through the house's own tax step alone.
    for (int i = 0; i < n; ++i) {
        house->update(1.0f);
    }
}

TEST_F(ResidenceTown, TaxesAccrueAndArePaidOutEveryIntervalReplacingWhatWasLeft)
{
    // Expected income is 10 / 60 coins a second times the rate times the modifier in percent: 0.25
    // with 200 gives 1/6 * 0.25 * 2 = 1/12.
    const struct {
        const char* name;
        float taxRate;
        int modTaxes;
        float perSecond;
    } cases[] = {
        {"full rate", 1.0f, 100, 1.0f / 6.0f},
        {"a quarter", 0.25f, 100, 1.0f / 24.0f},
        {"a quarter, doubled by the modifier", 0.25f, 200, 1.0f / 12.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        game->setModifier("mod_taxes", c.modTaxes);
        game->getEconomy().setTaxRate(c.taxRate);
        // Checks the combined rate first, so a failure further down points to the house and not to
        // the economy.
        ASSERT_FLOAT_EQ(c.taxRate * static_cast<float>(c.modTaxes) / 100.0f, game->getEconomy().getEffectiveTaxRate());
        // Added directly instead of placed, so no residents move in and the case needs only the
        // house cleaned up.
        Building* house = b::townHouse.createInstance();
        ASSERT_TRUE(map->add(30, 20, house));
        ResourceSlot* out = slotWith(house, game::map::ResourceSlot_TaxesReady);
        ResourceSlot* in = slotWith(house, game::map::ResourceSlot_Input);
        ASSERT_NE(nullptr, out);
        ASSERT_NE(nullptr, in);

        // The first update pays the first second out at once.
        tick(house, 1);
        EXPECT_NEAR(c.perSecond, out->getStock()->getAmount(), 1e-5f);
        EXPECT_NEAR(0.0f, in->getStock()->getAmount(), 1e-5f);
        EXPECT_FLOAT_EQ(300.0f, house->getCountdown());

        // Nothing more until the interval has run; then it replaces what was not collected.
        tick(house, 299);
        EXPECT_NEAR(c.perSecond, out->getStock()->getAmount(), 1e-5f);
        EXPECT_NEAR(299.0f * c.perSecond, in->getStock()->getAmount(), 1e-3f);
        // The 300th second ends the interval: the ready slot holds 50 coins at the full rate, not
        // 50.17, so the uncollected 1/6 was replaced and not added to.
        tick(house, 1);
        EXPECT_NEAR(300.0f * c.perSecond, out->getStock()->getAmount(), 1e-3f);
        EXPECT_NEAR(0.0f, in->getStock()->getAmount(), 1e-5f);
        // A second full interval without collecting gives 50 again rather than 100.
        tick(house, 300);
        EXPECT_NEAR(300.0f * c.perSecond, out->getStock()->getAmount(), 1e-3f);
        map->remove(house);
        delete house;
    }
}

TEST_F(ResidenceTown, TheCountryHomeAccruesThirtyCoinsAMinuteAtTheEffectiveRate)
{
    game->getEconomy().setTaxRate(0.5f);
    Building* home = b::countryHome.createInstance();
    ASSERT_TRUE(map->add(30, 20, home));
    ResourceSlot* out = slotWith(home, game::map::ResourceSlot_TaxesReady);
    ASSERT_NE(nullptr, out);
    // Kept apart from the 300 below: this update pays out the first second and starts the
    // interval, which the next 300 fill exactly.
    tick(home, 1);
    tick(home, 300);
    // 300 seconds at 30 coins a minute and half rate make 75 coins. mod_taxes is not set here, so
    // the figure also relies on an unset modifier leaving the rate as it is.
    EXPECT_NEAR(300.0f * 0.5f * 30.0f / 60.0f, out->getStock()->getAmount(), 1e-2f);
    map->remove(home);
    delete home;
}

TEST_F(ResidenceTown, CollectingTakesWholeCoinsAndLeavesTheFractions)
{
    game->getEconomy().setTaxRate(1.0f);
    game->setModifier("mod_taxes", 100);
    // The coins need a stock to land in; without one globalCoins() would return -1 and the
    // comparisons below would mean nothing.
    game->getGlobalStock().createStock(&r::coins, std::numeric_limits<float>::infinity());
    Building* house = b::townHouse.createInstance();
    ASSERT_TRUE(map->add(30, 20, house));
    ResourceSlot* out = slotWith(house, game::map::ResourceSlot_TaxesReady);
    ResourceSlot* deposit = slotWith(house, game::map::ResourceSlot_TaxDeposit);
    ASSERT_NE(nullptr, deposit);
    // Leaves 1/6 coin in the ready slot, enough to show that a fraction alone is not collected.
    tick(house, 1);

    // Under one coin nothing is taken.
    const float before = globalCoins();
    EXPECT_FLOAT_EQ(0.0f, game::collectTaxes(*game, house).amount);
    EXPECT_FLOAT_EQ(before, globalCoins());

    // Amounts are written straight into the slots to get a known fraction; 25 is the deposit
    // slot's full capacity.
    out->getStock()->setAmount(12.75f);
    deposit->getStock()->setAmount(25.0f);
    game::ActionResult taken = game::collectTaxes(*game, house);
    ASSERT_TRUE(taken.ok());
    // 12 whole coins of the 12.75 ready plus the 25 deposited.
    EXPECT_FLOAT_EQ(37.0f, taken.amount);
    EXPECT_FLOAT_EQ(before + 37.0f, globalCoins());
    // The 0.75 stays in the ready slot, so nothing is lost: 37.75 before equals 37 taken plus 0.75
    // left.
    EXPECT_NEAR(0.75f, out->getStock()->getAmount(), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, deposit->getStock()->getAmount());
}

}  // namespace
