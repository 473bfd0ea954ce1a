// The GL view's design-resolution math, viewport scaling and touch slots.
// The window/GL host that owns the real surface lives in its own files.
#include "CCEGLView.h"

#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCRenderer.h"
#include "CCSet.h"
#include "CCTouch.h"

namespace cocos2d {

CCEGLView& CCEGLView::sharedOpenGLView()
{
    static CCEGLView view;
    return view;
}

CCEGLView::CCEGLView() : m_pDelegate(nullptr), m_fDesignScale(1.0f), m_fViewScale(1.0f), m_bScaledViewport(false)
{
    // A null touch marks a free slot; the id beside it means nothing until a touch is stored.
    for (int i = 0; i < kMaxTouches; ++i) {
        m_pTouches[i] = nullptr;
        m_touchIds[i] = 0;
    }
    initDesignResolution();
}

CCEGLView::~CCEGLView()
{
    releaseTouches();
}

// Drops the slots' own references without telling the delegate, so a finger still down gets no end
// or cancel call.
void CCEGLView::releaseTouches()
{
    for (int i = 0; i < kMaxTouches; ++i) {
        CC_SAFE_RELEASE_NULL(m_pTouches[i]);
    }
}

void CCEGLView::reset()
{
    releaseTouches();
    m_pDelegate = nullptr;
    m_fDesignScale = 1.0f;
    m_fViewScale = 1.0f;
    m_sScreenSize = CCSizeZero;
    m_sSizeInPoint = CCSizeZero;
    m_rcViewPort = CCRectZero;
    m_bScaledViewport = false;
    // The frame and the view scale must be put back before the design values are worked out again,
    // because initDesignResolution() reads both. Unlike layoutSubviews(), this does not tell the
    // director.
    m_frame = CCEGLViewFrame();
    initDesignResolution();
}

void CCEGLView::setFrame(const CCEGLViewFrame& frame)
{
    m_frame = frame;
    layoutSubviews();
}

void CCEGLView::initDesignResolution()
{
    // The platform view reports whole points.
    const float w = std::trunc(m_frame.widthInPoints) * m_fViewScale;
    const float h = std::trunc(m_frame.heightInPoints) * m_fViewScale;
    // The shorter side becomes 320 design units. A frame of 480x320 points at view scale 2 is
    // 960x640 pixels, which gives a design scale of 2 and a size of 480x320. For 1001x640 pixels
    // the scale is also 2, and the width of 500.5 is rounded up to 501.
    m_fDesignScale = std::min(w, h) / 320.0f;
    // The scale is a divisor just below and in viewPointToDesign(), so it must not stay at zero.
    if (m_fDesignScale <= 0) {
        // No view size yet: keep a usable scale.
        m_fDesignScale = 1.0f;
    }
    m_sSizeInPoint = CCSize(std::ceil(w / m_fDesignScale), std::ceil(h / m_fDesignScale));
    m_sScreenSize = CCSize(w, h);
    m_rcViewPort = CCRect(0, 0, w, h);
    m_bScaledViewport = true;
}

// The values are recomputed first because the director is given the new size. A view that the
// director does not use only updates itself.
void CCEGLView::layoutSubviews()
{
    initDesignResolution();
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getOpenGLView() == this) {
        director->reshapeProjection(m_sSizeInPoint);
    }
}

// Takes effect only on a non-tablet frame that allows scaling; otherwise the call is silently
// ignored. The factor survives later setFrame() calls until reset() puts it back to 1.
void CCEGLView::setContentScaleFactor(float factor)
{
    if (m_frame.isTablet) {
        return;
    }
    if (!m_frame.canSetContentScaleFactor) {
        return;
    }
    m_fViewScale = factor;
    layoutSubviews();
}

// Turns a rectangle in the director's units into integer pixels. With design scale 2, content
// scale 1 and a viewport at the origin, (10, 20, 100, 50) becomes (20, 40, 200, 100); with content
// scale 2 the factor is 1 and the numbers stay as they are. Fractions are cut toward zero, and
// only the position gets the viewport offset.
void CCEGLView::scaledRectInPixels(float x, float y, float w, float h, int out[4]) const
{
    const float f = m_fDesignScale / CC_CONTENT_SCALE_FACTOR();
    out[0] = static_cast<int>(static_cast<float>(static_cast<int>(x * f)) + m_rcViewPort.origin.x);
    out[1] = static_cast<int>(static_cast<float>(static_cast<int>(y * f)) + m_rcViewPort.origin.y);
    out[2] = static_cast<int>(w * f);
    out[3] = static_cast<int>(h * f);
}

void CCEGLView::setViewPortInPoints(float x, float y, float w, float h)
{
    if (!m_bScaledViewport) {
        return;
    }
    int r[4];
    scaledRectInPixels(x, y, w, h, r);
    // With no renderer installed the request is dropped, not kept for later.
    if (CCRenderer* renderer = CCRenderer::current()) {
        renderer->setViewport(r[0], r[1], r[2], r[3]);
    }
}

void CCEGLView::setScissorInPoints(float x, float y, float w, float h)
{
    if (!m_bScaledViewport) {
        return;
    }
    int r[4];
    scaledRectInPixels(x, y, w, h, r);
    if (CCRenderer* renderer = CCRenderer::current()) {
        renderer->setScissor(r[0], r[1], r[2], r[3]);
    }
}

void CCEGLView::swapBuffers()
{
    if (CCRenderer* renderer = CCRenderer::current()) {
        renderer->present();
    }
}

// Undoes the view scale and the design scale in one step, as touches arrive in view points. At
// view scale 1 and design scale 2.5, x = 250 becomes 100; with both scales at 2 the point is
// unchanged.
CCPoint CCEGLView::viewPointToDesign(float x, float y) const
{
    const float divisor = m_fDesignScale / m_fViewScale;
    return CCPoint(x / divisor, y / divisor);
}

// ---- touches ----

void CCEGLView::handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[])
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        int slot = -1;
        for (int s = 0; s < kMaxTouches; ++s) {
            // The id counts only where a touch is stored, since a freed slot keeps its old id.
            if (m_pTouches[s] && m_touchIds[s] == ids[i]) {
                slot = s;  // a finger we already track: treat as a fresh start
                break;
            }
        }
        if (slot == -1) {
            for (int s = 0; s < kMaxTouches; ++s) {
                if (!m_pTouches[s]) {
                    slot = s;
                    break;
                }
            }
        }
        if (slot == -1) {
            // No free slot: the rest of this event is dropped.
            set->release();
            return;
        }
        const CCPoint p = viewPointToDesign(xs[i], ys[i]);
        // A new touch's first reference belongs to the slot. A finger already tracked keeps its
        // CCTouch object and only gets a new position.
        if (!m_pTouches[slot]) {
            m_pTouches[slot] = new CCTouch();
            m_touchIds[slot] = ids[i];
        }
        m_pTouches[slot]->SetTouchInfo(0, p.x, p.y);
        set->addObject(m_pTouches[slot]);
    }
    // Slots are filled even with no delegate, so one that is set later still gets the moves of
    // fingers already down.
    if (set->count() > 0 && m_pDelegate) {
        CCEvent* event = new CCEvent();
        m_pDelegate->touchesBegan(set, event);
        event->release();
    }
    set->release();
}

void CCEGLView::handleTouchesMove(int num, const int ids[], const float xs[], const float ys[])
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        for (int s = 0; s < kMaxTouches; ++s) {
            // Ids without a slot are ignored, such as a finger that went down while all slots were
            // taken.
            if (m_pTouches[s] && m_touchIds[s] == ids[i]) {
                const CCPoint p = viewPointToDesign(xs[i], ys[i]);
                m_pTouches[s]->SetTouchInfo(0, p.x, p.y);
                set->addObject(m_pTouches[s]);
                break;
            }
        }
    }
    if (set->count() > 0 && m_pDelegate) {
        CCEvent* event = new CCEvent();
        m_pDelegate->touchesMoved(set, event);
        event->release();
    }
    set->release();
}

void CCEGLView::handleTouchesEndOrCancel(bool cancel, int num, const int ids[], const float xs[], const float ys[])
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        for (int s = 0; s < kMaxTouches; ++s) {
            if (m_pTouches[s] && m_touchIds[s] == ids[i]) {
                const CCPoint p = viewPointToDesign(xs[i], ys[i]);
                m_pTouches[s]->SetTouchInfo(0, p.x, p.y);
                // The touch joins the set before the slot lets go of it. The slot may hold the
                // only other reference, and releasing that first would destroy the touch.
                set->addObject(m_pTouches[s]);
                // The slot is free again; the set keeps the touch alive for the dispatch.
                m_pTouches[s]->release();
                m_pTouches[s] = nullptr;
                break;
            }
        }
    }
    // The slots are already free here, with or without a delegate, so a new touch that begins
    // during the callback can use them.
    if (set->count() > 0 && m_pDelegate) {
        CCEvent* event = new CCEvent();
        if (cancel) {
            m_pDelegate->touchesCancelled(set, event);
        } else {
            m_pDelegate->touchesEnded(set, event);
        }
        event->release();
    }
    set->release();
}

void CCEGLView::handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[])
{
    handleTouchesEndOrCancel(false, num, ids, xs, ys);
}

void CCEGLView::handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[])
{
    handleTouchesEndOrCancel(true, num, ids, xs, ys);
}

}  // namespace cocos2d
