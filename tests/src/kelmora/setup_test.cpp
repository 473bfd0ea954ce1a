// The content set-up of a game (theme, satisfactions, stocks, warnings, the deer group), the
// decoration satisfaction, and the catalogue's street entries, volatile decorations and
// ambient objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "game/eco/broker.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/ambientobject.h"
#include "game/map/building.h"
#include "game/map/buildingtickets.h"
#include "game/map/path.h"
#include "game/map/respawn.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/unit.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "kelmora/setup.h"
#include "kelmora/street_action.h"
#include "test_support.h"
#include "town_fixture.h"
#include "zkutil/rand.h"

namespace {

using game::GameInstance;
using game::map::AmbientObject;
using game::map::Building;
using game::map::BuildingClass;
using game::map::TileMap;
namespace r = kelmora::resources;

// A new game with the content hooks on a 40 x 40 grass map.
class SetupTest : public ::testing::Test {
protected:
    // The order matters: the old profile is dropped and the writable path moved before the game is
    // made, so that the game starts from a fresh profile in the temporary folder. The seed fixes
    // the random draws, and the controllers are registered before any unit can need one. The map
    // belongs to the game once it is set; `map` is only a shortcut to it.
    SetupTest()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        zkutil::globalRand.setSeed(4711);
        contenttest::registerTestControllers();
        game.reset(new GameInstance(kelmora::makeContent()));
        map = new TileMap(40, 40);
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
    }
    // The game, and the map with it, goes first, while the hooks and the profile it may use still
    // exist. The autorelease pool is popped after that, which releases what was put into it during
    // the test.
    ~SetupTest() override
    {
        game.reset();
        game::map::resetTileMapHooks();
        game::UserProfile::purgeInstance();
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    game::eco::Stock* stockOf(game::eco::Resource const& resource) const
    {
        return game->getGlobalStock().getStockFor(&resource);
    }

    bool isOpen(int ticketType) const
    {
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            if (t->getType() == ticketType) {
                return true;
            }
        }
        return false;
    }

    // Game seconds, one tick each.
    void run(int seconds)
    {
        // Ticks of a whole second let a test stop one tick before a limit, as with run(59)
        // followed by run(1).
        for (int i = 0; i < seconds; ++i) {
            game->update(1.0f);
        }
    }

    // Deer are told by their skin, not by a class of their own; objects that are not units give
    // null in the cast and are not counted.
    int deerOnMap() const
    {
        int n = 0;
        for (game::map::MapObject* o : map->getObjects()) {
            game::map::Unit const* u = dynamic_cast<game::map::Unit const*>(o);
            n += u && u->getSkin() == "deer" ? 1 : 0;
        }
        return n;
    }

    testsupport::TempDir dir;
    std::unique_ptr<GameInstance> game;
    TileMap* map = nullptr;
};

// The storage-full ticket asks for a warehouse only while one of the storage buildings can be
// built: before a sawmill stands (the marketplace's key, as in the tutorial), or where the
// scenario forbids both, it tells the player to use up goods instead.
TEST_F(SetupTest, TheStorageFullTicketAsksForAWarehouseOnlyWhenOneCanBeBuilt)
{
    const std::string sawmill = "building_sawmill_constructed", market = "building_market_constructed";
    // `unlocked` lists keys the player has earned, `allowed` the scenario's own settings, applied
    // in the order given. Each building needs both to agree.
    struct Case {
        const char* name;
        std::vector<std::string> unlocked;
        std::vector<std::pair<std::string, bool>> allowed;
        const char* text;
    };
    const char* const full = "T_GAME_TICKET_GLOBALSTOCKFULL";
    const char* const none = "T_GAME_TICKET_GLOBALSTOCKFULL_LOCKED";
    // The marketplace needs the sawmill's key and the warehouse the marketplace's. So with only
    // the sawmill, forbidding the marketplace leaves nothing to build. In the last case the
    // setting for the single building wins over the one for all buildings.
    const Case cases[] = {
        {"nothing unlocked", {}, {}, none},
        {"a sawmill: the marketplace", {sawmill}, {}, full},
        {"a marketplace: the warehouse", {sawmill, market}, {}, full},
        {"the marketplace forbidden", {sawmill}, {{"building_market", false}}, none},
        {"both forbidden", {sawmill, market}, {{"building_market", false}, {"building_warehouse", false}}, none},
        {"buildings forbidden", {sawmill, market}, {{"buildings", false}}, none},
        {"buildings forbidden but the warehouse",
         {sawmill, market},
         {{"buildings", false}, {"building_warehouse", true}},
         full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game each (one game at a time), without a map.
        game.reset();
        // The map went with the old game, so the pointer must not be used again.
        map = nullptr;
        game.reset(new GameInstance(kelmora::makeContent()));
        for (const std::string& key : c.unlocked) game->unlockKey(key);
        for (const auto& key : c.allowed) game->setKeyAllowed(key.first, key.second);
        // The ticket is made directly on the stock, so its text can be read without filling any
        // storage.
        game::map::GlobalStockFullTicket ticket(&game->getGlobalStock());
        EXPECT_EQ(c.text, ticket.getText());
    }
}

TEST_F(SetupTest, NewGameGetsThemeSatisfactionsStocksAndWarnings)
{
    ASSERT_NE(nullptr, game->getTheme());
    EXPECT_EQ("summer", game->getTheme()->getId());

    game::eco::Economy& economy = game->getEconomy();
    // Two needs and eight wishes: together the ten rows of the table below.
    EXPECT_EQ(2u, economy.getNeeds().size());
    EXPECT_EQ(8u, economy.getWishes().size());
    struct Satisfied {
        char const* name;
        bool need;
        // The number of values a satisfaction keeps. The deco wish keeps just one, so a new value
        // shows at once; DecorationPerFifteenInhabitants depends on that.
        size_t samples;
        float initial;
    };
    const Satisfied table[] = {{"food", true, 10, 1.0f},      {"water", true, 10, 1.0f},
                               {"decay", false, 10, 1.0f},    {"deco", false, 1, 0.0f},
                               {"market", false, 10, 0.0f},   {"entertainment", false, 10, 0.0f},
                               {"religion", false, 10, 0.0f}, {"cloths", false, 10, 0.0f},
                               {"jewelry", false, 10, 0.0f},  {"tavern", false, 10, 0.0f}};
    for (Satisfied const& s : table) {
        game::eco::Satisfaction* found = economy.getSatisfaction(s.name);
        ASSERT_NE(nullptr, found) << s.name;
        EXPECT_EQ(s.need, found->isNeed()) << s.name;
        EXPECT_EQ(s.samples, found->getValues().size()) << s.name;
        EXPECT_FLOAT_EQ(s.initial, found->getValue()) << s.name;
    }

    game::eco::GlobalStock& stocks = game->getGlobalStock();
    // Prestige is not one of the 22. It belongs to the user profile, so getGlobalStockFor() gives
    // null for it, while findStockFor() finds it there.
    EXPECT_EQ(22u, stocks.getStocks().size());
    EXPECT_EQ(nullptr, stocks.getGlobalStockFor(&r::prestige));
    EXPECT_NE(nullptr, stocks.findStockFor(&r::prestige));  // the profile's
    // Coins never fill up; the other 21 share the common stockyard.
    game::eco::Stock* coins = stocks.getGlobalStockFor(&r::coins);
    ASSERT_NE(nullptr, coins);
    EXPECT_TRUE(std::isinf(coins->getStockyard()->getCapacity()));
    // An amount far beyond a normal town's shows that setAmount() does not cut coins off.
    coins->setAmount(1.0e9f);
    EXPECT_FLOAT_EQ(1.0e9f, coins->getAmount());
    for (auto const& entry : stocks.getStocks()) {
        if (entry.first != &r::coins) {
            // The stockyards are compared by address: sharing one means sharing its capacity, not
            // merely having an equal one.
            EXPECT_EQ(stocks.getStockyard(), entry.second->getStockyard()) << entry.first->getName();
        }
    }

    // A warning watches one or more resources, and its ticket opens after the stock has been below
    // the threshold for the whole delay, in seconds.
    struct Warning {
        int type;
        char const* text;
        std::vector<game::eco::Resource const*> resources;
        float threshold;
        float delay;
    };
    const Warning warnings[] = {{15, "T_GAME_HINT_FISHINGLODGE", {&r::fish, &r::bread, &r::meat}, 1.0f, 60.0f},
                                {16, "T_GAME_HINT_LUMBERJACK", {&r::wood}, 10.0f, 60.0f},
                                {17, "T_GAME_HINT_NOMONEY", {&r::coins}, 100.0f, 60.0f},
                                {18, "", {&r::prestige}, 1.0f, 300.0f}};
    // Stops the test if the number differs, since the loop reads by index. The order of the
    // warnings is checked as well.
    ASSERT_EQ(4u, stocks.getLowStockWarnings().size());
    for (size_t i = 0; i < 4; ++i) {
        game::eco::LowStockWarningConfig const& w = stocks.getLowStockWarnings()[i];
        EXPECT_EQ(warnings[i].type, w.ticketType);
        EXPECT_EQ(warnings[i].text, w.name);
        EXPECT_EQ(warnings[i].resources, w.resources);
        EXPECT_FLOAT_EQ(warnings[i].threshold, w.threshold);
        EXPECT_FLOAT_EQ(warnings[i].delay, w.delay);
    }

    ASSERT_EQ(1u, game->getRespawnHandler().getGroups().size());
    game::map::RespawnGroup const* deer = game->getRespawnHandler().getGroups()[0];
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<BuildingClass const*>{&kelmora::buildings::forest1x1, &kelmora::buildings::forest2x2}),
              deer->buildingClasses);
    EXPECT_EQ(std::vector<std::string>{"deer"}, deer->skins);
    // Shortest and longest pause in seconds; DeerReturnOnceForestsStand derives its waiting times
    // from these two.
    EXPECT_FLOAT_EQ(5.0f, deer->minInterval);
    EXPECT_FLOAT_EQ(60.0f, deer->maxInterval);
}

TEST_F(SetupTest, LowCoinsAndFoodOpenTheirHintsAfterAMinute)
{
    // One below the threshold of 100, so the coin warning starts counting with the first tick.
    stockOf(r::coins)->setAmount(99.0f);
    stockOf(r::fish)->addOverLimit(5.0f);
    run(59);
    // At 59 seconds the delay of 60 has not passed; the next tick completes it.
    EXPECT_FALSE(isOpen(kelmora::LowStockTicket_Coins));
    run(1);
    EXPECT_TRUE(isOpen(kelmora::LowStockTicket_Coins));
    // Nothing was done to the wood: a new game has less than the threshold of 10, so this hint
    // opens in the same minute.
    EXPECT_TRUE(isOpen(kelmora::LowStockTicket_Wood));
    // Five fish keep the food warning quiet.
    EXPECT_FALSE(isOpen(kelmora::LowStockTicket_Food));

    // The minute for food starts only now. The 60 seconds already played do not count, because
    // there was enough fish during them.
    stockOf(r::fish)->setAmount(0.0f);
    run(59);
    EXPECT_FALSE(isOpen(kelmora::LowStockTicket_Food));
    run(1);
    EXPECT_TRUE(isOpen(kelmora::LowStockTicket_Food));
    // One unit of any of the three closes it.
    stockOf(r::meat)->addOverLimit(1.0f);
    // Closing has no delay: a single tick after the stock recovers is enough.
    run(1);
    EXPECT_FALSE(isOpen(kelmora::LowStockTicket_Food));
    // Exactly the threshold is enough, since only less than 100 counts as low; the one unit of
    // meat against a threshold of 1 shows the same for food.
    stockOf(r::coins)->setAmount(100.0f);
    run(1);
    EXPECT_FALSE(isOpen(kelmora::LowStockTicket_Coins));
}

TEST_F(SetupTest, DeerReturnOnceForestsStand)
{
    // Without forests the group looks again after the longest pause.
    run(3);
    EXPECT_EQ(0, deerOnMap());
    game::map::RespawnGroup const* group = game->getRespawnHandler().getGroups()[0];
    // With no forest to come from, the pause must still be a finite number of at most the longest
    // interval, or deer would not return after forests are built.
    EXPECT_TRUE(std::isfinite(group->countdown));
    EXPECT_LE(group->countdown, 60.0f);

    // Four forests on separate tiles, at x = 14, 17, 20 and 23; together they allow two deer.
    for (int i = 0; i < 4; ++i) {
        Building* forest = kelmora::buildings::forest1x1.createInstance();
        ASSERT_TRUE(map->add(14 + 3 * i, 20, forest));
    }
    // The countdown left from before is at most 60 seconds, so 61 ticks are sure to see it run
    // out.
    run(61);
    EXPECT_EQ(1, deerOnMap());
    // The second comes 5 + 1 * 55 / 2 seconds later; then two is the most for four forests.
    run(33);
    // The pause is 5 + 55 / 2 = 32.5 seconds, which 33 ticks cover.
    EXPECT_EQ(2, deerOnMap());
    // Twice the longest pause: a third deer would have had time to come if the limit let it.
    run(120);
    EXPECT_EQ(2, deerOnMap());
}

// A decoration class worth 30.
class DecoValueTest : public SetupTest {
protected:
    DecoValueTest() { deco.setDecorationValue(30); }
    // The decoration goes with the map, before its class.
    ~DecoValueTest() override { game.reset(); }
    BuildingClass deco{"test_deco_30", 1, 1, 0};
};

TEST_F(DecoValueTest, DecorationPerFifteenInhabitants)
{
    struct Case {
        float sum;
        int inhabitants;
        float value;
    };
    // The cases follow sum * 15 / (inhabitants * 100), at most 1: 30 for 15 people gives 450 /
    // 1500 = 0.3, for 30 people 0.15, and 300 for 15 people would be 3 and is cut to 1. Without
    // inhabitants the wish is fully met, whatever the sum.
    const Case cases[] = {{30.0f, 15, 0.3f},  {30.0f, 30, 0.15f}, {0.0f, 15, 0.0f},
                          {300.0f, 15, 1.0f}, {30.0f, 0, 1.0f},   {0.0f, 0, 1.0f}};
    for (Case const& c : cases) {
        const float v = kelmora::decorationSatisfaction(c.sum, c.inhabitants);
        // Zero decoration for zero inhabitants would be 0 / 0 if it were simply divided; this
        // names that failure clearly.
        EXPECT_FALSE(std::isnan(v)) << c.sum << " " << c.inhabitants;
        EXPECT_FLOAT_EQ(c.value, v) << c.sum << " " << c.inhabitants;
    }

    // Through the map: each addition and removal sets the wish.
    ASSERT_TRUE(map->add(20, 20, deco.createInstance()));
    // The map has decoration but no inhabitants yet, which is the case {30, 0} of the table.
    EXPECT_FLOAT_EQ(1.0f, game->getEconomy().getSatisfactionValue("deco"));
    std::vector<game::map::Unit*> townies;
    for (int i = 0; i < 15; ++i) {
        townies.push_back(new contenttest::TestUnit("townie"));
        // The position is set before the unit is added, so that the map receives it at its tile: x
        // from 13 to 27 in row 22.
        townies.back()->setPosition(13 + i, 22);
        map->add(townies.back());
    }
    // Animals are no inhabitants.
    game::map::Unit* deer = new contenttest::TestUnit("animal");
    deer->setPosition(13, 23);
    map->add(deer);
    // Were the deer counted, 16 inhabitants would give 450 / 1600, about 0.28, and not 0.3.
    EXPECT_FLOAT_EQ(0.3f, game->getEconomy().getSatisfactionValue("deco"));
    for (game::map::Unit* u : townies) {
        map->enqueueForDeletion(u);
    }
    // Deletion is only queued above; this frame of zero length carries it out without letting game
    // time pass. The deer stays, and the wish is back at 1 as if the map were empty.
    map->updateFrame(0.0f);
    EXPECT_FLOAT_EQ(1.0f, game->getEconomy().getSatisfactionValue("deco"));
}

// ---- Catalogue entries ----

TEST(StreetEntryTest, EntriesNameTheStreetTypesAndMakeSampleBuildings)
{
    struct Entry {
        char const* key;
        char const* name;
    };
    // Each type has its own name, so that the building menu tells them apart.
    for (Entry const& e :
         {Entry{"build_street", "T_GAME_BUILDING_WAY"}, Entry{"build_street_stone", "T_GAME_BUILDING_WAY_STONE"}}) {
        std::string const key = e.key;
        BuildingClass const* c = BuildingClass::findInstance(key);
        // The cast gives null both for a key that is not registered and for a class that is no
        // street, so one check covers the two.
        ASSERT_NE(nullptr, dynamic_cast<kelmora::Street const*>(c)) << key;
        EXPECT_EQ(0, c->getFlags());
        EXPECT_EQ(1, c->getWidth());
        EXPECT_EQ(1, c->getHeight());
        EXPECT_EQ(e.name, c->getNameTextKey());
        EXPECT_EQ("T_GAME_BUILDING_INFO_DECO", c->getInfoTextKey());
        EXPECT_EQ("", c->getIconFrameName());
        // The class lists no costs because a street is paid by its path, through streetPrice() and
        // buildStreet().
        EXPECT_TRUE(c->getConstructionCosts().empty());
        // The sample is never added to a map, so the test owns it and must free it.
        std::unique_ptr<Building> sample(c->createInstance());
        EXPECT_EQ(key + "_0", sample->getObjectTypeId());
        EXPECT_EQ(c, sample->getClass());
    }
}

TEST(AmbientCatalogueTest, FortySixObjectsInOrderWithTheirRules)
{
    auto const& all = AmbientObject::getInstances();
    // Stops here on a different count, since the highest position read below is 45.
    ASSERT_EQ(46u, all.size());
    const std::vector<std::string> someIds = {"ambient_1x1_grass_00",
                                              "flowers_1x1_00",
                                              "ambient_1x1_mushroom_00",
                                              "ambient_1x1_stone_00",
                                              "ambient_1x1_ruins_00",
                                              "ambient_1x1_ruins_06",
                                              "ambient_1x1_waypoint",
                                              "ambient_1x1_dixi",
                                              "ani_fish_00",
                                              "ani_duck_00",
                                              "water_var_01",
                                              "ice_var_01",
                                              "ice_var_07"};
    // Positions in the catalogue, paired with someIds by index. Mostly they mark where a group
    // starts: flowers at 5 and mushrooms at 14 leave nine places, for flowers_1x1_00 to
    // flowers_1x1_08. An entry inserted in the middle shifts every later position.
    const std::vector<size_t> at = {0, 5, 14, 17, 21, 27, 28, 29, 30, 33, 35, 39, 45};
    for (size_t i = 0; i < someIds.size(); ++i) {
        EXPECT_EQ(someIds[i], all[at[i]]->getId()) << at[i];
    }

    struct Case {
        char const* id;
        int size;
        float weight;
        char ground;
        int mask;
        // Null where the object spawns no building.
        char const* spawns;
    };
    // Samples from each kind of object, with the same size used for width and height. The ruins
    // are listed twice because 03 spawns a building of its own name and 06 spawns none.
    const Case cases[] = {
        {"ambient_1x1_grass_04", 1, 5.0f, 'g', 0xFF, nullptr},
        {"flowers_1x1_08", 1, 5.0f, 'g', 0xFF, nullptr},
        {"ambient_1x1_stone_03", 1, 2.0f, 'g', 0xFF, nullptr},
        {"ambient_1x1_ruins_03", 1, 0.1f, 'g', 0xFF, "ambient_1x1_ruins_03"},
        {"ambient_1x1_ruins_06", 1, 0.1f, 'g', 0xFF, nullptr},
        {"ambient_1x1_waypoint", 1, 0.1f, 'g', 0xFF, "ambient_1x1_waypoint"},
        {"ambient_1x1_dixi", 1, 0.0f, 'g', 0xFF, "ambient_1x1_dixi"},
        {"ani_fish_02", 4, 0.5f, 'w', 0xFF, nullptr},
        {"ani_duck_01", 2, 0.5f, 'w', 0x02, nullptr},
        {"water_var_04", 3, 1.0f, 'w', 0x02, nullptr},
        {"ice_var_05", 3, 1.0f, 'w', 0x01, nullptr},
    };
    for (Case const& c : cases) {
        AmbientObject const* o = AmbientObject::findInstance(c.id);
        ASSERT_NE(nullptr, o) << c.id;
        EXPECT_EQ(c.size, o->getWidth()) << c.id;
        EXPECT_EQ(c.size, o->getHeight()) << c.id;
        EXPECT_FLOAT_EQ(c.weight, o->getWeight()) << c.id;
        EXPECT_EQ(c.ground, o->getRequiredGround()->getKey()) << c.id;
        EXPECT_EQ(c.mask, o->getSubtypeMask()) << c.id;
        BuildingClass const* spawned = o->getSpawnsBuilding();
        // The condition keeps a null name away from findInstance(), which is given text elsewhere.
        EXPECT_EQ(c.spawns ? BuildingClass::findInstance(c.spawns) : nullptr, spawned) << c.id;
        // Also catches a spawn name that is not registered: the line above would then compare null
        // with null and pass, but the cast of null fails here.
        EXPECT_TRUE(!c.spawns || dynamic_cast<kelmora::VolatileDecoration const*>(spawned)) << c.id;
    }

    // Frames per theme: summer dressing vanishes in winter, mushrooms stay, water turns to
    // open water and ice.
    game::Theme const* summer = &kelmora::themes::summer;
    game::Theme const* winter = &kelmora::themes::winter;
    struct Frames {
        char const* id;
        char const* inSummer;
        char const* inWinter;
    };
    const Frames frames[] = {{"ambient_1x1_grass_00", "ambient_1x1_grass_00", ""},
                             {"flowers_1x1_03", "flowers_1x1_03", ""},
                             {"ambient_1x1_mushroom_01", "ambient_1x1_mushroom_01", "ambient_1x1_mushroom_01"},
                             {"ambient_1x1_ruins_00", "", ""},
                             {"ambient_1x1_ruins_06", "ambient_1x1_ruins_06", "ambient_1x1_ruins_06"},
                             {"ani_duck_00", "ani_duck_00", ""},
                             {"water_var_02", "", "water_var_02"},
                             {"ice_var_07", "", "ice_var_07"}};
    for (Frames const& f : frames) {
        AmbientObject const* o = AmbientObject::findInstance(f.id);
        EXPECT_EQ(f.inSummer, o->getFrameName(summer)) << f.id;
        EXPECT_EQ(f.inWinter, o->getFrameName(winter)) << f.id;
    }
}

class VolatileDecorationTest : public contenttest::ContentTown {
protected:
    // Asks the class's placement rule with a building made for the question only. Nothing is added
    // to the map, so the checks do not influence each other.
    bool fits(BuildingClass const& c, int x, int y)
    {
        std::unique_ptr<Building> b(c.createInstance());
        return c.canBePlacedAt(b.get(), map, x, y, nullptr);
    }
};

TEST_F(VolatileDecorationTest, SolidOnesKeepAwayFromSolidBuildingsOnly)
{
    kelmora::VolatileDecoration const& waypoint = kelmora::buildings::ambientWaypoint;
    EXPECT_EQ(game::map::Building_Volatile | game::map::Building_Deconstructable, waypoint.getFlags());
    std::unique_ptr<Building> sample(waypoint.createInstance());
    // The type id is the bare key, without the "_0" that a street's sample carries.
    EXPECT_EQ("ambient_1x1_waypoint", sample->getObjectTypeId());

    // A solid 3 x 3 building at (18..20, 18..20), without border rows of its own.
    BuildingClass solid("test_solid_3x3", 3, 3, 0);
    Building* solidBuilding = place(solid, 18, 18);
    ASSERT_NE(nullptr, solidBuilding);
    struct Case {
        int x;
        int y;
        bool fits;
    };
    // One free tile is needed all round, diagonals included. The building ends at 20, so x = 21
    // touches it and x = 22 leaves column 21 free; (17, 17) and (21, 21) touch only its corners
    // and are refused too.
    const Case cases[] = {{21, 18, false}, {17, 17, false}, {21, 21, false}, {19, 21, false},
                          {22, 18, true},  {19, 22, true},  {16, 16, true}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.fits, fits(waypoint, c.x, c.y)) << c.x << "," << c.y;
    }

    // Ruins and other volatile decorations are no solid neighbours.
    Building* ruin = kelmora::buildings::ruins.createInstance();
    ASSERT_TRUE(map->add(10, 24, ruin));
    // Directly beside the ruin, where a solid building would have been refused.
    EXPECT_TRUE(fits(waypoint, 11, 24));
    ASSERT_TRUE(map->add(24, 10, kelmora::buildings::ambientDixi.createInstance()));
    // Here the two touch at a corner, and both are volatile.
    EXPECT_TRUE(fits(kelmora::buildings::ambientRuins00, 25, 11));

    // A walkable one may stand anywhere the base check allows, and lets walkers pass.
    kelmora::VolatileDecoration walkable("test_walkable_deco", 1, 1, true);
    EXPECT_TRUE(walkable.hasFlag(game::map::Building_Walkable));
    for (int edge = 0; edge < 4; ++edge) {
        EXPECT_EQ(255, walkable.getPassableEdge(edge));
    }
    // The same tile was refused for the solid waypoint in the first case above.
    EXPECT_TRUE(fits(walkable, 21, 18));

    // `solid` is a local of this test and is destroyed before the fixture, so its building has to
    // leave the map now. Queuing alone does not remove it; endFrame() does.
    map->enqueueForDeletion(solidBuilding);
    endFrame();
}

}  // namespace

namespace {

class StreetActionTest : public SetupTest {};

TEST_F(StreetActionTest, StreetsArePaidInCoinsOrRefusedWhole)
{
    using game::map::Coordinate;
    using game::map::Path;
    game::eco::Stock* coins = stockOf(r::coins);
    coins->setAmount(100.0f);
    const Path five(Coordinate(15, 20), Coordinate(19, 20));
    // Both ends belong to the path: x = 15 to 19 makes five tiles.
    ASSERT_EQ(5, five.getLength());
    // Stone costs 5 coins a tile, so five tiles cost 25. Asking for the price changes neither map
    // nor stock.
    EXPECT_FLOAT_EQ(25.0f, kelmora::streetPrice(*map, five, kelmora::streets::stone));

    game::ActionResult laid = kelmora::buildStreet(*game, five, kelmora::streets::stone);
    ASSERT_TRUE(laid.ok()) << laid.reason;
    EXPECT_FLOAT_EQ(25.0f, laid.amount);
    EXPECT_FLOAT_EQ(75.0f, coins->getAmount());
    EXPECT_EQ(&kelmora::streets::stone, map->getTile(17, 20)->street);

    // Dirt over stone stays stone and costs nothing.
    laid = kelmora::buildStreet(*game, five, kelmora::streets::dirt);
    // Laying a lesser street over a better one is accepted and not refused, so a path may run over
    // streets that are already there.
    EXPECT_TRUE(laid.ok());
    EXPECT_FLOAT_EQ(75.0f, coins->getAmount());
    EXPECT_EQ(&kelmora::streets::stone, map->getTile(17, 20)->street);

    // Too dear, or off the map: nothing changes.
    coins->setAmount(10.0f);
    const Path other(Coordinate(15, 24), Coordinate(19, 24));
    // The path would cost 25 and there are 10 coins. No part of it is laid for the money at hand.
    EXPECT_EQ(game::ActionResult::CannotAfford, kelmora::buildStreet(*game, other, kelmora::streets::stone).code);
    EXPECT_EQ(nullptr, map->getTile(17, 24)->street);
    // The map is 40 wide, so x = 40 and 41 do not exist. The tiles at 37 to 39 do, yet tile 38
    // must stay bare.
    const Path off(Coordinate(37, 10), Coordinate(41, 10));
    EXPECT_EQ(game::ActionResult::CannotPlace, kelmora::buildStreet(*game, off, kelmora::streets::dirt).code);
    EXPECT_EQ(nullptr, map->getTile(38, 10)->street);
    EXPECT_FLOAT_EQ(10.0f, coins->getAmount());
}

// The door lays what the street builder lays and refuses the rest whole: a street ends on flat
// buildable ground, climbs a slope only up or down it (over its two level edges), bridges
// water straight, and never crosses ground no street lies on. Else its tiles would be paid
// for and drawn by no piece.
TEST_F(StreetActionTest, TheDoorLaysOnlyWhatTheStreetBuilderLays)
{
    using game::map::Coordinate;
    using game::map::Path;
    // A plateau half a step up east of x = 21 (tiles x = 20 slope up towards +x), a pond,
    // and a rock.
    map->getGrid()->setHeightArea(21, 10, 20, 21, 0.5f);
    // The pond covers (12..14, 19..21); the rock below is the single tile (15, 14).
    map->setTileGrounds(12, 19, 3, 3, &kelmora::grounds::water, 0);
    map->setTileGrounds(15, 14, 1, 1, &kelmora::grounds::rock, 0);
    struct Case {
        const char* what;
        std::vector<Coordinate> tiles;
        const char* refusal;  // empty: laid
    };
    // Lists all tiles between two ends by letting Path fill them in, so that straight cases can be
    // written as two points.
    auto line = [](int x0, int y0, int x1, int y1) {
        const Path p{Coordinate(x0, y0), Coordinate(x1, y1)};
        std::vector<Coordinate> out;
        for (game::map::PathNode const& n : p.getNodes()) out.push_back(n.getCoordinate());
        return out;
    };
    // The order matters: the turning bridge and the straight one share tile (13, 20), so the
    // refused case must come before the one that lays a street there, or it would count a street
    // it did not build. A refusal names the first step or end that fails. For the rock at (15, 14)
    // that is already the step onto (14, 14), the tile before it. The cases with a doubled tile
    // and with a gap show that each step must lead to a neighbouring tile.
    const Case cases[] = {
        {"up the slope and on", line(17, 24, 23, 24), ""},
        {"a bridge that turns on the water",
         {Coordinate(10, 21), Coordinate(11, 21), Coordinate(12, 21), Coordinate(13, 21), Coordinate(13, 20),
          Coordinate(13, 19), Coordinate(13, 18), Coordinate(13, 17)},
         "a street cannot run from tile (13, 21) to (13, 20)"},
        {"over the pond on a bridge", line(9, 20, 17, 20), ""},
        {"one tile", {Coordinate(18, 17)}, ""},
        {"along the slope",
         {Coordinate(19, 17), Coordinate(20, 17), Coordinate(20, 18), Coordinate(19, 18)},
         "a street cannot run from tile (20, 17) to (20, 18)"},
        {"a corner step up the slope",
         {Coordinate(19, 16), Coordinate(20, 15), Coordinate(21, 15)},
         "a street cannot run from tile (19, 16) to (20, 15)"},
        {"ending on the slope", line(17, 22, 20, 22), "a street cannot end on tile (20, 22)"},
        {"over the rock", line(13, 14, 17, 14), "a street cannot run from tile (13, 14) to (14, 14)"},
        {"a tile twice",
         {Coordinate(17, 18), Coordinate(17, 18)},
         "a street cannot run from tile (17, 18) to (17, 18)"},
        {"a gap", {Coordinate(17, 18), Coordinate(17, 16)}, "a street cannot run from tile (17, 18) to (17, 16)"},
        {"outside the play area", line(4, 20, 8, 20), "a street cannot end on tile (4, 20)"},
    };
    game::eco::Stock* coins = stockOf(r::coins);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled up again for each case, so that money never decides and the price of an earlier
        // street does not count.
        coins->setAmount(1000.0f);
        Path path;
        // Added tile by tile, because a path made from two ends could hold no turn, gap or
        // repeated tile.
        for (Coordinate const& t : c.tiles) path.addNode(t);
        EXPECT_EQ(c.refusal, kelmora::streetPathRefusal(*map, path));
        const game::ActionResult laid = kelmora::buildStreet(*game, path, kelmora::streets::dirt);
        // buildStreet() must give the same reason as the check alone, so that a caller can ask
        // first and show the same text.
        EXPECT_EQ(c.refusal, laid.reason);
        int streets = 0;
        // Counts the streets on the path's tiles after the attempt: none after a refusal, one for
        // each tile after success.
        for (Coordinate const& t : c.tiles) streets += map->getTile(t.x, t.y)->street ? 1 : 0;
        if (*c.refusal) {
            EXPECT_EQ(game::ActionResult::CannotPlace, laid.code);
            EXPECT_EQ(0, streets);
            EXPECT_FLOAT_EQ(1000.0f, coins->getAmount());
        } else {
            EXPECT_TRUE(laid.ok());
            EXPECT_EQ(static_cast<int>(c.tiles.size()), streets);
            // Only that something was paid is checked here; the exact price is the matter of the
            // test above.
            EXPECT_LT(coins->getAmount(), 1000.0f);
        }
    }
    // What was laid connects: the slope's tile to both its neighbours along the street.
    EXPECT_EQ(0x22, map->getTile(20, 24)->streetConnections);
}

}  // namespace
