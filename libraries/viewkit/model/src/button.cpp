/*
 * Turns touches into control events and shows a button whose title, colors and images depend on
 * its state. Control follows one touch at a time, switches the highlight with it and sends each
 * event to the targets registered for it. A change of the enabled, selected or highlighted flag
 * leads through stateChanged() to refresh(), which looks up the content for the new state, puts it
 * into the three subviews and asks for layout. layoutSubviews() then places image and title side
 * by side over the background.
 */
#include "vk/button.h"

#include <algorithm>

#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/weak.h"

namespace vk {

namespace {

// How far outside its bounds a finger may stray and still count as on the control.
const float kTrackingSlop = 40.f;
const Color kRoundedTitle = Color::rgb(0x385487);
const Color kRoundedHighlight = Color::rgb(0x1a6cf0);

}  // namespace

// ---- control

void Control::addTarget(cocos2d::CCObject* target, cocos2d::SEL_MenuHandler action, unsigned events)
{
    if (!target || !action || events == 0) return;
    // The same target and action again only adds events: a reused cell that sets up its button
    // for every row sends one action per tap.
    for (Target& t : m_targets) {
        if (t.object.get() == target && t.action == action) {
            t.events |= events;
            return;
        }
    }
    m_targets.push_back(Target{cocos2d::CCWeakRef<cocos2d::CCObject>(target), action, events});
}

// A null target means all targets. Only the given events are cleared: an entry for touch down and
// touch up inside that loses the second keeps the first. Entries with no events left, or whose
// object is gone, are erased on the way.
void Control::removeTarget(cocos2d::CCObject* target, unsigned events)
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (!target || it->object.get() == target) {
            it->events &= ~events;
        }
        if (it->events == 0 || !it->object.get()) {
            it = m_targets.erase(it);
        } else {
            ++it;
        }
    }
}

void Control::sendActions(unsigned events)
{
    CallGuard keep(this);
    // A snapshot: an action may change the targets or let go of the control.
    std::vector<Target> const targets = m_targets;
    // A target removed by an earlier action in this loop is still called, because the snapshot
    // keeps its entry; one that no longer exists is skipped.
    for (Target const& t : targets) {
        if (!(t.events & events)) continue;
        cocos2d::CCObject* object = t.object.get();
        if (!object) continue;
        CallGuard keepTarget(object);
        (object->*t.action)(this);
    }
}

bool Control::backKey()
{
    if (!m_answersBack) return View::backKey();
    // A page whose back button is off stays, and nothing below it closes either.
    if (m_enabled) sendActions(ControlEvent_TouchDown | ControlEvent_TouchUpInside);
    return true;
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    // Forgets the touch in progress, so its later move or end is ignored and sends no event, not
    // even a cancel.
    if (!enabled) {
        m_highlighted = false;
        m_tracking = -1;
    }
    changed();
    stateChanged();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected) return;
    m_selected = selected;
    changed();
    stateChanged();
}

void Control::setHighlighted(bool highlighted)
{
    // touchesMoved() calls this for each movement; returning early spares a refresh while the
    // highlight stays the same.
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    changed();
    stateChanged();
}

// The bits combine, so a selected button under a finger is highlighted and selected at once.
// Button::lookup() deals with such mixtures.
unsigned Control::state() const
{
    unsigned s = ControlState_Normal;
    if (m_highlighted) s |= ControlState_Highlighted;
    if (!m_enabled) s |= ControlState_Disabled;
    if (m_selected) s |= ControlState_Selected;
    return s;
}

// While disabled, neither the control nor its subviews can be hit.
View* Control::hitTest(Point p)
{
    if (!m_enabled) return nullptr;
    return View::hitTest(p);
}

bool Control::isNear(Point local) const
{
    // Negative insets grow the rectangle: on a control 100 wide, x = 130 is still near and x = 150
    // is not.
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(local);
}

void Control::touchesBegan(Touch const& touch)
{
    // A second finger is ignored until the first one ends or is cancelled; -1 means no touch is
    // tracked.
    if (!m_enabled || m_tracking >= 0) return;
    m_tracking = touch.id;
    setHighlighted(true);
    sendActions(ControlEvent_TouchDown);
}

void Control::touchesMoved(Touch const& touch)
{
    if (touch.id != m_tracking) return;
    bool const near = isNear(touch.locationIn(this));
    // Sliding off drops the highlight and sliding back restores it, as the touch stays tracked in
    // between.
    setHighlighted(near);
    sendActions(near ? ControlEvent_TouchDragInside : ControlEvent_TouchDragOutside);
}

void Control::touchesEnded(Touch const& touch)
{
    if (touch.id != m_tracking) return;
    // Tracking and highlight are cleared before the actions go out, so an action finds the control
    // at rest.
    m_tracking = -1;
    bool const near = isNear(touch.locationIn(this));
    setHighlighted(false);
    sendActions(near ? ControlEvent_TouchUpInside : ControlEvent_TouchUpOutside);
}

void Control::touchesCancelled(Touch const& touch)
{
    if (touch.id != m_tracking) return;
    m_tracking = -1;
    setHighlighted(false);
    sendActions(ControlEvent_TouchCancel);
}

// ---- button

Button::Button()
{
    m_background = ImageView::create(Rect());
    addSubview(m_background);
    m_image = ImageView::create(Rect());
    m_image->setContentMode(ContentMode_ScaleAspectFit);
    addSubview(m_image);
    m_title = Label::create();
    m_title->setFont(Font::bold(15));
    m_title->setTextAlignment(TextAlignment_Center);
    addSubview(m_title);
}

Button::~Button()
{
    // Balances the retain made by putImage(), which never leaves a null in these tables.
    for (auto& kv : m_images) kv.second->release();
    for (auto& kv : m_backgrounds) kv.second->release();
}

// The button comes back autoreleased, so a caller that wants to keep it must retain it or hand it
// to an owner.
Button* Button::create(Rect const& frame, Type type)
{
    auto* b = new Button();
    b->m_type = type;
    if (type == Type_RoundedRect) {
        b->setBackgroundColor(Color::white());
        b->setCornerRadius(9);
        b->setBorderWidth(1);
        b->setBorderColor(Color::gray(0.6f));
        // Written straight into the table; the single refresh() below applies all of it.
        b->m_titleColors[ControlState_Normal] = kRoundedTitle;
        b->m_titleColors[ControlState_Highlighted] = Color::white();
    } else {
        b->m_titleColors[ControlState_Normal] = Color::white();
    }
    b->setFrame(frame);
    b->refresh();
    b->autorelease();
    return b;
}

void Button::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    out.text = currentTitle();
    // The image names the button; the background image does so only when there is none.
    if (Image* img = currentImage()) {
        out.imageName = img->name();
    } else if (Image* bg = currentBackgroundImage()) {
        out.imageName = bg->name();
    }
}

template <class T>
T const* Button::lookup(std::map<unsigned, T> const& m, unsigned state)
{
    // The exact state, then disabled, highlighted or selected alone, then normal.
    auto it = m.find(state);
    if (it != m.end()) return &it->second;
    // With entries for normal and selected only, the state highlighted plus selected finds no
    // exact match and nothing for highlighted, then returns the selected entry.
    for (unsigned bit : {static_cast<unsigned>(ControlState_Disabled), static_cast<unsigned>(ControlState_Highlighted),
                         static_cast<unsigned>(ControlState_Selected)}) {
        if (!(state & bit)) continue;
        it = m.find(bit);
        if (it != m.end()) return &it->second;
    }
    it = m.find(ControlState_Normal);
    return it != m.end() ? &it->second : nullptr;
}

void Button::setTitle(std::string const& title, unsigned state)
{
    // An empty title is an entry too: it shows no text for that state instead of falling back to
    // the normal title.
    m_titles[state] = title;
    refresh();
}

void Button::setTitleColor(Color const& color, unsigned state)
{
    m_titleColors[state] = color;
    refresh();
}

namespace {

// Puts a retained image into a per-state table (null: the state has none).
void putImage(std::map<unsigned, Image*>& table, Image* image, unsigned state)
{
    // Retained before the old image is released, so that setting the same image again cannot free
    // it.
    if (image) image->retain();
    auto it = table.find(state);
    if (it != table.end()) {
        it->second->release();
        table.erase(it);
    }
    // With null the entry stays erased, and the state falls back to the others through lookup().
    if (image) table[state] = image;
}

}  // namespace

void Button::setImage(Image* image, unsigned state)
{
    putImage(m_images, image, state);
    refresh();
}

void Button::setBackgroundImage(Image* image, unsigned state)
{
    putImage(m_backgrounds, image, state);
    refresh();
}

std::string Button::titleFor(unsigned state) const
{
    auto const* t = lookup(m_titles, state);
    return t ? *t : std::string();
}

Image* Button::imageFor(unsigned state) const
{
    auto const* i = lookup(m_images, state);
    return i ? *i : nullptr;
}

Image* Button::backgroundImageFor(unsigned state) const
{
    auto const* i = lookup(m_backgrounds, state);
    return i ? *i : nullptr;
}

void Button::setTitleFont(Font const& font)
{
    m_title->setFont(font);
    setNeedsLayout();
}

void Button::stateChanged()
{
    refresh();
}

void Button::refresh()
{
    unsigned const s = state();
    m_title->setText(titleFor(s));
    auto const* color = lookup(m_titleColors, s);
    Color c = color ? *color : Color::white();
    // Halves the alpha on top of whatever color was found, even one set for the disabled state.
    if (!isEnabled()) c = c.withAlpha(c.a * 0.5f);
    m_title->setTextColor(c);
    m_image->setImage(imageFor(s));
    m_background->setImage(backgroundImageFor(s));
    // Runs at each refresh, so on a rounded button another background color lasts only until the
    // next one.
    if (m_type == Type_RoundedRect) setBackgroundColor(isHighlighted() ? kRoundedHighlight : Color::white());
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets const& insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setContentHorizontalAlignment(ContentAlignment alignment)
{
    m_alignment = alignment;
    setNeedsLayout();
}

void Button::layoutSubviews()
{
    Size const size = bounds().size;
    m_background->setFrame(Rect(0, 0, size.width, size.height));
    Size imageSize = m_image->image() ? m_image->image()->size() : Size();
    // An image larger than the button shrinks to fit it, keeping its proportions.
    if (size.width > 0 && size.height > 0 && imageSize.width > 0 && imageSize.height > 0 &&
        (imageSize.width > size.width || imageSize.height > size.height)) {
        // An image of 200 by 50 in a button of 100 by 40 takes the smaller factor, 0.5, and
        // becomes 100 by 25.
        float const scale = std::min(size.width / imageSize.width, size.height / imageSize.height);
        imageSize = Size(imageSize.width * scale, imageSize.height * scale);
    }
    Size titleSize = m_title->text().empty() ? Size() : m_title->sizeThatFits(size);
    float const total = std::min(imageSize.width + titleSize.width, std::max(size.width, 0.f));
    // The image has priority and the title gets the rest: an image 20 wide and a title 150 wide in
    // a button of 100 leave the title 80.
    titleSize.width = std::max(0.f, std::min(titleSize.width, total - imageSize.width));
    // Centered, an image 20 wide and a title 50 wide in a button of 100 start at x = 15; a left
    // inset of 10 moves both by half of it, to 20. Left alignment uses the left inset in full and
    // ignores the right one.
    float x = m_alignment == ContentAlignment_Left
                  ? m_titleInsets.left
                  : (size.width - total) / 2 + (m_titleInsets.left - m_titleInsets.right) / 2;
    m_image->setFrame(Rect(x, (size.height - imageSize.height) / 2, imageSize.width, imageSize.height));
    x += imageSize.width;
    m_title->setFrame(Rect(x, (size.height - titleSize.height) / 2, titleSize.width, titleSize.height));
}

// Image and title add up in width and share the larger height. Title insets are not counted.
Size Button::sizeThatFits(Size size) const
{
    Size content;
    if (Image* img = currentImage()) content = img->size();
    if (!m_title->text().empty()) {
        Size const t = m_title->sizeThatFits(size);
        content.width += t.width;
        content.height = std::max(content.height, t.height);
    }
    if (m_type == Type_RoundedRect) {
        content.width += 24;
        content.height += 12;
    }
    // The background is a minimum, applied after the padding: a rounded button with a title of 50
    // by 18 needs 74 by 30, and a background of 80 by 20 makes that 80 by 30.
    if (Image* bg = currentBackgroundImage()) {
        content.width = std::max(content.width, bg->size().width);
        content.height = std::max(content.height, bg->size().height);
    }
    return content;
}

}  // namespace vk
