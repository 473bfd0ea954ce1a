/*
 * Tests whether a textured quad would land texel for pixel on the screen and, around a draw, can
 * switch the bound texture to nearest sampling. CCWindowMapping copies the matrices and viewport
 * when built, so later GL changes do not reach it. Its corner test carries points through toWindow
 * and compares edge lengths there with those in texels. CCNearestSampling reads the filters on
 * construction, changes them in begin and puts them back on destruction, so its texture must stay
 * bound until then.
 */
#include "CCWindowMapping.h"

#include <cmath>
#include <cstring>

#include "CCGL.h"

namespace cocos2d {

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) < 1e-3f;
}

bool whole(float v)
{
    return near(v, std::round(v));
}

}  // namespace

CCWindowMapping::CCWindowMapping()
{
    glGetFloatv(GL_MODELVIEW_MATRIX, m_mv);
    glGetFloatv(GL_PROJECTION_MATRIX, m_pr);
    glGetIntegerv(GL_VIEWPORT, m_view);
}

bool CCWindowMapping::sameAs(const CCWindowMapping& other) const
{
    return std::memcmp(m_mv, other.m_mv, sizeof m_mv) == 0 && std::memcmp(m_pr, other.m_pr, sizeof m_pr) == 0 &&
           std::memcmp(m_view, other.m_view, sizeof m_view) == 0;
}

bool CCWindowMapping::toWindow(float x, float y, float z, CCPoint* out, bool* affine) const
{
    float e[4], c[4];
    // GL stores matrices by column, so row r is read at r, 4 + r, 8 + r and 12 + r.
    for (int r = 0; r < 4; ++r) e[r] = m_mv[r] * x + m_mv[4 + r] * y + m_mv[8 + r] * z + m_mv[12 + r];
    for (int r = 0; r < 4; ++r) c[r] = m_pr[r] * e[0] + m_pr[4 + r] * e[1] + m_pr[8 + r] * e[2] + m_pr[12 + r] * e[3];
    if (affine) *affine = c[3] == 1;
    // Written as a negation so that a NaN is refused too, before the divide; out is then left
    // untouched.
    if (!(c[3] > 0)) return false;
    // Maps -1..1 onto the viewport: with x at 0 and width 960, 0.5 lands at 480 for c[0] of 0.
    out->x = static_cast<float>(m_view[0]) + (c[0] / c[3] + 1) * 0.5f * static_cast<float>(m_view[2]);
    out->y = static_cast<float>(m_view[1]) + (c[1] / c[3] + 1) * 0.5f * static_cast<float>(m_view[3]);
    return true;
}

bool CCWindowMapping::texelsOnPixelCentres(const CCPoint corners[3], float z, const CCPoint texels[3]) const
{
    CCPoint w[3];
    for (int i = 0; i < 3; ++i) {
        bool affine = false;
        if (!toWindow(corners[i].x, corners[i].y, z, &w[i], &affine) || !affine) return false;
    }
    // Whole numbers are pixel and texel edges, so with equal edge lengths the centres, half a unit
    // in, coincide as well.
    if (!whole(w[0].x) || !whole(w[0].y) || !whole(texels[0].x) || !whole(texels[0].y)) return false;
    const CCPoint across(w[1].x - w[0].x, w[1].y - w[0].y), up(w[2].x - w[0].x, w[2].y - w[0].y);
    const CCPoint tAcross(texels[1].x - texels[0].x, texels[1].y - texels[0].y);
    const CCPoint tUp(texels[2].x - texels[0].x, texels[2].y - texels[0].y);
    if (!near(across.y, 0) || !near(up.x, 0)) return false;
    const bool straight = near(std::fabs(tAcross.x), std::fabs(across.x)) && near(tAcross.y, 0) && near(tUp.x, 0) &&
                          near(std::fabs(tUp.y), std::fabs(up.y));
    // A frame lying on its side in the texture: moving along the screen's x moves along the
    // texture's y. Lengths are compared without sign, so mirrored quads pass.
    const bool turned = near(std::fabs(tAcross.y), std::fabs(across.x)) && near(tAcross.x, 0) && near(tUp.y, 0) &&
                        near(std::fabs(tUp.x), std::fabs(up.y));
    return straight || turned;
}

bool CCWindowMapping::texelsOnPixelCentres(const ccV3F_C4B_T2F_Quad& quad, float textureWidth,
                                           float textureHeight) const
{
    const ccV3F_C4B_T2F* corners[3] = {&quad.bl, &quad.br, &quad.tl};
    const float z = quad.bl.vertices.z;
    CCPoint at[3], texels[3];
    for (int i = 0; i < 3; ++i) {
        // The test takes a single z for the three corners, so a tilted quad is refused.
        if (corners[i]->vertices.z != z) return false;
        at[i] = CCPoint(corners[i]->vertices.x, corners[i]->vertices.y);
        texels[i] = CCPoint(corners[i]->texCoords.u * textureWidth, corners[i]->texCoords.v * textureHeight);
    }
    return texelsOnPixelCentres(at, z, texels);
}

namespace {
bool nearestAllowed = true;
}  // namespace

void CCNearestSampling::setAllowed(bool on)
{
    nearestAllowed = on;
}

bool CCNearestSampling::isAllowed()
{
    return nearestAllowed;
}

CCNearestSampling::CCNearestSampling()
{
    if (!nearestAllowed) return;
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (texture == 0) return;
    GLint minFilter = GL_NEAREST, magFilter = GL_NEAREST;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    m_min = minFilter;
    m_mag = magFilter;
    // With both filters at nearest already, begin and the destructor make no GL calls.
    m_worthIt = minFilter != GL_NEAREST || magFilter != GL_NEAREST;
}

void CCNearestSampling::begin()
{
    if (!m_worthIt || m_on) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_on = true;
}

CCNearestSampling::~CCNearestSampling()
{
    if (!m_on) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_mag);
}

}  // namespace cocos2d
