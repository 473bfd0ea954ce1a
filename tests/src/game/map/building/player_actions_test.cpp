// The player's actions on the model: each checks, pays, applies and notifies; a refused
// action changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "building_test_support.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/game_listeners.h"
#include "game/player_actions.h"

namespace buildingtest {
namespace {

using game::ActionResult;

// Records construction and tax events as words.
class EventLog : public game::ConstructionListener, public game::TradeListener {
public:
    void onBuildingConstructed(Building* b) override { words.push_back("finished " + b->getClass()->getTypeId()); }
    void onBuildingConstructionStarted(Building* b, BuildingClass const* c) override
    {
        // The class that was ordered comes first, then the class of the building that now stands
        // there, so a house built through its site reads "started house as site".
        words.push_back("started " + c->getTypeId() + " as " + b->getClass()->getTypeId());
    }
    void onBuildingsChanged() override { words.push_back("changed"); }
    void onTaxCollected(ResourceAmount const& a) override
    {
        // The cast drops a fraction, so an amount of 9.0 is logged as "taxes 9".
        words.push_back("taxes " + std::to_string(static_cast<int>(a.amount)));
    }
    std::vector<std::string> words;
};

// A class built through a site of another class.
class BuiltClass : public BuildingClass {
public:
    BuiltClass(std::string const& id, BuildingClass const& site_) : BuildingClass(id, 2, 2, 0), site(site_) {}
    // The new building is one of the site's class, not of this one, so its getClass() returns the
    // site.
    Building* createInstanceForConstruction(std::string const&) const override { return site.createInstance(); }
    BuildingClass const& site;
};

// The hut is placed finished and may be demolished, the house goes through a site, and the
// residence has neither flag but holds the coin slots for the tax test.
class PlayerActionsTest : public Town, public ::testing::Test {
protected:
    PlayerActionsTest()
    {
        game->getGlobalStock().createStock(coins.get(), 1000.0f);
        game->getGlobalStock().createStock(wood.get(), 1000.0f);
        // EventLog has two listener bases, so each cast names the interface that is being
        // registered.
        game->addListener(static_cast<game::ConstructionListener*>(&events));
        game->addListener(static_cast<game::TradeListener*>(&events));
        // Two entries of coins: only their sum tells whether the hut is affordable.
        hut.addConstructionCost(coins.get(), 30.0f);
        hut.addConstructionCost(wood.get(), 10.0f);
        // The hut now costs 30 + 5 = 35 coins and 10 wood.
        hut.addConstructionCost(coins.get(), 5.0f);
        house.addConstructionCost(wood.get(), 50.0f);
        // The tax test reaches these slots by index: 0 is TaxesReady, 1 is TaxDeposit, 2 is a
        // plain output that must not be taxed.
        residence.addResourceSlot(
            ResourceSlotClass(100.0f, coins.get(), ResourceSlot_Output | ResourceSlot_TaxesReady));
        residence.addResourceSlot(
            ResourceSlotClass(100.0f, coins.get(), ResourceSlot_Output | ResourceSlot_TaxDeposit));
        residence.addResourceSlot(ResourceSlotClass(100.0f, coins.get(), ResourceSlot_Output));
    }
    ~PlayerActionsTest() override
    {
        // The log is a member and dies before the Town base, so the game has to drop both pointers
        // to it first.
        game->removeListener(static_cast<game::ConstructionListener*>(&events));
        game->removeListener(static_cast<game::TradeListener*>(&events));
        // The buildings go before their classes.
        game.reset();
    }

    // The stock is dereferenced unchecked, so a resource needs its createStock call first; the
    // constructor makes those for coins and wood.
    float stock(Resource const* r) { return game->getGlobalStock().getGlobalStockFor(r)->getAmount(); }
    void setStock(Resource const* r, float amount) { game->getGlobalStock().getGlobalStockFor(r)->setAmount(amount); }

    EventLog events;
    AnyFacingClass hut{"hut", 1, 1, Building_PlacedFinished | Building_Demolishable};
    // Declared before house, which keeps a reference to it, so it is also destroyed after it.
    BuildingClass site{"site", 2, 2, 0};
    BuiltClass house{"house", site};
    AnyFacingClass residence{"residence", 2, 2, 0};
};

// The cases share one tile, so the one that succeeds comes last: a refused order must leave the
// tile free for the next.
TEST_F(PlayerActionsTest, FinishedBuildingIsPaidInFullOrNotPlaced)
{
    struct Case {
        float coins, wood;
        ActionResult::Code code;
        float coinsAfter, woodAfter;
    };
    // Against a price of 35 coins and 10 wood, the first case is one coin short, the second one
    // wood short, and the third keeps 40 - 35 = 5 coins and 12 - 10 = 2 wood.
    const Case cases[] = {
        {34.0f, 10.0f, ActionResult::CannotAfford, 34.0f, 10.0f},  // each coins entry alone would do
        {35.0f, 9.0f, ActionResult::CannotAfford, 35.0f, 9.0f},
        {40.0f, 12.0f, ActionResult::Done, 5.0f, 2.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.coins);
        setStock(coins.get(), c.coins);
        setStock(wood.get(), c.wood);
        events.words.clear();
        ActionResult r = game::placeBuilding(*game, game::PlacementOrder::forClass(hut, 10, 10, southeast));
        EXPECT_EQ(c.code, r.code) << r.reason;
        EXPECT_FLOAT_EQ(c.coinsAfter, stock(coins.get()));
        EXPECT_FLOAT_EQ(c.woodAfter, stock(wood.get()));
        if (r.ok()) {
            ASSERT_TRUE(r.building);
            EXPECT_EQ(r.building, map->getTile(10, 10)->building);
            EXPECT_EQ(southeast, r.building->getDirection());
            EXPECT_EQ(std::vector<std::string>{"finished hut"}, events.words);
        } else {
            EXPECT_FALSE(r.reason.empty());
            EXPECT_EQ(nullptr, map->getTile(10, 10)->building);
            EXPECT_TRUE(events.words.empty());
        }
    }
    // The tile is taken now: refused, and nothing is paid.
    setStock(coins.get(), 100.0f);
    // Both stocks are well above the price, so only the occupied tile can cause the refusal.
    setStock(wood.get(), 100.0f);
    events.words.clear();
    ActionResult again = game::placeBuilding(*game, game::PlacementOrder::forClass(hut, 10, 10, southeast));
    EXPECT_EQ(ActionResult::CannotPlace, again.code);
    EXPECT_FLOAT_EQ(100.0f, stock(coins.get()));
    EXPECT_TRUE(events.words.empty());
}

TEST_F(PlayerActionsTest, OtherClassesArePlacedAsTheirSiteWithoutPaying)
{
    // The house costs 50 wood and there is none, so success shows that starting a site neither
    // checks nor takes the cost.
    setStock(wood.get(), 0.0f);
    ActionResult r = game::placeBuilding(*game, game::PlacementOrder::forClass(house, 10, 10, northeast));
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(&site, r.building->getClass());
    // A 2 by 2 footprint at (10, 10) reaches (11, 11), the corner opposite its origin.
    EXPECT_EQ(r.building, map->getTile(11, 11)->building);
    EXPECT_EQ(std::vector<std::string>{"started house as site"}, events.words);

    // The fixture's own pointer is cleared with the game's, so nothing here goes on using the old
    // map.
    game->setTileMap(nullptr);
    map = nullptr;
    EXPECT_EQ(ActionResult::NoMap,
              game::placeBuilding(*game, game::PlacementOrder::forClass(house, 8, 8, northeast)).code);
}

TEST_F(PlayerActionsTest, DemolishOnlyWhatTheClassAndTheGameAllow)
{
    Building* fixed = place(residence, 10, 10);
    Building* hutBuilding = place(hut, 13, 13);
    ASSERT_TRUE(fixed && hutBuilding);
    EXPECT_EQ(ActionResult::NotAllowed, game::demolishBuilding(*game, fixed).code);
    EXPECT_EQ(fixed, map->getTile(10, 10)->building);
    // A null building is answered with the same code as a missing map, not dereferenced.
    EXPECT_EQ(ActionResult::NoMap, game::demolishBuilding(*game, nullptr).code);

    // The hut's class allows demolition, so the refusal comes from the key alone; class and key
    // must both agree.
    game->setKeyAllowed("BTN_CONTEXTMENU_ERASE", false);
    EXPECT_EQ(ActionResult::NotAllowed, game::demolishBuilding(*game, hutBuilding).code);
    EXPECT_EQ(hutBuilding, map->getTile(13, 13)->building);
    EXPECT_TRUE(events.words.empty());

    game->setKeyAllowed("BTN_CONTEXTMENU_ERASE", true);
    EXPECT_TRUE(game::demolishBuilding(*game, hutBuilding).ok());
    // The tile is free at once, without an update of the game in between.
    EXPECT_EQ(nullptr, map->getTile(13, 13)->building);
    EXPECT_EQ(std::vector<std::string>{"changed"}, events.words);
}

// Fractions are cut slot by slot, not from the sum: 7.6 and 2.5 give 7 + 2 = 9, where the sum of
// 10.1 would give 10.
TEST_F(PlayerActionsTest, TaxesAreTheWholeCoinsOfTheTaxSlots)
{
    Building* a = place(residence, 10, 10);
    Building* b = place(residence, 13, 13);
    ASSERT_TRUE(a && b);
    auto fill = [](Building* building, float ready, float deposit, float output) {
        building->getResourceSlots()[0]->getStock()->setAmount(ready);
        building->getResourceSlots()[1]->getStock()->setAmount(deposit);
        building->getResourceSlots()[2]->getStock()->setAmount(output);
    };
    fill(a, 7.6f, 2.5f, 4.0f);
    fill(b, 0.9f, 3.0f, 4.0f);
    setStock(coins.get(), 10.0f);

    ActionResult one = game::collectTaxes(*game, a);
    ASSERT_TRUE(one.ok()) << one.reason;
    EXPECT_FLOAT_EQ(9.0f, one.amount);
    EXPECT_FLOAT_EQ(19.0f, stock(coins.get()));
    // The cut fraction stays in its slot and can count towards a later coin; subtracting 7 from
    // 7.6 in floats is inexact, hence the tolerance.
    EXPECT_NEAR(0.6f, a->getResourceSlots()[0]->getStock()->getAmount(), 1e-4f);
    EXPECT_NEAR(0.5f, a->getResourceSlots()[1]->getStock()->getAmount(), 1e-4f);
    EXPECT_FLOAT_EQ(4.0f, a->getResourceSlots()[2]->getStock()->getAmount());
    EXPECT_EQ(std::vector<std::string>{"taxes 9"}, events.words);

    // Nothing whole left in the first: collecting all takes the second's deposit, reported once.
    events.words.clear();
    ActionResult all = game::collectAllTaxes(*game);
    // The first building has 0.6 and 0.5 left and the second's ready slot 0.9, which give nothing;
    // the deposit of 3.0 gives 3, and 19 + 3 = 22.
    EXPECT_FLOAT_EQ(3.0f, all.amount);
    EXPECT_FLOAT_EQ(22.0f, stock(coins.get()));
    EXPECT_EQ(std::vector<std::string>{"taxes 3"}, events.words);
    // Nothing to take: no report.
    events.words.clear();
    // The leftovers 0.6, 0.5 and 0.9 add up to 2, yet no single slot holds a whole coin, so
    // nothing is taken.
    EXPECT_FLOAT_EQ(0.0f, game::collectAllTaxes(*game).amount);
    EXPECT_TRUE(events.words.empty());
}

}  // namespace
}  // namespace buildingtest
