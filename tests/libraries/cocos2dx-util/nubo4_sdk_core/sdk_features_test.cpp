// Online switches, feature flags and names, the API configuration and the one-time feature
// reports against a loopback portal.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "loopback_server/loopback_server.h"
#include "nubo4_test_support.h"
#include "platform/thread_clock.h"

using nubo4::Nubo4SDKDynamicConfig;
using nubo4::Nubo4SDKFeatureManager;
using nubo4::Nubo4SDKFeatureNotifier;
using nubo4::Nubo4SDKFeatures;
using nubo4::Nubo4SDKUtils;
using nubo4test::SdkTest;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// Shows how online parameters switch features on and off, how the API and portal addresses follow
// the environment, and how a feature report travels to a loopback portal and back. Report tests
// mostly follow one path: script the reply, call the notifier, drain the main queue until no
// report is in flight, then compare the server's records with the notified list. That list lives
// in memory and in the user defaults, so the order of calls within a test decides what a later
// step finds.
const char* const kPath = Nubo4SDKFeatureNotifier::kPath;

class NotifierTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        Nubo4SDKDynamicConfig& config = Nubo4SDKDynamicConfig::defaultInstance();
        // The address is filed under environment 1 and counts only while that environment is
        // selected, so both calls are needed. With environment 0 the reports would head for the
        // built-in portal.
        config.setApiServer(server.url(), 1);
        config.setApiEnv(1);
        onlineParameters->set(Nubo4SDKFeatureNotifier::kSwitch, "on");
    }

    // Waits until every report in flight has its reply handled.
    bool settle()
    {
        // A count of 0 means each reply or failure has been handled, so the notified list is final
        // for the reports sent so far.
        return drainUntil([] { return Nubo4SDKFeatureNotifier::reportsInFlight() == 0; });
    }

    // Googletest builds a new fixture object for each test, so scripts and recorded requests do
    // not carry over.
    LoopbackServer server;
};

// Answers success for the feature id the request names.
ScriptedReply echoSuccess(const RecordedRequest& request)
{
    // The id goes in without quotes, so a request with feature_id=17 is confirmed with the JSON
    // number 17. A fixed text could not serve tests that report several features.
    return ScriptedReply::text(200, "{\"success\":true,\"feature_id\":" + request.field("feature_id") + "}",
                               "application/json");
}

}  // namespace

TEST_F(SdkTest, SwitchesAndFeatureFlagsReadTheOnlineParameters)
{
    struct Case {
        const char* value;  // null: absent
        bool on;
        bool off;
    };
    // Case is ignored but blanks are not: "ON" is on, while "On " is neither on nor off. The two
    // questions are therefore not opposites, and each needs its own column.
    const Case cases[] = {
        {"on", true, false},  {"ON", true, false},    {"On ", false, false}, {"off", false, true},
        {"OFF", false, true}, {"Off ", false, false}, {"", false, false},    {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "absent");
        onlineParameters->clear();
        if (c.value) {
            onlineParameters->set("BannerAd", c.value);
        }
        EXPECT_EQ(c.on, Nubo4SDKUtils::isOnlineSwitcherOn("BannerAd"));
        EXPECT_EQ(c.off, Nubo4SDKUtils::isOnlineSwitcherOff("BannerAd"));
        // A feature is on unless its switch says off. "On " fails the on test and still leaves the
        // banner enabled.
        EXPECT_EQ(!c.off, Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureBannerAd));
    }
    onlineParameters->clear();
    onlineParameters->set("FullScreenAd", "off");
    onlineParameters->set("Nubo4SDK_GMG", "Off");
    EXPECT_FALSE(Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureFullScreenAd));
    EXPECT_FALSE(Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureMoreGames));
    EXPECT_TRUE(Nubo4SDKFeatureManager::isFeatureEnabled(7)) << "unknown flags are on";

    // Id 13 lies between named ids and must give an empty name, not a neighbour's.
    const std::pair<int, const char*> names[] = {
        {11, "sns"}, {12, "cross_promotion"}, {14, "analytics"}, {15, "community"}, {17, "ad"}, {13, ""}};
    for (const auto& name : names) {
        EXPECT_EQ(name.second, Nubo4SDKFeatures::featureNameById(name.first)) << name.first;
    }
}

TEST_F(SdkTest, ApiServerByEnvironment)
{
    Nubo4SDKDynamicConfig& config = Nubo4SDKDynamicConfig::defaultInstance();
    struct Case {
        int environment;
        bool overrides;
        const char* server;
        const char* portal;
    };
    // An override replaces the API server and the portal together, and only for the selected
    // environment. Environment 5 keeps the defaults even though a server is set for it. Without
    // overrides, environment 2 has its own API host but shares the portal.
    const Case cases[] = {
        {0, false, "https://api.nubo4.invalid", "http://portal.nubo4.invalid"},
        {0, true, "https://api.nubo4.invalid", "http://portal.nubo4.invalid"},
        {1, false, "https://api.nubo4.invalid", "http://portal.nubo4.invalid"},
        {1, true, "https://one.example.invalid", "https://one.example.invalid"},
        {2, false, "https://api-test.nubo4.invalid", "http://portal.nubo4.invalid"},
        {2, true, "https://two.example.invalid", "https://two.example.invalid"},
        {5, true, "https://api.nubo4.invalid", "http://portal.nubo4.invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.environment) + (c.overrides ? " with servers" : ""));
        // Drops the servers set by the row before; otherwise {2, false} would still see those of
        // {1, true}. The reference taken at the top stays in use, so the instance has to survive a
        // purge.
        Nubo4SDKDynamicConfig::purge();
        if (c.overrides) {
            config.setApiServer("https://one.example.invalid", 1);
            config.setApiServer("https://two.example.invalid", 2);
            config.setApiServer("https://five.example.invalid", 5);
        }
        config.setApiEnv(c.environment);
        EXPECT_EQ(c.server, config.apiServer());
        EXPECT_EQ(c.portal, config.portalServer());
        EXPECT_EQ(std::string(c.server) + "/2/", config.apiBase());
    }
    config.setApiVersion("3");
    EXPECT_EQ("3", config.apiVersion());
    config.resetAll();
    EXPECT_EQ("2", config.apiVersion());

    data.write("Library/Caches/nubo4_images/aHR0cA", "png");
    platform::userDefaults().setString("something", "x");
    // This reaches beyond the image cache: an unrelated entry in the user defaults goes as well.
    config.clearCachedData();
    EXPECT_FALSE(std::filesystem::exists(data.file("Library/Caches/nubo4_images")));
    EXPECT_FALSE(platform::userDefaults().hasKey("something"));
}

TEST_F(NotifierTest, AFeatureIsReportedOnceWithItsFiveFieldsAndStaysReportedAcrossRuns)
{
    server.reply(kPath, LoopbackServer::Script(echoSuccess));
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    ASSERT_TRUE(settle());
    const std::vector<RecordedRequest> sent = server.requests(kPath);
    // Stops the test here on a wrong count, since sent[0] is read next.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("POST", sent[0].method);
    const RecordedRequest::Pairs expected = {{"app_key", "key-7"},
                                             {"package_name", "com.zk.kelmora7"},
                                             {"os", "ios"},
                                             {"feature_id", "17"},
                                             {"feature_name", "ad"}};
    // The whole list is compared, so an extra field fails as surely as a wrong value.
    EXPECT_EQ(expected, sent[0].fields);
    EXPECT_TRUE(Nubo4SDKFeatureNotifier::isFeatureNotified(17));

    // Never again in this run...
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    // Checked without draining. A report counts as in flight as soon as the call returns, so 0
    // proves that none was started.
    EXPECT_EQ(0, Nubo4SDKFeatureNotifier::reportsInFlight());
    // ... nor in the next one, which reads the stamped list from its defaults file.
    Nubo4SDKFeatureNotifier::purge();
    // The purge empties the notifier's memory and this reloads the defaults, so the list can now
    // come only from the saved file.
    installDefaults();
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    ASSERT_TRUE(settle());
    // Still 1, because the server's record includes the request from the first run.
    EXPECT_EQ(1u, server.requests(kPath).size());
    const Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(Nubo4SDKFeatureNotifier::kPersistenceKey, true);
    EXPECT_EQ(17, stored["notified_features"][0].asInt());
    EXPECT_EQ(20010, stored["nubo4_sdk_versioncode"].asInt());
}

TEST_F(NotifierTest, ReportsInFlightEachGetTheirOwnReply)
{
    // The first reply comes after the second: shared state would mix them up.
    server.reply(kPath, LoopbackServer::Script([](const RecordedRequest& request) {
                     ScriptedReply reply = echoSuccess(request);
                     reply.delayMs = request.field("feature_id") == "14" ? 300 : 0;
                     return reply;
                 }));
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAnalytics);
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kCommunity);
    // Both reports have to be open at once for the test to mean anything. If the second waited for
    // the first reply, this would be 1.
    EXPECT_EQ(2, Nubo4SDKFeatureNotifier::reportsInFlight());
    ASSERT_TRUE(settle());
    EXPECT_EQ((std::vector<int>{15, 14}), Nubo4SDKFeatureNotifier::notifiedFeatures()) << "in the replies' order";

    // The same id twice before its reply: two reports, one entry.
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    ASSERT_TRUE(settle());
    // The four are 14, 15 and twice 17. Only a confirmed id stops a new report; one that is merely
    // in flight does not.
    EXPECT_EQ(4u, server.requests(kPath).size());
    EXPECT_EQ((std::vector<int>{15, 14, 17}), Nubo4SDKFeatureNotifier::notifiedFeatures());
}

TEST_F(NotifierTest, NoReportWithoutTheSwitchOrARegisteredApplication)
{
    server.reply(kPath, LoopbackServer::Script(echoSuccess));
    // Reporting needs a positive "on", unlike the feature flags, which stay on until told off. So
    // "yes" and the "on " with a blank both send nothing.
    for (const char* value : {"off", "yes", "on "}) {
        onlineParameters->set(Nubo4SDKFeatureNotifier::kSwitch, value);
        Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    }
    onlineParameters->clear();
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    // With the switch on again, only the replaced publisher service can hold the report back.
    onlineParameters->set(Nubo4SDKFeatureNotifier::kSwitch, "ON");
    platform::installService<platform::IPublisherSdk>(std::make_unique<platform::DesktopPublisherSdk>());
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    EXPECT_EQ(0, Nubo4SDKFeatureNotifier::reportsInFlight());
    // With nothing in flight there is nothing to wait for, so the pause gives a stray request time
    // to reach the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotifierTest, RepliesThatDoNotConfirmRecordNothingAndNoFrameWaits)
{
    ScriptedReply late = ScriptedReply::text(200, R"({"success":true,"feature_id":17})");
    // The body would confirm feature 17 if it came in time, so only the time-out can keep it from
    // being recorded.
    late.delayMs = 1500;
    ScriptedReply cut = ScriptedReply::text(200, R"({"success":true,"feature_id":17})");
    cut.cutAfter = 10;
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // A 500 with a confirming body shows that the HTTP status counts as well as the JSON.
    const Case cases[] = {
        {"empty", ScriptedReply::text(200, "")},
        {"not JSON", ScriptedReply::text(200, "success")},
        {"HTML with 500", ScriptedReply::text(500, "<html><body>Internal error</body></html>", "text/html")},
        {"a 500 claiming success", ScriptedReply::text(500, R"({"success":true,"feature_id":17})")},
        {"delayed past the time-out", late},
        {"cut off", cut},
        {"dropped", ScriptedReply::dropped()},
        {"not a success", ScriptedReply::text(200, R"({"success":false,"feature_id":17})")},
        {"no feature named", ScriptedReply::text(200, R"({"success":true})")},
        {"a feature that is no number", ScriptedReply::text(200, R"({"success":true,"feature_id":"ad"})")},
        {"a list", ScriptedReply::text(200, "[1,2]")},
    };
    // Chosen between two limits: below the 1500 ms delay, so that reply is late, and above the 250
    // ms allowed to a frame, so a frame sleeping through the time-out is caught.
    Nubo4SDKUtils::setRequestTimeoutMs(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(kPath, c.reply);
        // The same feature can be sent for each row because no reply confirms it. One confirmation
        // would silence all later rows.
        Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
        // The frame loop: each frame handles what came back and nothing more. A frame that
        // waited for the reply would sleep through the time-out; a busy machine may keep a
        // frame from a processor, which is no sleep.
        double longestAsleep = 0;
        // If a report never finishes, the loop ends after 5 s and the count below fails, instead
        // of the test hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Nubo4SDKFeatureNotifier::reportsInFlight() > 0 && std::chrono::steady_clock::now() < end) {
            platform::ThreadStopwatch frame;
            http::mainQueue().drain();
            // Read before the 5 ms pause, so the pause does not count as time asleep in the frame.
            longestAsleep = std::max(longestAsleep, frame.lap().asleepOrWallMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(0, Nubo4SDKFeatureNotifier::reportsInFlight());
        EXPECT_LT(longestAsleep, 250.0);
        EXPECT_TRUE(Nubo4SDKFeatureNotifier::notifiedFeatures().empty());
    }
    // Not even an empty list may be written.
    EXPECT_FALSE(platform::userDefaults().hasKey(Nubo4SDKFeatureNotifier::kPersistenceKey));
}

TEST_F(SdkTest, ARepliedIdIsRecordedEvenWhenAnotherWasAsked)
{
    struct Case {
        const char* body;
        std::vector<int> notified;
    };
    // The rows build on each other, as the list is not cleared between them. Ids given as "15" or
    // 12.0 are accepted, a repeated 15 adds no second entry, and 99999999999, too large for a
    // 32-bit int, adds nothing.
    const Case cases[] = {
        {R"({"success":true,"feature_id":"15"})", {15}},
        {R"({"success":"true","feature_id":12.0})", {15, 12}},
        {R"({"success":1,"feature_id":15})", {15, 12}},
        {R"({"success":true,"feature_id":99999999999})", {15, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Nubo4SDKFeatureNotifier::handleReply(c.body);
        EXPECT_EQ(c.notified, Nubo4SDKFeatureNotifier::notifiedFeatures());
    }
}
