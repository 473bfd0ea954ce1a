// What kelmora checks before a run starts, so that a mistake is told at once in one line rather
// than after the whole run: the default writable folder (as one given with --data), the input
// script, and the places of the capture and the sound recording.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

struct StartRun {
    int status = -1;
    std::string output;  // standard output and error
};

// kelmora headless for a few frames, with the environment given before it.
StartRun startKelmora(const testsupport::TempDir& dir, const std::string& environment, const std::string& args)
{
    const std::string out = dir.file("output.txt");
    const int status = std::system((environment + " '" KELMORA_BINARY "' --headless --no-launch-delay --frames 5 " +
                                    args + " > '" + out + "' 2>&1")
                                       .c_str());
    StartRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = testsupport::readFile(out);
    return r;
}

}  // namespace

// The default writable folder (XDG_DATA_HOME's, else HOME's) that cannot be made ends the start
// with 1 and one line naming it and the cause, as --data does, where the run went on to its end
// and only then said that its progress was lost.
TEST(StartChecks, ADefaultDataFolderThatCannotBeMadeStopsTheStart)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("file", "x");
    struct Case {
        std::string environment;
        std::string line;
    } const cases[] = {
        {"XDG_DATA_HOME='" + file + "/data'",
         "kelmora: the data folder " + file + "/data/kelmora/ cannot be created: Not a directory\n"},
        {"env -u XDG_DATA_HOME HOME='" + file + "'",
         "kelmora: the data folder " + file + "/.local/share/kelmora/ cannot be created: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const StartRun r = startKelmora(dir, c.environment, "");
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.line, r.output);
    }
}

// The same for a folder the user may not write. As root permission bits stop nothing: the
// game then runs as the user nobody.
TEST(StartChecks, ADefaultDataFolderThatMayNotBeWrittenStopsTheStart)
{
    std::string asNobody;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
        asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    testsupport::TempDir dir;
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(dir.file("locked").c_str(), 0555));
    ASSERT_EQ(0, ::mkdir(dir.file("taken").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(dir.file("taken/kelmora").c_str(), 0555));
    struct Case {
        std::string environment;
        std::string line;
    } const cases[] = {
        {"XDG_DATA_HOME='" + dir.file("locked") + "'",
         "kelmora: the data folder " + dir.file("locked") + "/kelmora/ cannot be created: Permission denied\n"},
        {"env -u XDG_DATA_HOME HOME='" + dir.file("locked") + "'",
         "kelmora: the data folder " + dir.file("locked") +
             "/.local/share/kelmora/ cannot be created: Permission denied\n"},
        {"XDG_DATA_HOME='" + dir.file("taken") + "'",
         "kelmora: the data folder " + dir.file("taken") + "/kelmora/ is not writable: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        // The output file is made by the shell before the user changes.
        const StartRun r = startKelmora(dir, c.environment + " " + asNobody, "");
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.line, r.output);
    }
}

// A script that cannot be read or understood, a capture or sound recording whose place takes no
// file: a bad command line (64), told in one line before anything runs, where the script's
// mistake was an engine log line among the launch's and the capture failed only after the run.
TEST(StartChecks, TheRunsFilesAreCheckedBeforeItStarts)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("file", "x");
    const std::string garbage = dir.write("garbage.txt", "@5\nfly to the moon\n");
    const std::string data = " --data '" + dir.file("data") + "'";
    struct Case {
        std::string args;
        std::string line;
    } const cases[] = {
        {"--script '" + dir.file("none.txt") + "'",
         "kelmora: the script " + dir.file("none.txt") + " cannot be read: No such file or directory\n"},
        {"--script '" + dir.path() + "'", "kelmora: the script " + dir.path() + " cannot be read: Is a directory\n"},
        {"--script '" + garbage + "'", "kelmora: the script " + garbage + ": line 2: unknown command 'fly'\n"},
        {"--capture '" + dir.file("none/out.png") + "'", "kelmora: the capture " + dir.file("none/out.png") +
                                                             " cannot be written: no folder " + dir.file("none") +
                                                             " (No such file or directory)\n"},
        {"--capture '" + file + "/out.png'",
         "kelmora: the capture " + file + "/out.png cannot be written: " + file + " is no folder\n"},
        {"--audio-out '" + dir.path() + "'",
         "kelmora: the sound recording " + dir.path() + " cannot be written: " + dir.path() + " is a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const StartRun r = startKelmora(dir, "", c.args + data);
        EXPECT_EQ(64, r.status);
        EXPECT_EQ(c.line, r.output);
    }
}
