// Trimming, packing and the written descriptions, and repeatable drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "animation_check.h"
#include "manifest.h"
#include "painter.h"
#include "sheet_builder.h"
#include "test_support.h"

using namespace bundleart;

namespace {

// A w x h frame, transparent but for an opaque r x r square at (x, y).
DrawnFrame square(const std::string& name, int w, int h, int x, int y, int r)
{
    // Only red and alpha are written below; the other bytes keep what Image starts with. The
    // square has to lie within the frame, since its pixels are addressed without a bounds test
    // here.
    DrawnFrame f{name, Image(w, h)};
    for (int j = 0; j < r; ++j) {
        for (int i = 0; i < r; ++i) {
            uint8_t* p = f.image.at(x + i, y + j);
            p[0] = 200;
            p[3] = 255;
        }
    }
    return f;
}

TEST(PackSheet, TrimsAndPlacesWithoutOverlap)
{
    std::vector<DrawnFrame> frames;
    // Sides run from 5 to 13 and the start goes up to (19, 6), so the furthest square ends at 32
    // across and 19 down, inside the 40 x 30 frame. The three different cycles give a good mix of
    // trims.
    for (int i = 0; i < 40; ++i)
        frames.push_back(square("f" + std::to_string(i) + ".png", 40, 30, i % 20, i % 7, 5 + i % 9));
    Image sheet;
    std::vector<PlacedFrame> placed;
    std::string error;
    ASSERT_TRUE(packSheet(frames, 1024, 2, &sheet, &placed, &error)) << error;
    // The checks below rely on placed[i] belonging to frames[i], whatever order the packer worked
    // in, because the expected trim is worked out from i.
    ASSERT_EQ(placed.size(), frames.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedFrame& a = placed[i];
        EXPECT_EQ(a.trim.w, 5 + static_cast<int>(i) % 9);
        EXPECT_EQ(a.trim.x, static_cast<int>(i) % 20);
        // The size before trimming is kept, as it is needed to put the trimmed part back in its
        // old position.
        EXPECT_EQ(a.fullW, 40);
        // The padding of 2 also applies to the left and top border of the sheet.
        EXPECT_GE(a.x, 2);
        EXPECT_GE(a.y, 2);
        EXPECT_LE(a.x + a.trim.w, sheet.width);
        EXPECT_LE(a.y + a.trim.h, sheet.height);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const PlacedFrame& b = placed[j];
            // Two boxes are apart when one ends at or before the start of the other on at least
            // one axis. Boxes that touch pass, so this does not measure the padding between them.
            const bool apart =
                a.x + a.trim.w <= b.x || b.x + b.trim.w <= a.x || a.y + a.trim.h <= b.y || b.y + b.trim.h <= a.y;
            EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
        }
        // The stored pixels are the frame's.
        EXPECT_EQ(sheet.at(a.x, a.y)[0], 200);
    }
    // Texel (0, 0) stays transparent black: tile sheets are added to one another.
    EXPECT_EQ(std::memcmp(sheet.at(0, 0), "\0\0\0\0", 4), 0);
}

TEST(PackSheet, OverflowFails)
{
    std::vector<DrawnFrame> frames;
    // Each frame is opaque all over, so trimming gains nothing. Two fit side by side with padding,
    // 2 + 60 + 2 + 60 + 2 = 126 of 128, and likewise in height, which makes room for four and
    // leaves the fifth without a place.
    for (int i = 0; i < 5; ++i) frames.push_back(square("big" + std::to_string(i) + ".png", 60, 60, 0, 0, 60));
    Image sheet;
    std::vector<PlacedFrame> placed;
    std::string error;
    EXPECT_FALSE(packSheet(frames, 128, 2, &sheet, &placed, &error));
    EXPECT_NE(error.find("do not fit into 128x128"), std::string::npos) << error;
}

TEST(SheetDescriptions, OffsetsOfATrimmedFrame)
{
    // A 40 x 30 image whose 10 x 10 square starts at (4, 6).
    std::vector<DrawnFrame> frames = {square("t.png", 40, 30, 4, 6, 10)};
    Image sheet;
    std::vector<PlacedFrame> placed;
    std::string error;
    ASSERT_TRUE(packSheet(frames, 256, 2, &sheet, &placed, &error));
    const std::string plist = plistFor(placed, "s.png", sheet);
    // Centre of the square (9, 11) against the image centre (20, 15): x -11, y +4 (y up).
    EXPECT_NE(plist.find("<key>offset</key><string>{-11,4}</string>"), std::string::npos) << plist;
    // The size stays that of the untrimmed image, which the offset above is measured against.
    EXPECT_NE(plist.find("<key>sourceSize</key><string>{40,30}</string>"), std::string::npos);
    EXPECT_NE(plist.find("<string>s.png</string>"), std::string::npos);
    // The XML form drops .png from the name and gives the trim's top left corner, (4, 6) with y
    // down, instead of a distance between centres. The only frame sits at (2, 2), just inside the
    // padding.
    const std::string xml = xmlFor(placed);
    EXPECT_NE(xml.find("<sprite n=\"t\" x=\"2\" y=\"2\" w=\"10\" h=\"10\" oX=\"4\" oY=\"6\" oW=\"40\" oH=\"30\"/>"),
              std::string::npos)
        << xml;
}

TEST(Drawing, SameNameSameBytes)
{
    Manifest m;
    std::string error;
    ASSERT_TRUE(
        parseManifest("sheet b images/b\n"
                      "frames b building_bakery_00 building frames=1 style=bakery size=3x3\n"
                      "frames b townie_walk_{dir=2} unit frames=2 skin=townie word=walk\n"
                      "frames b tile_1x1_gcgc_0_1010_00 tile theme=summer\n",
                      &m, &error))
        << error;
    for (const FrameSpec& f : m.frames) {
        for (int scale = 1; scale <= 2; ++scale) {
            Image a, b;
            // Both paintings start from the same spec and go into separate images, so a result
            // that depends on anything kept from the first call would differ in the second.
            ASSERT_TRUE(paintFrame(f, scale, &a, &error)) << error;
            ASSERT_TRUE(paintFrame(f, scale, &b, &error)) << error;
            EXPECT_EQ(a.rgba, b.rgba) << f.name;
            // Two empty images would be equal as well, so the frame must also show something wider
            // than 4 pixels.
            EXPECT_GT(opaqueBounds(a).w, 4) << f.name << " drew nothing";
        }
    }
    // Scale 2 doubles the frame.
    Image one, two;
    ASSERT_TRUE(paintFrame(m.frames[0], 1, &one, &error));
    ASSERT_TRUE(paintFrame(m.frames[0], 2, &two, &error));
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(two.height, 2 * one.height);
}

TEST(Drawing, PngBytesAreRepeatable)
{
    testsupport::TempDir dir;
    DrawnFrame f = square("x.png", 32, 32, 3, 3, 20);
    std::string error;
    ASSERT_TRUE(writePng(dir.file("a.png"), f.image, &error)) << error;
    ASSERT_TRUE(writePng(dir.file("b.png"), f.image, &error)) << error;
    EXPECT_EQ(testsupport::readFile(dir.file("a.png")), testsupport::readFile(dir.file("b.png")));
    Image back;
    ASSERT_TRUE(readPng(dir.file("a.png"), &back, &error)) << error;
    // Equal files could still be equally wrong; reading one back shows that it holds the pixels
    // that were given.
    EXPECT_EQ(back.rgba, f.image.rgba);
}

TEST(AnimationCheck, FormatBreaksAndMissingFrames)
{
    // The scripts below may use these frames; c.png is left out on purpose for the case of an
    // unknown frame.
    const std::set<std::string> frames = {"a.0.png", "a.1.png", "b.png"};
    std::string error;
    // Accepted here: a bare line after frame: that adds a further frame with a number of its own,
    // several next: lines in one sequence, one of them weighted, and a next: that names a sequence
    // declared further down.
    EXPECT_TRUE(checkAnimationScript(
        "[go]\nframe-delay: 0.1\nframe: a.0.png\na.1.png 0.3\nnext: go 2\nnext: rest\n[rest]\ndelay: 1 2\nnext: go\n",
        frames, &error))
        << error;
    // Commands without any header are accepted, and _default is then a valid target although no
    // header declares it.
    EXPECT_TRUE(checkAnimationScript("# only commands\nframe: b.png\nnext: _default\n", frames, &error)) << error;
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"[go\nframe: b.png\n", "line 1: a sequence header needs both brackets"},
        {"[ ]\nframe: b.png\n", "line 1: empty sequence name"},
        {"[go]\nframe: a.0.png\nframe-delay: 0.2\n", "line 3: frame-delay: after the frames"},
        {"[go]\nframe: c.png\n", "line 2: frame 'c.png' is not in any sheet"},
        {"[go]\nsound:\n", "line 2: sound: without a name"},
        {"[go]\nframe: b.png\nnext: gone\n", "line 3: next: names the missing sequence 'gone'"},
        {"[go]\nframe: b.png\nnext: go 0\n", "next: weights sum to"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(checkAnimationScript(c.script, frames, &error)) << c.script;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

}  // namespace
