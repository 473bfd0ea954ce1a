// The art manifest: name rules, themes, and the errors that stop a build.
#include <gtest/gtest.h>

#include "manifest.h"
#include "tile_vocabulary.h"

using namespace bundleart;

namespace {

// Expands one rule and keeps the text of each expansion in the order expandRule gave them, so the
// callers compare order as well as content. A failed expansion is recorded but does not stop the
// run; the caller's comparison then works on whatever was put into the list.
std::vector<std::string> texts(const std::string& rule)
{
    std::vector<Expansion> out;
    std::string error;
    EXPECT_TRUE(expandRule(rule, &out, &error)) << error;
    std::vector<std::string> t;
    for (const Expansion& e : out) t.push_back(e.text);
    return t;
}

TEST(ExpandRule, AlternativesRangesAndPadding)
{
    struct Case {
        const char* rule;
        std::vector<std::string> expected;
    };
    // Ranges include both ends, and a start written as 08 pads the rest: {08..11} gives 08, 09,
    // 10, 11. With two groups the last one turns fastest, so {a,b}_{1..2} gives a_1, a_2, b_1,
    // b_2. A label such as stage= leaves no trace in the text.
    const Case cases[] = {
        {"plain", {"plain"}},
        {"a_{x,y}", {"a_x", "a_y"}},
        {"r_{0..2}", {"r_0", "r_1", "r_2"}},
        {"r_{08..11}", {"r_08", "r_09", "r_10", "r_11"}},
        {"{a,b}_{1..2}", {"a_1", "a_2", "b_1", "b_2"}},
        {"x{stage=0,1}_rotten", {"x0_rotten", "x1_rotten"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(c.rule), c.expected) << c.rule;
}

TEST(ExpandRule, NamedGroupsReachTheFrame)
{
    std::vector<Expansion> out;
    std::string error;
    ASSERT_TRUE(expandRule("{skin=townie,female}_walk_{dir=3..4}", &out, &error));
    // Two skins times two directions make four. Index 3 is the last value of both groups, so a
    // wrong nesting order shows here, and the groups hold their values as text, "4" and not a
    // number.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].text, "female_walk_4");
    EXPECT_EQ(out[3].groups.at("skin"), "female");
    EXPECT_EQ(out[3].groups.at("dir"), "4");
}

TEST(ExpandRule, BrokenRulesAreErrors)
{
    // In turn: a brace left open, one closed without an opening, a group inside a group, a range
    // running downwards, and a range whose start is no number while its end is.
    for (const char* rule : {"a{b", "a}b", "{a{b}}", "{3..1}", "{x..2}"}) {
        std::vector<Expansion> out;
        // Declared inside the loop, so a message from an earlier rule cannot pass for this one's.
        std::string error;
        EXPECT_FALSE(expandRule(rule, &out, &error)) << rule;
        EXPECT_FALSE(error.empty()) << rule;
    }
}

TEST(FrameNames, StillAndNumbered)
{
    // A count of 0 means a still picture, whose name gets no number. Otherwise numbers run from 0,
    // and the third argument is their width: 2 frames at width 2 give 00 and 01.
    EXPECT_EQ(frameNames("deco", 0, 1), std::vector<std::string>{"deco.png"});
    EXPECT_EQ(frameNames("smoke", 3, 1), (std::vector<std::string>{"smoke.0.png", "smoke.1.png", "smoke.2.png"}));
    EXPECT_EQ(frameNames("sheep", 2, 2), (std::vector<std::string>{"sheep.00.png", "sheep.01.png"}));
}

// One sample with each kind of line. The # of #ff0000 stands inside a value while the later one,
// after spaces, starts a comment, so the parser has to tell them apart.
const char* kSmall = R"(themes summer winter
sheet hud images/hud/hud
sheet objects_summer images/objects/objects_summer
sheet objects_winter images/objects/objects_winter
sheet tiles images/tilesets/tiles xml
look red colour=#ff0000 shape=dot   # a comment after the colour
frames hud res_{res=wood,stone} icon look=red px=32x32
frames objects_{theme} mushroom icon frames=2 themes=summer,winter
frames tiles tile_1x1_g_0_0_00 tile
file images/font_01.png font cell=7x11
)";

TEST(ParseManifest, SheetsFramesThemesAndLooks)
{
    Manifest m;
    std::string error;
    ASSERT_TRUE(parseManifest(kSmall, &m, &error)) << error;
    EXPECT_EQ(m.themes, (std::vector<std::string>{"summer", "winter"}));
    ASSERT_EQ(m.sheets.size(), 4u);
    EXPECT_EQ(m.sheet("tiles")->format, SheetFormat::Xml);
    // Two res_ frames, two mushroom frames for each of two themes, and one tile: 2 + 2 * 2 + 1 =
    // 7. A theme's frames stay together, so index 2 opens summer and index 4 opens winter.
    ASSERT_EQ(m.frames.size(), 7u);
    EXPECT_EQ(m.frames[0].name, "res_wood.png");
    EXPECT_EQ(m.frames[0].params.at("colour"), "#ff0000");  // not taken for a comment
    // The value chosen in a named group lands among the frame's parameters, next to those taken
    // from its look.
    EXPECT_EQ(m.frames[0].params.at("res"), "wood");
    EXPECT_EQ(m.frames[2].sheet, "objects_summer");
    EXPECT_EQ(m.frames[2].name, "mushroom.0.png");
    // This is the length of the whole sequence, the same number as in frames=2, and not the
    // position of this frame in it.
    EXPECT_EQ(m.frames[2].count, 2);
    EXPECT_EQ(m.frames[4].sheet, "objects_winter");
    EXPECT_EQ(m.frames[4].theme, "winter");
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(m.files[0].path, "images/font_01.png");
}

TEST(ParseManifest, ErrorsNameTheLine)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string head = "sheet hud images/hud/hud\nsheet tiles images/tilesets/tiles xml\n";
    // Messages quote the name after expansion, not the rule: frames hud a is reported as 'a.png',
    // and ../{a,b}.png as '../a.png', its first result.
    const Case cases[] = {
        {head + "frames nowhere a icon\n", "line 3: unknown sheet 'nowhere'"},
        {head + "frames hud a icon\nframes hud a icon\n", "line 4: frame 'a.png' is drawn twice"},
        {head + "frames tiles tile_1x1_g_0_0_00.png tile\n",
         "line 3: frame 'tile_1x1_g_0_0_00.png' of a frame list ends in .png"},
        {head + "frames hud a icon look=none\n", "line 3: unknown look 'none'"},
        {head + "frames hud a icon frames=x\n", "line 3: frames= needs a number"},
        {head + "frames hud a icon colour\n", "line 3: expected key=value"},
        {head + "paint hud\n", "line 3: unknown directive 'paint'"},
        {head + "tileset tiles streets=g shores=gww\n", "line 3: shores= takes two ground keys each, not 'gww'"},
        {"sheet hud a\nsheet hud b\n", "line 2: sheet 'hud' declared twice"},
        // Nothing is written outside the output folder.
        {"sheet hud /tmp/hud\n", "line 1: sheet path '/tmp/hud' leaves the output folder"},
        {"sheet hud images/../../hud\n", "line 1: sheet path 'images/../../hud' leaves the output folder"},
        {"file ../{a,b}.png ui\n", "line 1: file path '../a.png' leaves the output folder"},
        {"file /a.png ui\n", "line 1: file path '/a.png' leaves the output folder"},
        {"file image/phone/a.png ui hd=../x\n", "line 1: hd= needs the name of a folder"},
        {"file image/phone/a.png ui hd=..\n", "line 1: hd= needs the name of a folder"},
    };
    for (const Case& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(parseManifest(c.text, &m, &error)) << c.text;
        // rfind from position 0 finds the message only at the very start, so the line number must
        // come first while the parser stays free to add detail after it.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(ParseManifest, OneNameMayBeDrawnOncePerTheme)
{
    // Two sheets, because the name is compared across the manifest and not just within one sheet.
    const std::string head = "sheet a x/a\nsheet b x/b\n";
    Manifest m;
    std::string error;
    EXPECT_TRUE(parseManifest(head + "frames a t icon theme=summer\nframes b t icon theme=winter\n", &m, &error))
        << error;
    Manifest m2;
    // A frame without a theme clashes with a themed one of the same name, even though only one of
    // the two names summer.
    EXPECT_FALSE(parseManifest(head + "frames a t icon theme=summer\nframes b t icon\n", &m2, &error));
    Manifest m3;
    EXPECT_FALSE(parseManifest(head + "frames a t icon theme=summer\nframes b t icon theme=summer\n", &m3, &error));
}

TEST(TileVocabulary, CountsOfEachFamily)
{
    struct Case {
        Params params;
        size_t count;
    };
    // Four corners with two choices each give 16 mixes; dropping the two uniform ones leaves 14
    // for pairs and cliffs. A flat street key has 12 pieces on each ground, 8 single directions
    // and 4 straight ways, so two keys on one ground and one bridge ground make 2 * 2 * 12 = 48.
    const Case cases[] = {
        {{{"slopes", "g"}}, 15},  // every mix of 0 and a half step but all up
        {{{"flat", "w"}}, 1},
        {{{"pairs", "gw,ge"}}, 28},  // 14 mixed corner sets per pair
        {{{"cliffs", "gc"}}, 14},
        {{{"subtypes", "g1,w1"}}, 30},  // 15 per ground, subtype 0 is the plain tile
        {{{"squares", "2x2:g+w1,5x5:g"}}, 3},
        {{{"variants", "g:3"}}, 3},
        {{{"streets", "g,s"}, {"streetgrounds", "g"}, {"bridges", "w"}}, 48},
        // The four slopes with two level edges opposite: each way up and the straight piece.
        {{{"streets", "g"}, {"streetslopes", "g"}}, 12},
        {{{"streets", "g,s"}, {"shores", "gw"}}, 2 * 14 * 8},  // every flat mix, the single pieces
    };
    for (const Case& c : cases) {
        std::vector<TileName> out;
        std::string error;
        ASSERT_TRUE(tileVocabulary(c.params, &out, &error)) << error;
        EXPECT_EQ(out.size(), c.count) << c.params.begin()->first;
    }
}

TEST(TileVocabulary, NamesDecodeAsTheTileLayerReadsThem)
{
    std::vector<TileName> out;
    std::string error;
    ASSERT_TRUE(tileVocabulary({{"streets", "s"},
                                {"streetgrounds", "g"},
                                {"bridges", "w"},
                                {"cliffs", "gc"},
                                {"squares", "2x2:w1"},
                                {"streetslopes", "g"},
                                {"shores", "gw"}},
                               &out, &error));
    std::set<std::string> names;
    for (const TileName& t : out) names.insert(t.name);
    // The eight digits are directions, the rightmost being direction 0: 00000001 leads out towards
    // 0, and 10000000 towards 7.
    EXPECT_TRUE(names.count("street_1x1_g_00000001_0_s"));
    EXPECT_TRUE(names.count("street_1x1_g_00010001_0_s"));  // straight: 0 and 4
    EXPECT_TRUE(names.count("bridge_1x1_w_10000000_0_s"));
    EXPECT_TRUE(names.count("tile_1x1_gcgc_0_1010_00"));
    // The subtype of w1 moves out of the ground key into a field of its own.
    EXPECT_TRUE(names.count("tile_2x2_w_1_0_00"));
    // Up the slope whose east and south corners are half a step up: over its northwest and
    // southeast edges.
    EXPECT_TRUE(names.count("street_1x1_g_00100010_0202_s"));
    EXPECT_TRUE(names.count("street_1x1_g_00000010_0202_s"));
    EXPECT_FALSE(names.count("street_1x1_g_10000000_0202_s"));  // its northeast edge is tilted
    EXPECT_TRUE(names.count("bridge_1x1_gwgw_00000001_0_s"));
    EXPECT_FALSE(names.count("bridge_1x1_gwgw_00010001_0_s"));  // straight ways are two singles

    TileCorners t;
    ASSERT_TRUE(decodeTileName("street_1x1_g_00010001_0_s", &t));
    // The digits are read as a binary number, so 00010001 becomes 0x11, bits 0 and 4.
    EXPECT_EQ(t.mask, 0x11u);
    EXPECT_EQ(t.street, 's');
    ASSERT_TRUE(decodeTileName("tile_1x1_gcgc_0_1010_00", &t));
    EXPECT_EQ(t.grounds, "gcgc");
    // A height digit of 1 is a full step and 2 is half a step, as the 0220 name below shows.
    EXPECT_EQ(t.heights, (std::vector<float>{1, 0, 1, 0}));
    ASSERT_TRUE(decodeTileName("tile_1x1_g_0_0220_00", &t));
    EXPECT_EQ(t.heights, (std::vector<float>{0, 0.5f, 0.5f, 0}));
    EXPECT_FALSE(decodeTileName("tile_1x1_gg_0_0_00", &t));  // two grounds for four corners
    EXPECT_FALSE(decodeTileName("street_1x1_g_1_0_", &t));   // no street key
    ASSERT_TRUE(decodeTileName("street_1x1_g_00100010_0202_s", &t));
    EXPECT_EQ(t.heights, (std::vector<float>{0, 0.5f, 0, 0.5f}));
    EXPECT_EQ(t.mask, 0x22u);

    // Where a street can leave a tile over its edges (flat: its corners too).
    EXPECT_EQ(levelEdges("0000"), 0xffu);
    // An edge is level when its two corners have equal height. For 0202 that holds between the
    // first and third corner and between the second and fourth, which are bits 1 and 5: 0x22.
    EXPECT_EQ(levelEdges("0202"), 0x22u);
    EXPECT_EQ(levelEdges("0022"), 0x88u);
    EXPECT_EQ(levelEdges("0002"), 0x82u);  // one corner up: north-west and north-east stay level
}

}  // namespace
