#pragma once
// The desktop body of the audio engine: an SDL2 backend whose players feed one mixer
// (audio_mixer.h), Ogg Vorbis sounds decoded into in-memory CAF blocks, and the task that
// brings the end of a sound back to the main thread.
#include <memory>
#include <string>
#include <vector>

#include "CCSelector.h"
#include "zkaudio/audio_mixer.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_backend.h"
#include "zkaudio/sound_engine.h"

namespace zkutil {

class AudioOutput;

class SoundEnginePlatform : public SoundEngine {
public:
    AudioPlayer* createAudioPlayer(const std::string& poolName, const std::string& fileName) override;
    void createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                         int channels) override;
    void loadSound(const std::string& poolName, const std::string& fileName) override;

protected:
    SoundBackend* createPlatformBackend() override;
};

// "sounds/<name>.ogg" for one pool: decoded whole into a CAF block, or, when its samples would
// take more than kStreamedBytes (music, long loops), kept as the Ogg Vorbis bytes that each
// voice decodes while it plays.
class SoundResourceSDL_Buffer : public SoundResource {
public:
    static const size_t kStreamedBytes = size_t(1) << 20;

    bool initWithFile(const std::string& poolName, const std::string& fileName) override;
    // The whole CAF file (header and samples); shared with the voices that play it. Null for a
    // streamed sound.
    const std::shared_ptr<const std::vector<unsigned char>>& getData() const { return m_data; }
    // The Ogg Vorbis bytes of a streamed sound (else null), with their channels and rate.
    const std::shared_ptr<const std::vector<unsigned char>>& getOgg() const { return m_ogg; }
    int getChannels() const { return m_channels; }
    int getSampleRate() const { return m_rate; }

private:
    std::shared_ptr<const std::vector<unsigned char>> m_data;
    std::shared_ptr<const std::vector<unsigned char>> m_ogg;
    int m_channels = 0;
    int m_rate = 0;
};

// The player's side that a pending end-of-sound task can still reach: cleared when the player goes.
struct AudioPlayerLink {
    class AudioPlayerSDL* player = nullptr;
};

class AudioPlayerSDL : public AudioPlayer {
public:
    AudioPlayerSDL();
    ~AudioPlayerSDL() override;
    bool init(const std::string& poolName, const std::string& fileName) override;
    void play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setVolume(float volume) override;
    void setPan(float pan) override;

    // Whether a sound could be found for the player (it can play at all).
    bool hasPlatformPlayer() const { return m_data || m_ogg || !m_streamPath.empty(); }
    // The last volume handed to the mixer: own volume times the channel's.
    float getEffectiveVolume() const { return m_effectiveVolume; }
    // The voice playing now (0: none).
    AudioMixer::VoiceId getVoice() const { return m_voice; }
    // The voice ended by itself; called by the finished task on the main thread.
    void voiceEnded() { m_voice = 0; }

private:
    void applyGains();

    float m_effectiveVolume = 0.f;
    std::shared_ptr<AudioMixer> m_mixer;
    std::shared_ptr<const std::vector<unsigned char>> m_data;
    std::shared_ptr<const std::vector<unsigned char>> m_ogg;
    int m_oggChannels = 0;
    int m_oggRate = 0;
    std::string m_streamPath;
    AudioMixer::VoiceId m_voice = 0;
    std::shared_ptr<AudioPlayerLink> m_link;
};

// Posted by the mixing thread when a voice played to its end; runs on the main thread.
class AudioPlayerFinishedSelector : public cocos2d::CCSelector {
public:
    AudioPlayerFinishedSelector(std::shared_ptr<AudioPlayerLink> link, AudioMixer::VoiceId voice);
    // The pool's onPlayerFinished, unless the player is gone, is no longer listed or plays
    // another voice by now.
    void run() override;

private:
    std::shared_ptr<AudioPlayerLink> m_link;
    AudioMixer::VoiceId m_voice;
};

class SoundBackendSDL : public SoundBackend {
public:
    ~SoundBackendSDL() override;
    // Opens the installed output, else the SDL2 device; false when neither can play.
    bool isAvailable() override;
    AudioPlayer* createAudioPlayer(const std::string& poolName, const std::string& fileName) override;
    SoundPool* createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                               int channels) override;
    SoundResource* createSoundResource(const std::string& poolName, const std::string& fileName) override;

    const std::shared_ptr<AudioMixer>& getMixer() const { return m_mixer; }

private:
    std::shared_ptr<AudioOutput> m_output;
    std::shared_ptr<AudioMixer> m_mixer;
};

}  // namespace zkutil
