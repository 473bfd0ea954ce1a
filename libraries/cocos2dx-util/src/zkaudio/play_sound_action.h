#pragma once
#include <string>

#include "CCActionInstant.h"

namespace zkutil {

// An instant action that plays a sound of a pool at a volume when it starts. It keeps no
// reference to the player.
class PlaySoundAction : public cocos2d::CCActionInstant {
public:
    static PlaySoundAction* actionWithSound(const std::string& poolName, const std::string& fileName, float volume);
    bool initWithSound(const std::string& poolName, const std::string& fileName, float volume);
    void startWithTarget(cocos2d::CCNode* target) override;
    cocos2d::CCObject* copyWithZone(cocos2d::CCZone* zone) override;

    const std::string& getPoolName() const { return m_poolName; }
    const std::string& getFileName() const { return m_fileName; }
    float getVolume() const { return m_volume; }

protected:
    std::string m_poolName;
    std::string m_fileName;
    float m_volume = 1.0f;
};

}  // namespace zkutil
