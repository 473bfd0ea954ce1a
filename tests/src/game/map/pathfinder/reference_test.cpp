// The finder against the Boost Graph Library's A* on generated maps, every generated query.
// The reference graph carries the finder's step costs and street penalties. The finder also
// charges 0.01 for each change of direction and keeps one best f per tile: a node that
// reaches a tile no cheaper than an earlier one is dropped even when its direction would
// save a turn later. So a path may cost a little more than the cheapest one, never less,
// and never by more than that surcharge over its steps.
#include <gtest/gtest.h>

#include <cstdio>

#include "../map_test_support.h"
#include "pathfinder_reference.h"

using namespace game::map;

namespace {

struct Size {
    int size;
    int queries;
};

// What one query gave.
struct Answer {
    PathFinderResult result;
    Path path;
};

Answer search(TileMap& map, Coordinate const& from, Coordinate const& to)
{
    Answer a;
    pathref::OctileFindPathTo cb(to.x, to.y);
    a.result = pathfinding::findPath(&map, from.x, from.y, cb, &a.path);
    return a;
}

std::string describe(Coordinate const& a, Coordinate const& b)
{
    return std::to_string(a.x) + "," + std::to_string(a.y) + " -> " + std::to_string(b.x) + "," + std::to_string(b.y);
}

class ReferenceTest : public ::testing::TestWithParam<Size> {};

TEST_P(ReferenceTest, PathCostsEqualTheReferenceOrExceedItByTheTurnRuleOnly)
{
    const Size p = GetParam();
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, p.size, 7u + static_cast<unsigned>(p.size));
    pathref::ReferenceGraph reference(map, false);

    int equal = 0;
    int dearer = 0;
    int unreachable = 0;
    float worst = 0.0f;
    for (auto const& q : pathref::randomQueries(map, p.queries, 99u + static_cast<unsigned>(p.size))) {
        long examined = 0;
        const float expected = reference.shortest(q.first, q.second, &examined);
        const Answer a = search(map, q.first, q.second);
        const std::string query = describe(q.first, q.second);
        if (expected < 0.0f) {
            ++unreachable;
            EXPECT_NE(PathFinderResult_Found, a.result) << query;
            continue;
        }
        ASSERT_EQ(PathFinderResult_Found, a.result) << query;
        ASSERT_EQ(q.first, a.path.first().getCoordinate());
        ASSERT_EQ(q.second, a.path.last().getCoordinate());
        ASSERT_TRUE(a.path.isWalkable(&map, pathref::kSearchFlags)) << query;
        const float cost = pathref::pathCost(map, a.path, false);
        const float tolerance = 1e-5f * expected + 1e-4f;
        if (cost <= expected + tolerance) {
            EXPECT_NEAR(expected, cost, tolerance) << query;
            ++equal;
            continue;
        }
        ++dearer;
        worst = std::max(worst, cost - expected);
        EXPECT_LE(cost - expected, 0.01f * static_cast<float>(a.path.getLength() - 1)) << query;
    }
    EXPECT_GT(equal + dearer, p.queries * 3 / 4);
    std::printf("%dx%d: %d queries, %d equal costs, %d dearer by the turn rule (up to +%.3f), %d unreachable\n", p.size,
                p.size, p.queries, equal, dearer, worst, unreachable);
}

INSTANTIATE_TEST_SUITE_P(GeneratedMaps, ReferenceTest, ::testing::Values(Size{64, 400}, Size{128, 300}, Size{256, 150}),
                         [](::testing::TestParamInfo<Size> const& paramInfo) {
                             return std::to_string(paramInfo.param.size);
                         });

// One query of the generated 128 x 128 map where the rule shows: the finder's path costs
// 0.029 more than the cheapest, and even with the turn surcharges counted it is dearer
// than the cheapest path of the graph whose vertices are tile and direction: the node that
// would have led there reached a tile no cheaper than an earlier node and was dropped.
TEST(ReferenceCase, OneBestNodePerTileCanMissTheCheapestPath)
{
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, 128, 7u + 128u);
    const Coordinate from(68, 12);
    const Coordinate to(40, 53);
    const Answer a = search(map, from, to);
    ASSERT_EQ(PathFinderResult_Found, a.result);

    long examined = 0;
    const float cheapest = pathref::ReferenceGraph(map, false).shortest(from, to, &examined);
    EXPECT_NEAR(0.0294f, pathref::pathCost(map, a.path, false) - cheapest, 1e-3f);
    const float cheapestWithTurns = pathref::ReferenceGraph(map, true).shortest(from, to, &examined);
    EXPECT_NEAR(0.0094f, pathref::pathCost(map, a.path, true) - cheapestWithTurns, 1e-3f);
}

}  // namespace
