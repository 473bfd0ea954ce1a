#pragma once
// The device photo album.
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct PhotoSaveResult {
    bool ok = false;
    std::string assetUrl;  // when ok
    std::string error;     // when not
};

class IPhotoAlbum {
public:
    static constexpr const char* kServiceName = "photos";

    virtual ~IPhotoAlbum() = default;
    // Saves encoded image bytes (JPEG or PNG) as a new photo.
    virtual PhotoSaveResult saveImage(const std::vector<unsigned char>& bytes) = 0;

    static std::unique_ptr<IPhotoAlbum> createDefault();
};

// Keeps the photos as files in "album/" under a folder: the one given, or else
// the engine's writable folder at the time of saving. Nothing is written
// anywhere else.
class DesktopPhotoAlbum : public IPhotoAlbum {
public:
    explicit DesktopPhotoAlbum(std::string folder = "");

    PhotoSaveResult saveImage(const std::vector<unsigned char>& bytes) override;

private:
    std::string m_folder;
    int m_saved = 0;
};

}  // namespace platform
