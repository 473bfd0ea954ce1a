// scripts/community-demo.sh with a headless kelmora: the panel opens over the map, a new member
// registers on the community server; a second run with a fresh profile finds the address taken
// (the database survived); both servers stop with kelmora.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Drags the sign-in page up to its end (the keyboard's return puts it back).
#define SCROLL_UP                                                                                     \
    "down 1 268 60\nwait 2\nmove 1 268 100\nwait 2\nmove 1 268 140\nwait 2\nmove 1 268 180\nwait 2\n" \
    "move 1 268 220\nwait 2\nup 1 268 220\n"

// Opens the panel by its tab, picks the account tab and scrolls the sign-in page up.
const char* const kOpenAccount = "@400\ntap 240 12\n@460\ntap 40 27\n@520\n" SCROLL_UP;

const char* const kRegister =
    "@640\ntap 203 135\n@700\ntap 268 214\nwait 20\ntext \"player@demo.kelmora.invalid\\n\"\nwait 30\n"
    "tap 268 169\nwait 20\ntext \"kelmora-demo\\n\"\nwait 30\ntap 268 125\nwait 20\ntext \"Demo\\n\"\nwait 30\n"
    "tap 268 68\nwait 90\nquit\n";

struct DemoRun {
    int exitCode = -1;
    std::string output;
};

// Leak checks are off in the three processes: started from this test, the leak checker's tracer
// fails in kelmora at exit; the same run from a shell is clean.
DemoRun demo(const testsupport::TempDir& dir, const std::string& profile, const std::string& script)
{
    const std::string scriptFile = dir.file(profile + ".txt");
    std::ofstream(scriptFile) << script;
    const std::string bin = std::filesystem::path(KELMORA_BINARY).parent_path().string();
    const std::string out = dir.file(profile + "-output.txt");
    const std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 KELMORA_BIN='" + bin +
                                "' KELMORA_COMMUNITY_DEMO='" + dir.file("demo") +
                                "' '" COMMUNITY_DEMO_SCRIPT "' --headless --no-launch-delay " +
                                "--device phone --play sandbox_coast.tmm --frames 1400 --data '" + dir.file(profile) +
                                "' --script '" + scriptFile + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    DemoRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = testsupport::readFile(out);
    return r;
}

// The request log's line of a call path, "" when none.
std::string logged(const testsupport::TempDir& dir, const std::string& path)
{
    std::ifstream in(dir.file("demo/requests.log"));
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"path\":\"" + path + "\"") != std::string::npos) return line;
    }
    return "";
}

TEST(CommunityDemo, RegistersAndASecondRunFindsTheMemberInTheDatabaseItKept)
{
    testsupport::TempDir dir;
    const DemoRun first = demo(dir, "first", std::string(kOpenAccount) + kRegister);
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::string reg = logged(dir, "/2/user/account/register");
    ASSERT_FALSE(reg.empty()) << first.output;
    EXPECT_NE(std::string::npos, reg.find("\"status\":200")) << reg;
    EXPECT_NE(std::string::npos, reg.find("\"error_code\":0")) << reg;
    EXPECT_EQ(std::string::npos, reg.find("kelmora-demo")) << "the password is masked";
    EXPECT_NE(std::string::npos, testsupport::readFile(dir.file("demo/community-server.out")).find("stopped"));

    const DemoRun second = demo(dir, "second", std::string(kOpenAccount) + kRegister);
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::string out = testsupport::readFile(dir.file("demo/community-server.out"));
    EXPECT_NE(std::string::npos, out.find("nothing added")) << out;
    EXPECT_NE(std::string::npos, out.find("stopped")) << out;
    std::vector<std::string> registrations;
    std::ifstream in(dir.file("demo/requests.log"));
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"path\":\"/2/user/account/register\"") != std::string::npos) registrations.push_back(line);
    }
    ASSERT_EQ(2u, registrations.size());
    EXPECT_EQ(std::string::npos, registrations[1].find("\"error_code\":0,")) << "the address is taken";
}

}  // namespace
