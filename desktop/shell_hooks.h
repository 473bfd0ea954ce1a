#pragma once
// What the shell asks of subsystems that are not part of it (audio engine, map scene and its
// heads-up display, daily rewards, interstitial ads, offer wall, feature configuration).
// Their owners install the hooks when they start; a hook that is not set is skipped, as is a
// step whose subject does not exist (no audio engine, no map scene running).
#include <functional>

namespace cocos2d {
class CCScene;
}

struct ShellHooks {
    // Daily rewards: schedules the reward notification (background, termination); offers a
    // due reward (return to the foreground).
    std::function<void()> scheduleDailyRewardNotification;
    std::function<void()> showDailyRewardIfReady;

    // Audio engine, when it exists: pause, resume and destroy all players.
    std::function<void()> pauseAudio;
    std::function<void()> resumeAudio;
    std::function<void()> destroyAudio;

    // The map scene: whether a scene is one, saving its game synchronously, and its HUD's
    // interface stack and main menu.
    std::function<bool(cocos2d::CCScene* scene)> isMapScene;
    std::function<void(cocos2d::CCScene* mapScene)> saveCurrentGame;
    // The window is closed over the map: saves, and false when the save failed and the player
    // is asked whether to quit unsaved.
    std::function<bool(cocos2d::CCScene* mapScene)> mayQuit;
    std::function<bool(cocos2d::CCScene* mapScene)> canReplaceAllUiStates;
    std::function<void(cocos2d::CCScene* mapScene)> popAllUiStates;
    std::function<void(cocos2d::CCScene* mapScene)> showMainMenu;

    // The interstitial-ad scene: whether a scene is one; telling it that it is finished.
    std::function<bool(cocos2d::CCScene* scene)> isInterstitialScene;
    std::function<void(cocos2d::CCScene* interstitial)> finishInterstitial;

    // Offer wall: collects the earned points (becoming active).
    std::function<void()> collectOfferWallPoints;
    // Feature configuration: obtains the singleton and destroys it (termination).
    std::function<void()> destroyFeatureConfiguration;
};

ShellHooks& shellHooks();
void resetShellHooks();
