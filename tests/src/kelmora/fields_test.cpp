// Corn fields and forests: their data, growth, the seasons, and the farm's own fields.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/player_actions.h"
#include "map_sketch.h"

namespace {

using contenttest::SketchTown;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A set ignores the order in which fields were laid, so whole layouts can be compared with one
// equality.
typedef std::set<std::pair<int, int>> Tiles;

// Takes the first slot without a check, so the building must have at least one. The catalogue test
// holds the field classes to exactly one.
ResourceSlot* cornOf(Building* field)
{
    return field->getResourceSlots().front();
}
float amountOf(Building* b)
{
    return b->getResourceSlots().front()->getStock()->getAmount();
}

// Checks the fixed data of each class against a table. The growth rate counts units per 100
// seconds, as the timing tests further down show.
TEST(FieldClassTest, Catalogue)
{
    struct Case {
        BuildingClass const* c;
        const char* key;
        int size;
        const char* name;
        const char* info;
        const char* hint;
        const char* icon;
        float coins;
        const char* requires;
        game::eco::Resource const* resource;
        float minimum, capacity, growth;
        int type;
    };
    const Case cases[] = {
        {&b::cornfield, "cornfield_1x1", 1, "T_GAME_BUILDING_CORNFIELD", "T_GAME_BUILDING_INFO_CORNFIELD",
         "T_GAME_CONSTRUCT_FARMFIELD", "res_corn.png", 5, "building_farm_constructed", &r::corn, 5, 10, 6, 0x70},
        {&b::forest1x1, "forest_1x1", 1, "T_GAME_BUILDING_FOREST", "T_GAME_BUILDING_INFO_DECO",
         "T_GAME_CONSTRUCT_ON_DIRT", "res_wood.png", 25, "", &r::wood, 5, 5, 0.5f, 0x30},
        {&b::forest2x2, "forest_2x2", 2, "T_GAME_BUILDING_FOREST", "T_GAME_BUILDING_INFO_DECO",
         "T_GAME_CONSTRUCT_ON_DIRT", "res_wood.png", 50, "", &r::wood, 15, 15, 0.5f, 0x30},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        // Compares addresses: the lookup by key must return the global object itself, not an equal
        // copy.
        EXPECT_EQ(c.c, BuildingClass::findInstance(c.key));
        EXPECT_EQ(c.size, c.c->getWidth());
        EXPECT_EQ(c.size, c.c->getHeight());
        EXPECT_EQ(0x1C48, c.c->getFlags());
        EXPECT_EQ(c.name, c.c->getNameTextKey());
        EXPECT_EQ(c.info, c.c->getInfoTextKey());
        EXPECT_EQ(c.hint, c.c->getPlacementHintTextKey());
        EXPECT_EQ(c.icon, c.c->getIconFrameName());
        // Fatal, because the next lines read element 0, which would be out of bounds in an empty
        // list.
        ASSERT_EQ(1u, c.c->getConstructionCosts().size());
        EXPECT_EQ(&r::coins, c.c->getConstructionCosts()[0].resource);
        EXPECT_EQ(c.coins, c.c->getConstructionCosts()[0].amount);
        // Joining the keys lets one string cover both situations: no required key gives an empty
        // string, a single key gives that key.
        std::string requires;
        for (std::string const& key : c.c->getRequiredKeys()) {
            requires += key;
        }
        EXPECT_EQ(c.requires, requires);
        ASSERT_EQ(1u, c.c->getResourceSlotClasses().size());
        game::map::ResourceSlotClass const& slot = c.c->getResourceSlotClasses()[0];
        EXPECT_EQ(c.resource, slot.getResource());
        EXPECT_EQ(c.minimum, slot.getInitialMinimum());
        EXPECT_EQ(c.capacity, slot.getInitialMaximum());
        EXPECT_EQ(c.capacity, slot.getCapacity());
        EXPECT_EQ(c.growth, slot.getGrowthRate());
        EXPECT_EQ(c.type, slot.getType());
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(255, c.c->getPassableEdge(e));
        }
        EXPECT_TRUE(c.c->getWorkerUnitClasses().empty());
    }
}

TEST(FieldClassTest, LooksByFootprint)
{
    // A footprint that neither named forest has, used to reach the fallback for looks, slot and
    // cost.
    kelmora::Forest const other(3, 2);
    struct Case {
        BuildingClass const* c;
        std::set<std::string> looks;
    };
    const Case cases[] = {
        {&b::cornfield, {"cornfield_1x1_0"}},
        {&b::forest1x1, {"forest_1x1_0", "forest_1x1_1", "forest_1x1_2", "forest_1x1_3"}},
        {&b::forest2x2, {"forest_2x2_0", "forest_2x2_1"}},
        {&other, {"forest_3x2_0"}},
    };
    zkutil::globalRand.setSeed(99);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        std::set<std::string> seen;
        // The look is picked at random per instance, so many are created to see every variant; the
        // fixed seed keeps the outcome repeatable.
        for (int i = 0; i < 200; ++i) {
            Building* b = c.c->createInstance(std::string());
            seen.insert(b->getObjectTypeId());
            // The instance was never added to a map, so the loop has to delete it itself.
            delete b;
        }
        EXPECT_EQ(c.looks, seen);
    }
    // Any other footprint: the large slot and cost.
    EXPECT_EQ(50.0f, other.getConstructionCosts()[0].amount);
    EXPECT_EQ(15.0f, other.getResourceSlotClasses()[0].getCapacity());
}

// A town in summer with coins to spend. Fields can enter it in three ways: bought by the player,
// set up as part of a new game's map, or laid by a farm's placed hook.
class FieldTown : public SketchTown {
protected:
    FieldTown()
    {
        // The stock must be created before it is looked up, since the result of getStockFor is
        // used without a check.
        game->getGlobalStock().createStock(&r::coins, 10000.0f);
        game->getGlobalStock().getStockFor(&r::coins)->add(1000.0f);
        game->setTheme(&kelmora::themes::summer);
    }

    // A field bought in play.
    Building* buy(BuildingClass const& c, int x, int y)
    {
        // Goes through the player's placement, which charges the cost. A refusal is reported here
        // but not fatal, so callers check the returned pointer before using it.
        game::ActionResult result =
            game::placeBuilding(*game, game::PlacementOrder::forClass(c, x, y, game::map::northeast));
        EXPECT_TRUE(result.ok()) << result.reason;
        return result.building;
    }

    // A field of a new game's map.
    Building* ripe(int x, int y)
    {
        // Added directly to the map instead of through a player's order. The second that follows
        // advances the whole map, so fields made earlier move on as well.
        Building* field = b::cornfield.createInstance(std::string());
        EXPECT_TRUE(map->add(x, y, field));
        field->initializeForNewGame();
        seconds(1);
        return field;
    }

    void seconds(int n)
    {
        // Advances in steps of one second rather than one long step, so growth and state changes
        // happen as they would in play.
        for (int i = 0; i < n; ++i) {
            map->updateSecond(1.0f);
        }
    }

    // The tiles holding buildings of the class.
    Tiles tilesOf(BuildingClass const* c) const
    {
        Tiles tiles;
        for (Building* field : buildingsOf(c)) {
            // Records one tile per building, its own position. That describes 1 x 1 fields fully,
            // but a larger building would show up as a single tile.
            tiles.insert({field->getTileX(), field->getTileY()});
        }
        return tiles;
    }

    // A finished farm placed on open grass, then the ground changed, then its placed hook.
    Building* farmAt(int x, int y, std::function<void()> const& change = nullptr)
    {
        // The order matters: the farm is added while the ground is still open, then the change is
        // made, and only then does the hook search for room. Changing the ground first could
        // prevent the farm from being added.
        Building* farm = b::farm.createInstance();
        EXPECT_TRUE(map->add(x, y, farm));
        if (change) {
            change();
        }
        b::farm.onBuildingPlaced(farm, map, x, y);
        return farm;
    }
};

// Every tile of columns x0..x1 and rows y0..y1, less the ones listed.
Tiles block(int x0, int x1, int y0, int y1, Tiles const& without = Tiles())
{
    // Both ends are included, so block(19, 21, 19, 21) yields nine tiles.
    Tiles tiles;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            if (!without.count({x, y})) {
                tiles.insert({x, y});
            }
        }
    }
    return tiles;
}

// At 6 units per 100 seconds a field gains 0.06 a second: 9.96 after 166 seconds, still growing,
// and past 10 after 167, where the capacity cuts it to exactly 10.
TEST_F(FieldTown, ACornFieldBoughtInPlayStartsEmptyAndRipensIn167Seconds)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        zkutil::globalRand.setSeed(seed);
        const float coins = game->getGlobalStock().getStockFor(&r::coins)->getAmount();
        // Seeds 1 to 4 give columns 20, 22, 24 and 26, leaving a free column between fields so
        // that none are connected.
        Building* field = buy(b::cornfield, 18 + static_cast<int>(seed) * 2, 20);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(coins - 5.0f, game->getGlobalStock().getStockFor(&r::coins)->getAmount());
        EXPECT_EQ(0.0f, amountOf(field));
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
        seconds(166);
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
        EXPECT_LT(amountOf(field), 10.0f);
        seconds(1);
        EXPECT_EQ(game::map::BuildingState_Active, field->getState());
        EXPECT_EQ(10.0f, amountOf(field));
    }
}

TEST_F(FieldTown, FieldsOfANewGameStartFull)
{
    zkutil::globalRand.setSeed(7);
    for (int i = 0; i < 5; ++i) {
        Building* field = ripe(16 + i * 2, 20);
        EXPECT_EQ(10.0f, amountOf(field));
        EXPECT_EQ(game::map::BuildingState_Active, field->getState());
    }
}

TEST_F(FieldTown, WinterStripsIdleFieldsAndSummerSetsThemGrowing)
{
    zkutil::globalRand.setSeed(4711);
    Building* idle = ripe(16, 20);
    Building* booked = ripe(24, 20);
    contenttest::TestUnit* farmer = addUnit("townie", 24, 21);
    // Booking only 4 of the 10 units is enough to keep the whole field standing: it must still
    // hold 10 and be active after the idle one has been bare for 100 seconds.
    ASSERT_NE(nullptr, cornOf(booked)->bookPickUp(farmer, 4.0f));

    game->setTheme(&kelmora::themes::winter);
    int second = 0;
    // The moment of stripping is not fixed, so the test steps until it happens; the limit of 200
    // ends the loop if it never does.
    while (idle->getState() != game::map::BuildingState_Harvested && second < 200) {
        seconds(1);
        ++second;
    }
    EXPECT_EQ(game::map::BuildingState_Harvested, idle->getState());
    EXPECT_GT(second, 0);
    EXPECT_EQ(0.0f, amountOf(idle));
    // A bare field must not regrow while winter lasts, even over a longer stretch.
    seconds(100);
    EXPECT_EQ(game::map::BuildingState_Harvested, idle->getState());
    EXPECT_EQ(0.0f, amountOf(idle));
    EXPECT_EQ(game::map::BuildingState_Active, booked->getState());
    EXPECT_EQ(10.0f, amountOf(booked));

    game->setTheme(&kelmora::themes::summer);
    seconds(1);
    EXPECT_EQ(game::map::BuildingState_Growing, idle->getState());
    // A few seconds more than the 167 needed to ripen from empty.
    seconds(170);
    EXPECT_EQ(game::map::BuildingState_Active, idle->getState());
    EXPECT_EQ(10.0f, amountOf(idle));
}

TEST_F(FieldTown, ConnectedFieldsStayBareThroughTheWinter)
{
    zkutil::globalRand.setSeed(5);
    std::vector<Building*> group;
    for (int i = 0; i < 3; ++i) {
        // Columns 18, 19 and 20 touch, which makes the three fields one connected group.
        group.push_back(ripe(18 + i, 20));
    }
    game->setTheme(&kelmora::themes::winter);
    int bare = 0;
    for (int second = 0; second < 300 && bare < 3; ++second) {
        seconds(1);
        // Counted afresh each second, so the loop ends only when all three are bare at the same
        // time. Until then, a bare field must not start growing beside neighbours that still
        // stand.
        bare = 0;
        for (Building* field : group) {
            ASSERT_NE(game::map::BuildingState_Growing, field->getState()) << "second " << second;
            bare += field->getState() == game::map::BuildingState_Harvested ? 1 : 0;
        }
    }
    EXPECT_EQ(3, bare);
}

TEST_F(FieldTown, AnEmptiedForestGrowsAgainAtOnce)
{
    for (BuildingClass const* c : std::vector<BuildingClass const*>{&b::forest1x1, &b::forest2x2}) {
        SCOPED_TRACE(c->getTypeId());
        Building* forest = buy(*c, c == &b::forest1x1 ? 18 : 22, 20);
        ASSERT_NE(nullptr, forest);
        seconds(1);
        EXPECT_EQ(game::map::BuildingState_Active, forest->getState());
        const float full = amountOf(forest);
        // No second passes before the next check, so emptying the stock must itself switch the
        // state.
        forest->getResourceSlots().front()->getStock()->remove(full);
        EXPECT_EQ(game::map::BuildingState_Growing, forest->getState());
        seconds(100);
        // The rate of 0.5 per 100 seconds holds for both sizes; the tolerance covers rounding over
        // 100 small additions.
        EXPECT_NEAR(0.5f, amountOf(forest), 1e-4f);
    }
}

TEST_F(FieldTown, AFarmInOpenGrassGetsNineFieldsBeyondItsCorner)
{
    farmAt(14, 14);
    EXPECT_EQ(block(19, 21, 19, 21), tilesOf(&b::cornfield));
    for (Building* field : buildingsOf(&b::cornfield)) {
        // Fields laid by a farm start full, unlike those bought singly.
        EXPECT_EQ(10.0f, amountOf(field));
    }
}

TEST_F(FieldTown, WithWaterBelowTheFieldsGoToTheFirstFullBlockOnTheRight)
{
    // Water from row 20 down spoils the corner block of rows 19 to 21, so the fields move up to
    // rows 11 to 13, just above the farm's first row 14.
    farmAt(14, 14, [this] { contenttest::paintGroundArea(map, 0, 20, 41, 21, kelmora::grounds::water); });
    // Beside the farm the border column keeps every block of the right side below nine but
    // the last.
    EXPECT_EQ(block(19, 21, 11, 13), tilesOf(&b::cornfield));
}

TEST_F(FieldTown, ABestBlockOfSevenIsLaidInItsOwnOrientation)
{
    farmAt(14, 14, [this] {
        // Land only right of and below the farm's origin; two forests in the corner block.
        contenttest::paintGroundArea(map, 0, 0, 41, 14, kelmora::grounds::water);
        contenttest::paintGroundArea(map, 0, 0, 14, 41, kelmora::grounds::water);
        // A fatal assertion here leaves only the lambda; farmAt would still go on to call the
        // hook. The two forests take two of nine tiles, leaving the seven expected below.
        ASSERT_NE(nullptr, place(b::forest1x1, 20, 20));
        ASSERT_NE(nullptr, place(b::forest1x1, 20, 21));
    });
    EXPECT_EQ(block(19, 21, 19, 21, {{20, 20}, {20, 21}}), tilesOf(&b::cornfield));
}

TEST_F(FieldTown, AFarmWithoutBuildableSurroundingsGetsNoFields)
{
    // The water also covers the ground under the farm, which is already standing by then, so only
    // the search for fields is affected.
    farmAt(14, 14, [this] { contenttest::paintGroundArea(map, 0, 0, 41, 41, kelmora::grounds::water); });
    EXPECT_TRUE(tilesOf(&b::cornfield).empty());
}

TEST(FieldBlockTest, ScansKeepTheFirstBestAndStopAtAFullBlock)
{
    game::map::TileMap map(20, 20);
    map.setTileGrounds(0, 0, 20, 20, &kelmora::grounds::water, 0);
    map.setTileGrounds(5, 5, 3, 2, &kelmora::grounds::grass, 0);
    map.setTileGrounds(10, 5, 3, 3, &kelmora::grounds::grass, 0);
    // Each scan gets its own result, because a score of 9 carried over from the first would
    // outrank everything in the second.
    kelmora::FieldBlock best;
    // Anchors (5, 5), (6, 5), ...: six tiles at the first, fewer after; the full block at
    // (10, 5) ends the scan.
    EXPECT_TRUE(kelmora::scoreFieldBlocks(&map, 5, 5, 1, 0, 1, 1, &best));
    EXPECT_EQ(10, best.x);
    EXPECT_EQ(9, best.score);
    kelmora::FieldBlock partial;
    // Steps down instead of right: rows 5 and 6 are grass, so the anchor at y 5 scores 6, y 6
    // scores 3 and later ones nothing. No block is full, so the scan returns false but still
    // reports its best.
    EXPECT_FALSE(kelmora::scoreFieldBlocks(&map, 5, 5, 0, 1, 1, 1, &partial));
    EXPECT_EQ(5, partial.x);
    EXPECT_EQ(5, partial.y);
    EXPECT_EQ(6, partial.score);
}

TEST(FieldBlockTest, AtTheRightMapEdgeOnlyTheLeftAndUpperSidesAreSearched)
{
    // A 5 x 5 area at (7, 8) whose last column is the map's: a full block below it at (9, 13)
    // is never looked at, so the best is three tiles of the left side.
    game::map::TileMap map(12, 20);
    map.setTileGrounds(0, 0, 12, 20, &kelmora::grounds::grass, 0);
    contenttest::paintGroundArea(&map, 0, 0, 6, 21, kelmora::grounds::water);
    contenttest::paintGroundArea(&map, 0, 0, 13, 7, kelmora::grounds::water);
    // The area fills columns 7 to 11 of a map 12 wide. From (6, 12) the block runs left and up
    // over columns 4 to 6 and rows 10 to 12; only column 6 is grass there, hence the score of 3.
    const kelmora::FieldBlock best = kelmora::findFieldBlock(&map, 7, 8, 5, 5);
    EXPECT_EQ(6, best.x);
    EXPECT_EQ(12, best.y);
    EXPECT_EQ(-1, best.dx);
    EXPECT_EQ(-1, best.dy);
    EXPECT_EQ(3, best.score);
    // Two columns further left the lower side is searched and wins at once.
    const kelmora::FieldBlock lower = kelmora::findFieldBlock(&map, 5, 8, 5, 5);
    EXPECT_EQ(9, lower.score);
    EXPECT_EQ(1, lower.dy);
}

}  // namespace
