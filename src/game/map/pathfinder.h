#pragma once
// A* path search over the tile map, written once for every kind of target. A callback
// object decides which tiles are targets, which steps are allowed and how far a target is.
// Searches are rationed per frame and per game second; found paths are cached in the map.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "game/map/building.h"
#include "game/map/coordinate.h"
#include "game/map/direction.h"
#include "game/map/path.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

template <class T>
class IPathFinderCallback {
public:
    // A target and the rectangle of tiles that counts as reaching it.
    struct Candidate {
        T target;
        float estimate;
        int x;
        int y;
        int width;
        int height;

        Candidate() : target(), estimate(0.0f), x(0), y(0), width(1), height(1) {}
        Candidate(T target_, int x_, int y_, int width_, int height_)
            : target(target_), estimate(0.0f), x(x_), y(y_), width(width_), height(height_)
        {
        }

        // Manhattan distance to the nearest tile of the rectangle.
        float estimateCostsFrom(int px, int py) const
        {
            const int cx = px < x ? x : (px > x + width - 1 ? x + width - 1 : px);
            const int cy = py < y ? y : (py > y + height - 1 ? y + height - 1 : py);
            const int dx = px - cx;
            const int dy = py - cy;
            return static_cast<float>((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy));
        }
        // Without branches: every search asks it of each node it expands.
        bool contains(int px, int py) const
        {
            return static_cast<bool>(static_cast<int>(px >= x) & static_cast<int>(px < x + width) &
                                     static_cast<int>(py >= y) & static_cast<int>(py < y + height));
        }
        bool sameAs(Candidate const& o) const
        {
            return target == o.target && x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };

    explicit IPathFinderCallback(PathFinderFlags flags_) : flags(flags_), maxIterations(1000), minDistance(0), result()
    {
    }
    virtual ~IPathFinderCallback() {}

    // Whether the search may step between adjacent tiles, and its cost. previous is the
    // tile before from on the path, null at a start.
    virtual bool acceptStep(TileMap const* map, Tile const* from, Tile const* to, Tile const* previous, float* cost)
    {
        const int dx = to->x - from->x;
        const int dy = to->y - from->y;
        if (!(flags & PathFinder_BuildStreet) && (dx | dy) != 0 && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            // A step allowed without intoTarget is allowed the same into a target, and
            // matchTile is pure: the remembered answer saves asking it.
            const float known = map->getWalkingSteps(map->indexOf(from), flags)[directionFromOffset(dx, dy)];
            if (known >= 0.0f) {
                if (cost) {
                    *cost = known;
                }
                return true;
            }
            if (known == TileMap::kStepRefused) {
                return false;
            }
        }
        const bool intoTarget = matchTile(to, nullptr);
        return map->canWalk(from->x, from->y, to->x, to->y, intoTarget, flags, cost);
    }
    // True when acceptStep is overridden. Otherwise walking searches take the steps straight
    // from the map's cache without calling acceptStep (debug builds check that they agree).
    virtual bool hasCustomSteps() const { return false; }
    // Whether the tile belongs to a target; fills the candidate when one is given.
    virtual bool matchTile(Tile const* tile, Candidate* candidate) = 0;
    // What matchTile(tile at (x, y), null) answers, told from the coordinate alone; false
    // when the callback cannot tell that way. Saves the search reading tiles it does not
    // enter. A class that overrides matchTile must override this as well.
    virtual bool matchesCoordinate(int x, int y, bool* matches) const { return false; }
    virtual float estimateCostsTo(Candidate const& candidate, Coordinate const& c)
    {
        return candidate.estimateCostsFrom(c.x, c.y);
    }
    virtual bool hasReached(Candidate const& candidate, Coordinate const& c) { return candidate.contains(c.x, c.y); }
    // True when estimateCostsTo or hasReached is overridden. Otherwise A* reads the
    // candidates' rectangles without calling them (debug builds check that they agree).
    virtual bool hasCustomTargets() const { return false; }
    // The same told apart: estimateCostsTo overridden, hasReached overridden.
    virtual bool hasCustomEstimates() const { return hasCustomTargets(); }
    virtual bool hasCustomArrivals() const { return hasCustomTargets(); }
    // Names the search for the debug log.
    virtual std::string description() const = 0;
    // Appends every candidate that asking matchTile of each tile would yield, in the same
    // order (columns from x = width - 1 down, rows from y = height - 1 down), when that is
    // cheaper; false lets the finder ask every tile.
    virtual bool listCandidates(TileMap const* map, std::vector<Candidate>* out) { return false; }

    PathFinderFlags flags;
    // Nodes one search may expand.
    int maxIterations;
    // Targets estimated nearer than this from every start are not considered.
    int minDistance;
    // The target of the last found or partial search.
    T result;
};

namespace pathfinding {

// ---- The search budget of the running game ----

// Each acts on the search budget of the running game's tile map (GameInstance::getCurrent()).
// While no game with a map runs there is no budget: nothing is reached, and the others do
// nothing.
// The limitation is on and a search ran this frame, or ten ran this game second.
bool hasLimitationReached();
void setLimitationEnabled(bool enabled);
// Both counts + 1.
void countSearch();
void resetFrameCount();
void resetSecondCount();

// ---- Search state shared by every search; kept between searches ----

// One node of the list. Its f is g plus the estimate of its tile; its best candidate is
// the tile's.
struct SearchNode {
    int16_t x;
    int16_t y;
    // The direction of the step that reached it; Direction_None at a start.
    int8_t direction;
    int32_t parent;
    float g;
};

// What the last A* search did (benchmarks, tests).
struct SearchStats {
    int expanded = 0;
    int created = 0;
    // Expanded nodes whose tile a later node had reached more cheaply already.
    int superseded = 0;
};

// A list whose length is a plain counter: appending costs one comparison, and the storage
// is kept between searches.
template <class Item>
class SearchList {
public:
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear() { count = 0; }
    Item& operator[](size_t i) { return items[i]; }
    Item const& operator[](size_t i) const { return items[i]; }
    Item& front() { return items[0]; }
    Item const& front() const { return items[0]; }
    Item& back() { return items[count - 1]; }
    size_t room() const { return capacity; }
    void pop_back() { --count; }
    __attribute__((always_inline)) Item& append()
    {
        if (count == capacity) {
            grow();
        }
        return items[count++];
    }
    void push_back(Item const& item) { append() = item; }
    // Makes room for n more items: that many appendReserved need no check.
    __attribute__((always_inline)) void reserveMore(size_t n)
    {
        while (count + n > capacity) {
            grow();
        }
    }
    __attribute__((always_inline)) Item& appendReserved()
    {
#ifndef NDEBUG
        CCAssert(count < capacity, "appended without room made");
#endif
        return items[count++];
    }
    // Room for at least n items in all.
    void growTo(size_t n)
    {
        while (capacity < n) {
            grow();
        }
    }

private:
    __attribute__((noinline)) void grow()
    {
        storage.resize(storage.empty() ? 256 : storage.size() * 2);
        items = storage.data();
        capacity = storage.size();
    }
    std::vector<Item> storage;
    Item* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

class SearchSpace {
public:
    // What one search knows of a tile: the best f a node of it was appended with (kUnreached
    // when none reached it, or the node's f was 0) and its estimate, kUntouched until the
    // tile is first touched.
    struct TileState {
        float bestF;
        float h;
    };
    static constexpr float kUnreached = __builtin_inff();
    // The best f to note for a node appended with f: an f of 0 leaves the tile open to every
    // later node, as an unreached tile is.
    static float reachedMark(float f) { return f == 0.0f ? kUnreached : f; }
    // A NaN no estimate is stored as.
    static constexpr uint32_t kUntouched = 0x7fc00001u;

    // Starts a search over a map of width x height tiles: no nodes, every tile unreached.
    void begin(int width, int height);

    float bestF(int tile) const { return tiles[static_cast<size_t>(tile)].bestF; }
    // Whether the tile was touched in this search.
    bool isTouched(int tile) const { return isTouched(tiles[static_cast<size_t>(tile)]); }
    static bool isTouched(TileState const& state)
    {
        uint32_t bits;
        std::memcpy(&bits, &state.h, sizeof bits);
        return bits != kUntouched;
    }
    // Every tile's state, by index; it stays in place until the next begin.
    TileState* tileStates() { return tiles.data(); }
    // Marks the tile touched with its estimate and best candidate (remembered only when
    // there are several candidates; see candidate).
    __attribute__((always_inline)) TileState& touch(int tile, float h, int candidate, bool keepCandidate)
    {
        uint32_t bits;
        std::memcpy(&bits, &h, sizeof bits);
        if (bits == kUntouched) {
            bits = 0x7fc00000u;
            std::memcpy(&h, &bits, sizeof h);
        }
        TileState& s = tiles[static_cast<size_t>(tile)];
        s.h = h;
        if (keepCandidate) {
            candidates[static_cast<size_t>(tile)] = candidate;
        }
        touched.push_back(tile);
        return s;
    }
    TileState& state(int tile) { return tiles[static_cast<size_t>(tile)]; }
    // The best candidate of a touched tile among candidateCount. The only one, unless no
    // estimate was below FLT_MAX.
    int candidate(int tile, size_t candidateCount) const
    {
        if (candidateCount == 1) {
            return tiles[static_cast<size_t>(tile)].h < FLT_MAX ? 0 : -1;
        }
        return candidates[static_cast<size_t>(tile)];
    }

    // The callback's matchTile(tile, null), asked once per tile and search (it is pure), or
    // told from the tile's coordinate (x, y) when the callback can; remembered either way.
    template <class Callback>
    __attribute__((always_inline)) bool matches(int tileIndex, Callback& cb, Tile const* tile, int x, int y)
    {
        uint8_t& known = matched[static_cast<size_t>(tileIndex)];
        if (known == 0) {
            bool byCoordinate = false;
            if (cb.matchesCoordinate(x, y, &byCoordinate)) {
#ifndef NDEBUG
                CCAssert(byCoordinate == cb.matchTile(tile, nullptr), "matchesCoordinate differs from matchTile");
#endif
            } else {
                byCoordinate = cb.matchTile(tile, nullptr);
            }
            known = byCoordinate ? 2 : 1;
            matchedTiles.push_back(tileIndex);
        }
        return known == 2;
    }
    // Whether matches answered false for the tile in this search already.
    bool isKnownNoTarget(int tileIndex) const
    {
        return matched[static_cast<size_t>(tileIndex)] == 1;
    }
    // The tiles matches was asked of in this search, in the order asked, and its answers.
    size_t matchedCount() const
    {
        return matchedTiles.size();
    }
    int matchedTile(size_t i) const
    {
        return matchedTiles[i];
    }
    bool matchedTarget(size_t i) const
    {
        return matched[static_cast<size_t>(matchedTiles[i])] == 2;
    }

    // A step of this search between two tiles (by index) where a building lets walkers through
    // by its stock, and UnusualStepMemo::passageOf their buildings then.
    struct PassageRead {
        int32_t from;
        int32_t to;
        uint8_t passage;
    };
    void notePassage(int from, int to, uint8_t passage)
    {
        passages.push_back(PassageRead{from, to, passage});
    }
    size_t passageCount() const
    {
        return passages.size();
    }
    PassageRead const& passageRead(size_t i) const
    {
        return passages[i];
    }
    // A rectangle (inclusive corners) that holds every tile whose steps or buildings the
    // search read: the tiles of the nodes closed and their neighbours; false when none was
    // closed.
    bool readBounds(int* left, int* top, int* right, int* bottom) const;

    // Makes room for the nodes one expansion may open (open and openInstead check for none):
    // with no call left between a step and its new node, the step's g and f stay in registers.
    // No list holds more entries than there are nodes (a node is opened, set aside and closed
    // once at most), and each has room for as many: one check covers them all.
    __attribute__((always_inline)) void reserveChildren()
    {
        if (__builtin_expect(nodes.size() + 8 > nodes.room(), 0)) {
            growLists();
        }
    }
    // Appends an open node with its f, of the tile with that index; answers its index. Room
    // was made by reserveChildren.
    __attribute__((always_inline)) int open(int x, int y, int direction, int parent, float g, float f, int tile)
    {
        const int index = append(x, y, direction, parent, g, tile);
        const size_t hole = heap.size();
        heap.appendReserved();
        siftUp(hole, orderKey(f, index));
        return index;
    }
    // The same with room made first.
    int open(int x, int y, int direction, int parent, float g, float f)
    {
        reserveChildren();
        return open(x, y, direction, parent, g, f, x + y * mapWidth);
    }
    // The newest node of a tile reached in this search, while it is open; -1 once closed.
    int newestOpen(int tile) const
    {
        const int node = newest[static_cast<size_t>(tile)];
        return heapPos[static_cast<size_t>(node)] != kClosed ? node : -1;
    }
    // Appends an open node as open does, in place of the open node dead (of the same tile, with
    // a greater f): dead leaves the open list, set aside. It is closed all the same once a node
    // with a greater f is closed, counted as a pop that expands nothing (restoreSetAside).
    // Slower: the keys set aside in a second heap, closed from there in their turn (a tenth
    // more instructions, as a pop there costs about what it saves here), and dead left in the
    // open list to be taken in its turn as a superseded node, with no heap positions nor closed
    // keys noted (7% more instructions, a tenth more CPU time: the extra pops cost more than
    // the notes they save).
    __attribute__((always_inline)) int openInstead(int dead, int x, int y, int direction, int parent, float g, float f,
                                                   int tile)
    {
        const int index = append(x, y, direction, parent, g, tile);
        const size_t hole = heapPos[static_cast<size_t>(dead)];
        heapPos[static_cast<size_t>(dead)] = kClosed;
        SetAside& entry = setAside.appendReserved();
        entry.key = heap[hole];
        entry.closedBefore = static_cast<uint32_t>(closedKeys.size());
        siftUp(hole, orderKey(f, index));
        return index;
    }
    // The nodes set aside by openInstead.
    size_t setAsideCount() const
    {
        return setAside.size();
    }
    // Ends the setting aside: the nodes set aside that are closed by now (all of them when
    // emptied) count as expanded, the others are open again. Answers how many were closed.
    int restoreSetAside(bool emptied);
    // Closes and answers the open node with the least f (the earliest on ties); -1 when none.
    int closeBest();
    // The open node closeBest would answer now; -1 when none.
    int peekBest() const
    {
        return heap.empty() ? -1 : static_cast<int>(static_cast<uint32_t>(heap.front()));
    }
    // The closed node (one closeBest answered) whose tile has the least estimate, the
    // earliest on ties; -1 when none. For a map width tiles wide.
    int nearestClosed(int width);
    // Room for eight more nodes in every list.
    __attribute__((noinline)) void growLists();

    SearchList<SearchNode> nodes;
    SearchStats stats;

private:
    // f in the high half, mapped so that unsigned order is float order (-0 counts as +0),
    // the node index in the low half: the least key is the least f, earliest on ties.
    static uint64_t orderKey(float f, int node)
    {
        f += 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        return (static_cast<uint64_t>(bits) << 32) | static_cast<uint32_t>(node);
    }
    // A 4-ary min-heap: shallower than a binary one, and four children share a cache line.
    // Measured slower: 2- and 8-ary heaps, sentinel-padded children, a sift to the bottom
    // then up, sinking the next pushed key from the root left empty by closeBest, and
    // buckets by f (1/32 to 1/128 of a unit wide) holding lists of nodes: a fifth fewer
    // instructions, but walking the lists waits on memory. Not faster either: a radix heap
    // over these keys with one array per bucket (keys move down 3.5 buckets each on average:
    // a tenth more instructions), and a heap of the keys of the current 1/2-unit range of f
    // with one array per each of the next 64 ranges (as many instructions as this heap), and
    // the last level sifted without branches, reading four never-less keys for a hole without
    // children (the compiler turns the selects into branches again), and prefetching a hole's
    // sixteen grandchildren before comparing its children. More instructions: prefetching the
    // next root's node at the root's level of closeBest (1% more checked in the loop, 6% more
    // with that level taken out of the loop).
    __attribute__((always_inline)) void pushHeap(uint64_t key)
    {
        const size_t hole = heap.size();
        heap.append();
        siftUp(hole, key);
    }
    // Places key at the hole or above it, moving greater keys down; every key's position noted.
    __attribute__((always_inline)) void siftUp(size_t hole, uint64_t key)
    {
        while (hole > 0) {
            const size_t parent = (hole - 1) / 4;
            const uint64_t above = heap[parent];
            if (key >= above) {
                break;
            }
            heap[hole] = above;
            heapPos[static_cast<uint32_t>(above)] = static_cast<uint32_t>(hole);
            hole = parent;
        }
        heap[hole] = key;
        heapPos[static_cast<uint32_t>(key)] = static_cast<uint32_t>(hole);
    }
    __attribute__((always_inline)) int append(int x, int y, int direction, int parent, float g, int tile)
    {
        const int index = static_cast<int>(nodes.size());
        SearchNode& node = nodes.appendReserved();
        node.x = static_cast<int16_t>(x);
        node.y = static_cast<int16_t>(y);
        node.direction = static_cast<int8_t>(direction);
        node.parent = parent;
        node.g = g;
        heapPos.appendReserved();
        newest[static_cast<size_t>(tile)] = index;
        return index;
    }
    static constexpr uint32_t kClosed = UINT32_MAX;
    SearchList<uint64_t> heap;
    // Per node: its position in the heap, or kClosed.
    SearchList<uint32_t> heapPos;
    // Per tile: its newest node (valid for the tiles reached in this search). Not clearly
    // faster (2% less CPU time at best, within the noise): kept in the tile's state next to
    // bestF (12-byte states; 1% more instructions), the search's large arrays and the step
    // records in huge pages, and both with 8-byte step records.
    std::vector<int32_t> newest;
    // The keys closed by closeBest in order, and the keys set aside with the count of keys
    // closed before: one is closed with the first greater key closed after it was set aside
    // (it was open until then, so every key closed in between was less). Not faster: noting
    // the closed keys only while nodes are set aside (the check costs more than the stores),
    // and the keys of a type of their own, so that stores to them are known not to change the
    // lists' counts (the compiler emits the same loads). Not clearly faster (0.3% fewer
    // instructions, times within the noise): restoreSetAside reading the keys backwards once,
    // without storing the greatest of each suffix.
    SearchList<uint64_t> closedKeys;
    struct SetAside {
        uint64_t key;
        uint32_t closedBefore;
    };
    SearchList<SetAside> setAside;
    int mapWidth = 0;
    std::vector<TileState> tiles;
    std::vector<int32_t> candidates;
    // The tiles touched by the running search, to be reset by the next one.
    SearchList<int32_t> touched;
    // Per tile: 0 not asked yet, 1 no target, 2 a target; and the tiles asked.
    std::vector<uint8_t> matched;
    SearchList<int32_t> matchedTiles;
    SearchList<PassageRead> passages;
};

inline int SearchSpace::closeBest()
{
    if (heap.empty()) {
        return -1;
    }
    // An open node remains: fewer keys were closed than there are nodes.
    closedKeys.appendReserved() = heap.front();
    const int top = static_cast<int>(static_cast<uint32_t>(heap.front()));
    heapPos[static_cast<size_t>(top)] = kClosed;
    const uint64_t last = heap.back();
    heap.pop_back();
    const size_t size = heap.size();
    if (size > 0) {
        // Sift the last entry down from the root. Keys are unique (they hold the index).
        size_t hole = 0;
        // Without branches: which child is least is not predictable.
        auto leastOfFour = [this](size_t first, size_t * child) __attribute__((always_inline))
        {
            uint64_t const* c = &heap[first];
            const bool second = c[1] < c[0];
            const uint64_t a = second ? c[1] : c[0];
            const size_t ia = second ? first + 1 : first;
            const bool fourth = c[3] < c[2];
            const uint64_t b = fourth ? c[3] : c[2];
            const size_t ib = fourth ? first + 3 : first + 2;
            *child = b < a ? ib : ia;
            return b < a ? b : a;
        };
        // The levels whose every entry has four children: (4^(L+2) - 1) / 3 <= size for level
        // L. Their count changes only when the heap grows or shrinks past a level, so the end
        // of this loop is predicted, unlike a check of each hole's children.
        const int fullLevels = (63 - __builtin_clzll(3 * static_cast<unsigned long long>(size) + 1)) / 2 - 1;
        for (int level = 0; level < fullLevels; ++level) {
            size_t child;
            const uint64_t least = leastOfFour(4 * hole + 1, &child);
            if (least >= last) {
                heap[hole] = last;
                heapPos[static_cast<uint32_t>(last)] = static_cast<uint32_t>(hole);
                ++stats.expanded;
                return top;
            }
            heap[hole] = least;
            heapPos[static_cast<uint32_t>(least)] = static_cast<uint32_t>(hole);
            hole = child;
        }
        // The level below holds between 1 and 4^(level + 1) entries: the hole there may have
        // children, and theirs have none.
        const size_t first = 4 * hole + 1;
        if (first < size) {
            size_t child = first;
            uint64_t least;
            if (first + 3 < size) {
                least = leastOfFour(first, &child);
            } else {
                least = heap[first];
                for (size_t c = first + 1; c < size; ++c) {
                    if (heap[c] < least) {
                        least = heap[c];
                        child = c;
                    }
                }
            }
            if (least < last) {
                heap[hole] = least;
                heapPos[static_cast<uint32_t>(least)] = static_cast<uint32_t>(hole);
                hole = child;
            }
        }
        heap[hole] = last;
        heapPos[static_cast<uint32_t>(last)] = static_cast<uint32_t>(hole);
    }
    ++stats.expanded;
    return top;
}

SearchSpace& searchSpace();
SearchStats const& lastSearchStats();

// The answers for the steps the walking step cache leaves to the finder (a building on either
// tile, a step allowed only into a target), kept across searches while the map's walkability
// generation stands: they follow from the two tiles alone. Where a building on one of them
// lets walkers through by its stock, the answer holds while both buildings' passage does (the
// passage the answer was asked with is kept beside it). A new generation that only changed
// the buildings of some areas drops the answers from those areas and their borders only.
class UnusualStepMemo {
public:
    // A step's cost, or kRefused; kUnknown until asked.
    static constexpr float kRefused = -1.0f;
    static constexpr float kUnknown = -2.0f;
    struct TileSteps {
        uint32_t epoch;
        // By direction, then into a non-target (0) or a target (1).
        float cost[8][2];
        // The same way: passageOf the step's two buildings when it was asked.
        uint8_t passage[8][2];
    };
    // 0 when neither building lets walkers through by its stock; else 1 plus whether from
    // (2) and to (1) let them through now.
    static uint8_t passageOf(Building const* from, Building const* to, PathFinderFlags flags)
    {
        const bool fromByStock = from && from->isPassageByStock();
        const bool toByStock = to && to->isPassageByStock();
        if (!fromByStock && !toByStock) {
            return 0;
        }
        return static_cast<uint8_t>(1 + (fromByStock && from->isPassable(flags) ? 2 : 0) +
                                    (toByStock && to->isPassable(flags) ? 1 : 0));
    }
    // The steps of the map (count tiles) at its walkability generation, for one combination of
    // the step flags (PathFinder_Diagonal and PathFinder_UseStreets): what an earlier search at
    // the same flags left stays, but for the answers the changes since then may have changed.
    TileSteps* begin(TileMap const* map, size_t count, PathFinderFlags flags);
    uint32_t currentEpoch() const { return epoch; }
    // Searches that kept what the last one left, and those that kept it but for some areas.
    long keptCount() const { return kept; }
    long keptButAreasCount() const { return keptButAreas; }

private:
    std::vector<TileSteps> steps[4];
    uint64_t generations[4] = {0, 0, 0, 0};
    uint32_t epochs[4] = {0, 0, 0, 0};
    uint32_t epoch = 0;
    long kept = 0;
    long keptButAreas = 0;
    std::vector<TileMap::Area> areas;
};
UnusualStepMemo& unusualStepMemo();

// Whether searches that gave up are remembered and asked again answered from memory (on at
// the start), and counts of them.
struct GivenUpSettings {
    bool enabled = true;
    // Searches that gave up (answered from memory or not), those kept, those answered.
    long gaveUp = 0;
    long kept = 0;
    long answered = 0;
};
GivenUpSettings& givenUpSettings();

// The answers of searches that gave up (their node limit reached or their open list emptied
// before a node arrived), each with the inputs that decide it: the callback's class, flags and
// node limit, the starts and the candidates in order. A search asked again with the same
// inputs is answered from memory while nothing it read can have changed: no building changed
// within the rectangle of the tiles it read (its closed nodes' tiles and their neighbours) or
// beside it, the callback says the same of every tile it was asked whether it is a target, and
// the buildings that let walkers through by their stock that its steps read let them through
// as they did. Only searches that take their steps from the map and their estimates and
// arrivals from the candidates' rectangles are kept (remembers). Main thread only.
template <class T>
class GivenUpSearchMemo {
public:
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    // The entries have their room in the memory itself (no allocation while the game runs):
    // a search with more of any of these is not kept. A search that gives up is noted the
    // first time (its inputs only: most are never asked again) and kept the second.
    static constexpr size_t kCapacity = 64;
    static constexpr size_t kMaxStarts = 8;
    static constexpr size_t kMaxCandidates = 24;
    static constexpr size_t kMaxPath = 96;
    static constexpr size_t kMaxMatched = 512;
    static constexpr size_t kMaxPassages = 128;

    static bool remembers(IPathFinderCallback<T> const& cb)
    {
        return givenUpSettings().enabled && !(cb.flags & PathFinder_BuildStreet) && !cb.hasCustomSteps() &&
               !cb.hasCustomEstimates() && !cb.hasCustomArrivals();
    }
    // A digest of the inputs that decide a search.
    static uint64_t keyOf(IPathFinderCallback<T> const& cb, std::vector<Coordinate> const& starts,
                          std::vector<Candidate> const& candidates);
    // True when a search with these inputs is kept and still holds: its result into *result,
    // its path into path (when given and the search found one), its target into cb.result, and
    // its counts into *stats.
    bool answer(TileMap const* map, uint64_t key, std::vector<Coordinate> const& starts,
                std::vector<Candidate> const& candidates, IPathFinderCallback<T>& cb, Path* path,
                PathFinderResult* result, SearchStats* stats);
    // Keeps the search just run in space, which gave up with result and path.
    void keep(TileMap const* map, uint64_t key, std::vector<Coordinate> const& starts,
              std::vector<Candidate> const& candidates, IPathFinderCallback<T> const& cb, SearchSpace const& space,
              PathFinderResult result, Path const& path);

private:
    // A building whose passage follows its stock, one of whose tiles a step read, and whether
    // it let walkers through then. It stands there while no building change came near.
    struct StockPassage {
        int32_t tile;
        bool passable;
    };
    struct Entry {
        // Inputs noted (a search seen once); answer kept as well (a search asked again).
        bool live = false;
        bool answers = false;
        uint64_t key = 0;
        std::type_info const* kind = nullptr;
        PathFinderFlags flags = 0;
        int maxIterations = 0;
        PathFinderResult result = PathFinderResult_NotFound;
        T target = T();
        SearchStats stats;
        // The walkability generation the entry was last known to hold at, and the rectangle
        // of the tiles read (SearchSpace::readBounds).
        uint64_t generation = 0;
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        size_t startCount = 0;
        size_t candidateCount = 0;
        size_t pathLength = 0;
        size_t matchedCount = 0;
        size_t passageCount = 0;
        Coordinate starts[kMaxStarts];
        Candidate candidates[kMaxCandidates];
        Coordinate path[kMaxPath];
        // The tiles asked whether they are targets: the index of a tile that is one, ~index of
        // one that is not.
        int32_t matched[kMaxMatched];
        StockPassage passages[kMaxPassages];
    };
    bool sameInputs(Entry const& e, uint64_t key, IPathFinderCallback<T> const& cb,
                    std::vector<Coordinate> const& starts, std::vector<Candidate> const& candidates) const;
    bool holds(Entry& e, TileMap const* map, IPathFinderCallback<T>& cb);
    // The by-stock buildings the search's steps read into e, each once; false when there are
    // too many.
    bool notePassages(TileMap const* map, SearchSpace const& space, Entry* e);

    Entry entries[kCapacity];
    // The entries' keys side by side: a look-up reads one line of them, not a line of each
    // entry.
    uint64_t keys[kCapacity] = {};
    size_t count = 0;
    size_t next = 0;
    std::vector<TileMap::Area> areas;
    struct ReadBuilding {
        Building const* building;
        int32_t tile;
        bool passable;
    };
    std::vector<ReadBuilding> readBuildings;
};
template <class T>
GivenUpSearchMemo<T>& givenUpSearchMemo()
{
    static GivenUpSearchMemo<T> memo;
    return memo;
}

// ---- The search ----

// Appends every candidate that matchTile fills over the whole map, each once, in the order
// of the scan: columns from x = width - 1 down, within them rows from y = height - 1 down.
template <class T>
void scanCandidates(TileMap const* map, IPathFinderCallback<T>& cb,
                    std::vector<typename IPathFinderCallback<T>::Candidate>* out);

template <class T>
PathFinderResult findPath(TileMap const* map, int x, int y, IPathFinderCallback<T>& cb, Path* path);
template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts, IPathFinderCallback<T>& cb,
                          Path* path);
template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts,
                          std::vector<typename IPathFinderCallback<T>::Candidate>* candidates,
                          IPathFinderCallback<T>& cb, Path* path);
// The candidates' rectangles, eight to a block of 64 bytes (their x, y, widths and heights
// as 16-bit lanes): the path cache compares a tile with eight of them at once instead of
// reading the candidates one by one.
class PackedRects {
public:
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    static const size_t kLanes = 8;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear()
    {
        blocks.clear();
        count = 0;
    }
    // Appends the rectangle; false (nothing added) when it lies left of or above the origin,
    // has a negative side or ends past 32767.
    bool push_back(int x, int y, int width, int height);
    // The index of the first rectangle that holds the tile, or size().
    size_t firstContaining(int px, int py) const
    {
        // No rectangle reaches past these.
        if (px < 0 || py < 0 || px > INT16_MAX || py > INT16_MAX) {
            return count;
        }
        const Lanes tx = Lanes{} + static_cast<uint16_t>(px);
        const Lanes ty = Lanes{} + static_cast<uint16_t>(py);
        for (size_t b = 0; b < blocks.size(); ++b) {
            Block const& block = blocks[b];
            // Left of or above a rectangle wraps to more than any side.
            const auto inside = ((tx - block.x) < block.width) & ((ty - block.y) < block.height);
            uint64_t half[2];
            static_assert(sizeof half == sizeof inside, "two halves of eight lanes");
            std::memcpy(half, &inside, sizeof half);
            if (half[0] | half[1]) {
                // Lane i holds bits 16 i to 16 i + 15 (little-endian).
                const size_t lane = half[0] ? static_cast<size_t>(__builtin_ctzll(half[0])) / 16
                                            : 4 + static_cast<size_t>(__builtin_ctzll(half[1])) / 16;
                return b * kLanes + lane;
            }
        }
        return count;
    }

private:
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lanes are found from the low bits");
    // Unused lanes have no width: they hold no tile.
    struct Block {
        Lanes x;
        Lanes y;
        Lanes width;
        Lanes height;
    };
    std::vector<Block> blocks;
    size_t count = 0;
};
// The candidates' rectangles in their order into *out; false (and out cleared) when one does
// not fit.
template <class T>
bool packRects(std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates, PackedRects* out);

// The same after the candidates were sorted and trimmed: the path cache, then A*. packed,
// when given, holds the candidates' rectangles (packRects); it is read only for callbacks
// without their own estimates.
template <class T>
PathFinderResult findPathAmongSorted(TileMap const* map, std::vector<Coordinate> const& starts,
                                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                     IPathFinderCallback<T>& cb, Path* path, PackedRects const* packed = nullptr);
// True when a remembered route from one of the starts ends in a candidate: it becomes the
// path (when given) and the newest entry.
template <class T>
bool findPathInCache(TileMap const* map, std::vector<Coordinate> const& starts,
                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                     IPathFinderCallback<T>& cb, Path* path);
// The same reading the candidates' rectangles from packed (packRects) when it is given.
template <class T>
bool findPathInCachePacked(TileMap const* map, std::vector<Coordinate> const& starts,
                           std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                           IPathFinderCallback<T>& cb, Path* path, PackedRects const* packed);
template <class T>
PathFinderResult findPathWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                   std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                   IPathFinderCallback<T>& cb, Path* path);

}  // namespace pathfinding
}  // namespace map
}  // namespace game

#include "game/map/pathfinder_impl.h"
