// The walking-step rule: costs, slopes, water and bridges, locks and buildings.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "street_test_support.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

const float kDiagonal = 1.4142135f;

class CanWalkTest : public StreetMapTest {};

TEST_F(CanWalkTest, StepCostsOnGrassSlopesAndStreets)
{
    // Node (23, 20) raised: tile (22, 20) slopes along x.
    map.getGrid()->setHeight(23, 20, 1.0f);
    street(18, 18, &types.stone);
    street(19, 18, &types.stone);
    street(19, 19, &types.dirt);
    struct Case {
        int fx, fy, tx, ty;
        PathFinderFlags flags;
        float expected;  // -1: refused
    };
    const Case cases[] = {
        {20, 20, 20, 21, kWalkingFlags, 2.0f},
        {20, 20, 19, 20, kWalkingFlags, 2.0f},
        {20, 20, 21, 21, kWalkingFlags, 2.0f * kDiagonal},
        {20, 20, 21, 21, PathFinder_UseStreets, -1.0f},  // corner steps need the flag
        {21, 20, 22, 20, kWalkingFlags, 8.0f},           // up the slope
        {23, 20, 22, 20, kWalkingFlags, 8.0f},           // down the far side
        {22, 20, 21, 20, kWalkingFlags, 2.0f},           // over a level edge
        {21, 21, 22, 20, kWalkingFlags, 8.0f * kDiagonal},
        {18, 18, 19, 18, kWalkingFlags, 0.85f},       // connected stone street
        {18, 18, 19, 18, PathFinder_Diagonal, 2.0f},  // streets not used
        {19, 18, 19, 19, kWalkingFlags, 0.85f},       // the source tile's street counts
        {19, 19, 19, 18, kWalkingFlags, 0.95f},
        {19, 19, 18, 18, kWalkingFlags, 0.95f * kDiagonal},
        {18, 18, 17, 18, kWalkingFlags, 2.0f},   // no connection that way
        {20, 20, 22, 20, kWalkingFlags, -1.0f},  // too long
        {20, 20, 20, 20, kWalkingFlags, 0.0f},   // standing still
        {20, 5, 20, 4, kWalkingFlags, -1.0f},    // out of the play area
        {20, 4, 20, 5, kWalkingFlags, 2.0f},     // back into it
        {0, 0, -1, 0, kWalkingFlags, -1.0f},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(c.expected, cost(c.fx, c.fy, c.tx, c.ty, c.flags))
            << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty << " flags " << c.flags;
    }
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, false, kWalkingFlags, nullptr)) << "the cost is optional";
}

TEST_F(CanWalkTest, StreetBuildingRefusesSlopesAndLockedTiles)
{
    map.getGrid()->setHeight(23, 20, 1.0f);
    EXPECT_FALSE(map.canWalk(21, 20, 22, 20, false, kStreetBuildingFlags, nullptr));
    float c = 0.0f;
    EXPECT_TRUE(map.canWalk(20, 20, 21, 20, false, kStreetBuildingFlags, &c));
    EXPECT_FLOAT_EQ(2.0f, c);

    // A lock of a lasting building that forbids streets stops the step, from either side.
    maptest::TestBuildingClass& lasting = makeClass("street_lock_house", 1, 1, 0, false, true);
    TestBuilding* house = place(&lasting, 10, 10);
    ASSERT_NE(nullptr, house);
    map.getMutableTile(20, 21)->lock.addOwner(house);
    map.getMutableTile(20, 21)->lock.allow_streets = false;
    EXPECT_FALSE(map.canWalk(20, 20, 20, 21, false, kStreetBuildingFlags, nullptr));
    EXPECT_FALSE(map.canWalk(20, 21, 20, 22, false, kStreetBuildingFlags, nullptr));
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, false, kWalkingFlags, nullptr)) << "walking ignores the lock";
    // A lock held only by volatile buildings can be cleared, so it does not stop the step.
    maptest::TestBuildingClass& bush = makeClass("street_lock_bush", 1, 1, Building_Volatile, false, true);
    TestBuilding* shrub = place(&bush, 12, 12);
    ASSERT_NE(nullptr, shrub);
    Tile* t = map.getMutableTile(20, 23);
    t->lock.addOwner(shrub);
    t->lock.allow_streets = false;
    EXPECT_TRUE(map.canWalk(20, 22, 20, 23, false, kStreetBuildingFlags, nullptr));
    t->lock.removeOwner(shrub);
    map.getMutableTile(20, 21)->lock.removeOwner(house);
}

TEST_F(CanWalkTest, WaterNeedsABridgeOrIsTheTarget)
{
    water(20, 21);
    EXPECT_FALSE(map.canWalk(20, 20, 20, 21, false, kWalkingFlags, nullptr));
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, true, kWalkingFlags, nullptr)) << "the water tile is the target";
    // Street building may lay a straight bridge piece, never a corner one.
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, false, kStreetBuildingFlags, nullptr));
    water(21, 21);
    EXPECT_FALSE(map.canWalk(20, 20, 21, 21, false, kStreetBuildingFlags, nullptr));

    // A bridge: streets on the bank and on the water, connected.
    street(20, 20, &types.stone);
    street(20, 21, &types.stone);
    float c = 0.0f;
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, false, kWalkingFlags, &c));
    EXPECT_FLOAT_EQ(0.85f, c);
    EXPECT_FALSE(map.canWalk(20, 20, 20, 21, false, PathFinder_Diagonal, nullptr)) << "streets not used";
    EXPECT_FALSE(map.canWalk(19, 20, 20, 21, false, kWalkingFlags, nullptr)) << "no street on the source";
}

TEST_F(CanWalkTest, StepsOverEdgesWithoutGroundNeverCostNothing)
{
    // A bridge over a wide river; water tiles taken as targets.
    for (int y = 19; y <= 23; ++y) {
        for (int x = 18; x <= 22; ++x) {
            water(x, y);
        }
    }
    street(20, 18, &types.stone);
    street(20, 19, &types.stone);
    street(20, 20, &types.stone);
    struct Case {
        int fx, fy, tx, ty;
        bool intoTarget;
        float expected;  // -1: refused
    };
    const Case cases[] = {
        {20, 20, 20, 19, false, 0.85f},     // along the deck
        {20, 20, 21, 20, false, -1.0f},     // off the deck into water
        {20, 20, 21, 20, true, 1.0f},       // ... as the target: no ground under that edge
        {20, 20, 21, 21, true, kDiagonal},  // and across a corner
        {21, 21, 21, 22, true, 1.0f},       // from open water
    };
    for (Case const& c : cases) {
        float cost = 0.0f;
        const bool ok = map.canWalk(c.fx, c.fy, c.tx, c.ty, c.intoTarget, kWalkingFlags, &cost);
        EXPECT_FLOAT_EQ(c.expected, ok ? cost : -1.0f) << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty;
    }
    // Street building prices its own steps and still lays bridge pieces.
    EXPECT_TRUE(map.canWalk(20, 20, 20, 21, false, kStreetBuildingFlags, nullptr));
}

TEST_F(CanWalkTest, BuildingsAreEnteredOverTheirOpenSides)
{
    maptest::TestBuildingClass& hall = makeClass("walk_hall", 2, 2, 0, false, true);
    maptest::TestBuildingClass& market = makeClass("walk_market", 2, 2, Building_Walkable, false, true);
    maptest::TestBuildingClass& bush = makeClass("walk_bush", 1, 1, Building_Volatile, false, true);
    ASSERT_NE(nullptr, place(&hall, 20, 20));  // tiles 20..21 x 20..21; open sides x = 22, y = 22
    ASSERT_NE(nullptr, place(&market, 15, 20));
    ASSERT_NE(nullptr, place(&bush, 24, 24));

    struct Case {
        int fx, fy, tx, ty;
        bool intoTarget;
        PathFinderFlags flags;
        bool allowed;
    };
    const Case cases[] = {
        {22, 21, 21, 21, false, kWalkingFlags, false},  // open side, but not passable
        {22, 21, 21, 21, true, kWalkingFlags, true},    // the hall is the target
        {21, 22, 21, 21, true, kWalkingFlags, true},
        {19, 21, 20, 21, true, kWalkingFlags, false},  // closed side
        {21, 19, 21, 20, true, kWalkingFlags, false},
        {22, 22, 21, 21, true, kWalkingFlags, false},   // corner steps never pass an edge
        {20, 20, 21, 21, false, kWalkingFlags, false},  // inside a building that is not walkable
        {20, 20, 21, 20, false, kWalkingFlags, true},   // straight inside the same building
        {21, 20, 22, 20, false, kWalkingFlags, true},   // leaving is not restricted here
        {17, 21, 16, 21, false, kWalkingFlags, true},   // walkable market over its open side
        {14, 20, 15, 20, false, kWalkingFlags, false},  // but not over a closed one
        {14, 19, 15, 20, true, kWalkingFlags, false},
        {15, 20, 16, 21, false, kWalkingFlags, true},         // corner steps inside a walkable building
        {23, 24, 24, 24, false, kStreetBuildingFlags, true},  // volatile: street building clears it
        {23, 23, 24, 24, false, kStreetBuildingFlags, true},
        {23, 24, 24, 24, false, kWalkingFlags, false},
        {22, 21, 21, 22, false, kStreetBuildingFlags, false},  // a corner step beside the hall
        {22, 23, 21, 24, false, kStreetBuildingFlags, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.allowed, map.canWalk(c.fx, c.fy, c.tx, c.ty, c.intoTarget, c.flags, nullptr))
            << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty << " into " << c.intoTarget << " flags " << c.flags;
    }
}

TEST_F(CanWalkTest, LineOfLevelSteps)
{
    map.getGrid()->setHeight(25, 20, 0.5f);  // tiles (24, 19), (25, 19), (24, 20), (25, 20) slope
    map.setTileHeights(20, 24, 3, 1, 1.0f);  // a raised flat row: a different base height
    water(16, 16);
    struct Case {
        Coordinate from, to;
        bool walkable;
    };
    const Case cases[] = {
        {{20, 20}, {20, 20}, true},  {{20, 18}, {20, 22}, true},  {{20, 22}, {20, 18}, true},
        {{18, 18}, {22, 22}, true},  {{18, 21}, {23, 22}, true},  {{20, 20}, {26, 20}, false},
        {{21, 22}, {21, 26}, false}, {{18, 18}, {14, 14}, false}, {{20, 5}, {20, 8}, true},
        {{20, 4}, {20, 8}, false},   {{26, 22}, {29, 25}, true},  {{16, 19}, {16, 16}, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.walkable, map.isLineWalkable(c.from, c.to, false))
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
    EXPECT_TRUE(map.isLineWalkable(Coordinate(16, 19), Coordinate(16, 16), true)) << "every step may enter the target";
}

// A walking unit reads the map's summary of its tiles: read before every change of the map,
// it answers as the tiles do after it.
TEST_F(CanWalkTest, WalkingSummaryFollowsTheMap)
{
    GroundType sand{'s', "sand", Ground_Walkable, 0.6f, 1.0f};
    maptest::TestBuildingClass& house = makeClass("summary_house", 2, 2, 0, false, true);
    TestBuilding* placed = nullptr;
    auto check = [&](char const* after) {
        int open = 0;
        for (int y = 15; y <= 25; ++y) {
            for (int x = 15; x <= 25; ++x) {
                Tile const* tile = map.getTile(x, y);
                EXPECT_EQ(tile->building != nullptr, map.hasBuildingAt(x, y)) << after << " at " << x << "," << y;
                for (int d = 0; d < 8; ++d) {
                    const Direction dir = static_cast<Direction>(d);
                    EXPECT_EQ(tile->getSpeedFactor(dir, true), map.getWalkingSpeedFactor(x, y, dir))
                        << after << " at " << x << "," << y << " towards " << d;
                    const int tx = x + kDirectionDx[d];
                    const int ty = y + kDirectionDy[d];
                    if (map.isOpenWalkingStep(x, y, tx, ty)) {
                        ++open;
                        EXPECT_TRUE(map.canWalk(x, y, tx, ty, false, kWalkingFlags, nullptr))
                            << after << ": " << x << "," << y << " -> " << tx << "," << ty;
                    }
                }
            }
        }
        EXPECT_GT(open, 0) << after;
    };
    const std::pair<char const*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"water", [&] { water(20, 20); }},
        {"a corner of sand", [&] { map.getGrid()->setGround(22, 22, &sand, 0); }},
        {"a tile of sand", [&] { map.setTileGround(18, 18, &sand, 0); }},
        {"a street", [&] { street(21, 19, &types.stone); }},
        {"a house", [&] { placed = place(&house, 23, 18); }},
        {"the house gone",
         [&] {
             ASSERT_NE(nullptr, placed);
             map.remove(placed);
             delete placed;
         }},
        {"the street gone", [&] { map.removeStreet(21, 19); }},
        {"grass again", [&] { map.setTileGrounds(15, 15, 11, 11, &types.grass, 0); }},
    };
    for (auto const& change : changes) {
        check("before");
        change.second();
        check(change.first);
    }
    EXPECT_TRUE(map.isOpenWalkingStep(20, 20, 21, 21));
    EXPECT_FALSE(map.isOpenWalkingStep(20, 20, 22, 20)) << "too long";
    EXPECT_FALSE(map.isOpenWalkingStep(20, 5, 20, 4)) << "out of the play area";
}

}  // namespace
