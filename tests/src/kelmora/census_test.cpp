// The census of the residents' controllers: the kept counts answer what a full walk answers.
#include <gtest/gtest.h>

#include "kelmora/units/census.h"
#include "townsfolk_fixture.h"

namespace townsfolktest {
namespace {

typedef TownsfolkTown CensusTest;

TEST_F(CensusTest, KeptCountsEqualAFullWalk)
{
    auto check = [&](const char* step) {
        const kelmora::TownCensus walked = kelmora::TownCensus::walk(map);
        EXPECT_TRUE(walked == kelmora::TownCensus::cached(map)) << step;
        return walked;
    };
    EXPECT_EQ(0, check("empty").inhabitants);
    Building* marketplace = place(*market, 14, 24);
    Building* tav = place(*tavern, 24, 16);
    Building* deco = place(fountain, 22, 22);
    ASSERT_TRUE(marketplace && tav && deco);
    townie(18, 18);
    woman(18, 19);
    resident(19, 19, new kelmora::AnimalController(true));
    resident(19, 20, new kelmora::MerchantController());
    kelmora::TownCensus c = check("built");
    EXPECT_EQ(1, c.markets);
    EXPECT_EQ(tavern.get() == nullptr ? 0 : 1, c.taverns);
    EXPECT_EQ(0, c.churches);
    EXPECT_EQ(2, c.inhabitants);
    EXPECT_EQ(std::vector<Building*>{deco}, c.decorations);
    // Joining after the count: a second marketplace and a woman count.
    Building* second = place(*market, 18, 8);
    ASSERT_TRUE(second);
    woman(18, 20);
    c = check("joined");
    EXPECT_EQ(2, c.markets);
    EXPECT_EQ(3, c.inhabitants);
    map->remove(second);
    delete second;
    EXPECT_EQ(1, check("second marketplace gone").markets);
    // A worn-out marketplace (its class decays) no longer counts; repaired it counts again.
    marketplace->setDurability(0.0f);
    EXPECT_EQ(0, check("broken").markets);
    marketplace->setDurability(0.5f);
    EXPECT_EQ(1, check("repaired").markets);
    // Objects leaving the map.
    map->remove(tav);
    delete tav;
    EXPECT_EQ(0, check("tavern gone").taverns);
    map->enqueueForDeletion(deco);
    EXPECT_EQ(1u, check("queued").decorations.size());
    endFrame();
    EXPECT_TRUE(check("deleted").decorations.empty());
    // Another map is counted afresh.
    game::map::TileMap other(20, 20);
    EXPECT_EQ(0, kelmora::TownCensus::cached(&other).inhabitants);
    EXPECT_EQ(3, kelmora::TownCensus::cached(map).inhabitants);
}

TEST(CensusShareTest, SharesStayWithinTheirBounds)
{
    kelmora::TownCensus c;
    struct Case {
        int inhabitants;
        float factor;
        int buildings;
        float share;
    };
    const Case cases[] = {{120, 60.0f, 1, 0.5f}, {1000, 50.0f, 1, 0.1f}, {10, 100.0f, 1, 1.0f}, {0, 50.0f, 1, 1.0f}};
    for (Case const& k : cases) {
        c.inhabitants = k.inhabitants;
        EXPECT_FLOAT_EQ(k.share, c.share(k.factor, k.buildings)) << k.inhabitants;
    }
}

}  // namespace
}  // namespace townsfolktest
