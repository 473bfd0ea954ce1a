/*
 * Loads small generated images through the shared texture cache and checks which texture comes
 * back, under which key, and when the cache lets go of it. The fixture writes the images into a
 * temporary directory and makes that the resource path, so short names and full paths lead to the
 * same files. The tests then add, look up and remove textures, and compare pointers and entry
 * counts to tell a cached texture from a newly loaded one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gl_test_support.h"

using namespace cocos2d;

namespace {

class TextureCacheTest : public testsupport::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Ends in a slash so that a bare name such as "a.png" can be put straight behind it.
        CCFileUtils::setResourcePath(dir.path() + "/");
        testsupport::writeSolidPNG(dir, "a.png", 4, 4, {255, 0, 0, 255});
        testsupport::writeSolidPNG(dir, "b.png", 4, 4, {0, 255, 0, 255});
        // The two versions of c share a colour but not a size, so the pixel size tells which one
        // was loaded.
        testsupport::writeSolidPNG(dir, "c-hd.png", 8, 8, {0, 0, 255, 255});
        testsupport::writeSolidPNG(dir, "c.png", 4, 4, {0, 0, 255, 255});
        // Starts with a proper PNG signature, so it is the decoding after it that fails.
        dir.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    testsupport::TempDir dir;
};

TEST_F(TextureCacheTest, SamePathGivesSameTextureUnderItsFullPathKey)
{
    CCTexture2D* a = cache()->addImage("a.png");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, cache()->addImage("a.png"));
    EXPECT_EQ(a, cache()->addImage(dir.file("a.png").c_str()));
    EXPECT_EQ(a, cache()->textureForKey("a.png"));
    EXPECT_EQ(a, cache()->textureForKey(dir.file("a.png").c_str()));
    // A lookup does not load: b.png exists on disk but has not been added yet.
    EXPECT_EQ(nullptr, cache()->textureForKey("b.png"));
    EXPECT_EQ(1u, cache()->count());
}

TEST_F(TextureCacheTest, HighDefinitionVariantAtContentScaleTwo)
{
    CCSetContentScaleFactorValue(2.f);
    CCTexture2D* c = cache()->addImage("c.png");
    ASSERT_NE(nullptr, c);
    // 8 pixels come from c-hd.png; divided by the scale of 2 they make 4 points, the same size
    // that c.png has at scale 1.
    EXPECT_EQ(CCSize(8, 8), c->getContentSizeInPixels());
    EXPECT_EQ(CCSize(4, 4), c->getContentSize());
    EXPECT_EQ(c, cache()->textureForKey("c.png"));
}

TEST_F(TextureCacheTest, MissingAndBrokenFilesGiveNull)
{
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, cache()->addImage("nothere.png"));
    EXPECT_EQ(nullptr, cache()->addImage("broken.png"));
    EXPECT_EQ(nullptr, cache()->addImage(""));
    EXPECT_EQ(nullptr, cache()->addImage(nullptr));
    // Failures leave no entry behind.
    EXPECT_EQ(0u, cache()->count());
    EXPECT_TRUE(log.contains("broken.png"));
}

TEST_F(TextureCacheTest, RemoveUnusedKeepsTexturesHeldElsewhere)
{
    CCTexture2D* a = cache()->addImage("a.png");
    CCTexture2D* b = cache()->addImage("b.png");
    ASSERT_TRUE(a && b);
    // Now both the cache and the test hold a, while b is held by the cache alone and counts as
    // unused.
    a->retain();
    const long before = CCTexture2D::liveTextureCount();
    cache()->removeUnusedTextures();
    EXPECT_EQ(a, cache()->textureForKey("a.png"));
    EXPECT_EQ(nullptr, cache()->textureForKey("b.png"));
    EXPECT_EQ(before - 1, CCTexture2D::liveTextureCount());
    a->release();
    cache()->removeUnusedTextures();
    EXPECT_EQ(0u, cache()->count());
}

TEST_F(TextureCacheTest, RemoveByTextureKeyAndPurge)
{
    CCTexture2D* a = cache()->addImage("a.png");
    cache()->addImage("b.png");
    cache()->addTexture(a, "alias");
    // Counts keys and not textures, since a is stored under its path and under "alias". Removing
    // it by pointer drops both entries and leaves one.
    EXPECT_EQ(3u, cache()->count());
    cache()->removeTexture(a);
    EXPECT_EQ(1u, cache()->count());
    cache()->removeTextureForKey("b.png");
    EXPECT_EQ(0u, cache()->count());
    cache()->addImage("a.png");
    CCTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(0u, CCTextureCache::sharedTextureCache()->count());
}

TEST_F(TextureCacheTest, ConcurrentAddsOfOnePathKeepOneTexture)
{
    std::vector<CCTexture2D*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The vector has its full size already, so each thread writes its own slot without moving
        // the others; i is captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] { got[i] = cache()->addImage(i % 2 ? "a.png" : "b.png"); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(2u, cache()->count());
    for (int i = 0; i < 8; ++i) {
        // Four threads ask for each file, and all four must have received the one texture that
        // stayed in the cache.
        EXPECT_EQ(got[i], cache()->textureForKey(i % 2 ? "a.png" : "b.png"));
    }
}

}  // namespace
