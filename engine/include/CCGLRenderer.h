#pragma once
#include "CCRenderer.h"
#include "ccTypes.h"

namespace cocos2d {

// The OpenGL ES 1.1 renderer behind the director's drawing seam. Needs a current GL
// context (CCHeadlessGL or a windowed host). Install with CCGLRenderer::install().
class CCGLRenderer : public CCRenderer {
public:
    static CCGLRenderer* sharedRenderer();
    // Makes the shared renderer the current one.
    static void install();
    // Clears the current renderer when it is this one.
    static void uninstall();

    void clear() override;
    void pushMatrix() override;
    void popMatrix() override;
    void applyOrientation(ccDeviceOrientation orientation) override;
    void enableDefaultStates() override;
    void disableDefaultStates() override;
    void present() override;
    void multiplyMatrix(const CCAffineTransform& transformInPixels, float vertexZ) override;
    void setGLDefaultValues() override;
    void setProjection(ccDirectorProjection projection, const CCSize& winSizeInPixels) override;
    void setDepthTest(bool on) override;
    void setViewport(int x, int y, int width, int height) override;
    void setScissor(int x, int y, int width, int height) override;
    void purgeTextureCache() override;
    void purgeCachedData() override;

    // Four vertices (pixels, node space: bottom left, bottom right, top left, top right) as an
    // untextured triangle strip with per-vertex colours (colour layers).
    void drawColorQuad(const ccVertex2F vertices[4], const ccColor4B colors[4], const ccBlendFunc& blend) override;

    // Frames presented and draw calls of the last presented frame.
    unsigned int framesPresented() const { return m_frames; }
    unsigned int drawCallsLastFrame() const { return m_lastDrawCalls; }
    // The window size of the last projection, in pixels.
    const CCSize& winSizeInPixels() const { return m_winSizeInPixels; }
    // True when the bound framebuffer holds one colour everywhere: nothing was drawn into it
    // since the frame's clear or a colour layer over the whole viewport that cleared it. The
    // colour (0 to 1) into rgba.
    bool uniformFill(float rgba[4]) const;

private:
    // Notes a clear of the bound framebuffer to the colour.
    void noteFill(const float rgba[4]);
    bool m_fillKnown = false;
    float m_fill[4] = {0, 0, 0, 0};
    unsigned long m_fillSerial = 0;
    int m_fillFramebuffer = 0;

    unsigned int m_frames = 0;
    unsigned int m_lastDrawCalls = 0;
    CCSize m_winSizeInPixels;
};

}  // namespace cocos2d
