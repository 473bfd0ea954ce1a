// The content building bases on a running map: flags and defaults, what placing a finished
// building does, the ruins a demolished one leaves, and the marketplace's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "game/eco/economy.h"
#include "game/eco/merchant.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::eco::ResourceAmount;
using game::map::Building;
using game::map::ResourceSlot;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A working building with the costs a case needs.
class Workshop : public kelmora::AbstractBuildingClass {
public:
    // Hands the size and one flag to the base and adds the costs one by one; an empty list makes a
    // building without construction costs, which leaves nothing to halve on demolition.
    Workshop(std::string const& key, int w, int h, std::vector<ResourceAmount> const& costs)
        : AbstractBuildingClass(key, w, h, game::map::Building_JoinsStreets)
    {
        for (ResourceAmount const& c : costs) {
            addConstructionCost(c.resource, c.amount);
        }
    }
};

TEST(BuildingBasesTest, FlagsAndDefaults)
{
    Workshop workshop("test_workshop", 3, 2, {});
    EXPECT_EQ(0x304, workshop.getFlags());
    EXPECT_EQ("test_workshop", workshop.getAnalyticsName());
    EXPECT_EQ("res_townie.png", workshop.getIconFrameName());
    EXPECT_EQ("T_GAME_CONSTRUCT_ON_DIRT", workshop.getPlacementHintTextKey());
    // Bits 1, 3, 5 and 7 of eight, which is 0xaa.
    EXPECT_EQ((1 << 1) | (1 << 3) | (1 << 5) | (1 << 7), workshop.getRequiredBorderMask());
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.6f}), workshop.getDecayLevels());
    // The unlock key is the class key with "_constructed" added; placing a finished building
    // unlocks it, as the bakery case further down shows.
    EXPECT_EQ((std::set<std::string>{"test_workshop_constructed"}), workshop.getUnlockKeys());
    game::map::VisitorSlotClass const* carpenter = workshop.getVisitorSlotClass("carpenter");
    ASSERT_NE(nullptr, carpenter);
    ASSERT_EQ(1u, carpenter->getPositions().size());
    // For this 3 by 2 building the carpenter's position is the tile with the highest coordinates,
    // width - 1 and height - 1.
    EXPECT_EQ(game::map::Coordinate(2, 1), carpenter->getPositions()[0]);
    EXPECT_TRUE(carpenter->getUnitClasses().empty());

    kelmora::DecoBuildingClass deco("test_deco", 1, 1, 0x2);
    kelmora::DecoFameBuildingClass fame("test_fame", 1, 1, 0);
    // The flags passed in are combined with a fixed set: 0x2 comes out as 0x1c52 and 0 as 0x1c50,
    // so both decoration bases contribute the same 0x1c50.
    EXPECT_EQ(0x1c52, deco.getFlags());
    EXPECT_EQ(0x1c50, fame.getFlags());
    // The casts give both pointers one common type, without which the braced list could not be
    // deduced.
    for (game::map::BuildingClass const* c :
         {static_cast<game::map::BuildingClass const*>(&deco), static_cast<game::map::BuildingClass const*>(&fame)}) {
        for (int e = 0; e < 4; ++e) {
            // 255 sets all eight bits of the edge mask.
            EXPECT_EQ(255, c->getPassableEdge(e));
        }
        EXPECT_EQ("", c->getIconFrameName());
        EXPECT_TRUE(c->getUnlockKeys().empty());
    }
    EXPECT_EQ("", deco.getAnalyticsName());
    EXPECT_EQ("decoration", fame.getAnalyticsName());
}

TEST(RuinClassTest, SlotsFlagsAndVariants)
{
    EXPECT_EQ(&b::ruins, game::map::BuildingClass::findInstance("ruins"));
    EXPECT_EQ(0x409, b::ruins.getFlags());
    EXPECT_EQ("T_GAME_BUILDING_MINE", b::ruins.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_MINE", b::ruins.getInfoTextKey());
    std::vector<std::string> names;
    for (game::map::ResourceSlotClass const& s : b::ruins.getResourceSlotClasses()) {
        names.push_back(s.resource->getName());
        EXPECT_EQ(0x482, s.type);
        EXPECT_TRUE(std::isinf(s.capacity));
    }
    // This list decides what demolition can leave behind: a resource missing from it, such as
    // flour, is lost.
    EXPECT_EQ((std::vector<std::string>{"wood", "planks", "stone", "iron", "gold", "coins", "tools"}), names);
    EXPECT_TRUE(b::ruins.getConstructionCosts().empty());
    EXPECT_TRUE(b::ruins.getVisitorSlotClasses().empty());
    EXPECT_EQ(0.0f, b::ruins.getDecayRate());

    std::set<std::string> ids;
    // A fixed seed makes the random choice of variant repeatable, and 200 draws are plenty to meet
    // all five.
    zkutil::globalRand.setSeed(99);
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<Building> ruin(b::ruins.createInstance(std::string()));
        ids.insert(ruin->getObjectTypeId());
    }
    EXPECT_EQ((std::set<std::string>{"ruins_00", "ruins_01", "ruins_02", "ruins_03", "ruins_04"}), ids);
}

TEST_F(ContentTown, PlacedFinishedDrivesAnimalsOffAndUnlocksOnce)
{
    // The bakery covers tiles 18 to 20 both ways. One deer and the townie stand inside it and the
    // other deer one tile beyond, so position and unit kind are tested apart.
    contenttest::TestUnit* deer = addUnit("animal", 19, 19);
    contenttest::TestUnit* townie = addUnit("townie", 19, 18);
    contenttest::TestUnit* deerOutside = addUnit("animal", 21, 19);
    Building* bakery = place(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    EXPECT_FALSE(isOnMap(deer));
    // The deer leaves the map at once but is deleted later, which is why its pointer can still be
    // passed here.
    EXPECT_TRUE(map->isEnqueuedForDeletion(deer));
    EXPECT_TRUE(isOnMap(townie));
    EXPECT_TRUE(isOnMap(deerOutside));
    EXPECT_TRUE(game->isKeyUnlocked("building_bakery_constructed"));
    const game::GameInstance::KeySet unlocked = game->getUnlockedKeys();

    ASSERT_NE(nullptr, place(b::bakery, 24, 18));
    // The second bakery finds its key already unlocked, so the whole key set must stay as it was.
    EXPECT_EQ(unlocked, game->getUnlockedKeys());
    EXPECT_EQ(0, log.changed);
    EXPECT_TRUE(log.constructed.empty());
    endFrame();
}

TEST_F(ContentTown, DemolitionLeavesHalfTheCostsInRuinsOnTheFootprint)
{
    Building* bakery = place(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    bakery->demolish();
    EXPECT_EQ(1, log.changed);
    // The change is announced before the ruins are placed, so a listener counting them at that
    // moment finds none.
    EXPECT_EQ(0, log.ruinsAtChange);
    const RuinCount count = countRuins();
    EXPECT_EQ((std::map<std::string, int>{{"wood", 3}, {"stone", 5}, {"planks", 4}, {"coins", 62}}), count.held);
    EXPECT_EQ(count.ruins, static_cast<int>(count.tiles.size()));
    // The bakery has nine tiles, and half of that rounded down is four.
    EXPECT_LE(count.ruins, 4);
    for (auto const& t : count.tiles) {
        EXPECT_TRUE(t.first >= 18 && t.first <= 20 && t.second >= 18 && t.second <= 20) << t.first << "," << t.second;
    }
    endFrame();
}

TEST_F(ContentTown, RuinsKeepWholeHalvesAndLoseWhatNoRuinHolds)
{
    // Halves: 0 wood, 1 stone, 4 flour (no ruin holds flour).
    Workshop shed("test_shed", 2, 2, {{&r::wood, 1}, {&r::stone, 3}, {&r::flour, 8}});
    Building* building = place(shed, 18, 18);
    ASSERT_NE(nullptr, building);
    building->demolish();
    const RuinCount count = countRuins();
    EXPECT_EQ((std::map<std::string, int>{{"stone", 1}}), count.held);
    // A half that rounds down to zero gets no ruin, nor does a resource without a slot, so stone
    // alone remains.
    EXPECT_EQ(1, count.ruins);
    endFrame();
}

TEST_F(ContentTown, EveryRuinGetsATileOfItsOwnOrIsDropped)
{
    // Five leftovers on four tiles: four ruins fill the footprint, the fifth finds none.
    Workshop crowded("test_crowded", 2, 2,
                     {{&r::wood, 2}, {&r::planks, 2}, {&r::stone, 2}, {&r::iron, 2}, {&r::gold, 2}});
    // Each cost of 2 halves to 1, so five ruins with one unit apiece compete for four tiles. Which
    // one is dropped is left open; the test insists on four ruins on four different tiles under
    // several seeds.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        zkutil::globalRand.setSeed(seed);
        Building* building = place(crowded, 18, 18);
        ASSERT_NE(nullptr, building);
        building->demolish();
        const std::vector<Building*> ruins = buildingsOf(&b::ruins);
        const RuinCount count = countRuins();
        EXPECT_EQ(4, count.ruins);
        EXPECT_EQ(4u, count.tiles.size());
        // The ruins must go before the next seed, as the same building is placed on the same tiles
        // again.
        for (Building* ruin : ruins) {
            ruin->demolish();
        }
        endFrame();
    }
}

TEST_F(ContentTown, RuinsSpreadUpToHalfTheFootprint)
{
    struct Case {
        int size;
        int budget;
    };
    // The budget is half the tile count rounded down: 4 tiles give 2, 9 give 4 and 25 give 12.
    for (Case const& c : {Case{2, 2}, Case{3, 4}, Case{5, 12}}) {
        SCOPED_TRACE(c.size);
        // Half of 60 stone is 30, more than the largest budget of 12, so the amount does not limit
        // the spread.
        Workshop quarry("test_quarry_" + std::to_string(c.size), c.size, c.size, {{&r::stone, 60}});
        int most = 0;
        for (unsigned seed = 1; seed <= 8; ++seed) {
            zkutil::globalRand.setSeed(seed);
            Building* building = place(quarry, 16, 16);
            ASSERT_NE(nullptr, building);
            building->demolish();
            const RuinCount count = countRuins();
            EXPECT_EQ((std::map<std::string, int>{{"stone", 30}}), count.held);
            EXPECT_LE(count.ruins, c.budget);
            EXPECT_EQ(count.ruins, static_cast<int>(count.tiles.size()));
            // A single seed may use fewer ruins than allowed, so the highest count over eight
            // seeds is kept and must equal the budget.
            most = std::max(most, count.ruins);
            for (Building* ruin : buildingsOf(&b::ruins)) {
                ruin->demolish();
            }
            endFrame();
        }
        EXPECT_EQ(c.budget, most);
    }
}

TEST_F(ContentTown, AnEmptiedRuinDemolishesItself)
{
    Workshop shed("test_shed", 2, 2, {{&r::stone, 2}});
    Building* building = place(shed, 18, 18);
    ASSERT_NE(nullptr, building);
    building->demolish();
    std::vector<Building*> ruins = buildingsOf(&b::ruins);
    ASSERT_EQ(1u, ruins.size());
    ResourceSlot* stone = ruins[0]->getResourceSlot(&r::stone, game::map::ResourceSlot_Output);
    ASSERT_NE(nullptr, stone);
    EXPECT_EQ(1.0f, stone->getStock()->getAmount());
    // Taking the last unit removes the ruin from the map within this call, so neither the stock
    // nor the ruin's pointer is used afterwards.
    stone->getStock()->remove(1.0f);
    EXPECT_TRUE(buildingsOf(&b::ruins).empty());
    endFrame();
}

class MerchantLog : public game::eco::MerchantListener {
public:
    void onMerchantArrived() override { ++arrived; }
    void onMerchantLeft() override { ++left; }
    int arrived = 0;
    int left = 0;
};

TEST_F(ContentTown, MarketplaceFeedsTheMarketWishAndWakesTheMerchant)
{
    game::eco::Economy& economy = game->getEconomy();
    // With a size of 10, one full sample weighs a tenth, which gives the 0.1 expected after the
    // first placement.
    economy.addWish(kelmora::needs::market, 10, 0.0f);
    Building* first = place(b::marketplace, 14, 14);
    ASSERT_NE(nullptr, first);
    // Placing alone adds one full sample.
    EXPECT_FLOAT_EQ(0.1f, economy.getSatisfactionValue(kelmora::needs::market));
    // Starting a new game fills the wish completely, where placing contributed a single sample.
    first->initializeForNewGame();
    EXPECT_FLOAT_EQ(1.0f, economy.getSatisfactionValue(kelmora::needs::market));

    // A worn one placed later adds a sample scaled by its condition: 0.3 / 0.6.
    Building* worn = b::marketplace.createInstance();
    // The condition has to be set before the placement hook reads it, so this market is created,
    // added and announced step by step.
    worn->setDurability(0.3f);
    ASSERT_TRUE(map->add(22, 22, worn));
    b::marketplace.onBuildingPlaced(worn, map, 22, 22);
    // The sample of 0.5 takes the place of one full tenth: (9 * 1.0 + 0.5) / 10 = 0.95.
    EXPECT_FLOAT_EQ(0.95f, economy.getSatisfactionValue(kelmora::needs::market));

    MerchantLog merchantLog;
    // Listening starts before the state changes, so the first arrival is counted.
    game->getMerchant().addListener(&merchantLog);
    game->getMerchant().setState(game::eco::MerchantState_Available);
    ASSERT_EQ(1, merchantLog.arrived);
    first->demolish();
    EXPECT_EQ(1, merchantLog.arrived);  // another market stands
    worn->demolish();
    EXPECT_EQ(2, merchantLog.arrived);  // re-checked at once
    EXPECT_EQ(0, merchantLog.left);
    // The log is a local object and the game outlives it, so it must be taken off the merchant's
    // listeners before the test returns.
    game->getMerchant().removeListener(&merchantLog);
    endFrame();
}

}  // namespace
