/*
 * Covers a view with a centred dark box that holds a spinner or a custom view above a text, and
 * fades it in and out. showOn creates and shows an overlay, and hideOn finds it again among the
 * view's subviews and removes it once hidden. Each show or hide raises m_generation, and delayed
 * or animated work remembers the number it started with, so a later call cancels it. Setters that
 * affect the box ask for layout, and layoutSubviews sizes the box from its content.
 */
#include "vk/progress_overlay.h"

#include <algorithm>
#include <cmath>

#include "vk/activity_indicator.h"
#include "vk/animation.h"
#include "vk/label.h"

namespace vk {

namespace {

const double kFade = 0.3;
const float kMargin = 20;
const float kGap = 8;

}  // namespace

ProgressOverlay::ProgressOverlay()
{
    setAutoresizingMask(Autoresizing_FlexibleSize);
    m_box = View::create();
    m_box->setBackgroundColor(Color::black(0.8f));
    m_box->setCornerRadius(10);
    m_box->setUserInteractionEnabled(false);
    m_indicator = ActivityIndicator::create(ActivityIndicatorStyle_WhiteLarge);
    m_label = Label::create();
    m_label->setFont(Font::bold(16));
    m_label->setTextColor(Color::white());
    m_label->setTextAlignment(TextAlignment_Center);
    // The members are used for the overlay's whole life, so it holds its own references; the
    // destructor gives them back.
    for (View* v : {m_box, static_cast<View*>(m_indicator), static_cast<View*>(m_label)}) v->retain();
    addSubview(m_box);
    m_box->addSubview(m_indicator);
    m_box->addSubview(m_label);
    // Invisible until show() raises the alpha.
    setAlpha(0);
}

ProgressOverlay::~ProgressOverlay()
{
    m_box->release();
    m_indicator->release();
    m_label->release();
    if (m_custom) m_custom->release();
}

ProgressOverlay* ProgressOverlay::create(View* covering)
{
    auto* o = new ProgressOverlay();
    // The bounds, not the frame, since the overlay is placed in the covered view's own
    // coordinates.
    if (covering) o->setFrame(covering->bounds());
    o->autorelease();
    return o;
}

ProgressOverlay* ProgressOverlay::showOn(View* view, bool animated)
{
    if (!view) return nullptr;
    ProgressOverlay* o = create(view);
    view->addSubview(o);
    o->show(animated);
    return o;
}

ProgressOverlay* ProgressOverlay::find(View* view)
{
    if (!view) return nullptr;
    auto const& subs = view->subviews();
    // Searched from the back, so the overlay added last is found first. Direct subviews only.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto* o = dynamic_cast<ProgressOverlay*>(*it)) return o;
    }
    return nullptr;
}

ProgressOverlay* ProgressOverlay::find(View* view, int tag)
{
    if (!view) return nullptr;
    auto const& subs = view->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        auto* o = dynamic_cast<ProgressOverlay*>(*it);
        if (o && o->tag() == tag) return o;
    }
    return nullptr;
}

bool ProgressOverlay::hideOn(View* view, bool animated)
{
    ProgressOverlay* o = find(view);
    if (!o) return false;
    o->setRemovesFromSuperviewOnHide(true);
    o->hide(animated);
    return true;
}

bool ProgressOverlay::hideOn(View* view, int tag, bool animated)
{
    ProgressOverlay* o = find(view, tag);
    if (!o) return false;
    o->setRemovesFromSuperviewOnHide(true);
    o->hide(animated);
    return true;
}

void ProgressOverlay::setMode(ProgressOverlayMode mode)
{
    m_mode = mode;
    // The spinner runs only while the overlay is shown; for a mode set earlier, show() starts it.
    if (m_shown && mode == ProgressOverlayMode_Indeterminate) m_indicator->startAnimating();
    if (mode != ProgressOverlayMode_Indeterminate) m_indicator->stopAnimating();
    setNeedsLayout();
}

std::string const& ProgressOverlay::labelText() const
{
    return m_label->text();
}

void ProgressOverlay::setLabelText(std::string const& text)
{
    m_label->setText(text);
    setNeedsLayout();
}

void ProgressOverlay::setCustomView(View* view)
{
    if (view == m_custom) return;
    // The new view is retained before the old one is let go, in case the old one holds the last
    // other reference to it.
    if (view) view->retain();
    if (m_custom) {
        m_custom->removeFromSuperview();
        m_custom->release();
    }
    m_custom = view;
    if (view) m_box->addSubview(view);
    setNeedsLayout();
}

void ProgressOverlay::layoutSubviews()
{
    // Example with a 40 by 40 custom view and a 100 by 20 text: the box is 100 + 40 = 140 wide and
    // 40 + 8 + 20 + 40 = 108 high, the view sits at (50, 20) and the text at (20, 68).
    Size const s = bounds().size;
    Point const o = bounds().origin;
    Size content;
    m_indicator->setHidden(m_mode != ProgressOverlayMode_Indeterminate);
    if (m_custom) m_custom->setHidden(m_mode != ProgressOverlayMode_CustomView);
    if (m_mode == ProgressOverlayMode_Indeterminate) {
        content = m_indicator->bounds().size;
    } else if (m_mode == ProgressOverlayMode_CustomView && m_custom) {
        content = m_custom->frame().size;
    }
    Size label;
    if (!m_label->text().empty()) {
        label = m_label->sizeThatFits(Size());
        // Four margins: one inside and one outside the box on both sides. In a view 320 wide the
        // text gets at most 240 and the box for it 280.
        label.width = std::min(label.width, std::max(s.width - 4 * kMargin, 0.f));
    }
    // The gap parts two things, so it is dropped when either the content or the text is missing.
    float const gap = content.height > 0 && label.height > 0 ? kGap : 0;
    float const w = std::max(content.width, label.width) + 2 * kMargin;
    float const h = content.height + gap + label.height + 2 * kMargin;
    m_box->setFrame(Rect(o.x + std::round((s.width - w) / 2), o.y + std::round((s.height - h) / 2), w, h));
    Rect const c(std::round((w - content.width) / 2), kMargin, content.width, content.height);
    if (m_mode == ProgressOverlayMode_Indeterminate) m_indicator->setFrame(c);
    if (m_mode == ProgressOverlayMode_CustomView && m_custom) m_custom->setFrame(c);
    m_label->setFrame(
        Rect(std::round((w - label.width) / 2), kMargin + content.height + gap, label.width, label.height));
}

void ProgressOverlay::show(bool animated)
{
    // Drops a waiting delayed hide and keeps the completion of a running fade-out from hiding this
    // new showing.
    ++m_generation;
    m_shown = true;
    if (m_mode == ProgressOverlayMode_Indeterminate) m_indicator->startAnimating();
    setNeedsLayout();
    if (!animated) {
        setAlpha(1);
        return;
    }
    animate(kFade, [this] { setAlpha(1); });
}

void ProgressOverlay::hide(bool animated)
{
    unsigned const generation = ++m_generation;
    m_shown = false;
    if (!animated) {
        setAlpha(0);
        hidden(generation);
        return;
    }
    // The animator holds the overlay until the completion returned.
    animate(
        kFade, [this] { setAlpha(0); },
        [this, generation](bool) {
            // A show() or another hide() during the fade has raised the number, and this
            // completion then does nothing.
            if (m_generation == generation) hidden(generation);
        });
}

void ProgressOverlay::hide(bool animated, double delay)
{
    unsigned const generation = ++m_generation;
    // A negative, infinite or NaN delay counts as zero.
    double const at = Animator::shared().now() + (std::isfinite(delay) ? std::max(delay, 0.0) : 0.0);
    Animator::shared().addTicker(this, [this, generation, animated, at](double) {
        if (m_generation != generation) return false;
        // The small tolerance keeps rounding in the clock's sums from costing one more tick.
        if (Animator::shared().now() + 1e-9 < at) return true;
        // This raises m_generation itself, so the fade and its completion run under a new number.
        hide(animated);
        return false;
    });
}

void ProgressOverlay::hidden(unsigned generation)
{
    // Leaving the superview may drop the last reference, and the members and the delegate are
    // still needed after that.
    CallGuard keep(this);
    m_indicator->stopAnimating();
    if (m_removeOnHide) removeFromSuperview();
    // Code run by the removal may have shown or hidden the overlay again; the delegate is then not
    // told of this older hide.
    if (m_generation != generation) return;
    tellDelegate(delegate(), ProgressOverlayDelegate::Op_WasHidden,
                 [this](ProgressOverlayDelegate* d) { d->progressOverlayWasHidden(this); });
}

}  // namespace vk
