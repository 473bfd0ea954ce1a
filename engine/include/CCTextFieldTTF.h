#pragma once
#include <string>

#include "CCIMEDelegate.h"
#include "CCLabelTTF.h"
#include "CCTouchDelegateProtocol.h"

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
    // The delete key, taking the character after the caret.
    virtual bool onTextFieldDeleteForward(CCTextFieldTTF* sender, const char* delText, int len) { return false; }
    virtual bool onDraw(CCTextFieldTTF* sender) { return false; }
};

// An editable label. While empty it shows its placeholder (in the placeholder colour). While
// the field has the keyboard a caret blinks in the text colour where typing goes (before the
// placeholder), half a second on and half a second off on the frame clock; an edit or a caret
// move shows it again at once.
// The caret stands between characters (UTF-8 characters, counted from the start): typing
// inserts there, backspace takes the character before it and the delete key the one after it;
// the caret keys move it a character left or right or to either end, and a tap inside the
// field while it has the keyboard puts it at the nearest place between two characters (the
// tap is the field's alone). Setting the text puts the caret at its end.
// Select-all marks the whole text (drawn on a light band): typing replaces it, backspace and
// the delete key erase it (the delegate hears one deletion of the whole text), a caret key,
// a tap or closing the keyboard ends the selection.
// Typing is limited to getMaxLength() characters (default 30): input beyond the limit is cut.
// A typed line break is not inserted: it closes the keyboard (detaches from the input method).
class CCTextFieldTTF : public CCLabelTTF, public CCIMEDelegate, public CCTargetedTouchDelegate {
public:
    static const int kDefaultMaxLength = 30;
    // Taps on a field with the keyboard come before those of menus and popups.
    static const int kTouchPriority = -256;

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
    // Characters before the caret (0 .. getCharCount()); set values are clamped.
    int getCaret() const { return m_nCaret; }
    void setCaret(int characters);
    // Puts the caret at the place nearest to a point of the node's content; false without a font.
    bool setCaretAt(const CCPoint& local);
    bool isAllSelected() const { return m_bAllSelected; }

    void setDelegate(CCTextFieldDelegate* delegate) { m_pDelegate = delegate; }
    CCTextFieldDelegate* getDelegate() { return m_pDelegate; }

    void draw() override;
    void onEnter() override;
    void onExit() override;

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;

protected:
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void insertText(const char* text, int len) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CCCaretMove move) override;
    void selectAll() override;
    const char* getContentText() override { return m_sInputText.c_str(); }
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    // Takes out character `index` (the one after the caret when `forward`, else the one before
    // it) unless the delegate keeps it; the caret then stands where it was.
    void eraseCharacter(int index, bool forward);
    // Erases the selected text unless the delegate keeps it; false when kept.
    bool eraseSelection(bool forward);
    void drawSelection();
    // Hears taps while running with the keyboard.
    void updateTouches();

    // Restarts the caret's blink with the caret shown.
    void showCaret() { m_fCaretClock = 0; }
    void drawCaret();
    // Where a caret before character `index` of `shown` stands (past its end: after it), in
    // pixels of the node's content; false without a font.
    bool caretRect(const std::string& shown, int index, CCRect& out) const;

    std::string m_sInputText;
    std::string m_sPlaceHolder;
    ccColor3B m_ColorSpaceHolder;
    int m_nMaxLength;
    int m_nCaret = 0;
    bool m_bAllSelected = false;
    bool m_bTouches = false;
    CCTextFieldDelegate* m_pDelegate;
    float m_fCaretClock = 0;
    unsigned int m_uCaretFrame = 0;
    // The caret's place for the text it was laid out for: the layout runs again only when
    // the shown text changes, not every frame.
    struct CaretPlace {
        std::string shown;
        int index = 0;
        bool known = false;
        bool found = false;
        CCRect rect;
    } m_caret;
};

// Characters (code points) of UTF-8 text; the byte length of its first n characters.
int ccUtf8Length(const std::string& text);
size_t ccUtf8PrefixBytes(const std::string& text, int characters);

}  // namespace cocos2d
