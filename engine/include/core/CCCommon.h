#pragma once
#include <functional>
#include <string>

#include "CCPlatformMacros.h"

namespace cocos2d {

// The one log channel: "Cocos2d: " + message + newline.
void CCLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where log lines go (each line already carries prefix and newline).
// An empty sink restores the default (standard error).
using CCLogSink = std::function<void(const std::string& line)>;
void CCLogSetSink(CCLogSink sink);

// A notice to the user; desktop builds log it.
void CCMessageBox(const char* message, const char* title);

// The content scale factor (1 or 2). The director owns the value; it lives here
// so that file lookups can use it without the director.
float CCContentScaleFactorValue();
void CCSetContentScaleFactorValue(float factor);

}  // namespace cocos2d

#define CC_CONTENT_SCALE_FACTOR() (::cocos2d::CCContentScaleFactorValue())
