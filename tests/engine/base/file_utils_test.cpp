/*
 * Checks how CCFileUtils resolves names to full paths, reads file contents, reports missing files
 * and makes the writeable directory. The fixture points the resource path at a temporary directory
 * with three small files, so expected results are known text rather than shipped assets. Paths,
 * content scale and the missing-file notice are set through static or free calls, not on an
 * object, so the engine core is reset on both sides of each test.
 */
#include <gtest/gtest.h>
#include <filesystem>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        CCFileUtils::setResourcePath(bundle.path());
        bundle.write("x.png", "normal");
        bundle.write("x-hd.png", "hd");
        // Has no "-hd" sibling, which the fallback case at scale 2 in PathTable depends on.
        bundle.write("images/only.png", "only");
    }
    void TearDown() override { testsupport::resetEngineCore(); }

    // Destroyed with the fixture, after TearDown, so the files exist for the whole test body.
    testsupport::TempDir bundle;
};

struct PathCase {
    const char* name;
    float scale;
    const char* input;
    const char* expectedUnderBundle;  // null: expected equals input
};

TEST_F(FileUtilsTest, PathTable)
{
    const PathCase cases[] = {
        {"relative at scale 1", 1.0f, "x.png", "x.png"},
        {"hd variant at scale 2", 2.0f, "x.png", "x-hd.png"},
        {"no hd file at scale 2", 2.0f, "images/only.png", "images/only.png"},
        {"missing file keeps its name", 2.0f, "missing.png", "missing.png"},
        {"absolute unchanged", 2.0f, "/etc/hostname", nullptr},
    };
    for (const auto& c : cases) {
        CCSetContentScaleFactorValue(c.scale);
        // With a null expectation the input itself is compared: "/etc/hostname" must come back
        // without the bundle path in front.
        std::string expected = c.expectedUnderBundle ? bundle.path() + "/" + c.expectedUnderBundle : c.input;
        // EXPECT lets the loop go on after a mismatch, so the case name is what tells the failing
        // row.
        EXPECT_EQ(expected, CCFileUtils::fullPathFromRelativePath(c.input)) << c.name;
    }
}

TEST_F(FileUtilsTest, ReadsWholeFiles)
{
    // Starts at a wrong value, so the check for 6 proves that the call wrote the size.
    unsigned long size = 99;
    unsigned char* data = CCFileUtils::getFileData("x.png", "rb", &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(6u, size);
    // Built from pointer and size, so the check does not rely on a terminating zero in the buffer.
    EXPECT_EQ("normal", std::string(reinterpret_cast<char*>(data), size));
    // The caller owns the returned buffer and must free it with the array form of delete.
    delete[] data;
}

TEST_F(FileUtilsTest, MissingFileLogsOnlyWhileNoticeIsOn)
{
    testsupport::LogCapture capture;
    // Non-zero on purpose: the 0 expected below shows that a failed read also writes the size.
    unsigned long size = 5;
    EXPECT_EQ(nullptr, CCFileUtils::getFileData("nope.txt", "rb", &size));
    EXPECT_EQ(0u, size);
    ASSERT_EQ(1u, capture.lines().size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, capture.lines()[0].rfind("Cocos2d: ", 0));

    CCFileUtils::setIsPopupNotify(false);
    EXPECT_EQ(nullptr, CCFileUtils::getFileData("nope.txt", "rb", &size));
    // Still one line in total, so the second miss logged nothing.
    EXPECT_EQ(1u, capture.lines().size());
    CCFileUtils::setIsPopupNotify(true);

    // The quiet read leaves the notice as it was.
    for (bool notify : {true, false}) {
        CCFileUtils::setIsPopupNotify(notify);
        EXPECT_EQ(nullptr, CCFileUtils::getFileDataQuietly("nope.txt", "rb", &size));
        EXPECT_EQ(1u, capture.lines().size());
        EXPECT_EQ(notify, CCFileUtils::getIsPopupNotify());
    }
    unsigned char* data = CCFileUtils::getFileDataQuietly("x.png", "rb", &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("normal", std::string(reinterpret_cast<char*>(data), size));
    delete[] data;
    // The loop above ended with the notice off.
    CCFileUtils::setIsPopupNotify(true);
}

TEST_F(FileUtilsTest, WriteablePathIsCreatedAndEndsWithSlash)
{
    testsupport::TempDir tmp;
    // Neither directory level exists yet and the slash at the end is left out; the getter has to
    // supply both.
    CCFileUtils::setWriteablePath(tmp.path() + "/data/deeper");
    std::string path = CCFileUtils::getWriteablePath();
    EXPECT_EQ(tmp.path() + "/data/deeper/", path);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // Removed while the program runs, it is made again on the next call.
    std::filesystem::remove_all(tmp.path() + "/data");
    EXPECT_EQ(path, CCFileUtils::getWriteablePath());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
