// The 23 calls over plain libcurl: reply keys and JSON types, tokens, accounts, paging,
// uploads, social-network sign-in, search and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "community-server/crypto.h"
#include "community_test_support.h"

using namespace communitytest;

namespace {

// Key -> JSON type: 'i' integer, 's' string, 'a' array, 'o' object.
using Shape = std::vector<std::pair<std::string, char>>;

// The keys of an account object as it stands in lists and in "creator"; the sign-in calls add
// "token" through plus(). Keys are compared letter by letter with the reply, so a string changed
// here on its own, "image_conut" included, fails twice: once as a missing key and once as an
// unexpected one.
const Shape kMember = {{"user_id", 'i'},    {"email", 's'},    {"nickname", 's'},        {"sex", 'i'},
                       {"city", 's'},       {"head_url", 's'}, {"achievement_url", 's'}, {"qna_count", 'i'},
                       {"image_conut", 'i'}};
// "creator" and "images" are only checked as object and array here; the test goes into them
// afterwards with kMember and the {"url"} shape.
const Shape kDiscussion = {{"qna_id", 'i'},  {"up", 'i'},      {"down", 'i'},        {"images", 'a'},
                           {"creator", 'o'}, {"content", 's'}, {"reply_total", 'i'}, {"create_time", 'i'}};
const Shape kReply = {{"id", 'i'},   {"content", 's'}, {"create_time", 'i'}, {"up", 'i'},
                      {"down", 'i'}, {"creator", 'o'}, {"images", 'a'}};
// The time key is "ctime" here, while discussions and replies use "create_time", so these shapes
// can't share one list of common keys.
const Shape kPicture = {{"up", 'i'},      {"down", 'i'},  {"url", 's'}, {"description", 's'},
                        {"creator", 'o'}, {"ctime", 'i'}, {"id", 'i'}};
// "download_url" is an object, not a string: the test then expects exactly "iphone" and "ipad"
// strings inside it.
const Shape kGame = {{"icon_url", 's'}, {"download_url", 'o'}};

// A null value matches none of the letters, which is how expectShape notices a missing key.
// jsoncpp's isInt64 goes by the value, so a real number without a fraction, such as 3.0, passes as
// 'i' too.
bool hasType(const Json::Value& value, char type)
{
    switch (type) {
    case 'i': return value.isInt64() && !value.isBool();
    case 's': return value.isString();
    case 'a': return value.isArray();
    case 'o': return value.isObject();
    }
    // Reached for a letter outside the four, so a mistyped Shape fails the check and does not pass
    // unnoticed.
    return false;
}

// The object has exactly these keys with these types (the network ids may be there as strings).
void expectShape(const Json::Value& object, Shape shape, const std::string& what)
{
    SCOPED_TRACE(what);
    // ASSERT leaves only this function, so the caller goes on with its next check. The stop is
    // needed here because the key lookups and getMemberNames() below want an object.
    ASSERT_TRUE(object.isObject());
    std::set<std::string> expected;
    for (const auto& key : shape) {
        expected.insert(key.first);
        // On a const Json::Value a missing key reads as null and adds nothing to the object. This
        // loop therefore catches both missing and wrongly typed keys, and leaves the member names
        // for the next loop as the server sent them.
        EXPECT_TRUE(hasType(object[key.first], key.second)) << key.first << " in " << object.toStyledString();
    }
    // The other direction: whatever the reply holds beyond the shape is a failure. The three
    // network ids are the exception; they may be absent, but when present they must be strings, so
    // a null there fails.
    for (const std::string& key : object.getMemberNames()) {
        if (key == "sina_id" || key == "tencent_id" || key == "qq_id") {
            EXPECT_TRUE(object[key].isString()) << key;
        } else {
            EXPECT_TRUE(expected.count(key)) << "unexpected key " << key;
        }
    }
}

// Takes the first shape by value, so the shared constants stay as they are. For example,
// plus(kMember, {{"token", 's'}}) gives the nine member keys followed by "token".
Shape plus(Shape a, const Shape& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The test puts this in front of the shape of every call, so a case whose own shape is empty still
// has to answer with exactly these two keys.
const Shape kEnvelope = {{"error_code", 'i'}, {"error_msg", 's'}};

// The digest covers the prefix and the user id together, so a proof belongs to one id: the sns
// login case has to pass the same "77" here and as sns_user_id.
std::string proof(const std::string& uid)
{
    return community::md5Hex(std::string("vurude.kq") + uid);
}

// A community with one member ("ann") who posted two discussions (one with a reply of hers and
// one of bob's), and a picture.
struct World {
    Community c;
    // Placeholder -> real value, with the braces as part of the key. The ids are known only once
    // the server has handed them out, so the table of cases names the placeholders and fill()
    // swaps them in just before each call.
    std::map<std::string, std::string> ids;

    // The checks in here are EXPECT, since gtest's ASSERT macros return from the function and
    // can't be used in a constructor. A failed step is therefore reported, but the later steps
    // still run.
    World()
    {
        c.mount();
        const Reply ann = c.join("ann");
        const Reply bob = c.join("bob");
        ids["{token}"] = ann.json["token"].asString();
        ids["{user_id}"] = std::to_string(ann.json["user_id"].asInt64());
        ids["{bob}"] = bob.json["token"].asString();
        // The order of the texts matters: the list below is read as newest first, so "the well
        // runs dry" is taken from index 1 as {qna} and "delete me" from index 0 as {qna_delete}.
        // Swapping them would leave the search case without the discussion that its keyword is
        // meant to find.
        for (const char* text : {"the well runs dry", "delete me"}) {
            EXPECT_EQ(0,
                      c.post("/2/comment/game/create", {{"token", ids["{token}"]}, {"game_id", "1"}, {"content", text}})
                          .errorCode());
        }
        // Copied into a value on purpose: operator[] gives a reference into the temporary Reply,
        // which is gone at the end of this statement.
        const Json::Value qnas = c.get("/2/comment/game/list", {{"game_id", "1"}, {"pageindex", "1"}})["qnas"];
        ids["{qna}"] = std::to_string(qnas[1]["qna_id"].asInt64());
        ids["{qna_delete}"] = std::to_string(qnas[0]["qna_id"].asInt64());
        // Ann replies first and bob second, which decides the indexes used below. Both reply to
        // {qna}, the discussion that no case deletes.
        for (const auto& who : {ids["{token}"], ids["{bob}"]}) {
            EXPECT_EQ(0,
                      c.post("/2/comment/reply/create", {{"token", who}, {"qna_id", ids["{qna}"]}, {"content", "yes"}})
                          .errorCode());
        }
        const Json::Value replies = c.get("/2/comment/reply/list", {{"qna_id", ids["{qna}"]}})["replies"];
        // Newest first: bob's reply, then ann's.
        ids["{reply}"] = std::to_string(replies[1]["id"].asInt64());
        // This reply is bob's, so the case that deletes it sends {bob} as its token, not ann's.
        ids["{reply_delete}"] = std::to_string(replies[0]["id"].asInt64());
        // The picture lists have to hold at least one item, and this upload comes before any case
        // runs. It is also the only picture at this point, so index 0 below can only be this one.
        EXPECT_EQ(0, c.post("/2/game/image/create", {{"token", ids["{token}"]}, {"game_id", "1"}, {"description", "x"}},
                            {{"images0", pictureBytes("a")}})
                         .errorCode());
        ids["{album}"] = std::to_string(c.get("/2/game/image/list", {{"game_id", "1"}})["images"][0]["id"].asInt64());
    }

    // Works on its own copy, so the table keeps its placeholders. Only a value that equals a key
    // as a whole is replaced: "{qna}" becomes the id, while "x{qna}" or an unknown name is sent as
    // it stands.
    Pairs fill(Pairs pairs)
    {
        for (auto& pair : pairs) {
            auto it = ids.find(pair.second);
            if (it != ids.end()) {
                pair.second = it->second;
            }
        }
        return pairs;
    }
};

}  // namespace

// Runs a table of cases against one World: fill in the placeholders, send the call, compare the
// top level of the reply with its shape, then each list item and the objects nested in it.
TEST(CommunityCalls, EveryCallAnswersTheKeysAndTypesTheClientReads)
{
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        Pairs params;
        std::vector<Part> parts;
        Shape top;         // besides the envelope
        // Null for calls that answer without a list; the item checks are then skipped and "item"
        // stays empty.
        const char* list;  // the list key, if any
        Shape item;
    };
    const std::string picture = pictureBytes("b");
    // The cases share one server and run from top to bottom, so order counts: the discussion and
    // reply lists are read before the deletions. Login relies on the password join() gave ann,
    // "pw-ann". Search sends "WELL" for a text with "well", so it needs a match that ignores case.
    // Password recovery names an address without an account and must still answer error_code 0.
    const Case cases[] = {
        {"register",
         "POST",
         "/2/user/account/register",
         {{"email", "cy@example.invalid"}, {"password", "secret"}, {"nickname", "Cy"}},
         {},
         plus(kMember, {{"token", 's'}}),
         nullptr,
         {}},
        {"login",
         "POST",
         "/2/user/account/login",
         {{"email", "ann@example.invalid"}, {"password", "pw-ann"}},
         {},
         plus(kMember, {{"token", 's'}}),
         nullptr,
         {}},
        {"sns login",
         "POST",
         "/2/user/sns/login",
         {{"sns_user_id", "77"}, {"snstype", "sina"}, {"auth_code", proof("77")}},
         {},
         plus(kMember, {{"token", 's'}}),
         nullptr,
         {}},
        {"password recovery",
         "POST",
         "/2/user/account/Retrievepass",
         {{"email", "nobody@example.invalid"}},
         {},
         {},
         nullptr,
         {}},
        {"profile update",
         "POST",
         "/2/user/account/update",
         {{"token", "{token}"}, {"nickname", "Ann"}, {"sex", "2"}},
         {},
         kMember,
         nullptr,
         {}},
        {"discussion list",
         "GET",
         "/2/comment/game/list",
         {{"pageindex", "1"},
          {"pagesize", "12"},
          {"game_id", "1"},
          {"sizetype", "480,320"},
          {"displayRelyCount", "0"},
          {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"qnas", 'a'}},
         "qnas",
         kDiscussion},
        {"lively discussions",
         "GET",
         "/2/comment/game/list",
         {{"pageindex", "1"}, {"pagesize", "5"}, {"game_id", "1"}, {"sortby", "0"}, {"sorttype", "1"}, {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"qnas", 'a'}},
         "qnas",
         kDiscussion},
        {"search",
         "GET",
         "/2/comment/game/search",
         {{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"keyword", "WELL"}, {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"qnas", 'a'}},
         "qnas",
         kDiscussion},
        {"create discussion",
         "POST",
         "/2/comment/game/create",
         {{"token", "{token}"}, {"game_id", "1"}, {"content", "a new one"}},
         {{"images0", picture}},
         {},
         nullptr,
         {}},
        {"delete discussion",
         "POST",
         "/2/comment/game/delete",
         {{"qna_id", "{qna_delete}"}, {"token", "{token}"}},
         {},
         {},
         nullptr,
         {}},
        {"like discussion",
         "POST",
         "/2/comment/game/like",
         {{"qna_id", "{qna}"}, {"token", "{token}"}, {"action", "1"}},
         {},
         {{"action", 'i'}},
         nullptr,
         {}},
        {"reply list",
         "GET",
         "/2/comment/reply/list",
         {{"pageindex", "1"}, {"pagesize", "5"}, {"qna_id", "{qna}"}, {"time", "0"}},
         {},
         {{"time", 'i'}, {"replies", 'a'}},
         "replies",
         kReply},
        {"create reply",
         "POST",
         "/2/comment/reply/create",
         {{"token", "{token}"}, {"qna_id", "{qna}"}, {"content", "ok"}},
         {{"images0", picture}},
         {},
         nullptr,
         {}},
        {"like reply",
         "POST",
         "/2/comment/reply/like",
         {{"reply_id", "{reply}"}, {"token", "{token}"}, {"action", "2"}},
         {},
         {{"action", 'i'}, {"reply_id", 'i'}},
         nullptr,
         {}},
        {"delete reply",
         "POST",
         "/2/comment/reply/delete",
         {{"reply_id", "{reply_delete}"}, {"token", "{bob}"}},
         {},
         {{"reply_id", 'i'}},
         nullptr,
         {}},
        {"picture list",
         "GET",
         "/2/game/image/list",
         {{"pageindex", "1"}, {"pagesize", "5"}, {"game_id", "1"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"images", 'a'}},
         "images",
         kPicture},
        {"liked pictures",
         "GET",
         "/2/game/image/list",
         {{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"sortby", "0"}, {"sorttype", "1"}, {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"images", 'a'}},
         "images",
         kPicture},
        {"create picture",
         "POST",
         "/2/game/image/create",
         {{"token", "{token}"}, {"game_id", "1"}, {"platform", "iphone"}, {"description", "dusk"}},
         {{"images0", picture}},
         {},
         nullptr,
         {}},
        {"like picture",
         "POST",
         "/2/game/image/like",
         {{"token", "{token}"}, {"album_id", "{album}"}, {"action", "1"}},
         {},
         {{"action", 'i'}},
         nullptr,
         {}},
        {"player list",
         "GET",
         "/2/user/account/list",
         {{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"sortby", "0"}, {"sorttype", "0"}, {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"users", 'a'}},
         "users",
         kMember},
        {"active players",
         "GET",
         "/2/user/account/list",
         {{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"sortby", "0"}, {"sorttype", "1"}, {"time", "0"}},
         {},
         {{"total", 'i'}, {"time", 'i'}, {"users", 'a'}},
         "users",
         kMember},
        {"joined games",
         "GET",
         "/2/user/game/list",
         {{"pageindex", "1"},
          {"pagesize", "5"},
          {"user_id", "{user_id}"},
          {"sortby", "2"},
          {"sorttype", "0"},
          {"paytype", "0"},
          {"disply_follower_count", "0"}},
         {},
         {{"game", 'a'}},
         "game",
         kGame},
        {"report",
         "POST",
         "/2/message/report/create",
         {{"token", "{token}"}, {"type", "5"}, {"type_id", "{qna}"}, {"content", "默认举报理由"}},
         {},
         {},
         nullptr,
         {}},
    };
    // Keeps the table in step with the number of calls: a case added or dropped stops the test
    // until the count is changed too.
    ASSERT_EQ(23u, sizeof cases / sizeof cases[0]);
    World world;
    for (const Case& call : cases) {
        SCOPED_TRACE(call.name);
        // The method, the parts and the pairs decide the form of the request: GET puts the pairs
        // in the query, POST without parts sends them url-encoded, and POST with parts sends
        // multipart.
        const Reply reply = exchange(call.method, world.c.url(call.path), world.fill(call.params), call.parts);
        // Without a completed transfer there is no reply to compare, so the whole test ends here.
        // A wrong status or error code below only counts as a failure, and the shape is still
        // compared.
        ASSERT_EQ(CURLE_OK, reply.code);
        EXPECT_EQ(200, reply.status) << reply.body;
        EXPECT_EQ(0, reply.errorCode()) << reply.body;
        expectShape(reply.json, plus(kEnvelope, call.top), call.name);
        if (call.list != nullptr) {
            const Json::Value& items = reply.json[call.list];
            // An empty list would let the loop below pass without having checked anything. A
            // missing list key reads as null, whose size is 0, so it stops here as well.
            ASSERT_GT(items.size(), 0u) << reply.body;
            for (const Json::Value& item : items) {
                expectShape(item, call.item, std::string(call.name) + " item");
                // Members and games have no "creator", hence the question. For the items that must
                // have one, expectShape has already reported its absence.
                if (item.isMember("creator")) {
                    expectShape(item["creator"], kMember, "creator");
                }
                if (item.isMember("images")) {
                    for (const Json::Value& image : item["images"]) {
                        expectShape(image, {{"url", 's'}}, "image");
                    }
                }
                // Only the items of the joined games call carry this key.
                if (item.isMember("download_url")) {
                    expectShape(item["download_url"], {{"iphone", 's'}, {"ipad", 's'}}, "links");
                }
            }
        }
    }
}
