/*
 * Creates textures from files, decoded images and raw bytes, draws them and reads the pixels back
 * to check size, format, alpha and filtering. Most tests write a small PNG into a temporary
 * directory, load it directly or through the shared cache, and compare the result with values
 * worked out in the test. The default alpha format is shared state that is read when a texture is
 * created, so tests set it before loading. Textures made on another thread wait with their upload
 * until they are first drawn on the GL thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gl_test_support.h"

using namespace cocos2d;
using testsupport::colorNear;
using testsupport::glPixel;
using testsupport::Rgba;

namespace {

class TextureTest : public testsupport::GLTest {
protected:
    // Decodes the file and makes a texture without the shared cache, so each call gives a new,
    // autoreleased one. It uses EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    CCTexture2D* load(const std::string& path)
    {
        CCImage image;
        EXPECT_TRUE(image.initWithImageFile(path.c_str(), CCImage::kFmtUnKnown)) << path;
        auto* t = new CCTexture2D();
        EXPECT_TRUE(t->initWithImage(&image));
        t->autorelease();
        return t;
    }
    testsupport::TempDir dir;
};

TEST_F(TextureTest, CaptureFlipsRowsAndWritesPng)
{
    // Top half red, bottom half blue in GL coordinates.
    glEnable(GL_SCISSOR_TEST);
    // GL counts y from the bottom, so the rows from 160 up are the top half.
    glScissor(0, 160, 480, 160);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 480, 160);
    glClearColor(0.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = dir.file("frame.png");
    ASSERT_TRUE(CCHeadlessGL::saveFramebufferPNG(path));
    CCImage image;
    ASSERT_TRUE(image.initWithImageFile(path.c_str(), CCImage::kFmtPng));
    ASSERT_EQ(480, image.getWidth());
    ASSERT_EQ(320, image.getHeight());
    const int bpp = image.hasAlpha() ? 4 : 3;
    const unsigned char* first = image.getData();
    // Start of the last of 320 rows: 319 * 480 * 4 = 612480 bytes in when there is an alpha
    // channel.
    const unsigned char* last = image.getData() + static_cast<size_t>(319) * 480 * bpp;
    // A PNG starts with its top row, so red must come first; without the flip the first pixel
    // would be blue.
    EXPECT_EQ(255, first[0]);
    EXPECT_EQ(0, first[2]);
    EXPECT_EQ(0, last[0]);
    EXPECT_EQ(255, last[2]);
}

TEST_F(TextureTest, PngWriteFailureKeepsOldFile)
{
    const std::string path = dir.write("keep.png", "old");
    const unsigned char px[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ccWritePNG(dir.file("missing/sub/x.png"), 1, 1, px));
    // A width of 0 has to be refused before the target is opened for writing, or the old contents
    // would be lost.
    EXPECT_FALSE(ccWritePNG(path, 0, 1, px));
    EXPECT_EQ("old", testsupport::readFile(path));
}

TEST_F(TextureTest, ImagesArePaddedToPowersOfTwo)
{
    CCTexture2D* t = load(testsupport::writeSolidPNG(dir, "odd.png", 3, 5, {255, 0, 0, 255}));
    EXPECT_EQ(4u, t->getPixelsWide());
    EXPECT_EQ(8u, t->getPixelsHigh());
    EXPECT_EQ(CCSize(3, 5), t->getContentSizeInPixels());
    // The share of the padded texture that the picture fills: 3 / 4 across and 5 / 8 down.
    EXPECT_FLOAT_EQ(0.75f, t->getMaxS());
    EXPECT_FLOAT_EQ(0.625f, t->getMaxT());
    EXPECT_TRUE(t->getHasPremultipliedAlpha());
    EXPECT_NE(0u, t->getName());

    CCSetContentScaleFactorValue(2.f);
    // Sizes in points are not rounded: 3 / 2 and 5 / 2.
    EXPECT_EQ(CCSize(1.5f, 2.5f), t->getContentSize());
}

// A format together with the colour that is left after its bits per channel are cut down and
// widened again.
struct FormatCase {
    const char* name;
    CCTexture2DPixelFormat format;
    Rgba drawn;  // the colour (200, 100, 50) after quantisation
};

class TextureFormatTest : public TextureTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, DefaultAlphaFormatQuantises)
{
    const FormatCase& c = GetParam();
    const std::string path = testsupport::writeSolidPNG(dir, "c.png", 8, 8, {200, 100, 50, 255});
    // Has to come before load, as the format is picked when the texture is created.
    CCTexture2D::setDefaultAlphaPixelFormat(c.format);
    CCTexture2D* t = load(path);
    EXPECT_EQ(c.format, t->getPixelFormat());
    t->drawInRect(CCRect(10, 10, 40, 40));
    // (30, 30) is the middle of the drawn square, away from its edges; (100, 100) lies outside and
    // must still be the black background.
    EXPECT_TRUE(colorNear(glPixel(30, 30), c.drawn, 1));
    EXPECT_TRUE(colorNear(glPixel(100, 100), {0, 0, 0, 255}, 0));

    // Back to the default: new textures are full colour again.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D* full = load(path);
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, full->getPixelFormat());
    full->drawInRect(CCRect(60, 10, 40, 40));
    EXPECT_TRUE(colorNear(glPixel(80, 30), {200, 100, 50, 255}, 0));
}

// With 4 bits, 200 >> 4 = 12, and 12 * 17 = 204. With 5 bits, 200 >> 3 = 25, and 25 * 255 / 31 is
// about 206. Green of 100 has 6 bits in RGB565, 25 * 255 / 63 or about 101, but 5 bits in RGB5A1,
// 12 * 255 / 31 or about 99.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextureFormatTest,
    ::testing::Values(FormatCase{"RGBA8888", kCCTexture2DPixelFormat_RGBA8888, {200, 100, 50, 255}},
                      FormatCase{"RGBA4444", kCCTexture2DPixelFormat_RGBA4444, {204, 102, 51, 255}},
                      FormatCase{"RGB565", kCCTexture2DPixelFormat_RGB565, {206, 101, 49, 255}},
                      FormatCase{"RGB5A1", kCCTexture2DPixelFormat_RGB5A1, {206, 99, 49, 255}}),
    [](const ::testing::TestParamInfo<FormatCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(TextureTest, TexturesStreamedFromPngFilesEqualTexturesOfTheirDecodedImages)
{
    // An odd-sized picture with every kind of alpha, and the same without alpha.
    const std::string rgba = testsupport::writeTestPNG(dir, "grad.png", 37, 19, [](int x, int y) {
        return Rgba{(x * 7) % 256, (y * 13) % 256, (x * y) % 256, x < 5 ? 0 : (x * 9 + y * 3) % 256};
    });
    CCImage decoded;
    ASSERT_TRUE(decoded.initWithImageFile(rgba.c_str(), CCImage::kFmtPng));
    const std::string rgb = dir.file("grad_rgb.png");
    ASSERT_TRUE(decoded.saveToFile(rgb.c_str(), true));
    for (CCTexture2DPixelFormat format : {kCCTexture2DPixelFormat_RGBA8888, kCCTexture2DPixelFormat_RGBA4444,
                                          kCCTexture2DPixelFormat_RGB5A1, kCCTexture2DPixelFormat_RGB565}) {
        for (const std::string& path : {rgba, rgb}) {
            SCOPED_TRACE(path + " in format " + std::to_string(static_cast<int>(format)));
            // Covers both loads below, the one through the cache and the one through a decoded
            // image, and is put back before the first ASSERT can leave the test.
            CCTexture2D::setDefaultAlphaPixelFormat(format);
            CCTexture2D* streamed = CCTextureCache::sharedTextureCache()->addImage(path.c_str());
            CCTexture2D* viaImage = load(path);
            CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
            ASSERT_NE(nullptr, streamed);
            EXPECT_EQ(viaImage->getPixelFormat(), streamed->getPixelFormat());
            EXPECT_EQ(viaImage->getPixelsWide(), streamed->getPixelsWide());
            EXPECT_EQ(viaImage->getPixelsHigh(), streamed->getPixelsHigh());
            EXPECT_EQ(viaImage->getContentSizeInPixels(), streamed->getContentSizeInPixels());
            EXPECT_EQ(viaImage->getHasPremultipliedAlpha(), streamed->getHasPremultipliedAlpha());
            // Drawn one texel a pixel, padding included, over the same background.
            std::vector<unsigned char> drawn[2];
            for (int i = 0; i < 2; ++i) {
                CCTexture2D* t = i == 0 ? streamed : viaImage;
                // Nearest filtering, so that neighbouring texels do not mix and hide or cause a
                // difference.
                t->setAliasTexParameters();
                // A background that is not black makes differences in alpha visible: over black, a
                // transparent and an opaque black texel would look the same.
                glClearColor(0.2f, 0.4f, 0.6f, 1.f);
                glClear(GL_COLOR_BUFFER_BIT);
                t->drawInRect(
                    CCRect(10, 10, static_cast<float>(t->getPixelsWide()), static_cast<float>(t->getPixelsHigh())));
                drawn[i] = testsupport::captureFrame();
            }
            EXPECT_TRUE(drawn[0] == drawn[1]) << "pixels differ";
            // Otherwise the next format would get this texture back from the cache instead of a
            // new one.
            CCTextureCache::sharedTextureCache()->removeTextureForKey(path.c_str());
        }
    }
    glClearColor(0.f, 0.f, 0.f, 1.f);
}

// Alpha 0, 255 and in between, with colours that are not multiples of 17.
Rgba sheetPixel(int x, int y)
{
    static const int kAlpha[] = {0, 255, 1, 128, 254, 77};
    // The alpha index moves one step per column and two per row. Pixel (1, 0) is (48, 7, 3) with
    // alpha 255, and (2, 0) is (85, 7, 3) with alpha 1.
    return Rgba{(x * 37 + 11) % 256, (y * 53 + 7) % 256, (x * y * 5 + 3) % 256, kAlpha[(x + 2 * y) % 6]};
}

// Scales a colour by its alpha; the 127 rounds to the nearest value. For c = 85 and a = 77, (6545
// + 127) / 255 gives 26, where plain division would give 25.
unsigned char premultiplied(int c, int a)
{
    return static_cast<unsigned char>((c * a + 127) / 255);
}

TEST_F(TextureTest, DecodedPixelsArePremultipliedAndPackedIntoTheirFormat)
{
    const int w = 23, h = 9;
    const std::string path = testsupport::writeTestPNG(dir, "sheet.png", w, h, sheetPixel);
    CCImage image;
    ASSERT_TRUE(image.initWithImageFile(path.c_str(), CCImage::kFmtPng));
    ASSERT_TRUE(image.isPremultipliedAlpha());
    const unsigned char* data = image.getData();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba p = sheetPixel(x, y);
            // Decoded rows follow each other without padding, 23 pixels of 4 bytes each.
            const unsigned char* d = data + 4 * (y * w + x);
            ASSERT_EQ(premultiplied(p.r, p.a), d[0]) << x << "," << y;
            ASSERT_EQ(premultiplied(p.g, p.a), d[1]) << x << "," << y;
            ASSERT_EQ(premultiplied(p.b, p.a), d[2]) << x << "," << y;
            ASSERT_EQ(p.a, d[3]) << x << "," << y;
        }
    }
    // The texture streamed from the file against one of pixels packed here, both drawn a texel
    // a pixel over the same background.
    const unsigned potW = 32, potH = 16;
    for (CCTexture2DPixelFormat format : {kCCTexture2DPixelFormat_RGBA8888, kCCTexture2DPixelFormat_RGBA4444}) {
        SCOPED_TRACE(static_cast<int>(format));
        const bool wide = format == kCCTexture2DPixelFormat_RGBA8888;
        // Filled with zeros, so the padding to the right and below is transparent. Rows are potW
        // texels apart here, but w apart in the source.
        std::vector<unsigned char> packed(potW * potH * (wide ? 4 : 2), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* d = data + 4 * (y * w + x);
                if (wide) {
                    std::copy(d, d + 4, &packed[4 * (y * potW + x)]);
                } else {
                    // Keeps the upper four bits of each channel, red in the highest place: (200,
                    // 100, 50, 255) becomes 12, 6, 3, 15, or 0xC63F.
                    const uint16_t v =
                        static_cast<uint16_t>((d[0] >> 4) << 12 | (d[1] >> 4) << 8 | (d[2] >> 4) << 4 | d[3] >> 4);
                    // Copies the two bytes in the machine's own order, as GL reads a packed 16-bit
                    // texel, and needs no aligned address in the byte buffer.
                    std::memcpy(&packed[2 * (y * potW + x)], &v, 2);
                }
            }
        }
        CCTexture2D expected;
        ASSERT_TRUE(expected.initWithData(packed.data(), format, potW, potH, CCSize(w, h)));
        CCTexture2D::setDefaultAlphaPixelFormat(format);
        CCTexture2D* streamed = CCTextureCache::sharedTextureCache()->addImage(path.c_str());
        // Put back right after the load, since new textures elsewhere would otherwise pick up this
        // format.
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        ASSERT_NE(nullptr, streamed);
        std::vector<unsigned char> drawn[2];
        for (int i = 0; i < 2; ++i) {
            CCTexture2D* t = i == 0 ? streamed : &expected;
            t->setAliasTexParameters();
            glClearColor(0.2f, 0.4f, 0.6f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            t->drawInRect(CCRect(10, 10, potW, potH));
            drawn[i] = testsupport::captureFrame();
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << "pixels differ";
        // The path is the cache key for both formats, so the entry must go before the next round.
        CCTextureCache::sharedTextureCache()->removeTextureForKey(path.c_str());
    }
    glClearColor(0.f, 0.f, 0.f, 1.f);
}

TEST_F(TextureTest, ImagesWithoutAlphaIgnoreTheDefaultAlphaFormat)
{
    CCImage png;
    ASSERT_TRUE(png.initWithImageFile(testsupport::writeSolidPNG(dir, "a.png", 4, 4, {10, 200, 30, 255}).c_str(),
                                      CCImage::kFmtPng));
    std::vector<unsigned char> jpeg;
    // Goes through JPEG because that format has no alpha channel, which gives an image where
    // hasAlpha is false.
    ASSERT_TRUE(png.saveToMemory(jpeg, CCImage::kFmtJpg, true, 100));
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(jpeg.data(), static_cast<int>(jpeg.size())));
    ASSERT_FALSE(image.hasAlpha());
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    CCTexture2D t;
    ASSERT_TRUE(t.initWithImage(&image));
    // The 16-bit default applies to images with alpha, so this one stays at 24 bits.
    EXPECT_EQ(kCCTexture2DPixelFormat_RGB888, t.getPixelFormat());
}

TEST_F(TextureTest, A8TextureTakesColourFromTheVertices)
{
    const std::string path = testsupport::writeSolidPNG(dir, "mask.png", 4, 4, {255, 255, 255, 128});
    CCImage image;
    ASSERT_TRUE(image.initWithImageFile(path.c_str()));
    CCTexture2D t;
    // A format passed in explicitly is used instead of the default.
    ASSERT_TRUE(t.initWithImage(&image, kCCTexture2DPixelFormat_A8));
    EXPECT_EQ(8u, t.bitsPerPixelForFormat());
    glColor4f(1.f, 1.f, 1.f, 1.f);
    // With the colour array enabled, GL would take colours from it and ignore the glColor4f above.
    glDisableClientState(GL_COLOR_ARRAY);
    // The white vertex colour is not multiplied by the mask's alpha, so the blending has to do it:
    // 255 * 128 / 255 over black gives 128. The premultiplied blend function is set again after
    // the draw.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    t.drawInRect(CCRect(0, 0, 40, 40));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_COLOR_ARRAY);
    EXPECT_TRUE(colorNear(glPixel(20, 20), {128, 128, 128, 255}, 2));
}

TEST_F(TextureTest, AliasAndAntiAliasFiltering)
{
    // Two texels, red and blue, stretched over 200 pixels.
    const std::string path = testsupport::writeTestPNG(dir, "two.png", 2, 1, [](int x, int) {
        return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    });
    CCTexture2D* t = load(path);
    t->setAliasTexParameters();
    // Each texel covers 100 pixels, so the border is at x = 100 and the samples lie 10 pixels to
    // either side of it.
    t->drawInRect(CCRect(0, 0, 200, 10));
    EXPECT_TRUE(colorNear(glPixel(90, 5), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(glPixel(110, 5), {0, 0, 255, 255}, 0));

    t->setAntiAliasTexParameters();
    t->drawInRect(CCRect(0, 20, 200, 10));
    const Rgba mid = glPixel(100, 25);
    // Halfway between the texels linear filtering mixes both colours, so red and blue must both be
    // there; the low threshold leaves room for how exactly they mix.
    EXPECT_GT(mid.r, 60);
    EXPECT_GT(mid.b, 60);
}

TEST_F(TextureTest, TextureMadeOffTheGLThreadUploadsOnFirstUse)
{
    const std::string path = testsupport::writeSolidPNG(dir, "w.png", 16, 16, {0, 255, 0, 255});
    CCTexture2D* made = nullptr;
    std::thread worker([&] { made = CCTextureCache::sharedTextureCache()->addImage(path.c_str()); });
    // Joined before made is read, so the pointer and the texture are complete when this thread
    // looks at them.
    worker.join();
    ASSERT_NE(nullptr, made);
    // The texture is in the cache already but has nothing in GL yet; the first draw, on this
    // thread, does the upload.
    EXPECT_TRUE(made->hasPendingUpload());
    EXPECT_EQ(made, CCTextureCache::sharedTextureCache()->textureForKey(path.c_str()));
    made->drawInRect(CCRect(0, 0, 16, 16));
    EXPECT_FALSE(made->hasPendingUpload());
    EXPECT_TRUE(colorNear(glPixel(8, 8), {0, 255, 0, 255}, 0));
}

TEST_F(TextureTest, TexturesDecodedOffTheGLThreadStayOutOfTheCacheUntilAdded)
{
    const std::string path = testsupport::writeSolidPNG(dir, "n.png", 16, 8, {0, 0, 255, 255});
    CCTexture2D* made = nullptr;
    // A marker that is not null, so the later check proves that the failed load really returned
    // null.
    CCTexture2D* missing = reinterpret_cast<CCTexture2D*>(1);
    std::thread worker([&] {
        // Sets the format for this thread alone and clears it before the thread ends; the default
        // for other threads is not touched.
        CCTexture2D::setThreadAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
        made = CCTextureCache::sharedTextureCache()->newTextureFromFile(path.c_str());
        missing = CCTextureCache::sharedTextureCache()->newTextureFromFile("nothere.png");
        CCTexture2D::clearThreadAlphaPixelFormat();
    });
    worker.join();
    EXPECT_EQ(nullptr, missing);
    ASSERT_NE(nullptr, made);
    // The caller gets the one reference and has to release it; the cache holds none at this point.
    EXPECT_EQ(1u, made->retainCount());
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA4444, made->getPixelFormat());
    EXPECT_TRUE(made->hasPendingUpload());
    EXPECT_EQ(nullptr, CCTextureCache::sharedTextureCache()->textureForKey(path.c_str()));
    // The cache now holds a reference of its own, so addImage finds this texture instead of
    // decoding the file, and it survives the release below.
    CCTextureCache::sharedTextureCache()->addTexture(made, path.c_str());
    EXPECT_EQ(made, CCTextureCache::sharedTextureCache()->addImage(path.c_str()));
    made->release();
    made->drawInRect(CCRect(0, 0, 16, 8));
    EXPECT_FALSE(made->hasPendingUpload());
    EXPECT_TRUE(colorNear(glPixel(8, 4), {0, 0, 255, 255}, 0));
}

TEST_F(TextureTest, RawDataUploadAndBadInput)
{
    // Four pixels of four bytes: red, green, blue and white.
    const unsigned char px[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    CCTexture2D t;
    ASSERT_TRUE(t.initWithData(px, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2)));
    // Raw bytes are taken as they are, so the texture does not claim premultiplied alpha as one
    // made from a decoded PNG does.
    EXPECT_FALSE(t.getHasPremultipliedAlpha());
    CCTexture2D empty;
    // A zero width, a null image and an image without pixels are each refused with false.
    EXPECT_FALSE(empty.initWithData(px, kCCTexture2DPixelFormat_RGBA8888, 0, 2, CCSize(0, 2)));
    EXPECT_FALSE(empty.initWithImage(nullptr));
    CCImage blank;
    EXPECT_FALSE(empty.initWithImage(&blank));
}

}  // namespace
