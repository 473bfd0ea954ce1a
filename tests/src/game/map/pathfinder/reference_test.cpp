// The finder against the Boost Graph Library's A* on generated maps: equal path costs.
// The reference graph carries the finder's step costs and street penalties; the 0.01
// surcharge per change of direction only breaks ties, so the paths are compared without it.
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

class ReferenceTest : public ::testing::TestWithParam<Size> {};

TEST_P(ReferenceTest, PathCostsEqualTheReference)
{
    const Size p = GetParam();
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, p.size, 7u + static_cast<unsigned>(p.size));
    pathref::ReferenceGraph reference(map, false);
    pathfinding::resetBudget();

    int found = 0;
    int unreachable = 0;
    for (auto const& q : pathref::randomQueries(map, p.queries, 99u + static_cast<unsigned>(p.size))) {
        long examined = 0;
        const float expected = reference.shortest(q.first, q.second, &examined);
        pathref::OctileFindPathTo cb(q.second.x, q.second.y);
        Path path;
        const PathFinderResult result = pathfinding::findPath(&map, q.first.x, q.first.y, cb, &path);
        const std::string query = std::to_string(q.first.x) + "," + std::to_string(q.first.y) + " -> " +
                                  std::to_string(q.second.x) + "," + std::to_string(q.second.y);
        if (expected < 0.0f) {
            ++unreachable;
            EXPECT_NE(PathFinderResult_Found, result) << query;
            continue;
        }
        ASSERT_EQ(PathFinderResult_Found, result) << query;
        ASSERT_EQ(q.first, path.first().getCoordinate());
        ASSERT_EQ(q.second, path.last().getCoordinate());
        ASSERT_TRUE(path.isWalkable(&map, pathref::kSearchFlags)) << query;
        ++found;
        EXPECT_NEAR(expected, pathref::pathCost(map, path, false), 1e-5f * expected + 1e-4f) << query;
    }
    EXPECT_GT(found, p.queries * 3 / 4);
    std::printf("%dx%d: %d paths equal, %d unreachable\n", p.size, p.size, found, unreachable);
}

INSTANTIATE_TEST_SUITE_P(GeneratedMaps, ReferenceTest,
                         ::testing::Values(Size{64, 150}, Size{128, 100}, Size{256, 60}),
                         [](::testing::TestParamInfo<Size> const& info) {
                             return std::to_string(info.param.size);
                         });

}  // namespace
