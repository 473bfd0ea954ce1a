#pragma once
// Where the GL matrices and viewport in force put the points of the node being drawn, in
// window pixels, and whether a textured quad puts one texel on one pixel, centre on centre:
// there nearest sampling reads exactly what linear sampling reads, for less work.
#include "CCGeometry.h"
#include "ccTypes.h"

namespace cocos2d {

class CCWindowMapping {
public:
    // Reads the current modelview and projection matrices and the viewport.
    CCWindowMapping();
    // False behind the eye; affine (when given) tells whether the point's w is 1.
    bool toWindow(float x, float y, float z, CCPoint* out, bool* affine = nullptr) const;
    // The viewport's rectangle in window pixels.
    int viewX() const { return m_view[0]; }
    int viewY() const { return m_view[1]; }
    int viewWidth() const { return m_view[2]; }
    int viewHeight() const { return m_view[3]; }
    // Both read the same matrices and viewport, bit for bit.
    bool sameAs(const CCWindowMapping& other) const;
    // corners: bottom left, bottom right, top left (node space, at height z); texels: the
    // texture positions of those corners in texels. One texel a pixel along the window's
    // axes (turned by quarter turns or mirrored at most), a texel's corner on a pixel's corner.
    bool texelsOnPixelCentres(const CCPoint corners[3], float z, const CCPoint texels[3]) const;

    // The same for a quad (its bottom left, bottom right and top left corners) of a texture
    // of the given size in texels.
    bool texelsOnPixelCentres(const ccV3F_C4B_T2F_Quad& quad, float textureWidth, float textureHeight) const;

private:
    float m_mv[16];
    float m_pr[16];
    int m_view[4];
};

// Nearest sampling of the bound 2-D texture for the draws made while it is on: begin()
// switches a texture that filters otherwise to nearest (when allowed), the destructor gives its
// filters back. Switching has its price in the rasteriser: worth it for a batch of many quads,
// not for a single sprite.
class CCNearestSampling {
public:
    // Reads the bound texture's filters.
    CCNearestSampling();
    ~CCNearestSampling();
    CCNearestSampling(const CCNearestSampling&) = delete;
    CCNearestSampling& operator=(const CCNearestSampling&) = delete;
    // Nearest sampling is allowed and would change the texture's filters.
    bool worthIt() const { return m_worthIt; }
    void begin();
    bool isOn() const { return m_on; }

    // Allowed by default; off, every texture samples with its own filters (comparisons).
    static void setAllowed(bool on);
    static bool isAllowed();

private:
    int m_min = 0;
    int m_mag = 0;
    bool m_worthIt = false;
    bool m_on = false;
};

}  // namespace cocos2d
