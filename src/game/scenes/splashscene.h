#pragma once
// The first scene: the logo on white while the application starts, one step per frame
// (string table, analytics, audio engine and its pools, the menu music and textures, the
// ambient-sound commands of animation scripts, remote configuration, ads, rate-me); when the
// steps are done and at least 1.0 s has passed, it fades into the main menu (or the next scene
// of its hooks, without the menu's sheet and music but with the map's shared sheets; should that
// give none, the menu's loading scene). A next scene of the hooks is made while the logo still
// shows, once the map's shared sheets are up, and a loading scene among them gets its sheets up
// in the logo's idle frames.
#include <functional>
#include <string>

#include "game/scenes/loadingscene.h"

namespace cocos2d {
class CCObject;
}
namespace zkutil {
class AdListener;
class RateMeListener;
}  // namespace zkutil

class SplashScene : public LoadingSceneMenu {
public:
    // The steps by state number (1 and 2 are not used).
    enum {
        State_Start = 0,
        State_Strings = 3,
        State_Audio = 4,
        State_Sounds = 5,
        State_Textures = 6,
        State_Commands = 7,
        State_Services = 8,
        State_Wait = 9,
        State_Done = 10,
    };
    // Seconds the logo shows at least.
    static constexpr float kMinimumTime = 1.0f;
    // The application's id in the store, for the rate-me and dialog managers.
    static const int kStoreApplicationId;

    // What the content layer adds to the start-up; unset parts are skipped.
    struct Hooks {
        std::function<void()> startAnalytics;
        // Made the ad manager's and the rate-me prompt's listeners (retained by them).
        std::function<zkutil::AdListener*()> adListener;
        std::function<zkutil::RateMeListener*()> rateMeListener;
        // The configuration feature that, with the profile's hasAds, registers the
        // interstitial spots; empty: off.
        std::string interstitialFeature;
        // The scene to fade into instead of the main menu (a game opened from the command
        // line); unset or null: the main menu.
        std::function<cocos2d::CCScene*()> nextScene;
    };
    static Hooks& hooks();
    static void resetHooks();

    // Autoreleased; null when init fails.
    static SplashScene* create();

    SplashScene();

    void initLoadingUi() override;
    // The menu's lists; with a next scene other than the menu only the HUD's sheets (the ad
    // banner's place is taken from one of their frames), and the map's shared sheets
    // (getSharedMapImages), decoded ahead while the logo shows and loaded before the next scene
    // is made.
    // While the logo has its time, each waiting frame does at most one piece of work (a longer
    // frame would count for less than it lasts on the director's clock): a decoded map sheet,
    // else making the next scene of the hooks, else a sheet of its texture list that its own
    // prefetch has decoded (when it is a loading scene). Once the time is up the map sheets are
    // waited for and the fade starts.
    void initLoadingLists() override;
    void update(cocos2d::ccTime dt) override;

    // Copies the download's keys into the user profile (ads, rate-me and daily rewards);
    // anything else, or an entry of the wrong type, is passed over.
    void onRemoteConfig(cocos2d::CCObject* result);

    float getWaitTime() const { return waitTime; }

    // The remote configuration the start-up downloads: the URL given here (the command
    // line's --config-url), else the "url" of the online.plist feature; "" for none.
    static void setRemoteConfigurationUrl(const std::string& url);
    static std::string remoteConfigurationUrl();

    // Tag of the logo among the scene's children.
    static const int kLogoTag = 1;

    ~SplashScene() override;
    // The next scene of the hooks once made, until the fade takes it (null otherwise, and when
    // the hooks gave none).
    cocos2d::CCScene* getNextScene() const { return nextScene; }

private:
    void startServices();
    // One piece of the work of a waiting frame, if there is one ready.
    void doWaitingWork();
    void makeNextScene();

    float waitTime;
    TextureList mapSheets;
    size_t mapSheetIndex;
    // Made from the hooks while the logo shows; retained until the fade takes it.
    cocos2d::CCScene* nextScene;
    bool nextSceneMade;
    size_t nextSheetIndex;
};
