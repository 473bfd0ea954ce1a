// The map's remembered walking steps against canWalk after every kind of map change, and
// the finder against a plain A* (open list scanned for the least f) that asks canWalk itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../streets/street_test_support.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "pathfinder_reference.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

// Flag sets under which every remembered step is compared. snapshot() appends their steps in this
// order, so two snapshots of a map of the same size can be compared position by position.
const PathFinderFlags kFlagCombinations[] = {0, PathFinder_Diagonal, PathFinder_UseStreets, kWalkingFlags};

// What the step cache must hold for one step, straight from canWalk.
float ruleStep(TileMap const& map, int x, int y, int d, PathFinderFlags flags)
{
    // d runs over the 8 directions. A neighbour off the map is answered before getTile is asked
    // for it, because the code below reads that tile's building.
    const int nx = x + kDirectionDx[d];
    const int ny = y + kDirectionDy[d];
    if (!map.isWithinMap(nx, ny)) {
        return TileMap::kStepRefused;
    }
    // A step with a building at either end is never remembered as a cost. It is refused for good
    // when neither building's passage follows its stock and canWalk refuses it even into a target.
    // Otherwise it is marked as not cached, since the answer of a stock-dependent building can
    // change while the building stays where it is.
    Building const* from = map.getTile(x, y)->building;
    Building const* to = map.getTile(nx, ny)->building;
    if (from || to) {
        // Refused even into a target, by buildings whose passage does not follow their stock.
        const bool fixed = !(from && from->isPassageByStock()) && !(to && to->isPassageByStock());
        return fixed && !map.canWalk(x, y, nx, ny, true, flags, nullptr) ? TileMap::kStepRefused
                                                                         : TileMap::kStepNotCached;
    }
    // Without buildings there are three outcomes: a plain cost, a step allowed only when the tile
    // entered is the target (canWalk's fifth argument), or a refusal. The order matters, because a
    // step that is allowed anyway must give its cost and not the target mark.
    float cost = 0.0f;
    if (map.canWalk(x, y, nx, ny, false, flags, &cost)) {
        return cost;
    }
    return map.canWalk(x, y, nx, ny, true, flags, nullptr) ? TileMap::kStepOnlyIntoTarget : TileMap::kStepRefused;
}

// Compares what the map remembers about walking with what canWalk answers now. snapshot() reads
// everything and so makes the map fill its records; expectStepsFollowTheRule() then compares each
// record with ruleStep(). Reading before a change and comparing after it is what exposes a record
// the change should have dropped.
class WalkingStepsTest : public StreetMapTest {
protected:
    // One flat list: a building flag per tile, then 8 steps per tile for each of the four flag
    // sets. A 40 x 40 map gives 1600 + 4 * 1600 * 8 = 52800 values.
    std::vector<float> snapshot()
    {
        std::vector<float> out;
        // The walk summaries are read as well, so that a change must refill them.
        for (int i = 0; i < map.getWidth() * map.getHeight(); ++i) {
            out.push_back(map.hasBuildingAt(i % map.getWidth(), i / map.getWidth()) ? 1.0f : 0.0f);
        }
        for (PathFinderFlags flags : kFlagCombinations) {
            for (int i = 0; i < map.getWidth() * map.getHeight(); ++i) {
                float const* steps = map.getWalkingSteps(static_cast<size_t>(i), flags);
                out.insert(out.end(), steps, steps + 8);
            }
        }
        return out;
    }
    // Every remembered step equals the rule; answers how many.
    int expectStepsFollowTheRule(std::string const& what)
    {
        // The first difference ends the check with the count so far, so one stale record gives one
        // failure instead of thousands.
        int checked = 0;
        for (int y = 0; y < map.getHeight(); ++y) {
            for (int x = 0; x < map.getWidth(); ++x) {
                if (map.hasBuildingAt(x, y) != (map.getTile(x, y)->building != nullptr)) {
                    ADD_FAILURE() << what << ": the walk summary of " << x << "," << y << " misses a building change";
                    return checked;
                }
            }
        }
        for (PathFinderFlags flags : kFlagCombinations) {
            for (int y = 0; y < map.getHeight(); ++y) {
                for (int x = 0; x < map.getWidth(); ++x) {
                    const size_t tile = static_cast<size_t>(x + y * map.getWidth());
                    float const* steps = map.getWalkingSteps(tile, flags);
                    float const* costOfCode = nullptr;
                    // The same step is read in two forms: steps[d] holds the value itself, while
                    // the record holds a small code per direction that costOfCode turns into a
                    // value. Both forms have to agree with the rule.
                    TileMap::WalkingSteps const& record = map.getWalkingStepsOf(tile, flags, &costOfCode);
                    Tile const* here = map.getTile(x, y);
                    // A set bit marks a direction in which the street does not connect.
                    // Connections 0x11 give 0xee here. A tile without a street, or flags without
                    // street use, give 0, so no step of that tile is surcharged.
                    const unsigned offStreet =
                        (flags & PathFinder_UseStreets) && here->street ? (~here->streetConnections & 0xffu) : 0u;
                    EXPECT_EQ(offStreet, record.offStreet) << what << ": street bits of " << x << "," << y;
                    for (int d = 0; d < 8; ++d, ++checked) {
                        const float expected = ruleStep(map, x, y, d, flags);
                        const float coded = costOfCode[record.codes[d]];
                        // An allowed step is coded with the street surcharge where the street
                        // does not connect towards it.
                        const float charged = expected > 0.0f && ((offStreet >> d) & 1u)
                                                  ? expected + TileMap::kOffStreetSurcharge
                                                  : expected;
                        // A cost may be coded as "ask canWalk", never as another cost or code.
                        const bool codeAgrees =
                            coded == charged || (coded == TileMap::kStepNotCached && expected >= 0.0f);
                        // The direct value must equal the rule exactly, with no tolerance, since
                        // both come from the same calculation. A code of 3 or more must also stand
                        // for a value above 0.
                        if (steps[d] != expected || !codeAgrees || (record.codes[d] >= 3 && !(coded > 0.0f))) {
                            ADD_FAILURE()
                                << what << ": step " << d << " from " << x << "," << y << " flags " << flags << " is "
                                << steps[d] << " (coded " << coded << "), canWalk says " << expected;
                            return checked;
                        }
                    }
                }
            }
        }
        return checked;
    }
};

// One row of the change table. prepare runs before the steps are first read, change runs between
// the two comparisons, and restore runs after the last one. prepare and restore may be null;
// change is called without a check, so every row has to give one.
struct MapChange {
    const char* name;
    std::function<void(WalkingStepsTest&, TileMap&)> prepare;
    std::function<void(WalkingStepsTest&, TileMap&)> change;
    // Whether some walking step must differ afterwards.
    bool changesSteps;
    // Undoes the change before the objects are cleared. The default lets rows leave it out, and
    // only the lock row sets it.
    std::function<void(TileMap&)> restore = nullptr;
};

// GoogleTest finds this overload by argument lookup and prints a failing row by its name instead
// of dumping the bytes of the struct.
void PrintTo(MapChange const& c, std::ostream* out)
{
    *out << c.name;
}

// The using declarations make the protected fixture members public, because the table's lambdas
// and the helpers below are not members. They receive a WalkingStepsTest& and cast it down, which
// holds only while the object passed is a WalkingStepsChangeTest, as it is in the test below.
class WalkingStepsChangeTest : public WalkingStepsTest, public ::testing::WithParamInterface<MapChange> {
public:
    using WalkingStepsTest::makeClass;
    using WalkingStepsTest::place;
    using WalkingStepsTest::types;
};

// Prepare, read, compare, change, compare again. Because all steps were read before the change, a
// kind of change that fails to drop the affected records leaves old values behind, and the second
// comparison meets them.
TEST_P(WalkingStepsChangeTest, RememberedStepsFollowEveryChange)
{
    MapChange const& c = GetParam();
    // A water tile and a raised tile make the starting map uneven, so the steps compared are not
    // all the same plain cost.
    water(24, 18);
    map.setTileHeight(16, 22, 0.5f);
    if (c.prepare) {
        c.prepare(*this, map);
    }
    // This has to come before the change. If nothing had been read yet, nothing would be
    // remembered, and a change that drops no records would pass unnoticed.
    const std::vector<float> before = snapshot();
    expectStepsFollowTheRule(std::string(c.name) + ", before");
    c.change(*this, map);
    // The count must be above 0, so a comparison that ran over no steps at all cannot pass.
    EXPECT_GT(expectStepsFollowTheRule(std::string(c.name) + ", after"), 0);
    if (c.changesSteps) {
        EXPECT_NE(before, snapshot()) << c.name << " changes no step: the case proves nothing";
    }
    // Comes before clearObjects(), so the objects are cleared on a map whose locks are back to
    // their reset state.
    if (c.restore) {
        c.restore(map);
    }
    clearObjects();
}

// Goes through the fixture's place(), so the placement checks apply; a refused hut is recorded as
// a failure here. The rows ignore the returned pointer and find the building again through its
// tile.
TestBuilding* placeHut(WalkingStepsTest& t, int x, int y, int w = 1, int h = 1)
{
    maptest::TestBuildingClass& hut = static_cast<WalkingStepsChangeTest&>(t).makeClass("steps_hut", w, h, 0);
    TestBuilding* b = static_cast<WalkingStepsChangeTest&>(t).place(&hut, x, y);
    EXPECT_NE(nullptr, b);
    return b;
}

// The same without the placement checks: a footprint on the map's border.
TestBuilding* placeHutAnywhere(WalkingStepsTest& t, TileMap& m, int x, int y, int w, int h)
{
    // A successful addWithoutCheck leaves the building with the map. If it is refused, the
    // building still belongs to this function, which deletes it. At (38, 38) a 2 x 2 hut covers 38
    // and 39 on both axes.
    maptest::TestBuildingClass& hut = static_cast<WalkingStepsChangeTest&>(t).makeClass("steps_edge_hut", w, h, 0);
    TestBuilding* b = new TestBuilding(&hut);
    if (!m.addWithoutCheck(x, y, b)) {
        ADD_FAILURE() << "not placed at " << x << "," << y;
        delete b;
        return nullptr;
    }
    return b;
}

// Any tile of the footprint will do, not just the origin: the 3 x 2 hut placed at (18, 19) covers
// x 18 to 20 and y 19 to 20, so it is found at (20, 20). Once removed, the object is the caller's
// to delete. A failed ASSERT leaves only this function, and the test goes on to its comparison.
void removeBuildingAt(TileMap& m, int x, int y)
{
    MapObject* b = m.getTile(x, y)->building;
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(m.remove(b));
    delete b;
}

// Each row becomes a test case of its own. Names must stay unique once their spaces are turned
// into underscores, because they become the test names. Set changesSteps only where some building
// flag or step value really differs afterwards, since the test then demands two different
// snapshots.
const MapChange kChanges[] = {
    {"street built", nullptr,
     [](WalkingStepsTest& t, TileMap& m) {
         m.buildStreet(Path(Coordinate(20, 18), Coordinate(27, 18)),
                       &static_cast<WalkingStepsChangeTest&>(t).types.stone);
     },
     true},
    {"street removed",
     [](WalkingStepsTest& t, TileMap& m) {
         m.buildStreet(Path(Coordinate(20, 18), Coordinate(27, 18)),
                       &static_cast<WalkingStepsChangeTest&>(t).types.dirt);
     },
     [](WalkingStepsTest&, TileMap& m) { m.removeStreet(23, 18); }, true},
    {"building placed", nullptr, [](WalkingStepsTest& t, TileMap&) { placeHut(t, 20, 20); }, true},
    {"building removed", [](WalkingStepsTest& t, TileMap&) { placeHut(t, 20, 20); },
     [](WalkingStepsTest&, TileMap& m) {
         MapObject* hut = m.getTile(20, 20)->building;
         ASSERT_TRUE(m.remove(hut));
         delete hut;
     },
     true},
    {"large building placed", nullptr, [](WalkingStepsTest& t, TileMap&) { placeHut(t, 18, 19, 3, 2); }, true},
    {"large building removed", [](WalkingStepsTest& t, TileMap&) { placeHut(t, 18, 19, 3, 2); },
     [](WalkingStepsTest&, TileMap& m) { removeBuildingAt(m, 20, 20); }, true},
    {"building placed on the map corner", nullptr,
     [](WalkingStepsTest& t, TileMap& m) { placeHutAnywhere(t, m, 38, 38, 2, 2); }, true},
    {"building removed from the map corner",
     [](WalkingStepsTest& t, TileMap& m) { placeHutAnywhere(t, m, 0, 0, 2, 2); },
     [](WalkingStepsTest&, TileMap& m) { removeBuildingAt(m, 1, 1); }, true},
    {"building placed over a street",
     [](WalkingStepsTest& t, TileMap& m) {
         m.buildStreet(Path(Coordinate(17, 21), Coordinate(23, 21)),
                       &static_cast<WalkingStepsChangeTest&>(t).types.stone);
     },
     [](WalkingStepsTest& t, TileMap& m) { placeHutAnywhere(t, m, 19, 20, 2, 2); }, true},
    {"tile ground changed", nullptr,
     [](WalkingStepsTest& t, TileMap& m) {
         m.setTileGround(19, 19, &static_cast<WalkingStepsChangeTest&>(t).types.water, 0);
     },
     true},
    {"tile height changed", nullptr, [](WalkingStepsTest&, TileMap& m) { m.setTileHeight(21, 21, 0.5f); }, true},
    {"node height set on the grid", nullptr,
     [](WalkingStepsTest&, TileMap& m) { m.getGrid()->setHeight(18, 20, 1.0f); }, true},
    {"node written through its pointer", nullptr,
     [](WalkingStepsTest& t, TileMap& m) {
         // The ground is assigned after getMutableNode has returned, so the map sees no call at
         // the moment of the write. It has to count handing out the pointer as a change.
         m.getGrid()->getMutableNode(22, 22)->ground = &static_cast<WalkingStepsChangeTest&>(t).types.earth;
     },
     true},
    {"street written into a tile", nullptr,
     [](WalkingStepsTest& t, TileMap& m) {
         // The street pointers are set directly on two neighbouring tiles instead of through
         // buildStreet, so the connection bits are brought up to date by a call of their own. The
         // off-street bits in the records depend on them.
         m.getMutableTile(24, 18)->street = &static_cast<WalkingStepsChangeTest&>(t).types.stone;
         m.getMutableTile(23, 18)->street = &static_cast<WalkingStepsChangeTest&>(t).types.stone;
         m.updateStreetConnections(false);
     },
     true},
    // Locks count in street building only, which is never remembered.
    {"lock changed", nullptr,
     [](WalkingStepsTest&, TileMap& m) {
         // With changesSteps false the row asks only that the steps still follow the rule after
         // the mutable tile was handed out; it does not ask for a difference.
         m.getMutableTile(20, 21)->lock.allow_streets = false;
         m.getMutableTile(20, 21)->lock.allow_buildings = false;
     },
     false, [](TileMap& m) { m.getMutableTile(20, 21)->lock.reset(); }},
    {"map initialised again", nullptr,
     [](WalkingStepsTest& t, TileMap& m) {
         // The new map is smaller, so a snapshot would differ from the earlier one by its length
         // alone and show nothing. The comparison with the rule uses the current width and height
         // and covers the 900 new tiles.
         m.init(30, 30);
         m.setTileGrounds(0, 0, 30, 30, &static_cast<WalkingStepsChangeTest&>(t).types.grass, 0);
     },
     false},
};

// Runs the test once for each row of kChanges.
INSTANTIATE_TEST_SUITE_P(Changes, WalkingStepsChangeTest, ::testing::ValuesIn(kChanges),
                         [](::testing::TestParamInfo<MapChange> const& paramInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "street built" becomes "street_built". A row name with
                             // other punctuation would be rejected.
                             std::string name = paramInfo.param.name;
                             for (char& ch : name) {
                                 ch = (ch == ' ') ? '_' : ch;
                             }
                             return name;
                         });

// A search after a change walks around what the change put in the way.
TEST_F(WalkingStepsTest, SearchSeesAChangeMadeAfterAnEarlierSearch)
{
    // Route look-up and storing are both switched off, so the second query cannot be answered with
    // the first one's path. What is left to carry over between them is the remembered steps.
    const PathFinderFlags flags = kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore;
    FindPathTo first(24, 20, flags);
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, first, &path));
    // x runs from 16 to 24 with both ends counted, which makes 9 tiles.
    EXPECT_EQ(9, path.getLength()) << "straight along the row";
    // Seven water tiles across the row, y 17 to 23 at x 20. The straight path is cut at (20, 20),
    // so the new one has to cross column 20 above or below this strip.
    for (int y = 17; y <= 23; ++y) {
        water(20, y);
    }
    FindPathTo second(24, 20, flags | PathFinder_NoLimitation);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, second, &path));
    for (PathNode const& n : path.getNodes()) {
        const Coordinate c = n.getCoordinate();
        EXPECT_FALSE(c.x == 20 && c.y >= 17 && c.y <= 23) << "crossed the new water at " << c.y;
    }
}

// The steps into buildings, which searches remember between them, follow the buildings that
// stand there now: a wall that cannot be entered, then the same tiles walkable.
TEST_F(WalkingStepsTest, SearchSeesBuildingsReplacedAfterAnEarlierSearch)
{
    // The two classes have the same size and the same edge values and differ only in
    // Building_Walkable, so a different route comes from that flag alone.
    maptest::TestBuildingClass closed("memo_closed", 1, 1, 0, false, true);
    maptest::TestBuildingClass open("memo_open", 1, 1, Building_Walkable, false, true);
    closed.setPassableEdges(255, 255, 255, 255);
    open.setPassableEdges(255, 255, 255, 255);
    // Swaps the whole wall, the 17 tiles from y 12 to 28 at x 20. The old building must be removed
    // and deleted before the new one can stand on its tile; in the first round there is none.
    auto wall = [&](BuildingClass const* c) {
        for (int y = 12; y <= 28; ++y) {
            if (MapObject* old = map.getTile(20, y)->building) {
                ASSERT_TRUE(map.remove(old));
                delete old;
            }
            ASSERT_NE(nullptr, place(c, 20, y)) << y;
        }
    };
    // The route caches are off here too, so every call searches and has to consult the steps into
    // the buildings standing at that moment.
    auto searchLength = [&]() {
        FindPathTo to(24, 20,
                      kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation);
        Path path;
        EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, to, &path));
        return path.getLength();
    };
    // The two kinds alternate on the same tiles, so stale steps show in both directions: a path
    // straight through a closed wall, or a needless detour around an open one.
    const struct {
        maptest::TestBuildingClass const* wall;
        bool straight;
    } kRounds[] = {{&closed, false}, {&open, true}, {&closed, false}, {&open, true}};
    for (auto const& round : kRounds) {
        wall(round.wall);
        const int length = searchLength();
        if (round.straight) {
            EXPECT_EQ(9, length) << "straight through the walkable buildings";
        } else {
            EXPECT_GT(length, 9) << "around the wall";
        }
    }
    clearObjects();
}

// A remembered route is taken again while buildings are placed only apart from it (each look-up
// keeps its check across those changes), and given up once a building stands on it.
TEST_F(WalkingStepsTest, RememberedRouteFollowsBuildingsPlacedApartAndOnIt)
{
    // Unlike the tests above, the flags leave route look-up and storing on, because the stored
    // route itself is what is tested here.
    maptest::TestBuildingClass hut("route_hut", 1, 1, 0, false, true);
    const PathFinderFlags flags = kWalkingFlags | PathFinder_NoLimitation;
    FindPathTo first(24, 20, flags);
    Path route;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, first, &route));
    ASSERT_EQ(9, route.getLength()) << "straight along the row";
    // The huts stay from round to round. The first four keep off row 20, though (21, 21) lies
    // right beside the route; the last stands on it. That one must come last, since the rounds
    // before it expect the first route unchanged.
    const struct {
        int x;
        int y;
        bool onRoute;
    } kRounds[] = {{20, 14, false}, {20, 22, false}, {21, 21, false}, {27, 22, false}, {20, 20, true}};
    for (auto const& round : kRounds) {
        ASSERT_NE(nullptr, place(&hut, round.x, round.y)) << round.x << "," << round.y;
        FindPathTo again(24, 20, flags);
        Path path;
        // The counter tells a remembered answer from a fresh search that merely finds the same
        // path: it stays the same when the route is reused and rises by one when the finder
        // searches.
        const long searches = map.getSearchBudget().totalSearches();
        ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 16, 20, again, &path));
        if (round.onRoute) {
            EXPECT_EQ(searches + 1, map.getSearchBudget().totalSearches()) << "searched afresh";
            for (PathNode const& n : path.getNodes()) {
                EXPECT_NE(Coordinate(round.x, round.y), n.getCoordinate()) << "walks through the hut";
            }
        } else {
            EXPECT_EQ(searches, map.getSearchBudget().totalSearches())
                << "the remembered route, hut at " << round.x << "," << round.y;
            EXPECT_EQ(route, path);
        }
    }
    clearObjects();
}

// ---- The finder against a plain search ----

struct PlainResult {
    // The defaults describe a search that got nowhere: no path and no target. plainSearch returns
    // them with only the two counts filled in when no tile nearer than a start was reached.
    PathFinderResult result = PathFinderResult_NotFound;
    std::vector<Coordinate> path;
    Tile const* target = nullptr;
    int expanded = 0;
    int created = 0;
};

// The search as the rules read: an open list scanned for the least f (the earliest on ties),
// canWalk asked for every step, the penalties added in their order.
PlainResult plainSearch(TileMap const& map, std::vector<Coordinate> const& starts, FindPathTo& cb)
{
    // parent is an index into nodes, -1 for a start, and direction is that of the step that led
    // here. Nodes are never erased, so indices stay valid and also give the order of creation,
    // which settles ties.
    struct Node {
        int x, y, parent, direction;
        float g, h, f;
        bool open;
    };
    const FindPathTo::Candidate target(map.getTile(cb.x, cb.y), cb.x, cb.y, 1, 1);
    const PathFinderFlags flags = cb.flags;
    // 0 means that the tile has not been reached. A node whose f is exactly 0 therefore does not
    // close its tile, and the next node to reach it is accepted whatever its f.
    std::vector<float> bestF(static_cast<size_t>(map.getWidth() * map.getHeight()), 0.0f);
    std::vector<Node> nodes;
    for (Coordinate const& start : starts) {
        // A start has no cost behind it, so its f is the estimate alone. A start listed twice
        // gives two nodes with the same f, and the earlier one is expanded first.
        const float h0 = cb.estimateCostsTo(target, start);
        nodes.push_back(Node{start.x, start.y, -1, Direction_None, 0.0f, h0, h0, true});
        bestF[static_cast<size_t>(start.x + start.y * map.getWidth())] = h0;
    }
    PlainResult out;
    int found = -1;
    int nearest = -1;
    // One expansion per round, so a limit of 150 allows at most 150 expanded nodes, the target
    // included.
    for (int iteration = 1; iteration <= cb.maxIterations; ++iteration) {
        int best = -1;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // The strict comparison keeps the lowest index among equal f values. With <= the
            // latest node would win, and the path and counts would differ from the finder's on
            // ties.
            if (nodes[i].open && (best < 0 || nodes[i].f < nodes[static_cast<size_t>(best)].f)) {
                best = static_cast<int>(i);
            }
        }
        if (best < 0) {
            break;
        }
        nodes[static_cast<size_t>(best)].open = false;
        ++out.expanded;
        // A copy, not a reference: the push_back further down may move the vector's storage while
        // this node is still being read.
        const Node node = nodes[static_cast<size_t>(best)];
        // Remembers the expanded node with the smallest estimate, the older one on ties. It
        // becomes the end of the partial path when the search stops without reaching the target.
        if (nearest < 0 || node.h < nodes[static_cast<size_t>(nearest)].h ||
            (node.h == nodes[static_cast<size_t>(nearest)].h && best < nearest)) {
            nearest = best;
        }
        // The target is recognised when it is expanded, not when it is first created, so a cheaper
        // node for it that turns up in between can still win.
        if (target.contains(node.x, node.y)) {
            found = best;
            break;
        }
        Building const* here = map.getTile(node.x, node.y)->building;
        // dx is the outer loop, so neighbours are created in the order (-1,-1), (-1,0), (-1,1),
        // (0,-1) and so on. This order decides ties between equal f values; swapping the loops
        // could change the path and the counts that are compared.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const int nx = node.x + dx;
                const int ny = node.y + dy;
                if ((dx == 0 && dy == 0) || (dx != 0 && dy != 0 && !(flags & PathFinder_Diagonal)) ||
                    !map.isWithinMap(nx, ny)) {
                    continue;
                }
                Tile const* next = map.getTile(nx, ny);
                float cost = 0.0f;
                // matchTile tells canWalk whether the tile entered is the target, which admits
                // tiles that may be entered only as such. cost then holds the plain step cost, and
                // the penalties are added to it.
                if (!map.canWalk(node.x, node.y, nx, ny, cb.matchTile(next, nullptr), flags, &cost)) {
                    continue;
                }
                Building const* other = next->building;
                // Leaving an impassable building costs 20 more when the next tile is free of
                // buildings and canPass refuses that edge, and 50 more when it holds another
                // impassable building. Entering one from elsewhere costs 20 more when canPass
                // refuses. In both calls of canPass the building's own tile comes first.
                if (here && !here->isPassable(flags)) {
                    if (!other && !here->canPass(node.x, node.y, nx, ny)) {
                        cost += 20.0f;
                    }
                    if (other && !other->isPassable(flags)) {
                        cost += 50.0f;
                    }
                } else if (other && !other->isPassable(flags) && !other->canPass(nx, ny, node.x, node.y)) {
                    cost += 20.0f;
                }
                const int d = directionFromOffset(dx, dy);
                Tile const* tile = map.getTile(node.x, node.y);
                // The street of the tile being left counts, not that of the tile entered. This is
                // the case the off-street bits of the step records stand for.
                if ((flags & PathFinder_UseStreets) && tile->street && !tile->hasStreetConnectionTo(Direction(d))) {
                    cost += 5.0f;
                }
                // A start carries Direction_None, so its first step counts as a turn as well: a
                // straight path of 9 tiles pays 0.01 once.
                if (d != node.direction) {
                    cost += 0.01f;
                }
                const float g = node.g + cost;
                const float h = cb.estimateCostsTo(target, Coordinate(nx, ny));
                const float f = g + h;
                // Refers into bestF, which never grows after its creation, so the push_back below
                // leaves it valid.
                float& known = bestF[static_cast<size_t>(nx + ny * map.getWidth())];
                // Only a strictly smaller f is taken. With 12.0 known, a second node at 12.0 is
                // dropped and one at 11.9 is added. The older node stays open and is expanded
                // later if its turn comes.
                if (known == 0.0f || f < known) {
                    known = f;
                    nodes.push_back(Node{nx, ny, best, d, g, h, f, true});
                }
            }
        }
    }
    out.created = static_cast<int>(nodes.size());
    const int end = found >= 0 ? found : nearest;
    // Only possible when no node was expanded at all: no starts, or an iteration limit below 1.
    if (end < 0) {
        return out;
    }
    for (Coordinate const& start : starts) {
        // When the nearest node lies on a start tile, walking would bring nothing, so the result
        // stays NotFound with an empty path. The counts are already set and are still compared.
        if (found < 0 && nodes[static_cast<size_t>(end)].x == start.x && nodes[static_cast<size_t>(end)].y == start.y) {
            return out;
        }
    }
    // Follows the parents from the end back to a start, inserting each tile at the front, so the
    // path runs from start to end.
    for (int i = end; i >= 0; i = nodes[static_cast<size_t>(i)].parent) {
        out.path.insert(out.path.begin(), Coordinate(nodes[static_cast<size_t>(i)].x, nodes[static_cast<size_t>(i)].y));
    }
    // A partial path of more than 10 tiles loses its last quarter, rounded down: 11 tiles become
    // 9, and 40 become 30. One of 10 tiles or fewer, or one that reached the target, is kept
    // whole.
    if (found < 0 && out.path.size() > 10) {
        out.path.resize(out.path.size() - out.path.size() / 4);
    }
    out.result = found >= 0 ? PathFinderResult_Found : PathFinderResult_Partial;
    out.target = target.target;
    return out;
}

// Searches from `from` with cb and expects the plain search's result, expansions, path and
// (when something was reached) target tile. Returns what the search gave.
PathFinderResult expectPlainSearch(TileMap const& map, Coordinate from, Coordinate to, FindPathTo& cb,
                                   std::vector<Coordinate>* tiles)
{
    // The expected values come from the same callback object, so both searches share target,
    // flags, estimate and limit. The argument to is used only in the failure text.
    const PlainResult expected = plainSearch(map, {from}, cb);
    Path path;
    const PathFinderResult result = pathfinding::findPath(&map, from.x, from.y, cb, &path);
    const std::string query = std::to_string(from.x) + "," + std::to_string(from.y) + " -> " + std::to_string(to.x) +
                              "," + std::to_string(to.y);
    EXPECT_EQ(expected.result, result) << query;
    // The statistics are those of the latest findPath, so they must be read before another search
    // runs. Equal counts of expanded and created nodes show that both searches took the same
    // course, not just that they ended with the same path.
    EXPECT_EQ(expected.expanded, pathfinding::lastSearchStats().expanded) << query;
    EXPECT_EQ(expected.created, pathfinding::lastSearchStats().created) << query;
    // Emptied first, so the caller may pass the same list again.
    tiles->clear();
    for (PathNode const& n : path.getNodes()) {
        tiles->push_back(n.getCoordinate());
    }
    EXPECT_EQ(expected.path, *tiles) << query;
    // A search that found nothing promises no target, so cb.result is compared only for found and
    // partial paths.
    if (result != PathFinderResult_NotFound) {
        EXPECT_EQ(expected.target, cb.result) << query;
    }
    return result;
}

// One way to run the finder. octile picks the estimate, and a maxIterations below 1000 marks a row
// in which some searches have to run out of iterations.
struct Plain {
    const char* name;
    bool octile;
    PathFinderFlags flags;
    int maxIterations;
};

void PrintTo(Plain const& p, std::ostream* out)
{
    *out << p.name;
}

class PlainSearchTest : public ::testing::TestWithParam<Plain> {
protected:
    // The list is copied because deleting objects changes the map's own list. Queued objects are
    // deleted by updateFrame, and this happens in the destructor's body, while the building
    // classes they refer to still exist.
    ~PlainSearchTest() override
    {
        const std::vector<MapObject*> objects = map.getObjects();
        for (MapObject* object : objects) {
            map.enqueueForDeletion(object);
        }
        map.updateFrame(0.0f);
    }

    // The order of these members matters. They are destroyed from last to first, so the map goes
    // before the building classes and ground types that its contents point to.
    maptest::TestTypes types;
    maptest::TestBuildingClass hut{"plain_hut", 2, 2, 0, false, true};
    maptest::TestBuildingClass yard{"plain_yard", 3, 1, Building_Walkable, false, true};
    TileMap map;
};

// Runs the finder and the plain search over 40 queries on a generated map with buildings on it,
// comparing result, path, target and both counts each time. The seeds are fixed, so a failure
// comes back on the next run.
TEST_P(PlainSearchTest, SameResultPathAndExpansions)
{
    Plain const& p = GetParam();
    pathref::generateMap(map, types, 48, 5u);
    // Buildings that block (with penalties for leaving and entering them) and one to walk through.
    for (Coordinate const& c : {Coordinate(20, 20), Coordinate(27, 17), Coordinate(15, 26), Coordinate(24, 29)}) {
        // The generated ground may not allow a building here. A refused one still belongs to the
        // test and is deleted, and the test goes on with those that stand.
        TestBuilding* b = new TestBuilding(&hut);
        if (!map.add(c.x, c.y, b)) {
            delete b;
        }
    }
    TestBuilding* walkable = new TestBuilding(&yard);
    if (!map.add(22, 24, walkable)) {
        delete walkable;
    }
    int partial = 0;
    for (auto const& q : pathref::randomQueries(map, 40, 11u)) {
        // A new callback for each query, because a search writes its result into it. Flags and
        // limit are set afterwards, as the octile constructor takes only the target.
        std::unique_ptr<FindPathTo> cb(p.octile ? new pathref::OctileFindPathTo(q.second.x, q.second.y)
                                                : new FindPathTo(q.second.x, q.second.y, 0));
        cb->flags = p.flags;
        cb->maxIterations = p.maxIterations;
        std::vector<Coordinate> tiles;
        const PathFinderResult result = expectPlainSearch(map, q.first, q.second, *cb, &tiles);
        partial += result == PathFinderResult_Partial;
    }
    if (p.maxIterations < 1000) {
        EXPECT_GT(partial, 0) << "no search ran out of iterations";
    }
}

// Without route caches every query really searches, so lastSearchStats() and the path both belong
// to the query just made.
const PathFinderFlags kPlainFlags = PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;

// The rows cover both estimates with a full and a small budget, then walking without streets and
// walking without diagonal steps.
INSTANTIATE_TEST_SUITE_P(Searches, PlainSearchTest,
                         ::testing::Values(Plain{"octile_walking", true, kWalkingFlags | kPlainFlags, 5000},
                                           Plain{"manhattan_walking", false, kWalkingFlags | kPlainFlags, 5000},
                                           Plain{"manhattan_limited", false, kWalkingFlags | kPlainFlags, 150},
                                           Plain{"octile_limited", true, kWalkingFlags | kPlainFlags, 150},
                                           Plain{"no_streets", false, PathFinder_Diagonal | kPlainFlags, 5000},
                                           Plain{"edges_only", true, PathFinder_UseStreets | kPlainFlags, 5000}),
                         [](::testing::TestParamInfo<Plain> const& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

// The steps searches remember between them follow what changed since: groves whose passage
// follows their stock emptied and grown again, and huts placed and removed near the routes and
// far from them (changes that drop the remembered steps of their area only). Every search
// matches the plain one, which asks canWalk for every step.
TEST(RememberedStepsTest, FollowStockAndBuildingsPlacedNearAndFar)
{
    maptest::TestTypes types;
    game::eco::Resource wood("memo_wood", 1, 1.0f, 1.0f, 1.0f);
    maptest::TestBuildingClass grove("memo_grove", 3, 3, 0, false, true);
    grove.setPassableEdges(255, 255, 255, 255);
    grove.addResourceSlot(ResourceSlotClass(0.0f, 10.0f, &wood, ResourceSlot_SelfGrowing));
    maptest::TestBuildingClass hut("memo_hut", 2, 2, 0, false, true);
    TileMap map;
    pathref::generateMap(map, types, 48, 5u);
    // Positions that the generated ground refuses yield no grove, so the list may be shorter than
    // four. The rounds below address groves 0 and 1 by index, and at least three must stand.
    const std::vector<TestBuilding*> groves = maptest::placeEach(map, &grove, {{14, 14}, {22, 20}, {30, 26}, {18, 30}});
    ASSERT_GE(groves.size(), 3u);
    // If the passage did not follow the stock, emptying and filling the groves would change no
    // step and the rounds would show nothing.
    ASSERT_TRUE(groves[0]->isPassageByStock());
    // Changes the amount in the stock itself, with no call to the map here. The remembered steps
    // have to follow all the same.
    auto setStock = [&](size_t which, float amount) {
        groves[which]->getResourceSlots().at(0)->getStock()->setAmount(amount);
    };
    // The one movable hut. Each placeHut call takes away the hut placed before, and (-1, -1) only
    // takes it away, so at most one stands at a time.
    TestBuilding* placed = nullptr;
    auto placeHut = [&](int x, int y) { maptest::replaceBuilding(map, &hut, &placed, x, y); };
    // The rounds build on one another: grove 1 is emptied in the second, stays empty while the hut
    // is placed and moved, and is filled again in the fifth. Reordering them changes what each one
    // covers.
    const struct Round {
        const char* name;
        std::function<void()> change;
    } kRounds[] = {
        {"groves grown",
         [&] {
             for (size_t i = 0; i < groves.size(); ++i) setStock(i, 5.0f);
         }},
        {"two groves emptied",
         [&] {
             setStock(0, 0.0f);
             setStock(1, 0.0f);
         }},
        {"a hut far off", [&] { placeHut(42, 3); }},
        {"the hut beside a grove", [&] { placeHut(25, 20); }},
        {"a grove grown again", [&] { setStock(1, 5.0f); }},
        {"the hut gone", [&] { placeHut(-1, -1); }},
        {"every grove emptied",
         [&] {
             for (size_t i = 0; i < groves.size(); ++i) setStock(i, 0.0f);
         }},
        {"a hut in the middle", [&] { placeHut(24, 24); }},
    };
    const PathFinderFlags flags =
        kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;
    // The count is taken as a starting value, since earlier searches in the same process may
    // already have raised it. Only the increase is checked at the end.
    const long keptButAreas = pathfinding::unusualStepMemo().keptButAreasCount();
    int searches = 0;
    for (Round const& round : kRounds) {
        SCOPED_TRACE(round.name);
        round.change();
        // The same seed in every round, so the queries are drawn alike while the map changes
        // around them.
        for (auto const& q : pathref::randomQueries(map, 25, 7u)) {
            FindPathTo cb(q.second.x, q.second.y, flags);
            cb.maxIterations = 3000;
            std::vector<Coordinate> tiles;
            expectPlainSearch(map, q.first, q.second, cb, &tiles);
            ++searches;
        }
        // Starts inside the groves: every step out of them is one the searches remember.
        for (TestBuilding const* g : groves) {
            // A grove is 3 x 3, so adding 1 to both coordinates gives its middle tile: the grove
            // at (14, 14) is left from (15, 15).
            FindPathTo cb(40, 40, flags);
            std::vector<Coordinate> tiles;
            expectPlainSearch(map, Coordinate(g->getTileX() + 1, g->getTileY() + 1), Coordinate(40, 40), cb, &tiles);
        }
    }
    // The paths alone would also be right if every change dropped all remembered steps. This count
    // shows that at least two of the changes dropped only those of their area.
    EXPECT_GE(pathfinding::unusualStepMemo().keptButAreasCount() - keptButAreas, 2)
        << "huts placed and removed keep the steps remembered elsewhere";
    EXPECT_GT(searches, 0);
    // The hut goes first, through the helper that holds its pointer; the groves are then deleted
    // through the map's queue.
    placeHut(-1, -1);
    const std::vector<MapObject*> objects = map.getObjects();
    for (MapObject* object : objects) {
        map.enqueueForDeletion(object);
    }
    map.updateFrame(0.0f);
}

// The changes since a walkability generation: the areas of the buildings placed and removed
// since then, none for the current one, and no answer past a change of the ground or for a
// generation of another map.
TEST(RememberedStepsTest, WalkabilityChangesSinceAGeneration)
{
    maptest::TestTypes types;
    maptest::TestBuildingClass hut("since_hut", 2, 2, 0, false, true);
    TileMap map(30, 30);
    map.setTileGrounds(0, 0, 30, 30, &types.grass, 0);
    TileMap other(30, 30);
    other.setTileGrounds(0, 0, 30, 30, &types.grass, 0);
    // Every answer below is measured from a generation noted at some moment. The current one must
    // be accepted and give no areas.
    const uint64_t start = map.getWalkabilityGeneration();
    std::vector<TileMap::Area> areas;
    EXPECT_TRUE(map.getWalkabilityChangesSince(start, &areas));
    EXPECT_TRUE(areas.empty());
    TestBuilding* a = new TestBuilding(&hut);
    ASSERT_TRUE(map.add(5, 6, a));
    const uint64_t afterA = map.getWalkabilityGeneration();
    EXPECT_NE(start, afterA);
    ASSERT_TRUE(map.remove(a));
    delete a;
    ASSERT_TRUE(map.getWalkabilityChangesSince(start, &areas));
    ASSERT_GE(areas.size(), 2u) << "placed, then removed";
    // Placing and removing are both noted with the building's full footprint, its origin and its 2
    // x 2 size.
    for (TileMap::Area const& area : areas) {
        EXPECT_EQ(5, area.x);
        EXPECT_EQ(6, area.y);
        EXPECT_EQ(2, area.width);
        EXPECT_EQ(2, area.height);
    }
    const size_t sinceStart = areas.size();
    // Emptied before each call whose areas are counted, so nothing from an earlier call is counted
    // with them.
    areas.clear();
    ASSERT_TRUE(map.getWalkabilityChangesSince(afterA, &areas));
    EXPECT_GE(areas.size(), 1u);
    EXPECT_LT(areas.size(), sinceStart) << "the removal only";
    areas.clear();
    // A generation taken from another map, or 0, must be turned down even though both are ordinary
    // numbers. A false answer means that the caller cannot tell what changed and must drop
    // everything it remembers.
    EXPECT_FALSE(map.getWalkabilityChangesSince(other.getWalkabilityGeneration(), &areas));
    EXPECT_FALSE(map.getWalkabilityChangesSince(0, &areas));
    const uint64_t beforeGround = map.getWalkabilityGeneration();
    // A ground change cannot be expressed as a building's area, so generations from before it get
    // no answer at all.
    map.setTileGround(10, 10, &types.water, 0);
    EXPECT_FALSE(map.getWalkabilityChangesSince(beforeGround, &areas)) << "ground changes are not areas";
    // Past the changes noted, the oldest generations get no answer.
    const uint64_t base = map.getWalkabilityGeneration();
    // Each round places and removes one hut, 140 changes in all. The map ends as it began, but
    // what counts is the number of changes, which outruns what the map keeps.
    for (int i = 0; i < 70; ++i) {
        TestBuilding* b = new TestBuilding(&hut);
        ASSERT_TRUE(map.add(20, 20, b));
        ASSERT_TRUE(map.remove(b));
        delete b;
    }
    EXPECT_FALSE(map.getWalkabilityChangesSince(base, &areas));
    areas.clear();
    // Generations noted after the overflow are answered again.
    const uint64_t recent = map.getWalkabilityGeneration();
    TestBuilding* c = new TestBuilding(&hut);
    ASSERT_TRUE(map.add(20, 20, c));
    EXPECT_TRUE(map.getWalkabilityChangesSince(recent, &areas));
    EXPECT_FALSE(areas.empty());
    ASSERT_TRUE(map.remove(c));
    delete c;
}

// Searches from several starts, one of them listed twice: the same as the plain search,
// also on maps of another shape with the same number of tiles in between.
TEST(PlainSearchStartsTest, SeveralAndRepeatedStarts)
{
    maptest::TestTypes types;
    TileMap wide;
    TileMap tall;
    pathref::generateMap(wide, types, 48, 21u);
    // 24 x 96 and 48 x 48 both have 2304 tiles, so search state sized by the number of tiles fits
    // both maps, yet the same index means another place: tile 50 is (2, 1) on the wide map and (2,
    // 2) on the tall one.
    tall.init(24, 96);
    tall.setTileGrounds(0, 0, 24, 96, &types.grass, 0);
    tall.setTileHeights(5, 10, 3, 3, 0.5f);
    int partial = 0;
    for (auto const& q : pathref::randomQueries(wide, 30, 17u)) {
        // A second start shifted by (5, 9), wrapping at the map's edge. If that tile is not
        // walkable, only the repeated start is left in the list.
        const Coordinate other((q.first.x + 5) % 48, (q.first.y + 9) % 48);
        std::vector<Coordinate> starts = {q.first, other, q.first};
        if (!wide.getTile(other.x, other.y)->isWalkable()) {
            starts = {q.first, q.first};
        }
        // The small budget of 60 makes some searches end early, so partial paths from several
        // starts are compared too.
        for (int maxIterations : {5000, 60}) {
            FindPathTo cb(q.second.x, q.second.y,
                          kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation);
            cb.maxIterations = maxIterations;
            const PlainResult expected = plainSearch(wide, starts, cb);
            Path path;
            const PathFinderResult result = pathfinding::findPath(&wide, starts, cb, &path);
            ASSERT_EQ(expected.result, result);
            EXPECT_EQ(expected.expanded, pathfinding::lastSearchStats().expanded);
            std::vector<Coordinate> tiles;
            for (PathNode const& n : path.getNodes()) {
                tiles.push_back(n.getCoordinate());
            }
            EXPECT_EQ(expected.path, tiles);
            partial += result == PathFinderResult_Partial;
        }
        // The shared search state follows a map of another shape.
        FindPathTo across(20, 90,
                          kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation);
        // Searching the tall map between queries on the wide one makes the shared state change its
        // shape each time, in both directions.
        const PlainResult expected = plainSearch(tall, {Coordinate(2, 3)}, across);
        Path path;
        ASSERT_EQ(expected.result, pathfinding::findPath(&tall, 2, 3, across, &path));
        EXPECT_EQ(expected.expanded, pathfinding::lastSearchStats().expanded);
        EXPECT_EQ(expected.path.size(), static_cast<size_t>(path.getLength()));
    }
    EXPECT_GT(partial, 0) << "no search ran out of iterations";
}

// A start listed twice with another start of the same estimate between them: the first
// listing expands in full like any node (no later node of its tile has a smaller f), so the
// path leaves from it.
TEST(PlainSearchStartsTest, RepeatedStartExpandsFirst)
{
    maptest::TestTypes types;
    TileMap map(40, 40);
    map.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
    // Inside the play area (a diamond around the centre).
    const std::vector<Coordinate> starts = {Coordinate(18, 14), Coordinate(20, 14), Coordinate(18, 14)};
    FindPathTo cb(19, 26, kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation);
    const PlainResult expected = plainSearch(map, starts, cb);
    ASSERT_EQ(PathFinderResult_Found, expected.result);
    // The plain search itself must leave from the repeated start; otherwise the finder's path
    // would not show how such a start is treated.
    ASSERT_EQ(Coordinate(18, 14), expected.path.front()) << "the case proves nothing";
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, starts, cb, &path));
    EXPECT_EQ(expected.expanded, pathfinding::lastSearchStats().expanded);
    std::vector<Coordinate> tiles;
    for (PathNode const& n : path.getNodes()) {
        tiles.push_back(n.getCoordinate());
    }
    EXPECT_EQ(expected.path, tiles);
}

// More different step costs than the step records can name: the rest are asked from
// canWalk, with the same results.
TEST(PlainSearchStartsTest, MoreStepCostsThanTheRecordsName)
{
    maptest::TestTypes types;
    // Declared before the map, so the ground types outlive it: the nodes hold plain pointers to
    // them.
    std::vector<std::unique_ptr<GroundType>> grounds;
    // The last argument runs from 1.0 to 1.0 + 0.137 * 23 = 4.151 in uneven steps, so that steps
    // over different mixes of ground come out at many different costs.
    for (int i = 0; i < 24; ++i) {
        grounds.emplace_back(new GroundType(static_cast<char>('A' + i), "ground" + std::to_string(i),
                                            Ground_Walkable | Ground_Buildable, 1.0f, 1.0f + 0.137f * i));
    }
    TileMap map;
    pathref::generateMap(map, types, 40, 9u);
    std::mt19937 rng(3u);
    // Runs to 40 inclusive, because ground belongs to the nodes at the tile corners: 40 tiles in a
    // row have 41 nodes.
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 40; ++x) {
            // Only grass is replaced, so the other ground that the generator laid out stays as
            // obstacles and variety.
            if (map.getConstGrid()->getNode(x, y)->ground == &types.grass) {
                map.getGrid()->getMutableNode(x, y)->ground = grounds[rng() % grounds.size()].get();
            }
        }
    }
    // Some walkable step is coded "ask canWalk" while it has a cost: the table ran full.
    bool overflowed = false;
    // Stops at the first step that has a cost of its own while its code says to ask canWalk.
    // Without such a step the searches below would never take the way around the full table.
    for (size_t tile = 0; tile < 40 * 40 && !overflowed; ++tile) {
        float const* costOfCode = nullptr;
        TileMap::WalkingSteps const& record = map.getWalkingStepsOf(tile, kWalkingFlags, &costOfCode);
        float const* steps = map.getWalkingSteps(tile, kWalkingFlags);
        for (int d = 0; d < 8; ++d) {
            overflowed = overflowed || (costOfCode[record.codes[d]] == TileMap::kStepNotCached && steps[d] >= 0.0f);
        }
    }
    EXPECT_TRUE(overflowed) << "every step cost fit: the case proves nothing";
    for (auto const& q : pathref::randomQueries(map, 30, 5u)) {
        pathref::OctileFindPathTo cb(q.second.x, q.second.y);
        cb.maxIterations = 5000;
        const PlainResult expected = plainSearch(map, {q.first}, cb);
        Path path;
        ASSERT_EQ(expected.result, pathfinding::findPath(&map, q.first.x, q.first.y, cb, &path));
        EXPECT_EQ(expected.expanded, pathfinding::lastSearchStats().expanded);
        std::vector<Coordinate> tiles;
        for (PathNode const& n : path.getNodes()) {
            tiles.push_back(n.getCoordinate());
        }
        EXPECT_EQ(expected.path, tiles);
    }
}

// Targets on water and bare earth, which a step may enter only as the target: the finder
// tells them from their coordinate, the plain search asks matchTile. Some targets lie
// inside larger patches and cannot be reached; a few searches run out of iterations.
TEST(PlainSearchStartsTest, TargetsEnteredOnlyAsTargets)
{
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, 48, 13u);
    std::vector<Coordinate> targets;
    std::vector<Coordinate> starts;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Sorts the accessible tiles: walkable ones may be starts, the rest serve as targets.
            if (map.isAccessible(x, y)) {
                (map.getTile(x, y)->isWalkable() ? starts : targets).push_back(Coordinate(x, y));
            }
        }
    }
    ASSERT_GT(targets.size(), 40u);
    std::mt19937 rng(8u);
    int found = 0;
    int notFound = 0;
    int partial = 0;
    // Takes every third target, each from a random start drawn with a fixed seed.
    for (size_t i = 0; i < targets.size(); i += 3) {
        const Coordinate from = starts[rng() % starts.size()];
        const Coordinate to = targets[i];
        // The budget of 40 is there to produce partial results; with 3000 a search can go on until
        // it arrives or has nothing left to expand.
        for (int maxIterations : {3000, 40}) {
            FindPathTo cb(to.x, to.y,
                          kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation);
            cb.maxIterations = maxIterations;
            std::vector<Coordinate> tiles;
            const PathFinderResult result = expectPlainSearch(map, from, to, cb, &tiles);
            // A found path must end on the target tile itself, not on a walkable tile beside it.
            if (result == PathFinderResult_Found && !tiles.empty()) {
                EXPECT_EQ(to, tiles.back()) << from.x << "," << from.y;
            }
            found += result == PathFinderResult_Found;
            notFound += result == PathFinderResult_NotFound;
            partial += result == PathFinderResult_Partial;
        }
    }
    // All three outcomes are counted over the whole run, so the test cannot pass on searches that
    // all ended alike.
    EXPECT_GT(found, 0);
    EXPECT_GT(notFound + partial, 0) << "every target was reached";
    EXPECT_GT(partial, 0) << "no search ran out of iterations";
}

// An estimate that drops below 0 around a tile on the way.
class DippingEstimate : public pathref::OctileFindPathTo {
public:
    DippingEstimate(int x_, int y_, Coordinate dip_) : OctileFindPathTo(x_, y_), dip(dip_) {}
    float estimateCostsTo(Candidate const& candidate, Coordinate const& c) override
    {
        const bool near = std::abs(c.x - dip.x) + std::abs(c.y - dip.y) <= 2;
        return OctileFindPathTo::estimateCostsTo(candidate, c) - (near ? 40.0f : 0.0f);
    }

private:
    Coordinate dip;
};

// From the first tile estimated below 0 on, a dearer node of a tile is expanded like any
// other, and so are those passed over before that are still open: the same as the plain
// search, with the full budget and a small one.
TEST(PlainSearchStartsTest, EstimatesBelowZeroOnTheWay)
{
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, 48, 5u);
    int superseded = 0;
    int partial = 0;
    for (auto const& q : pathref::randomQueries(map, 30, 23u)) {
        // The dip sits halfway between start and target, rounded down: from (4, 10) to (11, 20) it
        // is at (7, 15), where the search is likely to pass.
        const Coordinate dip((q.first.x + q.second.x) / 2, (q.first.y + q.second.y) / 2);
        // A target estimated below 0 from the start is dropped as nearer than the minimum distance.
        if (std::abs(q.first.x - dip.x) + std::abs(q.first.y - dip.y) <= 2) {
            continue;
        }
        for (int maxIterations : {5000, 120}) {
            DippingEstimate cb(q.second.x, q.second.y, dip);
            cb.flags = kWalkingFlags | kPlainFlags;
            cb.maxIterations = maxIterations;
            std::vector<Coordinate> tiles;
            partial += expectPlainSearch(map, q.first, q.second, cb, &tiles) == PathFinderResult_Partial;
            // Summed over all queries, because a single search need not pass over any node.
            superseded += pathfinding::lastSearchStats().superseded;
        }
    }
    EXPECT_GT(superseded, 0) << "no node was passed over: the case proves nothing";
    EXPECT_GT(partial, 0) << "no search ran out of iterations";
}

// No guidance at all: an estimate of 0 on every tile.
class ZeroEstimate : public pathref::OctileFindPathTo {
public:
    ZeroEstimate(int x_, int y_) : OctileFindPathTo(x_, y_) {}
    // With no estimate f equals g, so nodes are expanded purely by the cost spent so far and the
    // search spreads out evenly from the start.
    float estimateCostsTo(Candidate const&, Coordinate const&) override { return 0.0f; }
};

// The start's f is 0, which leaves its tile open to later nodes (as an unreached tile is):
// the start is expanded in full all the same, not passed over as a dearer node of its tile,
// and the search is the plain one's, with the full budget and a small one.
TEST(PlainSearchStartsTest, EstimateOfZeroEverywhere)
{
    maptest::TestTypes types;
    TileMap map;
    // A smaller map and fewer queries than in the tests above: an unguided search expands far more
    // nodes, and the plain one scans its whole list for each of them.
    pathref::generateMap(map, types, 32, 7u);
    int found = 0;
    for (auto const& q : pathref::randomQueries(map, 12, 31u)) {
        for (int maxIterations : {5000, 60}) {
            // The start's f of 0 looks like an unreached tile in the table of best values. The
            // first step back onto the start tile is therefore accepted once as a new node, and
            // its positive f then closes the tile. The counts compared include that extra node.
            ZeroEstimate cb(q.second.x, q.second.y);
            cb.flags = kWalkingFlags | kPlainFlags;
            cb.maxIterations = maxIterations;
            std::vector<Coordinate> tiles;
            found += expectPlainSearch(map, q.first, q.second, cb, &tiles) == PathFinderResult_Found;
        }
    }
    EXPECT_GT(found, 0) << "no search reached its target";
}

// The walking callbacks tell from the coordinate alone what matchTile answers, on every tile.
TEST(PlainSearchStartsTest, MatchesCoordinateAgreesWithMatchTile)
{
    maptest::TestTypes types;
    TileMap map;
    pathref::generateMap(map, types, 24, 3u);
    FindPathTo walk(5, 7, kWalkingFlags);
    BuildStreetTo street(20, 3);
    pathref::OctileFindPathTo octile(0, 23);
    // Handled through base pointers, so each class's own version of the two functions is called.
    for (FindPathTo* cb : std::vector<FindPathTo*>{&walk, &street, &octile}) {
        int matching = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                bool byCoordinate = false;
                // The return value says whether the callback can decide from the coordinate at
                // all, and the answer itself arrives through the pointer. Both have to be right
                // for a search to skip matchTile.
                ASSERT_TRUE(cb->matchesCoordinate(x, y, &byCoordinate)) << cb->description();
                const bool byTile = cb->matchTile(map.getTile(x, y), nullptr);
                EXPECT_EQ(byTile, byCoordinate) << cb->description() << " at " << x << "," << y;
                matching += byTile;
            }
        }
        // Exactly one tile may match, the target. Without this count, two functions that answered
        // false everywhere would agree and pass.
        EXPECT_EQ(1, matching) << cb->description();
    }
}

}  // namespace
