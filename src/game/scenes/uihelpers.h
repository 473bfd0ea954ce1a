#pragma once
// Drawing helpers the dialogs share.
#include <string>

namespace cocos2d {
class CCNode;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace scenes {

class UiHelpers {
public:
    // Frames the node (its content size already set) as a parchment popup window: the
    // background stretched over it, edges 1.25 times as thick as their frames, and corners.
    // Adds children only.
    static void makePopupWindow(cocos2d::CCNode* node);
    // A sprite of a cached frame; an empty sprite (with a log line) when the frame is missing.
    static cocos2d::CCSprite* frameSprite(std::string const& frameName);
};

}  // namespace scenes
}  // namespace game
