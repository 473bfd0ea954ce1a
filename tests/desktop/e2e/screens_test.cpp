// What a player sees of the books, the menu and the share sheet, played through the kelmora
// binary and probed in the captures (pixels, top-left origin, of the device's own picture):
// on the phone the economy book's pages, the quest book and the community panel's tag while a
// book is open; on the tablet the main menu's more-games button and the share sheet's names;
// a savegame whose name is a text key, shown and saved by its town's name; the new quest's
// bubble in every bundled language; a savegame without its picture; and the street tool's help line, clear of the
// street's buttons and price on both screens, with a tick that lays the street at the first tap.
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

// A box of pixels, ends included; empty while right < left.
struct PixelBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    void add(const PixelBox& b)
    {
        if (!b.empty()) {
            add(b.left, b.top);
            add(b.right, b.bottom);
        }
    }
    bool meets(const PixelBox& b, int margin) const
    {
        return !empty() && !b.empty() && left - margin <= b.right && b.left <= right + margin &&
               top - margin <= b.bottom && b.top <= bottom + margin;
    }
};

PixelBox boxOf(const Picture& p, int x0, int y0, int x1, int y1, const e2e::PixelTest& test)
{
    PixelBox box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.at(x, y);
            if (test(c[0], c[1], c[2])) box.add(x, y);
        }
    }
    return box;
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

// A savegame without a thumbnail (the town runner writes none) shows a placeholder picture in
// the savegame book, a framed landscape, where an empty square of parchment stood; the banner
// ends in its rolled-up scroll, where an empty square frame stood.
TEST(Screens, ASavegameWithoutItsPictureShowsAPlaceholderPicture)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("screens-savegame-placeholder");
    const std::string data = scratch.file("data");
    const e2e::ProcessResult made = e2e::townRunnerSaves("sandbox_coast.tmm", 2, "1 save 0\n", data, scratch.path());
    ASSERT_EQ(0, made.exitCode) << made.output;
    ASSERT_FALSE(std::filesystem::exists(data + "/savegames/save00/thumbnail.jpg"));
    const std::vector<Step> steps = {{3.0, e2e::tap(e2e::kContinue), ""}, {5.0, "quit", "book"}};
    const e2e::GameRun run =
        e2e::play(headless("phone", ""), steps, artefacts, data, scratch.path(), "run", "2024-03-05 09:30", 5);
    e2e::expectClean(run);
    // Inside the first banner, where a thumbnail would stand: the picture's sky and hills.
    const std::string book = run.picture("book");
    auto sky = [](int r, int g, int b) { return b > 220 && b > r + 20 && g > r; };
    auto hill = [](int r, int g, int b) { return g > r + 30 && g > b + 50; };
    EXPECT_GT(e2e::share(book, e2e::Box{88, 233, 27, 25}, sky), 0.15) << "a sky";
    EXPECT_GT(e2e::share(book, e2e::Box{88, 233, 27, 25}, hill), 0.05) << "hills";
    // The banner's right end is its scroll rolled up, shaded like a roll from its lit left side
    // to its right, not an empty square of one colour.
    Picture p(book);
    ASSERT_TRUE(p.ok);
    auto brightness = [&](int x0, int x1) {
        long sum = 0, n = 0;
        for (int y = 68; y < 84; ++y) {
            for (int x = x0; x < x1; ++x) {
                const unsigned char* c = p.at(x, y);
                sum += c[0] + c[1] + c[2];
                ++n;
            }
        }
        return n ? sum / n : 0;
    };
    EXPECT_GT(brightness(210, 215) - brightness(222, 227), 60) << "the roll's shading";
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

namespace {

// The street tool on a new coast town: the two ends the tool suggests, then the right-hand end
// dragged down next to the bottom edge, where its buttons and price hang low.
struct StreetCase {
    const char* device;
    double scale;  // pixels per design unit
    const char* build;
    const char* street;
    int endX, endY;  // the right-hand end as suggested
    int lowX, lowY;  // where it is dragged
};

std::vector<Step> streetSteps(const StreetCase& c)
{
    const std::string from = std::to_string(c.endX) + " " + std::to_string(c.endY);
    const std::string midway = std::to_string((c.endX + c.lowX) / 2) + " " + std::to_string((c.endY + c.lowY) / 2);
    const std::string to = std::to_string(c.lowX) + " " + std::to_string(c.lowY);
    return {
        {10.0, "key back", ""},  // the naming popup of a new town
        {12.0, std::string("tap ") + c.build, ""},
        {14.0, std::string("tap ") + c.street, ""},
        {16.0, "down 1 " + from, "suggested"},
        {16.1, "move 1 " + midway, ""},
        {16.2, "move 1 " + to, ""},
        {16.3, "up 1 " + to, ""},
    };
}

// The help line's black outline, the buttons' wooden faces and the tick's green.
bool outline(int r, int g, int b)
{
    return r + g + b < 45;
}
bool buttonWood(int r, int g, int b)
{
    return r == 200 && g == 160 && b == 100;
}
bool tickGreen(int r, int g, int b)
{
    return g - r > 70 && g - b > 70;
}
bool counterParchment(int r, int g, int b)
{
    return r == 235 && g == 221 && b == 185;
}

// The street's buttons and price stand clear of the help line, which shows whole and clear of
// the counters at the top right; returns a spot on the tick's wooden button, beside the
// symbol, in design units.
std::pair<int, int> expectHelpLineClear(const std::string& png, const StreetCase& c)
{
    Picture p(png);
    EXPECT_TRUE(p.ok) << png;
    if (!p.ok) return {0, 0};
    const int w = static_cast<int>(p.image.getWidth()), h = static_cast<int>(p.image.getHeight());
    PixelBox controls = boxOf(p, 0, 0, w, h, buttonWood);
    const PixelBox tick = boxOf(p, 0, 0, w, h, tickGreen);
    controls.add(tick);
    EXPECT_FALSE(tick.empty()) << png;
    EXPECT_FALSE(controls.empty()) << png;
    // No stroke of the line's outline on the buttons, the price between them or near them.
    const int margin = static_cast<int>(4 * c.scale);
    const PixelBox near =
        boxOf(p, std::max(0, controls.left - margin), std::max(0, controls.top - margin),
              std::min(w, controls.right + margin + 1), std::min(h, controls.bottom + margin + 1), outline);
    EXPECT_TRUE(near.empty()) << png << ": the help line's outline at " << near.left << "," << near.top;
    // The line itself: rows of outline somewhere on the screen.
    PixelBox line;
    int rows = 0;
    for (int y = 0; y < h; ++y) {
        const PixelBox row = boxOf(p, 0, y, w, y + 1, outline);
        if (row.right - row.left >= 20 * c.scale) {
            line.add(row);
            ++rows;
        }
    }
    EXPECT_GE(rows, 5) << png << ": a line of text";
    // The counters' parchment at the top right.
    const PixelBox counters = boxOf(p, w / 2, 0, w, h / 3, counterParchment);
    EXPECT_FALSE(counters.meets(line, 0)) << png << ": the line runs into the counters";
    // The tick's wooden button: the wood right of the cost plate, around the tick. Its lower
    // right corner, on the wood beside the symbol, is where a thumb lands.
    const PixelBox okWood = boxOf(p, std::max(0, tick.left - static_cast<int>(8 * c.scale)), 0, w, h, buttonWood);
    return {static_cast<int>((okWood.right - 5 * c.scale) / c.scale),
            static_cast<int>(320 - (okWood.bottom - 4 * c.scale) / c.scale)};
}

}  // namespace

// The street tool's help line on the phone and the tablet: it never covers the buttons or the
// price of the street, whether the ends stand where the tool suggests them or one is dragged down
// next to the bottom edge (the line then stands at the top, clear of the counters); one tap on
// the tick's button, also on its wood beside the tick, lays the street.
TEST(Screens, TheStreetHelpLineStandsClearOfTheButtonsAndTheTickTakesTheFirstTap)
{
    const StreetCase cases[] = {
        {"phone", 1.0, "459 147", "287 265", 320, 158, 318, 70},
        {"tablet", 1024.0 / 427, "402 147", "260 251", 276, 100, 276, 45},
    };
    for (const StreetCase& c : cases) {
        SCOPED_TRACE(c.device);
        testsupport::TempDir scratch;
        const std::string artefacts = e2e::artefactFolder(std::string("screens-street-") + c.device);
        std::vector<Step> look = streetSteps(c);
        look.push_back({18.0, "quit", "low"});
        const e2e::GameRun seen = e2e::play(headless(c.device, "--play sandbox_coast.tmm"), look, artefacts,
                                            scratch.file("data1"), scratch.path(), "look", "2024-03-05 09:30", 5);
        e2e::expectClean(seen);
        expectHelpLineClear(seen.picture("suggested"), c);
        const std::pair<int, int> tick = expectHelpLineClear(seen.picture("low"), c);

        // The same again, the tick's button tapped once on its wood beside the symbol: the street
        // is laid.
        const std::string record = scratch.file("actions.txt");
        std::vector<Step> lay = streetSteps(c);
        lay.push_back({18.0, "tap " + std::to_string(tick.first) + " " + std::to_string(tick.second), ""});
        lay.push_back({19.5, "quit", "laid"});
        const e2e::GameRun laid =
            e2e::play(headless(c.device, "--play sandbox_coast.tmm --record-actions '" + record + "'"), lay, artefacts,
                      scratch.file("data2"), scratch.path(), "lay", "2024-03-05 09:30", 5);
        e2e::expectClean(laid);
        const std::string actions = testsupport::readFile(record);
        EXPECT_NE(actions.find(" street "), std::string::npos) << actions;
    }
}
