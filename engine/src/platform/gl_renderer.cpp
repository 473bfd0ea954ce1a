// The GL ES 1.1 side of the director's drawing.
#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCGLRenderer.h"
#include "CCHeadlessGL.h"
#include "CCTextureCache.h"
#include "CCWindowMapping.h"

namespace cocos2d {

CCGLRenderer* CCGLRenderer::sharedRenderer()
{
    static CCGLRenderer renderer;
    return &renderer;
}

void CCGLRenderer::install()
{
    CCRenderer::setCurrent(sharedRenderer());
}

void CCGLRenderer::uninstall()
{
    // If another renderer has been installed in the meantime, it stays in place.
    if (CCRenderer::current() == sharedRenderer()) CCRenderer::setCurrent(nullptr);
}

void CCGLRenderer::clear()
{
    // The count starts again at each clear, so present() records the draws made since the last
    // one.
    ccResetDrawCallCount();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    noteFill(colour);
}

// Remembers the colour of a full clear together with the draw serial and the framebuffer it was
// made in, which uniformFill() later compares with the current ones.
void CCGLRenderer::noteFill(const float rgba[4])
{
    // A scissored clear leaves the rest as it was.
    m_fillKnown = !glIsEnabled(GL_SCISSOR_TEST);
    std::copy(rgba, rgba + 4, m_fill);
    m_fillSerial = ccDrawCallSerial();
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    m_fillFramebuffer = framebuffer;
}

// Succeeds only while no draw has been counted since the fill and the same framebuffer is bound.
// This relies on drawing code calling ccCountDrawCall(); on failure the output array is untouched.
bool CCGLRenderer::uniformFill(float rgba[4]) const
{
    if (!m_fillKnown || ccDrawCallSerial() != m_fillSerial) return false;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    if (framebuffer != m_fillFramebuffer) return false;
    std::copy(m_fill, m_fill + 4, rgba);
    return true;
}

void CCGLRenderer::pushMatrix()
{
    glPushMatrix();
}
void CCGLRenderer::popMatrix()
{
    glPopMatrix();
}

// The surface is already landscape; no rotation is needed.
void CCGLRenderer::applyOrientation(ccDeviceOrientation)
{
}

void CCGLRenderer::enableDefaultStates()
{
    ccGLEnableDefaultClientStates();
}
void CCGLRenderer::disableDefaultStates()
{
    ccGLDisableDefaultClientStates();
}

void CCGLRenderer::present()
{
    ++m_frames;
    m_lastDrawCalls = ccDrawCallCount();
    CCHeadlessGL::swapBuffers();
}

void CCGLRenderer::multiplyMatrix(const CCAffineTransform& t, float vertexZ)
{
    // Stored column by column, as GL expects, with the translation in elements 12 to 14. A point
    // (x, y) goes to (a*x + c*y + tx, b*x + d*y + ty), and vertexZ shifts its depth.
    const GLfloat m[16] = {t.a, t.b, 0.f, 0.f, t.c, t.d, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, t.tx, t.ty, vertexZ, 1.f};
    glMultMatrixf(m);
}

void CCGLRenderer::setGLDefaultValues()
{
    ccGLSetDefaultState();
}

void CCGLRenderer::setProjection(ccDirectorProjection projection, const CCSize& size)
{
    m_winSizeInPixels = size;
    const float scale = CC_CONTENT_SCALE_FACTOR();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (projection == kCCDirectorProjection3D) {
        // 60 degree field of view with the eye placed so that z = 0 maps 1:1 to pixels.
        const float zEye = size.height / 1.1566f;
        // For a size of 480x320, zEye is about 276.7, top is 0.5 * tan(30 degrees) or about 0.289,
        // and right is about 0.433. At z = 0 the visible height is then about 319.5 units, close
        // to the full 320.
        const float zNear = 0.5f, zFar = 1500.f * scale;
        const float top = zNear * std::tan(30.f * static_cast<float>(M_PI) / 180.f);
        const float right = top * (size.width / size.height);
        glFrustumf(-right, right, -top, top, zNear, zFar);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Puts the middle of the window on the view axis, so that (0, 0) falls at the lower left
        // corner.
        glTranslatef(-size.width / 2.f, -size.height / 2.f, -zEye);
        return;
    }
    // Values other than 2D and 3D leave the identity projection loaded above.
    if (projection == kCCDirectorProjection2D) {
        glOrthof(0.f, size.width, 0.f, size.height, -1024.f * scale, 1024.f * scale);
    }
    // Each path ends with the modelview matrix selected, because pushMatrix() and multiplyMatrix()
    // act on whichever matrix is current.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CCGLRenderer::setDepthTest(bool on)
{
    if (on) {
        glClearDepthf(1.f);
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so of two shapes at the same depth the one drawn later stays on top.
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCGLRenderer::setViewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
}
void CCGLRenderer::setScissor(int x, int y, int width, int height)
{
    glScissor(x, y, width, height);
}

namespace {

// The quad (bottom left, bottom right, top left, top right) covers the whole viewport.
bool coversViewport(const ccVertex2F vertices[4])
{
    const CCWindowMapping mapping;
    const float left = static_cast<float>(mapping.viewX()), bottom = static_cast<float>(mapping.viewY());
    const float right = left + static_cast<float>(mapping.viewWidth());
    const float top = bottom + static_cast<float>(mapping.viewHeight());
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        CCPoint p;
        if (!mapping.toWindow(vertices[i].x, vertices[i].y, 0, &p)) return false;
        xs[i] = p.x;
        ys[i] = p.y;
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    // An upright rectangle: left and right sides share their x, bottom and top their y.
    const float eps = 1e-3f;
    // The box test alone would accept a rotated quad whose bounding box covers the viewport while
    // its edges cut off the corners. For an upright quad, the box and the quad are the same.
    const bool upright = std::fabs(xs[0] - xs[2]) < eps && std::fabs(xs[1] - xs[3]) < eps &&
                         std::fabs(ys[0] - ys[1]) < eps && std::fabs(ys[2] - ys[3]) < eps;
    return upright && x0 <= left && y0 <= bottom && x1 >= right && y1 >= top;
}

}  // namespace

void CCGLRenderer::drawColorQuad(const ccVertex2F vertices[4], const ccColor4B colors[4], const ccBlendFunc& blend)
{
    // Over what is drawn, a source of alpha 0 leaves it as it is and one of alpha 1 replaces
    // it (with either alpha blend): such quads are skipped or drawn without blending, the same
    // pixels for less work.
    const bool overDrawn = blend.dst == GL_ONE_MINUS_SRC_ALPHA && (blend.src == GL_SRC_ALPHA || blend.src == GL_ONE);
    bool clear = overDrawn, opaque = overDrawn;
    for (int i = 0; i < 4; ++i) {
        const bool black = colors[i].r == 0 && colors[i].g == 0 && colors[i].b == 0;
        // With GL_ONE the colour is added whatever its alpha is: (255, 0, 0, 0) still adds red, so
        // only black may be skipped. With GL_SRC_ALPHA, an alpha of 0 cancels any colour.
        clear = clear && colors[i].a == 0 && (blend.src == GL_SRC_ALPHA || black);
        opaque = opaque && colors[i].a == 255;
    }
    if (clear) return;
    // One opaque colour over the whole window: a clear to it.
    const bool uniform =
        opaque && std::equal(colors + 1, colors + 4, colors, [](ccColor4B const& a, ccColor4B const& b) {
            return a.r == b.r && a.g == b.g && a.b == b.b;
        });
    // A colour clear ignores the depth test, so it can stand in for the quad only when that test
    // is off.
    if (uniform && !glIsEnabled(GL_DEPTH_TEST) && coversViewport(vertices)) {
        GLfloat old[4];
        // The clear colour is shared GL state that clear() depends on, so it is put back
        // afterwards.
        glGetFloatv(GL_COLOR_CLEAR_VALUE, old);
        const GLfloat colour[4] = {colors[0].r / 255.f, colors[0].g / 255.f, colors[0].b / 255.f, 1.f};
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(old[0], old[1], old[2], old[3]);
        // This path does not count a draw call, so uniformFill() can report the colour until the
        // next counted draw.
        noteFill(colour);
        return;
    }
    // The quad has no texture coordinates. Left enabled, the array would make GL read through
    // whatever pointer was set last.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    // GL_ONE with GL_ONE_MINUS_SRC_ALPHA is the default from ccGLSetDefaultState(), so only
    // another pair has to be set and then put back. An opaque quad is drawn with blending off and
    // needs no blend function.
    const bool newBlend = !opaque && (blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA);
    if (newBlend) glBlendFunc(blend.src, blend.dst);
    // Remembers whether blending was on, so that it is not switched on for a caller who had it
    // off.
    const bool unblend = opaque && glIsEnabled(GL_BLEND);
    if (unblend) glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (unblend) glEnable(GL_BLEND);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void CCGLRenderer::purgeTextureCache()
{
    CCTextureCache::purgeSharedTextureCache();
}

void CCGLRenderer::purgeCachedData()
{
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
}

}  // namespace cocos2d
