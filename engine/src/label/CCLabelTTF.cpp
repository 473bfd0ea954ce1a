/*
 * Shows a string as a sprite: the label renders its text into a new texture each time the string
 * is set, and the sprite draws that texture. CCTexture2D::initWithString() does the conversion by
 * way of a temporary CCImage. The label stores its box and font size in pixels, multiplied by the
 * content scale, and its getters divide them back.
 */
#include "CCLabelTTF.h"

#include "CCCommon.h"
#include "CCImage.h"
#include "CCTexture2D.h"
#include "label/text_renderer.h"

namespace cocos2d {

bool CCTexture2D::initWithString(const char* text, const CCSize& dimensions, CCTextAlignment alignment,
                                 const char* fontName, float fontSize, int outlineWidth)
{
    if (!text) return false;
    // Right is the starting value, so an alignment that is neither centre nor left ends up right.
    CCImage::ETextAlign align = CCImage::kAlignRight;
    if (alignment == CCTextAlignmentCenter) {
        align = CCImage::kAlignCenter;
    } else if (alignment == CCTextAlignmentLeft) {
        align = CCImage::kAlignLeft;
    }
    CCImage* image = new CCImage();
    // The casts cut off fractions, so a size of 12.8 renders as 12. The texture is built only if
    // the text could be rendered.
    bool ok = image->initWithString(text, static_cast<int>(dimensions.width), static_cast<int>(dimensions.height),
                                    align, fontName, static_cast<int>(fontSize), outlineWidth) &&
              initWithImage(image);
    image->release();
    return ok;
}

bool CCTexture2D::initWithString(const char* text, const char* fontName, CCTextAlignment alignment, float fontSize,
                                 int outlineWidth)
{
    // A zero box means no wrapping, and a bitmap sized by the text itself.
    return initWithString(text, CCSizeZero, alignment, fontName, fontSize, outlineWidth);
}

void ccPurgeTextFonts()
{
    text::purgeFonts();
}

CCLabelTTF::CCLabelTTF() : m_eAlignment(CCTextAlignmentCenter), m_fFontSize(0.f)
{
}

CCLabelTTF::~CCLabelTTF() = default;

CCLabelTTF* CCLabelTTF::labelWithString(const char* label, const char* fontName, float fontSize)
{
    CCLabelTTF* ret = new CCLabelTTF();
    if (ret->initWithString(label, fontName, fontSize)) {
        ret->autorelease();
        return ret;
    }
    // Not yet autoreleased, so the failed label is deleted directly.
    delete ret;
    return nullptr;
}

CCLabelTTF* CCLabelTTF::labelWithString(const char* label, const CCSize& dimensions, CCTextAlignment alignment,
                                        const char* fontName, float fontSize)
{
    CCLabelTTF* ret = new CCLabelTTF();
    if (ret->initWithString(label, dimensions, alignment, fontName, fontSize)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCLabelTTF::initWithString(const char* label, const char* fontName, float fontSize)
{
    return initWithString(label, CCSizeZero, CCTextAlignmentCenter, fontName, fontSize);
}

// With a content scale of 2, a box of 100x50 at size 12 is kept as 200x100 at size 24. The result
// tells whether the sprite could be set up; a text that cannot be rendered still gives true, with
// a label that shows nothing.
bool CCLabelTTF::initWithString(const char* label, const CCSize& dimensions, CCTextAlignment alignment,
                                const char* fontName, float fontSize)
{
    if (!CCSprite::init()) return false;
    const float scale = CC_CONTENT_SCALE_FACTOR();
    m_tDimensions = CCSize(dimensions.width * scale, dimensions.height * scale);
    m_eAlignment = alignment;
    m_sFontName = fontName ? fontName : "";
    m_fFontSize = fontSize * scale;
    // Has to come last, because it renders with the box, alignment and font set above.
    setString(label);
    return true;
}

float CCLabelTTF::getFontSize() const
{
    return m_fFontSize / CC_CONTENT_SCALE_FACTOR();
}

CCSize CCLabelTTF::getDimensions() const
{
    const float scale = CC_CONTENT_SCALE_FACTOR();
    return CCSize(m_tDimensions.width / scale, m_tDimensions.height / scale);
}

void CCLabelTTF::setString(const char* label)
{
    // Null counts as an empty string.
    m_sString = label ? label : "";
    renderString(m_sString);
}

// Renders the string it is given, which need not be m_sString, into a fresh texture and makes that
// the sprite's.
void CCLabelTTF::renderString(const std::string& shown)
{
    CCTexture2D* texture = new CCTexture2D();
    bool ok = false;
    if (!shown.empty()) {
        // A box with just one side set, such as 200x0, takes the other branch: the text wraps at
        // 200 and the height follows the lines.
        if (m_tDimensions.width == 0 && m_tDimensions.height == 0) {
            ok = texture->initWithString(shown.c_str(), m_sFontName.c_str(), m_eAlignment, m_fFontSize);
        } else {
            ok = texture->initWithString(shown.c_str(), m_tDimensions, m_eAlignment, m_sFontName.c_str(), m_fFontSize);
        }
    }
    if (ok) {
        setTexture(texture);
        const CCSize size = texture->getContentSize();
        setTextureRect(CCRect(0, 0, size.width, size.height));
    } else {
        // Takes the previous text off the sprite when the new one is empty or fails to render.
        setTexture(nullptr);
        setTextureRect(CCRectZero);
    }
    // The sprite holds its own reference to a texture it was given; without one, this frees the
    // texture.
    texture->release();
}

void CCLabelTTF::draw()
{
    // An empty or failed text leaves no texture, so there is nothing to draw.
    if (!m_pobTexture) return;
    CCSprite::draw();
}

}  // namespace cocos2d
