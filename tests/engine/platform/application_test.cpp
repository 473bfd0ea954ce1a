/*
 * Drives the application object through a test subclass that records its calls and lets a test
 * choose what its start-up hooks return. The fixture resets the engine's shared state around a
 * test, because the application, director, view and configuration are process-wide singletons. The
 * cases check the single-instance rule, how far run() gets when a hook fails, when HD art is
 * chosen, that switching HD on twice is harmless, and how language and country are read from the
 * environment. The parameterised cases set their inputs on the view, configuration or environment
 * first and question the application afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::TestApplication;

namespace {

// Resets on both sides of a test, so a singleton changed elsewhere does not leak in and settings
// made here do not leak out.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngine(); }
    void TearDown() override { testsupport::resetEngine(); }
};

using ApplicationDeathTest = ApplicationTest;

TEST_F(ApplicationDeathTest, SingletonAssertions)
{
    // EXPECT_DEATH runs its statement in a child process and matches the error output against a
    // pattern, so the failed assertion leaves this process running. Here no application has been
    // constructed yet.
    EXPECT_DEATH(CCApplication::sharedApplication(), "sm_pSharedApplication");
    // The parentheses in the pattern are escaped because it is a regular expression; with them the
    // match is on the negated check made when second is constructed, not just on the pointer's
    // name.
    EXPECT_DEATH(
        {
            TestApplication first;
            TestApplication second;
        },
        "\\(!sm_pSharedApplication\\)");
}

TEST_F(ApplicationDeathTest, DestroyingAnotherInstanceFails)
{
    // The pointer is cleared between construction and deletion, so the destructor finds that the
    // registered instance is no longer the object being destroyed.
    EXPECT_DEATH(
        {
            TestApplication* a = new TestApplication();
            // Pretend another instance registered meanwhile.
            struct Peek : CCApplication {
                static void clear() { sm_pSharedApplication = nullptr; }
            };
            Peek::clear();
            delete a;
        },
        "this == sm_pSharedApplication");
}

TEST_F(ApplicationTest, SharedApplicationIsTheInstanceWhileItLives)
{
    // The shared pointer follows the object's lifetime: nothing is registered before the inner
    // scope, app is registered inside it, and leaving the scope unregisters it again.
    EXPECT_FALSE(CCApplication::hasSharedApplication());
    {
        TestApplication app;
        EXPECT_EQ(&app, &CCApplication::sharedApplication());
    }
    EXPECT_FALSE(CCApplication::hasSharedApplication());
}

// The init and launch fields are what the two hooks return; calls is the exact sequence of hooks
// expected, so an extra or reordered call also fails the comparison.
struct RunCase {
    const char* name;
    bool init, launch;
    std::vector<std::string> calls;
    bool loopStarted;
};

class Run : public ApplicationTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Run, StopsAtTheFirstFailure)
{
    const RunCase c = GetParam();
    TestApplication app;
    app.initResult = c.init;
    app.launchResult = c.launch;
    int starts = 0;
    // The lambda refers to the local counter, so it must not be called once this test body has
    // ended.
    CCDirectorCaller::setStarter([&] { ++starts; });
    // The result is 0 for the failing cases too, so the return value cannot tell success from
    // failure. The recorded calls and the start counter do that.
    EXPECT_EQ(0, app.run());
    EXPECT_EQ(c.calls, app.calls);
    EXPECT_EQ(c.loopStarted, CCDirectorCaller::hasStarted());
    EXPECT_EQ(c.loopStarted ? 1 : 0, starts);
}

// InitFails leaves the launch result at true, so the absence of applicationDidFinishLaunching from
// its list shows that run() stopped at initInstance and did not go on to ask.
INSTANTIATE_TEST_SUITE_P(
    App, Run,
    ::testing::Values(RunCase{"InitFails", false, true, {"initInstance"}, false},
                      RunCase{"LaunchFails", true, false, {"initInstance", "applicationDidFinishLaunching"}, false},
                      RunCase{"Starts", true, true, {"initInstance", "applicationDidFinishLaunching"}, true}),
    [](const ::testing::TestParamInfo<RunCase>& paramInfo) { return std::string(paramInfo.param.name); });

// Inputs to the HD decision: the view size in points, the screen scale, whether the view accepts a
// content scale, and the texture limit in pixels.
struct HdCase {
    const char* name;
    float width, height, screenScale;
    bool tablet, canSetScale;
    int maxTexture;
    bool expected;
};

class HdDecision : public ApplicationTest, public ::testing::WithParamInterface<HdCase> {};

TEST_P(HdDecision, NeedsBigTexturesAndAScaledScreenOrLargeDesignScale)
{
    const HdCase c = GetParam();
    CCEGLViewFrame f;
    f.widthInPoints = c.width;
    f.heightInPoints = c.height;
    f.screenScale = c.screenScale;
    f.isTablet = c.tablet;
    f.canSetContentScaleFactor = c.canSetScale;
    // The view and the texture limit must be set before the question is asked, since the answer
    // depends on both.
    CCEGLView::sharedOpenGLView().setFrame(f);
    CCConfiguration::sharedConfiguration()->setMaxTextureSize(c.maxTexture);
    TestApplication app;
    EXPECT_EQ(c.expected, app.shouldUseHDAssets());
}

// RetinaPhone and RetinaPhoneSmallTextures differ in the texture limit alone, so 2048 is enough
// and 1024 is not. The two phones that fail for another reason are given 4096, which rules the
// limit out as the cause. The tablet passes at screen scale 1 because its size, not its pixel
// density, calls for the larger art.
INSTANTIATE_TEST_SUITE_P(
    App, HdDecision,
    ::testing::Values(HdCase{"RetinaPhone", 480, 320, 2, false, true, 2048, true},
                      HdCase{"RetinaPhoneSmallTextures", 480, 320, 2, false, true, 1024, false},
                      HdCase{"RetinaPhoneCannotScale", 480, 320, 2, false, false, 4096, false},
                      HdCase{"NonRetinaPhone", 480, 320, 1, false, true, 4096, false},
                      HdCase{"NonRetinaTablet", 1024, 768, 1, true, true, 2048, true},
                      HdCase{"NonRetinaTabletSmallTextures", 1024, 768, 1, true, true, 1024, false}),
    [](const ::testing::TestParamInfo<HdCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ApplicationTest, LaunchWithHdEnabledTwiceMatchesTheStartUpOrder)
{
    // The set-up a game's launch makes: view, HD on, interval, HD on again.
    CCEGLViewFrame f;
    f.screenScale = 2;
    CCEGLView::sharedOpenGLView().setFrame(f);
    TestApplication app;
    CCDirector* d = CCDirector::sharedDirector();
    d->setOpenGLView(&CCEGLView::sharedOpenGLView());
    EXPECT_TRUE(d->enableRetinaDisplay(true));
    d->setDisplayFPS(false);
    d->setDepthTest(false);
    d->setProjection(kCCDirectorProjection2D);
    d->setAnimationInterval(1.0 / 60);
    // The second call must report success again and must not multiply the scale a second time: the
    // factor stays 2, the window stays 480x320 and its pixel size stays 960x640, not 1920x1280.
    EXPECT_TRUE(d->enableRetinaDisplay(true));
    EXPECT_EQ(2.f, CC_CONTENT_SCALE_FACTOR());
    EXPECT_EQ(CCSize(480, 320), d->getWinSize());
    EXPECT_EQ(CCSize(960, 640), d->getWinSizeInPixels());
}

// Sets or clears environment variables for a test and puts them back afterwards.
class EnvGuard {
public:
    // A null value means the variable is to be unset. Each name should appear once in the list,
    // because the old value is saved just before that entry is changed.
    explicit EnvGuard(std::vector<std::pair<const char*, const char*>> vars)
    {
        for (const auto& v : vars) {
            const char* old = std::getenv(v.first);
            // The old value is copied into a string, since the pointer from getenv may stop being
            // valid once setenv or unsetenv runs. An empty optional records that the variable was
            // not set, which differs from being set to an empty text.
            m_saved.emplace_back(v.first, old ? std::optional<std::string>(old) : std::nullopt);
            if (v.second) {
                setenv(v.first, v.second, 1);
            } else {
                unsetenv(v.first);
            }
        }
    }
    ~EnvGuard()
    {
        for (const auto& s : m_saved) {
            if (s.second) {
                setenv(s.first.c_str(), s.second->c_str(), 1);
            } else {
                unsetenv(s.first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Null in one of the four environment fields means that variable is unset during the case.
struct LanguageCase {
    const char* name;
    const char* language;  // $LANGUAGE
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expectedLanguage;
    const char* expectedCountry;
};

class Language : public ApplicationTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, TwoLettersEachOrEnglish)
{
    const LanguageCase c = GetParam();
    // All four variables are set or cleared, so the locale of the machine running the test has no
    // influence. The guard must stay a named local to last until the checks are done.
    EnvGuard env({{"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}});
    // Room for two letters and a terminator. Filling the arrays with letters means the string
    // comparison succeeds only if the terminator is written as well.
    char language[3] = {'x', 'x', 'x'};
    char country[3] = {'x', 'x', 'x'};
    CCApplication::getCurrentLanguage(language, country);
    EXPECT_STREQ(c.expectedLanguage, language);
    EXPECT_STREQ(c.expectedCountry, country);
}

// Language and country may come from different variables: with LANGUAGE "zh-Hans:en" and LANG
// "zh_TW.UTF-8" the result is zh and TW. If either half cannot be found, both fall back together,
// so "pt" without a country gives en and EN, not pt and EN. NonAscii shows that a preferred
// language not starting with plain letters gives the fallback, even though LANG holds a usable
// es_ES.
INSTANTIATE_TEST_SUITE_P(
    Locale, Language,
    ::testing::Values(LanguageCase{"Lang", nullptr, nullptr, nullptr, "de_DE.UTF-8", "de", "DE"},
                      LanguageCase{"PreferredLanguageFirst", "zh-Hans:en", nullptr, nullptr, "zh_TW.UTF-8", "zh", "TW"},
                      LanguageCase{"LcAllWins", nullptr, "fr_CA.UTF-8", "it_IT", "de_DE", "fr", "CA"},
                      LanguageCase{"LcMessagesBeforeLang", nullptr, nullptr, "ja_JP.eucJP", "de_DE", "ja", "JP"},
                      LanguageCase{"ModifierIgnored", nullptr, nullptr, nullptr, "sr_RS@latin", "sr", "RS"},
                      LanguageCase{"NoCountry", "pt", nullptr, nullptr, "pt", "en", "EN"},
                      LanguageCase{"NeutralLocale", nullptr, nullptr, nullptr, "C.UTF-8", "en", "EN"},
                      LanguageCase{"Posix", nullptr, "POSIX", nullptr, nullptr, "en", "EN"},
                      LanguageCase{"Nothing", nullptr, nullptr, nullptr, nullptr, "en", "EN"},
                      LanguageCase{"NonAscii", "\xc3\xa9s", nullptr, nullptr, "es_ES.UTF-8", "en", "EN"}),
    [](const ::testing::TestParamInfo<LanguageCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
