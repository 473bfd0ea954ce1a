/*
 * Turns pixel buffers into GL textures and draws them through the fixed-function client arrays.
 * Both init methods check and record size and format in prepare(), then upload at once if the
 * thread has a GL context. Otherwise the pixels wait in m_pending until getName() is called with a
 * context, so a texture can be built on a loader thread and reach GL on first use. Filter and wrap
 * settings live in m_params, which upload() applies. The default alpha format is one atomic for
 * the process, with an optional override per thread.
 */
#include "CCTexture2D.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>

#include "CCCommon.h"
#include "CCGL.h"

namespace cocos2d {

namespace {

// From this size on a pixel buffer is a mapping of its own.
const size_t kMappedPixels = size_t(1) << 20;

}  // namespace

// Small blocks come from the heap and large ones from mmap, with the limit itself counting as
// large: 512x512 RGBA8888 is exactly 1048576 bytes and gets a mapping, while RGBA4444 at that size
// needs 524288 and does not. Only the mapping is sure to start zeroed. Both ways throw
// std::bad_alloc on failure.
void* ccAllocatePixels(size_t bytes)
{
    if (bytes < kMappedPixels) return ::operator new(bytes);
    // MAP_POPULATE faults the pages in now, in one call, instead of one by one during the first
    // writes.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

// The size picks the way to free, so it must be the size given to ccAllocatePixels; another value
// could send a mapping to operator delete or unmap the wrong length.
void ccFreePixels(void* p, size_t bytes)
{
    if (!p) return;
    if (bytes < kMappedPixels) {
        ::operator delete(p);
    } else {
        munmap(p, bytes);
    }
}

namespace {

std::atomic<CCTexture2DPixelFormat> g_defaultAlphaPixelFormat{kCCTexture2DPixelFormat_RGBA8888};
std::atomic<long> g_liveTextures{0};

struct FormatInfo {
    GLenum format;
    GLenum type;
};

bool glFormatFor(CCTexture2DPixelFormat f, FormatInfo& out)
{
    switch (f) {
    case kCCTexture2DPixelFormat_RGBA8888: out = {GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_RGB888: out = {GL_RGB, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_RGB565: out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case kCCTexture2DPixelFormat_RGBA4444: out = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; return true;
    case kCCTexture2DPixelFormat_RGB5A1: out = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; return true;
    case kCCTexture2DPixelFormat_A8: out = {GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_I8: out = {GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_AI88: out = {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

}  // namespace

CCTexture2D::CCTexture2D()
    : m_uName(0), m_ePixelFormat(kCCTexture2DPixelFormat_Default), m_uPixelsWide(0), m_uPixelsHigh(0), m_fMaxS(0.f),
      m_fMaxT(0.f), m_bHasPremultipliedAlpha(false),
      m_bMipmaps(false), m_params{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}
{
    ++g_liveTextures;
}

CCTexture2D::~CCTexture2D()
{
    // Deleting a GL name needs a current context, so a texture released on a thread without one
    // makes no GL call.
    if (m_uName && ccGLHasCurrentContext()) ccGLDeleteTexture(m_uName);
    --g_liveTextures;
}

long CCTexture2D::liveTextureCount()
{
    return g_liveTextures.load();
}

unsigned int CCTexture2D::ccNextPOT(unsigned int x)
{
    // Without this case x - 1 would wrap to all ones and the result would be 0.
    if (x == 0) return 1;
    // Subtracting first keeps a power of two as it is. The shifts then copy the top bit into every
    // lower bit: 100 becomes 99, then 127, and returns 128, while 64 becomes 63 and returns 64.
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

unsigned int CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format)
{
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888: return 32;
    case kCCTexture2DPixelFormat_RGB888: return 24;
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1:
    case kCCTexture2DPixelFormat_AI88: return 16;
    case kCCTexture2DPixelFormat_A8:
    case kCCTexture2DPixelFormat_I8: return 8;
    default: return 0;
    }
}

unsigned int CCTexture2D::bitsPerPixelForFormat() const
{
    return bitsPerPixelForFormat(m_ePixelFormat);
}

void CCTexture2D::setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format)
{
    g_defaultAlphaPixelFormat = format;
}

namespace {
thread_local bool t_threadFormatSet = false;
thread_local CCTexture2DPixelFormat t_threadFormat = kCCTexture2DPixelFormat_RGBA8888;
}  // namespace

CCTexture2DPixelFormat CCTexture2D::defaultAlphaPixelFormat()
{
    return t_threadFormatSet ? t_threadFormat : g_defaultAlphaPixelFormat.load();
}

// The override holds for the calling thread until clearThreadAlphaPixelFormat() and hides the
// shared default there, even if that changes meanwhile.
void CCTexture2D::setThreadAlphaPixelFormat(CCTexture2DPixelFormat format)
{
    t_threadFormat = format;
    t_threadFormatSet = true;
}

void CCTexture2D::clearThreadAlphaPixelFormat()
{
    t_threadFormatSet = false;
}

// A refused format or size leaves the earlier state untouched. On success the premultiplied flag
// is reset, so callers must set it after the init call, and pixels still waiting from an earlier
// init are dropped.
bool CCTexture2D::prepare(CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide, unsigned int pixelsHigh,
                          const CCSize& contentSizeInPixels)
{
    FormatInfo info;
    if (!glFormatFor(pixelFormat, info)) {
        CCLog("CCTexture2D: unsupported pixel format %d", static_cast<int>(pixelFormat));
        return false;
    }
    if (pixelsWide == 0 || pixelsHigh == 0) {
        CCLog("CCTexture2D: empty texture");
        return false;
    }
    m_ePixelFormat = pixelFormat;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_tContentSize = contentSizeInPixels;
    // The share of the padded texture that holds content: 100 pixels in a width of 128 give
    // 0.78125.
    m_fMaxS = contentSizeInPixels.width / static_cast<float>(pixelsWide);
    m_fMaxT = contentSizeInPixels.height / static_cast<float>(pixelsHigh);
    m_bHasPremultipliedAlpha = false;
    m_pending.clear();
    return true;
}

// The caller keeps its data, which is uploaded or copied before the return. Null data is allowed:
// GL then reserves storage with undefined contents, while the waiting buffer is zeroed.
bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSizeInPixels)
{
    if (!prepare(pixelFormat, pixelsWide, pixelsHigh, contentSizeInPixels)) return false;
    if (ccGLHasCurrentContext()) return upload(data);
    // No context on this thread: keep the pixels for the GL thread.
    const size_t bytes = static_cast<size_t>(pixelsWide) * pixelsHigh * bitsPerPixelForFormat(pixelFormat) / 8;
    m_pending.resize(bytes);
    if (data) {
        std::memcpy(m_pending.data(), data, bytes);
    } else {
        std::memset(m_pending.data(), 0, bytes);
    }
    return true;
}

// The buffer is moved from only when there is no context; after a direct upload or a refusal it
// stays with the caller.
bool CCTexture2D::initWithPixels(CCPixelBuffer&& pixels, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                                 unsigned int pixelsHigh, const CCSize& contentSizeInPixels)
{
    if (!prepare(pixelFormat, pixelsWide, pixelsHigh, contentSizeInPixels)) return false;
    if (ccGLHasCurrentContext()) return upload(pixels.data());
    m_pending = std::move(pixels);
    return true;
}

bool CCTexture2D::upload(const void* data)
{
    FormatInfo info;
    if (!glFormatFor(m_ePixelFormat, info)) {
        CCLog("CCTexture2D: unsupported pixel format %d", static_cast<int>(m_ePixelFormat));
        return false;
    }
    if (!m_uName) glGenTextures(1, &m_uName);
    // Rows are tightly packed. With GL's default alignment of 4, an RGB888 row 2 pixels wide (6
    // bytes) would be read as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ccGLBindTexture2D(m_uName);
    // glTexParameteri acts on the bound texture, so this has to follow the bind.
    applyParams();
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.format), static_cast<GLsizei>(m_uPixelsWide),
                 static_cast<GLsizei>(m_uPixelsHigh), 0, info.format, info.type, data);
    if (m_bMipmaps && ccglGenerateMipmap) ccglGenerateMipmap(GL_TEXTURE_2D);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        CCLog("CCTexture2D: upload of %ux%u failed (0x%x)", m_uPixelsWide, m_uPixelsHigh, err);
        return false;
    }
    return true;
}

// Returns 0 while the pixels have never met a context. The first call with one uploads them, so
// code that binds the texture must come through here and not read m_uName.
unsigned int CCTexture2D::getName()
{
    if (!m_pending.empty() && ccGLHasCurrentContext()) {
        CCPixelBuffer pixels;
        // Emptying m_pending first means the upload is tried once, and the memory goes when this
        // block ends.
        pixels.swap(m_pending);
        upload(pixels.data());
    }
    return m_uName;
}

// The stored size is in pixels and the result is divided by the content scale: 100 pixels at scale
// 2 give 50. drawInRect() multiplies by the same factor.
CCSize CCTexture2D::getContentSize() const
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    return CCSize(m_tContentSize.width / scale, m_tContentSize.height / scale);
}

void CCTexture2D::applyParams()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(m_params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(m_params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(m_params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(m_params.wrapT));
}

void CCTexture2D::setTexParameters(ccTexParams* texParams)
{
    if (!texParams) return;
    const bool pot = ccNextPOT(m_uPixelsWide) == m_uPixelsWide && ccNextPOT(m_uPixelsHigh) == m_uPixelsHigh;
    // A refusal drops the whole request, filters included, and keeps the previous parameters.
    if (!pot && (texParams->wrapS != GL_CLAMP_TO_EDGE || texParams->wrapT != GL_CLAMP_TO_EDGE)) {
        CCLog("CCTexture2D: repeat needs a power-of-two texture");
        return;
    }
    m_params = *texParams;
    if (m_uName && ccGLHasCurrentContext()) {
        ccGLBindTexture2D(m_uName);
        applyParams();
    }
}

void CCTexture2D::setAntiAliasTexParameters()
{
    // A mipmap filter on a texture without mipmaps makes it incomplete in GL, so the flag decides.
    // generateMipmap() does not change the filter; call this after it to have the levels used.
    ccTexParams p = {m_bMipmaps ? static_cast<unsigned int>(GL_LINEAR_MIPMAP_NEAREST) : GL_LINEAR, GL_LINEAR,
                     GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    setTexParameters(&p);
}

void CCTexture2D::setAliasTexParameters()
{
    ccTexParams p = {m_bMipmaps ? static_cast<unsigned int>(GL_NEAREST_MIPMAP_NEAREST) : GL_NEAREST, GL_NEAREST,
                     GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    setTexParameters(&p);
}

void CCTexture2D::generateMipmap()
{
    // Set before getName(), so that an upload started there, and later ones, build the levels too.
    m_bMipmaps = true;
    if (getName() && ccGLHasCurrentContext()) {
        ccGLBindTexture2D(m_uName);
        if (ccglGenerateMipmap) ccglGenerateMipmap(GL_TEXTURE_2D);
    }
}

void CCTexture2D::drawAtPoint(const CCPoint& point)
{
    const CCSize size = getContentSize();
    drawInRect(CCRect(point.x, point.y, size.width, size.height));
}

void CCTexture2D::drawInRect(const CCRect& rect)
{
    const unsigned int name = getName();
    if (!name) return;
    const float scale = CC_CONTENT_SCALE_FACTOR();
    const float x0 = rect.origin.x * scale, y0 = rect.origin.y * scale;
    const float x1 = x0 + rect.size.width * scale, y1 = y0 + rect.size.height * scale;
    // The first image row is at t = 0 and belongs at the top, so the lower edge y0 takes m_fMaxT.
    // Stopping at the maxima leaves the padding out.
    const GLfloat coords[] = {0.f, m_fMaxT, m_fMaxS, m_fMaxT, 0.f, 0.f, m_fMaxS, 0.f};
    const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    ccGLBindTexture2D(name);
    // No colours are supplied here, so the array is off for this draw and on again afterwards, as
    // the atlas drawing expects.
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    glEnableClientState(GL_COLOR_ARRAY);
}

}  // namespace cocos2d
