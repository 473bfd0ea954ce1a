#pragma once
#include "CCObject.h"

namespace cocos2d {

// Receives the back and menu keys. The keypad dispatcher retains delegates, so
// a delegate must be a CCObject.
class CCKeypadDelegate {
public:
    virtual ~CCKeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// A registered keypad delegate (retains the delegate's object).
class CCKeypadHandler : public CCObject {
public:
    explicit CCKeypadHandler(CCKeypadDelegate* delegate);
    ~CCKeypadHandler() override;
    static CCKeypadHandler* handlerWithDelegate(CCKeypadDelegate* delegate);
    CCKeypadDelegate* getDelegate() { return m_pDelegate; }

private:
    CCKeypadDelegate* m_pDelegate;
};

}  // namespace cocos2d
