#pragma once
// Helpers for tests that render headlessly (link the engine library).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CCGL.h"
#include "CCGLRenderer.h"
#include "CCHeadlessGL.h"
#include "CCImage.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "cocos2d.h"
#include "engine_test_support.h"
#include "test_support.h"

namespace testsupport {

struct Rgba {
    int r, g, b, a;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Pixel colour of the current framebuffer at (x, y), GL coordinates (origin bottom left).
inline Rgba glPixel(int x, int y)
{
    unsigned char px[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return Rgba{px[0], px[1], px[2], px[3]};
}

// Colour channels within tol of each other (alpha ignored).
inline ::testing::AssertionResult colorNear(const Rgba& actual, const Rgba& expected, int tol = 2)
{
    if (std::abs(actual.r - expected.r) <= tol && std::abs(actual.g - expected.g) <= tol &&
        std::abs(actual.b - expected.b) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour " << actual << " expected " << expected << " +-" << tol;
}

// Writes a w x h RGBA PNG (straight alpha) whose pixels come from fill(x, y), y = 0 at the top.
inline std::string writeTestPNG(const TempDir& dir, const std::string& name, int w, int h,
                                const std::function<Rgba(int, int)>& fill)
{
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba c = fill(x, y);
            unsigned char* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
            p[3] = static_cast<unsigned char>(c.a);
        }
    }
    std::string path = dir.file(name);
    cocos2d::ccWritePNG(path, w, h, px.data());
    return path;
}

inline std::string writeSolidPNG(const TempDir& dir, const std::string& name, int w, int h, Rgba c)
{
    return writeTestPNG(dir, name, w, h, [c](int, int) { return c; });
}

// A headless GL context of the given pixel size with the engine's default state and a
// 2-D projection in pixels; everything cached in the engine is purged after each test.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngineCore();
        ASSERT_TRUE(cocos2d::CCHeadlessGL::init(m_width, m_height));
        cocos2d::ccGLSetDefaultState();
        glViewport(0, 0, m_width, m_height);
        cocos2d::ccGLLoadOrtho2D(static_cast<float>(m_width), static_cast<float>(m_height));
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        cocos2d::CCPoolManager::getInstance()->finalize();
        cocos2d::CCAnimationCache::purgeSharedAnimationCache();
        cocos2d::CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        cocos2d::CCTextureCache::purgeSharedTextureCache();
        cocos2d::CCTexture2D::setDefaultAlphaPixelFormat(cocos2d::kCCTexture2DPixelFormat_RGBA8888);
        cocos2d::CCGLRenderer::uninstall();
        // The context stays for the whole process: drivers do not free everything
        // on teardown, and one context per binary is what the game has too.
        resetEngineCore();
    }

    int m_width = 480;
    int m_height = 320;
};

// Reads the whole surface as RGBA rows top to bottom.
inline std::vector<unsigned char> captureFrame()
{
    std::vector<unsigned char> px;
    cocos2d::CCHeadlessGL::readPixels(0, 0, cocos2d::CCHeadlessGL::width(), cocos2d::CCHeadlessGL::height(), px);
    return px;
}

// Calls fn(x, y, rgba) for every pixel of the surface; x, y count from the top left.
inline void forEachCapturedPixel(const std::function<void(int x, int y, const unsigned char* rgba)>& fn)
{
    const std::vector<unsigned char> px = captureFrame();
    const int w = cocos2d::CCHeadlessGL::width();
    const int h = cocos2d::CCHeadlessGL::height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            fn(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
        }
    }
}

// The director on a headless screen: a GL view of the given frame, a context of its
// pixel size, the GL renderer, a fake clock and the 2-D projection. Build a scene,
// run it with runScene(), advance with frame(dt), read with at(x, y) in design units.
class SceneGLTest : public ::testing::Test {
protected:
    void startScreen(float widthPoints, float heightPoints, bool tablet)
    {
        using namespace cocos2d;
        resetEngine();
        CCEGLViewFrame f;
        f.widthInPoints = widthPoints;
        f.heightInPoints = heightPoints;
        f.screenScale = 1.f;
        f.isTablet = tablet;
        CCEGLView::sharedOpenGLView().setFrame(f);
        const CCSize screen = CCEGLView::sharedOpenGLView().getScreenSize();
        ASSERT_TRUE(CCHeadlessGL::init(static_cast<int>(screen.width), static_cast<int>(screen.height)));
        CCGLRenderer::install();
        clock = std::make_unique<FakeClock>();
        director = startDirector();
        director->setProjection(kCCDirectorProjection2D);
        director->setDepthTest(false);
        started = true;
    }
    void SetUp() override { startScreen(480, 320, false); }
    void TearDown() override
    {
        using namespace cocos2d;
        resetEngine();
        CCAnimationCache::purgeSharedAnimationCache();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        CCGLRenderer::uninstall();
        clock.reset();
    }
    void runScene(cocos2d::CCScene* scene)
    {
        director->runWithScene(scene);
        frame(0);
    }
    void frame(double dt) { runFrame(*clock, dt); }
    void frames(int n, double dt) { runFrames(*clock, n, dt); }
    void advance(double seconds, double step = 0.0625) { runFor(*clock, seconds, step); }
    cocos2d::CCSize winSize() { return director->getWinSize(); }
    // The screen pixel of a design point (content scale 1).
    Rgba at(float x, float y)
    {
        const float s = cocos2d::CCEGLView::sharedOpenGLView().getDesignScale();
        return glPixel(static_cast<int>(x * s), static_cast<int>(y * s));
    }

    std::unique_ptr<FakeClock> clock;
    cocos2d::CCDirector* director = nullptr;
    bool started = false;
};

}  // namespace testsupport
