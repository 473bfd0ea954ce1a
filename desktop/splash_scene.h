#pragma once
#include <string>

#include "CCScene.h"
#include "ccTypes.h"

namespace zkutil {
class AudioPlayer;
}

// The first scene: the game's title on a plain background. Loads the string table for
// the device's language when it is created. Its frames then set up the audio engine, one
// step each: init (and the shell's audio hooks), the five sound pools, the channel volumes
// of the user profile, the menu music's sound data; then the menu music plays on "music",
// starting again whenever it ends. The frame after that starts the analytics session and
// hands the game's listeners to the ad and rate-me services.
class SplashScene : public cocos2d::CCScene {
public:
    static SplashScene* create();
    ~SplashScene() override;
    bool init() override;
    void update(cocos2d::ccTime dt) override;

    // The audio steps done so far (kAudioSteps when all are done).
    int getAudioStep() const { return m_audioStep; }
    static constexpr int kAudioSteps = 5;
    // Whether the analytics session and the service listeners are started.
    bool areServicesStarted() const { return m_servicesStarted; }
    // The menu music's player (null before the last step or without a sound engine).
    zkutil::AudioPlayer* getMenuMusic() const { return m_menuMusic; }

    // The text shown as the title.
    const std::string& getTitle() const { return m_title; }

    // The remote configuration the start-up steps download: the URL given here (the
    // command line's --config-url), else the "url" of the online.plist feature; "" for none.
    static void setRemoteConfigurationUrl(const std::string& url);
    static std::string remoteConfigurationUrl();

    static const cocos2d::ccColor4B kBackgroundColor;
    // Tag of the title label among the scene's children.
    static const int kTitleTag = 1;

private:
    void audioStep();
    void startServices();
    void playMenuMusic();
    void stopMenuMusic();
    void onMenuMusicFinished(zkutil::AudioPlayer* player);

    std::string m_title;
    int m_audioStep = 0;
    bool m_servicesStarted = false;
    zkutil::AudioPlayer* m_menuMusic = nullptr;
};
