#pragma once
// Interface tests on a headless screen with the generated bundle: the director under a fake
// clock, the sprite sheets of the dialogs loaded, and the audio engine on a recording output
// so that the interface sounds a test causes can be counted. Link util.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CCSpriteFrameCache.h"
#include "gl_test_support.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"

namespace testsupport {

class UiTest : public SceneGLTest {
protected:
    void SetUp() override
    {
        startScreen(screenWidth, screenHeight, screenTablet);
        cocos2d::CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
        loadSheets({"images/hud/hud", "images/hud/hud-2", "images/fx/fx"});
        output = std::make_shared<zkutil::RecordingAudioOutput>(22050);
        zkutil::AudioOutput::install(output);
        zkutil::SoundEngine* sounds = zkutil::SoundEngine::sharedInstance();
        sounds->init();
        sounds->createSoundPool("ui", 2, zkutil::AudioType_Sfx, 22050, 1);
        scene = cocos2d::CCScene::node();
        runScene(scene);
    }
    // Adds the frames of the bundle's sheets (paths without ".plist") to the frame cache.
    static void loadSheets(std::initializer_list<const char*> sheets)
    {
        for (const char* sheet : sheets) {
            cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
                (std::string(sheet) + ".plist").c_str());
        }
    }
    void TearDown() override
    {
        zkutil::SoundEngine::destroy();
        zkutil::AudioOutput::install(nullptr);
        SceneGLTest::TearDown();
    }

    // The interface sounds started since the last call, by file name; stops them.
    std::vector<std::string> takeSounds()
    {
        std::vector<std::string> names;
        std::vector<zkutil::AudioPlayer*> players = zkutil::SoundEngine::sharedInstance()->getPlayers();
        for (zkutil::AudioPlayer* p : players) {
            names.push_back(p->getFileName());
        }
        for (zkutil::AudioPlayer* p : players) {
            p->stop();
        }
        return names;
    }

    // The view point (y down, design units) of a node's centre.
    cocos2d::CCPoint viewPointOf(cocos2d::CCNode* node)
    {
        const cocos2d::CCSize size = node->getContentSize();
        cocos2d::CCPoint world = node->convertToWorldSpace(cocos2d::CCPoint(size.width / 2, size.height / 2));
        return cocos2d::CCPoint(world.x, winSize().height - world.y);
    }
    void touchDown(cocos2d::CCNode* node, int finger = 1)
    {
        const cocos2d::CCPoint p = viewPointOf(node);
        touches.began(finger, p.x, p.y);
    }
    void touchUp(int finger = 1) { touches.ended(finger); }
    void tap(cocos2d::CCNode* node)
    {
        touchDown(node);
        touchUp();
    }

    // The screen the test runs on (points); a subclass may change it before SetUp.
    float screenWidth = 480;
    float screenHeight = 320;
    bool screenTablet = false;
    std::shared_ptr<zkutil::RecordingAudioOutput> output;
    cocos2d::CCScene* scene = nullptr;
    TouchInjector touches;
};

// A screen a parameterised scene test runs on (points).
struct TestScreen {
    const char* name;
    float width, height;
    bool tablet;
};
inline const TestScreen kPhoneScreen{"phone", 480, 320, false};
inline const TestScreen kWideScreen{"wide", 568, 320, false};
inline const TestScreen kTabletScreen{"tablet", 1024, 768, true};
inline std::string testScreenName(testing::TestParamInfo<TestScreen> const& info)
{
    return info.param.name;
}

// Base's tests on the screen of the test's parameter.
template <class Base>
class OnTestScreen : public Base, public testing::WithParamInterface<TestScreen> {
protected:
    void SetUp() override
    {
        this->screenWidth = GetParam().width;
        this->screenHeight = GetParam().height;
        this->screenTablet = GetParam().tablet;
        Base::SetUp();
    }
};

}  // namespace testsupport
