// Art read as the player reads it: the number fonts' sign cells and the growth stages of the
// fields, probed in the generated bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bundle_support.h"
#include "contrast.h"
#include "image_io.h"

namespace {

// ---- the number fonts ----

// The bright fill of one cell of a number font: the glyph without its dark edge.
struct Ink {
    int w = 0, h = 0;
    std::vector<char> on;
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;

    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<size_t>(y * w + x)]; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    // Ink inside the part of the glyph's box from (fx0, fy0) to (fx1, fy1), in fractions.
    int count(float fx0, float fy0, float fx1, float fy1) const
    {
        int n = 0;
        for (int y = top + static_cast<int>(fy0 * height()); y < top + static_cast<int>(std::ceil(fy1 * height()));
             ++y) {
            for (int x = left + static_cast<int>(fx0 * width()); x < left + static_cast<int>(std::ceil(fx1 * width()));
                 ++x) {
                n += at(x, y);
            }
        }
        return n;
    }
    // The longest run of ink along the glyph's middle row (or column).
    int middleRow() const
    {
        int best = 0;
        for (int y = top + height() / 2 - 1; y <= top + height() / 2; ++y) {
            int run = 0;
            for (int x = left; x <= right; ++x) best = std::max(best, run = at(x, y) ? run + 1 : 0);
        }
        return best;
    }
    int middleColumn() const
    {
        int best = 0;
        for (int x = left + width() / 2 - 1; x <= left + width() / 2; ++x) {
            int run = 0;
            for (int y = top; y <= bottom; ++y) best = std::max(best, run = at(x, y) ? run + 1 : 0);
        }
        return best;
    }
};

Ink inkOf(bundleart::Image const& font, char cell)
{
    const int cw = font.width / ('B' - '0' + 1);
    Ink ink;
    ink.w = cw;
    ink.h = font.height;
    ink.on.assign(static_cast<size_t>(ink.w * ink.h), 0);
    for (int y = 0; y < ink.h; ++y) {
        for (int x = 0; x < cw; ++x) {
            const uint8_t* p = font.at((cell - '0') * cw + x, y);
            // White fill over a dark edge.
            if (p[3] >= 200 && p[0] + p[1] + p[2] >= 600) {
                ink.on[static_cast<size_t>(y * cw + x)] = 1;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// The labels write ':' for the slash, '<' plus, '=' minus, 'B' times, '>' an arrow, '@' and
// 'A' the separators, ';' infinity (turned); each cell must show that sign, not the
// character whose code it has.
TEST(NumberFont, SignCellsShowTheSignTheyStandFor)
{
    // Probed where the strokes are wide enough: the white font at scale 2.
    {
        bundleart::Image font;
        std::string error;
        ASSERT_TRUE(bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/images/font_01-hd.png", &font, &error))
            << error;
        for (char digit = '0'; digit <= '9'; ++digit) {
            EXPECT_GE(inkOf(font, digit).height(), font.height / 2) << digit;
        }

        const Ink slash = inkOf(font, ':');
        // A slash leans: ink at the top right and the bottom left, none at the other corners
        // (a colon is two dots down the middle).
        EXPECT_GT(slash.count(0.6f, 0, 1, 0.3f), 0);
        EXPECT_GT(slash.count(0, 0.7f, 0.4f, 1), 0);
        EXPECT_EQ(0, slash.count(0, 0, 0.3f, 0.3f));
        EXPECT_EQ(0, slash.count(0.7f, 0.7f, 1, 1));

        const Ink plus = inkOf(font, '<');
        // Two strokes crossing in the middle (a "less than" has no upright stroke).
        EXPECT_GE(plus.middleRow(), plus.width() * 8 / 10);
        EXPECT_GE(plus.middleColumn(), plus.height() * 8 / 10);
        EXPECT_EQ(0, plus.count(0.75f, 0, 1, 0.25f));

        const Ink minus = inkOf(font, '=');
        // One bar, not two.
        EXPECT_LE(minus.height(), 1 + font.height / 8);
        EXPECT_GE(minus.width(), 3);

        const Ink times = inkOf(font, 'B');
        // A cross of diagonals: ink in every corner and the middle, none halfway down the
        // left edge where a B has its stem.
        for (float fx : {0.f, 0.7f}) {
            for (float fy : {0.f, 0.7f}) EXPECT_GT(times.count(fx, fy, fx + 0.3f, fy + 0.3f), 0) << fx << fy;
        }
        EXPECT_EQ(0, times.count(0, 0.4f, 0.2f, 0.6f));
        EXPECT_LT(times.height(), font.height * 8 / 10);

        const Ink arrow = inkOf(font, '>');
        // A shaft along the middle with its head on the right.
        EXPECT_GE(arrow.middleRow(), arrow.width() * 8 / 10);
        EXPECT_GT(arrow.count(0.5f, 0, 1, 0.3f), arrow.count(0, 0, 0.3f, 0.3f));

        // Separators are small marks low in the cell.
        for (char separator : {'@', 'A'}) {
            const Ink mark = inkOf(font, separator);
            EXPECT_GE(mark.top, font.height / 2) << separator;
            EXPECT_LE(mark.height(), font.height / 3) << separator;
        }

        // Infinity stands upright: its label turns it.
        const Ink infinity = inkOf(font, ';');
        EXPECT_GT(infinity.height(), infinity.width());
        EXPECT_GT(infinity.count(0, 0, 1, 0.5f), 0);
        EXPECT_GT(infinity.count(0, 0.5f, 1, 1), 0);
    }
    // The other fonts and scale 1 draw the same glyphs: only colours differ (and the
    // percent sign of font 5 in the cell of '?').
    for (const std::string suffix : {"", "-hd"}) {
        bundleart::Image white;
        std::string error;
        ASSERT_TRUE(
            bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/images/font_01" + suffix + ".png", &white, &error))
            << error;
        for (const char* name : {"font_02", "font_03", "font_04", "font_05"}) {
            bundleart::Image font;
            ASSERT_TRUE(bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/images/" + name + suffix + ".png", &font,
                                           &error))
                << error;
            ASSERT_EQ(white.width, font.width) << name << suffix;
            const int cw = font.width / ('B' - '0' + 1);
            for (int x = 0; x < font.width; ++x) {
                if (std::string(name) == "font_05" && x / cw == '?' - '0') continue;
                for (int y = 0; y < font.height; ++y) {
                    ASSERT_EQ(white.at(x, y)[3], font.at(x, y)[3])
                        << name << suffix << " cell " << static_cast<char>('0' + x / cw);
                }
            }
        }
    }
}

// The digits stand on one baseline and reach one height in every number font, at both
// scales: a glyph too wide for its cell narrows, it does not shrink.
TEST(NumberFont, DigitsShareOneHeightAndBaseline)
{
    for (const std::string suffix : {"", "-hd"}) {
        bundleart::Image font;
        std::string error;
        ASSERT_TRUE(
            bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/images/font_01" + suffix + ".png", &font, &error))
            << error;
        const Ink one = inkOf(font, '1');
        for (char digit = '0'; digit <= '9'; ++digit) {
            const Ink ink = inkOf(font, digit);
            // Round strokes may overshoot by a pixel; a shrunken glyph misses by more.
            EXPECT_LE(std::abs(ink.bottom - one.bottom), 0) << digit << suffix;
            EXPECT_LE(std::abs(ink.top - one.top), 1) << digit << suffix;
        }
    }
}

// The sheet holding a frame ("" when none does).
std::string sheetOf(const std::string& frame)
{
    for (const auto& [name, frames] : bundletest::framesBySheet()) {
        if (frames.count(frame)) return name;
    }
    return "";
}

// The trade page writes its prices in the gold number font straight on the book's parchment,
// and the map raises the same font over its grass: the gold fill must stand apart from both
// grounds (not only its thin dark edge), and the edge from the fill, at both scales.
TEST(NumberFont, GoldDigitsReadOnTheBookPageAndOnTheGrass)
{
    const std::string sheet = sheetOf("book_page.png");
    ASSERT_FALSE(sheet.empty());
    for (const std::string suffix : {"", "-hd"}) {
        bundleart::Image page, font;
        std::string error;
        ASSERT_TRUE(bundletest::readFrame(sheet + suffix, "book_page.png", &page, &error)) << error;
        ASSERT_TRUE(
            bundleart::readPng(std::string(KELMORA_BUNDLE_DIR) + "/images/font_02" + suffix + ".png", &font, &error))
            << error;
        // The fill is the lightest opaque colour of the digits, the edge the darkest.
        double fill = 0, edge = 1;
        const int cw = font.width / ('B' - '0' + 1);
        for (int x = 0; x < 10 * cw; ++x) {
            for (int y = 0; y < font.height; ++y) {
                const uint8_t* p = font.at(x, y);
                if (p[3] < 255) continue;
                fill = std::max(fill, testsupport::relativeLuminance(p[0], p[1], p[2]));
                edge = std::min(edge, testsupport::relativeLuminance(p[0], p[1], p[2]));
            }
        }
        const uint8_t* p = page.at(page.width / 2, page.height / 2);
        const double parchment = testsupport::relativeLuminance(p[0], p[1], p[2]);
        const double grass = testsupport::relativeLuminance(0x4f, 0x7a, 0x34);
        EXPECT_GE(testsupport::contrastRatio(fill, parchment), 1.8) << suffix << " on the page";
        EXPECT_GE(testsupport::contrastRatio(fill, grass), 1.8) << suffix << " on the grass";
        EXPECT_GE(testsupport::contrastRatio(fill, edge), 4.5) << suffix;
    }
}

// The plate of the stock and trade rows is a blank face: the amounts, the storage chest and the
// buttons placed on it across its width must not meet a picture of its own.
TEST(Plates, TheResourceRowPlateIsBlankAcrossItsFace)
{
    const std::string sheet = sheetOf("buy_res_button.png");
    ASSERT_FALSE(sheet.empty());
    for (const std::string suffix : {"", "-hd"}) {
        bundleart::Image plate;
        std::string error;
        ASSERT_TRUE(bundletest::readFrame(sheet + suffix, "buy_res_button.png", &plate, &error)) << error;
        const int y = plate.height * 2 / 3;  // below the highlight of the upper half
        const uint8_t* face = plate.at(plate.width / 2, y);
        for (int x = plate.width / 8; x < plate.width * 7 / 8; ++x) {
            const uint8_t* p = plate.at(x, y);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], face[k], 8) << suffix << " x " << x;
        }
    }
}

// The bookmarks of the books and dialogs carry an icon (tick, cross, the tab's picture) put on
// them: their own face is blank, with no light sign peeking out from under the icon.
TEST(Plates, BookmarksAreBlankUnderTheirIcons)
{
    for (const char* frame : {"book_close_bookmark.png", "book_close_bookmark_right.png", "book_tab_0.png"}) {
        const std::string sheet = sheetOf(frame);
        ASSERT_FALSE(sheet.empty()) << frame;
        bundleart::Image mark;
        std::string error;
        ASSERT_TRUE(bundletest::readFrame(sheet, frame, &mark, &error)) << error;
        int light = 0;
        for (int y = mark.height / 4; y < mark.height * 3 / 4; ++y) {
            for (int x = mark.width / 4; x < mark.width * 3 / 4; ++x) {
                const uint8_t* p = mark.at(x, y);
                light += p[3] > 128 && p[0] > 200 && p[1] > 200 && p[2] > 180;
            }
        }
        EXPECT_EQ(0, light) << frame;
    }
}

// ---- the fields ----

struct FieldFrame {
    std::string name;
    std::string crop;  // "corn" or "vine"
    int stage;
    bool rotten;  // the winter's frames
};

std::vector<FieldFrame> fieldFrames()
{
    std::vector<FieldFrame> out;
    const std::regex pattern(R"((corn|vine)field_1x1(?:_0)?([0-3])(_rotten)?\.0\.png)");
    for (const std::string& name : bundletest::framesBySheet().at("images/buildings/buildings")) {
        std::smatch m;
        if (std::regex_match(name, m, pattern)) out.push_back(FieldFrame{name, m[1], std::stoi(m[2]), m[3].matched});
    }
    return out;
}

// The share of a frame's visible pixels that show bare soil.
float soilShare(bundleart::Image const& image, const uint8_t* soil)
{
    int visible = 0, bare = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            if (p[3] < 128) continue;
            ++visible;
            const int d = std::abs(p[0] - soil[0]) + std::abs(p[1] - soil[1]) + std::abs(p[2] - soil[2]);
            bare += d < 60;
        }
    }
    return visible ? static_cast<float>(bare) / visible : 0.f;
}

// The drawables name the stages 0 full, 1 half harvested, 2 empty and 3 growing again: a
// full field shows its crop, an empty one its soil, in summer and (rotten) in winter.
TEST(Fields, GrowthStagesShowCropAndSoilTheWayTheFieldsNameThem)
{
    const std::vector<FieldFrame> frames = fieldFrames();
    ASSERT_EQ(2u * 2u * 4u * 2u, frames.size()) << "corn and vine, two names each, four stages, two themes";
    for (const std::string suffix : {"", "-hd"}) {
        std::map<std::string, float> shares;
        for (const FieldFrame& f : frames) {
            SCOPED_TRACE(f.name + suffix);
            bundleart::Image empty, image;
            std::string error;
            std::string emptyName = f.name;
            emptyName[emptyName.find(std::to_string(f.stage) + (f.rotten ? "_rotten" : "") + ".0.png")] = '2';
            ASSERT_TRUE(bundletest::readFrame("images/buildings/buildings" + suffix, emptyName, &empty, &error))
                << error;
            ASSERT_TRUE(bundletest::readFrame("images/buildings/buildings" + suffix, f.name, &image, &error)) << error;
            // The soil: the most common colour of the empty field.
            std::map<int, int> colours;
            for (int i = 0; i + 3 < static_cast<int>(empty.rgba.size()); i += 4) {
                if (empty.rgba[i + 3] == 255)
                    ++colours[empty.rgba[i] << 16 | empty.rgba[i + 1] << 8 | empty.rgba[i + 2]];
            }
            ASSERT_FALSE(colours.empty());
            const int mode = std::max_element(colours.begin(), colours.end(), [](auto const& a, auto const& b) {
                                 return a.second < b.second;
                             })->first;
            const uint8_t soil[3] = {static_cast<uint8_t>(mode >> 16), static_cast<uint8_t>(mode >> 8),
                                     static_cast<uint8_t>(mode)};
            const float share = soilShare(image, soil);
            shares[f.name] = share;
            switch (f.stage) {
            case 0: EXPECT_LT(share, 0.35f) << "full: mostly crop"; break;
            case 2: EXPECT_GT(share, 0.6f) << "empty: mostly soil"; break;
            default: break;
            }
        }
        // Half harvested and growing lie between full and empty.
        for (const FieldFrame& f : frames) {
            if (f.stage != 1 && f.stage != 3) continue;
            std::string full = f.name, empty = f.name;
            const std::string::size_type at =
                f.name.find(std::to_string(f.stage) + (f.rotten ? "_rotten" : "") + ".0.png");
            full[at] = '0';
            empty[at] = '2';
            EXPECT_LT(shares[full], shares[f.name]) << f.name << suffix;
            EXPECT_LT(shares[f.name], shares[empty]) << f.name << suffix;
        }
    }
}

}  // namespace
