/*
 * Draws a straight progress bar by cutting a strip out of a sprite's quad. The timer holds a
 * reference to the sprite and keeps a percentage and a type; at draw time barQuad() turns these
 * into four vertices, and draw() submits them with the sprite's own texture and blend function.
 * Nothing is cached between frames, so a change of percentage, type or sprite shows at the next
 * draw. Types outside the bar range produce no vertices and so draw nothing.
 */
#include "CCProgressTimer.h"

#include <algorithm>

#include "CCCommon.h"
#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

namespace cocos2d {

CCProgressTimer::CCProgressTimer() : m_eType(kCCProgressTimerTypeRadialCCW), m_fPercentage(0.f), m_pSprite(nullptr)
{
}

CCProgressTimer::~CCProgressTimer()
{
    CC_SAFE_RELEASE(m_pSprite);
}

CCProgressTimer* CCProgressTimer::progressWithFile(const char* fileName)
{
    auto* p = new CCProgressTimer();
    if (p->initWithFile(fileName)) return static_cast<CCProgressTimer*>(p->autorelease());
    // The reference from new is the sole one here, so release() destroys the half-built timer.
    p->release();
    return nullptr;
}

CCProgressTimer* CCProgressTimer::progressWithTexture(CCTexture2D* texture)
{
    auto* p = new CCProgressTimer();
    if (p->initWithTexture(texture)) return static_cast<CCProgressTimer*>(p->autorelease());
    p->release();
    return nullptr;
}

bool CCProgressTimer::initWithFile(const char* fileName)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    return initWithTexture(texture);
}

bool CCProgressTimer::initWithTexture(CCTexture2D* texture)
{
    CCSprite* sprite = texture ? CCSprite::spriteWithTexture(texture) : nullptr;
    // Fails before any member changes; a null file name ends up here too, as a null texture.
    if (!sprite) return false;
    setSprite(sprite);
    m_fPercentage = 0.f;
    m_eType = kCCProgressTimerTypeRadialCCW;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    return true;
}

void CCProgressTimer::setSprite(CCSprite* sprite)
{
    // Retaining first keeps the sprite alive when the same one is set again.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pSprite);
    m_pSprite = sprite;
    if (m_pSprite) setContentSize(m_pSprite->getContentSize());
}

void CCProgressTimer::setPercentage(float percentage)
{
    m_fPercentage = std::clamp(percentage, 0.f, 100.f);
}

void CCProgressTimer::setType(CCProgressTimerType type)
{
    m_eType = type;
}

bool CCProgressTimer::barQuad(ccV2F_C4B_T2F v[4]) const
{
    if (!m_pSprite || m_fPercentage <= 0.f || m_eType < kCCProgressTimerTypeHorizontalBarLR ||
        m_eType > kCCProgressTimerTypeVerticalBarTB) {
        return false;
    }
    const ccV3F_C4B_T2F_Quad& q = m_pSprite->getQuad();
    const float f = m_fPercentage / 100.f;
    // Fractions of the sprite's quad kept along x (a0..a1) and y (b0..b1).
    float a0 = 0.f, a1 = 1.f, b0 = 0.f, b1 = 1.f;
    // At 25 percent, f is 0.25: left to right keeps x from 0 to 0.25, right to left keeps 0.75 to
    // 1, and the default case keeps y from 0.75 to 1, the top quarter.
    switch (m_eType) {
    case kCCProgressTimerTypeHorizontalBarLR: a1 = f; break;
    case kCCProgressTimerTypeHorizontalBarRL: a0 = 1.f - f; break;
    case kCCProgressTimerTypeVerticalBarBT: b1 = f; break;
    default: b0 = 1.f - f; break;
    }
    // Bilinear interpolation over the sprite's corners keeps rotated frames right.
    auto at = [&q](float a, float b) {
        // Positions and texture coordinates use the same fractions, so the image is cropped and
        // not squeezed: u running from 0.2 to 0.6 is cut at 0.3 when a is 0.25.
        auto lerp = [](float x, float y, float t) { return x + (y - x) * t; };
        ccV2F_C4B_T2F out;
        const float bx = lerp(q.bl.vertices.x, q.br.vertices.x, a), tx = lerp(q.tl.vertices.x, q.tr.vertices.x, a);
        const float by = lerp(q.bl.vertices.y, q.br.vertices.y, a), ty = lerp(q.tl.vertices.y, q.tr.vertices.y, a);
        out.vertices = {lerp(bx, tx, b), lerp(by, ty, b)};
        const float bu = lerp(q.bl.texCoords.u, q.br.texCoords.u, a), tu = lerp(q.tl.texCoords.u, q.tr.texCoords.u, a);
        const float bv = lerp(q.bl.texCoords.v, q.br.texCoords.v, a), tv = lerp(q.tl.texCoords.v, q.tr.texCoords.v, a);
        out.texCoords = {lerp(bu, tu, b), lerp(bv, tv, b)};
        out.colors = q.bl.colors;
        return out;
    };
    // Bottom left, bottom right, top left, top right: the order the triangle strip in draw()
    // needs.
    v[0] = at(a0, b0);
    v[1] = at(a1, b0);
    v[2] = at(a0, b1);
    v[3] = at(a1, b1);
    return true;
}

void CCProgressTimer::draw()
{
    if (!CCRenderer::current()) return;
    ccV2F_C4B_T2F v[4];
    if (!barQuad(v)) return;
    const ccBlendFunc blend = m_pSprite->getBlendFunc();
    // The renderer's usual blend function is taken to be GL_ONE, GL_ONE_MINUS_SRC_ALPHA; another
    // one is set for this draw and put back after it.
    const bool newBlend = blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blend.src, blend.dst);
    CCTexture2D* texture = m_pSprite->getTexture();
    ccGLBindTexture2D(texture ? texture->getName() : 0);
    const GLsizei stride = sizeof(ccV2F_C4B_T2F);
    // The arrays point into the local v, which glDrawArrays reads before this method returns.
    const char* base = reinterpret_cast<const char*>(v);
    glVertexPointer(2, GL_FLOAT, stride, base + offsetof(ccV2F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ccV2F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV2F_C4B_T2F, texCoords));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace cocos2d
