/*
 * Implements the view tree: geometry, ownership of subviews, layout, hit testing, the back key and
 * gesture recognisers. A view stores a centre, bounds, scale and rotation, and its frame is worked
 * out from them. Changes of frame, bounds and centre tell the animator first and then meet in
 * applyGeometry, which lets subviews resize when the size differs. A parent retains its subviews,
 * and insertion and removal keep the list, the superview pointer and the window in step. Layout is
 * put off: a flag marks a view, and layoutIfNeeded clears it from the parent downwards.
 */
#include "vk/view.h"

#include <algorithm>
#include <cmath>

#include "vk/animation.h"
#include "vk/gesture.h"
#include "vk/weak.h"
#include "vk/window.h"

namespace vk {

namespace {

bool validScale(float s)
{
    // Zero is refused because setFrame and fromSuperview divide by the scale. Negative values
    // pass.
    return std::isfinite(s) && s != 0;
}

// Splits a change of the superview's length among the flexible parts of one axis, in
// proportion to their lengths (evenly when they are all zero).
void resizeAxis(float& pos, float& len, float oldTotal, float newTotal, bool flexLead, bool flexLen, bool flexTrail)
{
    float const delta = newTotal - oldTotal;
    if (delta == 0 || !(flexLead || flexLen || flexTrail)) return;
    float const lead = pos;
    float const trail = oldTotal - pos - len;
    // A negative margin, from a view that sticks out of its superview, counts as zero and takes no
    // share.
    float const parts[3] = {flexLead ? std::max(lead, 0.f) : 0.f, flexLen ? std::max(len, 0.f) : 0.f,
                            flexTrail ? std::max(trail, 0.f) : 0.f};
    int const count = int(flexLead) + int(flexLen) + int(flexTrail);
    float const sum = parts[0] + parts[1] + parts[2];
    auto share = [&](int i, bool flexible) {
        if (!flexible) return 0.f;
        // With lead 10, length 30 and trail 60, all flexible, growth from 100 to 200 adds 10, 30
        // and 60. If only the two margins flex and both are zero, each takes half of the change.
        return sum > 0 ? delta * parts[i] / sum : delta / static_cast<float>(count);
    };
    // The trailing share needs no store: it is what remains once position and length are set.
    pos += share(0, flexLead);
    len += share(1, flexLen);
}

}  // namespace

Point Touch::locationIn(View const* v) const
{
    // Without a view the point stays in window coordinates.
    return v ? v->convertFromWindow(location) : location;
}

Point Touch::previousLocationIn(View const* v) const
{
    return v ? v->convertFromWindow(previousLocation) : previousLocation;
}

View* View::create(Rect const& frame)
{
    View* v = new View();
    v->setFrame(frame);
    // The pool takes over the creation reference, so a caller who wants to keep the view must
    // retain it or add it to a tree.
    v->autorelease();
    return v;
}

View::~View()
{
    for (View* v : m_subviews) {
        // A subview that someone else retains outlives this view, so its back pointer is cleared
        // before its window hooks run and before the release.
        v->m_superview = nullptr;
        v->setWindowInTree(nullptr);
        v->release();
    }
    for (GestureRecognizer* r : m_recognizers) {
        // The recogniser may live on elsewhere and must not point at a destroyed view.
        r->m_view = nullptr;
        r->release();
    }
    if (m_drawing) m_drawing->release();
}

void View::describe(ViewDescription& out) const
{
    out.className = className();
}

// ---- geometry

Rect View::frame() const
{
    float const w = m_bounds.size.width * m_scale;
    float const h = m_bounds.size.height * m_scale;
    if (m_rotation == 0) return Rect(m_center.x - w / 2, m_center.y - h / 2, w, h);
    // The box around the turned rectangle.
    float const c = std::fabs(std::cos(m_rotation)), s = std::fabs(std::sin(m_rotation));
    // A 100 by 20 view after a quarter turn has c = 0 and s = 1, so the box is 20 by 100.
    float const bw = w * c + h * s, bh = w * s + h * c;
    return Rect(m_center.x - bw / 2, m_center.y - bh / 2, bw, bh);
}

// Works back from a frame to centre and bounds size: a frame 100 wide at scale 2 gives bounds 50
// wide. With a scale of zero the frame's size is taken as it is. For a turned view the result
// matches the asked frame at whole quarter turns.
void View::setFrame(Rect const& frame)
{
    float const s = validScale(m_scale) ? m_scale : 1.f;
    Size size(frame.size.width / s, frame.size.height / s);
    if (isAcross()) std::swap(size.width, size.height);
    // Called while the view still holds its old geometry; the change follows.
    Animator::shared().willChange(this, Animator::Property_Geometry);
    applyGeometry(frame.center(), size);
}

bool View::isAcross() const
{
    // True when the turn is nearer to 90 or 270 degrees than to 0 or 180.
    return std::fabs(std::sin(m_rotation)) > std::fabs(std::cos(m_rotation));
}

void View::setRotation(float radians)
{
    if (!std::isfinite(radians)) return;
    assign(m_rotation, radians);
}

Point View::toSuperview(Point p) const
{
    // The point is taken relative to the middle of the bounds, scaled, turned, and then placed
    // around the centre. With bounds 100 by 50 at origin 0, scale 2 and centre (200, 200), the
    // point (0, 0) lands on (100, 150).
    float const x = (p.x - m_bounds.origin.x - m_bounds.size.width / 2) * m_scale;
    float const y = (p.y - m_bounds.origin.y - m_bounds.size.height / 2) * m_scale;
    if (m_rotation == 0) return Point(m_center.x + x, m_center.y + y);
    float const c = std::cos(m_rotation), s = std::sin(m_rotation);
    return Point(m_center.x + x * c - y * s, m_center.y + x * s + y * c);
}

Point View::fromSuperview(Point p) const
{
    // Undoes toSuperview in reverse order: shift, unscale, turn back. A scale of zero has no
    // inverse, so 1 stands in for it.
    float const k = validScale(m_scale) ? m_scale : 1.f;
    float x = (p.x - m_center.x) / k;
    float y = (p.y - m_center.y) / k;
    if (m_rotation != 0) {
        float const c = std::cos(m_rotation), s = std::sin(m_rotation);
        // The new x is held apart because the line for y still needs the old one.
        float const rx = x * c + y * s;
        y = -x * s + y * c;
        x = rx;
    }
    return Point(x + m_bounds.origin.x + m_bounds.size.width / 2, y + m_bounds.origin.y + m_bounds.size.height / 2);
}

void View::setBounds(Rect const& bounds)
{
    Animator::shared().willChange(this, Animator::Property_Geometry);
    // The origin is stored here because applyGeometry deals only with centre and size. The centre
    // stays, so a new size grows or shrinks the view evenly about it.
    if (bounds.origin != m_bounds.origin) {
        m_bounds.origin = bounds.origin;
        changed();
    }
    applyGeometry(m_center, bounds.size);
}

void View::setBoundsOrigin(Point origin)
{
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
    // Shifts where the subviews appear, since toSuperview subtracts the origin. The view's own
    // frame does not depend on it.
    assign(m_bounds.origin, origin);
}

void View::setCenter(Point center)
{
    Animator::shared().willChange(this, Animator::Property_Geometry);
    applyGeometry(center, m_bounds.size);
}

void View::setScale(float scale)
{
    if (!std::isfinite(scale)) return;
    Animator::shared().willChange(this, Animator::Property_Scale);
    applyScale(scale);
}

void View::applyGeometry(Point center, Size size)
{
    // One value that is not finite rejects the whole change, so centre and size never end up half
    // updated and no NaN reaches the subviews.
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(size.width) ||
        !std::isfinite(size.height)) {
        return;
    }
    assign(m_center, center);
    if (size != m_bounds.size) {
        Size const old = m_bounds.size;
        // The new size must be in place before boundsSizeChanged: subviews read it from their
        // superview and get only the old size as an argument.
        m_bounds.size = size;
        changed();
        boundsSizeChanged(old);
    }
}

void View::applyAlpha(float alpha)
{
    // A value that is not finite makes the view opaque; 1.5 becomes 1 and -0.2 becomes 0.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.f, 1.f) : 1.f;
    assign(m_alpha, alpha);
}

void View::applyScale(float scale)
{
    assign(m_scale, scale);
}

void View::boundsSizeChanged(Size oldSize)
{
    // Set before the autoresizing test, so a view that places its subviews itself is still laid
    // out after a size change.
    m_needsLayout = true;
    if (!m_autoresizesSubviews) return;
    // A snapshot: a resized subview may rearrange its siblings in its own code.
    std::vector<View*> const subs = m_subviews;
    for (View* v : subs) v->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    if (!m_superview || m_autoresizingMask == Autoresizing_None) return;
    Size const now = m_superview->bounds().size;
    // The sums use the frame, not the bounds, because the margins are measured in the superview's
    // units.
    Rect f = frame();
    unsigned const m = m_autoresizingMask;
    resizeAxis(f.origin.x, f.size.width, oldSize.width, now.width, m & Autoresizing_FlexibleLeftMargin,
               m & Autoresizing_FlexibleWidth, m & Autoresizing_FlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, now.height, m & Autoresizing_FlexibleTopMargin,
               m & Autoresizing_FlexibleHeight, m & Autoresizing_FlexibleBottomMargin);
    setFrame(f);
}

// ---- appearance

void View::setHidden(bool hidden)
{
    assign(m_hidden, hidden);
}

void View::setAlpha(float alpha)
{
    Animator::shared().willChange(this, Animator::Property_Alpha);
    applyAlpha(alpha);
}

void View::setBackgroundColor(Color const& color)
{
    assign(m_backgroundColor, color);
}

void View::setCornerRadius(float radius)
{
    radius = std::isfinite(radius) ? std::max(radius, 0.f) : 0.f;
    assign(m_cornerRadius, radius);
}

void View::setBorderWidth(float width)
{
    width = std::isfinite(width) ? std::max(width, 0.f) : 0.f;
    assign(m_borderWidth, width);
}

void View::setBorderColor(Color const& color)
{
    assign(m_borderColor, color);
}

void View::setClipsToBounds(bool clips)
{
    assign(m_clipsToBounds, clips);
}

// ---- tree

void View::addSubview(View* view)
{
    // The end of the list is the front: hitTest asks the last subview first.
    insertAt(view, m_subviews.size());
}

void View::insertSubview(View* view, size_t index)
{
    insertAt(view, index);
}

void View::insertSubviewAbove(View* view, View* sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    // An unknown sibling, or the view itself as sibling, falls back to the front.
    if (it == m_subviews.end() || view == sibling) {
        insertAt(view, m_subviews.size());
        return;
    }
    size_t index = static_cast<size_t>(it - m_subviews.begin()) + 1;
    // The view's own place counts as long as it is still in the list.
    auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
    // Detaching the view shifts later siblings down by one. Moving A above C in A, B, C starts
    // with index 3, drops to 2, and gives B, C, A.
    if (own != m_subviews.end() && own < it) --index;
    insertAt(view, index);
}

void View::insertSubviewBelow(View* view, View* sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    if (it == m_subviews.end() || view == sibling) {
        insertAt(view, m_subviews.size());
        return;
    }
    size_t index = static_cast<size_t>(it - m_subviews.begin());
    auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
    // The same shift as above: moving A below C in A, B, C takes index 2 down to 1 and gives B, A,
    // C.
    if (own != m_subviews.end() && own < it) --index;
    insertAt(view, index);
}

void View::insertAt(View* view, size_t index)
{
    if (!view || view == this) return;
    // A view cannot become a subview of its own descendant, and a window is always a root.
    if (isDescendantOf(view) || dynamic_cast<Window*>(view)) return;
    // Detaching gives up the old parent's reference before the new one is taken, so the view has
    // to be held across the move.
    CallGuard keep(view);
    view->willMoveToSuperview(this);
    if (isDescendantOf(view)) return;  // the hook rearranged the tree
    if (view->m_superview) view->detachFromSuperview();
    view->retain();
    // Detaching a view that was already in this list shortens it, so an index equal to the old
    // size has to be clamped.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    // Set before the window is passed down, so didMoveToWindow already sees the new superview.
    view->m_superview = this;
    changed();
    view->setWindowInTree(m_window);
    didAddSubview(view);
}

// The parent's hook runs while the view is still in the list, and the window is cleared after the
// link is gone. The release comes last because it may drop the final reference, so callers must
// hold the view.
void View::detachFromSuperview()
{
    View* parent = m_superview;
    if (!parent) return;
    parent->willRemoveSubview(this);
    auto it = std::find(parent->m_subviews.begin(), parent->m_subviews.end(), this);
    if (it != parent->m_subviews.end()) parent->m_subviews.erase(it);
    m_superview = nullptr;
    parent->changed();
    setWindowInTree(nullptr);
    release();
}

void View::removeFromSuperview()
{
    if (!m_superview) return;
    CallGuard keep(this);
    willMoveToSuperview(nullptr);
    detachFromSuperview();
}

void View::bringSubviewToFront(View* view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end()) return;
    // The pointer only changes its place in the list, so the parent's reference carries over
    // without retain or release.
    m_subviews.erase(it);
    m_subviews.push_back(view);
    changed();
}

void View::sendSubviewToBack(View* view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end()) return;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), view);
    changed();
}

// A view counts as its own descendant. insertAt relies on this walk to keep cycles out of the
// tree.
bool View::isDescendantOf(View const* ancestor) const
{
    for (View const* v = this; v; v = v->m_superview) {
        if (v == ancestor) return true;
    }
    return false;
}

// Searches depth first with this view ahead of its subviews, so the first match in that order wins
// when tags repeat.
View* View::viewWithTag(int tag)
{
    if (m_tag == tag) return this;
    for (View* v : m_subviews) {
        if (View* found = v->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// The old window hears of the leaving view while the view still points at it. Subviews switch
// before this view's own hook, so didMoveToWindow runs from the deepest views upwards. The early
// return relies on a subtree sharing one window.
void View::setWindowInTree(Window* window)
{
    if (m_window == window) return;
    if (m_window) m_window->windowLeaving(this);
    m_window = window;
    for (View* v : m_subviews) v->setWindowInTree(window);
    didMoveToWindow();
}

// ---- layout

void View::setNeedsLayout()
{
    m_needsLayout = true;
}

void View::layoutIfNeeded()
{
    CallGuard keep(this);
    if (m_needsLayout) {
        // Cleared before the call, so a request for layout made inside layoutSubviews survives
        // until the next pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Subviews are visited even when this view was not marked, because setNeedsLayout does not
    // tell the superviews. The copy keeps the loop steady while layout code changes the list.
    std::vector<View*> const subs = m_subviews;
    for (View* v : subs) {
        CallGuard child(v);
        v->layoutIfNeeded();
    }
}

Size View::sizeThatFits(Size) const
{
    return m_bounds.size;
}

void View::sizeToFit()
{
    // The frame's origin is kept, so the size changes from that corner and not about the centre.
    Rect f = frame();
    Size const s = sizeThatFits(Size(m_bounds.size.width * m_scale, m_bounds.size.height * m_scale));
    f.size = Size(s.width * m_scale, s.height * m_scale);
    // The frame of a view lying across holds the size turned.
    if (isAcross()) std::swap(f.size.width, f.size.height);
    setFrame(f);
}

// ---- coordinates

Point View::convertToWindow(Point p) const
{
    // The walk stops at the root without applying the root's own centre or scale: its bounds
    // coordinates are the window coordinates. In a tree without a window the result is relative to
    // the topmost view.
    for (View const* v = this; v->m_superview; v = v->m_superview) p = v->toSuperview(p);
    return p;
}

Point View::convertFromWindow(Point p) const
{
    // Root first, down to this view.
    std::vector<View const*> chain;
    for (View const* v = this; v->m_superview; v = v->m_superview) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Point View::convertPoint(Point p, View const* to) const
{
    Point const w = convertToWindow(p);
    // Both conversions go through the root, so the result has meaning only when the two views
    // share one.
    return to ? to->convertFromWindow(w) : w;
}

Rect View::convertRect(Rect const& r, View const* to) const
{
    // The box around the four corners, which a turn moves apart.
    Point const corners[4] = {convertPoint(r.origin, to), convertPoint(Point(r.maxX(), r.minY()), to),
                              convertPoint(Point(r.minX(), r.maxY()), to), convertPoint(Point(r.maxX(), r.maxY()), to)};
    float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (Point const& c : corners) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- hit testing

bool View::pointInside(Point p) const
{
    return m_bounds.contains(p);
}

View* View::hitTest(Point p)
{
    // A hidden, nearly transparent or disabled view takes its whole subtree out of the search.
    if (m_hidden || m_alpha < 0.01f || !m_userInteraction) return nullptr;
    bool const inside = pointInside(p);
    // Without clipping, subviews that reach outside the bounds can still be hit, so the search
    // goes on even when the point is outside.
    if (m_clipsToBounds && !inside) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* v = *it;
        if (View* hit = v->hitTest(v->fromSuperview(p))) return hit;
    }
    return inside ? this : nullptr;
}

// ---- the back key

bool View::handleBack()
{
    // The same three tests as in hitTest: a view that cannot be touched does not take the back
    // key, nor do its subviews.
    if (m_hidden || m_alpha < 0.01f || !m_userInteraction) return false;
    return backKey();
}

bool View::backKey()
{
    std::vector<View*> const subviews = m_subviews;  // a page that closes changes the tree
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        View* v = *it;
        // Closing a page may drop the tree's reference to it while its own code is still running.
        v->retain();
        bool const taken = v->handleBack();
        v->release();
        if (taken) return true;
    }
    return false;
}

// ---- gesture recognisers

void View::addGestureRecognizer(GestureRecognizer* recognizer)
{
    if (!recognizer || recognizer->m_view == this) return;
    // Retained before it leaves its old view, whose release could otherwise be the last one.
    recognizer->retain();
    if (recognizer->m_view) recognizer->m_view->removeGestureRecognizer(recognizer);
    recognizer->m_view = this;
    m_recognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer)
{
    auto it = std::find(m_recognizers.begin(), m_recognizers.end(), recognizer);
    if (it == m_recognizers.end()) return;
    m_recognizers.erase(it);
    // Cleared before the release, which may destroy the recogniser.
    recognizer->m_view = nullptr;
    recognizer->release();
}

// ---- first responder

bool View::becomeFirstResponder()
{
    if (!canBecomeFirstResponder() || !m_window) return false;
    return m_window->setFirstResponder(this);
}

bool View::resignFirstResponder()
{
    // A view that is not the first responder has nothing to give up, which counts as success.
    if (!m_window || m_window->firstResponder() != this) return true;
    return m_window->resignResponder(this);
}

bool View::isFirstResponder() const
{
    return m_window && m_window->firstResponder() == this;
}

void View::removeAllAnimations()
{
    Animator::shared().removeAnimations(this);
}

void View::setDrawing(cocos2d::CCObject* drawing)
{
    if (drawing == m_drawing) return;
    // The new object is retained first, in case the old one holds the only reference to it.
    if (drawing) drawing->retain();
    if (m_drawing) m_drawing->release();
    m_drawing = drawing;
}

}  // namespace vk
