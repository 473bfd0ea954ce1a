#pragma once
#include "cocos2d.h"

namespace demo {

// The main scene: sprites from the sheet, labels, a text field, a menu (fade to a second
// scene, quit); touches and keys are logged ("demo: ...").
cocos2d::CCScene* mainScene();

}  // namespace demo
