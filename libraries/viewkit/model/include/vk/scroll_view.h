#pragma once
// A view that shows a larger content through its bounds: the content offset is the bounds'
// origin. A finger that moves 10 points along an axis that can scroll drags the content (the
// views under the finger hear the touch cancelled; a shorter touch reaches them as a tap);
// let go, it coasts by the project's one deceleration rule (scrollmotion/scroll_motion.h) and stops
// within the content, springs back when pulled past an end, or comes to rest on a page edge
// when paging. Two fingers zoom the delegate's view between the minimum and maximum scale.
// Everything moves on the kit's clock (Animator).
#include "scrollmotion/scroll_motion.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

class ScrollRecognizer;
class ScrollView;

class ScrollViewDelegate : public WeakTarget {
public:
    enum Op {
        Op_DidScroll,
        Op_WillBeginDragging,
        Op_DidEndDragging,
        Op_WillBeginDecelerating,
        Op_DidEndDecelerating,
        Op_DidEndScrollingAnimation,
        Op_ViewForZooming,
        Op_DidZoom,
        Op_DidEndZooming,
    };
    // Which of the operations below the delegate implements; the scroll view asks before it calls.
    virtual bool implements(Op op) const { return false; }
    virtual void scrollViewDidScroll(ScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView* scrollView) {}
    // `decelerate`: the content goes on moving (coasting, springing back or to a page edge).
    virtual void scrollViewDidEndDragging(ScrollView* scrollView, bool decelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView* scrollView) {}
    // After an animated setContentOffset or scrollRectToVisible.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) {}
    // The subview that zooms; none: no zooming.
    virtual View* viewForZooming(ScrollView* scrollView) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView* scrollView) {}
    virtual void scrollViewDidEndZooming(ScrollView* scrollView, View* view, float scale) {}
};

class ScrollView : public View {
public:
    // Autoreleased.
    static ScrollView* create(Rect const& frame = Rect());
    ~ScrollView() override;
    const char* className() const override { return "ScrollView"; }

    ScrollViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate.set(delegate); }

    // ---- content
    Size contentSize() const { return m_contentSize; }
    // Negative or non-finite sizes count as 0.
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Animated: 0.3 s, then the delegate's did-end-scrolling-animation. Stops any coasting.
    void setContentOffset(Point offset, bool animated = false);
    // Room around the content: the offsets run from (-left, -top).
    EdgeInsets const& contentInset() const { return m_inset; }
    void setContentInset(EdgeInsets const& inset);
    // The least and the greatest offsets the content rests at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls (by the least offset change) so that the rectangle of the content shows.
    void scrollRectToVisible(Rect const& rect, bool animated);
    // The mouse wheel: the content moves by `points` per notch (a page per notch when paging,
    // settling as a let-go drag does), vertically when it can, else horizontally, towards its
    // start for notches away from the player, and stays within the content. A notch towards
    // the end of a bouncing content that rests at its end, where a load-more footer waits (a
    // PullView below the content), pulls it past the end as a finger dragged across the whole
    // view would and lets go: the delegate hears the drag begin, scroll and end, and the
    // content springs back. False (nothing moves) when scrolling is off, a finger drags it or
    // no axis scrolls.
    bool scrollByWheel(float notches, float points);

    // ---- behaviour
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    // Pulled past an end the content follows the finger half way and springs back.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // With bouncing, an axis whose content fits can still be dragged.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    // Comes to rest on multiples of the bounds' size (the last page may end at the content's end).
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows);

    // ---- zooming (the delegate's viewForZooming): the view is scaled, the content size follows
    float minimumZoomScale() const { return m_minimumZoom; }
    void setMinimumZoomScale(float scale);
    float maximumZoomScale() const { return m_maximumZoom; }
    void setMaximumZoomScale(float scale);
    float zoomScale() const { return m_zoom; }
    // Clamped to the minimum and maximum; about the middle of what shows.
    void setZoomScale(float scale, bool animated = false);

    // ---- state
    // A finger is on the content.
    bool isTracking() const { return m_trackId >= 0; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isZooming() const { return m_zooming; }
    // The finger's speed in content points per frame along each axis, as it goes into coasting.
    Point velocity() const { return Point(m_motionX.velocity(), m_motionY.velocity()); }

    // ---- for the drawing: the scroll indicators in the view's own space (without the
    // offset), each empty when not shown, and how opaque they are now.
    struct Indicators {
        Rect horizontal;
        Rect vertical;
        float alpha = 0;
    };
    Indicators indicators() const;
    // Shows the indicators for a moment.
    void flashScrollIndicators();

protected:
    ScrollView();
    // Hooks for the lists on top: the offset changed (before the delegate hears it), a finger
    // went down on the content, lifted without dragging (a tap, not on a control), or the
    // touch became a drag or was cancelled.
    virtual void contentOffsetDidChange() {}
    virtual void touchDown(Touch const& touch) {}
    virtual void touchTapped(Touch const& touch) {}
    virtual void touchLost() {}

private:
    friend class ScrollRecognizer;
    enum AnimationKind {
        Animation_None,
        Animation_Scroll,  // setContentOffset: ends with did-end-scrolling-animation
        Animation_Settle,  // back within the content or to a page edge: ends the deceleration
        Animation_Zoom,
    };

    void trackBegan(Touch const& touch);
    void trackMoved(Touch const& touch);
    void trackEnded(Touch const& touch, bool cancelled);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    // Another scroll view on the way from the touched view drags this touch already.
    bool touchDraggedElsewhere(Touch const& touch) const;
    // Window points to the view's space without its offset.
    Point localPoint(Point windowPoint) const;
    void beginDrag(Touch const& touch);
    void claimFromOthers(Touch const& touch);
    void dragTo(Point local);
    void endDrag(bool cancelled);
    // The wheel's pull past the end of the content (scrollByWheel).
    bool wheelPullsAtEnd() const;
    void wheelPull();
    void pinch();
    View* zoomView();
    void applyZoom(float scale, Point anchor);
    // The offset moves (and the lists and the delegate hear it).
    void moveTo(Point offset);
    Point clamped(Point offset) const;
    // Where a let-go content comes to rest without coasting: within the content, on a page.
    Point restingOffset(Point velocity) const;
    void settle();
    void startAnimation(AnimationKind kind, Point to, float zoomTo = 1);
    void stopMotion();
    void finishDeceleration();
    void ensureTicking();
    bool tick(double seconds);
    void showIndicators();

    Size m_contentSize;
    EdgeInsets m_inset;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_paging = false;
    bool m_showsHorizontal = true;
    bool m_showsVertical = true;
    float m_minimumZoom = 1;
    float m_maximumZoom = 1;
    float m_zoom = 1;
    Weak<ScrollViewDelegate> m_delegate;
    ScrollRecognizer* m_recognizer = nullptr;  // among the view's recognisers

    util::ScrollMotion m_motionX;
    util::ScrollMotion m_motionY;
    int m_trackId = -1;   // the finger that drags
    int m_secondId = -1;  // the second finger of a pinch
    Point m_trackPoint;   // window points of the two fingers
    Point m_secondPoint;
    bool m_claimed = false;  // the views under the finger lost the touch
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_coasting = false;
    bool m_zooming = false;
    bool m_dragX = false;  // the axes the drag moves
    bool m_dragY = false;
    Point m_dragStart;  // local point and offset when the drag began
    Point m_dragStartOffset;
    Point m_lastLocal;
    float m_pinchDistance = 0;
    float m_pinchZoom = 1;

    struct Animation {
        AnimationKind kind = Animation_None;
        Point from;
        Point to;
        float zoomFrom = 1;
        float zoomTo = 1;
        double start = 0;
        double duration = 0;
    } m_animation;
    double m_indicatorsUntil = -1;  // clock time the indicators begin to fade
    bool m_ticking = false;
};

}  // namespace vk
