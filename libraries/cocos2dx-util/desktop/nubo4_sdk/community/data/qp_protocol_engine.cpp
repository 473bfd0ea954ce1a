/*
 * Binds the engine's named replies to member functions and carries each reply on to whoever asked
 * for it. The constructor installs one handler per table entry on the shared QPEngine, and the
 * destructor removes them again. On the way out, prepare() completes a call's parameters, partly
 * from paging state kept in QPDataCenter. On the way back, a handler reads the error code, lets
 * the data center parse the reply where the call has data to keep, and then invokes the function
 * registered under the call's key.
 */
#include "qp/qp_protocol_engine.h"

#include <climits>
#include <iterator>

#include "platform/platform.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_shared_instance.h"
#include "qp/qp_utils.h"

namespace qp {

namespace {

SharedInstance<QPProtocolEngine> s_protocol;

using Handler = void (QPProtocolEngine::*)(const Json::Value&);

// Pairs a reply name with a member function, so one loop can install the handlers and another can
// remove them.
struct HandlerEntry {
    const char* name;  // the dispatcher's handler name
    Handler handler;
};

// The names are lookup strings and have to match the dispatcher letter for letter, including
// spellings such as "respRegsiter". Constructor and destructor both walk this table, so an entry
// added here is installed and removed without further code.
const HandlerEntry kHandlers[] = {
    {"respRegsiter", &QPProtocolEngine::respRegsiter},
    {"respLogin", &QPProtocolEngine::respLogin},
    {"respSnsLogin", &QPProtocolEngine::respSnsLogin},
    {"respGetPwd", &QPProtocolEngine::respGetPwd},
    {"respPostProfile", &QPProtocolEngine::respPostProfile},
    {"respDiscussionList", &QPProtocolEngine::respDiscussionList},
    {"respLivenessDiscussionList", &QPProtocolEngine::respLivenessDiscussionList},
    {"respSearchDiscussionList", &QPProtocolEngine::respSearchDiscussionList},
    {"respCreateDiscussion", &QPProtocolEngine::respCreateDiscussion},
    {"respDelDisscussion", &QPProtocolEngine::respDelDisscussion},
    {"respLikeDisscussion", &QPProtocolEngine::respLikeDisscussion},
    {"respReplyList", &QPProtocolEngine::respReplyList},
    {"respCreateReply", &QPProtocolEngine::respCreateReply},
    {"respLikeReply", &QPProtocolEngine::respLikeReply},
    {"respDeleteReply", &QPProtocolEngine::respDeleteReply},
    {"respGamePicList", &QPProtocolEngine::respGamePicList},
    {"respLivenessGamePicList", &QPProtocolEngine::respLivenessGamePicList},
    {"respGamePicCreate", &QPProtocolEngine::respGamePicCreate},
    {"respGamePicLike", &QPProtocolEngine::respGamePicLike},
    {"respGamePlayerList", &QPProtocolEngine::respGamePlayerList},
    {"respLivenessGamePlayList", &QPProtocolEngine::respLivenessGamePlayList},
    {"respGameList", &QPProtocolEngine::respGameList},
    {"respReport", &QPProtocolEngine::respReport},
};
// Compares the counts only: a missing entry stops the build, while a misspelled name or a wrong
// pairing still compiles.
static_assert(std::size(kHandlers) == community_protocol::kCallCount, "one reply handler per call");

// One network's id with its two names, one for the community and one for nubo4, and the expired
// value that getNubo4SNSTypeExpired() returns.
struct SnsEntry {
    int snsType;
    const char* community;
    const char* nubo4;
    int expired;
};

const SnsEntry kSnsTable[] = {
    {kSnsQQZone, "qq", "tencent_qzone", 0xff40001},
    {kSnsSinaWeibo, "sina", "sina_weibo", 0xff40002},
    {kSnsTencentWeibo, "tencent", "tencent_weibo", 0xff40003},
};

// Null for a type the table does not hold; the three getters below turn that into "" or 0. The
// result points into a static table and is not to be freed.
const SnsEntry* snsEntry(int snsType)
{
    for (const SnsEntry& entry : kSnsTable) {
        if (entry.snsType == snsType) {
            return &entry;
        }
    }
    return nullptr;
}

const char* keyOf(QPProtocolEngine::CallId id)
{
    return community_protocol::call(id).key;
}

// The page requested, clamped to 32 bits.
int pageIndexOf(const Json::Value& parameters)
{
    // Looking up a member by name is valid only on an object or null value, so other kinds are
    // replaced by null first. The const reference keeps the lookup from inserting "pageindex".
    return convert::int32Value(parameters.isObject() ? parameters["pageindex"] : Json::Value());
}

// A size the caller has already set is kept.
void addSizeType(Json::Value& parameters)
{
    if (!parameters.isMember("sizetype")) {
        parameters["sizetype"] = QPProtocolEngine::sizeType();
    }
}

}  // namespace

QPProtocolEngine* QPProtocolEngine::shareQPProtocolEngine()
{
    return s_protocol.get([] { return new QPProtocolEngine(); });
}

void QPProtocolEngine::destoryQPProtocolEngine()
{
    delete s_protocol.take();
}

QPProtocolEngine::QPProtocolEngine()
{
    QPEngine* engine = QPEngine::shareQPEngine();
    for (const HandlerEntry& entry : kHandlers) {
        const Handler handler = entry.handler;
        // The lambda holds a bare this pointer, so the handler must not outlive this object; the
        // destructor sees to that.
        engine->setReplyHandler(entry.name, [this, handler](QPEngine&, const std::string&, const Json::Value& reply) {
            (this->*handler)(reply);
        });
    }
}

QPProtocolEngine::~QPProtocolEngine()
{
    QPEngine* engine = QPEngine::shareQPEngine();
    for (const HandlerEntry& entry : kHandlers) {
        // Without this the engine would keep lambdas that point to a deleted object.
        engine->setReplyHandler(entry.name, nullptr);
    }
}

std::string QPProtocolEngine::sizeType()
{
    return platform::device().idiom() == platform::DeviceIdiomTablet ? "1024,768" : "480,320";
}

// The digest covers the salt followed by the id; swapping the two would give a different code.
std::string QPProtocolEngine::snsAuthCode(const std::string& snsUserId)
{
    return QPUtils::md5(std::string(kSnsAuthSalt) + snsUserId);
}

// Changes the parameters in place, according to the call. Calls not named in the chain below get
// no added members.
void QPProtocolEngine::prepare(CallId id, Json::Value& parameters)
{
    // The code below sets members by name, which needs an object. Whatever a non-object value held
    // is dropped.
    if (!parameters.isObject()) {
        parameters = Json::Value(Json::objectValue);
    }
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    // A paged list: the store's page index and, from page 1 on, a fresh time stamp.
    auto paged = [&](void (QPDataCenter::*setPage)(int), void (QPDataCenter::*setTime)(long long),
                     long long (QPDataCenter::*time)() const) {
        const int page = pageIndexOf(parameters);
        if (setPage) {
            (store->*setPage)(page);
        }
        // The reset comes before the time is read below, so page 1 is requested with the time just
        // set to 0. A request for page 3 leaves the stored time alone and sends it as it stands.
        if (page == 1) {
            (store->*setTime)(0);
        }
        // Replaces any "time" the caller passed. The cast picks one Json::Value constructor, since
        // a plain long long can be ambiguous where Int64 is another type.
        parameters["time"] = Json::Int64((store->*time)());
    };
    if (id == CallId::SnsLogin) {
        parameters["auth_code"] = snsAuthCode(QPHttpHelper::textForm(parameters["sns_user_id"]));
    } else if (id == CallId::DiscussionList) {
        addSizeType(parameters);
        paged(&QPDataCenter::setDiscussionCurrentIndexPage, &QPDataCenter::setDiscussionLastTime,
              &QPDataCenter::discussionLastTime);
    } else if (id == CallId::GamePicList) {
        addSizeType(parameters);
        paged(&QPDataCenter::setImageIndexPage, &QPDataCenter::setImageLastTime, &QPDataCenter::imageLastTime);
    } else if (id == CallId::GamePlayerList) {
        paged(&QPDataCenter::setPlayerIndexPage, &QPDataCenter::setPlayerLastTime, &QPDataCenter::playerLastTime);
    } else if (id == CallId::ReplyList) {
        addSizeType(parameters);
        // Null because no page index is stored for replies; only their time is.
        paged(nullptr, &QPDataCenter::setReplyLastTime, &QPDataCenter::replyLastTime);
    } else if (id == CallId::LivenessDiscussionList || id == CallId::SearchDiscussionList ||
               id == CallId::LivenessGamePicList) {
        addSizeType(parameters);
        // These lists send a fixed time, as text rather than as a number, and leave the stored
        // times and page indexes untouched.
        parameters["time"] = "0";
    } else if (id == CallId::LivenessGamePlayList) {
        parameters["time"] = "0";
    }
}

// Zero means success. A reply that is no object or has no "error_code" also counts as success, and
// errorMsg is then left as it was. The callers here pass an empty string, so they report code 0
// with an empty message. errorMsg may be null.
int QPProtocolEngine::parseErrorCode(const Json::Value& reply, std::string* errorMsg)
{
    if (!reply.isObject() || !reply.isMember("error_code")) {
        return 0;
    }
    if (errorMsg) {
        *errorMsg = QPEngine::errorMessageOf(reply);
    }
    return QPEngine::errorCodeOf(reply);
}

void QPProtocolEngine::cancelAllReq(const cocos2d::CCObject* page)
{
    // Drops the functions registered for the page, so this removes the receivers; no request is
    // stopped here.
    QPEngine::shareQPEngine()->removeFunctionsOfTarget(page);
}

std::string QPProtocolEngine::getCommunitySNSType(int snsType) const
{
    const SnsEntry* entry = snsEntry(snsType);
    return entry ? entry->community : "";
}

std::string QPProtocolEngine::getNubo4SNSType(int snsType) const
{
    const SnsEntry* entry = snsEntry(snsType);
    return entry ? entry->nubo4 : "";
}

int QPProtocolEngine::getNubo4SNSTypeExpired(int snsType) const
{
    const SnsEntry* entry = snsEntry(snsType);
    return entry ? entry->expired : 0;
}

// ---- Reply handlers ----

void QPProtocolEngine::callBack(const char* key, int code, const std::string& message)
{
    QPEngine::shareQPEngine()->invokeFunctionForKey(key, code, message);
}

// For calls where the receiver gets just the code and message.
void QPProtocolEngine::callBackOnly(const char* key, const Json::Value& reply)
{
    std::string message;
    const int code = parseErrorCode(reply, &message);
    callBack(key, code, message);
}

void QPProtocolEngine::callBackWithReply(const char* key, const Json::Value& reply)
{
    std::string message;
    const int code = parseErrorCode(reply, &message);
    // The function gets a copy of the whole reply as a third argument, also when the code is an
    // error.
    QPEngine::shareQPEngine()->invokeFunctionForKey(key, code, message, Json::Value(reply));
}

// Parses before calling back, so the receiver finds the new data already in the store. On an error
// code the parser is not run.
void QPProtocolEngine::storeAndCallBack(const char* key, const Json::Value& reply,
                                        void (QPDataCenter::*parse)(const Json::Value&))
{
    std::string message;
    const int code = parseErrorCode(reply, &message);
    if (code == 0) {
        (QPDataCenter::shareDataCenter()->*parse)(reply);
    }
    callBack(key, code, message);
}

// Unlike storeAndCallBack(), the parser here can refuse a reply. A reply with code 0 that it
// refuses reaches the receiver as kLocalErrorCode with kFormatErrorText, not as a success.
void QPProtocolEngine::signIn(const char* key, const Json::Value& reply,
                              bool (QPDataCenter::*parse)(const Json::Value&))
{
    std::string message;
    int code = parseErrorCode(reply, &message);
    // The parser runs only when the code is 0, so an error from the server keeps its own code and
    // message.
    if (code == 0 && !(QPDataCenter::shareDataCenter()->*parse)(reply)) {
        code = kLocalErrorCode;
        message = kFormatErrorText;
    }
    callBack(key, code, message);
}

void QPProtocolEngine::respRegsiter(const Json::Value& reply)
{
    signIn(keyOf(CallId::Register), reply, &QPDataCenter::parseRegister);
}

void QPProtocolEngine::respLogin(const Json::Value& reply)
{
    signIn(keyOf(CallId::Login), reply, &QPDataCenter::parseLogin);
}

void QPProtocolEngine::respSnsLogin(const Json::Value& reply)
{
    signIn(keyOf(CallId::SnsLogin), reply, &QPDataCenter::parseSnsLog);
}

void QPProtocolEngine::respGetPwd(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::GetPwd), reply);
}

void QPProtocolEngine::respPostProfile(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::PostProfile), reply, &QPDataCenter::parseUpdateProfile);
}

void QPProtocolEngine::respDiscussionList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::DiscussionList), reply, &QPDataCenter::parseDisscussionList);
}

void QPProtocolEngine::respLivenessDiscussionList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::LivenessDiscussionList), reply, &QPDataCenter::parseLivenessDisscussionList);
}

void QPProtocolEngine::respSearchDiscussionList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::SearchDiscussionList), reply, &QPDataCenter::parseSearchDisscussionList);
}

void QPProtocolEngine::respCreateDiscussion(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::CreateDiscussion), reply);
}

void QPProtocolEngine::respDelDisscussion(const Json::Value& reply)
{
    callBackWithReply(keyOf(CallId::DelDisscussion), reply);
}

void QPProtocolEngine::respLikeDisscussion(const Json::Value& reply)
{
    callBackWithReply(keyOf(CallId::LikeDisscussion), reply);
}

// The parsed list travels to the receiver as a third argument. On an error the receiver still gets
// a list, an empty one, so its signature is the same in both cases.
void QPProtocolEngine::respReplyList(const Json::Value& reply)
{
    std::string message;
    const int code = parseErrorCode(reply, &message);
    QPReplyList replies;
    if (code == 0) {
        QPDataCenter::shareDataCenter()->parseReplyList(reply, &replies);
    }
    QPEngine::shareQPEngine()->invokeFunctionForKey(keyOf(CallId::ReplyList), code, message, std::move(replies));
}

void QPProtocolEngine::respCreateReply(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::CreateReply), reply);
}

void QPProtocolEngine::respLikeReply(const Json::Value& reply)
{
    callBackWithReply(keyOf(CallId::LikeReply), reply);
}

void QPProtocolEngine::respDeleteReply(const Json::Value& reply)
{
    callBackWithReply(keyOf(CallId::DeleteReply), reply);
}

void QPProtocolEngine::respGamePicList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::GamePicList), reply, &QPDataCenter::parsePicList);
}

void QPProtocolEngine::respLivenessGamePicList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::LivenessGamePicList), reply, &QPDataCenter::parseLivenessPicList);
}

void QPProtocolEngine::respGamePicCreate(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::GamePicCreate), reply);
}

// Unlike the likes of discussions and replies, this one does not pass the reply on; its receiver
// takes code and message alone.
void QPProtocolEngine::respGamePicLike(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::GamePicLike), reply);
}

void QPProtocolEngine::respGamePlayerList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::GamePlayerList), reply, &QPDataCenter::parsePlayerList);
}

void QPProtocolEngine::respLivenessGamePlayList(const Json::Value& reply)
{
    storeAndCallBack(keyOf(CallId::LivenessGamePlayList), reply, &QPDataCenter::parseLivenessPlayerList);
}

// Works like respReplyList(): the games are handed over as an argument, and the list is empty on
// an error.
void QPProtocolEngine::respGameList(const Json::Value& reply)
{
    std::string message;
    const int code = parseErrorCode(reply, &message);
    QPGameList games;
    if (code == 0) {
        QPDataCenter::shareDataCenter()->parseJoinedGameList(reply, &games);
    }
    QPEngine::shareQPEngine()->invokeFunctionForKey(keyOf(CallId::GameList), code, message, std::move(games));
}

void QPProtocolEngine::respReport(const Json::Value& reply)
{
    callBackOnly(keyOf(CallId::Report), reply);
}

}  // namespace qp
