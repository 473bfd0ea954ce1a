#pragma once
// Drawing helpers the dialogs share.
#include <string>

#include "CCMenuItem.h"

namespace cocos2d {
class CCNode;
class CCSprite;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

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
    // Shows and enables an item, or hides and disables it.
    static void showItem(cocos2d::CCMenuItem* item, bool show);
    // A dialog's entry: from scale 0 to 1 in 0.2 s.
    static void scaleIn(cocos2d::CCNode* node);
    // A dialog's exit: a window width to the right in 0.25 s, then it leaves its parent.
    static void slideOutRight(cocos2d::CCNode* node);
    // Lays a banner row of a book page into `banner`: `head` at the left, "banner_rt.png" at the
    // page's right edge and "banner_mid.png" stretched between them, all 12 % of the window
    // high (a head wider than the room is squeezed instead). Head and end draw at z + 1, the
    // middle at z. Sets the banner's content size and returns its height.
    static float layBanner(cocos2d::CCNode* banner, cocos2d::CCSprite* head, float pageWidth, float winHeight, int z);
    // Dresses a label as a title on a name scroll: the left, middle and right scroll pieces as
    // its children behind it, the middle stretched a little wider than the label.
    static void addNameScroll(cocos2d::CCNode* label);
    // A bookmark button of the dialogs ("book_close_bookmark.png") with the icon frame at its
    // centre and the click sound; null when it cannot be made.
    static util::MenuItemSpriteExt* makeBookmark(cocos2d::CCObject* target, cocos2d::SEL_MenuHandler selector,
                                                 std::string const& icon);
};

}  // namespace scenes
}  // namespace game
