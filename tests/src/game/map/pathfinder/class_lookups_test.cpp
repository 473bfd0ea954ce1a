// Searches for the nearest building of a class with the candidate lists the map remembers
// by start tile: each answers as the path finder's own search does, also right after a
// building of the class is placed, removed, worn down or repaired.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../streets/street_test_support.h"
#include "game/map/class_lookups.h"
#include "game/map/pathfinder_callbacks.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

class ClassLookupTest : public StreetMapTest {
protected:
    // Without the path cache and the budget: both sides search every time.
    static constexpr PathFinderFlags kPlainFlags =
        kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;

    // The target both sides find from (x, y); fails when their answers differ.
    Building* nearest(BuildingClass const& c, int x, int y, PathFinderFlags flags = kPlainFlags)
    {
        FindBuildingByClass remembered(&c, flags);
        FindBuildingByClass plain(&c, flags);
        Path rememberedPath;
        Path plainPath;
        const PathFinderResult r = findBuildingOfClass(&map, x, y, remembered, &rememberedPath);
        EXPECT_EQ(pathfinding::findPath(&map, x, y, plain, &plainPath), r) << "from " << x << "," << y;
        EXPECT_EQ(plain.result, remembered.result) << "from " << x << "," << y;
        EXPECT_EQ(plainPath, rememberedPath) << "from " << x << "," << y;
        return r == PathFinderResult_NotFound ? nullptr : remembered.result;
    }
};

TEST_F(ClassLookupTest, RememberedCandidatesFollowTheBuildingsOfTheClass)
{
    maptest::TestBuildingClass& tavern = makeClass("lookup_tavern", 1, 1, Building_Walkable, false, true);
    tavern.setDecayRate(0.01f);
    maptest::TestBuildingClass& other = makeClass("lookup_other", 1, 1, 0, false, true);
    TestBuilding* far = place(&tavern, 30, 20);
    ASSERT_NE(nullptr, far);
    ASSERT_NE(nullptr, place(&other, 17, 20));
    EXPECT_EQ(far, nearest(tavern, 12, 20));
    EXPECT_EQ(1u, map.getClassLookups().size());
    EXPECT_EQ(far, nearest(tavern, 12, 20)) << "remembered";
    EXPECT_EQ(far, nearest(tavern, 12, 21));
    EXPECT_EQ(2u, map.getClassLookups().size());

    TestBuilding* near = place(&tavern, 15, 20);
    ASSERT_NE(nullptr, near);
    EXPECT_EQ(near, nearest(tavern, 12, 20)) << "a new building of the class";
    EXPECT_EQ(near, nearest(tavern, 15, 20)) << "from inside it";

    near->decay(1.0f);
    ASSERT_EQ(0.0f, near->getDurability());
    EXPECT_EQ(far, nearest(tavern, 12, 20)) << "worn down";
    EXPECT_EQ(near, nearest(tavern, 12, 20, kPlainFlags | PathFinder_IgnoreDurability));
    near->repair(0.5f);
    EXPECT_EQ(near, nearest(tavern, 12, 20)) << "repaired";
    near->setDurability(0.0f);
    EXPECT_EQ(far, nearest(tavern, 12, 20)) << "set worn";
    near->setDurability(1.0f);
    EXPECT_EQ(near, nearest(tavern, 12, 20));

    map.remove(near);
    map.enqueueForDeletion(near);
    map.updateFrame(0.0f);
    EXPECT_EQ(far, nearest(tavern, 12, 20)) << "removed";
    map.remove(far);
    map.enqueueForDeletion(far);
    map.updateFrame(0.0f);
    EXPECT_EQ(nullptr, nearest(tavern, 12, 20)) << "none left";
}

TEST_F(ClassLookupTest, RememberedListsAreTrimmedAsTheSearchTrimsThem)
{
    // 30 buildings in a row: far ones are cut down to the nearest 20, every one within 25
    // stays; ties (same estimate on both sides of the start) keep the scan's order.
    maptest::TestBuildingClass& house = makeClass("lookup_house", 1, 1, 0, false, true);
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(nullptr, place(&house, 4 + 2 * i, 12));
        ASSERT_NE(nullptr, place(&house, 4 + 2 * i, 28));
    }
    for (int round = 0; round < 2; ++round) {
        for (Coordinate const& from : {Coordinate(5, 20), Coordinate(19, 20), Coordinate(33, 20), Coordinate(19, 14)}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " from " << from.x << "," << from.y);
            EXPECT_NE(nullptr, nearest(house, from.x, from.y));
        }
    }
    EXPECT_EQ(4u, map.getClassLookups().size());
}

TEST_F(ClassLookupTest, TheGameSearchesTheSameWithThePathCache)
{
    // Walking flags: both sides store their paths and answer from the cache the second time.
    maptest::TestBuildingClass& market = makeClass("lookup_market", 1, 1, 0, false, true);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, place(&market, 12 + 3 * i, 14 + 2 * i));
    }
    TileMap twin(40, 40);
    twin.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
    for (int i = 0; i < 6; ++i) {
        TestBuilding* b = new TestBuilding(&market);
        ASSERT_TRUE(twin.add(12 + 3 * i, 14 + 2 * i, b));
    }
    const Coordinate starts[] = {{20, 28}, {13, 16}, {20, 28}, {26, 17}, {13, 16}, {20, 28}, {26, 17}};
    for (Coordinate const& s : starts) {
        FindBuildingByClass remembered(&market, kWalkingFlags | PathFinder_NoLimitation);
        FindBuildingByClass plain(&market, kWalkingFlags | PathFinder_NoLimitation);
        Path rememberedPath;
        Path plainPath;
        EXPECT_EQ(pathfinding::findPath(&twin, s.x, s.y, plain, &plainPath),
                  findBuildingOfClass(&map, s.x, s.y, remembered, &rememberedPath));
        ASSERT_TRUE(plain.result && remembered.result);
        EXPECT_EQ(plain.result->getTileX(), remembered.result->getTileX());
        EXPECT_EQ(plainPath, rememberedPath);
    }
    EXPECT_EQ(twin.getPathCache().size(), map.getPathCache().size());
}

TEST(PackedRectsTest, PacksOnlyWhatFitsAndContainsTheSameTiles)
{
    typedef IPathFinderCallback<Building*>::Candidate Candidate;
    struct Case {
        char const* name;
        Candidate candidate;
        bool fits;
    };
    const Case cases[] = {
        {"a 2 x 2 building", Candidate(nullptr, 10, 20, 2, 2), true},
        {"at the origin", Candidate(nullptr, 0, 0, 1, 1), true},
        {"ending at the largest tile", Candidate(nullptr, 32765, 32765, 2, 2), true},
        {"no tiles", Candidate(nullptr, 7, 7, 0, 3), true},
        {"its end past the largest tile", Candidate(nullptr, 32766, 5, 2, 1), false},
        {"x too large", Candidate(nullptr, 40000, 5, 1, 1), false},
        {"y too large", Candidate(nullptr, 5, 70000, 1, 1), false},
        {"width too large", Candidate(nullptr, 5, 5, 33000, 1), false},
        {"left of the origin", Candidate(nullptr, -1, 5, 3, 1), false},
        {"above the origin", Candidate(nullptr, 5, -2, 1, 3), false},
        {"a negative height", Candidate(nullptr, 5, 5, 1, -1), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fitting one first: a failure must not leave it behind.
        std::vector<Candidate> candidates{Candidate(nullptr, 3, 4, 2, 3), c.candidate};
        pathfinding::PackedRects packed;
        ASSERT_TRUE(packed.push_back(9, 9, 9, 9));
        ASSERT_EQ(c.fits, pathfinding::packRects<Building*>(candidates, &packed));
        if (!c.fits) {
            EXPECT_TRUE(packed.empty());
            continue;
        }
        ASSERT_EQ(2u, packed.size());
        Candidate const& k = c.candidate;
        for (int dy = -1; dy <= std::max(k.height, 0); ++dy) {
            for (int dx = -1; dx <= std::max(k.width, 0); ++dx) {
                const size_t expected = candidates[0].contains(k.x + dx, k.y + dy)   ? 0
                                        : candidates[1].contains(k.x + dx, k.y + dy) ? 1
                                                                                     : 2;
                EXPECT_EQ(expected, packed.firstContaining(k.x + dx, k.y + dy)) << "at " << dx << "," << dy;
            }
        }
    }
}

// Overlapping rectangles over several blocks of eight: the first one in the list that holds
// a tile answers, as a scan of the candidates would.
TEST(PackedRectsTest, FindsTheFirstRectangleHoldingATileAcrossBlocks)
{
    typedef IPathFinderCallback<Building*>::Candidate Candidate;
    std::vector<Candidate> candidates;
    for (int i = 0; i < 19; ++i) {
        // Every third one overlaps its predecessor; one has no tiles.
        candidates.push_back(
            Candidate(nullptr, (i * 5) % 23 + (i % 3 == 2 ? 1 : 0), (i * 7) % 17, 2 + i % 3, i == 11 ? 0 : 2 + i % 2));
    }
    pathfinding::PackedRects packed;
    ASSERT_TRUE(pathfinding::packRects<Building*>(candidates, &packed));
    ASSERT_EQ(candidates.size(), packed.size());
    size_t found = 0;
    for (int y = -2; y < 22; ++y) {
        for (int x = -2; x < 30; ++x) {
            size_t expected = candidates.size();
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (candidates[i].contains(x, y)) {
                    expected = i;
                    break;
                }
            }
            found += expected < candidates.size() ? 1 : 0;
            EXPECT_EQ(expected, packed.firstContaining(x, y)) << "at " << x << "," << y;
        }
    }
    EXPECT_GT(found, 50u);
    // Tiles no rectangle may reach.
    EXPECT_EQ(candidates.size(), packed.firstContaining(-40000, 3));
    EXPECT_EQ(candidates.size(), packed.firstContaining(3, 70000));
}

}  // namespace
