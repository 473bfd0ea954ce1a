// Searches that give up, answered again from memory: on a small town changed between rounds
// (buildings placed near the searches and far from them, groves' stock, the ground), every
// search asked with the memory on matches the one searched with it off, in result, path,
// target, node counts and the budget charged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../map_test_support.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "pathfinder_reference.h"

using namespace game::map;
using maptest::TestBuilding;

namespace {

const PathFinderFlags kFlags =
    kWalkingFlags | PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;

std::vector<Coordinate> tilesOf(Path const& path)
{
    std::vector<Coordinate> out;
    for (PathNode const& n : path.getNodes()) {
        out.push_back(n.getCoordinate());
    }
    return out;
}

// The memory switched on or off for as long as it lives.
class MemorySwitch {
public:
    explicit MemorySwitch(bool on) : before(pathfinding::givenUpSettings().enabled)
    {
        pathfinding::givenUpSettings().enabled = on;
    }
    ~MemorySwitch() { pathfinding::givenUpSettings().enabled = before; }

private:
    bool before;
};

struct Outcome {
    PathFinderResult result;
    std::vector<Coordinate> path;
    void const* target;
    int expanded;
    int created;
    long charged;
};

template <class Callback>
Outcome search(TileMap& map, Coordinate from, std::function<Callback()> const& make, bool memory)
{
    const MemorySwitch memorySwitch(memory);
    Callback cb = make();
    Path path;
    const long before = map.getSearchBudget().totalSearches();
    const PathFinderResult result = pathfinding::findPath(&map, from.x, from.y, cb, &path);
    return Outcome{result,
                   tilesOf(path),
                   result == PathFinderResult_NotFound ? nullptr : static_cast<void const*>(cb.result),
                   pathfinding::lastSearchStats().expanded,
                   pathfinding::lastSearchStats().created,
                   map.getSearchBudget().totalSearches() - before};
}

class GivenUpSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grove.setPassableEdges(255, 255, 255, 255);
        grove.addResourceSlot(ResourceSlotClass(0.0f, 10.0f, &wood, ResourceSlot_SelfGrowing));
        pathref::generateMap(map, types, 48, 5u);
        groves = maptest::placeEach(map, &grove, {{14, 14}, {22, 20}, {30, 26}, {18, 30}});
        targets = maptest::placeEach(map, &hut, {{4, 40}, {40, 6}});
    }
    void TearDown() override
    {
        const std::vector<MapObject*> objects = map.getObjects();
        for (MapObject* object : objects) {
            map.enqueueForDeletion(object);
        }
        map.updateFrame(0.0f);
    }
    void setStock(size_t which, float amount)
    {
        groves[which]->getResourceSlots().at(0)->getStock()->setAmount(amount);
    }
    // A hut placed at (x, y) in place of the one placed before; none for x < 0.
    void placeHut(int x, int y) { maptest::replaceBuilding(map, &hut, &placed, x, y); }
    // Every query asked with the memory on, then searched with it off: answers how many the
    // memory answered.
    long expectSameAnswers(std::string const& round, int* gaveUp)
    {
        const long answered = pathfinding::givenUpSettings().answered;
        auto expectSame = [&](std::string const& query, Outcome const& remembered, Outcome const& searched) {
            EXPECT_EQ(searched.result, remembered.result) << round << ": " << query;
            EXPECT_EQ(searched.path, remembered.path) << round << ": " << query;
            EXPECT_EQ(searched.target, remembered.target) << round << ": " << query;
            EXPECT_EQ(searched.expanded, remembered.expanded) << round << ": " << query;
            EXPECT_EQ(searched.created, remembered.created) << round << ": " << query;
            EXPECT_EQ(1, remembered.charged) << round << ": " << query;
            EXPECT_EQ(1, searched.charged) << round << ": " << query;
            *gaveUp += searched.result != PathFinderResult_Found ? 1 : 0;
        };
        for (auto const& q : pathref::randomQueries(map, 24, 7u)) {
            const std::function<FindPathTo()> make = [&q] {
                FindPathTo cb(q.second.x, q.second.y, kFlags);
                cb.maxIterations = 60;
                return cb;
            };
            const Outcome remembered = search(map, q.first, make, true);
            expectSame("to a tile", remembered, search(map, q.first, make, false));
        }
        // From inside the groves: every step out of them reads their passage.
        for (TestBuilding const* g : groves) {
            const Coordinate from(g->getTileX() + 1, g->getTileY() + 1);
            const std::function<FindPathTo()> make = [] {
                FindPathTo cb(44, 44, kFlags);
                cb.maxIterations = 40;
                return cb;
            };
            const Outcome remembered = search(map, from, make, true);
            expectSame("out of a grove", remembered, search(map, from, make, false));
        }
        // Into buildings, whose tiles are entered as targets only.
        for (TestBuilding* t : targets) {
            for (Coordinate const& from : {Coordinate(24, 24), Coordinate(10, 20), Coordinate(36, 36)}) {
                const std::function<FindBuilding()> make = [t] {
                    FindBuilding cb(t, kFlags);
                    cb.maxIterations = 120;
                    return cb;
                };
                const Outcome remembered = search(map, from, make, true);
                expectSame("into a building", remembered, search(map, from, make, false));
            }
        }
        return pathfinding::givenUpSettings().answered - answered;
    }

    maptest::TestTypes types;
    game::eco::Resource wood{"given_up_wood", 1, 1.0f, 1.0f, 1.0f};
    maptest::TestBuildingClass grove{"given_up_grove", 3, 3, 0, false, true};
    maptest::TestBuildingClass hut{"given_up_hut", 2, 2, 0, false, true};
    TileMap map;
    std::vector<TestBuilding*> groves;
    std::vector<TestBuilding*> targets;
    TestBuilding* placed = nullptr;
};

TEST_F(GivenUpSearchTest, AnswersFromMemoryMatchTheSearchAfterEveryChange)
{
    ASSERT_GE(groves.size(), 3u);
    ASSERT_EQ(2u, targets.size());
    ASSERT_TRUE(groves[0]->isPassageByStock());
    const struct Round {
        const char* name;
        std::function<void()> change;
        // -1: every search that gave up is answered from memory; 0: none; 1: some.
        int answered;
    } kRounds[] = {
        // Noted the first time, kept the second, answered from then on.
        {"first asked", [] {}, 0},
        {"asked again", [] {}, 0},
        {"nothing changed", [] {}, -1},
        {"a hut far off", [&] { placeHut(44, 2); }, -1},
        {"the hut beside a grove", [&] { placeHut(25, 20); }, 1},
        {"asked once more", [] {}, -1},
        {"every grove emptied",
         [&] {
             for (size_t i = 0; i < groves.size(); ++i) setStock(i, 0.0f);
         },
         1},
        {"a grove grown again", [&] { setStock(1, 5.0f); }, 1},
        {"the hut gone", [&] { placeHut(-1, -1); }, 1},
        {"the ground of the middle changed", [&] { map.setTileGround(24, 24, &types.earth, 0); }, 0},
    };
    int gaveUpInAll = 0;
    for (Round const& round : kRounds) {
        round.change();
        int gaveUp = 0;
        const long answered = expectSameAnswers(round.name, &gaveUp);
        gaveUpInAll += gaveUp;
        if (round.answered < 0) {
            EXPECT_EQ(gaveUp, answered) << round.name;
        } else if (round.answered == 0) {
            EXPECT_EQ(0, answered) << round.name;
        } else {
            EXPECT_GT(answered, 0) << round.name << ": the memory kept nothing apart from the change";
            EXPECT_LT(answered, gaveUp) << round.name << ": the memory missed the change";
        }
    }
    EXPECT_GT(gaveUpInAll, 100);
}

// The memory is only for searches whose steps are the map's: one that builds streets is
// searched every time.
TEST_F(GivenUpSearchTest, StreetBuildingIsSearchedEveryTime)
{
    const long answered = pathfinding::givenUpSettings().answered;
    for (int i = 0; i < 3; ++i) {
        BuildStreetTo cb(44, 44);
        cb.maxIterations = 30;
        cb.flags |= PathFinder_NoLimitation;
        Path path;
        EXPECT_NE(PathFinderResult_Found, pathfinding::findPath(&map, 3, 3, cb, &path));
    }
    EXPECT_EQ(answered, pathfinding::givenUpSettings().answered);
}

}  // namespace
