// Runs the built game binary as a separate process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "CCImage.h"
#include "app_controller.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "platform/user_defaults.h"
#include "publisher_server/publisher_routes.h"
#include "test_support.h"

namespace {

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs a shell command line, with the binary's path put in front of the arguments.
ProcessResult runShell(const std::string& commandLine, const testsupport::TempDir& dir)
{
    const std::string out = dir.file("run-output.txt");
    const int status = std::system((commandLine + " > '" + out + "' 2>&1").c_str());
    ProcessResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = testsupport::readFile(out);
    return r;
}

ProcessResult runKelmora(const std::string& args, const testsupport::TempDir& dir, const std::string& env = "")
{
    return runShell(env + " '" KELMORA_BINARY "' --data '" + dir.file("data") + "' " + args, dir);
}

std::vector<std::string> logLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool has(const std::string& line, const std::string& service, const std::string& call)
{
    return line.find("\"service\":\"" + service + "\"") != std::string::npos &&
           line.find("\"call\":\"" + call + "\"") != std::string::npos;
}

// "service.call" of a log line.
std::string callOf(const std::string& line)
{
    const size_t c = line.find("\"call\":\"") + 8;
    const size_t s = line.find("\"service\":\"") + 11;
    return line.substr(s, line.find('"', s) - s) + "." + line.substr(c, line.find('"', c) - c);
}

}  // namespace

// A headless run: the logo on white for at least a second, then the menu.
TEST(KelmoraBinary, HeadlessRunShowsTheSplashThenTheMenu)
{
    testsupport::TempDir dir;
    const std::string splash = dir.file("splash.png"), late = dir.file("late.png"), menu = dir.file("menu.png");
    const std::string script =
        dir.write("script.txt", "@30\ncapture " + splash + "\n@58\ncapture " + late + "\n@200\ncapture " + menu + "\n");
    ProcessResult r =
        runKelmora("--headless --no-launch-delay --frames 210 --strict-bundle --script '" + script + "'", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    struct Picture {
        cocos2d::CCImage* image = new cocos2d::CCImage();
        ~Picture() { image->release(); }
        const unsigned char* pixel(int x, int y) const
        {
            const int channels = image->hasAlpha() ? 4 : 3;
            return image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * channels;
        }
        bool white(int x, int y) const
        {
            const unsigned char* p = pixel(x, y);
            return p[0] > 250 && p[1] > 250 && p[2] > 250;
        }
    };
    for (const std::string& path : {splash, late}) {
        SCOPED_TRACE(path);
        Picture picture;
        ASSERT_TRUE(picture.image->initWithImageFile(path.c_str())) << r.output;
        // The default device is the retina phone: 480 x 320 points at scale 2.
        EXPECT_EQ(picture.image->getWidth(), 960);
        EXPECT_EQ(picture.image->getHeight(), 640);
        for (auto xy : {std::pair<int, int>{5, 5}, {950, 630}, {480, 60}, {100, 320}}) {
            EXPECT_TRUE(picture.white(xy.first, xy.second)) << xy.first << "," << xy.second;
        }
        // The logo across the middle.
        int logo = 0;
        for (int y = 220; y < 420; ++y) {
            for (int x = 380; x < 580; ++x) {
                logo += picture.white(x, y) ? 0 : 1;
            }
        }
        EXPECT_GT(logo, 5000);
    }
    // The menu covers the screen: no white corners.
    Picture picture;
    ASSERT_TRUE(picture.image->initWithImageFile(menu.c_str())) << r.output;
    for (auto xy : {std::pair<int, int>{5, 5}, {950, 630}, {5, 630}, {950, 5}}) {
        EXPECT_FALSE(picture.white(xy.first, xy.second)) << xy.first << "," << xy.second;
    }
}

// The back key in the menu asks whether to quit; the yes (the enter key) ends the run through
// the host: exit status 0, the termination step, the profile saved, and no frames after it.
TEST(KelmoraBinary, BackKeyInTheMenuQuits)
{
    testsupport::TempDir dir;
    const std::string log = dir.file("platform.jsonl");
    const std::string script = dir.write("script.txt", "@150\nkey back\n@180\nkey enter\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --frames 400 --script '" + script + "' --platform-log '" + log + "'", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> lines = logLines(log);
    std::string terminated;
    for (const auto& l : lines) {
        if (has(l, "application", "willTerminate")) terminated = l;
    }
    ASSERT_FALSE(terminated.empty());
    const size_t at = terminated.find("\"frame\":");
    ASSERT_NE(at, std::string::npos);
    const int frame = std::atoi(terminated.c_str() + at + 8);
    EXPECT_GE(frame, 180);
    EXPECT_LE(frame, 181);
    EXPECT_TRUE(std::ifstream(dir.file("data") + "/savegames/profile").good());
}

// Root mean square of each 1/60 s of a 44100 Hz stereo 16-bit WAV.
std::vector<double> loudnessPerFrame(const std::string& wav)
{
    std::vector<double> frames;
    const std::string bytes = testsupport::readFile(wav);
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return frames;
    }
    const size_t perFrame = 735 * 2;
    const size_t samples = (bytes.size() - 44) / 2;
    for (size_t f = 0; (f + 1) * perFrame <= samples; ++f) {
        double sum = 0;
        for (size_t i = f * perFrame; i < (f + 1) * perFrame; ++i) {
            const auto lo = static_cast<unsigned char>(bytes[44 + 2 * i]);
            const auto hi = static_cast<unsigned char>(bytes[45 + 2 * i]);
            const double v = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
            sum += v * v;
        }
        frames.push_back(std::sqrt(sum / perFrame));
    }
    return frames;
}

TEST(KelmoraBinary, AudioOutRecordsTheMenuMusicAndSilenceInTheBackground)
{
    testsupport::TempDir dir;
    // The menu music starts with the menu, when the splash's second is over.
    const std::string script = dir.write("script.txt", "@100\nbackground\n@130\nforeground\nactivate\n");
    const std::string wav = dir.file("out.wav");
    const std::string args =
        "--headless --no-launch-delay --frames 160 --script '" + script + "' --audio-out '" + wav + "'";
    ProcessResult r = runKelmora(args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<double> loudness = loudnessPerFrame(wav);
    ASSERT_EQ(160u, loudness.size());
    for (int f = 0; f < 55; ++f) {
        EXPECT_EQ(loudness[f], 0) << "frame " << f;
    }
    for (int f = 75; f < 100; ++f) {
        EXPECT_GT(loudness[f], 100) << "frame " << f;
    }
    for (int f = 100; f < 130; ++f) {
        EXPECT_EQ(loudness[f], 0) << "frame " << f;
    }
    for (int f = 131; f < 160; ++f) {
        EXPECT_GT(loudness[f], 100) << "frame " << f;
    }
    // The same run again gives the same file.
    const std::string first = testsupport::readFile(wav);
    ASSERT_EQ(runKelmora(args, dir).exitCode, 0);
    EXPECT_TRUE(first == testsupport::readFile(wav));

    // A recording whose folder is missing is refused before the run, not found unwritable at its end.
    ProcessResult bad =
        runKelmora("--headless --no-launch-delay --frames 2 --audio-out '" + dir.file("no/dir/x.wav") + "'", dir);
    EXPECT_EQ(bad.exitCode, 64) << bad.output;
    EXPECT_EQ("kelmora: the sound recording " + dir.file("no/dir/x.wav") + " cannot be written: no folder " +
                  dir.file("no/dir") + " (No such file or directory)\n",
              bad.output);
}

TEST(KelmoraBinary, StrictBundleFailsOnASoundThatCouldNotBeLoaded)
{
    testsupport::TempDir dir;
    const std::string bundle = dir.file("bundle");
    ASSERT_EQ(0, std::system(("cp -r '" KELMORA_BUNDLE_DIR "' '" + bundle + "'").c_str()));
    ProcessResult ok =
        runKelmora("--headless --no-launch-delay --frames 10 --strict-bundle --bundle '" + bundle + "'", dir);
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_EQ(ok.output.find("missing sounds"), std::string::npos) << ok.output;

    ASSERT_EQ(0, std::remove((bundle + "/sounds/bgm/bgm_menu.ogg").c_str()));
    ProcessResult missing =
        runKelmora("--headless --no-launch-delay --frames 10 --strict-bundle --bundle '" + bundle + "'", dir);
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("missing sounds: sounds/bgm/bgm_menu.ogg"), std::string::npos) << missing.output;
}

TEST(KelmoraBinary, ScriptedBackgroundAndReturnInThePlatformLog)
{
    testsupport::TempDir dir;
    const std::string script = dir.write("script.txt",
                                         "@10\nresign\n@20\nactivate\n@30\nbackground\n@40\nforeground\n"
                                         "@41\nactivate\n@50\nquit\n");
    const std::string log = dir.file("platform.jsonl");
    ProcessResult r = runKelmora("--headless --no-launch-delay --script '" + script +
                                     "' --time '2024-03-05 12:00' "
                                     "--lang en --platform-log '" +
                                     log + "'",
                                 dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> lines = logLines(log);
    ASSERT_FALSE(lines.empty());

    // Launch: everything of it in one call before any frame, in order, the publisher
    // registration last and nothing else in between.
    std::vector<std::string> launch;
    for (const auto& l : lines) {
        if (l.find("\"frame\":0,") == std::string::npos || l.find("\"service\":\"device\"") != std::string::npos ||
            l.find("\"service\":\"locale\"") != std::string::npos ||
            l.find("\"service\":\"defaults\"") != std::string::npos) {
            continue;
        }
        launch.push_back(callOf(l));
    }
    // Registration is last; becoming active then settles the service keys (the built-in server
    // does not resolve: the bundle's keys) and starts the second analytics SDK.
    const std::vector<std::string> launchOrder = {"application.didFinishLaunching", "badge.setNumber",
                                                  "notifications.cancelAll",        "publisher.setAppKey",
                                                  "analytics2.setLogEnabled",       "analytics2.startWithAppKey",
                                                  "analytics2.startSession",        "analytics2.updateOnlineConfig"};
    EXPECT_EQ(launch, launchOrder);

    // What happened after launch, in order (the ads the start-up requests left out).
    std::vector<std::string> seq;
    for (const auto& l : lines) {
        if (l.find("\"frame\":0,") != std::string::npos || l.find("\"service\":\"device\"") != std::string::npos ||
            l.find("\"service\":\"locale\"") != std::string::npos ||
            l.find("\"service\":\"ads\"") != std::string::npos ||
            l.find("\"service\":\"mediation\"") != std::string::npos ||
            l.find("\"service\":\"reachability\"") != std::string::npos ||
            l.find("\"service\":\"online\"") != std::string::npos ||
            l.find("\"service\":\"defaults\"") != std::string::npos) {
            continue;
        }
        seq.push_back(callOf(l));
    }
    // The splash starts the analytics; the daily reward's notification goes before the
    // reminder and is scheduled again at termination; the return cancels both.
    const std::vector<std::string> expected = {"analytics2.onlineConfigFinished",
                                               "analytics.setSessionReportsOnPause",
                                               "analytics.startSession",
                                               "application.willResignActive",
                                               "application.didBecomeActive",
                                               "offerwall.start",
                                               "offerwall.queryPoints",
                                               "badge.setNumber",
                                               "notifications.cancelAll",
                                               "application.willResignActive",
                                               "application.didEnterBackground",
                                               "notifications.cancelAll",
                                               "notifications.schedule",
                                               "notifications.schedule",
                                               "application.willEnterForeground",
                                               "notifications.cancelAll",
                                               "application.didBecomeActive",
                                               "offerwall.queryPoints",
                                               "badge.setNumber",
                                               "notifications.cancelAll",
                                               "application.willTerminate",
                                               "notifications.cancelAll",
                                               "notifications.schedule"};
    EXPECT_EQ(seq, expected);

    std::vector<std::string> dailyFrames;
    for (const auto& l : lines) {
        if (has(l, "notifications", "schedule") &&
            l.find("\"sound\":\"sounds/kelmora_notify.aif\"") != std::string::npos) {
            // The first background stores the grant; the cap (5 prestige, one an hour) is 5 h away.
            EXPECT_NE(l.find("\"delay\":18000"), std::string::npos) << l;
            EXPECT_NE(l.find("\"action\":\"Kelmora\""), std::string::npos) << l;
            EXPECT_NE(l.find("\"body\":\"Your daily prestige reward is ready. Come and collect it!\""),
                      std::string::npos)
                << l;
            dailyFrames.push_back(l.substr(l.find("\"frame\":")));
        } else if (has(l, "notifications", "schedule")) {
            EXPECT_NE(l.find("\"delay\":79200"), std::string::npos) << l;
            EXPECT_NE(l.find("\"badge\":1"), std::string::npos) << l;
            EXPECT_NE(l.find("\"action\":\"打开\""), std::string::npos) << l;
            EXPECT_NE(l.find("\"body\":\"Your townsfolk are waiting for you!\""), std::string::npos) << l;
            EXPECT_NE(l.find("\"frame\":30"), std::string::npos) << l;
        }
        if (has(l, "notifications", "cancelAll") && l.find("\"frame\":40") != std::string::npos) {
            EXPECT_NE(l.find("\"cancelled\":2"), std::string::npos) << l;
        }
    }
    ASSERT_EQ(2u, dailyFrames.size());
    EXPECT_EQ(0u, dailyFrames[0].find("\"frame\":30,")) << dailyFrames[0];
    // The notification's sound is in the bundle.
    EXPECT_TRUE(std::ifstream(KELMORA_BUNDLE_DIR "sounds/kelmora_notify.aif").good());
}

TEST(KelmoraBinary, BadCommandLineAndHelp)
{
    testsupport::TempDir dir;
    ProcessResult bad = runKelmora("--device ipad9", dir);
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_NE(bad.output.find("ipad9"), std::string::npos) << bad.output;

    ProcessResult help = runKelmora("--help", dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--platform-log"), std::string::npos);

    ProcessResult log =
        runKelmora("--headless --no-launch-delay --frames 1 --platform-log '" + dir.file("no/such/dir/x") + "'", dir);
    EXPECT_EQ(log.exitCode, 64);
    EXPECT_NE(log.output.find("no/such/dir"), std::string::npos) << log.output;
}

// A bundle or writable folder that cannot be used ends the run with 1 and one message: a
// bundle folder without the game's files (an empty one) as well.
TEST(KelmoraBinary, UnusableFoldersFailTheRun)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("file", "x");
    struct Case {
        std::string args;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"--data '" + file + "'", "is not a folder"},
        {"--data '" + file + "/under'", "cannot be created"},
        {"--data '" + dir.file("d") + "' --bundle '" + dir.file("missing") + "'", "the bundle"},
        {"--data '" + dir.file("d") + "' --bundle '" + file + "'", "is not a folder"},
        {"--data '" + dir.file("d") + "' --bundle '" + dir.file("empty") + "'",
         "is no bundle of the game (it lacks config.plist and maps/maps.csv)"},
        {"--data '" + dir.file("d") + "' --bundle '" + dir.file("half") + "'",
         "is no bundle of the game (it lacks maps/maps.csv)"},
    };
    std::filesystem::create_directories(dir.file("empty"));
    dir.write("half/config.plist", testsupport::readFile(KELMORA_BUNDLE_DIR "/config.plist"));
    for (const Case& c : cases) {
        ProcessResult r = runShell("'" KELMORA_BINARY "' --headless --no-launch-delay --frames 1 " + c.args, dir);
        EXPECT_EQ(r.exitCode, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    }
}

// A bundle of the game that lacks its art and sounds starts all the same (its sheets are
// logged as missing, never a failed assertion) and --strict-bundle lists what it lacked.
TEST(KelmoraBinary, ABundleWithoutItsArtStartsAndListsWhatItLacks)
{
    testsupport::TempDir dir;
    dir.write("bare/config.plist", testsupport::readFile(KELMORA_BUNDLE_DIR "/config.plist"));
    dir.write("bare/maps/maps.csv", testsupport::readFile(KELMORA_BUNDLE_DIR "/maps/maps.csv"));
    ProcessResult r =
        runKelmora("--headless --no-launch-delay --frames 30 --strict-bundle --bundle '" + dir.file("bare") + "'", dir);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("loading: no texture images/menu/menu.png"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("missing sounds: sounds/bgm/bgm_menu.ogg"), std::string::npos) << r.output;
}

// A relative --data folder is the same folder for readers and writers: the second run finds
// the profile the first one wrote.
TEST(KelmoraBinary, RelativeDataFolderKeepsTheProfile)
{
    testsupport::TempDir dir;
    const std::string run =
        "cd '" + dir.path() + "' && '" KELMORA_BINARY "' --headless --no-launch-delay --frames 5 --data rel";
    for (int i = 0; i < 2; ++i) {
        ProcessResult r = runShell(run, dir);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("damaged"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(testsupport::readFile(dir.file("rel/savegames/profile")).empty());
    EXPECT_TRUE(testsupport::readFile(dir.file("rel/savegames/profile.damaged")).empty());
}

TEST(KelmoraBinary, WindowWithoutDisplaySaysHowToRunHeadless)
{
    testsupport::TempDir dir;
    const std::string log = dir.file("platform.jsonl");
    // With the launch pause on: the host says so before the launch, so nothing waits 3 s.
    ProcessResult r = runKelmora("--frames 5 --platform-log '" + log + "'", dir,
                                 "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
    // Said once, by the host.
    EXPECT_EQ(r.output.find("no display"), r.output.rfind("no display")) << r.output;
    for (const auto& l : logLines(log)) {
        EXPECT_FALSE(has(l, "application", "didFinishLaunching")) << l;
    }
}

TEST(KelmoraBinary, WindowUnderXvfbStartsAndCloses)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb): the windowed run is not tested";
    }
    testsupport::TempDir dir;
    const std::string log = dir.file("window.jsonl");
    // Closing: the window system's quit request (SIGTERM becomes one) once the script's
    // capture after frame 2 shows that frames were drawn (a busy machine may take seconds to
    // get there; at most 120 s are waited). The frame limit only ends a run that failed to close.
    const std::string drawn = dir.file("drawn.png");
    const std::string script = dir.write("script.txt", "@2\ncapture " + drawn + "\n");
    const std::string inner = "'" KELMORA_BINARY "' --no-launch-delay --frames 3600 --data '" + dir.file("data") +
                              "' --script '" + script + "' --platform-log '" + log +
                              "' & pid=\\$!; for i in \\$(seq 1200); do test -s '" + drawn +
                              "' && break; sleep 0.1; done; kill -TERM \\$pid; wait \\$pid";
    ProcessResult r = runShell("xvfb-run -a sh -c \"" + inner + "\"", dir);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> lines = logLines(log);
    ASSERT_FALSE(lines.empty()) << r.output;
    // The termination is the last step of the application (the daily reward's notification
    // follows it).
    std::string terminated;
    for (const auto& l : lines) {
        if (has(l, "application", "willTerminate")) terminated = l;
    }
    ASSERT_FALSE(terminated.empty()) << lines.back();
    EXPECT_EQ(callOf(lines.back()), "notifications.schedule") << lines.back();
    // It ran frames before it was closed.
    EXPECT_EQ(terminated.find("\"frame\":0,"), std::string::npos) << terminated;
}

TEST(KelmoraBinary, StrictBundleNamesTheTextKeysTheLanguageLacks)
{
    testsupport::TempDir dir;
    const std::string script = dir.write("script.txt", "@10\nbackground\n@20\nforeground\nactivate\n@120\nquit\n");
    ProcessResult clean =
        runKelmora("--headless --no-launch-delay --strict-bundle --lang de --script '" + script + "'", dir);
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output.find("missing keys"), std::string::npos) << clean.output;

    // The same bundle with a German table that lacks the options button's text.
    namespace fs = std::filesystem;
    const fs::path real = fs::path(KELMORA_BINARY).parent_path() / "Resources";
    const fs::path bundle = dir.file("bundle");
    fs::create_directories(bundle / "l10n");
    for (const auto& entry : fs::directory_iterator(real)) {
        if (entry.path().filename() != "l10n")
            fs::create_directory_symlink(entry.path(), bundle / entry.path().filename());
    }
    fs::create_symlink(real / "l10n" / "en.strings", bundle / "l10n" / "en.strings");
    std::ifstream in(real / "l10n" / "de.strings");
    std::ofstream out(bundle / "l10n" / "de.strings");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("\"T_MENU_OPTIONS\"", 0) != 0) out << line << "\n";
    }
    out.close();
    ProcessResult lacking = runKelmora("--headless --no-launch-delay --strict-bundle --lang de --script '" + script +
                                           "' --bundle '" + bundle.string() + "'",
                                       dir);
    EXPECT_EQ(lacking.exitCode, 1) << lacking.output;
    EXPECT_NE(lacking.output.find("missing keys: T_MENU_OPTIONS\n"), std::string::npos) << lacking.output;
    EXPECT_EQ(lacking.output.find("missing keys: PUSH_TEXT"), std::string::npos) << lacking.output;
}

// A return to the foreground collects the offer wall's points; the publisher secret reaches
// neither the platform log nor the output.
TEST(KelmoraBinary, OfferWallOnActivationAndNoSecretInThePlatformLog)
{
    testsupport::TempDir dir;
    const std::string log = dir.file("platform.jsonl");
    const std::string script = dir.write("script.txt", "@240\nbackground\n@250\nforeground\nactivate\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --frames 270 --script '" + script + "' --platform-log '" + log + "'", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int queries = 0;
    int registrations = 0;
    for (const auto& l : logLines(log)) {
        queries += has(l, "offerwall", "queryPoints") ? 1 : 0;
        registrations += has(l, "publisher", "setAppKey") && l.find("\"secretGiven\":true") != std::string::npos;
        EXPECT_EQ(l.find(kPublisherAppSecret), std::string::npos) << l;
    }
    EXPECT_GE(queries, 1);
    EXPECT_EQ(1, registrations);
    EXPECT_EQ(r.output.find(kPublisherAppSecret), std::string::npos);
}

namespace {

// The player signed in to Sina Weibo in an earlier run: the token stands in the data folder's
// user defaults.
void signedInToSinaWeibo(testsupport::TempDir& dir)
{
    std::filesystem::create_directories(dir.file("data"));
    platform::installService<platform::IUserDefaults>(
        std::make_unique<platform::DesktopUserDefaults>(dir.file("data/user_defaults.json")));
    nubo4::Nubo4SnsHelper::saveSNSAccessTokenToUserDefault(
        "sina_weibo",
        nubo4::Nubo4SNSAccessToken{"sina_weibo", publisherserver::Routes::kSnsUid, publisherserver::Routes::kSnsToken});
    platform::reset();
}

}  // namespace

// Holds a script until no exchange with a server has been outstanding for a second of frames
// in a row (the sheets and pages move for less before they ask): what a tap asked the server
// for has come and been handled, however slow the machine.
#define SETTLED "settle 60\n"

// A profile folder and the publisher server over its seed on a loopback port.
class PublisherServerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
        routes = std::make_unique<publisherserver::Routes>(server, seed);
    }
    // The profile holds a Sina Weibo token the server accepts.
    void signIn() { signedInToSinaWeibo(dir); }

    testsupport::TempDir dir;
    testsupport::LoopbackServer server;
    publisherserver::Seed seed;
    std::unique_ptr<publisherserver::Routes> routes;
};

// The main menu's share against the publisher server: the SNS choice, the authorised
// "sina_weibo" picked by a tap, the compose view with the promotional text and the picture,
// a tap on send posts the picture, and the glue hears success.
TEST_F(PublisherServerRun, TheMenuShareOfAnAuthorisedSnsPostsTheTextAndPicture)
{
    signIn();
    const std::string log = dir.file("platform.jsonl");
    const std::string sheet = dir.file("sheet.png"), compose = dir.file("compose.png");
    // Share at the top left of the menu; the first SNS of the sheet; send at the panel's top right;
    // once the post's reply has been handled, the success notice's two seconds (of the frame clock)
    // and the end.
    const std::string script = dir.write("script.txt", "@150\ntap 50 290\n@200\n" SETTLED "capture " + sheet +
                                                           "\ntap 162 158\n@260\n" SETTLED "capture " + compose +
                                                           "\ntap 428 269\n" SETTLED "wait 150\nquit\n");
    ProcessResult r = runKelmora("--headless --no-launch-delay --strict-bundle --publisher-server " + server.url() +
                                     " --script '" + script + "' --platform-log '" + log + "'",
                                 dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto posts = routes->posts();
    ASSERT_EQ(posts.size(), 1u) << r.output;
    EXPECT_EQ(posts[0].path, "/2/statuses/pic_update.json");
    EXPECT_EQ(posts[0].sns, "sina_weibo");
    EXPECT_EQ(posts[0].picType, "image/jpg");
    EXPECT_NE(posts[0].status.find("kelmora.invalid"), std::string::npos) << posts[0].status;
    std::vector<std::string> events;
    bool imageShared = false;
    for (const auto& line : logLines(log)) {
        if (has(line, "analytics", "logEvent")) {
            for (const char* name : {"SNS_CLICKED", "SNS_SUCCESSED"}) {
                if (line.find(std::string("\"") + name + "\"") != std::string::npos) events.push_back(name);
            }
        }
        if (has(line, "analytics2", "event") && line.find("sdk_sns_sharing_success") != std::string::npos) {
            imageShared = line.find("\"image\"") != std::string::npos;
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"SNS_CLICKED", "SNS_SUCCESSED"}));
    EXPECT_TRUE(imageShared);
    for (const std::string& path : {sheet, compose}) {
        cocos2d::CCImage* image = new cocos2d::CCImage();
        EXPECT_TRUE(image->initWithImageFile(path.c_str())) << path;
        image->release();
    }
}

// Escape closes what lies on top first: the share sheet, then the more-games list, and only
// the third press, on the bare main menu, asks to quit (the enter key's yes then quits). (Keys
// run before their frame is drawn, views and captures after it.)
TEST(KelmoraBinary, EscapeClosesTheMenusSheetAndListBeforeItQuits)
{
    testsupport::TempDir dir;
    const std::string log = dir.file("platform.jsonl");
    auto views = [&](const std::string& name) { return dir.file(name + ".json"); };
    const std::string sheetClosed = dir.file("sheet-closed.png");
    const std::string script = dir.write(
        "script.txt", "@150\ntap 50 290\n@199\nviews " + views("sheet") + "\n@200\nkey back\n@210\nviews " +
                          views("sheet-closed") + "\ncapture " + sheetClosed + "\n@220\ntap 240 60\n@279\nviews " +
                          views("list") + "\n@280\nkey back\n@300\nviews " + views("list-closed") +
                          "\n@310\nkey back\n@340\nkey enter\n");
    ProcessResult r = runKelmora("--headless --no-launch-delay --device phone --frames 400 --script '" + script +
                                     "' --platform-log '" + log + "'",
                                 dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto shows = [&](const std::string& name, const char* cls) {
        return testsupport::readFile(views(name)).find(std::string("\"class\" : \"") + cls + "\"") != std::string::npos;
    };
    EXPECT_TRUE(shows("sheet", "Nubo4UITouchEventBlocker"));
    EXPECT_FALSE(shows("sheet-closed", "Nubo4UITouchEventBlocker"));
    EXPECT_TRUE(shows("list", "Nubo4MoreGamesBannerListView"));
    EXPECT_FALSE(shows("list-closed", "Nubo4MoreGamesBannerListView"));
    // The sheet's panel stood in the middle of the menu: its pale beige is gone.
    cocos2d::CCImage image;
    ASSERT_TRUE(image.initWithImageFile(sheetClosed.c_str()));
    const int channels = image.hasAlpha() ? 4 : 3;
    const unsigned char* p = image.getData() + (160 * image.getWidth() + 200) * channels;
    EXPECT_FALSE(p[0] > 220 && p[1] > 210 && p[2] > 180) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    // The game ended on the yes to the third press, not before.
    std::string terminated;
    for (const auto& line : logLines(log)) {
        if (has(line, "application", "willTerminate")) terminated = line;
    }
    ASSERT_FALSE(terminated.empty());
    EXPECT_NE(terminated.find("\"frame\":341"), std::string::npos) << terminated;
}

// The share's picture opened full size from its thumbnail in the compose view: Escape shrinks
// it back and leaves the compose view with the text; the next press closes the compose view.
TEST_F(PublisherServerRun, EscapeShrinksTheSharePictureBeforeItClosesTheComposeView)
{
    signIn();
    auto views = [&](const std::string& name) { return dir.file(name + ".json"); };
    auto picture = [&](const std::string& name) { return dir.file(name + ".png"); };
    auto at = [&](const std::string& name) { return "views " + views(name) + "\ncapture " + picture(name) + "\n"; };
    // Share, the first SNS, the compose view's thumbnail at its lower left, then Escape twice.
    const std::string script =
        dir.write("script.txt", "@150\ntap 50 290\n@200\n" SETTLED "tap 162 158\n@260\n" SETTLED "tap 53 105\n@300\n" +
                                    at("opened") + "@310\nkey back\n@350\n" + at("shrunk") + "@360\nkey back\n@400\n" +
                                    at("closed") + "quit\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --device phone --publisher-server " + server.url() + " --script '" + script + "'",
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto shows = [&](const std::string& name, const std::string& line) {
        return testsupport::readFile(views(name)).find(line) != std::string::npos;
    };
    // The red banner of the share picture across the top of the screen while it is open.
    auto banner = [&](const std::string& name) {
        cocos2d::CCImage image;
        if (!image.initWithImageFile(picture(name).c_str())) return -1.0;
        const int channels = image.hasAlpha() ? 4 : 3;
        int red = 0, all = 0;
        for (int y = 30; y < 80; ++y) {
            for (int x = 100; x < 380; x += 2, ++all) {
                const unsigned char* p = image.getData() + (y * image.getWidth() + x) * channels;
                red += p[0] > 110 && p[1] < 80 && p[2] < 80;
            }
        }
        return static_cast<double>(red) / all;
    };
    EXPECT_GT(banner("opened"), 0.5);
    EXPECT_LT(banner("shrunk"), 0.05);
    EXPECT_TRUE(shows("shrunk", "\"class\" : \"Nubo4WBShareView\"")) << "the compose view stays";
    EXPECT_TRUE(shows("shrunk", "kelmora.invalid")) << "with its text";
    EXPECT_FALSE(shows("closed", "\"class\" : \"Nubo4WBShareView\""));
    EXPECT_TRUE(routes->posts().empty());
}

namespace {

// The screen rectangles (x, y, width, height, top left origin) of the shown views of a class in a
// view tree, with their texts.
struct ShownView {
    float x, y, w, h;
    std::string text;
};
std::vector<ShownView> viewsOfClass(const std::string& viewTree, const std::string& cls)
{
    Json::Value root;
    std::vector<ShownView> out;
    if (!Json::Reader().parse(viewTree, root)) return out;
    std::function<void(const Json::Value&, float, float)> walk = [&](const Json::Value& v, float x0, float y0) {
        if (!v.isObject() || v.get("hidden", false).asBool()) return;
        const Json::Value& f = v["frame"];
        const float x = x0 + (f.isArray() ? f[0].asFloat() : 0), y = y0 + (f.isArray() ? f[1].asFloat() : 0);
        if (v.get("class", "").asString() == cls && f.isArray()) {
            out.push_back({x, y, f[2].asFloat(), f[3].asFloat(), v.get("text", "").asString()});
        }
        for (const Json::Value& c : v["subviews"]) walk(c, x, y);
    };
    walk(root, 0, 0);
    return out;
}

}  // namespace

// The compose view on the phone with the on-screen keyboard up: the characters-left counter
// stands above the keyboard, under the text box, and counts what is typed; with the keyboard
// gone the text box is as tall as before.
TEST_F(PublisherServerRun, TheComposeViewsCounterStaysAboveTheKeyboardOnThePhone)
{
    signIn();
    auto views = [&](const std::string& name) { return dir.file(name + ".json"); };
    auto at = [&](const std::string& name) {
        return "views " + views(name) + "\ncapture " + dir.file(name + ".png") + "\n";
    };
    // Share, the first SNS, a tap into the text, four letters, return.
    const std::string script =
        dir.write("script.txt", "@150\ntap 50 290\n@200\n" SETTLED "tap 162 158\n@250\n" SETTLED + at("opened") +
                                    "@260\ntap 240 200\n@300\n" + at("keyboard") + "@301\ntext \"abcd\"\n@310\n" +
                                    at("typed") + "@311\ntext \"\\n\"\n@350\n" + at("closed") + "quit\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --device phone --publisher-server " + server.url() + " --script '" + script + "'",
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The counter: the compose view's label that shows a number.
    auto counter = [&](const std::string& name) {
        for (const ShownView& v : viewsOfClass(testsupport::readFile(views(name)), "Label")) {
            if (!v.text.empty() && v.text.find_first_not_of("-0123456789") == std::string::npos) return v;
        }
        ADD_FAILURE() << "no counter in " << name;
        return ShownView{0, 0, 0, 0, ""};
    };
    auto textBox = [&](const std::string& name) {
        const std::vector<ShownView> boxes = viewsOfClass(testsupport::readFile(views(name)), "TextView");
        EXPECT_EQ(boxes.size(), 1u) << name;
        return boxes.empty() ? ShownView{0, 0, 0, 0, ""} : boxes[0];
    };
    for (const char* name : {"keyboard", "typed"}) {
        SCOPED_TRACE(name);
        const std::vector<ShownView> keyboards = viewsOfClass(testsupport::readFile(views(name)), "Keyboard");
        ASSERT_EQ(keyboards.size(), 1u);
        const ShownView count = counter(name), text = textBox(name);
        EXPECT_LE(count.y + count.h, keyboards[0].y) << "the counter above the keyboard";
        EXPECT_LE(text.y + text.h, count.y) << "the text box ends above the counter";
        EXPECT_GE(text.y, 0.f) << "the text box on the screen";
        EXPECT_GE(text.h, 50.f) << "three lines of text still show";
    }
    EXPECT_EQ(std::stoi(counter("typed").text), std::stoi(counter("keyboard").text) - 2) << "four letters count 2";
    EXPECT_EQ(textBox("closed").h, textBox("opened").h) << "the full text box again";
    EXPECT_EQ(counter("closed").y - textBox("closed").y, counter("opened").y - textBox("opened").y);
    EXPECT_TRUE(viewsOfClass(testsupport::readFile(views("closed")), "Keyboard").empty());
}

// Typing at the end of a text that wraps over several lines: the caret stands right after the
// last letter typed, on the last line (captured twice, half a second apart, as it blinks).
TEST_F(PublisherServerRun, TheCaretFollowsTheTextTypedAtTheEndOfWrappedLines)
{
    signIn();
    const std::vector<std::string> pictures = {dir.file("typed-1.png"), dir.file("typed-2.png")};
    const std::vector<std::string> typed = {" and a harbour", " and a harbour wall"};
    // Share, the first SNS, a tap into the text, then words at the end of the promotion's text.
    const std::string script = dir.write(
        "script.txt", "@150\ntap 50 290\n@200\n" SETTLED "tap 162 158\n@260\n" SETTLED "tap 240 200\n@300\ntext \"" +
                          typed[0] + "\"\n@320\ncapture " + pictures[0] + "\n@321\ntext \"" +
                          typed[1].substr(typed[0].size()) + "\"\n@350\ncapture " + pictures[1] + "\nquit\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --device phone --publisher-server " + server.url() + " --script '" + script + "'",
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int shown = 0;
    for (const std::string& path : pictures) {
        SCOPED_TRACE(path);
        cocos2d::CCImage image;
        ASSERT_TRUE(image.initWithImageFile(path.c_str()));
        const int channels = image.hasAlpha() ? 4 : 3, width = image.getWidth(), height = image.getHeight();
        auto pixel = [&](int x, int y) { return image.getData() + (y * width + x) * channels; };
        // The caret's blue column in the upper half, where the text box stands over the keyboard.
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = pixel(x, y);
                if (std::abs(p[0] - 0x40) < 24 && std::abs(p[1] - 0x70) < 24 && p[2] > 200) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) continue;  // blinked off
        ++shown;
        EXPECT_LE(right - left, 3) << "one thin caret";
        // The rightmost dark letter on the caret's line ends just before it.
        int ink = -1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < left; ++x) {
                const unsigned char* p = pixel(x, y);
                if (p[0] + p[1] + p[2] < 300) ink = std::max(ink, x);
            }
        }
        EXPECT_GE(ink, 0) << "letters on the caret's line";
        EXPECT_LE(left - ink, 4) << "the caret right after the last letter";
        int after = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = right + 1; x < width - 40; ++x) {
                const unsigned char* p = pixel(x, y);
                after += p[0] + p[1] + p[2] < 300;
            }
        }
        EXPECT_EQ(after, 0) << "no letter after the caret on its line";
    }
    EXPECT_GE(shown, 1) << "the caret showed in one of the captures";
}

// The menu's share without a network token: each network of the sheet opens the publisher
// server's sign-in page, which names that network as the sheet does (never by its id); the back
// key leaves each page for the next share.
TEST_F(PublisherServerRun, TheShareSignInPageNamesTheNetworkChosen)
{
    struct Case {
        const char* badge;  // the network's badge on the sheet
        const char* title;
    };
    const Case cases[] = {{"162 158", "Kelmora asks to use your Sina Weibo account"},
                          {"240 158", "Kelmora asks to use your Tencent Weibo account"},
                          {"316 158", "Kelmora asks to use your Qzone account"}};
    auto views = [&](size_t i) { return dir.file("page-" + std::to_string(i) + ".json"); };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int at = 150 + static_cast<int>(i) * 300;
        script += "@" + std::to_string(at) + "\ntap 50 290\n@" + std::to_string(at + 50) + "\n" SETTLED "tap " +
                  cases[i].badge + "\n" SETTLED "@" + std::to_string(at + 200) + "\n" SETTLED "views " + views(i) +
                  "\n@" + std::to_string(at + 210) + "\nkey back\n";
    }
    ProcessResult r = runKelmora("--headless --no-launch-delay --device phone --publisher-server " + server.url() +
                                     " --script '" + dir.write("script.txt", script + "wait 10\nquit\n") + "'",
                                 dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string page = testsupport::readFile(views(i));
        EXPECT_NE(page.find(std::string("\"text\" : \"") + cases[i].title + "\""), std::string::npos)
            << cases[i].title << "\n"
            << page.substr(0, 3000);
        EXPECT_EQ(page.find("_weibo account"), std::string::npos);
        EXPECT_EQ(page.find("tencent_qzone account"), std::string::npos);
    }
}

// A promotion's picture downloaded and written to the image cache on a thread of its own while
// the town runs: the game still ends with status 0 (it aborted when the write's thread was
// left behind at the exit).
TEST(KelmoraBinary, AGameThatCachedAPromotionPictureEndsCleanly)
{
    testsupport::TempDir dir;
    testsupport::LoopbackServer server;
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 32 * 16; ++i) rgba.insert(rgba.end(), {200, 60, 40, 255});
    cocos2d::CCImage image;
    std::vector<unsigned char> png;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), static_cast<int>(rgba.size()), 32, 16, 8, false));
    ASSERT_TRUE(image.saveToMemory(png, cocos2d::CCImage::kFmtPng));
    server.reply("/promoted.png",
                 testsupport::ScriptedReply::text(200, std::string(png.begin(), png.end()), "image/png"));
    const std::string promoters =
        dir.write("promoters.json",
                  "{\"pages\": [[{\"promoter\": 7, \"title\": \"Game 7\", \"img\": \"" + server.url("/promoted.png") +
                      "\", \"url\": \"https://store.nubo4.invalid/app/id3007\", \"provider\": \"nubo4\"}]]}");
    // 150 frames, then on until the download has been handled (which starts the write), and out.
    const std::string script = dir.write("script.txt", "@149\nsettle 1\nquit\n");
    ProcessResult r = runKelmora(
        "--headless --no-launch-delay --device phone --play sandbox_coast.tmm --script '" + script +
            "' --online-param nubo4_gmg_interstitial_slotid=slot-15 --exchange-promoters '" + promoters + "'",
        dir);
    EXPECT_FALSE(server.requests("/promoted.png").empty()) << "the picture was fetched";
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
    EXPECT_EQ(r.output.find("terminate called"), std::string::npos);
}
