#include "platform/photo_album.h"

#include <cstdio>

#include "CCFileUtils.h"
#include "file_io.h"
#include "platform/call_recorder.h"

namespace platform {

namespace {

// The file extension for the image's format; null when it is neither JPEG nor PNG.
const char* imageExtension(const std::vector<unsigned char>& b)
{
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "JPG";
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8) {
        bool isPng = true;
        for (int i = 0; i < 8; ++i) isPng = isPng && b[i] == png[i];
        if (isPng) return "PNG";
    }
    return nullptr;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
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
        std::string album =
            withSlash(m_folder.empty() ? cocos2d::CCFileUtils::getWriteablePath() : m_folder) + "album/";
        // The next free number; files of earlier runs stay.
        std::string path;
        int number = m_saved;
        char name[64];
        do {
            ++number;
            std::snprintf(name, sizeof(name), "IMG_%04d.%s", number, ext);
            path = album + name;
        } while (detail::pathExists(path));
        std::string error;
        if (detail::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()), &error)) {
            m_saved = number;
            result.ok = true;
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
