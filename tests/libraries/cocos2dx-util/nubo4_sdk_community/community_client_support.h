#pragma once
// The community client's small world without GL: a writable folder, the bundle's resources, a
// pinned wall clock and locale, reachability, the HTTP package's completions on a queue the
// test drains, and a community server (the library over an in-memory database) on a loopback
// port. A page is a reference-counted object whose callbacks record what they got.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "CCFileUtils.h"
#include "community-server/service.h"
#include "community-server/sqlite_store.h"
#include "http/http.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_utils.h"
#include "sdk_test_world.h"
#include "test_support.h"

namespace qptest {

constexpr double kNow = testsupport::SdkWorldTest::kNow;

struct Call {
    int code = 0;
    std::string message;
    std::thread::id thread;
};

class Page : public cocos2d::CCObject, public qp::QPRequestObserver {
public:
    void done(int code, const std::string& message) { calls.push_back({code, message, std::this_thread::get_id()}); }
    void other(int code, const std::string& message)
    {
        otherCalls.push_back({code, message, std::this_thread::get_id()});
    }
    void preRequest(const std::string& key) override { preRequests.push_back(key); }

    std::vector<Call> calls;
    std::vector<Call> otherCalls;
    std::vector<std::string> preRequests;
};

// The community server's calls over an in-memory database with game 1.
class CommunityServer {
public:
    explicit CommunityServer(const std::vector<community::Fault>& faults = {})
    {
        std::string error;
        store = community::SqliteStore::open(":memory:", &error);
        config.uploadsDir = uploads.path();
        config.passwordIterations = 1000;
        service = std::make_unique<community::CommunityService>(*store, config);
        store->addGame({1, "Kelmora", "", "https://apps.kelmora.invalid/iphone", "https://apps.kelmora.invalid/ipad"});
        server = std::make_unique<testsupport::LoopbackServer>(community::CommunityService::serverOptions());
        service->mount(*server, faults);
    }
    ~CommunityServer() { server->stop(); }
    std::string url() const { return server->url(); }

    // A post of game 1 by the member at `now` (milliseconds; 0: just after the last stamp);
    // its counts are set before it is added.
    community::Post post(long long author, const std::string& content, int64_t now = 0)
    {
        community::Post post;
        post.owner = 1;
        post.author = author;
        post.content = content;
        post.created = store->stamp(now);
        return post;
    }
    // A new member who joined game 1, with a nickname and a town; its id.
    long long member(const std::string& nickname, const std::string& city = "")
    {
        community::NewMember m;
        m.email = nickname + "@test.invalid";
        m.nickname = nickname;
        m.city = city;
        m.created = store->stamp(0);
        int64_t id = 0;
        EXPECT_EQ(community::Outcome::Ok, store->addMember(m, &id));
        store->join(id, 1, store->stamp(0));
        return id;
    }
    // A picture of game 1 by the member with its likes; its album id.
    int64_t addPicture(long long author, const std::string& description, int likes = 0)
    {
        community::Post picture = post(author, description);
        picture.up = likes;
        return store->addPicture(picture, "iphone");
    }

    testsupport::TempDir uploads;
    community::ServiceConfig config;
    std::unique_ptr<community::SqliteStore> store;
    std::unique_ptr<community::CommunityService> service;
    std::unique_ptr<testsupport::LoopbackServer> server;
};

class CommunityTest : public testsupport::SdkWorldTest {
protected:
    void SetUp() override
    {
        SdkWorldTest::SetUp();
        // A store made before reads another writable folder: every test starts with a new one.
        dropStore();
        qp::QPHttpHelper::setTimeouts(3000, 2000);
    }

    void TearDown() override
    {
        dropStore();
        qp::QPEngine::destoryQPEngine();
        qp::QPUtils::purge();
        qp::QPHttpHelper::purge();
        nubo4::Nubo4SDK::purge();
        SdkWorldTest::TearDown();
    }

    // Drains until the engine has no request left.
    bool settle(int timeoutMs = 8000)
    {
        return drainUntil([] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }, timeoutMs);
    }

    // The protocol facade and the store, which its handlers fill, go before the dispatcher.
    static void dropStore()
    {
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
    }

    // Points the engine at a server.
    static void useHost(const std::string& url) { ASSERT_TRUE(qp::QPHttpHelper::setCommunityHost(url)) << url; }
};

inline Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value value(Json::objectValue);
    for (const auto& member : members) {
        value[member.first] = member.second;
    }
    return value;
}

}  // namespace qptest
