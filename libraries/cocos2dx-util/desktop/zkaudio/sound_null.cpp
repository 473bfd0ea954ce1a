/*
 * Factory methods of the silent backend. Each passes its own concrete type to the shared creation
 * template, which runs init and returns an autoreleased object, or null when init fails. Callers
 * must retain what they want to keep.
 */
#include "zkaudio/sound_null.h"

#include "zkaudio/sound_pool.h"

namespace zkutil {

AudioPlayer* SoundBackendNullSound::createAudioPlayer(const std::string& poolName, const std::string& fileName)
{
    return AudioPlayer::createAudioPlayer<AudioPlayerNullSound>(poolName, fileName);
}

SoundPool* SoundBackendNullSound::createSoundPool(const std::string& name, int maxPlayers, AudioType type,
                                                  int sampleRate, int channels)
{
    return SoundPool::createSoundPool<SoundPool>(name, maxPlayers, type, sampleRate, channels);
}

SoundResource* SoundBackendNullSound::createSoundResource(const std::string& poolName, const std::string& fileName)
{
    return SoundResource::createFromFile<SoundResource>(poolName, fileName);
}

}  // namespace zkutil
