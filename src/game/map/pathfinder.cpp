/*
 * Holds the state that outlives a single path search: counts and times for the search budget, the
 * node lists and per-tile arrays, and remembered step answers. The free budget functions look up
 * the running game's map on each call, while the working memory and the memos are single shared
 * instances. A search calls begin on the shared space, which undoes only what the previous search
 * touched, and nodes set aside must be restored before closed nodes are evaluated. The step memo
 * drops old answers by epoch, so its table is seldom rewritten whole.
 */
#include "game/map/pathfinder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "game/gameinstance.h"

namespace game {
namespace map {

namespace {

long long nanosNow()
{
    // A steady clock does not jump when the system time is set, so differences cannot turn
    // negative.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SearchBudget::countSearch()
{
    // The count stops at its maximum; wrapping to 0 would make a used budget look fresh.
    if (frameSearches < UINT16_MAX) {
        ++frameSearches;
    }
    if (secondSearches < UINT16_MAX) {
        ++secondSearches;
    }
    ++total;
}

// Also turns the limitation back on; the running total is kept.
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

// Only the outermost clock reads the time; nested ones store 0 and never use it, so nested
// look-ups are not counted twice. Clocks must end in reverse order of creation, as scoped objects
// do.
LookupClock::LookupClock(SearchBudget& budget_)
    : budget(budget_), startNanos(budget_.lookupDepth++ == 0 ? nanosNow() : 0)
{
}

LookupClock::~LookupClock()
{
    // With one clock inside another the depth goes 1, 2, 1, 0, and only the last step adds time.
    if (--budget.lookupDepth == 0) {
        budget.lookupNanos += nanosNow() - startNanos;
    }
}

namespace pathfinding {

namespace {

// Asked anew on each call because the budget belongs to the current map; do not keep the pointer.
SearchBudget* runningBudget()
{
    GameInstance* game = GameInstance::getCurrent();
    return game && game->getTileMap() ? &game->getTileMap()->getSearchBudget() : nullptr;
}

}  // namespace

bool hasLimitationReached()
{
    SearchBudget const* budget = runningBudget();
    return budget && budget->isSpent();
}

void setLimitationEnabled(bool enabled)
{
    if (SearchBudget* budget = runningBudget()) {
        budget->setLimited(enabled);
    }
}

void countSearch()
{
    if (SearchBudget* budget = runningBudget()) {
        budget->countSearch();
    }
}

void resetFrameCount()
{
    if (SearchBudget* budget = runningBudget()) {
        budget->startFrame();
    }
}

void resetSecondCount()
{
    if (SearchBudget* budget = runningBudget()) {
        budget->startSecond();
    }
}

void SearchSpace::begin(int width, int height)
{
    // Node coordinates are 16 bits wide.
    CCAssert(width <= INT16_MAX && height <= INT16_MAX, "map too large for the path finder");
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    // The marker is a NaN, which never compares equal to itself, so it is copied and tested as
    // bits.
    float untouched;
    std::memcpy(&untouched, &kUntouched, sizeof untouched);
    // Only the tile count matters here: the noted indices stay valid for a map of another shape
    // with as many tiles, and mapWidth is set on every call.
    if (tiles.size() != count) {
        tiles.assign(count, TileState{kUnreached, untouched});
        newest.assign(count, -1);
        candidates.assign(count, -1);
        matched.assign(count, 0);
    } else {
        // Resets the noted tiles only, so the cost follows the last search rather than the map.
        // The newest and candidates arrays keep stale values, which may be read only for tiles
        // reached or touched in this search.
        for (size_t i = 0; i < touched.size(); ++i) {
            tiles[static_cast<size_t>(touched[i])] = TileState{kUnreached, untouched};
        }
        for (size_t i = 0; i < matchedTiles.size(); ++i) {
            matched[static_cast<size_t>(matchedTiles[i])] = 0;
        }
    }
    touched.clear();
    matchedTiles.clear();
    passages.clear();
    nodes.clear();
    heapPos.clear();
    heap.clear();
    setAside.clear();
    closedKeys.clear();
    mapWidth = width;
    stats = SearchStats();
}

void SearchSpace::growLists()
{
    // Eight is one node per direction. The other lists then grow to the same room, so the single
    // check in reserveChildren covers them all.
    nodes.reserveMore(8);
    const size_t room = nodes.room();
    heapPos.growTo(room);
    heap.growTo(room);
    setAside.growTo(room);
    closedKeys.growTo(room);
}

// Call restoreSetAside first: openInstead marks nodes kClosed too, and those still open would
// otherwise be considered. The strict comparison keeps the earliest node on ties.
int SearchSpace::nearestClosed(int width)
{
    // A node is in the open list exactly when its heap position is noted.
    int nearest = -1;
    float nearestH = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (heapPos[i] != kClosed) {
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

bool SearchSpace::readBounds(int* left, int* top, int* right, int* bottom) const
{
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (heapPos[i] != kClosed) {
            continue;
        }
        minX = std::min(minX, static_cast<int>(nodes[i].x));
        maxX = std::max(maxX, static_cast<int>(nodes[i].x));
        minY = std::min(minY, static_cast<int>(nodes[i].y));
        maxY = std::max(maxY, static_cast<int>(nodes[i].y));
    }
    // With no closed node the starting extremes remain crossed, and the outputs are left
    // unwritten. Otherwise the rectangle may pass the map's edge: a closed node at (0, 0) alone
    // gives -1 to 1 both ways.
    if (minX > maxX) {
        return false;
    }
    // The steps from a closed node's tile read its neighbours.
    *left = minX - 1;
    *top = minY - 1;
    *right = maxX + 1;
    *bottom = maxY + 1;
    return true;
}

int SearchSpace::restoreSetAside(bool emptied)
{
    int closed = 0;
    // An emptied open list means every key had its turn, so nothing returns to the heap.
    if (emptied) {
        closed = static_cast<int>(setAside.size());
    } else if (!setAside.empty()) {
        // Each closed key from the first one set aside on turned into the greatest closed from
        // it on.
        uint32_t first = setAside[0].closedBefore;
        for (size_t i = 1; i < setAside.size(); ++i) {
            first = std::min(first, setAside[i].closedBefore);
        }
        uint64_t greatest = 0;
        // Closed keys 5, 9, 7, 8 with first = 1 become 5, 9, 8, 8. An entry with key 6 set aside
        // after two closings reads 8 and counts as closed; one with key 10 set aside after one
        // reads 9 and is opened again.
        for (size_t i = closedKeys.size(); i-- > first;) {
            greatest = std::max(greatest, closedKeys[i]);
            closedKeys[i] = greatest;
        }
        for (size_t i = 0; i < setAside.size(); ++i) {
            SetAside const& entry = setAside[i];
            // When nothing was closed since the entry was set aside, closedBefore equals the size,
            // and the bounds test must come first.
            if (entry.closedBefore < closedKeys.size() && closedKeys[entry.closedBefore] > entry.key) {
                ++closed;
            } else {
                pushHeap(entry.key);
            }
        }
    }
    setAside.clear();
    closedKeys.clear();
    stats.expanded += closed;
    return closed;
}

// One instance serves all searches, so starting a search inside another would wipe the outer one's
// nodes.
SearchSpace& searchSpace()
{
    static SearchSpace space;
    return space;
}

SearchStats const& lastSearchStats()
{
    return searchSpace().stats;
}

UnusualStepMemo::TileSteps* UnusualStepMemo::begin(TileMap const* map, size_t count, PathFinderFlags flags)
{
    const uint64_t generation = map->getWalkabilityGeneration();
    // The two step flags form an index from 0 to 3; each combination has its own table, generation
    // and epoch.
    const size_t which = static_cast<size_t>(flags & (PathFinder_Diagonal | PathFinder_UseStreets));
    static_assert((PathFinder_Diagonal | PathFinder_UseStreets) < 4, "four combinations of the step flags");
    std::vector<TileSteps>& table = steps[which];
    areas.clear();
    // The map is asked for its changes only when the table fits; if it cannot tell them, the
    // branch below drops everything.
    if (table.size() == count && generations[which] != generation &&
        map->getWalkabilityChangesSince(generations[which], &areas)) {
        // A step's answer reads its own two tiles: the areas and their borders go.
        const int width = map->getWidth();
        const int height = map->getHeight();
        for (TileMap::Area const& area : areas) {
            const int left = std::max(0, area.x - 1);
            const int top = std::max(0, area.y - 1);
            // An area with x = 4 and width 2 covers columns 4 and 5, so columns 3 to 6 are
            // cleared, clipped to the map.
            const int right = std::min(width - 1, area.x + area.width);
            const int bottom = std::min(height - 1, area.y + area.height);
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    // No epoch is 0.
                    table[static_cast<size_t>(x + y * width)].epoch = 0u;
                }
            }
        }
        generations[which] = generation;
        ++keptButAreas;
    } else if (table.size() != count || generations[which] != generation) {
        if (table.size() != count) {
            table.assign(count, TileSteps{0u, {}, {}});
        }
        generations[which] = generation;
        // Raising the epoch makes all older answers stale without writing to the table.
        if (++epochs[which] == 0) {
            // Wrapped: old epochs could pass for new ones.
            for (TileSteps& t : table) {
                t.epoch = 0u;
            }
            epochs[which] = 1;
        }
    } else {
        ++kept;
    }
    // This is the epoch of the table begun last, so a begin with other flags changes what
    // currentEpoch answers. The returned pointer lasts until a begin with these flags resizes the
    // table.
    epoch = epochs[which];
    return table.data();
}

UnusualStepMemo& unusualStepMemo()
{
    static UnusualStepMemo memo;
    return memo;
}

GivenUpSettings& givenUpSettings()
{
    static GivenUpSettings settings;
    return settings;
}

}  // namespace pathfinding
}  // namespace map
}  // namespace game
