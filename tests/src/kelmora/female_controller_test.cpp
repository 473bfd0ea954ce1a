// The female controller: household errands weighted by what the town holds, the market
// group, and the order of her needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "townsfolk_fixture.h"

namespace townsfolktest {
namespace {

// Supplies a town with a house at (10, 18) and a store at (24, 18). The tests push need levels
// below zero, call request() once, then check the returned task, the refilled levels and the
// misses counted by the recorder.
class FemaleControllerTest : public TownsfolkTown {
protected:
    // A fatal gtest assertion cannot be used in a constructor, so tests that need both buildings
    // assert the two pointers themselves before using them.
    FemaleControllerTest()
    {
        household = place(house, 10, 18);
        storeBuilding = place(store, 24, 18);
    }

    // A woman of the household standing at (18, 18), nothing due.
    Unit* householder() { return womanOf(household, 18, 18); }

    // Sets the amount outright instead of adding, so a table case does not inherit what the one
    // before left in the store.
    void stock(game::eco::Resource const* resource, float amount)
    {
        storeBuilding->getResourceSlot(resource, game::map::ResourceSlot_Output)->getStock()->setAmount(amount);
    }

    Building* household = nullptr;
    Building* storeBuilding = nullptr;
};

TEST_F(FemaleControllerTest, FoodErrandsAreWeightedByTheTownsStock)
{
    ASSERT_TRUE(household && storeBuilding);
    Unit* u = householder();
    struct Case {
        float bread, fish, meat;
        std::vector<game::eco::Resource const*> foods;
        std::vector<float> weights;
    };
    // A food with at least 1.0 in stock is a candidate weighted by its amount: 30 bread and 5 meat
    // give 30 to 5, and fish at 0 drops out. With no food at 1.0, all three become candidates of
    // weight 1.
    const Case cases[] = {
        {30.0f, 0.0f, 5.0f, {&r::bread, &r::meat}, {30.0f, 5.0f}},
        {0.0f, 0.0f, 0.0f, {&r::bread, &r::fish, &r::meat}, {1.0f, 1.0f, 1.0f}},
        {0.5f, 0.9f, 0.0f, {&r::bread, &r::fish, &r::meat}, {1.0f, 1.0f, 1.0f}},  // below 1.0 is none
        {0.0f, 1.0f, 0.0f, {&r::fish}, {1.0f}},
    };
    for (Case const& k : cases) {
        stock(&r::bread, k.bread);
        stock(&r::fish, k.fish);
        stock(&r::meat, k.meat);
        float sum = 0.0f;
        for (float w : k.weights) sum += w;
        std::set<game::eco::Resource const*> chosen;
        // Enough seeds are tried for each candidate to be drawn at least once, which the set
        // comparison after the loop depends on.
        for (unsigned int seed = 1; seed <= 80; ++seed) {
            zkutil::globalRand.setSeed(seed);
            // The request refills the level to 1.0, so the need has to be made due again for every
            // seed.
            femaleOf(u)->foodLevel = -0.1f;
            // The only number drawn is the choice among the errands (none for a single one).
            float s = sum * (k.foods.size() > 1 ? peekFloat() : 0.0f);
            // Falls back to the last food in case float rounding leaves s slightly above zero
            // after the final weight.
            size_t expected = k.foods.size() - 1;
            for (size_t i = 0; i < k.foods.size(); ++i) {
                s -= k.weights[i];
                if (s <= 0.0f) {
                    expected = i;
                    break;
                }
            }
            std::unique_ptr<UnitTask> task = request(u);
            auto* errand = dynamic_cast<kelmora::PickUpAndConsumeTask*>(task.get());
            ASSERT_TRUE(errand);
            EXPECT_EQ(k.foods[expected], errand->getWanted().resource);
            EXPECT_EQ(2.0f, errand->getWanted().amount);
            // The goods go to the household's own input slot for that resource, so a household
            // lacking this slot cannot be served.
            EXPECT_EQ(household->getResourceSlot(errand->getWanted().resource, game::map::ResourceSlot_Input),
                      errand->getDestination());
            EXPECT_EQ(game::map::ResourceSlot_Output, errand->getSourceTypes());
            EXPECT_EQ(kelmora::needs::food, errand->getSatisfactionName());
            EXPECT_EQ(1.0f, errand->getSatisfactionValue());
            // The level is refilled when the errand is handed out, not when the food is eaten.
            EXPECT_EQ(1.0f, femaleOf(u)->foodLevel);
            chosen.insert(errand->getWanted().resource);
        }
        // Equality checks both directions: each candidate was chosen at some seed, and no food
        // outside the list ever was.
        EXPECT_EQ(std::set<game::eco::Resource const*>(k.foods.begin(), k.foods.end()), chosen);
    }
}

TEST_F(FemaleControllerTest, WaterComesWithFoodAndHomeWaits)
{
    ASSERT_TRUE(household && storeBuilding);
    Unit* u = householder();
    kelmora::FemaleController* c = femaleOf(u);
    stock(&r::bread, 10.0f);
    std::set<std::string> wanted;
    for (unsigned int seed = 1; seed <= 200; ++seed) {
        zkutil::globalRand.setSeed(seed);
        // All three are reset together because food and water compete in the same draw, while home
        // must still be due after it.
        c->foodLevel = c->waterLevel = c->homeLevel = -0.1f;
        std::unique_ptr<UnitTask> task = request(u);
        auto* errand = dynamic_cast<kelmora::PickUpAndConsumeTask*>(task.get());
        ASSERT_TRUE(errand);
        wanted.insert(errand->getWanted().resource->getName());
        if (errand->getWanted().resource == &r::water) {
            EXPECT_EQ(1.0f, errand->getWanted().amount);
            // Water may also be fetched from self-growing slots, whereas food comes from output
            // slots alone.
            EXPECT_EQ(game::map::ResourceSlot_Output | game::map::ResourceSlot_SelfGrowing, errand->getSourceTypes());
        }
        // An errand was chosen: the home need waits for a later call.
        EXPECT_EQ(-0.1f, c->homeLevel);
    }
    EXPECT_EQ((std::set<std::string>{r::bread.getName(), r::water.getName()}), wanted);
}

TEST_F(FemaleControllerTest, WithoutAHouseholdErrandsAreMissed)
{
    // Uses woman() rather than householder(), so the unit has no household to carry goods to.
    Unit* u = woman(18, 18);
    kelmora::FemaleController* c = femaleOf(u);
    c->foodLevel = c->waterLevel = -0.1f;
    std::unique_ptr<UnitTask> task = request(u);
    EXPECT_EQ(1, recorder.count(kelmora::needs::food));
    EXPECT_EQ(1, recorder.count(kelmora::needs::water));
    EXPECT_EQ(game::map::Unit_WaitingOutside, u->getState());
    // A missed need is refilled as well, which keeps it from being recorded again on the very next
    // call.
    EXPECT_EQ(1.0f, c->foodLevel);
    EXPECT_EQ(1.0f, c->waterLevel);
    EXPECT_TRUE(task);
}

TEST_F(FemaleControllerTest, HouseholdWithoutTheSlotsRecordsTheMissedErrands)
{
    // A damaged savegame put a woman to work at the store, which takes in nothing.
    Unit* u = womanOf(storeBuilding, 18, 18);
    kelmora::FemaleController* c = femaleOf(u);
    c->foodLevel = c->waterLevel = -0.1f;
    std::unique_ptr<UnitTask> task = request(u);
    // The cast also yields null for a null task, so this accepts no task at all as well as one of
    // another kind.
    EXPECT_FALSE(dynamic_cast<kelmora::PickUpAndConsumeTask*>(task.get()));
    EXPECT_EQ(1, recorder.count(kelmora::needs::food));
    EXPECT_EQ(1, recorder.count(kelmora::needs::water));
    EXPECT_EQ(1.0f, c->foodLevel);
    EXPECT_EQ(1.0f, c->waterLevel);
}

TEST_F(FemaleControllerTest, JewelryBeforeClothesBeforeMarket)
{
    Building* marketplace = place(*market, 14, 24);
    ASSERT_TRUE(marketplace);
    Unit* u = householder();
    kelmora::FemaleController* c = femaleOf(u);
    struct Case {
        float jewelry, clothes, marketLevel;
        game::eco::Resource const* bought;  // null: a plain market visit
    };
    // In the first case the market level is 0.5 and not due, yet it must end at 1.0: a purchase
    // counts as a market visit too.
    const Case cases[] = {
        {-0.1f, -0.1f, 0.5f, &r::jewelry}, {1.0f, -0.1f, -0.1f, &r::cloths}, {1.0f, 1.0f, -0.1f, nullptr}};
    for (Case const& k : cases) {
        c->jewelryLevel = k.jewelry;
        c->clothesLevel = k.clothes;
        c->marketLevel = k.marketLevel;
        std::unique_ptr<UnitTask> task = request(u);
        auto* visit = dynamic_cast<game::map::VisitBuildingTask*>(task.get());
        ASSERT_TRUE(visit);
        EXPECT_EQ(market.get(), visit->getBuildingClass());
        EXPECT_EQ(15.0f, visit->getVisitDuration());
        auto* purchase = dynamic_cast<game::map::VisitBuildingAndConsumeTask*>(task.get());
        if (k.bought) {
            ASSERT_TRUE(purchase);
            EXPECT_EQ(k.bought, purchase->getConsumed().resource);
        } else {
            EXPECT_FALSE(purchase);
            EXPECT_EQ(kelmora::needs::market, visit->getNeed());
            EXPECT_EQ(1.0f, visit->getValue());  // 100 x 1 market / 1 inhabitant, cut to 1
        }
        EXPECT_EQ(1.0f, c->marketLevel);
    }
    // Jewelry won: clothes stay due for a later call.
    c->jewelryLevel = c->clothesLevel = -0.1f;
    // The returned task is dropped at once; only the changes to the levels matter here.
    request(u);
    EXPECT_EQ(1.0f, c->jewelryLevel);
    EXPECT_EQ(-0.1f, c->clothesLevel);
}

TEST_F(FemaleControllerTest, StandingInTheMarketHandlesNoMarketNeed)
{
    Building* marketplace = place(*market, 14, 24);
    ASSERT_TRUE(marketplace);
    Unit* u = householder();
    // Puts her on the marketplace's own tile. The three market needs are then neither served nor
    // recorded as missed, but stay due, and she is sent home.
    u->setPosition(14, 24);
    kelmora::FemaleController* c = femaleOf(u);
    c->jewelryLevel = c->clothesLevel = c->marketLevel = -0.1f;
    std::unique_ptr<UnitTask> task = request(u);
    EXPECT_EQ(-0.1f, c->jewelryLevel);
    EXPECT_EQ(-0.1f, c->clothesLevel);
    EXPECT_EQ(-0.1f, c->marketLevel);
    EXPECT_EQ("visit_building", task->getTypeId());
    EXPECT_EQ(household, static_cast<game::map::VisitBuildingTask*>(task.get())->getBuilding());
    EXPECT_TRUE(recorder.samples.empty());
}

TEST_F(FemaleControllerTest, WithoutMarketTheNeedsAreRecorded)
{
    Unit* u = householder();
    kelmora::FemaleController* c = femaleOf(u);
    c->jewelryLevel = -0.1f;
    c->religionLevel = -0.1f;
    c->entertainmentLevel = -0.1f;
    // Three needs are missed in one call, so a miss does not stop the later needs from being
    // looked at. The market level was left alone, hence its count of zero.
    request(u);
    EXPECT_EQ(1, recorder.count(kelmora::needs::jewelry));
    EXPECT_EQ(1, recorder.count(kelmora::needs::religion));
    EXPECT_EQ(1, recorder.count(kelmora::needs::entertainment));
    EXPECT_EQ(0, recorder.count(kelmora::needs::market));
    EXPECT_EQ(1.0f, c->jewelryLevel);
}

TEST_F(FemaleControllerTest, LevelsFallAtTheirRates)
{
    Unit* u = householder();
    kelmora::FemaleController* c = femaleOf(u);
    game->setModifier("mod_consumption_rate_water", 50);
    c->update(u, 60.0f);
    // Paired by index with the levels below, so both lists must keep the same order; a failure
    // prints the index.
    const float expected[] = {0.8f, 0.7f, 0.8f, 0.9f, 0.85f, 0.65f, 0.85f, 0.9f, 0.85f};
    const float levels[] = {c->homeLevel,   c->foodLevel,    c->waterLevel,   c->entertainmentLevel, c->religionLevel,
                            c->marketLevel, c->clothesLevel, c->jewelryLevel, c->decorationLevel};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(expected[i], levels[i], 1e-5f) << i;
    }
    // The countdown runs on below zero instead of stopping there.
    EXPECT_NEAR(-30.0f, c->complainCountdown, 1e-4f);
}

}  // namespace
}  // namespace townsfolktest
