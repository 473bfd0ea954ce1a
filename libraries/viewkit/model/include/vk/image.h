#pragma once
// An image of the kit: decoded pixels (a CCImage) or a frame of the bundle's sprite sheets,
// with its scale (pixels per point), cap insets for nine-slice stretching and whether it has
// alpha. Images are immutable engine objects; factory functions return autoreleased ones.
#include <functional>
#include <string>
#include <vector>

#include "CCObject.h"
#include "vk/geometry.h"

namespace cocos2d {
class CCImage;
}

namespace vk {

class Image : public cocos2d::CCObject {
public:
    // A bundle image by name: a sprite-sheet frame, else an image file of the bundle (a name
    // with "@2x." has scale 2). Null when there is neither (a missing frame is recorded for
    // the strict bundle check once the drawing library is installed).
    static Image* named(std::string const& name);
    // Decoded pixels (retained).
    static Image* withImage(cocos2d::CCImage* image, float scale = 1);
    // PNG or JPEG bytes; null when they do not decode.
    static Image* withData(void const* data, size_t length, float scale = 1);
    // Straight-alpha RGBA8 rows, top to bottom; null for a wrong length or an empty size.
    static Image* withPixels(std::vector<unsigned char> const& rgba, int width, int height, float scale = 1);
    ~Image() override;

    // Points: pixels divided by the scale.
    Size size() const;
    float scale() const { return m_scale; }
    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    bool hasAlpha() const { return m_hasAlpha; }
    // The distances from each edge, in points, that nine-slice stretching keeps.
    EdgeInsets const& capInsets() const { return m_capInsets; }
    // A copy stretched by its middle: the insets are clamped to the image.
    Image* resizable(EdgeInsets const& insets) const;
    // The bundle name; empty for pixels made in code.
    std::string const& name() const { return m_name; }
    // Names decoded pixels after the bundle file they came from (the dump shows it).
    void setName(std::string const& name)
    {
        if (!m_frame) m_name = name;
    }
    // A sprite-sheet frame (no pixels in memory).
    bool isFrame() const { return m_frame; }
    // The decoded pixels; null for a frame.
    cocos2d::CCImage* pixels() const { return m_pixels; }

    // Encodes the pixels; false for a frame.
    bool encodePNG(std::vector<unsigned char>& out) const;
    bool encodeJPEG(std::vector<unsigned char>& out, int quality = 90) const;

    // How named images are found. The drawing library looks in the sprite-frame cache first;
    // the default decodes a bundle file. The finder fills the size in pixels and the scale of a
    // frame, or the pixels of a file, and answers false when there is neither.
    struct Found {
        bool frame = false;
        int pixelsWide = 0;
        int pixelsHigh = 0;
        float scale = 1;
        bool hasAlpha = true;
        cocos2d::CCImage* pixels = nullptr;  // a file: decoded, handed over (the image releases it)
    };
    using Finder = std::function<bool(std::string const& name, Found& found)>;
    // An empty finder brings the default back.
    static void setFinder(Finder finder);
    static bool findFile(std::string const& name, Found& found);

private:
    Image() = default;

    cocos2d::CCImage* m_pixels = nullptr;  // retained
    std::string m_name;
    bool m_frame = false;
    int m_pixelsWide = 0;
    int m_pixelsHigh = 0;
    float m_scale = 1;
    bool m_hasAlpha = true;
    EdgeInsets m_capInsets;
};

}  // namespace vk
