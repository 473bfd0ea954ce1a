#pragma once
#include "CCNode.h"
#include "ccTypes.h"

namespace cocos2d {

class CCSprite;
class CCTexture2D;

typedef enum {
    kCCProgressTimerTypeRadialCCW = 0,
    kCCProgressTimerTypeRadialCW = 1,
    kCCProgressTimerTypeHorizontalBarLR = 2,
    kCCProgressTimerTypeHorizontalBarRL = 3,
    kCCProgressTimerTypeVerticalBarBT = 4,
    kCCProgressTimerTypeVerticalBarTB = 5,
} CCProgressTimerType;

// Shows part of a sprite by percentage: bars grow from one edge (left to right,
// right to left, bottom to top, top to bottom). The radial types are not drawn.
class CCProgressTimer : public CCNode {
public:
    CCProgressTimer();
    ~CCProgressTimer() override;

    static CCProgressTimer* progressWithFile(const char* fileName);
    static CCProgressTimer* progressWithTexture(CCTexture2D* texture);
    bool initWithFile(const char* fileName);
    bool initWithTexture(CCTexture2D* texture);

    void draw() override;

    // 0 to 100; other values are clamped.
    void setPercentage(float percentage);
    float getPercentage() const { return m_fPercentage; }
    void setType(CCProgressTimerType type);
    CCProgressTimerType getType() const { return m_eType; }
    CCSprite* getSprite() { return m_pSprite; }
    void setSprite(CCSprite* sprite);

    // The quad drawn for the current percentage (pixels, node space; bottom left,
    // bottom right, top left, top right). False when nothing is drawn.
    bool barQuad(ccV2F_C4B_T2F vertices[4]) const;

private:
    CCProgressTimerType m_eType;
    float m_fPercentage;
    CCSprite* m_pSprite;
};

}  // namespace cocos2d
