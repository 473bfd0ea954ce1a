// Laying and removing streets: replacement rules, connection masks, events and the
// invalidation of remembered paths.
#include <gtest/gtest.h>

#include "game/map/tilemap_hooks.h"
#include "street_test_support.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

// The hook lambdas capture nothing, so they have no fixture to write to. They reach the record of
// the running test through the static current pointer, which must therefore be set before any hook
// fires.
struct HookLog {
    static HookLog* current;
    int constructed = 0;
    StreetType const* lastType = nullptr;
    int lastLength = 0;
    std::vector<Unit*> clearedRoutes;
};
HookLog* HookLog::current = nullptr;

class BuildStreetTest : public StreetMapTest {
protected:
    BuildStreetTest()
    {
        // The name must be registered before a test creates a unit with the controller "townie".
        UnitController::registerType<maptest::TestController>("townie");
        HookLog::current = &hooks;
        // The stand-in game has no services of its own.
        tileMapHooks().ticketHandlerOf = nullptr;
        tileMapHooks().unlockKey = nullptr;
        tileMapHooks().updateDecoSatisfaction = nullptr;
        // The game argument is left unnamed because it points at a plain int here and must not be
        // used as a GameInstance.
        streetHooks().streetConstructed = [](game::GameInstance*, Path const& path, StreetType const* type) {
            ++HookLog::current->constructed;
            HookLog::current->lastType = type;
            HookLog::current->lastLength = path.getLength();
        };
        streetHooks().clearPickupRoute = [](Unit* unit) { HookLog::current->clearedRoutes.push_back(unit); };
        // This address only serves as a non-null game pointer. Reading through it as a
        // GameInstance would be undefined behaviour, so each hook that receives it has to ignore
        // it or be switched off.
        map.setGame(reinterpret_cast<game::GameInstance*>(&gameStandIn));
    }
    ~BuildStreetTest() override
    {
        map.setGame(nullptr);
        resetTileMapHooks();
        HookLog::current = nullptr;
        UnitController::unregisterType("townie");
    }

    // A remembered path, to see whether the cache was emptied.
    void rememberPath()
    {
        // The entry goes straight into the cache without a path search. Its contents do not matter
        // to the tests, which look only at whether the cache still holds one entry or none.
        PathCacheEntry entry;
        entry.start = Coordinate(18, 18);
        entry.end = Coordinate(19, 18);
        entry.path = Path(entry.start, entry.end);
        map.getPathCache().push_back(entry);
    }
    void resetLogs()
    {
        log.tiles.clear();
        // Assigns over the same object, so HookLog::current stays valid. The path cache is left
        // alone, which lets a test call this after rememberPath().
        hooks = HookLog();
    }

    HookLog hooks;
    int gameStandIn = 0;
};

TEST_F(BuildStreetTest, ABetterStreetReplacesAndForcesEveryTile)
{
    maptest::TestUnit* unit = new maptest::TestUnit("townie", 0.0f);
    map.add(unit);
    map.buildStreet(Path(Coordinate(18, 20), Coordinate(22, 20)), &types.dirt);
    EXPECT_EQ(1, hooks.constructed);
    EXPECT_EQ(&types.dirt, hooks.lastType);
    // Both ends count: x runs from 18 to 22, which makes five tiles.
    EXPECT_EQ(5, hooks.lastLength);
    // The mask holds one bit per direction, and southeast is the step to x + 1. The first tile has
    // a neighbour only on that side, while (20, 20) in the middle also has one to the northwest.
    EXPECT_EQ(1u << southeast, map.getTile(18, 20)->streetConnections);
    EXPECT_EQ((1u << southeast) | (1u << northwest), map.getTile(20, 20)->streetConnections);

    // Dirt over stone changes nothing and tells nobody.
    map.buildStreet(Path(Coordinate(18, 21), Coordinate(22, 21)), &types.stone);
    // Remembered only after the stone is laid, since laying a street can itself empty the cache.
    rememberPath();
    resetLogs();
    map.buildStreet(Path(Coordinate(18, 21), Coordinate(22, 21)), &types.dirt);
    EXPECT_EQ(&types.stone, map.getTile(20, 21)->street);
    EXPECT_TRUE(log.tiles.empty());
    EXPECT_EQ(0, hooks.constructed);
    EXPECT_TRUE(hooks.clearedRoutes.empty());
    EXPECT_EQ(1u, map.getPathCache().size());

    // Stone over dirt: every tile of the map hears of it, last row first.
    map.buildStreet(Path(Coordinate(20, 20), Coordinate(20, 20)), &types.stone);
    EXPECT_EQ(&types.stone, map.getTile(20, 20)->street);
    EXPECT_EQ(&types.dirt, map.getTile(19, 20)->street);
    // The refused dirt street logged nothing, so all 1600 entries come from this single replaced
    // tile. A plain new street reports only the tiles that changed.
    ASSERT_EQ(40u * 40u, log.tiles.size());
    EXPECT_EQ(Coordinate(39, 39), log.tiles.front());
    // The second entry shows that x counts down within a row before y does.
    EXPECT_EQ(Coordinate(38, 39), log.tiles[1]);
    EXPECT_EQ(Coordinate(0, 0), log.tiles.back());
    EXPECT_EQ(1, hooks.constructed);
    EXPECT_TRUE(map.getPathCache().empty());
    ASSERT_EQ(1u, hooks.clearedRoutes.size());
    EXPECT_EQ(unit, hooks.clearedRoutes[0]);
}

TEST_F(BuildStreetTest, NewConnectionsAreReportedAndForgetPaths)
{
    map.buildStreet(Path(Coordinate(18, 20), Coordinate(18, 20)), &types.dirt);
    // A lone piece has no connections, yet its tile changed.
    ASSERT_EQ(1u, log.tiles.size());
    EXPECT_EQ(Coordinate(18, 20), log.tiles[0]);
    EXPECT_EQ(1, hooks.constructed);

    rememberPath();
    resetLogs();
    map.buildStreet(Path(Coordinate(19, 20), Coordinate(19, 20)), &types.dirt);
    // Both masks changed: (19, 20) is visited before (18, 20).
    ASSERT_EQ(2u, log.tiles.size());
    EXPECT_EQ(Coordinate(19, 20), log.tiles[0]);
    EXPECT_EQ(Coordinate(18, 20), log.tiles[1]);
    EXPECT_TRUE(map.getPathCache().empty());

    // A street does not connect towards a tile that slopes along the step.
    map.getGrid()->setHeight(21, 20, 0.5f);
    map.buildStreet(Path(Coordinate(20, 20), Coordinate(20, 20)), &types.dirt);
    EXPECT_FALSE(map.getTile(19, 20)->hasStreetConnectionTo(southeast));
}

TEST_F(BuildStreetTest, BuildingsAndLocksOnTheWay)
{
    // The three classes differ only in their flags, so any difference in how the street treats
    // them comes from those.
    maptest::TestBuildingClass& house = makeClass("street_house", 1, 1, 0, false, true);
    maptest::TestBuildingClass& bush = makeClass("street_bush", 1, 1, Building_Volatile, false, true);
    maptest::TestBuildingClass& plaza = makeClass("street_plaza", 1, 1, Building_JoinsStreets, false, true);
    TestBuilding* lasting = place(&house, 19, 20);
    TestBuilding* shrub = place(&bush, 20, 20);
    // The plaza stands one tile past the end of the path, so only the connection of the last tile,
    // (22, 20), can show that it joins.
    ASSERT_NE(nullptr, place(&plaza, 23, 20));
    ASSERT_TRUE(lasting && shrub);
    // A lock that forbids streets and cannot be cleared keeps its tile free.
    Tile* locked = map.getMutableTile(21, 20);
    // The owner is the building that survives the laying of the street, so its pointer is still
    // good when the lock is released at the end.
    locked->lock.addOwner(lasting);
    locked->lock.allow_streets = false;

    // One call meets every case: of its five tiles, 18, 20 and 22 get dirt, while 19 and 21 are
    // passed over without stopping the rest.
    map.buildStreet(Path(Coordinate(18, 20), Coordinate(22, 20)), &types.dirt);
    EXPECT_EQ(nullptr, map.getTile(19, 20)->street) << "a lasting building is skipped";
    EXPECT_EQ(lasting, map.getTile(19, 20)->building);
    EXPECT_EQ(&types.dirt, map.getTile(20, 20)->street) << "a volatile building makes way";
    EXPECT_EQ(nullptr, map.getTile(20, 20)->building);
    // The shrub has left its tile but is only queued for deletion, so its pointer can still be
    // looked up here.
    EXPECT_TRUE(map.isEnqueuedForDeletion(shrub));
    EXPECT_EQ(nullptr, map.getTile(21, 20)->street);
    EXPECT_EQ(&types.dirt, map.getTile(22, 20)->street);
    EXPECT_TRUE(map.getTile(22, 20)->hasStreetConnectionTo(southeast)) << "joins the plaza";
    EXPECT_FALSE(map.getTile(18, 20)->hasStreetConnectionTo(southeast)) << "a house does not join streets";
    locked->lock.removeOwner(lasting);
    map.updateFrame(0.0f);
}

TEST_F(BuildStreetTest, RemoveStreet)
{
    map.buildStreet(Path(Coordinate(18, 20), Coordinate(20, 20)), &types.dirt);
    map.buildStreet(Path(Coordinate(25, 25), Coordinate(25, 25)), &types.dirt);
    rememberPath();
    resetLogs();

    map.removeStreet(19, 21);  // no street there
    // An x of -1 lies off the map, and the call has to return without reporting a tile or emptying
    // the cache.
    map.removeStreet(-1, 20);
    EXPECT_TRUE(log.tiles.empty());
    EXPECT_EQ(1u, map.getPathCache().size());

    map.removeStreet(19, 20);
    EXPECT_EQ(nullptr, map.getTile(19, 20)->street);
    // Each neighbour had a single bit, pointing at (19, 20), so losing that tile brings both masks
    // down to zero.
    EXPECT_EQ(0, map.getTile(18, 20)->streetConnections);
    EXPECT_EQ(0, map.getTile(20, 20)->streetConnections);
    ASSERT_EQ(3u, log.tiles.size());
    EXPECT_EQ(Coordinate(20, 20), log.tiles[0]);
    EXPECT_EQ(Coordinate(19, 20), log.tiles[1]);
    EXPECT_EQ(Coordinate(18, 20), log.tiles[2]);
    EXPECT_TRUE(map.getPathCache().empty());
    // The two streets laid earlier were counted before resetLogs(), so zero here means that
    // removal does not call streetConstructed.
    EXPECT_EQ(0, hooks.constructed);

    // A lone piece: no mask changes, but its tile is reported.
    log.tiles.clear();
    map.removeStreet(25, 25);
    EXPECT_EQ(nullptr, map.getTile(25, 25)->street);
    ASSERT_EQ(1u, log.tiles.size());
    EXPECT_EQ(Coordinate(25, 25), log.tiles[0]);
}

TEST_F(BuildStreetTest, StreetsOutsideThePlayAreaAreNotRemoved)
{
    // The street is written directly into the tile, so the setup does not depend on buildStreet
    // accepting this place. Tile (2, 2) exists on the 40 by 40 map, which sets this case apart
    // from the off-map one.
    map.getMutableTile(2, 2)->street = &types.dirt;
    map.removeStreet(2, 2);
    EXPECT_EQ(&types.dirt, map.getTile(2, 2)->street);
}

}  // namespace
