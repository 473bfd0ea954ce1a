#pragma once
#include <map>
#include <string>
#include <vector>

#include "zkaudio/audio_type.h"

namespace zkutil {

class AudioPlayer;
class SoundBackend;
class SoundPool;
class SoundResource;

// The one place through which the game plays music and sound effects: two channels with a
// volume and a switch each, named sound pools, the sound data decoded into memory, and the
// players that are playing or paused. Main thread only.
class SoundEngine {
public:
    // The singleton; the first call constructs the platform engine without initialising it.
    static SoundEngine* sharedInstance();
    // The singleton when it exists, else null (never constructs it).
    static SoundEngine* existingInstance();
    // Destroys the singleton: stops every listed player (last to first), releases pools,
    // sound data and backends.
    static void destroy();

    virtual ~SoundEngine();

    // First call: volumes 0.75, switches on, backends created; later calls do nothing. True.
    bool init();
    bool isInitialised() const { return m_initialised; }
    // Creates the platform backend, else the silent one, for both channels.
    virtual void createBackends();

    // Null when the pool does not exist or its channel has no backend.
    virtual AudioPlayer* createAudioPlayer(const std::string& poolName, const std::string& fileName) = 0;
    // Nothing when the name is taken or the channel has no backend.
    virtual void createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                                 int channels) = 0;
    // Decodes once per file and pool; nothing for an unknown pool or a channel without backend.
    virtual void loadSound(const std::string& poolName, const std::string& fileName) = 0;

    float getVolume(AudioType type) const;
    // Clamped to [0, 1]; a change makes every listed player apply its volume again.
    void setVolume(AudioType type, float volume);
    bool isEnabled(AudioType type) const;
    // Switching off stops every listed player of the channel (last to first); on starts nothing.
    void setEnabled(AudioType type, bool enabled);

    SoundPool* getSoundPool(const std::string& name) const;
    SoundResource* getSoundResource(const std::string& poolName, const std::string& fileName) const;
    SoundBackend* getBackend(AudioType type) const;

    void pauseAll();
    void resumeAll();

    // Bookkeeping of the pools.
    void addPlayer(AudioPlayer* player);
    void removePlayer(AudioPlayer* player);
    void finishPlayer(AudioPlayer* player);
    bool isListed(const AudioPlayer* player) const;
    const std::vector<AudioPlayer*>& getPlayers() const { return m_players; }

    // Sound files that could not be loaded ("sounds/<name>.ogg"), each once, in the order first
    // asked for; kept for the process (across engines) until cleared.
    static std::vector<std::string> getMissingSounds();
    static void clearMissingSounds();
    static void noteMissingSound(const std::string& path);

protected:
    SoundEngine();
    // The platform's backend (autoreleased) or null.
    virtual SoundBackend* createPlatformBackend() { return nullptr; }
    // Files sound data under its file name and pool (both retained).
    void fileSoundResource(SoundPool* pool, SoundResource* resource);

    float m_volumes[kAudioTypeCount];
    bool m_enabled[kAudioTypeCount];
    bool m_initialised = false;
    std::vector<AudioPlayer*> m_players;
    std::map<std::string, SoundPool*> m_pools;
    std::map<std::string, std::map<SoundPool*, SoundResource*>> m_soundData;
    SoundBackend* m_backends[kAudioTypeCount];

private:
    void shutdown();
};

// Defined by the platform: the engine sharedInstance constructs.
SoundEngine* createPlatformSoundEngine();

}  // namespace zkutil
