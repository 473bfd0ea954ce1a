#pragma once
#include <string>

#include "CCIMEDelegate.h"
#include "CCLabelTTF.h"

namespace cocos2d {

class CCTextFieldTTF;

// Hears the edits of a text field; answering true from the on... hooks refuses the step.
class CCTextFieldDelegate {
public:
    virtual ~CCTextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(CCTextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(CCTextFieldTTF* sender) { return false; }
    virtual bool onTextFieldInsertText(CCTextFieldTTF* sender, const char* text, int len) { return false; }
    virtual bool onTextFieldDeleteBackward(CCTextFieldTTF* sender, const char* delText, int len) { return false; }
    virtual bool onDraw(CCTextFieldTTF* sender) { return false; }
};

// An editable label. While empty it shows its placeholder (in the placeholder colour). While
// the field has the keyboard a caret blinks in the text colour after the text (before the
// placeholder), half a second on and half a second off on the frame clock; an edit shows it
// again at once.
// Typing is limited to getMaxLength() characters (UTF-8 characters, default 30): input
// beyond the limit is cut. A typed line break is not inserted: it closes the keyboard
// (detaches from the input method).
class CCTextFieldTTF : public CCLabelTTF, public CCIMEDelegate {
public:
    static const int kDefaultMaxLength = 30;

    CCTextFieldTTF();
    ~CCTextFieldTTF() override;

    static CCTextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const CCSize& dimensions,
                                                    CCTextAlignment alignment, const char* fontName, float fontSize);
    static CCTextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);
    bool initWithPlaceHolder(const char* placeholder, const CCSize& dimensions, CCTextAlignment alignment,
                             const char* fontName, float fontSize);
    bool initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);

    // Opens the keyboard on this field / closes it.
    bool attachWithIME() override;
    bool detachWithIME() override;

    // The typed text (never the placeholder). setString is not limited.
    void setString(const char* text) override;
    const char* getString() override { return m_sInputText.c_str(); }
    void setPlaceHolder(const char* text);
    const char* getPlaceHolder() const { return m_sPlaceHolder.c_str(); }
    bool isShowingPlaceHolder() const { return m_sInputText.empty(); }
    void setColorSpaceHolder(const ccColor3B& color) { m_ColorSpaceHolder = color; }
    const ccColor3B& getColorSpaceHolder() const { return m_ColorSpaceHolder; }

    // Characters typing may fill (negative counts as 0).
    void setMaxLength(int length) { m_nMaxLength = length < 0 ? 0 : length; }
    int getMaxLength() const { return m_nMaxLength; }
    // Characters of the typed text.
    int getCharCount() const;

    void setDelegate(CCTextFieldDelegate* delegate) { m_pDelegate = delegate; }
    CCTextFieldDelegate* getDelegate() { return m_pDelegate; }

    void draw() override;

protected:
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void insertText(const char* text, int len) override;
    void deleteBackward() override;
    const char* getContentText() override { return m_sInputText.c_str(); }

    // Restarts the caret's blink with the caret shown.
    void showCaret() { m_fCaretClock = 0; }
    void drawCaret();
    // Where a caret after the end (or before the start) of `shown` stands, in pixels of the
    // node's content; false without a font.
    bool caretRect(const std::string& shown, bool atEnd, CCRect& out) const;

    std::string m_sInputText;
    std::string m_sPlaceHolder;
    ccColor3B m_ColorSpaceHolder;
    int m_nMaxLength;
    CCTextFieldDelegate* m_pDelegate;
    float m_fCaretClock = 0;
    unsigned int m_uCaretFrame = 0;
    // The caret's place for the text it was laid out for: the layout runs again only when
    // the shown text changes, not every frame.
    struct CaretPlace {
        std::string shown;
        bool atEnd = false;
        bool known = false;
        bool found = false;
        CCRect rect;
    } m_caret;
};

// Characters (code points) of UTF-8 text; the byte length of its first n characters.
int ccUtf8Length(const std::string& text);
size_t ccUtf8PrefixBytes(const std::string& text, int characters);

}  // namespace cocos2d
