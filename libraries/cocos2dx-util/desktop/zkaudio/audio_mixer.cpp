/*
 * Turns any number of playing sounds into one interleaved stereo stream. A voice added by start
 * owns its source. Each mix call draws frames from the unpaused voices through pull, which refills
 * a 512-frame buffer from the source's read, then resamples them linearly to the output rate and
 * sums them with the voice's gains in m_accum. setGains, setPaused and stop look a voice up by id
 * under the mutex that mix holds, so their changes fall between blocks, not inside one. A source
 * marks its end by returning 0 frames, after which mix removes the voice and sends its notice.
 */
#include "zkaudio/audio_mixer.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "zkaudio/caf_block.h"

namespace zkutil {

CafSource::CafSource(std::shared_ptr<const std::vector<unsigned char>> block) : m_block(std::move(block))
{
    CafInfo info;
    if (m_block && readCafHeader(*m_block, &info)) {
        m_channels = info.channels;
        m_rate = static_cast<int>(std::lround(info.sampleRate));
        m_frames = info.frames;
    }
}

size_t CafSource::read(int16_t* out, size_t frames)
{
    // m_position never passes m_frames, so the subtraction cannot wrap; at the end it gives 0,
    // which the mixer takes as the end of the sound.
    const size_t n = std::min(frames, m_frames - m_position);
    const unsigned char* block = m_block->data();
    const size_t first = m_position * static_cast<size_t>(m_channels);
    for (size_t i = 0; i < n * static_cast<size_t>(m_channels); ++i) {
        out[i] = cafSample(block, first + i);
    }
    m_position += n;
    return n;
}

std::unique_ptr<VorbisStreamSource> VorbisStreamSource::open(const std::string& path)
{
    // The headers lie at the start: checked there before the decoder trusts them.
    std::vector<unsigned char> head(1 << 20);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return nullptr;
    }
    // Trimmed to the bytes really read, so a short file is not checked together with zero padding.
    // The three headers have to fit in this first 1 MiB, or the file is refused.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (!vorbisHeadersValid(head.data(), head.size())) {
        return nullptr;
    }
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!v) {
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.channels < 1 || info.sample_rate < 1) {
        stb_vorbis_close(v);
        return nullptr;
    }
    std::unique_ptr<VorbisStreamSource> source(new VorbisStreamSource());
    source->m_vorbis = v;
    // At most two channels are passed on; stb_vorbis converts its output to the channel count that
    // read asks for.
    source->m_channels = std::min(info.channels, 2);
    source->m_rate = static_cast<int>(info.sample_rate);
    return source;
}

std::unique_ptr<VorbisStreamSource> VorbisStreamSource::fromMemory(
    std::shared_ptr<const std::vector<unsigned char>> ogg, int channels, int sampleRate)
{
    // The size limit is there because the decoder takes its length as an int. Channels and rate
    // come from the caller because start needs them before any decoder exists.
    if (!ogg || ogg->empty() || ogg->size() > static_cast<size_t>(INT_MAX) || channels < 1 || sampleRate < 1) {
        return nullptr;
    }
    std::unique_ptr<VorbisStreamSource> source(new VorbisStreamSource());
    source->m_ogg = std::move(ogg);
    source->m_channels = std::min(channels, 2);
    source->m_rate = sampleRate;
    return source;
}

VorbisStreamSource::~VorbisStreamSource()
{
    if (m_vorbis) {
        stb_vorbis_close(m_vorbis);
    }
}

size_t VorbisStreamSource::read(int16_t* out, size_t frames)
{
    // m_failed keeps a stream that could not be opened from being tried again on each read; it
    // just reads as ended.
    if (!m_vorbis && m_ogg && !m_failed) {
        int error = 0;
        m_vorbis = stb_vorbis_open_memory(m_ogg->data(), static_cast<int>(m_ogg->size()), &error, nullptr);
        m_failed = !m_vorbis;
    }
    if (!m_vorbis) {
        return 0;
    }
    // The decoder takes the room in shorts but returns frames: 512 stereo frames are asked for as
    // 1024 and come back as at most 512.
    const int shorts = static_cast<int>(frames) * m_channels;
    const int n = stb_vorbis_get_samples_short_interleaved(m_vorbis, m_channels, out, shorts);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

AudioMixer::AudioMixer(int outputRate) : m_outputRate(outputRate > 0 ? outputRate : 44100)
{
}

void AudioMixer::gainsFor(float volume, float pan, float* left, float* right)
{
    *left = volume * std::min(1.0f, 1.0f - pan);
    *right = volume * std::min(1.0f, 1.0f + pan);
}

AudioMixer::VoiceId AudioMixer::start(std::unique_ptr<AudioSource> source, float gainLeft, float gainRight,
                                      EndNotice onEnd)
{
    Voice v;
    v.source = std::move(source);
    v.gainLeft = gainLeft;
    v.gainRight = gainRight;
    v.onEnd = std::move(onEnd);
    // Source frames to move per output frame: a 22050 Hz source on a 44100 Hz output gives 0.5, so
    // each source frame spans two output frames.
    v.step = static_cast<double>(v.source->sampleRate()) / m_outputRate;
    v.buffer.resize(512 * static_cast<size_t>(std::max(1, v.source->channels())));
    std::lock_guard<std::mutex> lock(m_mutex);
    v.id = m_nextId++;
    const VoiceId id = v.id;
    m_voices.push_back(std::move(v));
    return id;
}

void AudioMixer::setGains(VoiceId id, float gainLeft, float gainRight)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Voice& v : m_voices) {
        if (v.id == id) {
            v.gainLeft = gainLeft;
            v.gainRight = gainRight;
        }
    }
}

void AudioMixer::setPaused(VoiceId id, bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Voice& v : m_voices) {
        if (v.id == id) {
            v.paused = paused;
        }
    }
}

bool AudioMixer::stop(VoiceId id)
{
    // Declared outside the locked block so that the source, and with it perhaps a decoder to
    // close, is destroyed after the unlock and does not hold up the mixing thread.
    Voice gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_voices.begin(), m_voices.end(), [id](const Voice& v) { return v.id == id; });
        if (it == m_voices.end()) {
            return false;
        }
        gone = std::move(*it);
        m_voices.erase(it);
    }
    return true;  // the source goes outside the lock
}

size_t AudioMixer::voiceCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_voices.size();
}

// The next source frame as floats (mono copied to both sides); false at the end.
bool AudioMixer::pull(Voice& v, float* frame)
{
    if (v.ended) {
        return false;
    }
    // Refills when the buffer is used up. Called from mix with the lock held, so a slow source
    // read also delays the control calls.
    if (v.bufferPos >= v.bufferFrames) {
        const int channels = v.source->channels();
        v.bufferFrames = v.source->read(v.buffer.data(), v.buffer.size() / static_cast<size_t>(channels));
        v.bufferPos = 0;
        if (v.bufferFrames == 0) {
            v.ended = true;
            return false;
        }
    }
    const int channels = v.source->channels();
    const int16_t* s = &v.buffer[v.bufferPos * static_cast<size_t>(channels)];
    frame[0] = s[0] / 32768.f;
    frame[1] = channels > 1 ? s[1] / 32768.f : frame[0];
    ++v.bufferPos;
    return true;
}

void AudioMixer::mix(int16_t* out, size_t frames)
{
    std::vector<Voice> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accum.assign(frames * 2, 0.f);
        for (Voice& v : m_voices) {
            if (v.paused) {
                continue;
            }
            // The first mix of a voice loads the two frames to interpolate between. A sound of a
            // single frame gets a zero as its second and fades out.
            if (!v.primed) {
                v.primed = true;
                if (!pull(v, v.current)) {
                    v.frac = 1.0;  // nothing to play: done
                    continue;
                }
                if (!pull(v, v.next)) {
                    v.next[0] = v.next[1] = 0.f;
                }
            }
            for (size_t i = 0; i < frames; ++i) {
                // A voice is done when its source has ended and frac has reached 1.0, that is,
                // when the last real frame has been faded out.
                if (v.ended && v.frac >= 1.0) {
                    break;
                }
                const float t = static_cast<float>(v.frac);
                m_accum[2 * i] += (v.current[0] + (v.next[0] - v.current[0]) * t) * v.gainLeft;
                m_accum[2 * i + 1] += (v.current[1] + (v.next[1] - v.current[1]) * t) * v.gainRight;
                v.frac += v.step;
                // Moves on by whole source frames; a step of 2.0 takes two per output frame. After
                // the end frac is no longer reduced, so it grows to 1.0 and marks the voice as
                // done.
                while (v.frac >= 1.0 && !v.ended) {
                    v.frac -= 1.0;
                    v.current[0] = v.next[0];
                    v.current[1] = v.next[1];
                    if (!pull(v, v.next)) {
                        // The last frame fades to zero over one source frame, then the voice is done.
                        v.next[0] = v.next[1] = 0.f;
                        break;
                    }
                }
            }
        }
        for (size_t i = 0; i < m_voices.size();) {
            Voice& v = m_voices[i];
            if (v.ended && v.frac >= 1.0) {
                finished.push_back(std::move(v));
                // The index stays put after an erase because the next voice has moved into this
                // place.
                m_voices.erase(m_voices.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        for (size_t i = 0; i < frames * 2; ++i) {
            const float x = std::max(-1.f, std::min(1.f, m_accum[i]));
            out[i] = static_cast<int16_t>(std::lround(x * 32767.f));
        }
    }
    // The mutex is not recursive, so a notice that calls back into the mixer would deadlock if it
    // ran under the lock. The finished sources are also destroyed after the unlock, when this list
    // goes.
    for (Voice& v : finished) {
        if (v.onEnd) {
            v.onEnd(v.id);
        }
    }
}

}  // namespace zkutil
