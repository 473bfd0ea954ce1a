// The GL ES 1.1 side of the director's drawing.
#include <cmath>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCGLRenderer.h"
#include "CCHeadlessGL.h"
#include "CCTextureCache.h"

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
    if (CCRenderer::current() == sharedRenderer()) CCRenderer::setCurrent(nullptr);
}

void CCGLRenderer::clear()
{
    ccResetDrawCallCount();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
        const float zNear = 0.5f, zFar = 1500.f * scale;
        const float top = zNear * std::tan(30.f * static_cast<float>(M_PI) / 180.f);
        const float right = top * (size.width / size.height);
        glFrustumf(-right, right, -top, top, zNear, zFar);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(-size.width / 2.f, -size.height / 2.f, -zEye);
        return;
    }
    if (projection == kCCDirectorProjection2D) {
        glOrthof(0.f, size.width, 0.f, size.height, -1024.f * scale, 1024.f * scale);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CCGLRenderer::setDepthTest(bool on)
{
    if (on) {
        glClearDepthf(1.f);
        glEnable(GL_DEPTH_TEST);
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

void CCGLRenderer::drawColorQuad(const ccVertex2F vertices[4], const ccColor4B colors[4], const ccBlendFunc& blend)
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    const bool newBlend = blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blend.src, blend.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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
