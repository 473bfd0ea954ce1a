#include "game/map/tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/class_lookups.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/tickethandler.h"

namespace game {
namespace map {

namespace {

const float kHeightEpsilon = 0.0001f;

// Calls fn on every listener from the first to the last, walking the live list: a
// listener may remove itself or others while called.
template <class Listeners, class Fn>
void forEachForward(Listeners const& listeners, Fn fn)
{
    for (size_t i = 0; i < listeners.size();) {
        TileMapListener* listener = listeners[i];
        fn(listener);
        if (i < listeners.size() && listeners[i] == listener) {
            ++i;
        }
    }
}

}  // namespace

TileMapHooks& tileMapHooks()
{
    static TileMapHooks hooks;
    return hooks;
}

void resetTileMapHooks()
{
    tileMapHooks() = TileMapHooks();
}

void reportPlacementFeedback(IPlacementFeedbackReceiver* receiver, int x, int y, int w, int h, bool valid)
{
    if (!receiver) {
        return;
    }
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            receiver->setTileValid(x + i, y + j, valid);
        }
    }
}

// ---- Node grid ----

bool TileGrid::isWithinGrid(int x, int y) const
{
    return x >= 0 && x <= map->width && y >= 0 && y <= map->height;
}

GridNode* TileGrid::getMutableNode(int x, int y)
{
    CCAssert(isWithinGrid(x, y), "isWithinGrid(x, y)");
    // Heights and grounds decide walking steps.
    map->stepsStale = true;
    return &map->nodes[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(map->width + 1)];
}

GridNode const* TileGrid::getNode(int x, int y) const
{
    CCAssert(isWithinGrid(x, y), "isWithinGrid(x, y)");
    return &map->nodes[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(map->width + 1)];
}

void TileGrid::setHeight(int x, int y, float height)
{
    getMutableNode(x, y)->height = height;
}

void TileGrid::setGround(int x, int y, GroundType const* ground, int subtype)
{
    CCAssert(isWithinGrid(x, y), "isWithinGrid(x, y)");
    GridNode* node = getMutableNode(x, y);
    node->ground = ground;
    node->subtype = subtype;
}

void TileGrid::setHeightArea(int x, int y, int w, int h, float height)
{
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            setHeight(x + i, y + j, height);
        }
    }
}

void TileGrid::setGroundArea(int x, int y, int w, int h, GroundType const* ground, int subtype)
{
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            setGround(x + i, y + j, ground, subtype);
        }
    }
}

bool TileGrid::matchHeightPattern(int x, int y, int w, int h, std::string const& pattern) const
{
    CCAssert(pattern.length() == static_cast<size_t>(w * h) || pattern.length() == 1,
             "pattern.length() == (w*h) || pattern.length() == 1");
    if (w <= 0 || h <= 0 || !isWithinGrid(x, y) || !isWithinGrid(x + w - 1, y + h - 1)) {
        return false;
    }
    const float base = map->getBaseZ(x, y, w - 1, h - 1);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const char cmp = pattern.length() == 1 ? pattern[0] : pattern[static_cast<size_t>(j * w + i)];
            CCAssert(cmp >= '0' && cmp <= '9', "cmp >= '0' && cmp <= '9'");
            const int k = cmp - '0';
            const float expected = k == 0 ? base : base + 1.0f / static_cast<float>(k);
            if (std::fabs(getNode(x + i, y + j)->height - expected) > kHeightEpsilon) {
                return false;
            }
        }
    }
    return true;
}

bool TileGrid::matchGroundPattern(int x, int y, int w, int h, std::string const& ground,
                                  std::string const& subtypes) const
{
    CCAssert(ground.length() == static_cast<size_t>(w * h) || ground.length() == 1,
             "ground.length() == (w*h) || ground.length() == 1");
    CCAssert(subtypes.length() == static_cast<size_t>(w * h) || subtypes.length() == 1 || subtypes.empty(),
             "subtypes.length() == (w*h) || subtypes.length() == 1 || subtypes.empty()");
    if (w <= 0 || h <= 0 || !isWithinGrid(x, y) || !isWithinGrid(x + w - 1, y + h - 1)) {
        return false;
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const size_t index = static_cast<size_t>(j * w + i);
            GridNode const* node = getNode(x + i, y + j);
            const char key = ground.length() == 1 ? ground[0] : ground[index];
            if (!node->ground || node->ground->getKey() != key) {
                return false;
            }
            if (!subtypes.empty()) {
                const char digit = subtypes.length() == 1 ? subtypes[0] : subtypes[index];
                if (node->subtype + '0' != digit) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool TileGrid::hasBuildableGround(int x, int y, int w, int h) const
{
    CCAssert(map->isWithinMap(x, y) && map->isWithinMap(x + w - 1, y + h - 1), "the tiles lie on the map");
    const size_t columns = static_cast<size_t>(map->width) + 1;
    GridNode const* first = map->nodes.data() + static_cast<size_t>(x) + static_cast<size_t>(y) * columns;
    // Every corner of the area has buildable ground, then every tile is flat.
    GridNode const* row = first;
    for (int j = 0; j <= h; ++j, row += columns) {
        for (int i = 0; i <= w; ++i) {
            if (!row[i].hasGroundFlag(Ground_Buildable)) {
                return false;
            }
        }
    }
    row = first;
    for (int j = 0; j < h; ++j, row += columns) {
        GridNode const* below = row + columns;
        for (int i = 0; i < w; ++i) {
            // Tile::isFlat: the east, south and west corners at the north corner's height.
            const float level = row[i].height;
            if (!(row[i + 1].height == level && below[i + 1].height == level && below[i].height == level)) {
                return false;
            }
        }
    }
    return true;
}

// ---- Construction ----

struct TileMap::Baseline {
    NodeArray nodes;
    // By tile index: the street, its connections and the ambient object, and the two byte
    // columns of the tiles (TileBytes) as they were.
    std::vector<StreetType const*> streets;
    std::vector<uint8_t> connections;
    std::vector<AmbientObject const*> ambient;
    std::vector<uint8_t> streetKeys;
    std::vector<uint8_t> ambientFlags;
    // The tiles that had a street, and those that had an ambient object.
    std::vector<size_t> streetTiles;
    std::vector<size_t> ambientTiles;
};

namespace {

// Calls fn(i) for every i below count where the bytes of a and b differ: a reset looks at the
// few tiles whose column bytes changed.
template <class Fn>
void forEachDifferentByte(uint8_t const* a, uint8_t const* b, size_t count, Fn fn)
{
    for (auto at = std::mismatch(a, a + count, b); at.first != a + count;
         at = std::mismatch(at.first + 1, a + count, at.second + 1)) {
        fn(static_cast<size_t>(at.first - a));
    }
}

}  // namespace

TileMap::TileMap() : width(0), height(0), game(nullptr), grid(this), walkList(nullptr), walkIndex(0)
{
}

TileMap::TileMap(int width_, int height_) : TileMap()
{
    init(width_, height_);
}

ClassLookups& TileMap::getClassLookups() const
{
    if (!classLookups) {
        classLookups.reset(new ClassLookups());
    }
    return *classLookups;
}

TileMap::~TileMap()
{
    deleteAllObjects();
}

void TileMap::deleteAllObjects()
{
    // Everyone drops their references to everyone, and all tickets close: each object hears
    // once of all of them, rather than of each in turn.
    const DeletedObjects all(objects);
    for (size_t i = objects.size(); i > 0; --i) {
        if (i > objects.size()) {
            i = objects.size();
            if (i == 0) {
                break;
            }
        }
        objects[i - 1]->onObjectsDeleted(all);
    }
    for (size_t i = all.size(); i > 0; --i) {
        closeTicketsOf(all[i - 1]);
    }
    // Only add gives tiles a building (listed among the placed ones) or a lock (listed by
    // owner).
    for (PlacedBuilding const& placed : placedBuildings) {
        for (int y = placed.y; y < placed.y + placed.height; ++y) {
            for (int x = placed.x; x < placed.x + placed.width; ++x) {
                if (isWithinMap(x, y) && tiles[static_cast<size_t>(x + y * width)].building == placed.building) {
                    tiles[static_cast<size_t>(x + y * width)].building = nullptr;
                }
            }
        }
    }
    for (auto const& owned : lockedTilesOf) {
        for (size_t index : owned.second) {
            tiles[index].lock.reset();
        }
    }
    lockedTilesOf.clear();
    placedBuildings.clear();
    classScans.clear();
    ++placedGeneration;
    frameObjects.clear();
    frameSchedule.clear();
    secondObjects.clear();
    tenSecondObjects.clear();
    while (!objects.empty()) {
        MapObject* object = objects.back();
        objects.pop_back();
        // Queued objects that are still ours are deleted here, and only here.
        if (!deletionQueue.empty()) {
            deletionQueue.erase(std::remove(deletionQueue.begin(), deletionQueue.end(), object), deletionQueue.end());
        }
        delete object;
    }
    flushDeletionQueue();
}

void TileMap::keepAsBaseline()
{
    CCAssert(objects.empty(), "objects.empty()");
    std::unique_ptr<Baseline> kept(new Baseline());
    kept->nodes = NodeArray::unwritten(nodes.size());
    if (nodes.size() > 0) {
        std::memcpy(static_cast<void*>(kept->nodes.data()), nodes.data(), nodes.size() * sizeof(GridNode));
    }
    const size_t count = tiles.size();
    kept->streets.resize(count, nullptr);
    kept->connections.resize(count, 0);
    kept->ambient.resize(count, nullptr);
    if (count > 0) {
        kept->streetKeys.assign(tiles.streetKeys(), tiles.streetKeys() + count);
        kept->ambientFlags.assign(tiles.ambientFlags(), tiles.ambientFlags() + count);
    }
    for (size_t i = 0; i < count; ++i) {
        Tile const& tile = tiles[i];
        if (kept->streetKeys[i] != 0) {
            kept->streets[i] = tile.street;
            kept->connections[i] = tile.streetConnections;
            kept->streetTiles.push_back(i);
        }
        if (kept->ambientFlags[i] != 0) {
            kept->ambient[i] = tile.ambientObject;
            kept->ambientTiles.push_back(i);
        }
    }
    baseline = std::move(kept);
}

void TileMap::reset()
{
    CCAssert(walkList == nullptr, "not while the map updates its objects");
    deleteAllObjects();
    while (!getListeners().empty()) {
        ListenerSupport<TileMapListener>::removeListener(getListeners().back());
    }
    // What the objects left behind at the broker goes as it would with the map.
    broker.clear();
    if (!baseline) {
        // The baseline of init: default nodes, no street, no ambient object.
        std::unique_ptr<Baseline> blank(new Baseline());
        blank->nodes = NodeArray(nodes.size());
        blank->streets.resize(tiles.size(), nullptr);
        blank->connections.resize(tiles.size(), 0);
        blank->ambient.resize(tiles.size(), nullptr);
        blank->streetKeys.resize(tiles.size(), 0);
        blank->ambientFlags.resize(tiles.size(), 0);
        baseline = std::move(blank);
    }
    Baseline const& kept = *baseline;
    if (nodes.size() > 0) {
        std::memcpy(static_cast<void*>(nodes.data()), kept.nodes.data(), nodes.size() * sizeof(GridNode));
    }
    // Only a tile whose street key or ambient flag differs from the baseline's, or that had a
    // street or an ambient object then, may differ now: a tile without a street has no
    // connections. Writing a tile's street or ambient object also writes its column byte.
    const size_t count = tiles.size();
    if (count > 0) {
        forEachDifferentByte(tiles.streetKeys(), kept.streetKeys.data(), count, [&](size_t i) {
            tiles[i].street = kept.streets[i];
            tiles[i].streetConnections = kept.connections[i];
        });
        forEachDifferentByte(tiles.ambientFlags(), kept.ambientFlags.data(), count,
                             [&](size_t i) { tiles[i].ambientObject = kept.ambient[i]; });
    }
    for (size_t i : kept.streetTiles) {
        tiles[i].street = kept.streets[i];
        tiles[i].streetConnections = kept.connections[i];
    }
    for (size_t i : kept.ambientTiles) {
        tiles[i].ambientObject = kept.ambient[i];
    }
    classLookups.reset();
    checkedLocks = CheckedLocks();
    pathCache.clear();
    searchBudget = SearchBudget();
    frameNumber = 0;
    walkSeq = 0;
    frameDt = 0.0f;
    steadyDt = false;
    walkIndex = 0;
    changedInBatch = false;
    // Every remembered step and walk summary is worked out again.
    stepsStale = true;
}

void TileMap::clearGrid()
{
    for (Tile& tile : tiles) {
        tile.building = nullptr;
        tile.lock.reset();
    }
    tiles.clear();
    nodes.clear();
    lockedTilesOf.clear();
    placedBuildings.clear();
    classScans.clear();
    ++placedGeneration;
}

TileMap::PlacedBuilding const* TileMap::findPlaced(Building const* building) const
{
    const size_t at = building->placedEntry;
    return at < placedBuildings.size() && placedBuildings[at].building == building ? &placedBuildings[at] : nullptr;
}

void TileMap::unlistPlaced(Building const* building)
{
    if (!findPlaced(building)) {
        return;
    }
    const size_t at = building->placedEntry;
    ++placedGeneration;
    if (at + 1 != placedBuildings.size()) {
        placedBuildings[at] = placedBuildings.back();
        placedBuildings[at].building->placedEntry = at;
    }
    placedBuildings.pop_back();
}

std::vector<TileMap::ScannedBuilding> const& TileMap::getPlacedInScanOrder(BuildingClass const* buildingClass) const
{
    ClassScan& scan = classScans[buildingClass];
    if (scan.generation == placedGeneration) {
        return scan.buildings;
    }
    scan.generation = placedGeneration;
    scan.buildings.clear();
    for (PlacedBuilding const& placed : placedBuildings) {
        if (placed.buildingClass != buildingClass) {
            continue;
        }
        bool found = false;
        for (int x = placed.x + placed.width - 1; x >= placed.x && !found; --x) {
            for (int y = placed.y + placed.height - 1; y >= placed.y; --y) {
                if (isWithinMap(x, y) && getTile(x, y)->building == placed.building) {
                    scan.buildings.push_back(
                        ScannedBuilding{placed.building, x, y, placed.x, placed.y, placed.width, placed.height});
                    found = true;
                    break;
                }
            }
        }
    }
    // A tile holds one building: no two entries share a first tile.
    std::sort(scan.buildings.begin(), scan.buildings.end(),
              [](ScannedBuilding const& a, ScannedBuilding const& b) { return a.x != b.x ? a.x > b.x : a.y > b.y; });
    return scan.buildings;
}

void TileArray::clear()
{
    for (size_t i = count; i > 0; --i) {
        items[i - 1].~Tile();
    }
    if (bytes) {
        bytes->~TileBytes();
    }
    ::operator delete(block);
    block = nullptr;
    bytes = nullptr;
    items = nullptr;
    count = 0;
}

void TileArray::make(int width, int height, GridNode* nodes)
{
    clear();
    // A tile keeps its place and its grid's row length in 16 bits.
    CCAssert(width < 0x7FFF && height < 0x7FFF, "a map side fits a tile's place");
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (total == 0) {
        return;
    }
    static_assert(sizeof(TileBytes) % alignof(Tile) == 0, "the tiles follow the TileBytes");
    char* memory = static_cast<char*>(::operator new(sizeof(TileBytes) + total * sizeof(Tile) + 2 * total));
    block = memory;
    items = reinterpret_cast<Tile*>(memory + sizeof(TileBytes));
    uint8_t* byteColumns = reinterpret_cast<uint8_t*>(items + total);
    // No tile has a street or an ambient object yet.
    std::memset(byteColumns, 0, 2 * total);
    bytes = new (memory) TileBytes();
    bytes->streetKeys = byteColumns;
    bytes->ambient = byteColumns + total;
    // The tiles find their corners here.
    bytes->nodes = nodes;
    // One pass over the tiles. The tiles of a row differ only in their column: each row's
    // first, inner and last tile is made once by the constructor, and every tile takes the
    // bytes of its kind with the column moved along, a word at a time (a handful of stores a
    // tile instead of one a member). Measured without gain: two inner tiles a step as seven
    // 16-byte stores (the writes are bound by the bytes, not the stores).
    static_assert(sizeof(Tile) % sizeof(uint64_t) == 0, "a tile is whole words");
    static_assert(offsetof(Tile, x) == 2 && sizeof(Tile::x) == 2, "the column is the second half-word");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a tile's words are little-endian");
    constexpr size_t kWords = sizeof(Tile) / sizeof(uint64_t);
    const uint64_t kNextColumn = uint64_t(1) << 16;
    const std::ptrdiff_t columns = static_cast<std::ptrdiff_t>(width) + 1;
    // The bytes of a tile of the given kind at column x of row y.
    auto imageOf = [columns](int x, int y, unsigned present, uint64_t* words) {
        const Tile made(x, y, columns, static_cast<uint8_t>(present));
        std::memcpy(words, static_cast<void const*>(&made), sizeof(Tile));
    };
    char* out = reinterpret_cast<char*>(items);
    for (int y = 0; y < height; ++y) {
        const unsigned rowPresent = TileNeighbours::kOnMap | (y > 0 ? 1u : 0u) | (y + 1 < height ? 4u : 0u);
        uint64_t words[kWords];
        // The row's first and last tile lack a side neighbour; the tiles between have both.
        imageOf(0, y, rowPresent | (width > 1 ? 2u : 0u), words);
        std::memcpy(out, words, sizeof(Tile));
        out += sizeof(Tile);
        if (width > 2) {
            imageOf(1, y, rowPresent | 2u | 8u, words);
            // The words after the first are the same in every inner tile (kept in registers:
            // a buffer of them would be read again after every store through `out`).
            static_assert(kWords == 5, "a tile is five words");
            uint64_t first = words[0];
            const uint64_t w1 = words[1], w2 = words[2], w3 = words[3], w4 = words[4];
            for (int x = 1; x + 1 < width; ++x, out += sizeof(Tile)) {
                std::memcpy(out, &first, 8);
                std::memcpy(out + 8, &w1, 8);
                std::memcpy(out + 16, &w2, 8);
                std::memcpy(out + 24, &w3, 8);
                std::memcpy(out + 32, &w4, 8);
                first += kNextColumn;
            }
        }
        if (width > 1) {
            imageOf(width - 1, y, rowPresent | 8u, words);
            std::memcpy(out, words, sizeof(Tile));
            out += sizeof(Tile);
        }
    }
    count = total;
}

NodeArray::NodeArray(size_t count_) : NodeArray(unwritten(count_))
{
    std::uninitialized_fill_n(items, count, GridNode());
}

NodeArray NodeArray::unwritten(size_t count)
{
    NodeArray made;
    if (count > 0) {
        made.items = static_cast<GridNode*>(::operator new(count * sizeof(GridNode)));
        made.count = count;
    }
    return made;
}

void TileMap::init(int width_, int height_)
{
    const int w = std::max(0, width_);
    const int h = std::max(0, height_);
    init(w, h, NodeArray(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1)));
}

void TileMap::init(int width_, int height_, NodeArray&& gridNodes)
{
    CCAssert(objects.empty(), "objects.empty()");
    clearGrid();
    baseline.reset();
    pathCache.clear();
    stepsStale = true;
    width = std::max(0, width_);
    height = std::max(0, height_);
    CCAssert(gridNodes.size() == static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1),
             "one node per corner");
    nodes = std::move(gridNodes);
    tiles.make(width, height, nodes.data());
}

void TileMap::setTileHeight(int x, int y, float h)
{
    CCAssert(isWithinMap(x, y), "isWithinMap(x, y)");
    grid.setHeightArea(x, y, 2, 2, h);
}

void TileMap::setTileGround(int x, int y, GroundType const* ground, int subtype)
{
    CCAssert(isWithinMap(x, y), "isWithinMap(x, y)");
    grid.setGroundArea(x, y, 2, 2, ground, subtype);
}

void TileMap::setTileHeights(int x, int y, int w, int h, float height_)
{
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            setTileHeight(x + i, y + j, height_);
        }
    }
}

void TileMap::setTileGrounds(int x, int y, int w, int h, GroundType const* ground, int subtype)
{
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            setTileGround(x + i, y + j, ground, subtype);
        }
    }
}

float TileMap::getBaseZ(int x, int y, int w, int h) const
{
    CCAssert(getConstGrid()->isWithinGrid(x, y), "getConstGrid()->isWithinGrid(x, y)");
    CCAssert(getConstGrid()->isWithinGrid(x + w, y + h), "getConstGrid()->isWithinGrid(x + w, y + h)");
    float base = 1000.0f;
    for (int j = 0; j <= h; ++j) {
        for (int i = 0; i <= w; ++i) {
            base = std::min(base, grid.getNode(x + i, y + j)->height);
        }
    }
    return base;
}

// ---- Play area ----

bool TileMap::intersectsPlayArea(int x, int y, int w, int h, int margin) const
{
    return isPlayable(x, y, margin) || isPlayable(x + w - 1, y, margin) || isPlayable(x, y + h - 1, margin) ||
           isPlayable(x + w - 1, y + h - 1, margin);
}

bool TileMap::isInPlayArea(int x, int y, int w, int h, int margin, IPlacementFeedbackReceiver* receiver) const
{
    if (receiver) {
        for (int i = 0; i < w; ++i) {
            for (int j = 0; j < h; ++j) {
                receiver->setTileValid(x + i, y + j, isPlayable(x + i, y + j, margin));
            }
        }
    }
    return isPlayable(x, y, margin) && isPlayable(x + w - 1, y, margin) && isPlayable(x, y + h - 1, margin) &&
           isPlayable(x + w - 1, y + h - 1, margin);
}

// ---- Objects ----

void TileMap::add(MapObject* object)
{
    objects.push_back(object);
    object->setMap(this);
    object->setBroker(&broker);
    switch (object->getUpdateInterval()) {
    case UpdateInterval_None: break;
    case UpdateInterval_EveryFrame:
        frameObjects.push_back(object);
        frameSchedule.append();
        break;
    case UpdateInterval_EverySecond: secondObjects.push_back(object); break;
    case UpdateInterval_EveryTenSeconds: tenSecondObjects.push_back(object); break;
    default: CCAssert(false, "false");
    }
    Listeners const& listeners = getListeners();
    for (size_t i = listeners.size(); i > 0;) {
        --i;
        listeners[i]->onObjectAdded(object);
        if (i > listeners.size()) {
            i = listeners.size();
        }
    }
    objectsChanged();
}

bool TileMap::add(int x, int y, Building* building)
{
    checkedLocks.held = false;
    checkedLocks.wanted = true;
    const bool fits = building->getClass()->canBePlacedAt(building, this, x, y, nullptr);
    checkedLocks.wanted = false;
    const bool added = fits && addWithoutCheck(x, y, building);
    checkedLocks.held = false;
    checkedLocks.locks.clear();
    return added;
}

void TileMap::keepCheckedLocks(Building const* building, int x, int y, std::map<Coordinate, TileLockInfo>&& locks) const
{
    if (!checkedLocks.wanted) {
        return;
    }
    checkedLocks.held = true;
    checkedLocks.building = building;
    checkedLocks.buildingClass = building->getClass();
    checkedLocks.x = x;
    checkedLocks.y = y;
    checkedLocks.width = building->getWidth();
    checkedLocks.height = building->getHeight();
    checkedLocks.direction = building->getDirection();
    checkedLocks.locks = std::move(locks);
}

std::map<Coordinate, TileLockInfo> TileMap::tileLocksOf(Building const* building, int x, int y)
{
    CheckedLocks& kept = checkedLocks;
    // A building placed from within the check or the class's hooks (a nested add) has taken
    // the kept locks over or dropped them: they are used only for the building they were
    // worked out for, as it stands now.
    if (kept.held && kept.building == building && kept.buildingClass == building->getClass() && kept.x == x &&
        kept.y == y && kept.width == building->getWidth() && kept.height == building->getHeight() &&
        kept.direction == building->getDirection()) {
        kept.held = false;
        return std::move(kept.locks);
    }
    kept.held = false;
    return building->getClass()->getTileLockFor(building, this, x, y);
}

void TileMap::reserveObjects(size_t count, size_t buildings)
{
    objects.reserve(objects.size() + count);
    placedBuildings.reserve(placedBuildings.size() + buildings);
    // Most objects of a town update every frame: units and working buildings.
    frameObjects.reserve(frameObjects.size() + count);
    frameSchedule.reserve(count);
}

bool TileMap::footprintIsFree(int x, int y, Building const* building, bool* replaces) const
{
    for (int i = 0; i < building->getWidth(); ++i) {
        for (int j = 0; j < building->getHeight(); ++j) {
            if (!isWithinMap(x + i, y + j)) {
                return false;
            }
            Building const* old = getTile(x + i, y + j)->building;
            if (old && !(old->getClass() && old->getClass()->hasFlag(Building_Volatile))) {
                return false;
            }
            *replaces = *replaces || old;
        }
    }
    return true;
}

bool TileMap::accepts(int x, int y, Building* building) const
{
    bool replaces = false;
    return building->getClass()->canBePlacedAt(building, this, x, y, nullptr) &&
           footprintIsFree(x, y, building, &replaces);
}

bool TileMap::addWithoutCheck(int x, int y, Building* building)
{
    BuildingClass const* buildingClass = building->getClass();
    const int w = building->getWidth();
    const int h = building->getHeight();
    // Refused before anything changes: a tile off the map or held by a lasting building.
    bool replaces = false;
    if (!footprintIsFree(x, y, building, &replaces)) {
        return false;
    }
    buildingClass->beforeBuildingPlaced(building, this, x, y);
    // The hook may have taken buildings off the footprint, never put one there: only a
    // footprint that held one is looked at again.
    for (int i = 0; i < w && replaces; ++i) {
        for (int j = 0; j < h; ++j) {
            Building* old = getTile(x + i, y + j)->building;
            if (old) {
                remove(old);
                enqueueForDeletion(old);
            }
        }
    }
    building->setPosition(x, y);
    add(building);
    if (game && tileMapHooks().unlockKey) {
        for (std::string const& key : buildingClass->getUnlockKeys()) {
            tileMapHooks().unlockKey(game, key);
        }
    }
    bool streetRemoved = false;
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            Tile* tile = &tiles[static_cast<size_t>(x + i + (y + j) * width)];
            tile->building = building;
            if (tile->street) {
                tile->street = nullptr;
                streetRemoved = true;
                stepsStale = true;
            }
        }
    }
    buildingTilesChanged(x, y, w, h);
    unlistPlaced(building);
    building->placedEntry = placedBuildings.size();
    placedBuildings.push_back(PlacedBuilding{building, buildingClass, x, y, w, h});
    ++placedGeneration;
    const std::map<Coordinate, TileLockInfo> locks = tileLocksOf(building, x, y);
    for (std::map<Coordinate, TileLockInfo>::const_iterator it = locks.begin(); it != locks.end(); ++it) {
        if (!isAccessible(it->first.x, it->first.y)) {
            continue;
        }
        // A lock decides where streets may go, not where units walk: the walking steps stay.
        const size_t index = static_cast<size_t>(it->first.x + it->first.y * width);
        Tile* tile = &tiles[index];
        for (MapObject* owner : it->second.owners) {
            std::vector<size_t>& locked = lockedTilesOf[owner];
            if (locked.empty()) {
                // Mostly the building's own locks: each of them goes here.
                locked.reserve(locks.size());
            }
            locked.push_back(index);
        }
        tile->lock.merge(it->second);
        CCAssert(tile->lock.lockedBy(building), "tile->lock.lockedBy(building)");
    }
    if (streetRemoved) {
        updateStreetConnections(false);
    }
    return true;
}

bool TileMap::remove(MapObject* object)
{
    bool found = false;
    std::vector<MapObject*>::reverse_iterator last = std::find(objects.rbegin(), objects.rend(), object);
    if (last != objects.rend()) {
        objects.erase(std::next(last).base());
        found = true;
    }
    if (object->isAsleep()) {
        object->wakeUp();
    }
    eraseFromList(frameObjects, object);
    eraseFromList(secondObjects, object);
    eraseFromList(tenSecondObjects, object);

    // Objects that never got a place on this map hold no tiles.
    const int ox = object->getTileX();
    const int oy = object->getTileY();
    bool removedFromTiles = false;
    for (int i = 0; i < object->getWidth(); ++i) {
        for (int j = 0; j < object->getHeight(); ++j) {
            if (!isWithinMap(ox + i, oy + j)) {
                continue;
            }
            // Read first: only a building leaving its tiles changes the walking steps.
            Tile* tile = &tiles[static_cast<size_t>(ox + i + (oy + j) * width)];
            if (tile->building && static_cast<MapObject*>(tile->building) == object) {
                Building* building = tile->building;
                tile->building = nullptr;
                if (!removedFromTiles) {
                    removedFromTiles = true;
                    buildingTilesChanged(ox, oy, object->getWidth(), object->getHeight());
                    unlistPlaced(building);
                    building->onRemovedFromMap();
                }
                found = true;
            }
        }
    }
    if (removedFromTiles) {
        // Again: the hook may have read tiles the loop had not cleared yet.
        buildingTilesChanged(ox, oy, object->getWidth(), object->getHeight());
    }
    const std::unordered_map<MapObject const*, std::vector<size_t>>::iterator locked = lockedTilesOf.find(object);
    if (locked != lockedTilesOf.end()) {
        for (size_t index : locked->second) {
            tiles[index].lock.removeOwner(object);
        }
        lockedTilesOf.erase(locked);
    }
    if (object->getMap() == this) {
        object->setMap(nullptr);
    }
    forEachForward(getListeners(), [object](TileMapListener* l) { l->onObjectRemoved(object); });
    objectsChanged();
    return found;
}

bool TileMap::isEnqueuedForDeletion(MapObject const* object) const
{
    return std::find(deletionQueue.begin(), deletionQueue.end(), object) != deletionQueue.end();
}

void TileMap::enqueueForDeletion(MapObject* object)
{
    if (isEnqueuedForDeletion(object)) {
        return;
    }
    deletionQueue.push_back(object);
    notifyObjectDeleted(object);
}

void TileMap::notifyObjectDeleted(MapObject* object)
{
    // Only objects that may refer to it hear of it, and those it names: a relation may be
    // kept on its side only.
    std::vector<MapObject const*> named;
    object->listReferences(&named);
    for (size_t i = objects.size(); i > 0;) {
        --i;
        if (std::find(named.begin(), named.end(), objects[i]) != named.end() || objects[i]->mayReferTo(object)) {
            objects[i]->onObjectDeleted(object);
        }
        if (i > objects.size()) {
            i = objects.size();
        }
    }
    closeTicketsOf(object);
}

void TileMap::closeTicketsOf(MapObject* object)
{
    if (!game || !tileMapHooks().ticketHandlerOf) {
        return;
    }
    if (TicketHandler* handler = tileMapHooks().ticketHandlerOf(game)) {
        handler->closeTicketsOf(object);
    }
}

TileMap::ObjectsChangeBatch::~ObjectsChangeBatch()
{
    if (--owner->changeBatches == 0 && owner->changedInBatch) {
        owner->changedInBatch = false;
        owner->objectsChanged();
    }
}

void TileMap::objectsChanged()
{
    if (changeBatches > 0) {
        changedInBatch = true;
        return;
    }
    if (game && tileMapHooks().updateDecoSatisfaction) {
        tileMapHooks().updateDecoSatisfaction(game, objects);
    }
}

void TileMap::flushDeletionQueue()
{
    while (!deletionQueue.empty()) {
        MapObject* object = deletionQueue.back();
        if (TileMap* owner = object->getMap()) {
            owner->remove(object);
        }
        closeTicketsOf(object);
        delete object;
        // Deleting may have queued further objects behind it.
        std::vector<MapObject*>::reverse_iterator it = std::find(deletionQueue.rbegin(), deletionQueue.rend(), object);
        if (it != deletionQueue.rend()) {
            deletionQueue.erase(std::next(it).base());
        }
    }
}

// ---- Updates ----

namespace {

// The first three lines of an object: all that a unit's frame reads.
inline void prefetchObject(MapObject const* object)
{
    char const* at = reinterpret_cast<char const*>(object);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
}

}  // namespace

void TileMap::updateList(std::vector<MapObject*>& list, float dt)
{
    const size_t kPrefetchAhead = 4;
    std::vector<MapObject*>* const outerList = walkList;
    const size_t outerIndex = walkIndex;
    walkList = &list;
    walkIndex = list.size();
    while (walkIndex > 0) {
        --walkIndex;
        if (walkIndex < list.size()) {
            // The objects lie apart in memory: the ones updated next are fetched while
            // this one updates.
            if (walkIndex >= kPrefetchAhead) {
                prefetchObject(list[walkIndex - kPrefetchAhead]);
            }
            list[walkIndex]->update(dt);
        }
    }
    walkList = outerList;
    walkIndex = outerIndex;
}

void TileMap::eraseFromList(std::vector<MapObject*>& list, MapObject* object)
{
    std::vector<MapObject*>::iterator it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) {
        return;
    }
    const size_t position = static_cast<size_t>(it - list.begin());
    list.erase(it);
    if (&list == &frameObjects) {
        frameSchedule.erase(position);
    }
    // Keep a running walk on the object it is at.
    if (walkList == &list && position < walkIndex) {
        --walkIndex;
    }
}

void TileMap::updateFrameList(float dt)
{
    std::vector<MapObject*>& list = frameObjects;
    std::vector<MapObject*>* const outerList = walkList;
    const size_t outerIndex = walkIndex;
    const uint64_t outerSeq = walkSeq;
    walkList = &list;
    walkIndex = list.size();
    // The slot after the one visited last (plus one), while the schedule (and with it the
    // list) did not change since; the count only grows, so the first frame never matches.
    size_t after = 0;
    size_t afterEnd = 0;
    uint64_t afterChanges = frameSchedule.changeCount() - 1;
    while (walkIndex > 0) {
        // Past the objects asleep.
        const size_t end = std::min(walkIndex, list.size());
        const bool known = afterEnd == end && afterChanges == frameSchedule.changeCount();
        const size_t next = known ? after : frameSchedule.nextBelow(end);
        if (next == 0) {
            walkIndex = 0;
            break;
        }
        walkIndex = next - 1;
        frameSchedule.visit(walkIndex);
        walkSeq = frameSchedule.seqAt(walkIndex);
        // The one updated next is fetched while this one updates. Measured without gain:
        // the next three fetched.
        after = frameSchedule.nextBelow(walkIndex);
        afterEnd = walkIndex;
        afterChanges = frameSchedule.changeCount();
        if (after) {
            prefetchObject(list[after - 1]);
        }
        list[walkIndex]->update(dt);
    }
    walkList = outerList;
    walkIndex = outerIndex;
    walkSeq = outerSeq;
}

bool TileMap::letSleep(MapObject const* object, uint64_t wakeFrame, uint64_t* seq, void const* wakeHint,
                       void const* alsoHint)
{
    if (!maySleep() || walkIndex >= frameObjects.size() || frameObjects[walkIndex] != object ||
        wakeFrame <= frameNumber + 1 || wakeFrame - frameNumber >= FrameSchedule::kHorizon) {
        return false;
    }
    frameSchedule.sleep(walkIndex, wakeFrame, wakeHint, alsoHint);
    *seq = frameSchedule.seqAt(walkIndex);
    return true;
}

void TileMap::wakeAt(uint64_t seq)
{
    frameSchedule.wake(seq);
}

void TileMap::wakeAll()
{
    frameSchedule.wakeAll([this](size_t index) { frameObjects[index]->wakeUp(); });
}

void TileMap::updateFrame(float dt)
{
    // Sleepers count on the dt they fell asleep with.
    if (dt != frameDt) {
        wakeAll();
        frameDt = dt;
        steadyDt = false;
    } else {
        steadyDt = true;
    }
    ++frameNumber;
    frameSchedule.startFrame(frameNumber);
    searchBudget.startFrame();
    updateFrameList(dt);
    flushDeletionQueue();
}

void TileMap::updateSecond(float dt)
{
    searchBudget.startSecond();
    updateList(secondObjects, dt);
}

void TileMap::updateTenSeconds(float dt)
{
    searchBudget.startSecond();
    updateList(tenSecondObjects, dt);
}

// ---- Listeners ----

void TileMap::removeListener(TileMapListener const* listener)
{
    ListenerSupport<TileMapListener>::removeListener(const_cast<TileMapListener*>(listener));
}

void TileMap::notifyObjectMoved(MapObject const* object, int oldX, int oldY, int newX, int newY)
{
    forEachForward(getListeners(), [&](TileMapListener* l) { l->onObjectMoved(object, oldX, oldY, newX, newY); });
}

void TileMap::notifyZOrderChanged(MapObject const* object, int zOrder)
{
    forEachForward(getListeners(), [&](TileMapListener* l) { l->onObjectZOrderChanged(object, zOrder); });
}

void TileMap::notifyTileChanged(Tile const* tile)
{
    forEachForward(getListeners(), [&](TileMapListener* l) { l->onTileChanged(tile); });
}

// ---- Units ----

Unit* TileMap::findFreeWorker(UnitClass const* unitClass) const
{
    const std::string skin = unitClass->getSkin();
    Unit* same = nullptr;
    Unit* other = nullptr;
    float sameScore = 0.0f;
    float otherScore = 0.0f;
    for (MapObject* object : objects) {
        Unit* unit = object->asUnit();
        if (!unit || unit->getFutureUnitClass() || !unitClass->acceptsUnit(unit)) {
            continue;
        }
        CCAssert(unit->getUnitController(), "unit->getUnitController()");
        const float score = unit->getUnitController()->getWorkerScore();
        if (unit->getSkin() == skin) {
            if (!same || score < sameScore) {
                same = unit;
                sameScore = score;
            }
        } else if (!other || score < otherScore) {
            other = unit;
            otherScore = score;
        }
    }
    if (same && other) {
        return otherScore - sameScore >= 0.5f ? other : same;
    }
    return same ? same : other;
}

int TileMap::countJoblessUnits(std::string const& controllerId) const
{
    int count = 0;
    for (MapObject* object : objects) {
        Unit* unit = object->asUnit();
        if (unit && unit->getUnitController() && unit->getUnitController()->getTypeId() == controllerId &&
            !unit->getUnitClass() && !unit->getFutureUnitClass()) {
            ++count;
        }
    }
    return count;
}

int TileMap::countInhabitants() const
{
    int count = 0;
    for (MapObject* object : objects) {
        Unit* unit = object->asUnit();
        if (unit && unit->isInhabitant()) {
            ++count;
        }
    }
    return count;
}

int TileMap::countWorkers() const
{
    int count = 0;
    for (MapObject* object : objects) {
        Unit* unit = object->asUnit();
        if (unit && unit->isWorker()) {
            ++count;
        }
    }
    return count;
}

}  // namespace map
}  // namespace game
