/*
 * Connects the sound engine's pools and players to the mixer. A loaded sound is held either as
 * decoded samples or as Ogg bytes, and a player takes shares of that data in init, or the path of
 * a file to stream; play makes a fresh source from it and starts a voice. When a voice ends by
 * itself, its notice on the mixing thread queues a task with the director, and that task tells the
 * pool after checking that the player still exists and still has that voice.
 * SoundBackendSDL::isAvailable has to succeed first, since it creates the mixer, and a player
 * without one does not play.
 */
#include "zkaudio/sound_engine_platform.h"

#include <cstdio>

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/caf_block.h"
#include "zkaudio/sound_null.h"
#include "zkaudio/sound_pool.h"

namespace zkutil {

SoundEngine* createPlatformSoundEngine()
{
    return new SoundEnginePlatform();
}

// ---- engine ----

AudioPlayer* SoundEnginePlatform::createAudioPlayer(const std::string& poolName, const std::string& fileName)
{
    SoundPool* pool = getSoundPool(poolName);
    // The pool's audio type picks the backend, so an unknown pool gives no player.
    SoundBackend* backend = pool ? getBackend(pool->getAudioType()) : nullptr;
    return backend ? backend->createAudioPlayer(poolName, fileName) : nullptr;
}

void SoundEnginePlatform::createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                                          int channels)
{
    SoundBackend* backend = getBackend(type);
    if (getSoundPool(name) || !backend) {
        return;
    }
    if (SoundPool* pool = backend->createSoundPool(name, maxPlayers, type, sampleRate, channels)) {
        // The map's entry needs a reference of its own, or the pool could be released while still
        // listed.
        pool->retain();
        m_pools[pool->getName()] = pool;
    }
}

void SoundEnginePlatform::loadSound(const std::string& poolName, const std::string& fileName)
{
    SoundPool* pool = getSoundPool(poolName);
    SoundBackend* backend = pool ? getBackend(pool->getAudioType()) : nullptr;
    // A sound already loaded for this pool is not read and decoded again, so init can call this
    // for each new player.
    if (!backend || getSoundResource(poolName, fileName)) {
        return;
    }
    if (SoundResource* resource = backend->createSoundResource(poolName, fileName)) {
        fileSoundResource(pool, resource);
    } else {
        noteMissingSound("sounds/" + fileName + ".ogg");
    }
}

SoundBackend* SoundEnginePlatform::createPlatformBackend()
{
    return SoundBackend::createSoundBackend<SoundBackendSDL>();
}

// ---- sound data ----

bool SoundResourceSDL_Buffer::initWithFile(const std::string& poolName, const std::string& fileName)
{
    SoundResource::initWithFile(poolName, fileName);
    const std::string path = "sounds/" + fileName + ".ogg";
    // The popup for missing files is turned off for this read. The earlier setting is saved and
    // put back, so a caller who had turned it off keeps it off.
    const bool notify = cocos2d::CCFileUtils::getIsPopupNotify();
    cocos2d::CCFileUtils::setIsPopupNotify(false);
    unsigned long size = 0;
    unsigned char* bytes = cocos2d::CCFileUtils::getFileData(path.c_str(), "rb", &size);
    cocos2d::CCFileUtils::setIsPopupNotify(notify);
    VorbisInfo info;
    bool loaded = bytes && readVorbisInfo(bytes, size, &info);
    // Chosen by the decoded size at 2 bytes a sample: 441000 stereo frames would take 1764000
    // bytes. Above the limit the compressed bytes are kept and each voice decodes them while it
    // plays; otherwise the sound is decoded once here and shared.
    if (loaded && info.frames * static_cast<size_t>(info.channels) * 2 > kStreamedBytes) {
        m_ogg = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + size);
        m_channels = info.channels;
        m_rate = info.sampleRate;
    } else if (loaded) {
        std::vector<unsigned char> block;
        loaded = decodeOggToCaf(bytes, size, &block);
        m_data = std::make_shared<const std::vector<unsigned char>>(std::move(block));
    }
    delete[] bytes;
    if (!loaded) {
        cocos2d::CCLog("ZKAUDIO: unable to load file: %s", fileName.c_str());
        return false;
    }
    return true;
}

// ---- player ----

AudioPlayerSDL::AudioPlayerSDL() : m_link(std::make_shared<AudioPlayerLink>())
{
    // The link outlives the player: tasks for ended voices hold it and find null in it once the
    // destructor has run.
    m_link->player = this;
}

AudioPlayerSDL::~AudioPlayerSDL()
{
    m_link->player = nullptr;
    if (m_voice && m_mixer) {
        m_mixer->stop(m_voice);
    }
}

bool AudioPlayerSDL::init(const std::string& poolName, const std::string& fileName)
{
    if (!AudioPlayer::init(poolName, fileName)) {
        return false;
    }
    SoundEngine* engine = SoundEngine::existingInstance();
    if (engine) {
        if (auto* backend = dynamic_cast<SoundBackendSDL*>(engine->getBackend(m_audioType))) {
            m_mixer = backend->getMixer();
        }
    }
    const std::string streamed = cocos2d::CCFileUtils::getResourcePath() + "sounds/" + fileName + ".m4a";
    // An existing .m4a file takes precedence over the loaded sound. If it does not hold Ogg
    // Vorbis, init still succeeds, but with no path and no data set, and the .ogg file is not
    // tried. Opening it as a stream is just a probe, closed again at once.
    if (std::FILE* f = std::fopen(streamed.c_str(), "rb")) {
        std::fclose(f);
        // Streamed only when it holds Ogg Vorbis.
        if (VorbisStreamSource::open(streamed)) {
            m_streamPath = streamed;
        } else {
            cocos2d::CCLog("ZKAUDIO: no player for %s (not Ogg Vorbis)", streamed.c_str());
        }
        return true;
    }
    if (engine) {
        engine->loadSound(poolName, fileName);
        if (auto* resource = dynamic_cast<SoundResourceSDL_Buffer*>(engine->getSoundResource(poolName, fileName))) {
            setUserData(resource);
            // The player holds the data itself, so playing does not go back to the resource.
            m_data = resource->getData();
            m_ogg = resource->getOgg();
            m_oggChannels = resource->getChannels();
            m_oggRate = resource->getSampleRate();
        }
    }
    return true;
}

void AudioPlayerSDL::play()
{
    SoundEngine* engine = SoundEngine::existingInstance();
    if (!engine || !engine->isEnabled(m_audioType)) {
        return;
    }
    // A paused player continues its old voice, without asking the pool again whether it can play.
    if (m_state == State_Paused) {
        resume();
        return;
    }
    if (m_state != State_Stopped || !hasPlatformPlayer() || !m_mixer) {
        return;
    }
    SoundPool* pool = engine->getSoundPool(m_poolName);
    if (!pool || !pool->canPlay()) {
        return;
    }
    // Brings m_effectiveVolume up to date with the engine's volume, which may have changed since
    // it was last set; the gains below are computed from it.
    setVolume(m_volume);
    setPan(m_pan);
    std::unique_ptr<AudioSource> source;
    // Each start builds a new source, so playback begins at the first frame and voices share the
    // data but not a position.
    if (m_data) {
        source.reset(new CafSource(m_data));
    } else if (m_ogg) {
        source = VorbisStreamSource::fromMemory(m_ogg, m_oggChannels, m_oggRate);
    } else {
        source = VorbisStreamSource::open(m_streamPath);
    }
    if (!source) {
        return;
    }
    float left = 0, right = 0;
    AudioMixer::gainsFor(m_effectiveVolume, m_pan, &left, &right);
    // The notice runs on the mixing thread: it only makes the task and hands it over.
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    // The notice captures the link and not the player, which may be deleted before the task runs.
    std::shared_ptr<AudioPlayerLink> link = m_link;
    m_voice = m_mixer->start(std::move(source), left, right, [director, link](AudioMixer::VoiceId id) {
        director->queueSelectorAdopting(new AudioPlayerFinishedSelector(link, id));
    });
    m_state = State_Playing;
    pool->onPlayerStarted(this);
}

void AudioPlayerSDL::pause()
{
    if (hasPlatformPlayer() && m_state == State_Playing) {
        if (m_voice && m_mixer) {
            // The voice stays in the mixer and keeps its position. The pool is not called for a
            // pause or a resume.
            m_mixer->setPaused(m_voice, true);
        }
        m_state = State_Paused;
    }
}

void AudioPlayerSDL::resume()
{
    SoundEngine* engine = SoundEngine::existingInstance();
    // While the audio type is disabled, the player stays paused and can be resumed later.
    if (engine && engine->isEnabled(m_audioType) && hasPlatformPlayer() && m_state == State_Paused) {
        if (m_voice && m_mixer) {
            m_mixer->setPaused(m_voice, false);
        }
        m_state = State_Playing;
    }
}

void AudioPlayerSDL::stop()
{
    if (!hasPlatformPlayer()) {
        return;
    }
    if (m_voice && m_mixer) {
        m_mixer->stop(m_voice);
    }
    // Voice ids start at 1, so a finish task already queued for the old voice no longer matches
    // and is ignored.
    m_voice = 0;  // the next start begins at the start
    // The pool is told once per start: a second stop finds the state already stopped. The state
    // changes before the call, so the pool sees the player as stopped.
    if (m_state != State_Stopped) {
        m_state = State_Stopped;
        SoundEngine* engine = SoundEngine::existingInstance();
        if (SoundPool* pool = engine ? engine->getSoundPool(m_poolName) : nullptr) {
            pool->onPlayerStopped(this);
        }
    }
}

void AudioPlayerSDL::setVolume(float volume)
{
    AudioPlayer::setVolume(volume);
    SoundEngine* engine = SoundEngine::existingInstance();
    // The player's own volume is kept apart from the engine's, so either can change alone: 0.5 in
    // an engine at 0.8 plays at 0.4.
    m_effectiveVolume = m_volume * (engine ? engine->getVolume(m_audioType) : 1.0f);
    applyGains();
}

void AudioPlayerSDL::setPan(float pan)
{
    AudioPlayer::setPan(pan);
    applyGains();
}

void AudioPlayerSDL::applyGains()
{
    // Without a voice there is nothing to update; play computes the gains for the next one itself.
    if (m_voice && m_mixer) {
        float left = 0, right = 0;
        AudioMixer::gainsFor(m_effectiveVolume, m_pan, &left, &right);
        m_mixer->setGains(m_voice, left, right);
    }
}

// ---- end of playback ----

AudioPlayerFinishedSelector::AudioPlayerFinishedSelector(std::shared_ptr<AudioPlayerLink> link,
                                                         AudioMixer::VoiceId voice)
    : m_link(std::move(link)), m_voice(voice)
{
}

void AudioPlayerFinishedSelector::run()
{
    // The player is looked up now and not when the task was made. If voice 7 ended and the player
    // was restarted as voice 8 meanwhile, the ids differ and the new voice is left alone.
    AudioPlayerSDL* player = m_link->player;
    SoundEngine* engine = SoundEngine::existingInstance();
    // A player stopped (or restarted) after its sound ended was counted down already.
    if (!player || !engine || player->getVoice() != m_voice || !engine->isListed(player)) {
        return;
    }
    player->voiceEnded();
    if (SoundPool* pool = engine->getSoundPool(player->getPoolName())) {
        pool->onPlayerFinished(player);
    } else {
        // The pool may be gone by the time the task runs; the engine then finishes the player
        // itself.
        engine->finishPlayer(player);
    }
}

// ---- backend ----

SoundBackendSDL::~SoundBackendSDL()
{
    if (m_output) {
        // The output may be an installed one that others still hold, and a recording's close does
        // nothing, so the mixer is detached explicitly.
        m_output->setMixer(nullptr);
        m_output->close();
    }
}

bool SoundBackendSDL::isAvailable()
{
    // The mixer doubles as the mark of success. A failed open sets no member, so a later call
    // tries again.
    if (m_mixer) {
        return true;
    }
    std::shared_ptr<AudioOutput> output = AudioOutput::installed();
    if (!output) {
        output = std::make_shared<SdlAudioOutput>();
    }
    std::string error;
    if (!output->open(&error)) {
        cocos2d::CCLog("ZKAUDIO: no audio output (%s)", error.c_str());
        return false;
    }
    m_output = output;
    // Made after the open because the device's actual rate is known only then, and each voice's
    // step depends on it.
    m_mixer = std::make_shared<AudioMixer>(output->sampleRate());
    m_output->setMixer(m_mixer);
    return true;
}

AudioPlayer* SoundBackendSDL::createAudioPlayer(const std::string& poolName, const std::string& fileName)
{
    return AudioPlayer::createAudioPlayer<AudioPlayerSDL>(poolName, fileName);
}

SoundPool* SoundBackendSDL::createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                                            int channels)
{
    return SoundPool::createSoundPool<SoundPool>(name, maxPlayers, type, sampleRate, channels);
}

SoundResource* SoundBackendSDL::createSoundResource(const std::string& poolName, const std::string& fileName)
{
    return SoundResource::createFromFile<SoundResourceSDL_Buffer>(poolName, fileName);
}

}  // namespace zkutil
