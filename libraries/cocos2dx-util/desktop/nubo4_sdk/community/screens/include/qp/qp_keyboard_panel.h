#pragma once
// What a writing page does with the keyboard besides its own heights: the text height under a
// keyboard (the standard one, 162 points high, 352 on a tablet, or another), and the shared
// panel raised to y 0 from its lowest point, not draggable, while the keyboard is up, and back
// when it goes; and the text view that takes the keyboard as soon as its page is in a window.
// Main thread only. GL-free.
#include "CCObject.h"

namespace vk {
class TextView;
class View;
struct Notification;
}  // namespace vk

namespace qp {

// `standard` under the standard keyboard of the page's device, `other` under any other.
int textHeightUnderKeyboard(const vk::Notification& keyboardWillShow, const vk::View* page, int other, int standard);
// After the keyboard showed: 0.3 s up to y 0 when the panel is at its lowest point, then locked.
void raisePanelOverKeyboard();
// When the keyboard goes: 0.3 s back down when the panel is at y 0, then draggable again.
void lowerPanelAfterKeyboard();

// The keyboard will show on a writing page: the header's send-and-keyboard pair ("s_post", `send`
// on the page) and the text `other` or `standard` high as in textHeightUnderKeyboard.
void keyboardWillShowOnPage(const vk::Notification& keyboardWillShow, vk::View* page, vk::TextView* text, int other,
                            int standard, cocos2d::SEL_MenuHandler send);
// The keyboard will hide: the text `height` high, the panel back down, the send button alone.
void keyboardWillHideOnPage(vk::View* page, vk::TextView* text, int height, cocos2d::SEL_MenuHandler send);

// A text view that asks for the keyboard before its page is in a window gets it once the page is.
class KeyboardRequest {
public:
    // Asks now; remembers the ask when the text view could not take the keyboard yet.
    void ask(vk::TextView* text);
    // From the page's didMoveToWindow.
    void pageMoved(vk::TextView* text, bool inWindow);

private:
    bool m_pending = false;
};

}  // namespace qp
