/*
 * Routes keyboard input to at most one attached delegate and tells a handler when the on-screen
 * keyboard should open or close. Delegates register themselves on construction and unregister on
 * destruction; attaching needs a registered delegate and the consent of both the old and the new
 * one. Input that arrives with nobody attached is dropped.
 */
#include "CCIMEDispatcher.h"

#include <algorithm>

namespace cocos2d {

namespace {
CCIMEDispatcher* g_dispatcher = nullptr;
}

CCIMEDelegate::CCIMEDelegate()
{
    CCIMEDispatcher::sharedDispatcher()->addDelegate(this);
}

CCIMEDelegate::~CCIMEDelegate()
{
    // Reads the global directly: sharedDispatcher() would create a new dispatcher when a delegate
    // dies after the purge.
    if (g_dispatcher) g_dispatcher->removeDelegate(this);
}

bool CCIMEDelegate::attachWithIME()
{
    return CCIMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool CCIMEDelegate::detachWithIME()
{
    return CCIMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

CCIMEDispatcher* CCIMEDispatcher::sharedDispatcher()
{
    if (!g_dispatcher) g_dispatcher = new CCIMEDispatcher();
    return g_dispatcher;
}

void CCIMEDispatcher::purgeSharedDispatcher()
{
    delete g_dispatcher;
    g_dispatcher = nullptr;
}

bool CCIMEDispatcher::hasDelegate(CCIMEDelegate* delegate) const
{
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

void CCIMEDispatcher::addDelegate(CCIMEDelegate* delegate)
{
    if (delegate && !hasDelegate(delegate)) m_delegates.push_back(delegate);
}

void CCIMEDispatcher::removeDelegate(CCIMEDelegate* delegate)
{
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
    // The delegate's destructor leads here, so it gets no didDetachWithIME() call; the pointer is
    // cleared and the keyboard closed.
    if (m_pAttached == delegate) {
        m_pAttached = nullptr;
        setKeyboardOpen(false);
    }
}

bool CCIMEDispatcher::attachDelegateWithIME(CCIMEDelegate* delegate)
{
    if (!delegate || !hasDelegate(delegate)) return false;
    if (m_pAttached == delegate) return true;
    if (m_pAttached) {
        // Both are asked before anything changes, so a refusal leaves the old delegate attached.
        if (!m_pAttached->canDetachWithIME() || !delegate->canAttachWithIME()) return false;
        CCIMEDelegate* old = m_pAttached;
        // Cleared before the callback, so that the old delegate already sees itself as detached.
        m_pAttached = nullptr;
        old->didDetachWithIME();
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    m_pAttached = delegate;
    delegate->didAttachWithIME();
    // Reads the pointer again because the callback may have detached the delegate. In a plain
    // switch the keyboard stays open, with no close in between.
    setKeyboardOpen(m_pAttached != nullptr);
    return true;
}

bool CCIMEDispatcher::detachDelegateWithIME(CCIMEDelegate* delegate)
{
    if (!delegate || m_pAttached != delegate) return false;
    if (!delegate->canDetachWithIME()) return false;
    m_pAttached = nullptr;
    delegate->didDetachWithIME();
    // The callback may have attached another delegate, in which case the keyboard stays open.
    setKeyboardOpen(m_pAttached != nullptr);
    return true;
}

void CCIMEDispatcher::dispatchInsertText(const char* text, int len)
{
    if (!m_pAttached || !text || len <= 0) return;
    m_pAttached->insertText(text, len);
}

void CCIMEDispatcher::dispatchDeleteBackward()
{
    if (m_pAttached) m_pAttached->deleteBackward();
}

void CCIMEDispatcher::dispatchDeleteForward()
{
    if (m_pAttached) m_pAttached->deleteForward();
}

void CCIMEDispatcher::dispatchMoveCaret(CCCaretMove move)
{
    if (m_pAttached) m_pAttached->moveCaret(move);
}

void CCIMEDispatcher::dispatchSelectAll()
{
    if (m_pAttached) m_pAttached->selectAll();
}

void CCIMEDispatcher::dispatchFocusNextField(bool backward)
{
    if (m_pAttached) m_pAttached->focusNextField(backward);
}

const char* CCIMEDispatcher::getContentText()
{
    const char* text = m_pAttached ? m_pAttached->getContentText() : nullptr;
    return text ? text : "";
}

void CCIMEDispatcher::setKeyboardOpen(bool open)
{
    if (open == m_bKeyboardOpen) return;
    // Set before the handler runs, so a nested call compares against the new state.
    m_bKeyboardOpen = open;
    if (m_keyboardHandler) {
        // Calls a copy, so the handler may replace m_keyboardHandler while it runs.
        KeyboardHandler handler = m_keyboardHandler;
        handler(open);
    }
}

}  // namespace cocos2d
