/*
 * Drives the photo album service and checks what it leaves on disk: saves become numbered files in
 * the album folder, listings turn that folder and its subfolders into groups, and the URLs from
 * both read the bytes back. The tests share the fixture's temporary data folder and call recorder,
 * and compare the whole file tree so that stray files show up too. They use the service the
 * registry supplies, except the last, which installs its own album with a chosen folder. Saving
 * looks at how the bytes begin, while listing needs pictures that really decode, so the two kinds
 * of test use different sample data.
 */
#include <algorithm>
#include <filesystem>

#include "CCImage.h"
#include "platform_fixture.h"

namespace {

namespace fs = std::filesystem;

// Enough for saveImage to choose the .JPG or .PNG extension, but neither holds a picture that
// decodes, so a listing would leave them out.
const std::vector<unsigned char> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
const std::vector<unsigned char> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};

// Paths are relative to root, so expectations hold whatever temporary folder is in use. Folders
// are not listed, so an empty album folder counts as no files.
std::vector<std::string> filesUnder(const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    }
    // Directory iteration has no specified order; without the sort the vector comparisons would
    // depend on the file system.
    std::sort(out.begin(), out.end());
    return out;
}

using PhotoAlbumTest = PlatformTest;

TEST_F(PhotoAlbumTest, SavesNumberedFilesInTheDataFolderOnly)
{
    // Number 1 is taken, so the saves go on at 2 and 3. Both extensions share one count: the PNG
    // becomes 0003 and not 0001.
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
    // No bytes, the start of a GIF, and a JPEG start cut after two bytes, which shows that those
    // two alone do not make a JPEG.
    const std::vector<std::vector<unsigned char>> bad = {{}, {'G', 'I', 'F', '8', '9', 'a'}, {0xFF, 0xD8}};
    for (const auto& bytes : bad) {
        auto result = platform::photoAlbum().saveImage(bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_TRUE(filesUnder(data.path()).empty());
    // Refused saves are recorded too, one record for each input.
    EXPECT_EQ(3u, recorder().count("photos", "saveImage"));
}

TEST_F(PhotoAlbumTest, UnwritableAlbumReportsAnError)
{
    // A plain file named "album" keeps the folder from being created, so the save fails without
    // relying on permissions, which would not stop a run as root.
    data.write("album", "a file where the folder should be");
    auto result = platform::photoAlbum().saveImage(kJpeg);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ("a file where the folder should be", testsupport::readFile(data.file("album")));
}

// A picture that decodes, `width` pixels wide.
std::string picture(int width, cocos2d::CCImage::EImageFormat format = cocos2d::CCImage::kFmtPng)
{
    // Four bytes a pixel and four rows: width 5 gives 80 bytes. The pixels are all alike, so the
    // width is what makes two pictures differ.
    std::vector<unsigned char> rgb(static_cast<size_t>(width * 4 * 4), 120);
    auto* image = new cocos2d::CCImage();
    std::vector<unsigned char> out;
    // If the image cannot be built, out stays empty and the caller gets an empty string.
    if (image->initWithRawData(rgb.data(), static_cast<int>(rgb.size()), width, 4, 8, false)) {
        image->saveToMemory(out, format);
    }
    // CCImage is reference counted: new leaves one reference, given back here once the encoded
    // bytes are in out.
    image->release();
    return std::string(out.begin(), out.end());
}

TEST_F(PhotoAlbumTest, ListsTheAlbumFolderAndEachSubfolderAsGroupsOfPhotosThatDecode)
{
    data.write("album/IMG_0001.PNG", picture(5));
    data.write("album/Trip/b.jpg", picture(6, cocos2d::CCImage::kFmtJpg));
    data.write("album/Trip/a.png", picture(7));
    data.write("album/Trip/clip.mov", "video bytes");
    const std::string jpeg = picture(8, cocos2d::CCImage::kFmtJpg);
    // Half a JPEG begins like one but does not decode, so Trip counts 2 photos: a.png and b.jpg,
    // without the clip and this file.
    data.write("album/Trip/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    data.write("album/Also/a.png", picture(7));
    data.write("album/Videos/clip.mov", "video bytes");
    data.write("album/Trip/Deeper/c.png", picture(9));

    platform::PhotoListing listing = platform::photoAlbum().listPhotos();
    EXPECT_FALSE(listing.denied);
    std::vector<std::pair<std::string, size_t>> groups;
    for (const auto& g : listing.groups) groups.emplace_back(g.name, g.photos.size());
    // Sorted folders; a group of videos only lists nothing; deeper folders are not entered.
    EXPECT_EQ(
        (std::vector<std::pair<std::string, size_t>>{{"Saved Photos", 1}, {"Also", 1}, {"Trip", 2}, {"Videos", 0}}),
        groups);
    // A photo in two groups is two entries; each URL reads back its own file.
    std::vector<unsigned char> bytes;
    // Index 2 is Trip. Its photos come sorted by name, so a.png is first although b.jpg was
    // written before it.
    ASSERT_TRUE(platform::photoAlbum().readPhoto(listing.groups[2].photos[0], bytes));
    EXPECT_EQ(picture(7), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(platform::photoAlbum().readPhoto(listing.groups[2].photos[1], bytes));
    EXPECT_EQ(picture(6, cocos2d::CCImage::kFmtJpg), std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(listing.groups[1].photos[0], listing.groups[2].photos[0]);
    EXPECT_EQ(1u, recorder().count("photos", "listPhotos"));
}

TEST_F(PhotoAlbumTest, ASavedPhotoReadsBackByItsUrlAndNoUrlLeavesTheAlbum)
{
    const std::string png = picture(5);
    auto saved = platform::photoAlbum().saveImage(std::vector<unsigned char>(png.begin(), png.end()));
    ASSERT_TRUE(saved.ok);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(platform::photoAlbum().readPhoto(saved.assetUrl, bytes));
    EXPECT_EQ(png, std::string(bytes.begin(), bytes.end()));

    // A real picture just outside the album, so refusing the paths that climb to it cannot be put
    // down to a missing file.
    data.write("secret.png", png);
    data.write("album/Trip/a.png", png);
    const std::string prefix = platform::DesktopPhotoAlbum::kListedUrlPrefix;
    for (const std::string& url :
         {prefix + "../secret.png", prefix + "Trip/../../secret.png", prefix + "/etc/passwd", prefix,
          prefix + "Trip/missing.png", std::string("assets-library://asset/asset.PNG"),
          std::string("assets-library://asset/asset.PNG?id=x&ext=PNG"), std::string("file:///etc/passwd")}) {
        EXPECT_FALSE(platform::photoAlbum().readPhoto(url, bytes)) << url;
    }
    // The same prefix with a path inside the album still reads, so the refusals above come from
    // what follows the prefix.
    EXPECT_TRUE(platform::photoAlbum().readPhoto(prefix + "Trip/a.png", bytes));
}

TEST_F(PhotoAlbumTest, AChosenFolderServesSavingAndListingAndAccessCanBeRefused)
{
    testsupport::TempDir chosen;
    auto album = std::make_unique<platform::DesktopPhotoAlbum>();
    album->setAlbumFolder(chosen.path());
    // The registry takes ownership in the move below, so the pointer is fetched first; it is valid
    // until the service is replaced or reset.
    platform::DesktopPhotoAlbum* raw = album.get();
    platform::installService<platform::IPhotoAlbum>(std::move(album));
    const std::string png = picture(5);
    ASSERT_TRUE(platform::photoAlbum().saveImage(std::vector<unsigned char>(png.begin(), png.end())).ok);
    // A chosen folder is the album itself: the file lands directly in it, with no "album" level,
    // and the data folder stays empty.
    EXPECT_EQ((std::vector<std::string>{"IMG_0001.PNG"}), filesUnder(chosen.path()));
    EXPECT_TRUE(filesUnder(data.path()).empty());
    ASSERT_EQ(1u, platform::photoAlbum().listPhotos().groups.size());

    raw->setAccessDenied(true);
    // The photo saved above is still on disk, so the empty groups come from the refusal and not
    // from an empty folder.
    platform::PhotoListing refused = platform::photoAlbum().listPhotos();
    EXPECT_TRUE(refused.denied);
    EXPECT_TRUE(refused.groups.empty());
}

}  // namespace
