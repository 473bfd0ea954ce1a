#pragma once
// A clean engine with the audio engine on a recording output (no device) and a bundle of
// generated test tones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine_test_support.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/sound_engine_platform.h"
#include "zkaudio/zkaudio.h"

namespace audiotest {

// Writes a sine tone through the bundle's encoder; false when the tool failed.
inline bool writeTone(const std::string& path, int channels, int rate, int frames)
{
    const std::string command = std::string("'") + MAKE_BUNDLE_SOUNDS + "' --tone '" + path + "' " +
                                std::to_string(channels) + " " + std::to_string(rate) + " " + std::to_string(frames);
    return std::system(command.c_str()) == 0;
}

class AudioTest : public testsupport::EngineTest {
protected:
    static constexpr int kOutputRate = 22050;

    void SetUp() override
    {
        EngineTest::SetUp();
        output = std::make_shared<zkutil::RecordingAudioOutput>(kOutputRate);
        zkutil::AudioOutput::install(output);
        cocos2d::CCFileUtils::setResourcePath(bundle.path());
    }
    void TearDown() override
    {
        zkutil::SoundEngine::destroy();
        zkutil::AudioOutput::install(nullptr);
        EngineTest::TearDown();
    }

    // sounds/<name><ext> as a tone.
    void tone(const std::string& name, int channels, int rate, int frames, const std::string& ext = ".ogg")
    {
        bundle.write("sounds/" + name + ext, "");
        ASSERT_TRUE(writeTone(bundle.file("sounds/" + name + ext), channels, rate, frames)) << name;
    }

    // The engine, initialised, with the game's five pools.
    zkutil::SoundEngine* startEngine()
    {
        zkutil::SoundEngine* e = zkutil::SoundEngine::sharedInstance();
        e->init();
        e->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
        e->createSoundPool("ambient", 5, zkutil::AudioType_Sfx, 22050, 1);
        e->createSoundPool("ambientloop", 1, zkutil::AudioType_Sfx, 22050, 2);
        e->createSoundPool("ui", 2, zkutil::AudioType_Sfx, 22050, 1);
        e->createSoundPool("church", 2, zkutil::AudioType_Sfx, 22050, 1);
        return e;
    }

    // A player kept by the test (retained; released by the caller).
    zkutil::AudioPlayerSDL* player(const std::string& pool, const std::string& file)
    {
        zkutil::AudioPlayer* p = zkutil::SoundEngine::sharedInstance()->createAudioPlayer(pool, file);
        if (p) {
            p->retain();
        }
        return dynamic_cast<zkutil::AudioPlayerSDL*>(p);
    }

    testsupport::TempDir bundle;
    std::shared_ptr<zkutil::RecordingAudioOutput> output;
};

// Counts finished callbacks.
class FinishedCounter : public cocos2d::CCObject {
public:
    void onFinished(zkutil::AudioPlayer* player)
    {
        ++count;
        last = player;
    }
    int count = 0;
    zkutil::AudioPlayer* last = nullptr;
};

}  // namespace audiotest
