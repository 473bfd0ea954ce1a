#include "CCWindowMapping.h"

#include <cmath>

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

bool CCWindowMapping::toWindow(float x, float y, float z, CCPoint* out, bool* affine) const
{
    float e[4], c[4];
    for (int r = 0; r < 4; ++r) e[r] = m_mv[r] * x + m_mv[4 + r] * y + m_mv[8 + r] * z + m_mv[12 + r];
    for (int r = 0; r < 4; ++r) c[r] = m_pr[r] * e[0] + m_pr[4 + r] * e[1] + m_pr[8 + r] * e[2] + m_pr[12 + r] * e[3];
    if (affine) *affine = c[3] == 1;
    if (!(c[3] > 0)) return false;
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
    if (!whole(w[0].x) || !whole(w[0].y) || !whole(texels[0].x) || !whole(texels[0].y)) return false;
    const CCPoint across(w[1].x - w[0].x, w[1].y - w[0].y), up(w[2].x - w[0].x, w[2].y - w[0].y);
    const CCPoint tAcross(texels[1].x - texels[0].x, texels[1].y - texels[0].y);
    const CCPoint tUp(texels[2].x - texels[0].x, texels[2].y - texels[0].y);
    if (!near(across.y, 0) || !near(up.x, 0)) return false;
    const bool straight = near(std::fabs(tAcross.x), std::fabs(across.x)) && near(tAcross.y, 0) && near(tUp.x, 0) &&
                          near(std::fabs(tUp.y), std::fabs(up.y));
    const bool turned = near(std::fabs(tAcross.y), std::fabs(across.x)) && near(tAcross.x, 0) && near(tUp.y, 0) &&
                        near(std::fabs(tUp.x), std::fabs(up.y));
    return straight || turned;
}

}  // namespace cocos2d
