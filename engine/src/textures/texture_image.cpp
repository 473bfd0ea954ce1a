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

// Writes the image's pixels (RGB or RGBA, 8 bits each) straight into a padded buffer of
// potW x potH pixels of Bytes each; pack(dst, r, g, b, a) writes one pixel. The padding is
// transparent black.
template <size_t Bytes, bool Alpha, class Pack>
void convertImage(const unsigned char* src, unsigned int w, unsigned int h, unsigned int potW, unsigned int potH,
                  unsigned char* out, Pack pack)
{
    const size_t srcBpp = Alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(potW) * Bytes;
    for (unsigned int y = 0; y < h; ++y) {
        unsigned char* dst = out + y * rowBytes;
        const unsigned char* p = src + static_cast<size_t>(y) * w * srcBpp;
        for (unsigned int x = 0; x < w; ++x, p += srcBpp, dst += Bytes) {
            pack(dst, p[0], p[1], p[2], Alpha ? p[3] : 255u);
        }
        std::memset(dst, 0, (potW - w) * Bytes);
    }
    std::memset(out + h * rowBytes, 0, (potH - h) * rowBytes);
}

template <size_t Bytes, class Pack>
void convertImage(bool alpha, const unsigned char* src, unsigned int w, unsigned int h, unsigned int potW,
                  unsigned int potH, unsigned char* out, Pack pack)
{
    if (alpha) {
        convertImage<Bytes, true>(src, w, h, potW, potH, out, pack);
    } else {
        convertImage<Bytes, false>(src, w, h, potW, potH, out, pack);
    }
}

// GL reads 16-bit packed pixels in host byte order.
inline void put16(unsigned char* dst, unsigned int v)
{
    const uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(dst, &x, 2);
}

// Converts into the texture format; false for formats without a conversion.
bool convertImage(bool alpha, const unsigned char* src, unsigned int w, unsigned int h, unsigned int potW,
                  unsigned int potH, CCTexture2DPixelFormat format, unsigned char* out)
{
    using U = unsigned int;
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
        convertImage<4>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U a) {
            d[0] = static_cast<unsigned char>(r);
            d[1] = static_cast<unsigned char>(g);
            d[2] = static_cast<unsigned char>(b);
            d[3] = static_cast<unsigned char>(a);
        });
        return true;
    case kCCTexture2DPixelFormat_RGB888:
        convertImage<3>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U) {
            d[0] = static_cast<unsigned char>(r);
            d[1] = static_cast<unsigned char>(g);
            d[2] = static_cast<unsigned char>(b);
        });
        return true;
    case kCCTexture2DPixelFormat_RGB565:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U) {
            put16(d, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        });
        return true;
    case kCCTexture2DPixelFormat_RGBA4444:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U a) {
            put16(d, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
        });
        return true;
    case kCCTexture2DPixelFormat_RGB5A1:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U a) {
            put16(d, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
        });
        return true;
    case kCCTexture2DPixelFormat_A8:
        convertImage<1>(alpha, src, w, h, potW, potH, out,
                        [](unsigned char* d, U, U, U, U a) { d[0] = static_cast<unsigned char>(a); });
        return true;
    case kCCTexture2DPixelFormat_I8:
        convertImage<1>(alpha, src, w, h, potW, potH, out,
                        [](unsigned char* d, U r, U, U, U) { d[0] = static_cast<unsigned char>(r); });
        return true;
    case kCCTexture2DPixelFormat_AI88:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U, U, U a) {
            d[0] = static_cast<unsigned char>(r);
            d[1] = static_cast<unsigned char>(a);
        });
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
    const unsigned int bits = bitsPerPixelForFormat(format);
    CCPixelBuffer pixels(static_cast<size_t>(potW) * potH * bits / 8);
    if (bits == 0 || !convertImage(alpha, image->getData(), w, h, potW, potH, format, pixels.data())) {
        CCLog("CCTexture2D: cannot convert to pixel format %d", static_cast<int>(format));
        return false;
    }
    if (!initWithPixels(std::move(pixels), format, potW, potH, CCSize(static_cast<float>(w), static_cast<float>(h)))) {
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
