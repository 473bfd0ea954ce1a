// The buildings from the sawmill to the windmill on a running map: the tavern's hooks, the
// sheepwalk placed finished, the endless sources and the warehouse's storage room.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/player_actions.h"
#include "kelmora/buildings/constructionsite.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
using game::map::ResourceSlot;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// An empty, harvested patch that can be walked into: anything a building's border clears away.
class Stubble : public game::map::BuildingClass {
public:
    Stubble() : BuildingClass("test_stubble", 1, 1, game::map::Building_Volatile)
    {
        setPassableEdges(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        game::map::ResourceSlotClass crop(0.0f, 10.0f, &r::grapes,
                                          game::map::ResourceSlot_Output | game::map::ResourceSlot_SelfGrowing);
        // Both ends of the initial range are zero, so the stock starts empty on each run instead
        // of at a drawn amount.
        crop.setInitialRange(0.0f, 0.0f);
        addResourceSlot(crop);
    }
};

TEST_F(ContentTown, TavernCreditsItsWishAndLeavesItsSurroundingsAlone)
{
    game::eco::Economy& economy = game->getEconomy();
    // The wish starts as twenty samples of 0, so each full sample moves the average by 1/20.
    // Placing the tavern adds one, 1/20 = 0.05, and initializeForNewGame adds ten more, 11/20 =
    // 0.55.
    economy.addWish(kelmora::needs::tavern, 20, 0.0f);
    Stubble stubble;
    // The patch lies one column left of and one row past the tavern's tile (18, 18), inside the
    // strip that other buildings clear when they are placed.
    Building* patch = place(stubble, 17, 19);
    ASSERT_NE(nullptr, patch);
    contenttest::TestUnit* deer = addUnit("animal", 19, 19);

    Building* tavern = place(b::tavern, 18, 18);
    ASSERT_NE(nullptr, tavern);
    EXPECT_FLOAT_EQ(1.0f / 20.0f, economy.getSatisfactionValue(kelmora::needs::tavern));
    EXPECT_TRUE(isOnMap(patch));
    EXPECT_TRUE(isOnMap(deer));
    EXPECT_FALSE(map->isEnqueuedForDeletion(deer));
    // Still unlocked: the tile map unlocks a class's keys when it adds the building.
    EXPECT_TRUE(game->isKeyUnlocked("building_tavern_constructed"));

    // A tavern standing when the game starts gives ten full samples.
    tavern->initializeForNewGame();
    EXPECT_FLOAT_EQ(11.0f / 20.0f, economy.getSatisfactionValue(kelmora::needs::tavern));

    // The base hook of the other buildings clears the same border.
    Building* other = place(stubble, 23, 19);
    ASSERT_NE(nullptr, place(b::weaver, 24, 18));
    EXPECT_FALSE(isOnMap(other));
    endFrame();
    // Buildings point to their class, and this class is a local of the test. The surviving patch
    // has to be demolished and the frame ended before stubble goes out of scope.
    patch->demolish();
    endFrame();
}

TEST_F(ContentTown, OnlyTheSheepwalkStandsFinishedAtOnce)
{
    game::eco::GlobalStock& stock = game->getGlobalStock();
    // Plenty of each material, with room to spare, keeps a shortage from being the reason a
    // placement is refused.
    for (game::eco::Resource const* res : {&r::coins, &r::wood, &r::planks, &r::stone, &r::tools}) {
        stock.createStock(res, 10000.0f);
        stock.add(game::eco::ResourceAmount(res, 1000.0f));
    }
    const game::ActionResult sheepwalk =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::sheepwalk, 14, 14, game::map::northeast));
    ASSERT_TRUE(sheepwalk.ok()) << sheepwalk.reason;
    EXPECT_EQ(&b::sheepwalk, sheepwalk.building->getClass());
    // The sheepwalk's 100 coins are paid on placement: 1000 - 100 = 900. The log of constructed
    // buildings holds it at once, with no construction site in between.
    EXPECT_EQ(900.0f, stock.getStockFor(&r::coins)->getAmount());
    EXPECT_EQ((std::vector<Building*>{sheepwalk.building}), log.constructed);

    int x = 20;
    for (game::map::BuildingClass const* c : std::vector<game::map::BuildingClass const*>{
             &b::sawmill, &b::tailor, &b::tavern, &b::vineyard, &b::warehouse, &b::weaver, &b::well, &b::windmill}) {
        SCOPED_TRACE(c->getTypeId());
        const game::ActionResult site =
            game::placeBuilding(*game, game::PlacementOrder::forClass(*c, x, 16, game::map::northeast));
        ASSERT_TRUE(site.ok()) << site.reason;
        // What stands on the map is a site, and the class asked for is found as the site's future
        // class.
        EXPECT_EQ(c, kelmora::ConstructionSite::getFutureBuildingClassOf(site.building));
        // Every site uses the same tile (20, 16), so each must be gone by the end of its frame
        // before the next class can be placed.
        site.building->demolish();
        endFrame();
    }
    // Eight sites placed and demolished leave the coins where the sheepwalk left them.
    EXPECT_EQ(900.0f, stock.getStockFor(&r::coins)->getAmount());
    endFrame();
}

TEST_F(ContentTown, SheepwalkAndWellNeverRunDry)
{
    struct Case {
        game::map::BuildingClass const* c;
        game::eco::Resource const* resource;
    };
    int x = 14;
    for (Case const& c : {Case{&b::sheepwalk, &r::wool}, Case{&b::well, &r::water}}) {
        SCOPED_TRACE(c.c->getTypeId());
        Building* source = place(*c.c, x, 16);
        x += 6;
        ASSERT_NE(nullptr, source);
        ASSERT_EQ(1u, source->getResourceSlots().size());
        game::eco::Stock* stock = source->getResourceSlots()[0]->getStock();
        EXPECT_EQ(c.resource, stock->getResource());
        EXPECT_TRUE(std::isinf(stock->getAmount()));
        // Fifty removals of 4 take 200 units in full. Infinity minus a finite amount is still
        // infinity, so the stock needs no refilling and the building stays active.
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(4.0f, stock->remove(4.0f).amount);
        }
        EXPECT_TRUE(std::isinf(stock->getAmount()));
        EXPECT_EQ(game::map::BuildingState_Active, source->getState());
        source->demolish();
        endFrame();
    }
}

TEST_F(ContentTown, WarehouseAddsRoomForEveryGoodButCoins)
{
    game::eco::GlobalStock& stock = game->getGlobalStock();
    std::vector<game::eco::Resource const*> goods;
    // The town's stocks must exist before the warehouse is placed, because its slots are tied to
    // them. Goods keep the order of the slot classes, which the index comparisons below rely on.
    for (game::map::ResourceSlotClass const& slot : b::warehouse.getResourceSlotClasses()) {
        stock.createStock(slot.resource, 50.0f);
        goods.push_back(slot.resource);
    }
    ASSERT_EQ(22u, goods.size());
    auto capacities = [&] {
        std::vector<float> out;
        for (game::eco::Resource const* good : goods) {
            out.push_back(stock.getStockFor(good)->getStockyard()->getCapacity());
        }
        return out;
    };
    // Each good starts with room for 50 and the warehouse adds 200, giving 250. Coins, the first
    // slot, stay at 50.
    std::vector<float> expected(22, 250.0f);
    expected[0] = 50.0f;  // coins

    Building* warehouse = place(b::warehouse, 16, 16);
    ASSERT_NE(nullptr, warehouse);
    EXPECT_EQ(expected, capacities());
    // Its slots are the town's stocks.
    for (size_t i = 0; i < goods.size(); ++i) {
        EXPECT_EQ(stock.getStockFor(goods[i]), warehouse->getResourceSlots()[i]->getStock());
    }
    // Demolishing takes the added 200 back, so all 22 capacities return to 50.
    warehouse->demolish();
    endFrame();
    EXPECT_EQ(std::vector<float>(22, 50.0f), capacities());
}

TEST_F(ContentTown, TavernServesTheTownsJuice)
{
    game->getGlobalStock().createStock(&r::juice, 100.0f);
    game->getGlobalStock().add(game::eco::ResourceAmount(&r::juice, 30.0f));
    Building* tavern = place(b::tavern, 16, 16);
    ASSERT_NE(nullptr, tavern);
    ResourceSlot* drink = tavern->getResourceSlot(&r::juice, game::map::ResourceSlot_Consumable);
    ASSERT_NE(nullptr, drink);
    // The slot shares the town's stock object instead of holding its own, so the 30 units added
    // earlier are visible in the tavern without any delivery.
    EXPECT_EQ(game->getGlobalStock().getStockFor(&r::juice), drink->getStock());
    EXPECT_EQ(30.0f, drink->getStock()->getAmount());
    endFrame();
}

}  // namespace
