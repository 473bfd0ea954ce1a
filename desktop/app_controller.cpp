/*
 * Carries out the platform's launch and lifecycle calls for the desktop shell. The launch builds
 * the window and the view controller, gives the shared GL view its frame, and only then runs the
 * shared engine application. Becoming active and resigning act on the director directly, while
 * background, foreground and termination are passed on to the engine application. The constructor
 * also installs the source from which the localisation takes the device language.
 */
#include "app_controller.h"

#include <chrono>
#include <string>
#include <thread>

#include "CCApplication.h"
#include "CCDirector.h"
#include "CCEGLView.h"
#include "platform/platform.h"
#include "publisher_setup.h"
#include "shell_hooks.h"
#include "vk/application.h"
#include "vk/notification_center.h"
#include "zklang/locale.h"

using namespace cocos2d;

const char* const kPublisherAppKey = "7pRwQx2vLe";
const char* const kPublisherAppSecret = "5c9934d1749ccfb45b3ee532509a590e";

namespace {

void note(const char* call)
{
    platform::recordCall("application", call);
}

// An empty text passes, so the caller checks the length itself. Every byte of a multi-byte UTF-8
// character is 0x80 or above, so a text that passes can be cut at any byte without splitting a
// character.
bool isAsciiText(const std::string& s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Looks at the first preferred language alone, and takes both values or neither: "de-DE" with
// country "DE" gives "de" and "DE", but "de-DE" with an empty country gives "en" and "EN". Both
// pointers must be valid.
void deviceLanguage(std::string* language, std::string* country)
{
    platform::ILocaleInfo& locale = platform::localeInfo();
    const std::vector<std::string> languages = locale.preferredLanguages();
    const std::string lang = languages.empty() ? std::string() : languages.front();
    const std::string ctry = locale.countryCode();
    if (lang.size() >= 2 && ctry.size() >= 2 && isAsciiText(lang) && isAsciiText(ctry)) {
        *language = lang.substr(0, 2);
        *country = ctry.substr(0, 2);
    } else {
        *language = "en";
        *country = "EN";
    }
}

AppController::AppController(AppControllerOptions options) : m_options(std::move(options))
{
    // The function captures nothing of the controller, so it stays usable after the controller is
    // gone, and it asks the platform anew at each call.
    zkutil::Locale::setDeviceLanguageSource([] {
        std::string language, country;
        deviceLanguage(&language, &country);
        return zkutil::Locale(language, country);
    });
}

AppController::~AppController() = default;

bool AppController::applicationDidFinishLaunching()
{
    note("didFinishLaunching");
    if (m_options.launchDelay) {
        if (m_options.sleep) {
            m_options.sleep(kLaunchDelaySeconds);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(kLaunchDelaySeconds));
        }
    }

    platform::badge().setNumber(0);
    platform::notifications().cancelAll();

    // The window has the main screen's bounds; the GL view fills it.
    platform::IDeviceInfo& device = platform::device();
    m_window = std::make_unique<ShellWindow>();
    m_window->bounds =
        CCRect(0, 0, static_cast<float>(device.screenWidth()), static_cast<float>(device.screenHeight()));

    // The size comes from the window's bounds, so those must be set first; it stays in points,
    // with the pixel scale passed separately.
    CCEGLViewFrame frame;
    frame.widthInPoints = m_window->bounds.size.width;
    frame.heightInPoints = m_window->bounds.size.height;
    frame.screenScale = device.screenScale();
    frame.isTablet = device.idiom() == platform::DeviceIdiomTablet;
    frame.canSetContentScaleFactor = true;
    CCEGLView& glView = CCEGLView::sharedOpenGLView();
    glView.setFrame(frame);

    m_viewController = std::make_unique<RootViewController>();
    m_viewController->setWantsFullScreenLayout(true);
    m_viewController->setView(&glView);
    m_glViewAttributes.multipleTouchEnabled = true;

    // A plain pointer: the controller owns both objects, not the window.
    m_window->rootViewController = m_viewController.get();
    m_window->viewAdded = true;
    m_window->keyAndVisible = true;
    m_statusBarHidden = true;

    CCApplication::sharedApplication().run();

    startPublisherSdk(kPublisherAppKey, kPublisherAppSecret);
    // Set before the notification, so that an observer asking isLaunched() gets true.
    m_launched = true;
    // The platform makes a launched application active.
    vk::NotificationCenter::shared().post(vk::kApplicationDidBecomeActiveNotification);
    return true;
}

void AppController::applicationWillResignActive()
{
    note("willResignActive");
    CCDirector::sharedDirector()->pause();
}

void AppController::applicationDidBecomeActive()
{
    note("didBecomeActive");
    CCDirector::sharedDirector()->resume();
    // Empty until AppDelegate::initInstance or a host sets it.
    if (shellHooks().collectOfferWallPoints) {
        shellHooks().collectOfferWallPoints();
    }
    platform::badge().setNumber(0);
    platform::notifications().cancelAll();
    vk::NotificationCenter::shared().post(vk::kApplicationDidBecomeActiveNotification);
}

// No note() in this and the next two methods: AppDelegate records these calls itself.
void AppController::applicationDidEnterBackground()
{
    CCApplication::sharedApplication().applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground()
{
    CCApplication::sharedApplication().applicationWillEnterForeground();
}

void AppController::applicationWillTerminate()
{
    CCApplication::sharedApplication().applicationWillTerminate();
}
