#pragma once
#include <string>

#include "CCApplication.h"

// The game's application: loads the user profile, sets up the director and runs the first
// scene, and handles going to the background, returning and terminating (the last steps of
// going to the background and of terminating post the view kit's notifications of them).
// One instance per process (a second one stops the program).
class AppDelegate : private cocos2d::CCApplication {
public:
    AppDelegate();
    ~AppDelegate() override;

    bool initInstance() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminate() override;
    // The engine's decision, refused on first-generation iPads and every iPod touch.
    bool shouldUseHDAssets() override;

    // The engine application this object is.
    cocos2d::CCApplication& application() { return *this; }
};

// Whether a hardware model string rules out the high-definition art.
bool isModelRefusingHDAssets(const std::string& model);
