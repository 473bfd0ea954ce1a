/*
 * Lets the program draw into a texture through a framebuffer object and shows the result as a
 * child sprite. Initialisation makes the texture, the framebuffer and the sprite together; drawing
 * then goes between begin() and end(), which save and restore the viewport, the matrix and the
 * framebuffer binding. The m_bActive flag pairs the two calls, so a nested begin() or a stray
 * end() does nothing. Pixels can be read back into an image, which saveBuffer() writes to the
 * writable folder.
 */
#include "CCRenderTexture.h"

#include <cstring>
#include <vector>

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCGL.h"
#include "CCImage.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

namespace cocos2d {

CCRenderTexture::CCRenderTexture()
    : m_uFBO(0), m_nOldFBO(0), m_oldViewport{0, 0, 0, 0}, m_pTexture(nullptr), m_pSprite(nullptr),
      m_ePixelFormat(kCCTexture2DPixelFormat_RGBA8888), m_bActive(false)
{
}

CCRenderTexture::~CCRenderTexture()
{
    CC_SAFE_RELEASE(m_pSprite);
    // Deleting needs both the loaded entry point and a live context; without a context the GL name
    // is just dropped.
    if (m_uFBO && ccglDeleteFramebuffers && ccGLHasCurrentContext()) ccglDeleteFramebuffers(1, &m_uFBO);
    CC_SAFE_RELEASE(m_pTexture);
}

CCRenderTexture* CCRenderTexture::renderTextureWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format)
{
    auto* rt = new CCRenderTexture();
    if (rt->initWithWidthAndHeight(w, h, format)) return static_cast<CCRenderTexture*>(rt->autorelease());
    rt->release();
    return nullptr;
}

CCRenderTexture* CCRenderTexture::renderTextureWithWidthAndHeight(int w, int h)
{
    return renderTextureWithWidthAndHeight(w, h, kCCTexture2DPixelFormat_RGBA8888);
}

bool CCRenderTexture::initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format)
{
    // The framebuffer functions are loaded pointers, so a null one means that they cannot be
    // called here.
    if (w <= 0 || h <= 0 || !ccGLHasCurrentContext() || !ccglGenFramebuffers) {
        CCLog("CCRenderTexture: cannot make a %dx%d render texture", w, h);
        return false;
    }
    // A format outside these four is replaced by RGBA8888 and does not make the call fail.
    if (format != kCCTexture2DPixelFormat_RGB565 && format != kCCTexture2DPixelFormat_RGBA4444 &&
        format != kCCTexture2DPixelFormat_RGB5A1 && format != kCCTexture2DPixelFormat_RGBA8888) {
        format = kCCTexture2DPixelFormat_RGBA8888;
    }
    const float scale = CC_CONTENT_SCALE_FACTOR();
    const unsigned int pw = static_cast<unsigned int>(w * scale), ph = static_cast<unsigned int>(h * scale);
    const unsigned int potW = CCTexture2D::ccNextPOT(pw), potH = CCTexture2D::ccNextPOT(ph);
    // Four bytes a pixel is enough for the widest of the four formats; the 16-bit ones read half
    // of it. At scale 1, a 100x60 request gives a 128x64 texture and 32768 zero bytes.
    std::vector<unsigned char> zeros(static_cast<size_t>(potW) * potH * 4, 0);

    GLint oldFBO = 0;
    // The caller's binding is put back after each check, so this may run while another framebuffer
    // is in use.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO);
    // The first pass tries the requested format and the second RGBA8888. A failure with RGBA8888
    // returns, so m_pTexture is set whenever the loop is left normally.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* texture = new CCTexture2D();
        if (!texture->initWithData(zeros.data(), format, potW, potH,
                                   CCSize(static_cast<float>(pw), static_cast<float>(ph)))) {
            texture->release();
            return false;
        }
        GLuint fbo = 0;
        ccglGenFramebuffers(1, &fbo);
        ccglBindFramebuffer(GL_FRAMEBUFFER_OES, fbo);
        ccglFramebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture->getName(), 0);
        const GLenum status = ccglCheckFramebufferStatus(GL_FRAMEBUFFER_OES);
        ccglBindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO));
        if (status == GL_FRAMEBUFFER_COMPLETE_OES) {
            m_uFBO = fbo;
            // Takes over the reference from new, so there is no extra retain.
            m_pTexture = texture;
            m_ePixelFormat = format;
            break;
        }
        ccglDeleteFramebuffers(1, &fbo);
        texture->release();
        if (format == kCCTexture2DPixelFormat_RGBA8888) {
            CCLog("CCRenderTexture: framebuffer incomplete (0x%x)", status);
            return false;
        }
        CCLog("CCRenderTexture: pixel format %d cannot be drawn into; using RGBA8888", static_cast<int>(format));
        format = kCCTexture2DPixelFormat_RGBA8888;
    }
    m_pTexture->setAliasTexParameters();

    CCSprite* sprite = CCSprite::spriteWithTexture(m_pTexture);
    if (!sprite) return false;
    // Besides the child list, this object holds its own reference to the sprite, which the
    // destructor releases.
    setSprite(sprite);
    // The texture's rows run bottom to top.
    m_pSprite->setFlipY(true);
    // Colours blended into the texture are already multiplied by alpha, so the source factor is
    // GL_ONE.
    m_pSprite->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    addChild(m_pSprite);
    return true;
}

void CCRenderTexture::setSprite(CCSprite* sprite)
{
    // Retain before release, so that passing the current sprite does not free it. The child list
    // is not touched here.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pSprite);
    m_pSprite = sprite;
}

void CCRenderTexture::begin()
{
    if (!m_uFBO || m_bActive) return;
    m_bActive = true;
    glGetIntegerv(GL_VIEWPORT, m_oldViewport);
    // Pushes whichever matrix stack is current; end() pops, so the matrix mode must be the same
    // there.
    glPushMatrix();
    const CCSize tex = m_pTexture->getContentSizeInPixels();
    const CCSize win = CCDirector::sharedDirector()->getWinSizeInPixels();
    const float wr = win.width / tex.width, hr = win.height / tex.height;
    // Multiplies the current matrix to make up for the smaller viewport. With a window 480 wide
    // and a texture 240 wide, wr is 2 and the range -0.5 to 0.5 scales x by 2, so content keeps
    // its size in pixels.
    glOrthof(-1.f / wr, 1.f / wr, -1.f / hr, 1.f / hr, -1.f, 1.f);
    glViewport(0, 0, static_cast<GLsizei>(tex.width), static_cast<GLsizei>(tex.height));
    // Saved at each begin() because the screen's framebuffer need not be number 0, and another
    // render texture may be active.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &m_nOldFBO);
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, m_uFBO);
    ccGLEnableDefaultClientStates();
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a)
{
    begin();
    // Without a framebuffer begin() leaves the flag false, and clearing now would wipe the
    // caller's target.
    if (!m_bActive) return;
    // The clear colour is global GL state, so the old one is read back and restored.
    GLfloat old[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, old);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(old[0], old[1], old[2], old[3]);
}

void CCRenderTexture::end()
{
    if (!m_bActive) return;
    m_bActive = false;
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(m_nOldFBO));
    glPopMatrix();
    glViewport(m_oldViewport[0], m_oldViewport[1], m_oldViewport[2], m_oldViewport[3]);
}

void CCRenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

// Returns a new image that the caller must release, or null on failure. It binds the framebuffer
// itself and then restores the old binding, so it works inside or outside a begin()/end() pair.
CCImage* CCRenderTexture::newCCImage()
{
    if (!m_pTexture || !m_uFBO) return nullptr;
    const CCSize size = m_pTexture->getContentSizeInPixels();
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    std::vector<unsigned char> raw(static_cast<size_t>(w) * h * 4);
    GLint oldFBO = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO);
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, m_uFBO);
    // Rows are written without padding, which matches the size of raw.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    ccglBindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO));
    if (glGetError() != GL_NO_ERROR) return nullptr;
    std::vector<unsigned char> flipped(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    // glReadPixels delivers the bottom row first, while the image wants the top one first. With h
    // = 3, output row 0 comes from raw row 2 and row 2 from raw row 0.
    for (int y = 0; y < h; ++y) {
        std::memcpy(flipped.data() + static_cast<size_t>(y) * row, raw.data() + static_cast<size_t>(h - 1 - y) * row,
                    row);
    }
    auto* image = new CCImage();
    if (!image->initWithRawData(flipped.data(), static_cast<int>(flipped.size()), w, h, 8, true)) {
        image->release();
        return nullptr;
    }
    return image;
}

bool CCRenderTexture::saveBuffer(const char* name)
{
    return saveBuffer(kCCImageFormatJPG, name);
}

bool CCRenderTexture::saveBuffer(int format, const char* name)
{
    if (!name || !*name) return false;
    // Checked before the pixels are read back, so an unsupported format costs nothing.
    if (format != kCCImageFormatJPG && format != kCCImageFormatPNG) {
        CCLog("CCRenderTexture: unsupported image format %d", format);
        return false;
    }
    CCImage* image = newCCImage();
    if (!image) return false;
    std::string path = CCFileUtils::getWriteablePath();
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    const bool ok = image->saveToFile(path.c_str(), format == kCCImageFormatJPG);
    // Drops the reference that newCCImage() handed over, whether or not the save worked.
    image->release();
    if (!ok) CCLog("CCRenderTexture: cannot save %s", path.c_str());
    return ok;
}

}  // namespace cocos2d
