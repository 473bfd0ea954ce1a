/*
 * Connects a menu entry to a callback on a target object and, for the sprite kind, shows one of up
 * to three child nodes to match its state. The menu drives an item through selected, unselected
 * and activate. The base class only keeps the flags and makes the call; the sprite overrides let
 * the base change the flag first and then recompute which image is visible. Colour and opacity go
 * to all the images, while the getters read the normal one.
 */
#include "CCMenuItem.h"

#include "CCPlatformMacros.h"

namespace cocos2d {

// An item starts disabled and becomes usable in initWithTarget, which also centres its anchor.
CCMenuItem::CCMenuItem() : m_bIsSelected(false), m_bIsEnabled(false), m_pListener(nullptr), m_pfnSelector(nullptr)
{
}

CCMenuItem::~CCMenuItem() = default;

CCMenuItem* CCMenuItem::itemWithTarget(CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItem* item = new CCMenuItem();
    item->initWithTarget(target, selector);
    item->autorelease();
    return item;
}

bool CCMenuItem::initWithTarget(CCObject* target, SEL_MenuHandler selector)
{
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    // The target is stored without a retain, so it must stay alive for as long as the item can be
    // activated, or be replaced through setTarget.
    m_pListener = target;
    m_pfnSelector = selector;
    m_bIsEnabled = true;
    m_bIsSelected = false;
    return true;
}

void CCMenuItem::setTarget(CCObject* target, SEL_MenuHandler selector)
{
    m_pListener = target;
    m_pfnSelector = selector;
}

// The rectangle in the parent's space, without scale or rotation. An item of 40 x 20 at (100, 50)
// with a centred anchor has its origin at (80, 40).
CCRect CCMenuItem::rect()
{
    return CCRect(m_tPosition.x - m_tContentSize.width * m_tAnchorPoint.x,
                  m_tPosition.y - m_tContentSize.height * m_tAnchorPoint.y, m_tContentSize.width,
                  m_tContentSize.height);
}

// Does nothing when the item is disabled or lacks a target or selector. The callback gets the item
// itself as sender.
void CCMenuItem::activate()
{
    if (m_bIsEnabled && m_pListener && m_pfnSelector) {
        (m_pListener->*m_pfnSelector)(this);
    }
}

void CCMenuItem::selected()
{
    m_bIsSelected = true;
}

void CCMenuItem::unselected()
{
    m_bIsSelected = false;
}

// CCMenuItemSprite

CCMenuItemSprite::CCMenuItemSprite()
    : m_pNormalImage(nullptr), m_pSelectedImage(nullptr), m_pDisabledImage(nullptr), m_tColor(ccWHITE)
{
}

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite)
{
    return itemFromNormalSprite(normalSprite, selectedSprite, nullptr, nullptr, nullptr);
}

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                                         SEL_MenuHandler selector)
{
    return itemFromNormalSprite(normalSprite, selectedSprite, nullptr, target, selector);
}

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite,
                                                         CCNode* disabledSprite, CCObject* target,
                                                         SEL_MenuHandler selector)
{
    CCMenuItemSprite* item = new CCMenuItemSprite();
    item->initFromNormalSprite(normalSprite, selectedSprite, disabledSprite, target, selector);
    item->autorelease();
    return item;
}

bool CCMenuItemSprite::initFromNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                                            CCObject* target, SEL_MenuHandler selector)
{
    // Comes first because it enables the item, and the image setters below choose the visible
    // image by that flag.
    initWithTarget(target, selector);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    if (m_pNormalImage) setContentSize(m_pNormalImage->getContentSize());
    updateImagesVisibility();
    return true;
}

// Swaps the child held in a slot. The child list owns the images and the slot is a plain pointer,
// so it is overwritten right after the old child is removed. A null image just empties the slot,
// and passing the current image changes nothing, which avoids adding a child twice.
void CCMenuItemSprite::replaceImage(CCNode*& slot, CCNode* image, int tag)
{
    if (slot == image) return;
    if (image) {
        addChild(image, 0, tag);
        // With its anchor at the lower left and no offset, the image fills the item's content box
        // from the corner.
        image->setAnchorPoint(CCPoint(0, 0));
    }
    if (slot) removeChild(slot, true);
    slot = image;
}

void CCMenuItemSprite::setNormalImage(CCNode* image)
{
    replaceImage(m_pNormalImage, image, kCCMenuItemNormalTag);
    // The item's size, and with it the touch area, follows the normal image alone; selecting the
    // item doesn't change it. A null image keeps the earlier size.
    if (m_pNormalImage) setContentSize(m_pNormalImage->getContentSize());
    updateImagesVisibility();
}

void CCMenuItemSprite::setSelectedImage(CCNode* image)
{
    replaceImage(m_pSelectedImage, image, kCCMenuItemSelectedTag);
    updateImagesVisibility();
}

void CCMenuItemSprite::setDisabledImage(CCNode* image)
{
    replaceImage(m_pDisabledImage, image, kCCMenuItemDisabledTag);
    updateImagesVisibility();
}

// A disabled item shows the disabled image, whether selected or not; an enabled and selected one
// shows the selected image. Where the wanted image is missing, the normal one stands in. Run this
// after any change to the flags or slots.
void CCMenuItemSprite::updateImagesVisibility()
{
    CCNode* shown = m_pNormalImage;
    if (!m_bIsEnabled) {
        if (m_pDisabledImage) shown = m_pDisabledImage;
    } else if (m_bIsSelected && m_pSelectedImage) {
        shown = m_pSelectedImage;
    }
    for (CCNode* image : {m_pNormalImage, m_pSelectedImage, m_pDisabledImage}) {
        if (image) image->setIsVisible(image == shown);
    }
}

void CCMenuItemSprite::selected()
{
    CCMenuItem::selected();
    updateImagesVisibility();
}

void CCMenuItemSprite::unselected()
{
    CCMenuItem::unselected();
    updateImagesVisibility();
}

void CCMenuItemSprite::setIsEnabled(bool enabled)
{
    CCMenuItem::setIsEnabled(enabled);
    updateImagesVisibility();
}

namespace {
// Null stands both for an empty slot and for a node without colour support, so callers need a
// single test.
CCRGBAProtocol* rgba(CCNode* node)
{
    return node ? dynamic_cast<CCRGBAProtocol*>(node) : nullptr;
}
}  // namespace

void CCMenuItemSprite::setColor(const ccColor3B& color)
{
    // Kept as the answer of getColor when the normal image can't report a colour.
    m_tColor = color;
    for (CCNode* image : {m_pNormalImage, m_pSelectedImage, m_pDisabledImage}) {
        if (CCRGBAProtocol* p = rgba(image)) p->setColor(color);
    }
}

const ccColor3B& CCMenuItemSprite::getColor()
{
    if (CCRGBAProtocol* p = rgba(m_pNormalImage)) return p->getColor();
    return m_tColor;
}

unsigned char CCMenuItemSprite::getOpacity()
{
    if (CCRGBAProtocol* p = rgba(m_pNormalImage)) return p->getOpacity();
    // The item stores no opacity of its own, so it counts as opaque when the normal image can't
    // tell.
    return 255;
}

void CCMenuItemSprite::setOpacity(unsigned char opacity)
{
    // Hidden images are set too, so the opacity doesn't jump when the selection swaps the visible
    // one.
    for (CCNode* image : {m_pNormalImage, m_pSelectedImage, m_pDisabledImage}) {
        if (CCRGBAProtocol* p = rgba(image)) p->setOpacity(opacity);
    }
}

void CCMenuItemSprite::setIsOpacityModifyRGB(bool value)
{
    for (CCNode* image : {m_pNormalImage, m_pSelectedImage, m_pDisabledImage}) {
        if (CCRGBAProtocol* p = rgba(image)) p->setIsOpacityModifyRGB(value);
    }
}

bool CCMenuItemSprite::getIsOpacityModifyRGB()
{
    if (CCRGBAProtocol* p = rgba(m_pNormalImage)) return p->getIsOpacityModifyRGB();
    return false;
}

}  // namespace cocos2d
