#pragma once
#include <string>

#include "CCObject.h"
#include "zkaudio/audio_type.h"

namespace zkutil {

class AudioPlayer;

// A named group of sounds that caps how many of them play at once.
class SoundPool : public cocos2d::CCObject {
public:
    template <typename T>
    static T* createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate, int channels)
    {
        T* pool = new T();
        if (!pool->init(name, maxPlayers, type, sampleRate, channels)) {
            pool->release();
            return nullptr;
        }
        pool->autorelease();
        return pool;
    }

    virtual bool init(const std::string& name, int maxPlayers, AudioType type, int sampleRate, int channels);
    // True while fewer players than the maximum are active.
    virtual bool canPlay();
    // Counts the player and lists it in the engine.
    virtual void onPlayerStarted(AudioPlayer* player);
    // Counts it down and unlists it.
    virtual void onPlayerStopped(AudioPlayer* player);
    // Counts it down, then the engine's finishPlayer.
    virtual void onPlayerFinished(AudioPlayer* player);

    const std::string& getName() const { return m_name; }
    int getMaxPlayers() const { return m_maxPlayers; }
    AudioType getAudioType() const { return m_audioType; }
    int getSampleRate() const { return m_sampleRate; }
    int getChannels() const { return m_channels; }
    int getActivePlayers() const { return m_activePlayers; }

protected:
    std::string m_name;
    int m_maxPlayers = 0;
    AudioType m_audioType = AudioType_Sfx;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_activePlayers = 0;
};

}  // namespace zkutil
