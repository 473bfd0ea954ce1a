/*
 * Reads a whole image into memory and hands its bytes to the platform's photo album, and deletes
 * paths recursively without reporting failure.
 */
#include "file_helpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "CCCommon.h"
#include "platform/platform.h"

bool saveImageToPhotoAlbum(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in.good() && !in.eof()) {
        bytes.clear();
    }
    // A file that did not open and one of zero length both arrive here as an empty buffer, so the
    // album is never called without bytes.
    if (bytes.empty()) {
        cocos2d::CCLog("error");
        return false;
    }
    platform::PhotoSaveResult result = platform::photoAlbum().saveImage(bytes);
    if (!result.ok) {
        cocos2d::CCLog("error");
        return false;
    }
    cocos2d::CCLog("%s", result.assetUrl.c_str());
    return true;
}

void deleteFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
}
