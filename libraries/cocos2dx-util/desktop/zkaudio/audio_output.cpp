/*
 * Takes mixed frames from an AudioMixer and delivers them in one of two ways. The recording output
 * mixes when its caller advances it and can write what it kept as a WAV file, while the SDL output
 * mixes whenever the device's callback asks for a block. Both hold the mixer by shared pointer
 * under their own mutex, so it can be swapped or removed while sound is running. A separate
 * process-wide slot, with its own mutex, holds an output installed in place of the device.
 */
#include "zkaudio/audio_output.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CCFileUtils.h"
#include "zkaudio/audio_mixer.h"

namespace zkutil {

namespace {

std::mutex g_installMutex;
std::shared_ptr<AudioOutput> g_installed;

// Appends the low bytes of v, lowest first: 36 in 4 bytes becomes 24 00 00 00 in hex.
void putLE(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

}  // namespace

void AudioOutput::install(std::shared_ptr<AudioOutput> output)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    g_installed = std::move(output);
}

std::shared_ptr<AudioOutput> AudioOutput::installed()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    return g_installed;
}

RecordingAudioOutput::RecordingAudioOutput(int sampleRate, bool keep) : m_rate(sampleRate), m_keep(keep)
{
}

void RecordingAudioOutput::setMixer(std::shared_ptr<AudioMixer> mixer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixer = std::move(mixer);
}

void RecordingAudioOutput::advance(size_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zeroed first, so silence is recorded when there is no mixer. The lock is held through the
    // mix, so an end notice, which runs inside it, must not call this output's locking methods.
    m_scratch.assign(frames * 2, 0);
    if (m_mixer && frames > 0) {
        m_mixer->mix(m_scratch.data(), frames);
    }
    if (m_keep) {
        m_samples.insert(m_samples.end(), m_scratch.begin(), m_scratch.end());
    }
    m_frames += frames;
}

void RecordingAudioOutput::advanceTo(double seconds)
{
    // Works from the total time, so rounding errors do not add up over many steps. At 44100 Hz,
    // 0.5 s means frame 22050; with 22000 done, 50 are mixed. A time already reached mixes
    // nothing.
    const double target = std::llround(seconds * m_rate);
    const size_t done = framesMixed();
    if (target > static_cast<double>(done)) {
        advance(static_cast<size_t>(target) - done);
    }
}

std::vector<int16_t> RecordingAudioOutput::samples() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

size_t RecordingAudioOutput::framesMixed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

bool RecordingAudioOutput::writeWav(const std::string& path, std::string* error) const
{
    const std::vector<int16_t> pcm = samples();
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte start: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make the 36.
    putLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, 2, 2);
    putLE(out, static_cast<uint32_t>(m_rate), 4);
    // Bytes per second at 4 bytes a stereo frame: 44100 gives 176400.
    putLE(out, static_cast<uint32_t>(m_rate) * 4, 4);
    putLE(out, 4, 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, dataBytes, 4);
    for (int16_t v : pcm) {
        putLE(out, static_cast<uint16_t>(v), 2);
    }
    return cocos2d::CCFileUtils::writeFileSynced(path, out, 0644, error);
}

SdlAudioOutput::~SdlAudioOutput()
{
    close();
}

bool SdlAudioOutput::open(std::string* error)
{
    if (m_device) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // The device may change the rate alone; SDL converts format and channels itself, so the
    // callback can count on 4-byte frames. The rate obtained is kept for the mixer.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        if (error) {
            *error = SDL_GetError();
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_rate = have.freq;
    // SDL opens a device paused; the callback starts running from here.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlAudioOutput::setMixer(std::shared_ptr<AudioMixer> mixer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixer = std::move(mixer);
}

void SdlAudioOutput::close()
{
    if (!m_device) {
        return;
    }
    // m_mutex must not be held here: the callback takes it, and this call waits for the callback.
    SDL_CloseAudioDevice(m_device);  // waits for the callback to return
    m_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setMixer(nullptr);
}

void SdlAudioOutput::callback(void* self, uint8_t* stream, int bytes)
{
    SdlAudioOutput* output = static_cast<SdlAudioOutput*>(self);
    std::shared_ptr<AudioMixer> mixer;
    {
        std::lock_guard<std::mutex> lock(output->m_mutex);
        // The local reference keeps the mixer alive through this block even if setMixer replaces
        // it meanwhile, and setMixer does not have to wait for the mix.
        mixer = output->m_mixer;
    }
    const size_t frames = static_cast<size_t>(bytes) / 4;
    if (mixer) {
        mixer->mix(reinterpret_cast<int16_t*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(bytes));
    }
}

}  // namespace zkutil
