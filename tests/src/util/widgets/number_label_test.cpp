// The HUD's resource counter: decimal counting one step every 0.05 s, the limit after a colon,
// the language's thousands separator drawn with the digit font's separator glyphs, the pulse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCSprite.h"
#include "ui_test_support.h"
#include "util/numberlabel.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::NumberLabel;

namespace {

// The label takes its thousands separator from the shared string table, so a comma is stored there
// before each test and the table is purged afterwards; a separator set by one test does not reach
// the next.
class NumberLabelTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        setSeparator(",");
    }
    void TearDown() override
    {
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }
    void setSeparator(std::string const& sep)
    {
        zkutil::StringTable::purgeSharedTable();
        zkutil::StringTable::sharedTable().insert("T_GAME_TEXT_NRSEPERATOR", sep);
    }
    NumberLabel* addLabel()
    {
        NumberLabel* label = NumberLabel::create("res_wood.png");
        EXPECT_NE(nullptr, label);
        label->setPosition(CCPoint(300, 160));
        scene->addChild(label);
        return label;
    }
    std::string text(NumberLabel* label) { return label->getDigits()->getString(); }
    // The shown numbers, one per frame of dt, until the target shows (at most 200 frames).
    std::vector<int> countTo(NumberLabel* label, int target, double dt = 0.05)
    {
        std::vector<int> seen;
        // The limit of 200 frames, 10 s at the default dt, ends the loop for a label that stops
        // short of the target, so the caller's comparison fails instead of the test hanging.
        for (int i = 0; i < 200 && label->getShownNumber() != target; ++i) {
            frame(dt);
            // Equal neighbours are dropped, so the result lists steps, not frames. The start value
            // gets in if the first frame leaves the number unchanged.
            if (seen.empty() || seen.back() != label->getShownNumber()) seen.push_back(label->getShownNumber());
        }
        return seen;
    }
};

TEST_F(NumberLabelTest, FromZeroTo2500ItCountsInThousandsHundredsTensAndOnesOneStepPerTwentiethSecond)
{
    NumberLabel* label = addLabel();
    label->setNumber(0);
    label->changeNumber(2500);
    // The step is the largest power of ten that fits at least twice into what is left: 2500 left
    // gives 1000, 1500 left gives 100 up to 2400, 100 left gives 10 up to 2490, and 10 left gives
    // 1. That makes 1 + 14 + 9 + 10 = 34 frames, or 1.7 s.
    std::vector<int> expected{1000};
    for (int v = 1100; v <= 2400; v += 100) expected.push_back(v);
    for (int v = 2410; v <= 2490; v += 10) expected.push_back(v);
    for (int v = 2491; v <= 2500; ++v) expected.push_back(v);

    std::vector<int> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        frame(0.05);
        seen.push_back(label->getShownNumber());
    }
    EXPECT_EQ(expected, seen) << "one step in each frame of 0.05 s";
    EXPECT_EQ("2A500", text(label));
    frame(0.05);
    EXPECT_EQ(2500, label->getShownNumber());

    // Counting down works the same way.
    label->changeNumber(2480);
    // 20 left still allows one step of ten, to 2490; the 10 then left go in ones.
    EXPECT_EQ((std::vector<int>{2490, 2489, 2488, 2487, 2486, 2485, 2484, 2483, 2482, 2481, 2480}),
              countTo(label, 2480));
}

TEST_F(NumberLabelTest, StepsAreOnesBelowTwentyAndTensFromTwenty)
{
    struct Case {
        int from, to, firstStep, steps;
    };
    // The pairs sit on both sides of a change of step. 199 goes in 18 tens to 180 and 19 ones, 37
    // steps; 200 goes in one hundred, 9 tens to 190 and 10 ones, 20 steps.
    const Case cases[] = {{0, 19, 1, 19}, {0, 20, 10, 11}, {0, 199, 10, 37}, {0, 200, 100, 20}, {50, 30, 40, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        NumberLabel* label = addLabel();
        label->setNumber(c.from);
        label->changeNumber(c.to);
        std::vector<int> seen = countTo(label, c.to);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(c.firstStep, seen.front());
        EXPECT_EQ(c.steps, static_cast<int>(seen.size()));
        label->removeFromParentAndCleanup(true);
    }
}

TEST_F(NumberLabelTest, NoMoreThanOneStepPerTwentiethSecondWhateverTheFrameRate)
{
    NumberLabel* label = addLabel();
    label->changeNumber(19);
    // 0.5 s allows ten steps of 0.05 s, though 50 frames run. The target of 19 keeps the steps at
    // one, so the shown number counts them; the bounds leave one step either way for rounding.
    for (int i = 0; i < 50; ++i) frame(0.01);  // half a second
    EXPECT_GE(label->getShownNumber(), 9);
    EXPECT_LE(label->getShownNumber(), 11);
}

TEST_F(NumberLabelTest, ChangesPulseTheIconUnlessTheyChangeNothingOrCountingIsOff)
{
    NumberLabel* label = addLabel();
    label->setNumber(5);
    label->changeNumber(5);
    EXPECT_EQ(0u, label->getIcon()->numberOfRunningActions()) << "the same target does not pulse";

    label->changeNumber(8);
    EXPECT_EQ(1u, label->getIcon()->numberOfRunningActions());
    EXPECT_EQ(5, label->getShownNumber()) << "the digits follow in later frames";
    float highest = 0;
    // 15 frames of 0.02 s cover 0.3 s, longer than the 0.2 s pulse, and are short enough to sample
    // the scale close to its peak.
    for (int i = 0; i < 15; ++i) {
        frame(0.02);
        highest = std::max(highest, label->getIcon()->getScale());
    }
    EXPECT_NEAR(1.2f, highest, 0.01f) << "the icon grows to 1.2";
    EXPECT_NEAR(1.0f, label->getIcon()->getScale(), 1e-4f) << "and is back after 0.2 s";

    // The earlier pulse has ended by now, so the zero actions below show that this change started
    // none.
    label->countNumber = false;
    label->changeNumber(1234);
    EXPECT_EQ(1234, label->getShownNumber()) << "shown at once";
    EXPECT_EQ("1A234", text(label));
    EXPECT_EQ(0u, label->getIcon()->numberOfRunningActions());
}

TEST_F(NumberLabelTest, TheLimitShowsOnlyAfterSetLimit)
{
    NumberLabel* label = addLabel();
    label->setNumber(7);
    label->changeLimit(40);
    advance(1.0);
    EXPECT_EQ("7", text(label)) << "changeLimit alone does not show it";
    label->setLimit(40);
    EXPECT_EQ("7:40", text(label));
    label->changeLimit(60);
    EXPECT_EQ(40, label->getShownLimit());
    // From 40 to 60 there are 20 to go, so the first step is a ten and the limit reads 50.
    frame(0.05);
    EXPECT_EQ("7:50", text(label));
    // Switched off in the middle of a count: the jump to 1500 needs no frame and replaces the
    // unfinished way to 60.
    label->countLimit = false;
    label->changeLimit(1500);
    EXPECT_EQ("7:1A500", text(label));
}

TEST_F(NumberLabelTest, ThousandsSeparatorsUseTheSeparatorGlyphsOfTheDigitFont)
{
    struct Case {
        const char* separator;
        int value;
        const char* text;
    };
    // A comma comes out as A and a dot as @, while an apostrophe and a space stay as they are. A
    // separator of several characters goes in whole, as 4000 shows. 1005 checks that the lower
    // group keeps its zeros.
    const Case cases[] = {
        {",", 7, "7"},        {",", 999, "999"},      {",", 1234, "1A234"},     {",", 1000000, "1A000A000"},
        {".", 1005, "1@005"}, {"'", 20300, "20'300"}, {" ,.", 4000, "4 A@000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setSeparator(c.separator);
        EXPECT_EQ(c.text, NumberLabel::formatNumber(c.value));
    }
}

TEST_F(NumberLabelTest, AMissingIconFrameMakesNoLabelAndTheDigitsEndLeftOfTheIcon)
{
    EXPECT_EQ(nullptr, NumberLabel::create("no_such_frame.png"));
    NumberLabel* label = addLabel();
    label->setNumber(1234);
    frame(0.05);
    const CCRect icon = label->getIcon()->boundingBox();
    const CCRect digits = label->getDigits()->boundingBox();
    // The right edge is measured against the icon's middle, so the digits may overlap its left
    // half.
    EXPECT_LT(CCRect::CCRectGetMaxX(digits), icon.origin.x + icon.size.width / 2);
    EXPECT_FLOAT_EQ(5 * 7, digits.size.width) << "five glyphs of 7 points";
    // The digits are drawn: light glyph pixels inside their box on the black screen.
    const CCPoint origin = label->convertToWorldSpace(digits.origin);
    int lit = 0;
    for (int x = 0; x < 35; ++x) {
        for (int y = 0; y < 11; ++y) {
            const testsupport::Rgba c = at(origin.x + x + 0.5f, origin.y + y + 0.5f);
            lit += c.r > 150 && c.g > 150 && c.b > 150;
        }
    }
    EXPECT_GT(lit, 20);
}

}  // namespace
