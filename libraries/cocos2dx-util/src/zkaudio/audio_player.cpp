/*
 * Holds the playback-independent half of a player: names, channel, clamped volume and pan, user
 * data and the finished callback. Subclasses do the actual playing.
 */
#include "zkaudio/audio_player.h"

#include <cmath>

#include "zkaudio/sound_engine.h"
#include "zkaudio/sound_pool.h"

namespace zkutil {

float clampVolume(float value)
{
    // The check comes first because NaN fails both comparisons below and would be returned
    // unchanged.
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float clampPan(float value)
{
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

AudioPlayer::~AudioPlayer()
{
    if (m_userData) {
        m_userData->release();
    }
}

bool AudioPlayer::init(const std::string& poolName, const std::string& fileName)
{
    m_poolName = poolName;
    m_fileName = fileName;
    // Without an engine or a pool of this name, the channel keeps its default, AudioType_Sfx.
    if (SoundEngine* engine = SoundEngine::existingInstance()) {
        if (SoundPool* pool = engine->getSoundPool(poolName)) {
            m_audioType = pool->getAudioType();
        }
    }
    return true;
}

void AudioPlayer::setVolume(float volume)
{
    m_volume = clampVolume(volume);
}

void AudioPlayer::setPan(float pan)
{
    m_pan = clampPan(pan);
}

void AudioPlayer::onFinished()
{
    // Set before the callback, which therefore sees a stopped player.
    m_state = State_Stopped;
    if (m_finishedTarget && m_finishedSelector) {
        (m_finishedTarget->*m_finishedSelector)(this);
    }
}

void AudioPlayer::setUserData(cocos2d::CCObject* data)
{
    // Retaining before releasing keeps the object alive when the same one is set again.
    if (data) {
        data->retain();
    }
    if (m_userData) {
        m_userData->release();
    }
    m_userData = data;
}

void AudioPlayer::setFinishedCallback(cocos2d::CCObject* target, SEL_AudioFinished selector)
{
    m_finishedTarget = target;
    m_finishedSelector = selector;
}

}  // namespace zkutil
