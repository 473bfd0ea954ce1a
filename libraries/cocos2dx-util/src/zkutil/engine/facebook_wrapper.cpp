/*
 * Turns each Facebook request into a call on the platform SDK and hands the outcome back as a
 * queued success or failure task carrying the request's type and id. Most requests go straight
 * from the public method to the SDK with a listener that posts the answer. Posting a score,
 * posting an app request and deleting one first need a token or user id, so a runner thread gets
 * it through fetch() and then queues the final call on the main thread. One State object holds
 * credentials, kept values and threads; registerAppId() has to come first, since it fills the
 * credentials and initialises the SDK.
 */
#include "zkutil/engine/facebook_wrapper.h"

#include <curl/curl.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CCCommon.h"
#include "CCDirector.h"
#include "platform/services.h"
#include "platform/social_sdk.h"
#include "platform/user_defaults.h"

using namespace cocos2d;

namespace zkutil {

namespace {

// Used by requestMe() only when the caller passes null; an empty string is sent as given.
const char* const kDefaultMeFields =
    "id, name, first_name, last_name, gender, locale, username, timezone, updated_time, birthday, picture";
const char* const kFriendsQuery =
    "SELECT uid, name, pic_square FROM user WHERE uid in (SELECT uid2 FROM friend WHERE "
    "uid1 = me())";
const char* const kAppFriendsQuery =
    "SELECT uid, name, pic_square FROM user WHERE is_app_user AND uid in (SELECT "
    "uid2 FROM friend WHERE uid1 = me())";

// Lets the public methods take null C strings: building a std::string from null is undefined, so
// null becomes empty.
std::string str(const char* s)
{
    return s ? s : "";
}

// Percent-decodes text, so "to%5B0%5D" becomes "to[0]"; a plus sign stays a plus sign. If curl
// can't decode, the text comes back unchanged.
std::string unescape(const std::string& text)
{
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
    if (!decoded) return text;
    // The length from curl is used instead of a terminator search, so a decoded zero byte does not
    // cut the result short. The buffer belongs to curl and goes back through curl_free().
    std::string out(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return out;
}

// The empty indentation puts the whole value on one line, which suits a request parameter or a
// reply text.
std::string compactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

platform::SocialSdk& sdk()
{
    return platform::SocialSdk::shared();
}

platform::IUserDefaults& defaults()
{
    return platform::service<platform::IUserDefaults>();
}

// Runs a function on the main thread at the start of a frame.
class MainTask : public CCSelector {
public:
    explicit MainTask(std::function<void()> f) : m_f(std::move(f)) {}
    void run() override { m_f(); }

private:
    std::function<void()> m_f;
};

// The way for runner threads to reach the SDK. The function runs later, so what it captures must
// be held by value or shared ownership, not by reference to the caller's locals.
void onMainThread(std::function<void()> f)
{
    CCDirector::sharedDirector()->queueSelectorAdopting(new MainTask(std::move(f)));
}

// Queued even when the outcome is already known: requestAuthorize() can post its success before it
// returns, and the main-thread caller still gets the id before the reply task runs.
void postSuccess(int type, int id, std::string text)
{
    CCDirector::sharedDirector()->queueSelectorAdopting(new FacebookRequestSuccess(type, id, std::move(text)));
}

// Codes made up here are -1 for a failed runner or dialog and -2 for a login or dialog that was
// not completed; plain requests pass on the SDK's own code.
void postFailure(int type, int id, int code, std::string message)
{
    CCDirector::sharedDirector()->queueSelectorAdopting(new FacebookRequestFailed(type, id, code, std::move(message)));
}

// A runner waiting for a fetch: the listener's step sets `active` again.
struct Runner {
    std::atomic<bool> active{true};
};

// The process state. The token and the user id are written on the main thread and read by
// runners: under the mutex.
struct State {
    std::mutex mutex;
    std::string appId;
    std::string appSecret;
    std::string token;
    std::string userId;
    int counter = 0;
    int sessionRequestId = 0;
    // Owned here, while the SDK receives only a raw pointer in registerAppId().
    std::unique_ptr<platform::SocialSessionDelegate> session;

    std::mutex threadMutex;
    // Finished threads stay in this list until joinAll(); `running` is what tells how many bodies
    // are still at work.
    std::vector<std::thread> threads;
    std::atomic<int> running{0};
    std::atomic<bool> stopping{false};
    std::atomic<long long> timeoutMs{10000};

    ~State()
    {
        // Runners still waiting give up within a step; none outlives the process's state.
        stopping = true;
        joinAll();
    }
    // Takes the list out under the lock and joins outside it, so startRunner() is not blocked for
    // as long as the slowest runner takes. A second call finds only threads started since.
    void joinAll()
    {
        std::vector<std::thread> all;
        {
            std::lock_guard<std::mutex> lock(threadMutex);
            all.swap(threads);
        }
        for (std::thread& t : all) t.join();
    }
    // Returns a copy made under the lock, so the caller can use it while another thread replaces
    // the field. The member pointer lets one function serve all the string fields.
    std::string get(std::string State::*field)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*field;
    }
    void put(std::string State::*field, std::string value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*field = std::move(value);
    }
};

State& state()
{
    static State s;
    return s;
}

// Increments before returning, so the first id is 1 and 0 stays free for the session listener that
// has no request yet. The counter has no lock: call it on the main thread, not from a runner.
int nextRequestId()
{
    return ++state().counter;
}

// Counts the runner before its thread exists, so runningRunners() includes it as soon as the
// request method returns. The body is moved into the thread and must own everything it uses.
void startRunner(std::function<void()> body)
{
    State& s = state();
    s.running++;
    std::lock_guard<std::mutex> lock(s.threadMutex);
    s.threads.emplace_back([body = std::move(body)] {
        body();
        state().running--;
    });
}

// Waits in steps of 0.1 s until a listener steps the runner; false after the time-out.
bool waitForStep(Runner& runner)
{
    State& s = state();
    // The time-out is read once per wait, so setFetchTimeout() affects later waits only. With
    // 10000 ms the flag is looked at about 100 times; with 0 the first look at an unset flag
    // already gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.timeoutMs.load());
    while (!runner.active) {
        if (s.stopping || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// ---- listeners ----

class FacebookListener : public platform::SocialSessionDelegate {
public:
    explicit FacebookListener(int requestId) : m_requestId(requestId) {}
    void setRequestId(int id) { m_requestId = id; }

    // Stores token and expiry before reporting, so registerAppId() can restore the session at the
    // next start. The reply has no text; the id is the one requestAuthorize() set last.
    void didLogin() override
    {
        platform::IUserDefaults& d = defaults();
        d.setString(FacebookWrapper::kAccessTokenKey, sdk().accessToken());
        d.setDouble(FacebookWrapper::kExpirationDateKey, sdk().expirationDate());
        d.synchronize();
        postSuccess(FacebookRequest_Login, m_requestId, "");
    }
    void didLogout() override
    {
        removeStored();
        postSuccess(FacebookRequest_Logout, m_requestId, "");
    }
    void didNotLogin() override { postFailure(FacebookRequest_Login, m_requestId, -2, ""); }
    void didExtendToken(const std::string& token, double expiry) override
    {
        defaults().setString(FacebookWrapper::kAccessTokenKey, token);
        defaults().setDouble(FacebookWrapper::kExpirationDateKey, expiry);
        defaults().synchronize();
    }
    void sessionInvalidated() override { removeStored(); }

private:
    // Token and expiry are dropped as a pair, because registerAppId() restores a session only when
    // both entries exist.
    static void removeStored()
    {
        platform::IUserDefaults& d = defaults();
        if (d.hasKey(FacebookWrapper::kAccessTokenKey) && d.hasKey(FacebookWrapper::kExpirationDateKey)) {
            d.removeKey(FacebookWrapper::kAccessTokenKey);
            d.removeKey(FacebookWrapper::kExpirationDateKey);
            d.synchronize();
        }
    }
    int m_requestId;
};

// Passes the response body on unparsed, so whoever receives the reply task has to interpret it.
// One instance serves one request, identified by type and id.
class FacebookRequestListener : public platform::SocialRequestDelegate {
public:
    FacebookRequestListener(int type, int requestId) : m_type(type), m_requestId(requestId) {}
    void didLoadRawResponse(const std::string& body) override { postSuccess(m_type, m_requestId, body); }
    void didFail(int code, const std::string& description) override
    {
        postFailure(m_type, m_requestId, code, description);
    }

private:
    int m_type;
    int m_requestId;
};

class FacebookDialogListener : public platform::SocialDialogDelegate {
public:
    FacebookDialogListener(int type, int requestId) : m_type(type), m_requestId(requestId) {}
    void dialogCompleteWithUrl(const std::string& url) override
    {
        // Only a friend invite has a result worth returning, the list of invited ids read from the
        // URL; other dialog types succeed with an empty text.
        postSuccess(m_type, m_requestId,
                    m_type == FacebookRequest_FriendInvite ? FacebookWrapper::inviteResult(url) : "");
    }
    void dialogDidNotComplete() override { postFailure(m_type, m_requestId, -2, ""); }
    void dialogDidFail(int, const std::string& description) override
    {
        postFailure(m_type, m_requestId, -1, description);
    }

private:
    int m_type;
    int m_requestId;
};

// Ends a runner's wait for the application token. It shares ownership of the Runner, so an answer
// that arrives after the runner timed out still writes to live memory, and its token is kept for
// the next request.
class FacebookTokenListener : public platform::SocialRequestDelegate {
public:
    explicit FacebookTokenListener(std::shared_ptr<Runner> runner) : m_runner(std::move(runner)) {}
    void didLoadRawResponse(const std::string& body) override
    {
        // The body is plain text, not JSON: "access_token=12|ab" is kept as "12|ab".
        std::string token = body;
        const std::string prefix = "access_token=";
        for (size_t at = token.find(prefix); at != std::string::npos; at = token.find(prefix)) {
            token.erase(at, prefix.size());
        }
        // The value has to be stored before the flag is set, because fetch() reads the field as
        // soon as it sees the flag.
        state().put(&State::token, token);
        m_runner->active = true;
    }
    void didFail(int, const std::string&) override
    {
        // A failure also sets the flag: the runner wakes within a step and finds an empty token,
        // instead of sitting out the whole time-out.
        state().put(&State::token, "");
        m_runner->active = true;
    }

private:
    std::shared_ptr<Runner> m_runner;
};

// Does for the user id what FacebookTokenListener does for the token, but reads it from the "id"
// member of a JSON object. Malformed JSON, a non-object or a missing id all end as an empty
// string, which the runners treat as failure.
class FacebookIdListener : public platform::SocialRequestDelegate {
public:
    explicit FacebookIdListener(std::shared_ptr<Runner> runner) : m_runner(std::move(runner)) {}
    void didLoadRawResponse(const std::string& body) override
    {
        Json::CharReaderBuilder builder;
        // Nesting deeper than this makes the parser throw instead of returning false, which is why
        // the parse sits inside the try block.
        builder["stackLimit"] = 64;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string id;
        try {
            // Accepts a numeric id as well as a string one, so 42 and "42" both give "42".
            if (reader->parse(body.data(), body.data() + body.size(), &root, nullptr) && root.isObject() &&
                root["id"].isConvertibleTo(Json::stringValue)) {
                id = root["id"].asString();
            }
        } catch (const std::exception&) {
            id.clear();
        }
        state().put(&State::userId, id);
        m_runner->active = true;
    }
    void didFail(int, const std::string&) override
    {
        state().put(&State::userId, "");
        m_runner->active = true;
    }

private:
    std::shared_ptr<Runner> m_runner;
};

// ---- fetches (main thread) ----

void requestApplicationAccessToken(const std::shared_ptr<Runner>& runner)
{
    State& s = state();
    // Checked again here although fetch() has just looked: two runners may both have found the
    // token missing, and the first one's answer can arrive before the second one's task runs.
    if (!s.get(&State::token).empty()) {
        runner->active = true;
        return;
    }
    sdk().requestWithGraphPath("oauth/access_token",
                               {{"client_id", s.get(&State::appId)},
                                {"client_secret", s.get(&State::appSecret)},
                                {"grant_type", "client_credentials"}},
                               "GET", std::make_shared<FacebookTokenListener>(runner));
}

void requestUserId(const std::shared_ptr<Runner>& runner)
{
    if (!state().get(&State::userId).empty()) {
        runner->active = true;
        return;
    }
    sdk().requestWithGraphPath("me", {{"fields", "id"}}, "GET", std::make_shared<FacebookIdListener>(runner));
}

// On a runner's thread: the kept value, fetched through the main thread when missing.
std::string fetch(std::string State::*field, void (*request)(const std::shared_ptr<Runner>&))
{
    std::string value = state().get(field);
    if (!value.empty()) return value;
    auto runner = std::make_shared<Runner>();
    // Cleared before the task is queued, since a Runner starts out active and clearing it later
    // could wipe out an answer.
    runner->active = false;
    onMainThread([runner, request] { request(runner); });
    // The result is ignored on purpose of the re-read below: success, failure and time-out all
    // show in whether the field is empty.
    waitForStep(*runner);
    return state().get(field);
}

void graph(const std::string& path, const platform::SocialParams& params, const char* method, int type, int id)
{
    sdk().requestWithGraphPath(path, params, method, std::make_shared<FacebookRequestListener>(type, id));
}

void rest(const char* method, const platform::SocialParams& params, int type, int id)
{
    sdk().requestWithMethodName(method, params, "POST", std::make_shared<FacebookRequestListener>(type, id));
}

}  // namespace

// ---- registration and session ----

void FacebookWrapper::registerAppId(const char* appId, const char* appSecret, const char* urlSchemeSuffix)
{
    State& s = state();
    s.put(&State::appId, str(appId));
    s.put(&State::appSecret, str(appSecret));
    s.session = std::make_unique<FacebookListener>(0);
    sdk().init(str(appId), str(urlSchemeSuffix), s.session.get());
    platform::IUserDefaults& d = defaults();
    // The stored session goes in before the extension call below, which would otherwise have no
    // restored token to work on.
    if (d.hasKey(kAccessTokenKey) && d.hasKey(kExpirationDateKey)) {
        sdk().setAccessToken(d.stringForKey(kAccessTokenKey), d.doubleForKey(kExpirationDateKey));
    }
    sdk().extendAccessTokenIfNeeded();
}

bool FacebookWrapper::isSessionValid()
{
    return sdk().isSessionValid();
}

// With a valid session this reports success at once and doesn't pass the permissions to the SDK.
// Otherwise the answer arrives later through the session listener.
int FacebookWrapper::requestAuthorize(const char*, const char* permissions)
{
    const int id = nextRequestId();
    if (sdk().isSessionValid()) {
        postSuccess(FacebookRequest_Login, id, "");
        return id;
    }
    // The login's answer carries the id this call handed out.
    if (auto* session = dynamic_cast<FacebookListener*>(state().session.get())) session->setRequestId(id);
    std::vector<std::string> list;
    const std::string all = str(permissions);
    size_t start = 0;
    // Splits at commas without trimming: "email,user_likes" gives "email" and "user_likes", and
    // "a,,b" keeps an empty middle entry. Null or empty permissions skip the loop and give an
    // empty list.
    while (start <= all.size() && !all.empty()) {
        const size_t comma = all.find(',', start);
        list.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    sdk().authorize(list);
    return id;
}

int FacebookWrapper::requestLogout()
{
    const int id = nextRequestId();
    sdk().logout(std::make_shared<FacebookListener>(id));
    return id;
}

bool FacebookWrapper::handleOpenURL(const std::string& url)
{
    // The URL reaches the SDK only after initialisation; before that it is reported as not
    // handled.
    return sdk().isInitialised() && sdk().handleOpenURL(url);
}

void FacebookWrapper::extendAccessTokenIfNeeded()
{
    sdk().extendAccessTokenIfNeeded();
}

// ---- requests ----

int FacebookWrapper::requestMe(const char* fields)
{
    const int id = nextRequestId();
    graph("me", {{"fields", fields ? fields : kDefaultMeFields}}, "GET", FacebookRequest_Me, id);
    return id;
}

int FacebookWrapper::requestFriends()
{
    const int id = nextRequestId();
    rest("fql.query", {{"query", kFriendsQuery}}, FacebookRequest_Friends, id);
    return id;
}

int FacebookWrapper::requestFriendInvite(const char* message, const char* to)
{
    const int id = nextRequestId();
    platform::SocialParams params;
    // Null arguments are left out of the parameters altogether, which differs from sending them
    // empty.
    if (message) params["message"] = message;
    if (to) params["to"] = to;
    sdk().dialog("apprequests", params, std::make_shared<FacebookDialogListener>(FacebookRequest_FriendInvite, id));
    return id;
}

int FacebookWrapper::requestAppFriends()
{
    const int id = nextRequestId();
    rest("fql.query", {{"query", kAppFriendsQuery}}, FacebookRequest_AppFriends, id);
    return id;
}

// The id is returned at once while a runner collects the token and then the user id. Each fetch
// has its own deadline, so with the default 10 s a failure may take nearly 20 s to be reported.
int FacebookWrapper::requestPostScore(int score)
{
    const int id = nextRequestId();
    startRunner([id, score] {
        const std::string token = fetch(&State::token, &requestApplicationAccessToken);
        // Without a token the post can't succeed, so the user id is not fetched and the failure is
        // posted straight away.
        const std::string user = token.empty() ? std::string() : fetch(&State::userId, &requestUserId);
        if (token.empty() || user.empty()) {
            postFailure(FacebookRequest_PostScore, id, -1, "Facebook:postScore");
            return;
        }
        onMainThread([id, score, token, user] {
            graph(user + "/scores", {{"score", std::to_string(score)}, {"access_token", token}}, "POST",
                  FacebookRequest_PostScore, id);
        });
    });
    return id;
}

int FacebookWrapper::requestGetScore()
{
    const int id = nextRequestId();
    graph(state().get(&State::appId) + "/scores", {{"fields", "user, score"}}, "GET", FacebookRequest_GetScore, id);
    return id;
}

int FacebookWrapper::requestPostAction(const char* actionType, const char* objectType,
                                       const FacebookParameters& parameters)
{
    const int id = nextRequestId();
    graph("me/" + str(actionType) + ":" + str(objectType), parameters, "POST", FacebookRequest_PostAction, id);
    return id;
}

int FacebookWrapper::requestGetAction(const char* actionType, const char* objectType, const char* user)
{
    const int id = nextRequestId();
    // The path joins user, action and object: null, "run" and "lap" give "me/run:lap".
    graph((user ? std::string(user) : "me") + "/" + str(actionType) + ":" + str(objectType), {}, "GET",
          FacebookRequest_GetAction, id);
    return id;
}

int FacebookWrapper::requestGetAppRequests()
{
    const int id = nextRequestId();
    rest("fql.query",
         {{"query",
           "SELECT recipient_uid, request_id, app_id, message, data FROM apprequest WHERE recipient_uid = "
           "me() AND app_id = " +
               state().get(&State::appId)}},
         FacebookRequest_GetAppRequests, id);
    return id;
}

int FacebookWrapper::requestPostAppRequest(const char* userId, const char* message, const FacebookParameters& data)
{
    const int id = nextRequestId();
    Json::Value object(Json::objectValue);
    // The entries become one JSON object that travels as the single "data" parameter, so {"gift":
    // "3"} is sent as that text.
    for (const auto& entry : data) object[entry.first] = entry.second;
    const std::string dataJson = compactJson(object);
    // Copied into strings because the caller's pointers may be gone by the time the runner uses
    // them.
    const std::string user = str(userId);
    const std::string text = str(message);
    startRunner([id, user, text, dataJson] {
        const std::string token = fetch(&State::token, &requestApplicationAccessToken);
        if (token.empty()) {
            postFailure(FacebookRequest_PostAppRequest, id, -1, "Facebook:postAppRequest");
            return;
        }
        onMainThread([id, user, text, dataJson, token] {
            graph(user + "/apprequests", {{"message", text}, {"data", dataJson}, {"access_token", unescape(token)}},
                  "POST", FacebookRequest_PostAppRequest, id);
        });
    });
    return id;
}

// Accepts a full id or a bare request id. "123_45" is used as it is; "123" is completed with the
// user id, so for user 45 it becomes "123_45". An empty id or an unobtainable user id ends in a
// failure reply.
int FacebookWrapper::requestDeleteAppRequest(const char* requestId)
{
    const int id = nextRequestId();
    const std::string given = str(requestId);
    startRunner([id, given] {
        std::string target = given;
        if (target.find('_') == std::string::npos) {
            const std::string user = fetch(&State::userId, &requestUserId);
            target = user.empty() || given.empty() ? std::string() : given + "_" + user;
        }
        if (target.empty()) {
            postFailure(FacebookRequest_DeleteAppRequest, id, -1, "Facebook:delete AppRequest");
            return;
        }
        onMainThread([id, target] { graph(target, {}, "DELETE", FacebookRequest_DeleteAppRequest, id); });
    });
    return id;
}

int FacebookWrapper::requestUploadPhoto(const unsigned char* bytes, size_t length)
{
    const int id = nextRequestId();
    // A copy: the caller keeps its bytes.
    std::vector<unsigned char> picture;
    // Null bytes leave the picture empty and the upload is still sent, so the outcome then comes
    // from the SDK's answer.
    if (bytes) picture.assign(bytes, bytes + length);
    sdk().requestWithMethodName("photos.upload", {}, "POST",
                                std::make_shared<FacebookRequestListener>(FacebookRequest_UploadPhoto, id), picture);
    return id;
}

int FacebookWrapper::requestRawGraph(const char* path)
{
    const int id = nextRequestId();
    graph(str(path), {}, "GET", FacebookRequest_RawGraph, id);
    return id;
}

int FacebookWrapper::requestRawFQL(const char* query)
{
    const int id = nextRequestId();
    rest("fql.query", {{"query", str(query)}}, FacebookRequest_RawFQL, id);
    return id;
}

int FacebookWrapper::requestRawFQLBatch(int count, const char* const* queries)
{
    const int id = nextRequestId();
    Json::Value object(Json::objectValue);
    // Keys count from 1 while the array counts from 0: two queries become "query1" and "query2". A
    // null array or a count below 1 sends an empty object, and a null entry becomes an empty
    // query.
    for (int i = 1; queries && i <= count; ++i) object["query" + std::to_string(i)] = str(queries[i - 1]);
    rest("fql.multiquery", {{"queries", compactJson(object)}}, FacebookRequest_RawFQLBatch, id);
    return id;
}

// ---- helpers ----

std::string FacebookWrapper::inviteResult(const std::string& url)
{
    const size_t question = url.find('?');
    // Decoding comes before splitting, so "to%5B0%5D" matches the "to[0]" looked up below. A URL
    // without a question mark gives an empty query and the result "[]".
    const std::string query = unescape(question == std::string::npos ? std::string() : url.substr(question + 1));
    std::map<std::string, std::string> pairs;
    size_t start = 0;
    while (start <= query.size()) {
        const size_t amp = query.find('&', start);
        const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const size_t eq = pair.find('=');
        // Parts without an equals sign are ignored, and for a repeated key the first value wins.
        if (eq != std::string::npos) pairs.emplace(pair.substr(0, eq), pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    Json::Value list(Json::arrayValue);
    // Stops at the first missing index: with to[0] and to[2] only to[0] is listed.
    // "?request=9&to[0]=12&to[1]=ab" gives [{"uid":12},{"uid":"ab"}].
    for (int i = 0;; ++i) {
        auto it = pairs.find("to[" + std::to_string(i) + "]");
        if (it == pairs.end()) break;
        const std::string& uid = it->second;
        Json::Value entry(Json::objectValue);
        // Nineteen digits always fit an unsigned 64-bit value, so stoull() below can't throw. They
        // may still exceed the signed range: 9999999999999999999 stays a string.
        bool digits = !uid.empty() && uid.size() <= 19;
        for (char c : uid) digits = digits && c >= '0' && c <= '9';
        if (digits && std::stoull(uid) <= static_cast<unsigned long long>(LLONG_MAX)) {
            entry["uid"] = static_cast<Json::Int64>(std::stoll(uid));
        } else {
            entry["uid"] = uid;
        }
        list.append(entry);
    }
    return compactJson(list);
}

void FacebookWrapper::setFetchTimeout(double seconds)
{
    // Fractions below a millisecond are cut off; 0.25 s becomes 250 ms.
    state().timeoutMs = static_cast<long long>(seconds * 1000);
}

double FacebookWrapper::fetchTimeout()
{
    return static_cast<double>(state().timeoutMs.load()) / 1000;
}

int FacebookWrapper::runningRunners()
{
    return state().running.load();
}

// On the main thread this holds up the tasks that runners wait for, so it can last until their
// fetches time out.
void FacebookWrapper::joinRunners()
{
    state().joinAll();
}

bool FacebookWrapper::hasApplicationToken()
{
    return !state().get(&State::token).empty();
}

std::string FacebookWrapper::userId()
{
    return state().get(&State::userId);
}

void FacebookWrapper::reset()
{
    State& s = state();
    // Joined before the mutex is taken: runners lock it to read the token and id, so joining while
    // holding it would deadlock.
    s.joinAll();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appId.clear();
    s.appSecret.clear();
    s.token.clear();
    s.userId.clear();
    s.counter = 0;
    s.session.reset();
    s.timeoutMs = 10000;
}

}  // namespace zkutil
