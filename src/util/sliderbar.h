#pragma once
// The horizontal slider of the book pages: a bar with a draggable knob that sets a value from
// 0 to 100 (the middle snaps to 50), optionally with minus and plus buttons stepping by 25.
// The owner is called with the slider's tag after every change the player makes and reads
// the value. The slider hears touches at priority -128 and lets them pass on; the touch that
// drags the knob is held (util::holdTouch), so a book's page swipe does not take it.
#include <string>

#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTouchDelegateProtocol.h"

namespace cocos2d {
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d

namespace util {

class MenuItemSpriteExt;

// A member function called with the slider's tag.
typedef void (cocos2d::CCObject::*SEL_SliderHandler)(int);
#define slider_selector(_SELECTOR) static_cast<::util::SEL_SliderHandler>(&_SELECTOR)

class SliderBar : public cocos2d::CCNode, public cocos2d::CCTargetedTouchDelegate, public cocos2d::CCRGBAProtocol {
public:
    static constexpr int kTouchPriority = -128;
    // Points above and below the knob that still grab it.
    static constexpr float kGrabMargin = 18.0f;

    SliderBar();
    ~SliderBar() override;

    // Autoreleased slider at value 0; null when its pictures are missing.
    static SliderBar* create(cocos2d::CCObject* target, SEL_SliderHandler selector, int tag, bool withButtons,
                             std::string const& knobFrame);

    // Snaps (49, 51) to 50, clamps to [0, 100] and moves the knob.
    void setValue(float v);
    float getValue() const;

    void onEnter() override;
    void onExit() override;
    virtual void registerWithTouchDispatcher();
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    void setColor(const cocos2d::ccColor3B& color) override;
    const cocos2d::ccColor3B& getColor() override;
    void setOpacity(unsigned char opacity) override;
    unsigned char getOpacity() override;
    void setIsOpacityModifyRGB(bool) override {}
    bool getIsOpacityModifyRGB() override { return false; }

    // Button handlers: to the next multiple of 25 up or down.
    void onPlus(cocos2d::CCObject* sender);
    void onMinus(cocos2d::CCObject* sender);

    cocos2d::CCSprite* getBar() const { return bar; }
    cocos2d::CCSprite* getInnerBar() const { return innerBar; }
    cocos2d::CCSprite* getKnob() const { return knob; }
    // The fill that shows the value on the track.
    cocos2d::CCProgressTimer* getFill() const { return valueHolder; }
    MenuItemSpriteExt* getPlusButton() const { return plusButton; }
    MenuItemSpriteExt* getMinusButton() const { return minusButton; }
    bool isDragging() const { return dragging; }

private:
    bool initWithTarget(cocos2d::CCObject* target, SEL_SliderHandler selector, int tag, bool withButtons,
                        std::string const& knobFrame);
    // The touch in the inner bar's space when it lies in the grab rectangle.
    bool hit(cocos2d::CCTouch* touch, float* x);
    void changed();
    // Ends a drag and gives its touch back.
    void letGo();

    bool dragging = false;
    cocos2d::CCTouch* draggedTouch = nullptr;
    cocos2d::CCSprite* bar = nullptr;
    cocos2d::CCSprite* innerBar = nullptr;
    cocos2d::CCProgressTimer* valueHolder = nullptr;
    cocos2d::CCSprite* knob = nullptr;
    cocos2d::CCObject* target = nullptr;
    SEL_SliderHandler selector = nullptr;
    std::string knobFrame;
    int sliderTag = 0;
    bool withButtons = false;
    MenuItemSpriteExt* plusButton = nullptr;
    MenuItemSpriteExt* minusButton = nullptr;
};

}  // namespace util
