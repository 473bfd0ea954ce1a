/*
 * Counts the active players of a pool and forwards their starts, stops and ends to the engine, if
 * one exists. The limit is only reported by canPlay; onPlayerStarted counts without checking it,
 * so callers ask first.
 */
#include "zkaudio/sound_pool.h"

#include "zkaudio/sound_backend.h"
#include "zkaudio/sound_engine.h"

namespace zkutil {

bool SoundPool::init(const std::string& name, int maxPlayers, AudioType type, int sampleRate, int channels)
{
    m_name = name;
    m_maxPlayers = maxPlayers;
    m_audioType = type;
    m_sampleRate = sampleRate;
    m_channels = channels;
    return true;
}

bool SoundPool::canPlay()
{
    // With a maximum of 2, one active player leaves room and two do not; a maximum of 0 never
    // allows any.
    return m_activePlayers < m_maxPlayers;
}

void SoundPool::onPlayerStarted(AudioPlayer* player)
{
    ++m_activePlayers;
    if (SoundEngine* engine = SoundEngine::existingInstance()) {
        engine->addPlayer(player);
    }
}

void SoundPool::onPlayerStopped(AudioPlayer* player)
{
    // Stops at zero, since a negative count would let canPlay admit more than the maximum.
    if (m_activePlayers > 0) {
        --m_activePlayers;
    }
    if (SoundEngine* engine = SoundEngine::existingInstance()) {
        engine->removePlayer(player);
    }
}

void SoundPool::onPlayerFinished(AudioPlayer* player)
{
    if (m_activePlayers > 0) {
        --m_activePlayers;
    }
    if (SoundEngine* engine = SoundEngine::existingInstance()) {
        engine->finishPlayer(player);
    }
}

bool SoundResource::initWithFile(const std::string&, const std::string& fileName)
{
    m_fileName = fileName;
    return true;
}

}  // namespace zkutil
