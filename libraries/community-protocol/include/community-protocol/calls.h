#pragma once
// The community protocol's calls, one table for the client and the server: each call's name,
// path key, HTTP method, URL path and parameters. A URL is the API host + kApiPrefix + the
// call's path. Three list calls have a variant ("path|flag") that fetches the same URL with
// other parameters; the client tells their replies apart by the flag, the server serves the
// path once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace community_protocol {

// Every call's URL path starts with it.
constexpr const char* kApiPrefix = "/2";

enum class Method { Get, Post };

// What a parameter's value is on the wire.
enum class Kind {
    Text,          // UTF-8 text
    Integer,       // a decimal integer (page, size, action, sort order, type)
    Id,            // a 64-bit id in decimal
    Time,          // a 64-bit time stamp in decimal; 0 asks for a new first page
    PictureFiles,  // paths of picture files, sent as the file parts "images0", "images1", ...
    Picture,       // picture bytes, sent as the file part "images0"
    HeadPicture,   // picture bytes, sent as the file part "head"
};

struct Param {
    const char* name;  // as the caller names it ("filePath" for the parts "images%i")
    Kind kind;
    bool required;  // the server refuses the call without it
};

enum class CallId {
    Register,
    Login,
    SnsLogin,
    GetPwd,
    PostProfile,
    DiscussionList,
    LivenessDiscussionList,
    SearchDiscussionList,
    CreateDiscussion,
    DelDisscussion,
    LikeDisscussion,
    ReplyList,
    CreateReply,
    LikeReply,
    DeleteReply,
    GamePicList,
    LivenessGamePicList,
    GamePicCreate,
    GamePicLike,
    GamePlayerList,
    LivenessGamePlayList,
    GameList,
    Report,
};
constexpr size_t kCallCount = static_cast<size_t>(CallId::Report) + 1;

struct Call {
    CallId id;
    const char* name;  // "DiscussionList"
    const char* key;   // the path key: the path, or path + "|" + flag for a variant
    Method method;
    const char* path;  // after kApiPrefix: "/comment/game/list"
    const char* flag;  // "" or the variant's flag ("replycount")
    const Param* params;
    size_t paramCount;

    const Param* begin() const { return params; }
    const Param* end() const { return params + paramCount; }
};

// The calls in CallId order.
const std::vector<Call>& calls();
const Call& call(CallId id);
// The path key's call; null for another key.
const Call* callByKey(std::string_view key);
// The calls of a URL path after the prefix (a list and its variant share one); empty for none.
std::vector<const Call*> callsAtPath(std::string_view path);
// kApiPrefix + path: "/2/comment/game/list".
std::string urlPath(const Call& call);
const char* methodName(Method method);
// The parameter of that name; null when the call has none.
const Param* findParam(const Call& call, std::string_view name);
// The call needs the member's sign-in token.
bool needsToken(const Call& call);
// The names a caller handed that the call does not take (a programming error of the caller).
std::vector<std::string> unknownParams(const Call& call, const std::vector<std::string>& names);

}  // namespace community_protocol
