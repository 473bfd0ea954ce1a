#include <algorithm>
#include <filesystem>

#include "platform_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<unsigned char> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
const std::vector<unsigned char> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};

std::vector<std::string> filesUnder(const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

using PhotoAlbumTest = PlatformTest;

TEST_F(PhotoAlbumTest, SavesNumberedFilesInTheDataFolderOnly)
{
    data.write("album/IMG_0001.JPG", "from an earlier run");
    auto first = platform::photoAlbum().saveImage(kJpeg);
    auto second = platform::photoAlbum().saveImage(kPng);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_NE(first.assetUrl, second.assetUrl);

    EXPECT_EQ((std::vector<std::string>{"album/IMG_0001.JPG", "album/IMG_0002.JPG", "album/IMG_0003.PNG"}),
              filesUnder(data.path()));
    EXPECT_EQ("from an earlier run", testsupport::readFile(data.file("album/IMG_0001.JPG")));
    EXPECT_EQ(std::string(kJpeg.begin(), kJpeg.end()), testsupport::readFile(data.file("album/IMG_0002.JPG")));

    auto calls = recorder().records("photos", "saveImage");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(static_cast<long long>(kJpeg.size()), calls[0].arguments.getInt("bytes"));
    EXPECT_EQ(first.assetUrl, calls[0].arguments.getString("assetUrl"));
}

TEST_F(PhotoAlbumTest, RefusesWhatIsNoImage)
{
    const std::vector<std::vector<unsigned char>> bad = {{}, {'G', 'I', 'F', '8', '9', 'a'}, {0xFF, 0xD8}};
    for (const auto& bytes : bad) {
        auto result = platform::photoAlbum().saveImage(bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_TRUE(filesUnder(data.path()).empty());
    EXPECT_EQ(3u, recorder().count("photos", "saveImage"));
}

TEST_F(PhotoAlbumTest, UnwritableAlbumReportsAnError)
{
    data.write("album", "a file where the folder should be");
    auto result = platform::photoAlbum().saveImage(kJpeg);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ("a file where the folder should be", testsupport::readFile(data.file("album")));
}

}  // namespace
