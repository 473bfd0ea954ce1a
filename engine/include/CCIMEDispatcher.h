#pragma once
#include <functional>
#include <vector>

#include "CCIMEDelegate.h"

namespace cocos2d {

// Routes the input method's text to the one attached delegate, and tells the host
// when the keyboard should be shown (a delegate attached) or hidden.
class CCIMEDispatcher {
public:
    static CCIMEDispatcher* sharedDispatcher();
    // Forgets every delegate and the keyboard handler (tests).
    static void purgeSharedDispatcher();

    // From the host: typed text (UTF-8), backspace, the delete key and the caret keys, for
    // the attached delegate.
    void dispatchInsertText(const char* text, int len);
    void dispatchDeleteBackward();
    void dispatchDeleteForward();
    void dispatchMoveCaret(CCCaretMove move);
    void dispatchSelectAll();
    void dispatchFocusNextField(bool backward);
    // The attached delegate's text, or "" without one.
    const char* getContentText();

    bool isAnyDelegateAttached() const { return m_pAttached != nullptr; }
    CCIMEDelegate* attachedDelegate() const { return m_pAttached; }
    bool hasDelegate(CCIMEDelegate* delegate) const;

    // The keyboard: open while a delegate is attached. The handler hears every change.
    using KeyboardHandler = std::function<void(bool open)>;
    void setKeyboardHandler(KeyboardHandler handler) { m_keyboardHandler = std::move(handler); }
    bool isKeyboardOpen() const { return m_bKeyboardOpen; }
    void setKeyboardOpen(bool open);

protected:
    friend class CCIMEDelegate;
    CCIMEDispatcher() = default;

    void addDelegate(CCIMEDelegate* delegate);
    void removeDelegate(CCIMEDelegate* delegate);
    bool attachDelegateWithIME(CCIMEDelegate* delegate);
    bool detachDelegateWithIME(CCIMEDelegate* delegate);

private:
    std::vector<CCIMEDelegate*> m_delegates;
    CCIMEDelegate* m_pAttached = nullptr;
    bool m_bKeyboardOpen = false;
    KeyboardHandler m_keyboardHandler;
};

}  // namespace cocos2d
