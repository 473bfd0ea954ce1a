// Paths: the preview line, walkability, the edge nodes of buildings and the sideways shift.
#include <gtest/gtest.h>

#include <cmath>

#include "street_test_support.h"
#include "zkutil/rand.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

// Reduces each node to its tile, so a shift within the tile does not show here. Tests that care
// about such shifts read the nodes themselves.
std::vector<Coordinate> tilesOf(Path const& path)
{
    std::vector<Coordinate> out;
    for (PathNode const& n : path.getNodes()) {
        out.push_back(n.getCoordinate());
    }
    return out;
}

// Corner steps come first, as many as the shorter of the two distances, and straight steps cover
// the rest. From (2, 0) to (0, 3) the distances are 2 and 3, so two corner steps reach (0, 2) and
// one straight step ends at (0, 3). The line therefore depends on its direction: (0, 0) to (3, 1)
// passes (1, 1), but the way back passes (2, 0).
TEST(PathTest, PreviewLineRunsDiagonallyFirst)
{
    struct Case {
        Coordinate from, to;
        std::vector<Coordinate> tiles;
    };
    const Case cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {{3, 1}, {0, 0}, {{3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{2, 0}, {0, 3}, {{2, 0}, {1, 1}, {0, 2}, {0, 3}}},
    };
    for (Case const& c : cases) {
        Path path(c.from, c.to);
        EXPECT_EQ(c.tiles, tilesOf(path));
        // The length counts nodes, not steps: a path from a tile to itself has length 1, and one
        // without nodes has 0.
        EXPECT_EQ(static_cast<int>(c.tiles.size()), path.getLength());
    }
    EXPECT_EQ(0, Path().getLength());
}

TEST(PathTest, NodesEditingAndReversal)
{
    Path path(Coordinate(0, 0), Coordinate(2, 0));
    Path reversed = Path::copyReversed(path);
    EXPECT_EQ((std::vector<Coordinate>{{2, 0}, {1, 0}, {0, 0}}), tilesOf(reversed));
    path.removeLast(1);
    EXPECT_EQ((std::vector<Coordinate>{{0, 0}, {1, 0}}), tilesOf(path));
    // Asking for more nodes than the three it holds empties the path instead of failing.
    reversed.removeLast(5);
    EXPECT_EQ(0, reversed.getLength());
    // A node belongs to the nearest tile and a half rounds up, so 3.49 gives 3 and 3.5 gives 4. A
    // shift that must stay on its tile has to remain below half a tile.
    EXPECT_EQ(Coordinate(3, 4), PathNode(3.49f, 3.5f).getCoordinate());
    EXPECT_TRUE(PathNode(1.0f, 2.0f) == PathNode(1.0f, 2.0f));
    // Nodes compare without a tolerance, so the EXPECT_EQ checks on nodes further down demand
    // identical floats.
    EXPECT_FALSE(PathNode(1.0f, 2.0f) == PathNode(1.0f, 2.0001f));
}

class PathOnMapTest : public StreetMapTest {};

// The line bounded at the map lists no tile when an end lies off it, however far.
TEST_F(PathOnMapTest, TheLineBoundedAtTheMapIsEmptyWhenAnEndLiesOffIt)
{
    const int w = map.getWidth();
    const int h = map.getHeight();
    // With both ends on the map the bounded form must give the same nodes as the plain one, up to
    // the far corner tile (w - 1, h - 1).
    EXPECT_EQ(Path(Coordinate(2, 3), Coordinate(6, 3)), Path(Coordinate(2, 3), Coordinate(6, 3), map));
    EXPECT_EQ(Path(Coordinate(0, 0), Coordinate(w - 1, h - 1)), Path(Coordinate(0, 0), Coordinate(w - 1, h - 1), map));
    // Width and height are one past the last tile, so (w, 0) and (5, h) miss the map by a single
    // tile. The first pair spans two billion tiles, which would exhaust time and memory if the
    // nodes were listed before the ends were checked.
    for (auto const& ends :
         {std::make_pair(Coordinate(-1000000000, 0), Coordinate(1000000000, 0)),
          std::make_pair(Coordinate(0, 0), Coordinate(w, 0)), std::make_pair(Coordinate(-1, 5), Coordinate(5, 5)),
          std::make_pair(Coordinate(5, 5), Coordinate(5, h))}) {
        EXPECT_TRUE(Path(ends.first, ends.second, map).isEmpty()) << ends.first.x << " " << ends.second.x;
    }
}

TEST_F(PathOnMapTest, WalkabilityChecksEveryStepAndEntersTheTarget)
{
    // A path without nodes is refused, whereas a single node has no step that could fail and
    // passes.
    EXPECT_FALSE(Path().isWalkable(&map, kWalkingFlags));
    EXPECT_TRUE(Path(Coordinate(20, 20), Coordinate(20, 20)).isWalkable(&map, kWalkingFlags));
    // The same path is asked again once the hall stands, so the answer must come from the map at
    // the time of the call and not from when the path was built.
    const Path line(Coordinate(17, 20), Coordinate(23, 20));
    EXPECT_TRUE(line.isWalkable(&map, kWalkingFlags));
    EXPECT_FALSE(Path(Coordinate(17, 17), Coordinate(20, 20)).isWalkable(&map, PathFinder_UseStreets))
        << "corner steps need the flag";

    maptest::TestBuildingClass& hall = makeClass("path_hall", 1, 1, 0, false, true);
    TestBuilding* building = place(&hall, 20, 20);
    ASSERT_NE(nullptr, building);
    EXPECT_FALSE(line.isWalkable(&map, kWalkingFlags)) << "the hall blocks the way";
    // Ending in the hall, entered over its open side.
    EXPECT_TRUE(Path(Coordinate(23, 20), Coordinate(20, 20)).isWalkable(&map, kWalkingFlags));
    EXPECT_FALSE(Path(Coordinate(17, 20), Coordinate(20, 20)).isWalkable(&map, kWalkingFlags))
        << "its side towards x - 1 is closed";
}

// Every step through canWalk, the last one into the target. Asked without the cost, canWalk
// must answer as it does with it.
bool walkableStepByStep(TileMap const& map, std::vector<Coordinate> const& tiles, PathFinderFlags flags)
{
    // No tiles means refusal, while a single tile skips the loop and passes, as isWalkable answers
    // for these two cases.
    if (tiles.empty()) {
        return false;
    }
    for (size_t i = 1; i < tiles.size(); ++i) {
        Coordinate const& from = tiles[i - 1];
        Coordinate const& to = tiles[i];
        float cost = -1.0f;
        // The target is recognised by its coordinate, not by its index, so a walk that crosses its
        // last tile earlier may enter it there as well. isWalkable has to judge this the same way
        // for the two to agree.
        const bool withCost = map.canWalk(from.x, from.y, to.x, to.y, to == tiles.back(), flags, &cost);
        EXPECT_EQ(withCost, map.canWalk(from.x, from.y, to.x, to.y, to == tiles.back(), flags, nullptr))
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")";
        if (!withCost) {
            return false;
        }
    }
    return true;
}

TEST_F(PathOnMapTest, WalkabilityAgreesWithCanWalkStepByStepInBothDirections)
{
    // Water, streets, a slope, a closed hall and a volatile field around the centre; the play
    // area's edge is near as well.
    for (int i = 14; i < 26; ++i) {
        water(i, 14);
    }
    for (int i = 15; i < 25; ++i) {
        street(i, 22, &types.dirt);
    }
    map.setTileHeight(24, 18, 1.0f);
    map.setTileHeight(25, 19, 2.0f);
    ASSERT_NE(nullptr, place(&makeClass("walk_hall", 2, 2, 0, false, true), 19, 19));
    ASSERT_NE(nullptr, place(&makeClass("walk_field", 2, 2, Building_Volatile, false, true), 16, 18));
    // With 0 neither corner steps nor streets are allowed, so the same walk can pass under one set
    // and fail under another.
    const PathFinderFlags flagSets[] = {kWalkingFlags, PathFinder_UseStreets, PathFinder_Diagonal, 0,
                                        kWalkingFlags | PathFinder_BuildStreet};
    // The fixed seed repeats the same walks on each run, so the walk number in the trace is enough
    // to find a failing case again.
    zkutil::Rand rand(17u);
    int walkable = 0;
    int refused = 0;
    for (int walk = 0; walk < 3000; ++walk) {
        Coordinate c(rand.nextInt(8, 32), rand.nextInt(8, 32));
        std::vector<Coordinate> tiles(1, c);
        const int steps = rand.nextInt(1, 10);
        for (int i = 0; i < steps; ++i) {
            // Mostly neighbours; now and then a standstill or a jump.
            const int reach = rand.nextInt(20) == 0 ? 2 : 1;
            c.x += rand.nextInt(-reach, reach);
            c.y += rand.nextInt(-reach, reach);
            tiles.push_back(c);
        }
        // The appended tile becomes the last one, so stepping into the hall counts as entering the
        // target. It need not adjoin the tile before it, and then the step is refused as too long.
        if (walk % 4 == 0) {
            // Into the hall.
            tiles.push_back(Coordinate(rand.nextInt(18, 21), rand.nextInt(18, 21)));
        }
        Path path;
        // Nodes are added one by one because the two-ended constructor would draw its own line and
        // lose the standstills and jumps.
        for (Coordinate const& t : tiles) {
            path.addNode(t);
        }
        // Walking back makes the first tile the target, so the two directions can differ: a walk
        // may leave the hall over a closed side but not enter it there.
        const std::vector<Coordinate> back(tiles.rbegin(), tiles.rend());
        for (PathFinderFlags flags : flagSets) {
            SCOPED_TRACE(testing::Message() << "walk " << walk << ", flags " << flags);
            const bool expected = walkableStepByStep(map, tiles, flags);
            EXPECT_EQ(expected, path.isWalkable(&map, flags));
            EXPECT_EQ(walkableStepByStep(map, back, flags), path.isWalkableReversed(&map, flags));
            EXPECT_EQ(Path::copyReversed(path).isWalkable(&map, flags), path.isWalkableReversed(&map, flags));
            (expected ? walkable : refused) += 1;
        }
    }
    // The 3000 walks under five flag sets give 15000 forward answers. Both outcomes must be
    // frequent, or the agreement would prove little.
    EXPECT_GT(walkable, 1000);
    EXPECT_GT(refused, 1000);
}

// An end inside a building moves 0.4999 of a tile towards its neighbour node, which puts it at the
// tile's edge. Staying just below a half keeps it on its own tile: 21.4999 still rounds to 21,
// while 21.5 would already be 22. Whether that side is open plays no part, as the path into the
// hall from x = 19 shows.
TEST_F(PathOnMapTest, PrepareMovesEndsToTheBuildingEdge)
{
    maptest::TestBuildingClass& hall = makeClass("prepare_hall", 2, 2, 0, false, true);
    maptest::TestBuildingClass& wall = makeClass("prepare_wall", 1, 1, 0, false, true);
    ASSERT_NE(nullptr, place(&hall, 20, 20));
    ASSERT_NE(nullptr, place(&wall, 19, 21));

    Path into(Coordinate(17, 20), Coordinate(20, 20));
    into.prepare(&map);
    EXPECT_EQ(PathNode(17.0f, 20.0f), into.first());
    EXPECT_FLOAT_EQ(20.0f - 0.4999f, into.last().x);
    EXPECT_FLOAT_EQ(20.0f, into.last().y);
    EXPECT_EQ(Coordinate(20, 20), into.last().getCoordinate());

    // Leaving over y + h: the first node moves towards the second.
    Path outOf(Coordinate(21, 21), Coordinate(21, 24));
    outOf.prepare(&map);
    EXPECT_FLOAT_EQ(21.0f, outOf.first().x);
    EXPECT_FLOAT_EQ(21.0f + 0.4999f, outOf.first().y);
    EXPECT_EQ(PathNode(21.0f, 24.0f), outOf.last());

    struct Unchanged {
        Coordinate from, to;
        const char* why;
    };
    const Unchanged cases[] = {
        {{20, 20}, {20, 20}, "a single node"},
        {{17, 17}, {20, 20}, "entered over a corner"},
        {{19, 21}, {20, 21}, "between two buildings that are not passable"},
        {{23, 23}, {25, 25}, "no building at either end"},
    };
    // Comparing with a copy taken beforehand shows that no node moved at all, not merely that the
    // ends kept their tiles.
    for (Unchanged const& c : cases) {
        Path path(c.from, c.to);
        const Path before = path;
        path.prepare(&map);
        EXPECT_EQ(before, path) << c.why;
    }
    // A start in a building moves too, whatever the last node holds.
    Path fromWall(Coordinate(19, 21), Coordinate(19, 23));
    fromWall.prepare(&map);
    EXPECT_FLOAT_EQ(21.0f + 0.4999f, fromWall.first().y);
}

TEST(PathRandomizeTest, OneOffsetPerStraightRun)
{
    // Straight along +x, then a corner run, then straight along +y; the last tile twice.
    Path path;
    const std::vector<Coordinate> tiles = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1},
                                           {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 5}};
    for (Coordinate const& c : tiles) {
        path.addNode(c);
    }
    zkutil::Rand rand(1234);
    // A second generator with the same seed predicts the two draws of randomize. They must be
    // taken in the same order, first the side and then the magnitude.
    zkutil::Rand copy(1234);
    const double side = copy.nextBool() ? 270.0 : 90.0;
    const float m = copy.nextFloat() * 0.25f;
    path.randomize(rand);

    std::vector<PathNode> nodes(path.getNodes().begin(), path.getNodes().end());
    ASSERT_EQ(tiles.size(), nodes.size());
    EXPECT_EQ(PathNode(0.0f, 0.0f), nodes[0]) << "the first node stays";
    EXPECT_EQ(PathNode(5.0f, 5.0f), nodes[8]) << "the last tile's nodes stay";
    EXPECT_EQ(PathNode(5.0f, 5.0f), nodes[9]);
    // The offset is measured from the tile's whole coordinates, which is where addNode put the
    // node.
    auto offsetOf = [&](size_t i) { return std::make_pair(nodes[i].x - tiles[i].x, nodes[i].y - tiles[i].y); };
    // Direction southeast (5) gives 135 degrees, south (4) 180, southwest (3) 225.
    const int bases[] = {135, 180, 225};
    const size_t runs[][2] = {{1, 3}, {4, 5}, {6, 7}};
    for (int r = 0; r < 3; ++r) {
        // With side 90 the three runs turn to 225, 270 and 315 degrees; with 270 they turn to 45,
        // 90 and 135, exactly opposite.
        const double phi = std::fmod(bases[r] + side, 360.0) * M_PI / 180.0;
        for (size_t i = runs[r][0]; i <= runs[r][1]; ++i) {
            EXPECT_NEAR(m * std::sin(phi), offsetOf(i).first, 1e-6) << "node " << i;
            EXPECT_NEAR(-m * std::cos(phi), offsetOf(i).second, 1e-6) << "node " << i;
            EXPECT_EQ(tiles[i], nodes[i].getCoordinate());
        }
    }
    // A magnitude of zero would make the offsets vanish, and the checks above would hold without
    // any shift.
    EXPECT_GT(m, 0.0f);
    EXPECT_NE(offsetOf(1), offsetOf(4)) << "the offset changes with the direction";

    // The process-wide generator is used by default.
    zkutil::globalRand.setSeed(1234);
    Path again;
    for (Coordinate const& c : tiles) {
        again.addNode(c);
    }
    again.randomize();
    EXPECT_EQ(path, again);
}

// The sideways shift worked out in full for every run, as a reference.
void randomizeByFormula(std::vector<PathNode>& nodes, zkutil::Rand& rand)
{
    // Both draws come before the check for an empty path, so the generator advances by the same
    // amount whatever the path holds.
    const double side = rand.nextBool() ? 270.0 : 90.0;
    const float magnitude = rand.nextFloat() * 0.25f;
    if (nodes.empty()) {
        return;
    }
    const Coordinate lastTile = nodes.back().getCoordinate();
    Coordinate prev = nodes[0].getCoordinate();
    int lastDirection = Direction_None;
    float ox = 0.0f;
    float oy = 0.0f;
    for (size_t i = 1; i < nodes.size(); ++i) {
        const Coordinate current = nodes[i].getCoordinate();
        // The shift ends at the first node on the last tile, even if the walk only crosses it
        // there and returns later. The nodes from there on stay in place.
        if (current == lastTile) {
            break;
        }
        const int d = directionFromOffset(current.x - prev.x, current.y - prev.y);
        // The offset is worked out anew only when the direction changes. As lastDirection starts
        // at Direction_None, steps without a direction at the very beginning keep the zero offset;
        // after a real step they take base 0 and do shift.
        if (d != lastDirection) {
            const double base = d == Direction_None ? 0.0 : std::fmod((8 - d) * 45.0, 360.0);
            const double phi = std::fmod(base + side, 360.0) * M_PI / 180.0;
            ox = static_cast<float>(magnitude * std::sin(phi));
            oy = static_cast<float>(-magnitude * std::cos(phi));
        }
        nodes[i].x += ox;
        nodes[i].y += oy;
        // The tile was read before the shift, so the next direction is derived from whole tiles
        // and not from moved positions.
        prev = current;
        lastDirection = d;
    }
}

TEST(PathTest, RandomizeShiftsExactlyAsTheFullFormula)
{
    // Walks in every direction, with standstills, on many seeds: the same bits.
    zkutil::Rand walks(99u);
    for (int walk = 0; walk < 400; ++walk) {
        SCOPED_TRACE(walk);
        Path path;
        Coordinate c(50, 50);
        path.addNode(c);
        const int length = walks.nextInt(1, 30);
        for (int i = 0; i < length; ++i) {
            // The first pass draws a move without fail; later ones sometimes repeat the tile,
            // which gives the standstills.
            if (walks.nextInt(4) != 0 || i == 0) {
                c.x += walks.nextInt(-1, 1);
                c.y += walks.nextInt(-1, 1);
            }
            path.addNode(c);
        }
        std::vector<PathNode> expected(path.getNodes().begin(), path.getNodes().end());
        const unsigned seed = static_cast<unsigned>(walks.nextInt(1, 1000000));
        zkutil::Rand forPath(seed);
        zkutil::Rand forFormula(seed);
        path.randomize(forPath);
        randomizeByFormula(expected, forFormula);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(expected.size(), path.getNodes().size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i], path.getNodes()[i]) << "node " << i;
        }
    }
}

}  // namespace
