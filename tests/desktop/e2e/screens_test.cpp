// What a player sees of the books, the menu and the share sheet, played through the kelmora
// binary and probed in the captures (pixels, top-left origin, of the device's own picture):
// on the phone the economy book's pages, the quest book and the community panel's tag while a
// book is open; on the tablet the main menu's more-games button and the share sheet's names;
// a savegame whose name is a text key, shown and saved by its town's name; and the new quest's
// bubble in every bundled language.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Step;

// A picture's pixels, read once.
struct Picture {
    cocos2d::CCImage image;
    bool ok = false;
    int channels = 4;
    explicit Picture(const std::string& png)
    {
        ok = image.initWithImageFile(png.c_str());
        channels = image.hasAlpha() ? 4 : 3;
    }
    const unsigned char* at(int x, int y) const
    {
        return image.getData() + (static_cast<long>(y) * image.getWidth() + x) * channels;
    }
    // Pixels of column x between rows y0 and y1 that the test accepts.
    int column(int x, int y0, int y1, const e2e::PixelTest& test) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            const unsigned char* p = at(x, y);
            n += test(p[0], p[1], p[2]) ? 1 : 0;
        }
        return n;
    }
    int box(int x0, int y0, int x1, int y1, const e2e::PixelTest& test) const
    {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += column(x, y0, y1, test);
        return n;
    }
};

bool dark(int r, int g, int b)
{
    return r + g + b < 450;
}

// Walking from column `from` by `step` between rows y0 and y1: past columns without ink to the
// first dark edge (a frame or a roller, dark over most of the rows), past the edge, then the
// number of clear columns before the next ink (-1 when no edge is met within `reach`).
int clearBesideEdge(const Picture& p, int from, int step, int y0, int y1, int reach)
{
    const int rows = y1 - y0;
    int x = from;
    auto edge = [&](int at) { return p.column(at, y0, y1, dark) >= rows * 4 / 5; };
    while (std::abs(x - from) < reach && !edge(x)) x += step;
    if (std::abs(x - from) >= reach) return -1;
    while (std::abs(x - from) < reach && edge(x)) x += step;
    int clear = 0;
    while (std::abs(x - from) < reach && p.column(x, y0, y1, dark) == 0) {
        ++clear;
        x += step;
    }
    return clear;
}

e2e::Launcher headless(const std::string& device, const std::string& extra)
{
    return {10.0, "capture", [device, extra](const std::string& args) {
                return "'" KELMORA_BINARY "' --headless --device " + device + " --dt 0.1 --draw-only-read " + extra +
                       " " + args;
            }};
}

}  // namespace

// On the phone (one pixel a point): the stock page's held amounts stand clear of their chests,
// the trade page's "Build" caption is drawn large enough to read, the quest book's entries end
// before the slot's roller, and the community panel's tag stays under every open book.
TEST(Screens, OnThePhoneTheBooksShowTheirTextsClearAndThePanelTagHidesUnderThem)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("screens-phone");
    const std::vector<Step> steps = {
        {10.0, "key back", ""},           // the naming popup of a new town
        {12.0, "tap 429 30", "map"},      // the economy book, at its happiness page
        {13.5, "tap 65 230", "economy"},  // its stock bookmark
        {15.0, "tap 65 195", "stock"},    // its trade bookmark
        {16.5, "tap 432 97", "trade"},    // closed
        {18.0, "tap 450 67", ""},        {19.5, "quit", "quests"},
    };
    const e2e::GameRun run = [&] {
        const e2e::CommunityLeakCheck leakCheck(scratch.path());
        return e2e::play(headless("phone", "--play sandbox_coast.tmm --online-param nubo4_community_gameid=1"), steps,
                         artefacts, scratch.file("data"), scratch.path(), "run", "2024-03-05 09:30", 5);
    }();
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);

    // The panel's tag: its brown below the middle of the screen over the map, gone under the books.
    auto tagBrown = [](int r, int g, int b) {
        return r >= 100 && r <= 112 && g >= 64 && g <= 74 && b >= 33 && b <= 43;
    };
    const struct {
        const char* picture;
        bool tag;
    } tags[] = {{"map", true}, {"economy", false}, {"stock", false}, {"trade", false}, {"quests", false}};
    for (const auto& t : tags) {
        Picture p(run.picture(t.picture));
        ASSERT_TRUE(p.ok) << t.picture;
        const int brown = p.box(215, 302, 265, 318, tagBrown);
        if (t.tag) {
            EXPECT_GT(brown, 300) << t.picture;
        } else {
            EXPECT_LT(brown, 20) << t.picture;
        }
    }

    // The stock page's right-hand rows: a clear column between each chest's frame and the "+".
    Picture stock(run.picture("stock"));
    ASSERT_TRUE(stock.ok);
    for (int row : {50, 82, 114}) {
        EXPECT_GE(clearBesideEdge(stock, 350, 1, row, row + 14, 20), 1) << "row at " << row;
    }

    // The trade page without a market: the "Build" caption's yellow letters fill its button.
    Picture trade(run.picture("trade"));
    ASSERT_TRUE(trade.ok);
    const int letters = trade.box(125, 200, 190, 245, [](int r, int g, int b) { return r > 180 && g > 130 && b < 90; });
    EXPECT_GT(letters, 30);  // about 50; the 8-point caption of before made 6

    // The quest book's first slot: the entries end a few pixels left of the right roller.
    Picture quests(run.picture("quests"));
    ASSERT_TRUE(quests.ok);
    EXPECT_GE(clearBesideEdge(quests, 410, -1, 122, 136, 30), 3);
}

// On the tablet: the more-games button stands clear of the menu's banner, and the share
// sheet's network names keep apart at one size.
TEST(Screens, OnTheTabletTheMoreButtonClearsTheBannerAndTheShareNamesKeepApart)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("screens-tablet");
    const std::vector<Step> steps = {
        {15.0, "tap 50 290", "menu"},  // share, at the top left
        {20.0, "quit", "share"},
    };
    const e2e::GameRun run = e2e::play(headless("tablet", ""), steps, artefacts, scratch.file("data"), scratch.path(),
                                       "run", "2024-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);

    // Between the button and the banner's left edge, at the button's height: neither the
    // button's cream face nor the banner's red.
    Picture menu(run.picture("menu"));
    ASSERT_TRUE(menu.ok);
    auto cream = [](int r, int g, int b) { return r > 220 && g > 210 && b > 170; };
    EXPECT_LT(menu.box(490, 600, 522, 660, cream), 30);
    EXPECT_LT(menu.box(490, 600, 522, 660, e2e::red), 30);
    // The button itself is there, left of the gap.
    EXPECT_GT(menu.box(400, 600, 480, 660, cream), 1000);

    // The names under the three buttons: no ink where neighbours meet, and letters of one size.
    Picture share(run.picture("share"));
    ASSERT_TRUE(share.ok);
    auto ink = [](int r, int g, int b) { return r + g + b < 550; };
    for (int meet : {439, 583}) {
        EXPECT_EQ(share.box(meet - 4, 448, meet + 4, 476, ink), 0) << "between the names at " << meet;
    }
    // The tops of the capitals line up, and the two names without a descender are as high.
    std::vector<int> tops, heights;
    for (int centre : {367, 511, 655}) {
        int top = -1, bottom = -1;
        for (int y = 448; y < 476; ++y) {
            if (share.box(centre - 60, y, centre + 60, y + 1, ink) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        ASSERT_GE(top, 0) << "a name under the button at " << centre;
        tops.push_back(top);
        heights.push_back(bottom - top);
    }
    EXPECT_LE(std::abs(tops[0] - tops[1]), 1);
    EXPECT_LE(std::abs(tops[1] - tops[2]), 1);
    EXPECT_LE(std::abs(heights[0] - heights[1]), 1);
}

// A savegame whose name is the key of its town's name (as an older town runner wrote them):
// the savegame book shows the town's name (its date clear of the banner's thumbnail and roll), the file keeps the key
// until the game saves the town, which then carries the name.
TEST(Screens, ASavegameNamedByATextKeyShowsAndSavesItsTownsName)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("screens-savegame-key");
    const std::string data = scratch.file("data");
    auto launcher = headless("phone", "");
    auto descriptorName = [&] {
        cocos2d::CCFileUtils::setWriteablePath(data + "/");
        std::string name;
        for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot)) {
            name = s->getTownName();
            delete s;
        }
        return name;
    };

    // A new tutorial town saved on the way to the main menu; the savegame book shows it.
    std::vector<Step> first;
    for (const Step& s : e2e::opening()) {
        if (s.at > 13.6) break;
        first.push_back(s);
    }
    for (const Step& s : std::vector<Step>{{15.0, e2e::tap(e2e::kPause), ""},
                                           {16.5, e2e::tap(e2e::kMenuTabMainMenu), ""},
                                           {24.5, e2e::tap(e2e::kContinue), ""},
                                           {26.0, "quit", "book-named"}}) {
        first.push_back(s);
    }
    const e2e::GameRun named =
        e2e::play(launcher, first, artefacts, data, scratch.path(), "run1", "2024-03-05 09:30", 3);
    e2e::expectClean(named);
    ASSERT_EQ(descriptorName(), "Ashford");
    // The first banner's date keeps clear of the thumbnail on its left and the roll on its right.
    {
        Picture book(named.picture("book-named"));
        ASSERT_TRUE(book.ok);
        EXPECT_GE(clearBesideEdge(book, 120, 1, 65, 77, 30), 3) << "after the thumbnail";
        EXPECT_GE(clearBesideEdge(book, 215, -1, 65, 77, 30), 3) << "before the roll";
    }

    // The stored name becomes the key of that name.
    {
        cocos2d::CCFileUtils::setWriteablePath(data + "/");
        for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot)) {
            s->setTownName("T_TOWN_TUTORIAL");
            EXPECT_TRUE(s->writeDescription());
            delete s;
        }
    }
    ASSERT_EQ(descriptorName(), "T_TOWN_TUTORIAL");

    // The book shows the same name as before, and opening it rewrites nothing.
    const std::vector<Step> look = {
        {3.0, e2e::tap(e2e::kContinue), ""}, {4.5, "key back", "book-keyed"}, {6.0, "quit", ""}};
    const e2e::GameRun keyed =
        e2e::play(launcher, look, artefacts, data, scratch.path(), "run2", "2024-03-05 10:30", 4);
    e2e::expectClean(keyed);
    EXPECT_EQ(descriptorName(), "T_TOWN_TUTORIAL");
    // The heading over the first banner: the dark letters span the same columns in both books.
    auto span = [](const std::string& png) {
        Picture p(png);
        int left = -1, right = -1;
        for (int x = 60; x < 230 && p.ok; ++x) {
            if (p.column(x, 35, 62, [](int r, int g, int b) { return r + g + b < 400; }) > 0) {
                if (left < 0) left = x;
                right = x;
            }
        }
        return std::make_pair(left, right);
    };
    const auto before = span(named.picture("book-named"));
    const auto after = span(keyed.picture("book-keyed"));
    EXPECT_GE(before.first, 0);
    EXPECT_NEAR(before.first, after.first, 1);
    EXPECT_NEAR(before.second, after.second, 1);

    // Played on and saved again: the file carries the town's name.
    const std::vector<Step> play = {{3.0, e2e::tap(e2e::kContinue), ""},
                                    {4.5, e2e::tap(e2e::kFirstSavegame), ""},
                                    {14.0, e2e::tap(e2e::kPause), "map"},
                                    {15.5, e2e::tap(e2e::kMenuTabMainMenu), ""},
                                    {23.5, "quit", ""}};
    const e2e::GameRun played =
        e2e::play(launcher, play, artefacts, data, scratch.path(), "run3", "2024-03-05 11:30", 5);
    e2e::expectClean(played);
    EXPECT_EQ(descriptorName(), "Ashford");
    EXPECT_TRUE(e2e::hasLine(e2e::savedTown(data, scratch.path()), "town Ashford"));
}

// The new quest's bubble over the map in every bundled language: the whole line, not a cut one
// ending in dots, inside the bubble. Its last mark (the "!" of both texts) rises over the
// letters' height, where a cut line's dots sit on the baseline.
TEST(Screens, TheNewQuestBubbleShowsItsWholeLineInEveryLanguage)
{
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        testsupport::TempDir scratch;
        const std::string artefacts = e2e::artefactFolder(std::string("screens-bubble-") + language);
        const std::vector<Step> steps = {
            {10.0, "key back", ""},  // the naming popup of a new town
            {12.0, "quit", "bubble"},
        };
        const e2e::GameRun run =
            e2e::play(headless("phone", std::string("--lang ") + language + " --play sandbox_coast.tmm"), steps,
                      artefacts, scratch.file("data"), scratch.path(), "run", "2024-03-05 09:30", 5);
        e2e::expectClean(run);
        Picture bubble(run.picture("bubble"));
        ASSERT_TRUE(bubble.ok);
        // The bubble's rows of text, right of its icon; ink is the dark brown of the letters.
        const int top = 6, bottom = 30, iconEnd = 34, bubbleEnd = 228;
        int last = -1;
        for (int x = iconEnd; x < bubbleEnd; ++x) {
            if (bubble.column(x, top, bottom, dark) > 0) last = x;
        }
        ASSERT_GT(last, iconEnd + 100) << "a line of text in the bubble";
        EXPECT_LT(last, bubbleEnd - 4) << "the line ends inside the bubble";
        int inkTop = bottom, inkBottom = top;
        for (int y = top; y < bottom; ++y) {
            if (bubble.box(last - 1, y, last + 1, y + 1, dark) > 0) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
        EXPECT_GE(inkBottom - inkTop, 5) << "the last mark is a dot of a cut line";
    }
}
