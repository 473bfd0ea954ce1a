/*
 * Draws real scenes through OpenGL ES and judges them by the pixels and GL state that result. It
 * covers drawing into textures and saving them, the state nodes must leave for one another, the
 * fade between scenes, colour quads, and the tablet's viewport. Tests put sprites made from small
 * generated images into a scene, step the frames by hand with chosen times, then read the
 * framebuffer or a decoded image. Factory-made objects are autoreleased and a frame drains the
 * pool, so anything needed after a frame must be held by a scene or retained.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gl_test_support.h"

using namespace cocos2d;
using testsupport::colorNear;
using testsupport::Rgba;

namespace {

class RenderTest : public testsupport::SceneGLTest {
protected:
    // The base set-up comes first and the file paths after it, so sprites made by the tests find
    // the images written here. The output folder is only named at this point; the test that saves
    // a file creates it.
    void SetUp() override
    {
        SceneGLTest::SetUp();
        CCFileUtils::setResourcePath(dir.path() + "/");
        CCFileUtils::setWriteablePath(dir.path() + "/out");
        testsupport::writeSolidPNG(dir, "red.png", 16, 16, {255, 0, 0, 255});
        testsupport::writeSolidPNG(dir, "white.png", 16, 16, {255, 255, 255, 255});
    }
    // Returns an autoreleased sprite, so the caller must add it to a parent or retain it before
    // the next frame. The images are 16 pixels wide, so a scale of 2 covers 16 pixels to either
    // side of the position.
    CCSprite* sprite(const char* file, float x, float y, float scale = 1.f)
    {
        CCSprite* s = CCSprite::spriteWithFile(file);
        s->setPosition(CCPoint(x, y));
        s->setScale(scale);
        return s;
    }
    testsupport::TempDir dir;
};

// Pixel of a decoded image, y from the bottom as in GL.
Rgba imagePixel(CCImage& image, int x, int yFromBottom)
{
    const int bpp = image.hasAlpha() ? 4 : 3;
    // Image rows are stored from the top, so the row is counted back from the last one. In a
    // 240x160 image the pixel (60, 120) lies in row 160 - 1 - 120 = 39, at pixel offset 39 * 240 +
    // 60 = 9420, which is then multiplied by the bytes per pixel.
    const unsigned char* p =
        image.getData() + (static_cast<size_t>(image.getHeight() - 1 - yFromBottom) * image.getWidth() + x) * bpp;
    // Alpha is reported as 255 whatever the image holds, so that comparisons depend on colour
    // alone.
    return Rgba{p[0], p[1], p[2], 255};
}

TEST_F(RenderTest, RenderTextureSavesJpegAndLeavesTheScreenAlone)
{
    CCScene* scene = CCScene::node();
    scene->addChild(sprite("white.png", 400, 280));
    runScene(scene);
    frame(0.016);
    const std::vector<unsigned char> before = testsupport::captureFrame();

    std::filesystem::create_directories(dir.path() + "/out");
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(240, 160, kCCTexture2DPixelFormat_RGB565);
    ASSERT_NE(nullptr, rt);
    // Retained because the texture is used again after a later frame has drained the pool.
    rt->retain();
    CCSprite* red = sprite("red.png", 60, 120, 2.f);
    red->retain();
    // What is visited between this call and end() lands in the texture and not on the screen, so
    // the sprite needs no scene.
    rt->beginWithClear(0, 0, 0, 1);
    red->visit();
    rt->end();
    ASSERT_TRUE(rt->saveBuffer("shot.jpg"));

    CCImage image;
    ASSERT_TRUE(image.initWithImageFile((dir.path() + "/out/shot.jpg").c_str(), CCImage::kFmtJpg));
    EXPECT_EQ(240, image.getWidth());
    EXPECT_EQ(160, image.getHeight());
    // The square covers x 44 to 76 and y 104 to 136. The point (60, 40) is its mirror image in a
    // height of 160, so black there proves that the file is not upside down. The tolerance of 12
    // allows for JPEG loss.
    EXPECT_TRUE(colorNear(imagePixel(image, 60, 120), {255, 0, 0, 255}, 12));
    EXPECT_TRUE(colorNear(imagePixel(image, 60, 40), {0, 0, 0, 255}, 12));
    EXPECT_TRUE(colorNear(imagePixel(image, 200, 120), {0, 0, 0, 255}, 12));

    // The screen is drawn as before: framebuffer, viewport and matrices are back.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(480, viewport[2]);
    EXPECT_EQ(320, viewport[3]);
    // Starts at a value that is not the expected one, so a query that writes nothing cannot pass
    // as framebuffer 0.
    GLint fbo = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fbo);
    EXPECT_EQ(0, fbo);
    frame(0.016);
    // The same scene must give exactly the same bytes as before the texture was drawn, with no
    // tolerance.
    EXPECT_EQ(before, testsupport::captureFrame());

    // Its sprite shows the texture upright.
    rt->setPosition(CCPoint(240, 160));
    scene->addChild(rt);
    frame(0.016);
    // Centred on (240, 160), the 240x160 texture has its lower left corner at (120, 80), which is
    // added to the texture's own coordinates. The second point is again the mirrored one and must
    // be black.
    EXPECT_TRUE(colorNear(at(120 + 60, 80 + 120), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(120 + 60, 80 + 40), {0, 0, 0, 255}, 0));
    red->release();
    rt->release();
}

TEST_F(RenderTest, RenderTextureTakesAnExtraScaleForThumbnails)
{
    runScene(CCScene::node());
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(240, 160, kCCTexture2DPixelFormat_RGB565);
    ASSERT_NE(nullptr, rt);
    rt->retain();
    CCSprite* red = sprite("red.png", 400, 200, 2.f);
    red->retain();
    // The whole 480x320 window into the 240x160 texture.
    rt->beginWithClear(0, 0, 0, 1);
    const float r = 0.5f, q = 0.5f;
    // glOrthof multiplies the current matrix, so bounds from -2 to 2 scale by 2 / 4 = 0.5. The
    // sprite at (400, 200), which would lie outside a texture 240 wide, is drawn at (200, 100).
    glOrthof(-1 / r, 1 / r, -1 / q, 1 / q, -1, 1);
    glViewport(0, 0, 240, 160);
    red->visit();
    rt->end();
    // The image from newCCImage belongs to the caller, hence the release below.
    CCImage* image = rt->newCCImage();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(colorNear(imagePixel(*image, 200, 100), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(imagePixel(*image, 100, 100), {0, 0, 0, 255}, 0));
    image->release();
    red->release();
    rt->release();
}

// Covers a folder that does not exist, a format that cannot be saved, and a null name; a width of
// zero gives a null texture instead of an empty one.
TEST_F(RenderTest, SaveBufferFailuresReturnFalse)
{
    runScene(CCScene::node());
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(8, 8);
    ASSERT_NE(nullptr, rt);
    EXPECT_FALSE(rt->saveBuffer("nofolder/x.jpg"));
    EXPECT_FALSE(rt->saveBuffer(kCCImageFormatRawData, "x.raw"));
    EXPECT_FALSE(rt->saveBuffer(nullptr));
    EXPECT_EQ(nullptr, CCRenderTexture::renderTextureWithWidthAndHeight(0, 8));
}

// Records the GL state it finds when drawn.
class StateProbe : public CCNode {
public:
    struct State {
        bool texture2D, vertexArray, colorArray, texCoordArray, blend;
        GLint blendSrc, blendDst, arrayBuffer, elementBuffer, envMode, fbo;
    };
    std::vector<State> seen;
    // Adds one entry per draw and changes no GL state itself, so a probe can be placed between
    // other nodes without affecting them.
    void draw() override
    {
        State s;
        s.texture2D = glIsEnabled(GL_TEXTURE_2D);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
        s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        s.blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.envMode);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &s.fbo);
        seen.push_back(s);
    }
};

// Nodes rely on a common default state and must put back what they change. A probe follows each
// kind of drawing node, so the index printed on failure points to the node just before it.
TEST_F(RenderTest, DefaultStateHoldsBetweenNodes)
{
    // The strip is 70 pixels wide and the label uses cells of 7, which gives ten cells starting at
    // '0'.
    testsupport::writeTestPNG(dir, "digits.png", 70, 11, [](int, int) { return Rgba{255, 255, 255, 255}; });
    // Straight alpha texture: the sprite switches the blend function while it draws.
    const unsigned char px[4] = {255, 255, 255, 128};
    CCTexture2D* straight = new CCTexture2D();
    ASSERT_TRUE(straight->initWithData(px, kCCTexture2DPixelFormat_RGBA8888, 1, 1, CCSize(1, 1)));
    straight->autorelease();

    CCScene* scene = CCScene::node();
    std::vector<StateProbe*> probes;
    // The scene keeps the probe alive after the release, and the list holds plain pointers that
    // are valid as long as the scene is.
    auto probe = [&] {
        auto* p = new StateProbe();
        scene->addChild(p);
        p->release();
        probes.push_back(p);
    };
    // This first probe has no drawing node before it and so shows the state a frame begins with.
    probe();
    scene->addChild(sprite("red.png", 20, 20));
    probe();
    CCSprite* straightSprite = CCSprite::spriteWithTexture(straight);
    scene->addChild(straightSprite);
    probe();
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithFile("red.png");
    batch->addChild(CCSprite::spriteWithTexture(batch->getTexture()));
    scene->addChild(batch);
    probe();
    scene->addChild(CCLabelAtlas::labelWithString("12", "digits.png", 7, 11, '0'));
    probe();
    CCProgressTimer* bar = CCProgressTimer::progressWithFile("red.png");
    bar->setType(kCCProgressTimerTypeHorizontalBarLR);
    bar->setPercentage(40);
    scene->addChild(bar);
    probe();
    scene->addChild(CCLayerColor::layerWithColorWidthHeight(ccc4(0, 0, 255, 128), 10, 10));
    probe();
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(32, 32);
    scene->addChild(rt);
    probe();
    runScene(scene);
    frame(0.016);
    for (size_t i = 0; i < probes.size(); ++i) {
        // Besides checking the number of draws, this keeps back() from being called on an empty
        // list. The last draw is the one examined, when the earlier pass has already had the
        // chance to leave something behind.
        ASSERT_EQ(2u, probes[i]->seen.size()) << i;
        const StateProbe::State& s = probes[i]->seen.back();
        EXPECT_TRUE(s.texture2D) << i;
        EXPECT_TRUE(s.vertexArray && s.colorArray && s.texCoordArray) << i;
        EXPECT_TRUE(s.blend) << i;
        EXPECT_EQ(GL_ONE, s.blendSrc) << i;
        EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, s.blendDst) << i;
        EXPECT_EQ(0, s.arrayBuffer) << i;
        EXPECT_EQ(0, s.elementBuffer) << i;
        EXPECT_EQ(GL_MODULATE, s.envMode) << i;
        EXPECT_EQ(0, s.fbo) << i;
    }
}

// Half of the one second darkens the old scene to black and the other half brightens the new one.
// The sprites are 16 * 40 = 640 wide and so cover the 480x320 window, which makes its centre stand
// for the whole picture.
TEST_F(RenderTest, FadeTransitionDarkensOldThenNewScene)
{
    CCScene* oldScene = CCScene::node();
    oldScene->addChild(sprite("red.png", 240, 160, 40.f));
    runScene(oldScene);
    frame(0.05);
    EXPECT_TRUE(colorNear(at(240, 160), {255, 0, 0, 255}));

    // Made after the frames above: each frame drains the autorelease pool.
    CCScene* newScene = CCScene::node();
    CCSprite* white = sprite("white.png", 240, 160, 40.f);
    white->setColor(ccc3(0, 255, 0));
    newScene->addChild(white);

    director->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, newScene));
    frame(0);
    frame(0.05);  // the first step counts no time
    frames(5, 0.05);
    // Five steps of 0.05 make 0.25 seconds, the middle of the first half, so red has dropped to
    // about 255 / 2 = 128.
    EXPECT_TRUE(colorNear(at(240, 160), {128, 0, 0, 255}, 4));
    frames(10, 0.05);
    // At 0.75 seconds the new scene is halfway up from black.
    EXPECT_TRUE(colorNear(at(240, 160), {0, 128, 0, 255}, 4));
    frames(6, 0.05);
    // At 1.05 seconds the transition has passed its end and the new scene shows at full strength.
    EXPECT_TRUE(colorNear(at(240, 160), {0, 255, 0, 255}, 4));
}

TEST_F(RenderTest, ColorQuadsBlendPerVertexColours)
{
    runScene(CCScene::node());
    // The corners run lower left, lower right, upper left, upper right, which is the order a
    // triangle strip needs to fill the rectangle.
    const ccVertex2F v[4] = {{10, 10}, {110, 10}, {10, 60}, {110, 60}};
    const ccColor4B c[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    const ccColor4B half[4] = {{0, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 128}};
    glClear(GL_COLOR_BUFFER_BIT);
    CCGLRenderer::sharedRenderer()->enableDefaultStates();  // as inside a frame
    CCGLRenderer::sharedRenderer()->drawColorQuad(v, c, ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    CCGLRenderer::sharedRenderer()->drawColorQuad(v, half, ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    // Blue with alpha 128 covers 128 / 255 = 0.502 of the red below, leaving 127 red and adding
    // 128 blue. The point at x 150 is beyond the quad's right edge at 110 and must stay black.
    EXPECT_TRUE(colorNear(testsupport::glPixel(50, 30), {127, 0, 128, 255}, 2));
    EXPECT_TRUE(colorNear(testsupport::glPixel(150, 30), {0, 0, 0, 255}, 0));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    // The quads were drawn with GL_SRC_ALPHA, so finding GL_ONE shows that the default blend
    // function was put back.
    EXPECT_EQ(GL_ONE, src);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// A colour quad the old way: always blended.
void blendedQuad(const ccVertex2F v[4], const ccColor4B c[4], ccBlendFunc blend)
{
    // Expects the default state on entry: blending on, the vertex and colour arrays enabled, and
    // no array buffer bound, because the pointers below are plain memory addresses. The last three
    // calls bring that state back for the next draw.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, c);
    glBlendFunc(blend.src, blend.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// Opaque quads can replace what is below and fully clear ones can leave it, so such cases need no
// real blending. The test draws each case through the renderer and through blendedQuad over the
// same background and demands identical pixels.
TEST_F(RenderTest, ColourQuadsThatLeaveOrReplaceWhatIsDrawnGiveTheSamePixelsAsBlendedOnes)
{
    runScene(CCScene::node());
    const float w = winSize().width, h = winSize().height;
    const ccBlendFunc alpha{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, premultiplied{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    auto same = [](ccColor4B c) { return std::vector<ccColor4B>(4, c); };
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::vector<ccColor4B> colours;
        ccBlendFunc blend;
    };
    // Alpha alone does not decide the outcome. With GL_SRC_ALPHA, alpha 255 gives factors 1 and 0
    // and replaces the background, but with GL_ONE, GL_ONE the same alpha still adds to it. Alpha
    // 0 leaves the background under GL_SRC_ALPHA, yet under GL_ONE the colour (40, 0, 0, 0) adds
    // 40 to red. Four different corner colours are interpolated, so one flat colour cannot stand
    // for them, and a quad covering part of the window must leave the rest alone.
    const Case cases[] = {
        {"opaque over the window", 0, 0, w, h, same({123, 135, 5, 255}), alpha},
        {"opaque beyond the window", -40, -30, w + 50, h + 20, same({10, 200, 90, 255}), premultiplied},
        {"opaque in part", 30, 20, 200, 150, same({200, 10, 60, 255}), alpha},
        {"opaque, colours apart",
         0,
         0,
         w,
         h,
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}},
         alpha},
        {"clear", 0, 0, w, h, same({255, 255, 255, 0}), alpha},
        {"clear black", 0, 0, w, h, same({0, 0, 0, 0}), premultiplied},
        {"clear but coloured, added", 0, 0, w, h, same({40, 0, 0, 0}), premultiplied},
        {"half", 0, 0, w, h, same({0, 0, 255, 128}), alpha},
        {"opaque, added", 0, 0, w, h, same({20, 30, 40, 255}), ccBlendFunc{GL_ONE, GL_ONE}},
    };
    // A background of every colour, so that what a quad leaves or replaces shows.
    const ccVertex2F all[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    // The half-transparent corner lets the clear colour show through, so the background also
    // depends on the clear made before it.
    const ccColor4B ramp[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const ccVertex2F v[4] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x0, c.y1}, {c.x1, c.y1}};
        std::vector<unsigned char> drawn[2];
        // Pass 0 uses the renderer and pass 1 the reference drawing. Clearing and repainting the
        // background at the start of both gives them the same starting pixels.
        for (int old = 0; old < 2; ++old) {
            glClearColor(0.2f, 0.f, 0.4f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            CCGLRenderer::sharedRenderer()->enableDefaultStates();
            blendedQuad(all, ramp, alpha);
            if (old) {
                blendedQuad(v, c.colours.data(), c.blend);
            } else {
                CCGLRenderer::sharedRenderer()->drawColorQuad(v, c.colours.data(), c.blend);
            }
            glFinish();
            drawn[old] = testsupport::captureFrame();
            GLint src = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            EXPECT_EQ(GL_ONE, src);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
            GLfloat clearColour[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
            // The clear colour must survive the quad, however it was drawn. A blue of 0.4 matches
            // no colour in the cases, so a clear colour taken from a quad and left set would be
            // seen.
            EXPECT_FLOAT_EQ(0.4f, clearColour[2]);
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << "pixels differ";
    }
    // Returns the clear colour to black, which other checks in these tests expect where nothing is
    // drawn.
    glClearColor(0.f, 0.f, 0.f, 1.f);
}

// Starts a 1024x768 tablet screen in place of the base class's set-up, which is not called here.
class TabletRenderTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override { startScreen(1024, 768, true); }
};

TEST_F(TabletRenderTest, ViewportAndScissorCoverTheScreenInDesignUnits)
{
    runScene(CCScene::node());
    frame(0.016);
    EXPECT_EQ(CCSize(427, 320), winSize());
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(0, v[0]);
    EXPECT_EQ(0, v[1]);
    EXPECT_EQ(1024, v[2]);
    EXPECT_EQ(768, v[3]);
    // The content scale is 1, so design units are multiplied by the full 768 / 320 = 2.4: 10
    // becomes 24, 20 becomes 48, 100 becomes 240 and 50 becomes 120.
    CCEGLView::sharedOpenGLView().setScissorInPoints(10, 20, 100, 50);
    glGetIntegerv(GL_SCISSOR_BOX, v);
    EXPECT_EQ(24, v[0]);
    EXPECT_EQ(48, v[1]);
    EXPECT_EQ(240, v[2]);
    EXPECT_EQ(120, v[3]);
}

}  // namespace
