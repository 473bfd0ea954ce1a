// The generated sheets as the engine reads them, at both scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "bundle_support.h"
#include "gl_test_support.h"
#include "image_io.h"

using namespace cocos2d;

namespace {

// Keeps the name beside the pixel rectangle, so that after the sort by position an overlap can
// still be reported by frame name.
struct FrameBox {
    std::string name;
    CCRect rect;
};

// The scale 1 file alone decides the kind. A sheet whose `.xml` is absent from the bundle counts
// as a plist sheet and is tested as one.
bool isXmlSheet(const std::string& sheet)
{
    return bundletest::hasFile(sheet + ".xml");
}

// The suffix goes before the extension, so callers append `.png` or `.plist` to the result:
// `images/hud/hud` at scale 2 becomes `images/hud/hud-hd`, then `images/hud/hud-hd.png`.
std::string scaled(const std::string& path, int scale)
{
    return scale == 2 ? path + "-hd" : path;
}

// The `n` attributes of the `sprite` elements of a frame list.
class SpriteNames : public CCSAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        if (std::strcmp(name, "sprite") != 0) return;
        // The attributes come as one flat array, name then value, ended by a null pointer. Hence
        // the step of two, and the check for an element that has no array at all.
        for (int i = 0; atts && atts[i]; i += 2) {
            if (std::strcmp(atts[i], "n") == 0) names.insert(atts[i + 1]);
        }
    }
    void endElement(void*, const char*) override {}
    void textHandler(void*, const char*, int) override {}
    std::set<std::string> names;
};

struct SheetAtScale {
    std::string sheet;
    int scale;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `SheetAtScale`. Without it a failing case would show its parameter as raw bytes.
void PrintTo(const SheetAtScale& s, std::ostream* os)
{
    *os << s.sheet << " at scale " << s.scale;
}

// Gives two parameters, scale 1 and scale 2, for each sheet of the wanted kind. gtest evaluates
// this while registering tests, before any `SetUp`, so it can't rely on the engine state that the
// fixture prepares.
std::vector<SheetAtScale> sheetsAtScales(bool xml)
{
    std::vector<SheetAtScale> out;
    for (const auto& kv : bundletest::framesBySheet()) {
        if (isXmlSheet(kv.first) != xml) continue;
        for (int scale = 1; scale <= 2; ++scale) out.push_back(SheetAtScale{kv.first, scale});
    }
    return out;
}

// gtest accepts only letters, digits and underscores here, and names must be unique within a
// suite. The directory is dropped, so `images/hud/hud-2` at scale 1 becomes `hud_2_scale1`; two
// sheets of one kind must therefore differ in their last path part. With no slash, `npos + 1`
// wraps to 0 and the whole name is kept.
std::string testName(const ::testing::TestParamInfo<SheetAtScale>& i)
{
    std::string n = i.param.sheet.substr(i.param.sheet.rfind('/') + 1) + "_scale" + std::to_string(i.param.scale);
    for (char& c : n) {
        // The cast matters because `isalnum` is undefined for negative values, which a plain
        // `char` can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return n;
}

class SheetTest : public testsupport::GLTest, public ::testing::WithParamInterface<SheetAtScale> {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The tests hand the engine paths without `-hd`, so this factor is what makes the two
        // scales of a sheet different cases. It has to be set before a test loads anything.
        CCSetContentScaleFactorValue(static_cast<float>(GetParam().scale));
        CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
    }
    void TearDown() override
    {
        // The factor is global to the process; left at 2 it would carry over into whichever test
        // runs next.
        CCSetContentScaleFactorValue(1.f);
        GLTest::TearDown();
    }
    // `at` throws on an unknown sheet, which can't happen here since the parameters are taken from
    // the keys of the same map.
    const std::set<std::string>& names() { return bundletest::framesBySheet().at(GetParam().sheet); }
};

using PlistSheetTest = SheetTest;
using TileSetTest = SheetTest;

TEST(FrameIndex, ListsTheSheetsOfEveryTextureList)
{
    // With an empty index `sheetsAtScales` would return nothing, and the parameterised suites
    // below would have no cases to fail.
    ASSERT_FALSE(bundletest::framesBySheet().empty()) << "no frame index at " KELMORA_ART_INDEX;
    // The tile sets (frame lists) and the sheets of the menu, loading and theme lists.
    for (const char* xml :
         {"images/tilesets/tiles_summer_1", "images/tilesets/tiles_summer_2", "images/tilesets/tiles_winter_1"}) {
        EXPECT_TRUE(bundletest::framesBySheet().count(xml) && isXmlSheet(xml)) << xml;
    }
    for (const char* plist :
         {"images/objects/objects_summer", "images/objects/objects_winter", "images/buildings/buildings",
          "images/buildings/buildings_decay", "images/buildings/buildings_snow", "images/chars/townies",
          "images/hud/hud", "images/hud/hud-2", "images/fx/fx", "images/menu/menu", "images/menu/loading",
          "images/menu/loading_winter"}) {
        EXPECT_TRUE(bundletest::framesBySheet().count(plist) && !isXmlSheet(plist)) << plist;
        for (int scale = 1; scale <= 2; ++scale) {
            EXPECT_TRUE(bundletest::hasFile(scaled(plist, scale) + ".plist") &&
                        bundletest::hasFile(scaled(plist, scale) + ".png"))
                << plist << " at scale " << scale;
        }
    }
}

TEST_P(PlistSheetTest, HoldsExactlyItsIndexFramesWithoutOverlap)
{
    const std::string& sheet = GetParam().sheet;
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile((sheet + ".plist").c_str());
    // Equal counts here, plus each index name being found in the loop below, prove that both sets
    // are the same: no frame missing and none extra. This relies on the shared cache being empty
    // before the load.
    EXPECT_EQ(cache->count(), names().size());
    // The texture cache is keyed by full path, so the lookup has to resolve the name the same way
    // as the loader did.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->textureForKey(
        CCFileUtils::fullPathFromRelativePath((sheet + ".png").c_str()).c_str());
    ASSERT_NE(texture, nullptr);
    const float tw = static_cast<float>(texture->getPixelsWide()), th = static_cast<float>(texture->getPixelsHigh());
    EXPECT_LE(std::max(tw, th), 4096.f);
    std::vector<FrameBox> boxes;
    for (const std::string& name : names()) {
        CCSpriteFrame* f = cache->findSpriteFrame(name.c_str());
        ASSERT_NE(f, nullptr) << name;
        // Rectangles and texture size are both taken in pixels. Mixing in points would halve one
        // side of the comparison at scale 2.
        const CCRect r = f->getRectInPixels();
        EXPECT_TRUE(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= tw &&
                    r.origin.y + r.size.height <= th)
            << name;
        boxes.push_back(FrameBox{name, r});
    }
    // No two frames share a texel (sweep along x).
    std::sort(boxes.begin(), boxes.end(),
              [](const FrameBox& a, const FrameBox& b) { return a.rect.origin.x < b.rect.origin.x; });
    for (size_t i = 0; i < boxes.size(); ++i) {
        const CCRect& a = boxes[i].rect;
        // The boxes are sorted by left edge, so the first one starting at or beyond the right edge
        // of `a` ends the search: all later ones start there or further right. With `a` spanning x
        // 0 to 10, a box at x 10 only touches it and is not compared.
        for (size_t j = i + 1; j < boxes.size() && boxes[j].rect.origin.x < a.origin.x + a.size.width; ++j) {
            const CCRect& b = boxes[j].rect;
            // Boxes reaching this point overlap in x, so they must be separate in y. Touching is
            // allowed: heights 0 to 8 and 8 to 16 are apart.
            const bool apart = a.origin.y + a.size.height <= b.origin.y || b.origin.y + b.size.height <= a.origin.y;
            EXPECT_TRUE(apart) << boxes[i].name << " overlaps " << boxes[j].name;
        }
    }
}

TEST_P(TileSetTest, NamesExactlyItsTileFrames)
{
    const std::string& sheet = GetParam().sheet;
    CCSAXParser parser;
    ASSERT_TRUE(parser.init("UTF-8"));
    SpriteNames found;
    parser.setDelegator(&found);
    ASSERT_TRUE(parser.parse(CCFileUtils::fullPathFromRelativePath((sheet + ".xml").c_str()).c_str()));
    std::set<std::string> expected;
    // Index names carry a four-character extension and the frame list does not, so `tile_x.png` in
    // the index is expected as `tile_x` in the XML.
    for (const std::string& n : names()) expected.insert(n.substr(0, n.size() - 4));
    EXPECT_EQ(found.names, expected);
    for (const std::string& n : found.names) {
        EXPECT_TRUE(n.rfind("tile_", 0) == 0 || n.rfind("street_", 0) == 0 || n.rfind("bridge_", 0) == 0) << n;
        // The set comparison alone would accept an index name ending in `.png.png`, since
        // stripping one extension leaves the same `.png` name on both sides.
        EXPECT_FALSE(n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) << n;
    }
    // The first texel is transparent black: two tile sheets are added in one pass.
    bundleart::Image image;
    std::string error;
    // Read straight from the file rather than through the engine, so the scale suffix has to be
    // added by hand.
    ASSERT_TRUE(bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/" + scaled(sheet, GetParam().scale) + ".png",
                                   &image, &error))
        << error;
    // Compares the four channel bytes by length; a string comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(image.at(0, 0), "\0\0\0\0", 4), 0);
}

// Both suite names are aliases of one fixture class. gtest registers tests under the written name,
// so each suite still gets its own parameters: plist sheets here, XML tile sets below.
INSTANTIATE_TEST_SUITE_P(Sheets, PlistSheetTest, ::testing::ValuesIn(sheetsAtScales(false)), testName);
INSTANTIATE_TEST_SUITE_P(Sheets, TileSetTest, ::testing::ValuesIn(sheetsAtScales(true)), testName);

// A trimmed frame, drawn by the engine, shows exactly the image the tool drew before trimming.
class TrimmedFrameTest : public testsupport::SceneGLTest {};

TEST_F(TrimmedFrameTest, DrawsLikeTheUntrimmedImage)
{
    testsupport::TempDir dir;
    const std::string frame = "building_church_00.0.png";
    const std::string untrimmed = dir.file("church.png");
    // The tool draws this one frame at scale 1 as a separate picture, which serves as the
    // reference for the engine's output.
    const std::string command =
        std::string("'" MAKE_BUNDLE_ART "' --manifest '" KELMORA_SOURCE_DIR "/tools/art/art.manifest' --draw ") +
        frame + " --scale 1 --png '" + untrimmed + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bundleart::Image expected;
    std::string error;
    ASSERT_TRUE(bundleart::readPng(untrimmed, &expected, &error)) << error;

    CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/buildings/buildings.plist");
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(frame.c_str());
    ASSERT_NE(f, nullptr);
    // It is trimmed: the stored part is smaller than the image.
    EXPECT_LT(f->getRectInPixels().size.height, static_cast<float>(expected.height));

    CCScene* scene = CCScene::node();
    // An opaque black background makes each blended pixel simply colour times alpha, which the
    // loop below can compute.
    scene->addChild(CCLayerColor::layerWithColor(ccc4(0, 0, 0, 255)), -1);
    CCSprite* sprite = CCSprite::spriteWithSpriteFrameName(frame.c_str());
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(CCPoint(0, 0));
    sprite->setPosition(CCPoint(10, 10));
    scene->addChild(sprite);
    runScene(scene);
    const std::vector<unsigned char> shot = testsupport::captureFrame();
    const int sw = CCHeadlessGL::width(), sh = CCHeadlessGL::height();
    // These bounds, with the offset of 10, keep the index into `shot` inside the captured frame,
    // so they must stop the test before the loop.
    ASSERT_LE(expected.width + 10, sw);
    ASSERT_LE(expected.height + 10, sh);
    int opaque = 0, mismatches = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const uint8_t* e = expected.at(x, y);
            // The sprite stands 10 pixels above the bottom edge, while both images are stored from
            // the top row down. With a screen height of 320 and an image height of 100, image row
            // 0 is screen row 210 and row 99 is row 309, leaving ten rows below.
            const uint8_t* s = &shot[(static_cast<size_t>(sh - 10 - expected.height + y) * sw + 10 + x) * 4];
            // Over black: colour x alpha. Opaque and empty pixels must match exactly.
            const int tol = (e[3] == 0 || e[3] == 255) ? 0 : 2;
            for (int k = 0; k < 3; ++k) {
                // Adding 127 rounds to nearest: colour 100 at alpha 129 gives 13027 / 255 = 51,
                // where plain division would give 50.
                const int want = (e[k] * e[3] + 127) / 255;
                // The increment runs only for a channel outside the tolerance. The first four are
                // printed, the rest just counted.
                if (std::abs(s[k] - want) > tol && ++mismatches < 5) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") channel " << k << ": " << int(s[k]) << " want "
                                  << want;
                }
            }
            opaque += e[3] == 255;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against a hollow pass: an empty reference image would match the black background
    // everywhere.
    EXPECT_GT(opaque, 1000);
}

}  // namespace
