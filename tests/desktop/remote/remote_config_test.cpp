// The remote configuration of the start-up from a loopback server: only the keys it holds
// change, and a server that is down changes nothing. (A binary of its own: the HTTP server
// library stays out of the shell's other tests.)
#include <httplib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../shell_test_support.h"
#include "game/scenes/splashscene.h"
#include "zkutil/dictionary_extensions.h"

using namespace cocos2d;
using shelltest::ShellTest;

namespace {

// An HTTP server on 127.0.0.1 at a free port, serving one property list.
class ConfigServer {
public:
    explicit ConfigServer(std::string body)
    {
        server.Get("/online.plist", [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/xml");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 1000 && !server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~ConfigServer() { stop(); }
    void stop()
    {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/online.plist"; }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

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
    // Frames (a few milliseconds apart) until the download has answered or given up.
    void waitForDownload()
    {
        for (int i = 0; i < 500 && zkutil::CCDictionaryExtensions::pendingDownloads() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
        ASSERT_EQ(0, zkutil::CCDictionaryExtensions::pendingDownloads());
    }
};

}  // namespace

TEST_F(RemoteConfigTest, RemoteConfigurationWithOnlyRewardsDisabledChangesOnlyThatKey)
{
    ConfigServer server(kRewardsOnlyDisabled);
    SplashScene::setRemoteConfigurationUrl(server.url());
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
    ConfigServer server(kRewardsOnlyDisabled);
    const std::string url = server.url();
    server.stop();
    SplashScene::setRemoteConfigurationUrl(url);
    launch();
    const auto before = prepareRewards();
    runStartUpSteps();
    waitForDownload();
    EXPECT_EQ(game::UserProfile::getInstance()->getProperties().entries(), before);
}
