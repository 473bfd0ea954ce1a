/*
 * Keeps a photo album as a folder of JPEG and PNG files. saveImage writes a numbered file and
 * returns a URL carrying the number and format; listPhotos returns URLs carrying the path relative
 * to the album. readPhoto accepts both forms and turns either back into a path under
 * albumFolder(), so a change to file names or URLs has to be made on both sides.
 */
#include "platform/photo_album.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "file_io.h"
#include "platform/call_recorder.h"

namespace platform {

namespace {

// The file extension for the image's format; null when it is neither JPEG nor PNG.
const char* imageExtension(const std::vector<unsigned char>& b)
{
    // The size is tested first so that short data is not indexed past its end. The returned text
    // becomes part of file names and URLs.
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "JPG";
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8) {
        bool isPng = true;
        for (int i = 0; i < 8; ++i) isPng = isPng && b[i] == png[i];
        if (isPng) return "PNG";
    }
    return nullptr;
}

// An empty path stays empty; adding a slash would turn it into the root folder.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

// An empty file counts as read and gives no bytes, so callers have to test for that themselves.
bool readWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A JPEG or PNG file whose pixels decode.
bool isPhotoFile(const std::filesystem::path& path)
{
    std::vector<unsigned char> bytes;
    // The cheap signature test comes first, so other files do not reach the decoder.
    if (!readWholeFile(path, bytes) || !imageExtension(bytes)) return false;
    auto* image = new cocos2d::CCImage();
    const bool ok = image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()));
    // The new CCImage starts with one reference, so this release frees it.
    image->release();
    return ok;
}

// The photos of one folder, by file name; subfolders are not entered.
std::vector<std::string> photosIn(const std::filesystem::path& folder, const std::string& relative)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and gives an empty list. increment overwrites ec, so a failed type
    // check skips just that entry and does not end the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    std::vector<std::string> urls;
    for (const std::string& name : names) {
        // For the folder "Trip" relative is "Trip/", so the URL ends in "Trip/a.png"; for the
        // album itself it is empty.
        if (isPhotoFile(folder / name)) urls.push_back(DesktopPhotoAlbum::kListedUrlPrefix + relative + name);
    }
    return urls;
}

}  // namespace

std::unique_ptr<IPhotoAlbum> IPhotoAlbum::createDefault()
{
    return std::make_unique<DesktopPhotoAlbum>();
}

DesktopPhotoAlbum::DesktopPhotoAlbum(std::string folder) : m_folder(std::move(folder))
{
}

PhotoSaveResult DesktopPhotoAlbum::saveImage(const std::vector<unsigned char>& bytes)
{
    PhotoSaveResult result;
    const char* ext = imageExtension(bytes);
    if (bytes.empty()) {
        result.error = "no image data";
    } else if (!ext) {
        result.error = "not a JPEG or PNG image";
    } else {
        const std::string album = albumFolder();
        // The next free number; files of earlier runs stay.
        std::string path;
        // Counting starts after the last number saved by this object. From 0, with IMG_0001.JPG
        // and IMG_0002.JPG on disk, a JPEG gets 3. The extension is part of the tested name, so a
        // PNG could still get 1.
        int number = m_saved;
        char name[64];
        do {
            ++number;
            std::snprintf(name, sizeof(name), "IMG_%04d.%s", number, ext);
            path = album + name;
        } while (detail::pathExists(path));
        std::string error;
        if (detail::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()), &error)) {
            // Advanced only after a successful write, so a failed save does not use up its number.
            m_saved = number;
            result.ok = true;
            // IMG_0007.JPG gets the id 7, without the zeros; readPhoto pads it again.
            result.assetUrl =
                "assets-library://asset/asset." + std::string(ext) + "?id=" + std::to_string(number) + "&ext=" + ext;
        } else {
            result.error = error;
        }
    }
    CallArgs args;
    args.set("bytes", bytes.size()).set("ok", result.ok);
    if (result.ok) {
        args.set("assetUrl", result.assetUrl);
    } else {
        args.set("error", result.error);
    }
    recordCall(kServiceName, "saveImage", std::move(args));
    return result;
}

}  // namespace platform

namespace platform {

// The result ends in a slash, so file names can be appended directly. m_albumFolder is used as it
// is, while the base folder gets "album/" added: "data" becomes "data/album/".
std::string DesktopPhotoAlbum::albumFolder() const
{
    if (!m_albumFolder.empty()) return withSlash(m_albumFolder);
    return withSlash(m_folder.empty() ? cocos2d::CCFileUtils::getWriteablePath() : m_folder) + "album/";
}

PhotoListing DesktopPhotoAlbum::listPhotos()
{
    namespace fs = std::filesystem;
    PhotoListing listing;
    // Returns before the disk is read; the flag lets the caller tell refused access from an empty
    // album.
    if (m_denied) {
        listing.denied = true;
        recordCall(kServiceName, "listPhotos", CallArgs().set("denied", true));
        return listing;
    }
    const fs::path root(albumFolder());
    PhotoGroup saved{kSavedGroup, photosIn(root, "")};
    // Photos directly in the album come first, and their group is left out when empty. Groups for
    // subfolders are added even without photos.
    if (!saved.photos.empty()) listing.groups.push_back(std::move(saved));
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) folders.push_back(it->path().filename().string());
    }
    std::sort(folders.begin(), folders.end());
    size_t photos = listing.groups.empty() ? 0 : listing.groups[0].photos.size();
    for (const std::string& folder : folders) {
        listing.groups.push_back({folder, photosIn(root / folder, folder + "/")});
        photos += listing.groups.back().photos.size();
    }
    recordCall(kServiceName, "listPhotos",
               CallArgs().set("denied", false).set("groups", listing.groups.size()).set("photos", photos));
    return listing;
}

bool DesktopPhotoAlbum::readPhoto(const std::string& assetUrl, std::vector<unsigned char>& bytes)
{
    namespace fs = std::filesystem;
    const std::string prefix = kListedUrlPrefix;
    std::string relative;
    if (assetUrl.compare(0, prefix.size(), prefix) == 0) {
        relative = assetUrl.substr(prefix.size());
    } else {
        // A saved photo: "assets-library://asset/asset.EXT?id=N&ext=EXT".
        const size_t id = assetUrl.find("?id=");
        const size_t ext = assetUrl.find("&ext=");
        // rfind with position 0 tests the start of the text. Requiring the id before the extension
        // keeps the length ext - id - 4 from going below zero.
        if (assetUrl.rfind("assets-library://asset/", 0) != 0 || id == std::string::npos || ext == std::string::npos ||
            ext < id) {
            return false;
        }
        const std::string number = assetUrl.substr(id + 4, ext - id - 4);
        // Nine digits at most keep the value within int, so stoi does not throw.
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        char name[64];
        // Rebuilds the name that saveImage used: id 7 with JPG gives "IMG_0007.JPG".
        std::snprintf(name, sizeof(name), "IMG_%04d.%s", std::stoi(number), assetUrl.substr(ext + 5).c_str());
        relative = name;
    }
    // Only paths inside the album folder, one folder deep at most.
    const fs::path path(relative);
    // Joining an absolute path to the album folder would replace the folder instead of extending
    // it.
    if (relative.empty() || path.is_absolute()) return false;
    int parts = 0;
    // "Trip/a.png" has two parts and passes; "a/b/c.png" has three and fails. A trailing slash
    // gives an empty last part, which is refused.
    for (const auto& part : path) {
        const std::string p = part.string();
        if (p.empty() || p == "." || p == "..") return false;
        ++parts;
    }
    if (parts > 2) return false;
    // An empty file counts as a failure.
    return readWholeFile(fs::path(albumFolder()) / path, bytes) && !bytes.empty();
}

}  // namespace platform
