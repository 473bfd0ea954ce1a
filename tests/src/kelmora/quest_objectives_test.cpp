// The quest objectives in a town of the content catalogue: buildings, streets, stocks,
// tributes, production, coins, inhabitants, happiness, seasons, and their saved progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/transaction.h"
#include "game/map/path.h"
#include "game/player_actions.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/residence.h"
#include "quest_town.h"
#include "town_fixture.h"

namespace {

using game::QuestState_Running;
using game::QuestState_Succeeded;
using game::QuestTracker;
using game::eco::ResourceAmount;
using game::map::Building;
using questtown::QuestTown;
using questtown::WoodProbe;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

TEST_F(QuestTown, ConstructedCountsInstantBuildsAndFinishedSites)
{
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    (void)townie;
    // The first quest needs two finished sawmills, the second takes any one building, and the
    // third asks only that a sawmill was begun.
    run("<quest id='saw'><objectives><construct type='building_sawmill' count='2'/></objectives></quest>"
        "<quest id='any'><objectives><construct/></objectives></quest>"
        "<quest id='begun'><objectives><construction-started type='building_sawmill'/></objectives></quest>");
    Building* instant = place(b::sawmill, 14, 14);
    ASSERT_NE(nullptr, instant);
    // Placing the sawmill and sending this notice together count as one building, hence 1/2.
    game->notifyBuildingConstructed(instant);
    EXPECT_EQ("1/2", objective("saw")->getProgressText());
    EXPECT_EQ(QuestState_Succeeded, state("any"));

    Building* site = placeSite(b::sawmill, 22, 22);
    ASSERT_NE(nullptr, site);
    // The notice names the class the site is going to be. It meets the quest that waits for a
    // beginning, while the one that counts finished sawmills stays at one.
    game->notifyBuildingConstructionStarted(site, &b::sawmill);
    EXPECT_EQ(QuestState_Succeeded, state("begun"));
    EXPECT_EQ(QuestState_Running, state("saw"));
    // Filling each slot to its capacity is what finishes the site. The test sends no notice of its
    // own here, so the step from 1/2 to 2/2 shows that a completed site reports itself.
    for (game::map::ResourceSlot* slot : site->getResourceSlots()) {
        slot->getStock()->add(slot->getClass()->capacity);
    }
    EXPECT_EQ(QuestState_Succeeded, state("saw"));
    EXPECT_EQ("2/2", objective("saw")->getProgressText());
    endFrame();
}

TEST_F(QuestTown, BuildingsStandingAreCountedAtActivationAndOnEveryAddition)
{
    // Both sawmills stand before the quests start, so nothing is announced to the objectives
    // later: they have to count the map when they are activated.
    ASSERT_NE(nullptr, place(b::sawmill, 14, 14));
    ASSERT_NE(nullptr, place(b::sawmill, 22, 22));
    run("<quest id='two'><objectives><building type='building_sawmill' count='2'/></objectives></quest>"
        "<quest id='three'><objectives><building type='building_sawmill' count='3'/></objectives></quest>"
        "<quest id='well'><objectives><building type='building_well'/></objectives></quest>");
    EXPECT_EQ(QuestState_Succeeded, state("two")) << "met during activation";
    EXPECT_EQ(QuestState_Running, state("three"));
    EXPECT_EQ("2/3", objective("three")->getProgressText());
    EXPECT_EQ(QuestState_Running, state("well"));
    // Placing the well is enough here, without a notice from the test. It also makes the sawmill
    // objective count again, which must still find two of three.
    ASSERT_NE(nullptr, place(b::well, 18, 26));
    EXPECT_EQ(QuestState_Succeeded, state("well"));
    EXPECT_EQ(QuestState_Running, state("three"));
}

TEST_F(QuestTown, AssignCountsOrdersOrArrivalsAndStreetsCountEvents)
{
    Building* saw = place(b::sawmill, 14, 14);
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    // With trigger='command' an objective counts the order given to the worker, without it the
    // moment the order is carried out. Each pair of quests differs only in that attribute.
    run("<quest id='ordered'><objectives><assign type='building_sawmill' trigger='command'/></objectives></quest>"
        "<quest id='arrived'><objectives><assign type='building_sawmill'/></objectives></quest>"
        "<quest id='sent'><objectives><deassign trigger='command'/></objectives></quest>"
        "<quest id='left'><objectives><deassign/></objectives></quest>"
        "<quest id='streets'><objectives><street count='2'/></objectives></quest>"
        "<quest id='stone'><objectives><street count='1' type='" +
        kelmora::streets::stone.getName() + "'/></objectives></quest>");
    game->notifyUnitWillBeAssigned(townie, saw, nullptr);
    EXPECT_EQ(QuestState_Succeeded, state("ordered")) << "the worker never arrives";
    EXPECT_EQ(QuestState_Running, state("arrived"));
    game->notifyUnitAssigned(townie, saw, nullptr);
    EXPECT_EQ(QuestState_Succeeded, state("arrived"));
    // Only the order to leave is announced, never the departure itself, so the quest without a
    // trigger keeps running.
    game->notifyUnitWillBeDeassigned(townie, saw);
    EXPECT_EQ(QuestState_Succeeded, state("sent"));
    EXPECT_EQ(QuestState_Running, state("left"));

    // The streets differ in length on purpose: the long one still counts as a single street,
    // because the objective counts notices and not tiles.
    game::map::Path longStreet(game::map::Coordinate(2, 2), game::map::Coordinate(12, 2));
    game::map::Path shortStreet;
    shortStreet.addNode(game::map::Coordinate(3, 3));
    game->notifyStreetConstructed(longStreet, &kelmora::streets::dirt);
    EXPECT_EQ("1/2", objective("streets")->getProgressText());
    EXPECT_EQ(QuestState_Running, state("stone"));
    // One stone street advances both quests, the untyped one from 1/2 to 2/2 and the typed one
    // from nothing to its goal of one.
    game->notifyStreetConstructed(shortStreet, &kelmora::streets::stone);
    EXPECT_EQ(QuestState_Succeeded, state("streets"));
    EXPECT_EQ(QuestState_Succeeded, state("stone"));
}

TEST_F(QuestTown, StockCountsWhatIsAvailable)
{
    game::eco::Stock* wood = game->getGlobalStock().getStockFor(&r::wood);
    wood->setAmount(100.0f);
    // A pick-up that has been announced but not carried out: the stock still holds 100, yet 10 of
    // them are promised, so 100 - 10 = 90 count for the quest.
    game::eco::Transaction pickUp;
    pickUp.amount = ResourceAmount(&r::wood, 10.0f);
    pickUp.fromStock = wood;
    wood->onTransactionCreated(&pickUp);
    run("<quest id='stock'><objectives><stock resource='wood' amount='100'/></objectives></quest>");
    EXPECT_EQ(QuestState_Running, state("stock")) << "10 of the 100 are reserved";
    EXPECT_EQ("90/100", objective("stock")->getProgressText());
    // The amount in the stock does not change here, only the reservation ends, so the objective
    // must also react to that. It also ends the stock's use of the local transaction before that
    // goes out of scope.
    wood->onTransactionRemoved(&pickUp);
    EXPECT_EQ(QuestState_Succeeded, state("stock"));
}

// The quest does not finish by itself when the goal is met; it stays in the succeeded state until
// finishQuest is called, and until then a falling stock can take the success back.
TEST_F(QuestTown, TributeIsPaidBeforeTheRewardsAndRevertsWhileUnpaid)
{
    game::eco::Stock* wood = game->getGlobalStock().getStockFor(&r::wood);
    wood->setAmount(30.0f);
    // The probe records the amount of wood at the moment the rewards are applied, which makes the
    // order of payment and reward visible.
    run("<quest id='tribute'><objectives><tribute resource='wood' amount='50'/></objectives>"
        "<rewards><wood-probe/></rewards></quest>");
    EXPECT_EQ(QuestState_Running, quest("tribute")->getState());
    wood->setAmount(60.0f);
    EXPECT_EQ(QuestState_Succeeded, quest("tribute")->getState());
    wood->setAmount(40.0f);
    EXPECT_EQ(QuestState_Running, quest("tribute")->getState()) << "the stock fell below the tribute";
    wood->setAmount(70.0f);
    ASSERT_EQ(QuestState_Succeeded, quest("tribute")->getState());
    // Finishing takes the 50 from the 70 in stock. The probe sees 70 - 50 = 20; had the rewards
    // come first, it would have seen 70. The stock ending at 20 as well shows that the tribute is
    // taken just once.
    handler().finishQuest(quest("tribute"));
    EXPECT_EQ(std::vector<float>{20.0f}, WoodProbe::seen()) << "paid, then rewarded";
    EXPECT_TRUE(done("tribute"));
    EXPECT_FLOAT_EQ(20.0f, wood->getAmount());
}

TEST_F(QuestTown, ProductionStopsAtItsGoal)
{
    run("<quest id='planks'><objectives><produce resource='planks' amount='10'/></objectives></quest>");
    game->notifyResourceProduced(nullptr, &r::wood, 50.0f);
    EXPECT_EQ("0/10", objective("planks")->getProgressText());
    // A batch may overshoot the goal: 12 planks against 10 are shown as 10/10, not 12/10. The wood
    // before it left the count at zero.
    game->notifyResourceProduced(nullptr, &r::planks, 12.0f);
    EXPECT_EQ(QuestState_Succeeded, state("planks"));
    EXPECT_EQ("10/10", objective("planks")->getProgressText());
}

TEST_F(QuestTown, TradesAndTaxesCountCoins)
{
    run("<quest id='trade'><objectives><trade-profit amount='80'/></objectives></quest>"
        "<quest id='taxes'><objectives><tax-collected amount='30'/></objectives></quest>");
    game->notifyTradeComitted(ResourceAmount(&r::coins, 50.0f));
    EXPECT_EQ("50/80", objective("trade")->getProgressText()) << "a sale brings 50 coins";
    // Only positive amounts of coins are added, so the count goes 50, 50, 50 and then 80. If the
    // purchase were subtracted, the last sale would end at 50 - 40 + 30 = 40 and the quest would
    // not succeed.
    game->notifyTradeComitted(ResourceAmount(&r::coins, -40.0f));
    EXPECT_EQ("50/80", objective("trade")->getProgressText()) << "a purchase never lowers it";
    game->notifyTradeComitted(ResourceAmount(&r::wood, 100.0f));
    EXPECT_EQ("50/80", objective("trade")->getProgressText()) << "goods are no profit";
    game->notifyTradeComitted(ResourceAmount(&r::coins, 30.0f));
    EXPECT_EQ(QuestState_Succeeded, state("trade"));

    game->notifyTaxCollected(ResourceAmount(&r::coins, 20.0f));
    EXPECT_EQ(QuestState_Running, state("taxes"));
    game->notifyTaxCollected(ResourceAmount(&r::coins, 10.0f));
    EXPECT_EQ(QuestState_Succeeded, state("taxes"));
}

TEST_F(QuestTown, TaxCollectionByThePlayerCounts)
{
    run("<quest id='taxes'><objectives><tax-collected amount='5'/></objectives></quest>");
    Building* house = b::townHouse.createInstance();
    ASSERT_TRUE(map->add(30, 20, house));
    bool filled = false;
    for (game::map::ResourceSlot* slot : house->getResourceSlots()) {
        // The slot type is a set of flags, so it is tested with a bit mask, and a slot may have no
        // class at all.
        if (slot->getClass() && (slot->getClass()->type & game::map::ResourceSlot_TaxesReady)) {
            slot->getStock()->setAmount(8.0f);
            filled = true;
        }
    }
    // Guards against a house class without a tax slot; the quest would then fail for lack of coins
    // and not because of the collection.
    ASSERT_TRUE(filled);
    // Uses the player's action in place of a notice from the test, which proves that collecting
    // reports the 8 coins, more than the 5 required.
    game::collectTaxes(*game, house);
    EXPECT_EQ(QuestState_Succeeded, state("taxes"));
    // The house is taken off the map before it is deleted, so the map is not left with a pointer
    // to a dead building.
    map->remove(house);
    delete house;
}

TEST_F(QuestTown, PopulationWaitsForTheNextChangeOfTheMap)
{
    addUnit("townie", 10, 20);
    run("<quest id='people'><objectives><population count='1'/></objectives></quest>"
        "<quest id='crowd'><objectives><population count='3'/></objectives></quest>");
    EXPECT_EQ(QuestState_Running, state("people")) << "no check at activation";
    // Adding the deer triggers the recount that finds the townie. The deer itself is not counted,
    // or the second quest would show 2/3.
    contenttest::TestUnit* deer = addUnit("animal", 12, 20);
    EXPECT_EQ(QuestState_Succeeded, state("people"));
    EXPECT_EQ("1/3", objective("crowd")->getProgressText()) << "animals are no inhabitants";
    map->remove(deer);
    delete deer;
}

TEST_F(QuestTown, HappinessAndSeasons)
{
    game->getEconomy().addNeed("food", 1, 1.0f);
    game->getEconomy().addWish("deco", 1, 1.0f);
    game->modHappiness = 10.0f;
    game->getEconomy().setTaxRate(0.0f);
    // The economy is recalculated by hand after its inputs are set, so that the quests below see
    // the new happiness when they are activated.
    game->getEconomy().recalculate();
    // Happiness is a fraction here and a percentage in the quests: 2.0 appears as 200 in the
    // progress text, which is not cut down to the goal of 150.
    ASSERT_FLOAT_EQ(2.0f, game->getEconomy().getHappiness());
    run("<quest id='happy'><objectives><happyness value='150'/></objectives></quest>"
        "<quest id='fed'><objectives><happyness value='100' type='food'/></objectives></quest>"
        "<quest id='too much'><objectives><happyness value='201'/></objectives></quest>"
        "<quest id='no seasons'><objectives><season season='none'/></objectives></quest>"
        "<quest id='summer'><objectives><season season='summer'/></objectives></quest>");
    EXPECT_EQ(QuestState_Succeeded, state("happy"));
    EXPECT_EQ("200/150", objective("happy")->getProgressText());
    EXPECT_EQ(QuestState_Succeeded, state("fed"));
    // Only the objective is dropped; the quest that held it still exists and runs with an empty
    // list.
    EXPECT_TRUE(quest("too much")->getObjectives().empty()) << "a goal above 200 % is dropped";
    // The value none is a goal of its own, met at activation because the game has no season yet.
    EXPECT_EQ(QuestState_Succeeded, state("no seasons"));
    EXPECT_EQ(QuestState_Running, state("summer"));
    game->setSeason(&kelmora::seasons::summer);
    EXPECT_EQ(QuestState_Succeeded, state("summer"));
}

TEST_F(QuestTown, SavedCountsResumeAndLevelsAreCheckedAgain)
{
    // Repairs and coins are events that leave nothing to count again, so their progress has to
    // come from the save. The sawmill can be counted on the map.
    std::string const quests =
        "<quest id='repairs'><objectives><repair count='5'/></objectives></quest>"
        "<quest id='coins'><objectives><trade-profit amount='100'/></objectives></quest>"
        "<quest id='saws'><objectives><building type='building_sawmill'/></objectives></quest>";
    run(quests);
    Building* saw = place(b::sawmill, 14, 14);
    for (int i = 0; i < 3; ++i) {
        game->notifyBuildingRepaired(saw);
    }
    game->notifyTradeComitted(ResourceAmount(&r::coins, 42.0f));
    std::unique_ptr<game::DataChunk> saved(handler().serialize());
    handler().clear();
    // The definitions must be back before the progress is loaded, because clearing the handler
    // removed them.
    loadQuests(quests);
    ASSERT_TRUE(handler().loadFrom(saved.get()));
    EXPECT_EQ("3/5", objective("repairs")->getProgressText());
    EXPECT_EQ("42/100", objective("coins")->getProgressText());
    // The sawmill is still on the map, so the restored quest finds its goal met.
    EXPECT_EQ(QuestState_Succeeded, state("saws"));
}

}  // namespace
