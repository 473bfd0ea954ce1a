// The fisher hut on the coast, the mine on a cliff, ore veins and ruined mines: where each may
// stand, the fishing ground, and how a deposit passes from vein to site, mine and ruin.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/map/tilemap_serialization.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "map_sketch.h"

namespace {

using contenttest::FeedbackLog;
using contenttest::SketchTown;
using game::map::Building;
using game::map::BuildingClass;
using game::map::Coordinate;
using game::map::ResourceSlot;
using game::map::TileLockInfo;
using game::map::TileMap;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// Holds (x, y) pairs, either as offsets from a building's origin or as map tiles. A set lets two
// areas be compared without regard to the order in which their tiles were collected.
typedef std::set<std::pair<int, int>> Tiles;

// The self-growing slots of a building that another class owns: "resource amount" each.
std::vector<std::string> depositsOf(Building const* building)
{
    std::vector<std::string> out;
    for (ResourceSlot const* slot : building->getResourceSlots()) {
        // A slot keeps the class it was made for in bclass. A vein's slot inside a mine still
        // names the vein, so it differs from the mine's class and is listed. A vein asked about
        // its own slot gives nothing.
        if (slot->getClass()->hasType(game::map::ResourceSlot_SelfGrowing) &&
            slot->getClass()->bclass != building->getClass()) {
            out.push_back(slot->getStock()->getResource()->getName() + " " +
                          std::to_string(static_cast<int>(slot->getStock()->getAmount())));
        }
    }
    return out;
}

// Builds the same text as depositsOf, with the amount cut to a whole number in the same way, so
// the two can be compared directly.
std::string deposit(game::eco::Resource const& resource, float amount)
{
    return resource.getName() + " " + std::to_string(static_cast<int>(amount));
}

// Fixture that stocks the four building materials before a test runs. Tests on refunds therefore
// compare the stock before and after a step and do not expect absolute amounts.
class GroundTown : public SketchTown {
protected:
    GroundTown()
    {
        game::eco::GlobalStock& stock = game->getGlobalStock();
        for (game::eco::Resource const* res : {&r::coins, &r::wood, &r::planks, &r::stone}) {
            stock.createStock(res, 100000.0f);
        }
    }

    float stockOf(game::eco::Resource const& res) const
    {
        return game->getGlobalStock().getStockFor(&res)->getAmount();
    }

    // Water on every node from row `row` down (towards +y), grass above.
    void coastBelow(int row) { contenttest::paintGroundArea(map, 0, row, 41, 41 - row, kelmora::grounds::water); }

    // The cliff of the first form along the whole map: node rows up to `row` + 1 one level up,
    // a canyon along row `row` + 1.
    void cliffAlongRow(int row)
    {
        // The area is row + 2 node rows high because it starts at row 0. With row 18, node rows 0
        // to 19 are raised and row 20 stays at 0, so the drop falls inside a 2x2 footprint whose
        // origin is at y = 18.
        map->getGrid()->setHeightArea(0, 0, 41, row + 2, 1.0f);
        contenttest::paintGroundArea(map, 0, row + 1, 41, 1, kelmora::grounds::canyon);
    }

    // The same turned: node columns up to `column` + 1 up, the canyon along `column` + 1.
    void cliffAlongColumn(int column)
    {
        // With column 20, node columns 0 to 21 are raised and column 22 stays at 0. A 2x2
        // footprint with its origin at x = 20 then lies across the drop.
        map->getGrid()->setHeightArea(0, 0, column + 2, 41, 1.0f);
        contenttest::paintGroundArea(map, column + 1, 0, 1, 41, kelmora::grounds::canyon);
    }

    Building* vein(kelmora::OreVein const& c, int x, int y, float amount)
    {
        // A new vein comes with an amount of its own between 500 and 1000. It is overwritten
        // before the vein goes on the map, so that a test can follow an exact number.
        Building* v = c.createInstance();
        v->getResourceSlots().front()->getStock()->setAmount(amount);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return the vein.
        EXPECT_TRUE(map->add(x, y, v));
        return v;
    }

    // Fills the site's material slots, which completes it; the finished building or null.
    Building* complete(Building* site)
    {
        // Only slots of the material type are filled. A site on a vein also carries the deposit
        // slot, and topping that up would change the amount that the tests follow into the
        // finished mine.
        for (ResourceSlot* slot : site->getResourceSlots()) {
            if (slot->getClass()->hasType(game::map::ResourceSlot_Material)) {
                slot->getStock()->add(slot->getClass()->capacity);
            }
        }
        // The finished building is a new object and is known only through the feedback log. The
        // newest entry is taken, so call this directly after the site it belongs to was placed.
        return log.constructed.empty() ? nullptr : log.constructed.back();
    }

    // Null where no building stands. Tests use it after a demolition or a load, when the ruin,
    // vein or mine now on the tile is an object they hold no pointer to.
    Building* buildingAt(int x, int y) const { return map->getTile(x, y)->building; }
};

// ---- Fisher hut ----

struct CoastCase {
    const char* name;
    game::map::Direction facing;
    // Node area painted water, relative to the hut's origin; the rest stays grass.
    int wx, wy, ww, wh;
    // The fishing ground relative to the origin, and the border row or column.
    Tiles fishing;
    Tiles border;
};

// Turns offsets into map tiles: with the origin at (20, 19) the offset (0, 2) becomes (20, 21).
Tiles shifted(Tiles const& tiles, int x, int y)
{
    Tiles out;
    for (auto const& t : tiles) {
        out.insert({t.first + x, t.second + y});
    }
    return out;
}

// The expected ground is three 2x2 blocks, one on the water side and one on each flank, which
// makes 12 tiles. The border is the pair of tiles on the land side.
TEST_F(GroundTown, TheFourCoastsTurnTheHutAndLockItsFishingGround)
{
    // In all four cases the water begins at the node line with offset 1, the middle of the 2x2
    // footprint. Towards -x, for instance, wx = -20 and ww = 22 paint the columns up to offset 1,
    // which is node column 21 for x = 20.
    const CoastCase cases[] = {
        {"water towards +y",
         game::map::southeast,
         -20,
         1,
         41,
         20,
         {{0, 2}, {1, 2}, {0, 3}, {1, 3}, {-1, 0}, {-1, 1}, {-2, 0}, {-2, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}},
         {{0, -1}, {1, -1}}},
        {"water towards +x",
         game::map::northeast,
         1,
         -20,
         20,
         41,
         {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {0, -1}, {1, -1}, {0, -2}, {1, -2}, {0, 2}, {1, 2}, {0, 3}, {1, 3}},
         {{-1, 0}, {-1, 1}}},
        {"water towards -x",
         game::map::southwest,
         -20,
         -20,
         22,
         41,
         {{-1, 0}, {-1, 1}, {-2, 0}, {-2, 1}, {0, -1}, {1, -1}, {0, -2}, {1, -2}, {0, 2}, {1, 2}, {0, 3}, {1, 3}},
         {{2, 0}, {2, 1}}},
        {"water towards -y",
         game::map::northwest,
         -20,
         -20,
         41,
         22,
         {{0, -1}, {1, -1}, {0, -2}, {1, -2}, {-1, 0}, {-1, 1}, {-2, 0}, {-2, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}},
         {{0, 2}, {1, 2}}},
    };
    const int x = 20;
    const int y = 19;
    for (CoastCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, otherwise the water of the case before would remain and there
        // would be more than one coast.
        useMap(40, 40);
        contenttest::paintGroundArea(map, x + c.wx, y + c.wy, c.ww, c.wh, kelmora::grounds::water);
        std::unique_ptr<Building> hut(b::fisherHut.createInstance());
        FeedbackLog feedback;
        // The check with a listener asks for more than the one without, so a good coast has to
        // pass both.
        ASSERT_TRUE(b::fisherHut.canBePlacedAt(hut.get(), map, x, y, &feedback));
        ASSERT_TRUE(b::fisherHut.canBePlacedAt(hut.get(), map, x, y, nullptr));
        // Nobody sets a direction on the hut here. The placement check turns the instance it is
        // given, so the direction can only be read after a check has succeeded.
        EXPECT_EQ(c.facing, hut->getDirection());
        Tiles fishing;
        Tiles border;
        // Asked after the checks, because the locked tiles depend on the direction they gave the
        // hut.
        for (auto const& lock : b::fisherHut.getTileLockFor(hut.get(), map, x, y)) {
            TileLockInfo const& info = lock.second;
            EXPECT_FALSE(info.allow_buildings);
            EXPECT_TRUE(info.lockedBy(hut.get()));
            // The two kinds of lock are told apart by requires_border: border tiles still let a
            // street through, tiles of the fishing ground do not. Neither kind takes a building.
            if (info.requires_border) {
                EXPECT_TRUE(info.allow_streets);
                border.insert({lock.first.x, lock.first.y});
            } else {
                EXPECT_FALSE(info.allow_streets);
                fishing.insert({lock.first.x, lock.first.y});
            }
        }
        EXPECT_EQ(shifted(c.fishing, x, y), fishing);
        EXPECT_EQ(shifted(c.border, x, y), border);
    }
}

TEST_F(GroundTown, AStraightCoastTakesAHutThroughItsSiteAndOneGrassNodeRefusesIt)
{
    coastBelow(19);
    // The order asks for northeast on a coast with its water towards +y. The site has to turn to
    // southeast by itself and hand that direction on to the finished hut.
    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::fisherHut, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    Building* site = placed.building;
    EXPECT_EQ(&b::constructionSiteFisherHut, site->getClass());
    EXPECT_EQ(game::map::southeast, site->getDirection());
    // The map holds the fishing ground: no building may go there.
    EXPECT_TRUE(map->getTile(20, 21)->lock.lockedBy(site));
    // Offset (3, 1) from the origin (20, 18), the outer edge of the block on the +x flank.
    EXPECT_FALSE(map->getTile(23, 19)->lock.allow_streets);
    Building* hut = complete(site);
    ASSERT_NE(nullptr, hut);
    EXPECT_EQ(&b::fisherHut, hut->getClass());
    EXPECT_EQ(game::map::southeast, hut->getDirection());
    EXPECT_TRUE(map->getTile(21, 20)->lock.lockedBy(hut));
    endFrame();

    // Elsewhere on the same coast, a grass node in the water at (x + 3, y + 2).
    map->getGrid()->setGround(13, 20, &kelmora::grounds::grass, 0);
    std::unique_ptr<Building> other(b::fisherHut.createInstance());
    // This node is refused even without a listener, unlike the land further out at offset (0, 4)
    // in the next test.
    EXPECT_FALSE(b::fisherHut.canBePlacedAt(other.get(), map, 10, 18, nullptr));
    FeedbackLog feedback;
    EXPECT_FALSE(b::fisherHut.canBePlacedAt(other.get(), map, 10, 18, &feedback));
    // The refusal is reported on the whole footprint and not just on the tile next to the grass
    // node.
    for (auto const& tile : Tiles{{10, 18}, {11, 18}, {10, 19}, {11, 19}}) {
        EXPECT_TRUE(feedback.heardBad(tile.first, tile.second)) << tile.first << "," << tile.second;
    }
}

TEST_F(GroundTown, OnlyTheInteractiveCheckAsksForOpenWater)
{
    coastBelow(19);
    // Land in the fishing ground under the hut.
    map->getGrid()->setGround(20, 22, &kelmora::grounds::grass, 0);
    std::unique_ptr<Building> hut(b::fisherHut.createInstance());
    // The grass node lies at offset (0, 4), on the far edge of the fishing ground. The check
    // without a listener does not look that far and accepts the place.
    EXPECT_TRUE(b::fisherHut.canBePlacedAt(hut.get(), map, 20, 18, nullptr));
    FeedbackLog feedback;
    EXPECT_FALSE(b::fisherHut.canBePlacedAt(hut.get(), map, 20, 18, &feedback));
    // With a listener the tile touching the grass node is marked, here offset (0, 3). The
    // footprint and the fishing tile at (21, 20), which does not touch the node, stay unmarked.
    EXPECT_TRUE(feedback.heardBad(20, 21));
    EXPECT_FALSE(feedback.heardBad(20, 18));
    EXPECT_FALSE(feedback.heardBad(21, 20));
}

TEST_F(GroundTown, AHutRefusesStreetsAndSolidBuildingsOnItsFootprintButNotVolatileOnes)
{
    coastBelow(19);
    // Put down without a check so that the ruins share a tile with the planned hut. The hut may
    // replace them, whereas a mine is refused on the same class of building.
    ASSERT_TRUE(map->addWithoutCheck(20, 18, b::ruins.createInstance()));
    std::unique_ptr<Building> hut(b::fisherHut.createInstance());
    EXPECT_TRUE(b::fisherHut.canBePlacedAt(hut.get(), map, 20, 18, nullptr));
    // The ruins are still there, so the street alone turns the accepted place into a refused one.
    map->getMutableTile(21, 18)->street = &kelmora::streets::dirt;
    EXPECT_FALSE(b::fisherHut.canBePlacedAt(hut.get(), map, 20, 18, nullptr));
    FeedbackLog feedback;
    EXPECT_FALSE(b::fisherHut.canBePlacedAt(hut.get(), map, 20, 18, &feedback));
    EXPECT_TRUE(feedback.heardBad(21, 18));
    map->getMutableTile(21, 18)->street = nullptr;
}

TEST_F(GroundTown, RemovedHutsAndMinesRefundHalfTheirCostsWithoutABuildingsChangedEvent)
{
    // One map carries both grounds: the cliff ends at node row 16 and the water begins at row 25,
    // so the hut at y = 24 and the mine at y = 14 do not disturb each other.
    coastBelow(25);
    cliffAlongRow(14);
    struct Case {
        BuildingClass const* c;
        int x, y;
        float coins, wood, planks;
    };
    const Case cases[] = {{&b::fisherHut, 20, 24, 12, 2, 0}, {&b::mine, 20, 14, 40, 3, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        Building* building = place(*c.c, c.x, c.y);
        ASSERT_NE(nullptr, building);
        // Read after placing, so that whatever the placement did to the stock stays out of the
        // difference and only the refund is measured.
        const float coins = stockOf(r::coins);
        const float wood = stockOf(r::wood);
        const float planks = stockOf(r::planks);
        const int changed = log.changed;
        building->demolish();
        EXPECT_EQ(c.coins, stockOf(r::coins) - coins);
        EXPECT_EQ(c.wood, stockOf(r::wood) - wood);
        EXPECT_EQ(c.planks, stockOf(r::planks) - planks);
        EXPECT_EQ(changed, log.changed);
        endFrame();
    }
    // Only the general ruins class is looked for. A mine that leaves something behind leaves
    // b::ruinMine, which is a class of its own.
    EXPECT_TRUE(buildingsOf(&b::ruins).empty());
}

// ---- Cliffs ----

TEST_F(GroundTown, MinesVeinsAndRuinedMinesShareTheTwoCliffs)
{
    struct Case {
        const char* name;
        int form;  // 0 flat, 1 along a row, 2 along a column
        game::map::Direction facing;
    };
    const Case cases[] = {
        {"flat", 0, game::map::Direction_None},
        {"cliff along a row", 1, game::map::northeast},
        {"cliff along a column", 2, game::map::northwest},
    };
    // Row 18 and column 20 are chosen so that both cliffs cross the same footprint at (20, 18).
    // One position can then be tried on every form of ground.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        useMap(40, 40);
        if (c.form == 1) {
            cliffAlongRow(18);
        } else if (c.form == 2) {
            cliffAlongColumn(20);
        }
        // The three classes must agree on where they fit and which way they face, because a mine
        // takes the place of a vein and a ruined mine that of a mine.
        for (BuildingClass const* cls : std::vector<BuildingClass const*>{&b::mine, &b::nuggetsVein, &b::ruinMine}) {
            SCOPED_TRACE(cls->getTypeId());
            std::unique_ptr<Building> building(cls->createInstance());
            const bool fits = cls->canBePlacedAt(building.get(), map, 20, 18, nullptr);
            EXPECT_EQ(c.facing != game::map::Direction_None, fits);
            if (fits) {
                EXPECT_EQ(c.facing, building->getDirection());
            }
        }
        // matchCliff, called directly, has to give the direction that the classes were turned to,
        // and Direction_None on flat ground.
        EXPECT_EQ(c.facing, kelmora::matchCliff(map, 20, 18, 2, 2));
    }
    // Still runs on the map of the last case, the cliff along a column. The place that matches at
    // 2x2 no longer matches when the area is 3 wide.
    EXPECT_EQ(game::map::Direction_None, kelmora::matchCliff(map, 20, 18, 3, 2));
}

TEST_F(GroundTown, AFinishedMineFacesTheWayItsSiteWasTurned)
{
    cliffAlongColumn(20);
    // The requested northeast is the direction for a cliff along a row. This cliff runs along a
    // column, so site and mine must both end up facing northwest.
    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    EXPECT_EQ(game::map::northwest, placed.building->getDirection());
    Building* mine = complete(placed.building);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(game::map::northwest, mine->getDirection());
    // Its border lies below the cliff, beside the footprint.
    EXPECT_TRUE(map->getTile(22, 18)->lock.lockedBy(mine));
    EXPECT_FALSE(map->getTile(20, 20)->lock.lockedBy(mine));
    endFrame();
}

TEST_F(GroundTown, AMineFacesTheCliffAndTakesTheVeinAtItsOrigin)
{
    cliffAlongRow(18);
    Building* bare = place(b::mine, 14, 18);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(game::map::northeast, bare->getDirection());
    // Four slots belong to the mine itself. A fifth appears only when a vein is taken over, as
    // below.
    ASSERT_EQ(4u, bare->getResourceSlots().size());
    EXPECT_TRUE(depositsOf(bare).empty());

    Building* nuggets = vein(b::nuggetsVein, 20, 18, 640.0f);
    Building* mine = place(b::mine, 20, 18);
    ASSERT_NE(nullptr, mine);
    ASSERT_EQ(5u, mine->getResourceSlots().size());
    // A mine placed directly on a vein has the deposit as its first slot. A mine that grew from a
    // site has it as its last, so code looking for the deposit should go by class and not by
    // position.
    ResourceSlot const* first = mine->getResourceSlots().front();
    EXPECT_EQ(&b::nuggetsVein, first->getClass()->bclass);
    EXPECT_EQ(640.0f, first->getStock()->getAmount());
    EXPECT_FALSE(isOnMap(nuggets));
    endFrame();

    // A vein that starts at another tile of the footprint refuses the mine.
    vein(b::oreVein, 25, 18, 700.0f);
    std::unique_ptr<Building> other(b::mine.createInstance());
    // The mine would cover x = 24 and 25, while the vein starts at 25. A deposit is taken over
    // only when both origins are the same, and a mere overlap refuses the place.
    EXPECT_FALSE(b::mine.canBePlacedAt(other.get(), map, 24, 18, nullptr));
    EXPECT_FALSE(b::mine.canBePlacedAt(other.get(), map, 25, 17, nullptr));
    FeedbackLog feedback;
    EXPECT_FALSE(b::mine.canBePlacedAt(other.get(), map, 24, 18, &feedback));
    // So does any other building on it, and a ruined mine may not stand on a ruined mine.
    ASSERT_TRUE(map->addWithoutCheck(29, 19, b::ruins.createInstance()));
    EXPECT_FALSE(b::mine.canBePlacedAt(other.get(), map, 28, 18, nullptr));
    EXPECT_FALSE(b::ruinMine.canBePlacedAt(other.get(), map, 28, 18, nullptr));
    EXPECT_FALSE(b::ruinMine.canBePlacedAt(other.get(), map, 24, 18, nullptr));
}

TEST_F(GroundTown, TheDepositGoesFromVeinThroughSiteAndMineToARuinAndBack)
{
    cliffAlongRow(18);
    Building* nuggets = vein(b::nuggetsVein, 20, 18, 640.0f);

    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    Building* site = placed.building;
    EXPECT_EQ(&b::constructionSiteMine, site->getClass());
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 640)}, depositsOf(site));
    // On the site the deposit comes before the material slots and still names the vein as its
    // class.
    EXPECT_EQ(&b::nuggetsVein, site->getResourceSlots().front()->getClass()->bclass);
    EXPECT_FALSE(isOnMap(nuggets));
    EXPECT_EQ(&b::mine, kelmora::ConstructionSite::getFutureBuildingClassOf(site));

    Building* mine = complete(site);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(&b::mine, mine->getClass());
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 640)}, depositsOf(mine));
    // The finished mine has the same deposit behind its own slots.
    EXPECT_EQ(&b::nuggetsVein, mine->getResourceSlots().back()->getClass()->bclass);
    endFrame();

    // Mining 40 of 640 before the demolition shows that the ruin inherits what is left, 600, and
    // not the amount the vein began with.
    mine->getResourceSlots().back()->getStock()->remove(40.0f);
    ASSERT_TRUE(game::demolishBuilding(*game, mine).ok());
    Building* ruin = buildingAt(20, 18);
    ASSERT_NE(nullptr, ruin);
    EXPECT_EQ(&b::ruinMine, ruin->getClass());
    EXPECT_EQ("ruin_mine", ruin->getObjectTypeId());
    EXPECT_EQ(game::map::northeast, ruin->getDirection());
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 600)}, depositsOf(ruin));
    endFrame();

    // The new site takes over the ruin as an earlier one took the vein: the ruin leaves the map
    // and its 600 pass on.
    placed = game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 600)}, depositsOf(placed.building));
    EXPECT_FALSE(isOnMap(ruin));
    endFrame();
}

TEST_F(GroundTown, ADemolishedMineSiteGivesTheVeinBackAsItWas)
{
    cliffAlongRow(18);
    vein(b::oreVein, 20, 18, 515.0f);
    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    Building* site = placed.building;
    site->getResourceSlots().back()->getStock()->add(5.0f);  // coins delivered
    const float coins = stockOf(r::coins);
    // A fixed seed makes random draws during the demolition repeatable, so the refund can be
    // compared exactly: 2 of the 5 delivered coins come back.
    zkutil::globalRand.setSeed(1);
    ASSERT_TRUE(game::demolishBuilding(*game, site).ok());
    EXPECT_EQ(2.0f, stockOf(r::coins) - coins);
    Building* restored = buildingAt(20, 18);
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(&b::oreVein, restored->getClass());
    // The old amount has to return. A newly made vein would hold some other amount between 500 and
    // 1000.
    EXPECT_EQ(515.0f, restored->getResourceSlots().front()->getStock()->getAmount());
    endFrame();

    // A site on bare rock leaves no vein.
    placed = game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 26, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    ASSERT_TRUE(game::demolishBuilding(*game, placed.building).ok());
    EXPECT_EQ(nullptr, buildingAt(26, 18));
    endFrame();
}

TEST_F(GroundTown, ARuinedMineTakesOnlyADepositThatHoldsSomething)
{
    cliffAlongRow(18);
    vein(b::oreVein, 20, 18, 0.0f);
    // An empty vein does not refuse the ruin. The ruin stands there without any slot, whereas the
    // 800 below are carried over.
    Building* empty = place(b::ruinMine, 20, 18);
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->getResourceSlots().empty());

    vein(b::nuggetsVein, 24, 18, 800.0f);
    Building* full = place(b::ruinMine, 24, 18);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 800)}, depositsOf(full));
    endFrame();
}

TEST_F(GroundTown, ARemovedMineLeavesNoRuinWhereNoneFits)
{
    cliffAlongRow(18);
    vein(b::nuggetsVein, 20, 18, 700.0f);
    Building* mine = place(b::mine, 20, 18);
    ASSERT_NE(nullptr, mine);
    // The cliff is gone: the ruin has nowhere to stand and the deposit is lost.
    map->getGrid()->setHeightArea(0, 0, 41, 41, 0.0f);
    mine->demolish();
    EXPECT_EQ(nullptr, buildingAt(20, 18));
    EXPECT_TRUE(buildingsOf(&b::ruinMine).empty());
    endFrame();
}

TEST(OreVeinClassTest, Catalogue)
{
    for (kelmora::OreVein const* c : {&b::nuggetsVein, &b::oreVein}) {
        SCOPED_TRACE(c->getTypeId());
        // The type id is built from the resource name, so a renamed resource would also change the
        // id under which its vein is found.
        EXPECT_EQ(c, BuildingClass::findInstance(c->getResource()->getName() + "_vein_00"));
        EXPECT_EQ(c, kelmora::OreVein::forResource(c->getResource()));
        EXPECT_EQ(2, c->getWidth());
        EXPECT_EQ(2, c->getHeight());
        EXPECT_EQ(0x9, c->getFlags());
        // Vein, mine, mine site and ruined mine share this value, as they follow one another on
        // the same ground. The hut has a different one.
        EXPECT_EQ(130, c->getPossibleDirections());
        ASSERT_EQ(1u, c->getResourceSlotClasses().size());
        game::map::ResourceSlotClass const& slot = c->getResourceSlotClasses()[0];
        EXPECT_EQ(0x10, slot.getType());
        EXPECT_EQ(500.0f, slot.getInitialMinimum());
        EXPECT_EQ(1000.0f, slot.getCapacity());
        zkutil::globalRand.setSeed(3);
        // Amounts are drawn at random, so 50 instances are tried against the two limits, both of
        // which are allowed values.
        for (int i = 0; i < 50; ++i) {
            std::unique_ptr<Building> v(c->createInstance());
            const float amount = v->getResourceSlots().front()->getStock()->getAmount();
            EXPECT_GE(amount, 500.0f);
            EXPECT_LE(amount, 1000.0f);
            EXPECT_EQ(game::map::BuildingState_Active, v->getState());
        }
    }
    EXPECT_EQ(&b::nuggetsVein, kelmora::OreVein::forResource(&r::nuggets));
    // A resource without a vein gives null, which callers have to expect.
    EXPECT_EQ(nullptr, kelmora::OreVein::forResource(&r::stone));
    EXPECT_EQ(&b::ruinMine, BuildingClass::findInstance("ruin_mine"));
    EXPECT_EQ(0x9, b::ruinMine.getFlags());
    EXPECT_EQ(130, b::ruinMine.getPossibleDirections());
    // The ruin class defines no slots of its own, so a slot found on a ruined mine is an inherited
    // deposit.
    EXPECT_TRUE(b::ruinMine.getResourceSlotClasses().empty());
    EXPECT_EQ("T_GAME_BUILDING_MINE", b::ruinMine.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_MINE", b::ruinMine.getInfoTextKey());
    EXPECT_EQ(170, b::fisherHut.getPossibleDirections());
    EXPECT_EQ(130, b::mine.getPossibleDirections());
    EXPECT_EQ(130, b::constructionSiteMine.getPossibleDirections());
}

// ---- Savegames ----

class SavedGroundTown : public GroundTown {
protected:
    // The map written and read back into the game; null when the map does not load.
    TileMap* reload()
    {
        std::unique_ptr<game::DataChunk> saved(game::map::serializeMap(map));
        EXPECT_NE(nullptr, saved);
        TileMap* loaded = game::map::loadMap(game.get(), saved.get());
        // The game, the fixture and the log all have to move to the new map together. Building
        // pointers taken before the reload belong to the old map, so tests look their buildings up
        // again by tile. If loading fails, all three stay on the old map.
        if (loaded) {
            game->setTileMap(loaded);
            map = loaded;
            log.map = loaded;
        }
        return loaded;
    }
};

TEST_F(SavedGroundTown, AMineKeepsItsInheritedDepositThroughASaveAndLoad)
{
    cliffAlongRow(18);
    vein(b::oreVein, 20, 18, 777.0f);
    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 20, 18, game::map::northeast));
    ASSERT_TRUE(placed.ok()) << placed.reason;
    // The first site is completed and the second left open, so one save covers a finished mine and
    // a site, each with an inherited deposit.
    ASSERT_NE(nullptr, complete(placed.building));
    vein(b::nuggetsVein, 26, 18, 600.0f);
    game::ActionResult site =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::mine, 26, 18, game::map::northeast));
    ASSERT_TRUE(site.ok()) << site.reason;
    endFrame();

    ASSERT_NE(nullptr, reload());
    Building* mine = buildingAt(20, 18);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(&b::mine, mine->getClass());
    // The text matches only if the loaded slot still names the vein as its class; a slot saved as
    // the mine's own would not be listed.
    EXPECT_EQ(std::vector<std::string>{deposit(r::ore, 777)}, depositsOf(mine));
    Building* restoredSite = buildingAt(26, 18);
    ASSERT_NE(nullptr, restoredSite);
    EXPECT_EQ(&b::constructionSiteMine, restoredSite->getClass());
    EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 600)}, depositsOf(restoredSite));
    EXPECT_EQ(&b::mine, kelmora::ConstructionSite::getFutureBuildingClassOf(restoredSite));
}

TEST_F(SavedGroundTown, ASavedMineOverAnotherBuildingIsDroppedOnLoad)
{
    struct Case {
        const char* name;
        int mineX;
        bool kept;
    };
    // The vein stands at (22, 18); a ruined mine at (28, 18).
    const Case cases[] = {
        {"over a vein of another origin", 21, false},
        {"over a ruined mine of another origin", 27, false},
        {"on the vein's origin", 22, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        useMap(40, 40);
        cliffAlongRow(18);
        vein(b::nuggetsVein, 22, 18, 650.0f);
        ASSERT_NE(nullptr, place(b::ruinMine, 28, 18));
        // A mine record at a place where the map would not have put it.
        Building* mine = b::mine.createInstance();
        // The position is set by hand because the add chosen by the cast below takes no
        // coordinates.
        mine->setPosition(c.mineX, 18);
        map->add(static_cast<game::map::MapObject*>(mine));
        std::unique_ptr<game::DataChunk> saved(game::map::serializeMap(map));
        // The mine was needed only for the save. It leaves the live map before it is deleted, so
        // that the map keeps no pointer to it.
        map->remove(mine);
        delete mine;

        std::unique_ptr<TileMap> loaded(game::map::loadMap(game.get(), saved.get()));
        ASSERT_NE(nullptr, loaded);
        Building* there = loaded->getTile(c.mineX, 18)->building;
        if (c.kept) {
            ASSERT_NE(nullptr, there);
            EXPECT_EQ(&b::mine, there->getClass());
            EXPECT_EQ(std::vector<std::string>{deposit(r::nuggets, 650)}, depositsOf(there));
        } else {
            // The tile may be empty or hold something else, as long as it is not the mine. The
            // vein at (22, 18) must survive the dropped record.
            EXPECT_TRUE(there == nullptr || there->getClass() != &b::mine);
            EXPECT_NE(nullptr, loaded->getTile(22, 18)->building);
        }
        loaded->updateFrame(0.0f);
    }
}

// ---- Texts ----

TEST(SpecialGroundTextsTest, EveryKeyHasATextInEachLanguage)
{
    const std::vector<std::string> keys = {
        "T_GAME_BUILDING_CORNFIELD",       "T_GAME_BUILDING_INFO_CORNFIELD",
        "T_GAME_BUILDING_FOREST",          "T_GAME_CONSTRUCT_FARMFIELD",
        "T_GAME_BUILDING_INFO_DECO",       b::ruinMine.getNameTextKey(),
        b::ruinMine.getInfoTextKey(),      b::fisherHut.getPlacementHintTextKey(),
        b::mine.getPlacementHintTextKey(),
    };
    for (const char* language : {"en", "de"}) {
        std::ifstream in(std::string(KELMORA_SOURCE_DIR) + "/Resources/l10n/" + language + ".strings");
        std::stringstream all;
        all << in.rdbuf();
        const std::string strings = all.str();
        // A file that cannot be opened also gives an empty text, so a wrong path stops here and
        // does not report every key as absent.
        ASSERT_FALSE(strings.empty()) << language;
        for (std::string const& key : keys) {
            // Looks for the key in quotes followed by an equals sign with one space on each side.
            // An entry with other spacing would not be found.
            EXPECT_NE(std::string::npos, strings.find("\"" + key + "\" = \"")) << language << " " << key;
        }
    }
}

}  // namespace
