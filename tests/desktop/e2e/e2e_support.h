#pragma once
// The whole game played through the kelmora binary. The headless test plays a new tutorial town
// to its end: the first quest's hint, a lumberjack placed from the build book, the street laid
// where the street tool suggests it, fast forward (and 60 s more bought with prestige) until the
// lumberjack stands and the houses' taxes are due, the taxes collected by tapping the houses,
// the town renamed in the main-menu book, every step's reward collected in the quest book, and
// the tutorial's end screen leading to the main menu, where the program quits; a second run
// continues the saved town through the savegame book. The window test plays the same opening
// in a window under Xvfb and leaves through the main-menu book, saving the town; the tutorial's
// long stretches and the continued game are played once, headless.
//
// Steps are timed in seconds; every run uses a fixed frame clock of 0.1 s (--dt), so a window
// meets every step in the same frame as a headless run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "game/savegames/savegame.h"
#include "test_support.h"

namespace e2e {

struct Step {
    double at;            // seconds after the start
    std::string command;  // a script command; empty for a capture only
    std::string capture;  // name of the picture taken before the command ("" for none)
};

// Design-unit spots of the screens (480 x 320, origin bottom left), read off the captures.
// The menu
constexpr const char* kStart = "360 162";
constexpr const char* kContinue = "360 185";  // above Start once a savegame exists
// The scenario book, the tutorial's entry and its information window
constexpr const char* kTutorial = "145 242";
constexpr const char* kPlay = "349 75";
// The HUD
constexpr const char* kClosePopup = "135 95";  // the naming popup of a new town
constexpr const char* kPause = "50 30";        // the main-menu book
constexpr const char* kBuild = "459 147";
constexpr const char* kQuests = "450 67";
constexpr const char* kFastForward = "21 106";
constexpr const char* kBuyTick = "343 150";  // the tick of the question that sells fast forward
// The build book's lumberjack and dirt street, the lumberjack's info screen and the placement
constexpr const char* kLumberjack = "145 122";
constexpr const char* kStreet = "287 235";
constexpr const char* kHintAway = "365 106";
constexpr const char* kBuildWithResources = "411 30";
constexpr const char* kPlacementOk = "387 87";
constexpr const char* kStreetOk = "452 100";  // the tick beside the suggested street's price
// Three houses of the starting town (the taxes of each are tapped)
constexpr const char* kHouses[] = {"95 165", "140 195", "45 180"};
// The quest book (one quest) and the quest hints
constexpr const char* kCollect = "371 121";
constexpr const char* kCloseBook = "433 67";
constexpr const char* kCloseEmptyBook = "349 90";  // the small book without quests
constexpr const char* kHintOk = "365 98";
// The main-menu book's menu tab
constexpr const char* kMenuTabResume = "155 191";
constexpr const char* kMenuTabRename = "155 150";
constexpr const char* kMenuTabMainMenu = "155 109";
// A continued game: the new lumberjack, its context menu's ok, the economy book's button, its
// stock and trade bookmarks and its ok
constexpr const char* kNewLumberjackSpot = "325 107";
constexpr const char* kContextMenuOk = "240 25";
constexpr const char* kEconomy = "429 30";
constexpr const char* kStockTab = "65 230";
constexpr const char* kTradeTab = "65 195";
constexpr const char* kBookOk = "432 97";
// The tutorial's end screen
constexpr const char* kEndMainMenu = "240 135";
// The main menu's savegame book: the newest savegame, first on the left page
constexpr const char* kFirstSavegame = "145 242";

// The new lumberjack on the screen (design units, left, bottom, width, height): free ground
// east of the headquarters, next to the road, where the placement marker is dragged.
struct Box {
    double x, y, w, h;
};
constexpr Box kNewLumberjack{300, 90, 50, 35};

inline std::string tap(const char* spot)
{
    return std::string("tap ") + spot;
}

// A new tutorial town up to the third step's hint: the opening both tests play.
inline std::vector<Step> opening()
{
    return {
        {0.3, "", "01-splash"},
        {3.0, tap(kStart), "02-menu"},
        {4.3, tap(kTutorial), "03-scenario-book"},
        {5.0, tap(kPlay), "04-tutorial-info"},
        {5.6, "", "05-loading"},
        // The naming popup of a new town: closed, the town keeps its given name for now. The
        // first step's hint follows it.
        {12.6, tap(kClosePopup), "06-map-naming-popup"},
        {13.6, tap(kHintOk), "06-first-step-hint"},
        // Step 1: a lumberjack from the build book, whose hint opens over its list.
        {14.3, tap(kBuild), "07-map"},
        {15.3, tap(kHintAway), "08-build-book-hint"},
        {16.3, tap(kLumberjack), "09-build-book"},
        {17.0, tap(kBuildWithResources), "10-building-info"},
        {18.0, "down 1 240 148", "11-placing"},
        {18.1, "move 1 260 135", ""},
        {18.2, "move 1 300 110", ""},
        {18.3, "move 1 325 98", ""},
        {18.4, "up 1 325 98", ""},
        {18.8, tap(kPlacementOk), "12-placed"},
        {20.3, tap(kQuests), "13-construction-site"},
        {21.6, tap(kCollect), "14-quest-book"},
        {22.6, tap(kCloseBook), "15-collected"},
        {23.8, tap(kHintOk), "16-next-quest-hint"},
        {24.5, tap(kFastForward), ""},
        {25.0, "", "17-fast-forward"},
        // Step 2: the street the tool suggests, from the build book.
        {26.0, tap(kBuild), ""},
        {27.0, tap(kStreet), "18-build-book-streets"},
        {28.5, tap(kStreetOk), "19-street"},
        {30.5, tap(kQuests), "20-street-built"},
        {31.8, tap(kCollect), "21-quest-book-street"},
        {32.8, tap(kCloseBook), ""},
        {34.0, tap(kHintOk), "22-third-step-hint"},
    };
}

inline std::vector<Step> joined(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The opening, then the tutorial to its end.
inline std::vector<Step> firstRun()
{
    return joined(opening(), {
                                 // Step 3: fast forward until the new lumberjack stands, then 60 s more for prestige.
                                 {34.7, tap(kFastForward), ""},
                                 {70.0, "", "23-built"},
                                 {94.0, tap(kFastForward), ""},
                                 {95.0, tap(kBuyTick), "24-buy-fast-forward"},
                                 {156.0, tap(kQuests), "25-worker"},
                                 {157.3, tap(kCollect), "26-quest-book-built"},
                                 {158.3, tap(kCloseBook), ""},
                                 {159.5, tap(kHintOk), "27-fourth-step-hint"},
                                 // Step 4: the houses' taxes, due after five minutes of the game.
                                 {193.0, tap(kHouses[0]), "28-taxes-due"},
                                 {193.5, tap(kHouses[1]), ""},
                                 {194.0, tap(kHouses[2]), ""},
                                 // The main-menu book: the town renamed in its menu tab (the old name deleted with
                                 // backspaces, as on a keyboard), then back to the map.
                                 {195.0, tap(kPause), "29-taxes-collected"},
                                 {196.5, tap(kMenuTabRename), "30-menu-tab"},
                                 {196.8, "text \"\\b\\b\\b\\b\\b\\b\\b\\bOakford\\n\"", ""},
                                 {197.5, tap(kMenuTabResume), "31-renamed"},
                                 // Step 5 starts with step 4's reward and ends the tutorial at once (the town is
                                 // happy): its hint, then the end screen leading to the main menu, saving the town.
                                 {199.0, tap(kQuests), ""},
                                 {200.3, tap(kCollect), "32-quest-book-taxes"},
                                 {201.3, tap(kCloseBook), ""},
                                 {204.0, tap(kHintOk), "32-last-step-hint"},
                                 {208.5, tap(kEndMainMenu), "33-tutorial-finished"},
                                 // Back in the main menu, the back key quits.
                                 {216.0, "key back", "34-main-menu"},
                                 {217.0, "quit", ""},
                             });
}

// The opening, then through the main-menu book's menu tab to the main menu (saving the town).
inline std::vector<Step> openingRun()
{
    return joined(opening(), {
                                 {35.0, tap(kPause), ""},
                                 {36.5, tap(kMenuTabMainMenu), "35-menu-tab"},
                                 {44.5, "key back", "36-main-menu"},
                                 {45.5, "quit", ""},
                             });
}

// Continue, the saved town's new lumberjack, the economy and quest books, back to the main menu.
inline std::vector<Step> secondRun()
{
    return {
        {3.0, tap(kContinue), "41-menu-continue"},
        {4.5, tap(kFirstSavegame), "42-savegame-book"},
        {5.1, "", "43-loading"},
        // A tap on the new lumberjack opens its menu.
        {14.0, tap(kNewLumberjackSpot), "44-map-continued"},
        {15.0, tap(kContextMenuOk), "45-context-menu"},
        // The economy book: happiness, stock and trade.
        {16.0, tap(kEconomy), ""},
        {17.5, tap(kStockTab), "46-economy-book"},
        {18.5, tap(kTradeTab), "47-stock-tab"},
        {19.5, tap(kBookOk), "48-trade-tab"},
        {20.5, tap(kQuests), ""},
        {21.6, tap(kCloseEmptyBook), "49-quest-book"},
        {22.5, tap(kPause), ""},
        {23.5, tap(kMenuTabMainMenu), "50-menu-tab"},
        {31.5, "key back", "51-main-menu"},
        {32.5, "quit", ""},
    };
}

// The script of the steps, at the given frames per second; a step's picture is taken the
// frame before its command, as DIR/NAME.png with the given command ("capture" headless,
// "screenshot" in a window), once no work of other threads is pending (a savegame's thumbnail
// decoded for the savegame book): held frames move every later step.
inline std::string scriptOf(const std::vector<Step>& steps, double fps, const std::string& dir,
                            const std::string& captureCommand)
{
    std::ostringstream out;
    for (const Step& s : steps) {
        const long frame = std::lround(s.at * fps);
        if (!s.capture.empty()) {
            out << "@" << frame - 1 << "\nsettle 1\n"
                << captureCommand << " \"" << dir << "/" << s.capture << ".png\"\n";
        }
        if (!s.command.empty()) out << "@" << frame << "\n" << s.command << "\n";
    }
    return out.str();
}

struct ProcessResult {
    int exitCode = -1;
    std::string output;
};

inline ProcessResult runShell(const std::string& commandLine, const std::string& outputFile)
{
    const int status = std::system((commandLine + " > '" + outputFile + "' 2>&1").c_str());
    ProcessResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = testsupport::readFile(outputFile);
    return r;
}

// The folder the captures of a run are kept in: emptied first, kept after the test.
inline std::string artefactFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(KELMORA_E2E_ARTEFACTS) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

inline std::vector<std::string> logLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline int countLines(const std::vector<std::string>& lines, const std::vector<std::string>& parts)
{
    int n = 0;
    for (const auto& l : lines) {
        bool all = true;
        for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
        n += all ? 1 : 0;
    }
    return n;
}

// What the saved town holds, read by the town runner from the savegame: the lines of its
// "loaded" summary.
inline std::string savedTown(const std::string& dataDir, const std::string& scratch)
{
    ProcessResult r =
        runShell("'" RUN_TOWN "' --slot 0 --seconds 0 --data '" + dataDir + "'", scratch + "/run-town.txt");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const size_t end = r.output.find("== end");
    return r.output.substr(0, end);
}

// The local time the savegame in slot 0 was written, "YYYY-MM-DD HH:MM".
inline std::string savedAt(const std::string& dataDir)
{
    cocos2d::CCFileUtils::setWriteablePath(dataDir + "/");
    std::string when;
    for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot)) {
        if (s->getSlot() == 0) {
            const time_t t = s->getTime();
            struct tm local {};
            localtime_r(&t, &local);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
            when = text;
        }
        delete s;
    }
    return when;
}

inline bool hasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Share of a picture's pixels inside a box (design units) that the predicate accepts; -1 when
// the picture cannot be read.
using PixelTest = std::function<bool(int r, int g, int b)>;

inline double share(const std::string& png, Box box, const PixelTest& test)
{
    cocos2d::CCImage image;
    if (!image.initWithImageFile(png.c_str())) return -1;
    const int channels = image.hasAlpha() ? 4 : 3;
    const int w = image.getWidth(), h = image.getHeight();
    const double scale = w / 480.0;
    const int x0 = std::max(0, int(box.x * scale)), x1 = std::min(w, int((box.x + box.w) * scale));
    const int y0 = std::max(0, int(h - (box.y + box.h) * scale)), y1 = std::min(h, int(h - box.y * scale));
    long n = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = image.getData() + (static_cast<long>(y) * w + x) * channels;
            n += test(p[0], p[1], p[2]) ? 1 : 0;
            ++all;
        }
    }
    return all ? static_cast<double>(n) / static_cast<double>(all) : -1;
}

constexpr Box kScreen{0, 0, 480, 320};
// The naming popup's parchment, left of its button.
constexpr Box kPopupParchment{125, 140, 40, 20};
// The middle of the screen, where hints and the end screen stand.
constexpr Box kHintParchment{120, 150, 240, 40};
// A building's context menu: the name scroll's body over the panel, above the middle button,
// and the middle of the name on it.
constexpr Box kNameScroll{185, 214, 110, 28};
constexpr Box kNameLetters{205, 220, 70, 16};
// An open book covers the screen with parchment: over a fifth of it (the map with the HUD's
// counters shows about a tenth).
constexpr double kBookShare = 0.17;

// Colour classes of the probes.
inline bool white(int r, int g, int b)
{
    return r > 235 && g > 235 && b > 235;
}
inline bool grass(int r, int g, int b)
{
    return g > r + 25 && g > b + 25;
}
// The wooden walls and roof of a lumberjack (darker and less red than bare ground).
inline bool wood(int r, int g, int b)
{
    return r >= 80 && r <= 160 && g >= 45 && g <= 115 && b <= g && r - g >= 20;
}
// The menu banner and its buttons.
inline bool red(int r, int g, int b)
{
    return r > 110 && g < 80 && b < 80;
}
// The dark wood of the name scroll behind a title.
inline bool nameScroll(int r, int g, int b)
{
    return r >= 80 && r <= 150 && g >= 25 && g <= 80 && b <= 60 && r > g + 30;
}
// The yellow letters of a building's name.
inline bool nameLetter(int r, int g, int b)
{
    return r > 200 && g > 160 && b < 120;
}
// The parchment of books and popups.
inline bool parchment(int r, int g, int b)
{
    return r > 215 && g > 200 && b > 160 && r >= b + 15;
}

// Runs the game once with the steps; the captures go to the artefact folder.
struct GameRun {
    ProcessResult result;
    std::vector<std::string> log;
    std::string artefacts;
    std::string picture(const std::string& name) const { return artefacts + "/" + name + ".png"; }
};

// How a run is started: headless, or in a window under Xvfb.
struct Launcher {
    double fps;
    std::string captureCommand;
    // The shell command line running the given kelmora arguments.
    std::function<std::string(const std::string& args)> commandLine;
};

// A scenario run by the town runner for the given seconds with the given commands (which save
// into a slot), its savegames written into the data folder.
inline ProcessResult townRunnerSaves(const std::string& scenario, double seconds, const std::string& commands,
                                     const std::string& dataDir, const std::string& scratch)
{
    const std::string file = scratch + "/town-runner-commands.txt";
    std::ofstream(file) << commands;
    std::ostringstream line;
    line << "'" RUN_TOWN "' --scenario " << scenario << " --seconds " << seconds << " --save-time 1700000000 --data '"
         << dataDir << "' --commands '" << file << "'";
    return runShell(line.str(), scratch + "/town-runner.txt");
}

// Headless on a device at ten frames a second, playing on the savegame of slot 0.
inline Launcher savedGameOn(const std::string& device)
{
    return {10.0, "capture", [device](const std::string& args) {
                return "'" KELMORA_BINARY "' --headless --device " + device +
                       " --dt 0.1 --draw-only-read --play slot:0 " + args;
            }};
}

inline GameRun play(const Launcher& launcher, const std::vector<Step>& steps, const std::string& artefacts,
                    const std::string& dataDir, const std::string& scratch, const std::string& name,
                    const std::string& time, int seed)
{
    GameRun run;
    run.artefacts = artefacts;
    const std::string script = scratch + "/" + name + ".txt";
    const std::string log = artefacts + "/" + name + "-platform.jsonl";
    {
        std::ofstream out(script);
        out << scriptOf(steps, launcher.fps, artefacts, launcher.captureCommand);
    }
    const std::string args = "--no-launch-delay --strict-bundle --seed " + std::to_string(seed) + " --time '" + time +
                             "' --data '" + dataDir + "' --script '" + script + "' --platform-log '" + log + "'";
    run.result = runShell(launcher.commandLine(args), artefacts + "/" + name + "-output.txt");
    run.log = logLines(log);
    return run;
}

// A run ends cleanly: exit code 0 (everything it asked the bundle for was there) and no report
// of the sanitizers.
inline void expectClean(const GameRun& run)
{
    EXPECT_EQ(run.result.exitCode, 0) << run.result.output.substr(
        run.result.output.size() > 4000 ? run.result.output.size() - 4000 : 0);
    EXPECT_EQ(run.result.output.find("Sanitizer"), std::string::npos) << run.result.output;
    EXPECT_EQ(run.result.output.find("runtime error"), std::string::npos) << run.result.output;
}

// Every step's picture was taken.
inline void expectPictures(const GameRun& run, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        if (!s.capture.empty()) {
            EXPECT_TRUE(std::filesystem::exists(run.picture(s.capture))) << s.capture;
        }
    }
}

// The opening's screens, probed; returns the share of wood where the new lumberjack's site is.
inline double expectOpening(const GameRun& first)
{
    EXPECT_GT(share(first.picture("01-splash"), kScreen, white), 0.5);
    EXPECT_GT(share(first.picture("02-menu"), Box{300, 150, 120, 20}, red), 0.3);
    EXPECT_GT(share(first.picture("03-scenario-book"), Box{90, 30, 140, 80}, parchment), 0.5);
    EXPECT_GT(share(first.picture("06-map-naming-popup"), kPopupParchment, parchment), 0.5);
    // The first step's hint follows the popup: its text on parchment across the screen.
    EXPECT_GT(share(first.picture("06-first-step-hint"), kHintParchment, parchment), 0.5);
    EXPECT_GT(share(first.picture("07-map"), kScreen, grass), 0.3);
    EXPECT_LT(share(first.picture("07-map"), kScreen, parchment), kBookShare - 0.05);
    // The build book's hint over its list, then the book alone.
    EXPECT_GT(share(first.picture("08-build-book-hint"), kHintParchment, parchment), 0.5);
    EXPECT_GT(share(first.picture("09-build-book"), kScreen, parchment), kBookShare);
    EXPECT_GT(share(first.picture("14-quest-book"), kScreen, parchment), kBookShare);
    // The new lumberjack: bare ground while it is a site.
    const double site = share(first.picture("13-construction-site"), kNewLumberjack, wood);
    EXPECT_LT(site, 0.15);
    // The first run started the tutorial's map once and left it once for the main menu, where
    // it ended.
    EXPECT_EQ(countLines(first.log, {"MAP_STARTED", "Tutorial.tmm"}), 1);
    EXPECT_EQ(countLines(first.log, {"endTimedEvent", "MAP_TUTORIAL_SESSION"}), 1);
    EXPECT_EQ(countLines(first.log, {"\"willTerminate\""}), 1);
    EXPECT_EQ(countLines(first.log, {"\"didEnterBackground\""}), 0);
    return site;
}

// A continued game: the menu with Continue, the savegame book, the saved town without a naming
// popup, the tutorial's session again with no new map and no new name, back in the main menu.
inline void expectContinued(const GameRun& second)
{
    EXPECT_GT(share(second.picture("41-menu-continue"), Box{300, 175, 120, 20}, red), 0.3);
    EXPECT_GT(share(second.picture("42-savegame-book"), kScreen, parchment), kBookShare);
    // The newest savegame's thumbnail (the map's grass) inside its banner, the page's parchment
    // right under the banner.
    EXPECT_GT(share(second.picture("42-savegame-book"), Box{90, 235, 40, 20}, grass), 0.5);
    EXPECT_GT(share(second.picture("42-savegame-book"), Box{86, 220, 44, 4}, parchment), 0.8);
    const std::string continued = second.picture("44-map-continued");
    EXPECT_GT(share(continued, kScreen, grass), 0.3);
    EXPECT_LT(share(continued, kPopupParchment, parchment), 0.1);
    EXPECT_GT(share(second.picture("50-menu-tab"), kScreen, parchment), kBookShare);
    EXPECT_GT(share(second.picture("51-main-menu"), Box{300, 175, 120, 20}, red), 0.3);
    EXPECT_EQ(countLines(second.log, {"logEvent", "MAP_TUTORIAL_SESSION"}), 1);
    EXPECT_EQ(countLines(second.log, {"endTimedEvent", "MAP_TUTORIAL_SESSION"}), 1);
    EXPECT_EQ(countLines(second.log, {"MAP_STARTED"}), 0);
    EXPECT_EQ(countLines(second.log, {"TOWN_RENAME"}), 0);
}

// The tutorial to its end and its town continued, every check; the launcher decides how the
// game is shown.
inline void playTheWholeGame(const Launcher& launcher, const std::string& artefactName)
{
    testsupport::TempDir scratch;
    const std::string artefacts = artefactFolder(artefactName);
    const std::string data = scratch.file("data");

    // ---- First run: a new tutorial town.
    GameRun first = play(launcher, firstRun(), artefacts, data, scratch.path(), "run1", "2024-03-05 09:30", 7);
    expectClean(first);
    expectPictures(first, firstRun());
    const double site = expectOpening(first);
    EXPECT_GT(share(first.picture("30-menu-tab"), kScreen, parchment), kBookShare);
    // The last step's hint, without the red main-menu button; then the tutorial's end screen:
    // parchment and its red main-menu button in the middle.
    EXPECT_GT(share(first.picture("32-last-step-hint"), kHintParchment, parchment), 0.5);
    EXPECT_LT(share(first.picture("32-last-step-hint"), Box{186, 122, 12, 16}, red), 0.1);
    EXPECT_GT(share(first.picture("33-tutorial-finished"), kHintParchment, parchment), 0.3);
    EXPECT_GT(share(first.picture("33-tutorial-finished"), Box{186, 122, 12, 16}, red), 0.5);
    EXPECT_GT(share(first.picture("34-main-menu"), Box{300, 150, 120, 20}, red), 0.3);
    // The new lumberjack: wooden walls once built.
    EXPECT_GT(share(first.picture("23-built"), kNewLumberjack, wood), site + 0.2);

    // The platform log: the lumberjack finished under fast forward, the town was renamed once
    // and the tutorial finished.
    EXPECT_EQ(countLines(first.log, {"BUILDING_CONSTRUCTED", "\"building_lumberjack\""}), 1);
    EXPECT_EQ(countLines(first.log, {"TOWN_RENAME", "\"Oakford\""}), 1);
    EXPECT_EQ(countLines(first.log, {"SCENARIO_FINISHED", "Tutorial.tmm"}), 1);

    // The savegame: the town's name, the second lumberjack with its worker, every step of the
    // tutorial finished and collected in order.
    const std::string saved = savedTown(data, scratch.path());
    EXPECT_TRUE(hasLine(saved, "town Oakford")) << saved;
    EXPECT_TRUE(hasLine(saved, "building building_lumberjack 2")) << saved;
    EXPECT_TRUE(hasLine(saved, "workers building_lumberjack 2")) << saved;
    EXPECT_NE(saved.find("finished quest TUTORIAL_01\nfinished quest TUTORIAL_02\nfinished quest TUTORIAL_03\n"),
              std::string::npos)
        << saved;
    for (const char* last : {"finished quest TUTORIAL_04", "finished quest TUTORIAL_05"}) {
        EXPECT_TRUE(hasLine(saved, last)) << last << "\n" << saved;
    }
    EXPECT_EQ(saved.find("\nquest TUTORIAL_"), std::string::npos) << "no step left running\n" << saved;
    // Dated by the run's clock: 09:30 local time and the 209 s of the run.
    EXPECT_EQ(savedAt(data), "2024-03-05 09:33");

    // ---- Second run: Continue, the savegame book, the saved town.
    GameRun second = play(launcher, secondRun(), artefacts, data, scratch.path(), "run2", "2024-03-05 10:30", 8);
    expectClean(second);
    expectPictures(second, secondRun());
    expectContinued(second);
    // The new lumberjack stands where it was built.
    EXPECT_GT(share(second.picture("44-map-continued"), kNewLumberjack, wood), site + 0.2);
    // Its context menu: the panel, and over it the name scroll's dark wood with the building's
    // name in yellow letters.
    EXPECT_GT(share(second.picture("45-context-menu"), Box{140, 110, 200, 40}, parchment), 0.5);
    EXPECT_GT(share(second.picture("45-context-menu"), kNameScroll, nameScroll), 0.3);
    EXPECT_GT(share(second.picture("45-context-menu"), kNameLetters, nameLetter), 0.03);
    EXPECT_GT(share(second.picture("47-stock-tab"), kScreen, parchment), kBookShare);
    EXPECT_GT(share(second.picture("48-trade-tab"), kScreen, parchment), kBookShare);
    // Saved again on the way back to the main menu, nothing lost.
    const std::string again = savedTown(data, scratch.path());
    EXPECT_TRUE(hasLine(again, "town Oakford")) << again;
    EXPECT_TRUE(hasLine(again, "building building_lumberjack 2")) << again;
    EXPECT_TRUE(hasLine(again, "finished quest TUTORIAL_05")) << again;
}

// The opening, left through the main-menu book: what the game shows and saves is the same
// whatever shows it.
inline void playTheOpening(const Launcher& launcher, const std::string& artefactName)
{
    testsupport::TempDir scratch;
    const std::string artefacts = artefactFolder(artefactName);
    const std::string data = scratch.file("data");

    GameRun first = play(launcher, openingRun(), artefacts, data, scratch.path(), "run1", "2024-03-05 09:30", 7);
    expectClean(first);
    expectPictures(first, openingRun());
    expectOpening(first);
    EXPECT_GT(share(first.picture("35-menu-tab"), kScreen, parchment), kBookShare);
    EXPECT_GT(share(first.picture("36-main-menu"), Box{300, 175, 120, 20}, red), 0.3);
    // Saved on the way to the main menu: the lumberjack's site, the first two steps collected,
    // the third running.
    const std::string saved = savedTown(data, scratch.path());
    EXPECT_TRUE(hasLine(saved, "building construction_site 1")) << saved;
    EXPECT_NE(saved.find("finished quest TUTORIAL_01\nfinished quest TUTORIAL_02\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nquest TUTORIAL_03"), std::string::npos) << saved;
}

}  // namespace e2e
