// Textures from decoded images: padding to powers of two and pixel-format conversion.
#include <cstdint>
#include <cstring>
#include <vector>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCImage.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "texture_loading.h"

namespace cocos2d {

namespace {

// Converts RGBA8 pixels to the texture format; false for formats without a conversion.
bool convertPixels(const std::vector<unsigned char>& rgba, CCTexture2DPixelFormat format,
                   std::vector<unsigned char>& out)
{
    const size_t count = rgba.size() / 4;
    auto put16 = [&out](size_t i, uint16_t v) {
        // GL reads 16-bit packed pixels in host byte order.
        std::memcpy(out.data() + i * 2, &v, 2);
    };
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888: out = rgba; return true;
    case kCCTexture2DPixelFormat_RGB888:
        out.resize(count * 3);
        for (size_t i = 0; i < count; ++i) {
            out[i * 3] = rgba[i * 4];
            out[i * 3 + 1] = rgba[i * 4 + 1];
            out[i * 3 + 2] = rgba[i * 4 + 2];
        }
        return true;
    case kCCTexture2DPixelFormat_RGB565:
        out.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2];
            put16(i, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
        }
        return true;
    case kCCTexture2DPixelFormat_RGBA4444:
        out.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
            put16(i, static_cast<uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4)));
        }
        return true;
    case kCCTexture2DPixelFormat_RGB5A1:
        out.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
            put16(i, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7)));
        }
        return true;
    case kCCTexture2DPixelFormat_A8:
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = rgba[i * 4 + 3];
        return true;
    case kCCTexture2DPixelFormat_I8:
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = rgba[i * 4];
        return true;
    case kCCTexture2DPixelFormat_AI88:
        out.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            out[i * 2] = rgba[i * 4];
            out[i * 2 + 1] = rgba[i * 4 + 3];
        }
        return true;
    default: return false;
    }
}

}  // namespace

bool CCTexture2D::initWithImage(CCImage* image)
{
    if (!image) return false;
    CCTexture2DPixelFormat format;
    if (image->hasAlpha())
        format = defaultAlphaPixelFormat();
    else
        format = image->getBitsPerComponent() >= 8 ? kCCTexture2DPixelFormat_RGB888 : kCCTexture2DPixelFormat_RGB565;
    return initWithImage(image, format);
}

bool CCTexture2D::initWithImage(CCImage* image, CCTexture2DPixelFormat format)
{
    if (!image || !image->getData() || image->getWidth() <= 0 || image->getHeight() <= 0) {
        CCLog("CCTexture2D: no image");
        return false;
    }
    const unsigned int w = static_cast<unsigned int>(image->getWidth());
    const unsigned int h = static_cast<unsigned int>(image->getHeight());
    const unsigned int potW = ccNextPOT(w), potH = ccNextPOT(h);
    GLint maxSize = 0;
    if (ccGLHasCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0 && (potW > static_cast<unsigned>(maxSize) || potH > static_cast<unsigned>(maxSize))) {
        CCLog("CCTexture2D: image %ux%u is bigger than the maximum texture size %d", w, h, maxSize);
        return false;
    }
    const bool alpha = image->hasAlpha();
    const size_t srcBpp = alpha ? 4 : 3;
    if (static_cast<size_t>(image->getDataLen()) < static_cast<size_t>(w) * h * srcBpp) {
        CCLog("CCTexture2D: image data too short");
        return false;
    }
    // Padded RGBA8 copy; the padding is transparent black.
    std::vector<unsigned char> rgba(static_cast<size_t>(potW) * potH * 4, 0);
    const unsigned char* src = image->getData();
    for (unsigned int y = 0; y < h; ++y) {
        unsigned char* dst = rgba.data() + static_cast<size_t>(y) * potW * 4;
        const unsigned char* row = src + static_cast<size_t>(y) * w * srcBpp;
        for (unsigned int x = 0; x < w; ++x) {
            dst[x * 4] = row[x * srcBpp];
            dst[x * 4 + 1] = row[x * srcBpp + 1];
            dst[x * 4 + 2] = row[x * srcBpp + 2];
            dst[x * 4 + 3] = alpha ? row[x * srcBpp + 3] : 255;
        }
    }
    std::vector<unsigned char> pixels;
    if (!convertPixels(rgba, format, pixels)) {
        CCLog("CCTexture2D: cannot convert to pixel format %d", static_cast<int>(format));
        return false;
    }
    if (!initWithData(pixels.data(), format, potW, potH, CCSize(static_cast<float>(w), static_cast<float>(h)))) {
        return false;
    }
    m_bHasPremultipliedAlpha = alpha ? image->isPremultipliedAlpha() : true;
    return true;
}

CCTexture2D* ccNewTextureFromFile(const std::string& fullPath)
{
    CCImage image;
    if (!image.initWithImageFileThreadSafe(fullPath.c_str(), CCImage::kFmtUnKnown)) {
        CCLog("CCTextureCache: cannot load image %s", fullPath.c_str());
        return nullptr;
    }
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithImage(&image)) {
        texture->release();
        return nullptr;
    }
    return texture;
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key)
{
    if (!image) return nullptr;
    std::string k = key ? keyFor(key) : std::string();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!k.empty()) {
        if (CCTexture2D* t = m_textures.objectForKey(k)) return t;
    }
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (k.empty()) {
        texture->autorelease();
        return texture;
    }
    m_textures.setObject(texture, k);
    texture->release();
    return texture;
}

}  // namespace cocos2d
