#pragma once
// The mixer behind the SDL2 backend: voices read their samples on the output's thread and
// are summed as floats, clipped to signed 16-bit stereo at the output's rate.
//
// One lock guards everything the mixing thread reads. A voice holds its own reference to its
// samples (or its own stream decoder), never a player; when it ends by itself the mixer removes
// it and calls its end notice on the mixing thread, outside the lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct stb_vorbis;

namespace zkutil {

// What a voice reads: interleaved signed 16-bit frames at the source's own rate.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    // Up to `frames` frames into out; fewer (0 at the end) when the sound ends.
    virtual size_t read(int16_t* out, size_t frames) = 0;
};

// Samples held in memory: a CAF block (caf_block.h) shared by every voice that plays it.
class CafSource : public AudioSource {
public:
    // The block must hold a valid header (readCafHeader).
    explicit CafSource(std::shared_ptr<const std::vector<unsigned char>> block);
    int channels() const override { return m_channels; }
    int sampleRate() const override { return m_rate; }
    size_t read(int16_t* out, size_t frames) override;

private:
    std::shared_ptr<const std::vector<unsigned char>> m_block;
    int m_channels = 1;
    int m_rate = 22050;
    size_t m_frames = 0;
    size_t m_position = 0;
};

// An Ogg Vorbis file decoded while it plays (stb_vorbis pull API), a block at a time.
class VorbisStreamSource : public AudioSource {
public:
    // Null when the file cannot be opened as Ogg Vorbis.
    static std::unique_ptr<VorbisStreamSource> open(const std::string& path);
    // Ogg Vorbis bytes in memory whose headers were checked (readVorbisInfo gave the channels
    // and the rate), shared with the other voices that play them. The decoder is set up at the
    // first read, on the mixing thread.
    static std::unique_ptr<VorbisStreamSource> fromMemory(std::shared_ptr<const std::vector<unsigned char>> ogg,
                                                          int channels, int sampleRate);
    ~VorbisStreamSource() override;
    int channels() const override { return m_channels; }
    int sampleRate() const override { return m_rate; }
    size_t read(int16_t* out, size_t frames) override;

private:
    VorbisStreamSource() = default;
    ::stb_vorbis* m_vorbis = nullptr;
    std::shared_ptr<const std::vector<unsigned char>> m_ogg;
    bool m_failed = false;
    int m_channels = 1;
    int m_rate = 22050;
};

class AudioMixer {
public:
    using VoiceId = uint64_t;
    // Called on the mixing thread when a voice has played to its end.
    using EndNotice = std::function<void(VoiceId)>;

    explicit AudioMixer(int outputRate);
    int outputRate() const { return m_outputRate; }

    // Starts a voice with its left and right gains; returns its id (never 0).
    VoiceId start(std::unique_ptr<AudioSource> source, float gainLeft, float gainRight, EndNotice onEnd);
    void setGains(VoiceId id, float gainLeft, float gainRight);
    void setPaused(VoiceId id, bool paused);
    // Removes the voice without a notice; false when it is not there (it ended already).
    bool stop(VoiceId id);
    size_t voiceCount() const;

    // Mixes `frames` stereo frames (interleaved) into out. The output's thread calls it.
    void mix(int16_t* out, size_t frames);

    // Left and right gains of a volume and a pan in [-1, 1] (centre: both at the volume).
    static void gainsFor(float volume, float pan, float* left, float* right);

private:
    struct Voice {
        VoiceId id = 0;
        std::unique_ptr<AudioSource> source;
        float gainLeft = 1.f;
        float gainRight = 1.f;
        bool paused = false;
        EndNotice onEnd;
        // Linear resampling: the frames around the read position.
        double step = 1.0;
        double frac = 0.0;
        float current[2] = {0.f, 0.f};
        float next[2] = {0.f, 0.f};
        bool primed = false;
        bool ended = false;
        std::vector<int16_t> buffer;
        size_t bufferFrames = 0;
        size_t bufferPos = 0;
    };
    bool pull(Voice& v, float* frame);

    int m_outputRate;
    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    VoiceId m_nextId = 1;
    std::vector<float> m_accum;
};

}  // namespace zkutil
