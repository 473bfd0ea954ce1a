#pragma once
// A sprite that turns forever: a busy indicator.
#include "CCActionInterval.h"
#include "CCSprite.h"

namespace zkutil {

class CCSpinner : public cocos2d::CCSprite {
public:
    CCSpinner() = default;
    ~CCSpinner() override;

    // Autoreleased; null when the sprite frame does not exist.
    template <class T = CCSpinner>
    static T* spinnerWithImageAndSpeed(const char* frameName, float secondsPerTurn)
    {
        T* spinner = new T();
        if (!spinner->initWithImageAndSpeed(frameName, secondsPerTurn)) {
            delete spinner;
            return nullptr;
        }
        spinner->autorelease();
        return spinner;
    }

    // The named sprite frame, turning 360 degrees every secondsPerTurn seconds.
    virtual bool initWithImageAndSpeed(const char* frameName, float secondsPerTurn);

    cocos2d::CCAction* getSpinAction() const { return m_spin; }

private:
    cocos2d::CCAction* m_spin = nullptr;
};

}  // namespace zkutil
