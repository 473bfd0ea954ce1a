// The engine's default GL state and draw-call statistics.
#include <EGL/egl.h>

#include <atomic>

#include "CCGL.h"

namespace cocos2d {

namespace {
std::atomic<unsigned int> g_drawCalls{0};
// Unlike the count above, this is never set back to zero, so a serial noted by
// CCGLRenderer::noteFill() does not come up again after a reset.
std::atomic<unsigned long> g_drawSerial{0};
}  // namespace

unsigned int ccDrawCallCount()
{
    return g_drawCalls.load(std::memory_order_relaxed);
}
void ccResetDrawCallCount()
{
    g_drawCalls.store(0, std::memory_order_relaxed);
}
void ccCountDrawCall()
{
    // Relaxed order is enough here because the counters guard no other data.
    g_drawCalls.fetch_add(1, std::memory_order_relaxed);
    g_drawSerial.fetch_add(1, std::memory_order_relaxed);
}
unsigned long ccDrawCallSerial()
{
    return g_drawSerial.load(std::memory_order_relaxed);
}

void ccGLEnableDefaultClientStates()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void ccGLDisableDefaultClientStates()
{
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void ccGLSetDefaultState()
{
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    // Suits colours already multiplied by their alpha: the result is source + target * (1 - source
    // alpha). CCGLRenderer::drawColorQuad() puts this same pair back after using another.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Texture calls act on the active unit, so unit 0 is selected before the texture settings
    // below.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // With no buffer bound, GL takes vertex and index pointers as addresses in client memory,
    // which drawColorQuad() relies on for its arrays.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ccGLEnableDefaultClientStates();
}

// One unit is one pixel, with the origin at the lower left. The current projection and modelview
// matrices are overwritten, and the modelview matrix is left selected.
void ccGLLoadOrtho2D(float widthPx, float heightPx)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0.f, widthPx, 0.f, heightPx, -1024.f, 1024.f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool ccGLHasCurrentContext()
{
    // Looks at the calling thread only; a context current on another thread does not count.
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

void ccGLBindTexture2D(GLuint name)
{
    glBindTexture(GL_TEXTURE_2D, name);
}

void ccGLDeleteTexture(GLuint name)
{
    // GL would ignore the name 0 anyway, but skipping it here means that such a call needs no
    // current context.
    if (name) glDeleteTextures(1, &name);
}

}  // namespace cocos2d
