#pragma once
#include <string>

#include "CCScene.h"
#include "ccTypes.h"

// The first scene: the game's title on a plain background. Loads the string table for
// the device's language when it is created.
class SplashScene : public cocos2d::CCScene {
public:
    static SplashScene* create();
    bool init() override;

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
    std::string m_title;
};
