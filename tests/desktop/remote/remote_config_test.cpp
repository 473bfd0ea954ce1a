// The remote configuration of the start-up from a loopback server: only the keys it holds
// change, and a server that is down changes nothing. (A binary of its own: the loopback
// server stays out of the shell's other tests.)
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../shell_test_support.h"
#include "game/scenes/splashscene.h"
#include "loopback_server/loopback_server.h"
#include "zkutil/dictionary_extensions.h"

using namespace cocos2d;
using shelltest::ShellTest;
using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

const char* const kRewardsOnlyDisabled =
    "<plist version=\"1.0\"><dict><key>dailyrewards</key><dict><key>enabled</key><string>false</string>"
    "</dict></dict></plist>";

// Daily-reward values in the profile before a download; answers all entries.
std::map<std::string, std::string> prepareRewards()
{
    game::Properties& p = game::UserProfile::getInstance()->getProperties();
    p.put("dailyreward.enabled", true);
    p.put("dailyreward.tick", 7);
    p.put("dailyreward.prestige_per_tick", 3);
    p.put("dailyreward.min", 2);
    p.put("dailyreward.max", 40);
    return p.entries();
}

class RemoteConfigTest : public ShellTest {
protected:
    // Frames (a few milliseconds apart) until the download has answered or given up (at most a
    // minute: a loaded machine's loopback answer is late, never that late).
    void waitForDownload()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (zkutil::CCDictionaryExtensions::pendingDownloads() > 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
        ASSERT_EQ(0, zkutil::CCDictionaryExtensions::pendingDownloads());
    }
};

}  // namespace

TEST_F(RemoteConfigTest, RemoteConfigurationWithOnlyRewardsDisabledChangesOnlyThatKey)
{
    LoopbackServer server;
    server.reply("/online.plist", ScriptedReply::text(200, kRewardsOnlyDisabled, "application/xml"));
    SplashScene::setRemoteConfigurationUrl(server.url("/online.plist"));
    launch();
    const auto before = prepareRewards();
    runStartUpSteps();
    waitForDownload();
    auto expected = before;
    expected["dailyreward.enabled"] = "0";
    EXPECT_EQ(game::UserProfile::getInstance()->getProperties().entries(), expected);
}

TEST_F(RemoteConfigTest, RemoteConfigurationServerDownChangesNothing)
{
    LoopbackServer server;
    server.reply("/online.plist", ScriptedReply::text(200, kRewardsOnlyDisabled, "application/xml"));
    const std::string url = server.url("/online.plist");
    server.stop();
    SplashScene::setRemoteConfigurationUrl(url);
    launch();
    const auto before = prepareRewards();
    runStartUpSteps();
    waitForDownload();
    EXPECT_EQ(game::UserProfile::getInstance()->getProperties().entries(), before);
}
