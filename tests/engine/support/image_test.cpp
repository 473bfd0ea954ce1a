/*
 * Checks image decoding and encoding by passing small generated pictures through CCImage and back.
 * Source pixels have straight alpha while decoded PNGs with alpha are premultiplied, so expected
 * values go through premul() first. Four-colour quadrant pictures let one probe per quadrant
 * detect swapped channels, flipped rows or a wrong row length. Other tests feed prepared byte
 * arrays, truncated or altered files and failing writes, where the result must be a plain false.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "image_fixtures.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

struct Rgba {
    unsigned char r, g, b, a;
};

// A w x h picture of four solid quadrants (straight alpha).
std::vector<unsigned char> quadrants(int w, int h, const Rgba colours[4])
{
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Index 0 is top left, 1 top right, 2 bottom left and 3 bottom right; the probe tables
            // below use the same order. In a 10x6 picture, (9,0) gives 0 + 1 and (0,5) gives 2 +
            // 0.
            const Rgba& c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return px;
}

// Assumes tightly packed rows of 3 or 4 bytes a pixel and does no range check, so x and y must lie
// inside a loaded image. The result's length follows hasAlpha(), so comparing it with an expected
// vector also catches an unexpected alpha channel.
std::vector<unsigned char> pixelAt(CCImage& img, int x, int y)
{
    const int n = img.hasAlpha() ? 4 : 3;
    const unsigned char* p = img.getData() + (y * img.getWidth() + x) * n;
    return std::vector<unsigned char>(p, p + n);
}

// Adding 127 rounds to the nearest value instead of down. For 200 at alpha 128: (25600 + 127) /
// 255 = 100. Alpha 0 always gives 0.
unsigned premul(unsigned c, unsigned a)
{
    return (c * a + 127) / 255;
}

class ImageTest : public ::testing::Test {
protected:
    // The engine's state is global, so it is reset before and after each test; otherwise a
    // resource path into this test's folder would carry over to the next.
    void SetUp() override
    {
        testsupport::resetEngineCore();
        CCFileUtils::setResourcePath(dir.path());
    }
    void TearDown() override { testsupport::resetEngineCore(); }

    testsupport::TempDir dir;
};

// Covers opaque, half transparent and fully transparent pixels. The transparent colour is non-zero
// on purpose: it has to decode to 0 in every channel.
const Rgba kColours[4] = {{255, 0, 0, 255}, {0, 200, 40, 128}, {10, 20, 250, 0}, {240, 240, 30, 255}};

TEST_F(ImageTest, PngRoundTripKeepsSizeAndDecodesPremultiplied)
{
    std::vector<unsigned char> straight = quadrants(10, 6, kColours);
    CCImage src;
    // The final false declares the pixels as straight alpha; the false in the save below keeps the
    // alpha channel in the file.
    ASSERT_TRUE(src.initWithRawData(straight.data(), static_cast<int>(straight.size()), 10, 6, 8, false));
    ASSERT_TRUE(src.saveToFile(dir.file("alpha.png").c_str(), false));

    CCImage loaded;
    // A bare name is looked up through the resource path, while the later load uses a full path
    // and gives no format.
    ASSERT_TRUE(loaded.initWithImageFile("alpha.png", CCImage::kFmtPng));
    EXPECT_EQ(10, loaded.getWidth());
    EXPECT_EQ(6, loaded.getHeight());
    EXPECT_EQ(8, loaded.getBitsPerComponent());
    EXPECT_TRUE(loaded.hasAlpha());
    EXPECT_TRUE(loaded.isPremultipliedAlpha());
    // One corner pixel from each quadrant, in the order of kColours.
    const int probes[4][2] = {{0, 0}, {9, 0}, {0, 5}, {9, 5}};
    for (int q = 0; q < 4; ++q) {
        const Rgba& c = kColours[q];
        std::vector<unsigned char> expected = {static_cast<unsigned char>(premul(c.r, c.a)),
                                               static_cast<unsigned char>(premul(c.g, c.a)),
                                               static_cast<unsigned char>(premul(c.b, c.a)), c.a};
        EXPECT_EQ(expected, pixelAt(loaded, probes[q][0], probes[q][1])) << "quadrant " << q;
    }

    // Saving premultiplied pixels writes straight alpha: a second round trip is stable.
    ASSERT_TRUE(loaded.saveToFile(dir.file("again.png").c_str(), false));
    CCImage again;
    ASSERT_TRUE(again.initWithImageFile(dir.file("again.png").c_str()));
    for (int q = 0; q < 4; ++q) {
        std::vector<unsigned char> a = pixelAt(loaded, probes[q][0], probes[q][1]);
        std::vector<unsigned char> b = pixelAt(again, probes[q][0], probes[q][1]);
        // Dividing by alpha and multiplying again rounds twice, so a channel may move by one step.
        // 100 at alpha 128, for instance, is stored as about 199.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 1) << "quadrant " << q << " channel " << c;
    }
}

TEST_F(ImageTest, PngToRgbDropsAlpha)
{
    const Rgba opaque[4] = {{1, 2, 3, 255}, {250, 128, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    std::vector<unsigned char> px = quadrants(4, 4, opaque);
    CCImage src;
    ASSERT_TRUE(src.initWithRawData(px.data(), static_cast<int>(px.size()), 4, 4));
    std::vector<unsigned char> encoded;
    // The true argument drops the alpha channel, which is why the decoded data below is 4 x 4 x 3
    // = 48 bytes.
    ASSERT_TRUE(src.saveToMemory(encoded, CCImage::kFmtPng, true));
    EXPECT_EQ(CCImage::kFmtPng, CCImage::detectFormat(encoded.data(), static_cast<int>(encoded.size())));

    CCImage rgb;
    ASSERT_TRUE(rgb.initWithImageData(encoded.data(), static_cast<int>(encoded.size())));
    EXPECT_FALSE(rgb.hasAlpha());
    EXPECT_FALSE(rgb.isPremultipliedAlpha());
    EXPECT_EQ(4 * 4 * 3, rgb.getDataLen());
    EXPECT_EQ((std::vector<unsigned char>{250, 128, 0}), pixelAt(rgb, 3, 0));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), pixelAt(rgb, 0, 0));
}

TEST_F(ImageTest, JpegRoundTripKeepsSizeAndColoursWithinTolerance)
{
    // The seams at x = 32 and y = 16 fall on the borders of JPEG's 8x8 blocks, and the probes stay
    // away from them, so the tolerance of 8 only has to absorb compression loss inside flat
    // colour.
    const Rgba opaque[4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {230, 230, 230, 255}};
    std::vector<unsigned char> px = quadrants(64, 32, opaque);
    CCImage src;
    ASSERT_TRUE(src.initWithRawData(px.data(), static_cast<int>(px.size()), 64, 32));
    // No format is passed: the file extension chooses it, in upper case here.
    ASSERT_TRUE(src.saveToFile(dir.file("shot.JPG").c_str()));

    CCImage loaded;
    ASSERT_TRUE(loaded.initWithImageFile("shot.JPG", CCImage::kFmtJpg));
    EXPECT_EQ(64, loaded.getWidth());
    EXPECT_EQ(32, loaded.getHeight());
    EXPECT_FALSE(loaded.hasAlpha());
    const int probes[4][2] = {{8, 8}, {56, 8}, {8, 24}, {56, 24}};
    for (int q = 0; q < 4; ++q) {
        std::vector<unsigned char> got = pixelAt(loaded, probes[q][0], probes[q][1]);
        const unsigned char want[3] = {opaque[q].r, opaque[q].g, opaque[q].b};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[c], got[c], 8) << "quadrant " << q << " channel " << c;
    }

    // The in-memory encoder gives the same kind of bytes; lower quality gives fewer.
    std::vector<unsigned char> high, low;
    ASSERT_TRUE(src.saveToMemory(high, CCImage::kFmtJpg, true, 95));
    ASSERT_TRUE(src.saveToMemory(low, CCImage::kFmtJpg, true, 10));
    EXPECT_EQ(CCImage::kFmtJpg, CCImage::detectFormat(low.data(), static_cast<int>(low.size())));
    EXPECT_LT(low.size(), high.size());
}

TEST_F(ImageTest, LessCommonPngKindsExpandToEightBits)
{
    using namespace imagefixtures;
    CCImage pal;
    ASSERT_TRUE(pal.initWithImageData(kPalettePng, sizeof(kPalettePng)));
    ASSERT_TRUE(pal.hasAlpha());
    EXPECT_EQ((std::vector<unsigned char>{255, 0, 0, 255}), pixelAt(pal, 0, 0));
    // Palette transparency becomes a real alpha channel, and colour is premultiplied as for other
    // PNGs: 255 at alpha 128 gives 128.
    EXPECT_EQ((std::vector<unsigned char>{0, static_cast<unsigned char>(premul(255, 128)), 0, 128}),
              pixelAt(pal, 1, 0));

    CCImage gray16;
    ASSERT_TRUE(gray16.initWithImageData(kGray16Png, sizeof(kGray16Png)));
    EXPECT_FALSE(gray16.hasAlpha());
    EXPECT_EQ(8, gray16.getBitsPerComponent());
    // Grey is widened to three equal channels, and 16-bit samples are cut down to 8.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0}), pixelAt(gray16, 0, 0));
    EXPECT_EQ((std::vector<unsigned char>{255, 255, 255}), pixelAt(gray16, 1, 0));

    CCImage grayAlpha;
    ASSERT_TRUE(grayAlpha.initWithImageData(kGrayAlphaPng, sizeof(kGrayAlphaPng)));
    // (200 x 100 + 127) / 255 = 78 in each colour channel, with alpha left at 100.
    const unsigned char g = static_cast<unsigned char>(premul(200, 100));
    EXPECT_EQ((std::vector<unsigned char>{g, g, g, 100}), pixelAt(grayAlpha, 0, 0));

    CCImage gray1;
    ASSERT_TRUE(gray1.initWithImageData(kGray1Png, sizeof(kGray1Png)));
    EXPECT_EQ(3, gray1.getWidth());
    EXPECT_EQ((std::vector<unsigned char>{255, 255, 255}), pixelAt(gray1, 0, 0));
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0}), pixelAt(gray1, 1, 0));
}

TEST_F(ImageTest, CorruptDataGivesFalse)
{
    std::vector<unsigned char> px = quadrants(16, 16, kColours);
    CCImage src;
    ASSERT_TRUE(src.initWithRawData(px.data(), static_cast<int>(px.size()), 16, 16, 8, false));
    std::vector<unsigned char> png, jpg;
    ASSERT_TRUE(src.saveToMemory(png, CCImage::kFmtPng, false));
    ASSERT_TRUE(src.saveToMemory(jpg, CCImage::kFmtJpg));

    for (const auto* encoded : {&png, &jpg}) {
        // Tries the empty input and then every seventh length. The bound excludes the full size,
        // so every prefix is incomplete and must fail, even those a lenient JPEG decoder would
        // fill up with grey.
        for (size_t len = 0; len < encoded->size(); len += 7) {
            CCImage img;
            EXPECT_FALSE(img.initWithImageData(encoded->data(), static_cast<int>(len))) << len;
            // A failed decode must not leave partly filled pixels behind.
            EXPECT_EQ(nullptr, img.getData());
        }
    }
    std::vector<unsigned char> badCrc = png;
    // XOR with a non-zero value is certain to change the byte, so the PNG no longer matches its
    // checksums.
    badCrc[png.size() / 2] ^= 0x55;
    const std::string garbage = "\x89PNG\r\n\x1a\n garbage after the signature";
    const std::string jpegGarbage = "\xff\xd8\xff garbage after the signature";
    // Holds bare pointers, so the buffers named in the table must stay alive and unchanged while
    // it is in use.
    struct Case {
        const char* name;
        const void* data;
        size_t len;
    };
    const Case cases[] = {
        {"flipped byte in image data", badCrc.data(), badCrc.size()},
        {"png signature then garbage", garbage.data(), garbage.size()},
        {"jpeg signature then garbage", jpegGarbage.data(), jpegGarbage.size()},
        {"plain text", "hello", 5},
        {"huge size claim", imagefixtures::kHugeClaimPng, sizeof(imagefixtures::kHugeClaimPng)},
    };
    for (const auto& c : cases) {
        CCImage img;
        EXPECT_FALSE(img.initWithImageData(c.data, static_cast<int>(c.len))) << c.name;
    }
    CCImage img;
    EXPECT_FALSE(img.initWithImageData(nullptr, 10));
    EXPECT_FALSE(img.initWithImageFile("missing.png"));
    // Ten bytes are far fewer than the 16 x 16 x 4 = 1024 the size calls for; the next line has
    // enough bytes but asks for 16 bits per component, which is refused.
    EXPECT_FALSE(img.initWithRawData(px.data(), 10, 16, 16));
    EXPECT_FALSE(img.initWithRawData(px.data(), static_cast<int>(px.size()), 16, 16, 16));
}

// A small JPEG whose frame header claims the largest size is refused before its pixels
// are allocated; the true size still decodes.
TEST_F(ImageTest, JpegClaimingMoreThanItsBytesHoldIsRefused)
{
    std::vector<unsigned char> px = quadrants(16, 16, kColours);
    CCImage src;
    ASSERT_TRUE(src.initWithRawData(px.data(), static_cast<int>(px.size()), 16, 16, 8, false));
    std::vector<unsigned char> jpg;
    ASSERT_TRUE(src.saveToMemory(jpg, CCImage::kFmtJpg));
    size_t sof = 0;
    // Finds the baseline frame header, marker FF C0. Starting at 2 skips the FF D8 file marker and
    // leaves 0 free to mean "not found". The bound i + 9 keeps all size bytes up to sof + 8 inside
    // the buffer.
    for (size_t i = 2; i + 9 < jpg.size() && !sof; ++i) {
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) sof = i;
    }
    ASSERT_NE(0u, sof);
    // FF C0, length (2), precision (1), height (2), width (2).
    ASSERT_EQ(16, jpg[sof + 5] << 8 | jpg[sof + 6]);
    struct Case {
        int width, height;
        bool decodes;
    };
    for (const Case& c :
         {Case{16, 16, true}, Case{8192, 8192, false}, Case{2048, 2048, false}, Case{8192, 1024, false}}) {
        // Patches a fresh copy for each case, so claims do not add up. 8192 is stored as 20 00 in
        // hex. The 16x16 case rewrites the values already there and shows that patching alone does
        // not break the file.
        std::vector<unsigned char> claimed = jpg;
        claimed[sof + 5] = static_cast<unsigned char>(c.height >> 8);
        claimed[sof + 6] = static_cast<unsigned char>(c.height & 0xFF);
        claimed[sof + 7] = static_cast<unsigned char>(c.width >> 8);
        claimed[sof + 8] = static_cast<unsigned char>(c.width & 0xFF);
        CCImage img;
        EXPECT_EQ(c.decodes, img.initWithImageData(claimed.data(), static_cast<int>(claimed.size())))
            << c.width << "x" << c.height << " in " << claimed.size() << " bytes";
    }
}

TEST_F(ImageTest, FailedSaveKeepsThePreviousFile)
{
    std::vector<unsigned char> px = quadrants(4, 4, kColours);
    CCImage img;
    ASSERT_TRUE(img.initWithRawData(px.data(), static_cast<int>(px.size()), 4, 4));
    const std::string path = dir.file("keep.png");
    ASSERT_TRUE(img.saveToFile(path.c_str(), false));
    const std::string before = testsupport::readFile(path);

    CCImage other;
    // A picture of another size, so the byte comparison would notice if the old file had been
    // replaced.
    std::vector<unsigned char> px2 = quadrants(8, 8, kColours);
    ASSERT_TRUE(other.initWithRawData(px2.data(), static_cast<int>(px2.size()), 8, 8));
    {
        // A PNG's signature and header alone take 33 bytes, so a limit of 16 is sure to stop the
        // write. The inner block confines the limit to this one save.
        testsupport::FileSizeLimit limit(16);  // the write of the new file fails part-way
        EXPECT_FALSE(other.saveToFile(path.c_str(), false));
    }
    EXPECT_EQ(before, testsupport::readFile(path));
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(dir.path()), {}));  // no temporary left

    // An extension without an encoder, a folder that does not exist and an image without pixels
    // each make the save return false.
    EXPECT_FALSE(img.saveToFile(dir.file("shot.bmp").c_str()));
    EXPECT_FALSE(img.saveToFile(dir.file("no/such/folder/x.png").c_str()));
    CCImage empty;
    EXPECT_FALSE(empty.saveToFile(dir.file("empty.png").c_str()));
}

}  // namespace
