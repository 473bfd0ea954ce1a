#pragma once
#include <string>

namespace cocos2d {
class CCTexture2D;
// A new texture (retain count 1) decoded from an image file, or null with a log line.
CCTexture2D* ccNewTextureFromFile(const std::string& fullPath);
}  // namespace cocos2d
