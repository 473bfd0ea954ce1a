#include "game/map/pathfinder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace game {
namespace map {

namespace {

long long nanosNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SearchBudget::countSearch()
{
    if (frameSearches < UINT16_MAX) {
        ++frameSearches;
    }
    if (secondSearches < UINT16_MAX) {
        ++secondSearches;
    }
    ++total;
}

void SearchBudget::reset()
{
    limited = true;
    frameSearches = 0;
    secondSearches = 0;
}

SearchClock::SearchClock(SearchBudget& budget_) : budget(budget_), startNanos(nanosNow())
{
}

SearchClock::~SearchClock()
{
    budget.addSearchNanos(nanosNow() - startNanos);
}

LookupClock::LookupClock(SearchBudget& budget_)
    : budget(budget_), startNanos(budget_.lookupDepth++ == 0 ? nanosNow() : 0)
{
}

LookupClock::~LookupClock()
{
    if (--budget.lookupDepth == 0) {
        budget.lookupNanos += nanosNow() - startNanos;
    }
}

namespace pathfinding {

void SearchSpace::begin(int width, int height)
{
    // Node coordinates are 16 bits wide.
    CCAssert(width <= INT16_MAX && height <= INT16_MAX, "map too large for the path finder");
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    float untouched;
    std::memcpy(&untouched, &kUntouched, sizeof untouched);
    if (tiles.size() != count) {
        tiles.assign(count, TileState{kUnreached, untouched});
        newest.assign(count, -1);
        candidates.assign(count, -1);
        matched.assign(count, 0);
    } else {
        for (size_t i = 0; i < touched.size(); ++i) {
            tiles[static_cast<size_t>(touched[i])] = TileState{kUnreached, untouched};
        }
        for (size_t i = 0; i < matchedTiles.size(); ++i) {
            matched[static_cast<size_t>(matchedTiles[i])] = 0;
        }
    }
    touched.clear();
    matchedTiles.clear();
    nodes.clear();
    heapPos.clear();
    heap.clear();
    dead.clear();
    this->width = width;
    stats = SearchStats();
}

int SearchSpace::nearestClosed(int width)
{
    stillOpen.assign(nodes.size(), 0);
    for (size_t i = 0; i < heap.size(); ++i) {
        stillOpen[static_cast<uint32_t>(heap[i])] = 1;
    }
    for (size_t i = 0; i < dead.size(); ++i) {
        stillOpen[static_cast<uint32_t>(dead[i])] = 1;
    }
    int nearest = -1;
    float nearestH = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (stillOpen[i]) {
            continue;
        }
        const float h = tiles[static_cast<size_t>(nodes[i].x + nodes[i].y * width)].h;
        if (nearest < 0 || h < nearestH) {
            nearest = static_cast<int>(i);
            nearestH = h;
        }
    }
    return nearest;
}

void SearchSpace::pushDead(uint64_t key)
{
    size_t hole = dead.size();
    dead.append();
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (key >= dead[parent]) {
            break;
        }
        dead[hole] = dead[parent];
        hole = parent;
    }
    dead[hole] = key;
}

void SearchSpace::popDead()
{
    const uint64_t last = dead.back();
    dead.pop_back();
    const size_t size = dead.size();
    size_t hole = 0;
    for (size_t child = 1; child < size; child = 2 * hole + 1) {
        if (child + 1 < size && dead[child + 1] < dead[child]) {
            ++child;
        }
        if (dead[child] >= last) {
            break;
        }
        dead[hole] = dead[child];
        hole = child;
    }
    if (size > 0) {
        dead[hole] = last;
    }
}

void SearchSpace::restoreDead()
{
    for (size_t i = 0; i < dead.size(); ++i) {
        pushHeap(dead[i]);
    }
    dead.clear();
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
