/*
 * Fallback that SoundEngine::createBackends uses for both channels when the platform offers no
 * backend.
 */
#pragma once
// The silent backend: players that never play, plain pools, sound data without samples.
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_backend.h"

namespace zkutil {

// With empty controls, m_state stays State_Stopped and the player never registers with its pool or
// the engine. Volume and pan are still clamped and stored by the base class.
class AudioPlayerNullSound : public AudioPlayer {
public:
    void play() override {}
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

class SoundBackendNullSound : public SoundBackend {
public:
    bool isAvailable() override { return true; }
    AudioPlayer* createAudioPlayer(const std::string& poolName, const std::string& fileName) override;
    SoundPool* createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                               int channels) override;
    SoundResource* createSoundResource(const std::string& poolName, const std::string& fileName) override;
};

}  // namespace zkutil
