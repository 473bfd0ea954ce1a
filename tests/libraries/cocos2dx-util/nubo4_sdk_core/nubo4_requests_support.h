#pragma once
// The request layer's test world: the SDK test world with the publisher's API on a loopback
// server (environment 1), the application registered through Nubo4SDK, the second analytics
// SDK recording, and a client that records what the layer hands it.
#include <atomic>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4_test_support.h"

namespace nubo4test {

constexpr const char* kSecret = "s3cr3t-of-the-app";

// A client: posts through the layer, records results; its parse delegate may take errors over.
class RecordingClient : public cocos2d::CCObject,
                        public nubo4::HttpConnDelegate,
                        public nubo4::Nubo4RequestDelegate,
                        public nubo4::Nubo4ResponseParseDelegate {
public:
    void onPostConnect(nubo4::Nubo4HttpLoader* loader) override { nubo4::processSDKResponse(loader, this); }
    void onFailed(nubo4::Nubo4HttpLoader* loader) override { nubo4::processSDKResponseError(loader); }
    void onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response) override { results.push_back(response); }
    cocos2d::CCObject* parseResponse(int, const Json::Value&) override { return nullptr; }
    bool onPreDispatchError(nubo4::Nubo4HttpLoader*, int code) override
    {
        takenOver.push_back(code);
        return letErrorsThrough;
    }

    std::vector<nubo4::Nubo4SDKResponse> results;
    std::vector<int> takenOver;
    bool letErrorsThrough = true;
};

// A loader event receiver that is no result receiver.
class EventsOnly : public cocos2d::CCObject, public nubo4::HttpConnDelegate {
public:
    void onPostConnect(nubo4::Nubo4HttpLoader* loader) override
    {
        ++posts;
        nubo4::processSDKResponse(loader, nullptr);
    }
    void onFailed(nubo4::Nubo4HttpLoader* loader) override
    {
        ++posts;
        nubo4::processSDKResponseError(loader);
    }
    int posts = 0;
};

class RequestTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        auto analytics = std::make_unique<platform::DesktopSecondAnalyticsSdk>();
        analytics2 = analytics.get();
        platform::installService<platform::ISecondAnalyticsSdk>(std::move(analytics));
        useServer(server.url());
        cocos2d::CCLogSetSink([this](const std::string& line) { console += line; });
        nubo4::Nubo4SDK::setLogEnabled(true);  // release lines on the console
        ASSERT_TRUE(nubo4::Nubo4SDK::setAppKey("key-7", kSecret));
    }

    void TearDown() override
    {
        nubo4::Nubo4SDK::purge();
        nubo4::Nubo4ImageCacheHelper::waitForWrites();
        SdkTest::TearDown();
        cocos2d::CCLogSetSink(nullptr);
        EXPECT_EQ(nubo4::Nubo4HttpLoader::liveCount(), 0) << "a loader was not disposed of";
    }

    static void useServer(const std::string& url)
    {
        nubo4::Nubo4SDKDynamicConfig& config = nubo4::Nubo4SDKDynamicConfig::defaultInstance();
        config.setApiServer(url, 1);
        config.setApiEnv(1);
    }

    // A token server handing out "tok-1", "tok-2", ... (or always the same one).
    void issueTokens(bool sameEachTime = false)
    {
        server.reply("/2/oauth2/authorize.json", [this, sameEachTime](const testsupport::RecordedRequest&) {
            const int n = sameEachTime ? 1 : ++tokensIssued;
            return testsupport::ScriptedReply::text(
                200, "{\"access_token\":\"tok-" + std::to_string(n) + "\",\"expires_in\":3600}", "application/json");
        });
    }

    // An API request through the token holder, answered to the client.
    void sendThroughAuth(RecordingClient* client, const std::string& path, int id = 5)
    {
        nubo4::Nubo4HttpLoader* loader = nubo4::Nubo4HttpLoader::initWithId(id);
        loader->setDelegate(client);
        loader->setAppDelegate(client);
        loader->setConnectionInfo(nubo4::Nubo4HttpConnInfo::initWithGetRequest(
            nubo4::Nubo4SDKDynamicConfig::defaultInstance().apiBase() + path, {{"os", std::string("ios")}}));
        nubo4::Nubo4AuthManager::defaultInstance()->checkAuth(loader);
    }

    // A new process: the SDK forgotten, the defaults read again from their file.
    void restart()
    {
        nubo4::Nubo4SDK::purge();
        http::mainQueue().clear();
        installDefaults();
        nubo4::Nubo4SDK::setLogEnabled(true);
        ASSERT_TRUE(nubo4::Nubo4SDK::setAppKey("key-7", kSecret));
    }

    static std::string keysReply(const std::string& ad = "ad-key-1", const std::string& analytics = "da-key-1")
    {
        return "{\"keys\":[{\"type\":\"AD\",\"app_key\":\"" + ad +
               "\"},{\"type\":\"AD_large\",\"app_key\":\"adl-key-1\"},{\"type\":\"data_analytic\",\"app_key\":\"" +
               analytics + "\"}]}";
    }

    testsupport::LoopbackServer server;
    platform::DesktopSecondAnalyticsSdk* analytics2 = nullptr;
    std::string console;
    int tokensIssued = 0;
};

}  // namespace nubo4test
