#pragma once
#include <vector>

#include "CCEGLView.h"
#include "CCMutableArray.h"
#include "CCObject.h"
#include "CCTouchHandler.h"

namespace cocos2d {

enum {
    CCTOUCHBEGAN,
    CCTOUCHMOVED,
    CCTOUCHENDED,
    CCTOUCHCANCELLED,
    ccTouchMax,
};

// Hands touches to the registered delegates.
//
// Lower priority numbers are asked first; among equal priorities the later
// registration is asked first. Targeted delegates come before standard ones.
// A targeted delegate that claims a touch gets its moved/ended/cancelled; a
// swallowing one also keeps the touch from every later delegate. Delegates are
// retained. Adding or removing during a dispatch takes effect after it.
// Nothing is dispatched while dispatching is switched off (scene transitions).
class CCTouchDispatcher : public CCObject, public EGLTouchDelegate {
public:
    static CCTouchDispatcher* sharedDispatcher();
    static void purgeSharedDispatcher();
    ~CCTouchDispatcher() override;

    bool isDispatchEvents() const { return m_bDispatchEvents; }
    void setDispatchEvents(bool dispatch) { m_bDispatchEvents = dispatch; }

    void addStandardDelegate(CCTouchDelegate* delegate, int priority);
    void addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(CCTouchDelegate* delegate);
    void removeAllDelegates();
    // Moves a delegate to a new priority (keeps it when absent).
    void setPriority(int priority, CCTouchDelegate* delegate);
    CCTouchHandler* findHandler(CCTouchDelegate* delegate);

    void touches(CCSet* touches, CCEvent* event, unsigned int index);
    void touchesBegan(CCSet* touches, CCEvent* event) override;
    void touchesMoved(CCSet* touches, CCEvent* event) override;
    void touchesEnded(CCSet* touches, CCEvent* event) override;
    void touchesCancelled(CCSet* touches, CCEvent* event) override;

    unsigned int targetedHandlerCount() const { return m_pTargetedHandlers->count(); }
    unsigned int standardHandlerCount() const { return m_pStandardHandlers->count(); }

private:
    CCTouchDispatcher();
    void forceAddHandler(CCTouchHandler* handler, CCMutableArray<CCTouchHandler*>* array);
    void forceRemoveDelegate(CCTouchDelegate* delegate);
    void forceRemoveAllDelegates();
    CCTouchHandler* findHandler(CCMutableArray<CCTouchHandler*>* array, CCTouchDelegate* delegate);
    void rearrange(CCMutableArray<CCTouchHandler*>* array);

    CCMutableArray<CCTouchHandler*>* m_pTargetedHandlers;
    CCMutableArray<CCTouchHandler*>* m_pStandardHandlers;
    CCMutableArray<CCTouchHandler*>* m_pHandlersToAdd;
    std::vector<CCTouchDelegate*> m_handlersToRemove;
    bool m_bToRemove;
    bool m_bToAdd;
    bool m_bToQuit;
    int m_nLocked;  // dispatch depth (touchesCancelled may be sent during a dispatch)
    bool m_bDispatchEvents;
};

}  // namespace cocos2d
