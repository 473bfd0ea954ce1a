// Building a town by taps on the phone, headless: a lumberjack and a town house placed from the
// build book with their markers, the lumberjack's site finished at once from its menu, the street
// the street tool suggests laid and paid, and the well torn down from its context menu; the game
// saved when the program ends. The saved town is read
// back by the town runner and the captures are probed. On the tablet, building menus over a
// saved town: one unbroken panel under their worker slots and bars, and a tall site menu clear
// of the quest bubble. On the phone, the merchant called from the trade page of a town a few
// minutes on, its badge on the economy button (on the tablet too), and the market square's menu.
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Step;

// Spots of the valley's opening view and the build book on the phone (design units).
constexpr const char* kLumberjackEntry = "110 170";
constexpr const char* kTownHouseEntry = "130 215";
constexpr const char* kStreetEntry = "290 250";
constexpr const char* kBuildWithResources = "387 33";
constexpr const char* kStreetTick = "370 110";
constexpr const char* kWell = "270 72";
constexpr const char* kTearDown = "196 200";
constexpr const char* kQuestionTick = "342 142";
// The lumberjack's site where its marker was dropped, and its menu's finish-now button.
constexpr const char* kLumberjackSite = "350 165";
constexpr const char* kFinishNow = "240 205";

// A marker dragged from the middle of the screen to (x, y), then its tick tapped.
std::vector<Step> dragAndConfirm(double at, int x, int y, int tickX, int tickY, const std::string& capture)
{
    const int midX = (240 + x) / 2, midY = (150 + y) / 2;
    return {{at, "down 1 240 150", ""},
            {at + 0.1, "move 1 " + std::to_string(midX) + " " + std::to_string(midY), ""},
            {at + 0.2, "move 1 " + std::to_string(x) + " " + std::to_string(y), ""},
            {at + 0.3, "up 1 " + std::to_string(x) + " " + std::to_string(y), ""},
            {at + 0.8, "tap " + std::to_string(tickX) + " " + std::to_string(tickY), capture}};
}

std::vector<Step> buildTour()
{
    std::vector<Step> steps = {
        {10.0, "key back", ""},  // the naming popup of a new town
        {11.1, e2e::tap(e2e::kBuild), "map-start"},
        {12.5, std::string("tap ") + kLumberjackEntry, "build-book"},
        {13.7, std::string("tap ") + kBuildWithResources, "lumberjack-info"},
    };
    auto add = [&steps](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(dragAndConfirm(15.0, 380, 150, 405, 140, "lumberjack-marker"));
    // The lumberjack's site finished at once from its menu, for prestige.
    add({{17.0, std::string("tap ") + kLumberjackSite, ""},
         {18.5, std::string("tap ") + kFinishNow, "site-menu"},
         {19.5, std::string("tap ") + kQuestionTick, "finish-question"},
         {21.0, e2e::tap(e2e::kBuild), "lumberjack-finished"},
         {22.4, std::string("tap ") + kTownHouseEntry, ""},
         {23.6, std::string("tap ") + kBuildWithResources, ""}});
    add(dragAndConfirm(24.9, 340, 95, 405, 85, "house-marker"));
    add({{26.5, e2e::tap(e2e::kBuild), "house-placed"},
         {27.9, std::string("tap ") + kStreetEntry, ""},
         {29.3, std::string("tap ") + kStreetTick, "street-marker"},
         {30.2, std::string("tap ") + kWell, "street-laid"},
         {31.4, std::string("tap ") + kTearDown, "well-menu"},
         {32.4, std::string("tap ") + kQuestionTick, "teardown-question"},
         {33.9, "quit", "torn-down"}});
    return steps;
}

// The summary lines of a town's buildings and coins, by key ("building ruins" -> "4").
std::string valueOf(const std::string& summary, const std::string& key)
{
    const size_t at = ("\n" + summary).find("\n" + key + " ");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 1;
    return summary.substr(from, summary.find('\n', from) - from);
}

bool markerGreen(int r, int g, int b)
{
    return g > 150 && g > r + 40 && g > b + 60;
}

}  // namespace

TEST(TownActions, BuildingsAndAStreetPlacedByTapsASiteFinishedAndAWellTornDownAreInTheSavedTown)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("town-actions");
    const std::string data = scratch.file("data");
    const std::vector<Step> steps = buildTour();
    const e2e::Launcher launcher{10.0, "capture", [](const std::string& args) {
                                     return "'" KELMORA_BINARY
                                            "' --headless --device phone --dt 0.1 --draw-only-read --play "
                                            "sandbox_valley.tmm " +
                                            args;
                                 }};
    const e2e::GameRun run = e2e::play(launcher, steps, artefacts, data, scratch.path(), "run", "2026-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);

    // The valley as it starts, and as the program saved it when it ended.
    const e2e::ProcessResult start =
        e2e::runShell("'" RUN_TOWN "' --scenario sandbox_valley.tmm --seconds 0 --seed 5", scratch.file("start.txt"));
    ASSERT_EQ(start.exitCode, 0) << start.output;
    const std::string before = start.output.substr(0, start.output.find("== end"));
    const std::string saved = e2e::savedTown(data, scratch.path());
    ASSERT_FALSE(saved.empty());
    // The lumberjack finished for prestige and the house's site (builders bring its materials),
    // the eleven tiles of the suggested street paid at a coin each, and the well gone, leaving
    // ruins with half of its four materials.
    EXPECT_EQ(valueOf(before, "building construction_site"), "");
    EXPECT_EQ(valueOf(saved, "building construction_site"), "1") << saved;
    EXPECT_EQ(valueOf(before, "building building_lumberjack"), "1");
    EXPECT_EQ(valueOf(saved, "building building_lumberjack"), "2") << saved;
    EXPECT_EQ(valueOf(before, "stock coins"), "350.00");
    EXPECT_EQ(valueOf(saved, "stock coins"), "339.00") << saved;
    EXPECT_EQ(valueOf(before, "building building_well"), "1");
    EXPECT_EQ(valueOf(saved, "building building_well"), "") << saved;
    EXPECT_EQ(valueOf(before, "building ruins"), "");
    EXPECT_EQ(valueOf(saved, "building ruins"), "4") << saved;

    // Both markers stood green where they were dragged; the lumberjack's site covers the grass
    // that was there, and the well's spot shows its rubble instead of the well.
    EXPECT_GT(e2e::share(run.picture("lumberjack-marker"), e2e::Box{355, 135, 50, 30}, markerGreen), 0.15);
    EXPECT_GT(e2e::share(run.picture("house-marker"), e2e::Box{315, 80, 50, 30}, markerGreen), 0.15);
    const e2e::Box site{335, 150, 40, 20};
    const double grassBefore = e2e::share(run.picture("map-start"), site, e2e::grass);
    const double grassAfter = e2e::share(run.picture("torn-down"), site, e2e::grass);
    std::printf("grass at the lumberjack's spot: %.2f before, %.2f after\n", grassBefore, grassAfter);
    EXPECT_LT(grassAfter, grassBefore - 0.3);
    // The site's menu shows the lumberjack it becomes between its buttons and its materials.
    const double pictured = e2e::share(run.picture("site-menu"), e2e::Box{215, 140, 50, 30}, e2e::wood);
    std::printf("wood of the pictured lumberjack in the site's menu: %.2f\n", pictured);
    EXPECT_GT(pictured, 0.15);
}

namespace {

// A box of the tablet's picture in its own pixels (top-left origin), as the probes take it.
e2e::Box tabletPixels(int x0, int y0, int x1, int y1)
{
    const double s = 1024.0 / 480.0;
    return e2e::Box{x0 / s, (768 - y1) / s, (x1 - x0) / s, (y1 - y0) / s};
}

bool ink(int r, int g, int b)
{
    return r + g + b < 450;
}

// The dark brown of a worker slot's arrow, a panel's rim and a caption.
bool darkInk(int r, int g, int b)
{
    return r + g + b < 300;
}

}  // namespace

// The lakeview with a well's site by the crossing, opened on the tablet: the site's menu (two
// rows of materials and a worker slot, the tallest kind, its arrow over the builder's icon)
// with the quest bubble waiting at the top; then, zoomed out, the sawmill's menu with its
// worker slot and a town house's menu with its condition and tax bars.
TEST(TownActions, OnTheTabletBuildingMenusAreOnePanelAndATallSiteMenuClearsTheQuestBubble)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("town-actions-tablet");
    const std::string data = scratch.file("data");
    const e2e::ProcessResult prepared = e2e::townRunnerSaves(
        "sandbox_lakeview.tmm", 1, "0.5 place building_well 37 40\n0.6 save 0\n", data, scratch.path());
    ASSERT_EQ(prepared.exitCode, 0) << prepared.output;
    const std::vector<Step> steps = {
        {6.0, "tap 196 30", "map"},         // the well's site
        {8.0, "tap 213 234", "site-menu"},  // finish it now
        {9.5, "tap 316 149", "question"},   // the question's tick
        {11.0, "pinch 213 160 0.5", "finished"},
        {13.0, "tap 308 145", ""},  // the sawmill
        {15.0, "key back", "sawmill-menu"},
        {17.0, "tap 119 237", ""},  // a town house
        {19.0, "quit", "house-menu"},
    };
    const e2e::Launcher launcher = e2e::savedGameOn("tablet");
    const e2e::GameRun run = e2e::play(launcher, steps, artefacts, data, scratch.path(), "run", "2026-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);

    // The quest bubble's end, with the last words of its text, stays uncovered by the site's
    // name scroll; the menu's ok button is still on the screen below.
    const e2e::Box bubbleEnd = tabletPixels(400, 10, 545, 78);
    const double bubbleInk = e2e::share(run.picture("map"), bubbleEnd, ink);
    EXPECT_GT(bubbleInk, 0.02);
    EXPECT_LT(e2e::share(run.picture("site-menu"), bubbleEnd, e2e::nameScroll), 0.02);
    EXPECT_NEAR(e2e::share(run.picture("site-menu"), bubbleEnd, ink), bubbleInk, 0.02);
    EXPECT_GT(e2e::share(run.picture("site-menu"), tabletPixels(480, 700, 545, 760), e2e::red), 0.2);
    // The builder's slot: the arrow's broad end stays whole over the edge of the job's icon.
    EXPECT_GT(e2e::share(run.picture("site-menu"), tabletPixels(479, 606, 482, 622), darkInk), 0.8);
    // The shrunken menu's question is asked over the whole screen and its tick works: the well
    // stands finished for prestige.
    EXPECT_GT(e2e::share(run.picture("question"), tabletPixels(300, 310, 700, 330), e2e::parchment), 0.3);
    const std::string saved = e2e::savedTown(data, scratch.path());
    EXPECT_EQ(valueOf(saved, "building construction_site"), "") << saved;
    EXPECT_EQ(valueOf(saved, "building building_well"), "2") << saved;

    // Right of the buttons' captions and the bars, across the joints of the panel's top, middle
    // and bottom pieces, and left of the sawmill's worker slot, across the lower joint:
    // parchment without a rim between the pieces.
    const e2e::Box besideBars = tabletPixels(680, 440, 750, 630);
    const e2e::Box besideSlot = tabletPixels(275, 545, 440, 630);
    for (const char* menu : {"sawmill-menu", "house-menu"}) {
        EXPECT_GT(e2e::share(run.picture(menu), besideBars, e2e::parchment), 0.9) << menu;
        EXPECT_LT(e2e::share(run.picture(menu), besideBars, ink), 0.005) << menu;
    }
    EXPECT_GT(e2e::share(run.picture("sawmill-menu"), besideSlot, e2e::parchment), 0.9);
    EXPECT_LT(e2e::share(run.picture("sawmill-menu"), besideSlot, ink), 0.005);
}

namespace {

// The economy crisis a few minutes on, the merchant away, played on the device with the steps; the
// run ended cleanly and took every picture.
e2e::GameRun playEconomyCrisis(const std::string& device, const std::string& artefactName,
                               const std::vector<Step>& steps)
{
    testsupport::TempDir scratch;
    const std::string data = scratch.file("data");
    const e2e::ProcessResult prepared =
        e2e::townRunnerSaves("scenario_economycrisis.tmm", 251, "250 save 0\n", data, scratch.path());
    EXPECT_EQ(prepared.exitCode, 0) << prepared.output;
    const e2e::GameRun run = e2e::play(e2e::savedGameOn(device), steps, e2e::artefactFolder(artefactName), data,
                                       scratch.path(), "run", "2026-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);
    return run;
}

// The dark brown of the HUD buttons' glyphs (the grass around them is greener).
bool barBrown(int r, int g, int b)
{
    return r < 110 && g < 90 && b < 60 && r > g;
}

// The gold of a caption on a red button.
bool captionGold(int r, int g, int b)
{
    return r > 180 && g > 130 && b < 90;
}

bool tickGreen(int r, int g, int b)
{
    return g > r + 25 && g > b + 25;
}

}  // namespace

// The economy crisis a few minutes on, the merchant away, on the phone: the trade page's button
// names the call on two readable lines, its price question stands in the middle of the screen,
// and paying it brings the merchant with his goods, whose badge the economy button wears once the
// book is closed; then the market square's menu.
TEST(TownActions, OnThePhoneTheMerchantIsCalledFromTheTradePage)
{
    const std::vector<Step> steps = {
        {6.0, e2e::tap(e2e::kEconomy), ""},     // the economy book
        {7.5, e2e::tap(e2e::kTradeTab), ""},    // its trade page
        {9.0, "tap 155 155", "merchant-away"},  // call the merchant
        {10.5, "tap 343 150", "question"},      // the question's tick
        {12.5, e2e::tap(e2e::kBookOk), "merchant-called"},
        {13.5, "tap 385 105", "merchant-badge"},  // the market square
        {15.0, "quit", "market-menu"},
    };
    const e2e::GameRun run = playEconomyCrisis("phone", "town-actions-merchant", steps);

    // "Call" over "merchant" at the caption's own size, not one line shrunk into a smear.
    const e2e::Box callButton{130, 150, 50, 35};
    EXPECT_GT(e2e::share(run.picture("merchant-away"), callButton, e2e::red), 0.3);
    EXPECT_GT(e2e::share(run.picture("merchant-away"), e2e::Box{140, 171, 30, 7}, captionGold), 0.06);
    EXPECT_GT(e2e::share(run.picture("merchant-away"), e2e::Box{132, 157, 46, 7}, captionGold), 0.06);
    // The question's tick right of the middle, where it is tapped.
    EXPECT_GT(e2e::share(run.picture("question"), e2e::Box{325, 130, 35, 35}, tickGreen), 0.1);
    // The merchant came: the page lists his goods where the button was.
    EXPECT_LT(e2e::share(run.picture("merchant-called"), callButton, e2e::red), 0.05);
    // Back on the map the economy button wears the merchant's badge in its lower right corner,
    // and the tallest of the button's bars stays in sight beside it.
    EXPECT_GT(e2e::share(run.picture("merchant-badge"), e2e::Box{447, 12, 12, 14}, barBrown), 0.15);
    EXPECT_GT(e2e::share(run.picture("merchant-badge"), e2e::Box{433, 22, 4, 12}, barBrown), 0.6);
    // The market's menu: the round icon of its merchant bar keeps above the panel's lower rim,
    // and the bar's caption ends inside the panel's left rim.
    EXPECT_GT(e2e::share(run.picture("market-menu"), e2e::Box{178, 47, 20, 2}, darkInk), 0.8);
    EXPECT_LT(e2e::share(run.picture("market-menu"), e2e::Box{127, 57, 4, 6}, darkInk), 0.25);
}

// The same call on the tablet, whose buttons are drawn larger: back on the map the economy
// button's tallest bar stays in sight and the merchant's badge sits in its lower right corner.
TEST(TownActions, OnTheTabletTheMerchantsBadgeLeavesTheEconomyButtonsBarsInSight)
{
    const std::vector<Step> steps = {
        {6.0, "tap 375 28", "map"},         // the economy book
        {7.5, "tap 38 195", ""},            // its trade page
        {9.0, "tap 129 168", ""},           // call the merchant
        {10.5, "tap 317 149", "question"},  // the question's tick
        {12.5, "tap 404 99", "merchant-called"},
        {13.5, "quit", "merchant-badge"},
    };
    const e2e::GameRun run = playEconomyCrisis("tablet", "town-actions-merchant-tablet", steps);

    const e2e::Box tallBar = tabletPixels(914, 686, 920, 714);
    const e2e::Box badge = tabletPixels(940, 700, 975, 726);
    EXPECT_GT(e2e::share(run.picture("map"), tallBar, barBrown), 0.6);
    EXPECT_LT(e2e::share(run.picture("map"), badge, barBrown), 0.05);
    EXPECT_GT(e2e::share(run.picture("merchant-badge"), tallBar, barBrown), 0.6);
    EXPECT_GT(e2e::share(run.picture("merchant-badge"), badge, barBrown), 0.15);
}
