/*
 * Holds the single application object, starts it and answers questions about its device and
 * language. The constructor registers the object in one static pointer and the destructor clears
 * it, so an instance must exist before sharedApplication() is called. run() initialises, launches
 * and then hands control to CCDirectorCaller. The language lookup reads the environment afresh on
 * each call.
 */
#include "CCApplication.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "CCConfiguration.h"
#include "CCDirectorCaller.h"
#include "CCEGLView.h"
#include "CCPlatformMacros.h"

namespace cocos2d {

CCApplication* CCApplication::sm_pSharedApplication = nullptr;

CCApplication::CCApplication()
{
    CCAssert(!sm_pSharedApplication, "");
    sm_pSharedApplication = this;
}

CCApplication::~CCApplication()
{
    CCAssert(this == sm_pSharedApplication, "");
    sm_pSharedApplication = nullptr;
}

bool CCApplication::shouldUseHDAssets()
{
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    const bool scaledScreen = view.canSetContentScaleFactor() && view.getMainScreenScale() != 1.0f;
    // Both halves must hold: a design scale of 2 with a texture limit of 1024 still gives false.
    // CCHeadlessGL::init() is what stores the limit, so ask after it has run.
    return CCConfiguration::sharedConfiguration()->getMaxTextureSize() >= 2048 &&
           (view.getDesignScale() >= 1.5f || scaledScreen);
}

int CCApplication::run()
{
    // The exit code is 0 even when one of these steps fails; the main loop is then skipped.
    if (initInstance() && applicationDidFinishLaunching()) {
        CCDirectorCaller::startMainLoop();
    }
    return 0;
}

CCApplication& CCApplication::sharedApplication()
{
    CCAssert(sm_pSharedApplication, "");
    return *sm_pSharedApplication;
}

bool CCApplication::hasSharedApplication()
{
    return sm_pSharedApplication != nullptr;
}

namespace {
const char* nonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// "C" and "POSIX" name no language.
bool isNeutralLocale(const std::string& s)
{
    return s.empty() || s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0;
}

bool isAscii(const std::string& s)
{
    for (unsigned char c : s) {
        if (c >= 0x80 || c < 0x20) {
            return false;
        }
    }
    return true;
}
}  // namespace

void CCApplication::getCurrentLanguage(char* language, char* country)
{
    if (!language || !country) {
        return;
    }
    language[0] = '\0';
    country[0] = '\0';

    // The locale of messages: "ll_CC.codeset@modifier".
    std::string locale;
    // The first non-empty variable wins, even when its value is neutral: LC_ALL=C hides
    // LANG=de_DE.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = nonEmptyEnv(name)) {
            locale = v;
            break;
        }
    }
    if (isNeutralLocale(locale)) {
        locale.clear();
    }
    const std::string localeBody = locale.substr(0, locale.find_first_of(".@"));

    // The first preferred language: $LANGUAGE is a colon-separated list.
    std::string lang;
    if (const char* list = nonEmptyEnv("LANGUAGE")) {
        std::string l(list);
        lang = l.substr(0, l.find(':'));
        if (isNeutralLocale(lang)) {
            lang.clear();
        }
    }
    if (lang.empty()) {
        lang = localeBody.substr(0, localeBody.find('_'));
    }

    std::string ctry;
    const size_t underscore = localeBody.find('_');
    if (underscore != std::string::npos) {
        ctry = localeBody.substr(underscore + 1);
    }

    // The country comes from the locale alone: LANGUAGE=de_AT:en with LANG=en_US.UTF-8 gives "de"
    // and "US". Two letters and a terminator are written, so each buffer needs 3 bytes. If either
    // part is too short or not ASCII, both are replaced by the fallback.
    if (lang.size() >= 2 && ctry.size() >= 2 && isAscii(lang) && isAscii(ctry)) {
        std::memcpy(language, lang.data(), 2);
        language[2] = '\0';
        std::memcpy(country, ctry.data(), 2);
        country[2] = '\0';
    } else {
        std::strcpy(language, "en");
        std::strcpy(country, "EN");
    }
}

}  // namespace cocos2d
