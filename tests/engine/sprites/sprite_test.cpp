/*
 * Draws sprites, batches, labels and progress bars off screen and compares pixels and node state
 * with worked-out values. Each test adds nodes to a running scene, calls frame() or frames() to
 * advance time and draw, and then reads pixels with at(), in the same coordinates as node
 * positions. Changes to a node show up in the pixels only after another frame. Frames also drain
 * the autorelease pool, so an object that is not attached to the scene must be retained to survive
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gl_test_support.h"

using namespace cocos2d;
using testsupport::colorNear;
using testsupport::Rgba;

namespace {

// Starts every test on an empty running scene with two small textures on disk. The scene pointer
// is not retained here; it stays usable because the director holds the running scene.
class SpriteTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override
    {
        SceneGLTest::SetUp();
        CCFileUtils::setResourcePath(dir.path() + "/");
        testsupport::writeSolidPNG(dir, "white.png", 16, 16, {255, 255, 255, 255});
        // Left half red, right half blue.
        testsupport::writeTestPNG(dir, "halves.png", 16, 8, [](int x, int) {
            return x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
        });
        scene = CCScene::node();
        runScene(scene);
    }
    // With the default centre anchor, (x, y) is the middle of the picture: a 16 px wide sprite at
    // 50 covers 42 to 58.
    CCSprite* add(const char* file, float x, float y)
    {
        CCSprite* s = CCSprite::spriteWithFile(file);
        EXPECT_NE(nullptr, s);
        s->setPosition(CCPoint(x, y));
        scene->addChild(s);
        return s;
    }
    testsupport::TempDir dir;
    CCScene* scene = nullptr;
};

TEST_F(SpriteTest, HalfOpaqueWhiteOverBlackIsMidGrey)
{
    CCSprite* s = add("white.png", 50, 50);
    s->setOpacity(128);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(50, 50), {128, 128, 128, 255}, 2));
    // Lies outside the sprite. Zero tolerance, because an untouched background has to be exactly
    // the clear colour.
    EXPECT_TRUE(colorNear(at(100, 100), {0, 0, 0, 255}, 0));
}

TEST_F(SpriteTest, TintToAndFadeToReachMidValuesAtHalfTime)
{
    CCSprite* tinted = add("white.png", 50, 50);
    CCSprite* faded = add("white.png", 100, 50);
    tinted->runAction(CCTintTo::actionWithDuration(1.0f, 0, 0, 0));
    faded->runAction(CCFadeTo::actionWithDuration(1.0f, 0));
    frame(0.1);  // the first step counts no time
    // Five counted steps make 0.5 s of the 1 s actions, so 255 has fallen halfway, to 127.5.
    // Tinting and fading give the same grey because the background is black.
    frames(5, 0.1);
    EXPECT_NEAR(127.5, tinted->getColor().r, 2.0);
    EXPECT_NEAR(127.5, faded->getOpacity(), 2.0);
    EXPECT_TRUE(colorNear(at(50, 50), {128, 128, 128, 255}, 3));
    EXPECT_TRUE(colorNear(at(100, 50), {128, 128, 128, 255}, 3));
    // Brings the total to 1.1 s, past the end, so rounding in the summed steps cannot leave the
    // actions just short of their targets.
    frames(6, 0.1);
    EXPECT_EQ(0, tinted->getColor().r);
    EXPECT_EQ(0, faded->getOpacity());
}

TEST_F(SpriteTest, FlipsMirrorTheTexture)
{
    CCSprite* plain = add("halves.png", 50, 50);
    CCSprite* flipped = add("halves.png", 50, 150);
    flipped->setFlipX(true);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(45, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(55, 50), {0, 0, 255, 255}));
    // The flipped sprite covers the same 42 to 58 span, so the same two x positions must show
    // swapped colours.
    EXPECT_TRUE(colorNear(at(45, 150), {0, 0, 255, 255}));
    EXPECT_TRUE(colorNear(at(55, 150), {255, 0, 0, 255}));
    EXPECT_EQ(plain->getContentSize(), flipped->getContentSize());
}

TEST_F(SpriteTest, ColourModulatesAndAnchorPlacesTheQuad)
{
    CCSprite* s = add("white.png", 40, 40);
    s->setColor(ccc3(255, 128, 0));
    // With the anchor at the lower left corner and scale 2, the 16 px quad covers 40 to 72 on both
    // axes. The probes at 70 and 74, and at 41 and 38, straddle those edges.
    s->setAnchorPoint(CCPoint(0, 0));
    s->setScale(2.f);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(41, 41), {255, 128, 0, 255}));
    EXPECT_TRUE(colorNear(at(70, 70), {255, 128, 0, 255}));
    EXPECT_TRUE(colorNear(at(74, 74), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(at(38, 38), {0, 0, 0, 255}, 0));
    EXPECT_EQ(CCRect(40, 40, 32, 32), s->boundingBox());
}

TEST_F(SpriteTest, ScratchSpriteOnCapacityOneBatchMatchesNormalDrawing)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("halves.png");
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(texture, 1);
    CCSpriteFrame* f = CCSpriteFrame::frameWithTexture(texture, CCRect(2, 1, 12, 6));

    CCSprite* normal = CCSprite::spriteWithSpriteFrame(f);
    normal->setPosition(CCPoint(123, 45));
    normal->setAnchorPoint(CCPoint(0.5f, 0));

    CCSprite* scratch = CCSprite::node();
    // Attaches the sprite to the batch's atlas without making it a child. Its quad is then
    // expected in the batch's coordinates instead of its own local ones.
    scratch->useBatchNode(batch);
    scratch->setTexture(texture);
    scratch->setDisplayFrame(f);
    scratch->setPosition(CCPoint(123, 45));
    scratch->setAnchorPoint(CCPoint(0.5f, 0));
    // Comes last because it computes the quad's corners from the frame, position and anchor set
    // above.
    scratch->updateTransform();

    const ccV3F_C4B_T2F_Quad& n = normal->getQuad();
    const ccV3F_C4B_T2F_Quad& q = scratch->getQuad();
    const CCAffineTransform t = normal->nodeToParentTransform();
    // The normal sprite's corners are local, so they go through its transform before the
    // comparison; texture coordinates must match as they are.
    auto expectCorner = [&t](const ccV3F_C4B_T2F& local, const ccV3F_C4B_T2F& batched) {
        const CCPoint p = CCPointApplyAffineTransform(CCPoint(local.vertices.x, local.vertices.y), t);
        EXPECT_FLOAT_EQ(p.x, batched.vertices.x);
        EXPECT_FLOAT_EQ(p.y, batched.vertices.y);
        EXPECT_FLOAT_EQ(local.texCoords.u, batched.texCoords.u);
        EXPECT_FLOAT_EQ(local.texCoords.v, batched.texCoords.v);
    };
    expectCorner(n.bl, q.bl);
    expectCorner(n.br, q.br);
    expectCorner(n.tl, q.tl);
    expectCorner(n.tr, q.tr);
    // Worked by hand, so that an error shared by both sprites is caught too: the left edge is 123
    // - 12 / 2 = 117, and the anchor's y of 0 puts the bottom at 45. In the 16x8 texture the lower
    // left texel corner is (2, 1 + 6), hence 2/16 and 7/8.
    EXPECT_FLOAT_EQ(117.f, q.bl.vertices.x);
    EXPECT_FLOAT_EQ(45.f, q.bl.vertices.y);
    EXPECT_FLOAT_EQ(2.f / 16.f, q.bl.texCoords.u);
    EXPECT_FLOAT_EQ(7.f / 8.f, q.bl.texCoords.v);
    // The scratch sprite was never added: the atlas stays empty.
    EXPECT_EQ(0u, batch->getTextureAtlas()->getTotalQuads());
}

TEST_F(SpriteTest, BatchDrawsAllSpritesInOneCallAndFollowsChanges)
{
    // Capacity 1 with three sprites forces the atlas to grow while children are being added.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithFile("white.png", 1);
    scene->addChild(batch);
    CCSprite* sprites[3];
    for (int i = 0; i < 3; ++i) {
        sprites[i] = CCSprite::spriteWithTexture(batch->getTexture());
        sprites[i]->setPosition(CCPoint(50.f + 40 * i, 50));
        batch->addChild(sprites[i]);
    }
    frame(0.016);
    EXPECT_EQ(1u, CCGLRenderer::sharedRenderer()->drawCallsLastFrame());
    EXPECT_EQ(3u, batch->getTextureAtlas()->getTotalQuads());
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 3u);
    EXPECT_TRUE(colorNear(at(90, 50), {255, 255, 255, 255}));

    // Moving, hiding, colouring and removing reach the atlas.
    sprites[0]->setPosition(CCPoint(50, 150));
    sprites[1]->setIsVisible(false);
    sprites[2]->setColor(ccc3(0, 255, 0));
    frame(0.016);
    EXPECT_TRUE(colorNear(at(50, 150), {255, 255, 255, 255}));
    // The old place must be empty: the quad was moved, not drawn a second time.
    EXPECT_TRUE(colorNear(at(50, 50), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(at(90, 50), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(at(130, 50), {0, 255, 0, 255}));
    // The batch gives up its reference here, so sprites[2] is not used again below.
    batch->removeChild(sprites[2], true);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(130, 50), {0, 0, 0, 255}, 0));
    EXPECT_FALSE(sprites[0]->getTexture() == nullptr);
}

TEST_F(SpriteTest, BatchOrderFollowsZAndSpriteChildren)
{
    CCTexture2D* white = CCTextureCache::sharedTextureCache()->addImage("white.png");
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(white);
    scene->addChild(batch);
    CCSprite* back = CCSprite::spriteWithTexture(white);
    CCSprite* front = CCSprite::spriteWithTexture(white);
    back->setColor(ccc3(255, 0, 0));
    front->setColor(ccc3(0, 0, 255));
    back->setPosition(CCPoint(50, 50));
    front->setPosition(CCPoint(54, 50));
    // Added in the opposite order to their z values, so the result shows that z decides and not
    // the order of adding. The sprites cover 42 to 58 and 46 to 62; x = 52 lies in both.
    batch->addChild(front, 2);
    batch->addChild(back, 1);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(52, 50), {0, 0, 255, 255}));
    batch->reorderChild(back, 3);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(52, 50), {255, 0, 0, 255}));

    // A child sprite moves with its parent, below it when its z is negative.
    CCSprite* child = CCSprite::spriteWithTexture(white);
    child->setColor(ccc3(0, 255, 0));
    // Relative to the parent's lower left corner. The parent's centre is (8,8), so the child sits
    // 30 above it, at (50,80) in the scene, clear of the parent's own pixels.
    child->setPosition(CCPoint(8, 8 + 30));
    back->addChild(child, -1);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(50, 80), {0, 255, 0, 255}));
    back->setPosition(CCPoint(150, 50));
    frame(0.016);
    EXPECT_TRUE(colorNear(at(150, 80), {0, 255, 0, 255}));
    EXPECT_TRUE(colorNear(at(50, 80), {0, 0, 0, 255}, 0));
    // Drawing order, flattened: front has z 2 and back z 3, and the child with z -1 comes just
    // before its parent.
    const std::vector<CCSprite*>& order = batch->getDescendants();
    ASSERT_EQ(3u, order.size());
    EXPECT_EQ(front, order[0]);
    EXPECT_EQ(child, order[1]);
    EXPECT_EQ(back, order[2]);
}

TEST_F(SpriteTest, SeparateSpritesDrawOneCallEach)
{
    for (int i = 0; i < 4; ++i) add("white.png", 20.f + 20 * i, 20);
    frame(0.016);
    // Sharing a texture does not merge draws by itself; that takes a batch node.
    EXPECT_EQ(4u, CCGLRenderer::sharedRenderer()->drawCallsLastFrame());
}

TEST_F(SpriteTest, AnimateShowsFramesByTimeAndKeepsTheLast)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("halves.png");
    CCMutableArray<CCSpriteFrame*>* list = new CCMutableArray<CCSpriteFrame*>();
    for (int i = 0; i < 3; ++i) list->addObject(CCSpriteFrame::frameWithTexture(texture, CCRect(4.f * i, 0, 4, 8)));
    CCAnimation* animation = CCAnimation::animationWithFrames(list, 0.1f);
    list->release();
    animation->retain();  // frames drain the autorelease pool
    ASSERT_EQ(3u, animation->getFrames()->count());

    CCSprite* s = CCSprite::spriteWithSpriteFrame(animation->getFrames()->getObjectAtIndex(0));
    scene->addChild(s);
    CCAnimate* animate = CCAnimate::actionWithAnimation(animation, false);
    EXPECT_FLOAT_EQ(0.3f, animate->getDuration());
    s->runAction(animate);
    frame(0.05);  // start: no time counted
    // 0.25 s falls into the third 0.1 s slot, so frame 2 shows. Four more steps reach 0.45 s, past
    // the 0.3 s duration, and the last frame stays because restoring is off.
    frames(5, 0.05);
    EXPECT_TRUE(s->isFrameDisplayed(animation->getFrames()->getObjectAtIndex(2)));
    frames(4, 0.05);
    EXPECT_EQ(0u, s->numberOfRunningActions());
    EXPECT_TRUE(s->isFrameDisplayed(animation->getFrames()->getObjectAtIndex(2)));

    // Restoring puts the frame shown before the start back at the end.
    s->setDisplayFrame(animation->getFrames()->getObjectAtIndex(1));
    s->runAction(CCAnimate::actionWithAnimation(animation, true));
    frames(3, 0.05);
    EXPECT_TRUE(s->isFrameDisplayed(animation->getFrames()->getObjectAtIndex(0)));
    frames(10, 0.05);
    // Frame 1 starts at x = 4, so this rectangle proves that it was put back after the animation
    // had shown the others.
    EXPECT_EQ(CCRect(4, 0, 4, 8), s->getTextureRect());
    animation->release();
}

TEST_F(SpriteTest, LabelAtlasSizesAndDrawsDigits)
{
    // Ten 7x11 digits; digit d is grey level 20 * (d + 1).
    testsupport::writeTestPNG(dir, "digits.png", 70, 11, [](int x, int) {
        const int v = 20 * (x / 7 + 1);
        return Rgba{v, v, v, 255};
    });
    CCLabelAtlas* label = CCLabelAtlas::labelWithString("0123", "digits.png", 7, 11, '0');
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(CCSize(28, 11), label->getContentSize());
    label->setPosition(CCPoint(100, 100));
    scene->addChild(label);
    frame(0.016);
    // Samples 3 px into each 7 px cell and near the middle of the 11 px height.
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(colorNear(at(100 + 7.f * d + 3, 105), {20 * (d + 1), 20 * (d + 1), 20 * (d + 1), 255})) << d;
    }
    label->setString("907");
    EXPECT_EQ(CCSize(21, 11), label->getContentSize());
    EXPECT_STREQ("907", label->getString());
    frame(0.016);
    EXPECT_TRUE(colorNear(at(103, 105), {200, 200, 200, 255}));
    // Inside the former fourth cell, 121 to 128: the shorter string must not leave the old digit
    // behind.
    EXPECT_TRUE(colorNear(at(124, 105), {0, 0, 0, 255}, 0));
    // Longer than the string the label was created with, so the label has to make room: 12 x 7 =
    // 84.
    label->setString("123456789012");
    EXPECT_EQ(CCSize(84, 11), label->getContentSize());
    EXPECT_EQ(nullptr, CCLabelAtlas::labelWithString("1", "missing.png", 7, 11, '0'));
}

TEST_F(SpriteTest, HorizontalProgressBarShowsItsPercentage)
{
    CCProgressTimer* bar = CCProgressTimer::progressWithFile("halves.png");
    ASSERT_NE(nullptr, bar);
    bar->setType(kCCProgressTimerTypeHorizontalBarLR);
    bar->setPercentage(50);
    bar->setScale(4.f);
    bar->setPosition(CCPoint(100, 100));
    scene->addChild(bar);
    frame(0.016);
    // 64x32 on screen from (68, 84): the left half (red) shows, the right half does not.
    EXPECT_TRUE(colorNear(at(80, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(120, 100), {0, 0, 0, 255}, 0));
    // Out-of-range percentages are limited: 150 reads back as 100 and shows the right half too,
    // and -5 shows nothing.
    bar->setPercentage(150);
    EXPECT_FLOAT_EQ(100.f, bar->getPercentage());
    frame(0.016);
    EXPECT_TRUE(colorNear(at(120, 100), {0, 0, 255, 255}));
    bar->setPercentage(-5);
    frame(0.016);
    EXPECT_TRUE(colorNear(at(80, 100), {0, 0, 0, 255}, 0));
}

}  // namespace
