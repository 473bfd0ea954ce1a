// The construction actions behind the map's placement markers: reserving and refunding a
// placement's price in the game, placing a building, planting field pieces and deconstruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "building_test_support.h"
#include "game/construction_actions.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/game_listeners.h"
#include "game/map/path.h"

namespace buildingtest {
namespace {

using game::ActionResult;
using game::PlacementOrder;

// Tests compare the whole list, so an extra event fails them just as a missing one does.
class Events : public game::ConstructionListener {
public:
    void onBuildingConstructed(Building* b) override { words.push_back("finished " + b->getClass()->getTypeId()); }
    void onBuildingConstructionStarted(Building* b, BuildingClass const* c) override
    {
        // Names the class that was ordered and the class now standing on the map, which differ
        // while a site is being built.
        words.push_back("started " + c->getTypeId() + " as " + b->getClass()->getTypeId());
    }
    void onBuildingsChanged() override { words.push_back("changed"); }
    std::vector<std::string> words;
};

// A class whose construction starts with a building of another class, so a test can tell the site
// from the finished building by getClass().
class SiteClass : public BuildingClass {
public:
    SiteClass(std::string const& id, BuildingClass const& site_, int flags_)
        : BuildingClass(id, 2, 2, flags_), site(site_)
    {
    }
    Building* createInstanceForConstruction(std::string const&) const override { return site.createInstance(); }
    BuildingClass const& site;
};

class ConstructionActionsTest : public Town, public ::testing::Test {
protected:
    ConstructionActionsTest()
    {
        // Only coins and wood get a global stock, so stock() and setStock() may be called for
        // those two alone.
        game->getGlobalStock().createStock(coins.get(), 1000.0f);
        game->getGlobalStock().createStock(wood.get(), 1000.0f);
        game->addListener(static_cast<game::ConstructionListener*>(&events));
        // The self-growing grain slot is what the field pieces are planted into later.
        field.addResourceSlot(ResourceSlotClass(10.0f, grain.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing));
    }
    ~ConstructionActionsTest() override
    {
        // The listener leaves while the game still exists, and the game goes before the building
        // classes below are destroyed.
        game->removeListener(static_cast<game::ConstructionListener*>(&events));
        game.reset();
    }
    float stock(Resource const* r) { return game->getGlobalStock().getGlobalStockFor(r)->getAmount(); }
    void setStock(Resource const* r, float a) { game->getGlobalStock().getGlobalStockFor(r)->setAmount(a); }

    Events events;
    // Declared before sawmill, which keeps a reference to it, so it is built first and destroyed
    // last.
    BuildingClass site{"site", 2, 2, 0};
    SiteClass sawmill{"sawmill", site, 0};
    BuildingClass fence{"fence", 1, 1, Building_PlacedInRows};
    BuildingClass field{"field", 1, 1, 0};
};

TEST_F(ConstructionActionsTest, ACancelGivesBackWhatTheReservationTookNotTheList)
{
    struct Case {
        float coinsBefore, woodBefore;
        float coinsTaken, woodTaken;
    };
    // The list: 30 coins and 10 wood (grain has no global stock and takes nothing).
    const Case cases[] = {
        {100.0f, 50.0f, 30.0f, 10.0f},
        {12.0f, 50.0f, 12.0f, 10.0f},  // the stock held less than the list
        {0.0f, 4.5f, 0.0f, 4.5f},
    };
    const std::vector<ResourceAmount> list = {ResourceAmount(coins.get(), 30.0f), ResourceAmount(wood.get(), 10.0f),
                                              ResourceAmount(grain.get(), 3.0f)};
    // Each round ends with the reservation refunded and empty, so the next one starts without
    // leftovers.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.coinsBefore);
        setStock(coins.get(), c.coinsBefore);
        setStock(wood.get(), c.woodBefore);
        // Takes no more than there is: with 4.5 wood in stock, a listed 10 takes 4.5 and leaves 0.
        const std::vector<ResourceAmount> taken = game::reservePlacementCosts(*game, list);
        EXPECT_FLOAT_EQ(c.coinsBefore - c.coinsTaken, stock(coins.get()));
        EXPECT_FLOAT_EQ(c.woodBefore - c.woodTaken, stock(wood.get()));
        // Summed per resource, so the check holds whether a resource of which nothing was taken is
        // left out or listed with 0.
        float coinsListed = 0, woodListed = 0;
        for (ResourceAmount const& t : taken) {
            EXPECT_NE(grain.get(), t.resource);
            (t.resource == coins.get() ? coinsListed : woodListed) += t.amount;
        }
        EXPECT_FLOAT_EQ(c.coinsTaken, coinsListed);
        EXPECT_FLOAT_EQ(c.woodTaken, woodListed);
        EXPECT_EQ(taken, game->getPlacementReservation()) << "the game keeps what was taken";
        // No list is passed in, so the refund comes from what the game kept. In the second case,
        // giving back the listed 30 coins would leave 30 where there were 12.
        game::refundPlacementCosts(*game);
        EXPECT_FLOAT_EQ(c.coinsBefore, stock(coins.get()));
        EXPECT_FLOAT_EQ(c.woodBefore, stock(wood.get()));
        EXPECT_TRUE(game->getPlacementReservation().empty());
    }
}

TEST_F(ConstructionActionsTest, PlacingMakesASiteOrTheFinishedBuildingAndChargesNothingReserved)
{
    setStock(coins.get(), 50.0f);
    PlacementOrder order;
    // instant stays off, so the map gets the site; no costs are listed, so the coins are not
    // touched.
    order.buildingClass = &sawmill;
    order.x = 10;
    order.y = 11;
    ActionResult r = game::placeBuilding(*game, order);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(&site, r.building->getClass());
    // The far corner of the 2 x 2 footprint placed at (10, 11).
    EXPECT_EQ(r.building, map->getTile(11, 12)->building);
    EXPECT_EQ(std::vector<std::string>{"started sawmill as site"}, events.words);
    EXPECT_FLOAT_EQ(50.0f, stock(coins.get()));

    events.words.clear();
    order.instant = true;
    // Directly beside the site, which covers x 10 to 11.
    order.x = 12;
    order.y = 11;
    r = game::placeBuilding(*game, order);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(&sawmill, r.building->getClass());
    EXPECT_EQ(std::vector<std::string>{"finished sawmill"}, events.words);

    // Refused on a taken spot: nothing placed, nothing heard.
    events.words.clear();
    // The order is repeated unchanged, so its spot is taken by the sawmill just placed. The count
    // would show an object left behind by the refusal.
    const size_t objects = map->getObjects().size();
    r = game::placeBuilding(*game, order);
    EXPECT_EQ(ActionResult::CannotPlace, r.code);
    EXPECT_EQ(objects, map->getObjects().size());
    EXPECT_TRUE(events.words.empty());
}

TEST_F(ConstructionActionsTest, APiecePaidAtConfirmIsPaidOnlyWhenTheMapTookIt)
{
    PlacementOrder order;
    order.buildingClass = &fence;
    order.instant = true;
    order.costs = {ResourceAmount(wood.get(), 4.0f)};
    struct Case {
        int x, y;
        float woodBefore;
        ActionResult::Code code;
        float woodAfter;
    };
    // The order matters: the first case takes the tile that the second is refused, and the fourth
    // has to leave (11, 10) free for the fifth. A stock of exactly the price is enough and ends at
    // 0.
    const Case cases[] = {
        {10, 10, 9.0f, ActionResult::Done, 5.0f},
        {10, 10, 9.0f, ActionResult::CannotPlace, 9.0f},  // the map refuses the taken tile
        {0, 0, 9.0f, ActionResult::CannotPlace, 9.0f},    // outside the play area
        {11, 10, 3.0f, ActionResult::CannotAfford, 3.0f},
        {11, 10, 4.0f, ActionResult::Done, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.woodBefore);
        // Refilled for each case, so woodAfter does not depend on the cases before it.
        setStock(wood.get(), c.woodBefore);
        order.x = c.x;
        order.y = c.y;
        const ActionResult r = game::placeBuilding(*game, order);
        EXPECT_EQ(c.code, r.code) << r.reason;
        EXPECT_FLOAT_EQ(c.woodAfter, stock(wood.get()));
    }
    EXPECT_EQ(nullptr, map->getTile(0, 0)->building);
}

TEST_F(ConstructionActionsTest, APlacementSpendsTheReservationOnceAndARefusalKeepsItOpen)
{
    setStock(wood.get(), 20.0f);
    // Takes 8 of the 20 wood right away, before anything is placed.
    game::reservePlacementCosts(*game, {ResourceAmount(wood.get(), 8.0f)});
    ASSERT_FLOAT_EQ(12.0f, stock(wood.get()));
    PlacementOrder order;
    order.buildingClass = &fence;
    order.instant = true;
    order.costs = {ResourceAmount(wood.get(), 8.0f)};
    // Says that the listed costs have already been taken, so the placement settles them from the
    // reservation.
    order.reserved = true;
    order.x = 0;
    order.y = 0;
    // Refused outside the play area: nothing paid, the reservation stays for the next try.
    EXPECT_EQ(ActionResult::CannotPlace, game::placeBuilding(*game, order).code);
    EXPECT_FLOAT_EQ(12.0f, stock(wood.get()));
    EXPECT_EQ((std::vector<ResourceAmount>{ResourceAmount(wood.get(), 8.0f)}), game->getPlacementReservation());
    // Placed: the reservation is spent, the listed costs are not charged again.
    order.x = 10;
    order.y = 10;
    ASSERT_TRUE(game::placeBuilding(*game, order).ok());
    // Charging the list as well would leave 12 - 8 = 4.
    EXPECT_FLOAT_EQ(12.0f, stock(wood.get()));
    EXPECT_TRUE(game->getPlacementReservation().empty());
    // A cancel afterwards has nothing to give back.
    game::refundPlacementCosts(*game);
    // A reservation that was still open would bring the stock back to 20.
    EXPECT_FLOAT_EQ(12.0f, stock(wood.get()));
}

TEST_F(ConstructionActionsTest, TheBuildMenusOrderPaysAFinishedClassAndGivesASiteForFree)
{
    BuildingClass finished{"finished_fence", 1, 1, Building_PlacedFinished};
    finished.addConstructionCost(wood.get(), 6.0f);
    // Far more than the 10 wood in stock, so the site below could not be placed if the order
    // charged for it.
    sawmill.addConstructionCost(wood.get(), 50.0f);
    setStock(wood.get(), 10.0f);
    // The class's flag makes the order instant and puts the construction costs on it: 10 - 6
    // leaves 4 wood.
    const PlacementOrder paid = PlacementOrder::forClass(finished, 10, 10);
    EXPECT_TRUE(paid.instant);
    EXPECT_EQ(finished.getConstructionCosts(), paid.costs);
    ASSERT_TRUE(game::placeBuilding(*game, paid).ok());
    EXPECT_FLOAT_EQ(4.0f, stock(wood.get()));
    // The tile is free, but the 4 wood left do not cover the price of 6.
    EXPECT_EQ(ActionResult::CannotAfford, game::placeBuilding(*game, PlacementOrder::forClass(finished, 12, 10)).code);

    const PlacementOrder free = PlacementOrder::forClass(sawmill, 14, 10);
    EXPECT_FALSE(free.instant);
    EXPECT_TRUE(free.costs.empty());
    const ActionResult r = game::placeBuilding(*game, free);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(&site, r.building->getClass());
    EXPECT_FLOAT_EQ(4.0f, stock(wood.get()));
}

TEST_F(ConstructionActionsTest, FieldPiecesAreCheckedBeforeTheMapAndEachPlacedOnePays)
{
    // One piece's tile is taken; the coins pay for two pieces only.
    ASSERT_TRUE(place(field, 9, 10));
    setStock(coins.get(), 25.0f);
    // Worked through in this order: (10, 10) pays 10 and leaves 15, (9, 10) is taken and costs
    // nothing, (10, 9) pays 10 and leaves 5, and (9, 9) cannot be paid with 5.
    const std::vector<Coordinate> tiles = {Coordinate(10, 10), Coordinate(9, 10), Coordinate(10, 9), Coordinate(9, 9)};
    const game::FieldPiecesResult r =
        game::placeFieldPieces(*game, field, grain.get(), tiles, ResourceAmount(coins.get(), 10.0f));
    EXPECT_EQ(2, r.placed);
    EXPECT_FLOAT_EQ(20.0f, r.paid);
    EXPECT_FLOAT_EQ(5.0f, stock(coins.get()));
    // One entry per tile asked for, in the same order, with null where nothing was placed.
    ASSERT_EQ(4u, r.pieces.size());
    EXPECT_TRUE(r.pieces[0] && r.pieces[2]);
    EXPECT_FALSE(r.pieces[1] || r.pieces[3]);
    EXPECT_EQ(nullptr, map->getTile(9, 9)->building) << "a piece that cannot be paid is never offered";
    for (Building* piece : {r.pieces[0], r.pieces[2]}) {
        // A planted piece is already growing and starts with 2 grain in its slot, not with none.
        EXPECT_EQ(BuildingState_Growing, piece->getState());
        EXPECT_FLOAT_EQ(2.0f, piece->getResourceSlot(grain.get(), ResourceSlot_SelfGrowing)->getStock()->getAmount());
    }
}

TEST_F(ConstructionActionsTest, DeconstructionRemovesEachMarkedBuildingOnceWithTheStreets)
{
    // Only the plaza may be deconstructed; the house has no flags, so marking it has no effect.
    BuildingClass plaza("plaza", 2, 2, Building_Deconstructable | Building_Walkable);
    BuildingClass house("house", 1, 1, 0);
    StreetType dirt('d', "dirt", 0, 1.5f, 0.5f, 1.0f, 2.0f);
    Building* p = place(plaza, 10, 10);
    Building* h = place(house, 13, 10);
    ASSERT_TRUE(p && h);
    Path street;
    // Three street tiles, of which the last, (13, 13), is left unmarked below and has to survive.
    for (int x = 11; x <= 13; ++x) street.addNode(Coordinate(x, 13));
    map->buildStreet(street, &dirt);
    ASSERT_TRUE(map->getTile(12, 13)->street);

    // Every tile of the plaza and the house marked, and two of the street.
    const std::vector<Coordinate> marked = {Coordinate(10, 10), Coordinate(11, 10), Coordinate(10, 11),
                                            Coordinate(11, 11), Coordinate(13, 10), Coordinate(11, 13),
                                            Coordinate(12, 13)};
    // The result counts buildings: the plaza's four marked tiles make 1, and neither the house nor
    // the street tiles add to it.
    EXPECT_EQ(1, game::deconstructTiles(*game, marked));
    EXPECT_TRUE(map->isEnqueuedForDeletion(p));
    EXPECT_EQ(nullptr, map->getTile(11, 11)->building);
    EXPECT_EQ(h, map->getTile(13, 10)->building);
    EXPECT_EQ(nullptr, map->getTile(11, 13)->street);
    EXPECT_EQ(nullptr, map->getTile(12, 13)->street);
    EXPECT_NE(nullptr, map->getTile(13, 13)->street);
    // Listeners hear of the change once for the whole call, not once per tile.
    EXPECT_EQ(std::vector<std::string>{"changed"}, events.words);
    // The deletion queue frees it once (AddressSanitizer watches).
    game->update(0.1f);
    // The plaza is gone from its tile, so marking it again finds nothing to remove.
    EXPECT_EQ(0, game::deconstructTiles(*game, {Coordinate(10, 10)}));
}

}  // namespace
}  // namespace buildingtest
