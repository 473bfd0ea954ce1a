#pragma once
// The publisher's server for tests and local runs, on the loopback test server: tokens for
// registered applications, the service keys, feature reports and diagnostic log uploads, from
// seed files.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "loopback_server/loopback_server.h"

namespace publisherserver {

struct Seed {
    std::map<std::string, std::string> apps;  // application key -> secret
    std::string appKeys;                      // the service key document (JSON text)
    std::string moreGames;                    // the more-games document (JSON text); empty: no games
};

// Reads "apps.json" ({"key": "secret", ...}), "thirdparty_appkeys.json" and "moregames.json"
// ({"games": [...]}) of the folder; false with a reason.
bool loadSeed(const std::string& folder, Seed* seed, std::string* error);

// Answers on the server (API version "2"):
//  POST /2/oauth2/authorize.json      app_key, app_secret -> {"access_token", "expires_in"}
//                                     (400 {"error_code":21323} for an unknown pair)
//  GET  /2/app/thirdparty_appkeys.json access_token -> the key document
//                                     ({"error_code":100104} for a token it did not issue)
//  GET  /2/games/moregames.json       access_token, platform -> the more-games document
//                                     ({"error_code":100104} for a token it did not issue)
//  POST /portalapi/2/sdk/notify_feature_implemented.json -> {"success":true,"feature_id":N}
//  POST /log                          a diagnostic log upload -> {}
//  GET  /2/sns/list.json              the offered SNS ({"sns": [...]})
//  POST /2/sns/authorize.json         sns_id -> {"url": the sign-in page below}
//  GET  /sns/page?sns_id=X            a sign-in form; with the session cookie straight to the
//                                     callback
//  POST /sns/page/approve             sets the session cookie and redirects to
//                                     "nubo4://cb?sns_id=X&uid=1&access_token=abc"
//  /2/statuses/..., /2/users/show.json, /2/friendships/...: the SNS calls; an SNS token it
//                                     did not issue gets {"error_code":110301}
//  GET  /2/friendships/mutual_friends.json count, cursor -> a page of the friend list:
//                                     {"users", "total_number", "next_cursor"} (0 on the last)
//  POST /2/statuses/update.json, pic_update.json: recorded as posts (with the "pic" part)
// The SNS calls need the application token as the others do.
// Each request is told to `log` (one line, secrets masked) when it is set.
class Routes {
public:
    // The server options of publisher-server: bodies up to kMaxBodyBytes, the latest
    // kRequestsKept requests recorded, each with the first kRecordBytesKept bytes of its body,
    // fields and parts (and their whole sizes).
    static constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr size_t kRequestsKept = 64;
    static constexpr size_t kRecordBytesKept = 64 * 1024;
    static testsupport::LoopbackServer::Options serverOptions();

    Routes(testsupport::LoopbackServer& server, Seed seed);
    void setLog(std::function<void(const std::string& line)> log);
    // The tokens issued so far.
    int tokensIssued() const;
    // A status posted through the SNS calls; the latest kPostsKept are kept, each with the
    // first kPostBytesKept bytes of its status and of its picture.
    static constexpr size_t kPostsKept = 64;
    static constexpr size_t kPostBytesKept = 256 * 1024;
    struct Post {
        std::string path;
        std::string sns;
        std::string status;
        std::string picType;     // the "pic" part's content type, "" without one
        std::string picContent;  // its first bytes
        size_t picSize = 0;      // its whole length
    };
    std::vector<Post> posts() const;
    // The mutual friends served in pages (by default kDefaultFriends townsfolk).
    void setFriends(const Json::Value& users);
    static constexpr int kDefaultFriends = 450;
    // The SNS token and user id the sign-in page hands out.
    static constexpr const char* kSnsToken = "abc";
    static constexpr const char* kSnsUid = "1";

private:
    void addSnsRoutes(testsupport::LoopbackServer& server);
    struct State;
    std::shared_ptr<State> m;
};

}  // namespace publisherserver
