/*
 * Checks text labels and textures made from strings: their measured sizes, wrapping, content
 * scale, colour, and where their pixels land on the headless screen. The size tests question the
 * label or texture directly. The drawing tests put labels in a scene, run a frame and then read
 * the pixels back, so a change to a label shows only after another frame.
 */
#include <gtest/gtest.h>

#include "cocos2d.h"
#include "gl_test_support.h"

using namespace cocos2d;
using testsupport::Rgba;

namespace {

// Labels on a 480x320 headless screen.
class LabelTest : public testsupport::SceneGLTest {
protected:
    void TearDown() override
    {
        ccPurgeTextFonts();
        SceneGLTest::TearDown();
    }

    // Whether any pixel of the screen outside rect (design units, shrunk by 1 for the
    // filtered edge) has colour; and whether any inside has.
    void inkAround(const CCRect& rect, bool& inside, bool& outside)
    {
        // Both flags are cleared on entry, so a caller can reuse the same variables for a second
        // check.
        inside = outside = false;
        const int h = CCHeadlessGL::height();
        testsupport::forEachCapturedPixel([&](int x, int y, const unsigned char* p) {
            // A pixel counts as ink when at least one colour channel is 8 or more; alpha is
            // ignored.
            if (p[0] < 8 && p[1] < 8 && p[2] < 8) return;
            const float gx = x + 0.5f;
            // Label positions count upwards from the bottom, so the row is flipped: at a height of
            // 320, row 0 has its centre at 319.5.
            const float gy = h - y - 0.5f;  // rows run top to bottom
            // The box is taken one unit larger on each side. A box from 10 to 50 therefore accepts
            // pixel centres from 9.5 to 50.5.
            const bool in = gx >= rect.origin.x - 1 && gx <= rect.origin.x + rect.size.width + 1 &&
                            gy >= rect.origin.y - 1 && gy <= rect.origin.y + rect.size.height + 1;
            (in ? inside : outside) = true;
        });
    }
};

TEST_F(LabelTest, ContentSizeFollowsTheText)
{
    CCLabelTTF* label = CCLabelTTF::labelWithString("Town", "", 20);
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Town", label->getString());
    // A copy, because the label's own size changes with the setString calls below while this one
    // is still needed for comparison.
    const CCSize small = label->getContentSize();
    EXPECT_GT(small.width, 0);
    EXPECT_GT(small.height, 0);

    label->setString("Town of Kelmora");
    EXPECT_STREQ("Town of Kelmora", label->getString());
    EXPECT_GT(label->getContentSize().width, small.width);
    // Both texts fit on one line of the same font, so only the width may differ.
    EXPECT_EQ(small.height, label->getContentSize().height);

    label->setString("");
    EXPECT_EQ(0, label->getContentSize().width);
    EXPECT_EQ(0, label->getContentSize().height);
    // A null string is taken as empty, and getString then gives back an empty string, not null.
    label->setString(nullptr);
    EXPECT_STREQ("", label->getString());
    label->setString("Town");
    EXPECT_EQ(small.width, label->getContentSize().width);
}

TEST_F(LabelTest, DimensionsWithZeroHeightWrapAtTheWidth)
{
    CCLabelTTF* line = CCLabelTTF::labelWithString("lorem ipsum dolor sit amet consectetur", "", 16);
    CCLabelTTF* wrapped = CCLabelTTF::labelWithString("lorem ipsum dolor sit amet consectetur", CCSize(100, 0),
                                                      CCTextAlignmentLeft, "", 16);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_GT(line->getContentSize().width, 100);
    // The width is the one asked for, even where the broken lines are shorter. The height of 0
    // leaves the label free to grow with its lines, to at least three here.
    EXPECT_EQ(100, wrapped->getContentSize().width);
    EXPECT_GE(wrapped->getContentSize().height, 3 * line->getContentSize().height);
    EXPECT_EQ(100, wrapped->getDimensions().width);
    EXPECT_EQ(CCTextAlignmentLeft, wrapped->getAlignment());
    EXPECT_EQ(16, wrapped->getFontSize());
}

TEST_F(LabelTest, ContentScaleTwoKeepsPointSizes)
{
    CCLabelTTF* one = CCLabelTTF::labelWithString("Scale", CCSize(120, 0), CCTextAlignmentCenter, "", 18);
    const CCSize atOne = one->getContentSize();
    // The scale is global and has to be put back at the end. The checks in between are all EXPECT,
    // which do not leave the test early, so a failure still reaches the reset.
    CCSetContentScaleFactorValue(2.f);
    CCLabelTTF* two = CCLabelTTF::labelWithString("Scale", CCSize(120, 0), CCTextAlignmentCenter, "", 18);
    EXPECT_EQ(120, two->getContentSize().width);
    // 120 points at scale 2 need a texture 240 pixels wide, while the label goes on reporting 120.
    EXPECT_EQ(240u, two->getTexture()->getContentSizeInPixels().width);
    EXPECT_NEAR(atOne.height, two->getContentSize().height, 2.0);
    EXPECT_EQ(18, two->getFontSize());
    CCSetContentScaleFactorValue(1.f);
}

TEST_F(LabelTest, TextureFromStringMapsAlignmentAndTruncatesSizes)
{
    CCTexture2D* tex = new CCTexture2D();
    // The texture refuses a null string, unlike a label's setString.
    EXPECT_FALSE(tex->initWithString(nullptr, "", CCTextAlignmentCenter, 12));
    ASSERT_TRUE(tex->initWithString("Hi", CCSize(80.9f, 30.7f), CCTextAlignmentLeft, "", 14.9f));
    // Fractions are cut off, not rounded: 80.9 becomes 80 and 30.7 becomes 30.
    EXPECT_EQ(80, tex->getContentSizeInPixels().width);
    EXPECT_EQ(30, tex->getContentSizeInPixels().height);
    EXPECT_TRUE(tex->getHasPremultipliedAlpha());
    ASSERT_TRUE(tex->initWithString("Hi", "", CCTextAlignmentCenter, 14.f, 2));
    CCTexture2D* plain = new CCTexture2D();
    ASSERT_TRUE(plain->initWithString("Hi", "", CCTextAlignmentCenter, 14.f, 0));
    // The last argument adds its value on both sides, so 2 makes the texture 2 + 2 = 4 pixels
    // wider than 0 does.
    EXPECT_EQ(plain->getContentSizeInPixels().width + 4, tex->getContentSizeInPixels().width);
    plain->release();
    tex->release();
}

TEST_F(LabelTest, HeadlessLabelInksOnlyInsideItsBoundingBox)
{
    CCScene* scene = CCScene::node();
    CCLabelTTF* label = CCLabelTTF::labelWithString("Kelmora", "", 32);
    label->setPosition(CCPoint(200, 150));
    scene->addChild(label);
    runScene(scene);
    frame(1.0 / 60);
    bool inside = false, outside = false;
    inkAround(label->boundingBox(), inside, outside);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);

    // Moved and re-texted, the ink follows the new box.
    label->setString("A much longer town name");
    // With the anchor at the lower left corner, the box starts exactly at the position instead of
    // being centred on it.
    label->setAnchorPoint(CCPoint(0, 0));
    label->setPosition(CCPoint(10, 20));
    frame(1.0 / 60);
    inkAround(label->boundingBox(), inside, outside);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

TEST_F(LabelTest, ColourAndOpacityTintTheText)
{
    CCScene* scene = CCScene::node();
    CCLabelTTF* label = CCLabelTTF::labelWithString("MMMM", "", 48);
    label->setPosition(CCPoint(240, 160));
    label->setColor(ccc3(255, 0, 0));
    scene->addChild(label);
    runScene(scene);
    frame(1.0 / 60);
    EXPECT_EQ(255, label->getColor().r);
    EXPECT_EQ(0, label->getColor().g);

    int red = 0, other = 0;
    const std::vector<unsigned char> px = testsupport::captureFrame();
    // Four bytes per pixel, red first. Only strong red above 200 is counted as text, while green
    // or blue above 8 anywhere on the screen fails the test.
    for (size_t k = 0; k < px.size(); k += 4) {
        if (px[k] > 200) ++red;
        if (px[k + 1] > 8 || px[k + 2] > 8) ++other;
    }
    EXPECT_GT(red, 50);
    EXPECT_EQ(0, other);

    label->setOpacity(0);
    EXPECT_EQ(0, label->getOpacity());
    frame(1.0 / 60);
    const std::vector<unsigned char> faded = testsupport::captureFrame();
    int lit = 0;
    // The label is still tinted pure red, so the red channel alone shows whether anything was
    // drawn.
    for (size_t k = 0; k < faded.size(); k += 4) lit += faded[k] > 8;
    EXPECT_EQ(0, lit);
}

TEST_F(LabelTest, AlignmentPlacesLinesInsideTheDimensions)
{
    CCScene* scene = CCScene::node();
    CCLabelTTF* left = CCLabelTTF::labelWithString("ab", CCSize(200, 0), CCTextAlignmentLeft, "", 24);
    CCLabelTTF* right = CCLabelTTF::labelWithString("ab", CCSize(200, 0), CCTextAlignmentRight, "", 24);
    left->setAnchorPoint(CCPoint(0, 0));
    right->setAnchorPoint(CCPoint(0, 0));
    // The labels sit 150 units apart in height, so each band of rows scanned below holds the ink
    // of one label only.
    left->setPosition(CCPoint(0, 200));
    right->setPosition(CCPoint(0, 50));
    scene->addChild(left);
    scene->addChild(right);
    runScene(scene);
    frame(1.0 / 60);
    // Finds the leftmost and rightmost lit columns in the rows from y0 up to, but not including,
    // y1. Labels are white by default, so looking at red is enough.
    auto inkSpan = [&](float y0, float y1, int& minX, int& maxX) {
        minX = 10000;
        maxX = -1;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
            for (int x = 0; x < 480; ++x) {
                if (at(static_cast<float>(x), static_cast<float>(y)).r > 8) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            }
        }
    };
    int lMin, lMax, rMin, rMax;
    inkSpan(200, 200 + left->getContentSize().height, lMin, lMax);
    inkSpan(50, 50 + right->getContentSize().height, rMin, rMax);
    // Both labels are 200 wide and start at x 0, so 100 is their middle: the left-aligned text has
    // to end before it and the right-aligned text has to begin after it.
    EXPECT_LT(lMax, 100);
    EXPECT_GT(rMin, 100);
    EXPECT_LE(rMax, 200);
}

}  // namespace
