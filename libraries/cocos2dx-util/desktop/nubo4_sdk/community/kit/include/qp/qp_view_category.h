#pragma once
// What every community page shares: a blocking loading overlay and a short tip over the view's
// superview (one at a time, tag kOverlayTag), the header bar ("nav_bg.png", tag kHeaderTag)
// and the buttons placed in it. Main thread only. GL-free.
#include <string>

#include "CCObject.h"

namespace vk {
class Button;
class View;
}  // namespace vk

namespace qp {

constexpr int kOverlayTag = 0x0B010001;
constexpr int kHeaderTag = 1021;
// How long a tip stays before it fades out.
constexpr double kTipSeconds = 1.0;

enum QPHeaderButtonKind {
    QPHeaderButton_Back = 1,
    QPHeaderButton_Plain = 2,
    QPHeaderButton_Send = 3,
    QPHeaderButton_ForgotPassword = 4,
    QPHeaderButton_Keyboard = 5,
    QPHeaderButton_SendWithKeyboard = 6,
};

enum QPHeaderButtonPosition {
    QPHeaderPosition_Left = 1,
    QPHeaderPosition_Right = 2,
    QPHeaderPosition_SecondRight = 3,  // left of a right-hand button
};

// A spinning overlay over the superview (replacing an overlay or tip there); nothing without one.
void showLoading(vk::View* view);
// Removes the superview's overlay or tip at once.
void hideLoading(vk::View* view);
// Removes the superview's spinning overlay, leaving a tip; a page going back calls it, as the
// answer that would have taken its wheel down no longer reaches it.
void hideLoadingWheel(vk::View* view);
// A text-only overlay that fades out after kTipSeconds and then leaves; an empty text leaves
// what is shown.
void showDelayTip(vk::View* view, const std::string& text);
// Adds the header bar to the view (each call adds one).
void setHeaderView(vk::View* view);
// Places a button of a kind in the header bar at a position (its tag), replacing the one there;
// a right-hand button also replaces the keyboard button beside it. Sends `action` to `target`
// on touch-up-inside. The send-with-keyboard kind adds a keyboard button (tag 3) whose action
// is the view's clickKeyBoard (a community page's). Nothing without a header bar.
vk::Button* setHeaderButton(vk::View* view, int kind, const std::string& text, cocos2d::CCObject* target,
                            cocos2d::SEL_MenuHandler action, int position);

}  // namespace qp
