#pragma once
#include <mutex>
#include <string>

#include "CCMutableArray.h"
#include "CCMutableDictionary.h"
#include "CCObject.h"
#include "CCSpriteFrame.h"

namespace cocos2d {

class CCTexture2D;

// Sprite frames shown one after the other, each for the delay (seconds).
class CCAnimation : public CCObject {
public:
    CCAnimation();
    ~CCAnimation() override;

    static CCAnimation* animation();
    static CCAnimation* animationWithFrames(CCMutableArray<CCSpriteFrame*>* frames);
    static CCAnimation* animationWithFrames(CCMutableArray<CCSpriteFrame*>* frames, float delay);
    bool init();
    bool initWithFrames(CCMutableArray<CCSpriteFrame*>* frames);
    bool initWithFrames(CCMutableArray<CCSpriteFrame*>* frames, float delay);

    void addFrame(CCSpriteFrame* frame);
    // A frame of a whole image file (through the texture cache).
    void addFrameWithFileName(const char* fileName);
    // A frame of a texture region in points.
    void addFrameWithTexture(CCTexture2D* texture, const CCRect& rect);

    CCMutableArray<CCSpriteFrame*>* getFrames() { return m_pobFrames; }
    void setFrames(CCMutableArray<CCSpriteFrame*>* frames);
    float getDelay() const { return m_fDelay; }
    void setDelay(float delay) { m_fDelay = delay; }
    const std::string& getName() const { return m_nameStr; }
    void setName(const char* name) { m_nameStr = name ? name : ""; }

private:
    std::string m_nameStr;
    float m_fDelay;
    CCMutableArray<CCSpriteFrame*>* m_pobFrames;
};

// Animations by name.
class CCAnimationCache : public CCObject {
public:
    static CCAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();

    void addAnimation(CCAnimation* animation, const char* name);
    void removeAnimationByName(const char* name);
    CCAnimation* animationByName(const char* name);

private:
    CCAnimationCache() = default;
    std::mutex m_mutex;
    CCMutableDictionary<std::string, CCAnimation*> m_animations;
};

}  // namespace cocos2d
