#include "app_delegate.h"

#include <string>

#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCScheduler.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/parlo_view_delegate.h"
#include "game/scenes/optionstab.h"
#include "game/scenes/splashscene.h"
#include "game/userprofile.h"
#include "kelmora/analytics.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/services/interstitial_scene.h"
#include "kelmora/services/service_listeners.h"
#include "platform/platform.h"
#include "reminder_notification.h"
#include "shell_hooks.h"
#include "vk/application.h"
#include "vk/drawing/window_node.h"
#include "vk/notification_center.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/config.h"
#include "zkutil/device.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/offer_wall.h"

using namespace cocos2d;

namespace {

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Delivers the platform stand-ins' held-back answers (alerts, ad loads) once a frame.
class PlatformCallbackPump : public CCObject {
public:
    void update(ccTime) override { platform::pumpCallbacks(); }
};

// The map scene when it is the running scene, else null.
CCScene* runningMapScene()
{
    ShellHooks& hooks = shellHooks();
    CCScene* running = CCDirector::sharedDirector()->getRunningScene();
    return running && hooks.isMapScene && hooks.isMapScene(running) ? running : nullptr;
}

void call(const std::function<void()>& hook)
{
    if (hook) {
        hook();
    }
}

}  // namespace

bool isModelRefusingHDAssets(const std::string& model)
{
    return startsWith(model, "iPad1") || startsWith(model, "iPod");
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

bool AppDelegate::initInstance()
{
    ShellHooks& hooks = shellHooks();
    if (!hooks.destroyFeatureConfiguration) {
        hooks.destroyFeatureConfiguration = [] {
            zkutil::Config::sharedInstance();
            zkutil::Config::destroy();
        };
    }
    // The audio engine, once the splash scene has made it.
    if (!hooks.pauseAudio) {
        hooks.pauseAudio = [] {
            if (zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance()) engine->pauseAll();
        };
    }
    if (!hooks.resumeAudio) {
        hooks.resumeAudio = [] {
            if (zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance()) engine->resumeAll();
        };
    }
    if (!hooks.destroyAudio) {
        hooks.destroyAudio = [] { zkutil::SoundEngine::destroy(); };
    }
    // The interstitial-ad scene, told on the return to the foreground that it is finished.
    if (!hooks.isInterstitialScene) {
        hooks.isInterstitialScene = [](CCScene* scene) {
            return dynamic_cast<kelmora::InterstitialScene*>(scene) != nullptr;
        };
    }
    if (!hooks.finishInterstitial) {
        hooks.finishInterstitial = [](CCScene* scene) {
            if (auto* interstitial = dynamic_cast<kelmora::InterstitialScene*>(scene)) interstitial->setFinished();
        };
    }
    // The start-up's analytics session and the game's listeners of the ad and rate-me services.
    SplashScene::Hooks& splash = SplashScene::hooks();
    if (!splash.startAnalytics) {
        splash.startAnalytics = &kelmora::analytics::start;
    }
    if (!splash.adListener) {
        splash.adListener = [] { return static_cast<zkutil::AdListener*>(kelmora::GlobalAdListener::create()); };
    }
    if (!splash.rateMeListener) {
        splash.rateMeListener = [] {
            return static_cast<zkutil::RateMeListener*>(kelmora::GlobalRateMeListener::create());
        };
    }
    // The options, in the main menu and in a game, report chatter volume changes.
    if (!game::scenes::OptionsTab::hooks().chatterVolumeChanged) {
        game::scenes::OptionsTab::hooks().chatterVolumeChanged = &kelmora::analytics::onChatterVolumeChanged;
    }
    // The offer wall's points become the profile's prestige when the application becomes active;
    // the HUD adds the community panel while its online switch is on.
    if (!hooks.collectOfferWallPoints) {
        hooks.collectOfferWallPoints = [] { zkutil::AdOfferWallManager::sharedInstance()->checkPoints(); };
    }
    zkutil::AdOfferWallWrapper::setPointsSink(&kelmora::creditOfferWallPoints);
    if (!game::scenes::mapscene::hudHooks().attachCommunity) {
        game::scenes::mapscene::installCommunityHooks();
    }
    game::UserProfile::getInstance();
    zkutil::AdManager::setHasAdsQuery([] { return game::UserProfile::getInstance()->hasAds(); });
    return true;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&CCEGLView::sharedOpenGLView());
    director->enableRetinaDisplay(true);
    director->setDisplayFPS(false);
    director->setDepthTest(false);
    director->setProjection(kCCDirectorProjection2D);
    director->setAnimationInterval(1.0 / 60);
    director->enableRetinaDisplay(true);
    CCObject* pump = new PlatformCallbackPump();
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(pump, 0, false);
    pump->release();  // the scheduler keeps it
    // Map objects get their looks from here on.
    kelmora::installDrawables();
    // The view kit's window above every scene (empty until an overlay shows; every touch then
    // reaches the game).
    vk::drawing::WindowNode::install();
    director->runWithScene(SplashScene::create());
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    platform::recordCall("application", "didEnterBackground");
    ShellHooks& hooks = shellHooks();
    CCDirector::sharedDirector()->stopAnimation();
    call(hooks.scheduleDailyRewardNotification);
    if (CCScene* map = runningMapScene()) {
        if (hooks.saveCurrentGame) {
            hooks.saveCurrentGame(map);
        }
    }
    call(hooks.pauseAudio);
    game::UserProfile::getInstance()->save();
    scheduleReminderNotification();
    vk::NotificationCenter::shared().post(vk::kApplicationDidEnterBackgroundNotification);
}

void AppDelegate::applicationWillEnterForeground()
{
    platform::recordCall("application", "willEnterForeground");
    ShellHooks& hooks = shellHooks();
    CCDirector* director = CCDirector::sharedDirector();
    director->startAnimation();
    call(hooks.resumeAudio);
    if (CCScene* map = runningMapScene()) {
        if (hooks.saveCurrentGame) {
            hooks.saveCurrentGame(map);
        }
        if (hooks.canReplaceAllUiStates && hooks.canReplaceAllUiStates(map)) {
            if (hooks.popAllUiStates) {
                hooks.popAllUiStates(map);
            }
            if (hooks.showMainMenu) {
                hooks.showMainMenu(map);
            }
        }
    }
    call(hooks.showDailyRewardIfReady);
    CCScene* running = director->getRunningScene();
    if (running && hooks.isInterstitialScene && hooks.isInterstitialScene(running) && hooks.finishInterstitial) {
        hooks.finishInterstitial(running);
    }
}

void AppDelegate::applicationWillTerminate()
{
    platform::recordCall("application", "willTerminate");
    ShellHooks& hooks = shellHooks();
    call(hooks.scheduleDailyRewardNotification);
    // A closed window ends the run without a trip to the background: the town is saved here.
    if (CCScene* map = runningMapScene()) {
        if (hooks.saveCurrentGame) {
            hooks.saveCurrentGame(map);
        }
    }
    call(hooks.destroyAudio);
    call(hooks.destroyFeatureConfiguration);
    game::UserProfile::getInstance()->save();
    vk::NotificationCenter::shared().post(vk::kApplicationWillTerminateNotification);
}

bool AppDelegate::applicationShouldTerminate()
{
    CCScene* map = runningMapScene();
    ShellHooks& hooks = shellHooks();
    return !map || !hooks.mayQuit || hooks.mayQuit(map);
}

bool AppDelegate::shouldUseHDAssets()
{
    return CCApplication::shouldUseHDAssets() &&
           !isModelRefusingHDAssets(zkutil::CCDevice::sharedInstance()->getDeviceModel());
}
