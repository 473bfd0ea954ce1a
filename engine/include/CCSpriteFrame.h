#pragma once
#include "CCGeometry.h"
#include "CCObject.h"

namespace cocos2d {

class CCTexture2D;

// A region of a texture: its rectangle (pixels), whether it lies rotated in the texture
// (turned 90 degrees clockwise, so it covers rect.height x rect.width texels), the offset of
// its centre from the centre of the untrimmed image (pixels, y up) and the untrimmed size.
class CCSpriteFrame : public CCObject {
public:
    CCSpriteFrame();
    ~CCSpriteFrame() override;

    // Rectangle in points; untrimmed, not rotated.
    static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, const CCRect& rect);
    // Rectangle, offset and size in pixels.
    static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                           const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels);
    bool initWithTexture(CCTexture2D* texture, const CCRect& rect);
    bool initWithTexture(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated, const CCPoint& offsetInPixels,
                         const CCSize& originalSizeInPixels);

    CCTexture2D* getTexture() { return m_pobTexture; }
    void setTexture(CCTexture2D* texture);
    const CCRect& getRectInPixels() const { return m_obRectInPixels; }
    void setRectInPixels(const CCRect& rect);
    // In points.
    const CCRect& getRect() const { return m_obRect; }
    void setRect(const CCRect& rect);
    bool isRotated() const { return m_bRotated; }
    void setRotated(bool rotated) { m_bRotated = rotated; }
    const CCPoint& getOffsetInPixels() const { return m_obOffsetInPixels; }
    void setOffsetInPixels(const CCPoint& offset) { m_obOffsetInPixels = offset; }
    CCPoint getOffset() const;
    const CCSize& getOriginalSizeInPixels() const { return m_obOriginalSizeInPixels; }
    void setOriginalSizeInPixels(const CCSize& size) { m_obOriginalSizeInPixels = size; }
    CCSize getOriginalSize() const;

    CCObject* copyWithZone(CCZone* zone) override;

private:
    CCRect m_obRect;
    CCRect m_obRectInPixels;
    bool m_bRotated;
    CCPoint m_obOffsetInPixels;
    CCSize m_obOriginalSizeInPixels;
    CCTexture2D* m_pobTexture;
};

}  // namespace cocos2d
