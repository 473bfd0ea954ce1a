#pragma once
#include <string>

#include "CCSprite.h"
#include "ccTypes.h"

namespace cocos2d {

class CCTexture2D;

// A node that shows a text.
class CCLabelProtocol {
public:
    virtual ~CCLabelProtocol() = default;
    virtual void setString(const char* label) = 0;
    virtual const char* getString() = 0;
};

// Drops the fonts the text renderer has loaded (tests; they load again on demand).
void ccPurgeTextFonts();

// A sprite showing a text rendered with a TrueType font. The font name is a bundle TTF
// path, a system font name, or "" for the system font. Dimensions (w, 0) wrap the text at
// w points, the height following the text; zero dimensions leave it unconstrained.
// Colour and opacity tint the white text. An empty text shows nothing (content size zero).
class CCLabelTTF : public CCSprite, public CCLabelProtocol {
public:
    CCLabelTTF();
    ~CCLabelTTF() override;

    static CCLabelTTF* labelWithString(const char* label, const char* fontName, float fontSize);
    static CCLabelTTF* labelWithString(const char* label, const CCSize& dimensions, CCTextAlignment alignment,
                                       const char* fontName, float fontSize);
    bool initWithString(const char* label, const char* fontName, float fontSize);
    bool initWithString(const char* label, const CCSize& dimensions, CCTextAlignment alignment, const char* fontName,
                        float fontSize);

    // CCLabelProtocol: renders the text again; the content size follows it.
    void setString(const char* label) override;
    const char* getString() override { return m_sString.c_str(); }

    const char* getFontName() const { return m_sFontName.c_str(); }
    // In points.
    float getFontSize() const;
    CCSize getDimensions() const;
    CCTextAlignment getAlignment() const { return m_eAlignment; }

    void draw() override;

protected:
    // Renders `shown` (which may differ from the stored string, e.g. a placeholder).
    void renderString(const std::string& shown);

    CCSize m_tDimensions;  // pixels
    CCTextAlignment m_eAlignment;
    std::string m_sFontName;
    float m_fFontSize;  // pixels
    std::string m_sString;
};

}  // namespace cocos2d
