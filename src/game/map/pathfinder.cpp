#include "game/map/pathfinder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "game/map/tilemap_hooks.h"

namespace game {
namespace map {
namespace pathfinding {

namespace {

bool limitationEnabled = true;
uint16_t frameSearches = 0;
uint16_t secondSearches = 0;
long totalSearches = 0;
long long totalSearchNanos = 0;

long long nanosNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void countUp(uint16_t& counter)
{
    if (counter < UINT16_MAX) {
        ++counter;
    }
}

// The counters follow the tile map's updates from the start.
const bool budgetHooksInstalled = (installBudgetHooks(), true);

}  // namespace

bool hasLimitationReached()
{
    return limitationEnabled && (frameSearches > 0 || secondSearches > 9);
}

void setLimitationEnabled(bool enabled)
{
    limitationEnabled = enabled;
}

bool isLimitationEnabled()
{
    return limitationEnabled;
}

void countSearch()
{
    countUp(frameSearches);
    countUp(secondSearches);
    ++totalSearches;
}

long searchesSinceStart()
{
    return totalSearches;
}

double searchSecondsSinceStart()
{
    return static_cast<double>(totalSearchNanos) * 1e-9;
}

SearchClock::SearchClock() : startNanos(nanosNow())
{
}

SearchClock::~SearchClock()
{
    totalSearchNanos += nanosNow() - startNanos;
}

void resetFrameCount()
{
    frameSearches = 0;
}

void resetSecondCount()
{
    secondSearches = 0;
}

int searchesThisFrame()
{
    return frameSearches;
}

int searchesThisSecond()
{
    return secondSearches;
}

void resetBudget()
{
    limitationEnabled = true;
    frameSearches = 0;
    secondSearches = 0;
}

void installBudgetHooks()
{
    (void)budgetHooksInstalled;
    tileMapHooks().resetFrameSearchBudget = &resetFrameCount;
    tileMapHooks().resetSecondSearchBudget = &resetSecondCount;
}

void SearchSpace::begin(int width, int height)
{
    // Node coordinates are 16 bits wide.
    CCAssert(width <= INT16_MAX && height <= INT16_MAX, "map too large for the path finder");
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    float untouched;
    std::memcpy(&untouched, &kUntouched, sizeof untouched);
    if (tiles.size() != count) {
        tiles.assign(count, TileState{0.0f, untouched});
        candidates.assign(count, -1);
        matched.assign(count, 0);
    } else {
        for (size_t i = 0; i < touched.size(); ++i) {
            tiles[static_cast<size_t>(touched[i])] = TileState{0.0f, untouched};
        }
        for (size_t i = 0; i < matchedTiles.size(); ++i) {
            matched[static_cast<size_t>(matchedTiles[i])] = 0;
        }
    }
    touched.clear();
    matchedTiles.clear();
    nodes.clear();
    heap.clear();
    stats = SearchStats();
}

SearchSpace& searchSpace()
{
    static SearchSpace space;
    return space;
}

SearchStats const& lastSearchStats()
{
    return searchSpace().stats;
}

}  // namespace pathfinding
}  // namespace map
}  // namespace game
