// Tile frame lists without GL: decoding the frame names, reading a list, matching frames
// against a map, assigning square frames and finding street pieces.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "engine_test_support.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "kelmora/catalogue.h"
#include "test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;

namespace {

// Fixture that gives each test its own builder, so a lookup or a count sees just the frames that
// test parsed. No map view is set up; tests that need a map create a SmallMap.
class TileFramesTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngineCore(); }
    void TearDown() override
    {
        // The builder's frames point to pictures, so they go first; the autorelease pool and the
        // frame cache, which may hold the last references to those pictures, are emptied after it.
        builder.clear();
        CCPoolManager::getInstance()->finalize();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        testsupport::resetEngineCore();
    }
    // A picture without a texture: only its identity matters here.
    CCSpriteFrame* picture() { return CCSpriteFrame::frameWithTexture(nullptr, CCRect(0, 0, 64, 32)); }
    // Feeds one name to the builder and looks the result up by the part before the first dot, so
    // "tile_1x1_w_0_0_00.2.png" is found as "tile_1x1_w_0_0_00". Null means the builder kept no
    // frame of that name. The builder still holds the frame, so the pointer is not to be used
    // after clear().
    TileFrame* parse(std::string const& name)
    {
        CCSpriteFrame* f = picture();
        builder.parseTile(name, f);
        return builder.findFrame(name.substr(0, name.find('.')));
    }

    TileLayerBuilder builder;
};

TEST_F(TileFramesTest, FrameNamesDecodeIntoFramesOrNone)
{
    // For a name that must be dropped, just name and kept count; the loop moves on before it reads
    // the other fields.
    struct Case {
        const char* name;
        bool kept;
        int width, height;
        // The corner lists hold (width + 1) * (height + 1) entries: 4 for a 1x1 frame, 9 for a 2x2
        // one.
        std::vector<char> grounds;   // per corner
        std::vector<int> subtypes;   // per corner
        std::vector<float> heights;  // per corner
        int frameIndex;
    };
    // A height digit k above 0 stands for 1/k, and the whole part of the lowest height is then
    // taken off all corners. So 1112 gives 1, 1, 1, 0.5 with nothing to take off, 1111 drops by 1
    // to all zeros, and a single 2 stays at 0.5 on each corner.
    const Case cases[] = {
        {"tile_1x1_g_0_0_00.png", true, 1, 1, {'g', 'g', 'g', 'g'}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        // One field per corner; heights made relative to the lowest whole height.
        {"tile_1x1_gcgw_1023_1112_01.png", true, 1, 1, {'g', 'c', 'g', 'w'}, {1, 0, 2, 3}, {1, 1, 1, 0.5f}, 0},
        {"tile_1x1_g_0_1111_00.png", true, 1, 1, {'g', 'g', 'g', 'g'}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"tile_1x1_e_0_2_00.png", true, 1, 1, {'e', 'e', 'e', 'e'}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, 0},
        // Animation index between the last two dots.
        {"tile_2x2_w_1_0_00.3.png", true, 2, 2, std::vector<char>(9, 'w'), std::vector<int>(9, 1),
         std::vector<float>(9, 0.0f), 3},
        {"ambient_1x1_g_0_0_00.png", false, 0, 0, {}, {}, {}, 0},
        // A field with neither one nor (W+1)(H+1) characters.
        {"tile_1x1_gg_0_0_00.png", false, 0, 0, {}, {}, {}, 0},
        {"tile_1x1_g_0.png", false, 0, 0, {}, {}, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TileFrame* f = parse(c.name);
        ASSERT_EQ(c.kept, f != nullptr);
        if (!f) continue;
        EXPECT_EQ(c.width, f->width);
        EXPECT_EQ(c.height, f->height);
        ASSERT_EQ(c.grounds.size(), f->corners.size());
        for (size_t i = 0; i < f->corners.size(); ++i) {
            ASSERT_NE(nullptr, f->corners[i].ground);
            EXPECT_EQ(c.grounds[i], f->corners[i].ground->getKey());
            EXPECT_EQ(c.subtypes[i], f->corners[i].subtype);
            EXPECT_FLOAT_EQ(c.heights[i], f->corners[i].height);
        }
        // The index in the name sets the length of the picture list: ".3" gives four slots with
        // the picture in slot 3, and no index gives one slot.
        EXPECT_EQ(c.frameIndex + 1, f->getFrameCount());
        EXPECT_NE(nullptr, f->spriteFrames[static_cast<size_t>(c.frameIndex)]);
    }
}

// Names that differ just in their animation index share one frame. Index 2 stretches its list to
// three slots, and the skipped index 1 stays null instead of closing up, so whoever walks the list
// can meet a null picture.
TEST_F(TileFramesTest, AnimationIndicesFillOneFrame)
{
    parse("tile_1x1_w_0_0_00.png");
    parse("tile_1x1_w_0_0_00.2.png");
    ASSERT_EQ(1u, builder.getTileFrames().size());
    TileFrame* f = builder.getTileFrames()[0];
    ASSERT_EQ(3, f->getFrameCount());
    EXPECT_NE(nullptr, f->spriteFrames[0]);
    EXPECT_EQ(nullptr, f->spriteFrames[1]);
    EXPECT_NE(nullptr, f->spriteFrames[2]);
}

TEST_F(TileFramesTest, MalformedSizeDropsTheFrameWithALogLine)
{
    testsupport::LogCapture log;
    // In turn: no height, a width of zero, a separator other than x, and a street piece with a
    // two-digit width.
    for (const char* name :
         {"tile_1x_g_0_0_00.png", "tile_0x1_g_0_0_00.png", "tile_1y1_g_0_0_00.png", "street_12x1_g_00000001_0_g.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, parse(name));
    }
    // A null lookup could also mean a frame stored under another name, so both lists are checked
    // to be empty.
    EXPECT_TRUE(builder.getTileFrames().empty());
    EXPECT_TRUE(builder.getStreetFrames().empty());
    EXPECT_TRUE(log.contains("bad size"));
}

TEST_F(TileFramesTest, StreetPiecesCarryTheirConnectionsAndType)
{
    TileFrame* f = parse("street_1x1_g_00010001_0_g.png");
    ASSERT_NE(nullptr, f);
    // The connection field reads as a binary number with direction 7 leftmost: 00010001 sets bits
    // 4 and 0, which is 0x11.
    EXPECT_EQ(0x11, f->connectionMask);
    EXPECT_EQ(&kelmora::streets::dirt, f->streetType);
    // A street name has no subtype field, yet its corners report 48, unlike the tile names above,
    // whose subtype digit 0 decodes to 0.
    EXPECT_EQ(48, f->corners[0].subtype);
    // Without a known street key the piece is dropped.
    EXPECT_EQ(nullptr, parse("street_1x1_g_00000001_0_?.png"));
    // Here the key field is absent altogether; a bridge name needs a known street key just as a
    // street name does.
    EXPECT_EQ(nullptr, parse("bridge_1x1_w_00000001_0.png"));
}

TEST_F(TileFramesTest, ListReadsOnlyFramesOfTheSheet)
{
    testsupport::TempDir dir;
    dir.write("sheet.xml",
              "<?xml version=\"1.0\"?>\n<sprites>\n"
              "<sprite n=\"tile_1x1_g_0_0_00\" x=\"0\"/>\n"
              "<sprite n=\"tile_1x1_c_0_0_00\"/>\n"  // not in the sheet
              "<other n=\"tile_1x1_e_0_0_00\"/>\n"   // not a sprite
              "<sprite x=\"1\" n=\"street_1x1_g_00000001_0_s\"/>\n"
              "</sprites>\n");
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The "e" tile is in the cache on purpose, so that its element name alone keeps it out. The
    // "c" tile is the opposite case, listed but not cached. The list's names lack the ".png" that
    // the cache's names carry.
    for (const char* name : {"tile_1x1_g_0_0_00.png", "tile_1x1_e_0_0_00.png", "street_1x1_g_00000001_0_s.png"}) {
        cache->addSpriteFrame(picture(), name);
    }
    CCFileUtils::setResourcePath(dir.path() + "/");
    EXPECT_TRUE(builder.parseTileFrameList("sheet"));
    std::set<std::string> names;
    for (TileFrame* f : builder.getTileFrames()) names.insert(f->name);
    for (TileFrame* f : builder.getStreetFrames()) names.insert(f->name);
    EXPECT_EQ((std::set<std::string>{"tile_1x1_g_0_0_00", "street_1x1_g_00000001_0_s"}), names);

    // The sprite element is never closed, so this is not well-formed XML and reading must report
    // failure, as it must for a file that does not exist.
    dir.write("broken.xml", "<sprites><sprite n=\"tile_1x1_g_0_0_01\"></sprites>");
    EXPECT_FALSE(builder.parseTileFrameList("broken"));
    EXPECT_FALSE(builder.parseTileFrameList("missing"));
}

// A map with grass everywhere, a raised block and a 2 x 2 pond.
struct SmallMap {
    explicit SmallMap(int w = 24, int h = 24) : map(w, h)
    {
        // Grounds belong to nodes, the tiles' corners, and there is one more of them than tiles
        // each way. This sets the grass alone; a test that needs raised nodes or another ground
        // changes the map itself.
        map.getGrid()->setGroundArea(0, 0, w + 1, h + 1, &kelmora::grounds::grass, 0);
    }
    game::map::TileMap map;
};

TEST_F(TileFramesTest, MatchingComparesGroundsSubtypesAndRelativeHeights)
{
    SmallMap m;
    m.map.getGrid()->setHeightArea(10, 10, 3, 3, 1.0f);  // tile (10, 10) and (11, 11) flat at 1
    // One node, the corner (4, 4), which tile (4, 4) shares with its neighbours.
    m.map.getGrid()->setGroundArea(4, 4, 1, 1, &kelmora::grounds::grass, 2);
    TileFrame* flat = parse("tile_1x1_g_0_0_00.png");
    TileFrame* raisedSlope = parse("tile_1x1_g_0_0011_00.png");
    ASSERT_TRUE(flat && raisedSlope);
    EXPECT_TRUE(flat->matches(0, 0, &m.map, true));
    EXPECT_TRUE(flat->matches(10, 10, &m.map, true));  // relative to its base
    // Tile (9, 10) has its nodes at x = 9 on 0 and those at x = 10 on 1, so it is a slope.
    EXPECT_FALSE(flat->matches(9, 10, &m.map, true));
    // Read row by row, the corners of tile (10, 9) are 0, 0 at y = 9 and 1, 1 at y = 10, which is
    // the name's 0011.
    EXPECT_TRUE(raisedSlope->matches(10, 9, &m.map, true));
    EXPECT_FALSE(flat->matches(4, 4, &m.map, true));  // subtype 2 at a corner
    // The last argument decides whether subtypes count; without them the grass corner of subtype 2
    // is plain grass.
    EXPECT_TRUE(flat->matches(4, 4, &m.map, false));
    EXPECT_FALSE(flat->matches(24, 0, &m.map, true));  // off the map
    EXPECT_FLOAT_EQ(1.0f, flat->getGroundShare(&kelmora::grounds::grass));
    EXPECT_FLOAT_EQ(0.0f, flat->getGroundShare(&kelmora::grounds::water));
}

TEST_F(TileFramesTest, OnlySquareFramesAreAssignedAndTwoByTwoOnEvenTiles)
{
    SmallMap m;
    parse("tile_1x1_g_0_0_00.png");
    parse("tile_2x2_g_0_0_00.png");
    parse("tile_2x1_g_0_0_00.png");  // never square
    const int W = m.map.getWidth(), H = m.map.getHeight();
    // One entry per tile at x + W * y, null at first. A frame stands at the tile with its lowest x
    // and y; the other tiles it covers are counted from its size below.
    std::vector<TileFrame const*> table(static_cast<size_t>(W * H));
    builder.assignTileFrames(&m.map, table.data(), true, 7u);
    int twos = 0, ones = 0;
    std::vector<int> cover(static_cast<size_t>(W * H), 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            TileFrame const* f = table[static_cast<size_t>(x + W * y)];
            if (!f) continue;
            ASSERT_EQ(f->width, f->height) << f->name;
            if (f->width == 2) {
                ++twos;
                EXPECT_EQ(0, x % 2);
                EXPECT_EQ(0, y % 2);
            } else {
                ++ones;
            }
            // A 2 x 2 frame on an even tile of this 24 x 24 map reaches at most 22 + 1 = 23, so
            // the index stays inside cover.
            for (int j = 0; j < f->height; ++j) {
                for (int i = 0; i < f->width; ++i) ++cover[static_cast<size_t>(x + i + W * (y + j))];
            }
        }
    }
    // Without this the checks for even tiles could pass with no 2 x 2 frame placed at all.
    EXPECT_GT(twos, 0);
    // Every tile of the widened play area is covered once, none twice.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            EXPECT_LE(cover[static_cast<size_t>(x + W * y)], 1);
            // The margin of 10 widens the play area. Tiles beyond it may stay uncovered, so there
            // only overlap is ruled out.
            if (m.map.intersectsPlayArea(x, y, 1, 1, 10)) {
                EXPECT_EQ(1, cover[static_cast<size_t>(x + W * y)]);
            }
        }
    }
    (void)ones;
}

TEST_F(TileFramesTest, StreetJunctionWithoutItsFrameSplitsIntoPieces)
{
    SmallMap m;
    parse("street_1x1_g_00000010_0_g.png");  // direction 1 alone
    parse("street_1x1_g_00100010_0_g.png");  // straight 1-5
    parse("street_1x1_g_00000001_0_g.png");  // direction 0 alone
    std::vector<TileFrame*> out;
    // 0x22 is directions 1 and 5, which the straight piece draws exactly, so nothing is split.
    EXPECT_TRUE(builder.findStreetFrames(5, 5, &kelmora::streets::dirt, 0x22, &m.map, out, nullptr, true));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0x22, out[0]->connectionMask);
    out.clear();
    // 0, 1 and 5 have no piece of their own: 0 alone, 1 alone, then 5 through its straight pair.
    EXPECT_TRUE(builder.findStreetFrames(5, 5, &kelmora::streets::dirt, 0x23, &m.map, out, nullptr, true));
    std::vector<int> masks;
    for (TileFrame* f : out) masks.push_back(f->connectionMask);
    // 0x23 is directions 0, 1 and 5. No piece has 5 alone, so the straight one draws it and
    // repeats 1; the union 0x01 | 0x02 | 0x22 is 0x23 again. The pieces come in the order of the
    // directions they were found for.
    EXPECT_EQ((std::vector<int>{0x01, 0x02, 0x22}), masks);
    out.clear();
    // The last argument permits splitting; without it a mask needs a piece of exactly its
    // connections.
    EXPECT_FALSE(builder.findStreetFrames(5, 5, &kelmora::streets::dirt, 0x23, &m.map, out, nullptr, false));
    // Pieces match by street type too, and just dirt ones were parsed.
    EXPECT_FALSE(builder.findStreetFrames(5, 5, &kelmora::streets::stone, 0x02, &m.map, out, nullptr, true));
    // An empty mask counts as not found, even with splitting allowed.
    EXPECT_FALSE(builder.findStreetFrames(5, 5, &kelmora::streets::dirt, 0, &m.map, out, nullptr, true));
}

}  // namespace
