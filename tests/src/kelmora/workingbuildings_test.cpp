// The working buildings' data against their table: keys, texts, costs, unlocks, upkeep,
// slots, jobs, visitor slots, edges and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_table.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/visitorslot.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "test_support.h"

namespace {

using game::eco::ResourceAmount;
using game::map::BuildingClass;
using game::map::Coordinate;
using game::map::ResourceSlotClass;
using game::map::VisitorSlotClass;
namespace b = kelmora::buildings;
using namespace classtable;

// Checks one row per building class. The required keys are written in alphabetical order because
// the class keeps them in a sorted set. Decay rates appear as a quotient where one fits and as a
// decimal otherwise; 7 / 40000 for the bakery is the 0.000175 checked again after the loop.
TEST(WorkingBuildingTableTest, IdentityCostsAndUpkeep)
{
    struct Case {
        BuildingClass const* c;
        const char* key;
        int w, h;
        const char* text;
        const char* costs;
        const char* required;
        float decay;
        // Coins for a repair, a figure of its own rather than a fixed share of the building price:
        // the bakery costs 125 coins and repairs for 60, the blacksmith costs 175 and repairs for
        // 140.
        int repair;
    };
    const Case cases[] = {
        {&b::bakery, "building_bakery", 3, 3, "BAKERY", "wood 6, stone 10, planks 8, coins 125",
         "building_windmill_constructed", 7.0f / 40000.0f, 60},
        {&b::blacksmith, "building_blacksmith", 3, 3, "TOOLMAKER", "stone 12, planks 8, coins 175",
         "building_mint_constructed", 0.00017391305f, 140},
        {&b::carpenter, "building_carpenter", 3, 3, "CARPENTER", "wood 6, planks 12, tools 20, coins 550",
         "building_blacksmith_constructed, building_sawmill_constructed", 1.0f / 15000.0f, 275},
        {&b::coaler, "building_coaler", 3, 3, "COALER", "wood 14, planks 8, coins 95",
         "building_lumberjack_constructed, building_mine_constructed, building_sawmill_constructed", 1.0f / 7000.0f,
         50},
        {&b::collector, "building_collector", 3, 3, "TAXCOLLECTOR", "coins 750, planks 10, stone 20, tools 15",
         "building_blacksmith_constructed, building_mine_constructed, building_sawmill_constructed", 3.0f / 35000.0f,
         350},
        {&b::farm, "building_farm", 5, 5, "FARM", "wood 6, planks 10, coins 100", "building_sawmill_constructed",
         0.0001764706f, 50},
        {&b::fisherHut, "building_fishing_lodge", 2, 2, "FISHERHUT", "coins 25, wood 4", "", 1.0f / 6800.0f, 13},
        {&b::goldsmith, "building_goldsmith", 3, 3, "GOLDSMITH", "coins 350, planks 10, stone 8, tools 12",
         "building_market_constructed, building_mint_constructed", 0.00015f, 175},
        {&b::huntersHome, "building_hunters_cabin", 3, 3, "HUNTER", "coins 80, wood 6, planks 4", "", 1.0f / 9000.0f,
         10},
        {&b::lumberjack, "building_lumberjack", 3, 3, "LUMBERJACK", "coins 20, wood 2", "", 1.0f / 9000.0f, 10},
        {&b::marketplace, "building_market", 5, 5, "MARKETSQUARE", "wood 6, planks 8, stone 4, coins 110",
         "building_sawmill_constructed", 3.0f / 23000.0f, 60},
        {&b::mine, "building_mine", 2, 2, "MINE", "planks 2, wood 6, coins 80", "building_lumberjack_constructed",
         3.0f / 19000.0f, 40},
        {&b::mint, "building_mint", 4, 4, "MINT", "planks 6, wood 10, stone 12, coins 220",
         "building_mine_constructed, building_sawmill_constructed", 7.0f / 45000.0f, 110},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        expectIdentity(*c.c, c.key, c.w, c.h, c.text, c.costs, c.required, c.decay);
        // The whole rendered list is compared, so a second repair resource would fail here even
        // with the right number of coins.
        EXPECT_EQ("coins " + std::to_string(c.repair), amounts(c.c->getRepairCosts()));
        EXPECT_EQ(1u, c.c->getUnlockKeys().count(std::string(c.key) + "_constructed"));
        // Masks out the one flag in which the classes may differ and requires the rest to be
        // exactly 0x300, so an extra or a lost bit fails for each row. The masked flag is checked
        // after the loop for two of the classes.
        EXPECT_EQ(0x300, c.c->getFlags() & ~game::map::Building_KeepsOutput);
    }
    // Decimals as stored.
    EXPECT_FLOAT_EQ(0.000175f, b::bakery.getDecayRate());
    EXPECT_EQ(game::map::Building_KeepsOutput, b::huntersHome.getFlags() & game::map::Building_KeepsOutput);
    EXPECT_EQ(0, b::lumberjack.getFlags() & game::map::Building_KeepsOutput);
}

// Each slot is written as resource, amount and flags. The rows agree with the recipes in
// JobsAndRecipes: a resource that a job uses up carries 0x1, and one that a job yields has a slot
// with 0x2. In the bakery wood and flour have 0x1 and bread has 0x2. A changed recipe therefore
// usually needs a change here too.
TEST(WorkingBuildingTableTest, SlotsEdgesIconsAndHints)
{
    struct Case {
        BuildingClass const* c;
        const char* slots;
        const char* edges;
        const char* icon;
        const char* hint;
        int borderMask;
        int maxWorkers;
        int selection;
    };
    // Bits 1, 3, 5 and 7, which add up to 2 + 8 + 32 + 128 = 170. The fisher hut and the mine each
    // require a single one of these bits, 2 and 8.
    const int allSides = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 7);
    const Case cases[] = {
        {&b::bakery, "(wood, 10, 0x1), (flour, 10, 0x1), (bread, 20, 0x2)", "0, 255, 255, 0", "res_bread.png", "DIRT",
         allSides, 1, 0},
        {&b::blacksmith, "(wood, 10, 0x1), (iron, 10, 0x1), (tools, 20, 0x2)", "0, 255, 255, 0", "res_tools.png",
         "DIRT", allSides, 2, 1},
        {&b::carpenter, "", "0, 255, 255, 0", "res_repair.png", "DIRT", allSides, 1, 0},
        {&b::coaler, "(wood, 10, 0x1), (coal, 20, 0x2)", "0, 255, 255, 0", "res_coal.png", "DIRT", allSides, 1, 0},
        {&b::collector, "", "0, 255, 255, 0", "res_coins.png", "DIRT", allSides, 1, 0},
        {&b::farm, "(corn, 20, 0x2), (wool, 20, 0x2)", "0, 24, 24, 0", "res_farmer.png", "DIRT", allSides, 2, 0},
        {&b::fisherHut, "(fish, 20, 0x2)", "255, 255, 255, 255", "res_fish.png", "COAST", 1 << 1, 1, 0},
        {&b::goldsmith, "(tools, 30, 0x1), (gold, 10, 0x1), (jewelry, 10, 0x2)", "0, 255, 255, 0", "res_jewelry.png",
         "DIRT", allSides, 1, 0},
        {&b::huntersHome, "(meat, 20, 0x2)", "0, 0, 2, 0", "res_meat.png", "DIRT", allSides, 1, 0},
        {&b::lumberjack, "(wood, 20, 0x2)", "0, 1, 0, 0", "res_wood.png", "DIRT", allSides, 1, 0},
        {&b::marketplace,
         "(fish, 0, 0x30b), (juice, 0, 0x30b), (bread, 0, 0x30b), (jewelry, 0, 0x30b), (cloths, 0, 0x30b), "
         "(meat, 0, 0x30b)",
         "0, 255, 0, 0", "wish_market.png", "DIRT", allSides, 0, 0},
        {&b::mine, "(stone, inf, 0x10), (stone, 20, 0x2), (nuggets, 20, 0x2), (ore, 20, 0x2)", "0, 0, 0, 0",
         "res_mine.png", "CLIFF", 1 << 3, 1, 0},
        {&b::mint, "(coal, 20, 0x1), (ore, 20, 0x1), (nuggets, 20, 0x1), (iron, 10, 0x2), (gold, 10, 0x2)",
         "0, 4, 255, 0", "res_iron.png", "DIRT", allSides, 2, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        EXPECT_EQ(c.slots, slots(c.c->getResourceSlotClasses()));
        // The mine's edges are not compared here, so the edges column of its row has no part in
        // the result.
        if (c.c != &b::mine) {
            EXPECT_EQ(c.edges, edges(*c.c));
        }
        EXPECT_EQ(c.icon, c.c->getIconFrameName());
        // The column holds just the end of the text key. The three endings in use, DIRT, COAST and
        // CLIFF, are also listed by hand in the text test at the end, so a new ending has to be
        // added there as well.
        EXPECT_EQ(std::string("T_GAME_CONSTRUCT_ON_") + c.hint, c.c->getPlacementHintTextKey());
        EXPECT_EQ(c.borderMask, c.c->getRequiredBorderMask());
        // A limit on workers, not a count of jobs: the mine has three jobs but takes one worker,
        // and the blacksmith has one job but takes two.
        EXPECT_EQ(c.maxWorkers, c.c->getMaxWorkers());
        EXPECT_EQ(c.selection, c.c->getVisitorSlotSelection());
    }
    // Values that only the market's row would need, so they are checked outside the table. Its six
    // slots show an amount of 0, while the class has a stockyard capacity of 100.
    EXPECT_EQ(1u, b::marketplace.getUnlockKeys().count("merchant-available"));
    EXPECT_EQ(100.0f, b::marketplace.getStockyardCapacity());
    EXPECT_EQ(2, b::marketplace.getExtraParameter());
}

// Slots are separated by semicolons and written as name, positions, a slash and then what the slot
// serves. Either part may be empty: a carpenter slot names no goods, and the fisher hut's fishing
// slot and the mine's miner slot have no position. Positions count from the building's origin, so
// (2,2) is the far corner of a 3 by 3 building.
TEST(WorkingBuildingTableTest, VisitorSlots)
{
    struct Case {
        BuildingClass const* c;
        const char* slots;
    };
    const Case cases[] = {
        {&b::bakery, "carpenter: (2,2) /; stove: (2,0) / bread"},
        {&b::blacksmith, "carpenter: (2,2) /; stove: (2,2) / tools; stove2: (1,2) / tools"},
        {&b::carpenter, "carpenter: (2,2) /"},
        {&b::coaler, "carpenter: (2,2) /; coaler1: (2,2) / coal"},
        {&b::collector, "carpenter: (2,2) /"},
        {&b::farm, "carpenter: (4,4) /"},
        {&b::fisherHut, "carpenter: (1,1) (0,0) (1,0) (0,1) /; fishing: / fish"},
        {&b::goldsmith, "carpenter: (2,2) /; goldsmith1: (2,2) / jewelry"},
        {&b::huntersHome, "carpenter: (1,2) /"},
        {&b::lumberjack, "carpenter: (2,0) /"},
        {&b::marketplace, "carpenter: (4,4) /; market1: (4,3) / q3; market2: (4,3) / q3"},
        {&b::mine, "carpenter: (1,1) /; miner: / stone nuggets ore"},
        {&b::mint, "carpenter: (3,3) /; gold: (3,3) / gold iron; gold2: (3,3) / gold iron"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.slots, visitorSlots(*c.c)) << c.c->getTypeId();
    }
    // The market stores hand out at their visitor slots.
    std::vector<std::string> pickUps;
    // Collects one entry per resource slot in slot order, with a dash for a slot that has no
    // pick-up place. The expected names therefore line up with the market's slots in the table
    // above: fish and meat, first and last, go to market1 and the four between them to market2.
    for (ResourceSlotClass const& s : b::marketplace.getResourceSlotClasses()) {
        pickUps.push_back(s.pickUpVisitorSlot ? s.pickUpVisitorSlot->getName() : "-");
    }
    EXPECT_EQ((std::vector<std::string>{"market1", "market2", "market2", "market2", "market2", "market1"}), pickUps);
}

// A recipe reads as worker, inputs, an arrow, outputs and the length of one round. The fisher hut
// uses up nothing, which leaves two spaces before its arrow. Jobs are separated by semicolons, and
// the market, which has no workers, gives an empty string.
TEST(WorkingBuildingTableTest, JobsAndRecipes)
{
    struct Case {
        BuildingClass const* c;
        const char* jobs;
    };
    const Case cases[] = {
        {&b::bakery, "miller: wood 1, flour 2 -> bread 3 in 10"},
        {&b::blacksmith, "craftsman: wood 1, iron 1 -> tools 2 in 15"},
        {&b::carpenter, "craftsman: repair"},
        {&b::coaler, "townie: wood 2 -> coal 3 in 12"},
        {&b::collector, "sheriff: coins"},
        {&b::farm, "farmer: harvests corn 4 in 10; juicer: harvests wool 4 in 15"},
        {&b::fisherHut, "townie:  -> fish 2 in 40"},
        {&b::goldsmith, "townie: gold 2, tools 1 -> jewelry 2 in 20"},
        {&b::huntersHome, "hunter: meat"},
        {&b::lumberjack, "lumberjack: harvests wood 4 in 15"},
        {&b::marketplace, ""},
        {&b::mine, "craftsman: mines nuggets; craftsman: mines ore; craftsman: mines stone"},
        {&b::mint, "craftsman: coal 2, ore 4 -> iron 3 in 12; craftsman: coal 2, nuggets 4 -> gold 3 in 12"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.jobs, jobs(*c.c)) << c.c->getTypeId();
        // The link must hold in both directions: each worker class listed by a building has to
        // point back to that same building object, so one worker class cannot serve two buildings.
        for (game::map::UnitClass const* u : c.c->getWorkerUnitClasses()) {
            EXPECT_EQ(c.c, u->getBuildingClass());
        }
    }
    // The bakery has a single worker class, so index 0 is the miller. The cast gives null if it is
    // not a ProductionUnit, and the fatal check stops the test before the calls below use it.
    auto const* miller = dynamic_cast<kelmora::ProductionUnit const*>(b::bakery.getWorkerUnitClasses()[0]);
    ASSERT_NE(nullptr, miller);
    // Despite its name, the plural getter returns the icons of the inputs, wood and flour, in
    // recipe order. The singular one returns the icon of the product.
    EXPECT_EQ((std::vector<std::string>{"res_wood.png", "res_flour.png"}), miller->getOutputIconFiles());
    EXPECT_EQ("res_bread.png", miller->getOutputIconFile());
    EXPECT_TRUE(miller->producesResource(nullptr, &kelmora::resources::bread));
    // Flour is part of the miller's recipe but only as an input, so it must not count as produced.
    EXPECT_FALSE(miller->producesResource(nullptr, &kelmora::resources::flour));
}

}  // namespace

namespace {

// The building list is written by hand and matches the thirteen rows of the tables above; a new
// building must be added here too, or its texts go unchecked. The construction site and the ruins
// are not in that list, so their keys are passed one by one.
TEST(WorkingBuildingTextsTest, EveryKeyHasATextInEachLanguage)
{
    expectTextsInEachLanguage(
        textKeysOf({"T_GAME_CONSTRUCT_ON_DIRT", "T_GAME_CONSTRUCT_ON_COAST", "T_GAME_CONSTRUCT_ON_CLIFF",
                    b::constructionSite.getNameTextKey(), b::ruins.getNameTextKey(), b::ruins.getInfoTextKey()},
                   {&b::bakery, &b::blacksmith, &b::carpenter, &b::coaler, &b::collector, &b::farm, &b::fisherHut,
                    &b::goldsmith, &b::huntersHome, &b::lumberjack, &b::marketplace, &b::mine, &b::mint}));
}

}  // namespace
