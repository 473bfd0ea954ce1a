// The tile map, ambient object and old object bodies of the "map" tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CCCommon.h"
#include "chunk_format_check.h"
#include "game/map/path.h"
#include "persistence_test_support.h"
#include "test_support.h"

namespace persisttest {
namespace {

class TileMapFileTest : public Content, public ::testing::Test {};

// One stored height node: ground key, subtype, height in quarter units.
void writeNode(DataChunk& chunk, char ground, uint8_t subtype = 0, uint8_t height = 0)
{
    chunk.write(uint8_t(ground));
    chunk.write(subtype);
    chunk.write(height);
}

uint8_t byteAt(DataChunk* chunk, size_t offset)
{
    const std::string payload = chunk->getPayload();
    return offset < payload.size() ? static_cast<uint8_t>(payload[offset]) : 0xEE;
}

// The bytes of a node record in a saved tile map body: ground key, subtype, quarter height.
enum Field { GroundKeys = 0, Subtypes = 1, QuarterHeights = 2 };

// One byte of a node's record in a body, which lies after the size.
uint8_t nodeByte(DataChunk* chunk, Field field, size_t node)
{
    return byteAt(chunk, 8 + 3 * node + static_cast<size_t>(field));
}

// The body of version 3 (older builds: the node records as three planes, the ground keys,
// then the subtypes, then the quarter heights) holding what a body of `nodes` nodes holds.
std::string asNodePlanes(std::string const& records, size_t nodes)
{
    std::string planes = records.substr(0, 8);
    for (size_t field = 0; field < 3; ++field) {
        for (size_t i = 0; i < nodes; ++i) {
            planes += records[8 + 3 * i + field];
        }
    }
    return planes + records.substr(8 + 3 * nodes);
}

std::string le32(size_t v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

std::string zlibStream(std::string const& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
             static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
}

// A tile map record as older builds stored it: flags 0x03 and the body in parts of 32 KiB,
// the plain size, the part size, each part's stream size and the streams; flags 0x01 and one
// stream; or flags 0 and the body as it is.
std::string olderTileMapRecord(int version, int flags, std::string const& body)
{
    std::string stored = body;
    if (flags == 3) {
        const size_t part = 32 * 1024;
        std::string table = le32(body.size()) + le32(part);
        std::string streams;
        for (size_t at = 0; at < body.size(); at += part) {
            const std::string z = zlibStream(body.substr(at, part));
            table += le32(z.size());
            streams += z;
        }
        stored = table + streams;
    } else if (flags == 1) {
        stored = zlibStream(body);
    }
    return std::string{0, char(flags), 1, 0, char(version)} + le32(stored.size()) + stored +
           le32(DataChunk::checksum(stored.data(), stored.size()));
}

TEST_F(TileMapFileTest, HeightsAreStoredInQuarterUnits)
{
    TileGrid* grid = map->getGrid();
    grid->setHeight(0, 0, 1.37f);
    grid->setHeight(1, 0, 63.75f);
    grid->setHeight(2, 0, 0.125f);  // half a quarter rounds up
    std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
    EXPECT_EQ(game::SaveGameData_TileMap, chunk->getId());
    EXPECT_EQ(1, chunk->getVersion());
    EXPECT_EQ(DataChunk::kFlagCompressed, chunk->getFlags());
    // width, height, then a record a node: ground key, subtype, height.
    EXPECT_EQ('g', nodeByte(chunk.get(), GroundKeys, 0));
    EXPECT_EQ('g', nodeByte(chunk.get(), GroundKeys, 41 * 41 - 1));
    EXPECT_EQ(0, nodeByte(chunk.get(), Subtypes, 0));
    EXPECT_EQ(5, nodeByte(chunk.get(), QuarterHeights, 0));
    EXPECT_EQ(255, nodeByte(chunk.get(), QuarterHeights, 1));
    EXPECT_EQ(1, nodeByte(chunk.get(), QuarterHeights, 2));
    EXPECT_EQ(0, nodeByte(chunk.get(), QuarterHeights, 3));
    EXPECT_EQ(8u + 3u * 41u * 41u + 40u * 40u, chunk->getPayload().size());

    TileMap loaded;
    ASSERT_TRUE(loadFrom(&loaded, chunk.get()));
    EXPECT_FLOAT_EQ(1.25f, loaded.getConstGrid()->getNode(0, 0)->height);
    EXPECT_FLOAT_EQ(63.75f, loaded.getConstGrid()->getNode(1, 0)->height);
    EXPECT_FLOAT_EQ(0.25f, loaded.getConstGrid()->getNode(2, 0)->height);
    EXPECT_EQ(&grass, loaded.getConstGrid()->getNode(40, 40)->ground);
}

// The tile map body of version 1 (the format), of version 2 (older builds: deflated in parts)
// and of version 3 (older builds: the nodes' planes) loads as the same map whatever way the
// chunk is stored.
TEST_F(TileMapFileTest, TileMapBodiesOfEveryVersionAndStorageLoad)
{
    newGame(160);
    map->getGrid()->setHeight(150, 140, 2.75f);
    map->getGrid()->setGround(3, 4, &water, 2);
    map->getMutableTile(159, 159)->street = &road;
    map->getMutableTile(0, 100)->street = &path;
    std::unique_ptr<DataChunk> written(serializeTileMap(map));
    const std::string records = written->getPayload();
    const std::string planes = asNodePlanes(records, 161 * 161);
    struct Case {
        const char* name;
        int version;
        int flags;
    };
    const Case cases[] = {
        {"version 1 in one stream", 1, 1}, {"version 1 stored plain", 1, 0}, {"version 2 in parts", 2, 3},
        {"version 2 in one stream", 2, 1}, {"version 3 in parts", 3, 3},     {"version 3 in one stream", 3, 1},
        {"version 2 stored plain", 2, 0},  {"version 3 stored plain", 3, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = olderTileMapRecord(c.version, c.flags, c.version < 3 ? records : planes);
        std::string error;
        std::unique_ptr<DataChunk> read(DataChunk::fromBytes(bytes.data(), bytes.size(), &error));
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->isCompressed(), (c.flags & DataChunk::kFlagCompressed) != 0);
        TileMap loaded;
        ASSERT_TRUE(loadFrom(&loaded, read.get()));
        EXPECT_EQ(160, loaded.getWidth());
        EXPECT_FLOAT_EQ(2.75f, loaded.getConstGrid()->getNode(150, 140)->height);
        EXPECT_EQ(&water, loaded.getConstGrid()->getNode(3, 4)->ground);
        EXPECT_EQ(&road, loaded.getTile(159, 159)->street);
        EXPECT_EQ(&path, loaded.getTile(0, 100)->street);
        EXPECT_EQ(nullptr, loaded.getTile(1, 100)->street);
        std::unique_ptr<DataChunk> again(serializeTileMap(&loaded));
        EXPECT_TRUE(again->getPayload() == records) << "saved again as version 1";
    }
}

// "map" files that older builds wrote (data/: a 100 x 100 map with grounds,
// heights, streets, a rock and a store, its tile map of version 2 or 3, in parts of 32 KiB,
// in one stream or stored plain) load as the map they were written from, and the next save
// writes the map in the format: what the same map made here writes.
TEST_F(TileMapFileTest, OlderMapFilesLoadAndAreSavedInTheFormat)
{
    newGame(100);
    map->getGrid()->setGroundArea(10, 10, 8, 5, &water, 2);
    map->getGrid()->setHeight(60, 70, 2.75f);
    map->getGrid()->setHeight(99, 99, 63.75f);
    map->getGrid()->setGround(3, 4, &water, 7);
    Path line;
    for (int x = 44; x <= 54; ++x) {
        line.addNode(Coordinate(x, 45));
    }
    map->buildStreet(line, &road);
    map->getMutableTile(48, 58)->street = &path;
    map->addAmbientObject(50, 51, &rock);
    ASSERT_TRUE(place(store, 56, 50));
    std::string expected;
    {
        std::unique_ptr<DataChunk> tree(serializeMap(map));
        ASSERT_TRUE(tree->toBytes(expected));
    }
    const std::string folder = KELMORA_TEST_DATA_DIR;
    for (const char* form : {"v3_parts", "v3_stream", "v3_plain", "v2_parts", "v2_stream", "v2_plain"}) {
        SCOPED_TRACE(form);
        const std::string old = testsupport::readFile(folder + "/" + form + ".map");
        ASSERT_FALSE(old.empty());
        EXPECT_FALSE(chunkcheck::checkChunkFile(form, old, chunkcheck::FileKind::Map).empty())
            << "the fixture is of an older form";
        std::string error;
        std::unique_ptr<DataChunk> tree(DataChunk::fromFileData(old.data(), old.size(), &error));
        ASSERT_TRUE(tree) << error;
        TileMap* loaded = loadIntoNewGame(tree.get());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(&water, loaded->getConstGrid()->getNode(3, 4)->ground);
        EXPECT_EQ(7, loaded->getConstGrid()->getNode(3, 4)->subtype);
        EXPECT_FLOAT_EQ(63.75f, loaded->getConstGrid()->getNode(99, 99)->height);
        EXPECT_EQ(&road, loaded->getTile(50, 45)->street);
        EXPECT_EQ(&path, loaded->getTile(48, 58)->street);
        EXPECT_EQ(&rock, loaded->getTile(50, 51)->ambientObject);
        ASSERT_NE(nullptr, loaded->getTile(56, 50)->building);
        std::string saved;
        std::unique_ptr<DataChunk> again(serializeMap(loaded));
        ASSERT_TRUE(again->toBytes(saved));
        EXPECT_TRUE(saved == expected) << "saved again as the map made here";
        const std::vector<std::string> faults =
            chunkcheck::checkChunkFile(form, "ZKSV" + saved, chunkcheck::FileKind::Map);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

// Heights and subtypes beyond a byte are clamped, and the save says so once; a height that
// repeats the one before a clamped node is still looked at.
TEST_F(TileMapFileTest, OutOfRangeNodesAreClampedAndLogged)
{
    struct Case {
        float height;
        int subtype;
        uint8_t storedHeight;
        uint8_t storedSubtype;
        bool logged;
    };
    const Case cases[] = {
        {63.875f, 255, 255, 255, false},  // the highest height a byte holds, rounding down
        {-0.125f, 0, 0, 0, false},       {64.0f, 3, 255, 3, true}, {-1.0f, 3, 0, 3, true},
        {2.0f, 256, 8, 255, true},       {2.0f, -1, 8, 0, true},
    };
    std::vector<std::string> log;
    cocos2d::CCLogSetSink([&log](std::string const& line) { log.push_back(line); });
    for (Case const& c : cases) {
        // Two nodes with the same height, the second after a node of another height.
        for (int x : {3, 5}) {
            map->getGrid()->setHeight(x, 0, c.height);
            map->getGrid()->setGround(x, 0, &grass, c.subtype);
        }
        log.clear();
        std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
        for (int x : {3, 5}) {
            EXPECT_EQ(c.storedSubtype, nodeByte(chunk.get(), Subtypes, x)) << c.height << " " << c.subtype;
            EXPECT_EQ(c.storedHeight, nodeByte(chunk.get(), QuarterHeights, x)) << c.height << " " << c.subtype;
        }
        EXPECT_EQ(c.logged ? 1u : 0u, log.size()) << c.height << " " << c.subtype;
    }
    cocos2d::CCLogSetSink(nullptr);
}

TEST_F(TileMapFileTest, NodeRecordsFollowEveryChangeBetweenSaves)
{
    // A map saved, changed and saved again stores what a map made with the change at once
    // stores; a map saved twice unchanged stores the same twice, a clamped node logged each
    // time; saving another map in between changes nothing.
    struct Case {
        const char* name;
        std::function<void(TileMap*)> change;
        bool changes;
    };
    const Case cases[] = {
        {"a height", [](TileMap* m) { m->getGrid()->setHeight(7, 9, 2.5f); }, true},
        {"a ground", [this](TileMap* m) { m->getGrid()->setGround(40, 40, &water, 3); }, true},
        {"a block of heights", [](TileMap* m) { m->getGrid()->setHeightArea(2, 3, 4, 5, 1.25f); }, true},
        {"a block of grounds", [this](TileMap* m) { m->getGrid()->setGroundArea(0, 0, 41, 2, &water, 1); }, true},
        {"a node written in place", [](TileMap* m) { m->getGrid()->getMutableNode(20, 21)->subtype = 9; }, true},
        {"tiles through the map", [](TileMap* m) { m->setTileHeights(30, 30, 3, 3, 0.75f); }, true},
        {"a clamped height", [](TileMap* m) { m->getGrid()->setHeight(1, 1, 99.0f); }, true},
        {"the map made anew", [](TileMap* m) { m->init(40, 40); }, true},
        {"nothing", [](TileMap*) {}, false},
    };
    auto stored = [](TileMap const* m) {
        std::string bytes;
        std::unique_ptr<DataChunk> chunk(serializeTileMap(m));
        EXPECT_TRUE(chunk->toBytes(bytes));
        return bytes;
    };
    std::vector<std::string> log;
    cocos2d::CCLogSetSink([&log](std::string const& line) { log.push_back(line); });
    for (Case const& c : cases) {
        for (bool otherBetween : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (otherBetween ? ", another map saved between" : ""));
            newGame();
            const std::string before = stored(map);
            c.change(map);
            if (otherBetween) {
                std::unique_ptr<TileMap> other(grassMap(&grass, 40));
                other->getGrid()->setHeight(5, 5, 3.0f);
                stored(other.get());
            }
            log.clear();
            const std::string after = stored(map);
            const size_t logged = log.size();
            EXPECT_EQ(after != before, c.changes);
            std::unique_ptr<TileMap> madeChanged(grassMap(&grass, 40));
            c.change(madeChanged.get());
            EXPECT_TRUE(after == stored(madeChanged.get())) << "the records differ";
            log.clear();
            EXPECT_TRUE(stored(map) == after);
            EXPECT_EQ(log.size(), logged);
            EXPECT_EQ(logged, std::string(c.name) == "a clamped height" ? 1u : 0u);
        }
    }
    cocos2d::CCLogSetSink(nullptr);
}

// The map tree of a map saved, changed and saved again is the tree a save on a thread of its
// own makes, which has no save before it; saved once more unchanged it stays the same. Each
// change is made with and without another map saved between the two saves, on a map of 40
// tiles a side and on one of 160.
TEST_F(TileMapFileTest, TheMapTreeFollowsEveryChangeBetweenSaves)
{
    struct Case {
        const char* name;
        std::function<void(Content&)> change;
        bool changes;
    };
    // Tile coordinates are those of a map of 40 tiles a side, moved by `o` to the same place
    // in the play area of a larger map.
    int o = 0;
    auto lay = [&o](TileMap* m, int x0, int x1, int y, StreetType const* type) {
        Path line;
        for (int x = x0; x <= x1; ++x) {
            line.addNode(Coordinate(x + o, y + o));
        }
        m->buildStreet(line, type);
    };
    // The map starts with a path from (15, 20) to (22, 20) and a rock at (21, 19).
    const Case cases[] = {
        {"nothing", [](Content&) {}, false},
        {"a street built", [&](Content& c) { lay(c.map, 20, 25, 24, &c.road); }, true},
        {"the same street built again", [&](Content& c) { lay(c.map, 15, 22, 20, &c.path); }, false},
        {"a road built over the path", [&](Content& c) { lay(c.map, 15, 22, 20, &c.road); }, true},
        {"a street removed", [&o](Content& c) { c.map->removeStreet(18 + o, 20 + o); }, true},
        {"a street set on a tile", [&o](Content& c) { c.map->getMutableTile(39 + o, 39 + o)->street = &c.path; }, true},
        {"a street of another kind", [&o](Content& c) { c.map->getMutableTile(15 + o, 20 + o)->street = &c.road; },
         true},
        {"a street laid and taken away",
         [](Content& c) {
             c.map->getMutableTile(0, 0)->street = &c.road;
             c.map->getMutableTile(0, 0)->street = nullptr;
         },
         false},
        {"a height", [](Content& c) { c.map->getGrid()->setHeight(7, 9, 2.5f); }, true},
        {"a node written in place", [](Content& c) { c.map->getGrid()->getMutableNode(20, 21)->subtype = 9; }, true},
        {"a street on the last tile",
         [](Content& c) { c.map->getMutableTile(c.map->getWidth() - 1, c.map->getHeight() - 1)->street = &c.road; },
         true},
        {"a height on the last node",
         [](Content& c) { c.map->getGrid()->setHeight(c.map->getWidth(), c.map->getHeight(), 1.5f); }, true},
        {"a height whose record lies across the 64 KiB mark",
         [](Content& c) {
             // The node record at bytes 65534 to 65536 of the payload (after the 8 bytes of
             // the size), on the large map; the middle node on the small one.
             const int row = c.map->getWidth() + 1;
             const int node = row * (c.map->getHeight() + 1) > 21842 ? 21842 : row * row / 2;
             c.map->getGrid()->setHeight(node % row, node / row, 3.0f);
         },
         true},
        {"streets down the whole map",
         [](Content& c) {
             for (int y = 0; y < c.map->getHeight(); y += 7) {
                 c.map->getMutableTile(y % c.map->getWidth(), y)->street = &c.path;
             }
         },
         true},
        {"heights in the first part and a street in the last",
         [](Content& c) {
             c.map->getGrid()->setHeight(1, 1, 0.25f);
             c.map->getMutableTile(0, c.map->getHeight() - 1)->street = &c.road;
         },
         true},
        {"an ambient object", [&o](Content& c) { c.map->getMutableTile(20 + o, 22 + o)->ambientObject = &c.bush; },
         true},
        {"a building", [&o](Content& c) { c.place(c.store, 20 + o, 30 + o); }, true},
        {"the map made anew", [](Content& c) { c.map->init(40, 40); }, true},
        {"the game loaded from its own save",
         [](Content& c) {
             std::unique_ptr<DataChunk> tree(throughBytes(game::map::serializeMap(c.map)));
             c.loadIntoNewGame(tree.get());
         },
         false},
        {"the game loaded from a save with other streets",
         [&](Content& c) {
             std::unique_ptr<TileMap> other(grassMap(&c.grass, 40));
             Path line;
             for (int x = 1; x <= 30; ++x) {
                 line.addNode(Coordinate(x, 2));
             }
             other->buildStreet(line, &c.path);
             std::unique_ptr<DataChunk> tree(throughBytes(game::map::serializeMap(other.get())));
             c.loadIntoNewGame(tree.get());
         },
         true},
    };
    auto stored = [](TileMap const* m) {
        std::string bytes;
        std::unique_ptr<DataChunk> tree(game::map::serializeMap(m));
        EXPECT_TRUE(tree && tree->toBytes(bytes));
        return bytes;
    };
    for (int side : {40, 160}) {
        for (Case const& c : cases) {
            for (bool otherBetween : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (otherBetween ? ", another map saved between" : "") + ", " +
                             std::to_string(side) + " tiles a side");
                newGame(side);
                o = (side - 40) / 2;
                lay(map, 15, 22, 20, &path);
                map->getMutableTile(21 + o, 19 + o)->ambientObject = &rock;
                const std::string before = stored(map);
                c.change(*this);
                if (otherBetween) {
                    std::unique_ptr<TileMap> other(grassMap(&grass, 40));
                    other->getMutableTile(39, 39)->street = &path;
                    stored(other.get());
                }
                const std::string after = stored(map);
                EXPECT_EQ(after != before, c.changes);
                std::string fresh;
                std::thread([&] { fresh = stored(map); }).join();
                EXPECT_TRUE(after == fresh) << "the trees differ";
                EXPECT_TRUE(stored(map) == after) << "a save again differs";
            }
        }
    }
}

TEST_F(TileMapFileTest, StreetsAreOneKeyPerTile)
{
    map->getMutableTile(20, 20)->street = &road;
    map->getMutableTile(21, 20)->street = &road;
    map->getMutableTile(39, 39)->street = &path;
    std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
    const size_t streets = 8 + 3 * 41 * 41;
    EXPECT_EQ('r', byteAt(chunk.get(), streets + 20 + 20 * 40));
    EXPECT_EQ('p', byteAt(chunk.get(), streets + 39 + 39 * 40));
    EXPECT_EQ(0, byteAt(chunk.get(), streets));

    TileMap loaded;
    ASSERT_TRUE(loadTileMap_02(&loaded, chunk.get()));
    EXPECT_EQ(&road, loaded.getTile(20, 20)->street);
    EXPECT_EQ(&path, loaded.getTile(39, 39)->street);
    EXPECT_EQ(nullptr, loaded.getTile(0, 0)->street);
    // Connections are worked out again after reading.
    EXPECT_NE(0, loaded.getTile(20, 20)->streetConnections);
}

// Counts the tiles it hears of.
struct TileCounter : public game::map::TileMapListener {
    void onTileChanged(game::map::Tile const*) override { ++heard; }
    int heard = 0;
};

TEST_F(TileMapFileTest, LoadedStreetsConnectAsAFullRecomputation)
{
    // A crossing, a street that ends at a raised tile and a lone piece in the corner.
    for (int i = 10; i < 20; ++i) {
        map->getMutableTile(i, 15)->street = &road;
        map->getMutableTile(15, i)->street = &path;
    }
    map->getGrid()->setHeight(21, 15, 2.0f);
    map->getMutableTile(20, 15)->street = &road;
    map->getMutableTile(39, 0)->street = &road;
    map->updateStreetConnections(true);
    std::unique_ptr<DataChunk> chunk(serializeTileMap(map));

    TileMap quiet;
    ASSERT_TRUE(loadTileMap_02(&quiet, chunk.get()));
    // With a listener every tile is told, as before.
    TileMap watched;
    TileCounter counter;
    watched.addListener(&counter);
    std::unique_ptr<DataChunk> again(serializeTileMap(map));
    ASSERT_TRUE(loadTileMap_02(&watched, again.get()));
    watched.removeListener(&counter);
    EXPECT_EQ(40 * 40, counter.heard);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            EXPECT_EQ(map->getTile(x, y)->streetConnections, quiet.getTile(x, y)->streetConnections);
            EXPECT_EQ(map->getTile(x, y)->streetConnections, watched.getTile(x, y)->streetConnections);
        }
    }
    EXPECT_NE(0, quiet.getTile(15, 15)->streetConnections);
}

TEST_F(TileMapFileTest, HeightsOutsideTheStoredRangeAreClamped)
{
    struct Case {
        float height;
        int stored;
    };
    const Case cases[] = {{-3.0f, 0},  {-0.1f, 0},   {0.1f, 0},   {0.374f, 1},
                          {0.375f, 2}, {64.0f, 255}, {1e9f, 255}, {std::nanf(""), 0}};
    TileGrid* grid = map->getGrid();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        grid->setHeight(static_cast<int>(i), 0, cases[i].height);
    }
    std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(::testing::Message() << "height " << cases[i].height);
        EXPECT_EQ(cases[i].stored, nodeByte(chunk.get(), QuarterHeights, i));
    }
}

TEST_F(TileMapFileTest, UnknownStreetKeyLeavesTileWithoutStreet)
{
    DataChunk chunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
    chunk.write(int32_t(2));
    chunk.write(int32_t(1));
    for (int i = 0; i < 6; ++i) {
        writeNode(chunk, 'g', 3, 8);
    }
    chunk.write(uint8_t('?'));
    chunk.write(uint8_t('p'));
    TileMap loaded;
    ASSERT_TRUE(loadTileMap_02(&loaded, &chunk));
    EXPECT_EQ(nullptr, loaded.getTile(0, 0)->street);
    EXPECT_EQ(&path, loaded.getTile(1, 0)->street);
    EXPECT_EQ(3, loaded.getConstGrid()->getNode(2, 1)->subtype);
    EXPECT_FLOAT_EQ(2.0f, loaded.getConstGrid()->getNode(2, 1)->height);
}

// Streets on the first and last tile, on both sides of every eighth tile and in a run, on a
// map whose tile count is no multiple of eight: each tile gets its own key, no other.
TEST_F(TileMapFileTest, StreetKeysAnywhereAmongEmptyTilesAreRead)
{
    const int width = 13;
    const int height = 5;
    DataChunk chunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
    chunk.write(int32_t(width));
    chunk.write(int32_t(height));
    for (int i = 0; i < (width + 1) * (height + 1); ++i) {
        writeNode(chunk, 'g');
    }
    std::vector<char> keys(width * height, 0);
    for (int i : {0, 7, 8, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 39, 56, 63, 64}) {
        keys[i] = i % 2 ? 'r' : 'p';
    }
    chunk.writeBytes(keys.data(), keys.size());
    TileMap loaded;
    ASSERT_TRUE(loadTileMap_02(&loaded, &chunk));
    for (int i = 0; i < width * height; ++i) {
        StreetType const* expected = keys[i] == 'r' ? &road : (keys[i] == 'p' ? &path : nullptr);
        EXPECT_EQ(expected, loaded.getTile(i % width, i / width)->street) << "tile " << i;
    }
}

TEST_F(TileMapFileTest, NodeGroundsRoundTripWhateverTheirOrder)
{
    // Runs of one ground, single nodes between them and nodes without ground, in the order
    // the records lie (row by row over 41 x 41 nodes).
    GroundType const* pattern[] = {&grass, &grass, nullptr, &water, &water, &grass, nullptr, nullptr, &water, &grass};
    const int count = static_cast<int>(sizeof(pattern) / sizeof(pattern[0]));
    TileGrid* grid = map->getGrid();
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 40; ++x) {
            grid->setGround(x, y, pattern[(x * 7 + y * 3) % count], (x + y) % 5);
        }
    }
    map->getMutableTile(3, 4)->street = &road;
    std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
    TileMap loaded;
    ASSERT_TRUE(loadFrom(&loaded, chunk.get()));
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 40; ++x) {
            ASSERT_EQ(pattern[(x * 7 + y * 3) % count], loaded.getConstGrid()->getNode(x, y)->ground) << x << ", " << y;
            ASSERT_EQ((x + y) % 5, loaded.getConstGrid()->getNode(x, y)->subtype) << x << ", " << y;
        }
    }
    // The tiles are linked to the loaded nodes.
    EXPECT_EQ(loaded.getConstGrid()->getNode(3, 4), loaded.getTile(3, 4)->nodes().north);
    EXPECT_EQ(loaded.getConstGrid()->getNode(4, 5), loaded.getTile(3, 4)->nodes().south());
    EXPECT_EQ(&road, loaded.getTile(3, 4)->street);
    EXPECT_EQ(loaded.getTile(3, 3), loaded.getTile(3, 4)->neighbours[0]);
}

// Long runs of like nodes, runs broken just inside, at and after stretches of 64 nodes, and
// a change at the very last node, in all three of a node's bytes or in one only: every node
// is stored and read as its own.
TEST_F(TileMapFileTest, NodeRunsOfAnyLengthAreStoredNodeByNode)
{
    const int side = 41;
    const int changes[] = {1, 2, 63, 64, 65, 129, 200, 263, 264, 265, 900, 1000, 1679, 1680};
    auto segmentOf = [&changes](int index) {
        int segment = 0;
        for (int at : changes) {
            segment += index >= at ? 1 : 0;
        }
        return segment;
    };
    struct Case {
        const char* name;
        bool ground;
        bool subtype;
        bool height;
    };
    const Case cases[] = {
        {"all of a node", true, true, true},
        {"the ground only", true, false, false},
        {"the subtype only", false, true, false},
        {"the height only", false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const int base = 2;
        auto groundOf = [&](int segment) { return c.ground && segment % 2 == 1 ? &water : &grass; };
        auto subtypeOf = [&](int segment) { return c.subtype ? segment % 3 : base; };
        auto quartersOf = [&](int segment) { return c.height ? segment % 7 : base; };
        TileGrid* grid = map->getGrid();
        for (int i = 0; i < side * side; ++i) {
            const int segment = segmentOf(i);
            grid->setHeight(i % side, i / side, static_cast<float>(quartersOf(segment)) * 0.25f);
            grid->setGround(i % side, i / side, groundOf(segment), subtypeOf(segment));
        }
        std::unique_ptr<DataChunk> chunk(serializeTileMap(map));
        ASSERT_EQ(8u + 3u * side * side + 40u * 40u, chunk->getPayload().size());
        for (int i = 0; i < side * side; ++i) {
            const int segment = segmentOf(i);
            ASSERT_EQ(groundOf(segment)->getKey(), nodeByte(chunk.get(), GroundKeys, i)) << "node " << i;
            ASSERT_EQ(subtypeOf(segment), nodeByte(chunk.get(), Subtypes, i)) << "node " << i;
            ASSERT_EQ(quartersOf(segment), nodeByte(chunk.get(), QuarterHeights, i)) << "node " << i;
        }
        TileMap loaded;
        ASSERT_TRUE(loadFrom(&loaded, chunk.get()));
        for (int i = 0; i < side * side; ++i) {
            const int segment = segmentOf(i);
            GridNode const* node = loaded.getConstGrid()->getNode(i % side, i / side);
            ASSERT_EQ(groundOf(segment), node->ground) << "node " << i;
            ASSERT_EQ(subtypeOf(segment), node->subtype) << "node " << i;
            ASSERT_FLOAT_EQ(static_cast<float>(quartersOf(segment)) * 0.25f, node->height) << "node " << i;
        }
    }
}

TEST_F(TileMapFileTest, UnknownGroundKeyRefusesTheBodyAndLeavesTheMapEmpty)
{
    // Known nodes first, an unknown key after a run of them, then known ones again.
    DataChunk chunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
    chunk.write(int32_t(2));
    chunk.write(int32_t(1));
    const char keys[] = {'g', 'g', 0, '?', 'g', 'g'};
    for (char key : keys) {
        writeNode(chunk, key);
    }
    chunk.write(uint8_t(0));
    chunk.write(uint8_t(0));
    TileMap loaded;
    EXPECT_FALSE(loadFrom(&loaded, &chunk));
    EXPECT_EQ(0, loaded.getWidth());
    EXPECT_EQ(0, loaded.getHeight());
}

TEST_F(TileMapFileTest, VersionZeroStreetsAreABitSet)
{
    // 8 x 5 = 40 tiles: two words; tile 0 is bit 0 of the first, tile 33 bit 1 of the second.
    DataChunk chunk(DataChunkType_Data, game::SaveGameData_TileMap, 0);
    chunk.write(int32_t(8));
    chunk.write(int32_t(5));
    for (int i = 0; i < 9 * 6; ++i) {
        writeNode(chunk, 'g');
    }
    chunk.write(uint32_t(1));
    chunk.write(uint32_t(2));
    TileMap loaded;
    ASSERT_TRUE(loadFrom(&loaded, &chunk));
    StreetType const* first = StreetType::getInstances().front();
    for (int i = 0; i < 40; ++i) {
        Tile const* t = loaded.getTile(i % 8, i / 8);
        EXPECT_EQ(i == 0 || i == 33 ? first : nullptr, t->street) << "tile " << i;
    }
}

TEST_F(TileMapFileTest, AmbientObjectsAreListedColumnByColumn)
{
    map->getMutableTile(21, 19)->ambientObject = &rock;
    map->getMutableTile(20, 22)->ambientObject = &bush;
    map->getMutableTile(20, 18)->ambientObject = &rock;
    std::unique_ptr<DataChunk> chunk(serializeAmbientObjects(map));
    EXPECT_EQ(game::SaveGameData_AmbientObjects, chunk->getId());
    uint32_t n = 0;
    chunk->read(&n);
    ASSERT_EQ(3u, n);
    std::vector<std::string> order;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t x = 0, y = 0;
        chunk->read(&x);
        chunk->read(&y);
        order.push_back(std::to_string(x) + "," + std::to_string(y) + " " + chunk->readString());
    }
    EXPECT_EQ((std::vector<std::string>{"20,18 rock", "20,22 bush", "21,19 rock"}), order);
}

TEST_F(TileMapFileTest, AmbientObjectOutsideThePlayAreaIsDropped)
{
    DataChunk* ambient = new DataChunk(DataChunkType_Data, game::SaveGameData_AmbientObjects, 0);
    ambient->write(uint32_t(3));
    auto entry = [&](int x, int y, std::string const& id) {
        ambient->write(uint16_t(x));
        ambient->write(uint16_t(y));
        ambient->writeString(id);
    };
    entry(20, 20, "rock");   // centre
    entry(1, 1, "bush");     // on the map, outside the play area
    entry(900, 20, "rock");  // beyond the map
    std::unique_ptr<DataChunk> tree(container(game::SaveGameData_Root, {grassTiles(40, 40), ambient}));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(&rock, loaded->getTile(20, 20)->ambientObject);
    EXPECT_EQ(nullptr, loaded->getTile(1, 1)->ambientObject);
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) count += loaded->getTile(x, y)->ambientObject ? 1 : 0;
    EXPECT_EQ(1, count);
}

TEST_F(TileMapFileTest, OldObjectDataPlacesAmbientObjectsAndBuildings)
{
    DataChunk* old = new DataChunk(DataChunkType_Data, game::SaveGameData_OldTileMapData, 3);
    old->write(uint32_t(4));
    auto entry = [&](int x, int y, std::string const& id, int percent,
                     std::vector<std::pair<std::string, int>> stocks) {
        old->write(uint16_t(x));
        old->write(uint16_t(y));
        old->writeString(id);
        old->write(uint16_t(0xBEEF));
        old->write(uint8_t(percent));
        old->write(int8_t(stocks.size()));
        for (auto const& s : stocks) {
            old->writeString(s.first);
            old->write(int16_t(s.second));
        }
    };
    entry(18, 20, "rock", 100, {});
    entry(20, 20, "store", 40, {{"grain", 12}, {"wood", 7}, {"gold", 3}});
    entry(22, 20, "statue", 100, {{"wood", 1}});  // names nothing: skipped
    entry(0, 0, "store", 100, {});                // refused: outside the play area
    store.setDecayRate(0.01f);
    std::unique_ptr<DataChunk> tree(container(game::SaveGameData_OldRoot, {grassTiles(40, 40), old}));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(&rock, loaded->getTile(18, 20)->ambientObject);
    ASSERT_EQ(1u, loaded->getObjects().size());
    Building* b = loaded->getTile(20, 20)->building;
    ASSERT_TRUE(b);
    EXPECT_EQ(&store, b->getClass());
    EXPECT_NEAR(0.4f, b->getDurability(), 1e-6);
    EXPECT_FLOAT_EQ(12.0f, b->getResourceSlot(grain.get(), ResourceSlot_Output)->getStock()->getAmount());
    EXPECT_FLOAT_EQ(7.0f, b->getResourceSlot(wood.get(), ResourceSlot_Input)->getStock()->getAmount());
}

TEST_F(TileMapFileTest, InstalledSerializerWritesAndReadsTheFullTree)
{
    installTileMapSerializer();
    map->getGrid()->setHeight(20, 20, 2.5f);
    map->getMutableTile(10, 20)->street = &path;
    map->getMutableTile(21, 21)->ambientObject = &bush;
    ASSERT_TRUE(place(store, 20, 22, southwest));
    std::unique_ptr<DataChunk> tree(game::mapSerializer().write(*map));
    ASSERT_TRUE(tree);
    EXPECT_EQ(game::SaveGameData_Root, tree->getId());
    EXPECT_TRUE(tree->isCompressed());
    ASSERT_EQ(3u, tree->getChildCount());
    std::vector<int> ids;
    for (DataChunk* c : *tree) ids.push_back(c->getId());
    EXPECT_EQ((std::vector<int>{1, 14, 4}), ids);
    EXPECT_FALSE(tree->findChild(game::SaveGameData_Objects)->isCompressed());

    const std::string before = describe(map);
    std::unique_ptr<DataChunk> back = throughBytes(tree.release());
    emptyGame();
    ASSERT_TRUE(game::mapSerializer().read(*back, *game));
    ASSERT_TRUE(game->getTileMap());
    EXPECT_EQ(game.get(), game->getTileMap()->getGame());
    EXPECT_EQ(before, describe(game->getTileMap()));
}

TEST_F(TileMapFileTest, TreeWithoutReadableTileMapIsRefused)
{
    // The size-only stand-in's chunk is of a version the full reader skips.
    std::unique_ptr<DataChunk> sizeOnly(game::MapSizeSerializer().write(*map));
    emptyGame();
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, loadMap(game.get(), sizeOnly.get()));
    EXPECT_TRUE(log.contains("no readable tile map"));
}

}  // namespace
}  // namespace persisttest

namespace persisttest {
namespace {

// Map files written by the size-only writer (the bundle's first maps) still load through the
// default serializer, as blank maps of their size; a damaged tree still does not.
TEST_F(TileMapFileTest, SizeOnlyMapFilesLoadAsBlankMaps)
{
    std::unique_ptr<DataChunk> sizeOnly = throughBytes(game::MapSizeSerializer().write(*map));
    emptyGame();
    ASSERT_TRUE(game::mapSerializer().read(*sizeOnly, *game));
    ASSERT_TRUE(game->getTileMap());
    EXPECT_EQ(40, game->getTileMap()->getWidth());
    EXPECT_TRUE(game->getTileMap()->getObjects().empty());

    std::unique_ptr<DataChunk> broken(container(game::SaveGameData_Root, {truncated(grassTiles(40, 40), 7)}));
    emptyGame();
    testsupport::LogCapture log;
    EXPECT_FALSE(game::mapSerializer().read(*broken, *game));
    EXPECT_EQ(nullptr, game->getTileMap());
}

}  // namespace
}  // namespace persisttest
