// The interface fonts as the build puts them into the bundle next to the binaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "CCLabelTTF.h"
#include "test_support.h"
#include "zklang/fonts.h"
#include "zklang/locale.h"

using namespace cocos2d;

namespace {

const char* const kSample = "Kelmora: Bäckerei, Mühle & Turnierplatz";

// Draws the sample at size 24 and returns the pixel bytes followed by the low byte of the width
// and of the height. An empty result means that drawing failed, which callers must rule out before
// comparing two results.
std::vector<unsigned char> render(const char* font)
{
    CCImage image;
    if (!image.initWithString(kSample, 0, 0, CCImage::kAlignLeft, font, 24, 0)) return {};
    std::vector<unsigned char> bytes(image.getData(), image.getData() + image.getDataLen());
    // Two images of different sizes never compare equal.
    bytes.push_back(static_cast<unsigned char>(image.getWidth() & 0xFF));
    bytes.push_back(static_cast<unsigned char>(image.getHeight() & 0xFF));
    return bytes;
}

class BundleFontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        // The font chosen for a kind depends on the language, so the tests start from English.
        zkutil::Locale::setDeviceLocale("en", "US");
        // The default bundle: Resources next to the test binary, as the build made it.
        bundle = CCFileUtils::getResourcePath();
    }
    void TearDown() override
    {
        ccPurgeTextFonts();
        zkutil::Locale::reset();
        testsupport::resetEngineCore();
    }

    std::string bundle;
    // A directory without font files, used as the resource path to make the bundle's fonts
    // unreachable.
    testsupport::TempDir empty;
};

}  // namespace

TEST_F(BundleFontsTest, BothFilesAndTheirLicencesAreInTheBundle)
{
    for (const char* file : {zkutil::kDecorativeFontFile, zkutil::kSerifFontFile, "strings/LICENSE-LinuxBiolinum.txt",
                             "strings/LICENSE-DejaVu.txt"}) {
        // The size limit also rejects a file that is there but empty or cut short.
        std::string contents;
        EXPECT_TRUE(CCFileUtils::getFileContents(bundle + file, contents) && contents.size() > 1000) << bundle << file;
    }
}

TEST_F(BundleFontsTest, LabelsOfKindsZeroAndTwoDrawWithTheBundleFiles)
{
    // Indexed by kind, so slot 1 stays empty.
    std::vector<unsigned char> withFiles[3];
    for (int kind : {0, 2}) {
        withFiles[kind] = render(getFontName(kind));
        ASSERT_FALSE(withFiles[kind].empty()) << kind;
    }
    EXPECT_NE(withFiles[0], withFiles[2]) << "decorative and serif kinds draw alike";
    // An empty font name selects the system font; this image is the reference for both the
    // difference now and the fallback below.
    const std::vector<unsigned char> system = render("");
    EXPECT_NE(withFiles[0], system);
    EXPECT_NE(withFiles[2], system);

    // The same labels with the files gone fall back to the system font.
    CCFileUtils::setResourcePath(empty.path() + "/");
    for (int kind : {0, 2}) {
        const std::vector<unsigned char> without = render(getFontName(kind));
        // Differing from the earlier image shows that the file was used then, and matching the
        // system image shows what replaced it.
        EXPECT_NE(without, withFiles[kind]) << "kind " << kind << " did not use the bundle file";
        EXPECT_EQ(without, system) << kind;
    }
}

TEST_F(BundleFontsTest, EastAsianLanguagesUseTheSystemFont)
{
    zkutil::Locale::setDeviceLocale("ja", "JP");
    // An empty name means the system font. Kind 2 is the exception and keeps the serif file even
    // in Japanese.
    for (int kind : {0, 1, 3}) EXPECT_STREQ(getFontName(kind), "") << kind;
    EXPECT_STREQ(getFontName(2), zkutil::kSerifFontFile);
}
