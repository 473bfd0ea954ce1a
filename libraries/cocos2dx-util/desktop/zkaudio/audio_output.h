#pragma once
// Where the mixer's sound goes: the SDL2 audio device, or a recording that a caller advances
// by a number of frames (tests, --audio-out) and that keeps what was mixed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zkutil {

class AudioMixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the output; false (with a reason) when it cannot play.
    virtual bool open(std::string* error) = 0;
    // Frames per second of the open output.
    virtual int sampleRate() const = 0;
    // The mixer it pulls from (null: silence). Safe against the output's thread.
    virtual void setMixer(std::shared_ptr<AudioMixer> mixer) = 0;
    virtual void close() = 0;

    // The output the next SDL2 backend uses instead of the device (null: the device).
    static void install(std::shared_ptr<AudioOutput> output);
    static std::shared_ptr<AudioOutput> installed();
};

// Mixes only when advanced, on the caller's thread; stereo signed 16-bit.
class RecordingAudioOutput : public AudioOutput {
public:
    explicit RecordingAudioOutput(int sampleRate = 44100, bool keep = true);
    bool open(std::string*) override { return true; }
    int sampleRate() const override { return m_rate; }
    void setMixer(std::shared_ptr<AudioMixer> mixer) override;
    void close() override {}

    // Mixes the next `frames` frames (silence without a mixer).
    void advance(size_t frames);
    // Advances to the frame that `seconds` of output time reach (rounded), for fixed frame times.
    void advanceTo(double seconds);
    // Everything mixed so far, interleaved left/right (empty when not keeping).
    std::vector<int16_t> samples() const;
    size_t framesMixed() const;
    // A 16-bit stereo WAV file of the samples.
    bool writeWav(const std::string& path, std::string* error) const;

private:
    int m_rate;
    bool m_keep;
    mutable std::mutex m_mutex;
    std::shared_ptr<AudioMixer> m_mixer;
    std::vector<int16_t> m_samples;
    std::vector<int16_t> m_scratch;
    size_t m_frames = 0;
};

// The SDL2 audio device (signed 16-bit stereo at the device's rate), mixed on SDL's thread.
class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;
    bool open(std::string* error) override;
    int sampleRate() const override { return m_rate; }
    void setMixer(std::shared_ptr<AudioMixer> mixer) override;
    void close() override;

private:
    static void callback(void* self, uint8_t* stream, int bytes);
    uint32_t m_device = 0;
    int m_rate = 44100;
    std::mutex m_mutex;
    std::shared_ptr<AudioMixer> m_mixer;
};

}  // namespace zkutil
