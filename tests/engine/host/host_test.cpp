/*
 * Checks the host that runs a cocos2d application from command-line options and an input script:
 * device profiles, option parsing, the checks made before a run, the script parser, and whole
 * headless runs inside the test process. Parser and option tests are direct calls on tables of
 * good and bad input. Run tests mostly share a fixture that hands a parsed script to a host and
 * runs a probe application, whose scene logs the touches and keys that reach it. They then compare
 * that log, the application's recorded calls, the exit code and the frame count. Director, caches,
 * renderer and installed hooks are process-wide, so the engine is reset between runs and hooks are
 * removed before the locals they capture go away.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "CCHost.h"
#include "CCPendingWork.h"
#include "as_nobody.h"
#include "cocos2d.h"
#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// ---- device profiles and options

TEST(DeviceProfiles, TheFourDevices)
{
    struct Expect {
        // Sizes are in points, not pixels: "phone" and "phone-hd" share 480x320 and differ only in
        // the screen scale, so the hd screen has 960x640 pixels.
        const char* name;
        float w, h, scale;
        bool tablet;
    };
    const Expect table[] = {{"phone", 480, 320, 1, false},
                            {"phone-hd", 480, 320, 2, false},
                            {"phone5", 568, 320, 2, false},
                            {"tablet", 1024, 768, 1, true}};
    for (const Expect& e : table) {
        const CCDeviceProfile* p = ccFindDeviceProfile(e.name);
        // A fatal check, since the lines below dereference the profile.
        ASSERT_NE(nullptr, p) << e.name;
        EXPECT_EQ(e.w, p->widthPoints);
        EXPECT_EQ(e.h, p->heightPoints);
        EXPECT_EQ(e.scale, p->screenScale);
        EXPECT_EQ(e.tablet, p->tablet);
        EXPECT_GT(std::string(p->model).size(), 3u);
    }
    // The count ties the table above to the engine's list: a profile added there fails here until
    // it gets a row of its own.
    EXPECT_EQ(4u, ccDeviceProfiles().size());
    EXPECT_EQ(nullptr, ccFindDeviceProfile("watch"));
    // find() returning 0 means the model name begins with "iPad", not merely that it contains it.
    EXPECT_EQ(0, std::string(ccFindDeviceProfile("tablet")->model).find("iPad"));
}

TEST(HostOptions, ParsesEveryOption)
{
    // Mixes both spellings of an option's value, the next argument ("--zoom", "2") and the same
    // one ("--bundle=/r"). The first entry is the program name and is not parsed as an option.
    const char* argv[] = {"prog",   "--headless", "--device",    "phone5", "--frames",  "120",
                          "--dt",   "0.05",       "--script",    "s.txt",  "--capture", "out.png",
                          "--zoom", "2",          "--bundle=/r", "--data", "/w"};
    CCHostOptions o;
    std::string error;
    ASSERT_TRUE(ccParseHostOptions(static_cast<int>(sizeof(argv) / sizeof(argv[0])), argv, o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ("phone5", o.device);
    EXPECT_EQ(120, o.frames);
    EXPECT_DOUBLE_EQ(0.05, o.frameTime);
    // Giving --dt sets two things, the frame time and this flag. The end of the next test shows
    // the flag staying false when --dt is left out.
    EXPECT_TRUE(o.fixedFrameTime);
    EXPECT_EQ("s.txt", o.scriptPath);
    EXPECT_EQ("out.png", o.capturePath);
    EXPECT_FLOAT_EQ(2.f, o.zoom);
    EXPECT_EQ("/r", o.resourcePath);
    EXPECT_EQ("/w", o.writablePath);
    EXPECT_NE(std::string::npos, ccHostUsage("prog").find("--headless"));
}

TEST(HostOptions, RejectsBadValues)
{
    // The option under test is the second entry of each row, because the loop looks for args[1] in
    // the error. The rows cover a missing value, a value out of range or not a number, unknown
    // names, and a value given to a plain switch.
    const std::vector<std::vector<const char*>> bad = {
        {"p", "--device", "watch"},   {"p", "--device"},          {"p", "--frames", "-1"}, {"p", "--frames", "ten"},
        {"p", "--dt", "0"},           {"p", "--zoom", "nan"},     {"p", "--bogus"},        {"p", "--script"},
        {"p", "--frame-time", "0.1"}, {"p", "--resources", "/r"}, {"p", "--headless=1"},
    };
    for (const auto& args : bad) {
        CCHostOptions o;
        // A marker value: parsing must leave the caller's options untouched on failure, so 9 has
        // to survive even the rows that try to set the frames.
        o.frames = 9;
        std::string error;
        EXPECT_FALSE(ccParseHostOptions(static_cast<int>(args.size()), args.data(), o, &error)) << args[1];
        // The message must name the option without its value. "--headless=1" is cut at '=' to
        // "--headless"; without an '=' find() gives npos and substr() keeps the whole word.
        EXPECT_NE(std::string::npos, error.find(std::string(args[1]).substr(0, std::string(args[1]).find('='))))
            << error;
        EXPECT_EQ(9, o.frames) << "options changed on failure";
    }
    // Unknown arguments are handed back when asked for.
    const char* argv[] = {"p", "--level", "3", "--headless"};
    CCHostOptions o;
    std::vector<std::string> rest;
    // With a list for the rest, unknown words are no error: "--level" and its "3" are both handed
    // back in order, while "--headless" after them is still parsed. The error pointer may be null.
    ASSERT_TRUE(ccParseHostOptions(4, argv, o, nullptr, &rest));
    EXPECT_EQ(std::vector<std::string>({"--level", "3"}), rest);
    EXPECT_TRUE(o.headless);
    // Without --dt a window keeps the wall clock.
    EXPECT_FALSE(o.fixedFrameTime);
}

// The folders of a run: a bundle that is no folder and a writable folder that cannot be made
// or written fail with one message; a relative writable folder becomes absolute.
TEST(HostOptions, FoldersAreCheckedBeforeARun)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("file", "x");
    struct Case {
        std::string bundle;
        std::string data;
        const char* mentions;  // null: accepted
    };
    // An empty string leaves that folder unset, so each failing row has just one cause. The last
    // row puts a folder beneath a regular file, which no permission could make possible.
    const std::vector<Case> cases = {
        {dir.path(), dir.file("new/data"), nullptr},
        {dir.file("missing"), "", "the bundle"},
        {file, "", "is not a folder"},
        {"", file, "is not a folder"},
        {"", file + "/under", "cannot be created"},
    };
    for (const Case& c : cases) {
        CCHostOptions o;
        o.resourcePath = c.bundle;
        o.writablePath = c.data;
        std::string error;
        // The expected result comes from the row itself: accepted exactly when there is no text to
        // look for.
        EXPECT_EQ(c.mentions == nullptr, ccPrepareHostFolders(o, &error)) << c.bundle << " " << c.data;
        if (c.mentions) {
            EXPECT_NE(std::string::npos, error.find(c.mentions)) << error;
        }
    }
    // Relative to the current folder, created on the way.
    char cwd[4096];
    // The current folder belongs to the whole process, so it is remembered here and put back once
    // the relative paths have been resolved.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    ASSERT_EQ(0, mkdir("bundle", 0755));
    CCHostOptions o;
    o.writablePath = "rel/data";
    o.resourcePath = "bundle";
    std::string error;
    // Kept in a variable instead of asserted at once: a fatal check here would leave the test with
    // the current folder still inside the temporary one.
    const bool ok = ccPrepareHostFolders(o, &error);
    // Taken while the temporary folder is still current, as a relative path resolves differently
    // after the chdir back. The leading "./" must vanish from the result.
    const std::string resolved = CCFileUtils::absolutePath("./rel");
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(dir.path() + "/rel/data", o.writablePath);
    // A relative bundle too: the texture cache would resolve its paths against it twice.
    EXPECT_EQ(dir.path() + "/bundle", o.resourcePath);
    EXPECT_EQ(dir.path() + "/rel", resolved);
}

// A writable folder under one the user may not write names that cause, not the missing
// parts after it. As root, permission bits stop nothing: the check then runs in a child
// that has become the user nobody.
TEST(HostOptions, AFolderThatMayNotBeWrittenIsNamedAsSuch)
{
    testsupport::TempDir dir;
    // Others need the right to enter this folder, or the user nobody would be stopped here and not
    // at the folder under test.
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(dir.file("locked").c_str(), 0555));
    ASSERT_EQ(0, ::mkdir(dir.file("locked/kelmora").c_str(), 0555));
    struct Case {
        std::string data;
        const char* message;
    } const cases[] = {
        {dir.file("locked/kelmora/deep/data"), " cannot be created: Permission denied"},
        {dir.file("locked/data"), " cannot be created: Permission denied"},
        {dir.file("locked/kelmora"), " is not writable: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // The check may run in a child process, where a failed expectation would not reach this
        // one. So the lambda answers with a bool and prints a differing message to stderr, where
        // it can still be read.
        const testsupport::AsNobody outcome = testsupport::checkAsNobody([&c] {
            CCHostOptions o;
            o.writablePath = c.data;
            std::string error;
            const bool refused = !ccPrepareHostFolders(o, &error);
            const std::string want = "the data folder " + c.data + c.message;
            if (error != want) std::fprintf(stderr, "%s\n", error.c_str());
            return refused && error == want;
        });
        // Being root with no user to change to proves nothing about permissions, so the test is
        // skipped, not failed.
        if (outcome == testsupport::AsNobody::NoOtherUser) GTEST_SKIP() << "root, and no other user to become";
        EXPECT_EQ(testsupport::AsNobody::Passed, outcome) << "the message differs";
    }
    // Writable again, so that the folder can be removed by a user other than root.
    ::chmod(dir.file("locked/kelmora").c_str(), 0755);
    ::chmod(dir.file("locked").c_str(), 0755);
}

// The files of a run are checked before it: a script that cannot be read or understood, and
// a capture whose place takes no file, fail with one message naming the cause.
TEST(HostOptions, FilesAreCheckedBeforeARun)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("file", "x");
    const std::string good = dir.write("good.txt", "@5\ntap 1 1\nquit\n");
    const std::string bad = dir.write("bad.txt", "@5\nfly 1 1\n");
    struct Case {
        std::string script;
        std::string capture;
        std::string message;  // empty: accepted
    } const cases[] = {
        {good, dir.file("out.png"), ""},
        {"", "out.png", ""},
        {dir.file("none.txt"), "", "the script " + dir.file("none.txt") + " cannot be read: No such file or directory"},
        {dir.path(), "", "the script " + dir.path() + " cannot be read: Is a directory"},
        {bad, "", "the script " + bad + ": line 2: unknown command 'fly'"},
        {"", dir.file("none/out.png"),
         "the capture " + dir.file("none/out.png") + " cannot be written: no folder " + dir.file("none") +
             " (No such file or directory)"},
        {"", file + "/out.png", "the capture " + file + "/out.png cannot be written: " + file + " is no folder"},
        {"", dir.path(), "the capture " + dir.path() + " cannot be written: " + dir.path() + " is a folder"},
        {"", dir.path() + "/",
         "the capture " + dir.path() + "/ cannot be written: no file name in \"" + dir.path() + "/\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + " " + c.capture);
        CCHostOptions o;
        o.scriptPath = c.script;
        o.capturePath = c.capture;
        std::string error;
        EXPECT_EQ(c.message.empty(), ccCheckHostFiles(o, &error));
        // Compares the whole message, so for accepted rows it also requires that the error was
        // left empty.
        EXPECT_EQ(c.message, error);
    }
}

// ---- input scripts

TEST(InputScript, ParsesCommandsWithTheirFrames)
{
    // One script that covers comments, quoting, frame marks and a CRLF line end. "@N" sets the
    // frame of the commands after it and "wait N" adds to it; neither becomes a command itself.
    CCInputScript s;
    std::string error;
    ASSERT_TRUE(
        s.parse("# a comment\n"
                "tap 10 20\n"
                "@5\n"
                "down 1 1.5 2.5   # finger 1\n"
                "wait 3\n"
                "move 1 3 4\n"
                "up 1 3 4\r\n"
                "key back\n"
                "key menu\n"
                "text \"Town # 1\\n\\\"q\\\"\"\n"
                "resign\nactivate\nbackground\nforeground\n"
                "@20\n"
                "capture out.png\n"
                "screenshot \"my shot.png\"\n"
                "views \"tree 1.json\"\n"
                "quit\n",
                &error))
        << error;
    const auto& c = s.commands();
    // Of 19 lines, the comment, the two "@" marks and the "wait" yield nothing, which leaves 15
    // commands.
    ASSERT_EQ(15u, c.size());
    EXPECT_EQ(kCCScriptTap, c[0].op);
    EXPECT_EQ(0, c[0].frame);
    EXPECT_EQ(10.f, c[0].x);
    EXPECT_EQ(20.f, c[0].y);
    EXPECT_EQ(kCCScriptDown, c[1].op);
    EXPECT_EQ(5, c[1].frame);
    EXPECT_EQ(1, c[1].id);
    EXPECT_EQ(1.5f, c[1].x);
    // Frame 5 from "@5" plus "wait 3" gives 8 for the move and for what follows, until "@20" sets
    // a new frame.
    EXPECT_EQ(8, c[2].frame);
    EXPECT_EQ(kCCScriptUp, c[3].op);
    EXPECT_EQ(kCCScriptKeyBack, c[4].op);
    EXPECT_EQ(kCCScriptKeyMenu, c[5].op);
    EXPECT_EQ(kCCScriptText, c[6].op);
    // A '#' inside quotes is text and starts no comment, unlike the one after the "down" command.
    // The escapes for newline and quote are already resolved in the stored text.
    EXPECT_EQ("Town # 1\n\"q\"", c[6].text);
    EXPECT_EQ(kCCScriptResign, c[7].op);
    EXPECT_EQ(kCCScriptForeground, c[10].op);
    EXPECT_EQ(kCCScriptCapture, c[11].op);
    EXPECT_EQ("out.png", c[11].text);
    EXPECT_EQ(20, c[11].frame);
    EXPECT_EQ("my shot.png", c[12].text);
    EXPECT_EQ(kCCScriptViews, c[13].op);
    EXPECT_EQ("tree 1.json", c[13].text);
    EXPECT_EQ(kCCScriptQuit, c[14].op);
    EXPECT_TRUE(s.hasQuit());
    EXPECT_EQ(20, s.lastFrame());
    EXPECT_EQ(19, c[14].line);
    EXPECT_EQ(4, c[1].line);
}

TEST(InputScript, AwaitTakesItsQuietFramesAndText)
{
    CCInputScript s;
    std::string error;
    // The number of quiet frames is stored in id and the text without its outer quotes. The second
    // command has the smallest count allowed, 1.
    ASSERT_TRUE(s.parse("@3\nawait 50 \"Your name is saved\"\nawait 1 \"\\\"q\\\"\"\n", &error)) << error;
    ASSERT_EQ(2u, s.commands().size());
    EXPECT_EQ(kCCScriptAwait, s.commands()[0].op);
    EXPECT_EQ(3, s.commands()[0].frame);
    EXPECT_EQ(50, s.commands()[0].id);
    EXPECT_EQ("Your name is saved", s.commands()[0].text);
    EXPECT_EQ("\"q\"", s.commands()[1].text);
}

TEST(InputScript, PinchTakesItsCentreAndFactor)
{
    CCInputScript s;
    std::string error;
    // Both commands keep frame 3: without a "wait" between them the frame does not advance. A
    // factor below 1 and one above 1 are both valid.
    ASSERT_TRUE(s.parse("@3\npinch 240 160 0.5\npinch 10 20 2\n", &error)) << error;
    ASSERT_EQ(2u, s.commands().size());
    EXPECT_EQ(kCCScriptPinch, s.commands()[0].op);
    EXPECT_EQ(3, s.commands()[0].frame);
    EXPECT_EQ(240.f, s.commands()[0].x);
    EXPECT_EQ(160.f, s.commands()[0].y);
    EXPECT_EQ(0.5f, s.commands()[0].factor);
    EXPECT_EQ(2.f, s.commands()[1].factor);
}

TEST(InputScript, WheelTakesItsPointAndSignedNotches)
{
    CCInputScript s;
    std::string error;
    // The notches share the factor field with pinch and keep their sign. 100 is the largest count
    // accepted; the error table below refuses 101.
    ASSERT_TRUE(s.parse("@3\nwheel 240 160 -3\nwheel 10 20 100\nkey enter\n", &error)) << error;
    ASSERT_EQ(3u, s.commands().size());
    EXPECT_EQ(kCCScriptWheel, s.commands()[0].op);
    EXPECT_EQ(240.f, s.commands()[0].x);
    EXPECT_EQ(160.f, s.commands()[0].y);
    EXPECT_EQ(-3.f, s.commands()[0].factor);
    EXPECT_EQ(100.f, s.commands()[1].factor);
    EXPECT_EQ(kCCScriptKeyEnter, s.commands()[2].op);
}

// The editing keys of a text field: the caret keys carry their move, the delete key its own command.
TEST(InputScript, EditingKeysTakeTheirMove)
{
    struct Key {
        const char* name;
        CCScriptOp op;
        // The value expected in the command's id: a caret move for the caret keys, 1 for "backtab"
        // to tell it from "tab", which has the same op, and 0 for the others.
        int move;
    };
    const Key table[] = {
        {"left", kCCScriptKeyCaret, kCCCaretLeft},
        {"right", kCCScriptKeyCaret, kCCCaretRight},
        {"home", kCCScriptKeyCaret, kCCCaretHome},
        {"end", kCCScriptKeyCaret, kCCCaretEnd},
        {"delete", kCCScriptKeyDelete, 0},
        {"selectall", kCCScriptKeySelectAll, 0},
        {"tab", kCCScriptKeyTab, 0},
        {"backtab", kCCScriptKeyTab, 1},
    };
    for (const Key& k : table) {
        CCInputScript s;
        std::string error;
        ASSERT_TRUE(s.parse(std::string("@4\nkey ") + k.name + "\n", &error)) << error;
        ASSERT_EQ(1u, s.commands().size()) << k.name;
        EXPECT_EQ(k.op, s.commands()[0].op) << k.name;
        EXPECT_EQ(k.move, s.commands()[0].id) << k.name;
        EXPECT_EQ(4, s.commands()[0].frame) << k.name;
    }
}

TEST(InputScript, ErrorsNameTheLine)
{
    struct Bad {
        const char* source;
        // The beginning of the expected error, not all of it, so a row may leave out the tail of a
        // long message.
        const char* message;
    };
    const Bad table[] = {
        {"tap 1\n", "line 1: tap needs X and Y"},
        {"\n\njump 1 2\n", "line 3: unknown command 'jump'"},
        {"@10\n@5\n", "line 2: '@5' lies before frame 10"},
        {"@x\n", "line 1: '@x' needs a frame number"},
        {"wait -2\n", "line 1: wait needs a number of frames"},
        {"wait 100000000\n\nwait 1\n", "line 3: wait goes past frame 100000000"},
        {"@99999999\n"
         "wait 2\n",
         "line 2: wait goes past frame"},
        {"@100000001\n", "line 1: '@100000001' needs a frame number"},
        {"down a 1 2\n", "line 1: down needs a finger id"},
        {"key pageup\n",
         "line 1: key needs back, menu, enter, left, right, home, end, delete, selectall, tab or backtab"},
        {"text unquoted\n", "line 1: text expects a text in double quotes"},
        {"text \"open\n", "line 1: text text without its closing quote"},
        {"text \"a\\q\"\n", "line 1: text unknown escape"},
        {"capture\n", "line 1: capture needs a file name"},
        {"views\n", "line 1: views needs a file name"},
        {"quit now\n", "line 1: unexpected 'now'"},
        {"tap 1 inf\n", "line 1: tap needs X and Y"},
        {"pinch 1 2\n", "line 1: pinch needs X, Y and a factor"},
        {"pinch 1 2 0\n", "line 1: pinch needs a factor above 0"},
        {"pinch 1 2 11\n", "line 1: pinch needs a factor above 0"},
        {"wheel 1 2\n", "line 1: wheel needs X, Y and a number of notches"},
        {"wheel 1 2 0\n", "line 1: wheel needs a whole number of notches"},
        {"wheel 1 2 1.5\n", "line 1: wheel needs a whole number of notches"},
        {"wheel 1 2 101\n", "line 1: wheel needs a whole number of notches"},
        {"settle\n", "line 1: settle needs a number of quiet frames from 1 to 1000"},
        {"settle 0\n", "line 1: settle needs a number of quiet frames"},
        {"settle 1001\n", "line 1: settle needs a number of quiet frames"},
        {"await \"Saved\"\n", "line 1: await needs a number of quiet frames from 1 to 1000, then a text"},
        {"await 0 \"Saved\"\n", "line 1: await needs a number of quiet frames"},
        {"await 20 Saved\n", "line 1: await needs a text in double quotes"},
        {"await 20\n", "line 1: await needs a text in double quotes"},
        {"await 20 \"\"\n", "line 1: await needs a text that is not empty"},
        {"await 20 \"Saved\n", "line 1: await text without its closing quote"},
    };
    for (const Bad& b : table) {
        CCInputScript s;
        std::string error;
        // A good script is parsed first so that there is a command to lose: the failed parse after
        // it must leave the list empty, not holding the earlier tap.
        ASSERT_TRUE(s.parse("tap 1 1\n", &error));
        EXPECT_FALSE(s.parse(b.source, &error)) << b.source;
        EXPECT_EQ(0u, error.find(b.message)) << error;
        EXPECT_TRUE(s.commands().empty());
    }
    CCInputScript s;
    std::string error;
    // The cause is named: a missing file, a folder.
    EXPECT_FALSE(s.loadFile("/nonexistent/script.txt", &error));
    EXPECT_EQ("/nonexistent/script.txt cannot be read: No such file or directory", error);
    testsupport::TempDir dir;
    EXPECT_FALSE(s.loadFile(dir.path(), &error));
    EXPECT_EQ(dir.path() + " cannot be read: Is a directory", error);
    // A message quotes the script with its control characters escaped and a long word cut.
    EXPECT_FALSE(s.parse(std::string("t\0ap 1 1\n", 10), &error));
    EXPECT_EQ("line 1: unknown command 't\\x00ap'", error);
    EXPECT_FALSE(s.parse("quit " + std::string(1 << 20, 'x') + "\n", &error));
    EXPECT_GT(200u, error.size()) << error.substr(0, 300);
    EXPECT_NE(std::string::npos, error.find("... (1048589 bytes)")) << error.substr(0, 300);
}

// A script as editors save it: a UTF-8 byte-order mark before its first line, CRLF line ends.
TEST(InputScript, AByteOrderMarkAndCrlfAreRead)
{
    CCInputScript s;
    std::string error;
    // If the mark were not skipped, "@10" would not be seen at the start of its line; if the
    // carriage returns were not, they would stick to the "2" and to "quit".
    ASSERT_TRUE(s.parse("\xEF\xBB\xBF@10\r\ntap 1 2\r\nquit\r\n", &error)) << error;
    ASSERT_EQ(2u, s.commands().size());
    EXPECT_EQ(10, s.commands()[0].frame);
    EXPECT_EQ(kCCScriptQuit, s.commands()[1].op);
    // Only before the first line: elsewhere the mark is no command.
    EXPECT_FALSE(s.parse("tap 1 2\n\xEF\xBB\xBFquit\n", &error));
}

// ---- headless runs in this process

// Records what reaches the scene: touches (GL design units), keys, lifecycle.
class Probe : public CCLayer {
public:
    // Keeps a reference to the caller's list, not a copy, so entries made during the run can be
    // read from the application afterwards.
    explicit Probe(std::vector<std::string>& log) : m_log(log) {}
    void ccTouchesBegan(CCSet* t, CCEvent*) override { record("began", t); }
    void ccTouchesMoved(CCSet* t, CCEvent*) override { record("moved", t); }
    void ccTouchesEnded(CCSet* t, CCEvent*) override { record("ended", t); }
    void keyBackClicked() override { m_log.push_back("back"); }
    void keyMenuClicked() override { m_log.push_back("menu"); }

private:
    // Writes one entry for each touch in the set, so a set of two fingers gives two lines. Two
    // decimals keep the text stable for exact comparison.
    void record(const char* phase, CCSet* touches)
    {
        for (CCSetIterator it = touches->begin(); it != touches->end(); ++it) {
            CCTouch* touch = static_cast<CCTouch*>(*it);
            // A touch reports its place in view coordinates, whose y grows downwards. The
            // conversion flips it, which makes the logged numbers directly comparable with those
            // written in the script.
            const CCPoint p = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
            char line[96];
            std::snprintf(line, sizeof(line), "%s %.2f %.2f", phase, p.x, p.y);
            m_log.push_back(line);
        }
    }
    std::vector<std::string>& m_log;
};

// The application of the run tests. Its launch builds a scene with a background colour, the
// logging layer, a text field and a moving sprite, so that input, text entry and pictures can all
// be checked on the same scene.
class ProbeApp : public testsupport::TestApplication {
public:
    std::vector<std::string> log;
    // Null until the launch has built the scene. It is not retained here; the scene holds it, so
    // it may be read only while that scene exists.
    CCTextFieldTTF* field = nullptr;
    bool stopInBackground = true;

    bool applicationDidFinishLaunching() override
    {
        testsupport::TestApplication::applicationDidFinishLaunching();
        // A refused launch returns before the director is touched, so no scene exists and the host
        // has nothing to draw.
        if (!launchResult) return false;
        CCDirector* d = CCDirector::sharedDirector();
        d->setOpenGLView(&CCEGLView::sharedOpenGLView());
        d->enableRetinaDisplay(true);
        d->setProjection(kCCDirectorProjection2D);
        d->setAnimationInterval(1.0 / 60);
        CCScene* scene = CCScene::node();
        scene->addChild(CCLayerColor::layerWithColor(ccc4(20, 60, 90, 255)));
        // new gives the layer a reference of its own. addChild() adds the scene's, and the
        // release() after it drops the first, leaving the scene as the owner.
        Probe* probe = new Probe(log);
        probe->init();
        probe->setIsTouchEnabled(true);
        probe->setIsKeypadEnabled(true);
        scene->addChild(probe);
        probe->release();
        field = CCTextFieldTTF::textFieldWithPlaceHolder("name", "", 20);
        field->setPosition(CCPoint(100, 100));
        scene->addChild(field);
        CCSprite* mover = CCSprite::node();
        mover->setTextureRect(CCRect(0, 0, 10, 10));
        mover->setPosition(CCPoint(0, 50));
        // 300 points in 2 seconds is 150 points a second. This movement is what makes pictures
        // from different frames of a run differ.
        mover->runAction(CCMoveBy::actionWithDuration(2.f, CCPoint(300, 0)));
        scene->addChild(mover);
        // Attached during the launch, so that "text" commands have a receiver from frame 0 on
        // without a tap on the field first.
        field->attachWithIME();
        d->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override
    {
        testsupport::TestApplication::applicationDidEnterBackground();
        if (stopInBackground) CCDirector::sharedDirector()->stopAnimation();
    }
    void applicationWillEnterForeground() override
    {
        testsupport::TestApplication::applicationWillEnterForeground();
        // The counterpart of stopAnimation() above: without it the director would stay stopped
        // after a return from the background.
        CCDirector::sharedDirector()->startAnimation();
    }
};

// Runs a ProbeApp under a headless host and keeps the number of frames it reached. The engine
// state is not torn down when a run ends, which lets tests look at the director afterwards.
class HostRun : public ::testing::Test {
protected:
    // Cleans before the test as well as after it, because plain tests that use the engine in the
    // same process do not go through this fixture.
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean()
    {
        // The order matters: the engine is reset while the caches and the renderer still exist,
        // and the renderer goes last, since freeing the cached textures still makes GL calls.
        testsupport::resetEngine();
        CCIMEDispatcher::purgeSharedDispatcher();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCGLRenderer::uninstall();
    }
    // A frame count of -1 leaves the length to the host, which then derives it from the script. A
    // nonempty capture path asks for a picture at the end of the run.
    int run(ProbeApp& app, const std::string& device, const std::string& script, int frames = -1,
            const std::string& capture = "")
    {
        CCHostOptions o;
        o.headless = true;
        o.device = device;
        o.frames = frames;
        o.capturePath = capture;
        CCHost host(o);
        CCInputScript s;
        std::string error;
        // Not a fatal check, as those can only be used in functions that return void.
        EXPECT_TRUE(s.parse(script, &error)) << error;
        host.setScript(s);
        const int code = host.run(app);
        // Copied out because the host is a local and is gone once this function returns.
        framesRun = host.frame();
        // A finished run must no longer be registered as the current host.
        EXPECT_EQ(nullptr, CCHost::current());
        return code;
    }
    int framesRun = 0;
    testsupport::TempDir dir;
};

// A device and the design size expected for it, as text such as "480x320".
struct TouchCase {
    const char* device;
    const char* expectedSize;
};

class HostTouches : public HostRun, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(HostTouches, ScriptedTouchesArriveInDesignUnits)
{
    ProbeApp app;
    // Six frames, 0 to 5, are enough for the commands at 2 and 4. The same script runs on every
    // device and must give the same log, whatever the pixel size or scale.
    ASSERT_EQ(kCCHostExitOk,
              run(app, GetParam().device, "@2\ntap 100 50\n@4\ndown 3 10 300\nmove 3 20.5 290\nup 3 20.5 290\n", 6));
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    char size[32];
    std::snprintf(size, sizeof(size), "%.0fx%.0f", win.width, win.height);
    EXPECT_EQ(GetParam().expectedSize, std::string(size));
    // A tap arrives as a touch that begins and ends at one place; down, move and up arrive as one
    // event each.
    EXPECT_EQ(std::vector<std::string>({"began 100.00 50.00", "ended 100.00 50.00", "began 10.00 300.00",
                                        "moved 20.50 290.00", "ended 20.50 290.00"}),
              app.log);
    EXPECT_EQ(6, framesRun);
}

// The tablet's width comes from its aspect ratio at a height of 320: 1024 * 320 / 768 = 426.67,
// printed as 427.
INSTANTIATE_TEST_SUITE_P(Devices, HostTouches,
                         ::testing::Values(TouchCase{"phone", "480x320"}, TouchCase{"phone-hd", "480x320"},
                                           TouchCase{"phone5", "568x320"}, TouchCase{"tablet", "427x320"}),
                         [](const ::testing::TestParamInfo<TouchCase>& paramInfo) {
                             std::string n = paramInfo.param.device;
                             // Test names may hold only letters, digits and underscores, so
                             // "phone-hd" becomes "phone_hd".
                             for (char& ch : n) {
                                 if (ch == '-') ch = '_';
                             }
                             return n;
                         });

TEST_F(HostRun, KeysTextAndLifecycleFromTheScript)
{
    ProbeApp app;
    ASSERT_EQ(kCCHostExitOk, run(app, "phone",
                                 "text \"Helpp\\b\\blo\"\n@1\nkey back\nkey menu\n"
                                 "@2\nresign\n@3\nactivate\n@4\nbackground\n@6\nforeground\n"
                                 "text \" there\\nignored\"\n@8\nquit\n@50\ntap 1 1\n"));
    EXPECT_EQ(std::vector<std::string>({"back", "menu"}), app.log);
    // "Helpp" less two characters for the two backspaces is "Hel", and "lo" completes "Hello". The
    // second text adds " there"; its newline ends the entry and closes the keyboard, so "ignored"
    // is dropped.
    EXPECT_STREQ("Hello there", app.field->getString());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    // Resign and activate leave no entry in this list; only the move to the background and back
    // does. The tap at frame 50 lies after the quit and is missing from the log above.
    EXPECT_EQ(
        std::vector<std::string>({"initInstance", "applicationDidFinishLaunching", "applicationDidEnterBackground",
                                  "applicationWillEnterForeground", "applicationWillTerminate"}),
        app.calls);
    EXPECT_EQ(9, framesRun);  // quit at frame 8 ends after drawing it
}

// The window's close button asks the application: a refusal keeps the run going, a grant ends
// it after the frame it came in.
class ClosingApp : public ProbeApp {
public:
    // How many close requests are still to be turned down; counted down by each request.
    int refusals = 1;
    bool applicationShouldTerminate() override
    {
        calls.push_back("applicationShouldTerminate");
        // The comparison uses the value before the decrement. Starting from 1, the first request
        // sees 1 and is refused, the second sees 0 and is granted.
        return refusals-- <= 0;
    }
};

TEST_F(HostRun, CloseEndsTheRunOnlyWhenTheApplicationAgrees)
{
    ClosingApp app;
    ASSERT_EQ(kCCHostExitOk, run(app, "phone", "@2\nclose\n@5\nclose\n@9\nquit\n"));
    EXPECT_EQ(std::vector<std::string>({"initInstance", "applicationDidFinishLaunching", "applicationShouldTerminate",
                                        "applicationShouldTerminate", "applicationWillTerminate"}),
              app.calls);
    // The request at frame 2 is refused and the one at 5 granted. Frames 0 to 5 make six, and the
    // quit at frame 9 is not reached.
    EXPECT_EQ(6, framesRun);
}

TEST_F(HostRun, ResignPausesTheDirectorUntilActive)
{
    {
        ProbeApp app;
        // The second resign in a row must do no harm. No activate follows, so the director has to
        // be still paused when the run is over.
        ASSERT_EQ(kCCHostExitOk, run(app, "phone", "@2\nresign\nresign\n", 4));
        EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    }
    // Clears the paused director of the first run, so that the result below comes from the second
    // run alone.
    testsupport::resetEngine();
    ProbeApp again;
    ASSERT_EQ(kCCHostExitOk, run(again, "phone", "@2\nresign\n@3\nactivate\n", 4));
    EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
}

TEST_F(HostRun, CapturesAreDeterministic)
{
    std::vector<std::string> pictures;
    // Two identical runs, each with a picture from the middle and one from the end. The list then
    // holds mid0, last0, mid1, last1, so equal moments lie two entries apart.
    for (int i = 0; i < 2; ++i) {
        testsupport::resetEngine();
        CCIMEDispatcher::purgeSharedDispatcher();
        ProbeApp app;
        const std::string mid = dir.file("mid" + std::to_string(i) + ".png");
        const std::string last = dir.file("last" + std::to_string(i) + ".png");
        // 61 frames are numbered 0 to 60, so the picture at the end shows frame 60.
        ASSERT_EQ(kCCHostExitOk, run(app, "tablet", "@30\ncapture " + mid + "\n", 61, last));
        pictures.push_back(testsupport::readFile(mid));
        pictures.push_back(testsupport::readFile(last));
    }
    // Without this check, captures that were all empty would count as equal below.
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_NE(pictures[0], pictures[1]);  // the sprite moved between frame 30 and 60
    EXPECT_EQ(pictures[0], pictures[2]);
    EXPECT_EQ(pictures[1], pictures[3]);
    CCImage image;
    ASSERT_TRUE(image.initWithImageFile(dir.file("last0.png").c_str()));
    // A capture has the size of the screen in pixels, not the 427x320 design units the application
    // works in on this device.
    EXPECT_EQ(1024, image.getWidth());
    EXPECT_EQ(768, image.getHeight());
    // Captures are opaque, whatever blending left in the surface's alpha.
    for (int i = 3; i < image.getDataLen(); i += 4) ASSERT_EQ(255, image.getData()[i]);
}

// `views FILE` goes to the writer installed (the view kit's), after the frame is drawn;
// without one the file holds null. A writer that fails fails the run, as a capture does.
TEST_F(HostRun, ViewTreesGoToTheInstalledWriter)
{
    {
        ProbeApp app;
        ASSERT_EQ(kCCHostExitOk, run(app, "phone", "@1\nviews " + dir.file("none.json") + "\n", 3));
        EXPECT_EQ("null\n", testsupport::readFile(dir.file("none.json")));
    }
    testsupport::resetEngine();
    std::vector<std::string> written;
    // Notes the frame and path of each call and refuses just one name, so a single run shows both
    // a success and a failure.
    ccSetViewTreeWriter([&](const std::string& path) {
        written.push_back(std::to_string(CCHost::current()->frame()) + " " + path);
        return path != "bad.json";
    });
    {
        ProbeApp app;
        EXPECT_EQ(kCCHostExitFailed, run(app, "phone", "@2\nviews a.json\nviews bad.json\n", 4));
    }
    // Removed before the test ends, since the writer holds a reference to the local list.
    ccSetViewTreeWriter(nullptr);
    // Both calls carry frame 2, the frame of their commands, although the writer is called after
    // that frame is drawn.
    EXPECT_EQ((std::vector<std::string>{"2 a.json", "2 bad.json"}), written);
}

TEST_F(HostRun, FailedCaptureOrLaunchIsReported)
{
    {
        ProbeApp app;
        // Captures are written while the run goes on, so this failure comes from a frame of the
        // run. The script starts at frame 0, which needs no "@" line.
        EXPECT_EQ(kCCHostExitFailed, run(app, "phone", "capture /nonexistent/dir/x.png\n", 2));
    }
    testsupport::resetEngine();
    {
        ProbeApp app;
        app.launchResult = false;
        EXPECT_EQ(kCCHostExitFailed, run(app, "phone", "", 5));
        EXPECT_EQ(0, framesRun);
    }
    testsupport::resetEngine();
    {
        // Three hosts that give up before the launch. An unknown device and a script that does not
        // parse are errors of usage; a missing bundle folder is a failed run, with its own exit
        // code.
        ProbeApp app;
        CCHostOptions o;
        o.headless = true;
        o.device = "watch";
        CCHost host(o);
        EXPECT_EQ(kCCHostExitUsage, host.run(app));
        o.device = "phone";
        o.scriptPath = dir.write("bad.txt", "jump\n");
        CCHost host2(o);
        EXPECT_EQ(kCCHostExitUsage, host2.run(app));
        // Emptied so that the bundle is the only thing left to complain about.
        o.scriptPath.clear();
        o.resourcePath = dir.file("no-bundle");
        CCHost host3(o);
        EXPECT_EQ(kCCHostExitFailed, host3.run(app));
        // Shared by the three hosts: not even initInstance was called by any of them.
        EXPECT_TRUE(app.calls.empty());
    }
}

// Launches through the listener: records what the host had set up by then.
class LaunchListener : public CCHostListener {
public:
    // Set to false to play a listener that takes the launch but never runs the application.
    bool runApp = true;
    std::vector<std::string> steps;
    // With a listener set, the application is started by this call to run(), not by the host
    // itself. The steps before and after it show what existed by then and that run() came back.
    void hostLaunch(CCApplication& app) override
    {
        CCHost* host = CCHost::current();
        steps.push_back(std::string("launch frame=") + (host ? std::to_string(host->frame()) : "none") +
                        " drawn=" + std::to_string(CCDirector::sharedDirector()->getTotalFrames()) +
                        (CCHeadlessGL::width() > 0 ? " gl" : " no gl"));
        if (runApp) app.run();
        steps.push_back("launched");
    }
    void hostWillResignActive() override
    {
        steps.push_back("resign");
        // Passes the event on to the base class, so that the step is recorded on top of the
        // default handling and not in place of it.
        CCHostListener::hostWillResignActive();
    }
};

TEST_F(HostRun, LaunchGoesThroughTheListenerBeforeTheFirstFrame)
{
    ProbeApp app;
    LaunchListener listener;
    CCHostOptions o;
    o.headless = true;
    o.device = "phone-hd";
    o.frames = 4;
    CCHost host(o);
    CCInputScript s;
    ASSERT_TRUE(s.parse("@2\nresign\n", nullptr));
    host.setScript(s);
    host.setListener(&listener);
    ASSERT_EQ(kCCHostExitOk, host.run(app));
    // At the launch the host is already the current one and the GL surface has a size, yet no
    // frame has been counted or drawn. "launched" before "resign" shows that run() returns before
    // the frames begin.
    EXPECT_EQ(std::vector<std::string>({"launch frame=0 drawn=0 gl", "launched", "resign"}), listener.steps);
    EXPECT_EQ(std::vector<std::string>({"initInstance", "applicationDidFinishLaunching", "applicationWillTerminate"}),
              app.calls);
    EXPECT_EQ(4, host.frame());
}

TEST_F(HostRun, ALaunchThatDoesNotRunTheApplicationDrawsNothing)
{
    ProbeApp app;
    LaunchListener listener;
    listener.runApp = false;
    CCHostOptions o;
    o.headless = true;
    o.frames = 5;
    CCHost host(o);
    host.setListener(&listener);
    EXPECT_EQ(kCCHostExitFailed, host.run(app));
    EXPECT_EQ(0, host.frame());
    EXPECT_EQ(0u, CCDirector::sharedDirector()->getTotalFrames());
    // The end of the run is still reported to the application, even though it was never started:
    // no initInstance comes before it.
    EXPECT_EQ(std::vector<std::string>({"applicationWillTerminate"}), app.calls);
}

// Sets or unsets environment variables for its lifetime.
class ScopedEnv {
public:
    // A null value unsets the variable and an empty string sets it to empty. Each name should
    // appear once, as the values are put back in the order in which they were saved.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars)
    {
        for (const auto& v : vars) {
            const char* old = std::getenv(v.first);
            // Saved before the change and copied into a string, because setenv() may invalidate
            // the pointer that getenv() returned. The flag keeps an unset variable apart from an
            // empty one.
            m_saved.push_back({v.first, old != nullptr, old ? old : ""});
            if (v.second) {
                setenv(v.first, v.second, 1);
            } else {
                unsetenv(v.first);
            }
        }
    }
    ~ScopedEnv()
    {
        for (const Saved& s : m_saved) {
            if (s.set) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object; string literals do.
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

TEST(HostDisplay, EnvironmentNamesTheDisplay)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* driver;
        bool expected;
    };
    // Null means unset. Variables that are set but empty count as no display, and any one of the
    // three is enough, including a video driver named on its own.
    const Case table[] = {
        {nullptr, nullptr, nullptr, false}, {"", "", "", false},
        {":0", nullptr, nullptr, true},     {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "dummy", true},
    };
    for (const Case& c : table) {
        // Sets or clears all three for each row, so the result does not depend on the desktop or
        // build machine the test runs on.
        ScopedEnv env({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}, {"SDL_VIDEODRIVER", c.driver}});
        EXPECT_EQ(c.expected, ccHostHasDisplay())
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.driver ? c.driver : "-");
    }
}

TEST_F(HostRun, WindowWithoutADisplaySaysSoBeforeTheLaunch)
{
    // With all three unset and headless left off, the host needs a window and can find no display
    // for it.
    ScopedEnv env({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}});
    testsupport::LogCapture log;
    ProbeApp app;
    LaunchListener listener;
    CCHostOptions o;
    o.frames = 5;
    CCHost host(o);
    host.setListener(&listener);
    EXPECT_EQ(kCCHostExitNoDisplay, host.run(app));
    // Neither the listener nor the application may have been reached: the host has to find out
    // before the launch, not halfway through it.
    EXPECT_TRUE(listener.steps.empty());
    EXPECT_TRUE(app.calls.empty());
    EXPECT_TRUE(log.contains("no display")) << testing::PrintToString(log.lines());
    // The message must also name the option that lets the run work without a display.
    EXPECT_TRUE(log.contains("--headless"));
    EXPECT_EQ(nullptr, CCHost::current());
}

TEST_F(HostRun, DefaultFrameCountFollowsTheScript)
{
    ProbeApp app;
    ASSERT_EQ(kCCHostExitOk, run(app, "phone", "@10\nkey back\n"));
    // With no frame count given, the run goes on for 60 frames past the last command's frame: 10 +
    // 60 = 70.
    EXPECT_EQ(70, framesRun);
}

// `settle N` holds the later commands until the busy probe has said no, and no work of another
// thread was pending (CCPendingWork), at the start of N frames in a row; the default run length
// moves with them. Without a probe or work it holds N - 1 frames; a probe that stays busy fails
// the run at the limit.
TEST_F(HostRun, SettleHoldsTheScriptUntilNothingIsPending)
{
    // Without the settle the last command would be at frame 2 + 2 = 4 and the run 4 + 60 = 64
    // frames long. The table adds to this 64 the frames held.
    const char* script = "@2\nsettle 3\nkey back\nwait 2\nkey menu\n";
    struct Case {
        int busyUntil;  // the probe is busy before this frame (-1: no probe)
        int workUntil;  // a pending work token lives until this frame's check (-1: none)
        int settleLimit;
        // The frames in which the probe must have been asked. They begin with the settle at frame
        // 2 and stop when it lets go, so the probe is not asked outside a settle here.
        std::vector<int> asked;
        std::vector<std::string> keys;
        int frames;
        int exitCode;
    };
    // In the first row the probe is busy from frame 2 to 6, then quiet at 7, 8 and 9. The keys are
    // let go at 9 instead of 2, which is 7 frames later. In the third row the limit of 5 is used
    // up by frames 2 to 6: the keys still arrive, 4 frames late, but the run fails.
    const Case cases[] = {
        {7, -1, 20000, {2, 3, 4, 5, 6, 7, 8, 9}, {"back", "menu"}, 64 + 7, kCCHostExitOk},
        {-1, -1, 20000, {}, {"back", "menu"}, 64 + 2, kCCHostExitOk},
        {1000000, -1, 5, {2, 3, 4, 5, 6}, {"back", "menu"}, 64 + 4, kCCHostExitFailed},
        // The token goes while frame 6 is checked: frames 6, 7 and 8 are quiet.
        {0, 6, 20000, {2, 3, 4, 5, 6, 7, 8}, {"back", "menu"}, 64 + 6, kCCHostExitOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyUntil);
        // The fixture cleans up once per test, not per row, so each row has to start from a fresh
        // engine by itself.
        clean();
        std::vector<int> asked;
        std::unique_ptr<CCPendingWork> work;
        // Created before the run, so the work is already pending when the settle begins.
        if (c.workUntil >= 0) work = std::make_unique<CCPendingWork>();
        if (c.busyUntil >= 0) {
            ccSetHostBusyProbe([&] {
                const int frame = CCHost::current()->frame();
                asked.push_back(frame);
                // Dropping the token inside the probe lets frame 6 count as quiet, which relies on
                // the host asking the probe before it looks at pending work. In rows without a
                // token the pointer is null and reset() does nothing.
                if (frame >= c.workUntil) work.reset();
                return frame < c.busyUntil;
            });
        }
        testsupport::LogCapture log;
        ProbeApp app;
        CCHostOptions o;
        o.headless = true;
        o.settleLimit = c.settleLimit;
        CCHost host(o);
        CCInputScript s;
        ASSERT_TRUE(s.parse(script, nullptr));
        host.setScript(s);
        EXPECT_EQ(c.exitCode, host.run(app));
        // Removed before the row ends, because the probe refers to this row's locals.
        ccSetHostBusyProbe(nullptr);
        EXPECT_EQ(c.asked, asked);
        EXPECT_EQ(c.keys, app.log);
        EXPECT_EQ(c.frames, host.frame());
        EXPECT_EQ(c.exitCode != kCCHostExitOk, log.contains("line 2: still busy after 5 frames of settle"))
            << testing::PrintToString(log.lines());
        EXPECT_EQ(0, CCPendingWork::outstanding());
    }
}

// `await N "TEXT"` holds the later commands until the view text probe finds the text at the start
// of a frame, however long something is pending before; once nothing has been pending for N
// frames in a row without the text (or at the limit) the run goes on and fails.
TEST_F(HostRun, AwaitHoldsTheScriptUntilTheTextShows)
{
    // As with settle, the run is 64 frames long if nothing is held, and the commands after the
    // await move by as many frames as it holds.
    const char* script = "@2\nawait 4 \"Saved\"\nkey back\nwait 2\nkey menu\n";
    struct Case {
        int shownFrom;  // the probe finds the text from this frame on
        int busyUntil;  // the busy probe is busy before this frame
        std::vector<std::string> keys;
        int frames;
        int exitCode;
        const char* logged;
    };
    // In the second row frames 98 and 99 are quiet but fewer than 4, so waiting goes on and the
    // text at 100 lets the keys go 98 frames late. In the third, frames 10 to 13 are the four
    // quiet ones; the keys go at 13 instead of 2, hence 64 + 11.
    const Case cases[] = {
        // Shown at once: nothing held.
        {0, 0, {"back", "menu"}, 64, kCCHostExitOk, nullptr},
        // Shown two frames after a reply kept the host busy until frame 98: held from frame 2 to 99.
        {100, 98, {"back", "menu"}, 64 + 98, kCCHostExitOk, nullptr},
        // Never shown, nothing pending from frame 10 on: held until the fourth quiet frame, 13,
        // and the run fails.
        {1000000,
         10,
         {"back", "menu"},
         64 + 11,
         kCCHostExitFailed,
         "line 2: \"Saved\" not shown once nothing was pending for 4 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownFrom);
        clean();
        // Comparing with the bare word also checks that the host passes the text on without the
        // script's quotes.
        ccSetViewTextProbe(
            [&](const std::string& text) { return text == "Saved" && CCHost::current()->frame() >= c.shownFrom; });
        ccSetHostBusyProbe([&] { return CCHost::current()->frame() < c.busyUntil; });
        testsupport::LogCapture log;
        ProbeApp app;
        CCHostOptions o;
        o.headless = true;
        CCHost host(o);
        CCInputScript s;
        ASSERT_TRUE(s.parse(script, nullptr));
        host.setScript(s);
        EXPECT_EQ(c.exitCode, host.run(app));
        // Both probes refer to the row and must be gone before the next one installs its own.
        ccSetViewTextProbe(nullptr);
        ccSetHostBusyProbe(nullptr);
        // The keys arrive in every row, even in the failing one: a text that never shows changes
        // the exit code but does not cut the script short.
        EXPECT_EQ(c.keys, app.log);
        EXPECT_EQ(c.frames, host.frame());
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
        }
    }
}

}  // namespace
