// Start-up and service keys: registration, the key refresh from server, cache and bundle, the
// status delegates, the second analytics SDK and what follows its online configuration.
#include "nubo4_requests_support.h"
#include "publisher_server/publisher_routes.h"
#include "vk/application.h"

#include <mutex>

using nubo4::Nubo4SDK;
using nubo4test::RequestTest;
using testsupport::ScriptedReply;

namespace nubo4test {
namespace {

// Drives the SDK's start-up against a scripted server and checks whether the service keys come
// from the server, the cache or the bundle. A test posts the become-active notification, drains
// the main queue until the key refresh completes, then reads the keys, the console text and the
// recorded requests. The variable seconds moves the clock by hand, because both the age of the
// cache and the throttling of refreshes depend on it, while restart() begins a new run on the same
// stored data. The delegate collects the answers it receives, so tests can check their values and
// how often they came.
class StatusDelegate : public cocos2d::CCObject, public nubo4::Nubo4SDKStatusDelegate {
public:
    bool didCheckedNubo4AdSDKStatus(bool available) override
    {
        ad.push_back(available);
        return true;
    }
    bool onNubo4AnalyticsStatusChecked(bool available) override
    {
        analytics.push_back(available);
        return true;
    }
    // One entry is added per call, so comparing with {false} also proves that the delegate was
    // called exactly once.
    std::vector<bool> ad;
    std::vector<bool> analytics;
};

class StartupTest : public RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        // The key request needs a token, so both routes must have answers before the application
        // becomes active. Tests that want another key reply set it over this one.
        issueTokens();
        server.reply("/2/app/thirdparty_appkeys.json", ScriptedReply::text(200, keysReply(), "application/json"));
    }

    void becomeActive() { vk::NotificationCenter::shared().post(vk::kApplicationDidBecomeActiveNotification); }

    bool settled()
    {
        // Completed does not mean that the server answered: it also turns true when the keys come
        // from a stale cache or the bundle. Tests therefore check the source separately.
        return drainUntil([] { return Nubo4SDK::defaultInstance()->update3rdAppKeysCompleted(); });
    }
};

TEST_F(StartupTest, AFreshStoreFetchesATokenThenTheKeysAndCachesThem)
{
    // The fixture has registered "key-7" already, so this call must return false and change
    // nothing.
    EXPECT_FALSE(Nubo4SDK::setAppKey("other", "other-secret")) << "only the first registration counts";
    EXPECT_EQ(Nubo4SDK::appKey(), "key-7");
    EXPECT_NE(console.find("SDK v 2.0.10 init  id=_nubo4Core_Release_armv7_6.0_3_2.0.10_6183"), std::string::npos);

    becomeActive();
    ASSERT_TRUE(settled());
    const std::vector<std::string> paths = server.paths();
    // The order is fixed by the data: the key request carries tok-1 in its query, so the
    // authorisation has to come first.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/2/oauth2/authorize.json");
    EXPECT_EQ(paths[1], "/2/app/thirdparty_appkeys.json");
    const auto keys = server.requests("/2/app/thirdparty_appkeys.json");
    EXPECT_EQ(keys[0].method, "GET");
    EXPECT_EQ(keys[0].query, "os=ios&access_token=tok-1");
    EXPECT_NE(console.find("Initialized 3rd-party app kyes:(From Server)"), std::string::npos);
    EXPECT_EQ(Nubo4SDK::adAppKey(), "ad-key-1");
    EXPECT_EQ(Nubo4SDK::adLargeKey(), "adl-key-1");
    EXPECT_EQ(Nubo4SDK::analyticAppKey(), "da-key-1");
    const Json::Value cached = nubo4::Nubo4SDKUtils::loadDataFromPersistence(Nubo4SDK::kCacheKey, true);
    // The expiry is stored as an absolute time, 1800 s after the fetch. The two restarts below
    // probe it from both sides, at second 1800 and at 1801.
    EXPECT_EQ(cached["expiration"].asInt64(), static_cast<Json::Int64>(kNow) + 1800);
    // Settled keys are passed on to the second analytics SDK, which gets the analytics key and not
    // the ad key.
    EXPECT_EQ(analytics2->appKey(), "da-key-1");
    EXPECT_TRUE(analytics2->sessionStarted());

    // A restart within 1800 s: the cache answers, no request. Its last second still counts.
    restart();
    // Forgets the first run's requests, so that an empty list below speaks for the restart alone.
    server.clearRequests();
    seconds = 1800;
    becomeActive();
    // Checked before any draining: the cache answers within the notification itself, while the
    // server needs the queue.
    EXPECT_TRUE(Nubo4SDK::defaultInstance()->update3rdAppKeysCompleted());
    http::mainQueue().drain();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_NE(console.find("(From Cache)"), std::string::npos);

    // One second later the cache is stale: the server is asked (with the stored token).
    restart();
    seconds = 1801;
    becomeActive();
    ASSERT_TRUE(drainUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(server.paths()[0], "/2/app/thirdparty_appkeys.json");
}

TEST_F(StartupTest, RefreshesAreThrottledWithinTheSameSecond)
{
    becomeActive();
    reachability->setStatus(platform::NetworkStatus_Mobile);  // same second: dropped
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requests("/2/app/thirdparty_appkeys.json").size(), 1u);
    // An entry without keys cannot answer, so the next refresh that runs has to show up as a
    // second request.
    nubo4::Nubo4SDKUtils::saveDataToPersistence(Nubo4SDK::kCacheKey, Json::Value(Json::objectValue));  // no keys
    // One second on, the throttle no longer applies, and only the network status decides whether a
    // refresh starts.
    seconds = 1;
    reachability->setStatus(platform::NetworkStatus_NotReachable);  // not reachable: nothing
    EXPECT_EQ(server.requests("/2/app/thirdparty_appkeys.json").size(), 1u);
    reachability->setStatus(platform::NetworkStatus_WiFi);
    ASSERT_TRUE(drainUntil([&] { return server.requests("/2/app/thirdparty_appkeys.json").size() == 2; }));
}

TEST_F(StartupTest, FailuresFallBackToTheCacheThenTheBundle)
{
    server.reply("/2/app/thirdparty_appkeys.json",
                 ScriptedReply::text(500, "{\"error_code\":2001}", "application/json"));
    // A stale cache serves all the same.
    Json::Value stale;
    ASSERT_TRUE(nubo4::parseJson(keysReply("ad-stale", "da-stale"), &stale));
    // Ten seconds past its expiry the entry no longer spares the request, but it still comes
    // before the bundle once the server has failed.
    stale["expiration"] = static_cast<Json::Int64>(kNow) - 10;
    nubo4::Nubo4SDKUtils::saveDataToPersistence(Nubo4SDK::kCacheKey, &stale);
    becomeActive();
    ASSERT_TRUE(settled());
    EXPECT_EQ(Nubo4SDK::adAppKey(), "ad-stale");
    EXPECT_NE(console.find("(From Cache)"), std::string::npos);

    // No cache, server down: the bundle's keys.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(Nubo4SDK::kCacheKey);
    restart();
    // Here the connection itself fails, whereas the first half had a server that answered with an
    // error.
    useServer("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    // Cleared so that the source found below belongs to this run.
    console.clear();
    becomeActive();
    ASSERT_TRUE(settled());
    EXPECT_NE(console.find("(From Bundle)"), std::string::npos);
    EXPECT_EQ(Nubo4SDK::adAppKey(), "kelmora-ad-7f3a");
    EXPECT_EQ(Nubo4SDK::analyticAppKey(), "kelmora-da-5e08");
}

TEST_F(StartupTest, WaitingStatusDelegatesAreServedOnceAfterTheReply)
{
    // The reply has an analytics key but no ad key, so the delegate must hear true for one and
    // false for the other.
    server.reply("/2/app/thirdparty_appkeys.json",
                 ScriptedReply::text(200, "{\"keys\":[{\"type\":\"data_analytic\",\"app_key\":\"da\"}]}"));
    auto* waiting = new StatusDelegate();
    Nubo4SDK::checkSDKStatus(waiting);
    // A null delegate is accepted but not queued, hence the count of 1.
    Nubo4SDK::checkSDKStatus(nullptr);
    EXPECT_EQ(Nubo4SDK::defaultInstance()->waitingDelegates(), 1u);
    becomeActive();
    ASSERT_TRUE(settled());
    http::mainQueue().drain();
    EXPECT_EQ(waiting->ad, std::vector<bool>{false});
    EXPECT_EQ(waiting->analytics, std::vector<bool>{true});
    EXPECT_EQ(Nubo4SDK::defaultInstance()->waitingDelegates(), 0u);
    // Settled: a new delegate is served at once.
    auto* late = new StatusDelegate();
    Nubo4SDK::checkSDKStatus(late);
    EXPECT_EQ(late->analytics, std::vector<bool>{true});
    // The first delegate left the waiting list once served, so the late check must not call it
    // again.
    EXPECT_EQ(waiting->ad.size(), 1u);
    // A cocos2d object made with new starts with one reference, which the test holds and gives up
    // after its last read.
    waiting->release();
    late->release();
}

TEST_F(StartupTest, TheOnlineConfigurationRunsThePreloadOnWifiOnly)
{
    int preloads = 0;
    Nubo4SDK::setCrossPromotionPreload([&preloads] { ++preloads; });
    reachability->setStatus(platform::NetworkStatus_Mobile);
    becomeActive();
    ASSERT_TRUE(settled());
    // What follows the online configuration happens only when the test calls runPending(). The
    // result 1 shows that a callback was waiting, so the missing preload is due to the network
    // type.
    EXPECT_EQ(analytics2->runPending(), 1u);
    EXPECT_EQ(preloads, 0) << "not on a mobile network";
    EXPECT_FALSE(Nubo4SDK::defaultInstance()->isCrossPromotionInitialized());

    reachability->setStatus(platform::NetworkStatus_WiFi);
    // The clock moves before each refresh because a second one within the same second would be
    // dropped.
    seconds = 2;
    Nubo4SDK::defaultInstance()->refreshConfig();  // from the cache now
    EXPECT_EQ(analytics2->runPending(), 1u);
    EXPECT_EQ(preloads, 1);
    seconds = 3;
    Nubo4SDK::defaultInstance()->refreshConfig();
    analytics2->runPending();
    EXPECT_EQ(preloads, 1) << "once per run";
    // The analytics SDK was started once: its key did not change.
    EXPECT_EQ(platform::CallRecorder::shared().count("analytics2", "startWithAppKey"), 1u);
}

TEST_F(StartupTest, TheInstallPingGoesOnlyToAHostSetAndOnlyWithAKey)
{
    server.reply("/ping/track-key/", ScriptedReply::text(200, "ok"));
    becomeActive();
    ASSERT_TRUE(settled());
    onlineParameters->set("nubo4_insttrack_appkey", "track-key");
    analytics2->runPending();
    http::mainQueue().drain();
    EXPECT_TRUE(server.requests("/ping/track-key/").empty()) << "no host by default";

    // From here the host is set and only the key varies: "ab" starts no ping, "track-key" sends
    // exactly one.
    nubo4::Nubo4InstallTracker::setHost(server.url());
    onlineParameters->set("nubo4_insttrack_appkey", "ab");  // too short
    seconds = 1;
    Nubo4SDK::defaultInstance()->refreshConfig();
    analytics2->runPending();
    EXPECT_FALSE(nubo4::Nubo4InstallTracker::isInFlight());

    onlineParameters->set("nubo4_insttrack_appkey", "track-key");
    seconds = 2;
    Nubo4SDK::defaultInstance()->refreshConfig();
    analytics2->runPending();
    ASSERT_TRUE(drainUntil([] { return nubo4::Nubo4InstallTracker::hasSucceeded(); }));
    const auto pings = server.requests("/ping/track-key/");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_FALSE(pings[0].param("udid").empty());
    // Success is also kept in the user defaults, where it outlasts the run.
    EXPECT_TRUE(platform::userDefaults().boolForKey(nubo4::Nubo4InstallTracker::kSignKey));
}

// A scripted run of start-up with every secret in play: none reaches the console, the
// platform log or the upload records.
TEST_F(StartupTest, NoSecretOrTokenReachesALog)
{
    // The slot holds an expiry one hour ahead and the upload address. It has to be written before
    // init() for logging to be on.
    writeLogSlot(static_cast<long long>(kNow) + 3600, server.url("/log"));
    server.reply("/log", ScriptedReply::text(200, "{}"));
    nubo4::Nubo4LogCenter::purge();
    nubo4::Nubo4LogCenter::setOutputRedirect(std::make_unique<RecordingRedirect>(redirects));
    nubo4::Nubo4LogCenter::init();
    ASSERT_TRUE(nubo4::Nubo4LogCenter::isLogEnabled());
    // An error code inside a 200 reply brings no keys, so the run takes the failure path with its
    // own log lines.
    server.reply("/2/app/thirdparty_appkeys.json",
                 ScriptedReply::text(200, "{\"error_code\":100104}", "application/json"));
    becomeActive();
    ASSERT_TRUE(settled());
    vk::NotificationCenter::shared().post(vk::kApplicationDidEnterBackgroundNotification);
    // The upload records are searched below, so they must be complete first.
    ASSERT_TRUE(drainUntil([] { return nubo4::Nubo4LogCenter::uploadsInFlight() == 0; }));
    // Guards against an empty pass, since a silent console would hold no secret either.
    EXPECT_NE(console.find("connect to:"), std::string::npos) << "the debug lines ran";

    std::string uploads;
    for (const auto& request : server.requests("/log")) {
        uploads += request.body;
        for (const auto& file : request.files) {
            std::string text;
            // A secret inside a compressed file would not match as plain text, so files that
            // inflate are searched in that form too.
            if (nubo4::Nubo4SDKUtils::gzipInflate(file.content, &text)) {
                uploads += text;
            }
        }
    }
    std::string platformLog;
    for (const auto& record : platform::CallRecorder::shared().records()) {
        platformLog += record.toJson() + "\n";
    }
    for (const std::string& secret : {std::string(kSecret), std::string("tok-1"), std::string("tok-2")}) {
        EXPECT_EQ(console.find(secret), std::string::npos) << secret;
        EXPECT_EQ(platformLog.find(secret), std::string::npos) << secret;
        EXPECT_EQ(uploads.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace nubo4test

namespace nubo4test {
namespace {

// The publisher server's routes (tools/publisher_server) with its seed files: the SDK settles
// its keys from them, and a token it did not issue is renewed once.
TEST_F(RequestTest, ThePublisherServerToolServesTheSdk)
{
    publisherserver::Seed seed;
    std::string error;
    ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
    // The fixture registers as key-7 with this secret, so the server must know the same pair
    // before the routes are built.
    seed.apps["key-7"] = kSecret;
    publisherserver::Routes routes(server, seed);
    std::vector<std::string> lines;
    std::mutex linesMutex;
    routes.setLog([&](const std::string& line) {
        // The server may log from a thread of its own while the test reads the list.
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });
    // A stored token the server never issued: refused once, then renewed.
    Json::Value stale;
    stale["access_token"] = "forgotten";
    // The token is stored under the app key as its name, where the SDK looks after the restart.
    nubo4::Nubo4SDKUtils::saveDataToPersistence("key-7", &stale);
    restart();
    vk::NotificationCenter::shared().post(vk::kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(drainUntil([] { return nubo4::Nubo4SDK::defaultInstance()->update3rdAppKeysCompleted(); }));
    EXPECT_EQ(nubo4::Nubo4SDK::adAppKey(), "local-ad-1");
    EXPECT_EQ(nubo4::Nubo4SDK::analyticAppKey(), "local-da-1");
    EXPECT_EQ(routes.tokensIssued(), 1);
    EXPECT_NE(console.find("(From Server)"), std::string::npos);
    std::lock_guard<std::mutex> lock(linesMutex);
    // The three are the key request with the forgotten token, the new authorisation and the
    // repeated key request. The first is logged with 200, so the refusal is told by the reply's
    // body and not by its HTTP status.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GET /2/app/thirdparty_appkeys.json -> 200");
    EXPECT_EQ(lines[1], "POST /2/oauth2/authorize.json -> 200");
}

}  // namespace
}  // namespace nubo4test
