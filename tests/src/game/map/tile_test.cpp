// Directions, step factors, tile predicates and tile locks.
#include <gtest/gtest.h>

#include <memory>

#include "game/map/ambientobject.h"
#include "map_test_support.h"

using namespace game::map;
using namespace maptest;

// Checks the parts the map is built from: directions and coordinates, the registries of ground and
// street types, the step factors and predicates of a tile, tile locks, and tiles with their
// neighbours, corners and ambient objects. Most tests set up a map or a tile by hand, change it
// and read it back through another path. The later tests compare a map tile, which relies on its
// map, with copies that stand alone, and the map's byte columns with the tiles they mirror.
TEST(DirectionTest, OffsetsRoundTripAndSignsDecide)
{
    for (int d = 0; d < 8; ++d) {
        const Direction dir = static_cast<Direction>(d);
        EXPECT_EQ(dir, directionFromOffset(directionDx(dir), directionDy(dir))) << d;
        // Odd directions cross an edge of the tile, even ones a corner.
        EXPECT_EQ(d % 2 == 1, isEdgeDirection(d)) << d;
    }
    // Only the signs count: (-3, 7) is treated like (-1, 1), and fractions such as 0.5 count as a
    // full step.
    EXPECT_EQ(west, directionFromOffset(-3, 7));
    EXPECT_EQ(south, directionFromOffset(0.5f, 2.0f));
    EXPECT_EQ(Direction_None, directionFromOffset(0, 0));
    EXPECT_EQ(Coordinate(-1, -1), Coordinate(directionDx(north), directionDy(north)));
    EXPECT_EQ(Coordinate(0, -1), Coordinate(directionDx(northeast), directionDy(northeast)));
}

// y is compared first and x only within the same row, so (9, 1) comes before (0, 2).
TEST(CoordinateTest, OrdersByRowThenColumn)
{
    EXPECT_TRUE(Coordinate(9, 1) < Coordinate(0, 2));
    EXPECT_TRUE(Coordinate(1, 2) < Coordinate(2, 2));
    EXPECT_FALSE(Coordinate(2, 2) < Coordinate(2, 2));
    EXPECT_EQ(Coordinate(2, -3), Coordinate(5, 1) - Coordinate(3, 4));
}

TEST(GroundTypeTest, RegistersUnlessPrivate)
{
    {
        GroundType sand('z', "sand", Ground_Walkable, 1.0f, 1.0f);
        GroundType hidden('y', "hidden", Ground_Private, 1.0f, 1.0f);
        EXPECT_EQ(&sand, GroundType::find('z'));
        EXPECT_EQ(nullptr, GroundType::find('y'));
        // Streets and grounds have separate registries, so both may use the key 'z' at the same
        // time.
        StreetType road('z', "road", 0, 0.5f, 0.5f, 1.0f, 2.0f);
        EXPECT_EQ(&road, StreetType::find('z'));
        EXPECT_FLOAT_EQ(2.0f, road.getExtra2());
        // By name too; a private type stays hidden and names are exact.
        EXPECT_EQ(&road, StreetType::findByName("road"));
        EXPECT_EQ(&sand, GroundType::findByName("sand"));
        EXPECT_EQ(nullptr, GroundType::findByName("hidden"));
        EXPECT_EQ(nullptr, StreetType::findByName("Road"));
        EXPECT_EQ(nullptr, StreetType::findByName(""));
    }
    // The types left their registries when the block ended, so a lookup returns null and no
    // pointer to a dead object.
    EXPECT_EQ(nullptr, GroundType::find('z'));
    EXPECT_EQ(nullptr, StreetType::find('z'));
    EXPECT_EQ(nullptr, StreetType::findByName("road"));
}

class StepFactorTest : public ::testing::Test {
protected:
    StepFactorTest() : map(8, 8) { map.setTileGrounds(0, 0, 8, 8, &types.grass, 0); }
    // Declared before the map, so the types outlive the tiles and nodes that point to them.
    TestTypes types;
    TileMap map;
};

TEST_F(StepFactorTest, FactorsPerDirectionAndStreet)
{
    struct Case {
        Direction d;
        bool street;
        // One bit for each direction in which the street goes on, at position 1 << direction.
        uint8_t connections;
        bool useStreet;
        float cost;
        float speed;
    };
    // The street's factors apply only if the step may use streets and the bit of its own direction
    // is set; otherwise the ground decides, as the last two cases show.
    const uint8_t toNorth = 1u << north;
    const Case cases[] = {
        {north, false, 0, true, 2.0f, 1.2f},           // grass at every corner
        {northwest, false, 0, false, 2.0f, 1.2f},      // edge step
        {north, true, toNorth, true, 0.85f, 0.85f},    // connected stone street
        {north, true, toNorth, false, 2.0f, 1.2f},     // street not used
        {north, true, 1u << south, true, 2.0f, 1.2f},  // street connects elsewhere
    };
    for (Case const& c : cases) {
        Tile* tile = map.getMutableTile(3, 3);
        // One tile serves all cases, so street and connections are both written each time and
        // nothing is left from the case before.
        tile->street = c.street ? &types.stone : nullptr;
        tile->streetConnections = c.connections;
        EXPECT_FLOAT_EQ(c.cost, tile->getCostFactor(c.d, c.useStreet)) << c.d << " street " << c.street;
        EXPECT_FLOAT_EQ(c.speed, tile->getSpeedFactor(c.d, c.useStreet)) << c.d << " street " << c.street;
    }
    Tile* tile = map.getMutableTile(3, 3);
    tile->street = nullptr;
    tile->streetConnections = 0;
    // No direction means no step, and so no cost.
    EXPECT_FLOAT_EQ(0.0f, tile->getCostFactor(Direction_None, true));
}

// An edge costs the mean of its two end nodes, and a corner the mean of the two edges that meet
// there. Northwest is (2 + 0) / 2 = 1 and northeast (2 + 2) / 2 = 2, so north is (1 + 2) / 2 =
// 1.5.
TEST_F(StepFactorTest, MixedGroundAveragesEdgesAndCorners)
{
    // Earth (cost 0) on the west node of tile (3, 3): edge 1 (north, west) and 3 (south, west).
    map.getGrid()->setGround(3, 4, &types.earth, 0);
    Tile const* tile = map.getTile(3, 3);
    EXPECT_FLOAT_EQ(1.0f, tile->getCostFactor(northwest, false));
    EXPECT_FLOAT_EQ(1.0f, tile->getCostFactor(southwest, false));
    EXPECT_FLOAT_EQ(2.0f, tile->getCostFactor(northeast, false));
    EXPECT_FLOAT_EQ(1.5f, tile->getCostFactor(north, false));  // mean of 7 and 1
    EXPECT_FLOAT_EQ(1.0f, tile->getCostFactor(west, false));   // mean of 1 and 3
    // One corner of earth is enough to make the tile unwalkable, though the other three are grass.
    EXPECT_FALSE(tile->isWalkable());
}

TEST_F(StepFactorTest, LevelFlatAndBuildable)
{
    // Raise the south node of tile (3, 3): tilted, but its north-east edge stays level.
    map.getGrid()->setHeight(4, 4, 1.0f);
    Tile const* tilted = map.getTile(3, 3);
    EXPECT_FALSE(tilted->isFlat());
    EXPECT_TRUE(tilted->isLevelAlong(northeast));
    EXPECT_FALSE(tilted->isLevelAlong(north));  // corner steps need a flat tile
    // This edge ends in the raised south node, unlike the north-east one.
    EXPECT_FALSE(tilted->isLevelAlong(southeast));
    EXPECT_FALSE(tilted->hasBuildableGround());

    Tile* flat = map.getMutableTile(1, 1);
    EXPECT_TRUE(flat->isBuildable());
    flat->street = &types.dirt;
    EXPECT_TRUE(flat->isBuildable()) << "a street piece without connections may be built over";
    // A single connection bit turns the loose piece into a street in use, which blocks building.
    flat->streetConnections = 1u << northwest;
    EXPECT_FALSE(flat->isBuildable());
    // Cleared again so that the checks below see a plain, flat tile.
    flat->street = nullptr;
    flat->streetConnections = 0;
    EXPECT_TRUE(flat->isFlatAlong(northwest));
    // Only edge directions can be flat along; a corner gives false even on flat ground.
    EXPECT_FALSE(flat->isFlatAlong(north));
    EXPECT_FALSE(map.getTile(0, 1)->isFlatAlong(northeast)) << "no side neighbour at x - 1";
}

TEST(TileLockInfoTest, MergeAndOwnersFollowTheRules)
{
    Probe a(UpdateInterval_None), b(UpdateInterval_None);
    TileLockInfo lock;
    EXPECT_TRUE(lock.isDefault());
    // An owner alone already forbids buildings; streets are forbidden by hand on the next line.
    TileLockInfo owned(&a);
    owned.allow_streets = false;
    lock.merge(owned);
    EXPECT_FALSE(lock.allow_buildings);
    EXPECT_FALSE(lock.allow_streets);
    // Merging only takes permissions away, so a default lock, which allows both, changes nothing.
    lock.merge(TileLockInfo());
    EXPECT_FALSE(lock.allow_buildings) << "merging never re-allows";
    // The owner a is merged a second time but listed once, which is why adding b makes two.
    lock.merge(TileLockInfo(&a));
    lock.addOwner(&b);
    EXPECT_EQ(2u, lock.owners.size());
    // The ban on streets came with a, yet it stays while b is left: the flags belong to the lock
    // as a whole and not to single owners.
    lock.removeOwner(&a);
    EXPECT_TRUE(lock.lockedBy(&b));
    EXPECT_FALSE(lock.allow_streets);
    lock.removeOwner(&b);
    EXPECT_TRUE(lock.isDefault()) << "the last owner gone, streets and buildings are allowed again";
}

TEST(TileLockInfoTest, OwnersKeepTheirOrderThroughGrowthRemovalAndCopies)
{
    Probe a(UpdateInterval_None), b(UpdateInterval_None), c(UpdateInterval_None), d(UpdateInterval_None);
    // Reads the owners by iterating, so the order is compared as well as the members.
    auto list = [](TileLockInfo const& lock) {
        std::vector<MapObject const*> out;
        for (MapObject const* owner : lock.owners) out.push_back(owner);
        return out;
    };
    TileLockInfo lock(&a);
    EXPECT_EQ((std::vector<MapObject const*>{&a}), list(lock));
    // One owner is kept in place; a second and more go to an array that grows.
    lock.addOwner(&b);
    lock.addOwner(&c);
    // b is in the list already, so this adds nothing and does not move it.
    lock.addOwner(&b);
    lock.addOwner(&d);
    EXPECT_EQ((std::vector<MapObject const*>{&a, &b, &c, &d}), list(lock));
    TileLockInfo copy = lock;
    // Removing from the middle closes the gap and keeps the order of the rest: a, c, d.
    lock.removeOwner(&b);
    EXPECT_EQ((std::vector<MapObject const*>{&a, &c, &d}), list(lock));
    EXPECT_EQ((std::vector<MapObject const*>{&a, &b, &c, &d}), list(copy)) << "a copy has owners of its own";
    TileLockInfo moved = std::move(copy);
    EXPECT_EQ(4u, moved.owners.size());
    // copy was moved from above and must still accept a new value.
    copy = lock;
    EXPECT_EQ((std::vector<MapObject const*>{&a, &c, &d}), list(copy));
    // b is missing here because both locks have already lost it. Each lock has to give up its own
    // three owners to become default again.
    for (MapObject* owner : {static_cast<MapObject*>(&a), static_cast<MapObject*>(&c), static_cast<MapObject*>(&d)}) {
        lock.removeOwner(owner);
        copy.removeOwner(owner);
    }
    EXPECT_TRUE(lock.isDefault());
    EXPECT_TRUE(copy.isDefault());
    // reset() drops all four owners at once, without removing them one by one.
    moved.reset();
    EXPECT_TRUE(moved.isDefault());
    moved.addOwner(&c);
    EXPECT_EQ((std::vector<MapObject const*>{&c}), list(moved)) << "an emptied lock takes owners again";
    moved.removeOwner(&c);
}

// Goes through tiles at the border of a map 3 wide and 2 high, where missing neighbours have to be
// null.
TEST(TileNeighboursTest, EdgesCornersAndCopies)
{
    TileMap map(3, 2);
    struct Case {
        int x, y;
        // These are the sides in map axes, so north is y - 1 at the same x. The Direction called
        // north is another thing: it goes to (-1, -1).
        bool north, east, south, west;
    };
    const Case cases[] = {
        {0, 0, false, true, true, false},
        {1, 0, false, true, true, true},
        {2, 1, true, false, false, true},
        {0, 1, true, true, false, false},
    };
    for (Case const& c : cases) {
        Tile const* t = map.getTile(c.x, c.y);
        const bool present[4] = {c.north, c.east, c.south, c.west};
        const int dx[4] = {0, 1, 0, -1};
        const int dy[4] = {-1, 0, 1, 0};
        int d = 0;
        // Iterating must give exactly four entries, null ones included, in the same order as the
        // index.
        for (Tile const* n : t->neighbours) {
            EXPECT_EQ(present[d] ? map.getTile(c.x + dx[d], c.y + dy[d]) : nullptr, n)
                << c.x << ", " << c.y << " d " << d;
            EXPECT_EQ(n, t->neighbours[d]);
            ++d;
        }
        EXPECT_EQ(4, d);
        // An index outside 0 to 3 gives null instead of reading beyond the four neighbours.
        EXPECT_EQ(nullptr, t->neighbours[4]);
        EXPECT_EQ(nullptr, t->neighbours[-1]);
    }
    // A copy stands on no map.
    Tile copy(*map.getTile(1, 0));
    EXPECT_EQ(1, copy.x);
    EXPECT_EQ(map.getTile(1, 0)->nodes().north, copy.nodes().north);
    for (Tile const* n : copy.neighbours) {
        EXPECT_EQ(nullptr, n);
    }
    Tile standalone;
    EXPECT_EQ(nullptr, standalone.neighbours[1]);
}

// A tile of a map finds its corners and its ambient object through its map; a copy stands on no
// map and keeps both itself, through copies, assignments and changes on either side.
TEST(TileAsideTest, CopiesKeepCornersAndAmbientObjects)
{
    AmbientObject rock{"aside_rock", 1, 1, 1.0f, nullptr, 0, nullptr, "rock.png"};
    AmbientObject tree{"aside_tree", 1, 1, 1.0f, nullptr, 0, nullptr, "tree.png"};
    TileMap map(5, 4);
    TileGrid const* grid = map.getConstGrid();
    // Every third tile holds an object, so the map keeps many of them.
    for (int i = 0; i < 20; i += 3) {
        map.getMutableTile(i % 5, i / 5)->ambientObject = i % 2 ? &tree : &rock;
    }
    for (int i = 0; i < 20; ++i) {
        AmbientObject const* expected = i % 3 ? nullptr : i % 2 ? &tree : &rock;
        // The cast reads the member as a plain pointer, so that EXPECT_EQ compares addresses.
        EXPECT_EQ(expected, static_cast<AmbientObject const*>(map.getTile(i % 5, i / 5)->ambientObject)) << i;
    }

    // Held by a pointer so that it can be destroyed below while a copy made from it lives on.
    std::unique_ptr<Tile> copy(new Tile(*map.getTile(3, 1)));  // tile 8: none
    // The corners of tile (x, y) are the nodes (x, y) for north, (x + 1, y + 1) for south and (x,
    // y + 1) for west.
    EXPECT_EQ(grid->getNode(3, 1), copy->nodes().north);
    EXPECT_EQ(grid->getNode(4, 2), copy->nodes().south());
    EXPECT_EQ(grid->getNode(3, 2), copy->nodes().west());
    EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(copy->ambientObject));
    copy->ambientObject = &tree;
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(copy->ambientObject));
    EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(map.getTile(3, 1)->ambientObject)) << "the map is untouched";
    // Entry 8 is tile (3, 1), 3 + 1 * 5. The flag stays 0 although the copy now has a tree.
    EXPECT_EQ(0, map.getAmbientFlags()[8]);
    copy->ambientObject = nullptr;
    EXPECT_EQ(grid->getNode(3, 1), copy->nodes().north) << "the corners stay without an object";

    Tile second(*map.getTile(4, 1));  // tile 9: tree
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(second.ambientObject));
    *copy = second;
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(copy->ambientObject));
    EXPECT_EQ(grid->getNode(4, 1), copy->nodes().north);
    // Assigning a map tile to an existing copy replaces both its corners and its object.
    second = *map.getTile(0, 0);  // tile 0: rock
    EXPECT_EQ(&rock, static_cast<AmbientObject const*>(second.ambientObject));
    EXPECT_EQ(grid->getNode(0, 0), second.nodes().north);
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(copy->ambientObject)) << "each copy keeps its own";
    Tile third(*copy);
    copy.reset();
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(third.ambientObject)) << "a copy outlives its source";
    EXPECT_EQ(grid->getNode(4, 1), third.nodes().north);
    Tile standalone;
    EXPECT_EQ(nullptr, standalone.nodes().north);
    EXPECT_EQ(nullptr, standalone.nodes().south());
    // Assigning a tile that has neither corners nor an object must clear both and leave nothing of
    // the old value.
    third = standalone;
    EXPECT_EQ(nullptr, third.nodes().north);
    EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(third.ambientObject));

    // Taken off a map tile, set again, and gone with a map made anew.
    map.getMutableTile(0, 0)->ambientObject = nullptr;
    map.getMutableTile(1, 2)->ambientObject = &rock;
    EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(map.getTile(0, 0)->ambientObject));
    EXPECT_EQ(&rock, static_cast<AmbientObject const*>(map.getTile(1, 2)->ambientObject));
    EXPECT_EQ(&tree, static_cast<AmbientObject const*>(map.getTile(3, 0)->ambientObject));
    EXPECT_EQ(&rock, static_cast<AmbientObject const*>(second.ambientObject)) << "a copy keeps what it took";
    // Makes all tiles anew, so every object set before is gone, even with the size unchanged.
    map.init(5, 4);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(map.getTile(i % 5, i / 5)->ambientObject)) << i;
    }
    // The grid is asked for again, since the pointer taken at the start dates from before init.
    EXPECT_EQ(map.getConstGrid()->getNode(4, 3), map.getTile(4, 3)->nodes().north);
}

// Saving reads the street key and the ambient flag of every tile from the map's byte columns:
// they follow each way a tile's street or ambient object changes, and a copy of a tile
// changes nothing on the map.
TEST(TileBytesTest, ColumnsFollowTheTiles)
{
    TestTypes types;
    AmbientObject rock{"column_rock", 1, 1, 1.0f, nullptr, 0, nullptr, "rock.png"};
    TileMap map(40, 40);
    map.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
    // Compares every tile with its entry in the two columns, with 0 standing for no street. Width
    // and height are read from the map on each call, so the check still fits after init with
    // another size. A failed ASSERT leaves only this lambda, and the test goes on with its next
    // step.
    auto expectColumns = [&map](const char* step) {
        for (int y = 0; y < map.getHeight(); ++y) {
            for (int x = 0; x < map.getWidth(); ++x) {
                Tile const* tile = map.getTile(x, y);
                const size_t i = static_cast<size_t>(x + y * map.getWidth());
                const uint8_t key = tile->street ? static_cast<uint8_t>(tile->street->getKey()) : 0;
                ASSERT_EQ(key, map.getStreetKeys()[i]) << step << " at " << x << ", " << y;
                ASSERT_EQ(tile->ambientObject ? 1 : 0, map.getAmbientFlags()[i]) << step << " at " << x << ", " << y;
            }
        }
    };
    expectColumns("a new map");
    map.getMutableTile(20, 20)->street = &types.stone;
    map.getMutableTile(21, 20)->street = &types.dirt;
    map.getMutableTile(22, 20)->street = &types.dirt;
    // The last tile of the map, which tests the far end of the columns.
    map.getMutableTile(39, 39)->ambientObject = &rock;
    // A second way to set an object, through the map instead of the tile; the flag must follow
    // both.
    EXPECT_TRUE(map.addAmbientObject(18, 18, &rock));
    expectColumns("streets and ambient objects set");
    EXPECT_EQ('s', map.getStreetKeys()[20 + 20 * 40]);

    // A copy is changed by hand and then overwritten by another tile. Neither may write through to
    // the columns, so (20, 20) keeps its 's'.
    Tile copy = *map.getTile(20, 20);
    copy.street = &types.dirt;
    copy.ambientObject = &rock;
    copy = *map.getTile(0, 0);
    EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(copy.ambientObject));
    expectColumns("a copy changed");
    EXPECT_EQ('s', map.getStreetKeys()[20 + 20 * 40]);

    // Assigns one tile's street member straight to another's. The value must be taken over and the
    // column updated: (21, 20) changes from dirt to stone.
    map.getMutableTile(21, 20)->street = map.getTile(20, 20)->street;
    map.removeStreet(22, 20);
    map.getMutableTile(18, 18)->ambientObject = nullptr;
    expectColumns("a street copied from another tile, one removed, an ambient object taken");

    // A building takes the streets off its footprint.
    TestBuildingClass house("column_house", 2, 1, 0, false, true);
    std::unique_ptr<TestBuilding> building(new TestBuilding(&house));
    ASSERT_TRUE(map.add(20, 20, building.get()));
    EXPECT_EQ(nullptr, static_cast<StreetType const*>(map.getTile(21, 20)->street));
    expectColumns("a building over the streets");
    // The caller owns it again.
    EXPECT_TRUE(map.remove(building.get()));

    // The building has left the map by now, and its unique_ptr frees it at the end of the test.
    // The new size changes the row length of the columns from 40 to 12.
    map.init(12, 9);
    expectColumns("the map made anew");
    // The last tile again, now at index 11 + 8 * 12 = 107. With the old row length the entry would
    // be looked for in the wrong place.
    map.getMutableTile(11, 8)->street = &types.stone;
    expectColumns("a street on the new map");
}
