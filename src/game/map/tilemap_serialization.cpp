#include "game/map/tilemap_serialization.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CCCommon.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/ambientobject.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unit_serialization.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"

namespace game {
namespace map {

namespace {

const uint8_t kRootVersion = 0;
// The tile map body written. Older builds wrote versions 2 (the body of version 1, deflated
// in parts) and 3 (the nodes as three planes: ground keys, subtypes, quarter heights); both
// still load.
const uint8_t kTileMapVersion = 1;
const uint8_t kNewestTileMapVersion = 3;
const uint8_t kAmbientObjectsVersion = 0;
const uint8_t kObjectsVersion = 0;

// Record indices are stored as index + 1 in 16 bits, and 0xFFFF means none in home and work
// references: a save numbers at most this many objects.
const size_t kMaxSavedObjects = 0xFFFE;

bool isData(DataChunk const* chunk)
{
    return chunk->getType() == DataChunkType_Data;
}

// The height in quarters, rounded, within 0 to 255 (0 for NaN).
int quarterHeight(float height)
{
    // Truncating equals rounding down from 1 on; below 1 (and NaN) it is 0.
    const float q = height * 4.0f + 0.5f;
    return q >= 1.0f ? (q < 256.0f ? static_cast<int>(q) : 255) : 0;
}

// The whole footprint lies on the map.
bool fitsOnMap(TileMap const* map, int x, int y, int w, int h)
{
    return map->isWithinMap(x, y) && map->isWithinMap(x + std::max(w, 1) - 1, y + std::max(h, 1) - 1);
}

// Places a building the map loader made; false when it is not on the map afterwards.
bool placeBuilding(TileMap* map, int x, int y, Building* building)
{
    if (!fitsOnMap(map, x, y, building->getWidth(), building->getHeight())) {
        return false;
    }
    return map->add(x, y, building);
}

// The kinds (ground or street types) by their one-byte key, each looked up once; key 0 is
// none.
template <class Kind>
class KindsByKey {
public:
    Kind const* operator[](uint8_t key)
    {
        if (!known[key]) {
            kinds[key] = key ? Kind::find(static_cast<char>(key)) : nullptr;
            known[key] = true;
        }
        return kinds[key];
    }

private:
    Kind const* kinds[256];
    bool known[256] = {};
};

// How the node records of a tile map body lie: one record of three bytes (ground key,
// subtype, quarter height) a node, or three planes of one byte a node, each row by row
// (the ground keys, then the subtypes, then the quarter heights).
enum class NodeLayout { Records, Planes };

// Reads the size and the node records of a (width + 1) x (height + 1) grid and sets the map
// up with them, when the payload can hold the body; `tileBytes` is the size of the street
// part for the given tile count.
template <class TileBytes>
bool readGrid(TileMap* map, DataChunk* chunk, NodeLayout layout, TileBytes tileBytes)
{
    if (map->getWidth() != 0 || map->getHeight() != 0 || !map->getObjects().empty()) {
        failMapLoad("a second tile map for the same map");
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    chunk->read(&width);
    chunk->read(&height);
    if (chunk->hasReadError() || width < 0 || height < 0 || width > kMaxMapSide || height > kMaxMapSide) {
        failMapLoad("bad map size %d x %d", width, height);
        return false;
    }
    const size_t count = static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1);
    const size_t tiles = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (chunk->getReadRemaining() < 3 * count + tileBytes(tiles)) {
        failMapLoad("the tile map of %d x %d is truncated", width, height);
        return false;
    }
    // The nodes lie row by row, as the grid keeps them.
    uint8_t const* record = chunk->readSpan(3 * count);
    if (!record) {
        failMapLoad("the tile map nodes are truncated");
        return false;
    }
    // Where the three bytes of node i lie: at i * step, then `stride` and 2 * `stride` after.
    const bool planes = layout == NodeLayout::Planes;
    const size_t step = planes ? 1 : 3;
    const size_t stride = planes ? count : 1;
    KindsByKey<GroundType> grounds;
    // Each node is written once, in place.
    NodeArray nodes = NodeArray::unwritten(count);
    GridNode* node = nodes.data();
    // Most neighbouring nodes share their ground; key 0 is none.
    uint8_t lastKey = 0;
    GroundType const* lastGround = nullptr;
    // Stretches of kRun nodes alike the one before repeat the node made before. After a
    // stretch that is not alike, the next kRun nodes are read one by one.
    const size_t kRun = 64;
    size_t singlesUntil = 1;
    // The end of the last stretch: the kRun nodes before it are alike.
    size_t stretchEnd = 0;
    auto alike = [&](size_t i) {
        uint8_t const* at = record + i * step;
        if (!planes) {
            return std::memcmp(at, at - 3, 3 * kRun) == 0;
        }
        return std::memcmp(at, at - 1, kRun) == 0 && std::memcmp(at + stride, at + stride - 1, kRun) == 0 &&
               std::memcmp(at + 2 * stride, at + 2 * stride - 1, kRun) == 0;
    };
    for (size_t i = 0; i < count; ++i, ++node) {
        if (i >= singlesUntil && i + kRun <= count) {
            if (alike(i)) {
                if (stretchEnd == i) {
                    // Right after a stretch: its nodes go again in one copy.
                    std::memcpy(static_cast<void*>(node), node - kRun, kRun * sizeof(GridNode));
                } else {
                    std::uninitialized_fill_n(node, kRun, node[-1]);
                }
                stretchEnd = i + kRun;
                // The loop steps past the last of them.
                i += kRun - 1;
                node += kRun - 1;
                continue;
            }
            singlesUntil = i + kRun;
        }
        uint8_t const* at = record + i * step;
        const uint8_t key = at[0];
        if (key != lastKey) {
            lastGround = grounds[key];
            lastKey = key;
            if (!lastGround && key != 0) {
                failMapLoad("unknown ground key %d", key);
                return false;
            }
        }
        new (node) GridNode{lastGround, at[stride], at[2 * stride] * 0.25f};
    }
    map->init(width, height, std::move(nodes));
    return true;
}

// The index of the first byte from `i` on that is not 0, else `count`: most tiles have no
// street and no ambient object, so eight bytes of 0 at a time are passed over.
size_t nextNonZero(uint8_t const* bytes, size_t i, size_t count)
{
    while (i + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word != 0) {
            break;
        }
        i += 8;
    }
    while (i < count && bytes[i] == 0) {
        ++i;
    }
    return i;
}

// Objects the loader made, in creation order, with the chunk each came from.
struct Restored {
    MapObject* object;
    DataChunk* chunk;
};

// A failed load still hands every object to the map, whose teardown lets them drop their
// references to each other before anything is deleted.
void handOver(TileMap* map, std::vector<Restored> const& restored)
{
    for (Restored const& r : restored) {
        map->add(r.object);
    }
}

}  // namespace

// ---- Ambient objects on the map ----

bool TileMap::addAmbientObject(int x, int y, AmbientObject const* object)
{
    if (!isAccessible(x, y)) {
        return false;
    }
    getMutableTile(x, y)->ambientObject = object;
    BuildingClass const* spawns = object ? object->getSpawnsBuilding() : nullptr;
    if (!spawns) {
        return true;
    }
    const int w = object->getWidth();
    const int h = object->getHeight();
    if (!fitsOnMap(this, x, y, w, h)) {
        return true;
    }
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            Tile const* tile = getTile(x + i, y + j);
            if (tile->building || tile->street) {
                return true;
            }
        }
    }
    Building* building = spawns->createInstance(std::string());
    if (!placeBuilding(this, x, y, building)) {
        delete building;
    }
    return true;
}

// ---- Writing ----

namespace {

// A tile with an ambient object.
struct Ambient {
    int x;
    int y;
    AmbientObject const* object;
};

// Column by column (x, then y), as the ambient objects are stored.
void sortByColumn(std::vector<Ambient>& ambient)
{
    std::stable_sort(ambient.begin(), ambient.end(), [](Ambient const& a, Ambient const& b) { return a.x < b.x; });
}

// The tiles with an ambient object row by row, found through the map's ambient flags: only
// those tiles are read.
void collectAmbient(TileMap const* map, std::vector<Ambient>* ambient)
{
    const size_t count = static_cast<size_t>(map->getWidth()) * static_cast<size_t>(map->getHeight());
    if (count == 0) {
        return;
    }
    uint8_t const* flags = map->getAmbientFlags();
    const size_t width = static_cast<size_t>(map->getWidth());
    for (size_t i = nextNonZero(flags, 0, count); i < count; i = nextNonZero(flags, i + 1, count)) {
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        ambient->push_back(Ambient{x, y, map->getTile(x, y)->ambientObject});
    }
}

// Writes the map's nodes row by row to `out` as records of three bytes: ground key, subtype
// and quarter height. True when a height or subtype lay beyond the stored range.
bool writeNodeRecords(TileMap const* map, size_t nodeCount, char* out)
{
    bool clamped = false;
    GridNode const* node = map->getConstGrid()->getNode(0, 0);
    // Most neighbouring nodes are alike (ground, subtype and height, the height by its bits
    // so that NaN matches NaN): the record is worked out again only where a node differs
    // from the one before.
    static_assert(sizeof(GridNode) == 16 && std::is_trivially_copyable<GridNode>::value, "a node is two words");
    uint64_t last[2] = {0, 0};
    char record[3] = {0, 0, 0};
    // Runs of kRun nodes alike the one before repeat the record at hand. After a run that is
    // not alike, the next kRun nodes go one by one.
    const size_t kRun = 64;
    size_t singlesUntil = 1;
    size_t i = 0;
    while (i < nodeCount) {
        if (i >= singlesUntil && i + kRun <= nodeCount) {
            if (std::memcmp(node, node - 1, kRun * sizeof(GridNode)) == 0) {
                char* at = out + 3 * i;
                for (size_t k = 0; k < kRun; ++k, at += 3) {
                    std::memcpy(at, record, 3);
                }
                i += kRun;
                node += kRun;
                continue;
            }
            singlesUntil = i + kRun;
        }
        uint64_t words[2];
        std::memcpy(words, node, sizeof words);
        if (i == 0 || words[0] != last[0] || words[1] != last[1]) {
            last[0] = words[0];
            last[1] = words[1];
            const int q = quarterHeight(node->height);
            clamped = clamped || std::fabs(static_cast<float>(q) * 0.25f - node->height) > 0.125f;
            int sub = node->subtype;
            if (static_cast<unsigned>(sub) > 255u) {
                sub = sub < 0 ? 0 : 255;
                clamped = true;
            }
            record[0] = node->ground ? node->ground->getKey() : 0;
            record[1] = static_cast<char>(sub);
            record[2] = static_cast<char>(q);
        }
        std::memcpy(out + 3 * i, record, 3);
        ++i;
        ++node;
    }
    return clamped;
}

// The size of the map, little-endian, as the payload starts.
void putSize(char* out, int width, int height)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((static_cast<uint32_t>(width) >> (8 * i)) & 0xFF);
        out[4 + i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
    }
}

// The tile map chunk, compressed: the size, a record a node and the street key of every tile
// (from the map's street key column), each row by row. The tiles with an ambient object go to
// `ambient` (row by row) when given.
DataChunk* tileMapChunk(TileMap const* map, std::vector<Ambient>* ambient)
{
    DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_TileMap, kTileMapVersion);
    chunk->setCompressed(true);
    const int width = map->getWidth();
    const int height = map->getHeight();
    const size_t nodeCount = static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1);
    const size_t tileCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t sizeBytes = 8;
    char* out = chunk->writeSpace(sizeBytes + 3 * nodeCount + tileCount);
    putSize(out, width, height);
    if (writeNodeRecords(map, nodeCount, out + sizeBytes)) {
        cocos2d::CCLog("map: node heights or subtypes beyond the stored range were clamped");
    }
    if (tileCount > 0) {
        std::memcpy(out + sizeBytes + 3 * nodeCount, map->getStreetKeys(), tileCount);
    }
    if (ambient) {
        collectAmbient(map, ambient);
    }
    return chunk;
}

// Numbers the objects in list order (a repeated object keeps its first number).
template <class Object>
void numberObjects(std::vector<Object*> const& objects, std::map<MapObject const*, unsigned short>& mapping)
{
    for (MapObject const* object : objects) {
        mapping.emplace(object, static_cast<unsigned short>(mapping.size()));
    }
}

DataChunk* ambientObjectsChunk(std::vector<Ambient> const& entries)
{
    DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_AmbientObjects, kAmbientObjectsVersion);
    chunk->setCompressed(true);
    chunk->write(static_cast<uint32_t>(entries.size()));
    // x, y and the id's length (16 bits each, little-endian) and the id, gathered and
    // written at once; an id too long for a string goes through writeString, which refuses it.
    std::string records;
    auto put16 = [&records](size_t value) {
        records.push_back(static_cast<char>(value & 0xFF));
        records.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    for (Ambient const& e : entries) {
        std::string const& id = e.object->getId();
        put16(static_cast<uint16_t>(e.x));
        put16(static_cast<uint16_t>(e.y));
        if (id.size() > DataChunk::kMaxStringLength) {
            chunk->writeBytes(records.data(), records.size());
            records.clear();
            chunk->writeString(id);
            continue;
        }
        put16(id.size());
        records += id;
    }
    chunk->writeBytes(records.data(), records.size());
    return chunk;
}

}  // namespace

DataChunk* serializeTileMap(TileMap const* map)
{
    return tileMapChunk(map, nullptr);
}

DataChunk* serializeAmbientObjects(TileMap const* map)
{
    std::vector<Ambient> ambient;
    collectAmbient(map, &ambient);
    sortByColumn(ambient);
    return ambientObjectsChunk(ambient);
}

DataChunk* serializeMap(TileMap const* map)
{
    std::vector<MapObject*> const& objects = map->getObjects();
    // Number every object first; objects without a record drop out of a second numbering.
    // The records go into their container as they are made.
    std::map<MapObject const*, unsigned short> mapping;
    numberObjects(objects, mapping);
    std::unique_ptr<DataChunk> container(new DataChunk(DataChunkType_Container, SaveGameData_Objects, kObjectsVersion));
    // Records take about this much each.
    container->reserveRecords(objects.size() * 80);
    // The objects before this one all gave a record.
    size_t recorded = 0;
    if (objects.size() <= kMaxSavedObjects) {
        for (; recorded < objects.size(); ++recorded) {
            DataChunk* record = objects[recorded]->serialize(mapping);
            if (!record) {
                break;
            }
            container->addRecord(record);
        }
    }
    if (recorded < objects.size()) {
        std::vector<MapObject const*> saved(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(recorded));
        for (size_t i = recorded; i < objects.size(); ++i) {
            // The first object without a record was just asked.
            std::unique_ptr<DataChunk> record(
                i == recorded && objects.size() <= kMaxSavedObjects ? nullptr : objects[i]->serialize(mapping));
            if (record) {
                saved.push_back(objects[i]);
            }
        }
        if (saved.size() > kMaxSavedObjects) {
            cocos2d::CCLog("map: %zu objects are more than a save can hold", saved.size());
            return nullptr;
        }
        mapping.clear();
        numberObjects(saved, mapping);
        container.reset(new DataChunk(DataChunkType_Container, SaveGameData_Objects, kObjectsVersion));
        for (MapObject const* object : saved) {
            if (DataChunk* record = object->serialize(mapping)) {
                container->addRecord(record);
            }
        }
    }

    DataChunk* root = new DataChunk(DataChunkType_Container, SaveGameData_Root, kRootVersion);
    root->setCompressed(true);
    std::vector<Ambient> ambient;
    root->add(tileMapChunk(map, &ambient));
    sortByColumn(ambient);
    root->add(ambientObjectsChunk(ambient));
    root->add(container.release());
    return root;
}

// ---- Reading ----

bool loadTileMap_02(TileMap* map, DataChunk* chunk)
{
    const NodeLayout layout = chunk->getVersion() >= 3 ? NodeLayout::Planes : NodeLayout::Records;
    if (!readGrid(map, chunk, layout, [](size_t tiles) { return tiles; })) {
        return false;
    }
    const int width = map->getWidth();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(map->getHeight());
    uint8_t const* keys = chunk->readSpan(count);
    if (!keys) {
        failMapLoad("the streets are truncated");
        return false;
    }
    KindsByKey<StreetType> streets;
    std::vector<size_t> laid;
    for (size_t i = nextNonZero(keys, 0, count); i < count; i = nextNonZero(keys, i + 1, count)) {
        // Unknown street kinds leave the tile without street.
        if (StreetType const* street = streets[keys[i]]) {
            map->getMutableTile(static_cast<int>(i % static_cast<size_t>(width)),
                                static_cast<int>(i / static_cast<size_t>(width)))
                ->street = street;
            laid.push_back(i);
        }
    }
    map->connectLaidStreets(laid);
    return true;
}

bool loadTileMap_01(TileMap* map, DataChunk* chunk)
{
    auto wordBytes = [](size_t tiles) { return (tiles + 31) / 32 * 4; };
    if (!readGrid(map, chunk, NodeLayout::Records, wordBytes)) {
        return false;
    }
    StreetType::Instances const& streets = StreetType::getInstances();
    StreetType const* street = streets.empty() ? nullptr : streets.front();
    const size_t tiles = static_cast<size_t>(map->getWidth()) * static_cast<size_t>(map->getHeight());
    std::vector<size_t> laid;
    for (size_t first = 0; first < tiles; first += 32) {
        uint32_t bits = 0;
        if (!chunk->read(&bits)) {
            failMapLoad("the streets are truncated");
            return false;
        }
        for (size_t j = 0; j < 32 && first + j < tiles; ++j) {
            if (bits & (uint32_t(1) << j)) {
                const int index = static_cast<int>(first + j);
                map->getMutableTile(index % map->getWidth(), index / map->getWidth())->street = street;
                if (street) {
                    laid.push_back(first + j);
                }
            }
        }
    }
    map->connectLaidStreets(laid);
    return true;
}

bool loadAmbientObjects_01(TileMap* map, DataChunk* chunk)
{
    uint32_t count = 0;
    if (!chunk->read(&count)) {
        failMapLoad("the ambient objects are truncated");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t x = 0;
        uint16_t y = 0;
        chunk->read(&x);
        chunk->read(&y);
        const std::string_view id = chunk->readStringView();
        if (chunk->hasReadError()) {
            failMapLoad("the ambient objects are truncated");
            return false;
        }
        AmbientObject const* object = AmbientObject::findInstanceByView(id);
        if (!object) {
            failMapLoad("unknown ambient object \"%.*s\"", static_cast<int>(id.size()), id.data());
            return false;
        }
        if (map->isAccessible(x, y)) {
            map->getMutableTile(x, y)->ambientObject = object;
        }
    }
    return true;
}

bool loadObjects_01(TileMap* map, DataChunk* chunk)
{
    MapLoadScope scope;
    TileMap::ObjectsChangeBatch batch(map);
    std::map<unsigned short, MapObject*> mapping;
    std::vector<Restored> restored;
    restored.reserve(chunk->getChildCount());
    unsigned short index = 0;
    for (DataChunk* child : *chunk) {
        MapObject* object = nullptr;
        if (!isData(child)) {
            failMapLoad("object record %d is a container", index);
        } else if (child->getId() == SaveGameData_Objects_Building) {
            object = Building::restore(child, map);
        } else if (child->getId() == SaveGameData_Objects_Unit) {
            object = new Unit();
        } else {
            failMapLoad("object record %d has id %d", index, child->getId());
        }
        if (hasMapLoadFailed()) {
            delete object;
            handOver(map, restored);
            return false;
        }
        if (object) {
            // Indices only grow: each entry goes at the end.
            mapping.emplace_hint(mapping.end(), index, object);
            restored.push_back(Restored{object, child});
        }
        ++index;
    }
    // Buildings first, so that the other records find them complete.
    for (int pass = 0; pass < 2; ++pass) {
        for (Restored const& r : restored) {
            const bool isBuilding = r.chunk->getId() == SaveGameData_Objects_Building;
            if (isBuilding != (pass == 0)) {
                continue;
            }
            // The records book goods at the broker of the map they join.
            r.object->setBroker(&map->getBroker());
            r.object->deserialize(r.chunk, mapping);
            if (!isBuilding && !hasMapLoadFailed() && !map->isWithinMap(r.object->getTileX(), r.object->getTileY())) {
                failMapLoad("a unit stands off the map at %d, %d", r.object->getTileX(), r.object->getTileY());
            }
            if (hasMapLoadFailed()) {
                handOver(map, restored);
                return false;
            }
        }
    }
    const size_t buildings = static_cast<size_t>(std::count_if(restored.begin(), restored.end(), [](Restored const& r) {
        return r.chunk->getId() == SaveGameData_Objects_Building;
    }));
    map->reserveObjects(restored.size(), buildings);
    std::vector<Building*> refused;
    for (Restored const& r : restored) {
        // Building records made buildings, unit records units. Measured without gain: the
        // next building's tiles fetched ahead while one is placed.
        if (r.chunk->getId() == SaveGameData_Objects_Building) {
            Building* building = static_cast<Building*>(r.object);
            if (!placeBuilding(map, building->getTileX(), building->getTileY(), building)) {
                refused.push_back(building);
            }
        } else {
            map->add(r.object);
        }
    }
    // Everyone lets go of a building that no longer fits before it is deleted.
    for (Building* building : refused) {
        cocos2d::CCLog("map: a \"%s\" at %d, %d no longer fits and was removed",
                       building->getClass()->getTypeId().c_str(), building->getTileX(), building->getTileY());
        map->enqueueForDeletion(building);
    }
    return true;
}

bool loadLegacyObjects(TileMap* map, DataChunk* chunk)
{
    uint32_t count = 0;
    if (!chunk->read(&count)) {
        failMapLoad("the old object data is truncated");
        return false;
    }
    TileMap::ObjectsChangeBatch batch(map);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t unused = 0;
        uint8_t percent = 0;
        int8_t stockCount = 0;
        chunk->read(&x);
        chunk->read(&y);
        const std::string id = chunk->readString();
        chunk->read(&unused);
        chunk->read(&percent);
        chunk->read(&stockCount);
        struct StockEntry {
            std::string name;
            int16_t amount;
        };
        std::vector<StockEntry> stocks;
        for (int k = 0; k < stockCount; ++k) {
            StockEntry e;
            e.name = chunk->readString();
            e.amount = 0;
            chunk->read(&e.amount);
            stocks.push_back(e);
        }
        if (chunk->hasReadError()) {
            failMapLoad("the old object data is truncated");
            return false;
        }
        if (AmbientObject const* ambient = AmbientObject::findInstance(id)) {
            map->addAmbientObject(x, y, ambient);
            continue;
        }
        BuildingClass const* buildingClass = BuildingClass::findInstance(id);
        if (!buildingClass) {
            continue;
        }
        Building* building = buildingClass->createInstance(std::string());
        if (!placeBuilding(map, x, y, building)) {
            delete building;
            continue;
        }
        building->decay((100 - std::min<int>(percent, 100)) / 100.0f);
        for (StockEntry const& e : stocks) {
            eco::Resource const* resource = eco::Resource::findByName(e.name);
            if (!resource) {
                continue;
            }
            ResourceSlot* slot = building->getResourceSlot(resource, ResourceSlot_SelfGrowing);
            if (!slot) {
                slot = building->getResourceSlot(resource, ResourceSlot_Output);
            }
            if (!slot) {
                slot = building->getResourceSlot(resource, ResourceSlot_Input);
            }
            if (slot) {
                slot->getStock()->setAmount(e.amount);
            }
        }
    }
    return true;
}

namespace {

struct TreeReader {
    TileMap* map;
    bool tilesRead;

    bool needTiles(DataChunk const* chunk)
    {
        if (!tilesRead) {
            failMapLoad("chunk %d comes before the tile map", chunk->getId());
            return false;
        }
        return true;
    }

    bool read(DataChunk* chunk)
    {
        const uint16_t id = chunk->getId();
        switch (id) {
        case SaveGameData_TileMap:
            if (!isData(chunk)) {
                failMapLoad("the tile map is a container");
                return false;
            }
            if (chunk->getVersion() > kNewestTileMapVersion) {
                return true;
            }
            if (tilesRead) {
                failMapLoad("a second tile map for the same map");
                return false;
            }
            tilesRead = chunk->getVersion() == 0 ? loadTileMap_01(map, chunk) : loadTileMap_02(map, chunk);
            return tilesRead;
        case SaveGameData_Root:
            if (isData(chunk) || chunk->getVersion() != kRootVersion) {
                failMapLoad("map root of version %d", chunk->getVersion());
                return false;
            }
            return readChildren(chunk);
        case SaveGameData_OldRoot:
            if (isData(chunk)) {
                failMapLoad("the old map root is a data chunk");
                return false;
            }
            return readChildren(chunk);
        case SaveGameData_Objects:
            if (chunk->getVersion() != kObjectsVersion) {
                return true;
            }
            if (isData(chunk)) {
                failMapLoad("the objects container is a data chunk");
                return false;
            }
            return needTiles(chunk) && loadObjects_01(map, chunk);
        case SaveGameData_Objects_Building:
        case SaveGameData_Objects_Unit: failMapLoad("object record %d outside the objects container", id); return false;
        case SaveGameData_AmbientObjects:
            if (!isData(chunk)) {
                failMapLoad("the ambient objects are a container");
                return false;
            }
            return loadAmbientObjects_01(map, chunk);
        case SaveGameData_OldTileMapData:
            if (!isData(chunk)) {
                failMapLoad("the old object data is a container");
                return false;
            }
            return needTiles(chunk) && loadLegacyObjects(map, chunk);
        default: return true;
        }
    }

    bool readChildren(DataChunk* chunk)
    {
        for (DataChunk* child : *chunk) {
            if (!read(child)) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace

bool loadFrom(TileMap* map, DataChunk* chunk)
{
    MapLoadScope scope;
    const bool hasTiles = map->getWidth() > 0 || map->getHeight() > 0;
    TreeReader reader{map, hasTiles};
    return reader.read(chunk) && !hasMapLoadFailed();
}

TileMap* loadMap(GameInstance* game, DataChunk* mapData)
{
    if (!mapData) {
        return nullptr;
    }
    MapLoadScope scope;
    TileMap* map = new TileMap();
    map->setGame(game);
    TreeReader reader{map, false};
    const bool ok = reader.read(mapData) && !hasMapLoadFailed();
    if (!ok || !reader.tilesRead) {
        if (ok) {
            cocos2d::CCLog("map: the tree holds no readable tile map");
        }
        delete map;
        return nullptr;
    }
    return map;
}

TileMap* loadMap(GameInstance* game, SaveGame* savegame)
{
    if (!savegame || !savegame->getTileMapData() || !savegame->getContentData()) {
        cocos2d::CCLog("map: the savegame's map or content data is not loaded");
        return nullptr;
    }
    return loadMap(game, savegame->getTileMapData());
}

bool loadFrom(TileMap* map, SaveGame* savegame, DataChunk* chunk)
{
    return loadFrom(map, chunk);
}

// ---- The installed serializer ----

namespace {

// The tree holds a tile map chunk of the size-only writer.
bool holdsSizeOnlyMap(DataChunk& chunk)
{
    if (chunk.getType() == DataChunkType_Data) {
        return chunk.getId() == SaveGameData_TileMap && chunk.getVersion() == MapSizeSerializer::kVersion;
    }
    for (DataChunk* child : chunk) {
        if (child->getType() == DataChunkType_Data && child->getId() != SaveGameData_TileMap) {
            continue;
        }
        if (holdsSizeOnlyMap(*child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DataChunk* TileMapSerializer::write(TileMap const& map)
{
    return serializeMap(&map);
}

bool TileMapSerializer::read(DataChunk& data, GameInstance& game)
{
    TileMap* map = loadMap(&game, &data);
    if (!map) {
        // Map files of the size-only writer still load, as a blank map of their size.
        if (holdsSizeOnlyMap(data)) {
            return MapSizeSerializer().read(data, game);
        }
        return false;
    }
    game.setTileMap(map);
    return true;
}

void installTileMapSerializer()
{
    setMapSerializer(nullptr);
}

}  // namespace map
}  // namespace game
