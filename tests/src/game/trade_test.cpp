// Trading with the merchant: the pending trade's checks on every press (coins, storage, the
// merchant's budgets), its sums in whole coins, and the commit that carries it out all at once
// or not at all; calling the merchant for prestige; the instant price of a building class.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "CCFileUtils.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/game_listeners.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/player_actions.h"
#include "game/trade.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace {

using game::ActionResult;
using game::PendingTrade;
using game::eco::Resource;

// Room in the stockyard, as a storage building gives it.
struct Storage : game::eco::IStockyardProvider {
    float capacity = 200;
    float getStockyardCapacity() const override { return capacity; }
};

class TradeTest : public testing::Test, public game::TradeListener {
public:
    // Changing the field alone is not enough: the stockyard has to be told to work out its
    // capacity again from its providers.
    void setCapacity(float capacity)
    {
        storage.capacity = capacity;
        game->getGlobalStock().getStockyard()->updateCapacity();
    }

    // The profile is purged and the writable path moved to the temporary directory before the game
    // is created, so a test neither inherits profile state nor writes outside that directory. The
    // resources come before the stocks that refer to them by pointer.
    void SetUp() override
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        Resource::resetNextId(0);
        prestige.reset(new Resource(1, "prestige", 0x000, 0, 0, 1.0f));
        coins.reset(new Resource(2, "coins", 0x000, 0, 0, 0.03f));
        // Sold to the merchant for 4, bought from him for 8.
        wood.reset(new Resource(3, "wood", 0x101, 4.0f, 8.0f, 0.2f));
        planks.reset(new Resource(4, "planks", 0x102, 6.0f, 14.0f, 0.3f));
        // Prices in fractions of a coin.
        spice.reset(new Resource(5, "spice", 0x103, 1.5f, 2.5f, 0.1f));
        game.reset(new game::GameInstance());
        game::eco::GlobalStock& stock = game->getGlobalStock();
        storage.capacity = 200;
        stock.getStockyard()->addProvider(&storage);
        // Coins have no upper limit and prestige has its own of 1000, while wood, planks and spice
        // share the stockyard's room. That is why a pile of planks can block a purchase of wood.
        stock.createStock(coins.get(), std::numeric_limits<float>::infinity());
        stock.createStock(prestige.get(), 1000.0f);
        for (Resource const* r : {wood.get(), planks.get(), spice.get()}) {
            stock.createStock(r, stock.getStockyard());
        }
        set(*coins, 100);
        set(*wood, 20);
        game->getMerchant().setState(game::eco::MerchantState_Available);
        game->addListener(static_cast<game::TradeListener*>(this));
    }
    // The game holds plain pointers to this fixture as a listener and to the storage as a
    // provider, so both are withdrawn while the game still exists.
    void TearDown() override
    {
        game->removeListener(static_cast<game::TradeListener*>(this));
        game->getGlobalStock().getStockyard()->removeProvider(&storage);
        game.reset();
        game::UserProfile::purgeInstance();
    }
    void onTradeComitted(game::eco::ResourceAmount const& amount) override { committed.push_back(amount); }

    float amount(Resource const& r) { return game->getGlobalStock().getGlobalStockFor(&r)->getAmount(); }
    void set(Resource const& r, float a) { game->getGlobalStock().getGlobalStockFor(&r)->setAmount(a); }
    // A positive count presses plus and a negative one presses minus. A failed assertion returns
    // from this helper only, and the calling test continues.
    void press(PendingTrade& trade, Resource const& r, int times)
    {
        for (int i = 0; i < times; ++i) {
            ASSERT_EQ(PendingTrade::Accepted, times > 0 ? trade.plus(&r) : trade.minus(&r));
        }
        for (int i = 0; i > times; --i) {
            ASSERT_EQ(PendingTrade::Accepted, trade.minus(&r));
        }
    }

    testsupport::TempDir dir;
    Storage storage;
    // Declared before the game so that they are destroyed after it, as its stocks point to them.
    std::unique_ptr<Resource> prestige, coins, wood, planks, spice;
    std::unique_ptr<game::GameInstance> game;
    std::vector<game::eco::ResourceAmount> committed;
};

// Coin sums are seen from the town: buying is negative, selling positive. Here 3 wood cost 24 and
// 2 planks bring 12, so the commit takes 12 coins and leaves 88. The net of 1 counts goods, 3
// bought less 2 sold.
TEST_F(TradeTest, BuyingAndSellingSumUpAndTheCommitCarriesThemOut)
{
    PendingTrade trade(*game);
    press(trade, *wood, 3);
    EXPECT_EQ(-24, trade.getRowCoins(wood.get())) << "3 wood at a selling price of 8";
    EXPECT_EQ(-24, trade.getCoinChange());
    set(*planks, 5);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(PendingTrade::Accepted, trade.minus(planks.get()));
    EXPECT_EQ(12, trade.getRowCoins(planks.get())) << "2 planks at a purchase price of 6";
    EXPECT_EQ(-12, trade.getCoinChange());
    EXPECT_EQ(3, trade.getBought());
    EXPECT_EQ(2, trade.getSold());
    EXPECT_EQ(1, trade.getNet());

    ActionResult r = game::commitTrade(*game, trade.getChanges());
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(23.0f, amount(*wood));
    EXPECT_EQ(3.0f, amount(*planks));
    EXPECT_EQ(88.0f, amount(*coins));
    // The merchant's in-stock budget counts what he takes from the town, his out-stock budget what
    // he hands over.
    EXPECT_EQ(2.0f, game->getMerchant().getInStockConsumed());
    EXPECT_EQ(3.0f, game->getMerchant().getOutStockConsumed());
    // The listener hears of the trade once, with the net coin change and not one notice per row.
    ASSERT_EQ(1u, committed.size());
    EXPECT_EQ(-12.0f, committed[0].amount);
    EXPECT_EQ(coins.get(), committed[0].resource);
}

TEST_F(TradeTest, FractionalPricesAreChargedInTheWholeCoinsShown)
{
    PendingTrade trade(*game);
    press(trade, *spice, 3);  // 7.5 coins: 7 shown and paid
    set(*planks, 1);
    ASSERT_EQ(PendingTrade::Accepted, trade.minus(planks.get()));
    // The fraction is dropped towards zero, so -7.5 becomes -7 and not -8. Each row is cut before
    // adding: -7 and the 6 for the planks make -1.
    EXPECT_EQ(-7, trade.getRowCoins(spice.get()));
    EXPECT_EQ(-1, trade.getCoinChange());
    ASSERT_TRUE(game::commitTrade(*game, trade.getChanges()).ok());
    EXPECT_EQ(99.0f, amount(*coins)) << "exactly the sum of the rows";
}

TEST_F(TradeTest, EveryLimitRefusesAPressAndChangesNothing)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they reach the
        // town through the fixture reference, which is why the fixture's members are public.
        void (*arrange)(TradeTest&, PendingTrade&);
        bool plus;
        PendingTrade::Answer answer;
    };
    std::vector<Case> const cases{
        {"the coins do not cover one more", [](TradeTest& t, PendingTrade&) { t.set(*t.coins, 7); }, true,
         PendingTrade::NoCoins},
        {"the merchant sold his 99 this visit",
         [](TradeTest& t, PendingTrade& p) {
             // The 99 presses need 792 coins and room for 99 more wood, so both are raised well
             // beyond that. Only the merchant's budget is then left to refuse the next press.
             t.set(*t.coins, 10000);
             t.setCapacity(1000);
             for (int i = 0; i < 99; ++i) p.plus(t.wood.get());
         },
         true, PendingTrade::MerchantOutput},
        {"the stockyard is full", [](TradeTest& t, PendingTrade&) { t.set(*t.planks, 180); }, true,
         PendingTrade::NoStorage},
        {"the merchant took his 99 this visit",
         [](TradeTest& t, PendingTrade&) { t.game->getMerchant().consumeInStock(99); }, false,
         PendingTrade::MerchantStock},
        {"the town holds none", [](TradeTest& t, PendingTrade&) { t.set(*t.wood, 0); }, false,
         PendingTrade::NothingToSell},
    };
    for (Case const& c : cases) {
        // The set-up's town and a merchant with fresh budgets.
        set(*coins, 100);
        set(*wood, 20);
        set(*planks, 0);
        setCapacity(200);
        // Setting the state to available also renews the budgets, which an earlier case may have
        // used up.
        game->getMerchant().setState(game::eco::MerchantState_Available);
        PendingTrade trade(*game);
        c.arrange(*this, trade);
        // Taken after the arrangement, because a case may already have pressed: the one with 99
        // wood starts from a trade that is not empty.
        auto const before = trade.getChanges();
        EXPECT_EQ(c.answer, c.plus ? trade.plus(wood.get()) : trade.minus(wood.get())) << c.what;
        EXPECT_EQ(before, trade.getChanges()) << c.what;
    }
}

TEST_F(TradeTest, UndoingASaleIsRefusedWhenTheCoinsAreAlreadySpent)
{
    PendingTrade trade(*game);
    set(*coins, 0);
    ASSERT_EQ(PendingTrade::Accepted, trade.minus(wood.get()));  // +4
    // Coins from a pending sale can be spent within the same trade, so the limit here is 0 + 4 and
    // not the 0 in stock.
    EXPECT_EQ(PendingTrade::NoCoins, trade.plus(planks.get())) << "14 coins, 4 in hand";
    // Buying a spice (2 coins) spends part of the sale's 4; taking the sale back would leave -2.
    ASSERT_EQ(PendingTrade::Accepted, trade.plus(spice.get()));
    EXPECT_EQ(PendingTrade::NoCoins, trade.plus(wood.get()));
    // The refused press leaves the row at one wood sold.
    EXPECT_EQ(-1, trade.getChange(wood.get()));
}

// The commit checks the changes again against the stocks as they are now and must do so before
// moving anything. Selling 5 wood with 4 in stock is refused as a whole, so planks, coins, the
// merchant's budget and the listener stay untouched.
TEST_F(TradeTest, ACommitThatCannotTakeWhatWasCheckedChangesNothing)
{
    PendingTrade trade(*game);
    press(trade, *planks, 2);
    set(*wood, 5);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(PendingTrade::Accepted, trade.minus(wood.get()));
    set(*wood, 4);  // the stock changed under the pending trade
    ActionResult r = game::commitTrade(*game, trade.getChanges());
    EXPECT_EQ(ActionResult::CannotAfford, r.code);
    EXPECT_EQ(4.0f, amount(*wood));
    EXPECT_EQ(0.0f, amount(*planks)) << "no half trade";
    EXPECT_EQ(100.0f, amount(*coins));
    EXPECT_EQ(0.0f, game->getMerchant().getInStockConsumed());
    EXPECT_TRUE(committed.empty());

    set(*wood, 5);
    set(*coins, 7);  // the planks cost 28, the wood brings 20
    // The wood is there again, but the trade needs 28 - 20 = 8 coins and the town has 7. Missing
    // goods and missing coins give the same code.
    EXPECT_EQ(ActionResult::CannotAfford, game::commitTrade(*game, trade.getChanges()).code);
    EXPECT_EQ(5.0f, amount(*wood));
}

// With 98 of 99 used on each side, one purchase and one sale spend the last unit of both budgets,
// and the commit itself sends the merchant away.
TEST_F(TradeTest, TheMerchantLeavesOnceBothBudgetsAreUsedUp)
{
    game::eco::Merchant& merchant = game->getMerchant();
    merchant.consumeInStock(98);
    merchant.consumeOutStock(98);
    PendingTrade trade(*game);
    press(trade, *planks, 1);
    ASSERT_EQ(PendingTrade::Accepted, trade.minus(wood.get()));
    ASSERT_TRUE(game::commitTrade(*game, trade.getChanges()).ok());
    EXPECT_EQ(game::eco::MerchantState_Unavailable, merchant.getState());
}

// Nine prestige is refused without a charge or a change of state. Exactly ten is enough, leaves 0,
// and brings the merchant with a full out-stock of 99.
TEST_F(TradeTest, CallingTheMerchantCostsTenPrestige)
{
    game->getMerchant().setState(game::eco::MerchantState_Unavailable);
    set(*prestige, 9);
    EXPECT_EQ(ActionResult::CannotAfford, game::callMerchant(*game).code);
    EXPECT_EQ(9.0f, amount(*prestige));
    EXPECT_EQ(game::eco::MerchantState_Unavailable, game->getMerchant().getState());
    set(*prestige, 10);
    ASSERT_TRUE(game::callMerchant(*game).ok());
    EXPECT_EQ(0.0f, amount(*prestige));
    EXPECT_EQ(game::eco::MerchantState_Available, game->getMerchant().getState());
    EXPECT_EQ(99.0f, game->getMerchant().getOutStock());
}

// The price is the worth rounded half up, then raised to a least price of 5, or 1 with the cheap
// flag. 10 wood and 5 planks are worth 2 + 1.5 = 3.5, rounded to 4: the flagged class costs 4, the
// plain one 5. Wood at 27.4 gives 5.48 and so 5, at 27.5 it gives 5.5 and so 6. Two wood are worth
// 0.4, which rounds to 0 and is raised to 1.
TEST_F(TradeTest, TheInstantPriceRoundsTheCostsWorthHalfUpWithALeastPrice)
{
    struct Case {
        float wood, planks;
        int flags;
        int price;
    };
    // wood is worth 0.2 prestige, planks 0.3.
    for (Case const& c : std::vector<Case>{{10, 5, 0, 5},
                                           {10, 5, game::map::Building_CheapPrestige, 4},
                                           {27.4f, 0, 0, 5},
                                           {27.5f, 0, 0, 6},
                                           {2, 0, game::map::Building_CheapPrestige, 1},
                                           {0, 0, 0, 5},
                                           {100, 0, 0, 20}}) {
        // A new class for each case, so costs do not pile up from one case to the next.
        game::map::BuildingClass cls("test_instant_price", 1, 1, c.flags);
        // A cost of zero is not entered at all, so the case with neither material prices a class
        // without any costs.
        if (c.wood > 0) cls.addConstructionCost(wood.get(), c.wood);
        if (c.planks > 0) cls.addConstructionCost(planks.get(), c.planks);
        EXPECT_EQ(c.price, game::buildingInstantPrice(cls)) << c.wood << " wood, " << c.planks << " planks";
    }
}

}  // namespace
