// Walking speed, relocation of displaced units and the path search deferral.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map/pathfinder.h"
#include "unit_test_support.h"
#include "zkutil/rand.h"

namespace unittest {
namespace {

class WalkingTest : public UnitWorld {};

struct SpeedCase {
    const char* name;
    bool mud;
    int x0;
    int y0;
    int dx;
    int dy;
    // Euclidean tiles per second.
    float expected;
};

TEST_F(WalkingTest, CoversOneAndAHalfTilesPerSecondTimesTheStepFactor)
{
    const SpeedCase cases[] = {
        {"straight on meadow", false, 12, 20, 1, 0, 1.5f},
        {"diagonal on meadow", false, 14, 14, 1, 1, 1.5f},
        {"straight on mud", true, 20, 12, 0, 1, 0.75f},
    };
    for (SpeedCase const& c : cases) {
        SCOPED_TRACE(c.name);
        map->setTileGrounds(0, 0, 40, 40, c.mud ? &mud : &meadow, 0);
        Unit* unit = addUnit(c.x0, c.y0);
        settle(unit);
        unit->walkPath(line(c.x0, c.y0, c.dx, c.dy, 12));
        ASSERT_EQ(Unit_Walking, unit->getState());
        // Past the first segment, whose end node may be shifted sideways.
        frames(30, 0.1f);
        const float x0 = unit->getX();
        const float y0 = unit->getY();
        frames(10, 0.1f);
        const float moved = std::hypot(unit->getX() - x0, unit->getY() - y0);
        EXPECT_NEAR(c.expected, moved, 1e-3f);
        map->enqueueForDeletion(unit);
        frames(1, 0.0f);
    }
}

TEST_F(WalkingTest, ArrivesAtTheLastNodeAndBecomesIdle)
{
    Unit* unit = addUnit(10, 20);
    settle(unit);
    unit->walkPath(line(10, 20, 1, 0, 10));
    // 10 tiles take 6.67 s; the shifted inner nodes add a few hundredths.
    frames(65, 0.1f);
    EXPECT_EQ(Unit_Walking, unit->getState());
    frames(4, 0.1f);
    EXPECT_EQ(Unit_Idle, unit->getState());
    EXPECT_EQ(20.0f, unit->getX());
    EXPECT_EQ(20.0f, unit->getY());
    EXPECT_EQ(southeast, unit->getDirection());
}

TEST_F(WalkingTest, AnEmptyPathLeavesTheUnitIdle)
{
    Unit* unit = addUnit(10, 20);
    unit->walkPath(Path());
    EXPECT_EQ(Unit_Idle, unit->getState());
}

// The distance from the point to the nearest segment of the line through the nodes.
float distanceToLine(std::vector<PathNode> const& line, float x, float y)
{
    float best = std::hypot(line.front().x - x, line.front().y - y);
    for (size_t i = 1; i < line.size(); ++i) {
        const float ax = line[i - 1].x;
        const float ay = line[i - 1].y;
        const float dx = line[i].x - ax;
        const float dy = line[i].y - ay;
        const float squared = dx * dx + dy * dy;
        const float t = squared > 0.0f ? std::clamp(((x - ax) * dx + (y - ay) * dy) / squared, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(ax + dx * t - x, ay + dy * t - y));
    }
    return best;
}

struct WalkCase {
    const char* name;
    std::vector<Coordinate> nodes;
    // A hut on the last tile, entered over an edge.
    bool intoHut;
};

// The unit walks the path as prepare and randomize would leave it (with the same draws),
// whatever the caller does with its path afterwards; getPath shows those nodes.
TEST_F(WalkingTest, WalksThePathPreparedAndShifted)
{
    const WalkCase cases[] = {
        {"straight", {{12, 12}, {13, 12}, {14, 12}, {15, 12}, {16, 12}, {17, 12}}, false},
        {"turns", {{12, 15}, {13, 15}, {14, 15}, {15, 16}, {16, 17}, {16, 18}, {16, 19}, {17, 19}}, false},
        {"a tile twice in a row", {{12, 21}, {13, 21}, {13, 21}, {14, 21}, {15, 22}, {16, 23}}, false},
        {"through the last tile early", {{10, 25}, {11, 25}, {12, 25}, {12, 26}, {11, 26}, {11, 25}}, false},
        {"two nodes", {{20, 30}, {21, 31}}, false},
        {"one node", {{30, 30}}, false},
        {"into a hut", {{15, 28}, {16, 28}, {17, 28}, {18, 28}, {19, 28}, {20, 28}}, true},
    };
    maptest::TestBuildingClass& hut = makeClass("walk_hut", 1, 1, 0, false, true);
    for (uint32_t seed : {3u, 11u}) {
        for (WalkCase const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            if (c.intoHut) {
                ASSERT_NE(nullptr, place(hut, c.nodes.back().x, c.nodes.back().y));
            }
            Path given;
            for (Coordinate const& n : c.nodes) {
                given.addNode(n);
            }
            zkutil::globalRand.setSeed(seed);
            Path expected = given;
            expected.prepare(map);
            expected.randomize();
            const unsigned int randAfter = zkutil::globalRand.getState();

            Unit* unit = addUnit(c.nodes.front().x, c.nodes.front().y);
            settle(unit);
            zkutil::globalRand.setSeed(seed);
            unit->walkPath(given);
            EXPECT_EQ(randAfter, zkutil::globalRand.getState());
            // The caller's path changes: the walk does not.
            given.getNodes().front().x += 3.0f;
            given.addNode(Coordinate(1, 1));
            EXPECT_EQ(expected, unit->getPath());

            std::vector<PathNode> line{PathNode(unit->getX(), unit->getY())};
            line.insert(line.end(), expected.getNodes().begin(), expected.getNodes().end());
            for (int i = 0; i < 300 && unit->getState() != Unit_Idle; ++i) {
                frames(1, 0.05f);
                ASSERT_LT(distanceToLine(line, unit->getX(), unit->getY()), 1e-4f) << "frame " << i;
            }
            EXPECT_EQ(expected, unit->getPath());
            if (!c.intoHut) {
                EXPECT_EQ(Unit_Idle, unit->getState());
                EXPECT_EQ(expected.last().x, unit->getX());
                EXPECT_EQ(expected.last().y, unit->getY());
            }
            map->enqueueForDeletion(unit);
            if (c.intoHut) {
                map->enqueueForDeletion(map->getTile(c.nodes.back().x, c.nodes.back().y)->building);
            }
            frames(1, 0.0f);
        }
    }
}

struct RelocationCase {
    const char* name;
    std::vector<Coordinate> walkable;
    Coordinate expected;
};

TEST_F(WalkingTest, DisplacedUnitMovesToTheNearestWalkableTileOfThePlayArea)
{
    const RelocationCase cases[] = {
        // (22, 22) is found first at radius 3, (20, 18) is nearer and replaces
        // it.
        {"nearer replaces earlier", {{22, 22}, {20, 18}}, {20, 18}},
        // Equally near: larger dx is scanned first.
        {"tie goes to larger dx", {{18, 21}, {21, 22}}, {21, 22}},
        // Equally near with the same dx: larger dy first.
        {"tie goes to larger dy", {{21, 18}, {21, 22}}, {21, 22}},
        // An equally near tile of a smaller radius wins.
        {"smaller radius first", {{21, 21}, {22, 20}}, {21, 21}},
        // From (20, 6): (20, 4) is nearer but outside the play area.
        {"play area only", {{20, 4}, {22, 7}}, {22, 7}},
    };
    for (RelocationCase const& c : cases) {
        SCOPED_TRACE(c.name);
        islands(c.walkable);
        const Coordinate start = c.name == std::string("play area only") ? Coordinate(20, 6) : Coordinate(20, 20);
        Unit* unit = addUnit(start.x, start.y);
        unit->setState(Unit_Displaced);
        unit->setTimer(0.1f);
        frames(1, 0.05f);
        EXPECT_EQ(Unit_Displaced, unit->getState());
        frames(1, 0.05f);
        EXPECT_EQ(Unit_Spawned, unit->getState());
        EXPECT_EQ(c.expected, unit->getCoordinate());
        map->enqueueForDeletion(unit);
        frames(1, 0.0f);
    }
}

TEST_F(WalkingTest, FailedRelocationBacksOffInsteadOfSearchingEveryFrame)
{
    islands({});
    Unit* unit = addUnit(20, 20);
    unit->setState(Unit_Displaced);
    unit->setTimer(0.0f);
    frames(1, 0.1f);
    EXPECT_EQ(Unit_Displaced, unit->getState());
    EXPECT_FLOAT_EQ(1.0f, unit->getTimer());
    frames(10, 0.1f);
    EXPECT_EQ(Unit_Displaced, unit->getState());
    // The pause doubles.
    EXPECT_NEAR(2.0f, unit->getTimer(), 1e-4f);

    // Ground appears: found at the next search, not before.
    map->setTileGround(22, 20, &meadow, 0);
    frames(19, 0.1f);
    EXPECT_EQ(Unit_Displaced, unit->getState());
    frames(1, 0.15f);
    EXPECT_EQ(Unit_Spawned, unit->getState());
    EXPECT_EQ(Coordinate(22, 20), unit->getCoordinate());
}

TEST_F(WalkingTest, BlockedStepInTheMiddleSearchesANewWay)
{
    Unit* unit = addUnit(10, 20);
    settle(unit);
    unit->walkPath(line(10, 20, 1, 0, 8));
    frames(3, 0.1f);
    // A wall across the way: rock from y = 15 to 25 at x = 14 makes
    // columns 13..14 unwalkable.
    map->setTileGrounds(14, 15, 1, 10, &rock, 0);
    frames(200, 0.1f);
    EXPECT_EQ(Unit_Idle, unit->getState());
    EXPECT_EQ(Coordinate(18, 20), unit->getCoordinate());
}

TEST_F(WalkingTest, DefersSearchesFiftyFramesThenSearchesPastTheBudget)
{
    maptest::TestBuildingClass& c = makeClass("test_hut", 2, 2, 0, false, true);
    maptest::TestBuilding* hut = place(c, 26, 20);
    ASSERT_TRUE(hut);
    Unit* unit = addUnit(15, 20);
    settle(unit);
    // Ten searches this second: the budget stays used up.
    for (int i = 0; i < 10; ++i) {
        map->getSearchBudget().countSearch();
    }
    ASSERT_TRUE(map->getSearchBudget().isSpent());
    PathFinderResult result = PathFinderResult_Partial;
    for (int frame = 1; frame <= 50; ++frame) {
        EXPECT_FALSE(unit->walkToBuilding(hut, &result));
        EXPECT_EQ(PathFinderResult_Deferred, result) << "frame " << frame;
        EXPECT_EQ(Unit_Idle, unit->getState());
    }
    // The 51st search bypasses the budget (a search within it would stop the
    // program).
    EXPECT_FALSE(unit->walkToBuilding(hut, &result));
    EXPECT_EQ(PathFinderResult_Found, result);
    EXPECT_EQ(Unit_Walking, unit->getState());
    EXPECT_EQ(0, unit->getDeferCount());
}

TEST_F(WalkingTest, DeferralCountRestartsWhenTheBudgetAllowsASearch)
{
    Unit* unit = addUnit(15, 20);
    for (int i = 0; i < 10; ++i) {
        map->getSearchBudget().countSearch();
    }
    bool forced = false;
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(unit->shouldDeferPathFinding(&forced));
    }
    EXPECT_EQ(30, unit->getDeferCount());
    map->getSearchBudget().startFrame();
    map->getSearchBudget().startSecond();
    EXPECT_FALSE(unit->shouldDeferPathFinding(&forced));
    EXPECT_FALSE(forced);
    EXPECT_EQ(0, unit->getDeferCount());

    // A search that is forced already is never deferred.
    for (int i = 0; i < 10; ++i) {
        map->getSearchBudget().countSearch();
    }
    forced = true;
    EXPECT_FALSE(unit->shouldDeferPathFinding(&forced));
    EXPECT_EQ(0, unit->getDeferCount());
}

}  // namespace
}  // namespace unittest
