#pragma once
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "CCGeometry.h"
#include "CCObject.h"
#include "ccTypes.h"

namespace cocos2d {

class CCImage;

// Texture parameters (GL enums as plain integers).
struct ccTexParams {
    unsigned int minFilter;
    unsigned int magFilter;
    unsigned int wrapS;
    unsigned int wrapT;
};

// Memory of pixel buffers: big ones are mapped on their own, so that freeing one gives its
// pages back at once (the heap would keep them for later allocations), with their pages made
// in one go rather than a fault each.
void* ccAllocatePixels(size_t bytes);
void ccFreePixels(void* p, size_t bytes);

// An allocator that leaves new elements uninitialised: pixel buffers that are written in full.
template <class T>
struct CCNoInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CCNoInitAllocator<U>;
    };
    CCNoInitAllocator() = default;
    template <class U>
    CCNoInitAllocator(const CCNoInitAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(ccAllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { ccFreePixels(p, n * sizeof(T)); }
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
using CCPixelBuffer = std::vector<unsigned char, CCNoInitAllocator<unsigned char>>;

// A GL texture. Images are padded to power-of-two sizes; the content size is the
// image's own size. A texture made on a thread without the GL context keeps its
// pixels and uploads them the first time its name is asked for on the GL thread.
class CCTexture2D : public CCObject {
public:
    CCTexture2D();
    ~CCTexture2D() override;

    // Pixels in the given format, pixelsWide x pixelsHigh, the first row at texture coordinate
    // t = 0 (the top of the image); the content size in pixels. Not premultiplied by default.
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSizeInPixels);
    // Premultiplied images; with alpha the default alpha pixel format is used, without it RGB888
    // (RGB565 for images of fewer than 8 bits per component).
    bool initWithImage(CCImage* image);
    // The same with an explicit target format.
    bool initWithImage(CCImage* image, CCTexture2DPixelFormat pixelFormat);

    // A text image (CCImage::initWithString): the label alignment maps to the image alignment
    // (center -> center, left -> left, anything else -> right); dimensions and font size are
    // truncated to integers. The second form has zero dimensions. False when nothing renders.
    bool initWithString(const char* text, const CCSize& dimensions, CCTextAlignment alignment, const char* fontName,
                        float fontSize, int outlineWidth = 0);
    bool initWithString(const char* text, const char* fontName, CCTextAlignment alignment, float fontSize,
                        int outlineWidth = 0);

    // Immediate drawing in the current modelview (points).
    void drawAtPoint(const CCPoint& point);
    void drawInRect(const CCRect& rect);

    void setTexParameters(ccTexParams* texParams);
    // Linear filtering (the default).
    void setAntiAliasTexParameters();
    // Nearest filtering, clamp to edge.
    void setAliasTexParameters();
    void generateMipmap();

    unsigned int bitsPerPixelForFormat() const;
    static unsigned int bitsPerPixelForFormat(CCTexture2DPixelFormat format);

    // The format images with alpha are converted to; RGBA8888 by default.
    static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
    static CCTexture2DPixelFormat defaultAlphaPixelFormat();
    // The calling thread's own default, in place of the process-wide one until cleared (a
    // loader thread's format leaves the main thread's alone).
    static void setThreadAlphaPixelFormat(CCTexture2DPixelFormat format);
    static void clearThreadAlphaPixelFormat();

    CCTexture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    unsigned int getPixelsWide() const { return m_uPixelsWide; }
    unsigned int getPixelsHigh() const { return m_uPixelsHigh; }
    // The GL name; uploads pending pixels when called on the GL thread.
    unsigned int getName();
    // Content size in points (pixels divided by the content scale factor).
    CCSize getContentSize() const;
    const CCSize& getContentSizeInPixels() const { return m_tContentSize; }
    float getMaxS() const { return m_fMaxS; }
    void setMaxS(float s) { m_fMaxS = s; }
    float getMaxT() const { return m_fMaxT; }
    void setMaxT(float t) { m_fMaxT = t; }
    bool getHasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    void setHasPremultipliedAlpha(bool premultiplied) { m_bHasPremultipliedAlpha = premultiplied; }
    bool hasPendingUpload() const { return !m_pending.empty(); }
    // Like initWithData, but takes the pixels instead of copying them off the GL thread.
    bool initWithPixels(CCPixelBuffer&& pixels, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                        unsigned int pixelsHigh, const CCSize& contentSizeInPixels);

    static unsigned int ccNextPOT(unsigned int x);
    // Live textures that hold a GL name (for leak checks).
    static long liveTextureCount();

private:
    // Checks the format and size and sets the texture's geometry; no pixels yet.
    bool prepare(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide, unsigned int pixelsHigh,
                 const CCSize& contentSizeInPixels);
    bool upload(const void* data);
    void applyParams();

    unsigned int m_uName;
    CCTexture2DPixelFormat m_ePixelFormat;
    unsigned int m_uPixelsWide;
    unsigned int m_uPixelsHigh;
    CCSize m_tContentSize;
    float m_fMaxS;
    float m_fMaxT;
    bool m_bHasPremultipliedAlpha;
    bool m_bMipmaps;
    ccTexParams m_params;
    CCPixelBuffer m_pending;
};

}  // namespace cocos2d
