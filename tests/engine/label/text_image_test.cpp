/*
 * Renders short texts through CCImage::initWithString and compares the bitmaps for outline growth,
 * wrapping, alignment, font fallback and rejected input, then checks that CCImage::measureString
 * reports the same sizes. The tests read the alpha byte: inkOf reduces an image to the bounding
 * box and count of its non-transparent pixels, and bytesOf copies the buffer where two images must
 * match exactly. Expected sizes come mostly from a second image drawn in the same test, so they do
 * not depend on the metrics of the installed fonts. Bundle fonts have to be written into the
 * fixture's temporary directory before a call names them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCImage.h"
#include "CCLabelTTF.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Lies outside the bundle and may be absent, so tests that need it go through bundleDejaVu and
// skip or narrow themselves when it returns false.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSentence = "the quick brown fox jumps over the lazy dog";

// Inclusive bounds of the visible pixels. They start inverted so that the first pixel sets both
// ends; check any() before using width() or height(), which give -1073741824 for an image without
// ink.
struct Ink {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    long pixels = 0;
    bool any() const { return pixels > 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

int alphaAt(const CCImage& img, int x, int y)
{
    // Rows are packed without padding at four bytes a pixel, alpha last. In an image 10 wide,
    // pixel (2, 1) has its alpha at (1 * 10 + 2) * 4 + 3 = 51. There is no bounds check, so x and
    // y must lie inside the image.
    return img.getData()[(static_cast<size_t>(y) * img.getWidth() + x) * 4 + 3];
}

Ink inkOf(const CCImage& img)
{
    Ink ink;
    for (int y = 0; y < img.getHeight(); ++y) {
        for (int x = 0; x < img.getWidth(); ++x) {
            // An alpha of 1 already counts, so faint antialiased edges belong to the box.
            if (alphaAt(img, x, y) > 0) {
                ++ink.pixels;
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
        }
    }
    return ink;
}

std::vector<unsigned char> bytesOf(const CCImage& img)
{
    // Holds pixels only, not dimensions: two images of different shape could compare equal, so
    // check the width as well where that matters.
    return std::vector<unsigned char>(img.getData(), img.getData() + img.getDataLen());
}

class TextImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        // Relative font names in the tests are looked up below this temporary directory.
        CCFileUtils::setResourcePath(bundle.path() + "/");
    }
    void TearDown() override
    {
        // Fonts are purged while their files still exist, because the bundle directory is a member
        // and goes away with the fixture, after TearDown. Tests that change the content scale
        // factor do not put it back themselves.
        ccPurgeTextFonts();
        testsupport::resetEngineCore();
    }
    // Copies the DejaVu font into the bundle; false when the system lacks it.
    bool bundleDejaVu(const std::string& name)
    {
        std::string contents;
        if (!CCFileUtils::getFileContents(kDejaVu, contents)) return false;
        bundle.write(name, contents);
        return true;
    }

    testsupport::TempDir bundle;
};

// The outline is in image pixels and is not multiplied by the content scale: the case with scale 2
// and outline 4 must grow by 8, not 16.
struct OutlineCase {
    const char* name;
    float contentScale;
    int outline;
};

class OutlineSize : public TextImageTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(OutlineSize, GrowsByTwiceTheOutlineAndDilatesTheInk)
{
    const OutlineCase c = GetParam();
    CCSetContentScaleFactorValue(c.contentScale);
    // Covers the default font, a font asked for by name and a font file from the bundle.
    for (const char* font : {"", "Helvetica", "fonts/dejavu.ttf"}) {
        SCOPED_TRACE(font);
        // Moves on instead of skipping, so the other two fonts are still checked on a system
        // without DejaVu.
        if (std::string(font) == "fonts/dejavu.ttf" && !bundleDejaVu(font)) continue;
        CCImage plain;
        CCImage outlined;
        ASSERT_TRUE(plain.initWithString("Kelmora", 0, 0, CCImage::kAlignCenter, font, 24, 0));
        ASSERT_TRUE(outlined.initWithString("Kelmora", 0, 0, CCImage::kAlignCenter, font, 24, c.outline));
        // The outline needs room on both sides: outline 3 makes the image 6 pixels wider and 6
        // higher.
        EXPECT_EQ(plain.getWidth() + 2 * c.outline, outlined.getWidth());
        EXPECT_EQ(plain.getHeight() + 2 * c.outline, outlined.getHeight());
        EXPECT_TRUE(outlined.hasAlpha());
        EXPECT_TRUE(outlined.isPremultipliedAlpha());
        EXPECT_EQ(8, outlined.getBitsPerComponent());

        // Every inked pixel of the plain text is inked at every offset 0..2c of the outline image.
        const Ink p = inkOf(plain);
        const Ink o = inkOf(outlined);
        ASSERT_TRUE(p.any());
        // The near edge stays put because a plain pixel at x spreads over x to x + 2c. With
        // outline 3, a pixel at 5 covers 5 to 11, so the glyph itself sits at 8 and the far edge
        // moves by 6.
        EXPECT_EQ(p.minX, o.minX);
        EXPECT_EQ(p.minY, o.minY);
        EXPECT_EQ(p.maxX + 2 * c.outline, o.maxX);
        EXPECT_EQ(p.maxY + 2 * c.outline, o.maxY);
        // Counted and checked once after the loops, so a broken outline gives one failure instead
        // of thousands.
        long missing = 0;
        for (int y = 0; y < plain.getHeight(); ++y) {
            for (int x = 0; x < plain.getWidth(); ++x) {
                if (alphaAt(plain, x, y) == 0) continue;
                for (int j = 0; j <= 2 * c.outline; ++j) {
                    for (int i = 0; i <= 2 * c.outline; ++i) {
                        // The outlined alpha must be at least the plain one, not merely above
                        // zero. With outline 1 that is tested at nine offsets for each inked
                        // pixel.
                        if (alphaAt(outlined, x + i, y + j) < alphaAt(plain, x, y)) ++missing;
                    }
                }
            }
        }
        EXPECT_EQ(0, missing);
        // Premultiplied white: every channel equals alpha.
        const unsigned char* d = outlined.getData();
        for (int k = 0; k < outlined.getDataLen(); k += 4) {
            ASSERT_TRUE(d[k] == d[k + 3] && d[k + 1] == d[k + 3] && d[k + 2] == d[k + 3]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutlineSize,
                         ::testing::Values(OutlineCase{"Scale1Outline1", 1.f, 1},
                                           OutlineCase{"Scale2Outline2IsFourPixels", 2.f, 4},
                                           OutlineCase{"Scale1Outline3", 1.f, 3}),
                         [](const ::testing::TestParamInfo<OutlineCase>& paramInfo) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and use only letters, digits and underscores.
                             return std::string(paramInfo.param.name);
                         });

TEST_F(TextImageTest, BundleFontAddsMarginOfFourTimesContentScale)
{
    if (!bundleDejaVu("fonts/dejavu.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
    for (float scale : {1.f, 2.f}) {
        CCSetContentScaleFactorValue(scale);
        CCImage system;
        CCImage bundled;
        // Asks for the same typeface by family name, so the only difference from the bundled file
        // should be the margin.
        ASSERT_TRUE(system.initWithString("Margin", 0, 0, CCImage::kAlignLeft, "DejaVu Sans", 20, 0));
        ASSERT_TRUE(bundled.initWithString("Margin", 0, 0, CCImage::kAlignLeft, "fonts/dejavu.ttf", 20, 0));
        // The whole margin, shared by two opposite sides: 4 pixels at scale 1, so the ink moves by
        // 2, and 8 at scale 2, so it moves by 4.
        const int p = static_cast<int>(4 * scale);
        EXPECT_EQ(system.getWidth() + p, bundled.getWidth());
        EXPECT_EQ(system.getHeight() + p, bundled.getHeight());
        // The text sits p/2 in from the top left corner.
        EXPECT_EQ(inkOf(system).minX + p / 2, inkOf(bundled).minX);
        EXPECT_EQ(inkOf(system).minY + p / 2, inkOf(bundled).minY);
        // A bundle name without the extension finds the same file.
        CCImage noExt;
        ASSERT_TRUE(noExt.initWithString("Margin", 0, 0, CCImage::kAlignLeft, "fonts/dejavu", 20, 0));
        EXPECT_EQ(bytesOf(bundled), bytesOf(noExt));
    }
}

TEST_F(TextImageTest, WidthWithZeroHeightWrapsAndGrowsByLines)
{
    CCImage oneLine;
    ASSERT_TRUE(oneLine.initWithString("fox", 0, 0, CCImage::kAlignLeft, "", 20));
    // The unit for the height checks below; measuring it avoids relying on a particular font's
    // line height.
    const int lineHeight = oneLine.getHeight();
    ASSERT_GT(lineHeight, 0);

    CCImage wide;
    ASSERT_TRUE(wide.initWithString(kSentence, 0, 0, CCImage::kAlignLeft, "", 20));
    EXPECT_EQ(lineHeight, wide.getHeight());
    // Proves that the sentence is wider than the 150 used next; otherwise the wrapping case would
    // have nothing to wrap.
    EXPECT_GT(wide.getWidth(), 150);

    CCImage wrapped;
    ASSERT_TRUE(wrapped.initWithString(kSentence, 150, 0, CCImage::kAlignLeft, "", 20));
    EXPECT_EQ(150, wrapped.getWidth());
    EXPECT_GT(wrapped.getHeight(), lineHeight);
    // The height is a whole number of lines, so nothing is added between or around them.
    EXPECT_EQ(0, wrapped.getHeight() % lineHeight);
    EXPECT_LT(inkOf(wrapped).maxX, 150);

    const std::string longer = std::string(kSentence) + " " + kSentence;
    CCImage taller;
    ASSERT_TRUE(taller.initWithString(longer.c_str(), 150, 0, CCImage::kAlignLeft, "", 20));
    EXPECT_GT(taller.getHeight(), wrapped.getHeight());

    // A word longer than the width breaks inside the word.
    CCImage word;
    // The text has no space to break at, so extra height can only come from splitting the word.
    ASSERT_TRUE(word.initWithString("Supercalifragilistic", 40, 0, CCImage::kAlignLeft, "", 20));
    EXPECT_EQ(40, word.getWidth());
    EXPECT_GT(word.getHeight(), lineHeight);

    // Explicit line breaks count even without a width.
    CCImage twoLines;
    ASSERT_TRUE(twoLines.initWithString("one\ntwo", 0, 0, CCImage::kAlignLeft, "", 20));
    EXPECT_EQ(2 * lineHeight, twoLines.getHeight());
}

TEST_F(TextImageTest, HeightAboveTheTextCentresItVertically)
{
    CCImage line;
    ASSERT_TRUE(line.initWithString("Mid", 0, 0, CCImage::kAlignCenter, "", 20));
    CCImage boxed;
    ASSERT_TRUE(boxed.initWithString("Mid", 0, 100, CCImage::kAlignCenter, "", 20));
    EXPECT_EQ(100, boxed.getHeight());
    const int v = static_cast<int>((100 - line.getHeight()) * 0.5);
    EXPECT_EQ(inkOf(line).minY + v, inkOf(boxed).minY);
}

TEST_F(TextImageTest, AlignmentMovesTheInk)
{
    CCImage left;
    CCImage center;
    CCImage right;
    ASSERT_TRUE(left.initWithString("Hi", 300, 0, CCImage::kAlignLeft, "", 20));
    ASSERT_TRUE(center.initWithString("Hi", 300, 0, CCImage::kAlignCenter, "", 20));
    // Height 0 makes the image as high as its text, so the vertical part of this alignment has no
    // room to act and minY must equal that of the left aligned image.
    ASSERT_TRUE(right.initWithString("Hi", 300, 0, CCImage::kAlignTopRight, "", 20));
    const Ink l = inkOf(left), c = inkOf(center), r = inkOf(right);
    // The limits leave some pixels for the blank space beside a glyph: the ink must start in the
    // first 10 columns or end in the last 10 of 300, and the centre may be off by 6.
    EXPECT_LT(l.minX, 10);
    EXPECT_GT(r.maxX, 289);
    EXPECT_NEAR((c.minX + c.maxX) / 2.0, 150.0, 6.0);
    EXPECT_EQ(l.width(), r.width());
    EXPECT_EQ(l.minY, r.minY);
}

TEST_F(TextImageTest, UnknownAndEmptyFontNamesUseTheSystemFont)
{
    CCImage unknown;
    CCImage other;
    CCImage empty;
    CCImage null;
    ASSERT_TRUE(unknown.initWithString("Fallback", 0, 0, CCImage::kAlignCenter, "NoSuchFont-Regular", 18));
    // Looks like a bundle path but no such file is written. It must end in the same bytes as an
    // unknown family name.
    ASSERT_TRUE(other.initWithString("Fallback", 0, 0, CCImage::kAlignCenter, "fonts/missing.ttf", 18));
    ASSERT_TRUE(empty.initWithString("Fallback", 0, 0, CCImage::kAlignCenter, "", 18));
    // A null name is accepted and means the same as an empty one.
    ASSERT_TRUE(null.initWithString("Fallback", 0, 0, CCImage::kAlignCenter, nullptr, 18));
    EXPECT_TRUE(inkOf(unknown).any());
    EXPECT_EQ(bytesOf(unknown), bytesOf(other));
    EXPECT_EQ(bytesOf(empty), bytesOf(null));
}

TEST_F(TextImageTest, CorruptBundleFontFallsBackWithoutFailing)
{
    // Unlike a missing font, this file is found and only loading it fails, which is a separate
    // route to the fallback.
    bundle.write("fonts/broken.ttf", "this is not a font file at all");
    // Has to exist before the call so that it catches the message logged during loading.
    testsupport::LogCapture log;
    CCImage img;
    ASSERT_TRUE(img.initWithString("Still here", 0, 0, CCImage::kAlignCenter, "fonts/broken.ttf", 18));
    EXPECT_TRUE(inkOf(img).any());
    EXPECT_TRUE(log.contains("cannot load font"));
}

TEST_F(TextImageTest, NullTextAndImpossibleBitmapsFail)
{
    CCImage img;
    EXPECT_FALSE(img.initWithString(nullptr, 0, 0, CCImage::kAlignCenter, "", 18));
    EXPECT_FALSE(img.initWithString(nullptr, 100, 20, CCImage::kAlignCenter, "", 18, 2));
    EXPECT_FALSE(img.initWithString("", 0, 0, CCImage::kAlignCenter, "", 18));  // 0 x 0
    // The requested width alone is over the limit, however short the text is.
    EXPECT_FALSE(img.initWithString("wide", CCImage::kMaxDimension + 1, 0, CCImage::kAlignCenter, "", 18));
    // Here no size is requested; it is the measured text that gets too large.
    EXPECT_FALSE(img.initWithString("huge", 0, 0, CCImage::kAlignCenter, "", 100000));
    // After these failures the image holds no buffer, and the same object can still be initialised
    // below.
    EXPECT_EQ(nullptr, img.getData());
    // Negative sizes count as zero; an empty text with a box is a blank image.
    ASSERT_TRUE(img.initWithString("", 10, 10, CCImage::kAlignCenter, "", 18));
    EXPECT_FALSE(inkOf(img).any());
    ASSERT_TRUE(img.initWithString("ok", -5, -5, CCImage::kAlignCenter, "", 18, -3));
    EXPECT_TRUE(inkOf(img).any());
}

// Measuring gives the size of the image the same text makes, and the size of a line too long to
// be made into an image at all.
TEST_F(TextImageTest, MeasuringGivesTheImagesSizeAlsoForALineTooLongToDraw)
{
    // Mixes natural size, wrapping, an outline, a fixed height, a blank box and text outside
    // Latin, since each affects the size differently.
    const struct {
        const char* text;
        int width, height, outline;
        const char* font;
    } cases[] = {
        {"fox", 0, 0, 0, ""},     {kSentence, 150, 0, 0, ""},
        {kSentence, 0, 0, 2, ""}, {"Mid", 0, 100, 0, ""},
        {"", 10, 10, 0, ""},      {"\xE5\x9F\x8E\xE4\xB8\x8B\xE7\x94\xBA", 0, 0, 0, ""},  // 城下町
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CCImage img;
        ASSERT_TRUE(img.initWithString(c.text, c.width, c.height, CCImage::kAlignLeft, c.font, 20, c.outline));
        long w = 0, h = 0;
        // Takes no alignment, which has no influence on the size, and returns the result through w
        // and h.
        ASSERT_TRUE(CCImage::measureString(c.text, c.width, c.height, c.font, 20, c.outline, w, h));
        EXPECT_EQ(img.getWidth(), w);
        EXPECT_EQ(img.getHeight(), h);
    }
    // 943 times 城 on one line: no image, but its size, one line high.
    std::string line;
    // Three bytes a character, so the line is 2829 bytes long.
    for (int i = 0; i < 943; ++i) line += "\xE5\x9F\x8E";
    CCImage one;
    ASSERT_TRUE(one.initWithString("\xE5\x9F\x8E", 0, 0, CCImage::kAlignLeft, "", 20));
    CCImage img;
    EXPECT_FALSE(img.initWithString(line.c_str(), 0, 0, CCImage::kAlignLeft, "", 20));
    long w = 0, h = 0;
    ASSERT_TRUE(CCImage::measureString(line.c_str(), 0, 0, "", 20, 0, w, h));
    EXPECT_GT(w, static_cast<long>(CCImage::kMaxDimension));
    // Exact equality means that widths add up without rounding drift: if one character makes an
    // image 20 wide, the line measures 18860.
    EXPECT_EQ(w, 943L * one.getWidth());
    EXPECT_EQ(h, one.getHeight());
    // Nothing to measure.
    EXPECT_FALSE(CCImage::measureString(nullptr, 0, 0, "", 20, 0, w, h));
    // Fails because the box is 0 x 0 too; the same empty text with a 10 x 10 box is measured
    // successfully in the table above.
    EXPECT_FALSE(CCImage::measureString("", 0, 0, "", 20, 0, w, h));
}

TEST_F(TextImageTest, ChineseJapaneseKoreanRenderWithInk)
{
    const bool haveBundle = bundleDejaVu("fonts/dejavu.ttf");
    for (const char* text : {"你好世界", "こんにちは", "안녕하세요", "Town 城镇"}) {
        for (const char* font : {"", "fonts/dejavu.ttf"}) {
            // Without DejaVu only the default font is tried. With it, the characters the font
            // lacks have to come from a fallback face.
            if (!haveBundle && *font) continue;
            SCOPED_TRACE(std::string(text) + " / " + font);
            CCImage img;
            ASSERT_TRUE(img.initWithString(text, 0, 0, CCImage::kAlignCenter, font, 24));
            const Ink ink = inkOf(img);
            ASSERT_TRUE(ink.any());
            // Real glyphs, not empty boxes: a good share of the width is inked.
            EXPECT_GT(ink.width(), img.getWidth() / 2);
            EXPECT_GT(ink.pixels, 100);
        }
    }
    // Lines of Chinese wrap between characters.
    CCImage line;
    CCImage wrapped;
    ASSERT_TRUE(line.initWithString("城镇城镇城镇城镇", 0, 0, CCImage::kAlignLeft, "", 24));
    // Room for four of the eight characters plus 2 pixels of slack. If only three fitted, the text
    // would take three lines and the check for two would fail.
    ASSERT_TRUE(wrapped.initWithString("城镇城镇城镇城镇", line.getWidth() / 2 + 2, 0, CCImage::kAlignLeft, "", 24));
    EXPECT_EQ(2 * line.getHeight(), wrapped.getHeight());
}

TEST_F(TextImageTest, BoldTextThickensCharactersOfARegularFallbackFace)
{
    if (!CCFileUtils::fileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")) {
        GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    }
    // DejaVu has no Chinese: those characters come from a regular fallback face.
    CCImage regular;
    CCImage bold;
    ASSERT_TRUE(regular.initWithString("城镇", 0, 0, CCImage::kAlignLeft, "DejaVu Sans", 24));
    ASSERT_TRUE(bold.initWithString("城镇", 0, 0, CCImage::kAlignLeft, "DejaVu Sans Bold", 24));
    const Ink thin = inkOf(regular);
    const Ink thick = inkOf(bold);
    ASSERT_TRUE(thin.any());
    // Requires over 10% more ink, for example more than 550 pixels against 500. Multiplying first
    // keeps the integer division from losing the fraction.
    EXPECT_GT(thick.pixels, thin.pixels * 11 / 10);
    EXPECT_GE(bold.getWidth(), regular.getWidth());
    // A regular text is drawn as before: its Chinese is not thickened.
    CCImage again;
    // Drawn after the bold text on purpose, to show that emboldening leaves no trace in fonts used
    // again later.
    ASSERT_TRUE(again.initWithString("城镇", 0, 0, CCImage::kAlignLeft, "DejaVu Sans", 24));
    EXPECT_EQ(bytesOf(regular), bytesOf(again));
}

TEST_F(TextImageTest, SameInputGivesTheSameBytes)
{
    CCImage a;
    ASSERT_TRUE(a.initWithString("Kelmora 城镇 é", 120, 0, CCImage::kAlignRight, "", 22, 2));
    // Makes the second image start from freshly loaded fonts, so equal bytes do not just come from
    // reused ones.
    ccPurgeTextFonts();
    CCImage b;
    ASSERT_TRUE(b.initWithString("Kelmora 城镇 é", 120, 0, CCImage::kAlignRight, "", 22, 2));
    EXPECT_EQ(a.getWidth(), b.getWidth());
    EXPECT_EQ(bytesOf(a), bytesOf(b));
}

TEST_F(TextImageTest, MalformedUtf8StillRenders)
{
    // 0xC3 starts a two-byte sequence but 'b' follows, 0xFF is not valid in UTF-8, and 0xE4 0xB8
    // is a three-byte sequence cut off by the terminator, which a decoder must not read past.
    const char bad[] = {
        'a', static_cast<char>(0xC3), 'b', static_cast<char>(0xFF), static_cast<char>(0xE4), static_cast<char>(0xB8),
        0};
    CCImage img;
    ASSERT_TRUE(img.initWithString(bad, 0, 0, CCImage::kAlignCenter, "", 18));
    EXPECT_TRUE(inkOf(img).any());
}

}  // namespace
