#pragma once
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
    // True when at least one delegate got the key.
    bool dispatchKeypadMSG(ccKeypadMSGType msgType);
    unsigned int delegateCount() const { return m_pDelegates->count(); }

private:
    CCKeypadDispatcher();

    CCMutableArray<CCKeypadHandler*>* m_pDelegates;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    std::vector<CCKeypadDelegate*> m_handlersToAdd;
    std::vector<CCKeypadDelegate*> m_handlersToRemove;
};

}  // namespace cocos2d
