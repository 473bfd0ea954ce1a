/*
 * Checks how sprite sheets become cached sprite frames and how those frames become animations and
 * effects. Each test writes its images, XML, property lists and scripts into a temporary directory
 * that serves as the resource path, loads them, and looks the frames up in the shared frame cache
 * by name. The sheet tests cover parsing, the choice between the two formats, loading on demand
 * and decoding ahead. The later tests cut frames straight out of one white sheet and step the
 * scene by fixed times. Frame cache, texture cache and sheet registrations are shared by the whole
 * process, so several tests clear them at chosen points.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_test_support.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;
using namespace zkutil;
using testsupport::Rgba;

namespace {

// This lookup can do more than read the cache: asking for a frame of a waiting on-demand sheet
// loads that sheet, which the on-demand test uses for its second load.
CCSpriteFrame* cached(const char* name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name);
}

// Makes one entry of the "frames" dictionary. Rectangles, offsets and sizes are strings in braces,
// such as "{{4,0},{4,4}}" for a 4x4 frame at x 4, and size is the untrimmed size of the image.
std::string plistFrame(const std::string& name, const std::string& frame, bool rotated, const std::string& offset,
                       const std::string& size)
{
    return "<key>" + name + "</key><dict><key>frame</key><string>" + frame + "</string><key>offset</key><string>" +
           offset + "</string><key>rotated</key>" + (rotated ? "<true/>" : "<false/>") +
           "<key>sourceSize</key><string>" + size + "</string></dict>";
}

std::string plist(const std::string& frames)
{
    // Format 2 is the property-list layout that uses the keys written by plistFrame(), so the two
    // helpers must change together.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";
}

class SheetTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override
    {
        SceneGLTest::SetUp();
        // Relative names such as "s.xml" now resolve inside the temporary directory, so this has
        // to come before anything is loaded.
        CCFileUtils::setResourcePath(dir.path() + "/");
        testsupport::writeSolidPNG(dir, "sheet.png", 64, 64, {255, 255, 255, 255});
        scene = CCScene::node();
        runScene(scene);
    }
    void TearDown() override
    {
        AnimationScriptRegistry::purgeScripts();
        SceneGLTest::TearDown();
    }
    // The first call loads the image and later calls return the same cached texture, so tests may
    // compare the pointers. Its 64x64 size is the limit that the out-of-bounds cases are built
    // around.
    CCTexture2D* sheetTexture() { return CCTextureCache::sharedTextureCache()->addImage("sheet.png"); }

    testsupport::TempDir dir;
    CCScene* scene = nullptr;
};

// One sprite element and the frame expected from it. The rectangle has the upright size, so for a
// rotated frame its width and height are swapped against the w and h in the XML. The offset runs
// from the centre of the untrimmed image to the centre of the trimmed one, with y pointing up.
struct XmlCase {
    const char* element;
    unsigned flags;
    const char* name;  // null: nothing added
    CCRect rect;
    bool rotated;
    CCPoint offset;
    CCSize size;
};

class XmlFrames : public SheetTest, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(XmlFrames, BecomeEngineFrames)
{
    const XmlCase& c = GetParam();
    // The extra element has a name and a valid size, and loose text follows it; neither may
    // produce a frame, as the counts below show.
    dir.write("s.xml",
              std::string("<sheet>\n<other n='tree.png' x='0' y='0' w='4' h='4'/>text\n") + c.element + "</sheet>");
    // Parsing succeeds even when the sprite itself is rejected; only the empty cache tells the
    // difference.
    EXPECT_TRUE(SpriteSheetParser_SimpleXml::parse("s.xml", sheetTexture(), c.flags));
    if (!c.name) {
        EXPECT_EQ(0u, CCSpriteFrameCache::sharedSpriteFrameCache()->count()) << c.element;
        return;
    }
    EXPECT_EQ(1u, CCSpriteFrameCache::sharedSpriteFrameCache()->count());
    CCSpriteFrame* f = cached(c.name);
    ASSERT_NE(nullptr, f) << c.element;
    EXPECT_EQ(sheetTexture(), f->getTexture());
    EXPECT_TRUE(CCRect::CCRectEqualToRect(c.rect, f->getRectInPixels())) << f->getRectInPixels().size.width;
    EXPECT_EQ(c.rotated, f->isRotated());
    EXPECT_FLOAT_EQ(c.offset.x, f->getOffsetInPixels().x);
    EXPECT_FLOAT_EQ(c.offset.y, f->getOffsetInPixels().y);
    EXPECT_FLOAT_EQ(c.size.width, f->getOriginalSizeInPixels().width);
    EXPECT_FLOAT_EQ(c.size.height, f->getOriginalSizeInPixels().height);
}

// Trimmed on all sides. The trimmed centre is at x 2 + 30/2 = 17 and the full centre at 36/2 = 18,
// which gives an offset of -1. Downwards they are at 3 + 40/2 = 23 and 50/2 = 25, so the content
// sits 2 higher and the offset is +2.
const char* kTree = "<sprite n='tree' x='10' y='20' w='30' h='40' oX='2' oY='3' oW='36' oH='50'/>";

// With flag bit 0 set, "tree" gains ".png" while "tile.png" keeps its single ending. The rotated
// 30x40 sprite expects a 40x30 rectangle. Without the o attributes the offset is zero and the full
// size equals the frame size. The last two rejected sprites cross the 64-pixel edge, with 60 + 8 =
// 68 to the right and 60 + 6 = 66 at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlFrames,
    ::testing::Values(
        XmlCase{kTree, 1, "tree.png", CCRect(10, 20, 30, 40), false, CCPoint(-1, 2), CCSize(36, 50)},
        XmlCase{"<sprite n='tree' x='10' y='20' w='30' h='40' r='yes'/>", 1, "tree.png", CCRect(10, 20, 40, 30), true,
                CCPoint(0, 0), CCSize(40, 30)},
        XmlCase{"<sprite n='tree' x='10' y='20' w='30' h='40' r='no'/>", 1, "tree.png", CCRect(10, 20, 30, 40), false,
                CCPoint(0, 0), CCSize(30, 40)},
        // Without flag bit 0 a trailing ".png" goes.
        XmlCase{"<sprite n='tile.png' x='0' y='0' w='2.5' h='2'/>", 0, "tile", CCRect(0, 0, 2.5f, 2), false,
                CCPoint(0, 0), CCSize(2.5f, 2)},
        XmlCase{"<sprite n='tile.png' x='0' y='0' w='2' h='2'/>", 1, "tile.png", CCRect(0, 0, 2, 2), false,
                CCPoint(0, 0), CCSize(2, 2)},
        // Nothing without a name, a size, or a place inside the texture.
        XmlCase{"<sprite x='0' y='0' w='2' h='2'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()},
        XmlCase{"<sprite n='.png' x='0' y='0' w='2' h='2'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()},
        XmlCase{"<sprite n='a' x='0' y='0' w='0' h='2'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()},
        XmlCase{"<sprite n='a' x='-1' y='0' w='2' h='2'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()},
        XmlCase{"<sprite n='a' x='60' y='0' w='8' h='2'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()},
        XmlCase{"<sprite n='a' x='0' y='60' w='8' h='6' r='y'/>", 1, nullptr, CCRect(), false, CCPoint(), CCSize()}));

TEST_F(SheetTest, FramesOutsideTheTextureAreLoggedAndAKnownNameChangesNothing)
{
    testsupport::LogCapture log;
    // The second "tree" repeats a cached name, and "far" ends at 40 + 30 = 70, past the 64-pixel
    // texture.
    dir.write("s.xml", std::string("<s>") + kTree +
                           "<sprite n='tree' x='0' y='0' w='5' h='5'/><sprite n='far' x='40' y='0' w='30' h='5'/></s>");
    EXPECT_TRUE(SpriteSheetParser_SimpleXml::parse("s.xml", sheetTexture(), 1));
    EXPECT_TRUE(log.contains("far.png")) << "no log line for the frame outside its texture";
    EXPECT_EQ(nullptr, cached("far.png"));
    ASSERT_NE(nullptr, cached("tree.png"));
    // Still x 10 from the first entry, not 0 from the repeated one.
    EXPECT_FLOAT_EQ(10, cached("tree.png")->getRectInPixels().origin.x);
    EXPECT_FALSE(SpriteSheetParser_SimpleXml::parse("missing.xml", sheetTexture(), 1));
    // The root element is never closed, so the document as a whole is malformed and the parse
    // fails, unlike a single bad sprite.
    dir.write("broken.xml", "<s><sprite n='b' x='0' y='0' w='2' h='2'/>");
    EXPECT_FALSE(SpriteSheetParser_SimpleXml::parse("broken.xml", sheetTexture(), 1));
}

TEST_F(SheetTest, XmlIsReadBeforeThePropertyList)
{
    dir.write("both.xml", "<s><sprite n='from_xml' x='0' y='0' w='4' h='4'/></s>");
    dir.write("both.plist", plist(plistFrame("from_plist.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}")));
    dir.write("only.plist", plist(plistFrame("only_plist.png", "{{4,0},{4,4}}", false, "{0,0}", "{4,4}")));
    testsupport::writeSolidPNG(dir, "both.png", 8, 8, {255, 0, 0, 255});
    testsupport::writeSolidPNG(dir, "only.png", 8, 8, {255, 0, 0, 255});
    testsupport::writeSolidPNG(dir, "neither.png", 8, 8, {255, 0, 0, 255});
    // Both descriptions exist here and their frames have different names, so the cache shows which
    // one was read.
    EXPECT_TRUE(loadSpriteSheet("both", 1));
    EXPECT_NE(nullptr, cached("from_xml.png"));
    EXPECT_EQ(nullptr, cached("from_plist.png"));
    EXPECT_TRUE(loadSpriteSheet("only", 1));
    EXPECT_NE(nullptr, cached("only_plist.png"));
    // An image without a description fails just like a sheet with no files at all.
    EXPECT_FALSE(loadSpriteSheet("neither", 1));
    EXPECT_FALSE(loadSpriteSheet("absent", 1));
}

TEST_F(SheetTest, AnOnDemandSheetLoadsWithItsFirstFrameAskedForAndAgainAfterItWasUnloaded)
{
    // Registrations outlive the test, and a failed ASSERT returns early, so a destructor removes
    // them on every way out.
    struct Forget {
        ~Forget() { forgetSpriteSheetsOnDemand(); }
    } forget;
    dir.write("late.plist", plist(plistFrame("late_a.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}") +
                                  plistFrame("late_b.png", "{{4,0},{4,4}}", false, "{0,0}", "{4,4}")));
    testsupport::writeSolidPNG(dir, "late.png", 8, 8, {255, 0, 0, 255});
    dir.write("now.xml", "<s><sprite n='now_a' x='0' y='0' w='4' h='4'/></s>");
    testsupport::writeSolidPNG(dir, "now.png", 8, 8, {255, 0, 0, 255});
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // The list of missing names is static too; it must start empty for the exact comparison
    // further down.
    CCSpriteFrameCache::clearMissingFrameNames();

    // Registered twice with different formats on purpose: the first registration stands, and the
    // texture format is checked against it after loading.
    loadSpriteSheetOnDemand("late", kCCTexture2DPixelFormat_RGBA4444, SpriteSheetFlag_PngNames);
    loadSpriteSheetOnDemand("late", kCCTexture2DPixelFormat_RGBA8888, SpriteSheetFlag_PngNames);
    EXPECT_TRUE(isSpriteSheetWaiting("late"));
    EXPECT_EQ(nullptr, textures->textureForKey("late.png"));
    EXPECT_EQ(0u, frames->count());
    // A name of no registered sheet stays missing and loads nothing.
    EXPECT_EQ(nullptr, frames->spriteFrameByName("other.png"));
    EXPECT_TRUE(isSpriteSheetWaiting("late"));

    // Asking for one frame loads the whole sheet, so late_a.png is there afterwards as well.
    CCSpriteFrame* b = frames->spriteFrameByName("late_b.png");
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(isSpriteSheetWaiting("late"));
    CCTexture2D* texture = textures->textureForKey("late.png");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(b->getTexture(), texture);
    // The first registration's format.
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA4444, texture->getPixelFormat());
    // The sheet was loaded in its own format, yet the global default for other textures must be
    // unchanged afterwards.
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, CCTexture2D::defaultAlphaPixelFormat());
    EXPECT_NE(nullptr, cached("late_a.png"));
    // Only the name that no sheet provides is recorded; late_b.png, found by loading its sheet, is
    // not.
    EXPECT_EQ(std::vector<std::string>{"other.png"}, CCSpriteFrameCache::missingFrameNames());

    // Unloading takes both steps, frames and texture. The sheet then counts as waiting again, and
    // the next lookup brings it back. The frame pointer b is not used past this point.
    frames->removeSpriteFramesFromTexture(texture);
    textures->removeTexture(texture);
    EXPECT_TRUE(isSpriteSheetWaiting("late"));
    EXPECT_NE(nullptr, cached("late_a.png"));
    EXPECT_FALSE(isSpriteSheetWaiting("late"));

    // An XML sheet loads at once.
    loadSpriteSheetOnDemand("now", kCCTexture2DPixelFormat_RGBA4444, SpriteSheetFlag_PngNames);
    EXPECT_FALSE(isSpriteSheetWaiting("now"));
    EXPECT_NE(nullptr, textures->textureForKey("now.png"));
    EXPECT_NE(nullptr, cached("now_a.png"));

    // Forgetting has to come before the lookup below, which would otherwise load the sheet once
    // more and find late_a.png.
    forgetSpriteSheetsOnDemand();
    frames->removeSpriteFrames();
    EXPECT_EQ(nullptr, cached("late_a.png"));
    CCSpriteFrameCache::clearMissingFrameNames();
}

TEST_F(SheetTest, APrefetchedSheetDecodesOffTheCallingThreadInItsFormat)
{
    struct Forget {
        ~Forget() { forgetSpriteSheetsOnDemand(); }
    } forget;
    dir.write("ahead.plist", plist(plistFrame("ahead_a.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}")));
    // Larger than the other test images, which gives the background decoding more work to do.
    testsupport::writeSolidPNG(dir, "ahead.png", 256, 256, {0, 255, 0, 255});
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // Nothing registered: nothing to do.
    prefetchSpriteSheetsOnDemand();

    loadSpriteSheetOnDemand("ahead", kCCTexture2DPixelFormat_RGBA4444, SpriteSheetFlag_PngNames);
    EXPECT_EQ(nullptr, textures->textureForKey("ahead.png"));
    // Called twice in a row, so the second call meets a sheet whose decoding was already
    // requested. The lookup below must still end with one texture in the registered format.
    prefetchSpriteSheetsOnDemand();
    prefetchSpriteSheetsOnDemand();
    // The first frame asked for waits for the decoding, then the frames are read.
    CCSpriteFrame* a = frames->spriteFrameByName("ahead_a.png");
    ASSERT_NE(nullptr, a);
    CCTexture2D* texture = textures->textureForKey("ahead.png");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, a->getTexture());
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA4444, texture->getPixelFormat());
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, CCTexture2D::defaultAlphaPixelFormat());
    // Loaded sheets are not decoded again.
    prefetchSpriteSheetsOnDemand();
    EXPECT_EQ(texture, textures->textureForKey("ahead.png"));

    // A prefetch still running when the cache goes fills the old cache; the frame then loads
    // into the new one.
    frames->removeSpriteFramesFromTexture(texture);
    // With frames and texture gone the sheet is waiting again, so the next prefetch has something
    // to decode while the cache is purged.
    textures->removeTexture(texture);
    prefetchSpriteSheetsOnDemand();
    CCTextureCache::purgeSharedTextureCache();
    ASSERT_NE(nullptr, frames->spriteFrameByName("ahead_a.png"));
    // Fetches the shared cache anew, because the purge made the textures pointer stale.
    EXPECT_NE(nullptr, CCTextureCache::sharedTextureCache()->textureForKey("ahead.png"));
    frames->removeSpriteFrames();
}

// The same 10x8 image, once whole in a property-list sheet and once trimmed to its 6x5
// content and stored turned a quarter clockwise in an XML sheet, draws the same pixels.
TEST_F(SheetTest, RotatedTrimmedXmlFrameDrawsLikeThePlainFrame)
{
    // Gives each texel its own colour, with red rising from 40 to 190 across and green from 40 to
    // 200 down, so a flip or a wrong turn changes pixels.
    auto content = [](int x, int y) { return Rgba{40 + 30 * x, 40 + 40 * y, 200, 255}; };
    const int W = 6, H = 5, oX = 2, oY = 1;
    testsupport::writeTestPNG(dir, "plain.png", 16, 16, [&](int x, int y) {
        if (x >= oX && x < oX + W && y >= oY && y < oY + H) return content(x - oX, y - oY);
        return Rgba{0, 0, 0, 0};
    });
    dir.write("plain.plist", plist(plistFrame("tree.png", "{{0,0},{10,8}}", false, "{0,0}", "{10,8}")));
    // Stored at (3, 2) as H x W texels: stored (sx, sy) = content (sy, H - 1 - sx).
    testsupport::writeTestPNG(dir, "packed.png", 16, 16, [&](int x, int y) {
        // The top-left content texel (0, 0) lands at sx 4, sy 0, which is (7, 2) in the sheet:
        // content(0, 5 - 1 - 4) gives (0, 0) back.
        const int sx = x - 3, sy = y - 2;
        if (sx >= 0 && sx < H && sy >= 0 && sy < W) return content(sy, H - 1 - sx);
        return Rgba{0, 0, 0, 0};
    });
    // Here w and h are the stored size, 5x6, while oX, oY, oW and oH describe the upright image of
    // 10x8.
    dir.write("packed.xml", "<s><sprite n='tree' x='3' y='2' w='5' h='6' r='y' oX='2' oY='1' oW='10' oH='8'/></s>");

    ASSERT_TRUE(loadSpriteSheet("plain", 1));
    CCSpriteFrame* plainFrame = cached("tree.png");
    ASSERT_NE(nullptr, plainFrame);
    // Both sheets name their frame tree.png, and a known name is not replaced, so the first frame
    // must leave the cache before the second sheet loads. The extra reference keeps it alive until
    // it has been drawn.
    plainFrame->retain();
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    ASSERT_TRUE(loadSpriteSheet("packed", 1));
    CCSpriteFrame* packedFrame = cached("tree.png");
    ASSERT_NE(nullptr, packedFrame);
    EXPECT_TRUE(packedFrame->isRotated());

    std::vector<std::vector<unsigned char>> captures;
    // Each frame is drawn alone at the same spot and removed before the next one, so the two
    // captures should match byte for byte within the tolerance.
    for (CCSpriteFrame* f : {plainFrame, packedFrame}) {
        CCSprite* sprite = CCSprite::spriteWithSpriteFrame(f);
        sprite->setPosition(CCPoint(100, 100));
        scene->addChild(sprite);
        frame(0.016);
        captures.push_back(testsupport::captureFrame());
        sprite->removeFromParentAndCleanup(true);
    }
    plainFrame->release();
    // The content's top-left texel lands at the same screen pixel in both.
    EXPECT_TRUE(testsupport::colorNear(at(95 + oX, 104 - oY - 1), content(0, 0), 2));
    ASSERT_EQ(captures[0].size(), captures[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < captures[0].size(); ++i) {
        if (std::abs(captures[0][i] - captures[1][i]) > 2) ++differing;
    }
    EXPECT_EQ(0u, differing);
}

// ---- numbered frames, animated sprites, effects

class FramesTest : public SheetTest {
protected:
    // Lays the frames side by side in 4-pixel steps. Distinct rectangles matter, since
    // isFrameDisplayed() tells frames of one texture apart by their rectangle. The 64-pixel sheet
    // has room for 16 names.
    void addFrames(std::initializer_list<const char*> names)
    {
        float x = 0;
        for (const char* name : names) {
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
                CCSpriteFrame::frameWithTexture(sheetTexture(), CCRect(x, 0, 4, 4)), name);
            x += 4;
        }
    }
};

TEST_F(FramesTest, NumberedFramesStopAtTheFirstGap)
{
    // "fire" has no number 2, so 03 is not reached and two frames result. "smoke" mixes two-digit
    // and one-digit numbers without a gap and gives all three.
    addFrames({"fire.0.png", "fire.1.png", "fire.03.png", "smoke.00.png", "smoke.01.png", "smoke.2.png"});
    std::vector<CCSpriteFrame*> frames;
    loadAnimationFrames("fire", frames);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(cached("fire.0.png"), frames[0]);
    EXPECT_EQ(cached("fire.1.png"), frames[1]);
    frames.clear();
    loadAnimationFrames("smoke", frames);
    EXPECT_EQ(3u, frames.size());
    frames.clear();
    loadAnimationFrames("nothing", frames);
    EXPECT_TRUE(frames.empty());
}

TEST_F(FramesTest, AnimatedSpritesRunTheirFramesOrAScript)
{
    addFrames({"still.png", "flag.0.png", "flag.1.png", "flag.2.png", "walker.00.png", "walker.01.png"});
    // Without numbered frames the plain "still.png" is used, and there is nothing to animate.
    CCSprite* still = loadAnimatedSprite("still", 0.1f, 1);
    EXPECT_TRUE(still->isFrameDisplayed(cached("still.png")));
    EXPECT_EQ(0u, still->numberOfRunningActions());

    CCSprite* flag = loadAnimatedSprite("flag", 0.0625f, 1);
    scene->addChild(flag);
    EXPECT_TRUE(flag->isFrameDisplayed(cached("flag.0.png")));
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i) {
        // Each step is as long as one animation frame. The first step of an action only starts it
        // at time zero, so frame 0 is recorded first; the sequence then wraps after 2 because the
        // last argument asks for a loop.
        frame(0.0625);
        for (int k = 0; k < 3; ++k) {
            if (flag->isFrameDisplayed(cached(("flag." + std::to_string(k) + ".png").c_str()))) shown.push_back(k);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}), shown);

    // A script named after the sprite takes over from the numbered frames: the sprite starts on
    // 00, and the first step of the scene shows the 01 named in the script.
    dir.write("animations/walker.animation", "frame: walker.01.png\n");
    CCSprite* walker = loadAnimatedSprite("walker", 0.1f, 0);
    EXPECT_TRUE(walker->isFrameDisplayed(cached("walker.00.png")));
    scene->addChild(walker);
    frame(0.0625);
    EXPECT_TRUE(walker->isFrameDisplayed(cached("walker.01.png")));

    CCSprite* once = makeAnimatedSprite({cached("flag.0.png"), cached("flag.1.png")}, 0.0625f, 0);
    scene->addChild(once);
    // Two frames of 0.0625 seconds need three steps, counting the starting one, so five are enough
    // to finish. Without a loop the sprite stays on its last frame.
    frames(5, 0.0625);
    EXPECT_EQ(0u, once->numberOfRunningActions());
    EXPECT_TRUE(once->isFrameDisplayed(cached("flag.1.png")));
    // A single frame needs no action even when looping is asked for.
    EXPECT_EQ(0u, makeAnimatedSprite({cached("flag.0.png")}, 0.1f, 1)->numberOfRunningActions());
    EXPECT_EQ(nullptr, loadAnimationAction("nothing", 0.1f, 1));
}

TEST_F(FramesTest, EffectsPlayOnceAndRemoveThemselves)
{
    addFrames({"puff.0.png", "puff.1.png", "mark.png"});
    CCNode* parent = CCNode::node();
    scene->addChild(parent);
    CCSprite* effect = playEffect(parent, CCPoint(30, 40), "puff", 0.0625f, 7);
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(parent, effect->getParent());
    EXPECT_EQ(7, effect->getZOrder());
    EXPECT_FLOAT_EQ(30, effect->getPosition().x);
    EXPECT_FLOAT_EQ(0.5f, effect->getAnchorPoint().x);
    // Two steps bring the effect to its second frame, and two more finish it. It then removes
    // itself from the parent, so the effect pointer must not be used afterwards.
    frames(2, 0.0625);
    EXPECT_TRUE(effect->isFrameDisplayed(cached("puff.1.png")));
    frames(2, 0.0625);
    EXPECT_EQ(0u, parent->getChildrenCount());
    // A single image has no animation whose end could remove it, so no effect is made and the
    // parent stays empty.
    EXPECT_EQ(nullptr, playEffect(parent, CCPoint(), "mark", 0.1f, 0));
    EXPECT_EQ(0u, parent->getChildrenCount());
}

class Counter : public CCNode {
public:
    int calls = 0;
    void bump() { ++calls; }
};

TEST_F(FramesTest, HelperActionsCallAndRemove)
{
    // The test holds the reference from new. The count of 1 checked at the end shows that the
    // finished action kept none of its own.
    Counter* counter = new Counter();
    CCNode* node = CCNode::node();
    scene->addChild(node);
    // The removing action is given the address of this variable and clears it when it takes the
    // node away, so the variable never points to a removed node.
    CCNode* pointer = node;
    node->runAction(CCSequence::actions(CCCallFuncT<Counter>::actionWithTarget(counter, &Counter::bump),
                                        CCDelayTime::actionWithDuration(0.0625f),
                                        CCActionSuicide<CCNode>::actionWithPointer(&pointer), nullptr));
    // The first step runs the call and starts the delay at time zero; the second step uses up the
    // delay and removes the node.
    frame(0.0625);
    EXPECT_EQ(1, counter->calls);
    EXPECT_EQ(node, pointer);
    frame(0.0625);
    EXPECT_EQ(1, counter->calls);
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(0u, scene->getChildrenCount());
    EXPECT_EQ(1u, counter->retainCount());
    counter->release();
}

using FramesDeathTest = FramesTest;

TEST_F(FramesDeathTest, MissingFramesAndScriptedEffectsStop)
{
    addFrames({"fx.0.png", "fx.1.png"});
    dir.write("animations/fx.animation", "frame: fx.1.png\n");
    // Each statement runs in a child process, so its abort does not touch this one and the next
    // check still runs. The pattern must match the failed condition printed to the error output;
    // parentheses are escaped because it is a regular expression.
    EXPECT_DEATH(makeAnimation({}, 0.1f), "frames.size\\(\\)");
    EXPECT_DEATH(makeAnimatedSprite({}, 0.1f, 0), "frames.size\\(\\) > 0");
    EXPECT_DEATH(loadAnimatedSprite("nothing", 0.1f, 0), "spriteframe");
    EXPECT_DEATH(playEffect(scene, CCPoint(), "nothing", 0.1f, 0), "spriteframe");
    // The name has both numbered frames and a script here, and an effect accepts only the frames.
    EXPECT_DEATH(playEffect(scene, CCPoint(), "fx", 0.1f, 0), "script == NULL");
    EXPECT_DEATH(getTexture("missing.png"), "tex");
    EXPECT_DEATH(CCCallFuncT<Counter>::actionWithTarget(nullptr, &Counter::bump), "target");
    // The cast only supplies a target that is not null, so that the check of the method pointer is
    // the one that stops; no Counter method is called through it.
    EXPECT_DEATH(CCCallFuncT<Counter>::actionWithTarget(reinterpret_cast<Counter*>(scene), nullptr), "selector");
}

TEST_F(FramesTest, GetTextureLoadsOnceAndReturnsTheCachedTexture)
{
    CCTexture2D* t = getTexture("sheet.png");
    ASSERT_NE(nullptr, t);
    // The same pointer both times, also under the file name in the texture cache, shows that no
    // second texture was made.
    EXPECT_EQ(t, getTexture("sheet.png"));
    EXPECT_EQ(t, CCTextureCache::sharedTextureCache()->textureForKey("sheet.png"));
}

}  // namespace
