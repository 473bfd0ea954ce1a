/*
 * Checks the sprite frame cache from plist text to finished frames. The fixture points the
 * resource path at a temporary folder and writes two textures there. Tests then write sheets into
 * it or add frames by hand, and look them up by name. The cache is reached through a shared
 * singleton, so the exact counts rely on each test starting with an empty one. A last test covers
 * the string parsers for points, sizes and rectangles on their own.
 */
#include <gtest/gtest.h>

#include "gl_test_support.h"

using namespace cocos2d;

namespace {

// Both string arguments are spliced in unescaped, so callers pass well-formed key and value pairs.
// extraMeta lands in the metadata dictionary after the format, which is where textureFileName
// belongs.
std::string plist(const std::string& frames, int format, const std::string& extraMeta = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>" +
           extraMeta + "</dict></dict></plist>";
}

class FrameCacheTest : public testsupport::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        CCFileUtils::setResourcePath(dir.path() + "/");
        testsupport::writeSolidPNG(dir, "s0.png", 64, 64, {255, 0, 0, 255});
        testsupport::writeSolidPNG(dir, "other.png", 32, 32, {0, 255, 0, 255});
    }
    CCSpriteFrameCache* cache() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
    testsupport::TempDir dir;
};

TEST_F(FrameCacheTest, ReadsEverySheetFormat)
{
    // Format 0 spells each number as its own key. The original width is given as -14 and expected
    // back as 14. No textureFileName is set, so the texture has to be found from the sheet's own
    // name: s0.plist leads to s0.png.
    dir.write("s0.plist",
              plist("<key>a</key><dict><key>x</key><real>1</real><key>y</key><real>2</real>"
                    "<key>width</key><real>10</real><key>height</key><real>12</real>"
                    "<key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
                    "<key>originalWidth</key><real>-14</real><key>originalHeight</key><real>16</real></dict>",
                    0));
    // Format 1 packs the geometry into strings and has no rotation key, so the frame must come out
    // unrotated.
    dir.write("s1.plist",
              plist("<key>b</key><dict><key>frame</key><string>{{3,4},{5,6}}</string>"
                    "<key>offset</key><string>{1,1}</string><key>sourceSize</key><string>{7,8}</string></dict>",
                    1, "<key>textureFileName</key><string>s0.png</string>"));
    // Format 3 carries the size twice, and the two differ here on purpose: the expected rectangle
    // takes its origin (20,21) from textureRect but its 9x10 size from spriteSize, not the 10x9 of
    // textureRect.
    dir.write("s3.plist",
              plist("<key>c</key><dict><key>spriteSize</key><string>{9,10}</string>"
                    "<key>spriteOffset</key><string>{-1,2}</string><key>spriteSourceSize</key><string>{11,12}</string>"
                    "<key>textureRect</key><string>{{20,21},{10,9}}</string><key>textureRotated</key><true/>"
                    "<key>aliases</key><array><string>c-alias</string></array></dict>",
                    3, "<key>textureFileName</key><string>s0.png</string>"));
    cache()->addSpriteFramesWithFile("s0.plist");
    cache()->addSpriteFramesWithFile("s1.plist");
    cache()->addSpriteFramesWithFile("s3.plist");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->textureForKey("s0.png");
    ASSERT_NE(nullptr, texture);

    CCSpriteFrame* a = cache()->spriteFrameByName("a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(CCRect(1, 2, 10, 12), a->getRectInPixels());
    EXPECT_EQ(CCPoint(1.5f, -2), a->getOffsetInPixels());
    EXPECT_EQ(CCSize(14, 16), a->getOriginalSizeInPixels());
    EXPECT_EQ(texture, a->getTexture());

    CCSpriteFrame* b = cache()->spriteFrameByName("b");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(CCRect(3, 4, 5, 6), b->getRectInPixels());
    EXPECT_FALSE(b->isRotated());
    EXPECT_EQ(CCSize(7, 8), b->getOriginalSizeInPixels());

    CCSpriteFrame* c = cache()->spriteFrameByName("c");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(CCRect(20, 21, 9, 10), c->getRectInPixels());
    EXPECT_TRUE(c->isRotated());
    EXPECT_EQ(CCPoint(-1, 2), c->getOffsetInPixels());
    // An alias resolves to the very same frame object and does not add to the count, which stays
    // at three for a, b and c.
    EXPECT_EQ(c, cache()->spriteFrameByName("c-alias"));
    EXPECT_EQ(3u, cache()->count());

    // A trimmed frame keeps the untrimmed size as content size.
    CCSprite* sprite = CCSprite::spriteWithSpriteFrameName("a");
    EXPECT_EQ(CCSize(14, 16), sprite->getContentSize());
    // The trimmed 10 px wide frame is centred in its 14 px original, (14 - 10) / 2 = 2, and then
    // shifted by its own offset of 1.5, giving 3.5.
    EXPECT_FLOAT_EQ(2.f + 1.5f, sprite->getOffsetPositionInPixels().x);
}

TEST_F(FrameCacheTest, BadSheetsAndNamesAreReportedNotFatal)
{
    testsupport::LogCapture log;
    dir.write("garbage.plist", "\x01\x02 not a plist");
    dir.write("noframes.plist", "<plist version=\"1.0\"><dict><key>x</key><string>1</string></dict></plist>");
    dir.write("badformat.plist", plist("<key>z</key><dict/>", 7));
    dir.write("notexture.plist", plist("<key>y</key><dict><key>frame</key><string>{{0,0},{1,1}}</string></dict>", 2,
                                       "<key>textureFileName</key><string>nothere.png</string>"));
    // Two kinds of damage in one sheet: "bad" is a string where a dictionary is expected and is
    // skipped, while "odd" is a dictionary with an unreadable rectangle and is still added, with a
    // zero rectangle.
    dir.write("mixed.plist", plist("<key>bad</key><string>x</string><key>odd</key><dict><key>frame</key>"
                                   "<string>{{oops}}</string></dict>",
                                   2, "<key>textureFileName</key><string>s0.png</string>"));
    cache()->addSpriteFramesWithFile("garbage.plist");
    cache()->addSpriteFramesWithFile("noframes.plist");
    cache()->addSpriteFramesWithFile("badformat.plist");
    cache()->addSpriteFramesWithFile("notexture.plist");
    cache()->addSpriteFramesWithFile("missing.plist");
    cache()->addSpriteFramesWithFile("mixed.plist");
    // Only "odd" gets in. The unknown format 7 and the sheet whose texture is absent add no
    // frames, and missing.plist was never written.
    EXPECT_EQ(1u, cache()->count());
    ASSERT_NE(nullptr, cache()->spriteFrameByName("odd"));
    EXPECT_EQ(CCRect(0, 0, 0, 0), cache()->spriteFrameByName("odd")->getRectInPixels());
    EXPECT_EQ(nullptr, cache()->spriteFrameByName("nope"));
    EXPECT_EQ(nullptr, CCSprite::spriteWithSpriteFrameName("nope"));
    EXPECT_TRUE(log.contains("Frame 'nope' not found"));
}

TEST_F(FrameCacheTest, RemovingFramesByTextureByUseAndByName)
{
    CCTexture2D* s0 = CCTextureCache::sharedTextureCache()->addImage("s0.png");
    CCTexture2D* other = CCTextureCache::sharedTextureCache()->addImage("other.png");
    cache()->addSpriteFrame(CCSpriteFrame::frameWithTexture(s0, CCRect(0, 0, 4, 4)), "one");
    cache()->addSpriteFrame(CCSpriteFrame::frameWithTexture(s0, CCRect(4, 0, 4, 4)), "two");
    cache()->addSpriteFrame(CCSpriteFrame::frameWithTexture(other, CCRect(0, 0, 4, 4)), "three");
    CCSpriteFrame* held = cache()->spriteFrameByName("two");
    // This extra reference is what marks "two" as in use; "one" is left with just the cache's
    // reference once the pool is popped.
    held->retain();
    CCPoolManager::getInstance()->pop();  // the frames' autorelease references go
    cache()->removeSpriteFramesFromTexture(other);
    EXPECT_EQ(nullptr, cache()->spriteFrameByName("three"));
    // Goes by reference count, so the pool has to be popped first: a pending autorelease reference
    // would make "one" look used and keep it.
    cache()->removeUnusedSpriteFrames();
    EXPECT_EQ(nullptr, cache()->spriteFrameByName("one"));
    EXPECT_EQ(held, cache()->spriteFrameByName("two"));
    cache()->removeSpriteFrameByName("two");
    EXPECT_EQ(0u, cache()->count());
    // Balances the retain above. Removal by name gave up the cache's reference, so this one is the
    // last the test knows of.
    held->release();
}

TEST(GeometryStrings, ParseOrGiveZero)
{
    EXPECT_EQ(CCRect(1, 2.5f, -3, 4), CCRectFromString("{{1, 2.5},{-3,4}}"));
    EXPECT_EQ(CCPoint(7, 8), CCPointFromString("{7,8}"));
    EXPECT_EQ(CCSize(9, 10), CCSizeFromString(" { 9 , 10 } "));
    // A half-readable rectangle gives all zeros rather than keeping the origin (1,2) that did
    // parse.
    EXPECT_EQ(CCRect(0, 0, 0, 0), CCRectFromString("{{1,2},{3}}"));
    EXPECT_EQ(CCPoint(0, 0), CCPointFromString("{x,y}"));
    EXPECT_EQ(CCSize(0, 0), CCSizeFromString(nullptr));
}

}  // namespace
