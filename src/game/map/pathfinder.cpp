#include "game/map/pathfinder.h"

#include <algorithm>

#include "game/map/tilemap_hooks.h"

namespace game {
namespace map {
namespace pathfinding {

namespace {

bool limitationEnabled = true;
uint16_t frameSearches = 0;
uint16_t secondSearches = 0;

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

void SearchSpace::begin(int tileCount)
{
    const size_t count = static_cast<size_t>(tileCount > 0 ? tileCount : 0);
    if (tiles.size() != count) {
        tiles.assign(count, TileState{0u, 0.0f, 0.0f, -1, -1});
        generation = 0;
    }
    if (++generation == 0) {
        // Wrapped: old stamps could pass for new ones.
        for (TileState& s : tiles) {
            s.stamp = 0;
        }
        generation = 1;
    }
    nodes.clear();
    heap.clear();
    stats = SearchStats();
}

int SearchSpace::closeBest()
{
    if (heap.empty()) {
        return -1;
    }
    const int top = static_cast<int>(static_cast<uint32_t>(heap.front()));
    const uint64_t last = heap.back();
    heap.pop_back();
    const size_t size = heap.size();
    if (size > 0) {
        // Sift the last entry down from the root.
        size_t hole = 0;
        for (;;) {
            const size_t first = 4 * hole + 1;
            if (first >= size) {
                break;
            }
            size_t child = first;
            uint64_t least = heap[first];
            const size_t end = first + 4 < size ? first + 4 : size;
            for (size_t c = first + 1; c < end; ++c) {
                const uint64_t key = heap[c];
                child = key < least ? c : child;
                least = key < least ? key : least;
            }
            if (least >= last) {
                break;
            }
            heap[hole] = least;
            hole = child;
        }
        heap[hole] = last;
    }
    ++stats.expanded;
    return top;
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
