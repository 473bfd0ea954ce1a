#pragma once
// The standard button of every screen: a sprite menu item with an id, a click sound and
// optional behaviours chosen at creation (a flash on press, a zoom on press, repetition while
// held, a separate long-press handler). It can be locked, and it twinkles while its id is
// highlighted (game::ButtonHandler) or while a screen asks it to.
#include <string>

#include "CCMenu.h"
#include "CCMenuItem.h"
#include "CCSprite.h"

namespace util {

class MenuItemSpriteExt : public cocos2d::CCMenuItemSprite {
public:
    // Tag of the press flash sprite.
    static const int kPressImageTag = 50;
    // Tag of the short-lived sparkles of a twinkling item (each removes itself when played).
    static const int kSparkleTag = 51;
    // Tag of the zoom action, as the int an action tag is.
    static const int kZoomActionTag;
    // The flash image shown on press.
    static const char* const kPressImageFile;

    MenuItemSpriteExt();

    // Autoreleased; null when the item cannot be initialised.
    static MenuItemSpriteExt* create(cocos2d::CCNode* normalSprite, cocos2d::CCNode* selectedSprite,
                                     cocos2d::CCObject* target, cocos2d::SEL_MenuHandler selector,
                                     std::string const& clickSound, bool pressImage, bool scaleOnSelect,
                                     bool repeatOnHold, std::string const& id);
    // The same with a handler for holding the button 0.8 s (called with the item).
    static MenuItemSpriteExt* createWithLongPress(cocos2d::CCNode* normalSprite, cocos2d::CCNode* selectedSprite,
                                                  cocos2d::CCObject* target, cocos2d::SEL_MenuHandler selector,
                                                  std::string const& clickSound, bool pressImage, bool scaleOnSelect,
                                                  bool repeatOnHold, std::string const& id,
                                                  cocos2d::CCObject* longPressTarget,
                                                  cocos2d::SEL_MenuHandler longPressSelector);

    virtual void setup(cocos2d::CCNode* normalSprite, std::string const& clickSound, bool pressImage,
                       bool scaleOnSelect, bool repeatOnHold, std::string const& id, cocos2d::CCObject* longPressTarget,
                       cocos2d::SEL_MenuHandler longPressSelector);

    void update(cocos2d::ccTime dt) override;
    void onEnter() override;
    void onExit() override;
    void setIsEnabled(bool enabled) override;
    void activate() override;
    void selected() override;
    void unselected() override;
    void setNormalImage(cocos2d::CCNode* image) override;

    void setHighlighted(bool on) { highlighted = on; }
    bool isHighlighted() const { return highlighted; }
    void setTwinkling(bool on) { twinkling = on; }
    bool isTwinkling() const { return twinkling; }
    // Opacity of every sparkle (low 8 bits); -1: the item's own opacity at that moment.
    void setTwinkleOpacity(int opacity) { twinkleOpacity = opacity; }
    void setLocked(bool on) { locked = on; }
    bool isLocked() const { return locked; }
    // Ends the highlight of this id in both sets of the handler and the twinkle.
    void stopHighlight();

    std::string const& getId() const { return id; }
    std::string const& getClickSound() const { return clickSound; }
    cocos2d::CCSprite* getPressImage() const { return pressImage; }
    float getHoldTime() const { return holdTime; }

    // Switches the items with the id below a node: the children from the last to the first;
    // an item with the id is switched and ends the visit of its siblings, an item with another
    // id is passed over, any other node is searched.
    static void setButtonsHighlighted(bool on, cocos2d::CCNode* node, std::string const& id);

private:
    void addPressImage(cocos2d::CCNode* parent, cocos2d::CCNode* image);
    void playClick();

    cocos2d::CCSprite* pressImage;
    float holdTime;
    bool repeatOnHold;
    bool hasLongPress;
    bool longPressFired;
    bool highlighted;
    bool twinkling;
    int twinkleOpacity;
    std::string id;
    std::string clickSound;
    bool pressImageOn;
    bool scaleOnSelect;
    float savedScale;
    bool locked;
    cocos2d::CCObject* longPressTarget;
    cocos2d::SEL_MenuHandler longPressSelector;
};

// A menu that hears touches before ordinary menus (priority -129) and lets them pass on.
class MenuExt : public cocos2d::CCMenu {
public:
    static const int kTouchPriority = cocos2d::kCCMenuTouchPriority - 1;

    // Autoreleased menu of the null-terminated items; null when initialisation fails.
    static MenuExt* create(cocos2d::CCMenuItem* item, ...);
    void registerWithTouchDispatcher() override;
};

}  // namespace util
