#pragma once

namespace cocos2d {

// The application: one instance per process, made by the program's subclass.
// A second instance, destroying another instance than the registered one, or
// asking for the instance before one exists stops the program.
class CCApplication {
public:
    CCApplication();
    virtual ~CCApplication();

    virtual bool initInstance() = 0;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationWillTerminate() = 0;
    // The player closes the window: true ends the run, false keeps it going (the
    // application asks first and ends the director itself on a yes).
    virtual bool applicationShouldTerminate() { return true; }
    // Whether the high-definition art is used: the maximum texture size is at
    // least 2048 and either the design scale is at least 1.5 or the screen is
    // scaled (the GL view can set a content scale and the screen scale is not 1).
    virtual bool shouldUseHDAssets();

    // initInstance; only when it succeeds applicationDidFinishLaunching; only when
    // that succeeds the main loop starts (CCDirectorCaller). Returns 0.
    int run();

    static CCApplication& sharedApplication();
    // Whether an instance exists.
    static bool hasSharedApplication();

    // The user's language and country, two letters each (buffers of at least 3
    // bytes): the first preferred language ($LANGUAGE, else the locale's
    // language) and the locale's country ($LC_ALL, $LC_MESSAGES, $LANG). When
    // either is missing or not ASCII: "en" and "EN".
    static void getCurrentLanguage(char* language, char* country);

protected:
    static CCApplication* sm_pSharedApplication;
};

}  // namespace cocos2d
