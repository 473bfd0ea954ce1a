/*
 * Draws outlined labels and a spinner through a headless GL scene and checks the pixels, sizes and
 * angles that result. The label tests put one label on the screen with show(), then boxes() sorts
 * the captured pixels into white text and red outline, and the two bounding boxes are compared.
 * Red is set as the outline colour because the default black could not be told from the
 * background.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "cocos2d.h"
#include "gl_test_support.h"
#include "zkutil/engine/outline_label.h"
#include "zkutil/engine/spinner.h"

using namespace cocos2d;
using zkutil::CCOutlineLabelTTF;

namespace {

struct Box {
    // Starts inside out, so the first add() sets all four sides. Pixel coordinates are not
    // negative, so maxX stays below zero only while nothing was added.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
    void add(int x, int y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

class OutlineLabelTest : public testsupport::SceneGLTest {
protected:
    void TearDown() override
    {
        ccPurgeTextFonts();
        SceneGLTest::TearDown();
    }
    // Shows the node in the middle of a black screen and draws one frame.
    void show(CCNode* node)
    {
        CCScene* scene = CCScene::node();
        const CCSize win = winSize();
        node->setPosition(CCPoint(win.width / 2, win.height / 2));
        scene->addChild(node);
        runScene(scene);
        frame(1.0 / 60);
    }
    // Boxes of the white pixels and of the pixels in the outline colour (pure red).
    void boxes(Box* white, Box* red)
    {
        testsupport::forEachCapturedPixel([&](int x, int y, const unsigned char* p) {
            // Blended edge pixels belong to neither box: a half-way mix of white and red, about
            // (255, 128, 128), fails both tests.
            if (p[0] > 220 && p[1] > 220 && p[2] > 220) white->add(x, y);
            if (p[0] > 200 && p[1] < 40 && p[2] < 40) red->add(x, y);
        });
    }
    const ccColor3B kRed = {255, 0, 0};
};

}  // namespace

TEST_F(OutlineLabelTest, OutlineSurroundsTheWhiteTextOnEverySide)
{
    CCOutlineLabelTTF* label = CCOutlineLabelTTF::labelWithString("HOI", CCSizeZero, CCTextAlignmentCenter, "", 40, 1);
    ASSERT_NE(nullptr, label->getOutlineSprite());
    EXPECT_EQ(1, label->getOutlineWidthInPixels());
    EXPECT_TRUE(label->getOutlineColor().r == 0 && label->getOutlineColor().g == 0 && label->getOutlineColor().b == 0);
    const CCSize plain = label->getTextSprite()->getContentSize();
    // The outline adds its width on both sides: 1 + 1 = 2 at a scale factor of 1.
    EXPECT_EQ(plain.width + 2, label->getContentSize().width) << "the label is as large as the outline";
    EXPECT_EQ(plain.height + 2, label->getContentSize().height);
    label->setOutlineColor(kRed);
    show(label);

    Box white, red;
    boxes(&white, &red);
    // The variable's value is the path of the PNG to write. The dump is for looking at by eye and
    // affects no check.
    if (const char* dump = std::getenv("KELMORA_DUMP_CAPTURE")) {
        const std::vector<unsigned char> px = testsupport::captureFrame();
        ccWritePNG(dump, CCHeadlessGL::width(), CCHeadlessGL::height(), px.data());
    }
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(red.empty());
    // The outline reaches past the text on the left, right, top and bottom, by the
    // same amount on opposite sides: the text sits in its middle.
    EXPECT_LT(red.minX, white.minX);
    EXPECT_GT(red.maxX, white.maxX);
    EXPECT_LT(red.minY, white.minY);
    EXPECT_GT(red.maxY, white.maxY);
    EXPECT_EQ(white.minX - red.minX, red.maxX - white.maxX);
    EXPECT_EQ(white.minY - red.minY, red.maxY - white.maxY);
}

TEST_F(OutlineLabelTest, SetStringKeepsTheOutlineColour)
{
    CCOutlineLabelTTF* label = CCOutlineLabelTTF::labelWithString("A", CCSizeZero, CCTextAlignmentCenter, "", 40, 2);
    label->setOutlineColor(kRed);
    label->setString("WWW");
    EXPECT_STREQ("WWW", label->getString());
    ASSERT_NE(nullptr, label->getOutlineSprite());
    // Reads the colour from the sprite, not from the label, so the label must have given it to the
    // outline sprite it holds after the text changed.
    EXPECT_EQ(255, label->getOutlineSprite()->getColor().r);
    show(label);
    Box white, red;
    boxes(&white, &red);
    EXPECT_FALSE(red.empty());
    EXPECT_FALSE(white.empty());
}

TEST_F(OutlineLabelTest, OutlineZeroMakesOnlyTheTextSprite)
{
    CCOutlineLabelTTF* label = CCOutlineLabelTTF::labelWithString("Plain", CCSizeZero, CCTextAlignmentLeft, "", 30, 0);
    EXPECT_EQ(nullptr, label->getOutlineSprite());
    ASSERT_NE(nullptr, label->getTextSprite());
    EXPECT_EQ(label->getTextSprite()->getContentSize().width, label->getContentSize().width);
    label->setOutlineColor(kRed);
    EXPECT_EQ(0, label->getOutlineColor().r) << "no outline sprite: nothing changes";
    label->setColor(kRed);
    EXPECT_EQ(255, label->getColor().r);
    label->setOpacity(128);
    EXPECT_EQ(128, label->getOpacity());
    // Must go back to opaque before drawing: at 128 the red over black would come out near 128,
    // below the limit of 200 in boxes().
    label->setOpacity(255);
    show(label);
    Box white, red;
    boxes(&white, &red);
    EXPECT_TRUE(white.empty()) << "the text is tinted red";
    EXPECT_FALSE(red.empty());

    // Empty text leaves no text sprite at all, so the getters below have to answer zero without
    // one.
    label->setString("");
    EXPECT_EQ(nullptr, label->getTextSprite());
    EXPECT_EQ(0, label->getOpacity());
    EXPECT_EQ(0, label->getContentSize().width);
}

TEST_F(OutlineLabelTest, OutlineWidthIsScaledToPixels)
{
    CCSetContentScaleFactorValue(2.0f);
    CCOutlineLabelTTF* label = CCOutlineLabelTTF::labelWithString("Hd", CCSizeZero, CCTextAlignmentCenter, "", 20, 2);
    // Two points at scale 2 make 4 pixels, and both sides together add the 8 checked below.
    EXPECT_EQ(4, label->getOutlineWidthInPixels());
    const CCSize plain = label->getTextSprite()->getContentSizeInPixels();
    const CCSize outlined = label->getOutlineSprite()->getContentSizeInPixels();
    EXPECT_EQ(plain.width + 8, outlined.width);
    EXPECT_EQ(plain.height + 8, outlined.height);
    // The scale factor is global and would change the sizes in later tests. The checks above are
    // EXPECTs, so a failed one still reaches this line.
    CCSetContentScaleFactorValue(1.0f);
}

TEST_F(OutlineLabelTest, SpinnerTurnsHalfWayInHalfItsPeriod)
{
    CCTexture2D* texture = new CCTexture2D();
    const unsigned char pixels[4 * 4 * 4] = {};
    ASSERT_TRUE(texture->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSize(4, 4)));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
        CCSpriteFrame::frameWithTexture(texture, CCRect(0, 0, 4, 4)), "spinner.png");
    // Gives up the reference from new; the cached frame keeps the texture alive for the spinner.
    texture->release();

    EXPECT_EQ(nullptr, zkutil::CCSpinner::spinnerWithImageAndSpeed("no-such-frame.png", 2.0f));
    zkutil::CCSpinner* spinner = zkutil::CCSpinner::spinnerWithImageAndSpeed("spinner.png", 2.0f);
    ASSERT_NE(nullptr, spinner);
    show(spinner);
    for (int i = 0; i < 16; ++i) {
        frame(1.0 / 16);
    }
    // A period of 2 seconds turns 180 degrees in the 16 steps of 1/16 second. One step is 11.25
    // degrees, so the tolerance of 12 allows for about one step.
    EXPECT_NEAR(180.0f, std::fmod(spinner->getRotation(), 360.f), 12.f);
    for (int i = 0; i < 16; ++i) {
        frame(1.0 / 16);
    }
    // Maps the angle to the range around zero, so that just under a full turn also counts as near:
    // 357 becomes 537, then 177, then -3.
    EXPECT_NEAR(0.0f, std::fmod(spinner->getRotation() + 180.f, 360.f) - 180.f, 12.f) << "it keeps turning";
}
