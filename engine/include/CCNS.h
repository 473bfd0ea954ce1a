#pragma once
#include "CCGeometry.h"

namespace cocos2d {

// Geometry from property-list strings: "{{x,y},{w,h}}", "{x,y}", "{w,h}".
// Malformed text gives zeros.
CCRect CCRectFromString(const char* content);
CCPoint CCPointFromString(const char* content);
CCSize CCSizeFromString(const char* content);

}  // namespace cocos2d
