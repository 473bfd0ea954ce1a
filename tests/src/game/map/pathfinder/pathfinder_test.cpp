// The A* path finder: start tiles that are targets, candidate lists, partial results, the
// path cache and the search budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "../streets/street_test_support.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/tilemap_serialization.h"
#include "zkutil/rand.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

// Fixture for the tests that search on the street map. It lets them write an expected route as a
// plain list of tiles.
class PathFinderTest : public StreetMapTest {
protected:
    // Reduces each node to its coordinate, start tile included, so a walk of four steps gives five
    // entries.
    std::vector<Coordinate> tilesOf(Path const& path) const
    {
        std::vector<Coordinate> out;
        for (PathNode const& n : path.getNodes()) {
            out.push_back(n.getCoordinate());
        }
        return out;
    }
};

// Targets are the tiles of a list; steps only along +x on the start row, cost 1.
class RowCallback : public IPathFinderCallback<Tile const*> {
public:
    // Tests search with this callback several times within one frame, so it runs without the
    // budget's limit. Its routes follow the row rule alone and are kept out of the map's path
    // cache.
    RowCallback() : IPathFinderCallback<Tile const*>(PathFinder_NoLimitation | PathFinder_NoCacheStore) {}
    bool acceptStep(TileMap const*, Tile const* from, Tile const* to, Tile const*, float* cost) override
    {
        // With one neighbour allowed per tile, the search can only grow a single chain to the
        // right, which makes its expansions countable. When blocked is set, not even the first
        // step is allowed and the search never leaves its start.
        if (to->y != from->y || to->x != from->x + 1 || blocked) {
            return false;
        }
        *cost = 1.0f;
        return true;
    }
    // Announces that acceptStep applies rules of its own, here the row rule, in place of the usual
    // walking steps.
    bool hasCustomSteps() const override { return true; }
    bool matchTile(Tile const* tile, Candidate* candidate) override
    {
        // The first listed target on the tile decides, so a duplicate in the list changes nothing.
        // The candidate is filled only if the caller passed one; with null the call is a plain yes
        // or no. A tile that does not match leaves the candidate as it was.
        for (Coordinate const& t : targets) {
            if (tile->x == t.x && tile->y == t.y) {
                if (candidate) {
                    *candidate = Candidate(tile, t.x, t.y, 1, 1);
                }
                return true;
            }
        }
        return false;
    }
    std::string description() const override { return "row"; }
    std::vector<Coordinate> targets;
    // Refuses every step while set, for tests that need a search to end without any progress.
    bool blocked = false;
};

// A start that already is a target is answered before any searching: the result names the tile,
// the path stays empty, and neither the second's count nor the frame's allowance is touched.
TEST_F(PathFinderTest, StartThatIsATargetCostsNothing)
{
    FindPathTo cb(20, 20, kWalkingFlags);
    // Starts out with two nodes, so that the length of 0 below shows that the finder empties a
    // path it was handed, rather than leaving old nodes in it.
    Path path(Coordinate(1, 1), Coordinate(2, 2));
    EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, cb, &path));
    EXPECT_EQ(0, path.getLength());
    EXPECT_EQ(map.getTile(20, 20), cb.result);
    EXPECT_EQ(0, map.getSearchBudget().searchesThisSecond());
    EXPECT_FALSE(map.getSearchBudget().isSpent());
}

// Checks the three marks a successful search leaves: the route with both end tiles, one search
// charged to the budget, and one cache entry holding the same path under its start and end.
TEST_F(PathFinderTest, FindsAStraightPathAndRemembersIt)
{
    FindPathTo cb(24, 20, kWalkingFlags);
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, cb, &path));
    EXPECT_EQ((std::vector<Coordinate>{{20, 20}, {21, 20}, {22, 20}, {23, 20}, {24, 20}}), tilesOf(path));
    EXPECT_EQ(map.getTile(24, 20), cb.result);
    EXPECT_EQ(1, map.getSearchBudget().searchesThisFrame());
    // A single search uses up the frame's allowance, so a second limited search has to wait for
    // the next frame.
    EXPECT_TRUE(map.getSearchBudget().isSpent());
    ASSERT_EQ(1u, map.getPathCache().size());
    EXPECT_EQ(Coordinate(20, 20), map.getPathCache().front().start);
    EXPECT_EQ(Coordinate(24, 20), map.getPathCache().front().end);
    EXPECT_EQ(path, map.getPathCache().front().path);
}

// The finder sorts the caller's candidate list in place and cuts the far ones from its back, which
// is why the test can read the outcome from its own vector after the call.
TEST_F(PathFinderTest, CandidatesBeyond25AreCutDownTo20)
{
    RowCallback cb;
    std::vector<IPathFinderCallback<Tile const*>::Candidate> candidates;
    // Added from the farthest to the nearest, so the ascending order checked below can only come
    // from the sort. The estimate equals the distance along the row from the start (0, 3).
    for (int e = 30; e >= 1; --e) {
        IPathFinderCallback<Tile const*>::Candidate c(map.getTile(e, 3), e, 3, 1, 1);
        c.estimate = static_cast<float>(e);
        candidates.push_back(c);
    }
    // No step is possible, so the search itself ends at once and only the handling of the list is
    // left to look at.
    cb.blocked = true;
    pathfinding::findPath(&map, std::vector<Coordinate>(1, Coordinate(0, 3)), &candidates, cb, nullptr);
    // Estimates 30, 29, 28, 27 and 26 are cut from the back. The cut then stops at 25, which is
    // not beyond the limit, although more than 20 candidates remain.
    ASSERT_EQ(25u, candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(i + 1), candidates[i].estimate);
    }
    // Within 25 everything stays, however many there are.
    candidates.clear();
    for (int i = 0; i < 30; ++i) {
        IPathFinderCallback<Tile const*>::Candidate c(map.getTile(i, 3), i, 3, 1, 1);
        // Exactly on the limit: only estimates greater than 25 may be cut, so all 30 stay.
        c.estimate = 25.0f;
        candidates.push_back(c);
    }
    pathfinding::findPath(&map, std::vector<Coordinate>(1, Coordinate(0, 3)), &candidates, cb, nullptr);
    EXPECT_EQ(30u, candidates.size());
}

// Runs the finder's own sort and cut against a plain reference on random lists. The order among
// equal estimates matters, since it decides which of several equally near candidates come first
// and which survive the cut.
TEST(PathFinderCandidates, SortingAndCuttingKeepEqualEstimatesInOrder)
{
    typedef IPathFinderCallback<Tile const*>::Candidate Candidate;
    // Few distinct estimates, so that many are equal, on both sides of 25.
    const float kEstimates[] = {0.0f, 1.0f, 3.0f, 3.5f, 10.0f, 24.0f, 25.0f, 25.5f, 26.0f, 40.0f, FLT_MAX};
    struct Case {
        size_t count;
        // Share of the candidates drawn from the estimates up to 25.
        double near;
    };
    // The counts lie around the point where cutting starts: 20 candidates are never cut, 21 may
    // lose one. A share of 1.0 gives lists in which nothing is far enough to go, however long they
    // are.
    const Case cases[] = {{0, 0.5},  {1, 0.5},  {2, 0.5},  {19, 0.2}, {20, 0.2},   {21, 0.2},  {21, 1.0},
                          {30, 0.1}, {30, 0.9}, {45, 0.5}, {64, 0.3}, {200, 0.05}, {200, 0.5}, {200, 1.0}};
    // A fixed seed, so that a failing list comes up again on the next run.
    std::mt19937 random(23);
    for (Case const& c : cases) {
        for (int round = 0; round < 5; ++round) {
            std::vector<Candidate> candidates;
            for (size_t i = 0; i < c.count; ++i) {
                const bool near = std::uniform_real_distribution<double>(0.0, 1.0)(random) < c.near;
                // Indexes 0 to 6 are the estimates from 0 up to 25, indexes 7 to 10 those beyond
                // it, from 25.5 to FLT_MAX. A change to kEstimates must keep this split.
                const size_t pick = near ? random() % 7 : 7 + random() % 4;
                // x tells the candidates apart.
                Candidate candidate(nullptr, static_cast<int>(i), 0, 1, 1);
                candidate.estimate = kEstimates[pick];
                candidates.push_back(candidate);
            }
            // As written: a stable sort, then cut from the back.
            std::vector<Candidate> expected = candidates;
            // A plain std::sort may reorder equal estimates, so the reference has to be the stable
            // one.
            std::stable_sort(expected.begin(), expected.end(),
                             [](Candidate const& a, Candidate const& b) { return a.estimate < b.estimate; });
            // Stops at 20 candidates or at the first estimate within 25, whichever comes first. Of
            // 30 candidates with 3 near ones, 10 far ones go and 17 far ones stay; with 27 near
            // ones, only the 3 far ones go.
            while (expected.size() >= 21 && expected.back().estimate > 25.0f) {
                expected.pop_back();
            }
            pathfinding::detail::sortAndTrim(&candidates);
            SCOPED_TRACE(::testing::Message() << c.count << " candidates, round " << round);
            ASSERT_EQ(expected.size(), candidates.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                // Comparing x as well as the estimate catches two equal candidates that changed
                // places, which the estimates alone would not show.
                EXPECT_EQ(expected[i].x, candidates[i].x) << i;
                EXPECT_EQ(expected[i].estimate, candidates[i].estimate) << i;
            }
        }
    }
}

// The open list hands out nodes by least f, the earliest appended on ties, and tells the next
// one ahead, while it grows and shrinks across the sizes where its tree gains or loses a level (5, 21, 85, 341, 1365,
// 5461).
TEST(PathFinderOpenList, ClosesByLeastFThenEarliest)
{
    struct Case {
        // Nodes appended first; then rounds of appending some and closing some; then every
        // node is closed.
        int initial;
        // Each round appends first and closes afterwards, so the list grows or shrinks by the
        // difference of the two counts.
        int rounds;
        int appended;
        int closed;
        // Distinct values of f: few give many ties.
        unsigned values;
    };
    // The rounds move the size across the level borders in both directions: 5461 nodes with +1 -2
    // step over 5461 and back below it in the first round, 1365 with +2 -1 climb to 1765, and 90
    // with +4 -5 sink to 30, past 85 and back. The case of +1 -1 from nothing empties the list
    // after every round.
    const Case cases[] = {{6000, 0, 0, 0, 1000000}, {6000, 0, 0, 0, 7},    {0, 6000, 2, 1, 1000000},
                          {0, 3000, 3, 1, 5},       {5461, 400, 1, 2, 90}, {1365, 400, 2, 1, 1000000},
                          {0, 50, 1, 1, 3},         {90, 60, 4, 5, 12}};
    std::mt19937 random(41);
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.initial << " first, " << c.rounds << " rounds of +" << c.appended << " -"
                                          << c.closed << ", " << c.values << " values of f");
        pathfinding::SearchSpace space;
        space.begin(8, 8);
        // What should be open, as (f, index).
        std::set<std::pair<float, int>> open;
        int appended = 0;
        int closed = 0;
        // Keeps the expected set in step with the list. A pair compares by f and then by index,
        // and indexes rise with every append, so the set's first element is the least f and, on
        // ties, the earliest node.
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i) {
                // Steps of 0.25 are exact in a float over this whole range, so two values tie only
                // if the same number was drawn.
                const float f = 1.0f + static_cast<float>(random() % c.values) * 0.25f;
                // The list answers with the new node's index, which counts up from 0. Tiles repeat
                // every eight nodes, as the order depends on f and index alone.
                EXPECT_EQ(appended, space.open(appended % 8, 0, 0, -1, f, f));
                open.emplace(f, appended++);
            }
        };
        auto close = [&](int count) {
            // Stops early once nothing is open, so a count larger than what is left closes
            // everything.
            for (int i = 0; i < count && !open.empty(); ++i) {
                // The one it answers next, as the search's prefetch guesses it.
                ASSERT_EQ(open.begin()->second, space.peekBest());
                // Peeking must not change the list: the close right after it has to hand out the
                // same node.
                ASSERT_EQ(open.begin()->second, space.closeBest())
                    << "close " << closed << ", f " << open.begin()->first << ", " << open.size() << " open";
                open.erase(open.begin());
                ++closed;
            }
        };
        append(c.initial);
        for (int round = 0; round < c.rounds; ++round) {
            append(c.appended);
            close(c.closed);
        }
        // The count of all nodes ever appended is at least the number still open, so this empties
        // the list.
        close(appended);
        // An emptied list answers -1 in place of a node index.
        EXPECT_EQ(-1, space.closeBest());
        EXPECT_EQ(appended, closed);
        // Each node handed out counts as one expansion; the final call on the empty list adds
        // none.
        EXPECT_EQ(closed, space.stats.expanded);
    }
}

// Nodes set aside in place of a dearer open node leave the order; when the setting aside
// ends, those a greater key was closed after count as closed, the others are open again. The
// lists grow past several sizes meanwhile, with many keys set aside and closed.
TEST(PathFinderOpenList, NodesSetAsideCountOnceAGreaterKeyCloses)
{
    struct Case {
        int nodes;
        // Every so many appended nodes, one takes the place of the dearest open node.
        int insteadEvery;
        // Every so many appended nodes, one node is closed.
        int closeEvery;
        // Closed before the setting aside ends; -1 for all (an emptied list).
        int closedAfter;
    };
    // The fourth case closes everything, so no node can come back when the setting aside ends. The
    // third closes nothing further after the appending, so only closes made along the way count
    // against the nodes set aside.
    const Case cases[] = {{300, 3, 2, 20}, {3000, 2, 3, 100}, {2100, 5, 2, 0}, {1200, 4, 2, -1}, {600, 2, 4, 100}};
    std::mt19937 random(17);
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nodes << " nodes, instead every " << c.insteadEvery << ", close every "
                                          << c.closeEvery << ", " << c.closedAfter << " closed after");
        pathfinding::SearchSpace space;
        space.begin(8, 8);
        typedef std::pair<float, int> Key;
        std::set<Key> open;
        // Kept in the order of closing, so that a position in it serves as a point in time for the
        // nodes set aside.
        std::vector<Key> closed;
        // Each key set aside with the count of keys closed before.
        std::vector<std::pair<Key, size_t>> aside;
        // The expected set and the list must agree at every close; the set holds no key that is
        // set aside, so such a node being handed out would fail here.
        auto close = [&]() {
            ASSERT_FALSE(open.empty());
            ASSERT_EQ(open.begin()->second, space.closeBest()) << "close " << closed.size();
            closed.push_back(*open.begin());
            open.erase(open.begin());
        };
        for (int i = 0; i < c.nodes; ++i) {
            const float f = 1.0f + static_cast<float>(random() % 64) * 0.25f;
            space.reserveChildren();
            // The open list can be empty here: the first node is closed in the same pass that
            // appended it. With one replacement in every two nodes, node 1 then has nothing to
            // replace and is opened the plain way.
            if (i % c.insteadEvery == c.insteadEvery - 1 && !open.empty()) {
                // The last element of the set has the greatest f and, among equal ones, the latest
                // index, which makes it the dearest open node.
                const Key dead = *open.rbegin();
                // Half a step of the 0.25 grid, so the newcomer is strictly cheaper than the node
                // whose place it takes.
                const float less = dead.first - 0.125f;
                // The newcomer gets the next index like any other node, so both branches append
                // exactly one node per pass and the index is always i.
                ASSERT_EQ(i, space.openInstead(dead.second, i % 8, i / 8 % 8, 0, -1, less, less, i % 64));
                open.erase(dead);
                // Remembers how many keys were closed so far, because only closes that come after
                // this moment decide the node's fate.
                aside.emplace_back(dead, closed.size());
                open.emplace(less, i);
            } else {
                ASSERT_EQ(i, space.open(i % 8, i / 8 % 8, 0, -1, f, f, i % 64));
                open.emplace(f, i);
            }
            if (i % c.closeEvery == 0) {
                close();
            }
        }
        // For -1 the number is read off the set now, before the closing begins to shrink it.
        const size_t more = c.closedAfter < 0 ? open.size() : static_cast<size_t>(c.closedAfter);
        for (size_t i = 0; i < more; ++i) {
            close();
        }
        // The set aside are out of the order until the setting aside ends.
        EXPECT_EQ(open.empty() ? -1 : open.begin()->second, space.peekBest());
        int expected = 0;
        for (auto const& a : aside) {
            // Nodes close from the least key upwards. Had the node stayed open, it would have been
            // closed before any greater key, so one greater key closed since then means that its
            // turn has passed.
            const bool greaterClosed = std::any_of(closed.begin() + static_cast<std::ptrdiff_t>(a.second), closed.end(),
                                                   [&a](Key const& k) { return a.first < k; });
            // An emptied list means that every node would have had its turn, so all of them count,
            // even those without a greater key closed after them.
            if (greaterClosed || c.closedAfter < 0) {
                ++expected;
            } else {
                // Its turn had not come yet, so it is expected back in the order under its old key
                // and is closed in the loop further down.
                open.insert(a.first);
            }
        }
        // Guards the cases themselves: with a limited number of closes at least one node has to
        // come back, and with the emptied list none may. A change to the numbers above that breaks
        // this would leave a branch untried.
        ASSERT_EQ(static_cast<size_t>(expected) < aside.size(), c.closedAfter >= 0) << "a case without keys back";
        // Answers how many of the nodes set aside count as closed. The argument tells it that the
        // list ran empty, which it must treat as every turn having passed.
        EXPECT_EQ(expected, space.restoreSetAside(c.closedAfter < 0));
        EXPECT_EQ(0u, space.setAsideCount());
        while (!open.empty()) {
            close();
        }
        EXPECT_EQ(-1, space.closeBest());
        // Nodes counted at the restore are added to the expansions without having been handed out.
        // Those that came back are already among the closed keys, so no node counts twice.
        EXPECT_EQ(static_cast<int>(closed.size()) + expected, space.stats.expanded);
    }
}

// Walks one cache through lookup, touch, erase and trimming, checking after each change that the
// order of use and the index by end tiles still agree. Later expectations build on the order left
// by earlier steps.
TEST(PathFinderCache, EntriesAreFoundByTheirEndsOldestFirst)
{
    PathCache cache;
    std::vector<PathCache::Handle> handles;
    // Entry i runs from (i, 0) to (i, 9); entry 5 starts and ends on (2, 0).
    for (int i = 0; i < 6; ++i) {
        PathCacheEntry entry;
        entry.start = Coordinate(i < 5 ? i : 2, 0);
        entry.end = Coordinate(i < 5 ? i : 2, i < 5 ? 9 : 0);
        entry.path = Path(entry.start, entry.end);
        cache.push_back(entry);
    }
    // Writes an entry as start x times ten plus end y, oldest first: the one from (3, 0) to (3, 9)
    // reads 39, and the one that starts and ends on (2, 0) reads 20.
    auto starts = [&cache]() {
        std::vector<int> out;
        for (PathCacheEntry const& e : cache) {
            out.push_back(e.start.x * 10 + e.end.y);
        }
        return out;
    };
    auto found = [&cache](std::vector<Coordinate> const& tiles) {
        std::vector<PathCache::Handle> hits;
        cache.findByEnds(tiles.data(), tiles.size(), &hits);
        std::vector<int> out;
        for (PathCache::Handle h : hits) {
            out.push_back(h->start.x * 10 + h->end.y);
        }
        return out;
    };
    EXPECT_EQ((std::vector<int>{9, 19, 29, 39, 49, 20}), starts());
    EXPECT_EQ((std::vector<int>{29, 20}), found({Coordinate(2, 0)})) << "an entry on both ends is listed once";
    // The hits come in the cache's order, not in that of the tiles asked for. Entry 29 matches by
    // both of its ends, (2, 9) and (2, 0), and is still listed once.
    EXPECT_EQ((std::vector<int>{19, 29, 20}), found({Coordinate(2, 9), Coordinate(1, 0), Coordinate(2, 0)}));
    EXPECT_TRUE(found({Coordinate(7, 7)}).empty());

    std::vector<PathCache::Handle> hits;
    const Coordinate one(1, 0);
    cache.findByEnds(&one, 1, &hits);
    ASSERT_EQ(1u, hits.size());
    // Moves 19 from second place to the newest end; the others keep their order.
    cache.touch(hits[0]);
    EXPECT_EQ((std::vector<int>{9, 29, 39, 49, 20, 19}), starts());
    EXPECT_EQ((std::vector<int>{29, 20, 19}), found({Coordinate(1, 9), Coordinate(2, 0)})) << "touched is newest";
    const Coordinate two(2, 0);
    // The vector still holds the hit of the lookup before; exactly two hits afterwards show that a
    // lookup replaces its content.
    cache.findByEnds(&two, 1, &hits);
    ASSERT_EQ(2u, hits.size());
    cache.touch(hits[0]);
    EXPECT_EQ((std::vector<int>{20, 29}), found({Coordinate(2, 0)})) << "one tile's entries in the order of use";
    EXPECT_EQ((std::vector<int>{29}), found({Coordinate(2, 9)}));
    // The handle was taken before the other entry was touched. Moving entries must leave handles
    // to them valid.
    cache.touch(hits[1]);
    EXPECT_EQ((std::vector<int>{9, 39, 49, 19, 29, 20}), starts());
    cache.findByEnds(&two, 1, &hits);
    ASSERT_EQ(2u, hits.size());
    // After the touches the list of (2, 0) reads 29, 20, so this removes the entry that starts and
    // ends on one tile, and with it its listing there.
    cache.erase(hits[1]);
    EXPECT_EQ((std::vector<int>{29}), found({Coordinate(2, 0)}));
    // Of 9, 39, 49, 19, 29 the last two stay. The others must leave the index by both ends, which
    // the lookups of (4, 0) and (3, 9) check.
    cache.keepNewest(2);
    EXPECT_EQ((std::vector<int>{19, 29}), starts());
    EXPECT_TRUE(found({Coordinate(4, 0)}).empty()) << "dropped entries leave the index";
    EXPECT_TRUE(found({Coordinate(3, 9)}).empty());
    EXPECT_EQ((std::vector<int>{29}), found({Coordinate(2, 0)}));
    EXPECT_EQ(Coordinate(1, 0), cache.front().start);
    cache.clear();
    EXPECT_TRUE(cache.empty());
    EXPECT_TRUE(found({Coordinate(1, 0)}).empty());
}

// A tile's listings name the entry's other end and the way it is walked from there, for ends
// anywhere on a map of the largest side.
TEST(PathFinderCache, ListingsNameTheOtherEndOnTheLargestMap)
{
    const int last = kMaxMapSide - 1;
    struct Case {
        Coordinate start;
        Coordinate end;
    };
    // The corners use the greatest coordinates in x and y, 255 and 256 lie on both sides of what
    // one byte can hold, and the last case starts and ends on the same tile.
    const Case cases[] = {
        {Coordinate(0, 0), Coordinate(last, last)},
        {Coordinate(last, 0), Coordinate(0, last)},
        {Coordinate(last - 1, 2), Coordinate(255, 256)},
        {Coordinate(1234, last), Coordinate(1234, last)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y);
        PathCache cache;
        PathCacheEntry entry;
        entry.start = c.start;
        entry.end = c.end;
        entry.path.addNode(c.start);
        entry.path.addNode(c.end);
        cache.push_back(entry);
        PathCache::Listings* fromStart = cache.listedAt(c.start);
        ASSERT_NE(nullptr, fromStart);
        ASSERT_EQ(1u, fromStart->size()) << "an entry on one tile is listed there once";
        EXPECT_TRUE((*fromStart)[0].forward);
        EXPECT_EQ(c.end, (*fromStart)[0].far());
        EXPECT_EQ(0u, (*fromStart)[0].checkedGeneration) << "never checked";
        // An entry on one tile has no second listing; asking for the one at its end would find the
        // forward listing again.
        if (c.start != c.end) {
            PathCache::Listings* fromEnd = cache.listedAt(c.end);
            ASSERT_NE(nullptr, fromEnd);
            ASSERT_EQ(1u, fromEnd->size());
            EXPECT_FALSE((*fromEnd)[0].forward);
            EXPECT_EQ(c.start, (*fromEnd)[0].far());
            // Compares addresses: listingOf must lead to the very listing in the tile's list, not
            // to an equal one elsewhere.
            EXPECT_EQ(&(*fromEnd)[0], &cache.listingOf((*fromEnd)[0].entry, false));
        }
    }
}

// Making an entry the newest through the listing it was found by leaves the cache as the plain
// touch does: the order of the entries, their ages and every tile's listings.
TEST(PathFinderCache, TouchingThroughAListingMatchesThePlainTouch)
{
    // Entries by their ends: three share (5, 5) at one end or the other, one starts and ends
    // there, one lies elsewhere.
    const std::pair<Coordinate, Coordinate> ends[] = {
        {Coordinate(5, 5), Coordinate(9, 1)}, {Coordinate(2, 8), Coordinate(5, 5)},
        {Coordinate(5, 5), Coordinate(5, 5)}, {Coordinate(7, 7), Coordinate(3, 3)},
        {Coordinate(5, 5), Coordinate(2, 8)},
    };
    // Every tile on which some entry starts or ends, so that no list escapes the comparison.
    const Coordinate tiles[] = {Coordinate(5, 5), Coordinate(9, 1), Coordinate(2, 8), Coordinate(7, 7),
                                Coordinate(3, 3)};
    auto fill = [&ends](PathCache& cache) {
        for (auto const& e : ends) {
            PathCacheEntry entry;
            entry.start = e.first;
            entry.end = e.second;
            entry.path.addNode(e.first);
            entry.path.addNode(e.second);
            cache.push_back(entry);
        }
    };
    // Writes the whole visible state as text. The age names the entry within a tile's list, so a
    // listing in the wrong place or one pointing at another entry changes the string.
    auto state = [&tiles](PathCache& cache) {
        std::ostringstream out;
        for (PathCache::Kept const& e : cache) {
            out << e.start.x << e.start.y << ">" << e.end.x << e.end.y << "@" << e.age << " ";
        }
        for (Coordinate const& tile : tiles) {
            out << "|";
            if (PathCache::Listings* listings = cache.listedAt(tile)) {
                for (PathCache::Listing const& l : *listings) {
                    out << l.entry->age << (l.forward ? "f" : "b") << l.far().x << l.far().y << " ";
                }
            }
        }
        return out.str();
    };
    // Each case touches twice: the listing at a place of a tile's list, then again.
    struct Case {
        Coordinate tile;
        size_t at;
        size_t thenAt;
    };
    // The list of (5, 5) holds four entries, and each place is touched first once. With 1 then 3
    // the second touch hits the entry just moved to the end, so it touches what is already newest;
    // the single listing of (9, 1) does the same.
    const Case cases[] = {
        {Coordinate(5, 5), 0, 0}, {Coordinate(5, 5), 1, 3}, {Coordinate(5, 5), 2, 2},
        {Coordinate(5, 5), 3, 0}, {Coordinate(2, 8), 0, 1}, {Coordinate(9, 1), 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile.x << "," << c.tile.y << " at " << c.at << ", "
                                        << c.thenAt);
        PathCache plain;
        PathCache listed;
        fill(plain);
        fill(listed);
        ASSERT_EQ(state(plain), state(listed));
        for (size_t at : {c.at, c.thenAt}) {
            // Looked up again for each touch, since the touch before it has rearranged the tile's
            // list.
            PathCache::Listings* fromPlain = plain.listedAt(c.tile);
            PathCache::Listings* fromListed = listed.listedAt(c.tile);
            ASSERT_NE(nullptr, fromPlain);
            ASSERT_LT(at, fromListed->size());
            plain.touch((*fromPlain)[at].entry);
            listed.touchListed(*fromListed, at);
            EXPECT_EQ(state(plain), state(listed));
        }
    }
}

// Targets nearer than the minimum distance are dropped as candidates, yet their tiles can still be
// walked over on the way to one that is far enough.
TEST_F(PathFinderTest, MinimumDistanceDropsNearTargets)
{
    RowCallback cb;
    cb.targets = {{17, 20}, {19, 20}};  // estimates 7 and 9 from (10, 20)
    cb.minDistance = 8;
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 10, 20, cb, &path));
    EXPECT_EQ(map.getTile(19, 20), cb.result);
    // The tiles from x = 10 to x = 19, the dropped target at 17 among them.
    EXPECT_EQ(10, path.getLength());

    // Only the target at distance 7 is left and the minimum is 8, so the search has nowhere to go
    // and must not be charged.
    cb.targets = {{17, 20}};
    cb.result = nullptr;
    const int before = map.getSearchBudget().searchesThisSecond();
    EXPECT_EQ(PathFinderResult_NotFound, pathfinding::findPath(&map, 10, 20, cb, &path));
    EXPECT_EQ(nullptr, cb.result);
    EXPECT_EQ(before, map.getSearchBudget().searchesThisSecond()) << "no candidate, no search";
}

// A search that runs out of iterations answers with the way it got. Up to 10 tiles it is kept
// whole; beyond that a quarter, rounded down, is taken off the end: 11 tiles lose 2, 12 lose 3, 16
// lose 4 and 40 lose 10.
TEST_F(PathFinderTest, PartialPathsLoseTheirLastQuarter)
{
    struct Case {
        int iterations;
        int length;
    };
    // Every expansion closes the next tile of the row.
    const Case cases[] = {{5, 5}, {10, 10}, {11, 9}, {12, 9}, {16, 12}, {40, 30}};
    // A map of a single row, long enough that even 40 iterations end well short of the target at
    // 63.
    TileMap row(64, 1);
    for (Case const& c : cases) {
        RowCallback cb;
        cb.targets = {{63, 0}};
        cb.maxIterations = c.iterations;
        Path path;
        ASSERT_EQ(PathFinderResult_Partial, pathfinding::findPath(&row, 0, 0, cb, &path)) << c.iterations;
        EXPECT_EQ(c.length, path.getLength()) << c.iterations;
        EXPECT_EQ(Coordinate(0, 0), path.first().getCoordinate());
        // The result names the target that was aimed at, although the path stops before it.
        EXPECT_EQ(row.getTile(63, 0), cb.result);
        EXPECT_TRUE(row.getPathCache().empty()) << "partial paths are not remembered";
    }
    // No progress at all: nothing found.
    RowCallback stuck;
    stuck.targets = {{39, 0}};
    stuck.blocked = true;
    Path path;
    EXPECT_EQ(PathFinderResult_NotFound, pathfinding::findPath(&map, 0, 0, stuck, &path));
    EXPECT_EQ(nullptr, stuck.result);
}

TEST_F(PathFinderTest, SearchAroundAnObstacle)
{
    maptest::TestBuildingClass& wall = makeClass("finder_wall", 1, 5, 0, false, true);
    ASSERT_NE(nullptr, place(&wall, 22, 18));  // x = 22, y = 18..22
    FindPathTo cb(24, 20, kWalkingFlags);
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, cb, &path));
    for (Coordinate const& c : tilesOf(path)) {
        EXPECT_FALSE(c.x == 22 && c.y >= 18 && c.y <= 22) << "walks around the wall";
    }
    EXPECT_TRUE(path.isWalkable(&map, kWalkingFlags));
    // Several starts: the nearer one wins.
    map.getSearchBudget().reset();
    std::vector<Coordinate> starts = {{20, 10}, {26, 20}};
    FindPathTo cb2(24, 20, kWalkingFlags | PathFinder_NoCacheLookup);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, starts, cb2, &path));
    EXPECT_EQ(Coordinate(26, 20), path.first().getCoordinate());
    // From (26, 20) to (24, 20) on the free side of the wall: two steps, three tiles. The other
    // start is at least 14 steps away.
    EXPECT_EQ(3, path.getLength());
}

// Arrives next to the target; the estimates stay the rectangle's own.
class NextToTarget : public FindPathTo {
public:
    NextToTarget(int x_, int y_) : FindPathTo(x_, y_, kWalkingFlags | PathFinder_NoCacheLookup) {}
    bool hasReached(Candidate const& candidate, Coordinate const& c) override
    {
        // At most 1 from the target's rectangle, so the tile beside it already counts as an
        // arrival.
        return candidate.estimateCostsFrom(c.x, c.y) <= 1.0f;
    }
    // Tells the finder to ask hasReached above rather than rely on the usual arrival rule.
    bool hasCustomArrivals() const override { return true; }
};

// Guided by a doubled estimate; arrivals stay the rectangle's own.
class DoubledEstimate : public FindPathTo {
public:
    DoubledEstimate(int x_, int y_) : FindPathTo(x_, y_, kWalkingFlags | PathFinder_NoCacheLookup) {}
    float estimateCostsTo(Candidate const& candidate, Coordinate const& c) override
    {
        return 2.0f * candidate.estimateCostsFrom(c.x, c.y);
    }
    bool hasCustomEstimates() const override { return true; }
};

// A callback may replace the arrival test without touching the estimates, and the other way round.
// Each half overrides one and checks that the other still behaves as usual.
TEST_F(PathFinderTest, EstimatesAndArrivalsAreOverriddenApart)
{
    Path path;
    NextToTarget next(24, 20);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, next, &path));
    EXPECT_EQ(Coordinate(20, 20), path.first().getCoordinate());
    EXPECT_EQ(Coordinate(23, 20), path.last().getCoordinate()) << "stops on the first tile next to the target";

    map.getSearchBudget().reset();
    DoubledEstimate doubled(24, 20);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, doubled, &path));
    EXPECT_EQ(Coordinate(24, 20), path.last().getCoordinate()) << "only the target's own tile is reached";
    EXPECT_EQ(5, path.getLength());
}

// Follows one stored path through its life: it answers the same query, then the reversed one, and
// is dropped once a building stands on it. The searches counted this second tell an answer from
// the cache from a real search.
TEST_F(PathFinderTest, CacheAnswersBothWaysAndDropsBlockedPaths)
{
    Path first;
    FindPathTo there(25, 22, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, there, &first));
    map.updateFrame(0.0f);  // a new frame: the budget has room again
    EXPECT_FALSE(map.getSearchBudget().isSpent());

    Path again;
    FindPathTo there2(25, 22, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, there2, &again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(map.getTile(25, 22), there2.result);
    EXPECT_EQ(1, map.getSearchBudget().searchesThisSecond()) << "answered from the cache";

    Path back;
    FindPathTo home(20, 20, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 25, 22, home, &back));
    EXPECT_EQ(Path::copyReversed(first), back);
    EXPECT_EQ(1, map.getSearchBudget().searchesThisSecond()) << "the reversed path answers too";

    // Without the lookup the finder searches.
    FindPathTo fresh(25, 22, kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, fresh, &again));
    EXPECT_EQ(2, map.getSearchBudget().searchesThisSecond());
    map.updateFrame(0.0f);

    // A building on the remembered path: the entry goes and a new path is searched.
    const Coordinate middle = *std::next(tilesOf(first).begin(), 2);
    maptest::TestBuildingClass& hut = makeClass("finder_hut", 1, 1, 0, false, true);
    ASSERT_NE(nullptr, place(&hut, middle.x, middle.y));
    // Placing the building does not clear the entry; it is found to be blocked and dropped only by
    // the lookup that follows.
    ASSERT_EQ(1u, map.getPathCache().size());
    FindPathTo blocked(25, 22, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, blocked, &again));
    EXPECT_EQ(3, map.getSearchBudget().searchesThisSecond());
    EXPECT_NE(first, again);
    for (Coordinate const& c : tilesOf(again)) {
        EXPECT_NE(middle, c);
    }
    ASSERT_EQ(1u, map.getPathCache().size()) << "only the new path is left";
    EXPECT_EQ(again, map.getPathCache().front().path);
}

// A way to alter a path, with a name for the failure message. Each one must really change the path
// it gets, as the test also checks that it differs afterwards.
struct CopyChange {
    const char* name;
    std::function<void(Path&)> change;
};

// Changing a search's answer, a cache hit or a copy of either changes that path alone: the
// stored route stays as it was.
TEST_F(PathFinderTest, ChangingAnAnswerLeavesTheCachedRoute)
{
    const CopyChange changes[] = {
        {"add a node", [](Path& p) { p.addNode(Coordinate(26, 22)); }},
        {"add a node in front", [](Path& p) { p.addNodeFront(Coordinate(19, 20)); }},
        {"drop the last node", [](Path& p) { p.removeLast(1); }},
        {"clear", [](Path& p) { p.clear(); }},
        {"move a node", [](Path& p) { p.getNodes()[1].x += 0.25f; }},
        {"shift the runs",
         [](Path& p) {
             zkutil::Rand rand(5u);
             p.randomize(rand);
         }},
        {"reverse in place", [](Path& p) { std::reverse(p.getNodes().begin(), p.getNodes().end()); }},
    };
    for (CopyChange const& c : changes) {
        SCOPED_TRACE(c.name);
        // Starts each change from an empty cache, so the front entry is the one stored by this
        // round's search.
        map.getPathCache().clear();
        Path found;
        FindPathTo there(25, 22, kWalkingFlags);
        ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, there, &found));
        map.updateFrame(0.0f);
        ASSERT_EQ(1u, map.getPathCache().size());
        // The yardstick for all later checks, taken before anything is changed.
        const Path::Nodes stored = map.getPathCache().front().path.getNodes();
        ASSERT_EQ(stored, found.getNodes());
        c.change(found);
        EXPECT_NE(stored, found.getNodes());
        EXPECT_EQ(stored, map.getPathCache().front().path.getNodes()) << "the searched answer";

        Path hit;
        FindPathTo again(25, 22, kWalkingFlags);
        ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, again, &hit));
        EXPECT_EQ(stored, hit.getNodes());
        // Copied before the hit is changed, to show that a change does not reach a copy made
        // earlier either.
        const Path kept = hit;
        c.change(hit);
        EXPECT_NE(stored, hit.getNodes());
        EXPECT_EQ(stored, kept.getNodes()) << "a copy of the hit";
        EXPECT_EQ(stored, map.getPathCache().front().path.getNodes()) << "the cache hit";
    }
}

// From one tile: a blocked older path that leads elsewhere goes on the way, and the newer
// one behind it still answers.
TEST_F(PathFinderTest, CacheDropsABlockedPathOnTheWayToTheOneThatAnswers)
{
    Path toEast;
    FindPathTo east(25, 20, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, east, &toEast));
    map.updateFrame(0.0f);  // a new frame: the budget has room again
    Path toSouth;
    FindPathTo south(20, 25, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, south, &toSouth));
    map.updateFrame(0.0f);
    ASSERT_EQ(2u, map.getPathCache().size());

    const Coordinate middle = *std::next(tilesOf(toEast).begin(), 2);
    maptest::TestBuildingClass& hut = makeClass("finder_hut", 1, 1, 0, false, true);
    ASSERT_NE(nullptr, place(&hut, middle.x, middle.y));
    // Counted over all time and not per second, so frame updates in between cannot disturb the
    // comparison.
    const long searched = map.getSearchBudget().totalSearches();
    Path again;
    FindPathTo southAgain(20, 25, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, southAgain, &again));
    EXPECT_EQ(searched, map.getSearchBudget().totalSearches()) << "answered from the cache";
    EXPECT_EQ(toSouth, again);
    ASSERT_EQ(1u, map.getPathCache().size()) << "the blocked path went";
    EXPECT_EQ(toSouth, map.getPathCache().front().path);
}

TEST_F(PathFinderTest, CacheKeepsTheHundredNewest)
{
    // More than a hundred searches run in one frame here, which the limits per frame and per
    // second would refuse.
    map.getSearchBudget().setLimited(false);
    for (int i = 0; i < 105; ++i) {
        FindPathTo cb(14 + i % 10, 14 + i / 10, kWalkingFlags | PathFinder_NoCacheLookup);
        Path path;
        ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 12, 20, cb, &path)) << i;
    }
    ASSERT_EQ(100u, map.getPathCache().size());
    // Targets run ten to a row from (14, 14). Of 105 entries the first five went, so the oldest is
    // number 5, at (19, 14), and the newest number 104, at (18, 24).
    EXPECT_EQ(Coordinate(19, 14), map.getPathCache().front().end);
    EXPECT_EQ(Coordinate(18, 24), map.getPathCache().back().end);
    // A hit moves its entry to the newest end.
    FindPathTo hit(19, 14, kWalkingFlags);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 12, 20, hit, nullptr));
    EXPECT_EQ(Coordinate(19, 14), map.getPathCache().back().end);
    // Still the 105 from the loop, so the hit was not charged as a search.
    EXPECT_EQ(105, map.getSearchBudget().searchesThisSecond());

    // A town of 150 objects keeps a path for each.
    for (int i = 0; i < 150; ++i) {
        maptest::Probe* probe = new maptest::Probe(UpdateInterval_None);
        probe->setPosition(Coordinate(1, 1));
        map.add(probe);
    }
    for (int i = 0; i < 60; ++i) {
        // Starts one tile further right than before, so these are new routes and not repeats of
        // stored ones.
        FindPathTo cb(14 + i % 10, 14 + i / 10, kWalkingFlags | PathFinder_NoCacheLookup);
        ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 13, 20, cb, nullptr)) << i;
    }
    EXPECT_EQ(150u, map.getPathCache().size());
    // 100 kept and 60 new make 160, and 150 may stay. Number 5 was moved to the newest end by the
    // hit, so numbers 6 to 15 go and number 16, at (20, 15), is now the oldest.
    EXPECT_EQ(Coordinate(20, 15), map.getPathCache().front().end) << "only the ten oldest went";
}

// The two limits work side by side: the frame's is lifted by each new frame, the second's only by
// a new second, and a search needs room in both.
TEST_F(PathFinderTest, BudgetOnePerFrameTenPerSecond)
{
    SearchBudget& budget = map.getSearchBudget();
    int searches = 0;
    for (int frame = 0; frame < 12; ++frame) {
        if (!budget.isSpent()) {
            FindPathTo cb(22, 22, kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore);
            pathfinding::findPath(&map, 20, 20, cb, nullptr);
            ++searches;
            EXPECT_TRUE(budget.isSpent()) << "one per frame";
        }
        // Twelve frames of 0.016 come to about a fifth of a second, so the second's count is not
        // cleared within the loop. The last two frames find the budget spent from their start.
        map.updateFrame(0.016f);
    }
    EXPECT_EQ(10, searches) << "ten per second";
    EXPECT_TRUE(budget.isSpent());
    // Forced searches ignore the budget.
    FindPathTo forced(22, 22, kForcedWalkingFlags | PathFinder_NoCacheLookup);
    EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 20, forced, nullptr));
    // Clears the second's count but not the frame's, so the budget stays spent until the next
    // frame begins.
    map.updateSecond(1.0f);
    EXPECT_TRUE(budget.isSpent()) << "the forced search counts for this frame";
    map.updateFrame(0.016f);
    EXPECT_FALSE(budget.isSpent());

    // Lifting the limit only hides the count: once limits apply again, the search counted here
    // still fills the frame.
    budget.countSearch();
    budget.setLimited(false);
    EXPECT_FALSE(budget.isSpent());
    budget.setLimited(true);
    EXPECT_TRUE(budget.isSpent());
    budget.startFrame();
    EXPECT_FALSE(budget.isSpent());

    // Each map keeps its own budget.
    TileMap other(8, 8);
    EXPECT_FALSE(other.getSearchBudget().isSpent());
    EXPECT_EQ(0, other.getSearchBudget().searchesThisSecond());
}

TEST_F(PathFinderTest, PenaltiesSteerTheSearch)
{
    // A street that ends: stepping off it sideways pays 5, so the walk follows it.
    for (int x = 16; x <= 24; ++x) {
        // The street is written straight into the tiles, so the connections between them have to
        // be updated before the search reads them.
        map.getMutableTile(x, 20)->street = &types.stone;
    }
    map.updateStreetConnections(false);
    FindPathTo cb(24, 20, kWalkingFlags);
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, cb, &path));
    // The tiles from x = 16 to x = 24, both ends included, which is the straight walk along the
    // street.
    EXPECT_EQ(9, path.getLength());
    for (Coordinate const& c : tilesOf(path)) {
        EXPECT_EQ(20, c.y);
    }
}

}  // namespace
