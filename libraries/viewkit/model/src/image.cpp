/*
 * Makes images from a named resource, an engine image, encoded bytes or raw RGBA pixels, and
 * writes them out as PNG or JPEG. Each Image holds one reference to its pixels, if it has any, and
 * releases it when destroyed. Failure gives null. New images are autoreleased, so a caller that
 * keeps one must retain it. Sizes are in points: pixels divided by a scale that is always finite
 * and positive.
 */
#include "vk/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "CCImage.h"

namespace vk {

namespace {

Image::Finder& currentFinder()
{
    static Image::Finder finder;
    return finder;
}

float checkedScale(float scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.f;
}

}  // namespace

bool Image::findFile(std::string const& name, Found& found)
{
    auto* image = new cocos2d::CCImage();
    if (!image->initWithImageFile(name.c_str(), cocos2d::CCImage::kFmtUnKnown)) {
        image->release();
        return false;
    }
    found.frame = false;
    // The reference from new passes to the caller through found.pixels.
    found.pixels = image;
    found.pixelsWide = image->getWidth();
    found.pixelsHigh = image->getHeight();
    found.hasAlpha = image->hasAlpha();
    found.scale = name.find("@2x.") != std::string::npos ? 2.f : 1.f;
    return true;
}

void Image::setFinder(Finder finder)
{
    currentFinder() = std::move(finder);
}

Image* Image::named(std::string const& name)
{
    if (name.empty()) return nullptr;
    Found found;
    Finder const& finder = currentFinder();
    // An installed finder replaces the file lookup entirely; there is no second try on disk when
    // it fails.
    bool const ok = finder ? finder(name, found) : findFile(name, found);
    if (!ok || found.pixelsWide <= 0 || found.pixelsHigh <= 0) {
        // A finder may have set pixels and still failed, or reported an empty size; its reference
        // is given back here.
        if (found.pixels) found.pixels->release();
        return nullptr;
    }
    auto* img = new Image();
    img->m_name = name;
    img->m_frame = found.frame;
    // No retain: the reference that came with found is taken over.
    img->m_pixels = found.pixels;
    img->m_pixelsWide = found.pixelsWide;
    img->m_pixelsHigh = found.pixelsHigh;
    img->m_scale = checkedScale(found.scale);
    img->m_hasAlpha = found.hasAlpha;
    img->autorelease();
    return img;
}

Image* Image::withImage(cocos2d::CCImage* image, float scale)
{
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return nullptr;
    auto* img = new Image();
    // The image takes its own reference and leaves the caller's alone. That is why withData and
    // withPixels release theirs whether or not this succeeded.
    image->retain();
    img->m_pixels = image;
    img->m_pixelsWide = image->getWidth();
    img->m_pixelsHigh = image->getHeight();
    img->m_hasAlpha = image->hasAlpha();
    img->m_scale = checkedScale(scale);
    img->autorelease();
    return img;
}

Image* Image::withData(void const* data, size_t length, float scale)
{
    // The length is cast to int below, so larger values must be stopped here.
    if (!data || length == 0 || length > static_cast<size_t>(INT32_MAX)) return nullptr;
    auto* decoded = new cocos2d::CCImage();
    Image* img = nullptr;
    if (decoded->initWithImageData(data, static_cast<int>(length))) img = withImage(decoded, scale);
    decoded->release();
    return img;
}

Image* Image::withPixels(std::vector<unsigned char> const& rgba, int width, int height, float scale)
{
    // The size must be exactly four bytes per pixel, because the loop below reads the alpha at i +
    // 3 without a further check.
    if (width <= 0 || height <= 0 || width > cocos2d::CCImage::kMaxDimension ||
        height > cocos2d::CCImage::kMaxDimension || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return nullptr;
    }
    // The engine keeps premultiplied pixels.
    std::vector<unsigned char> pre(rgba);
    for (size_t i = 0; i < pre.size(); i += 4) {
        unsigned const a = pre[i + 3];
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
        // 255 leaves a colour as it was and alpha 0 makes it 0.
        for (int k = 0; k < 3; ++k) pre[i + k] = static_cast<unsigned char>((pre[i + k] * a + 127) / 255);
    }
    auto* decoded = new cocos2d::CCImage();
    Image* img = nullptr;
    if (decoded->initWithRawData(pre.data(), static_cast<int>(pre.size()), width, height, 8, true)) {
        img = withImage(decoded, scale);
    }
    decoded->release();
    return img;
}

Image::~Image()
{
    if (m_pixels) m_pixels->release();
}

Size Image::size() const
{
    return Size(static_cast<float>(m_pixelsWide) / m_scale, static_cast<float>(m_pixelsHigh) / m_scale);
}

Image* Image::resizable(EdgeInsets const& insets) const
{
    auto* img = new Image();
    img->m_pixels = m_pixels;
    // The copy shares the pixels, so it needs a reference of its own. The original keeps its
    // insets.
    if (img->m_pixels) img->m_pixels->retain();
    img->m_name = m_name;
    img->m_frame = m_frame;
    img->m_pixelsWide = m_pixelsWide;
    img->m_pixelsHigh = m_pixelsHigh;
    img->m_scale = m_scale;
    img->m_hasAlpha = m_hasAlpha;
    Size const s = size();
    auto clampInset = [](float v, float limit) { return std::isfinite(v) ? std::clamp(v, 0.f, limit) : 0.f; };
    EdgeInsets e;
    e.left = clampInset(insets.left, s.width);
    // Left and top are settled first, and the opposite side gets at most what remains. For a width
    // of 10, insets of 8 and 5 become 8 and 2. The limit therefore never drops below zero, which
    // std::clamp needs.
    e.right = clampInset(insets.right, s.width - e.left);
    e.top = clampInset(insets.top, s.height);
    e.bottom = clampInset(insets.bottom, s.height - e.top);
    img->m_capInsets = e;
    img->autorelease();
    return img;
}

bool Image::encodePNG(std::vector<unsigned char>& out) const
{
    // An image without pixels, as a finder may supply, gives false.
    return m_pixels && m_pixels->saveToMemory(out, cocos2d::CCImage::kFmtPng, !m_hasAlpha);
}

bool Image::encodeJPEG(std::vector<unsigned char>& out, int quality) const
{
    // The flag that depends on alpha for PNG is always set here, since JPEG stores no alpha.
    return m_pixels && m_pixels->saveToMemory(out, cocos2d::CCImage::kFmtJpg, true, std::clamp(quality, 1, 100));
}

}  // namespace vk
