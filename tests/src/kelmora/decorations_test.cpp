// The catalogue's 40 decorations: keys, texts, prices, decoration values, unlock keys, which
// kinds are laid several at a time, and what placing one does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kelmora/buildings/decorations.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
using game::map::BuildingClass;
namespace d = kelmora::decorations;
namespace r = kelmora::resources;

// One expected catalogue entry. The pointer is compared by address with the registered class, and
// an empty requiredKey means that the decoration is available without an unlock.
struct DecoRow {
    BuildingClass const* decoration;
    const char* key;
    int width;
    int height;
    const char* name;
    float coins;
    int value;
    const char* requiredKey;
    bool severalAtATime;
};

// Keys that several rows share; a decoration with one of them waits for that building. The
// fountain and the gallows spell out theirs, as no other row uses them.
const char* const kMarket = "building_market_constructed";
const char* const kMine = "building_mine_constructed";
const char* const kChurch = "building_church_constructed";

// The order of the rows is part of the expectation: TheCatalogueRegistersThemInOrder compares it
// with the order of registration. A new decoration therefore has to be inserted at its place in
// the catalogue and not simply appended.
std::vector<DecoRow> const& decoTable()
{
    // Built on the first call and then shared by the tests; it holds addresses of the catalogue's
    // objects, not copies, which is what makes the identity check in CatalogueTable possible.
    static const std::vector<DecoRow> rows = {
        {&d::fountain, "deco_1x1_fountain", 1, 1, "T_GAME_BUILDING_FOUNTAIN", 350, 70, "building_well_constructed",
         false},
        {&d::tree01, "deco_1x1_tree_01", 1, 1, "T_GAME_BUILDING_DECOTREE", 50, 15, "", false},
        {&d::tree02, "deco_1x1_tree_02", 1, 1, "T_GAME_BUILDING_DECOTREE", 50, 15, "", false},
        {&d::tree03, "deco_1x1_tree_03", 1, 1, "T_GAME_BUILDING_DECOTREE", 50, 15, "", false},
        {&d::flowersBx, "deco_1x1_flowers_bx", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowersBy, "deco_1x1_flowers_by", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowersRx, "deco_1x1_flowers_rx", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowersRy, "deco_1x1_flowers_ry", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowersWx, "deco_1x1_flowers_wx", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowersWy, "deco_1x1_flowers_wy", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::wallX, "deco_1x1_wall_x", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::wallY, "deco_1x1_wall_y", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::wallXy01, "deco_1x1_wall_xy_01", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::wallXy02, "deco_1x1_wall_xy_02", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::wallXy03, "deco_1x1_wall_xy_03", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::wallXy04, "deco_1x1_wall_xy_04", 1, 1, "T_GAME_BUILDING_STONEWALL", 25, 2, kMine, true},
        {&d::hedgeX, "deco_1x1_hedge_x", 1, 1, "T_GAME_BUILDING_HEDGEMAZE", 15, 5, "", true},
        {&d::hedgeY, "deco_1x1_hedge_y", 1, 1, "T_GAME_BUILDING_HEDGEMAZE", 15, 5, "", true},
        {&d::fenceX, "deco_1x1_fence_x", 1, 1, "T_GAME_BUILDING_FENCE", 15, 2, kMarket, true},
        {&d::fenceY, "deco_1x1_fence_y", 1, 1, "T_GAME_BUILDING_FENCE", 15, 2, kMarket, true},
        {&d::rosegardenX, "deco_1x1_rosegarden_x", 1, 1, "T_GAME_BUILDING_ROSEGARDEN", 35, 20, "", true},
        {&d::rosegardenY, "deco_1x1_rosegarden_y", 1, 1, "T_GAME_BUILDING_ROSEGARDEN", 35, 20, "", true},
        {&d::flowerbed01, "deco_1x1_flowerbed_01", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flowerbed02, "deco_1x1_flowerbed_02", 1, 1, "T_GAME_BUILDING_FLOWERBED", 35, 20, "", true},
        {&d::flag, "dekor_flag01b", 1, 1, "T_GAME_BUILDING_FLAGS", 30, 20, "", false},
        {&d::bench1, "deco_1x2_bench_1", 1, 2, "T_GAME_BUILDING_BENCH", 10, 10, "", false},
        {&d::bench5, "deco_1x2_bench_5", 1, 2, "T_GAME_BUILDING_BENCH", 10, 10, "", false},
        {&d::bench3, "deco_2x1_bench_3", 2, 1, "T_GAME_BUILDING_BENCH", 10, 10, "", false},
        {&d::bench7, "deco_2x1_bench_7", 2, 1, "T_GAME_BUILDING_BENCH", 10, 10, "", false},
        {&d::statueLarge, "deco_2x2_statue_01", 2, 2, "T_GAME_BUILDING_MONUMENT", 200, 60, kMarket, false},
        {&d::statue01, "deco_1x1_statue_01", 1, 1, "T_GAME_BUILDING_MONUMENT", 150, 50, kMarket, false},
        {&d::statue02, "deco_1x1_statue_02", 1, 1, "T_GAME_BUILDING_MONUMENT", 95, 30, kMarket, false},
        {&d::statue03, "deco_1x1_statue_03", 1, 1, "T_GAME_BUILDING_MONUMENT", 50, 40, kMarket, false},
        {&d::grave01, "deco_1x1_grave_01", 1, 1, "T_GAME_BUILDING_MONUMENT", 50, 10, kChurch, false},
        {&d::grave02, "deco_1x1_grave_02", 1, 1, "T_GAME_BUILDING_MONUMENT", 50, 10, kChurch, false},
        {&d::grave03, "deco_1x1_grave_03", 1, 1, "T_GAME_BUILDING_MONUMENT", 50, 10, kChurch, false},
        {&d::gallows, "deco_1x2_gallows", 1, 2, "T_GAME_BUILDING_GALLOWS", 120, 40, "building_sawmill_constructed",
         false},
        {&d::torch, "deco_1x1_torch", 1, 1, "T_GAME_BUILDING_TORCH", 5, 2, "", false},
        {&d::pillory, "deco_1x1_pillory", 1, 1, "T_GAME_BUILDING_PILLORY", 85, 20, "", false},
        {&d::birdhouse, "deco_1x1_birdhouse", 1, 1, "T_GAME_BUILDING_BIRDHOUSE", 10, 5, "", false},
    };
    return rows;
}

// Tells the fame decorations by their C++ type, since the cast yields null for a class that does
// not derive from DecoFameBuildingClass.
bool isFame(BuildingClass const* c)
{
    return dynamic_cast<kelmora::DecoFameBuildingClass const*>(c) != nullptr;
}

// Walks the table and compares each class with its row; the trace names the key, so a failure in
// the loop can be assigned to its decoration.
TEST(DecorationsTest, CatalogueTable)
{
    ASSERT_EQ(40u, decoTable().size());
    for (DecoRow const& row : decoTable()) {
        SCOPED_TRACE(row.key);
        BuildingClass const* c = row.decoration;
        // Compares addresses: the key has to lead to this very object, so a second class
        // registered under the same key and found instead would fail here.
        EXPECT_EQ(c, BuildingClass::findInstance(row.key));
        EXPECT_EQ(row.width, c->getWidth());
        EXPECT_EQ(row.height, c->getHeight());
        EXPECT_EQ(row.name, c->getNameTextKey());
        EXPECT_EQ("T_GAME_BUILDING_INFO_DECO", c->getInfoTextKey());
        // Fatal, since the first cost is read right after it. It also rules out a second resource:
        // decorations cost coins and nothing else.
        ASSERT_EQ(1u, c->getConstructionCosts().size());
        EXPECT_EQ(&r::coins, c->getConstructionCosts()[0].resource);
        EXPECT_FLOAT_EQ(row.coins, c->getConstructionCosts()[0].amount);
        EXPECT_EQ(row.value, c->getDecorationValue());
        // The empty text stands for an empty set, not for a set holding an empty key, so the two
        // cases are compared differently.
        if (row.requiredKey[0] == '\0') {
            EXPECT_TRUE(c->getRequiredKeys().empty());
        } else {
            // Comparing whole sets also catches an additional key that a lookup of the expected
            // one would miss.
            EXPECT_EQ(std::set<std::string>{row.requiredKey}, c->getRequiredKeys());
        }
        // True for 20 of the 40 rows: flowers, walls, hedges, fences, rose gardens and flower
        // beds. Trees, benches, the flag, the torch and the monuments are placed one by one.
        EXPECT_EQ(row.severalAtATime, c->hasFlag(game::map::Building_PlacedInRows));
        // Everything else of the decoration bases stays.
        EXPECT_TRUE(c->hasFlag(game::map::Building_PlacedFinished));
        EXPECT_TRUE(c->hasFlag(game::map::Building_Deconstructable));
        EXPECT_TRUE(c->getWorkerUnitClasses().empty());
        EXPECT_TRUE(c->getResourceSlotClasses().empty());
        EXPECT_EQ(0.0f, c->getDecayRate());
        // Only the fame decorations are looked at by the townsfolk and reported when built.
        const std::string k = row.key;
        // The expectation comes from the key, independently of the class type checked below.
        // Eleven rows match: the fountain, four statues, three graves, the gallows, the pillory
        // and the birdhouse. A new fame decoration with another word in its key needs a further
        // term here.
        const bool fame = k.find("fountain") != std::string::npos || k.find("statue") != std::string::npos ||
                          k.find("grave") != std::string::npos || k.find("gallows") != std::string::npos ||
                          k.find("pillory") != std::string::npos || k.find("birdhouse") != std::string::npos;
        EXPECT_EQ(fame, isFame(c));
        // The analytics name goes together with the fame type; for the other 29 decorations it has
        // to be empty.
        EXPECT_EQ(fame ? "decoration" : "", c->getAnalyticsName());
    }
}

TEST(DecorationsTest, TheCatalogueRegistersThemInOrder)
{
    std::vector<std::string> registered;
    for (BuildingClass const* c : BuildingClass::getInstances()) {
        // The flag has to be named on its own because its key "dekor_flag01b" lacks the common
        // prefix. The filter keeps the order of getInstances(), from which the comparison below
        // draws its meaning.
        if (c->getTypeId().rfind("deco_", 0) == 0 || c->getTypeId() == "dekor_flag01b") {
            registered.push_back(c->getTypeId());
        }
    }
    std::vector<std::string> expected;
    for (DecoRow const& row : decoTable()) {
        expected.push_back(row.key);
    }
    // Comparing the full lists finds a missing, an additional and a misplaced decoration alike; a
    // 41st class with the prefix "deco_" would fail here even if the table did not know it.
    EXPECT_EQ(expected, registered);
}

// A statue of one tile is priced by its look, and look 4 gets the values of look 1. The larger
// footprints tested cost 200 coins and count 60 whatever the look, as 2x2 with looks 1 and 3
// shows.
TEST(DecorationsTest, StatuePricesByFootprintAndLook)
{
    const struct {
        int width;
        int height;
        int look;
        float coins;
        int value;
    } cases[] = {
        {1, 1, 1, 150, 50}, {1, 1, 2, 95, 30},  {1, 1, 3, 50, 40},  {1, 1, 4, 150, 50},
        {2, 2, 1, 200, 60}, {2, 2, 3, 200, 60}, {1, 2, 2, 200, 60},
    };
    for (auto const& c : cases) {
        // Rebuilds the key that the constructor is expected to form: 1, 2, 2 gives
        // "deco_1x2_statue_02". The fixed "0" fits looks of one digit.
        const std::string key =
            "deco_" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_statue_0" + std::to_string(c.look);
        SCOPED_TRACE(key);
        // The catalogue's own statues are registered already; these go under another key.
        if (BuildingClass::findInstance(key)) {
            BuildingClass const* known = BuildingClass::findInstance(key);
            EXPECT_FLOAT_EQ(c.coins, known->getConstructionCosts()[0].amount);
            EXPECT_EQ(c.value, known->getDecorationValue());
            continue;
        }
        // Reached by the combinations that the catalogue does not hold, such as 1x1 with look 4,
        // so the price rule is tested beyond the registered statues.
        kelmora::DecoStatue statue(c.width, c.height, c.look);
        EXPECT_EQ(key, statue.getTypeId());
        EXPECT_FLOAT_EQ(c.coins, statue.getConstructionCosts()[0].amount);
        EXPECT_EQ(c.value, statue.getDecorationValue());
    }
}

// The number in a bench's name is its direction. Directions 1 and 5 belong to the 1x2 footprint, 3
// and 7 to 2x1, so the two have to be changed together.
TEST(DecorationsTest, BenchesKeepTheirDirectionAndSelectionShape)
{
    const struct {
        kelmora::DecoBench const* bench;
        int direction;
        // The selection rectangle may begin left of the origin, as the -6 of bench7 shows.
        int x, y, w, h;
    } cases[] = {
        {&d::bench1, 1, 12, 20, 28, 26},
        {&d::bench5, 5, 9, 20, 30, 26},
        {&d::bench3, 3, 10, 10, 33, 25},
        {&d::bench7, 7, -6, 18, 33, 28},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bench->getTypeId());
        EXPECT_EQ(c.direction, c.bench->getDirection());
        EXPECT_EQ(c.x, c.bench->getSelectionShape().x);
        EXPECT_EQ(c.y, c.bench->getSelectionShape().y);
        EXPECT_EQ(c.w, c.bench->getSelectionShape().width);
        EXPECT_EQ(c.h, c.bench->getSelectionShape().height);
    }
}

TEST_F(ContentTown, PlacedDecorationsStandFinishedAndCountForTheTown)
{
    Building* tree = place(d::tree02, 20, 20);
    // Fatal, as the pointer is used in the next lines; the same holds for the bench below.
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("deco_1x1_tree_02", tree->getObjectTypeId());
    EXPECT_EQ(15, tree->getClass()->getDecorationValue());
    Building* bench = place(d::bench7, 22, 20);
    ASSERT_NE(nullptr, bench);
    // The bench is 2 wide and 1 high, so placed at (22, 20) it also covers (23, 20). Asking the
    // second tile shows that the whole footprint points to the building, not just its origin.
    EXPECT_EQ(bench, map->getTile(23, 20)->building);
}

}  // namespace
