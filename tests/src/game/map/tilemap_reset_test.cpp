// Resetting a tile map: after objects, locks, path searches, streets, grounds and ambient
// objects changed it, the map equals one made afresh with its baseline tiles; a map lent to a
// game is reset, not deleted, when the game ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/gameinstance.h"
#include "game/map/ambientobject.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/tilemap_serialization.h"
#include "game/savegames/datachunk.h"
#include "map_test_support.h"

using namespace game::map;
using namespace maptest;

namespace {

class TileLog : public TileMapListener {
public:
    void onTileChanged(Tile const*) override { ++changes; }
    int changes = 0;
};

// The map as a save writes it.
std::string savedBytes(TileMap const& map)
{
    std::unique_ptr<game::DataChunk> tree(serializeMap(&map));
    std::string bytes;
    EXPECT_TRUE(tree && tree->toBytes(bytes));
    return bytes;
}

class TileMapResetTest : public ::testing::Test {
protected:
    void TearDown() override { drainAutorelease(); }

    // 40 x 40 grass with a pond, a slope, a dirt street from (12, 20) to (27, 20) and two
    // rocks; taken as the baseline.
    void makeTiles(TileMap& map)
    {
        map.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
        map.setTileGrounds(14, 24, 3, 2, &types.water, 1);
        map.getGrid()->setHeightArea(25, 12, 3, 3, 0.5f);
        map.buildStreet(Path(Coordinate(12, 20), Coordinate(27, 20)), &types.dirt);
        map.addAmbientObject(22, 26, &rock);
        map.addAmbientObject(17, 14, &rock);
        map.keepAsBaseline();
    }

    // Every tile's state and every cached walking step of the two maps agree.
    void expectSameTiles(TileMap const& a, TileMap const& b)
    {
        ASSERT_EQ(a.getWidth(), b.getWidth());
        ASSERT_EQ(a.getHeight(), b.getHeight());
        for (int y = 0; y <= a.getHeight(); ++y) {
            for (int x = 0; x <= a.getWidth(); ++x) {
                GridNode const* n = a.getConstGrid()->getNode(x, y);
                GridNode const* m = b.getConstGrid()->getNode(x, y);
                EXPECT_TRUE(n->ground == m->ground && n->subtype == m->subtype && n->height == m->height)
                    << "node " << x << "," << y;
            }
        }
        const PathFinderFlags flagSets[] = {0, PathFinder_Diagonal, PathFinder_UseStreets, kWalkingFlags};
        for (int y = 0; y < a.getHeight(); ++y) {
            for (int x = 0; x < a.getWidth(); ++x) {
                Tile const* t = a.getTile(x, y);
                Tile const* u = b.getTile(x, y);
                const std::string at = std::to_string(x) + "," + std::to_string(y);
                EXPECT_EQ(static_cast<StreetType const*>(u->street), static_cast<StreetType const*>(t->street)) << at;
                EXPECT_EQ(u->streetConnections, t->streetConnections) << at;
                EXPECT_EQ(static_cast<AmbientObject const*>(u->ambientObject),
                          static_cast<AmbientObject const*>(t->ambientObject))
                    << at;
                EXPECT_EQ(nullptr, t->building) << at;
                EXPECT_TRUE(t->lock.isDefault()) << at;
                EXPECT_FALSE(a.hasBuildingAt(x, y)) << at;
                const size_t index = static_cast<size_t>(x + y * a.getWidth());
                for (PathFinderFlags flags : flagSets) {
                    EXPECT_EQ(0, std::memcmp(a.getWalkingSteps(index, flags), b.getWalkingSteps(index, flags),
                                             8 * sizeof(float)))
                        << at << " flags " << flags;
                }
            }
        }
    }

    Path search(TileMap const& map, int fromX, int fromY, int toX, int toY)
    {
        FindPathTo cb(toX, toY, kForcedWalkingFlags);
        Path path;
        EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, fromX, fromY, cb, &path));
        return path;
    }

    TestTypes types;
    AmbientObject rock{"reset_rock", 1, 1, 1.0f, nullptr, 0, nullptr, "rock.png"};
    TestBuildingClass house{"reset_house", 2, 2, 0};
    TestBuildingClass plaza{"reset_plaza", 1, 1, Building_JoinsStreets, false, true};
};

}  // namespace

TEST_F(TileMapResetTest, AUsedMapEqualsAFreshOne)
{
    TileMap fresh(40, 40);
    makeTiles(fresh);
    TileMap used(40, 40);
    makeTiles(used);
    const std::string freshBytes = savedBytes(fresh);
    ASSERT_EQ(freshBytes, savedBytes(used));
    const Path freshPath = search(fresh, 12, 22, 27, 18);

    // Objects, tile locks, placed lists and listeners.
    int destroyed = 0;
    ASSERT_TRUE(used.add(15, 20, new TestBuilding(&plaza, &destroyed))) << "replaces a piece of the street";
    ASSERT_TRUE(used.add(20, 16, new TestBuilding(&house, &destroyed)));
    Probe* probe = new Probe(UpdateInterval_EveryFrame, &destroyed);
    used.add(probe);
    used.add(new Probe(UpdateInterval_EverySecond, &destroyed));
    TileLog log;
    used.addListener(&log);
    ASSERT_FALSE(used.getTile(20, 15)->lock.isDefault());
    // Walking steps remembered, paths searched and cached, frames run.
    for (size_t i = 0; i < 40 * 40; ++i) {
        used.getWalkingSteps(i, kWalkingFlags);
    }
    search(used, 12, 22, 27, 18);
    search(used, 20, 8, 20, 30);
    ASSERT_FALSE(used.getPathCache().empty());
    used.updateFrame(0.1f);
    used.updateFrame(0.1f);
    ASSERT_GT(probe->updates, 0);
    used.enqueueForDeletion(new Probe(UpdateInterval_None, &destroyed));
    // Streets laid and taken away, ground and heights changed, ambient objects moved.
    used.buildStreet(Path(Coordinate(20, 10), Coordinate(20, 30)), &types.stone);
    used.removeStreet(25, 20);
    used.setTileGrounds(8, 8, 2, 2, &types.water, 3);
    used.setTileHeight(30, 20, 1.0f);
    used.addAmbientObject(10, 20, &rock);
    used.getMutableTile(22, 26)->ambientObject = nullptr;
    ASSERT_NE(freshBytes, savedBytes(used));
    // Steps and walk summaries remembered as the map is now.
    for (size_t i = 0; i < 40 * 40; ++i) {
        used.getWalkingSteps(i, kWalkingFlags);
    }
    ASSERT_TRUE(used.hasBuildingAt(20, 16));

    used.reset();

    EXPECT_EQ(5, destroyed) << "every object, the queued one too, is deleted once";
    EXPECT_TRUE(used.getObjects().empty());
    EXPECT_TRUE(used.getPlacedBuildings().empty());
    EXPECT_EQ(0u, used.getListenerCount());
    EXPECT_TRUE(used.getPathCache().empty());
    EXPECT_TRUE(used.getBroker().getTransactions().empty());
    EXPECT_TRUE(used.getBroker().getResourceSlots().empty());
    EXPECT_EQ(0, used.getSearchBudget().totalSearches());
    EXPECT_EQ(freshBytes, savedBytes(used));
    expectSameTiles(used, fresh);
    EXPECT_EQ(freshPath, search(used, 12, 22, 27, 18));
    // The tiles are free again: the same buildings fit where they stood.
    EXPECT_TRUE(used.add(20, 16, new TestBuilding(&house)));
    used.reset();
    EXPECT_EQ(freshBytes, savedBytes(used));
}

TEST_F(TileMapResetTest, WithoutABaselineTheTilesAreThoseOfInit)
{
    TileMap blank(12, 12);
    TileMap used(12, 12);
    used.setTileGrounds(0, 0, 12, 12, &types.grass, 2);
    used.buildStreet(Path(Coordinate(2, 6), Coordinate(9, 6)), &types.dirt);
    used.addAmbientObject(6, 3, &rock);
    used.add(new Probe(UpdateInterval_EveryFrame));
    used.reset();
    EXPECT_EQ(savedBytes(blank), savedBytes(used));
    expectSameTiles(used, blank);
    // init drops the baseline with the tiles.
    used.init(40, 40);
    makeTiles(used);
    used.init(12, 12);
    used.setTileGrounds(0, 0, 12, 12, &types.grass, 0);
    used.reset();
    EXPECT_EQ(savedBytes(blank), savedBytes(used));
}

TEST_F(TileMapResetTest, AGameEndingResetsItsLentMapAndLetsGo)
{
    TileMap fresh(40, 40);
    makeTiles(fresh);
    TileMap kept(40, 40);
    makeTiles(kept);
    int destroyed = 0;
    {
        game::GameInstance game;
        game.lendTileMap(&kept);
        EXPECT_EQ(&game, kept.getGame());
        ASSERT_TRUE(kept.add(20, 16, new TestBuilding(&house, &destroyed)));
        kept.add(new Probe(UpdateInterval_EveryFrame, &destroyed));
        kept.updateFrame(0.1f);
    }
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(nullptr, kept.getGame());
    EXPECT_EQ(savedBytes(fresh), savedBytes(kept));
    expectSameTiles(kept, fresh);

    // A map the game owns after all is deleted with it; a lent one replaced is only reset.
    {
        game::GameInstance game;
        game.lendTileMap(&kept);
        kept.add(new Probe(UpdateInterval_EveryFrame, &destroyed));
        game.setTileMap(new TileMap(4, 4));
        EXPECT_EQ(3, destroyed);
        EXPECT_EQ(nullptr, kept.getGame());
        EXPECT_TRUE(kept.getObjects().empty());
    }
}
