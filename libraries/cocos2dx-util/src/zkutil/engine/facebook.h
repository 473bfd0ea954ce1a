#pragma once
// The social network's facade: log in and out, the player's profile and friends, invites,
// scores, custom actions, app requests, photo uploads and raw Graph and FQL requests. Every
// operation answers at once with a request id; the reply reaches the delegate later, on the
// main thread, with the request type and either a dictionary made from the JSON reply or an
// error code and message. Nothing in the game connects it yet.
#include <map>
#include <string>
#include <vector>

#include "CCMutableDictionary.h"
#include "CCObject.h"
#include "CCSelector.h"
#include "zkutil/retained_listener.h"

namespace zkutil {

// The request types every reply carries.
enum FacebookRequestType {
    FacebookRequest_Login = 0,
    FacebookRequest_Logout = 1,
    FacebookRequest_Me = 2,
    FacebookRequest_Friends = 3,
    FacebookRequest_FriendInvite = 4,
    FacebookRequest_AppFriends = 5,
    FacebookRequest_PostScore = 6,
    FacebookRequest_GetScore = 7,
    FacebookRequest_PostAction = 8,
    FacebookRequest_GetAction = 9,
    FacebookRequest_PostAppRequest = 10,
    FacebookRequest_GetAppRequests = 11,
    FacebookRequest_DeleteAppRequest = 12,
    FacebookRequest_UploadPhoto = 13,
    FacebookRequest_RawGraph = 14,
    FacebookRequest_RawFQL = 15,
    FacebookRequest_RawFQLBatch = 16,
};

// Implemented by an engine object (the facade retains it).
class CCFacebookDelegate {
public:
    virtual ~CCFacebookDelegate() = default;
    // The dictionary may be null (the reply was not a JSON object).
    virtual void onSuccess(int type, int requestId, cocos2d::CCDictionary* dictionary) = 0;
    virtual void onFailure(int type, int requestId, int errorCode, const std::string& message) = 0;
};

using FacebookParameters = std::map<std::string, std::string>;

class CCFacebookPlatform {
public:
    virtual ~CCFacebookPlatform() = default;
    virtual void registerAppId(const char* appId, const char* appSecret, const char* urlSchemeSuffix) = 0;
    virtual bool isSessionValid() = 0;
    virtual int requestAuthorize(const char* ignored, const char* permissions) = 0;
    virtual int requestLogout() = 0;
    virtual int requestMe(const char* fields) = 0;
    virtual int requestFriends() = 0;
    virtual int requestFriendInvite(const char* message, const char* to) = 0;
    virtual int requestAppFriends() = 0;
    virtual int requestPostScore(int score) = 0;
    virtual int requestGetScore() = 0;
    virtual int requestPostAction(const char* actionType, const char* objectType,
                                  const FacebookParameters& parameters) = 0;
    virtual int requestGetAction(const char* actionType, const char* objectType, const char* user) = 0;
    virtual int requestGetAppRequests() = 0;
    virtual int requestPostAppRequest(const char* userId, const char* message, const FacebookParameters& data) = 0;
    virtual int requestDeleteAppRequest(const char* requestId) = 0;
    // The bytes are copied.
    virtual int requestUploadPhoto(const unsigned char* bytes, size_t length) = 0;
    virtual int requestRawGraph(const char* path) = 0;
    virtual int requestRawFQL(const char* query) = 0;
    virtual int requestRawFQLBatch(int count, const char* const* queries) = 0;
};

// The facade: forwards to FacebookWrapper. One instance for the process.
class CCFacebook : public cocos2d::CCObject, public CCFacebookPlatform {
public:
    static CCFacebook* sharedInstance();

    // Releases the old delegate, retains the new one (null allowed).
    void setDelegate(CCFacebookDelegate* delegate) { m_delegate.set(delegate); }
    CCFacebookDelegate* getDelegate() const { return m_delegate.get(); }

    void registerAppId(const char* appId, const char* appSecret, const char* urlSchemeSuffix) override;
    bool isSessionValid() override;
    int requestAuthorize(const char* ignored, const char* permissions) override;
    int requestLogout() override;
    int requestMe(const char* fields) override;
    int requestFriends() override;
    int requestFriendInvite(const char* message, const char* to) override;
    int requestAppFriends() override;
    int requestPostScore(int score) override;
    int requestGetScore() override;
    int requestPostAction(const char* actionType, const char* objectType,
                          const FacebookParameters& parameters) override;
    int requestGetAction(const char* actionType, const char* objectType, const char* user) override;
    int requestGetAppRequests() override;
    int requestPostAppRequest(const char* userId, const char* message, const FacebookParameters& data) override;
    int requestDeleteAppRequest(const char* requestId) override;
    int requestUploadPhoto(const unsigned char* bytes, size_t length) override;
    int requestRawGraph(const char* path) override;
    int requestRawFQL(const char* query) override;
    int requestRawFQLBatch(int count, const char* const* queries) override;

private:
    CCFacebook() = default;
    RetainedListener<CCFacebookDelegate> m_delegate;
};

// A reply text for the delegate (main thread): a JSON object whose "error", "error_type" or
// "error_code" entry is set becomes onFailure with the message and code found in it
// ("failed with unknown error" and -1 when missing); anything else is onSuccess, with the
// object or null.
class FacebookRequestSuccess : public cocos2d::CCSelector {
public:
    FacebookRequestSuccess(int type, int requestId, std::string reply)
        : m_type(type), m_requestId(requestId), m_reply(std::move(reply))
    {
    }
    void run() override;
    // The same for a given delegate (tests, fuzzing).
    static void deliver(CCFacebookDelegate* delegate, int type, int requestId, const std::string& reply);

private:
    int m_type;
    int m_requestId;
    std::string m_reply;
};

class FacebookRequestFailed : public cocos2d::CCSelector {
public:
    FacebookRequestFailed(int type, int requestId, int errorCode, std::string message)
        : m_type(type), m_requestId(requestId), m_errorCode(errorCode), m_message(std::move(message))
    {
    }
    void run() override;

private:
    int m_type;
    int m_requestId;
    int m_errorCode;
    std::string m_message;
};

}  // namespace zkutil
