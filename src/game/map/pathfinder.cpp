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
    if (stamps.size() != count) {
        stamps.assign(count, 0);
        best.assign(count, 0.0f);
        generation = 0;
    }
    if (++generation == 0) {
        // Wrapped: old stamps could pass for new ones.
        std::fill(stamps.begin(), stamps.end(), 0u);
        generation = 1;
    }
    nodes.clear();
    heap.clear();
    stats = SearchStats();
}

int SearchSpace::open(SearchNode const& node)
{
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(node);
    ++stats.created;
    // Sift up.
    HeapEntry entry{node.f, index};
    size_t hole = heap.size();
    heap.push_back(entry);
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (!entry.before(heap[parent])) {
            break;
        }
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = entry;
    return index;
}

int SearchSpace::closeBest()
{
    if (heap.empty()) {
        return -1;
    }
    const int top = heap.front().node;
    const HeapEntry last = heap.back();
    heap.pop_back();
    const size_t size = heap.size();
    if (size > 0) {
        // Sift the last entry down from the root.
        size_t hole = 0;
        for (;;) {
            size_t child = 2 * hole + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size && heap[child + 1].before(heap[child])) {
                ++child;
            }
            if (!heap[child].before(last)) {
                break;
            }
            heap[hole] = heap[child];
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
