/*
 * Builds a fresh application for each test and takes it apart again, all in one process. A test
 * first changes what it needs on the fixture, then calls launch, which installs the fake platform
 * services and the headless screen before the application starts on them. From there time moves
 * through the frame functions, which step one fake clock that the wall clock reads too. What the
 * run did is read back from the call recorder and the fixture's members. Since the engine and game
 * singletons are shared by the process, the same reset runs before and after each test.
 */
#pragma once
// A launched application shell on the headless screen, driven frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCGLRenderer.h"
#include "CCHeadlessGL.h"
#include "app_controller.h"
#include "app_delegate.h"
#include "cocos2d.h"
#include "engine_test_support.h"
#include "game/scenes/splashscene.h"
#include "game/userprofile.h"
#include "platform/platform.h"
#include "publisher_setup.h"
#include "shell_hooks.h"
#include "test_support.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/zkaudio.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"
#include "zkutil/dictionary_extensions.h"

namespace shelltest {

// Puts every process-wide piece the shell touches back to its start state.
inline void resetAll()
{
    // A remote configuration download changes the user profile's properties, so pending ones are
    // cancelled before the profile is purged below.
    zkutil::CCDictionaryExtensions::cancelAll();
    stopPublisherSdk();
    SplashScene::setRemoteConfigurationUrl("");
    zkutil::SoundEngine::destroy();
    zkutil::AudioOutput::install(nullptr);
    game::UserProfile::purgeInstance();
    resetShellHooks();
    zkutil::Config::destroy();
    platform::reset();
    zkutil::StringTable::purgeSharedTable();
    zkutil::Locale::reset();
    cocos2d::CCPoolManager::getInstance()->finalize();
    cocos2d::CCTextureCache::purgeSharedTextureCache();
    testsupport::resetEngine();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override
    {
        // The application objects go first, while the singletons they were launched on still
        // exist. The clock goes last because the wall clock's time source, set in launch, reads it
        // through this fixture.
        controller.reset();
        delegate.reset();
        resetAll();
        clock.reset();
    }

    // Launches on a device profile at a local start time, without the launch pause.
    void launch(const std::string& device = "phone", const std::string& localTime = "2024-03-05 09:30",
                const std::string& lang = "en")
    {
        using namespace cocos2d;
        CCFileUtils::setResourcePath(bundlePath);
        CCFileUtils::setWriteablePath(data.path() + "/");
        // Sound goes to a recording the test advances, never to a device.
        audio = std::make_shared<zkutil::RecordingAudioOutput>(22050);
        zkutil::AudioOutput::install(audio);

        clock = std::make_unique<testsupport::FakeClock>();
        auto deviceInfo = std::make_unique<platform::DesktopDeviceInfo>();
        ASSERT_TRUE(deviceInfo->setProfile(device));
        platform::installService<platform::IDeviceInfo>(std::move(deviceInfo));
        auto wall = std::make_unique<platform::DesktopWallClock>();
        // The raw pointer is taken before the move empties the unique_ptr; the time source below
        // is set through it.
        wallClock = wall.get();
        ASSERT_TRUE(wall->setStartTime(localTime));
        platform::installService<platform::IWallClock>(std::move(wall));
        wallClock->setTimeSource([this] { return clock->now(); });
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        ASSERT_TRUE(locale->setLocale(lang));
        platform::installService<platform::ILocaleInfo>(std::move(locale));

        ASSERT_TRUE(CCHeadlessGL::init(480, 320));
        CCGLRenderer::install();
        CCConfiguration::sharedConfiguration()->setMaxTextureSize(maxTextureSize);
        CCDirectorCaller::setStarter([] { CCDirector::sharedDirector()->startAnimation(); });

        delegate = std::make_unique<AppDelegate>();
        AppControllerOptions options;
        options.launchDelay = launchDelay;
        // The launch pause is noted, not waited for. The record lets a test see through calls()
        // where "test.sleep" falls among the platform calls.
        options.sleep = [this](double s) {
            slept.push_back(s);
            platform::recordCall("test", "sleep");
        };
        controller = std::make_unique<AppController>(options);
        ASSERT_TRUE(controller->applicationDidFinishLaunching());
        director = CCDirector::sharedDirector();
    }

    void frame(double dt = 1.0 / 60) { testsupport::runFrame(*clock, dt); }
    void frames(int n, double dt = 1.0 / 60) { testsupport::runFrames(*clock, n, dt); }
    // Frames until the splash scene has run its services step.
    void runStartUpSteps()
    {
        // Thirty frames of 1/60 s give the splash half a second of fake time. While another scene
        // is running the cast yields null and the loop goes on.
        for (int i = 0; i < 30; ++i) {
            frame();
            auto* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
            if (splash && splash->getState() == SplashScene::State_Wait) {
                return;
            }
        }
        FAIL() << "the splash never reached its waiting step";
    }

    // "service.call" of every record, oldest first, leaving out the device and locale facts read on the way.
    static std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for (const auto& r : platform::CallRecorder::shared().records()) {
            // Records of the "defaults" service are dropped as well.
            if (r.service != "device" && r.service != "locale" && r.service != "defaults") {
                out.push_back(r.service + "." + r.call);
            }
        }
        return out;
    }

    testsupport::TempDir data;
    std::string bundlePath = KELMORA_BUNDLE_DIR;
    std::shared_ptr<zkutil::RecordingAudioOutput> audio;
    std::unique_ptr<testsupport::FakeClock> clock;
    // Not owned: the pointer is valid only from launch until the platform services are reset.
    platform::DesktopWallClock* wallClock = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<AppController> controller;
    cocos2d::CCDirector* director = nullptr;
    // Read once during launch, as is the texture size below, so a test sets them beforehand.
    bool launchDelay = false;
    int maxTextureSize = 2048;
    std::vector<double> slept;
};

}  // namespace shelltest
