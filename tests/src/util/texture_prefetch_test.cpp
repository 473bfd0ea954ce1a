/*
 * Checks that sprite sheet images are decoded ahead on worker threads and handed over one at a
 * time by name. A test starts a prefetch with a list, takes textures in or out of order, and
 * compares the live texture count with the one noted at the start, so that a leak shows as a
 * difference. A texture that is taken belongs to the caller, who must release it; those left over
 * go when the prefetch stops or is destroyed. The images are tiny files written to a temporary
 * folder that serves as the resource path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CCTextureCache.h"
#include "gl_test_support.h"
#include "util/texture_prefetch.h"

using namespace cocos2d;

namespace {

const CCTexture2DPixelFormat k4444 = kCCTexture2DPixelFormat_RGBA4444;
const CCTexture2DPixelFormat k8888 = kCCTexture2DPixelFormat_RGBA8888;

class TexturePrefetchTest : public testsupport::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        CCFileUtils::setResourcePath(dir.path() + "/");
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            testsupport::writeSolidPNG(dir, std::string(name) + ".png", 8, 4, {10, 20, 30, 255});
        }
        // Starts with a valid PNG signature, so the file is found and looks like an image, and
        // only the decoding fails.
        dir.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    testsupport::TempDir dir;
};

TEST_F(TexturePrefetchTest, SheetsDecodeInTheirFormatsOutOfTheCacheUntilTaken)
{
    testsupport::LogCapture log;
    CCTexture2D* cached = cache()->addImage("b.png");
    ASSERT_NE(nullptr, cached);
    // Counted after "b" is cached, so that texture is part of both the first and the last count.
    const long before = CCTexture2D::liveTextureCount();
    {
        // The inner scope destroys the prefetch before the closing counts, which is what lets them
        // cover the untaken "d".
        TexturePrefetch prefetch;
        prefetch.start({{"a", k4444}, {"b", k4444}, {"c", k8888}, {"broken", k4444}, {"d", k4444}, {"e", k4444}});
        EXPECT_TRUE(prefetch.isRunning());
        CCTexture2D* t = nullptr;
        ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take("a", true, &t));
        EXPECT_EQ(k4444, t->getPixelFormat());
        // The single reference is the caller's, and the cache holds none. Each texture taken is
        // therefore released by hand.
        EXPECT_EQ(1u, t->retainCount());
        EXPECT_EQ(nullptr, cache()->textureForKey("a.png"));
        // Taken once only.
        CCTexture2D* again = nullptr;
        EXPECT_EQ(TexturePrefetch::Result_NotAhead, prefetch.take("a", true, &again));
        EXPECT_EQ(nullptr, again);
        t->release();
        // Cached when the prefetch started: not decoded again.
        EXPECT_EQ(TexturePrefetch::Result_NotAhead, prefetch.take("b", true, &t));
        ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take("c", true, &t));
        EXPECT_EQ(k8888, t->getPixelFormat());
        t->release();
        // A sheet that cannot be decoded, and one not in the list, are the caller's to load.
        EXPECT_EQ(TexturePrefetch::Result_NotAhead, prefetch.take("broken", true, &t));
        // Until this call t still held the address of the released "c", so null shows that take()
        // clears the output when it has nothing to give.
        EXPECT_EQ(nullptr, t);
        EXPECT_EQ(TexturePrefetch::Result_NotAhead, prefetch.take("f", true, &t));
        // Out of order, without waiting: ready at some point.
        TexturePrefetch::Result r;
        // With false, take() returns Waiting instead of blocking, so the loop gives up its time
        // slice and asks again.
        while ((r = prefetch.take("e", false, &t)) == TexturePrefetch::Result_Waiting) {
            std::this_thread::yield();
        }
        ASSERT_EQ(TexturePrefetch::Result_Ready, r);
        t->release();
        // "d" is never taken: the prefetch releases it.
    }
    // "a", "c" and "e" were released above and "d" by the destructor, which brings the count back
    // to its start.
    EXPECT_EQ(before, CCTexture2D::liveTextureCount());
    EXPECT_EQ(cached, cache()->textureForKey("b.png"));
    EXPECT_EQ(nullptr, cache()->textureForKey("d.png"));
    // The failed decode shows up in the log, although take() gives the same result as for a sheet
    // that was never listed.
    EXPECT_TRUE(log.contains("broken.png"));
}

TEST_F(TexturePrefetchTest, OnlyAFewDecodedSheetsWaitToBeTaken)
{
    const long before = CCTexture2D::liveTextureCount();
    TexturePrefetch prefetch;
    const TextureList list = {{"a", k4444}, {"b", k4444}, {"c", k4444}, {"d", k4444}, {"e", k4444}, {"f", k4444}};
    prefetch.start(list);
    CCTexture2D* first = nullptr;
    ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take("a", true, &first));
    first->release();
    // Whatever the workers manage meanwhile, no more than kInFlight untaken textures exist.
    for (int i = 0; i < 20; ++i) {
        // "a" is already released, so the difference counts only decoded sheets still waiting.
        // Twenty looks, 2 ms apart, give the workers about 40 ms to go over the limit.
        EXPECT_LE(CCTexture2D::liveTextureCount() - before, static_cast<long>(TexturePrefetch::kInFlight));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taking a sheet makes room for the next, so all five that remain must arrive although they
    // cannot all wait at once.
    for (size_t i = 1; i < list.size(); ++i) {
        CCTexture2D* t = nullptr;
        ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take(list[i].first, true, &t)) << list[i].first;
        t->release();
    }
    // Called explicitly here, where the first test leaves the clean-up to the destructor.
    prefetch.stop();
    EXPECT_FALSE(prefetch.isRunning());
    EXPECT_EQ(before, CCTexture2D::liveTextureCount());
}

TEST_F(TexturePrefetchTest, ASheetWaitedForDecodesEvenWhenTheOnesBeforeItAreNeverTaken)
{
    const long before = CCTexture2D::liveTextureCount();
    TexturePrefetch prefetch;
    prefetch.start({{"a", k4444}, {"b", k4444}, {"c", k4444}, {"d", k4444}, {"e", k4444}, {"f", k4444}});
    // The last sheet first, while "a" to "c" fill the decoded ones nobody takes.
    CCTexture2D* t = nullptr;
    // The waiting thread is also the only one that could make room by taking sheets. If the limit
    // held back the very sheet waited for, this call would never return.
    ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take("f", true, &t));
    t->release();
    ASSERT_EQ(TexturePrefetch::Result_Ready, prefetch.take("e", true, &t));
    t->release();
    // Must also release the sheets decoded but never taken, or the count below stays too high.
    prefetch.stop();
    EXPECT_EQ(before, CCTexture2D::liveTextureCount());
}

}  // namespace
