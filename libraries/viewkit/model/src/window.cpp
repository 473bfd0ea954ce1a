/*
 * Runs the root view of a view tree together with its on-screen keyboard. Touches enter by id, are
 * hit-tested once at the start, and from then on go first to the tracked gesture recognisers and
 * then to the hit view, unless a recognised gesture takes them away. Text takes a second path: a
 * key press on the keyboard goes to the window, which passes it to the first responder if that is
 * a text input. Changing the first responder shows or hides the keyboard, with notifications
 * around each animation. Recognisers, views and observers can call back into the window, so state
 * is stored before such calls and looked up again after them.
 */
#include "vk/window.h"

#include <algorithm>

#include "CCWeakRef.h"
#include "platform/platform.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/scroll_view.h"
#include "vk/text_input.h"
#include "vk/weak.h"

namespace vk {

const char* const kKeyboardWillShowNotification = "vk.keyboardWillShow";
const char* const kKeyboardDidShowNotification = "vk.keyboardDidShow";
const char* const kKeyboardWillHideNotification = "vk.keyboardWillHide";
const char* const kKeyboardDidHideNotification = "vk.keyboardDidHide";
const char* const kKeyboardFrameBeginKey = "frameBegin";
const char* const kKeyboardFrameEndKey = "frameEnd";
const char* const kKeyboardAnimationDurationKey = "animationDuration";

namespace {

// Used both for the slide animation and in the notification info, so that observers can move their
// content in step with the keyboard.
const double kKeyboardDuration = 0.25;
// Letter keys use their character code as tag, so these three tags have to stay outside 97 to 122,
// the codes of a to z.
const int kKeyBackspace = 8;
const int kKeyReturn = 10;
const int kKeySpace = 32;
// Both create and layoutSubviews walk these rows. The layout expects three rows of at most ten
// letters, since the key width is worked out for ten.
const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

// The slot holds one reference, taken in makeKey and given up when another window replaces it or
// clearKey runs.
Window*& keyWindow()
{
    static Window* window = nullptr;
    return window;
}

}  // namespace

// ---- keyboard

KeyboardView* KeyboardView::create(Size size, bool tablet)
{
    auto* k = new KeyboardView();
    k->m_tablet = tablet;
    k->setFrame(Rect(Point(), size));
    Image* bg = Image::named("vk_keyboard.png");
    // A missing image leaves the keyboard without a background picture but still usable, as the
    // image view is created with null.
    ImageView* back = ImageView::create(Rect(Point(), size), bg ? bg->resizable(EdgeInsets(4, 4, 4, 4)) : nullptr);
    back->setAutoresizingMask(Autoresizing_FlexibleSize);
    k->addSubview(back);
    Image* cap = Image::named("vk_keyboard_key.png");
    Image* keyImage = cap ? cap->resizable(EdgeInsets(8, 8, 8, 8)) : nullptr;
    auto addKey = [&](std::string const& title, int tag) {
        Button* b = Button::create();
        b->setTag(tag);
        b->setBackgroundImage(keyImage);
        // For letter keys the title is also the text that gets typed: onKey inserts the title of
        // the normal state.
        b->setTitle(title);
        b->setTitleColor(Color::black());
        b->setTitleFont(Font::system(tablet ? 28 : 20));
        b->addTarget(k, menu_selector(KeyboardView::onKey), ControlEvent_TouchUpInside);
        k->addSubview(b);
    };
    for (char const* row : kRows) {
        for (char const* c = row; *c; ++c) addKey(std::string(1, *c), *c);
    }
    addKey("\xE2\x8C\xAB", kKeyBackspace);  // ⌫
    addKey("space", kKeySpace);
    addKey("return", kKeyReturn);
    // The caller gets an autoreleased object and has to retain it to keep it, as showKeyboard
    // does.
    k->autorelease();
    return k;
}

void KeyboardView::layoutSubviews()
{
    Size const s = bounds().size;
    float const gap = m_tablet ? 12.f : 6.f;
    // Four rows share the height with five gaps, and ten keys share the width with eleven. At 320
    // by 216 with a gap of 6, a row is (216 - 30) / 4 = 46.5 high and a key (320 - 66) / 10 = 25.4
    // wide.
    float const rowH = (s.height - 5 * gap) / 4;
    float const keyW = (s.width - 11 * gap) / 10;
    std::vector<View*> const subs = subviews();
    auto key = [&](int tag) -> View* {
        for (View* v : subs) {
            // The background image view is a subview too; the cast keeps it from being taken for a
            // key, whatever its tag.
            if (v->tag() == tag && dynamic_cast<Button*>(v)) return v;
        }
        return nullptr;
    };
    for (int r = 0; r < 3; ++r) {
        std::string const row = kRows[r];
        // Shorter rows are centred. With keys of 25.4 and gaps of 6, the nine letters of the
        // second row take 9 * 25.4 + 8 * 6 = 276.6, so on a width of 320 the row starts at 21.7.
        float const width = static_cast<float>(row.size()) * keyW + static_cast<float>(row.size() - 1) * gap;
        float x = (s.width - width) / 2;
        float const y = gap + static_cast<float>(r) * (rowH + gap);
        for (char c : row) {
            if (View* v = key(c)) v->setFrame(Rect(x, y, keyW, rowH));
            x += keyW + gap;
        }
    }
    // Backspace shares the third row with its seven centred letters. At a width of 320 the letters
    // end at 266.9 and backspace starts at 278.4; a wider backspace or an eighth letter would make
    // them overlap.
    float const y3 = gap + 2 * (rowH + gap);
    if (View* v = key(kKeyBackspace)) v->setFrame(Rect(s.width - gap - keyW * 1.4f, y3, keyW * 1.4f, rowH));
    float const y4 = gap + 3 * (rowH + gap);
    // Space starts at the third key column and spans five keys with the four gaps between them.
    if (View* v = key(kKeySpace)) v->setFrame(Rect(gap + 2 * (keyW + gap), y4, 5 * keyW + 4 * gap, rowH));
    if (View* v = key(kKeyReturn)) v->setFrame(Rect(s.width - gap - 2 * keyW - gap, y4, 2 * keyW + gap, rowH));
}

void KeyboardView::onKey(cocos2d::CCObject* sender)
{
    auto* b = dynamic_cast<Button*>(sender);
    // The keyboard keeps no link to the field being edited. It asks for its window at each press,
    // and a press while it is in no window does nothing.
    Window* w = window();
    if (!b || !w) return;
    switch (b->tag()) {
    case kKeyBackspace: w->deleteBackward(); break;
    case kKeyReturn: w->insertText("\n"); break;
    case kKeySpace: w->insertText(" "); break;
    default: w->insertText(b->titleFor(ControlState_Normal)); break;
    }
}

// ---- window

Window* Window::create(Size screen, bool tablet)
{
    auto* w = new Window();
    w->m_tablet = tablet;
    // A window is its own window.
    w->m_window = w;
    w->setFrame(Rect(Point(), screen));
    w->autorelease();
    return w;
}

Window* Window::createForDevice()
{
    platform::IDeviceInfo& device = platform::device();
    Size const screen(static_cast<float>(device.screenWidth()), static_cast<float>(device.screenHeight()));
    return create(screen, device.idiom() == platform::DeviceIdiomTablet);
}

Window::~Window()
{
    // The destructor drops the references held by tracked touches, focus and keyboard without
    // sending cancel or resign callbacks. The responder pointer is cleared before the release, so
    // that code run by the release finds no focus.
    for (auto& kv : m_touches) releaseTracked(kv.second);
    m_touches.clear();
    if (m_firstResponder) {
        View* r = m_firstResponder;
        m_firstResponder = nullptr;
        r->release();
    }
    if (m_keyboard) {
        m_keyboard->release();
        m_keyboard = nullptr;
    }
    // Subviews leave while this is still a window.
    std::vector<View*> subs;
    // Swapping the list out means that the loop does not depend on m_subviews, which is already
    // empty if a leaving view looks at it.
    subs.swap(m_subviews);
    for (View* v : subs) {
        v->m_superview = nullptr;
        v->setWindowInTree(nullptr);
        v->release();
    }
    if (keyWindow() == this) keyWindow() = nullptr;
}

Window* Window::key()
{
    return keyWindow();
}

void Window::makeKey()
{
    if (keyWindow() == this) return;
    // The new window is retained and stored before the old one is released, because that release
    // can run the old window's destructor, which compares itself with the slot. Making the same
    // window key twice takes no second reference.
    retain();
    Window* old = keyWindow();
    keyWindow() = this;
    if (old) old->release();
}

void Window::clearKey()
{
    Window* old = keyWindow();
    // Cleared before the release, so that a destructor run by it does not find its own window
    // still in the slot.
    keyWindow() = nullptr;
    if (old) old->release();
}

bool Window::backKey()
{
    // With the keyboard up, the back key is spent on ending the edit. It counts as handled even if
    // the responder refuses to resign.
    if (m_firstResponder && isKeyboardVisible()) {
        CallGuard keep(this);
        m_firstResponder->resignFirstResponder();
        return true;
    }
    return View::backKey();
}

View* Window::hitTest(Point p)
{
    View* hit = View::hitTest(p);
    // The window itself is not a target: a point on its empty area gives null, and wheel and
    // touchBegan then report the event as not handled.
    return hit == this ? nullptr : hit;
}

void Window::didAddSubview(View* subview)
{
    // The keyboard stays above everything else.
    if (m_keyboard && subview != m_keyboard) bringSubviewToFront(m_keyboard);
}

// ---- touches

bool Window::wheel(Point p, float notches)
{
    CallGuard keep(this);
    layoutIfNeeded();
    View* hit = hitTest(p);
    if (!hit) return false;
    // A finger on the kit's views holds what they show.
    if (!m_touches.empty()) return true;
    float const step = kWheelStepShare * bounds().size.height;
    // Goes from the innermost view outwards and stops at the first scroll view that accepts the
    // step, so an inner one that declines passes it on to an outer one. The event counts as
    // handled even if none accepts it.
    for (View* v = hit; v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (scroll && scroll->scrollByWheel(notches, step)) break;
    }
    return true;
}

bool Window::touchBegan(int id, Point p)
{
    CallGuard keep(this);
    // An id that is still tracked gets its old touch cancelled first. Otherwise emplace would keep
    // the old entry, and the references taken below would not be released.
    if (m_touches.count(id)) touchCancelled(id, p);
    layoutIfNeeded();
    View* hit = hitTest(p);
    if (!hit) return false;
    Tracked t;
    t.touch.id = id;
    t.touch.phase = TouchPhase_Began;
    t.touch.location = t.touch.previousLocation = t.touch.startLocation = p;
    t.touch.timestamp = Animator::shared().now();
    t.touch.view = hit;
    t.view = hit;
    // The entry owns a reference to the view and to each recogniser in its list, so they outlast a
    // removal from the tree during the touch. releaseTracked gives them back.
    hit->retain();
    // The recognisers of the hit view and its superviews; above a view that keeps its touches
    // only those that see the touches of controls.
    bool kept = false;
    for (View* v = hit; v; v = v->superview()) {
        for (GestureRecognizer* r : v->gestureRecognizers()) {
            if (!r->isEnabled() || (kept && !r->seesTouchesOfControls())) continue;
            r->retain();
            t.recognizers.push_back(r);
        }
        // Set after the view's own recognisers were gathered, so it filters those of its
        // superviews and not its own.
        if (v->keepsTouchesFromAncestors()) kept = true;
    }
    Tracked& tracked = m_touches.emplace(id, t).first->second;
    // Works on copies, because a recogniser may end or cancel this touch, which erases the entry.
    // That is also why the table is searched again before the view is told.
    std::vector<GestureRecognizer*> const rs = tracked.recognizers;
    Touch const touch = tracked.touch;
    for (GestureRecognizer* r : rs) r->touchBegan(touch);
    auto it = m_touches.find(id);
    if (it != m_touches.end()) deliverToView(it->second, TouchPhase_Began);
    return true;
}

void Window::deliverToView(Tracked& t, TouchPhase phase)
{
    // A recognised gesture takes the touch from the view.
    bool taken = false;
    for (GestureRecognizer* r : t.recognizers) {
        if (r->hasRecognized() && r->cancelsTouchesInView()) taken = true;
    }
    View* view = t.view;
    CallGuard keepView(view);
    Touch touch = t.touch;
    touch.phase = phase;
    if (taken && !t.viewCancelled) {
        // Set before the view is called, since its handler may erase the entry that t refers to.
        // If a pan is recognised on the second move, the view gets began, moved and cancelled, and
        // then nothing more, not even the end. A touch taken at its very start is not reported to
        // the view at all.
        t.viewCancelled = true;
        if (phase != TouchPhase_Began) {
            touch.phase = TouchPhase_Cancelled;
            view->touchesCancelled(touch);
        }
        return;
    }
    if (t.viewCancelled) return;
    switch (phase) {
    case TouchPhase_Began: view->touchesBegan(touch); break;
    case TouchPhase_Moved: view->touchesMoved(touch); break;
    case TouchPhase_Ended: view->touchesEnded(touch); break;
    case TouchPhase_Cancelled: view->touchesCancelled(touch); break;
    }
}

void Window::touchMoved(int id, Point p)
{
    auto it = m_touches.find(id);
    // Ids without an entry are ignored, such as a touch that began where no view was hit.
    if (it == m_touches.end()) return;
    CallGuard keep(this);
    Tracked& t = it->second;
    t.touch.previousLocation = t.touch.location;
    t.touch.location = p;
    t.touch.phase = TouchPhase_Moved;
    t.touch.timestamp = Animator::shared().now();
    std::vector<GestureRecognizer*> const rs = t.recognizers;
    Touch const touch = t.touch;
    for (GestureRecognizer* r : rs) r->touchMoved(touch);
    // The entry may be gone after the recognisers ran, so the old iterator must not be used.
    it = m_touches.find(id);
    if (it != m_touches.end()) deliverToView(it->second, TouchPhase_Moved);
}

void Window::touchEnded(int id, Point p)
{
    finishTouch(id, false, p);
}

void Window::touchCancelled(int id, Point p)
{
    finishTouch(id, true, p);
}

void Window::finishTouch(int id, bool cancelled, Point p)
{
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    CallGuard keep(this);
    // Out of the table first: whatever the calls below do, the touch is over.
    Tracked t = it->second;
    m_touches.erase(it);
    t.touch.previousLocation = t.touch.location;
    t.touch.location = p;
    t.touch.phase = cancelled ? TouchPhase_Cancelled : TouchPhase_Ended;
    t.touch.timestamp = Animator::shared().now();
    Touch const touch = t.touch;
    // Recognisers hear of the end before the view does. A gesture recognised at lift-off can
    // therefore still turn the view's ended into cancelled.
    for (GestureRecognizer* r : t.recognizers) {
        if (cancelled) {
            r->touchCancelled(touch);
        } else {
            r->touchEnded(touch);
        }
    }
    deliverToView(t, cancelled ? TouchPhase_Cancelled : TouchPhase_Ended);
    releaseTracked(t);
}

void Window::releaseTracked(Tracked& t)
{
    for (GestureRecognizer* r : t.recognizers) r->release();
    // Emptying the list and clearing the view make a second call on the same entry harmless.
    t.recognizers.clear();
    if (t.view) t.view->release();
    t.view = nullptr;
}

// ---- first responder and keyboard

bool Window::setFirstResponder(View* responder)
{
    // Null is refused, and the current responder is accepted again without callbacks.
    if (!responder || responder == m_firstResponder) return responder != nullptr;
    CallGuard keep(this);
    CallGuard keepResponder(responder);
    // The new responder is asked before the old one is disturbed, so a refusal leaves the focus as
    // it was. The old one then resigns with switching set, which leaves the keyboard up instead of
    // sliding it away between two fields.
    if (!responder->shouldBecomeFirstResponder()) return false;
    if (m_firstResponder && !resignResponder(m_firstResponder, true)) return false;
    // The callbacks of the resigning view may have taken the new responder out of this window.
    if (responder->window() != this) return false;
    responder->retain();
    m_firstResponder = responder;
    if (responder->wantsKeyboard()) {
        showKeyboard();
    } else {
        hideKeyboard();
    }
    responder->didBecomeFirstResponder();
    return true;
}

bool Window::resignResponder(View* responder, bool switching)
{
    if (responder != m_firstResponder) return true;
    CallGuard keep(this);
    CallGuard keepResponder(responder);
    if (!responder->shouldResignFirstResponder()) return false;
    // The question above may itself have moved the focus. The reference was then already given up,
    // and releasing it again would be one release too many.
    if (m_firstResponder != responder) return true;
    // Cleared before the callbacks, so that didResignFirstResponder and the keyboard observers no
    // longer see this view as focused.
    m_firstResponder = nullptr;
    responder->release();
    if (!switching) hideKeyboard();
    responder->didResignFirstResponder();
    return true;
}

void Window::windowLeaving(View* view)
{
    if (!m_firstResponder || !m_firstResponder->isDescendantOf(view)) return;
    // A responder leaving the window gives up the focus without being asked.
    CallGuard keep(this);
    // Same order as in resignResponder: the pointer is cleared, the reference given up, the
    // keyboard hidden, and the view told last.
    View* r = m_firstResponder;
    CallGuard keepResponder(r);
    m_firstResponder = nullptr;
    r->release();
    hideKeyboard();
    r->didResignFirstResponder();
}

void Window::postKeyboard(const char* name, Rect begin, Rect end)
{
    UserInfo info;
    info[kKeyboardFrameBeginKey] = begin;
    info[kKeyboardFrameEndKey] = end;
    info[kKeyboardAnimationDurationKey] = kKeyboardDuration;
    NotificationCenter::shared().post(name, this, info);
}

void Window::showKeyboard()
{
    // Goes on if there is no keyboard or if one is on its way out; the latter is turned round from
    // where it is now.
    if (m_keyboard && !m_keyboardHiding) return;
    Size const size = bounds().size;
    float const h = keyboardHeight();
    // Hidden means just below the bottom edge. For a window 480 high and a keyboard of 216, the
    // top edge moves from 480 to 264.
    Rect const hidden(0, size.height, size.width, h);
    Rect const shown(0, size.height - h, size.width, h);
    Rect begin = hidden;
    if (!m_keyboard) {
        m_keyboard = KeyboardView::create(Size(size.width, h), m_tablet);
        // This reference is the window's own, besides the place in the subview list. The pointer
        // is set before addSubview so that didAddSubview recognises the keyboard and does not try
        // to raise it.
        m_keyboard->retain();
        m_keyboard->setFrame(hidden);
        addSubview(m_keyboard);
    } else {
        begin = m_keyboard->frame();
        bringSubviewToFront(m_keyboard);
    }
    m_keyboardHiding = false;
    // Each show or hide takes a new number, and a completion with an older one does nothing. If a
    // hide with number 2 is overtaken by a show with number 3, the end of the hide does not remove
    // the keyboard that is coming back.
    unsigned const generation = ++m_keyboardGeneration;
    postKeyboard(kKeyboardWillShowNotification, begin, shown);
    // Observers have just run and may have caused the keyboard to go.
    if (!m_keyboard) return;
    // The completion can run after the window is gone, so it holds the window weakly and checks
    // it.
    cocos2d::CCWeakRef<Window> self(this);
    KeyboardView* keyboard = m_keyboard;
    AnimationOptions o;
    o.duration = kKeyboardDuration;
    animate(
        o, [keyboard, shown] { keyboard->setFrame(shown); },
        [self, generation, begin, shown](bool) {
            Window* w = self.get();
            if (!w || w->m_keyboardGeneration != generation) return;
            w->postKeyboard(kKeyboardDidShowNotification, begin, shown);
        });
}

void Window::hideKeyboard()
{
    if (!m_keyboard || m_keyboardHiding) return;
    Size const size = bounds().size;
    // The present frame, not the fully shown one, since a hide can start while the keyboard is
    // still sliding in.
    Rect const begin = m_keyboard->frame();
    Rect const hidden(0, size.height, size.width, keyboardHeight());
    m_keyboardHiding = true;
    unsigned const generation = ++m_keyboardGeneration;
    postKeyboard(kKeyboardWillHideNotification, begin, hidden);
    // An observer may have focused another field, which calls showKeyboard and clears the hiding
    // flag. Animating on would then push the returning keyboard out.
    if (!m_keyboard || !m_keyboardHiding) return;
    cocos2d::CCWeakRef<Window> self(this);
    KeyboardView* keyboard = m_keyboard;
    AnimationOptions o;
    o.duration = kKeyboardDuration;
    animate(
        o, [keyboard, hidden] { keyboard->setFrame(hidden); },
        [self, generation, begin, hidden](bool) {
            Window* w = self.get();
            if (!w || w->m_keyboardGeneration != generation) return;
            // The fields are reset before the view is removed and the notice posted, so that code
            // reacting to either finds no keyboard and can start a new one. The release matches
            // the retain in showKeyboard.
            KeyboardView* k = w->m_keyboard;
            w->m_keyboard = nullptr;
            w->m_keyboardHiding = false;
            if (k) {
                k->removeFromSuperview();
                k->release();
            }
            w->postKeyboard(kKeyboardDidHideNotification, begin, hidden);
        });
}

void Window::insertText(std::string const& utf8)
{
    // Text is dropped when there is no first responder or it is not a text input; the cast gives
    // null in both cases. The other editing calls work the same way.
    if (auto* input = dynamic_cast<TextInputView*>(m_firstResponder)) {
        CallGuard keep(input);
        input->insertText(utf8);
    }
}

void Window::deleteForward()
{
    if (auto* input = dynamic_cast<TextInputView*>(m_firstResponder)) {
        CallGuard keep(input);
        input->deleteForward();
    }
}

void Window::selectAll()
{
    if (auto* input = dynamic_cast<TextInputView*>(m_firstResponder)) {
        CallGuard keep(input);
        input->selectAll();
    }
}

namespace {

void collectTextInputs(View* view, std::vector<TextInputView*>& out)
{
    // A hidden or fully transparent view rules out its whole subtree, while a disabled input is
    // left out itself but its subviews are still searched.
    if (view->isHidden() || view->alpha() <= 0) return;
    auto* input = dynamic_cast<TextInputView*>(view);
    if (input && input->isEnabled()) out.push_back(input);
    for (View* sub : view->subviews()) collectTextInputs(sub, out);
}

}  // namespace

View* Window::hitTestBelowKeyboard(Point p)
{
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        View* v = *it;
        // Skipping the keyboard lets a field that lies under it count as reachable.
        if (v == m_keyboard) continue;
        if (View* hit = v->hitTest(v->fromSuperview(p))) return hit;
    }
    return nullptr;
}

bool Window::canTabTo(TextInputView* input)
{
    // A field scrolled out of sight in a scroll view counts as that scroll view: it is reachable
    // when the scroll view is. The keyboard covers nothing here: the page lifts the field it
    // edits.
    View* target = input;
    Rect const b = input->bounds();
    // The centre of the field stands for the whole field: this one point decides whether it can be
    // reached.
    Point p = input->convertToWindow(Point(b.midX(), b.midY()));
    for (View* v = input->superview(); v && v != this; v = v->superview()) {
        if (!dynamic_cast<ScrollView*>(v) || !v->clipsToBounds() || v->bounds().contains(v->convertFromWindow(p))) {
            continue;
        }
        // From here on the scroll view stands in for the field, tested at its own centre. The walk
        // goes on upwards, so a scroll view that is itself scrolled out of an outer one is
        // replaced by that outer one.
        target = v;
        Rect const vb = v->bounds();
        p = v->convertToWindow(Point(vb.midX(), vb.midY()));
    }
    View* hit = hitTestBelowKeyboard(p);
    // Something lying over the point, such as a panel in front of the page, gives a different hit
    // and makes the field unreachable.
    return hit && (hit == target || hit->isDescendantOf(target));
}

void Window::focusNextTextInput(bool backward)
{
    auto* focused = dynamic_cast<TextInputView*>(m_firstResponder);
    if (!focused) return;
    std::vector<TextInputView*> all, inputs;
    collectTextInputs(this, all);
    for (TextInputView* input : all) {
        // The focused field stays in the list even when covered, because the step to the next one
        // is counted from it.
        if (input == focused || canTabTo(input)) inputs.push_back(input);
    }
    std::stable_sort(inputs.begin(), inputs.end(), [](TextInputView* a, TextInputView* b) {
        Point const pa = a->convertToWindow(Point()), pb = b->convertToWindow(Point());
        // Reading order by top left corner in the window: from top to bottom, and left to right
        // where the tops are exactly equal. Fields at the same spot keep their order in the tree.
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    size_t const at = static_cast<size_t>(std::find(inputs.begin(), inputs.end(), focused) - inputs.begin());
    size_t const n = inputs.size();
    if (n < 2) return;
    // Wraps at both ends. With three fields, forward from index 2 gives 3 % 3 = 0, and backward
    // from 0 gives (0 + 3 - 1) % 3 = 2; adding n first keeps the unsigned index from going below
    // zero.
    TextInputView* next = inputs[backward ? (at + n - 1) % n : (at + 1) % n];
    CallGuard keep(next);
    // Checked twice because a callback may move the focus on although the request itself
    // succeeded.
    if (!next->becomeFirstResponder() || !next->isFirstResponder()) return;
    // The keyboard stays up: its notice comes again, so that the page lifts the field Tab
    // moved to above it as it lifted the first one.
    if (m_keyboard && !m_keyboardHiding) {
        Size const size = bounds().size;
        float const h = keyboardHeight();
        postKeyboard(kKeyboardWillShowNotification, m_keyboard->frame(), Rect(0, size.height - h, size.width, h));
    }
}

void Window::moveCaret(int move)
{
    auto* input = dynamic_cast<TextInputView*>(m_firstResponder);
    // The move arrives as a plain int, so values outside the enum are dropped before the cast. The
    // test relies on Caret_Left being the lowest value and Caret_End the highest.
    if (input && move >= TextInputView::Caret_Left && move <= TextInputView::Caret_End) {
        CallGuard keep(input);
        input->moveCaret(static_cast<TextInputView::CaretMove>(move));
    }
}

void Window::deleteBackward()
{
    // Serves the backspace key of the on-screen keyboard as well, through onKey.
    if (auto* input = dynamic_cast<TextInputView*>(m_firstResponder)) {
        CallGuard keep(input);
        input->deleteBackward();
    }
}

}  // namespace vk
