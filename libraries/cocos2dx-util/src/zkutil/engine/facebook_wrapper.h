#pragma once
// The facade's desktop side over the social network's SDK (platform::SocialSdk). SDK calls,
// reply tasks and delegate calls happen on the main thread; posting a score, posting an app
// request and deleting one run on threads of their own, which have the main thread fetch the
// application's access token and the player's id when missing and wait for them at most
// fetchTimeout() seconds. Tokens and secrets never reach a log.
#include <string>

#include "zkutil/engine/facebook.h"

namespace zkutil {

class FacebookWrapper {
public:
    // Entries of the user defaults.
    static constexpr const char* kAccessTokenKey = "FBAccessTokenKey";
    static constexpr const char* kExpirationDateKey = "FBExpirationDateKey";

    static void registerAppId(const char* appId, const char* appSecret, const char* urlSchemeSuffix);
    static bool isSessionValid();
    static int requestAuthorize(const char* ignored, const char* permissions);
    static int requestLogout();
    static int requestMe(const char* fields);
    static int requestFriends();
    static int requestFriendInvite(const char* message, const char* to);
    static int requestAppFriends();
    static int requestPostScore(int score);
    static int requestGetScore();
    static int requestPostAction(const char* actionType, const char* objectType, const FacebookParameters& parameters);
    static int requestGetAction(const char* actionType, const char* objectType, const char* user);
    static int requestGetAppRequests();
    static int requestPostAppRequest(const char* userId, const char* message, const FacebookParameters& data);
    static int requestDeleteAppRequest(const char* requestId);
    static int requestUploadPhoto(const unsigned char* bytes, size_t length);
    static int requestRawGraph(const char* path);
    static int requestRawFQL(const char* query);
    static int requestRawFQLBatch(int count, const char* const* queries);
    static bool handleOpenURL(const std::string& url);
    static void extendAccessTokenIfNeeded();

    // The invite dialog's result URL as a JSON array of {"uid": ...} (digits as numbers,
    // anything else as a string), one per "to[i]" of its query.
    static std::string inviteResult(const std::string& url);

    // How long a runner waits for a token or id fetch (10 s).
    static void setFetchTimeout(double seconds);
    static double fetchTimeout();
    // Runner threads not yet finished; joinRunners() waits for all of them.
    static int runningRunners();
    static void joinRunners();
    // Whether a token or id is kept (tests).
    static bool hasApplicationToken();
    static std::string userId();
    // Joins the runners and forgets the registration, the token, the id and the counter (tests).
    static void reset();
};

}  // namespace zkutil
