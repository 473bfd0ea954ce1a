// Textures from decoded images: padding to powers of two and pixel-format conversion.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCGL.h"
#include "CCImage.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "support/png_rows.h"
#include "textures/texture_loading.h"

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
        // Each row starts from its own offset: the source has no padding, while an output row is
        // potW pixels long.
        unsigned char* dst = out + y * rowBytes;
        const unsigned char* p = src + static_cast<size_t>(y) * w * srcBpp;
        for (unsigned int x = 0; x < w; ++x, p += srcBpp, dst += Bytes) {
            // Images without alpha count as opaque, so formats with an alpha part get 255.
            pack(dst, p[0], p[1], p[2], Alpha ? p[3] : 255u);
        }
        // The inner loop leaves dst just behind the last image pixel. For 100 pixels in 128 at 2
        // bytes, this clears 28 * 2 = 56 bytes.
        std::memset(dst, 0, (potW - w) * Bytes);
    }
    std::memset(out + h * rowBytes, 0, (potH - h) * rowBytes);
}

template <size_t Bytes, class Pack>
void convertImage(bool alpha, const unsigned char* src, unsigned int w, unsigned int h, unsigned int potW,
                  unsigned int potH, unsigned char* out, Pack pack)
{
    // Picks the source layout once for the image, so that the pixel loop does not test for alpha.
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
    // memcpy writes the value in host order and does not need dst to be aligned for 16 bits.
    std::memcpy(dst, &x, 2);
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Converts into the texture format; false for formats without a conversion.
bool convertImage(bool alpha, const unsigned char* src, unsigned int w, unsigned int h, unsigned int potW,
                  unsigned int potH, CCTexture2DPixelFormat format, unsigned char* out)
{
    using U = unsigned int;
    // Each case must write as many bytes a pixel as bitsPerPixelForFormat() reports, since callers
    // size the buffer from that. Alpha is dropped or narrowed here, but colours are not multiplied
    // by it.
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
        if (alpha) {
            // The same bytes: rows copied, padding cleared.
            const size_t rowBytes = static_cast<size_t>(potW) * 4;
            for (unsigned int y = 0; y < h; ++y) {
                std::memcpy(out + y * rowBytes, src + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
                std::memset(out + y * rowBytes + static_cast<size_t>(w) * 4, 0, (potW - w) * 4);
            }
            std::memset(out + h * rowBytes, 0, (potH - h) * rowBytes);
            return true;
        }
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
            // Five, six and five bits with red on top: r 255, g 128, b 0 give 0xF800 | 0x0400 =
            // 0xFC00. Low bits are cut off, not rounded.
            put16(d, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        });
        return true;
    case kCCTexture2DPixelFormat_RGBA4444:
        // The masks below rely on red being the lowest byte of the word, so big-endian hosts and
        // RGB sources use the general conversion further down, which gives the same values.
        if (alpha && kLittleEndian) {
            // A pixel's four bytes read as one word (r lowest): their high nibbles into 16 bits.
            const size_t rowBytes = static_cast<size_t>(potW) * 2;
            for (unsigned int y = 0; y < h; ++y) {
                const unsigned char* p = src + static_cast<size_t>(y) * w * 4;
                unsigned char* d = out + y * rowBytes;
                for (unsigned int x = 0; x < w; ++x) {
                    uint32_t v;
                    std::memcpy(&v, p + 4 * x, 4);
                    // For bytes 12 34 56 78 (hex) v is 0x78563412, and the four terms are 0x1000,
                    // 0x300, 0x50 and 0x7, together 0x1357.
                    put16(d + 2 * x, ((v & 0xF0u) << 8) | ((v >> 4) & 0xF00u) | ((v >> 16) & 0xF0u) | (v >> 28));
                }
                std::memset(out + y * rowBytes + static_cast<size_t>(w) * 2, 0, (potW - w) * 2);
            }
            std::memset(out + h * rowBytes, 0, (potH - h) * rowBytes);
            return true;
        }
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U a) {
            put16(d, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
        });
        return true;
    case kCCTexture2DPixelFormat_RGB5A1:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U g, U b, U a) {
            // Alpha keeps only its top bit: 128 and above is opaque, 127 and below fully
            // transparent.
            put16(d, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
        });
        return true;
    case kCCTexture2DPixelFormat_A8:
        // Keeps alpha alone, so an image without alpha becomes solid 255 inside its area and 0 in
        // the padding.
        convertImage<1>(alpha, src, w, h, potW, potH, out,
                        [](unsigned char* d, U, U, U, U a) { d[0] = static_cast<unsigned char>(a); });
        return true;
    case kCCTexture2DPixelFormat_I8:
        // Takes red as the brightness and ignores green and blue, which suits grey images, where
        // the three are equal.
        convertImage<1>(alpha, src, w, h, potW, potH, out,
                        [](unsigned char* d, U r, U, U, U) { d[0] = static_cast<unsigned char>(r); });
        return true;
    case kCCTexture2DPixelFormat_AI88:
        convertImage<2>(alpha, src, w, h, potW, potH, out, [](unsigned char* d, U r, U, U, U a) {
            // Written as two single bytes, luminance before alpha, because GL reads this format
            // bytewise; put16 would swap them on some hosts.
            d[0] = static_cast<unsigned char>(r);
            d[1] = static_cast<unsigned char>(a);
        });
        return true;
    default: return false;
    }
}

}  // namespace

// Images with alpha take the format set for this thread or the shared default. Opaque ones take
// RGB888, or RGB565 below 8 bits a component.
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
    // The limit can be asked for only with a context. Without one maxSize stays 0 and the check
    // below is skipped.
    if (ccGLHasCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0 && (potW > static_cast<unsigned>(maxSize) || potH > static_cast<unsigned>(maxSize))) {
        CCLog("CCTexture2D: image %ux%u is bigger than the maximum texture size %d", w, h, maxSize);
        return false;
    }
    const bool alpha = image->hasAlpha();
    const size_t srcBpp = alpha ? 4 : 3;
    // The conversion reads w * h source pixels without looking at the length, so a short buffer
    // has to be refused before it.
    if (static_cast<size_t>(image->getDataLen()) < static_cast<size_t>(w) * h * srcBpp) {
        CCLog("CCTexture2D: image data too short");
        return false;
    }
    const unsigned int bits = bitsPerPixelForFormat(format);
    CCPixelBuffer pixels(static_cast<size_t>(potW) * potH * bits / 8);
    // An unsupported format has 0 bits and so an empty buffer; testing bits first keeps the
    // conversion from writing into it.
    if (bits == 0 || !convertImage(alpha, image->getData(), w, h, potW, potH, format, pixels.data())) {
        CCLog("CCTexture2D: cannot convert to pixel format %d", static_cast<int>(format));
        return false;
    }
    // The texture gets the padded size and the content size stays that of the image: 100x60 goes
    // into 128x64, with maxima of 0.78125 and 0.9375.
    if (!initWithPixels(std::move(pixels), format, potW, potH, CCSize(static_cast<float>(w), static_cast<float>(h)))) {
        return false;
    }
    // Must come after initWithPixels(), whose prepare() clears the flag. Opaque images count as
    // premultiplied, since multiplying by full alpha changes nothing.
    m_bHasPremultipliedAlpha = alpha ? image->isPremultipliedAlpha() : true;
    return true;
}

namespace {

// Converts each decoded row into the padded pixel buffer of the texture's format.
class TextureRows : public PngRowSink {
public:
    // A maxSize of 0 stands for an unknown limit and lets every size through.
    explicit TextureRows(GLint maxSize) : m_maxSize(maxSize) {}
    bool begin(int width, int height, bool hasAlpha) override
    {
        m_w = static_cast<unsigned int>(width);
        m_h = static_cast<unsigned int>(height);
        m_alpha = hasAlpha;
        // As initWithImage chooses for 8 bits a component.
        m_format = hasAlpha ? CCTexture2D::defaultAlphaPixelFormat() : kCCTexture2DPixelFormat_RGB888;
        m_potW = CCTexture2D::ccNextPOT(m_w);
        m_potH = CCTexture2D::ccNextPOT(m_h);
        m_bits = CCTexture2D::bitsPerPixelForFormat(m_format);
        // Returning false stops the decoder before a buffer is allocated.
        if (m_bits == 0 || (m_maxSize > 0 &&
                            (m_potW > static_cast<unsigned>(m_maxSize) || m_potH > static_cast<unsigned>(m_maxSize)))) {
            return false;
        }
        m_rowBytes = static_cast<size_t>(m_potW) * m_bits / 8;
        // One buffer for the padded image: 100x60 in RGBA4444 needs rows of 256 bytes and 64 of
        // them, 16384 bytes.
        m_pixels = CCPixelBuffer(m_rowBytes * m_potH);
        return true;
    }
    void row(int y, const unsigned char* pixels) override
    {
        // Passed as an image one row high with no rows of padding, so this clears only the
        // right-hand margin of row y. The rows below the image are left to finish().
        if (!convertImage(m_alpha, pixels, m_w, 1, m_potW, 1, m_format,
                          m_pixels.data() + static_cast<size_t>(y) * m_rowBytes)) {
            // row() has no result to return, so a failure is remembered for finish().
            m_failed = true;
        }
    }
    // The buffer with the rows below the image cleared; false when a row could not be
    // converted.
    bool finish()
    {
        if (m_failed) return false;
        // For a height of 60 padded to 64 this clears the last 4 rows.
        std::memset(m_pixels.data() + static_cast<size_t>(m_h) * m_rowBytes, 0, (m_potH - m_h) * m_rowBytes);
        return true;
    }

    // The fields are public because newTextureFromPng() reads the sizes and moves the pixels out
    // once decoding is done.
    GLint m_maxSize;
    unsigned int m_w = 0, m_h = 0, m_potW = 0, m_potH = 0, m_bits = 0;
    size_t m_rowBytes = 0;
    bool m_alpha = false;
    bool m_failed = false;
    CCTexture2DPixelFormat m_format = kCCTexture2DPixelFormat_RGBA8888;
    CCPixelBuffer m_pixels;
};

}  // namespace

// A texture of PNG bytes decoded a row at a time straight into the format initWithImage
// would choose, with the same pixels; null for bytes it cannot stream (no PNG, damaged,
// interlaced).
CCTexture2D* newTextureFromPng(const unsigned char* data, size_t length)
{
    GLint maxSize = 0;
    if (ccGLHasCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    TextureRows rows(maxSize);
    // The order matters: finish() clears part of the buffer, which exists only if begin() accepted
    // the image. It is skipped when decoding fails, and the half-filled buffer goes with rows.
    if (!ccDecodePngRows(data, length, rows) || !rows.finish()) {
        return nullptr;
    }
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithPixels(std::move(rows.m_pixels), rows.m_format, rows.m_potW, rows.m_potH,
                                 CCSize(static_cast<float>(rows.m_w), static_cast<float>(rows.m_h)))) {
        texture->release();
        return nullptr;
    }
    // The sink receives premultiplied or opaque rows, so the flag is true for both. It is set
    // after the init call, which resets it.
    texture->setHasPremultipliedAlpha(true);
    return texture;
}

// The caller owns the returned reference and must release it; null means that no way of loading
// worked.
CCTexture2D* ccNewTextureFromFile(const std::string& fullPath)
{
    unsigned long size = 0;
    unsigned char* bytes = CCFileUtils::getFileData(fullPath.c_str(), "rb", &size);
    if (bytes) {
        // PNGs go straight into the texture's format; anything else through a decoded image.
        CCTexture2D* texture = newTextureFromPng(bytes, size);
        // The pixels are already converted, so the file bytes can go before either outcome. On
        // null the code below starts again from the path.
        delete[] bytes;
        if (texture) return texture;
    }
    CCImage image;
    // Also reached by PNGs that could not be streamed, such as interlaced ones, so those files are
    // read a second time.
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

// With a key, the cache keeps the texture and the caller borrows it; without one the result is
// autoreleased and not stored. An existing texture under the key wins, and the image is then
// ignored.
CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key)
{
    if (!image) return nullptr;
    std::string k = key ? keyFor(key) : std::string();
    // Held from lookup to storing, so two threads cannot both add the key, but other cache calls
    // wait during the conversion.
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
    // Drops the creation reference, leaving the cache's own.
    texture->release();
    return texture;
}

}  // namespace cocos2d
