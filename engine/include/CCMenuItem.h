#pragma once
#include "CCNode.h"
#include "CCObject.h"
#include "CCProtocols.h"

namespace cocos2d {

// Tags of the images of a CCMenuItemSprite.
enum {
    kCCMenuItemNormalTag = 1,
    kCCMenuItemSelectedTag = 2,
    kCCMenuItemDisabledTag = 3,
};

// Something a menu can select and activate. The target is not retained (it usually
// owns the menu); activating a disabled item does nothing.
class CCMenuItem : public CCNode {
public:
    CCMenuItem();
    ~CCMenuItem() override;

    static CCMenuItem* itemWithTarget(CCObject* target, SEL_MenuHandler selector);
    bool initWithTarget(CCObject* target, SEL_MenuHandler selector);

    // The item's rectangle in its parent's space (position minus the anchor share of the size).
    CCRect rect();

    // Calls the target when enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool getIsEnabled() { return m_bIsEnabled; }
    virtual void setIsEnabled(bool enabled) { m_bIsEnabled = enabled; }
    virtual bool getIsSelected() { return m_bIsSelected; }

    void setTarget(CCObject* target, SEL_MenuHandler selector);

protected:
    bool m_bIsSelected;
    bool m_bIsEnabled;
    CCObject* m_pListener;
    SEL_MenuHandler m_pfnSelector;
};

// An item drawn by up to three nodes: normal, selected and disabled images. The images
// become children of the item; any node works, colour and opacity reach those that
// support them. The content size is the normal image's.
class CCMenuItemSprite : public CCMenuItem, public CCRGBAProtocol {
public:
    CCMenuItemSprite();

    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite);
    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                                  SEL_MenuHandler selector);
    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                                                  CCObject* target, SEL_MenuHandler selector);
    bool initFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite, CCObject* target,
                              SEL_MenuHandler selector);

    virtual CCNode* getNormalImage() { return m_pNormalImage; }
    virtual void setNormalImage(CCNode* image);
    virtual CCNode* getSelectedImage() { return m_pSelectedImage; }
    virtual void setSelectedImage(CCNode* image);
    virtual CCNode* getDisabledImage() { return m_pDisabledImage; }
    virtual void setDisabledImage(CCNode* image);

    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

    // CCRGBAProtocol
    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override;
    unsigned char getOpacity() override;
    void setOpacity(unsigned char opacity) override;
    void setIsOpacityModifyRGB(bool value) override;
    bool getIsOpacityModifyRGB() override;

protected:
    // Shows the image for the current state.
    virtual void updateImagesVisibility();
    void replaceImage(CCNode*& slot, CCNode* image, int tag);

    CCNode* m_pNormalImage;
    CCNode* m_pSelectedImage;
    CCNode* m_pDisabledImage;
    ccColor3B m_tColor;
};

}  // namespace cocos2d
