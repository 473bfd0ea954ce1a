#pragma once
#include "CCGeometry.h"
#include "CCObject.h"

namespace cocos2d {

// One finger for the whole of its gesture: the same object from began to ended,
// so handlers may keep it in their claimed sets. Locations are in view
// coordinates (design units, y down); CCDirector::convertToGL turns them to GL.
class CCTouch : public CCObject {
public:
    CCTouch() = default;
    CCTouch(int viewId, float x, float y) : m_nViewId(viewId), m_point(x, y), m_prevPoint(x, y) {}

    CCPoint locationInView(int viewId = 0) const { return m_point; }
    CCPoint previousLocationInView(int viewId = 0) const { return m_prevPoint; }
    int view() const { return m_nViewId; }
    // Moves the current location to the previous one and stores the new one.
    void SetTouchInfo(int viewId, float x, float y)
    {
        m_nViewId = viewId;
        m_prevPoint = m_point;
        m_point = CCPoint(x, y);
    }

private:
    int m_nViewId = 0;
    CCPoint m_point;
    CCPoint m_prevPoint;
};

// The event that carries a touch set; no data of its own.
class CCEvent : public CCObject {};

}  // namespace cocos2d
