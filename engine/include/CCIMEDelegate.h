#pragma once

namespace cocos2d {

class CCIMEDispatcher;

// The caret keys of a keyboard: a character left or right, the start or the end of the text.
enum CCCaretMove {
    kCCCaretLeft,
    kCCCaretRight,
    kCCCaretHome,
    kCCCaretEnd,
};

// Something that takes text from the input method (the on-screen or desktop keyboard).
// A delegate registers with the dispatcher when constructed and leaves when destroyed.
class CCIMEDelegate {
public:
    virtual ~CCIMEDelegate();

    // Asks the dispatcher to send the input method's text here (false when refused).
    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class CCIMEDispatcher;
    CCIMEDelegate();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    // UTF-8 text of len bytes.
    virtual void insertText(const char* text, int len) {}
    // The character before the caret / after it (the delete key).
    virtual void deleteBackward() {}
    virtual void deleteForward() {}
    virtual void moveCaret(CCCaretMove move) {}
    // Selects the whole text: typing or a delete key then replaces or erases it, a caret key
    // ends the selection at its start (Left, Home) or its end (Right, End).
    virtual void selectAll() {}
    // Tab (backward: Shift+Tab): the keyboard moves to the next (previous) field of a form.
    virtual void focusNextField(bool backward) {}
    virtual const char* getContentText() { return nullptr; }
};

}  // namespace cocos2d
