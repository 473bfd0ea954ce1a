#pragma once
// The platform's application delegate: builds the window and the GL view, starts the engine
// application and routes the platform's lifecycle notifications.
#include <functional>
#include <memory>
#include <string>

#include "CCGeometry.h"
#include "CCHost.h"
#include "root_view_controller.h"

// The surface the GL view asks the host for.
struct GLViewAttributes {
    bool colorRGBA8 = true;
    int depthBits = 16;
    bool retainedBacking = false;
    bool multiSampling = false;
    int samples = 0;
    bool multipleTouchEnabled = false;
};

// The application window (its bounds in points).
struct ShellWindow {
    cocos2d::CCRect bounds;
    RootViewController* rootViewController = nullptr;
    bool viewAdded = false;
    bool keyAndVisible = false;
};

struct AppControllerOptions {
    // Whether launching first sleeps kLaunchDelaySeconds.
    bool launchDelay = true;
    // How the launch sleeps; empty: the calling thread sleeps.
    std::function<void(double seconds)> sleep;
};

// The publisher SDK registration made at launch.
extern const char* const kPublisherAppKey;
extern const char* const kPublisherAppSecret;

class AppController {
public:
    static constexpr double kLaunchDelaySeconds = 3.0;

    explicit AppController(AppControllerOptions options = AppControllerOptions());
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The launch, in this order: sleep, badge and notifications cleared, window, GL view and
    // root view controller, status bar hidden, engine application run, publisher
    // registration (the first starts the SDK's diagnostic log), then the view kit's
    // became-active notification. A host calls it through AppHostBridge in place of running
    // the application itself.
    bool applicationDidFinishLaunching();
    // Pauses the director.
    void applicationWillResignActive();
    // Resumes the director, collects offer-wall points, clears the badge, cancels the
    // pending local notifications and posts the view kit's became-active notification, in
    // that order.
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Runs the application's termination sequence (saves the user profile), since a
    // desktop application is closed without going to the background first.
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning() {}

    ShellWindow* window() { return m_window.get(); }
    RootViewController* viewController() { return m_viewController.get(); }
    const GLViewAttributes& glViewAttributes() const { return m_glViewAttributes; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    bool isLaunched() const { return m_launched; }

private:
    AppControllerOptions m_options;
    std::unique_ptr<ShellWindow> m_window;
    std::unique_ptr<RootViewController> m_viewController;
    GLViewAttributes m_glViewAttributes;
    bool m_statusBarHidden = false;
    bool m_launched = false;
};

// What the host asks of the platform, routed to the application controller: the launch
// and the active/inactive steps.
class AppHostBridge : public cocos2d::CCHostListener {
public:
    explicit AppHostBridge(AppController& controller) : m_controller(controller) {}
    // The controller runs the shared application itself (it is the one the host was given).
    void hostLaunch(cocos2d::CCApplication&) override { m_controller.applicationDidFinishLaunching(); }
    void hostWillResignActive() override { m_controller.applicationWillResignActive(); }
    void hostDidBecomeActive() override { m_controller.applicationDidBecomeActive(); }

private:
    AppController& m_controller;
};

// The device's language and country for the localisation, two letters each, from the
// platform's preferred languages and locale country; "en" and "EN" when either is missing.
void deviceLanguage(std::string* language, std::string* country);
