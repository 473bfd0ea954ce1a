/*
 * Checks how a locale name such as "de_DE.UTF-8" becomes a language and a country. The parser is
 * tested alone with a table; the locale object is then tested through `setLocale` and through the
 * `LANG` variable it reads when constructed.
 */
#include "platform_fixture.h"

namespace {

struct LocaleCase {
    const char* name;
    bool ok;
    // The defaults let a refused row give just its name and `false`.
    const char* language = "";
    const char* country = "";
};

TEST(LocaleNameParse, Table)
{
    // Encoding and modifier are cut off and a script stays with the language: "zh-Hans_TW" gives
    // "zh-Hans" and "TW". "C.UTF-8" is refused just like plain "C".
    const LocaleCase cases[] = {
        {"de", true, "de", ""},
        {"de_DE", true, "de", "DE"},
        {"de_DE.UTF-8", true, "de", "DE"},
        {"sr_RS@latin", true, "sr", "RS"},
        {"zh-Hans_TW", true, "zh-Hans", "TW"},
        {"en_US.ISO-8859-1", true, "en", "US"},
        {"es_419", true, "es", "419"},
        {"C", false},
        {"POSIX", false},
        {"C.UTF-8", false},
        {"", false},
        {"de_", false},
        {"d1_DE", false},
        {"de_D", false},
        {"../../x", false},
    };
    for (const auto& c : cases) {
        // A value no row expects, so the check below can tell that a refused name left the output
        // alone.
        std::string language = "old";
        std::string country = "old";
        EXPECT_EQ(c.ok, platform::parseLocaleName(c.name, &language, &country)) << c.name;
        if (c.ok) {
            EXPECT_EQ(c.language, language) << c.name;
            EXPECT_EQ(c.country, country) << c.name;
        } else {
            EXPECT_EQ("old", language) << c.name;
        }
    }
}

using LocaleInfoTest = PlatformTest;

TEST_F(LocaleInfoTest, SettingTheLocaleReplacesLanguageAndCountry)
{
    platform::DesktopLocaleInfo locale;
    ASSERT_TRUE(locale.setLocale("fr_CA"));
    EXPECT_EQ(std::vector<std::string>{"fr"}, locale.preferredLanguages());
    EXPECT_EQ("CA", locale.countryCode());

    // Without a region the language's own code stands in: a device always has a region, and
    // the engine drops a language that comes without one.
    ASSERT_TRUE(locale.setLocale("zh-Hant"));
    EXPECT_EQ("ZH", locale.countryCode());
    ASSERT_TRUE(locale.setLocale("ja"));
    EXPECT_EQ("JA", locale.countryCode());

    std::string error;
    EXPECT_FALSE(locale.setLocale("japanese!", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::vector<std::string>{"ja"}, locale.preferredLanguages());
}

TEST_F(LocaleInfoTest, StartsFromLang)
{
    const char* saved = std::getenv("LANG");
    // Copied at once, because the `setenv` calls below may invalidate the pointer from `getenv`.
    std::string savedValue = saved ? saved : "";

    ::setenv("LANG", "it_IT.UTF-8", 1);
    // Each object has to be built while its own `LANG` value is in place; the checks further down
    // run after the variable is restored.
    platform::DesktopLocaleInfo italian;
    ::setenv("LANG", "C", 1);
    platform::DesktopLocaleInfo plain;
    // A variable that was not set is removed again, not left behind as an empty one.
    if (saved) {
        ::setenv("LANG", savedValue.c_str(), 1);
    } else {
        ::unsetenv("LANG");
    }

    EXPECT_EQ(std::vector<std::string>{"it"}, italian.preferredLanguages());
    EXPECT_EQ("IT", italian.countryCode());
    // "C" names no language, so English stands in, with no country.
    EXPECT_EQ(std::vector<std::string>{"en"}, plain.preferredLanguages());
    EXPECT_EQ("", plain.countryCode());
}

}  // namespace
