/*
 * Holds the table of community calls as compile-time constants and answers lookups on it. Shared
 * parameter constants make up the parameter arrays, the arrays go into kCalls, and a static_assert
 * ties the order of kCalls to CallId, so that call() can index where callByKey() and callsAtPath()
 * scan. calls() copies the table once into a vector that nothing alters afterwards. Questions
 * about a call's parameters, such as needsToken() and unknownParams(), go through findParam().
 */
#include "community-protocol/calls.h"

#include <iterator>

namespace community_protocol {

namespace {

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// Shared parameters.
constexpr Param kToken{"token", Kind::Text, kRequired};
constexpr Param kGameId{"game_id", Kind::Id, kRequired};
constexpr Param kPageIndex{"pageindex", Kind::Integer, kOptional};
constexpr Param kPageSize{"pagesize", Kind::Integer, kOptional};
constexpr Param kTime{"time", Kind::Time, kOptional};
constexpr Param kSizeType{"sizetype", Kind::Text, kOptional};  // "480,320" or "1024,768"
constexpr Param kSortBy{"sortby", Kind::Integer, kOptional};
constexpr Param kSortType{"sorttype", Kind::Integer, kOptional};  // 1: by activity
// findParam() compares names letter by letter, so the spelling has to stay as it is: with other
// letters, unknownParams() would report callers that pass "displayRelyCount".
constexpr Param kReplyCountShown{"displayRelyCount", Kind::Integer, kOptional};
constexpr Param kAction{"action", Kind::Integer, kRequired};  // 1 like, 2 dislike
constexpr Param kContent{"content", Kind::Text, kOptional};
constexpr Param kPostKey{"post_key", Kind::Text, kOptional};  // the same post sent again is stored once
constexpr Param kDiscussionId{"qna_id", Kind::Id, kRequired};
constexpr Param kReplyId{"reply_id", Kind::Id, kRequired};

// No token here or in the next three tables down to kGetPwd, so needsToken() is false for these
// calls.
constexpr Param kRegister[] = {
    {"email", Kind::Text, kRequired},
    {"password", Kind::Text, kRequired},
    {"nickname", Kind::Text, kRequired},
};
constexpr Param kLogin[] = {
    {"email", Kind::Text, kRequired},
    {"password", Kind::Text, kRequired},
};
constexpr Param kSnsLogin[] = {
    {"sns_user_id", Kind::Text, kRequired},
    {"snstype", Kind::Text, kRequired},
    {"auth_code", Kind::Text, kRequired},  // md5 of the salt and the network user id
};
constexpr Param kGetPwd[] = {
    {"email", Kind::Text, kRequired},
};
// A network's binding ("<network>_id") or the profile of a network sign-in.
constexpr Param kPostProfile[] = {
    kToken,
    {"sina_id", Kind::Text, kOptional},
    {"tencent_id", Kind::Text, kOptional},
    {"qq_id", Kind::Text, kOptional},
    {"nickname", Kind::Text, kOptional},
    {"sex", Kind::Text, kOptional},
    {"headData", Kind::HeadPicture, kOptional},
};
constexpr Param kDiscussionList[] = {kPageIndex, kPageSize, kGameId, kSizeType, kReplyCountShown, kTime};
// Adds sortby and sorttype to the plain list's parameters; both calls fetch the same URL.
constexpr Param kLivenessDiscussionList[] = {kPageIndex, kPageSize, kGameId,          kSizeType,
                                             kSortBy,    kSortType, kReplyCountShown, kTime};
// The search and the replies take the lists' "sorttype" too.
constexpr Param kSearchDiscussionList[] = {
    kPageIndex, kPageSize, kGameId, kSizeType, {"keyword", Kind::Text, kOptional}, kReplyCountShown, kTime, kSortType};
// Text and pictures are each optional, so a post with pictures alone fits the table. "filePath"
// takes paths, unlike the picture bytes of kGamePicCreate.
constexpr Param kCreateDiscussion[] = {
    kToken, kGameId, kContent, {"filePath", Kind::PictureFiles, kOptional}, kPostKey};
constexpr Param kDelDisscussion[] = {kDiscussionId, kToken};
constexpr Param kLikeDisscussion[] = {kDiscussionId, kToken, kAction};
constexpr Param kReplyList[] = {kPageIndex, kPageSize, kDiscussionId, kSizeType, kTime, kSortType};
constexpr Param kCreateReply[] = {
    kToken, kDiscussionId, kContent, {"filePath", Kind::PictureFiles, kOptional}, kPostKey};
constexpr Param kLikeReply[] = {kReplyId, kToken, kAction};
constexpr Param kDeleteReply[] = {kReplyId, kToken};
constexpr Param kGamePicList[] = {kPageIndex, kPageSize, kGameId, kSizeType, kTime};
constexpr Param kLivenessGamePicList[] = {kPageIndex, kPageSize, kGameId, kSizeType, kSortBy, kSortType, kTime};
constexpr Param kGamePicCreate[] = {
    kToken,
    kGameId,
    {"platform", Kind::Text, kOptional},
    {"description", Kind::Text, kOptional},
    {"fileData", Kind::Picture, kRequired},
    kPostKey,
};
constexpr Param kGamePicLike[] = {kToken, {"album_id", Kind::Id, kRequired}, kAction};
// Serves both GamePlayerList and LivenessGamePlayList: the plain list already takes the sort
// parameters, so its variant needs no array of its own.
constexpr Param kGamePlayerList[] = {kPageIndex, kPageSize, kGameId, kSortBy, kSortType, kTime};
constexpr Param kGameList[] = {
    kPageIndex,
    kPageSize,
    {"user_id", Kind::Id, kRequired},
    kSortBy,
    kSortType,
    {"paytype", Kind::Integer, kOptional},
    {"disply_follower_count", Kind::Integer, kOptional},
    kTime,  // read like every list's, not sent
};
constexpr Param kReport[] = {
    kToken,
    {"type", Kind::Integer, kRequired},  // 5 a discussion, 6 a picture
    {"type_id", Kind::Id, kRequired},
    kContent,
};

// Builds one row. #id makes the name from the enumerator, so the two cannot differ, and std::size
// counts the parameters, which needs params to be an array and not a pointer. LikeReply, for
// instance, gets a paramCount of 3.
#define COMMUNITY_CALL(id, key, method, path, flag, params)                         \
    Call                                                                            \
    {                                                                               \
        CallId::id, #id, key, Method::method, path, flag, params, std::size(params) \
    }

// A new call needs its enumerator and its row at the same position. kCallCount counts up to
// Report, so Report has to stay last or kCallCount has to change. A variant's key is written out
// by hand and must remain path + "|" + flag.
constexpr Call kCalls[] = {
    COMMUNITY_CALL(Register, "/user/account/register", Post, "/user/account/register", "", kRegister),
    COMMUNITY_CALL(Login, "/user/account/login", Post, "/user/account/login", "", kLogin),
    COMMUNITY_CALL(SnsLogin, "/user/sns/login", Post, "/user/sns/login", "", kSnsLogin),
    COMMUNITY_CALL(GetPwd, "/user/account/Retrievepass", Post, "/user/account/Retrievepass", "", kGetPwd),
    COMMUNITY_CALL(PostProfile, "/user/account/update", Post, "/user/account/update", "", kPostProfile),
    COMMUNITY_CALL(DiscussionList, "/comment/game/list", Get, "/comment/game/list", "", kDiscussionList),
    COMMUNITY_CALL(LivenessDiscussionList, "/comment/game/list|replycount", Get, "/comment/game/list", "replycount",
                   kLivenessDiscussionList),
    COMMUNITY_CALL(SearchDiscussionList, "/comment/game/search", Get, "/comment/game/search", "",
                   kSearchDiscussionList),
    COMMUNITY_CALL(CreateDiscussion, "/comment/game/create", Post, "/comment/game/create", "", kCreateDiscussion),
    COMMUNITY_CALL(DelDisscussion, "/comment/game/delete", Post, "/comment/game/delete", "", kDelDisscussion),
    COMMUNITY_CALL(LikeDisscussion, "/comment/game/like", Post, "/comment/game/like", "", kLikeDisscussion),
    COMMUNITY_CALL(ReplyList, "/comment/reply/list", Get, "/comment/reply/list", "", kReplyList),
    COMMUNITY_CALL(CreateReply, "/comment/reply/create", Post, "/comment/reply/create", "", kCreateReply),
    COMMUNITY_CALL(LikeReply, "/comment/reply/like", Post, "/comment/reply/like", "", kLikeReply),
    COMMUNITY_CALL(DeleteReply, "/comment/reply/delete", Post, "/comment/reply/delete", "", kDeleteReply),
    COMMUNITY_CALL(GamePicList, "/game/image/list", Get, "/game/image/list", "", kGamePicList),
    COMMUNITY_CALL(LivenessGamePicList, "/game/image/list|likecount", Get, "/game/image/list", "likecount",
                   kLivenessGamePicList),
    COMMUNITY_CALL(GamePicCreate, "/game/image/create", Post, "/game/image/create", "", kGamePicCreate),
    COMMUNITY_CALL(GamePicLike, "/game/image/like", Post, "/game/image/like", "", kGamePicLike),
    COMMUNITY_CALL(GamePlayerList, "/user/account/list", Get, "/user/account/list", "", kGamePlayerList),
    COMMUNITY_CALL(LivenessGamePlayList, "/user/account/list|postcount", Get, "/user/account/list", "postcount",
                   kGamePlayerList),
    COMMUNITY_CALL(GameList, "/user/game/list", Get, "/user/game/list", "", kGameList),
    COMMUNITY_CALL(Report, "/message/report/create", Post, "/message/report/create", "", kReport),
};

#undef COMMUNITY_CALL

// Constexpr so that the static_assert below can run it. With the rows of Login and SnsLogin
// swapped, index 1 would hold id 2 and the result would be false.
constexpr bool inIdOrder()
{
    for (size_t i = 0; i < std::size(kCalls); ++i) {
        if (static_cast<size_t>(kCalls[i].id) != i) {
            return false;
        }
    }
    return true;
}

// Stops the build when a row is missing or misplaced, because call() would then return another
// call's row. Report has the value 22, so 23 rows are expected.
static_assert(std::size(kCalls) == kCallCount && inIdOrder(), "one entry per call, in CallId order");

}  // namespace

// The local static is built once even when several threads arrive first, and it is not changed
// later, so pointers to its entries may be kept.
const std::vector<Call>& calls()
{
    static const std::vector<Call> all(std::begin(kCalls), std::end(kCalls));
    return all;
}

// Indexes without a range check: the id has to be one of the CallId enumerators, not an arbitrary
// number cast to CallId.
const Call& call(CallId id)
{
    return calls()[static_cast<size_t>(id)];
}

// Compares whole keys, so "/comment/game/list" finds DiscussionList and only
// "/comment/game/list|replycount" finds LivenessDiscussionList.
const Call* callByKey(std::string_view key)
{
    for (const Call& entry : calls()) {
        if (key == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

// Compares the path without kApiPrefix: "/comment/game/list" gives DiscussionList and
// LivenessDiscussionList in CallId order, while "/2/comment/game/list" gives nothing.
std::vector<const Call*> callsAtPath(std::string_view path)
{
    std::vector<const Call*> found;
    for (const Call& entry : calls()) {
        if (path == entry.path) {
            found.push_back(&entry);
        }
    }
    return found;
}

// Leaves the flag out, so a variant and its plain list yield the same path.
std::string urlPath(const Call& call)
{
    return std::string(kApiPrefix) + call.path;
}

const char* methodName(Method method)
{
    return method == Method::Get ? "GET" : "POST";
}

const Param* findParam(const Call& call, std::string_view name)
{
    for (const Param& param : call) {
        if (name == param.name) {
            return &param;
        }
    }
    return nullptr;
}

// Read from the parameter tables, so giving a call kToken is all it takes to make this true; an
// optional token would not count.
bool needsToken(const Call& call)
{
    const Param* token = findParam(call, "token");
    return token != nullptr && token->required;
}

// Keeps the order and the repeats of the names given. For Login, "email" and "phone" give "phone";
// a missing required parameter is not reported here.
std::vector<std::string> unknownParams(const Call& call, const std::vector<std::string>& names)
{
    std::vector<std::string> unknown;
    for (const std::string& name : names) {
        if (findParam(call, name) == nullptr) {
            unknown.push_back(name);
        }
    }
    return unknown;
}

}  // namespace community_protocol
