#pragma once
#include "CCObject.h"

namespace cocos2d {

// A task that any thread posts to the director (CCDirector::queueSelector); it
// runs once on the main thread at the start of the next frame that is not paused.
// The poster must not touch the task after posting it.
class CCSelector : public CCObject {
public:
    virtual void run() = 0;
};

}  // namespace cocos2d
