#pragma once
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

// A decoded bitmap: 8 bits per component, rows top to bottom, RGBA (premultiplied
// alpha) when hasAlpha(), else RGB. Decoding is thread-safe (worker threads load images).
// An allocator that leaves new elements of a resize uninitialised: decoders write every byte
// of their pixels, and zero-filling megabytes first costs start-up time.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        typedef UninitialisedAllocator<U> other;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(UninitialisedAllocator<U> const&) noexcept
    {
    }
    template <class U>
    void construct(U* p)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
typedef std::vector<unsigned char, UninitialisedAllocator<unsigned char>> PixelBuffer;

class CCImage : public CCObject {
public:
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng,
        kFmtRawData,
        kFmtUnKnown,
    };

    // Text alignment of text images: the low four bits give 1 left, 2 right, 3 center,
    // the high four bits 1 top, 2 bottom, 3 middle.
    enum ETextAlign {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    };

    // Largest width or height accepted by the decoders.
    static const int kMaxDimension = 8192;

    CCImage() = default;
    ~CCImage() override = default;

    // Reads and decodes a file (relative names resolve under the bundle root, with the
    // "-hd" variant at content scale 2). The format is a hint: PNG and JPEG are
    // recognised by their signatures. False when missing or undecodable.
    bool initWithImageFile(const char* path, EImageFormat format = kFmtPng);
    // The same for a full path; kept for callers on loading threads.
    bool initWithImageFileThreadSafe(const char* fullPath, EImageFormat format = kFmtPng);

    // Decodes PNG or JPEG bytes (kFmtUnKnown: detect by signature). With kFmtRawData the
    // bytes are RGBA8 pixels of width x height (see initWithRawData).
    bool initWithImageData(const void* data, int dataLen, EImageFormat format = kFmtUnKnown, int width = 0,
                           int height = 0, int bitsPerComponent = 8);

    // Copies width x height RGBA8 pixels (rows top to bottom). Only 8 bits per
    // component are supported; dataLen must cover width * height * 4 bytes.
    bool initWithRawData(const void* data, int dataLen, int width, int height, int bitsPerComponent = 8,
                         bool premultipliedAlpha = true);

    // Text images (rendered by the engine library, not engine_core). The text is drawn in
    // opaque white into a premultiplied RGBA8 bitmap, wrapped at width when width > 0 and
    // aligned by the low four bits of alignMask; sizes are pixels. The font name is a system
    // font family/full/PostScript name, or a TrueType file of the bundle; "" and unknown
    // names use the system font. Glyphs the font lacks come from a fallback font (CJK).
    // With outlineWidth c > 0 the text is drawn (2c + 1)^2 times, shifted by 0..2c in x
    // and y, so the bitmap is 2c pixels wider and higher. Fonts from the bundle add a margin
    // of 4 x the content scale. False for null text, no usable font or a bitmap that cannot
    // be made (empty, or larger than kMaxDimension). Deterministic; thread-safe.
    bool initWithString(const char* text, int width = 0, int height = 0, ETextAlign alignMask = kAlignCenter,
                        const char* fontName = nullptr, int fontSize = 0);
    bool initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                        int fontSize, int outlineWidth);

    // The size in pixels of the image initWithString makes of the same text, also for a text
    // whose image would be larger than kMaxDimension (a long line measured before it is cut):
    // false for null text, no usable font or an empty size.
    static bool measureString(const char* text, int width, int height, const char* fontName, int fontSize,
                              int outlineWidth, long& outWidth, long& outHeight);

    unsigned char* getData() { return m_data.empty() ? nullptr : m_data.data(); }
    const unsigned char* getData() const { return m_data.empty() ? nullptr : m_data.data(); }
    int getDataLen() const { return static_cast<int>(m_data.size()); }
    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    int getBitsPerComponent() const { return m_nBitsPerComponent; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

    // Writes PNG (".png") or JPEG (".jpg", ".jpeg"), chosen by the extension, case-insensitive.
    // With isToRGB the alpha channel is dropped. The file is replaced only when the whole
    // image was written. False for an empty image, an unknown extension or a write error.
    bool saveToFile(const char* path, bool isToRGB = true) const;

    // Encodes into memory (thumbnails, uploads). Quality 1..100 applies to JPEG.
    bool saveToMemory(std::vector<unsigned char>& out, EImageFormat format, bool isToRGB = true,
                      int jpegQuality = 90) const;

    // The format of encoded bytes by signature (kFmtUnKnown when neither PNG nor JPEG).
    static EImageFormat detectFormat(const void* data, int dataLen);

protected:
    // Takes decoded pixels (RGBA8 when hasAlpha, else RGB8).
    void setPixels(PixelBuffer&& pixels, int width, int height, bool hasAlpha, bool premultiplied);
    void setPixels(std::vector<unsigned char> const& pixels, int width, int height, bool hasAlpha, bool premultiplied);
    void clear();

    bool initWithPngData(const unsigned char* data, size_t len);
    bool initWithJpgData(const unsigned char* data, size_t len);

    PixelBuffer m_data;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitsPerComponent = 0;
    bool m_bHasAlpha = false;
    bool m_bPreMulti = false;
};

}  // namespace cocos2d
