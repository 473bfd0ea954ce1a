/*
 * Checks the font tables and the locale they depend on: the size for each style number, the font
 * name for a style under the device's language, and how the current locale is found and stored.
 * Font names are chosen by the current locale, so a test sets the device locale before asking for
 * a name. That locale is shared by the whole process, so the fixture resets it before and after
 * each test.
 */
#include "zklang/fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "zklang/locale.h"

using zkutil::Locale;

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::reset(); }
    void TearDown() override { Locale::reset(); }
};

TEST_F(FontsTest, SizeTable)
{
    const int expected[] = {
        14, 12, 10, 13, 12,  // 0-4
        14, 13, 14, 18, 12,  // 5-9
        11, 11, 12, 14, 10,  // 10-14
        12, 8,  14, 15, 12,  // 15-19
        20, 48, 13,          // 20-22
    };
    for (int style = 0; style < 23; ++style) {
        EXPECT_EQ(getFontSize(style), expected[style]) << "style " << style;
    }
    // Style numbers come in unchecked, so those below 0 or above 22 have to give the default of 12
    // rather than read outside the table.
    for (int style : {-1, 23, 100, 1 << 30}) {
        EXPECT_EQ(getFontSize(style), 12) << "style " << style;
    }
}

TEST_F(FontsTest, NameTableByLanguage)
{
    const std::string deco = zkutil::kDecorativeFontFile;
    const std::string serif = zkutil::kSerifFontFile;
    EXPECT_EQ(deco, "strings/Papyrus_Plain_Cyrillic_by_marovik.ttf");
    // Searching backwards from position 0 can match at the start only, so this checks the prefix.
    EXPECT_EQ(serif.rfind("strings/", 0), 0u);
    EXPECT_EQ(serif.substr(serif.size() - 4), ".ttf");

    struct Case {
        const char* language;
        const char* country;
        bool eastAsian;
    };
    const Case cases[] = {
        {"en", "US", false}, {"de", "AT", false}, {"fr", "", false},
        {"ko", "KR", true},  {"ja", "JP", true},  {"zh", "TW", true},
    };
    for (const auto& c : cases) {
        Locale::setDeviceLocale(c.language, c.country);
        const std::string system;
        // Styles 0, 1 and 3 leave their own font for Korean, Japanese and Chinese, while style 2
        // keeps the serif font in every language listed here.
        EXPECT_EQ(getFontName(0), c.eastAsian ? system : deco) << c.language;
        EXPECT_EQ(getFontName(1), c.eastAsian ? system : deco) << c.language;
        EXPECT_EQ(getFontName(2), serif) << c.language;
        EXPECT_EQ(getFontName(3), c.eastAsian ? system : serif) << c.language;
        EXPECT_EQ(std::string(getFontName(4)), "") << c.language;
        EXPECT_EQ(std::string(getFontName(99)), "") << c.language;
        // Every font choice refreshes the stored current locale.
        EXPECT_EQ(Locale::getLastCurrent(), Locale(c.language, c.country));
    }
}

TEST_F(FontsTest, CurrentLocaleDefaultsAndDeviceSource)
{
    EXPECT_EQ(Locale::getLastCurrent(), Locale("en", "EN"));
    EXPECT_EQ(Locale::getCurrent(), Locale("en", "EN"));
    int asked = 0;
    Locale::setDeviceLanguageSource([&asked]() {
        ++asked;
        return Locale("zh", "TW");
    });
    // A newly set source changes nothing yet: the stored locale is still the old one until
    // getCurrent is called, which also stores the answer. That makes one question in all, as the
    // counter shows.
    EXPECT_EQ(Locale::getLastCurrent(), Locale("en", "EN"));  // only getCurrent asks
    EXPECT_EQ(Locale::getCurrent(), Locale::Taiwan);
    EXPECT_EQ(Locale::getLastCurrent(), Locale::Taiwan);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Locale::getDefault(), Locale::English);
    // The default has no country, unlike the en_EN that stands in before any device locale is
    // known.
    EXPECT_EQ(Locale::getDefault().getCountry(), "");
}
