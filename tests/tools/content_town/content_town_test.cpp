// The content town played in the tests. One game's state never reaches the next in the same
// process: the town played again from the same seeds plays as it did, also after another town
// (generators, the path finder's memories and the counters shared by every map are seeded or
// left as they were). The goods in buildings the game keeps count of are those a scan of
// every building finds, through work, demolition, construction and a load.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CCFileUtils.h"
#include "content_town.h"
#include "game/eco/resource.h"
#include "game/map/buildingclass.h"
#include "game/player_actions.h"
#include "game/savegames/savegame.h"
#include "game/userprofile.h"
#include "kelmora/setup.h"
#include "test_support.h"
#include "town_trees.h"

namespace {

// The town's digest after its placement and then every ten game seconds.
std::vector<uint64_t> play(std::string const& folder, int buildings, int seconds)
{
    std::string error;
    contenttown::Town town = contenttown::buildTown(folder, buildings, &error);
    EXPECT_TRUE(town.game) << error;
    std::vector<uint64_t> digests;
    if (!town.game) {
        return digests;
    }
    digests.push_back(contenttown::townDigest(*town.game));
    for (int s = 1; s <= seconds; ++s) {
        for (int frame = 0; frame < 60; ++frame) {
            town.game->update(1.0f / 60.0f);
        }
        if (s % 10 == 0) {
            digests.push_back(contenttown::townDigest(*town.game));
        }
    }
    return digests;
}

class ContentTownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
    }
    void TearDown() override
    {
        game::UserProfile::purgeInstance();
        testsupport::resetEngineCore();
    }

    testsupport::TempDir dir;
};

TEST_F(ContentTownTest, PlaysAlikeAgainInTheSameProcess)
{
    // The first play makes the map after the seeds are set; the later ones find it made.
    const std::vector<uint64_t> first = play(dir.path(), 20, 60);
    const std::vector<uint64_t> second = play(dir.path(), 20, 60);
    // Another town between them: its searches, memories and map generations come before.
    const std::vector<uint64_t> other = play(dir.path(), 30, 30);
    const std::vector<uint64_t> third = play(dir.path(), 20, 60);
    ASSERT_EQ(7u, first.size());
    ASSERT_EQ(4u, other.size());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_NE(first.front(), other.front());
}

}  // namespace

namespace {

// The goods in buildings as kept (the stocks listed once) and as a scan of every building
// finds them, for every resource: equal to the bit.
void expectGoodsAsScanned(game::GameInstance const& g, char const* when)
{
    for (game::eco::Resource const* r : game::eco::Resource::getInstances()) {
        EXPECT_EQ(g.scanResourceAmountInBuildings(r), g.getResourceAmountInBuildings(r)) << r->getName() << " " << when;
    }
}

void run(game::GameInstance& g, int seconds, char const* when)
{
    for (int s = 0; s < seconds; ++s) {
        for (int frame = 0; frame < 60; ++frame) {
            g.update(1.0f / 60.0f);
        }
        expectGoodsAsScanned(g, when);
    }
}

TEST_F(ContentTownTest, GoodsInBuildingsAreTheScansThroughoutAGame)
{
    std::string error;
    contenttown::Town town = contenttown::buildTown(dir.path(), 20, &error);
    ASSERT_TRUE(town.game) << error;
    game::GameInstance& g = *town.game;
    expectGoodsAsScanned(g, "placed");
    run(g, 150, "working");
    // The chains have filled outputs by now (planks, corn, flour, bread, meat).
    int held = 0;
    for (game::eco::Resource const* r : game::eco::Resource::getInstances()) {
        held += g.getResourceAmountInBuildings(r) > 0.0f ? 1 : 0;
    }
    EXPECT_GE(held, 3);

    // Demolished buildings leave ruins holding goods; the ruins go when emptied.
    int demolished = 0;
    for (game::map::MapObject* object : std::vector<game::map::MapObject*>(g.getTileMap()->getObjects())) {
        game::map::Building* building = object->asBuilding();
        if (building && demolished < 4 && building->getClass()->getTypeId() != "building_hq" &&
            game::demolishBuilding(g, building).ok()) {
            ++demolished;
        }
    }
    EXPECT_EQ(4, demolished);
    expectGoodsAsScanned(g, "demolished");
    run(g, 20, "after the demolition");

    // Construction sites gather their materials and turn into buildings.
    const std::vector<std::pair<int, int>> cells = contenttown::cellOrder(20);
    int sites = 0;
    for (size_t i = 20; i < cells.size() && sites < 3; ++i) {
        game::map::BuildingClass const* bakery = game::map::BuildingClass::findInstance("building_bakery");
        const game::PlacementOrder order = game::PlacementOrder::forClass(
            *bakery, cells[i].first * contenttown::kCell + 1, cells[i].second * contenttown::kCell + 1);
        sites += game::placeBuilding(g, order).ok() ? 1 : 0;
    }
    EXPECT_EQ(3, sites);
    expectGoodsAsScanned(g, "sites placed");
    run(g, 40, "building");

    // A load lists the loaded town's stocks.
    std::unique_ptr<game::SaveGame> saved(game::SaveGame::create(&g));
    game::SaveGame load;
    load.setSlot(game::SaveGameType_Slot, 0);
    load.setTileMapData(towntrees::copyReplacing(*saved->getTileMapData()));
    load.setContentData(towntrees::copyReplacing(*saved->getContentData()));
    town.game.reset();
    std::unique_ptr<game::GameInstance> loaded = game::openGame(load, kelmora::makeContent());
    ASSERT_TRUE(loaded);
    expectGoodsAsScanned(*loaded, "loaded");
    run(*loaded, 10, "loaded and run");
}

}  // namespace
