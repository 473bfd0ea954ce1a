// The path cache's lookup on its own (pathfinding::findPathInCache): what it answers is what
// the search found, from either end and from several starts, for tiles and for buildings; a
// route it does not hold, or one a building now blocks, answers nothing.
#include <gtest/gtest.h>

#include <vector>

#include "../streets/street_test_support.h"
#include "game/map/pathfinder_callbacks.h"

using namespace game::map;
using namespace streettest;

namespace {

// Fills the path cache with one ordinary search and then asks the cache directly, so that each
// answer can be held against the path that search returned. The lookup gets a list of starts and
// the candidates of a callback, and on a hit it sets the callback's result and, if one was passed,
// the path. The tests go from hits at either end, over misses that must leave path and result
// alone, to a route blocked by a building and a route that leads to one.
class CacheLookupTest : public StreetMapTest {
protected:
    // The candidates the finder itself would look among.
    template <class T>
    static std::vector<typename IPathFinderCallback<T>::Candidate> candidatesOf(TileMap const* map,
                                                                                IPathFinderCallback<T>& cb)
    {
        std::vector<typename IPathFinderCallback<T>::Candidate> out;
        // A callback that declines to list its candidates returns false, and every tile is scanned
        // instead.
        if (!cb.listCandidates(map, &out)) {
            pathfinding::scanCandidates(map, cb, &out);
        }
        return out;
    }
    // A search that neither reads nor fills the cache, and counts against no budget.
    template <class T>
    Path searchAfresh(int x, int y, IPathFinderCallback<T>& cb)
    {
        // The flags are added to the caller's callback and stay there, so each use passes a
        // callback that no later lookup needs.
        cb.flags |= PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;
        Path path;
        EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, x, y, cb, &path));
        return path;
    }
};

TEST_F(CacheLookupTest, AnswersWhatTheSearchFoundFromEitherEnd)
{
    Path searched;
    FindPathTo there(25, 22, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, there, &searched));
    ASSERT_EQ(1u, map.getPathCache().size());
    // Taken after the search that filled the cache, so any rise by the later check comes from the
    // lookups.
    const long searches = map.getSearchBudget().totalSearches();

    struct Case {
        const char* name;
        std::vector<Coordinate> starts;
        Coordinate target;
        bool reversed;
    };
    // The stored route runs from (20,20) to (25,22). A case that starts at (25,22) and aims at
    // (20,20) must therefore yield the same nodes in reverse. The extra starts (3,3), (30,5) have
    // no stored route and must not spoil the hit.
    const Case cases[] = {
        {"from the start", {{20, 20}}, {25, 22}, false},
        {"from the end", {{25, 22}}, {20, 20}, true},
        {"one of several starts", {{3, 3}, {20, 20}, {30, 5}}, {25, 22}, false},
        {"the end among several starts", {{3, 3}, {25, 22}}, {20, 20}, true},
    };
    std::vector<Path> hits;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FindPathTo cb(c.target.x, c.target.y, kWalkingFlags);
        Path hit;
        ASSERT_TRUE(pathfinding::findPathInCache<Tile const*>(&map, c.starts, candidatesOf(&map, cb), cb, &hit));
        EXPECT_EQ(c.reversed ? Path::copyReversed(searched) : searched, hit);
        EXPECT_EQ(map.getTile(c.target.x, c.target.y), cb.result);
        hits.push_back(hit);
    }
    // Without a path the answer is the target alone.
    FindPathTo bare(25, 22, kWalkingFlags);
    ASSERT_TRUE(
        pathfinding::findPathInCache<Tile const*>(&map, {Coordinate(20, 20)}, candidatesOf(&map, bare), bare, nullptr));
    EXPECT_EQ(map.getTile(25, 22), bare.result);
    EXPECT_EQ(searches, map.getSearchBudget().totalSearches()) << "a lookup is no search";
    EXPECT_EQ(1u, map.getPathCache().size());

    // A search today finds the route again; from the other end one as short (ties of diagonal
    // steps may go either way).
    for (size_t i = 0; i < hits.size(); ++i) {
        // A failed lookup above ends the test, so each case has added exactly one path and hits[i]
        // belongs to cases[i].
        Case const& c = cases[i];
        SCOPED_TRACE(c.name);
        // With several starts only the one that is an end of the stored route counts, so the fresh
        // search sets out from there.
        const Coordinate from = c.reversed ? Coordinate(25, 22) : Coordinate(20, 20);
        FindPathTo fresh(c.target.x, c.target.y, kWalkingFlags);
        const Path found = searchAfresh(from.x, from.y, fresh);
        if (c.reversed) {
            EXPECT_EQ(found.getNodes().size(), hits[i].getNodes().size());
            EXPECT_EQ(found.first(), hits[i].first());
            EXPECT_EQ(found.last(), hits[i].last());
        } else {
            EXPECT_EQ(found, hits[i]);
        }
    }
}

TEST_F(CacheLookupTest, RoutesItDoesNotHoldAnswerNothing)
{
    Path searched;
    FindPathTo there(25, 22, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, there, &searched));

    struct Case {
        const char* name;
        Coordinate start;
        Coordinate target;
    };
    // Each case differs from the stored route in one end only. The last start is the third node of
    // the route itself, which shows that passing through a tile is not enough for a hit.
    const Case cases[] = {
        {"another start", {21, 20}, {25, 22}},
        {"another target", {20, 20}, {25, 23}},
        {"a start that is only on the way", {searched.getNodes()[2].getCoordinate()}, {25, 22}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FindPathTo cb(c.target.x, c.target.y, kWalkingFlags);
        // A path with contents of its own, so that a miss that cleared or overwrote it would show.
        Path untouched(Coordinate(1, 1), Coordinate(2, 2));
        const Path before = untouched;
        EXPECT_FALSE(
            pathfinding::findPathInCache<Tile const*>(&map, {c.start}, candidatesOf(&map, cb), cb, &untouched));
        EXPECT_EQ(before, untouched);
        EXPECT_EQ(nullptr, cb.result);
    }
    // A plain miss keeps the stored route, unlike the blocked one below.
    EXPECT_EQ(1u, map.getPathCache().size());

    // A building on the route: the lookup answers nothing and forgets the route.
    const Coordinate middle = searched.getNodes()[2].getCoordinate();
    // The class lacks Building_Walkable, so its single tile closes the route at the third node.
    maptest::TestBuildingClass& hut = makeClass("lookup_hut", 1, 1, 0, false, true);
    ASSERT_NE(nullptr, place(&hut, middle.x, middle.y));
    FindPathTo blocked(25, 22, kWalkingFlags);
    EXPECT_FALSE(pathfinding::findPathInCache<Tile const*>(&map, {Coordinate(20, 20)}, candidatesOf(&map, blocked),
                                                           blocked, nullptr));
    EXPECT_TRUE(map.getPathCache().empty());
}

TEST_F(CacheLookupTest, AnswersABuildingLikeTheSearch)
{
    maptest::TestBuildingClass& hut = makeClass("lookup_target", 2, 2, 0, false, true);
    TestBuilding* target = place(&hut, 26, 24);
    ASSERT_NE(nullptr, target);
    Path searched;
    FindBuilding there(target, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 18, 19, there, &searched));
    ASSERT_EQ(1u, map.getPathCache().size());

    // A new callback, because the one used for the search already holds the target as its result
    // and would hide a lookup that sets nothing.
    FindBuilding cb(target, kWalkingFlags);
    Path hit;
    ASSERT_TRUE(pathfinding::findPathInCache<Building*>(&map, {Coordinate(18, 19)}, candidatesOf(&map, cb), cb, &hit));
    EXPECT_EQ(searched, hit);
    EXPECT_EQ(target, cb.result);
    FindBuilding fresh(target, kWalkingFlags);
    EXPECT_EQ(searchAfresh(18, 19, fresh), hit);
}

}  // namespace
