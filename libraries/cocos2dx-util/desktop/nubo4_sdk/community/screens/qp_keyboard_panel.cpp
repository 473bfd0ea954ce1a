/*
 * Keyboard handling shared by pages that hold a text view. When the keyboard comes, a page sets
 * its text height and header button through keyboardWillShowOnPage and slides the panel up with
 * raisePanelOverKeyboard; keyboardWillHideOnPage reverses all of this. KeyboardRequest remembers a
 * refused focus request until the page is in a window.
 */
#include "qp/qp_keyboard_panel.h"

#include "qp/qp_panel_link.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/text_input.h"
#include "vk/window.h"

namespace qp {

namespace {

constexpr double kPanelSeconds = 0.3;

bool isPad(const vk::View* view)
{
    // The window's own answer takes precedence; the device kind serves only while the view has no
    // window.
    if (view && view->window()) return view->window()->isTablet();
    return QPUIProperty::deviceKind() == "pad";
}

// Up: from the lowest point to y 0, then locked; down: from y 0 to the lowest point, then
// draggable. A panel standing elsewhere stays.
void movePanel(bool up)
{
    QPPanelLink* panel = QPPanelLink::current();
    if (!panel) return;
    vk::animate(
        kPanelSeconds,
        [panel, up] {
            vk::Rect frame = panel->panelView()->frame();
            // The cast matches maxY's whole points: with maxY 300 a panel at 300.5 still counts as
            // lowest. The way down needs exactly 0.
            const bool from = up ? static_cast<int>(frame.origin.y) == panel->maxY() : frame.origin.y == 0;
            if (!from) return;
            frame.origin.y = up ? 0.f : static_cast<float>(panel->maxY());
            // The completion below does not depend on the position test, so the drag lock follows
            // `up` even for a panel that stayed put.
            panel->panelView()->setFrame(frame);
        },
        [up](bool) { QPPanelLink::setDisableDrag(up); });
}

}  // namespace

int textHeightUnderKeyboard(const vk::Notification& keyboardWillShow, const vk::View* page, int other, int standard)
{
    const vk::Size keyboard = QPUtils::getKeyBoardSize(keyboardWillShow);
    // The comparison is exact: on a tablet 352 gives `standard`, while 162 or 353 gives `other`.
    return keyboard.height == (isPad(page) ? 352.f : 162.f) ? standard : other;
}

void raisePanelOverKeyboard()
{
    movePanel(true);
}

void lowerPanelAfterKeyboard()
{
    movePanel(false);
}

void keyboardWillShowOnPage(const vk::Notification& keyboardWillShow, vk::View* page, vk::TextView* text, int other,
                            int standard, cocos2d::SEL_MenuHandler send)
{
    setHeaderButton(page, QPHeaderButton_SendWithKeyboard, QPUtils::loadString("s_post"), page, send,
                    QPHeaderPosition_Right);
    vk::Rect frame = text->frame();
    frame.size.height = static_cast<float>(textHeightUnderKeyboard(keyboardWillShow, page, other, standard));
    text->setFrame(frame);
}

void keyboardWillHideOnPage(vk::View* page, vk::TextView* text, int height, cocos2d::SEL_MenuHandler send)
{
    vk::Rect frame = text->frame();
    frame.size.height = static_cast<float>(height);
    text->setFrame(frame);
    lowerPanelAfterKeyboard();
    setHeaderButton(page, QPHeaderButton_Send, QPUtils::loadString("s_post"), page, send, QPHeaderPosition_Right);
}

void KeyboardRequest::ask(vk::TextView* text)
{
    m_pending = !text->becomeFirstResponder();
}

void KeyboardRequest::pageMoved(vk::TextView* text, bool inWindow)
{
    if (!m_pending || !inWindow) return;
    // Cleared before asking, so a refusal is retried once and later moves do not take the focus
    // again.
    m_pending = false;
    text->becomeFirstResponder();
}

}  // namespace qp
