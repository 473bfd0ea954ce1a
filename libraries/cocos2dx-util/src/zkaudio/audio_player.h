#pragma once
#include <string>

#include "CCObject.h"
#include "zkaudio/audio_type.h"

namespace zkutil {

class AudioPlayer;
typedef void (cocos2d::CCObject::*SEL_AudioFinished)(AudioPlayer*);
#define audiofinished_selector(_SELECTOR) static_cast<::zkutil::SEL_AudioFinished>(&_SELECTOR)

// One sound of one pool with its own volume, pan and playback state. The engine retains a
// player from the moment it starts until it stops or finishes; whoever else wants to keep it
// retains it. It can be played again after it stopped or finished.
class AudioPlayer : public cocos2d::CCObject {
public:
    enum State { State_Stopped = 0, State_Playing = 1, State_Paused = 2 };

    // Allocates a T, calls init; on success autoreleased, else null.
    template <typename T>
    static T* createAudioPlayer(const std::string& poolName, const std::string& fileName)
    {
        T* player = new T();
        if (!player->init(poolName, fileName)) {
            player->release();
            return nullptr;
        }
        player->autorelease();
        return player;
    }

    ~AudioPlayer() override;

    // Stores both names; takes the pool's channel when the pool exists.
    virtual bool init(const std::string& poolName, const std::string& fileName);
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume);
    virtual void setPan(float pan);
    // Stopped, then the finished callback with this player.
    virtual void onFinished();

    const std::string& getFileName() const { return m_fileName; }
    const std::string& getPoolName() const { return m_poolName; }
    float getVolume() const { return m_volume; }
    float getPan() const { return m_pan; }
    AudioType getAudioType() const { return m_audioType; }
    int getState() const { return m_state; }
    // Retained; the previous one is released.
    void setUserData(cocos2d::CCObject* data);
    cocos2d::CCObject* getUserData() const { return m_userData; }
    // The target is not retained.
    void setFinishedCallback(cocos2d::CCObject* target, SEL_AudioFinished selector);

protected:
    std::string m_fileName;
    std::string m_poolName;
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    int m_state = State_Stopped;
    AudioType m_audioType = AudioType_Sfx;
    cocos2d::CCObject* m_userData = nullptr;
    cocos2d::CCObject* m_finishedTarget = nullptr;
    SEL_AudioFinished m_finishedSelector = nullptr;
};

}  // namespace zkutil
