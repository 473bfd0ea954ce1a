#pragma once
// An action that blinks its target: every step toggles the target's visibility, starting
// with visible. Markers use it to signal a refused confirm.
#include "CCActionInterval.h"

namespace zkutil {

class CCActionFlicker : public cocos2d::CCActionInterval {
public:
    // Autoreleased.
    static CCActionFlicker* actionWithDuration(cocos2d::ccTime seconds);

    void update(cocos2d::ccTime t) override;
    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override;

    // The visibility the last step set.
    bool getLastVisible() const { return m_visible; }

private:
    bool m_visible = false;
};

}  // namespace zkutil
