// The buildings from the sawmill to the windmill and the vine field class against their
// tables: keys, texts, costs, unlocks, upkeep, slots, jobs, visitor slots, edges and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_table.h"
#include "game/map/building.h"
#include "kelmora/catalogue.h"

namespace {

using game::map::BuildingClass;
using namespace classtable;
namespace b = kelmora::buildings;

// Checks the catalogue's building classes against literal tables, one row per class. Helpers turn
// costs, keys, slots, edges and jobs into text, so one string comparison covers a whole list, its
// order included. The first three tests share the same nine buildings and split their properties
// between them; the vine field has a test of its own. The last two look at the registry as a whole
// and at the texts. The classes are global objects that are only read here, and the few buildings
// created are deleted at once.
TEST(TownBuildingTableTest, IdentityCostsAndUpkeep)
{
    struct Case {
        BuildingClass const* c;
        const char* key;
        int w, h;
        // Not derivable from the key: building_vineyard goes with JUICER, while the VINEYARD text
        // keys belong to the vine field.
        const char* text;
        const char* costs;
        const char* required;
        float decay;
        // Often half the coins of the construction costs, such as 25 for the sawmill's 50, but not
        // by rule: the warehouse has 125 for 300 and the windmill 65 for 125. Each value is
        // therefore written out.
        const char* repair;
        // The rows share 0x300; the sheepwalk adds 0x40 and the well 0x80.
        int flags;
    };
    const Case cases[] = {
        {&b::sawmill, "building_sawmill", 4, 4, "SAWMILL", "wood 10, coins 50", "building_lumberjack_constructed",
         0.0002f, "coins 25", 0x300},
        {&b::sheepwalk, "building_sheepwalk", 3, 3, "SHEEPWALK", "coins 100", "building_farm_constructed", 0.0f, "",
         0x340},
        {&b::tailor, "building_tailor", 2, 2, "TAILOR", "planks 12, stone 8, coins 230, tools 10",
         "building_market_constructed, building_weaver_constructed", 0.00016666667f, "coins 115", 0x300},
        {&b::tavern, "building_tavern", 3, 3, "TAVERN", "stone 14, tools 12, coins 300, planks 8",
         "building_market_constructed", 0.00016666667f, "coins 150", 0x300},
        {&b::vineyard, "building_vineyard", 4, 4, "JUICER", "planks 10, stone 12, tools 8, coins 400",
         "building_tavern_constructed", 0.0002f, "coins 200", 0x300},
        {&b::warehouse, "building_warehouse", 3, 3, "WAREHOUSE", "stone 10, planks 16, coins 300",
         "building_market_constructed", 0.00012f, "coins 125", 0x300},
        {&b::weaver, "building_weaver", 3, 3, "WEAVER", "coins 260, planks 12, stone 4, tools 6",
         "building_sheepwalk_constructed", 0.00022222222f, "coins 130", 0x300},
        {&b::well, "building_well", 2, 2, "WELL", "planks 3, stone 7, wood 2, coins 60", "", 0.0f, "", 0x380},
        {&b::windmill, "building_windmill", 3, 3, "WINDMILL", "planks 10, wood 8, stone 6, coins 125",
         "building_farm_constructed", 0.00015789474f, "coins 65", 0x300},
    };
    for (Case const& c : cases) {
        // Failed expectations don't stop the loop, so the trace tells which row a message belongs
        // to.
        SCOPED_TRACE(c.key);
        expectIdentity(*c.c, c.key, c.w, c.h, c.text, c.costs, c.required, c.decay);
        EXPECT_EQ(c.repair, amounts(c.c->getRepairCosts()));
        // The unlock key is the class key plus a suffix, and other rows require it.
        // building_sheepwalk gives building_sheepwalk_constructed, which the weaver needs, and the
        // weaver's key is in turn one of the tailor's two. Renaming a class key therefore breaks
        // the rows that depend on it too.
        EXPECT_EQ(std::string(c.key) + "_constructed", keys(c.c->getUnlockKeys()));
        EXPECT_EQ(c.flags, c.c->getFlags());
        EXPECT_EQ("T_GAME_CONSTRUCT_ON_DIRT", c.c->getPlacementHintTextKey());
        // Each makes a plain building named after its key.
        game::map::Building* building = c.c->createInstance();
        EXPECT_EQ(c.key, building->getObjectTypeId());
        // The building was never added to a map, so the test has to delete it.
        delete building;
    }
    // Decimals as stored.
    EXPECT_FLOAT_EQ(0.000157894737f, b::windmill.getDecayRate());
    EXPECT_FLOAT_EQ(0.000222222222f, b::weaver.getDecayRate());
}

// The slot rows belong together with the job rows of the next test: a resource a job uses up needs
// a slot here, and so does its product.
TEST(TownBuildingTableTest, SlotsEdgesIconsAndWorkers)
{
    struct Case {
        BuildingClass const* c;
        // Each entry is resource, amount and flags. Resources that a job only consumes carry 0x1
        // and its products 0x2, as with the sawmill's wood and planks. The vineyard's grapes carry
        // both bits, 0x3, although its job consumes them.
        const char* slots;
        const char* edges;
        const char* icon;
        // Counts workers, not kinds of job: the tailor takes 2 and the warehouse 4, though each
        // lists a single job. The rows with 0 are the ones without jobs.
        int maxWorkers;
        int selection;
    };
    const Case cases[] = {
        {&b::sawmill, "(wood, 10, 0x1), (planks, 20, 0x2)", "0, 0, 1, 0", "res_planks.png", 1, 0},
        {&b::sheepwalk, "(wool, inf, 0x30)", "0, 0, 2, 0", "res_wool.png", 0, 0},
        {&b::tailor, "(fabric, 20, 0x1), (cloths, 10, 0x2)", "0, 255, 255, 0", "res_cloths.png", 2, 1},
        {&b::tavern, "(juice, 0, 0x108)", "0, 4, 4, 0", "wish_tavern.png", 0, 0},
        {&b::vineyard, "(juice, 30, 0x2), (grapes, 30, 0x3)", "0, 4, 254, 0", "res_juice.png", 1, 1},
        {&b::warehouse,
         "(coins, 0, 0x103), (stone, 0, 0x303), (coal, 0, 0x303), (ore, 0, 0x303), (nuggets, 0, 0x303), "
         "(iron, 0, 0x303), (gold, 0, 0x303), (wood, 0, 0x303), (planks, 0, 0x303), (wool, 0, 0x303), "
         "(fabric, 0, 0x303), (flour, 0, 0x303), (corn, 0, 0x303), (water, 0, 0x303), (bread, 0, 0x303), "
         "(fish, 0, 0x303), (tools, 0, 0x303), (grapes, 0, 0x303), (juice, 0, 0x303), (cloths, 0, 0x303), "
         "(jewelry, 0, 0x303), (meat, 0, 0x303)",
         "0, 255, 255, 0", "res_transporting.png", 4, 0},
        {&b::weaver, "(wool, 20, 0x1), (fabric, 10, 0x2)", "0, 255, 255, 0", "res_fabric.png", 1, 0},
        {&b::well, "(water, inf, 0x10)", "0, 255, 0, 0", "res_water.png", 0, 0},
        // The model's default edges.
        {&b::windmill, "(corn, 20, 0x1), (flour, 16, 0x2)", "0, 65535, 65535, 0", "res_flour.png", 1, 0},
    };
    // Bits 1, 3, 5 and 7 make 2 + 8 + 32 + 128 = 170. All nine buildings need this mask, while the
    // vine field needs 0.
    const int allSides = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 7);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        EXPECT_EQ(c.slots, slots(c.c->getResourceSlotClasses()));
        EXPECT_EQ(c.edges, edges(*c.c));
        EXPECT_EQ(c.icon, c.c->getIconFrameName());
        EXPECT_EQ(allSides, c.c->getRequiredBorderMask());
        EXPECT_EQ(c.maxWorkers, c.c->getMaxWorkers());
        EXPECT_EQ(c.selection, c.c->getVisitorSlotSelection());
        // Only the warehouse has a stockyard. Its slots above list an amount of 0 each, so the 200
        // appears nowhere else in the tables.
        EXPECT_EQ(c.c == &b::warehouse ? 200.0f : 0.0f, c.c->getStockyardCapacity());
    }
}

// Jobs are compared as text first; the checks after the loop cover links between objects that the
// text can't show.
TEST(TownBuildingTableTest, VisitorSlotsAndJobs)
{
    struct Case {
        BuildingClass const* c;
        // Entries are split by semicolons, with the tiles before the slash and the remaining
        // properties after it. The well has two tiles, and its w54 matches the 5.4 s that a
        // pick-up takes there in the staffed test.
        const char* visitors;
        // Reads as inputs, products and seconds: "wood 1 -> planks 2 in 18" is one cut of 18 s.
        // The vineyard's entry has no time part, and the warehouse's job carries goods instead of
        // making them.
        const char* jobs;
    };
    const Case cases[] = {
        {&b::sawmill, "carpenter: (0,3) /; saw: / planks", "juicer: wood 1 -> planks 2 in 18"},
        {&b::sheepwalk, "carpenter: (1,2) /; sheep1: (1,2) / q2", ""},
        {&b::tailor, "carpenter: (1,1) /; tailor1: (0,1) / cloths; tailor2: (1,1) / cloths",
         "townie: fabric 2 -> cloths 3 in 20"},
        {&b::tavern, "carpenter: (2,2) /", ""},
        {&b::vineyard, "carpenter: (3,3) /; stove: (3,3) / juice", "juicer: grapes 3 -> juice 4"},
        {&b::warehouse, "carpenter: (2,2) /", "townie: transporting"},
        {&b::weaver, "carpenter: (2,2) /; weaver1: (2,2) / fabric", "townie: wool 4 -> fabric 3 in 12"},
        {&b::well, "carpenter: (1,1) /; well: (1,0) (1,1) / q3 w54", ""},
        {&b::windmill, "carpenter: (2,2) /; wind: / flour", "miller: corn 4 -> flour 4 in 10"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        EXPECT_EQ(c.visitors, visitorSlots(*c.c));
        EXPECT_EQ(c.jobs, jobs(*c.c));
        // The link must hold both ways: a building class lists its jobs, and each job points back
        // to that same class.
        for (game::map::UnitClass const* u : c.c->getWorkerUnitClasses()) {
            EXPECT_EQ(c.c, u->getBuildingClass());
        }
    }
    // The endless sources hand out at their own visitor slots.
    EXPECT_EQ(b::sheepwalk.getVisitorSlotClass("sheep1"), b::sheepwalk.getResourceSlotClasses()[0].pickUpVisitorSlot);
    EXPECT_EQ(b::well.getVisitorSlotClass("well"), b::well.getResourceSlotClasses()[0].pickUpVisitorSlot);
    auto const* sawyer = dynamic_cast<kelmora::ProductionUnit const*>(b::sawmill.getWorkerUnitClasses()[0]);
    // The cast gives null if the job is of another type, so the test stops here before using the
    // pointer.
    ASSERT_NE(nullptr, sawyer);
    // No unit exists in this test, so null is passed; the answer has to come from the class alone.
    EXPECT_TRUE(sawyer->producesResource(nullptr, &kelmora::resources::planks));
    EXPECT_EQ((std::vector<std::string>{"res_wood.png"}), sawyer->getOutputIconFiles());
    auto const* winemaker = b::vineyard.getWorkerUnitClasses()[0];
    EXPECT_TRUE(winemaker->producesResource(nullptr, &kelmora::resources::juice));
    // Grapes have the output bit in the vineyard's slot, yet the job must not claim to produce
    // them: its recipe turns 3 grapes into 4 juice.
    EXPECT_FALSE(winemaker->producesResource(nullptr, &kelmora::resources::grapes));
}

// The vine field is placed like a building but differs from the nine above: no jobs, no border
// requirement, and a type id for its instances that isn't the class key.
TEST(TownBuildingTableTest, VinefieldClass)
{
    kelmora::Vinefield const& c = b::vinefield;
    // The registry has to hand out the catalogue's own object, so addresses are compared. Code
    // that compares class pointers, as buildingsOf() in the fixture does, relies on this.
    EXPECT_EQ(&c, BuildingClass::findInstance("vinefield_1x1"));
    EXPECT_EQ(0x1C4A, c.getFlags());
    EXPECT_EQ("T_GAME_BUILDING_VINEYARD", c.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_VINEYARD", c.getInfoTextKey());
    EXPECT_EQ("T_GAME_CONSTRUCT_VINEFIELD", c.getPlacementHintTextKey());
    EXPECT_EQ("coins 5", amounts(c.getConstructionCosts()));
    // This is the unlock key that the first table expects of building_vineyard, so the tavern
    // leads to the vineyard and the vineyard to the field. The field unlocks nothing further.
    EXPECT_EQ("building_vineyard_constructed", keys(c.getRequiredKeys()));
    EXPECT_EQ("", keys(c.getUnlockKeys()));
    EXPECT_EQ("grapes: (0,0) /", visitorSlots(c));
    EXPECT_EQ("(grapes, 10, 0x70)", slots(c.getResourceSlotClasses()));
    game::map::ResourceSlotClass const& grapes = c.getResourceSlotClasses()[0];
    EXPECT_EQ(5.0f, grapes.initialMinimum);
    // The upper end equals the slot's amount of 10, so a starting stock within 5 to 10 always
    // fits.
    EXPECT_EQ(10.0f, grapes.initialMaximum);
    EXPECT_EQ(6.0f, grapes.growthRate);
    EXPECT_EQ(c.getVisitorSlotClass("grapes"), grapes.pickUpVisitorSlot);
    EXPECT_EQ("255, 255, 255, 0", edges(c));
    EXPECT_EQ("res_grapes.png", c.getIconFrameName());
    EXPECT_EQ(0, c.getRequiredBorderMask());
    // Without decay there is nothing to repair, so the empty repair costs below belong with this
    // zero.
    EXPECT_EQ(0.0f, c.getDecayRate());
    EXPECT_TRUE(c.getRepairCosts().empty());
    EXPECT_TRUE(c.getWorkerUnitClasses().empty());
    // Null stands for no particular building; the interval must not depend on one.
    EXPECT_EQ(game::map::UpdateInterval_EverySecond, c.getUpdateInterval(nullptr));
    game::map::Building* field = c.createInstance(std::string());
    // The instance's id has a variant number added, while findInstance() above takes the plain
    // class key. The two are not interchangeable.
    EXPECT_EQ("vinefield_1x1_0", field->getObjectTypeId());
    delete field;
}

// Compares the whole registry in sequence, so a class that is added, removed or moved in the
// catalogue needs the same change in this list and in the count below it.
TEST(TownBuildingTableTest, TheRegistryListsTheBuildingsInCatalogueOrder)
{
    // Every building class of the catalogue, one per variant, in the order they are built.
    const std::vector<std::string> order = {
        "forest_1x1", "forest_2x2", "cornfield_1x1", "vinefield_1x1", "nuggets_vein_00", "ore_vein_00", "build_street",
        "build_street_stone",
        // Decorations.
        "deco_1x1_fountain", "deco_1x1_tree_01", "deco_1x1_tree_02", "deco_1x1_tree_03", "deco_1x1_flowers_bx",
        "deco_1x1_flowers_by", "deco_1x1_flowers_rx", "deco_1x1_flowers_ry", "deco_1x1_flowers_wx",
        "deco_1x1_flowers_wy", "deco_1x1_wall_x", "deco_1x1_wall_y", "deco_1x1_wall_xy_01", "deco_1x1_wall_xy_02",
        "deco_1x1_wall_xy_03", "deco_1x1_wall_xy_04", "deco_1x1_hedge_x", "deco_1x1_hedge_y", "deco_1x1_fence_x",
        "deco_1x1_fence_y", "deco_1x1_rosegarden_x", "deco_1x1_rosegarden_y", "deco_1x1_flowerbed_01",
        "deco_1x1_flowerbed_02", "dekor_flag01b", "deco_1x2_bench_1", "deco_1x2_bench_5", "deco_2x1_bench_3",
        "deco_2x1_bench_7", "deco_2x2_statue_01", "deco_1x1_statue_01", "deco_1x1_statue_02", "deco_1x1_statue_03",
        "deco_1x1_grave_01", "deco_1x1_grave_02", "deco_1x1_grave_03", "deco_1x2_gallows", "deco_1x1_torch",
        "deco_1x1_pillory", "deco_1x1_birdhouse",
        // Working and service buildings.
        "building_hq", "building_hq_place", "building_farm", "building_warehouse", "building_residence_00",
        "building_residence_01", "building_lumberjack", "building_hunters_cabin", "building_windmill",
        "building_sawmill", "building_bakery", "building_sheepwalk", "building_mine", "building_church",
        "building_tavern", "building_well", "building_market", "building_blacksmith", "building_tailor",
        "building_vineyard", "building_mint", "building_jousting", "building_collector", "building_carpenter",
        "building_weaver", "building_coaler", "building_goldsmith", "building_fishing_lodge",
        // Ruins, corpses, construction sites and what ambient objects leave behind.
        "ruins", "ruin_mine", "deer_corpse", "construction_site", "const_mine", "const_fishing_lodge",
        "ambient_1x1_ruins_00", "ambient_1x1_ruins_01", "ambient_1x1_ruins_02", "ambient_1x1_ruins_03",
        "ambient_1x1_ruins_04", "ambient_1x1_ruins_05", "ambient_1x1_waypoint", "ambient_1x1_dixi"};
    // Guards the list itself: a line lost while editing stops the test here, before the registry
    // is blamed.
    ASSERT_EQ(90u, order.size());
    // Ids are collected as strings so that a mismatch prints names instead of addresses.
    std::vector<std::string> registered;
    for (BuildingClass const* c : BuildingClass::getInstances()) {
        registered.push_back(c->getTypeId());
    }
    EXPECT_EQ(order, registered);
    // Looks up each key on its own as well, since listing a class doesn't show that it can be
    // found by key.
    for (std::string const& key : order) {
        BuildingClass const* c = BuildingClass::findInstance(key);
        ASSERT_NE(nullptr, c) << key;
        EXPECT_EQ(key, c->getTypeId());
    }
    // Near misses that must find nothing: numbers past the last variant, such as ruins_06 after 00
    // to 05, bare prefixes such as deco_1x1_flowers, and bench_1 under 2x1 when it exists only as
    // 1x2. A lookup that matched on prefixes or built keys from parts would fail here.
    for (const char* key : {"deco_1x1_flowers_wz", "deco_1x1_flowers_", "deco_1x1_flowers", "deco_2x1_bench_1",
                            "gold_vein_00", "building_residence_02", "ambient_1x1_ruins_06", "ambient_1x1_grass_00"}) {
        EXPECT_EQ(nullptr, BuildingClass::findInstance(key)) << key;
    }
}

// The classes are listed by hand and not taken from the registry, so a building added to the
// tables above has to be added here too. The two COUNTRYHOME keys are given directly, next to
// those gathered from the ten classes.
TEST(TownBuildingTableTest, EveryTextKeyIsInEachLanguage)
{
    expectTextsInEachLanguage(textKeysOf({"T_GAME_BUILDING_COUNTRYHOME", "T_GAME_BUILDING_INFO_COUNTRYHOME"},
                                         {&b::sawmill, &b::sheepwalk, &b::tailor, &b::tavern, &b::vineyard,
                                          &b::warehouse, &b::weaver, &b::well, &b::windmill, &b::vinefield}));
}

}  // namespace
