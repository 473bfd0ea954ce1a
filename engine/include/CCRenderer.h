#pragma once
// The drawing seam of the engine.
//
// The director and the scene graph compute everything in plain math (window sizes,
// node transforms, viewport rectangles) and hand the GL side effects to the current
// renderer. Without a renderer (tests, headless runs) nothing is drawn; everything
// else behaves the same.
//
// Calls made, per frame (CCDirector::drawScene):
//   clear(); [scene switch]; pushMatrix(); applyOrientation(o); enableDefaultStates();
//   running scene visit(); disableDefaultStates(); popMatrix(); present();
// per node (CCNode::visit):
//   pushMatrix(); multiplyMatrix(node-to-parent transform in pixels, vertexZ);
//   children with z < 0, draw(), the other children; popMatrix();
// and on set-up: setGLDefaultValues(), setProjection(), setDepthTest(), setViewport(),
// setScissor(), purgeTextureCache() (content scale change), purgeCachedData().
#include "CCAffineTransform.h"
#include "CCGeometry.h"
#include "ccTypes.h"

namespace cocos2d {

typedef enum {
    kCCDirectorProjection2D,
    kCCDirectorProjection3D,
    kCCDirectorProjectionCustom,
    kCCDirectorProjectionDefault = kCCDirectorProjection3D,
    CCDirectorProjection2D = kCCDirectorProjection2D,
    CCDirectorProjection3D = kCCDirectorProjection3D,
    CCDirectorProjectionCustom = kCCDirectorProjectionCustom,
} ccDirectorProjection;

typedef enum {
    CCDeviceOrientationPortrait = 0,
    CCDeviceOrientationPortraitUpsideDown = 1,
    CCDeviceOrientationLandscapeLeft = 2,
    CCDeviceOrientationLandscapeRight = 3,
    kCCDeviceOrientationPortrait = CCDeviceOrientationPortrait,
    kCCDeviceOrientationPortraitUpsideDown = CCDeviceOrientationPortraitUpsideDown,
    kCCDeviceOrientationLandscapeLeft = CCDeviceOrientationLandscapeLeft,
    kCCDeviceOrientationLandscapeRight = CCDeviceOrientationLandscapeRight,
} ccDeviceOrientation;

class CCRenderer {
public:
    virtual ~CCRenderer() = default;

    // The renderer in use, or null. Not owned.
    static CCRenderer* current();
    static void setCurrent(CCRenderer* renderer);

    // Frame
    virtual void clear() {}
    virtual void pushMatrix() {}
    virtual void popMatrix() {}
    virtual void applyOrientation(ccDeviceOrientation orientation) {}
    virtual void enableDefaultStates() {}
    virtual void disableDefaultStates() {}
    virtual void present() {}

    // Nodes: multiplies the node's transform (pixels) onto the current matrix.
    virtual void multiplyMatrix(const CCAffineTransform& transformInPixels, float vertexZ) {}
    // An untextured quad in node space (pixels): bottom left, bottom right, top left, top right.
    virtual void drawColorQuad(const ccVertex2F vertices[4], const ccColor4B colors[4], const ccBlendFunc& blend) {}

    // Set-up
    virtual void setGLDefaultValues() {}
    virtual void setProjection(ccDirectorProjection projection, const CCSize& winSizeInPixels) {}
    virtual void setDepthTest(bool on) {}
    // Rectangles in GL pixels, already scaled by the GL view.
    virtual void setViewport(int x, int y, int width, int height) {}
    virtual void setScissor(int x, int y, int width, int height) {}

    // Caches tied to the content scale or to memory pressure.
    virtual void purgeTextureCache() {}
    virtual void purgeCachedData() {}
};

}  // namespace cocos2d
