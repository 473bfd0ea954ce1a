/*
 * Keeps the singleton and the reference counts behind all playback. Backends are set up by init,
 * which must run before a channel has one, while pools and sound data sit in maps that hold a
 * reference to each object. Pools report starts, stops and ends here, so m_players holds one
 * reference per listed player, and changes of volume or switch reach the players through that
 * list. Stopping a player can change the list in the middle of a loop, which shapes how the loops
 * below are written.
 */
#include "zkaudio/sound_engine.h"

#include <algorithm>

#include "CCCommon.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_backend.h"
#include "zkaudio/sound_null.h"
#include "zkaudio/sound_pool.h"

namespace zkutil {

namespace {
SoundEngine* g_engine = nullptr;
std::vector<std::string> g_missingSounds;
}  // namespace

SoundEngine* SoundEngine::sharedInstance()
{
    if (!g_engine) {
        g_engine = createPlatformSoundEngine();
    }
    return g_engine;
}

SoundEngine* SoundEngine::existingInstance()
{
    return g_engine;
}

void SoundEngine::destroy()
{
    if (g_engine) {
        // The pools call back into the engine while its players stop: it stays reachable
        // until everything is let go.
        g_engine->shutdown();
        // The destructor calls shutdown again, which by then finds empty containers and null
        // backends.
        delete g_engine;
        g_engine = nullptr;
    }
}

SoundEngine::SoundEngine()
{
    for (int i = 0; i < kAudioTypeCount; ++i) {
        m_volumes[i] = 0.75f;
        m_enabled[i] = true;
        m_backends[i] = nullptr;
    }
}

SoundEngine::~SoundEngine()
{
    shutdown();
}

void SoundEngine::shutdown()
{
    while (!m_players.empty()) {
        AudioPlayer* player = m_players.back();
        // The list may hold the last reference, so this one keeps the player valid through stop
        // and removePlayer.
        player->retain();
        player->stop();
        // A player that did not leave the list by stopping leaves it now.
        removePlayer(player);
        player->release();
    }
    for (auto& entry : m_pools) {
        entry.second->release();
    }
    m_pools.clear();
    for (auto& file : m_soundData) {
        // Each entry owns a reference to its pool as well as its data, so the pool keys outlive
        // the release of m_pools above.
        for (auto& entry : file.second) {
            entry.second->release();
            entry.first->release();
        }
    }
    m_soundData.clear();
    for (int i = 0; i < kAudioTypeCount; ++i) {
        if (m_backends[i]) {
            m_backends[i]->release();
            m_backends[i] = nullptr;
        }
    }
}

bool SoundEngine::init()
{
    if (m_initialised) {
        return true;
    }
    m_initialised = true;
    for (int i = 0; i < kAudioTypeCount; ++i) {
        m_volumes[i] = 0.75f;
        m_enabled[i] = true;
        m_backends[i] = nullptr;
    }
    createBackends();
    if (m_backends[AudioType_Sfx]) {
        // Both channels normally share one autoreleased backend. It is retained once per channel,
        // matching the two releases in shutdown.
        m_backends[AudioType_Sfx]->retain();
    } else {
        cocos2d::CCLog("ZKAUDIO: failed to create sfx sound backend");
    }
    if (m_backends[AudioType_Music]) {
        m_backends[AudioType_Music]->retain();
    } else {
        cocos2d::CCLog("ZKAUDIO: failed to create music sound backend");
    }
    return true;
}

void SoundEngine::createBackends()
{
    SoundBackend* backend = createPlatformBackend();
    if (!backend) {
        backend = SoundBackend::createSoundBackend<SoundBackendNullSound>();
    }
    m_backends[AudioType_Music] = backend;
    m_backends[AudioType_Sfx] = backend;
}

float SoundEngine::getVolume(AudioType type) const
{
    return m_volumes[type];
}

void SoundEngine::setVolume(AudioType type, float volume)
{
    const float v = clampVolume(volume);
    // Compared after clamping: with the channel at 1, a request for 3 becomes 1 and returns here.
    if (v == m_volumes[type]) {
        return;
    }
    m_volumes[type] = v;
    // Iterating over a copy keeps the loop's iterators valid if a call changes m_players.
    const std::vector<AudioPlayer*> players = m_players;
    for (AudioPlayer* player : players) {
        // The player's own volume stays the same; setting it again lets an override recompute its
        // output. With an own volume of 0.5, a channel change from 0.75 to 0.5 moves the product
        // from 0.375 to 0.25.
        player->setVolume(player->getVolume());
    }
}

bool SoundEngine::isEnabled(AudioType type) const
{
    return m_enabled[type];
}

void SoundEngine::setEnabled(AudioType type, bool enabled)
{
    if (m_enabled[type] == enabled) {
        return;
    }
    m_enabled[type] = enabled;
    if (enabled) {
        return;
    }
    // Walks backwards because stop can take the player out of the list; the entries before it keep
    // their index.
    for (size_t i = m_players.size(); i-- > 0;) {
        // One stop may remove several players. If three shrink to none at index 2, indexes 1 and 0
        // are skipped here.
        if (i >= m_players.size()) {
            continue;
        }
        AudioPlayer* player = m_players[i];
        if (player->getAudioType() == type) {
            player->stop();
        }
    }
}

SoundPool* SoundEngine::getSoundPool(const std::string& name) const
{
    auto it = m_pools.find(name);
    return it == m_pools.end() ? nullptr : it->second;
}

SoundResource* SoundEngine::getSoundResource(const std::string& poolName, const std::string& fileName) const
{
    // Sound data is keyed by pool pointer, so the name has to resolve to a pool first.
    SoundPool* pool = getSoundPool(poolName);
    auto file = m_soundData.find(fileName);
    if (!pool || file == m_soundData.end()) {
        return nullptr;
    }
    auto it = file->second.find(pool);
    return it == file->second.end() ? nullptr : it->second;
}

SoundBackend* SoundEngine::getBackend(AudioType type) const
{
    return m_backends[type];
}

// Meant for a file and pool not filed yet: a second call for the pair would overwrite the pointer
// without releasing the earlier resource. The resource must already know its file name, which is
// the outer key.
void SoundEngine::fileSoundResource(SoundPool* pool, SoundResource* resource)
{
    pool->retain();
    resource->retain();
    m_soundData[resource->getFileName()][pool] = resource;
}

void SoundEngine::pauseAll()
{
    const std::vector<AudioPlayer*> players = m_players;
    for (AudioPlayer* player : players) {
        player->pause();
    }
}

void SoundEngine::resumeAll()
{
    const std::vector<AudioPlayer*> players = m_players;
    for (AudioPlayer* player : players) {
        player->resume();
    }
}

void SoundEngine::addPlayer(AudioPlayer* player)
{
    // A listed player is not added twice, so one removePlayer always balances the retain.
    if (!player || isListed(player)) {
        return;
    }
    player->retain();
    m_players.push_back(player);
}

void SoundEngine::removePlayer(AudioPlayer* player)
{
    auto it = std::find(m_players.begin(), m_players.end(), player);
    if (it == m_players.end()) {
        return;
    }
    // Unlisted before the release, which may destroy the player, so the list never holds a
    // dangling pointer. An unlisted player is ignored, so shutdown can call this after stop has
    // already removed it.
    m_players.erase(it);
    player->release();
}

void SoundEngine::finishPlayer(AudioPlayer* player)
{
    // Neither the callback nor the loss of the list's reference can destroy the player before this
    // method is done with it.
    player->retain();
    player->onFinished();
    removePlayer(player);
    player->release();
}

bool SoundEngine::isListed(const AudioPlayer* player) const
{
    return std::find(m_players.begin(), m_players.end(), player) != m_players.end();
}

std::vector<std::string> SoundEngine::getMissingSounds()
{
    return g_missingSounds;
}

void SoundEngine::clearMissingSounds()
{
    g_missingSounds.clear();
}

void SoundEngine::noteMissingSound(const std::string& path)
{
    // A linear search instead of a set, because the order of first requests is kept.
    if (std::find(g_missingSounds.begin(), g_missingSounds.end(), path) == g_missingSounds.end()) {
        g_missingSounds.push_back(path);
    }
}

}  // namespace zkutil
