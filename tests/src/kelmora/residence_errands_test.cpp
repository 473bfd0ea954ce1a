// Headless: the women of a town house next to the headquarters fetch food and water from the
// town's stock, run by the real townsfolk controllers.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/eco/stockyard.h"
#include "kelmora/kelmora.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// What the visits at a building satisfied.
class SatisfiedAt : public game::map::BuildingListener {
public:
    // Called through the house's listener list; the amount is ignored, since the test asks only
    // which needs were met.
    void onVisitorSatisfied(game::eco::Satisfaction* satisfaction, float) override
    {
        // A set keeps one entry per id however often the same need is met.
        names.insert(satisfaction->getId());
    }
    std::set<std::string> names;
};

class ErrandTown : public ContentTown {
protected:
    ErrandTown()
    {
        // Called for its effect only; the returned instance is not used.
        kelmora::Kelmora::instance();
        game->getEconomy().addNeed(kelmora::needs::food, 10, 1.0f);
        game->getEconomy().addNeed(kelmora::needs::water, 10, 1.0f);
        game::eco::GlobalStock& global = game->getGlobalStock();
        // Coins get a limit of their own, here none, while the four goods are created against the
        // global stock's stockyard.
        global.createStock(&r::coins, std::numeric_limits<float>::infinity());
        for (game::eco::Resource const* res : {&r::fish, &r::water, &r::bread, &r::meat}) {
            global.createStock(res, global.getStockyard());
        }
    }
};

TEST_F(ErrandTown, WomenFetchFoodAndWaterWithinTenMinutes)
{
    // The walk depends on random draws, so a fixed seed keeps the run repeatable.
    zkutil::globalRand.setSeed(2024);
    ASSERT_NE(nullptr, place(b::headquarters, 13, 17));
    game->getGlobalStock().add(game::eco::ResourceAmount(&r::fish, 30.0f));
    game->getGlobalStock().add(game::eco::ResourceAmount(&r::water, 30.0f));
    ASSERT_FLOAT_EQ(30.0f, game->getGlobalStock().getStockFor(&r::water)->getAmount());
    Building* house = place(b::townHouse, 21, 19);
    ASSERT_NE(nullptr, house);
    SatisfiedAt satisfied;
    house->addListener(&satisfied);

    const float step = 0.1f;
    float seconds = 0.0f;
    // Stops as soon as both ids have turned up, otherwise after 600 s, which is about 6000 steps
    // of 0.1 s.
    while (seconds < 600.0f && (!satisfied.names.count("food") || !satisfied.names.count("water"))) {
        game->update(step);
        seconds += step;
    }
    // The listener lives on this test's stack and the house outlasts it, so it must be taken off
    // here.
    house->removeListener(&satisfied);
    EXPECT_TRUE(satisfied.names.count("food")) << "after " << seconds << " s";
    EXPECT_TRUE(satisfied.names.count("water")) << "after " << seconds << " s";
    // Less than the 30 put in shows that water really left the town's stock.
    EXPECT_LT(game->getGlobalStock().getStockFor(&r::water)->getAmount(), 30.0f);
}

}  // namespace
