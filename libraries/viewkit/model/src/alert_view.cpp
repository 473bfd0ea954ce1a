#include "vk/alert_view.h"

#include <algorithm>

#include "CCCommon.h"
#include "platform/platform.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"

namespace vk {

namespace {

// The measures in points are shared by sizeThatFits and layoutSubviews, which must agree or the
// buttons would run into the text.
const float kWidth = 284;
const float kPadding = 12;
const float kButtonHeight = 43;
const float kButtonGap = 10;
const double kFadeOut = 0.2;
// Ids of alerts the kit records itself, apart from the stand-in's.
int g_nextRecordId = 1;

}  // namespace

AlertView::AlertView()
{
    Image* bg = Image::named("vk_alert.png");
    // Added first, the background lies under the labels and the buttons. Without the bundle image
    // a rounded dark box takes its place, so the white text stays readable.
    m_background = ImageView::create(Rect(), bg ? bg->resizable(EdgeInsets(20, 20, 20, 20)) : nullptr);
    if (!bg) {
        m_background->setBackgroundColor(Color::rgb(0x14284c, 0.9f));
        m_background->setCornerRadius(10);
    }
    addSubview(m_background);
    m_title = Label::create();
    m_title->setFont(Font::bold(18));
    m_title->setTextColor(Color::white());
    m_title->setTextAlignment(TextAlignment_Center);
    m_title->setNumberOfLines(0);
    m_title->setShadowColor(Color::black(0.5f));
    addSubview(m_title);
    m_message = Label::create();
    m_message->setFont(Font::system(16));
    m_message->setTextColor(Color::white());
    m_message->setTextAlignment(TextAlignment_Center);
    m_message->setNumberOfLines(0);
    addSubview(m_message);
}

AlertView* AlertView::create(std::string const& title, std::string const& message, AlertViewDelegate* delegate,
                             std::string const& cancelButtonTitle, std::vector<std::string> const& otherButtonTitles)
{
    auto* a = new AlertView();
    a->setTitle(title);
    a->setMessage(message);
    a->setDelegate(delegate);
    // The cancel button is added before the others and so gets index 0. With an empty title no
    // cancel button is made and m_cancelIndex keeps its initial value.
    if (!cancelButtonTitle.empty()) a->m_cancelIndex = a->addButton(cancelButtonTitle);
    for (std::string const& t : otherButtonTitles) a->addButton(t);
    a->autorelease();
    return a;
}

AlertView::~AlertView()
{
    if (m_platformId > 0 && !m_answered) platform::alerts().forgetListener(this);
    if (m_overlay) m_overlay->release();
}

void AlertView::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    // Only the title stands for the alert in the dump; the message appears there through its own
    // label.
    out.text = m_titleText;
}

void AlertView::setTitle(std::string const& title)
{
    m_titleText = title;
    m_title->setText(title);
    setNeedsLayout();
}

void AlertView::setMessage(std::string const& message)
{
    m_messageText = message;
    m_message->setText(message);
    setNeedsLayout();
}

int AlertView::addButton(std::string const& title)
{
    m_buttonTitles.push_back(title);
    // Before show() the title alone is kept, as show() builds the buttons. Once visible, the whole
    // row is built anew.
    if (m_visible) buildButtons();
    return static_cast<int>(m_buttonTitles.size()) - 1;
}

std::string AlertView::buttonTitle(int index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttonTitles[static_cast<size_t>(index)] : std::string();
}

Button* AlertView::buttonAt(int index) const
{
    // Checked against the built buttons, not the titles, so before show() this gives null even for
    // an index that buttonTitle() answers.
    return index >= 0 && static_cast<size_t>(index) < m_buttons.size() ? m_buttons[static_cast<size_t>(index)]
                                                                       : nullptr;
}

void AlertView::buildButtons()
{
    // m_buttons holds plain pointers and the view tree owns the buttons, so the list is emptied
    // together with their removal. Button i keeps matching title i, which onButton relies on to
    // turn a sender into an index.
    for (Button* b : m_buttons) b->removeFromSuperview();
    m_buttons.clear();
    Image* normal = Image::named("vk_alert_button.png");
    Image* cancel = Image::named("vk_alert_button_cancel.png");
    EdgeInsets const caps(12, 12, 12, 12);
    for (int i = 0; i < numberOfButtons(); ++i) {
        Button* b = Button::create();
        Image* img = i == m_cancelIndex ? cancel : normal;
        b->setBackgroundImage(img ? img->resizable(caps) : nullptr);
        if (!img) {
            b->setBackgroundColor(Color::rgb(0x4a6a9a));
            b->setCornerRadius(6);
        }
        b->setTitle(m_buttonTitles[static_cast<size_t>(i)]);
        b->setTitleFont(Font::bold(17));
        b->setTitleColor(Color::white());
        b->titleLabel()->setShadowColor(Color::black(0.5f));
        b->addTarget(this, menu_selector(AlertView::onButton), ControlEvent_TouchUpInside);
        // Only the cancel button answers the back key.
        b->setAnswersBack(i == m_cancelIndex);
        addSubview(b);
        m_buttons.push_back(b);
    }
    setNeedsLayout();
}

float AlertView::textHeight() const
{
    // Wraps at the standard width of 284 - 2 * 12 = 260 points. The top margin and the gap of 8
    // after each text are those of layoutSubviews; an empty text takes no room at all.
    float const wrap = kWidth - 2 * kPadding;
    float h = 16;
    if (!m_titleText.empty()) h += measureText(m_titleText, m_title->font(), wrap).height + 8;
    if (!m_messageText.empty()) h += measureText(m_messageText, m_message->font(), wrap).height + 8;
    return h + 8;
}

Size AlertView::sizeThatFits(Size) const
{
    int const n = numberOfButtons();
    // Two buttons share one row, any other number takes a row each. Three buttons need 3 * (43 +
    // 10) = 159 points, two need 53.
    int const rows = n == 0 ? 0 : (n == 2 ? 1 : n);
    float const buttons = static_cast<float>(rows) * (kButtonHeight + kButtonGap);
    return Size(kWidth, textHeight() + buttons + 6);
}

void AlertView::layoutSubviews()
{
    Size const s = bounds().size;
    m_background->setFrame(Rect(0, 0, s.width, s.height));
    float const wrap = std::max(s.width - 2 * kPadding, 0.f);
    float y = 16;
    if (!m_titleText.empty()) {
        float const h = measureText(m_titleText, m_title->font(), wrap).height;
        m_title->setFrame(Rect(kPadding, y, wrap, h));
        y += h + 8;
    }
    if (!m_messageText.empty()) {
        float const h = measureText(m_messageText, m_message->font(), wrap).height;
        m_message->setFrame(Rect(kPadding, y, wrap, h));
    }
    // Buttons from the bottom up: two side by side (cancel on the left), else one per row
    // with the cancel button last.
    int const n = static_cast<int>(m_buttons.size());
    // The 14 points are the closing 8 of textHeight() and the 6 of sizeThatFits(). At the natural
    // size the topmost button therefore starts 10 points below the text's end gap.
    float const bottom = s.height - 14;
    if (n == 2) {
        float const w = (wrap - kButtonGap) / 2;
        // With two buttons the indices are 0 and 1, so 1 - left is the other one. Without a cancel
        // button the first goes left. At the standard width each is (260 - 10) / 2 = 125 wide, and
        // the right one starts at 12 + 125 + 10 = 147.
        int const left = m_cancelIndex >= 0 ? m_cancelIndex : 0;
        m_buttons[static_cast<size_t>(left)]->setFrame(Rect(kPadding, bottom - kButtonHeight, w, kButtonHeight));
        m_buttons[static_cast<size_t>(1 - left)]->setFrame(
            Rect(kPadding + w + kButtonGap, bottom - kButtonHeight, w, kButtonHeight));
        return;
    }
    std::vector<int> order;
    for (int i = 0; i < n; ++i) {
        if (i != m_cancelIndex) order.push_back(i);
    }
    if (m_cancelIndex >= 0 && m_cancelIndex < n) order.push_back(m_cancelIndex);
    // Top of the first row, counted up from the bottom edge: with three buttons it is bottom - 43
    // - 2 * 53 = bottom - 149, and the last row then ends exactly at bottom.
    float row = bottom - kButtonHeight - static_cast<float>(n - 1) * (kButtonHeight + kButtonGap);
    for (int i : order) {
        m_buttons[static_cast<size_t>(i)]->setFrame(Rect(kPadding, row, wrap, kButtonHeight));
        row += kButtonHeight + kButtonGap;
    }
}

void AlertView::show()
{
    // An alert is shown once: after an answer it can't be shown again.
    if (m_visible || m_answered) return;
    CallGuard keep(this);
    buildButtons();
    std::vector<std::string> others;
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex) others.push_back(m_buttonTitles[static_cast<size_t>(i)]);
    }
    std::string const cancel = m_cancelIndex >= 0 ? m_buttonTitles[static_cast<size_t>(m_cancelIndex)] : "";
    // A scripted answer of the stand-in answers this alert; otherwise a tap does.
    auto* desktop = dynamic_cast<platform::DesktopAlertViews*>(&platform::alerts());
    if (desktop && desktop->scriptedAnswersLeft() > 0) {
        platform::AlertView spec;
        spec.title = m_titleText;
        spec.message = m_messageText;
        spec.cancelButton = cancel;
        spec.otherButtons = others;
        m_platformId = desktop->show(spec, this);
    } else {
        m_recordId = g_nextRecordId++;
        platform::recordCall(platform::IAlertViews::kServiceName, "show",
                             platform::CallArgs()
                                 .set("id", m_recordId)
                                 .set("title", m_titleText)
                                 .set("message", m_messageText)
                                 .set("cancelButton", cancel)
                                 .set("otherButtons", others)
                                 .set("answer", -1)
                                 .set("scripted", false)
                                 .set("tag", tag()));
    }
    Window* window = Window::key();
    if (!window) {
        cocos2d::CCLog("alerts: no key window to show \"%s\" in", m_titleText.c_str());
        return;
    }
    // Told before the size is measured, so a title or message the delegate changes now still
    // counts.
    tellDelegate(delegate(), AlertViewDelegate::Op_WillPresent,
                 [this](AlertViewDelegate* d) { d->willPresentAlertView(this); });
    Size const natural = sizeThatFits(Size());
    Size const asked = bounds().size;
    // The natural size is the minimum; larger bounds set by the caller are kept. Bounds of 0 x 0
    // simply give the natural size.
    Size const size(std::max(natural.width, asked.width), std::max(natural.height, asked.height));
    Size const screen = window->bounds().size;
    m_overlay = View::create(Rect(Point(), screen));
    // This reference is m_overlay's own, given back by the fade-out's completion or, failing that,
    // by the destructor.
    m_overlay->retain();
    m_overlay->setBackgroundColor(Color::black(0.4f));
    m_overlay->setAutoresizingMask(Autoresizing_FlexibleSize);
    // Centred, so 284 points on a 480 point screen start at x = 98. The frame must be set before
    // the pop-in scales the view, since setFrame divides the size by the current scale.
    setFrame(Rect((screen.width - size.width) / 2, (screen.height - size.height) / 2, size.width, size.height));
    setAutoresizingMask(Autoresizing_FlexibleLeftMargin | Autoresizing_FlexibleRightMargin |
                        Autoresizing_FlexibleTopMargin | Autoresizing_FlexibleBottomMargin);
    m_overlay->addSubview(this);
    window->addSubview(m_overlay);
    m_visible = true;
    layoutIfNeeded();
    // Pops in: the dimming fades in while the alert swells past its size and settles.
    m_overlay->setAlpha(0);
    animate(0.2, [this] { m_overlay->setAlpha(1); });
    // Held for the pop-in, whose completion uses the alert, and released at that completion's end.
    retain();
    // The key times are shares of 0.4 s: from nearly nothing to 1.1 at 0.2 s, back to 0.9 at 0.3 s
    // and to full size at 0.4 s.
    animateKeyframes(this, KeyframeProperty_Scale, {0.01f, 1.1f, 0.9f, 1.0f}, {0, 0.5f, 0.75f, 1}, 0.4, [this](bool) {
        // An alert answered during the pop-in gets no did-present notice, which would otherwise
        // follow its will-dismiss.
        if (m_visible && !m_answered) {
            tellDelegate(delegate(), AlertViewDelegate::Op_DidPresent,
                         [this](AlertViewDelegate* d) { d->didPresentAlertView(this); });
        }
        release();
    });
}

void AlertView::onButton(cocos2d::CCObject* sender)
{
    auto it = std::find(m_buttons.begin(), m_buttons.end(), sender);
    if (it == m_buttons.end()) return;
    answer(static_cast<int>(it - m_buttons.begin()), true, true);
}

void AlertView::onAlertViewButtonClicked(int alertId, int buttonIndex)
{
    if (alertId != m_platformId) return;
    // The stand-in recorded the answer itself.
    answer(buttonIndex, true, false);
}

void AlertView::dismiss(int buttonIndex, bool animated)
{
    if (m_answered) return;
    platform::recordCall(
        platform::IAlertViews::kServiceName, "dismiss",
        platform::CallArgs().set("id", m_platformId > 0 ? m_platformId : m_recordId).set("buttonIndex", buttonIndex));
    // Passed on as no click, so the delegate hears of the dismissal but not of a clicked button.
    // The record above has already noted it.
    answer(buttonIndex, false, false);
    // The overlay is taken down in the fade's completion, so an unanimated dismissal cuts the fade
    // short instead of having a path of its own.
    if (!animated && m_overlay) {
        Animator::shared().removeAnimations(m_overlay);
    }
}

void AlertView::answer(int buttonIndex, bool clicked, bool record)
{
    if (m_answered) return;
    // Set before any delegate call: a delegate that calls dismiss() from its click handler comes
    // back here and is turned away.
    m_answered = true;
    CallGuard keep(this);
    if (m_platformId > 0) platform::alerts().forgetListener(this);
    if (record) {
        platform::recordCall(platform::IAlertViews::kServiceName, "clickedButton",
                             platform::CallArgs()
                                 .set("id", m_platformId > 0 ? m_platformId : m_recordId)
                                 .set("buttonIndex", buttonIndex));
    }
    if (clicked) {
        tellDelegate(delegate(), AlertViewDelegate::Op_ClickedButton,
                     [this, buttonIndex](AlertViewDelegate* d) { d->alertViewClickedButton(this, buttonIndex); });
    }
    tellDelegate(delegate(), AlertViewDelegate::Op_WillDismiss,
                 [this, buttonIndex](AlertViewDelegate* d) { d->alertViewWillDismiss(this, buttonIndex); });
    // An alert that never reached a window has nothing to fade, so did-dismiss follows at once.
    if (!m_visible) {
        tellDelegate(delegate(), AlertViewDelegate::Op_DidDismiss,
                     [this, buttonIndex](AlertViewDelegate* d) { d->alertViewDidDismiss(this, buttonIndex); });
        return;
    }
    // Fades out, then leaves the window.
    retain();
    View* overlay = m_overlay;
    // Taps during the fade can't press a button any more.
    for (Button* b : m_buttons) b->setEnabled(false);
    AnimationOptions o;
    o.duration = kFadeOut;
    animate(
        o, [overlay] { overlay->setAlpha(0); },
        [this, buttonIndex](bool) {
            m_visible = false;
            if (m_overlay) {
                View* ov = m_overlay;
                // Cleared before the views come apart, so the destructor can't release the overlay
                // a second time.
                m_overlay = nullptr;
                removeFromSuperview();
                ov->removeFromSuperview();
                ov->release();
            }
            tellDelegate(delegate(), AlertViewDelegate::Op_DidDismiss,
                         [this, buttonIndex](AlertViewDelegate* d) { d->alertViewDidDismiss(this, buttonIndex); });
            // Must come last, as it may delete the alert.
            release();
        });
}

}  // namespace vk
