// A working town (the model benchmark's) run for a fixed seed must reach exactly the
// recorded state: every unit's position, state, timers, path and task, the path cache and
// the number of searches. Guards the speed work on units, paths and the update lists
// against any change of results. The path cache keeps a path per map object (at least 100):
// these towns of 310 and 450 objects keep more paths than 100 and search less.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "CCAutoreleasePool.h"
#include "bench_town.h"
#include "game/map/pathfinder.h"
#include "zkutil/rand.h"

namespace unittest {
namespace {

using namespace game::map;

uint32_t bitsOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// FNV-1a over the text.
uint64_t digestOf(std::string const& text)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Everything a frame can change, exactly (floats by their bits).
std::string stateOf(game::GameInstance& g, long searches)
{
    TileMap* map = g.getTileMap();
    std::map<MapObject const*, size_t> index;
    for (MapObject* object : map->getObjects()) {
        index.emplace(object, index.size());
    }
    auto indexOf = [&](MapObject const* object) -> long {
        auto it = index.find(object);
        return it == index.end() ? -1 : static_cast<long>(it->second);
    };
    std::ostringstream out;
    out << std::hex;
    out << "searches " << searches << " rand " << zkutil::globalRand.getState() << "\n";
    for (MapObject* object : map->getObjects()) {
        out << object->getObjectTypeId() << " " << bitsOf(object->getX()) << " " << bitsOf(object->getY());
        if (Unit* unit = dynamic_cast<Unit*>(object)) {
            out << " s" << unit->getState() << " d" << unit->getDirection() << " t" << bitsOf(unit->getTimer()) << " w"
                << bitsOf(unit->getWalkedDistance()) << " p" << bitsOf(unit->getSegmentProgress()) << " l"
                << bitsOf(unit->getSegmentLength()) << " f" << unit->getDeferCount() << " q" << unit->getTasks().size()
                << " path";
            for (PathNode const& n : unit->getPath().getNodes()) {
                out << " " << bitsOf(n.x) << "," << bitsOf(n.y);
            }
            if (auto* task = dynamic_cast<VisitBuildingTask*>(unit->getActiveTask())) {
                out << " visit " << indexOf(task->getBuilding()) << " " << task->getFailures();
            } else if (unit->getActiveTask()) {
                out << " task";
            }
        }
        out << "\n";
    }
    PathCache& cache = map->getPathCache();
    out << "cache " << cache.size() << "\n";
    for (PathCacheEntry const& entry : cache) {
        out << entry.start.x << "," << entry.start.y << ">" << entry.end.x << "," << entry.end.y << ":";
        for (PathNode const& n : entry.path.getNodes()) {
            out << " " << bitsOf(n.x) << "," << bitsOf(n.y);
        }
        out << "\n";
    }
    return out.str();
}

struct RunCase {
    const char* name;
    benchtown::Layout layout;
    int frames;
    // The digests of the state after a third of the frames and after all of them.
    uint64_t middle;
    uint64_t end;
};

TEST(TownRunTest, FixedSeedRunsReachTheRecordedState)
{
    const RunCase cases[] = {
        {"96x96, 150 buildings, 300 townsmen",
         {96, 150, 300, true},
         1800,
         0x3ae4df7a0683c1d5ull,
         0x4c519402018b577cull},
        {"64x64, 60 buildings, 250 townsmen (crowded)",
         {64, 60, 250, true},
         1500,
         0x93e7b8e81d751e41ull,
         0xe406bf722eff46d3ull},
    };
    for (RunCase const& c : cases) {
        SCOPED_TRACE(c.name);
        zkutil::globalRand.setSeed(20240611u);
        benchtown::Town town;
        std::unique_ptr<game::GameInstance> g = town.build(c.layout);
        game::map::SearchBudget const& budget = g->getTileMap()->getSearchBudget();
        const long searchesBefore = budget.totalSearches();
        uint64_t middle = 0;
        for (int i = 1; i <= c.frames; ++i) {
            g->update(1.0f / 60.0f);
            if (i == c.frames / 3) {
                middle = digestOf(stateOf(*g, budget.totalSearches() - searchesBefore));
            }
        }
        const std::string end = stateOf(*g, budget.totalSearches() - searchesBefore);
        EXPECT_EQ(c.middle, middle);
        EXPECT_EQ(c.end, digestOf(end)) << end.substr(0, 2000);
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }
}

}  // namespace
}  // namespace unittest
