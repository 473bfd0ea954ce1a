// The social facade: replies turned into successes and failures, the requests the SDK sees,
// the session kept in the user defaults, the runners' fetches with their time-out, and no
// token or secret in any record or log line.
#include "zkutil/engine/facebook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CCString.h"
#include "engine_test_support.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zkutil/engine/facebook_wrapper.h"

using zkutil::CCFacebook;
using zkutil::FacebookWrapper;

namespace {

struct Reply {
    int type = -1;
    int id = -1;
    bool success = false;
    bool hasDictionary = false;
    int code = 0;
    std::string message;
    std::string idEntry;  // the dictionary's "id", if any
};

class RecordingDelegate : public cocos2d::CCObject, public zkutil::CCFacebookDelegate {
public:
    void onSuccess(int type, int requestId, cocos2d::CCDictionary* dictionary) override
    {
        Reply r;
        r.type = type;
        r.id = requestId;
        r.success = true;
        r.hasDictionary = dictionary != nullptr;
        if (dictionary) {
            if (auto* s = dynamic_cast<cocos2d::CCString*>(dictionary->objectForKey("id"))) r.idEntry = s->getCString();
        }
        replies.push_back(r);
    }
    void onFailure(int type, int requestId, int errorCode, const std::string& message) override
    {
        Reply r;
        r.type = type;
        r.id = requestId;
        r.code = errorCode;
        r.message = message;
        replies.push_back(r);
    }
    std::vector<Reply> replies;
};

class FacebookTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        platform::reset();
        FacebookWrapper::reset();
        delegate = new RecordingDelegate();
        CCFacebook::sharedInstance()->setDelegate(delegate);
    }
    void TearDown() override
    {
        FacebookWrapper::reset();
        CCFacebook::sharedInstance()->setDelegate(nullptr);
        delegate->release();
        platform::reset();
        EngineTest::TearDown();
    }
    platform::SocialSdk& sdk() { return platform::SocialSdk::shared(); }
    // Frames and SDK answers until the delegate has `count` replies (at most about 5 s).
    void pumpUntil(size_t count)
    {
        for (int i = 0; i < 500 && delegate->replies.size() < count; ++i) {
            frame(1.0 / 60);
            platform::pumpCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    platform::CallRecord lastRequest(const char* kind)
    {
        platform::CallRecord r;
        EXPECT_TRUE(platform::CallRecorder::shared().last("social", kind, &r)) << kind;
        return r;
    }
    static std::string param(const platform::CallRecord& r, const std::string& key)
    {
        const std::vector<std::string> flat = r.arguments.getList("parameters");
        for (size_t i = 0; i + 1 < flat.size(); i += 2) {
            if (flat[i] == key) return flat[i + 1];
        }
        return "<none>";
    }

    RecordingDelegate* delegate = nullptr;
};

}  // namespace

TEST_F(FacebookTest, RepliesBecomeSuccessesOrFailures)
{
    struct Case {
        const char* text;
        bool success;
        bool dictionary;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {R"({"error":{"message":"x","code":190}})", false, false, 190, "x"},
        {R"({"error_code":4,"error_msg":"y"})", false, false, 4, "y"},
        {R"({"error":{}})", false, false, -1, "failed with unknown error"},
        {R"({"error_type":"OAuthException"})", false, false, -1, "failed with unknown error"},
        {R"({"error":{"code":99999999999}})", false, false, INT_MAX, "failed with unknown error"},
        {R"({"error":null,"id":"5"})", true, true, 0, ""},
        {R"({"id":"5","name":"Ada"})", true, true, 0, ""},
        {"[1, 2]", true, false, 0, ""},
        {"access_token=abc", true, false, 0, ""},
        {"", true, false, 0, ""},
    };
    int id = 100;
    for (const Case& c : cases) {
        delegate->replies.clear();
        director->queueSelectorAdopting(new zkutil::FacebookRequestSuccess(zkutil::FacebookRequest_Me, ++id, c.text));
        frame(1.0 / 60);
        ASSERT_EQ(1u, delegate->replies.size()) << c.text;
        const Reply& r = delegate->replies[0];
        EXPECT_EQ(zkutil::FacebookRequest_Me, r.type) << c.text;
        EXPECT_EQ(id, r.id) << c.text;
        EXPECT_EQ(c.success, r.success) << c.text;
        EXPECT_EQ(c.dictionary, r.hasDictionary) << c.text;
        if (!c.success) {
            EXPECT_EQ(c.code, r.code) << c.text;
            EXPECT_EQ(c.message, r.message) << c.text;
        }
    }
    // Without a delegate nothing is called; a failure task reaches the delegate as it is.
    CCFacebook::sharedInstance()->setDelegate(nullptr);
    zkutil::FacebookRequestSuccess::deliver(nullptr, 2, 1, R"({"error":{}})");
    CCFacebook::sharedInstance()->setDelegate(delegate);
    delegate->replies.clear();
    director->queueSelectorAdopting(new zkutil::FacebookRequestFailed(13, 9, -2, "no"));
    frame(1.0 / 60);
    ASSERT_EQ(1u, delegate->replies.size());
    EXPECT_EQ(-2, delegate->replies[0].code);
    EXPECT_EQ("no", delegate->replies[0].message);
}

TEST_F(FacebookTest, TheSessionLivesInTheUserDefaults)
{
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.setString(FacebookWrapper::kAccessTokenKey, "STORED-TOKEN");
    defaults.setDouble(FacebookWrapper::kExpirationDateKey, 2000000000.0);
    CCFacebook* fb = CCFacebook::sharedInstance();
    fb->registerAppId("4711", "APP-SECRET", "");
    EXPECT_EQ("STORED-TOKEN", sdk().accessToken());
    EXPECT_TRUE(fb->isSessionValid());

    // A valid session: authorised at once, without asking the SDK.
    const int login = fb->requestAuthorize(nullptr, "publish_actions,user_games");
    EXPECT_EQ(1, login);
    frame(1.0 / 60);
    ASSERT_EQ(1u, delegate->replies.size());
    EXPECT_TRUE(delegate->replies[0].success);
    EXPECT_EQ(zkutil::FacebookRequest_Login, delegate->replies[0].type);
    EXPECT_EQ(login, delegate->replies[0].id);
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("social", "authorize"));

    // Logging out forgets both entries.
    const int logout = fb->requestLogout();
    pumpUntil(2);
    ASSERT_EQ(2u, delegate->replies.size());
    EXPECT_EQ(zkutil::FacebookRequest_Logout, delegate->replies[1].type);
    EXPECT_EQ(logout, delegate->replies[1].id);
    EXPECT_FALSE(defaults.hasKey(FacebookWrapper::kAccessTokenKey));
    EXPECT_FALSE(defaults.hasKey(FacebookWrapper::kExpirationDateKey));

    // A refused login, then one that stores the new token under the id the call gave.
    sdk().scriptLogin(false);
    sdk().scriptLogin(true, "NEW-TOKEN", 2100000000.0);
    const int refused = fb->requestAuthorize(nullptr, "publish_actions");
    pumpUntil(3);
    const int accepted = fb->requestAuthorize(nullptr, "publish_actions");
    pumpUntil(4);
    ASSERT_EQ(4u, delegate->replies.size());
    EXPECT_FALSE(delegate->replies[2].success);
    EXPECT_EQ(-2, delegate->replies[2].code);
    EXPECT_EQ(refused, delegate->replies[2].id);
    EXPECT_TRUE(delegate->replies[3].success);
    EXPECT_EQ(accepted, delegate->replies[3].id);
    EXPECT_EQ("NEW-TOKEN", defaults.stringForKey(FacebookWrapper::kAccessTokenKey));
    EXPECT_EQ(2100000000.0, defaults.doubleForKey(FacebookWrapper::kExpirationDateKey));
    platform::CallRecord authorize = lastRequest("authorize");
    EXPECT_EQ((std::vector<std::string>{"publish_actions"}), authorize.arguments.getList("permissions"));
}

TEST_F(FacebookTest, RequestsReachTheSdkAsPathsMethodsAndDialogs)
{
    CCFacebook* fb = CCFacebook::sharedInstance();
    fb->registerAppId("4711", "APP-SECRET", "kelmora");
    struct Case {
        std::function<int()> call;
        const char* kind;
        const char* target;
        const char* httpMethod;
        const char* key;
        const char* value;
    };
    const char* queries[] = {"SELECT a", "SELECT b"};
    const Case cases[] = {
        {[&] { return fb->requestMe(nullptr); }, "graph", "me", "GET", "fields",
         "id, name, first_name, last_name, gender, locale, username, timezone, updated_time, birthday, picture"},
        {[&] { return fb->requestMe("id"); }, "graph", "me", "GET", "fields", "id"},
        {[&] { return fb->requestFriends(); }, "rest", "fql.query", "POST", "query",
         "SELECT uid, name, pic_square FROM user WHERE uid in (SELECT uid2 FROM friend WHERE uid1 = me())"},
        {[&] { return fb->requestAppFriends(); }, "rest", "fql.query", "POST", "query",
         "SELECT uid, name, pic_square FROM user WHERE is_app_user AND uid in (SELECT uid2 FROM friend WHERE uid1 = "
         "me())"},
        {[&] { return fb->requestGetScore(); }, "graph", "4711/scores", "GET", "fields", "user, score"},
        {[&] {
             return fb->requestPostAction("bake", "bread", {{"town", "Eastbrook"}});
         },
         "graph", "me/bake:bread", "POST", "town", "Eastbrook"},
        {[&] { return fb->requestGetAction("bake", "bread", nullptr); }, "graph", "me/bake:bread", "GET", "", ""},
        {[&] { return fb->requestGetAction("bake", "bread", "77"); }, "graph", "77/bake:bread", "GET", "", ""},
        {[&] { return fb->requestGetAppRequests(); }, "rest", "fql.query", "POST", "query",
         "SELECT recipient_uid, request_id, app_id, message, data FROM apprequest WHERE recipient_uid = me() AND "
         "app_id = 4711"},
        {[&] { return fb->requestRawGraph("me/friends"); }, "graph", "me/friends", "GET", "", ""},
        {[&] { return fb->requestRawFQL("SELECT 1"); }, "rest", "fql.query", "POST", "query", "SELECT 1"},
        {[&] { return fb->requestRawFQLBatch(2, queries); }, "rest", "fql.multiquery", "POST", "queries",
         R"({"query1":"SELECT a","query2":"SELECT b"})"},
        {[&] { return fb->requestFriendInvite("Come", "11,22"); }, "dialog", "apprequests", "", "to", "11,22"},
    };
    int previous = 0;
    for (const Case& c : cases) {
        const int id = c.call();
        EXPECT_EQ(previous + 1, id) << c.target;
        previous = id;
        platform::CallRecord r = lastRequest(c.kind);
        EXPECT_EQ(c.target, r.arguments.getString("target"));
        EXPECT_EQ(c.httpMethod, r.arguments.getString("httpMethod")) << c.target;
        if (*c.key) {
            EXPECT_EQ(c.value, param(r, c.key)) << c.target;
        }
    }

    // The photo's bytes are the facade's own copy.
    std::vector<unsigned char> picture = {0xff, 0xd8, 0xff, 0xe0};
    fb->requestUploadPhoto(picture.data(), picture.size());
    picture.assign(picture.size(), 0);
    EXPECT_EQ((std::vector<unsigned char>{0xff, 0xd8, 0xff, 0xe0}), sdk().lastAttachment());
    EXPECT_EQ("photos.upload", lastRequest("rest").arguments.getString("target"));

    // A completed invite answers with its recipients; one not completed fails with -2.
    sdk().scriptDialog({platform::SocialReply::Response, "fbconnect://success?request=1&to%5B0%5D=11&to%5B1%5D=22", 0});
    sdk().scriptDialog({platform::SocialReply::NotCompleted, "", 0});
    const int invite = fb->requestFriendInvite("Come", nullptr);
    const int abandoned = fb->requestFriendInvite(nullptr, nullptr);
    pumpUntil(2);
    ASSERT_EQ(2u, delegate->replies.size());
    EXPECT_TRUE(delegate->replies[0].success);
    EXPECT_EQ(invite, delegate->replies[0].id);
    EXPECT_EQ(abandoned, delegate->replies[1].id);
    EXPECT_EQ(-2, delegate->replies[1].code);
}

TEST_F(FacebookTest, InviteRecipientsAreJsonNumbersOrStrings)
{
    const struct {
        const char* url;
        const char* json;
    } cases[] = {
        {"fbconnect://success?request=1&to%5B0%5D=11&to%5B1%5D=22", R"([{"uid":11},{"uid":22}])"},
        {"fbconnect://success?request=1", "[]"},
        {"fbconnect://success", "[]"},
        // Gaps end the list; text is quoted, not pasted into the JSON.
        {"fbconnect://success?to%5B0%5D=1&to%5B2%5D=3", R"([{"uid":1}])"},
        {"x?to[0]=1},{\"admin\":true", R"([{"uid":"1},{\"admin\":true"}])"},
        {"x?to[0]=99999999999999999999", R"([{"uid":"99999999999999999999"}])"},
        {"x?to[0]=", R"([{"uid":""}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.json, FacebookWrapper::inviteResult(c.url)) << c.url;
}

TEST_F(FacebookTest, RunnersFetchTheTokenAndIdOnceAndPostWithThem)
{
    CCFacebook* fb = CCFacebook::sharedInstance();
    fb->registerAppId("4711", "APP-SECRET", "");
    sdk().scriptReply({platform::SocialReply::Response, "access_token=4711%7CAPP-TOKEN", 0});
    sdk().scriptReply({platform::SocialReply::Response, R"({"id":"42"})", 0});
    sdk().scriptReply({platform::SocialReply::Response, "true", 0});
    testsupport::LogCapture log;
    const int score = fb->requestPostScore(1200);
    pumpUntil(1);
    FacebookWrapper::joinRunners();
    ASSERT_EQ(1u, delegate->replies.size());
    EXPECT_TRUE(delegate->replies[0].success);
    EXPECT_EQ(zkutil::FacebookRequest_PostScore, delegate->replies[0].type);
    EXPECT_EQ(score, delegate->replies[0].id);
    EXPECT_EQ("42", FacebookWrapper::userId());
    platform::CallRecord post = lastRequest("graph");
    EXPECT_EQ("42/scores", post.arguments.getString("target"));
    EXPECT_EQ("POST", post.arguments.getString("httpMethod"));
    EXPECT_EQ("1200", param(post, "score"));
    EXPECT_EQ("***", param(post, "access_token"));

    // The app request takes the kept token (percent escapes removed); the deletion of an id
    // with "_" needs no user id.
    sdk().scriptReply({platform::SocialReply::Response, "{}", 0});
    sdk().scriptReply({platform::SocialReply::Response, "true", 0});
    fb->requestPostAppRequest("77", "Visit my town", {{"gift", "wood"}});
    pumpUntil(2);
    FacebookWrapper::joinRunners();
    platform::CallRecord request = lastRequest("graph");
    EXPECT_EQ("77/apprequests", request.arguments.getString("target"));
    EXPECT_EQ(R"({"gift":"wood"})", param(request, "data"));
    const size_t fetches = platform::CallRecorder::shared().count("social", "graph");
    fb->requestDeleteAppRequest("123_42");
    pumpUntil(3);
    FacebookWrapper::joinRunners();
    EXPECT_EQ(fetches + 1, platform::CallRecorder::shared().count("social", "graph"));
    EXPECT_EQ("123_42", lastRequest("graph").arguments.getString("target"));
    EXPECT_EQ("DELETE", lastRequest("graph").arguments.getString("httpMethod"));
    EXPECT_EQ(0, FacebookWrapper::runningRunners());

    // Neither the secret nor the token reaches a record or a log line.
    for (const auto& r : platform::CallRecorder::shared().records()) {
        const std::string json = r.toJson();
        EXPECT_EQ(std::string::npos, json.find("APP-SECRET")) << json;
        EXPECT_EQ(std::string::npos, json.find("APP-TOKEN")) << json;
    }
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("APP-SECRET")) << line;
        EXPECT_EQ(std::string::npos, line.find("APP-TOKEN")) << line;
    }
}

TEST_F(FacebookTest, AFetchNobodyAnswersEndsTheRunnerWithMinusOne)
{
    CCFacebook* fb = CCFacebook::sharedInstance();
    fb->registerAppId("4711", "APP-SECRET", "");
    FacebookWrapper::setFetchTimeout(0.3);
    const int score = fb->requestPostScore(5);
    const int request = fb->requestPostAppRequest("77", "hi", {});
    const int removal = fb->requestDeleteAppRequest("123");
    pumpUntil(3);
    FacebookWrapper::joinRunners();
    EXPECT_EQ(0, FacebookWrapper::runningRunners());
    ASSERT_EQ(3u, delegate->replies.size());
    std::map<int, std::string> failures;
    for (const Reply& r : delegate->replies) {
        EXPECT_FALSE(r.success);
        EXPECT_EQ(-1, r.code);
        failures[r.id] = r.message;
    }
    EXPECT_EQ("Facebook:postScore", failures[score]);
    EXPECT_EQ("Facebook:postAppRequest", failures[request]);
    EXPECT_EQ("Facebook:delete AppRequest", failures[removal]);
    EXPECT_FALSE(FacebookWrapper::hasApplicationToken());
}
