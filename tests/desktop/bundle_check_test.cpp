// What a run asked of the bundle and did not find, as --strict-bundle reports it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "CCFileUtils.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "bundle_check.h"
#include "gl_test_support.h"
#include "qp/qp_images.h"
#include "qp/qp_utils.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Goes through a real stdio stream, since reportMissingBundleItems prints to a FILE*, and hands
// back both results: the text written as the return value and the verdict through clean.
std::string report(const std::vector<MissingBundleItems>& missing, bool* clean)
{
    testsupport::TempDir dir;
    std::FILE* f = std::fopen(dir.file("report.txt").c_str(), "w");
    *clean = reportMissingBundleItems(f, missing);
    // Closing flushes the stream's buffer, so this has to come before the file is read back.
    std::fclose(f);
    return testsupport::readFile(dir.file("report.txt"));
}

// The records of missing items are shared by the whole process and survive a cache purge, so they
// are cleared on both sides of each test: leftovers from earlier code can't enter a list, and
// names missed on purpose here don't reach later tests.
class BundleCheckTest : public testsupport::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        clearMissingBundleItems();
    }
    void TearDown() override
    {
        clearMissingBundleItems();
        GLTest::TearDown();
    }
};

TEST_F(BundleCheckTest, FramesAskedForAndLackedAreListedOnceInOrder)
{
    // The sheet of the built bundle holds res_wood.png, not the other two names.
    CCFileUtils::setResourcePath(std::string(KELMORA_BINARY).substr(0, std::string(KELMORA_BINARY).rfind('/')) +
                                 "/Resources/");
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/hud/hud.plist");
    EXPECT_NE(CCSprite::spriteWithSpriteFrameName("res_wood.png"), nullptr);
    EXPECT_EQ(CCSprite::spriteWithSpriteFrameName("res_unobtainium.png"), nullptr);
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("but_nothing.png"), nullptr);
    // The second request for a name already recorded: it must neither add an entry nor move the
    // first one.
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("res_unobtainium.png"), nullptr);
    // Probing for optional frames is not asking for them.
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame("smoke_00.7.png"), nullptr);
    // The records outlive a purge of the cache (scenes purge it when they change sheets).
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();

    const std::vector<MissingBundleItems> missing = collectMissingBundleItems();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].kind, "frames");
    // Names stand in the order they were first asked for, so res_unobtainium.png leads although it
    // was also the last one requested.
    EXPECT_EQ(missing[0].names, (std::vector<std::string>{"res_unobtainium.png", "but_nothing.png"}));
    bool clean = true;
    EXPECT_EQ(report(missing, &clean), "missing frames: res_unobtainium.png\nmissing frames: but_nothing.png\n");
    EXPECT_FALSE(clean);

    clearMissingBundleItems();
    EXPECT_TRUE(collectMissingBundleItems().empty());
    // With nothing to list the report is empty and the verdict is true. clean is still false from
    // the report above, so this shows that the call sets it in both directions.
    EXPECT_EQ(report(collectMissingBundleItems(), &clean), "");
    EXPECT_TRUE(clean);
}

TEST_F(BundleCheckTest, CommunityTextsAndImagesTheBundleLacksAreListed)
{
    // The resource folder lies beside the program: a binary at /b/kelmora gives /b/Resources/.
    CCFileUtils::setResourcePath(std::string(KELMORA_BINARY).substr(0, std::string(KELMORA_BINARY).rfind('/')) +
                                 "/Resources/");
    // A missing text falls back to its own key, while a missing image gives null. Both are
    // recorded under a kind of their own.
    EXPECT_EQ(qp::QPUtils::loadString("s_no_such_text"), "s_no_such_text");
    EXPECT_EQ(qp::QPUtils::loadImageAsQualityAutoFit("no_such_btn.png"), nullptr);
    EXPECT_NE(qp::QPUtils::loadImageAsQualityAutoFit("nav_bg.png"), nullptr);
    bool clean = true;
    EXPECT_EQ(report(collectMissingBundleItems(), &clean),
              "missing community texts: s_no_such_text\nmissing community images: no_such_btn.png\n");
    EXPECT_FALSE(clean);
    qp::QPUtils::purge();
}

TEST(KelmoraStrictBundle, AHeadlessRunFindsEverythingItAsksFor)
{
    testsupport::TempDir dir;
    const std::string out = dir.file("out.txt");
    // Standard output and standard error share one file, so the search for "missing " below covers
    // both.
    const int status = std::system(("'" KELMORA_BINARY "' --data '" + dir.file("data") +
                                    "' --headless --no-launch-delay --strict-bundle --frames 120 > '" + out + "' 2>&1")
                                       .c_str());
    // std::system returns a wait status. WEXITSTATUS means something only after a normal exit,
    // hence the assertion first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::readFile(out);
    EXPECT_EQ(testsupport::readFile(out).find("missing "), std::string::npos);
}

}  // namespace
