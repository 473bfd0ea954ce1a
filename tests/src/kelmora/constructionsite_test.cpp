// Construction sites: the worker request, completion into the finished building, ruins and
// refunds of a demolished site, the progress shown and the site record.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "game/eco/globalstock.h"
#include "game/map/object_serialization.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"
#include "game/ticket.h"
#include "kelmora/units/jobs.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::eco::ResourceAmount;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;
using kelmora::ConstructionSite;

// Records the states a building enters.
class StateLog : public game::map::BuildingListener {
public:
    // Keeps just the entered state, as an int, so that a test can compare the whole run with a
    // plain vector of ints; the second argument stays unused.
    void onEnterState(game::map::BuildingState s, game::map::BuildingState) override { states.push_back(s); }
    std::vector<int> states;
};

// Looks the slot up by resource and by the material type. Callers use the result without a null
// check, so the resource must be one of the construction costs of the future building.
ResourceSlot* materialOf(Building* site, game::eco::Resource const& resource)
{
    return site->getResourceSlot(&resource, game::map::ResourceSlot_Material);
}

// Adds the full capacity on top of what is there, so it is meant for a site whose slots are still
// empty. Completion runs inside the last add: when this returns, the finished building is already
// on the map and the site is only queued for deletion, which is why its pointer still works in the
// tests.
void fill(Building* site)
{
    for (ResourceSlot* slot : site->getResourceSlots()) {
        slot->getStock()->add(slot->getClass()->capacity);
    }
}

TEST(ConstructionSiteClassTest, Catalogue)
{
    struct Case {
        ConstructionSite const* c;
        const char* key;
        int w, h;
        const char* edges;
    };
    // The general site class has no size of its own (0 by 0) because it takes that of the future
    // building, while the mine and fisher hut sites are fixed at 2 by 2. The last text lists the
    // passable values of edges 0 to 3; the mine site has 0 on the first and last edge.
    const Case cases[] = {{&b::constructionSite, "construction_site", 0, 0, "255 255 255 255"},
                          {&b::constructionSiteMine, "const_mine", 2, 2, "0 255 255 0"},
                          {&b::constructionSiteFisherHut, "const_fishing_lodge", 2, 2, "255 255 255 255"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.c, BuildingClass::findInstance(c.key));
        EXPECT_EQ(c.w, c.c->getWidth());
        EXPECT_EQ(c.h, c.c->getHeight());
        EXPECT_EQ(0x300, c.c->getFlags());
        EXPECT_EQ("T_GAME_BUILDING_CONSTRUCTIONSITE", c.c->getNameTextKey());
        std::string edges;
        for (int e = 0; e < 4; ++e) {
            edges += (e ? " " : "") + std::to_string(c.c->getPassableEdge(e));
        }
        EXPECT_EQ(c.edges, edges);
        // Has to stop the test on failure, since the lines below index the first worker class.
        ASSERT_EQ(1u, c.c->getWorkerUnitClasses().size());
        EXPECT_NE(nullptr, dynamic_cast<kelmora::ConstructionWorker*>(c.c->getWorkerUnitClasses()[0]));
        EXPECT_EQ(1, c.c->getMaxWorkers());
        ASSERT_NE(nullptr, c.c->getVisitorSlotClass("worker1"));
        EXPECT_TRUE(c.c->getVisitorSlotClass("worker1")->admits(c.c->getWorkerUnitClasses()[0]));
    }
    EXPECT_EQ(1, b::constructionSite.getVisitorSlotSelection());
}

TEST(ConstructionSiteClassTest, ProgressWeighsCoinsAndMaterials)
{
    struct Case {
        std::vector<ResourceAmount> costs;
        std::vector<ResourceAmount> delivered;
        float progress;
    };
    // The expected values fit a share of 0.3 for coins and 0.7 for the other materials. With all
    // 50 coins and 4 of 10 wood that is 0.3 + 0.7 * 0.4 = 0.58. With wood only, the coin share
    // counts in full: 0.3 + 0.7 * 0.5 = 0.65. With 10 of 40 coins only: 0.3 * 0.25 + 0.7 = 0.775.
    const Case cases[] = {
        {{{&r::coins, 50}, {&r::wood, 10}}, {{&r::coins, 50}, {&r::wood, 4}}, 0.58f},
        {{{&r::coins, 50}, {&r::wood, 10}}, {}, 0.0f},
        {{{&r::coins, 50}, {&r::wood, 10}}, {{&r::coins, 50}, {&r::wood, 10}}, 1.0f},
        // A share without costs counts as complete.
        {{{&r::wood, 10}}, {{&r::wood, 5}}, 0.65f},
        {{{&r::coins, 40}}, {{&r::coins, 10}}, 0.775f},
    };
    int i = 0;
    for (Case const& c : cases) {
        // The index in the id tells the cases apart in the failure message below.
        BuildingClass future("test_future_" + std::to_string(i++), 2, 2, 0);
        for (ResourceAmount const& cost : c.costs) {
            future.addConstructionCost(cost.resource, cost.amount);
        }
        EXPECT_FLOAT_EQ(c.progress, ConstructionSite::getProgress(c.delivered, &future)) << future.getTypeId();
    }
    // No case above has two materials besides coins, so a weighting between materials would not
    // show there; the weights are checked directly.
    EXPECT_FLOAT_EQ(0.1f, ConstructionSite::getResourceProgressWeight(&r::coins));
    EXPECT_FLOAT_EQ(1.0f, ConstructionSite::getResourceProgressWeight(&r::stone));
}

TEST_F(ContentTown, ASiteTakesItsFutureSizeAndMaterialSlots)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    EXPECT_EQ(&b::constructionSite, site->getClass());
    // The object key names the building to come, while the class is still the site class. Both are
    // needed to tell what a site will turn into.
    EXPECT_EQ("building_bakery", site->getObjectTypeId());
    EXPECT_EQ(3, site->getWidth());
    EXPECT_EQ(3, site->getHeight());
    EXPECT_EQ(&b::bakery, ConstructionSite::getFutureBuildingClassOf(site));
    std::vector<std::string> materials;
    for (ResourceSlot* slot : site->getResourceSlots()) {
        materials.push_back(slot->getStock()->getResource()->getName());
        EXPECT_EQ(0.0f, slot->getStock()->getAmount());
    }
    // The order matters as well as the content: the site record is written from the last slot
    // back, so coins come first there.
    EXPECT_EQ((std::vector<std::string>{"wood", "stone", "planks", "coins"}), materials);
    EXPECT_EQ(game::map::UpdateInterval_EveryFrame, site->getUpdateInterval());
    // The same border locks as the bakery itself.
    EXPECT_EQ(b::bakery.getTileLockFor(site, map, 18, 18).size(),
              b::constructionSite.getTileLockFor(site, map, 18, 18).size());
    // Two empty lock lists would also have equal sizes, so this makes the comparison above mean
    // something.
    EXPECT_FALSE(b::bakery.getTileLockFor(site, map, 18, 18).empty());
    endFrame();
}

TEST_F(ContentTown, ASiteAssignsAFreeTownieOrOpensOneTicket)
{
    // There is no townie on the map yet, so the site stays without a worker and opens the ticket.
    Building* lonely = placeSite(b::bakery, 14, 18);
    ASSERT_NE(nullptr, lonely);
    EXPECT_TRUE(lonely->getWorkers().empty());
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingHasNoWorker));
    // Runs the placement step a second time for the same site, which must not open a second
    // ticket.
    b::constructionSite.onBuildingPlaced(lonely, map, 14, 18);
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingHasNoWorker));

    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    Building* site = placeSite(b::coaler, 20, 18);
    ASSERT_NE(nullptr, site);
    EXPECT_EQ((std::vector<game::map::Unit*>{townie}), site->getWorkers());
    // The one open ticket still belongs to the first site: the townie went to the newly placed
    // one, which therefore opened none.
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingHasNoWorker));
    endFrame();
}

TEST_F(ContentTown, FullMaterialsCompleteTheBuildingOnTheSiteTile)
{
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    ASSERT_EQ(1u, site->getWorkers().size());
    // Stands in the middle of the footprint, which covers tiles 18 to 20 both ways, and must be
    // gone from the map once the bakery stands.
    contenttest::TestUnit* deer = addUnit("animal", 19, 19);

    fill(site);
    ASSERT_EQ(1u, log.constructed.size());
    Building* bakery = log.constructed[0];
    EXPECT_EQ(&b::bakery, bakery->getClass());
    EXPECT_EQ("building_bakery", bakery->getObjectTypeId());
    EXPECT_EQ(18, bakery->getTileX());
    EXPECT_EQ(18, bakery->getTileY());
    // The far corner of the 3 by 3 footprint, so the bakery holds the whole area and not just its
    // origin tile.
    EXPECT_EQ(bakery, map->getTile(20, 20)->building);
    EXPECT_EQ(game::map::BuildingState_Active, bakery->getState());
    EXPECT_FALSE(isOnMap(site));
    // The site has left the map but is only queued, so its pointer may still be compared here,
    // ahead of endFrame.
    EXPECT_TRUE(map->isEnqueuedForDeletion(site));
    EXPECT_FALSE(isOnMap(deer));
    EXPECT_TRUE(game->isKeyUnlocked("building_bakery_constructed"));
    // The construction worker becomes the bakery's miller.
    EXPECT_EQ((std::vector<game::map::Unit*>{townie}), bakery->getWorkers());
    // The change of job may still be pending at this point. The future class is then the one to
    // compare, and the current class once there is no future one.
    EXPECT_EQ(b::bakery.getWorkerUnitClasses()[0],
              townie->getFutureUnitClass() ? townie->getFutureUnitClass() : townie->getUnitClass());
    endFrame();
}

TEST_F(ContentTown, CompletionDoesNotAskThePlacementCheckAgain)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    // The ground under the site no longer takes a new building.
    map->setTileGrounds(19, 19, 1, 1, &kelmora::grounds::water, 0);
    // Proves the setup: the placement check refuses the bakery here because of the single water
    // tile, so a completion that succeeds below cannot have depended on it.
    ASSERT_FALSE(b::bakery.canBePlacedAt(site, map, 18, 18, nullptr));
    fill(site);
    ASSERT_EQ(1u, log.constructed.size());
    EXPECT_EQ(log.constructed[0], map->getTile(18, 18)->building);
    EXPECT_TRUE(isOnMap(log.constructed[0]));
    endFrame();
}

TEST_F(ContentTown, ABuildingThatCannotStandLeavesTheSiteInPlace)
{
    // A site smaller than its bakery, with a lasting building where the bakery would reach.
    Building* blocker = b::coaler.createInstance();
    ASSERT_TRUE(map->addWithoutCheck(20, 18, blocker));
    // Built by hand because placeSite would give the full 3 by 3 size. At 2 by 2 the site covers
    // columns 18 and 19, and the bakery would also need column 20, where the coaler stands.
    Building* site = b::bakery.createInstanceForConstruction("building_bakery");
    site->resize(2, 2);
    ASSERT_TRUE(map->addWithoutCheck(18, 18, site));
    fill(site);
    // The failed completion must undo nothing and lose nothing: the site keeps its tile and its
    // active state, is not queued for deletion, and the coaler is still the only one.
    EXPECT_TRUE(log.constructed.empty());
    EXPECT_TRUE(isOnMap(site));
    EXPECT_FALSE(map->isEnqueuedForDeletion(site));
    EXPECT_EQ(site, map->getTile(18, 18)->building);
    EXPECT_EQ(blocker, map->getTile(20, 18)->building);
    EXPECT_EQ(game::map::BuildingState_Active, site->getState());
    EXPECT_EQ(1u, buildingsOf(&b::coaler).size());
    EXPECT_TRUE(buildingsOf(&b::bakery).empty());
    endFrame();
}

TEST_F(ContentTown, CompletionStepsThroughTheStatesAndIsHeardOnce)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    StateLog siteStates;
    site->addListener(&siteStates);
    // Leaves each slot one unit short, so a capacity of 10 gets 9, and nothing may complete yet.
    for (ResourceSlot* slot : site->getResourceSlots()) {
        slot->getStock()->add(slot->getClass()->capacity - 1.0f);
    }
    EXPECT_TRUE(log.constructed.empty());
    // The first slots filled here still leave others short, so only the last add may complete the
    // site. One construction and one state entry show that it does not happen per slot.
    for (ResourceSlot* slot : site->getResourceSlots()) {
        slot->getStock()->add(1.0f);
    }
    EXPECT_EQ(1u, log.constructed.size());
    EXPECT_EQ((std::vector<int>{game::map::BuildingState_Finished}), siteStates.states);
    // The log lives on the stack while the site is still queued for deletion, so it has to be
    // detached before it goes out of scope.
    site->removeListener(&siteStates);
    endFrame();
}

TEST_F(ContentTown, AFormerWorkerStaysFreeWhenTheBuildingHasNoJobs)
{
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    Building* site = placeSite(b::marketplace, 16, 16);
    ASSERT_NE(nullptr, site);
    // Makes sure the townie really worked at the site; otherwise finding it free at the end would
    // prove nothing.
    ASSERT_EQ(1u, site->getWorkers().size());
    fill(site);
    ASSERT_EQ(1u, log.constructed.size());
    EXPECT_TRUE(log.constructed[0]->getWorkers().empty());
    EXPECT_EQ(nullptr, townie->getWorkHouse());
    endFrame();
}

TEST_F(ContentTown, ADemolishedSiteLeavesRuinsWithHalfItsMaterials)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    materialOf(site, r::stone)->getStock()->add(7.0f);
    materialOf(site, r::planks)->getStock()->add(1.0f);
    site->demolish();
    const RuinCount count = countRuins();
    for (auto const& t : count.tiles) {
        // Asks only that the ruins lie within the old footprint, not on which of its tiles.
        EXPECT_TRUE(t.first >= 18 && t.first <= 20 && t.second >= 18 && t.second <= 20);
    }
    // Half of 7 stone is 3.5 and leaves 3, but the single planks leaves 1 and not 0. Wood and
    // coins were never delivered and leave nothing, so there are two ruin tiles, one per resource.
    EXPECT_EQ((std::map<std::string, int>{{"stone", 3}, {"planks", 1}}), count.held);
    EXPECT_EQ(2u, count.tiles.size());
    endFrame();
}

TEST_F(ContentTown, SitesOnSpecialGroundRefundHalfToTheStock)
{
    game::eco::GlobalStock& stock = game->getGlobalStock();
    stock.createStock(&r::wood, 1000.0f);
    stock.createStock(&r::coins, 1000.0f);
    stock.createStock(&r::planks, 1000.0f);
    for (BuildingClass const* future :
         {static_cast<BuildingClass const*>(&b::fisherHut), static_cast<BuildingClass const*>(&b::mine)}) {
        SCOPED_TRACE(future->getTypeId());
        // Both rounds pay into the same stocks, so the refund is measured as a difference from the
        // amount before.
        const float woodBefore = stock.getStockFor(&r::wood)->getAmount();
        const float coinsBefore = stock.getStockFor(&r::coins)->getAmount();
        // This site never goes on the map, so the test owns it, and leaveRuin is called on its
        // class directly.
        std::unique_ptr<Building> site(future->createInstanceForConstruction(future->getTypeId()));
        EXPECT_EQ(future == &b::mine ? static_cast<BuildingClass const*>(&b::constructionSiteMine)
                                     : &b::constructionSiteFisherHut,
                  site->getClass());
        materialOf(site.get(), r::wood)->getStock()->add(1.0f);
        materialOf(site.get(), r::coins)->getStock()->add(9.0f);
        site->getClass()->leaveRuin(site.get(), map);
        // The rounding is that of the ruins: 1 wood comes back as 1, and 9 coins, half of which is
        // 4.5, as 4.
        EXPECT_EQ(1.0f, stock.getStockFor(&r::wood)->getAmount() - woodBefore);
        EXPECT_EQ(4.0f, stock.getStockFor(&r::coins)->getAmount() - coinsBefore);
    }
    EXPECT_TRUE(buildingsOf(&b::ruins).empty());
}

// A record's class part read into a fresh site building of the site class.
struct ReadBack {
    std::unique_ptr<Building> site;
    bool failed = false;
};

// Reads into a building made with the plain site class, so its size and slots can only come from
// the record. The failure flag is copied out while the load scope is still alive. A read without
// failure after failed ones must report false, so a new scope starts with a clear flag.
ReadBack readClassPart(game::DataChunk* chunk)
{
    ReadBack out;
    game::map::MapLoadScope scope;
    out.site.reset(new Building("building_bakery", &b::constructionSite));
    b::constructionSite.deserializeBuilding(out.site.get(), chunk, {});
    out.failed = game::map::hasMapLoadFailed();
    return out;
}

TEST_F(ContentTown, TheSiteRecordReadsBackInReverseSlotOrder)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    materialOf(site, r::wood)->getStock()->add(2.0f);
    materialOf(site, r::stone)->getStock()->add(7.0f);
    materialOf(site, r::coins)->getStock()->add(100.0f);
    game::DataChunk chunk(game::DataChunkType_Data, 5, 0);
    b::constructionSite.serializeBuilding(site, &chunk, {});
    // The layout is the key of the future building, a slot count in one byte, then the slots, each
    // starting with its resource id in one byte.
    EXPECT_EQ("building_bakery", chunk.readString());
    EXPECT_EQ(4, chunk.readInt(1));
    EXPECT_EQ(r::coins.getId(), chunk.readInt(1));  // the last slot first

    // The first chunk has been partly read above, so the record is written anew for the full read.
    game::DataChunk again(game::DataChunkType_Data, 5, 0);
    b::constructionSite.serializeBuilding(site, &again, {});
    ReadBack back = readClassPart(&again);
    ASSERT_FALSE(back.failed);
    EXPECT_EQ(3, back.site->getWidth());
    std::vector<float> amounts;
    for (ResourceSlot* slot : back.site->getResourceSlots()) {
        amounts.push_back(slot->getStock()->getAmount());
    }
    // Back in the order of the slots, wood, stone, planks, coins, although the record holds them
    // reversed; the empty planks slot stays at 0.
    EXPECT_EQ((std::vector<float>{2.0f, 7.0f, 0.0f, 100.0f}), amounts);
    // The site class listens to its own buildings, and reading has to attach it again.
    EXPECT_TRUE(back.site->hasListener(&b::constructionSite));
    endFrame();
}

TEST_F(ContentTown, ADamagedSiteRecordFailsTheMapLoad)
{
    struct Case {
        const char* name;
        std::string future;
        std::vector<std::pair<int, float>> slots;
        bool fails;
    };
    const Case cases[] = {
        {"unknown class", "building_nowhere", {}, true},
        {"class without costs", "ruins", {}, true},
        {"material the site lacks", "building_bakery", {{r::fish.getId(), 3.0f}}, true},
        {"unknown resource skipped", "building_bakery", {{77, 3.0f}, {r::wood.getId(), 1.0f}}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        game::DataChunk chunk(game::DataChunkType_Data, 5, 0);
        chunk.writeString(c.future);
        // The casts fix the width of the count and the ids at one byte, as the record has them;
        // the amount follows as a float.
        chunk.write(static_cast<uint8_t>(c.slots.size()));
        for (auto const& s : c.slots) {
            chunk.write(static_cast<uint8_t>(s.first));
            chunk.write(s.second);
        }
        ReadBack back = readClassPart(&chunk);
        EXPECT_EQ(c.fails, back.failed);
    }

    // A building that holds another class's materials already.
    game::DataChunk chunk(game::DataChunkType_Data, 5, 0);
    chunk.writeString("building_coaler");
    // With no slots in the record, the failure can only come from the materials the building
    // already holds.
    chunk.write(static_cast<uint8_t>(0));
    game::map::MapLoadScope scope;
    Building site("building_coaler", &b::constructionSite);
    // Gives the site the bakery's slots while the record names the coaler. The shared reading
    // helper does not fit here, as it starts from a building without slots.
    b::constructionSite.createMaterialSlots(&site, &b::bakery);
    b::constructionSite.deserializeBuilding(&site, &chunk, {});
    EXPECT_TRUE(game::map::hasMapLoadFailed());
}

}  // namespace
