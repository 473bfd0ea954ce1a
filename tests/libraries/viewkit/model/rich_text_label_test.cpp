// The rich-text label without GL: its markup, and its lines laid out by the estimate's
// measure (every character 0.55 of the size wide, lines 1.2 of it high, rounded up).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/label.h"
#include "vk/rich_text_label.h"

using vk::Rect;
using vk::Size;

namespace {

class RichText : public vktest::KitTest {};

// A span written as text with its look: "b" bold, "#rrggbb" colour, "@size".
std::string describe(std::vector<vk::TextSpan> const& spans)
{
    std::string out;
    for (vk::TextSpan const& s : spans) {
        out += "[" + s.text;
        if (s.bold) out += "|b";
        if (s.hasColor) {
            char hex[16];
            // Adding a half rounds to the nearest byte instead of cutting off, so a channel that
            // came from a byte gives the same two digits again.
            std::snprintf(hex, sizeof(hex), "|#%02x%02x%02x", static_cast<int>(s.color.r * 255 + 0.5f),
                          static_cast<int>(s.color.g * 255 + 0.5f), static_cast<int>(s.color.b * 255 + 0.5f));
            out += hex;
        }
        // The cast drops the fraction, which is why a size of 9.5 is written as @9 in the cases
        // below.
        if (s.size > 0) out += "|@" + std::to_string(static_cast<int>(s.size));
        out += "]";
    }
    return out;
}

TEST_F(RichText, MarkupGivesStyledSpans)
{
    struct Case {
        const char* markup;
        const char* spans;
    };
    // An inner tag adds to the look around it, so y is bold as well as sized. Unknown entities and
    // a lone ampersand stay as written, while the byte ff, which cannot occur in UTF-8, is
    // dropped.
    const Case cases[] = {
        {"plain text", "[plain text]"},
        {"a <b>bold</b> c", "[a ][bold|b][ c]"},
        {"<font color=\"#ff0000\" size='20'>red</font>", "[red|#ff0000|@20]"},
        {"<FONT COLOR=\"#0f0\">green</FONT>", "[green|#00ff00]"},
        {"<b>x<font size=\"9.5\">y</font>z</b>", "[x|b][y|b|@9][z|b]"},
        {"one<br>two<br/>three<BR />", "[one\ntwo\nthree\n]"},
        {"&lt;b&gt; &amp; &#65;&#x42;&quot;&apos; & ; &nope;", "[<b> & AB\"' & ; &nope;]"},
        {"\xff<b>\xc3\xa9</b>", "[\xc3\xa9|b]"},
        {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.markup);
        std::vector<vk::TextSpan> spans;
        std::string error;
        EXPECT_TRUE(vk::parseMarkup(c.markup, spans, &error)) << error;
        EXPECT_EQ(c.spans, describe(spans));
    }
}

TEST_F(RichText, BrokenMarkupShowsAsItWasWritten)
{
    struct Case {
        std::string markup;
        const char* error;
    };
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<b>";
    const Case cases[] = {
        {"<i>x</i>", "unknown tag <i>"},
        {"<b>x", "<b> is never closed"},
        {"x</b>", "</b> closes no open <b>"},
        {"<b>x</font>", "</font> closes no open <font>"},
        {"<font color=\"red\">x</font>", "bad color \"red\""},
        {"<font size=\"0\">x</font>", "bad size"},
        {"<font size=\"1e9\">x</font>", "bad size"},
        {"<font colour=\"#fff\">x</font>", "bad colour"},
        {"<font color=#fff>x</font>", "unquoted value"},
        {"<font color=\"#fff>x</font>", "unclosed value"},
        {"a < b", "a '<' without its '>'"},
        {"<b/>x", "<b/> holds nothing"},
        {"</br>", "bad <br>"},
        {deep, "tags nest too deep"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.markup);
        std::vector<vk::TextSpan> spans;
        std::string error;
        EXPECT_FALSE(vk::parseMarkup(c.markup, spans, &error));
        // The expected error is only a part of the message, so the message may say more around it.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        // A failure gives back the whole source as one plain span, not the spans read before the
        // error.
        ASSERT_EQ(1u, spans.size());
        EXPECT_EQ(c.markup, spans[0].text);
        EXPECT_FALSE(spans[0].bold || spans[0].hasColor || spans[0].size > 0);
    }
    // In a label: the text as written, in one run of the label's look.
    vk::RichTextLabel* label = vk::RichTextLabel::create(Rect(0, 0, 300, 100), "<b>bold</i>");
    EXPECT_FALSE(label->isMarkupValid());
    EXPECT_EQ("<b>bold</i>", label->plainText());
    auto const runs = label->layoutRuns(300);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("<b>bold</i>", runs[0].text);
    EXPECT_EQ(vk::Font::system(17), runs[0].font);
}

std::vector<std::string> lines(vk::RichTextLabel* label, float width)
{
    std::vector<std::string> out;
    for (vk::RichTextLabel::Run const& r : label->layoutRuns(width)) {
        // Grown up to the run's line number, so a line without runs stays as an empty string:
        // "a<br><br>b" gives "[a]", "", "[b]".
        if (out.size() <= static_cast<size_t>(r.line)) out.resize(static_cast<size_t>(r.line) + 1);
        out[static_cast<size_t>(r.line)] += "[" + r.text + "]";
    }
    return out;
}

TEST_F(RichText, LinesWrapWithinTheWidth)
{
    vk::RichTextLabel* label = vk::RichTextLabel::create(Rect(0, 0, 100, 200));
    struct Case {
        const char* markup;
        float width;
        std::vector<std::string> lines;
    };
    // A character of 17 points is 9.35 wide: ten fit into 100 points.
    const Case cases[] = {
        {"aaaa bbbb cccc", 100, {"[aaaa bbbb]", "[cccc]"}},
        {"aaaa bbbb cccc", 0, {"[aaaa bbbb cccc]"}},
        {"aaaa <b>bbbb</b> cccc", 100, {"[aaaa ][bbbb]", "[cccc]"}},
        {"a<br><br>b", 100, {"[a]", "", "[b]"}},
        {"abcdefghij", 30, {"[abc]", "[def]", "[ghi]", "[j]"}},
        {"\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97",
         40,
         {"[\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97]", "[\xe6\xbc\xa2\xe5\xad\x97]"}},
        {"   lead", 100, {"[   lead]"}},
        {"   lead", 40, {"[lead]"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.markup);
        // One label serves all the cases, so new text must replace the layout of the old.
        label->setText(c.markup);
        EXPECT_EQ(c.lines, lines(label, c.width));
        for (auto const& r : label->layoutRuns(c.width)) {
            EXPECT_TRUE(c.width <= 0 || r.frame.maxX() <= c.width) << r.text;
        }
    }

    // Runs of one line share their bottom; a line is as high as its largest run.
    label->setText("<font size=\"34\">A</font>b<br>c");
    // At 34 points a character is 18.7 by 40.8, rounded up to 19 by 41; at 17 it is 10 by 21. To
    // share the bottom, b starts at 41 - 21 = 20. The whole is 19 + 10 = 29 wide and 41 + 21 = 62
    // high.
    auto const runs = label->layoutRuns(100);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(Rect(0, 0, 19, 41), runs[0].frame);
    EXPECT_EQ(Rect(19, 20, 10, 21), runs[1].frame);
    EXPECT_EQ(Rect(0, 41, 10, 21), runs[2].frame);
    EXPECT_EQ(Size(29, 62), label->sizeThatFits(Size(100, 0)));

    // The label shows one label per run, with the run's look; the dump reads its plain text.
    vk::Window* w = makeWindow();
    label->setText("plain <font color=\"#ff0000\">red</font> <b>bold</b>");
    label->setTextColor(vk::Color::gray(0.3f));
    label->setFrame(Rect(0, 0, 300, 200));
    w->addSubview(label);
    w->layoutIfNeeded();
    auto const& subs = label->subviews();
    // The four runs are "plain ", "red", the space between the tags, and "bold"; the space has a
    // look of its own and so gets its own label.
    ASSERT_EQ(4u, subs.size());
    auto* red = static_cast<vk::Label*>(subs[1]);
    EXPECT_EQ("red", red->text());
    EXPECT_EQ(vk::Color(1, 0, 0), red->textColor());
    // The label's colour reaches the runs whose markup names none, even though it was set after
    // the text.
    EXPECT_EQ(vk::Color::gray(0.3f), static_cast<vk::Label*>(subs[0])->textColor());
    EXPECT_EQ(vk::Font::bold(17), static_cast<vk::Label*>(subs[3])->font());
    vk::ViewDescription d;
    label->describe(d);
    EXPECT_EQ("plain red bold", d.text);
    label->setText("");
    // The labels are made in layout, so the old ones leave only once it has run again.
    w->layoutIfNeeded();
    EXPECT_TRUE(label->subviews().empty());
}

}  // namespace
