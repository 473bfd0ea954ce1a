/*
 * Sends the community's requests and brings their outcomes back to the caller. send looks up the
 * route of a key, gives a new QPHttpHelper the flag and header fields, and files it in m_helpers
 * and m_helperKeys before starting it. The helper reports to responseFinish or responseError; both
 * make a JSON reply and meet in route, which clears the helper's entries and then calls the
 * route's handler or, without one, the callback bound to the key. The route table is built once
 * from the protocol's calls and the handler names listed here.
 */
#include "qp/qp_engine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "community-protocol/calls.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "qp/qp_shared_instance.h"
#include "qp/qp_utils.h"

namespace qp {

const char* const kFormatErrorText = "返回格式错误";
const char* const kTimeoutErrorText = "连接超时";
const char* const kConnectErrorText = "连接失败";

namespace {

SharedInstance<QPEngine> s_engine;

using http::Method;

// The leading integer of a version text ("5.1.1" gives 5), 0 without one.
int leadingInteger(const std::string& text)
{
    // strtoll stops at the first non-digit and saturates on overflow, so an oversized number fails
    // the range check and gives 0 instead of a wrapped value.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min() ? 0
                                                                                              : static_cast<int>(value);
}

Json::Value localReply(int code, const char* text)
{
    Json::Value reply(Json::objectValue);
    reply["error_code"] = code;
    reply["error_msg"] = text;
    return reply;
}

using community_protocol::CallId;

// The reply handler of each call, by name.
struct HandlerName {
    CallId call;
    const char* name;
};

// setReplyHandler matches these names letter by letter, odd spellings included. A name changed
// here but not where its handler is set sends the replies to the default handling.
const HandlerName kHandlerNames[] = {
    {CallId::Register, "respRegsiter"},
    {CallId::Login, "respLogin"},
    {CallId::SnsLogin, "respSnsLogin"},
    {CallId::GetPwd, "respGetPwd"},
    {CallId::PostProfile, "respPostProfile"},
    {CallId::DiscussionList, "respDiscussionList"},
    {CallId::LivenessDiscussionList, "respLivenessDiscussionList"},
    {CallId::SearchDiscussionList, "respSearchDiscussionList"},
    {CallId::CreateDiscussion, "respCreateDiscussion"},
    {CallId::DelDisscussion, "respDelDisscussion"},
    {CallId::LikeDisscussion, "respLikeDisscussion"},
    {CallId::ReplyList, "respReplyList"},
    {CallId::CreateReply, "respCreateReply"},
    {CallId::LikeReply, "respLikeReply"},
    {CallId::DeleteReply, "respDeleteReply"},
    {CallId::GamePicList, "respGamePicList"},
    {CallId::LivenessGamePicList, "respLivenessGamePicList"},
    {CallId::GamePicCreate, "respGamePicCreate"},
    {CallId::GamePicLike, "respGamePicLike"},
    {CallId::GamePlayerList, "respGamePlayerList"},
    {CallId::LivenessGamePlayList, "respLivenessGamePlayList"},
    {CallId::GameList, "respGameList"},
    {CallId::Report, "respReport"},
};
static_assert(std::size(kHandlerNames) == community_protocol::kCallCount, "one reply handler per call");

const char* handlerName(CallId call)
{
    for (const HandlerName& entry : kHandlerNames) {
        if (entry.call == call) {
            return entry.name;
        }
    }
    return "";
}

}  // namespace

const std::vector<QPRoute>& qpRoutes()
{
    // Built on the first call and unchanged afterwards, so the pointers from findRoute stay valid.
    // The routes hold the protocol table's own text pointers, which must live as long.
    static const std::vector<QPRoute> routes = [] {
        std::vector<QPRoute> all;
        for (const community_protocol::Call& call : community_protocol::calls()) {
            const Method method = call.method == community_protocol::Method::Get ? Method::Get : Method::Post;
            all.push_back({call.key, method, call.path, call.flag, handlerName(call.id)});
        }
        return all;
    }();
    return routes;
}

const QPRoute* findRoute(const std::string& key)
{
    for (const QPRoute& route : qpRoutes()) {
        if (key == route.key) {
            return &route;
        }
    }
    return nullptr;
}

// The flag is compared too, so that routes with one URL path stay apart. A route with the path
// "/comment/game/list" answers to "/2/comment/game/list".
const QPRoute* findReplyRoute(const std::string& replyPath, const std::string& flag)
{
    for (const QPRoute& route : qpRoutes()) {
        if (replyPath == std::string(community_protocol::kApiPrefix) + route.urlPath && flag == route.flag) {
            return &route;
        }
    }
    return nullptr;
}

QPEngine* QPEngine::shareQPEngine()
{
    return s_engine.get([] { return new QPEngine(); });
}

void QPEngine::destoryQPEngine()
{
    delete s_engine.take();
}

// buildHeader runs before any member of this class is built, so it must not read one.
QPEngine::QPEngine() : m_httpHeader(buildHeader())
{
}

QPEngine::~QPEngine()
{
    m_helpers.clear();  // cancels what is still running
}

// Read once, when the engine is made: a later change of language or time zone shows only after
// setHttpHeader or in a new engine. A version "5.1.1" gives the version code "5".
std::map<std::string, std::string> QPEngine::buildHeader() const
{
    platform::IDeviceInfo& device = platform::device();
    const std::string version = nubo4::Nubo4SDKUtils::appVersion();
    const std::string osVersion = device.systemVersion();
    return {
        {"app_key", nubo4::Nubo4SDK::appKey()},
        {"app_name", nubo4::Nubo4SDKUtils::appName()},
        {"app_version", version},
        {"app_versioncode", std::to_string(leadingInteger(version))},
        {"os", "iOS"},
        {"os_version", osVersion},
        {"os_api_level", std::to_string(leadingInteger(osVersion))},
        {"device_id", getUdid()},
        {"device_model", deviceModel()},
        {"resolution", getResolution()},
        {"network_type", ""},
        {"language", getCurrentLanguage()},
        {"channel_id", "AppStore"},
        {"pkg_name", nubo4::Nubo4SDKUtils::appBundleId()},
        {"sim_operator_name", ""},
        {"timezone", getCurrentTimeZone()},
        {"gameid", QPUtils::getCommunity_Gameid()},
    };
}

std::string QPEngine::getUdid()
{
    return nubo4::Nubo4SDKUtils::deviceId();
}

std::string QPEngine::getCurrentLanguage()
{
    const std::vector<std::string> languages = platform::localeInfo().preferredLanguages();
    return languages.empty() ? "" : languages.front();
}

std::string QPEngine::getCurrentTimeZone()
{
    const int offset = platform::wallClock().utcOffsetSeconds();
    if (offset == 0) {
        return "GMT";
    }
    // The sign is written apart, so hours and minutes come from the absolute offset: 19800 seconds
    // are 330 minutes, "GMT+0530"; -12600 gives "GMT-0330".
    const int minutes = std::abs(offset) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "GMT%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string QPEngine::getResolution()
{
    // The screen upright (short side first), in pixels of the whole scale.
    platform::IDeviceInfo& device = platform::device();
    // The cast drops a fraction, so 2.6 counts as 2. A 568 by 320 screen at scale 2 gives 1136 and
    // 640, written "640*1136".
    const int scale = static_cast<int>(device.screenScale());
    const int a = device.screenWidth() * scale;
    const int b = device.screenHeight() * scale;
    char text[32];
    std::snprintf(text, sizeof text, "%i*%i", std::min(a, b), std::max(a, b));
    return text;
}

std::string QPEngine::deviceModel()
{
    const std::string model = platform::device().model();
    return model == "unknown" ? "" : model;
}

void QPEngine::notifyPreRequest(cocos2d::CCObject* target, const std::string& key)
{
    // A null target or one that is no observer fails the cast and is passed over. The request
    // template calls this before send, so the target can show its waiting state first, even for an
    // unknown key.
    if (auto* observer = dynamic_cast<QPRequestObserver*>(target)) {
        observer->preRequest(key);
    }
}

// Binds nothing, but a callback bound earlier under the key still gets the reply in the default
// handling.
void QPEngine::request(const std::string& key, const Json::Value& parameters)
{
    send(key, "", parameters);
}

void QPEngine::send(const std::string& key, const std::string& httpMethod, const Json::Value& parameters)
{
    (void)httpMethod;  // the route decides
    const QPRoute* route = findRoute(key);
    if (!route) {
        return;
    }
    auto helper = std::make_unique<QPHttpHelper>();
    QPHttpHelper* raw = helper.get();
    helper->setDelegate(this);
    helper->setFlag(route->flag);
    helper->setHttpHeader(m_httpHeader);
    // Stored before the request starts, since route ignores a helper without an entry. The raw
    // pointer stays valid because the move hands over ownership and leaves the object in place.
    m_helpers[raw] = std::move(helper);
    m_helperKeys[raw] = route->key;
    m_lastHelper = raw;
    const std::string url = QPHttpHelper::communityHost() + community_protocol::kApiPrefix + route->urlPath;
    if (route->method == http::Method::Get) {
        raw->requestWithGet(url, parameters);
    } else {
        raw->requestWithPost(url, parameters);
    }
}

// An empty body, broken JSON and JSON that is no object, such as an array, all end as the same
// local error, so later steps can index the reply by name.
Json::Value QPEngine::replyOfBody(const std::string& body)
{
    Json::Value reply;
    if (body.empty() || !nubo4::parseJson(body, &reply) || !reply.isObject()) {
        return localReply(kLocalErrorCode, kFormatErrorText);
    }
    return reply;
}

int QPEngine::errorCodeOf(const Json::Value& reply)
{
    const Json::Value& code = reply["error_code"];
    if (code.isNull()) {
        return 0;
    }
    if (code.isNumeric() || code.isString()) {
        const long long value = nubo4::integerValue(code);
        // A value beyond int, such as 3000000000, becomes -1; a plain cast would turn it into
        // another code.
        if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
            return kLocalErrorCode;
        }
        return static_cast<int>(value);
    }
    return kLocalErrorCode;
}

std::string QPEngine::errorMessageOf(const Json::Value& reply)
{
    const Json::Value& message = reply["error_msg"];
    return message.isString() ? message.asString() : "";
}

void QPEngine::responseFinish(const std::string& path, const std::string& httpMethod, const std::string& body,
                              QPHttpHelper* helper)
{
    (void)path, (void)httpMethod;
    route(helper, replyOfBody(body));
}

void QPEngine::responseError(const std::string& path, const std::string& httpMethod, const std::string& errorMessage,
                             QPHttpHelper* helper)
{
    (void)path, (void)httpMethod;
    route(helper, errorMessage == QPHttpHelper::kTimeoutErrorCode ? localReply(kTimeoutErrorCode, kTimeoutErrorText)
                                                                  : localReply(kLocalErrorCode, kConnectErrorText));
}

void QPEngine::route(QPHttpHelper* helper, const Json::Value& reply)
{
    auto keyIt = m_helperKeys.find(helper);
    if (keyIt == m_helperKeys.end()) {
        return;
    }
    const std::string key = keyIt->second;
    // The helper goes once its reply is handled; hold it until then.
    std::unique_ptr<QPHttpHelper> owned = std::move(m_helpers[helper]);
    // The entries go before the handler runs, so a handler that sends a new request finds the
    // finished one no longer counted.
    m_helpers.erase(helper);
    m_helperKeys.erase(keyIt);
    if (m_lastHelper == helper) {
        m_lastHelper = nullptr;
    }
    const QPRoute* route = findRoute(key);
    auto handler = route ? m_handlers.find(route->handler) : m_handlers.end();
    if (handler != m_handlers.end() && handler->second) {
        // Calls a copy, because the handler may replace or remove itself through setReplyHandler
        // while it runs.
        ReplyHandler call = handler->second;
        call(*this, key, reply);
    } else {
        deliverCodeAndMessage(key, reply);
    }
}

void QPEngine::deliverCodeAndMessage(const std::string& key, const Json::Value& reply)
{
    // The callback must take an int and a std::string, by value or const reference; with other
    // parameters callWith refuses and nothing is called.
    invokeFunctionForKey(key, errorCodeOf(reply), errorMessageOf(reply));
}

void QPEngine::setReplyHandler(const std::string& handlerName, ReplyHandler handler)
{
    // An empty function is erased and not stored, so hasReplyHandler reports false for it.
    if (handler) {
        m_handlers[handlerName] = std::move(handler);
    } else {
        m_handlers.erase(handlerName);
    }
}

}  // namespace qp
