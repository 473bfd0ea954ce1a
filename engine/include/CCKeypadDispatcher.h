#pragma once
#include <functional>
#include <vector>

#include "CCKeypadDelegate.h"
#include "CCMutableArray.h"

namespace cocos2d {

typedef enum {
    kTypeBackClicked = 1,
    kTypeMenuClicked,
} ccKeypadMSGType;

// Hands the back and menu keys to every registered delegate, in order of
// registration. Delegates are retained; adding or removing during a dispatch
// takes effect after it.
class CCKeypadDispatcher : public CCObject {
public:
    static CCKeypadDispatcher* sharedDispatcher();
    static void purgeSharedDispatcher();
    ~CCKeypadDispatcher() override;

    void addDelegate(CCKeypadDelegate* delegate);
    void removeDelegate(CCKeypadDelegate* delegate);
    void forceAddDelegate(CCKeypadDelegate* delegate);
    void forceRemoveDelegate(CCKeypadDelegate* delegate);
    // True when at least one delegate got the key. The back key goes first to the back
    // filter: when it takes the key, no delegate hears it.
    bool dispatchKeypadMSG(ccKeypadMSGType msgType);
    // Asked before the delegates: a layer drawn above the scenes (the view kit's window) closes
    // its top-most page and answers true. Null: none.
    void setBackKeyFilter(std::function<bool()> filter) { m_backFilter = std::move(filter); }
    unsigned int delegateCount() const { return m_pDelegates->count(); }

private:
    CCKeypadDispatcher();

    CCMutableArray<CCKeypadHandler*>* m_pDelegates;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    std::vector<CCKeypadDelegate*> m_handlersToAdd;
    std::vector<CCKeypadDelegate*> m_handlersToRemove;
    std::function<bool()> m_backFilter;
};

}  // namespace cocos2d
