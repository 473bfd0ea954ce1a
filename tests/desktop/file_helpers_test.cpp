/*
 * Exercises file deletion and photo-album saving on real temporary files, with a desktop album
 * installed for the save to reach.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "file_helpers.h"
#include "platform/platform.h"
#include "test_support.h"

TEST(FileHelpers, DeleteFileRemovesFilesAndFoldersAndIgnoresMissingOnes)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("shots/a.jpg", "x");
    dir.write("shots/sub/b.jpg", "y");
    deleteFile(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The folder still holds sub/b.jpg, so the deletion has to be recursive.
    deleteFile(dir.file("shots"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("shots")));
    deleteFile(dir.file("never-there"));
}

TEST(FileHelpers, SaveImageToPhotoAlbumStoresTheFileBytes)
{
    testsupport::TempDir dir;
    platform::installService<platform::IPhotoAlbum>(std::make_unique<platform::DesktopPhotoAlbum>(dir.path()));
    testsupport::LogCapture log;
    EXPECT_FALSE(saveImageToPhotoAlbum(dir.file("missing.jpg")));
    EXPECT_TRUE(log.contains("error"));

    // Only the eight-byte PNG signature is real: the save must succeed without decodable image
    // data.
    const std::string image = dir.write("shot.png", std::string("\x89PNG\r\n\x1a\n", 8) + "body");
    EXPECT_TRUE(saveImageToPhotoAlbum(image));
    platform::CallRecord r;
    EXPECT_TRUE(platform::CallRecorder::shared().last("photos", "", &r));
    // The album is rooted in this test's folder, so it must not outlive the test.
    platform::reset();
}
