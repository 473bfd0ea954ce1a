// scripts/community-demo.sh with a headless kelmora: the panel opens over the map, a new member
// registers on the community server; a second run with a fresh profile signs the member in
// through the sign-in page (the database survived) and the menu offers to sign out; both
// servers stop with kelmora. With --sandbox the community's test mode talks to a second server.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

// Drags the sign-in page up to its end and lets the content come to rest (the keyboard's return
// puts it back).
#define SCROLL_UP                                                                                     \
    "down 1 268 60\nwait 2\nmove 1 268 100\nwait 2\nmove 1 268 140\nwait 2\nmove 1 268 180\nwait 2\n" \
    "move 1 268 220\nwait 2\nup 1 268 220\nwait 90\n"

// Waits until no reply has been outstanding for five frames, lets the pages move, and waits so
// again for what they asked meanwhile: frames do not wait for the server, the script does.
#define SETTLE "settle 5\nwait 30\nsettle 5\n"

// Opens the panel by its tab, picks the account tab and scrolls the sign-in page up.
const char* const kOpenAccount = "@400\ntap 240 12\n@460\ntap 40 27\n@520\n" SCROLL_UP;

const char* const kRegister =
    "@640\ntap 203 135\n@700\ntap 268 214\nwait 20\ntext \"player@demo.kelmora.invalid\\n\"\nwait 30\n"
    "tap 268 169\nwait 20\ntext \"kelmora-demo\\n\"\nwait 30\ntap 268 125\nwait 20\ntext \"Demo\\n\"\nwait 30\n"
    "tap 268 68\n" SETTLE;

// E-mail, scroll back up, password, scroll back up, "Sign in".
const char* const kSignIn =
    "@700\ntap 268 214\nwait 20\ntext \"player@demo.kelmora.invalid\\n\"\nwait 30\n" SCROLL_UP
    "tap 268 169\nwait 20\ntext \"kelmora-demo\\n\"\nwait 30\n" SCROLL_UP "tap 331 135\n" SETTLE;

struct DemoRun {
    int exitCode = -1;
    std::string output;
    std::string views;  // the view tree at the end
};

// The programs run with the test environment's leak options: without thread-local roots (started
// from a test, kelmora's main thread hands the checker a bogus dynamic-TLS entry at exit and its
// tracer dies on it), with the loader's and the window libraries' known leaks exempt.
DemoRun demo(const testsupport::TempDir& dir, const std::string& profile, const std::string& script,
             const std::string& demoOptions = "")
{
    const std::string scriptFile = dir.file(profile + ".txt");
    std::ofstream(scriptFile) << script << "views \"" << dir.file(profile + "-views.json") << "\"\nquit\n";
    const std::string bin = std::filesystem::path(KELMORA_BINARY).parent_path().string();
    const std::string out = dir.file(profile + "-output.txt");
    // The servers draw the seed's pictures before they listen: slow under the sanitizers on a
    // busy machine, so the script waits up to 180 s for them.
    const std::string command = "cd '" + dir.path() + "' && KELMORA_BIN='" + bin +
                                "' KELMORA_DEMO_WAIT=180 KELMORA_COMMUNITY_DEMO='" + dir.file("demo") +
                                "' '" COMMUNITY_DEMO_SCRIPT "' " + demoOptions + " --headless --no-launch-delay " +
                                "--device phone --play sandbox_coast.tmm --data '" + dir.file(profile) +
                                "' --script '" + scriptFile + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    DemoRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = testsupport::readFile(out);
    r.views = testsupport::readFile(dir.file(profile + "-views.json"));
    return r;
}

// The request log's line of a call path, "" when none.
std::string logged(const testsupport::TempDir& dir, const std::string& path, const std::string& log = "requests.log")
{
    std::ifstream in(dir.file("demo/" + log));
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"path\":\"" + path + "\"") != std::string::npos) return line;
    }
    return "";
}

// The sign-in icon of the panel's menu the view tree shows: "login", "logout" or "".
std::string menuIcon(const std::string& views)
{
    for (const char* icon : {"logout", "login"}) {
        if (views.find(std::string("\"menu_") + icon + "_normal.png\"") != std::string::npos) return icon;
    }
    return "";
}

TEST(CommunityDemo, RegistersAndASecondRunSignsTheMemberInFromTheDatabaseItKept)
{
    testsupport::TempDir dir;
    const DemoRun first = demo(dir, "first", std::string(kOpenAccount) + kRegister);
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::string reg = logged(dir, "/2/user/account/register");
    ASSERT_FALSE(reg.empty()) << first.output;
    EXPECT_NE(std::string::npos, reg.find("\"status\":200")) << reg;
    EXPECT_NE(std::string::npos, reg.find("\"error_code\":0")) << reg;
    EXPECT_EQ(std::string::npos, reg.find("kelmora-demo")) << "the password is masked";
    EXPECT_EQ("logout", menuIcon(first.views)) << "registered is signed in";
    EXPECT_NE(std::string::npos, testsupport::readFile(dir.file("demo/community-server.out")).find("stopped"));

    // A fresh profile knows no member: the sign-in page, against the same server data.
    const DemoRun second = demo(dir, "second", std::string(kOpenAccount) + kSignIn);
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::string out = testsupport::readFile(dir.file("demo/community-server.out"));
    EXPECT_NE(std::string::npos, out.find("nothing added")) << out;
    EXPECT_NE(std::string::npos, out.find("stopped")) << out;
    const std::string login = logged(dir, "/2/user/account/login");
    ASSERT_FALSE(login.empty()) << second.output;
    EXPECT_NE(std::string::npos, login.find("\"status\":200")) << login;
    EXPECT_NE(std::string::npos, login.find("\"error_code\":0,")) << login;
    EXPECT_NE(std::string::npos, login.find("player@demo.kelmora.invalid")) << login;
    EXPECT_EQ(std::string::npos, login.find("kelmora-demo")) << "the password is masked";
    EXPECT_EQ("logout", menuIcon(second.views)) << "the menu offers to sign out";
}

// --sandbox: the test mode's calls go to the second server, none to the first; all three
// servers stop with kelmora.
TEST(CommunityDemo, SandboxSendsTheTestModesCallsToTheSecondServer)
{
    testsupport::TempDir dir;
    const DemoRun run = demo(dir, "sandbox", "@400\ntap 240 12\n@460\ntap 40 182\n" SETTLE, "--sandbox");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("(test mode)")) << run.output;
    const std::string list = logged(dir, "/2/comment/game/list", "sandbox-requests.log");
    ASSERT_FALSE(list.empty()) << run.output;
    EXPECT_NE(std::string::npos, list.find("\"status\":200")) << list;
    EXPECT_TRUE(logged(dir, "/2/comment/game/list").empty()) << "nothing for the test mode on the first server";
    for (const char* out : {"demo/community-server.out", "demo/sandbox-server.out"}) {
        EXPECT_NE(std::string::npos, testsupport::readFile(dir.file(out)).find("stopped")) << out;
    }
}

}  // namespace
