#pragma once
// A text label with an outline: the text sprite is drawn over a copy of the text
// thickened by the outline width and tinted in the outline colour. Both sprites are
// drawn by the label itself; they are not its children.
#include <string>

#include "CCLabelTTF.h"
#include "CCNode.h"
#include "CCProtocols.h"
#include "CCSprite.h"

namespace zkutil {

class CCOutlineLabelTTF : public cocos2d::CCNode, public cocos2d::CCLabelProtocol, public cocos2d::CCRGBAProtocol {
public:
    CCOutlineLabelTTF();
    ~CCOutlineLabelTTF() override;

    template <class T = CCOutlineLabelTTF>
    static T* labelWithString(const char* text, const cocos2d::CCSize& dimensions, cocos2d::CCTextAlignment alignment,
                              const char* fontName, float fontSize, int outlineWidth)
    {
        T* label = new T();
        label->initWithString(text, dimensions, alignment, fontName, fontSize, outlineWidth);
        label->autorelease();
        return label;
    }

    // Sizes in points; the outline width is scaled to pixels and truncated. Outline
    // colour black.
    virtual bool initWithString(const char* text, const cocos2d::CCSize& dimensions, cocos2d::CCTextAlignment alignment,
                                const char* fontName, float fontSize, int outlineWidth);

    // The text sprite's colour (black without one).
    void setColor(const cocos2d::ccColor3B& color) override;
    const cocos2d::ccColor3B& getColor() override;
    // Tints the outline; without an outline sprite it does nothing.
    virtual void setOutlineColor(const cocos2d::ccColor3B& color);
    void setIsOpacityModifyRGB(bool value) override {}
    bool getIsOpacityModifyRGB() override { return false; }
    unsigned char getOpacity() override;
    void setOpacity(unsigned char opacity) override;
    // Renders both sprites again; the outline colour stays.
    void setString(const char* text) override;
    const char* getString() override { return m_text.c_str(); }

    void draw() override;

    const cocos2d::ccColor3B& getOutlineColor() const { return m_outlineColor; }
    int getOutlineWidthInPixels() const { return m_outlineWidth; }
    cocos2d::CCSprite* getTextSprite() const { return m_textSprite; }
    cocos2d::CCSprite* getOutlineSprite() const { return m_outlineSprite; }

private:
    cocos2d::CCSprite* makeTextSprite(int outlineWidth);

    float m_fontSize = 0.f;  // pixels
    int m_outlineWidth = 0;  // pixels
    std::string m_text;
    std::string m_fontName;
    cocos2d::CCSize m_dimensions;  // pixels
    cocos2d::CCTextAlignment m_alignment = cocos2d::CCTextAlignmentCenter;
    cocos2d::ccColor3B m_outlineColor = {0, 0, 0};
    cocos2d::CCSprite* m_textSprite = nullptr;
    cocos2d::CCSprite* m_outlineSprite = nullptr;
};

}  // namespace zkutil
