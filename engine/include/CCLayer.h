#pragma once
#include "CCKeypadDelegate.h"
#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTouchDelegateProtocol.h"

namespace cocos2d {

// A full-window node that can receive touches and keys. The anchor point does
// not move it (anchor not relative).
//
// With touches enabled, the layer registers in onEnter before its children enter,
// so a child registering at the same priority is asked first; it unregisters in
// onExit. The default registration is a standard delegate at priority 0.
class CCLayer : public CCNode, public CCTouchDelegate, public CCKeypadDelegate {
public:
    CCLayer();
    ~CCLayer() override;
    static CCLayer* node();
    bool init() override;

    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;

    virtual void registerWithTouchDispatcher();

    virtual bool getIsTouchEnabled() { return m_bIsTouchEnabled; }
    virtual void setIsTouchEnabled(bool enabled);
    virtual bool getIsKeypadEnabled() { return m_bIsKeypadEnabled; }
    virtual void setIsKeypadEnabled(bool enabled);
    // Kept for callers; there is no accelerometer input.
    virtual bool getIsAccelerometerEnabled() { return m_bIsAccelerometerEnabled; }
    virtual void setIsAccelerometerEnabled(bool enabled) { m_bIsAccelerometerEnabled = enabled; }

protected:
    bool m_bIsTouchEnabled;
    bool m_bIsKeypadEnabled;
    bool m_bIsAccelerometerEnabled;
};

// A layer filled with one colour. The four corner vertices (points) and their
// colours are kept for the renderer and for subclasses that reshape them.
class CCLayerColor : public CCLayer, public CCRGBAProtocol {
public:
    CCLayerColor();
    static CCLayerColor* layerWithColorWidthHeight(const ccColor4B& color, float width, float height);
    static CCLayerColor* layerWithColor(const ccColor4B& color);
    static CCLayerColor* node();
    bool init() override;
    virtual bool initWithColorWidthHeight(const ccColor4B& color, float width, float height);
    virtual bool initWithColor(const ccColor4B& color);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);
    void setContentSize(const CCSize& size) override;
    void draw() override;

    // CCRGBAProtocol
    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    unsigned char getOpacity() override { return m_cOpacity; }
    void setOpacity(unsigned char opacity) override;
    void setIsOpacityModifyRGB(bool) override {}
    bool getIsOpacityModifyRGB() override { return false; }

    const ccBlendFunc& getBlendFunc() const { return m_tBlendFunc; }
    void setBlendFunc(const ccBlendFunc& blend) { m_tBlendFunc = blend; }

protected:
    virtual void updateColor();

    unsigned char m_cOpacity;
    ccColor3B m_tColor;
    ccBlendFunc m_tBlendFunc;
    ccVertex2F m_pSquareVertices[4];  // bottom left, bottom right, top left, top right
    ccColor4B m_pSquareColors[4];
};

}  // namespace cocos2d
