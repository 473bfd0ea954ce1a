// Widgets that draw: the render switch (screen versus render texture), the mesh's uploads and
// client states, the diamond node's corners and the stretch box's corner cells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CCSpriteFrame.h"
#include "gl_test_support.h"
#include "stretchbox/mesh.h"
#include "stretchbox/stretchbox.h"
#include "util/diamondshapenode.h"
#include "util/renderswitchnode.h"

using namespace cocos2d;
using game::RenderSwitchNode;
using testsupport::colorNear;
using testsupport::Rgba;

namespace {

const ccColor4B kRed = {255, 0, 0, 255};
const ccColor4B kBlue = {0, 0, 255, 255};

Rgba imagePixel(CCImage& image, int x, int yFromBottom)
{
    const int bpp = image.hasAlpha() ? 4 : 3;
    // Rows are taken as stored from the top down, so y from the bottom is flipped: in an image 320
    // high, y = 50 is row 269. Alpha is reported as 255 whatever the image holds, so a comparison
    // looks at the colour channels alone.
    const unsigned char* p =
        image.getData() + (static_cast<size_t>(image.getHeight() - 1 - yFromBottom) * image.getWidth() + x) * bpp;
    return Rgba{p[0], p[1], p[2], 255};
}

// The scene is a blue background with a red 100 x 100 overlay in its lower left corner, the
// overlay wrapped in a switch node on kBitOverlays. The pixel at (50, 50) therefore tells whether
// the wrapper drew: red if it did, blue if not.
class RenderSwitchTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override
    {
        SceneGLTest::SetUp();
        scene = CCScene::node();
        scene->addChild(CCLayerColor::layerWithColor(kBlue));
        CCLayerColor* overlay = CCLayerColor::layerWithColorWidthHeight(kRed, 100, 100);
        wrapper = RenderSwitchNode::create(overlay, RenderSwitchNode::kBitOverlays);
        scene->addChild(wrapper, 1);
        runScene(scene);
    }
    void TearDown() override
    {
        // The mask is static and outlives the scene, so it is reset for the next test. The
        // argument is a bit number, and 32 lies past the last bit, which leaves the mask 0.
        RenderSwitchNode::setRenderMask(32);  // back to nothing, as at start
        SceneGLTest::TearDown();
    }
    CCScene* scene = nullptr;
    RenderSwitchNode* wrapper = nullptr;
};

TEST_F(RenderSwitchTest, WrappedNodesAreInvisibleUntilAMaskIsSet)
{
    EXPECT_EQ(0u, RenderSwitchNode::getRenderMask());
    frame(0.1);
    EXPECT_TRUE(colorNear(at(50, 50), {0, 0, 255, 255}));
    // This passes bit number 0, not an empty mask: the mask becomes 1 and the overlay on that bit
    // appears.
    RenderSwitchNode::setRenderMask(0);
    frame(0.1);
    EXPECT_TRUE(colorNear(at(50, 50), {255, 0, 0, 255}));
}

TEST_F(RenderSwitchTest, BitsBeyondThirtyOneAreNeverDrawnAndTakenModulo256)
{
    // The number is first reduced to 0..255 and gives a bit if it is then below 32: 40 gives none,
    // 256 becomes 0 and gives 1, -1 becomes 255 and gives none, 259 becomes 3 and gives 8.
    EXPECT_EQ(0u, RenderSwitchNode::create(CCNode::node(), 40)->getBits());
    EXPECT_EQ(1u, RenderSwitchNode::create(CCNode::node(), 256)->getBits());
    EXPECT_EQ(0u, RenderSwitchNode::create(CCNode::node(), -1)->getBits()) << "-1 is 255";
    EXPECT_EQ(1u << 3, RenderSwitchNode::create(CCNode::node(), 259)->getBits());
    for (int bit = 0; bit < 32; ++bit) RenderSwitchNode::enableRenderBit(bit);
    RenderSwitchNode::enableRenderBit(40);
    // -3 becomes 253, past bit 31, so nothing is cleared and the mask stays full.
    RenderSwitchNode::disableRenderBit(-3);
    EXPECT_EQ(0xffffffffu, RenderSwitchNode::getRenderMask());
    RenderSwitchNode::setRenderMask(40);
    EXPECT_EQ(0u, RenderSwitchNode::getRenderMask());
    frame(0.1);
    EXPECT_TRUE(colorNear(at(50, 50), {0, 0, 255, 255}));
}

TEST_F(RenderSwitchTest, ABitZeroNodeShowsOnScreenButNotInARenderTextureDrawnWithBitZeroCleared)
{
    RenderSwitchNode::setRenderMask(0);
    // A cleared bit stops drawing only: actions go on.
    wrapper->runAction(CCDelayTime::actionWithDuration(10));
    frame(0.1);
    EXPECT_TRUE(colorNear(at(50, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(150, 150), {0, 0, 255, 255}));

    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(480, 320);
    ASSERT_NE(nullptr, rt);
    rt->beginWithClear(0, 0, 0, 1);
    // The overlay bit is off just for the visit. Screen and texture share the one mask, so both
    // bits are put back before the next frame; left cleared, the overlay would be missing on
    // screen too.
    RenderSwitchNode::disableRenderBit(RenderSwitchNode::kBitOverlays);
    RenderSwitchNode::enableRenderBit(RenderSwitchNode::kBitRenderToTexture);
    scene->visit();
    RenderSwitchNode::disableRenderBit(RenderSwitchNode::kBitRenderToTexture);
    RenderSwitchNode::enableRenderBit(RenderSwitchNode::kBitOverlays);
    rt->end();
    CCImage* image = rt->newCCImage();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(colorNear(imagePixel(*image, 50, 50), {0, 0, 255, 255}));
    image->release();
    EXPECT_EQ(1u, wrapper->numberOfRunningActions());

    frame(0.1);
    EXPECT_TRUE(colorNear(at(50, 50), {255, 0, 0, 255})) << "back on screen";
}

// ---- mesh ----

class MeshTest : public testsupport::GLTest {
protected:
    // A quad of vertices from x0 to x1 over the whole height as two triangles, in a colour.
    static void quad(util::Mesh* mesh, float x0, float x1, float r, float g, float b)
    {
        const float pts[6][2] = {{x0, 0}, {x1, 0}, {x0, 320}, {x1, 0}, {x1, 320}, {x0, 320}};
        for (const auto& p : pts) {
            mesh->setColor(r, g, b, 1);
            mesh->addVertex(p[0], p[1], 0);
        }
    }
    static void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static bool enabled(GLenum state) { return glIsEnabled(state) == GL_TRUE; }
};

TEST_F(MeshTest, DrawnTwiceWithoutWritesItUploadsOnceAndDrawsTheSame)
{
    util::Mesh* mesh = util::Mesh::create(12, true, false, false);
    ASSERT_NE(nullptr, mesh);
    // The vertices carry no texture coordinates, so texturing is off and the pixels show plain
    // vertex colours. It is switched off again before the later draws, which then do not depend on
    // what the draw before left enabled.
    glDisable(GL_TEXTURE_2D);
    quad(mesh, 0, 240, 1, 0, 0);
    quad(mesh, 240, 480, 0, 1, 0);
    EXPECT_TRUE(mesh->isDirty());
    // draw() uploads pending writes itself; no commit() is needed before it.
    mesh->draw(GL_TRIANGLES);
    EXPECT_EQ(1, mesh->getUploadCount());
    EXPECT_EQ(12, mesh->getDrawCount());
    EXPECT_TRUE(colorNear(testsupport::glPixel(100, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(testsupport::glPixel(300, 100), {0, 255, 0, 255}));
    // Without the clear, pixels left by the first draw would pass the checks on the second.
    clear();
    glDisable(GL_TEXTURE_2D);
    mesh->draw(GL_TRIANGLES);
    EXPECT_EQ(1, mesh->getUploadCount());
    EXPECT_TRUE(colorNear(testsupport::glPixel(100, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(testsupport::glPixel(300, 100), {0, 255, 0, 255}));

    // The renderer's default client state comes back, without an array buffer.
    EXPECT_TRUE(enabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(enabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(enabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(enabled(GL_NORMAL_ARRAY));
    // -1 is no buffer name, so a query that writes nothing cannot pass for 0.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);

    // Fewer vertices after a commit: only the new ones are drawn.
    quad(mesh, 0, 240, 0, 0, 1);
    clear();
    glDisable(GL_TEXTURE_2D);
    mesh->draw(GL_TRIANGLES);
    EXPECT_EQ(2, mesh->getUploadCount());
    // Writing after a draw starts again at the first vertex: the count is 6, not 18, and the right
    // half stays black because the green quad is no longer drawn.
    EXPECT_EQ(6, mesh->getDrawCount());
    EXPECT_TRUE(colorNear(testsupport::glPixel(100, 100), {0, 0, 255, 255}));
    EXPECT_TRUE(colorNear(testsupport::glPixel(300, 100), {0, 0, 0, 255}));
}

TEST_F(MeshTest, WritesBeyondTheCapacityAreIgnored)
{
    util::Mesh* mesh = util::Mesh::create(3, true, true, true);
    ASSERT_NE(nullptr, mesh);
    // Five vertices go into room for three: the last two are dropped and the count stays at 3.
    for (int i = 0; i < 5; ++i) {
        mesh->setColor(1, 1, 1, 1);
        mesh->setTexCoord(0, 0);
        mesh->addVertex(static_cast<float>(i), 0, 0);
    }
    mesh->commit();
    EXPECT_EQ(3, mesh->getDrawCount());
    mesh->draw(GL_TRIANGLES, 0, 10);  // past the buffers: nothing drawn
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(nullptr, util::Mesh::create(-1, false, false, false));
}

// ---- diamond ----

TEST_F(MeshTest, ADiamondTouchesTheMiddleOfEachSideInPixels)
{
    game::DiamondShapeNode* d = game::DiamondShapeNode::create(kRed, 64, 32);
    ASSERT_NE(nullptr, d);
    // The pointer is taken once and read again after the resize below, so the checks rely on the
    // node rewriting its vertices in place.
    const ccVertex2F* v = d->getQuadVertices();
    // The order is bottom, right, left, top, which as a triangle strip covers the diamond with two
    // triangles.
    const float expected[4][2] = {{32, 0}, {64, 16}, {0, 16}, {32, 32}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i][0], v[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i][1], v[i].y) << i;
    }
    EXPECT_FLOAT_EQ(64, d->getContentSize().width);

    CCSetContentScaleFactorValue(2);
    // Setting the same size again makes the node work out its vertices with the new factor: 64 x
    // 32 points become 128 x 64 pixels.
    d->setContentSize(CCSize(64, 32));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(2 * expected[i][0], v[i].x) << i;
        EXPECT_FLOAT_EQ(2 * expected[i][1], v[i].y) << i;
    }
    EXPECT_FLOAT_EQ(32, d->getContentSize().height) << "the node's size stays in points";
    // The factor is global and would otherwise carry over into later tests.
    CCSetContentScaleFactorValue(1);
}

class DiamondSceneTest : public testsupport::SceneGLTest {};

TEST_F(DiamondSceneTest, DrawsAFilledDiamond)
{
    CCScene* scene = CCScene::node();
    game::DiamondShapeNode* d = game::DiamondShapeNode::create(kRed, 200, 100);
    d->setPosition(CCPoint(100, 100));
    scene->addChild(d);
    runScene(scene);
    frame(0.1);
    EXPECT_TRUE(colorNear(at(200, 150), {255, 0, 0, 255})) << "centre";
    // A point is inside if its distances from the centre (200, 150), divided by the half sizes 100
    // and 50, add up to at most 1. Here 90/100 + 45/50 = 1.8 is outside; the last point, with
    // 95/100 + 0, is just inside.
    EXPECT_TRUE(colorNear(at(110, 105), {0, 0, 0, 255})) << "bottom left corner of the rectangle";
    EXPECT_TRUE(colorNear(at(290, 195), {0, 0, 0, 255})) << "top right corner";
    EXPECT_TRUE(colorNear(at(105, 150), {255, 0, 0, 255})) << "near the left tip";
}

// ---- stretch box ----

// A 64 x 64 texture whose every texel has its own colour.
CCTexture2D* patternTexture()
{
    std::vector<unsigned char> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = &px[(y * 64 + x) * 4];
            // Red gives the column and green the row in steps of 4, so a cell shifted by one texel
            // fails an exact comparison.
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 4);
            p[2] = static_cast<unsigned char>(((x + y) % 4) * 60);
            p[3] = 255;
        }
    }
    auto* t = new CCTexture2D();
    t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CCSize(64, 64));
    // Nearest-texel sampling; linear filtering could blend neighbours and spoil the exact match.
    t->setAliasTexParameters();
    t->autorelease();
    return t;
}

struct FrameCase {
    const char* name;
    CCRect rect;  // pixels, in the frame's own orientation
    bool rotated;
    // Distance from the centre of the untrimmed box to the centre of the trimmed rect, y up. With
    // 4 of 30 columns cut on the left and 24 kept, the centre is at 4 + 12 = 16 instead of 15, so
    // x is 1.
    CCPoint offset;
    CCSize original;
};

class StretchBoxCorners : public testsupport::SceneGLTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(StretchBoxCorners, ThreeTimesTheWidthKeepsTheCornerCellsPixelIdentical)
{
    const FrameCase& c = GetParam();
    CCSpriteFrame* sheetFrame =
        CCSpriteFrame::frameWithTexture(patternTexture(), c.rect, c.rotated, c.offset, c.original);
    // The untrimmed size sets the positions and cells, so trimmed margins count as part of a
    // corner cell and show the black background in sprite and box alike.
    const float ow = c.original.width, oh = c.original.height;

    CCScene* scene = CCScene::node();
    CCLayerColor* back = CCLayerColor::layerWithColor(ccColor4B{0, 0, 0, 255});
    scene->addChild(back);
    // The frame as a sprite, its untrimmed box with the lower left corner at (20, 20).
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(sheetFrame);
    sprite->setAnchorPoint(CCPoint(0, 0));
    sprite->setPosition(CCPoint(20, 20));
    scene->addChild(sprite);
    util::StretchBox* box = util::StretchBox::create(sheetFrame, 3 * ow, oh + 12);
    ASSERT_NE(nullptr, box);
    box->setPosition(CCPoint(120, 120));
    scene->addChild(box);
    runScene(scene);
    frame(0);

    // The cells are thirds of the untrimmed size: 30 x 24 gives 10 x 8, and 24 x 18 gives 8 x 6.
    // In the box they keep that size and move out to its corners.
    const int cw = static_cast<int>(ow / 3), ch = static_cast<int>(oh / 3);
    const float bw = 3 * ow, bh = oh + 12;
    // Corner cells: sprite origin, box origin (lower left of the cell).
    const struct {
        float sx, sy, bx, by;
    } cells[] = {
        {0, 0, 0, 0},
        {ow - cw, 0, bw - cw, 0},
        {0, oh - ch, 0, bh - ch},
        {ow - cw, oh - ch, bw - cw, bh - ch},
    };
    int compared = 0;
    for (const auto& cell : cells) {
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                const Rgba s =
                    testsupport::glPixel(20 + static_cast<int>(cell.sx) + x, 20 + static_cast<int>(cell.sy) + y);
                const Rgba b =
                    testsupport::glPixel(120 + static_cast<int>(cell.bx) + x, 120 + static_cast<int>(cell.by) + y);
                // Tolerance 0 asks for identical pixels, and the assertion stops at the first
                // difference rather than reporting hundreds.
                ASSERT_TRUE(colorNear(b, s, 0))
                    << c.name << " cell (" << cell.bx << "," << cell.by << ") pixel " << x << "," << y;
                ++compared;
            }
        }
    }
    // Guards against loops that compared nothing: the 30 x 24 frames give 4 * 10 * 8 = 320 pixels.
    EXPECT_EQ(4 * cw * ch, compared);
    // The stretched middle is drawn too (not the background).
    const Rgba middle = testsupport::glPixel(120 + static_cast<int>(bw / 2), 120 + static_cast<int>(bh / 2));
    EXPECT_FALSE(colorNear(middle, {0, 0, 0, 255}, 0)) << c.name;
}

// The last case trims 2 columns on the right and 2 rows at the bottom: 22 / 2 = 11 is 1 left of
// the centre 12, and 2 + 8 = 10 is 1 above the centre 9, hence (-1, 1). The names become part of
// the test names, so they must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, StretchBoxCorners,
    ::testing::Values(FrameCase{"plain", CCRect(2, 3, 30, 24), false, CCPoint(0, 0), CCSize(30, 24)},
                      // 6 transparent columns trimmed (4 left, 2 right), 4 rows (3 top, 1 bottom)
                      FrameCase{"trimmed", CCRect(8, 4, 24, 20), false, CCPoint(1, -1), CCSize(30, 24)},
                      // rotated: 24 x 18 in the frame's orientation, 18 x 24 texels
                      FrameCase{"rotated", CCRect(10, 30, 24, 18), true, CCPoint(0, 0), CCSize(24, 18)},
                      FrameCase{"rotated_trimmed", CCRect(36, 2, 22, 16), true, CCPoint(-1, 1), CCSize(24, 18)}),
    [](const ::testing::TestParamInfo<FrameCase>& param) { return std::string(param.param.name); });

}  // namespace
