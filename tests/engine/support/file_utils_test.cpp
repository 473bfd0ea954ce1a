#include <gtest/gtest.h>

#include <string>

#include "CCFileUtils.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Temporary files of the same target left by a killed writer are removed by the next write
// that succeeds; other targets' and other files are kept.
TEST(FileUtils, AtomicWriteRemovesStaleTemporariesOfItsTarget)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("profile");
    const std::string stale[] = {dir.write("profile.tmp-a1B2c3", "half"), dir.write("profile.tmp-XXXXXX", "half")};
    const std::string kept[] = {dir.write("profile2.tmp-a1B2c3", "other target"),
                                dir.write("profile.tmp-short", "not ours"), dir.write("profile.bak", "backup")};
    std::string error;
    ASSERT_TRUE(CCFileUtils::writeFileAtomically(target, "new", 0644, &error)) << error;
    EXPECT_EQ("new", testsupport::readFile(target));
    for (const std::string& path : stale) EXPECT_FALSE(CCFileUtils::fileExists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(CCFileUtils::fileExists(path)) << path;

    // A failed write (the target is a folder) removes nothing.
    dir.write("folder/inside", "x");
    const std::string again = dir.write("folder.tmp-d4E5f6", "half");
    EXPECT_FALSE(CCFileUtils::writeFileAtomically(dir.file("folder"), "x", 0644, &error));
    EXPECT_TRUE(CCFileUtils::fileExists(again));
}

}  // namespace
