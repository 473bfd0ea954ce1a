#pragma once
// The community server's calls: one request operation and one reply handler per call. A
// request adds what the protocol needs (paging "time", the network sign-in's "auth_code",
// "sizetype" when the page gave none), sets the store's paging state and goes through the
// dispatcher under its path key with the page's callback. The reply handler reads the error
// code, lets the store parse a successful reply and calls the page back with (code, message)
// and, for six calls, a third argument. Main thread only.
#include <string>

#include <json/value.h>

#include "community-protocol/calls.h"
#include "qp/qp_call_check.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_models.h"

namespace qp {

// The third callback arguments: the replies or games of one reply (empty on failure).
using QPReplyList = QPList<QPReply>;
using QPGameList = QPList<QPGame>;

class QPProtocolEngine {
public:
    using CallId = community_protocol::CallId;

    // The salt of the network sign-in's "auth_code" (MD5 of salt + network user id).
    static constexpr const char* kSnsAuthSalt = "vurude.kq";

    // The one facade; creating it plugs its reply handlers into the dispatcher.
    static QPProtocolEngine* shareQPProtocolEngine();
    // Drops the facade and unplugs its handlers.
    static void destoryQPProtocolEngine();

    // ---- Requests: the parameters may gain entries; the callback is target->aSelector ----
    // Accounts.
    template <class T, class... P>
    void reqRegister(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::Register, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLogin(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::Login, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqSnsLogin(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::SnsLogin, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqGetPwd(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GetPwd, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqPostProfile(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::PostProfile, parameters, target, aSelector);
    }
    // Discussions.
    template <class T, class... P>
    void reqDiscussionList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::DiscussionList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLivenessDiscussionList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::LivenessDiscussionList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqSearchDiscussionList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::SearchDiscussionList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqCreateDiscussion(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::CreateDiscussion, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqDelDisscussion(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::DelDisscussion, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLikeDisscussion(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::LikeDisscussion, parameters, target, aSelector);
    }
    // Replies.
    template <class T, class... P>
    void reqReplyList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::ReplyList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqCreateReply(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::CreateReply, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLikeReply(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::LikeReply, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqDeleteReply(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::DeleteReply, parameters, target, aSelector);
    }
    // Screenshots.
    template <class T, class... P>
    void reqGamePicList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GamePicList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLivenessGamePicList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::LivenessGamePicList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqGamePicCreate(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GamePicCreate, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqGamePicLike(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GamePicLike, parameters, target, aSelector);
    }
    // Players and games.
    template <class T, class... P>
    void reqGamePlayerList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GamePlayerList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqLivenessGamePlayList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::LivenessGamePlayList, parameters, target, aSelector);
    }
    template <class T, class... P>
    void reqGameList(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::GameList, parameters, target, aSelector);
    }
    // Reports.
    template <class T, class... P>
    void reqReport(Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        send(CallId::Report, parameters, target, aSelector);
    }

    // ---- Reply handlers (the dispatcher calls them with the reply object) ----
    void respRegsiter(const Json::Value& reply);
    void respLogin(const Json::Value& reply);
    void respSnsLogin(const Json::Value& reply);
    void respGetPwd(const Json::Value& reply);
    void respPostProfile(const Json::Value& reply);
    void respDiscussionList(const Json::Value& reply);
    void respLivenessDiscussionList(const Json::Value& reply);
    void respSearchDiscussionList(const Json::Value& reply);
    void respCreateDiscussion(const Json::Value& reply);
    void respDelDisscussion(const Json::Value& reply);
    void respLikeDisscussion(const Json::Value& reply);
    void respReplyList(const Json::Value& reply);
    void respCreateReply(const Json::Value& reply);
    void respLikeReply(const Json::Value& reply);
    void respDeleteReply(const Json::Value& reply);
    void respGamePicList(const Json::Value& reply);
    void respLivenessGamePicList(const Json::Value& reply);
    void respGamePicCreate(const Json::Value& reply);
    void respGamePicLike(const Json::Value& reply);
    void respGamePlayerList(const Json::Value& reply);
    void respLivenessGamePlayList(const Json::Value& reply);
    void respGameList(const Json::Value& reply);
    void respReport(const Json::Value& reply);

    // 0 without "error_code"; else its value, with the message set to "error_msg".
    static int parseErrorCode(const Json::Value& reply, std::string* errorMsg);
    // Forgets the page's pending callbacks; their replies still reach the store.
    void cancelAllReq(const cocos2d::CCObject* page);

    // "qq", "sina", "tencent" for the community SNS ids; "" for another id.
    std::string getCommunitySNSType(int snsType) const;
    // "tencent_qzone", "sina_weibo", "tencent_weibo"; "" for another id.
    std::string getNubo4SNSType(int snsType) const;
    // 0xff4000n for 0xff2000n; 0 for another id.
    int getNubo4SNSTypeExpired(int snsType) const;

    // "1024,768" on a tablet, else "480,320".
    static std::string sizeType();
    // MD5 of the salt followed by the network user id, 32 lower-case hex digits.
    static std::string snsAuthCode(const std::string& snsUserId);

    QPProtocolEngine(const QPProtocolEngine&) = delete;
    QPProtocolEngine& operator=(const QPProtocolEngine&) = delete;

private:
    QPProtocolEngine();
    ~QPProtocolEngine();

    // Sends under the call's path key; a parameter the call does not take is a slip of the page.
    template <class T, class... P>
    void send(CallId id, Json::Value& parameters, T* target, void (T::*aSelector)(P...))
    {
        const community_protocol::Call& call = community_protocol::call(id);
        prepare(id, parameters);
        checkCallParameters(call, parameters);
        QPEngine::shareQPEngine()->request(call.key, "", parameters, target, aSelector);
    }
    // The entries the protocol adds and the store's paging state, before sending.
    void prepare(CallId id, Json::Value& parameters);
    // The page's callback with (code, message).
    static void callBack(const char* key, int code, const std::string& message);
    // A sign-in reply: the store's parser, a reply it refuses a format failure.
    void signIn(const char* key, const Json::Value& reply, bool (QPDataCenter::*parse)(const Json::Value&));
    // A call whose callback also gets a copy of the reply.
    static void callBackWithReply(const char* key, const Json::Value& reply);
    // A call that stores nothing.
    static void callBackOnly(const char* key, const Json::Value& reply);
    void storeAndCallBack(const char* key, const Json::Value& reply, void (QPDataCenter::*parse)(const Json::Value&));
};

}  // namespace qp
