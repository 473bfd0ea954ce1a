#pragma once
#include "CCNode.h"

namespace cocos2d {

// The root of a scene graph run by the director. Fills the window, anchor in
// the middle, anchor not relative.
class CCScene : public CCNode {
public:
    CCScene();
    static CCScene* node();
    bool init() override;
};

}  // namespace cocos2d
