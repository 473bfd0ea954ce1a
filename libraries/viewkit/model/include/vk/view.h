#pragma once
// The view tree of the kit: rectangles in points (origin top left) with a tag, alpha, colour,
// corner radius, border, clipping, touch handling and resizing with their superview. A view
// is an engine object: a superview retains its subviews, factory functions return
// autoreleased views. Nothing here needs GL; the drawing library draws a window's tree.
#include <string>
#include <vector>

#include "CCObject.h"
#include "vk/geometry.h"

namespace vk {

class GestureRecognizer;
class View;
class Window;

enum Autoresizing : unsigned {
    Autoresizing_None = 0,
    Autoresizing_FlexibleLeftMargin = 1u << 0,
    Autoresizing_FlexibleWidth = 1u << 1,
    Autoresizing_FlexibleRightMargin = 1u << 2,
    Autoresizing_FlexibleTopMargin = 1u << 3,
    Autoresizing_FlexibleHeight = 1u << 4,
    Autoresizing_FlexibleBottomMargin = 1u << 5,
    Autoresizing_FlexibleSize = Autoresizing_FlexibleWidth | Autoresizing_FlexibleHeight,
};

enum TouchPhase {
    TouchPhase_Began,
    TouchPhase_Moved,
    TouchPhase_Ended,
    TouchPhase_Cancelled,
};

// One finger as the views see it; locations in window points.
struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase_Began;
    Point location;
    Point previousLocation;
    Point startLocation;
    double timestamp = 0;  // seconds of the animation clock
    View* view = nullptr;  // the view hit when the finger went down

    Point locationIn(View const* v) const;
    Point previousLocationIn(View const* v) const;
};

// What the view-tree dump shows of a view beside its geometry.
struct ViewDescription {
    std::string className;
    bool hasText = false;
    std::string text;
    std::string imageName;
};

class View : public cocos2d::CCObject {
public:
    // Autoreleased.
    static View* create(Rect const& frame = Rect());
    ~View() override;

    // The class name the dump shows ("View", "Label", ...).
    virtual const char* className() const { return "View"; }
    virtual void describe(ViewDescription& out) const;

    // ---- geometry: the frame is the bounds' size scaled about the centre, in the
    // superview's bounds space; the bounds' origin shifts what the subviews show.
    Rect frame() const;
    // With a scale other than 1 the bounds get the frame's size divided by the scale.
    void setFrame(Rect const& frame);
    Rect const& bounds() const { return m_bounds; }
    void setBounds(Rect const& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    float scale() const { return m_scale; }
    void setScale(float scale);
    // A turn about the centre in radians, clockwise on the screen (a horizontal table is a
    // table turned by -pi/2). The frame is then the box around the turned bounds; setting the
    // frame of a view turned by a quarter (or three quarters) swaps its width and height.
    float rotation() const { return m_rotation; }
    void setRotation(float radians);

    // ---- appearance
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    float alpha() const { return m_alpha; }
    // Clamped to 0 .. 1.
    void setAlpha(float alpha);
    Color const& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color const& color);
    float cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(float radius);
    float borderWidth() const { return m_borderWidth; }
    void setBorderWidth(float width);
    Color const& borderColor() const { return m_borderColor; }
    void setBorderColor(Color const& color);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool enabled) { m_userInteraction = enabled; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // ---- the tree: later subviews lie above earlier ones
    View* superview() const { return m_superview; }
    std::vector<View*> const& subviews() const { return m_subviews; }
    // The window the view is in, or null.
    Window* window() const { return m_window; }
    // Moves the view from any superview it had to the top of this one's subviews.
    void addSubview(View* view);
    // At most at the end; above or below a sibling that is not a subview: at the top.
    void insertSubview(View* view, size_t index);
    void insertSubviewAbove(View* view, View* sibling);
    void insertSubviewBelow(View* view, View* sibling);
    // The superview lets go of the view (which may then be deleted).
    void removeFromSuperview();
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    bool isDescendantOf(View const* ancestor) const;
    // This view or the first of its descendants with the tag, depth first; null when none.
    View* viewWithTag(int tag);

    // ---- layout
    // Lays the subviews out; called by layoutIfNeeded after a change of the bounds' size or
    // a setNeedsLayout.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    // Lays out this view and its subviews where needed.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const;
    // Keeps the frame's origin and takes the size that fits.
    void sizeToFit();

    // ---- coordinates: a point in this view's bounds space and the window's
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    // From this view's space to another's (null: the window's).
    Point convertPoint(Point p, View const* to) const;
    Rect convertRect(Rect const& r, View const* to) const;

    // ---- hit testing, in this view's bounds space
    virtual bool pointInside(Point p) const;
    // The deepest view under the point: hidden views, views below alpha 0.01 and views without
    // interaction are passed over; later subviews are asked first; a point outside a clipping
    // view misses all of it, a subview sticking out of a view that does not clip is still hit.
    virtual View* hitTest(Point p);

    // ---- touches (the window delivers them)
    virtual void touchesBegan(Touch const& touch) {}
    virtual void touchesMoved(Touch const& touch) {}
    virtual void touchesEnded(Touch const& touch) {}
    virtual void touchesCancelled(Touch const& touch) {}

    // ---- the back key (Escape): the top-most page shown closes first. A view hidden, nearly
    // transparent or without interaction takes no key; else backKey decides. True: taken.
    bool handleBack();

    // Controls and text views keep their touches from the recognisers of their superviews
    // (all but a scroll view's drag).
    virtual bool keepsTouchesFromAncestors() const { return false; }

    // ---- gesture recognisers, retained while attached
    void addGestureRecognizer(GestureRecognizer* recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    std::vector<GestureRecognizer*> const& gestureRecognizers() const { return m_recognizers; }

    // ---- the first responder takes the keyboard's text
    virtual bool canBecomeFirstResponder() const { return false; }
    // False when the view cannot, is in no window, or the current responder refuses to resign.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Stops the view's animations; their completions hear that they did not finish.
    void removeAllAnimations();

    // ---- for the drawing library
    // Bumped on every change of what the view shows.
    unsigned revision() const { return m_revision; }
    // The engine object that draws the view (retained; null until drawn).
    cocos2d::CCObject* drawing() const { return m_drawing; }
    void setDrawing(cocos2d::CCObject* drawing);

protected:
    View() = default;
    void changed() { ++m_revision; }
    // Moves the bounds' origin alone: what the subviews show shifts, animations go on.
    void setBoundsOrigin(Point origin);
    // Sets a field of what the view shows; a new value counts as a change.
    template <class T>
    void assign(T& field, T const& value)
    {
        if (field != value) {
            field = value;
            changed();
        }
    }
    // By default the subviews are asked, the top-most first, until one takes the key.
    virtual bool backKey();
    // The window asks these when the view is to take or give up the focus; the text views pass
    // the questions on to their delegates.
    virtual bool shouldBecomeFirstResponder() { return true; }
    virtual void didBecomeFirstResponder() {}
    virtual bool shouldResignFirstResponder() { return true; }
    virtual void didResignFirstResponder() {}
    // The first responder shows the keyboard.
    virtual bool wantsKeyboard() const { return false; }
    // The view joined or left a window.
    virtual void didMoveToWindow() {}
    // The view is about to be added to a superview (or moved to another one), or removed
    // from its superview (null).
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

private:
    friend class Window;
    friend class Animator;
    void insertAt(View* view, size_t index);
    void detachFromSuperview();
    void setWindowInTree(Window* window);
    void boundsSizeChanged(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize);
    // Sets without animation.
    void applyGeometry(Point center, Size size);
    void applyAlpha(float alpha);
    void applyScale(float scale);
    // A point of the superview's bounds space in this view's, and back.
    Point fromSuperview(Point p) const;
    Point toSuperview(Point p) const;
    // Whether the view lies across: turned by about a quarter or three quarters.
    bool isAcross() const;

    Point m_center;
    Rect m_bounds;
    float m_scale = 1;
    float m_rotation = 0;
    int m_tag = 0;
    bool m_hidden = false;
    float m_alpha = 1;
    Color m_backgroundColor = Color::clear();
    float m_cornerRadius = 0;
    float m_borderWidth = 0;
    Color m_borderColor = Color::black();
    bool m_clipsToBounds = false;
    bool m_userInteraction = true;
    unsigned m_autoresizingMask = Autoresizing_None;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;

    View* m_superview = nullptr;
    Window* m_window = nullptr;
    std::vector<View*> m_subviews;
    std::vector<GestureRecognizer*> m_recognizers;
    unsigned m_revision = 0;
    cocos2d::CCObject* m_drawing = nullptr;
};

}  // namespace vk
