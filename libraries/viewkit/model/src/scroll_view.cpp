/*
 * Turns touches, wheel notches and clock ticks into a content offset and a zoom scale for one
 * view. The recognizer hands touches to trackBegan, trackMoved and trackEnded, which make a drag,
 * a pinch or a tap of them. When a drag ends, endDrag chooses between coasting and an eased
 * settling animation, and tick moves either one on until nothing is left to move. Offsets are
 * applied in moveTo, which also runs the subclass hook and tells the delegate. Delegate calls can
 * change the range or start other motion halfway through, so state is set before them and read
 * again after them.
 */
#include "vk/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "vk/animation.h"
#include "vk/gesture.h"
#include "vk/pull_view.h"

namespace vk {

namespace {

// Points a finger must travel along a scrollable axis before its touch becomes a drag. beginDrag
// takes the same distance off again, so the content does not jump when the drag starts.
const float kDragThreshold = 10.f;
// Seconds, used by startAnimation for scrolling and zooming as well as for settling.
const double kSettleDuration = 0.3;
// Seconds the indicators stay opaque after the last showIndicators. With the fade below they are
// gone after 0.5 + 0.2 = 0.7 seconds, unless something still moves.
const double kIndicatorHold = 0.5;
const double kIndicatorFade = 0.2;
const float kIndicatorThickness = 3.f;
const float kIndicatorMargin = 2.f;
const float kIndicatorMinimum = 7.f;

float distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Callers turn such points away early: a NaN is unequal to everything, itself included, so it
// would pass each "has it changed" test and then stay in the offset.
bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// An offset past an end while dragging: half the way with bouncing, none without.
float rubberBand(float target, float lo, float hi, bool bounces)
{
    // With a range of 0 to 300 and bouncing, a target of -40 gives -20 and a target of 360 gives
    // 330.
    if (target < lo) return bounces ? lo - (lo - target) / 2 : lo;
    if (target > hi) return bounces ? hi + (target - hi) / 2 : hi;
    return target;
}

// The resting offset of one paging axis: the page the finger left, or the next one in the
// direction it flicked, never more than one page from where the drag began.
float pageOffset(float offset, float startOffset, float velocity, float page, float lo, float hi)
{
    // Written as a negated test so that a NaN page size is caught along with zero and negative
    // ones, before the division below.
    if (!(page > 0)) return std::clamp(offset, lo, std::max(lo, hi));
    float const pos = offset / page;
    // With pages of 320 and an offset of 400, pos is 1.25: a finger at rest gives page 1 (320), a
    // flick forward gives ceil, page 2 (640), and a flick back gives floor, page 1.
    float target = std::round(pos);
    if (velocity > util::ScrollMotion::kStopSpeed) {
        target = std::ceil(pos);
    } else if (velocity < -util::ScrollMotion::kStopSpeed) {
        target = std::floor(pos);
    }
    // Counted from the page nearest the start of the drag: from offset 0, a drag to 900 gives pos
    // 2.8 and page 3, which is cut to page 1.
    float const start = std::round(startOffset / page);
    target = std::clamp(target, start - 1, start + 1);
    // The range has the last word, so the final stop may lie between pages when the range is no
    // whole number of pages. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires.
    return std::clamp(target * page, lo, std::max(lo, hi));
}

// Fast at first and slow at the end: half the time covers 1 - 0.125 = 0.875 of the way.
float ease(float t)
{
    float const u = 1 - t;
    return 1 - u * u * u;
}

}  // namespace

// The scroll view's finger: it sees every touch that begins on the view or among its
// descendants, controls included, and hands them to the view. Once the view claims the touch
// (a drag, a pinch, a touch that stopped the content) the views under it hear it cancelled.
class ScrollRecognizer : public GestureRecognizer {
public:
    static ScrollRecognizer* create()
    {
        auto* r = new ScrollRecognizer();
        r->autorelease();
        return r;
    }
    bool seesTouchesOfControls() const override { return true; }

    void touchBegan(Touch const& touch) override
    {
        // Only new touches are refused while disabled. Touches already in m_ids still deliver
        // their moves and their end, so the view is not left waiting for a finger.
        if (!isEnabled()) return;
        // The first finger opens a new gesture, which lets claim() work again. Further fingers
        // join the running one and leave its state alone.
        if (m_ids.empty()) m_state = GestureState_Possible;
        m_ids.insert(touch.id);
        if (ScrollView* s = owner()) s->trackBegan(touch);
    }
    void touchMoved(Touch const& touch) override
    {
        if (!m_ids.count(touch.id)) return;
        if (ScrollView* s = owner()) s->trackMoved(touch);
    }
    void touchEnded(Touch const& touch) override { finish(touch, false); }
    void touchCancelled(Touch const& touch) override { finish(touch, true); }

    void claim()
    {
        // A gesture is claimed once: a drag that turns into a pinch claims again, and that second
        // call does nothing.
        if (m_state == GestureState_Possible) setState(GestureState_Began);
    }

private:
    ScrollRecognizer() = default;
    // Null when the recognizer sits on no view or on one that is no scroll view, hence the test at
    // each use.
    ScrollView* owner() const { return dynamic_cast<ScrollView*>(view()); }
    void finish(Touch const& touch, bool cancelled)
    {
        // Touches that began while the recognizer was disabled were never entered, so their end is
        // dropped here.
        if (!m_ids.erase(touch.id)) return;
        if (ScrollView* s = owner()) s->trackEnded(touch, cancelled);
        // Decided only after the last finger, and after the view has dealt with it: Ended if the
        // view claimed the gesture, Failed if it stayed a tap or came to nothing.
        if (m_ids.empty()) m_state = hasRecognized() ? GestureState_Ended : GestureState_Failed;
    }

    // Ids of the fingers now down. Fingers the view ignores, such as a third one, are in here too,
    // so the gesture lasts until they have lifted as well.
    std::set<int> m_ids;
};

ScrollView* ScrollView::create(Rect const& frame)
{
    auto* v = new ScrollView();
    v->setFrame(frame);
    v->autorelease();
    return v;
}

ScrollView::ScrollView()
{
    // Children lie at content positions far outside the frame; without clipping they would show
    // beside the view.
    setClipsToBounds(true);
    m_recognizer = ScrollRecognizer::create();
    addGestureRecognizer(m_recognizer);
}

ScrollView::~ScrollView() = default;

// ---- content

void ScrollView::setContentSize(Size size)
{
    size.width = std::isfinite(size.width) ? std::max(size.width, 0.f) : 0.f;
    size.height = std::isfinite(size.height) ? std::max(size.height, 0.f) : 0.f;
    // An unchanged size ends here, which keeps repeated layout passes cheap: the table sets its
    // size on each of them.
    if (size == m_contentSize) return;
    m_contentSize = size;
    changed();
    // At rest, an offset the smaller content no longer reaches comes back at once.
    if (!isTracking() && !m_decelerating && m_animation.kind == Animation_None) moveTo(clamped(contentOffset()));
}

// The offset is taken as given, even past an end; callers that want it within the range clamp it
// first, as scrollRectToVisible does.
void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!finite(offset)) return;
    // This stops motion but not a finger: during a drag the next dragTo works from
    // m_dragStartOffset again and replaces the offset set here on the dragged axes.
    stopMotion();
    if (animated) {
        startAnimation(Animation_Scroll, offset);
    } else {
        moveTo(offset);
    }
}

// Insets widen the range of offsets, or narrow it when negative. Taking a top inset of 60 back to
// 0 while the content rests at y -60 leaves that offset out of range, so the content slides to 0.
void ScrollView::setContentInset(EdgeInsets const& inset)
{
    EdgeInsets const e(std::isfinite(inset.top) ? inset.top : 0, std::isfinite(inset.left) ? inset.left : 0,
                       std::isfinite(inset.bottom) ? inset.bottom : 0, std::isfinite(inset.right) ? inset.right : 0);
    if (e == m_inset) return;
    m_inset = e;
    // At rest, the content slides back within the new range.
    if (!isTracking() && !m_coasting && m_animation.kind == Animation_None &&
        clamped(contentOffset()) != contentOffset()) {
        // This flag goes with every settling animation. finishDeceleration clears it at the end
        // and tells the delegate.
        m_decelerating = true;
        startAnimation(Animation_Settle, clamped(contentOffset()));
    }
}

Point ScrollView::minimumContentOffset() const
{
    // A top inset of 60 allows an offset of -60, which puts the start of the content 60 points
    // below the top edge.
    return Point(-m_inset.left, -m_inset.top);
}

Point ScrollView::maximumContentOffset() const
{
    Point const lo = minimumContentOffset();
    Size const b = bounds().size;
    // Never less than the minimum, so content smaller than the view has a range of one point and
    // std::clamp always gets ordered bounds. Content 1000 high with a bottom inset of 20 in a view
    // of 480 ends at 540; content 300 high would give -160 and ends at the minimum instead.
    return Point(std::max(lo.x, m_contentSize.width + m_inset.right - std::max(b.width, 0.f)),
                 std::max(lo.y, m_contentSize.height + m_inset.bottom - std::max(b.height, 0.f)));
}

Point ScrollView::clamped(Point offset) const
{
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    return Point(std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y));
}

void ScrollView::scrollRectToVisible(Rect const& rect, bool animated)
{
    if (!finite(rect.origin) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) return;
    Point o = contentOffset();
    Size const b = bounds().size;
    // The far edge is brought in first and the near edge second, so a rectangle longer than the
    // view shows its start. In a view of 100 at offset 0, a rectangle at 150 of length 30 gives
    // 80; with length 200 the first line gives 250 and the second brings it back to 150.
    auto axis = [](float& off, float lo, float len, float view) {
        if (lo + len > off + view) off = lo + len - view;
        if (lo < off) off = lo;
    };
    axis(o.x, rect.minX(), rect.size.width, b.width);
    axis(o.y, rect.minY(), rect.size.height, b.height);
    setContentOffset(clamped(o), animated);
}

// ---- behaviour

void ScrollView::setScrollEnabled(bool enabled)
{
    if (enabled == m_scrollEnabled) return;
    m_scrollEnabled = enabled;
    m_recognizer->setEnabled(enabled);
    // A drag in progress ends as a cancelled one, without speed. Later events of the finger find
    // no matching m_trackId and are dropped.
    if (!enabled && isTracking()) {
        Touch t;
        t.id = m_trackId;
        t.location = m_trackPoint;
        if (m_secondId >= 0) m_secondId = -1;
        trackEnded(t, true);
    }
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    assign(m_showsHorizontal, shows);
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    assign(m_showsVertical, shows);
}

bool ScrollView::scrollByWheel(float notches, float points)
{
    float const by = notches * points;
    if (!std::isfinite(by) || isTracking()) return false;
    // The vertical axis wins when both can scroll; a view that scrolls only sideways takes the
    // same notch horizontally. The result tells the caller whether the notch was used.
    bool const vertical = canScrollVertically();
    if (!vertical && !canScrollHorizontally()) return false;
    if (m_paging) {
        // A notch turns a page, from the page the content is going to.
        Point const from = m_animation.kind == Animation_Settle ? m_animation.to : contentOffset();
        Size const page = bounds().size;
        float const size = vertical ? page.height : page.width;
        if (!(size > 0)) return false;
        // Counting from the target of a running settle lets quick notches add up: with pages of
        // 320, two notches of -1 from page 0 aim at 320 and then at 640, though the content has
        // barely moved.
        float const at = std::round((vertical ? from.y : from.x) / size) - notches;
        Point to = from;
        (vertical ? to.y : to.x) = at * size;
        // stopMotion also clears m_decelerating, so the flag can only be set after it.
        stopMotion();
        m_decelerating = true;
        startAnimation(Animation_Settle, clamped(to));
        return true;
    }
    if (vertical && by < 0 && wheelPullsAtEnd()) {
        wheelPull();
        return true;
    }
    Point offset = contentOffset();
    (vertical ? offset.y : offset.x) -= by;
    // The wheel moves the content at once, without animation or rubber band: one positive notch of
    // 40 points lowers the offset by 40, down to the minimum at most.
    stopMotion();
    moveTo(clamped(offset));
    return true;
}

bool ScrollView::wheelPullsAtEnd() const
{
    // At rest at the end: a notch that only reaches the end stops there.
    if (!m_bounces || m_coasting || m_animation.kind != Animation_None) return false;
    // The half point allows for rounding in offsets that come out of an animation.
    if (contentOffset().y < maximumContentOffset().y - 0.5f) return false;
    for (View* v : subviews()) {
        auto* pull = dynamic_cast<PullView*>(v);
        if (pull && !pull->isAtTop() && !pull->isHidden()) return true;
    }
    return false;
}

// Plays a whole drag past the end without a finger, so a delegate that reacts to drags sees the
// usual sequence of calls. endDrag finds the content out of range and without speed, and lets it
// slide back.
void ScrollView::wheelPull()
{
    CallGuard keep(this);
    stopMotion();
    m_dragging = true;
    m_dragX = false;
    m_dragY = true;
    m_dragStartOffset = contentOffset();
    showIndicators();
    tellDelegate(delegate(), ScrollViewDelegate::Op_WillBeginDragging,
                 [this](ScrollViewDelegate* d) { d->scrollViewWillBeginDragging(this); });
    // Read after the delegate call, which may have changed the insets or the content.
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    Point to = contentOffset();
    // Half the view's height past the end: at an end of 600 in a view of 400, the target of 1000
    // is banded to 800.
    to.y = rubberBand(m_dragStartOffset.y + bounds().size.height, lo.y, hi.y, true);
    moveTo(to);
    endDrag(false);
}

bool ScrollView::canScrollHorizontally() const
{
    if (!m_scrollEnabled) return false;
    // Content that fits the view still moves if it always bounces, but only while bouncing is on
    // at all.
    return maximumContentOffset().x > minimumContentOffset().x || (m_bounces && m_alwaysBounceHorizontal);
}

bool ScrollView::canScrollVertically() const
{
    if (!m_scrollEnabled) return false;
    return maximumContentOffset().y > minimumContentOffset().y || (m_bounces && m_alwaysBounceVertical);
}

// ---- zoom

void ScrollView::setMinimumZoomScale(float scale)
{
    // Zero, negative and non-finite values leave the old limit in place. The current scale is held
    // at or above this limit, and applyZoom divides by it, so the limit has to stay positive.
    if (std::isfinite(scale) && scale > 0) m_minimumZoom = scale;
}

void ScrollView::setMaximumZoomScale(float scale)
{
    if (std::isfinite(scale) && scale > 0) m_maximumZoom = scale;
}

// The delegate is asked anew each time. Null means the view cannot zoom, which is also the answer
// for a view that is not inside this one.
View* ScrollView::zoomView()
{
    View* v = askDelegate(delegate(), ScrollViewDelegate::Op_ViewForZooming, static_cast<View*>(nullptr),
                          [this](ScrollViewDelegate* d) { return d->viewForZooming(this); });
    return v && v != this && v->isDescendantOf(this) ? v : nullptr;
}

void ScrollView::setZoomScale(float scale, bool animated)
{
    if (!std::isfinite(scale)) return;
    // If the limits are crossed, the minimum wins.
    scale = std::clamp(scale, m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
    if (!zoomView()) return;
    stopMotion();
    if (animated) {
        // The offset passed here plays no part: each step of a zoom works out its own in
        // applyZoom.
        startAnimation(Animation_Zoom, contentOffset(), scale);
        return;
    }
    Size const b = bounds().size;
    applyZoom(scale, Point(b.width / 2, b.height / 2));
}

void ScrollView::applyZoom(float scale, Point anchor)
{
    View* z = zoomView();
    if (!z || !std::isfinite(scale)) return;
    CallGuard keep(z);
    scale = std::clamp(scale, m_minimumZoom, std::max(m_minimumZoom, m_maximumZoom));
    // The content point under the anchor stays under it.
    Point const offset = contentOffset();
    // The content point in unscaled units, so it needs the old scale and must come before m_zoom
    // changes. At scale 1 with offset 100 and anchor 50 the point is 150; at scale 2 the new
    // offset is 300 - 50 = 250, and the point is under the anchor again.
    Point const content((anchor.x + offset.x) / m_zoom, (anchor.y + offset.y) / m_zoom);
    m_zoom = scale;
    Size const b = z->bounds().size;
    z->setScale(scale);
    // A center at half the scaled size puts the top left corner at the content's origin.
    z->setCenter(Point(b.width * scale / 2, b.height * scale / 2));
    // Set directly, since setContentSize could clamp the old offset to the new size first and
    // report a scroll to a place in between.
    m_contentSize = Size(b.width * scale, b.height * scale);
    moveTo(clamped(Point(content.x * scale - anchor.x, content.y * scale - anchor.y)));
    tellDelegate(delegate(), ScrollViewDelegate::Op_DidZoom,
                 [this](ScrollViewDelegate* d) { d->scrollViewDidZoom(this); });
}

void ScrollView::pinch()
{
    // Fingers that began on the same spot give no distance to compare with, so the scale stays as
    // it is for that pinch.
    if (!(m_pinchDistance > 0)) return;
    float const d = distance(m_trackPoint, m_secondPoint);
    Point const mid((m_trackPoint.x + m_secondPoint.x) / 2, (m_trackPoint.y + m_secondPoint.y) / 2);
    // Measured from the start of the pinch and not from the last move, so rounding does not pile
    // up: fingers 100 apart at scale 1 and now 150 apart give 1.5.
    applyZoom(m_pinchZoom * d / m_pinchDistance, localPoint(mid));
}

// ---- touches

Point ScrollView::localPoint(Point windowPoint) const
{
    // Without the bounds origin the point is relative to the visible frame. In content coordinates
    // it would shift with each scroll, and a drag would feed on its own movement.
    return convertFromWindow(windowPoint) - bounds().origin;
}

// Looks both inward, from the touched view up to this one, and outward through the ancestors, so
// that nested scroll views do not drag with the same finger.
bool ScrollView::touchDraggedElsewhere(Touch const& touch) const
{
    auto draggedBy = [&](View const* v) {
        auto const* s = dynamic_cast<ScrollView const*>(v);
        return s && s != this && s->m_trackId == touch.id && (s->m_dragging || s->m_zooming);
    };
    for (View const* v = touch.view; v && v != this; v = v->superview()) {
        if (draggedBy(v)) return true;
    }
    for (View const* v = superview(); v; v = v->superview()) {
        if (draggedBy(v)) return true;
    }
    return false;
}

void ScrollView::trackBegan(Touch const& touch)
{
    CallGuard keep(this);
    if (m_trackId < 0) {
        // Has to be read before stopMotion, which clears both.
        bool const moving = m_decelerating || m_animation.kind != Animation_None;
        stopMotion();
        m_trackId = touch.id;
        m_trackPoint = touch.location;
        m_claimed = false;
        m_dragging = false;
        m_dragStart = m_lastLocal = localPoint(touch.location);
        m_dragStartOffset = contentOffset();
        // A finger alone needs the clock too: tick lets the drag velocity decay, so a finger that
        // pauses before lifting does not fling the content.
        ensureTicking();
        if (moving) {
            // The touch only stops the content.
            m_claimed = true;
            m_recognizer->claim();
        } else {
            touchDown(touch);
        }
        return;
    }
    // A further finger counts only when there is a view to zoom and a range to zoom in; otherwise
    // it is ignored.
    if (m_secondId >= 0 || m_maximumZoom <= m_minimumZoom || !zoomView()) return;
    // A second finger: the two pinch.
    m_secondId = touch.id;
    m_secondPoint = touch.location;
    // A drag that becomes a pinch ends here for the delegate, with no deceleration to follow.
    if (m_dragging) {
        m_dragging = false;
        m_motionX.stop();
        m_motionY.stop();
        tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndDragging,
                     [this](ScrollViewDelegate* d) { d->scrollViewDidEndDragging(this, false); });
    }
    m_zooming = true;
    claimFromOthers(touch);
    m_pinchDistance = distance(m_trackPoint, m_secondPoint);
    m_pinchZoom = m_zoom;
    // A touch claimed before has already been reported as lost. trackEnded may still call
    // touchLost again at the end, so overrides have to bear a second call.
    if (!m_claimed) touchLost();
    m_claimed = true;
    m_recognizer->claim();
}

void ScrollView::trackMoved(Touch const& touch)
{
    CallGuard keep(this);
    if (touch.id == m_secondId) {
        m_secondPoint = touch.location;
        pinch();
        return;
    }
    if (touch.id != m_trackId) return;
    m_trackPoint = touch.location;
    if (m_zooming) {
        pinch();
        return;
    }
    Point const p = localPoint(touch.location);
    if (!m_dragging) {
        // Kept up to date before the drag begins, because beginDrag reads from it how far the
        // finger has come.
        m_lastLocal = p;
        Point const d = p - m_dragStart;
        // Only axes that can scroll count, so a sideways swipe over a vertical list never starts a
        // drag here.
        bool const along = (canScrollHorizontally() && std::fabs(d.x) >= kDragThreshold) ||
                           (canScrollVertically() && std::fabs(d.y) >= kDragThreshold);
        if (touchDraggedElsewhere(touch)) {
            // Another scroll view drags this touch: it is no tap for this one either.
            if (!m_claimed) touchLost();
            m_claimed = true;
            return;
        }
        if (!along) return;
        beginDrag(touch);
    }
    dragTo(p);
}

void ScrollView::trackEnded(Touch const& touch, bool cancelled)
{
    CallGuard keep(this);
    if (touch.id == m_secondId || (touch.id == m_trackId && m_secondId >= 0)) {
        // A pinch ends when either finger lifts; the other one stays, but drags no more.
        if (touch.id == m_trackId) {
            m_trackId = m_secondId;
            m_trackPoint = m_secondPoint;
        }
        m_secondId = -1;
        m_zooming = false;
        // The remaining finger starts afresh from where it is now, and it must pass the threshold
        // from this point before a drag begins. m_claimed stays set, so lifting it is no tap.
        m_dragStart = m_lastLocal = localPoint(m_trackPoint);
        m_dragStartOffset = contentOffset();
        View* z = zoomView();
        tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndZooming,
                     [this, z](ScrollViewDelegate* d) { d->scrollViewDidEndZooming(this, z, m_zoom); });
        return;
    }
    if (touch.id != m_trackId) return;
    // Cleared before endDrag and settle, because settle does nothing while a finger is tracked.
    m_trackId = -1;
    if (m_dragging) {
        endDrag(cancelled);
        return;
    }
    if (!cancelled && !m_claimed) {
        touchTapped(touch);
    } else {
        touchLost();
    }
    // A touch may have stopped the content between two pages or past an end; this sends it on to a
    // resting place.
    settle();
}

void ScrollView::claimFromOthers(Touch const& touch)
{
    // The other scroll views this touch went through lose it as a tap.
    auto take = [&](View* v) {
        auto* s = dynamic_cast<ScrollView*>(v);
        // Views that follow another finger, or have lost this one already, are passed over.
        // Setting m_claimed keeps the others from taking the lift as a tap.
        if (!s || s == this || s->m_trackId != touch.id || s->m_claimed) return;
        s->m_claimed = true;
        s->touchLost();
    };
    for (View* v = touch.view; v && v != this; v = v->superview()) take(v);
    for (View* v = superview(); v; v = v->superview()) take(v);
}

void ScrollView::beginDrag(Touch const& touch)
{
    claimFromOthers(touch);
    m_dragging = true;
    m_dragX = canScrollHorizontally();
    m_dragY = canScrollVertically();
    // The content follows the finger from where it passed the threshold.
    Point const moved = m_lastLocal - m_dragStart;
    // Moves the start by the distance already spent. A finger that went from y 200 to 186 gets a
    // start of 190, and the dragTo that follows scrolls by 4 points instead of 14.
    if (m_dragX) m_dragStart.x += std::clamp(moved.x, -kDragThreshold, kDragThreshold);
    if (m_dragY) m_dragStart.y += std::clamp(moved.y, -kDragThreshold, kDragThreshold);
    m_lastLocal = m_dragStart;
    m_dragStartOffset = contentOffset();
    m_motionX.stop();
    m_motionY.stop();
    if (!m_claimed) touchLost();
    m_claimed = true;
    m_recognizer->claim();
    showIndicators();
    tellDelegate(delegate(), ScrollViewDelegate::Op_WillBeginDragging,
                 [this](ScrollViewDelegate* d) { d->scrollViewWillBeginDragging(this); });
}

void ScrollView::dragTo(Point local)
{
    Point const step = local - m_lastLocal;
    m_lastLocal = local;
    // Velocities in offset points: the content moves against the finger.
    if (m_dragX) m_motionX.drag(-step.x);
    if (m_dragY) m_motionY.drag(-step.y);
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    Point target = contentOffset();
    // Worked out from the start of the drag each time: adding up steps would halve an already
    // halved distance. From offset 0, a finger 60 points down gives -60 and shows as -30, and it
    // finds the edge again on the way back.
    if (m_dragX) target.x = rubberBand(m_dragStartOffset.x - (local.x - m_dragStart.x), lo.x, hi.x, m_bounces);
    if (m_dragY) target.y = rubberBand(m_dragStartOffset.y - (local.y - m_dragStart.y), lo.y, hi.y, m_bounces);
    moveTo(target);
}

void ScrollView::endDrag(bool cancelled)
{
    m_dragging = false;
    // A finger that came to rest (or was cancelled) lets go without speed.
    if (cancelled || std::fabs(m_motionX.velocity()) <= util::ScrollMotion::kStopSpeed) m_motionX.stop();
    if (cancelled || std::fabs(m_motionY.velocity()) <= util::ScrollMotion::kStopSpeed) m_motionY.stop();
    Point const offset = contentOffset();
    Point const velocity(m_motionX.velocity(), m_motionY.velocity());
    // True when the content is not yet where it should rest, or when it still has speed outside
    // paging. With paging, speed counts only through the page it selects.
    bool const decelerate =
        restingOffset(velocity) != offset || (!m_paging && (m_motionX.isMoving() || m_motionY.isMoving()));
    tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndDragging,
                 [this, decelerate](ScrollViewDelegate* d) { d->scrollViewDidEndDragging(this, decelerate); });
    if (!decelerate) {
        m_motionX.stop();
        m_motionY.stop();
        showIndicators();
        // The delegate may have moved the range (a pull-to-refresh header).
        settle();
        return;
    }
    tellDelegate(delegate(), ScrollViewDelegate::Op_WillBeginDecelerating,
                 [this](ScrollViewDelegate* d) { d->scrollViewWillBeginDecelerating(this); });
    m_decelerating = true;
    // Read again, since the delegate calls above may have moved the content.
    Point const now = contentOffset();
    if (m_paging || clamped(now) != now) {
        // Straight to the resting place: a page edge, or back within the content.
        startAnimation(Animation_Settle, restingOffset(velocity));
        m_motionX.stop();
        m_motionY.stop();
    } else {
        m_coasting = true;
        ensureTicking();
    }
}

Point ScrollView::restingOffset(Point velocity) const
{
    Point const offset = contentOffset();
    // Without paging the speed makes no difference: the content rests where it is, or at the
    // nearest end.
    if (!m_paging) return clamped(offset);
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    Size const b = bounds().size;
    return Point(pageOffset(offset.x, m_dragStartOffset.x, velocity.x, b.width, lo.x, hi.x),
                 pageOffset(offset.y, m_dragStartOffset.y, velocity.y, b.height, lo.y, hi.y));
}

void ScrollView::settle()
{
    // Leaves running motion alone, including any that a delegate call just started.
    if (isTracking() || m_coasting || m_animation.kind != Animation_None) return;
    Point const rest = restingOffset(Point());
    if (rest == contentOffset()) return;
    m_decelerating = true;
    startAnimation(Animation_Settle, rest);
}

// ---- motion on the clock

void ScrollView::moveTo(Point offset)
{
    if (!finite(offset) || offset == contentOffset()) return;
    CallGuard keep(this);
    setBoundsOrigin(offset);
    showIndicators();
    // The subclass hook runs before the delegate hears of the scroll, so in a table the rows for
    // the new offset are already in place.
    contentOffsetDidChange();
    tellDelegate(delegate(), ScrollViewDelegate::Op_DidScroll,
                 [this](ScrollViewDelegate* d) { d->scrollViewDidScroll(this); });
}

void ScrollView::startAnimation(AnimationKind kind, Point to, float zoomTo)
{
    // Replaces any running animation but does not stop coasting; callers make sure that none runs
    // beside it.
    m_animation.kind = kind;
    m_animation.from = contentOffset();
    m_animation.to = to;
    m_animation.zoomFrom = m_zoom;
    m_animation.zoomTo = zoomTo;
    m_animation.start = Animator::shared().now();
    m_animation.duration = kSettleDuration;
    ensureTicking();
}

// Stops silently: the delegate gets no call for the end of what was under way. The state of the
// finger is not touched.
void ScrollView::stopMotion()
{
    m_coasting = false;
    m_motionX.stop();
    m_motionY.stop();
    m_animation.kind = Animation_None;
    m_decelerating = false;
}

void ScrollView::finishDeceleration()
{
    // Cleared before the delegate is told, so motion started from that call keeps its own flag.
    m_decelerating = false;
    showIndicators();
    tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndDecelerating,
                 [this](ScrollViewDelegate* d) { d->scrollViewDidEndDecelerating(this); });
}

void ScrollView::ensureTicking()
{
    if (m_ticking) return;
    // Allows one ticker at a time. Once tick answers false the flag falls, and the next motion
    // registers a new one.
    m_ticking = true;
    Animator::shared().addTicker(this, [this](double seconds) {
        bool const again = tick(seconds);
        if (!again) m_ticking = false;
        return again;
    });
}

bool ScrollView::tick(double seconds)
{
    float const dt = static_cast<float>(seconds);
    if (isTracking()) {
        m_motionX.decay(true, dt);
        m_motionY.decay(true, dt);
    }
    if (m_coasting) {
        Point const lo = minimumContentOffset(), hi = maximumContentOffset();
        Point const offset = contentOffset();
        Point const next(m_motionX.coast(offset.x, lo.x, hi.x), m_motionY.coast(offset.y, lo.y, hi.y));
        m_motionX.decay(false, dt);
        m_motionY.decay(false, dt);
        moveTo(next);
        // m_coasting is tested again because a delegate call inside moveTo may have stopped the
        // motion, which must not be reported as a normal end.
        if (m_coasting && !m_motionX.isMoving() && !m_motionY.isMoving()) {
            m_coasting = false;
            finishDeceleration();
        }
    }
    if (m_animation.kind != Animation_None) {
        // A copy, since the calls below can replace m_animation. Its start time also serves to
        // tell whether this is still the same animation.
        Animation const a = m_animation;
        double const elapsed = Animator::shared().now() - a.start;
        float const t = a.duration > 0 ? static_cast<float>(std::min(elapsed / a.duration, 1.0)) : 1.f;
        float const e = t >= 1 ? 1.f : ease(t);
        if (a.kind == Animation_Zoom) {
            Size const b = bounds().size;
            applyZoom(a.zoomFrom + (a.zoomTo - a.zoomFrom) * e, Point(b.width / 2, b.height / 2));
        } else {
            moveTo(Point(a.from.x + (a.to.x - a.from.x) * e, a.from.y + (a.to.y - a.from.y) * e));
        }
        // Unless a call above started something else.
        if (t >= 1 && m_animation.kind == a.kind && m_animation.start == a.start) {
            // Cleared before the delegate call, which may start the next animation.
            m_animation.kind = Animation_None;
            switch (a.kind) {
            case Animation_Scroll:
                tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndScrollingAnimation,
                             [this](ScrollViewDelegate* d) { d->scrollViewDidEndScrollingAnimation(this); });
                break;
            case Animation_Settle: finishDeceleration(); break;
            case Animation_Zoom: {
                View* z = zoomView();
                tellDelegate(delegate(), ScrollViewDelegate::Op_DidEndZooming,
                             [this, z](ScrollViewDelegate* d) { d->scrollViewDidEndZooming(this, z, m_zoom); });
                break;
            }
            case Animation_None: break;
            }
        }
    }
    return isTracking() || m_coasting || m_animation.kind != Animation_None;
}

// ---- indicators

void ScrollView::showIndicators()
{
    m_indicatorsUntil = Animator::shared().now() + kIndicatorHold;
}

void ScrollView::flashScrollIndicators()
{
    showIndicators();
}

ScrollView::Indicators ScrollView::indicators() const
{
    Indicators out;
    Size const b = bounds().size;
    if (b.isEmpty()) return out;
    // Negative while the hold lasts. With the hold ending at 10.5, a call at 10.6 gives 0.1 and so
    // an alpha of 0.5.
    double const past = Animator::shared().now() - m_indicatorsUntil;
    if (m_dragging || m_decelerating || m_animation.kind != Animation_None || past <= 0) {
        out.alpha = 1;
    } else if (past < kIndicatorFade) {
        out.alpha = static_cast<float>(1 - past / kIndicatorFade);
    }
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    Point const offset = contentOffset();
    // Length in proportion to what shows of the whole, place in proportion to the offset.
    auto bar = [](float view, float lo_, float hi_, float at, float& start, float& length) {
        float const track = view - 2 * kIndicatorMargin;
        float const whole = hi_ - lo_ + view;
        if (!(hi_ > lo_) || !(track > 0) || !(whole > 0)) return false;
        // A view of 100 with offsets from 0 to 300 has a track of 96 and a whole of 400, so the
        // bar is 24 long; at offset 150 it starts at 2 + 0.5 * 72 = 38. The minimum keeps the bar
        // visible for long content, and the track limits it in tiny views.
        length = std::min(track, std::max(kIndicatorMinimum, track * view / whole));
        // Past an end the bar stays at the end of its track.
        float const f = std::clamp((at - lo_) / (hi_ - lo_), 0.f, 1.f);
        start = kIndicatorMargin + f * (track - length);
        return true;
    };
    float start = 0, length = 0;
    if (m_showsVertical && bar(b.height, lo.y, hi.y, offset.y, start, length)) {
        out.vertical = Rect(b.width - kIndicatorMargin - kIndicatorThickness, start, kIndicatorThickness, length);
    }
    if (m_showsHorizontal && bar(b.width, lo.x, hi.x, offset.x, start, length)) {
        out.horizontal = Rect(start, b.height - kIndicatorMargin - kIndicatorThickness, length, kIndicatorThickness);
    }
    return out;
}

}  // namespace vk
