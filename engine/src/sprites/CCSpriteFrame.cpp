/*
 * Describes one image inside a texture: its rectangle, whether it is stored rotated, its offset
 * and its original size. Offset and original size are stored in pixels only, while the rectangle
 * is kept in both pixels and points, and setting one form derives the other through the content
 * scale factor.
 */
#include "CCSpriteFrame.h"

#include "CCCommon.h"
#include "CCTexture2D.h"

namespace cocos2d {

namespace {
// With a scale factor of 2, the point rectangle (10, 20, 30, 40) becomes (20, 40, 60, 80) in
// pixels; rectToPoints goes the other way.
CCRect rectToPixels(const CCRect& r)
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    return CCRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}
CCRect rectToPoints(const CCRect& r)
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    return CCRect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}
}  // namespace

CCSpriteFrame::CCSpriteFrame() : m_bRotated(false), m_pobTexture(nullptr)
{
}

CCSpriteFrame::~CCSpriteFrame()
{
    CC_SAFE_RELEASE(m_pobTexture);
}

CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTexture(texture, rect);
    frame->autorelease();
    return frame;
}

CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                               const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    const CCRect px = rectToPixels(rect);
    // A plain rectangle counts as untrimmed: no offset, and an original size equal to its own.
    return initWithTexture(texture, px, false, CCPointZero, px.size);
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                    const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels)
{
    setTexture(texture);
    m_obRectInPixels = rectInPixels;
    m_obRect = rectToPoints(rectInPixels);
    m_bRotated = rotated;
    m_obOffsetInPixels = offsetInPixels;
    m_obOriginalSizeInPixels = originalSizeInPixels;
    return true;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture)
{
    // Retain first, so that setting the texture already held cannot free it in between.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
}

void CCSpriteFrame::setRectInPixels(const CCRect& rect)
{
    m_obRectInPixels = rect;
    m_obRect = rectToPoints(rect);
}

void CCSpriteFrame::setRect(const CCRect& rect)
{
    m_obRect = rect;
    m_obRectInPixels = rectToPixels(rect);
}

CCPoint CCSpriteFrame::getOffset() const
{
    // Converted on each call, so a later change of scale factor shows up here, whereas m_obRect
    // keeps the value worked out when it was set.
    const float s = CC_CONTENT_SCALE_FACTOR();
    return CCPoint(m_obOffsetInPixels.x / s, m_obOffsetInPixels.y / s);
}

CCSize CCSpriteFrame::getOriginalSize() const
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    return CCSize(m_obOriginalSizeInPixels.width / s, m_obOriginalSizeInPixels.height / s);
}

CCObject* CCSpriteFrame::copyWithZone(CCZone*)
{
    // The copy shares the texture and is not autoreleased: the caller owns the reference from new.
    auto* copy = new CCSpriteFrame();
    copy->initWithTexture(m_pobTexture, m_obRectInPixels, m_bRotated, m_obOffsetInPixels, m_obOriginalSizeInPixels);
    return copy;
}

}  // namespace cocos2d
