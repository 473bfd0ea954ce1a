/*
 * Renders a string into one or two sprites, the plain text and a thicker copy for the outline, and
 * draws them on top of each other. initWithString() converts the sizes to pixels and calls
 * setString(), which rebuilds both sprites through makeTextSprite(). Either sprite can be null,
 * for empty text, a failed texture or no outline, so the other methods check before use.
 */
#include "zkutil/engine/outline_label.h"

#include "CCAffineTransform.h"
#include "CCDirector.h"
#include "CCRenderer.h"
#include "CCTexture2D.h"

using namespace cocos2d;

namespace zkutil {

namespace {
const ccColor3B kBlack = {0, 0, 0};
}

CCOutlineLabelTTF::CCOutlineLabelTTF() = default;

CCOutlineLabelTTF::~CCOutlineLabelTTF()
{
    CC_SAFE_RELEASE(m_textSprite);
    CC_SAFE_RELEASE(m_outlineSprite);
}

bool CCOutlineLabelTTF::initWithString(const char* text, const CCSize& dimensions, CCTextAlignment alignment,
                                       const char* fontName, float fontSize, int outlineWidth)
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    // These fields must be set before setString() below, which renders from them. At a scale of
    // 1.5 an outline of 1 becomes 1.5 and is cut to 1 pixel.
    m_dimensions = CCSize(dimensions.width * scale, dimensions.height * scale);
    m_fontSize = fontSize * scale;
    m_outlineWidth = static_cast<int>(outlineWidth * scale);
    m_alignment = alignment;
    m_fontName = fontName ? fontName : "";
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setString(text);
    if (outlineWidth > 0) {
        setOutlineColor(kBlack);
    }
    return true;
}

// Returns an autoreleased sprite, which the caller must retain to keep, or null. Two zero
// dimensions size the texture to the text; otherwise the text is laid out in the given box.
CCSprite* CCOutlineLabelTTF::makeTextSprite(int outlineWidth)
{
    if (m_text.empty()) {
        return nullptr;
    }
    CCTexture2D* texture = new CCTexture2D();
    bool ok = false;
    if (m_dimensions.width == 0 && m_dimensions.height == 0) {
        ok = texture->initWithString(m_text.c_str(), m_fontName.c_str(), m_alignment, m_fontSize, outlineWidth);
    } else {
        ok = texture->initWithString(m_text.c_str(), m_dimensions, m_alignment, m_fontName.c_str(), m_fontSize,
                                     outlineWidth);
    }
    CCSprite* sprite = ok ? CCSprite::spriteWithTexture(texture) : nullptr;
    // Drops the reference from new; a sprite made above holds its own.
    texture->release();
    return sprite;
}

void CCOutlineLabelTTF::setString(const char* text)
{
    m_text = text ? text : "";

    CC_SAFE_RELEASE_NULL(m_textSprite);
    m_textSprite = makeTextSprite(0);
    if (m_textSprite) {
        m_textSprite->retain();
        setContentSize(m_textSprite->getContentSize());
    } else {
        setContentSize(CCSizeZero);
    }

    CC_SAFE_RELEASE_NULL(m_outlineSprite);
    if (m_outlineWidth >= 1) {
        m_outlineSprite = makeTextSprite(m_outlineWidth);
        if (m_outlineSprite) {
            m_outlineSprite->retain();
            // The outline sprite's size replaces the text's as the label's size.
            setContentSize(m_outlineSprite->getContentSize());
            // The new sprite doesn't know the earlier tint, so the remembered colour is applied
            // again.
            m_outlineSprite->setColor(m_outlineColor);
        }
    }
}

void CCOutlineLabelTTF::setColor(const ccColor3B& color)
{
    if (m_textSprite) {
        m_textSprite->setColor(color);
    }
}

const ccColor3B& CCOutlineLabelTTF::getColor()
{
    // A reference is returned, so the fallback has to be a constant that outlives the call.
    return m_textSprite ? m_textSprite->getColor() : kBlack;
}

void CCOutlineLabelTTF::setOutlineColor(const ccColor3B& color)
{
    if (!m_outlineSprite) {
        return;
    }
    m_outlineColor = color;
    m_outlineSprite->setColor(color);
}

unsigned char CCOutlineLabelTTF::getOpacity()
{
    return m_textSprite ? m_textSprite->getOpacity() : 0;
}

void CCOutlineLabelTTF::setOpacity(unsigned char opacity)
{
    if (m_textSprite) {
        m_textSprite->setOpacity(opacity);
    }
    if (m_outlineSprite) {
        m_outlineSprite->setOpacity(opacity);
    }
}

void CCOutlineLabelTTF::draw()
{
    CCRenderer* renderer = CCRenderer::current();
    if (!renderer) {
        return;
    }
    renderer->pushMatrix();
    if (m_outlineWidth > 0 && m_outlineSprite) {
        // Drawn first and before the shift, so the text lands on top of it.
        m_outlineSprite->draw();
    }
    const float c = static_cast<float>(m_outlineWidth);
    // Moves the text right and up by the outline width, so a width of 2 shifts it by (2, 2).
    // popMatrix() undoes this for whatever is drawn next.
    renderer->multiplyMatrix(CCAffineTransformTranslate(CCAffineTransformMakeIdentity(), c, c), 0.f);
    if (m_textSprite) {
        m_textSprite->draw();
    }
    renderer->popMatrix();
}

}  // namespace zkutil
