#pragma once
#include <cstdarg>
#include <vector>

#include "CCLayer.h"
#include "CCMenuItem.h"

namespace cocos2d {

typedef enum {
    kCCMenuStateWaiting,
    kCCMenuStateTrackingTouch,
} tCCMenuState;

enum {
    // Menus take touches before the standard handlers and most layers.
    kCCMenuTouchPriority = -128,
};

// Space between aligned items, in points.
const float kCCMenuDefaultPadding = 5.f;

// A layer of menu items, one touch at a time, as a swallowing targeted delegate at
// priority -128. A touch begins on the topmost visible and enabled item under it
// (only when the menu and all its ancestors are visible) and selects it; moving over
// another item switches the selection; lifting the finger unselects and activates the
// selected item; a cancelled touch only unselects. The menu fills the window and sits
// at its centre, so item positions are relative to the window's centre.
class CCMenu : public CCLayer, public CCRGBAProtocol {
public:
    CCMenu();
    ~CCMenu() override;

    static CCMenu* node();
    // Items end with a null pointer.
    static CCMenu* menuWithItems(CCMenuItem* item, ...);
    static CCMenu* menuWithItem(CCMenuItem* item);
    bool init() override;
    bool initWithItems(CCMenuItem* item, va_list args);
    bool initWithItemList(const std::vector<CCMenuItem*>& items);

    // Stacks the items top to bottom (horizontally centred), centred on the menu's origin.
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    // Lines the items up left to right, centred on the menu's origin.
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void onExit() override;

    CCMenuItem* getSelectedItem() { return m_pSelectedItem; }
    tCCMenuState getState() const { return m_eState; }

    // CCRGBAProtocol (passed on to the items that support it)
    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    unsigned char getOpacity() override { return m_cOpacity; }
    void setOpacity(unsigned char opacity) override;
    void setIsOpacityModifyRGB(bool) override {}
    bool getIsOpacityModifyRGB() override { return false; }

protected:
    // The first visible and enabled item whose rectangle holds the touch.
    CCMenuItem* itemForTouch(CCTouch* touch);
    void setSelectedItem(CCMenuItem* item);

    tCCMenuState m_eState;
    CCMenuItem* m_pSelectedItem;  // retained while tracking
    unsigned char m_cOpacity;
    ccColor3B m_tColor;
};

}  // namespace cocos2d
