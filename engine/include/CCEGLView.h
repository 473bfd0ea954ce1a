#pragma once
#include "CCGeometry.h"

namespace cocos2d {

class CCSet;
class CCTouch;
class CCEvent;

// Where the GL view sends touches (the touch dispatcher).
class EGLTouchDelegate {
public:
    virtual ~EGLTouchDelegate() = default;
    virtual void touchesBegan(CCSet* touches, CCEvent* event) = 0;
    virtual void touchesMoved(CCSet* touches, CCEvent* event) = 0;
    virtual void touchesEnded(CCSet* touches, CCEvent* event) = 0;
    virtual void touchesCancelled(CCSet* touches, CCEvent* event) = 0;
};

// What the platform view looks like: its size in points, the screen's scale,
// whether it is a tablet, whether its content scale can be set.
struct CCEGLViewFrame {
    float widthInPoints = 480.f;
    float heightInPoints = 320.f;
    float screenScale = 1.f;
    bool isTablet = false;
    bool canSetContentScaleFactor = true;
};

// The GL view: a design space 320 units high (480x320, 568x320, 427x320 ...),
// the viewport and scissor scaled from design units to pixels, touches scaled
// from view points to design units. GL side effects go to the renderer.
class CCEGLView {
public:
    static CCEGLView& sharedOpenGLView();
    // Back to the state of a new view with the default frame (tests).
    void reset();

    // The platform view changed (size, screen, content scale); lays out again.
    void setFrame(const CCEGLViewFrame& frame);
    const CCEGLViewFrame& getFrame() const { return m_frame; }
    // Design scale s = min(W, H) / 320 with W, H = view size in points x view scale;
    // design size = (ceil(W / s), ceil(H / s)); viewport (0, 0, W, H).
    void initDesignResolution();
    // Lays the platform view out again: new design resolution, and the director
    // (when it uses this view) re-reads its window size.
    void layoutSubviews();

    CCSize getSize() const { return m_sSizeInPoint; }
    CCSize getScreenSize() const { return m_sScreenSize; }
    CCRect getViewPort() const { return m_rcViewPort; }
    float getDesignScale() const { return m_fDesignScale; }
    float getViewScale() const { return m_fViewScale; }
    bool isScaledViewport() const { return m_bScaledViewport; }
    bool isIpad() const { return m_frame.isTablet; }
    bool canSetContentScaleFactor() const { return m_frame.canSetContentScaleFactor; }
    float getMainScreenScale() const { return m_frame.screenScale; }
    bool isOpenGLReady() const { return true; }

    // Nothing on a tablet; else sets the platform view's scale and lays out again.
    void setContentScaleFactor(float factor);
    // Rectangles in design units x content scale. With f = s / content scale:
    // x' = trunc(x f) + viewport x, y' likewise, w' = trunc(w f), h' = trunc(h f).
    // Nothing happens while the scaled-viewport flag is clear.
    void setViewPortInPoints(float x, float y, float w, float h);
    void setScissorInPoints(float x, float y, float w, float h);
    // The rectangle those two pass on (x, y, w, h), as whole pixels.
    void scaledRectInPixels(float x, float y, float w, float h, int out[4]) const;

    void swapBuffers();
    void setTouchDelegate(EGLTouchDelegate* delegate) { m_pDelegate = delegate; }
    EGLTouchDelegate* getTouchDelegate() { return m_pDelegate; }

    // Touches from the platform, in view points; ids identify fingers.
    // A new touch without a free slot (5 slots) ends the handling of the event.
    void handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[]);
    // A view point in design units.
    CCPoint viewPointToDesign(float x, float y) const;
    static const int kMaxTouches = 5;

private:
    CCEGLView();
    ~CCEGLView();
    CCEGLView(const CCEGLView&) = delete;
    CCEGLView& operator=(const CCEGLView&) = delete;
    void handleTouchesEndOrCancel(bool cancel, int num, const int ids[], const float xs[], const float ys[]);
    void releaseTouches();

    EGLTouchDelegate* m_pDelegate;
    float m_fDesignScale;
    float m_fViewScale;
    CCSize m_sScreenSize;
    CCSize m_sSizeInPoint;
    CCRect m_rcViewPort;
    bool m_bScaledViewport;

    CCEGLViewFrame m_frame;
    CCTouch* m_pTouches[kMaxTouches];
    int m_touchIds[kMaxTouches];
};

}  // namespace cocos2d
