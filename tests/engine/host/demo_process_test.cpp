// Runs the engine-demo program (built next to this test binary) headless and, when
// xvfb-run and xdotool are there, in a window on a virtual X server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CCImage.h"
#include "test_support.h"

namespace {

std::string binDir()
{
    char buf[PATH_MAX] = {0};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

std::string demoPath()
{
    return binDir() + "/engine-demo";
}

// Runs a shell command, output and errors together; returns the exit code.
int runShell(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(("( " + command + " ) 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) output.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const char* name)
{
    std::string out;
    return runShell(std::string("command -v ") + name, out) == 0;
}

// Why a window test cannot run here (empty when it can): xvfb-run and xdotool, and the
// close-window helper when the test closes its window as a window manager would.
std::string missingWindowTools(bool closer = false)
{
    if (!haveProgram("xvfb-run")) return "xvfb-run is not installed (Debian package xvfb): window test skipped";
    if (!haveProgram("xdotool")) return "xdotool is not installed: window test skipped";
    const std::string closeWindow = binDir() + "/close-window";
    if (closer && access(closeWindow.c_str(), X_OK) != 0) {
        return closeWindow + " is missing (no X11 library): window test skipped";
    }
    return "";
}

// Shell steps that click the window's pixel (x, y) until the demo logs the text, at most 40
// times: the first clicks may come before the window takes input.
std::string clickUntil(const std::string& logged, int x, int y)
{
    return "i=0\n"
           "while [ $i -lt 40 ] && ! grep -q '" +
           logged +
           "' demo.log; do\n"
           "  xdotool mousemove --window $wid " +
           std::to_string(x) + " " + std::to_string(y) +
           " click 1\n"
           "  sleep 0.25\n"
           "  i=$((i+1))\n"
           "done\n";
}

// Shell steps that wait until the demo has logged the text (at most 60 s): what was sent before
// has been handled, however slowly the demo runs.
std::string untilLogged(const std::string& logged)
{
    return "i=0\nwhile [ $i -lt 600 ] && ! grep -qF '" + logged + "' demo.log; do sleep 0.1; i=$((i+1)); done\n";
}

// Shell function drawn: waits until the demo has written two more screenshots (of a script
// from screenshotScript), so it has drawn that many frames since, however slowly it runs.
const char* const kDrawnSteps =
    "drawn() { n=$(ls shot*.png 2>/dev/null | wc -l); i=0;\n"
    "  while [ ! -e shot$((n + 2)).png ] && [ $i -lt 900 ]; do sleep 0.1; i=$((i + 1)); done; }\n";

// A demo script that takes a screenshot every `frames` frames, shot1.png, shot2.png, ...
std::string screenshotScript(int frames)
{
    std::string script;
    for (int frame = frames; frame <= 6000; frame += frames) {
        script += "@" + std::to_string(frame) + "\nscreenshot shot" + std::to_string(frame / frames) + ".png\n";
    }
    return script;
}

// Near black at the pixel (x, y) of a screenshot (rows from the top).
bool darkAt(const cocos2d::CCImage& shot, int x, int y)
{
    const unsigned char* p = shot.getData() + (static_cast<size_t>(y) * shot.getWidth() + x) * 4;
    return p[0] + p[1] + p[2] < 10;
}

// The lines of a log that start with the prefix, in order.
std::vector<std::string> linesOf(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    return lines;
}

class DemoProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, access(demoPath().c_str(), X_OK)) << demoPath() << " is missing: build the engine-demo target";
    }
    std::string demo() const { return "'" + demoPath() + "'"; }
    std::string inDir() const { return "cd '" + dir.path() + "' && "; }
    // A run of the demo in a window on a virtual screen of the size ("1280x1024x24"), for at
    // most the seconds: the demo starts in the background with the options (its output in
    // demo.log, its process $pid); once its window $wid shows, the shell steps run, then the
    // script waits for the demo to end and says "demo exit N".
    // The virtual display has no session bus, and SDL asks libdbus for one: where dbus-launch
    // is missing, libdbus's failed attempt to start a bus leaks its read buffer. That one
    // library is exempt; everything else must be leak-free. (Telling libdbus there is no bus
    // instead changes the loaded modules enough to trip the leak checker's own thread-local
    // scan in this run.)
    struct WindowRun {
        int code = -1;
        std::string out, log;  // the script's output, the demo's
    };
    WindowRun runInWindow(const std::string& options, const std::string& steps, int seconds, const std::string& screen)
    {
        dir.write("win.sh", demo() + " " + options +
                                " > demo.log 2>&1 &\n"
                                "pid=$!\n"
                                "wid=$(timeout 30 xdotool search --sync --onlyvisible --name engine-demo | head -1)\n"
                                "[ -n \"$wid\" ] || { echo 'no window'; kill $pid; exit 3; }\n" +
                                steps + "wait $pid\necho demo exit $?\n");
        WindowRun run;
        run.code = runShell("cd '" + dir.path() + "' && timeout " + std::to_string(seconds) +
                                " xvfb-run -a -s '-screen 0 " + screen + "' sh win.sh",
                            run.out);
        run.log = testsupport::readFile(dir.file("demo.log"));
        return run;
    }

    // A phone-hd window on a 1280 x 800 screen that takes a screenshot every `frames` frames
    // (the steps may call drawn, kDrawnSteps), closed after the steps as by a window manager's
    // close button.
    WindowRun runClosedWindow(int frames, const std::string& steps)
    {
        dir.write("win.txt", screenshotScript(frames));
        return runInWindow("--device phone-hd --script win.txt",
                           std::string(kDrawnSteps) + steps + "'" + binDir() + "/close-window' $wid\n", 400,
                           "1280x800x24");
    }

    testsupport::TempDir dir;
};

TEST_F(DemoProcess, HeadlessTabletRunsAreIdentical)
{
    dir.write("s.txt",
              "# press Fade, then type into nothing\n"
              "@5\n"
              "tap 347 165\n"
              "@60\n"
              "capture mid.png\n"
              "key back\n");
    std::string first, second, out;
    for (int i = 1; i <= 2; ++i) {
        const std::string cmd = inDir() + demo() +
                                " --headless --device tablet --frames 120 --script s.txt --capture out" +
                                std::to_string(i) + ".png && mv mid.png mid" + std::to_string(i) + ".png";
        ASSERT_EQ(0, runShell(cmd, out)) << out;
        EXPECT_NE(std::string::npos, out.find("demo: fade")) << out;
        EXPECT_NE(std::string::npos, out.find("demo: back key")) << out;
    }
    const std::string a = testsupport::readFile(dir.file("out1.png"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, testsupport::readFile(dir.file("out2.png")));
    EXPECT_EQ(testsupport::readFile(dir.file("mid1.png")), testsupport::readFile(dir.file("mid2.png")));
    EXPECT_NE(a, testsupport::readFile(dir.file("mid1.png")));  // mid-fade differs from the end
    cocos2d::CCImage image;
    ASSERT_TRUE(image.initWithImageFile(dir.file("out1.png").c_str()));
    EXPECT_EQ(1024, image.getWidth());
    EXPECT_EQ(768, image.getHeight());
    // Mid-fade the picture is darker than the scene, and still opaque.
    cocos2d::CCImage mid;
    ASSERT_TRUE(mid.initWithImageFile(dir.file("mid1.png").c_str()));
    EXPECT_EQ(255, mid.getData()[40 * 4 + 3]);
    EXPECT_LT(mid.getData()[10 * 1024 * 4], image.getData()[10 * 1024 * 4]);
}

// The script's select-all lays a light band under the field's text, and typing replaces it.
TEST_F(DemoProcess, ASelectedTextIsDrawnOnABand)
{
    dir.write("s.txt",
              "@10\ntap 60 135\n@20\ntext \"Oakford\"\n@30\ncapture typed.png\n"
              "@31\nkey selectall\n@40\ncapture selected.png\n@41\ntext \"Elm\\n\"\n@50\nquit\n");
    std::string out;
    ASSERT_EQ(0, runShell(inDir() + demo() + " --headless --device phone-hd --script s.txt", out)) << out;
    EXPECT_NE(std::string::npos, out.find("demo: name \"Elm\"")) << out;
    cocos2d::CCImage typed, selected;
    ASSERT_TRUE(typed.initWithImageFile(dir.file("typed.png").c_str()));
    ASSERT_TRUE(selected.initWithImageFile(dir.file("selected.png").c_str()));
    ASSERT_EQ(960, selected.getWidth());
    // Below the letters of "Oakford" (window pixels 45 and 140 of row 385): the background,
    // then the band; right of the text it stays the background.
    auto blue = [](cocos2d::CCImage& image, int x, int y) { return image.getData()[(y * 960 + x) * 4 + 2]; };
    for (int x : {45, 140}) {
        EXPECT_LT(blue(typed, x, 385), 80) << x;
        EXPECT_GT(blue(selected, x, 385), 120) << x;
    }
    EXPECT_LT(blue(selected, 260, 385), 80);
}

TEST_F(DemoProcess, UsageAndBadOptions)
{
    std::string out;
    EXPECT_EQ(0, runShell(demo() + " --help", out));
    EXPECT_NE(std::string::npos, out.find("--headless"));
    EXPECT_EQ(64, runShell(demo() + " --headless --frames many", out));
    EXPECT_NE(std::string::npos, out.find("for --frames"));
    EXPECT_NE(std::string::npos, out.find("usage: engine-demo"));
    EXPECT_EQ(64, runShell(demo() + " --frame-time 0.1", out));
    EXPECT_NE(std::string::npos, out.find("unknown option --frame-time"));
    dir.write("bad.txt", "tap 1\n");
    EXPECT_EQ(64, runShell(inDir() + demo() + " --headless --script bad.txt", out));
    EXPECT_NE(std::string::npos, out.find("line 1"));
}

TEST_F(DemoProcess, WithoutADisplayItSuggestsHeadless)
{
    std::string out;
    EXPECT_EQ(2, runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + demo() + " --frames 5", out));
    EXPECT_NE(std::string::npos, out.find("no display")) << out;
    EXPECT_NE(std::string::npos, out.find("--headless")) << out;
    EXPECT_NE(std::string::npos, out.find("DISPLAY")) << out;  // the host's own check, not SDL's
}

TEST_F(DemoProcess, WindowUnderXvfbTakesAClickAtItsCentre)
{
    if (const std::string why = missingWindowTools(true); !why.empty()) GTEST_SKIP() << why;
    // A picture every 30 frames; once the click has been heard and two more pictures taken, the
    // window is closed as by a window manager's close button and the last picture is read.
    dir.write("win.txt", screenshotScript(30));
    const WindowRun run =
        runInWindow("--device tablet --script win.txt",
                    std::string(kDrawnSteps) + "echo window open\n" + clickUntil("touch began", 512, 384) + "drawn\n" +
                        "ls shot*.png | wc -l > shots.txt\n'" + binDir() + "/close-window' $wid\n",
                    120, "1280x1024x24");
    const std::string &out = run.out, &log = run.log;
    ASSERT_EQ(0, run.code) << out << log;
    EXPECT_NE(std::string::npos, out.find("window open")) << out;
    EXPECT_NE(std::string::npos, out.find("demo exit 0")) << out << log;
    EXPECT_NE(std::string::npos, log.find("Host: window 1024x768")) << log;
    // The window's centre is the design centre of a 427x320 tablet screen.
    const size_t first = log.find("touch began at");
    ASSERT_NE(std::string::npos, first) << log;
    const std::string expected = "touch began at (213.3, 160.0)";
    EXPECT_EQ(expected, log.substr(first, expected.size()));

    cocos2d::CCImage shot;
    const std::string last = "shot" + std::to_string(std::atoi(testsupport::readFile(dir.file("shots.txt")).c_str()));
    ASSERT_TRUE(shot.initWithImageFile(dir.file(last + ".png").c_str())) << last;
    ASSERT_EQ(1024, shot.getWidth());
    ASSERT_EQ(768, shot.getHeight());
    auto pixel = [&shot](int x, int y) { return shot.getData() + (static_cast<size_t>(y) * 1024 + x) * 4; };
    // The demo's background in a corner, the red touch marker at the click.
    const unsigned char* corner = pixel(1000, 750);
    EXPECT_NEAR(30, corner[0], 3);
    EXPECT_NEAR(40, corner[1], 3);
    EXPECT_NEAR(60, corner[2], 3);
    const unsigned char* marker = pixel(512, 384);
    EXPECT_GT(marker[0], 200);
    EXPECT_LT(marker[1], 120);
}

// The desktop keys of a text field in a window: typing goes in at the caret, which Left, Right,
// Home and End move, Backspace and Delete take the letter before and after it, a held Backspace
// repeats, Ctrl+C copies the text and Ctrl+V pastes it at the caret; a held Escape is one press
// of the back key, not one per repeat.
TEST_F(DemoProcess, WindowKeysEditTheTextFieldAtTheCaret)
{
    if (const std::string why = missingWindowTools(); !why.empty()) GTEST_SKIP() << why;
    // The field's left end lies at (16, 135) in design units: (32 + a little, 370) in the
    // phone-hd window's pixels.
    const WindowRun run = runInWindow("--device phone-hd",
                                      "xdotool windowfocus --sync $wid\n" + clickUntil("touch began", 60, 370) +
                                          "xdotool type --delay 40 Rivrtown\n"
                                          "xdotool key Left Left Left Left Left\n"
                                          "xdotool type e\n"
                                          "xdotool key Home Delete Right Right Right\n"
                                          "xdotool type K\n"
                                          "xdotool key End BackSpace\n"
                                          "xdotool type n\n"
                                          "xdotool key Return\n"
                                          "sleep 0.5\n"
                                          "xdotool mousemove --window $wid 60 370 click 1\n"
                                          "sleep 0.5\n"
                                          "xdotool key End\n"
                                          "xdotool type --delay 40 abcdefghij\n"
                                          "xdotool key ctrl+c\n"
                                          "xdotool keydown BackSpace; sleep 2.5; xdotool keyup BackSpace\n"
                                          "xdotool type Old\n"
                                          "xdotool key Return\n"
                                          "sleep 0.5\n"
                                          "xdotool mousemove --window $wid 60 370 click 1\n"
                                          "sleep 0.5\n"
                                          "xdotool key Home\n"
                                          "xdotool key ctrl+v\n"
                                          "xdotool key Return\n"
                                          "sleep 0.5\n"
                                          "xdotool keydown Escape; sleep 1.5; xdotool keyup Escape\n" +
                                          untilLogged("demo: back key") + "sleep 0.5\nkill $pid\n",
                                      120, "1280x1024x24");
    const std::string& log = run.log;
    ASSERT_EQ(0, run.code) << run.out << log;
    const size_t first = log.find("demo: name \"");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_EQ("demo: name \"iveKrtown\"", log.substr(first, log.find('\n', first) - first)) << log;
    // The held Backspace took all of the second typing and the name before it.
    const size_t second = log.find("demo: name \"", first + 1);
    ASSERT_NE(std::string::npos, second) << log;
    EXPECT_EQ("demo: name \"Old\"", log.substr(second, log.find('\n', second) - second)) << log;
    // Ctrl+C took the whole text; Ctrl+V put it in at the start, cut to the field's 19 letters.
    const size_t third = log.find("demo: name \"", second + 1);
    ASSERT_NE(std::string::npos, third) << log;
    EXPECT_EQ("demo: name \"iveKrtownabcdefgOld\"", log.substr(third, log.find('\n', third) - third)) << log;
    int backs = 0;
    for (size_t at = log.find("demo: back key"); at != std::string::npos; at = log.find("demo: back key", at + 1)) {
        ++backs;
    }
    EXPECT_EQ(1, backs) << log;
}

// After the press whose release the window misses: the touch cancelled, then the next click
// a whole tap.
const std::vector<std::string> kCancelledThenTapped = {
    "demo: touch began at (450.0, 290.0)",
    "demo: touch cancelled at (450.0, 290.0)",
    "demo: touch began at (350.0, 245.0)",
    "demo: touch ended at (350.0, 245.0)",
};

// A press whose release the window never hears (the window is hidden while the button is
// down, which ends the pointer's grab, and shown again after the release) leaves no touch
// down: moving the mouse afterwards drags nothing, and the next click is a whole tap.
TEST_F(DemoProcess, AReleaseTheWindowMissesEndsTheTouch)
{
    if (const std::string why = missingWindowTools(); !why.empty()) GTEST_SKIP() << why;
    // Window pixels (900, 60), (800, 100) and (700, 150) of the phone-hd window are the design
    // points (450, 290), (400, 270) and (350, 245).
    const WindowRun run = runInWindow("--device phone-hd",
                                      "xdotool windowfocus --sync $wid\n" + clickUntil("touch ended", 900, 60) +
                                          "grep -c 'demo: touch' demo.log > before.txt\n"
                                          "xdotool mousemove --window $wid 900 60 mousedown 1\n"
                                          "sleep 0.5\n"
                                          "xdotool windowunmap --sync $wid\n"
                                          "xdotool mouseup 1\n"
                                          "sleep 0.3\n"
                                          "xdotool windowmap --sync $wid\n"
                                          "xdotool windowfocus --sync $wid\n"
                                          "sleep 0.5\n"
                                          "xdotool mousemove --window $wid 800 100\n"
                                          "sleep 0.3\n"
                                          "xdotool mousemove --window $wid 700 150\n"
                                          "sleep 0.3\n"
                                          "xdotool click 1\n" +
                                          untilLogged(kCancelledThenTapped.back()) + "kill $pid\n",
                                      120, "1280x1024x24");
    ASSERT_EQ(0, run.code) << run.out << run.log;
    const std::vector<std::string> lines = linesOf(run.log, "demo: touch ");
    const size_t before = static_cast<size_t>(std::atoi(testsupport::readFile(dir.file("before.txt")).c_str()));
    ASSERT_GE(before, 2u) << run.log;
    ASSERT_LE(before, lines.size()) << run.log;
    const std::vector<std::string> after(lines.begin() + static_cast<long>(before), lines.end());
    EXPECT_EQ(kCancelledThenTapped, after) << run.log;
}

// The focus going to another window while the button is down cancels the touch; the release
// the window still hears afterwards taps nothing, and the next click is a whole tap.
TEST_F(DemoProcess, LosingTheFocusDuringAPressCancelsItsTouch)
{
    if (const std::string why = missingWindowTools(); !why.empty()) GTEST_SKIP() << why;
    if (!haveProgram("xmessage"))
        GTEST_SKIP() << "xmessage is not installed (Debian package x11-utils): window test skipped";
    const WindowRun run =
        runInWindow("--device phone-hd",
                    "xmessage -geometry +0+0 other > /dev/null 2>&1 &\n"
                    "other=$(timeout 30 xdotool search --sync --onlyvisible --class xmessage | head -1)\n"
                    "xdotool windowfocus --sync $wid\n" +
                        clickUntil("touch ended", 900, 60) +
                        "grep -c 'demo: touch' demo.log > before.txt\n"
                        "xdotool mousemove --window $wid 900 60 mousedown 1\n"
                        "sleep 0.5\n"
                        "xdotool windowfocus --sync $other\n"
                        "sleep 0.5\n"
                        "xdotool mouseup 1\n"
                        "sleep 0.3\n"
                        "xdotool windowfocus --sync $wid\n"
                        "sleep 0.3\n"
                        "xdotool mousemove --window $wid 700 150 click 1\n" +
                        untilLogged(kCancelledThenTapped.back()) +
                        "kill %1\n"
                        "kill $pid\n",
                    120, "1280x1024x24");
    ASSERT_EQ(0, run.code) << run.out << run.log;
    const std::vector<std::string> lines = linesOf(run.log, "demo: touch ");
    const size_t before = static_cast<size_t>(std::atoi(testsupport::readFile(dir.file("before.txt")).c_str()));
    ASSERT_GE(before, 2u) << run.log;
    ASSERT_LE(before, lines.size()) << run.log;
    const std::vector<std::string> after(lines.begin() + static_cast<long>(before), lines.end());
    EXPECT_EQ(kCancelledThenTapped, after) << run.out << run.log;
}

// Ctrl+A in the window's text field selects its text, drawn on a light band: typing then
// replaces it, Backspace erases it and Ctrl+C copies it; a caret key ends the selection.
TEST_F(DemoProcess, CtrlAInAWindowSelectsTheFieldsText)
{
    if (const std::string why = missingWindowTools(); !why.empty()) GTEST_SKIP() << why;
    const std::string open = "xdotool mousemove --window $wid 60 370 click 1\nsleep 0.5\n";
    const WindowRun run = runInWindow("--device phone-hd",
                                      "xdotool windowfocus --sync $wid\n" + clickUntil("touch began", 60, 370) +
                                          "xdotool type --delay 40 Oakford\n"
                                          "xdotool key ctrl+a\n"
                                          "sleep 0.5\n"
                                          "xdotool type --delay 40 Elm\n"
                                          "xdotool key Return\n"
                                          "sleep 0.5\n" +
                                          open +
                                          "xdotool key ctrl+a BackSpace\n"
                                          "xdotool type --delay 40 Ash\n"
                                          "xdotool key ctrl+a ctrl+c Left\n"
                                          "xdotool type --delay 40 Old\n"
                                          "xdotool key End ctrl+v Return\n" +
                                          untilLogged("demo: name \"OldAshAsh\"") + "kill $pid\n",
                                      120, "1280x1024x24");
    ASSERT_EQ(0, run.code) << run.out << run.log;
    const std::vector<std::string> expected = {"demo: name \"Elm\"", "demo: name \"OldAshAsh\""};
    EXPECT_EQ(expected, linesOf(run.log, "demo: name \"")) << run.log;
}

// The value of one "KEY=VALUE" line of xdotool's --shell geometry; -1 when missing.
int geometryValue(const std::string& geometry, const std::string& key)
{
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
}

TEST_F(DemoProcess, ZoomKeysKeepTheWindowOnTheScreenAndAResizedWindowLetterboxes)
{
    if (const std::string why = missingWindowTools(true); !why.empty()) GTEST_SKIP() << why;
    // A picture of the window every 60 frames; the run ends when the window is closed.
    // A 960 x 640 window moved towards the lower right of a 1280 x 800 screen, then the + key
    // three times (its own size would reach 1875 x 1250), then a wide, low window, closed as
    // by a window manager's close button.
    // Each step waits for two more pictures, so the program has drawn at least 60 frames since,
    // however slowly it runs.
    const WindowRun run = runClosedWindow(60,
                                          "xdotool windowmove $wid 300 150\n"
                                          "drawn\n"
                                          "xdotool windowfocus --sync $wid\n"
                                          "for i in 1 2 3; do xdotool key equal; drawn; done\n"
                                          "xdotool getwindowgeometry --shell $wid > grown.txt\n"
                                          "xdotool windowsize $wid 1200 400\n"
                                          "drawn\n");
    ASSERT_EQ(0, run.code) << run.out << run.log;
    EXPECT_NE(std::string::npos, run.out.find("demo exit 0")) << run.out;

    // Grown as far as the screen allows, and whole on it.
    const std::string grown = testsupport::readFile(dir.file("grown.txt"));
    const int x = geometryValue(grown, "X"), y = geometryValue(grown, "Y");
    const int w = geometryValue(grown, "WIDTH"), h = geometryValue(grown, "HEIGHT");
    EXPECT_GT(w, 960) << grown;
    EXPECT_GE(x, 0) << grown;
    EXPECT_GE(y, 0) << grown;
    EXPECT_LE(x + w, 1280) << grown;
    EXPECT_LE(y + h, 800) << grown;
    EXPECT_EQ(w * 640, h * 960) << "the device's proportions" << grown;

    // The last picture, taken after the resize: the 1200 x 400 window shows the screen at
    // 600 x 400 in its middle, black beside it.
    int last = 0;
    while (access(dir.file("shot" + std::to_string(last + 1) + ".png").c_str(), R_OK) == 0) ++last;
    ASSERT_GT(last, 0) << testsupport::readFile(dir.file("demo.log"));
    cocos2d::CCImage shot;
    ASSERT_TRUE(shot.initWithImageFile(dir.file("shot" + std::to_string(last) + ".png").c_str()));
    ASSERT_EQ(1200, shot.getWidth());
    ASSERT_EQ(400, shot.getHeight());
    for (int px : {20, 280, 920, 1180}) EXPECT_TRUE(darkAt(shot, px, 200)) << px;
    for (int px : {320, 600, 880}) EXPECT_FALSE(darkAt(shot, px, 390)) << px;
}

// F11 shows the picture on the whole display, letterboxed, and F11 again brings the window
// back at its size; the zoom keys leave a full-screen window alone.
TEST_F(DemoProcess, F11TogglesFullScreen)
{
    if (const std::string why = missingWindowTools(true); !why.empty()) GTEST_SKIP() << why;
    const WindowRun run = runClosedWindow(30,
                                          "last() { ls shot*.png | sort -V | tail -1; }\n"
                                          "xdotool windowfocus --sync $wid\n"
                                          "drawn; cp $(last) before.png\n"
                                          "xdotool key F11; drawn; drawn; cp $(last) full.png\n"
                                          "xdotool key equal; drawn; drawn; cp $(last) zoomed.png\n"
                                          "xdotool key F11; drawn; drawn; cp $(last) after.png\n");
    ASSERT_EQ(0, run.code) << run.out << run.log;
    EXPECT_NE(std::string::npos, run.out.find("demo exit 0")) << run.out;
    const struct {
        const char* file;
        int width, height;
    } shots[] = {{"before.png", 960, 640}, {"full.png", 1280, 800}, {"zoomed.png", 1280, 800}, {"after.png", 960, 640}};
    for (const auto& s : shots) {
        cocos2d::CCImage shot;
        ASSERT_TRUE(shot.initWithImageFile(dir.file(s.file).c_str())) << s.file << run.log;
        EXPECT_EQ(s.width, shot.getWidth()) << s.file;
        EXPECT_EQ(s.height, shot.getHeight()) << s.file;
        if (s.width != 1280) continue;
        // The 1200 x 800 picture in the middle, black bars of 40 pixels beside it.
        EXPECT_TRUE(darkAt(shot, 20, 400)) << s.file;
        EXPECT_TRUE(darkAt(shot, 1260, 400)) << s.file;
        EXPECT_FALSE(darkAt(shot, 60, 790)) << s.file;
    }
}

}  // namespace
