#pragma once
// The device photo album.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One album group and its photos, as asset URLs in listing order.
struct PhotoGroup {
    std::string name;
    std::vector<std::string> photos;
};

struct PhotoListing {
    bool denied = false;  // access refused: no groups
    std::vector<PhotoGroup> groups;
};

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
    // Every group with its photos (videos and files that do not decode left out). May take a
    // while: callers list off the main thread.
    virtual PhotoListing listPhotos() { return {}; }
    // The encoded bytes of a listed photo; false when it is gone or unreadable.
    virtual bool readPhoto(const std::string& assetUrl, std::vector<unsigned char>& bytes) { return false; }

    static std::unique_ptr<IPhotoAlbum> createDefault();
};

// Keeps the photos as files in "album/" under a folder: the one given, or else
// the engine's writable folder at the time of saving. Nothing is written
// anywhere else. setAlbumFolder names the album folder itself (kelmora --album).
// Listing: the album folder's own files are the group "Saved Photos", each subfolder a group
// of its name (sorted by name, files sorted too); JPEG and PNG files that decode are photos,
// anything else is skipped. With access denied the listing is refused.
class DesktopPhotoAlbum : public IPhotoAlbum {
public:
    static constexpr const char* kSavedGroup = "Saved Photos";
    // Listed photos' URLs start with this, followed by the path inside the album folder.
    static constexpr const char* kListedUrlPrefix = "assets-library://album/";

    explicit DesktopPhotoAlbum(std::string folder = "");

    PhotoSaveResult saveImage(const std::vector<unsigned char>& bytes) override;
    PhotoListing listPhotos() override;
    bool readPhoto(const std::string& assetUrl, std::vector<unsigned char>& bytes) override;

    void setAlbumFolder(std::string folder) { m_albumFolder = std::move(folder); }
    // The album folder in use ("<folder>/album/" unless set).
    std::string albumFolder() const;
    void setAccessDenied(bool denied) { m_denied = denied; }

private:
    std::string m_folder;
    std::string m_albumFolder;
    std::atomic<bool> m_denied{false};
    int m_saved = 0;
};

}  // namespace platform
