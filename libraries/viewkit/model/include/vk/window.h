#pragma once
// The root view: it spans the screen in points (480 x 320, 568 x 320, 1024 x 768 by device),
// takes the touches that land on its views, keeps the first responder and shows the keyboard
// for it. Showing posts the keyboard's will-show and, once it slid in, did-show; hiding posts
// will-hide and did-hide; each carries the keyboard's begin and end frames and the duration.
#include <map>
#include <string>
#include <vector>

#include "vk/view.h"

namespace vk {

class Button;
class GestureRecognizer;
class TextInputView;

extern const char* const kKeyboardWillShowNotification;  // "vk.keyboardWillShow"
extern const char* const kKeyboardDidShowNotification;   // "vk.keyboardDidShow"
extern const char* const kKeyboardWillHideNotification;  // "vk.keyboardWillHide"
extern const char* const kKeyboardDidHideNotification;   // "vk.keyboardDidHide"
// User-information keys of the keyboard notifications: rectangles in window points and a
// duration in seconds.
extern const char* const kKeyboardFrameBeginKey;         // "frameBegin"
extern const char* const kKeyboardFrameEndKey;           // "frameEnd"
extern const char* const kKeyboardAnimationDurationKey;  // "animationDuration"

// The keyboard drawn at the bottom of the window while a text view has the focus: rows of
// keys that type into the first responder.
class KeyboardView : public View {
public:
    static KeyboardView* create(Size size, bool tablet);
    const char* className() const override { return "Keyboard"; }
    void layoutSubviews() override;

private:
    void onKey(cocos2d::CCObject* sender);
    bool m_tablet = false;
};

class Window : public View {
public:
    // Autoreleased; a root of the given size in points.
    static Window* create(Size screen, bool tablet);
    // The same with the screen and idiom of platform::device().
    static Window* createForDevice();
    ~Window() override;
    const char* className() const override { return "Window"; }

    // The window alerts and keyboards use; retained while key.
    static Window* key();
    void makeKey();
    // No window is key any more (tests, shutdown).
    static void clearKey();

    bool isTablet() const { return m_tablet; }
    // 162 points on phones, 352 on tablets.
    float keyboardHeight() const { return m_tablet ? 352.f : 162.f; }

    // The back key: the keyboard goes first, then the top-most page that answers it closes.
    // False when nothing took the key (the scenes below hear it then).
    bool backKey() override;

    // A point that finds no view but the window itself misses: null.
    View* hitTest(Point p) override;

    // ---- touches in window points. touchBegan answers whether a view took the touch; the
    // others concern only touches taken.
    bool touchBegan(int id, Point p);
    void touchMoved(int id, Point p);
    void touchEnded(int id, Point p);
    void touchCancelled(int id, Point p);
    bool isTracking(int id) const { return m_touches.count(id) != 0; }
    // The mouse wheel at a point: the nearest scroll view from the view hit up that scrolls
    // takes it (ScrollView::scrollByWheel, a share of the window's height per notch; nothing
    // moves while a finger is down). False when the point finds no view but the window (the
    // scenes below hear the wheel then).
    bool wheel(Point p, float notches);
    // As the scenes' lists (kCCWheelStepShare), which this GL-free kit cannot include.
    static constexpr float kWheelStepShare = 0.125f;

    // ---- the first responder and the keyboard
    View* firstResponder() const { return m_firstResponder; }
    bool isKeyboardVisible() const { return m_keyboard != nullptr && !m_keyboardHiding; }
    KeyboardView* keyboardView() const { return m_keyboard; }
    // Text from the input method (UTF-8) and the delete key, for the first responder.
    void insertText(std::string const& utf8);
    void deleteBackward();
    // The delete key and the caret keys, for a first responder that takes text.
    void deleteForward();
    void moveCaret(int move);
    void selectAll();
    // Tab: the focus moves from the focused text view to the next one in reading order, top
    // to bottom and then left to right, from the last back to the first; backward the other
    // way. Only views a tap at their middle would reach count: hidden, disabled and covered
    // ones are passed over (the keyboard covers none, and a view scrolled out of a clipping
    // view counts as reachable where that view is). With the keyboard up, its will-show notice
    // comes again for the field moved to.
    void focusNextTextInput(bool backward);

private:
    friend class View;
    Window() = default;
    void didAddSubview(View* subview) override;
    bool setFirstResponder(View* responder);
    // What a tap at the point would reach if the keyboard were not there.
    View* hitTestBelowKeyboard(Point p);
    // Whether Tab may move the focus to the text view (see focusNextTextInput).
    bool canTabTo(TextInputView* input);
    bool resignResponder(View* responder, bool switching = false);
    void showKeyboard();
    void hideKeyboard();
    void postKeyboard(const char* name, Rect begin, Rect end);
    void windowLeaving(View* view);

    struct Tracked {
        Touch touch;
        View* view = nullptr;                         // retained
        std::vector<GestureRecognizer*> recognizers;  // retained
        bool viewCancelled = false;
    };
    void finishTouch(int id, bool cancelled, Point p);
    void deliverToView(Tracked& t, TouchPhase phase);
    void releaseTracked(Tracked& t);

    bool m_tablet = false;
    View* m_firstResponder = nullptr;    // retained
    KeyboardView* m_keyboard = nullptr;  // retained while shown
    bool m_keyboardHiding = false;
    unsigned m_keyboardGeneration = 0;
    std::map<int, Tracked> m_touches;
};

}  // namespace vk
