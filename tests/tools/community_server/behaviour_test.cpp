// What the community server does with accounts, tokens, paging, uploads, network sign-ins,
// searches, deletions, faults, bad requests and many clients at once; reads beside a change.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "community-server/crypto.h"
#include "community_test_support.h"

using namespace communitytest;

namespace {

// A reply without a token gives an empty string, because jsoncpp reads a missing member as null
// and null as "". A test that needs a real token therefore notices a failed sign-up only at its
// next call.
std::string tokenOf(const Reply& reply)
{
    return reply.json["token"].asString();
}

// The ids keep the order of the reply. A reply without "images" gives an empty list, since
// iterating over a null value yields nothing.
std::vector<int64_t> pictureIds(const Reply& reply)
{
    std::vector<int64_t> ids;
    for (const Json::Value& item : reply.json["images"]) {
        ids.push_back(item["id"].asInt64());
    }
    return ids;
}

}  // namespace

// One discussion is posted first, so that the calls on qna name an item that exists. No reply and
// no picture is made, so the cases with reply_id 1 and album_id 1 also require the token to be
// refused before the missing item is noticed.
TEST(CommunityTokens, AMissingOrUnknownTokenIsRefusedWithTheSignInCode)
{
    Community c;
    c.mount();
    const std::string token = tokenOf(c.join("ann"));
    ASSERT_EQ(0,
              c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", "hello"}}).errorCode());
    const std::string qna =
        std::to_string(c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"][0]["qna_id"].asInt64());
    // Each entry carries the parameters its call needs apart from the token, so that the token is
    // what the refusal is about.
    const std::pair<const char*, Pairs> calls[] = {
        {"/2/user/account/update", {{"nickname", "x"}}},
        {"/2/comment/game/create", {{"game_id", "1"}, {"content", "x"}}},
        {"/2/comment/game/delete", {{"qna_id", qna}}},
        {"/2/comment/game/like", {{"qna_id", qna}, {"action", "1"}}},
        {"/2/comment/reply/create", {{"qna_id", qna}, {"content", "x"}}},
        {"/2/comment/reply/like", {{"reply_id", "1"}, {"action", "1"}}},
        {"/2/comment/reply/delete", {{"reply_id", "1"}}},
        {"/2/game/image/create", {{"game_id", "1"}}},
        {"/2/game/image/like", {{"album_id", "1"}, {"action", "1"}}},
        {"/2/message/report/create", {{"type", "5"}, {"type_id", qna}}},
    };
    for (const auto& call : calls) {
        for (const char* sent : {"", "0123456789abcdef0123456789abcdef", "unknown"}) {
            SCOPED_TRACE(std::string(call.first) + " with token \"" + sent + "\"");
            Pairs params = call.second;
            // The empty string stands for leaving the parameter out altogether, not for sending an
            // empty token. The second value has the length of a real token, 32 characters, and the
            // third does not.
            if (*sent != '\0') {
                params.emplace_back("token", sent);
            }
            const Reply reply = c.post(call.first, params);
            EXPECT_EQ(community::kTokenRefused, reply.errorCode()) << reply.body;
            EXPECT_FALSE(reply["error_msg"].asString().empty());
        }
    }
    // None of the thirty refused calls, ten paths with three tokens each, may have left a trace:
    // the discussion is still the only one and has no likes.
    const Reply list = c.get("/2/comment/game/list", {{"game_id", "1"}});
    EXPECT_EQ(1, list["total"].asInt());
    EXPECT_EQ(0, list["qnas"][0]["up"].asInt());
}

// The cases run against a single registered member. Each must give a positive error code, a
// message and no token member at all, so that a client cannot take a failure for a sign-in.
TEST(CommunityAccounts, ATakenAddressOrAWrongPasswordFailsWithoutAToken)
{
    Community c;
    c.mount();
    ASSERT_EQ(0, c.join("ann").errorCode());
    struct Case {
        const char* what;
        const char* path;
        Pairs params;
    };
    // The last case sends a well-formed digest that belongs to another id: it is computed for user
    // 43 while the call names user 42. The capitals case requires that addresses differing only in
    // case count as one.
    const Case cases[] = {
        {"taken e-mail",
         "/2/user/account/register",
         {{"email", "ann@example.invalid"}, {"password", "other"}, {"nickname", "Ann 2"}}},
        {"taken e-mail in capitals",
         "/2/user/account/register",
         {{"email", "ANN@Example.invalid"}, {"password", "other"}, {"nickname", "Ann 3"}}},
        {"wrong password", "/2/user/account/login", {{"email", "ann@example.invalid"}, {"password", "pw-bob"}}},
        {"unknown address", "/2/user/account/login", {{"email", "zed@example.invalid"}, {"password", "pw-ann"}}},
        {"wrong network proof",
         "/2/user/sns/login",
         {{"sns_user_id", "42"}, {"snstype", "qq"}, {"auth_code", community::md5Hex("vurude.kq43")}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Reply reply = c.post(test.path, test.params);
        EXPECT_GT(reply.errorCode(), 0) << reply.body;
        EXPECT_FALSE(reply["error_msg"].asString().empty());
        EXPECT_FALSE(reply.json.isMember("token"));
    }
    // The original password still works, so the refused registrations with the password "other"
    // changed nothing. The capital A shows that signing in ignores case in the address as well.
    EXPECT_EQ(0,
              c.post("/2/user/account/login", {{"email", "Ann@example.invalid"}, {"password", "pw-ann"}}).errorCode());
    // Password recovery tells nobody which addresses have accounts.
    EXPECT_EQ(c.post("/2/user/account/Retrievepass", {{"email", "ann@example.invalid"}}).body,
              c.post("/2/user/account/Retrievepass", {{"email", "zed@example.invalid"}}).body);
}

// The first page is asked for with time 0 and its reply carries a time, which the later pages send
// back. A picture posted in between must stay out of every page that sends that time, and must
// show up once time 0 is sent again.
TEST(CommunityPaging, LaterPagesKeepTheFirstPagesSnapshot)
{
    Community c;
    c.mount();
    const Reply ann = c.join("ann");
    // The pictures go straight into the store, so no upload is made for x.jpg, which is just a
    // name here. 25 pictures at five a page fill exactly five pages.
    for (int i = 0; i < 25; ++i) {
        community::Post post;
        post.owner = 1;
        post.author = ann["user_id"].asInt64();
        post.content = "picture " + std::to_string(i);
        post.uploads.push_back("x.jpg");
        post.created = c.store->stamp(c.service->now());
        c.store->addPicture(post, "iphone");
    }
    const Reply first =
        c.get("/2/game/image/list", {{"pageindex", "1"}, {"pagesize", "5"}, {"game_id", "1"}, {"time", "0"}});
    const std::string time = std::to_string(first["time"].asInt64());
    // The order matters: this picture arrives after the first page was read and before the second.
    // Newest come first, so if it were counted, each later page would move by one and page 2 would
    // begin with the last picture of page 1.
    ASSERT_EQ(0, c.post("/2/game/image/create", {{"token", tokenOf(ann)}, {"game_id", "1"}, {"description", "late"}},
                        {{"images0", pictureBytes("late")}})
                     .errorCode());
    std::set<int64_t> seen;
    // Page 1 is the reply already held, read before the late picture, and only pages 2 to 5 are
    // fetched with its time.
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const Reply reply =
            page == 1
                ? first
                : c.get("/2/game/image/list",
                        {{"pageindex", std::to_string(page)}, {"pagesize", "5"}, {"game_id", "1"}, {"time", time}});
        EXPECT_EQ(25, reply["total"].asInt());
        EXPECT_EQ(time, std::to_string(reply["time"].asInt64()));
        // The set refuses an id it already holds, so a picture that appears on two pages is
        // reported at the second sighting.
        for (int64_t id : pictureIds(reply)) {
            EXPECT_TRUE(seen.insert(id).second) << "picture " << id << " twice";
        }
        for (const Json::Value& item : reply["images"]) {
            EXPECT_NE("late", item["description"].asString());
        }
    }
    // Together with the check for repeats, 25 distinct ids mean that no picture was skipped
    // either.
    EXPECT_EQ(25u, seen.size());
    // Sending time 0 again begins a new snapshot: the total rises from 25 to 26, the late picture
    // leads the list, and the time is greater than that of the first snapshot.
    const Reply renewed =
        c.get("/2/game/image/list", {{"pageindex", "1"}, {"pagesize", "5"}, {"game_id", "1"}, {"time", "0"}});
    EXPECT_EQ(26, renewed["total"].asInt());
    EXPECT_EQ("late", renewed["images"][0]["description"].asString());
    EXPECT_GT(renewed["time"].asInt64(), first["time"].asInt64());
}

// Two good pictures in one post are compared byte for byte with what is served. Then three bad
// uploads must each fail as a whole, leaving neither a discussion nor a file.
TEST(CommunityUploads, PicturesAreServedAsUploadedAndOtherFilesAreRefused)
{
    Community c;
    c.mount();
    const std::string token = tokenOf(c.join("ann"));
    const std::string jpeg = pictureBytes("one");
    const std::string png = pictureBytes("two", true);
    // The second part gives a file name with a path in it. It must be accepted all the same, and
    // the name must not show in the stored file names checked below.
    ASSERT_EQ(0, c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", "two pictures"}},
                        {{"images0", jpeg}, {"images1", png, "../../etc/passwd", "image/png"}})
                     .errorCode());
    const Json::Value images = c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"][0]["images"];
    ASSERT_EQ(2u, images.size());
    const std::string expected[] = {jpeg, png};
    // The list must give the pictures in the order of their part names: images0, the JPEG, and
    // then images1, the PNG. The content type has to match the format of each.
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        const Reply file = exchange("GET", images[i]["url"].asString());
        EXPECT_EQ(200, file.status);
        EXPECT_EQ(expected[i], file.body);
        EXPECT_EQ(i == 0 ? "image/jpeg" : "image/png", file.contentType);
    }
    // Names are the server's own: the client's file name is nowhere.
    for (const std::string& name : c.uploadFiles()) {
        EXPECT_EQ(std::string::npos, name.find("passwd"));
    }
    // Taken after the good post, this is the count that every refused upload must leave unchanged.
    const size_t stored = c.uploadFiles().size();
    struct Case {
        const char* what;
        std::vector<Part> parts;
    };
    // The first case pairs a good JPEG with a text file, so the good one must not stay behind when
    // its neighbour is refused. The truncated JPEG still begins like a picture, so looking at its
    // first bytes would not be enough. The last sends six valid pictures, so their number is the
    // only thing wrong.
    const Case refused[] = {
        {"a text file", {{"images0", jpeg}, {"images1", "just some text", "notes.txt", "text/plain"}}},
        {"a truncated JPEG", {{"images0", jpeg.substr(0, jpeg.size() / 2)}}},
        {"six pictures", std::vector<Part>(6, Part{"images0", jpeg})},
    };
    for (const Case& test : refused) {
        SCOPED_TRACE(test.what);
        const Reply reply =
            c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", "x"}}, test.parts);
        EXPECT_GT(reply.errorCode(), 0) << reply.body;
        EXPECT_EQ(stored, c.uploadFiles().size());
        EXPECT_EQ(1, c.get("/2/comment/game/list", {{"game_id", "1"}})["total"].asInt());
    }
    EXPECT_EQ(404, exchange("GET", c.url("/static/../uploads")).status);
    EXPECT_EQ(404, exchange("GET", c.url("/static/00000000000000000000000000000000.jpg")).status);
}

// Follows one network account through its life: the first sign-in creates it without a nickname,
// an update fills in the profile, and a second sign-in with the same id must return the same user.
// After that, binding network ids to an ordinary account is tried.
TEST(CommunityNetworks, ASignInByNetworkMakesAnAccountThatTakesItsProfile)
{
    Community c;
    c.mount();
    // The auth_code is the MD5, in hex, of a fixed prefix followed by the sns_user_id, so the id
    // has to be the same in both places.
    const Reply first = c.post(
        "/2/user/sns/login",
        {{"sns_user_id", "2100000001"}, {"snstype", "sina"}, {"auth_code", community::md5Hex("vurude.kq2100000001")}});
    ASSERT_EQ(0, first.errorCode()) << first.body;
    EXPECT_EQ("", first["nickname"].asString());
    EXPECT_EQ("2100000001", first["sina_id"].asString());
    EXPECT_EQ(32u, tokenOf(first).size());
    const std::string head = pictureBytes("head");
    // The update carries form fields and the picture of the head in one multipart request. The sex
    // is sent as "m" and comes back as the number 1.
    const Reply profile = c.post("/2/user/account/update",
                                 {{"token", tokenOf(first)}, {"nickname", "Weibo Wu"}, {"sex", "m"}}, {{"head", head}});
    ASSERT_EQ(0, profile.errorCode()) << profile.body;
    EXPECT_EQ("Weibo Wu", profile["nickname"].asString());
    EXPECT_EQ(1, profile["sex"].asInt());
    EXPECT_EQ(first["user_id"].asInt64(), profile["user_id"].asInt64());
    // The head is fetched from the address in the reply and must be the bytes that were sent.
    EXPECT_EQ(head, exchange("GET", profile["head_url"].asString()).body);
    // The same network user signs in to the same account, now with its nickname.
    const Reply again = c.post(
        "/2/user/sns/login",
        {{"sns_user_id", "2100000001"}, {"snstype", "sina"}, {"auth_code", community::md5Hex("vurude.kq2100000001")}});
    EXPECT_EQ(first["user_id"].asInt64(), again["user_id"].asInt64());
    EXPECT_EQ("Weibo Wu", again["nickname"].asString());
    // Binding that network id to another account is refused; a free one binds.
    const std::string ann = tokenOf(c.join("ann"));
    // The id already belongs to the account made above, so it cannot move to a second member.
    const Reply taken = c.post("/2/user/account/update", {{"token", ann}, {"sina_id", "2100000001"}});
    EXPECT_GT(taken.errorCode(), 0);
    const Reply bound = c.post("/2/user/account/update", {{"token", ann}, {"qq_id", "ANN-QQ"}});
    ASSERT_EQ(0, bound.errorCode());
    EXPECT_EQ("ANN-QQ", bound["qq_id"].asString());
    // A network that is not bound is absent from the reply, not present with an empty value. This
    // also shows that the refused binding left nothing behind.
    EXPECT_FALSE(bound.json.isMember("sina_id"));
    // The part declares an image type, yet its content is SVG text. Declaring a type is not enough
    // to have a head accepted.
    const Reply wrongHead =
        c.post("/2/user/account/update", {{"token", ann}}, {{"head", "<svg/>", "x.svg", "image/svg+xml"}});
    EXPECT_EQ(community::kBadPicture, wrongHead.errorCode());
}

// The keywords hold characters with a meaning in SQL: % and _ are wildcards of LIKE, and the quote
// ends a string. Each has to be searched for as plain text.
TEST(CommunitySearch, AKeywordMatchesLiterallyAndWithoutRegardToCase)
{
    Community c;
    c.mount();
    const std::string token = tokenOf(c.join("ann"));
    for (const char* text : {"100%'_ sure", "100% sure", "it's_x", "Mill and WELL", "plain"}) {
        ASSERT_EQ(
            0, c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", text}}).errorCode());
    }
    struct Case {
        const char* keyword;
        std::set<std::string> found;
    };
    // Read as a wildcard, "%" would find all five texts, but only the two that contain the sign
    // may match. "%'_" finds one, since "it's_x" has the quote and the underscore but no percent
    // sign before them. "well" finds "WELL".
    const Case cases[] = {
        {"%'_", {"100%'_ sure"}},
        {"%", {"100%'_ sure", "100% sure"}},
        {"_", {"100%'_ sure", "it's_x"}},
        {"well", {"Mill and WELL"}},
        {"nothing", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keyword);
        const Reply reply = c.get("/2/comment/game/search", {{"game_id", "1"}, {"keyword", test.keyword}});
        // The contents are compared as a set, so the order of the results does not matter. The
        // total is checked apart, against the number of expected matches.
        std::set<std::string> found;
        for (const Json::Value& item : reply["qnas"]) {
            found.insert(item["content"].asString());
        }
        EXPECT_EQ(test.found, found);
        EXPECT_EQ(static_cast<int>(test.found.size()), reply["total"].asInt());
    }
}

// Ann's discussion has a picture and Bob's reply to it has another. Bob may not delete the
// discussion; when Ann does, both files must go, including the one that belongs to Bob's reply.
TEST(CommunityDeletion, OnlyTheAuthorDeletesAndThePicturesGoWithThePost)
{
    Community c;
    c.mount();
    const std::string ann = tokenOf(c.join("ann"));
    const std::string bob = tokenOf(c.join("bob"));
    ASSERT_EQ(0, c.post("/2/comment/game/create", {{"token", ann}, {"game_id", "1"}, {"content", "mine"}},
                        {{"images0", pictureBytes("x")}})
                     .errorCode());
    // This is a copy of the list entry, so the address of the picture is still at hand after the
    // discussion has been deleted.
    const Json::Value qna = c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"][0];
    const std::string id = std::to_string(qna["qna_id"].asInt64());
    ASSERT_EQ(0, c.post("/2/comment/reply/create", {{"token", bob}, {"qna_id", id}, {"content", "nice"}},
                        {{"images0", pictureBytes("y")}})
                     .errorCode());
    // The refused deletion comes first, while there is still something to lose: both files must
    // survive it.
    EXPECT_EQ(community::kNotAuthor, c.post("/2/comment/game/delete", {{"token", bob}, {"qna_id", id}}).errorCode());
    EXPECT_EQ(2u, c.uploadFiles().size());
    EXPECT_EQ(0, c.post("/2/comment/game/delete", {{"token", ann}, {"qna_id", id}}).errorCode());
    EXPECT_EQ(0, c.get("/2/comment/game/list", {{"game_id", "1"}})["total"].asInt());
    EXPECT_EQ(404, exchange("GET", qna["images"][0]["url"].asString()).status);
    EXPECT_TRUE(c.uploadFiles().empty());
    // A second deletion finds no discussion and is answered as not found, not as a success.
    EXPECT_EQ(community::kNotFound, c.post("/2/comment/game/delete", {{"token", ann}, {"qna_id", id}}).errorCode());
}

// Every request here must get a reply with its own HTTP status, a positive error code and a
// message. At the end an ordinary login shows that none of them, not even the deep JSON or the
// oversized body, stopped the server.
TEST(CommunityRequests, MalformedRequestsGetTheEnvelopeWithAClientError)
{
    // Builds an object that holds an e-mail, a password and arrays nested to the given depth:
    // depth 2 ends in "[[]]}". The JSON is well formed and has the login's fields, so only the
    // nesting can be what is refused.
    auto nested = [](int depth) {
        std::string text = "{\"email\": \"a@b.invalid\", \"password\": \"x\", \"deep\": ";
        for (int i = 0; i < depth; ++i) text += "[";
        for (int i = 0; i < depth; ++i) text += "]";
        return text + "}";
    };
    Community c;
    c.mount();
    const std::string token = tokenOf(c.join("ann"));
    struct Case {
        const char* what;
        const char* method;
        std::string target;
        std::string body;
        std::string type;
        long status;
    };
    // Ten bytes over the cap, which is reported as 413 and not as the 400 of a malformed body.
    const std::string tooLarge(community::kMaxRequestBytes + 10, 'a');
    // The forms are broken in different ways: "%4" lacks its second hex digit, while "%ff%fe"
    // decodes well but to bytes that UTF-8 never uses. The long id has 23 digits, and 64 bits hold
    // 19 or 20. The multipart body that is cut off holds a valid token but no closing boundary.
    const Case cases[] = {
        {"bad escape in the query", "GET", "/2/comment/game/list?game_id=1&pageindex=%zz", "", "", 400},
        {"a page that is no number", "GET", "/2/comment/game/list?game_id=1&pageindex=one", "", "", 400},
        {"an id beyond 64 bits", "GET", "/2/comment/reply/list?qna_id=99999999999999999999999", "", "", 400},
        {"bad escape in the form", "POST", "/2/user/account/login", "email=a%4&password=b",
         "application/x-www-form-urlencoded", 400},
        {"text that is no UTF-8", "POST", "/2/user/account/login", "email=%ff%fe&password=b",
         "application/x-www-form-urlencoded", 400},
        {"broken JSON", "POST", "/2/user/account/login", "{\"email\": ", "application/json", 400},
        {"JSON that is no object", "POST", "/2/user/account/login", "[1, 2]", "application/json", 400},
        {"JSON nested 20 deep", "POST", "/2/user/account/login", nested(20), "application/json", 400},
        {"JSON nested 5000 deep", "POST", "/2/user/account/login", nested(5000), "application/json", 400},
        {"a multipart body without boundary", "POST", "/2/comment/game/create", "--x\r\n\r\n", "multipart/form-data",
         400},
        {"a multipart body cut off", "POST", "/2/comment/game/create",
         "--b\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token, "multipart/form-data; boundary=b",
         400},
        {"an unknown body type", "POST", "/2/user/account/login", "<xml/>", "text/xml", 400},
        {"a body over the cap", "POST", "/2/user/account/login", tooLarge, "application/x-www-form-urlencoded", 413},
        {"a missing parameter", "POST", "/2/user/account/register", "email=a%40b.invalid",
         "application/x-www-form-urlencoded", 400},
        {"an unknown call", "GET", "/2/comment/game/everything", "", "", 404},
        {"the wrong method", "GET", "/2/user/account/login?email=a&password=b", "", "", 405},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The request goes through exchange with a raw body and content type, because the
        // parameters that the other tests pass to post would be encoded correctly.
        const Reply reply = exchange(test.method, c.url(test.target), {}, {}, "", test.body, test.type);
        // The transfer itself must succeed: a closed connection does not count as a refusal, even
        // for the body over the cap.
        ASSERT_EQ(CURLE_OK, reply.code);
        EXPECT_EQ(test.status, reply.status) << reply.body;
        EXPECT_GT(reply.errorCode(), 0) << reply.body;
        EXPECT_TRUE(reply["error_msg"].isString());
    }
    // The server still answers.
    EXPECT_EQ(0,
              c.post("/2/user/account/login", {{"email", "ann@example.invalid"}, {"password", "pw-ann"}}).errorCode());
}

// Sets one fault of a different kind on each of four paths and checks what the client sees, what
// the server recorded and what the log says. The malformed fault texts at the end need no server.
TEST(CommunityFaults, EachFaultShowsOnTheWireAndIsRecorded)
{
    Community c;
    community::Fault delay, html, status500, drop;
    std::string error;
    // Two of the paths are written without the leading "/2" and two with it. The requests below
    // all use the full path, so both spellings must reach the same call.
    ASSERT_TRUE(community::parseFault("/comment/game/list=delay:400", &delay, &error)) << error;
    ASSERT_TRUE(community::parseFault("/2/game/image/list=html", &html, &error)) << error;
    ASSERT_TRUE(community::parseFault("/user/account/list=500", &status500, &error)) << error;
    ASSERT_TRUE(community::parseFault("/2/user/game/list=drop", &drop, &error)) << error;
    c.mount({delay, html, status500, drop});

    // The delay is in milliseconds, so 400 means at least 0.4 seconds. The reply is late but
    // otherwise intact.
    const Reply late = c.get("/2/comment/game/list", {{"game_id", "1"}});
    EXPECT_EQ(0, late.errorCode());
    EXPECT_GE(late.seconds, 0.4);
    // The status is 200 although the body is HTML, so a client that looked at the status alone
    // would take it for a good reply. The parsed JSON stays null.
    const Reply page = c.get("/2/game/image/list", {{"game_id", "1"}});
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("text/html", page.contentType);
    EXPECT_TRUE(page.json.isNull());
    const Reply failed = c.get("/2/user/account/list", {{"game_id", "1"}});
    EXPECT_EQ(500, failed.status);
    EXPECT_GT(failed.errorCode(), 0);
    // Here the transfer fails in curl itself, so there is no status or body to examine.
    const Reply dropped = c.get("/2/user/game/list", {{"user_id", "1"}});
    EXPECT_NE(CURLE_OK, dropped.code);
    // Paths without a fault answer as always.
    EXPECT_EQ(0, c.get("/2/comment/game/search", {{"game_id", "1"}}).errorCode());

    // Each path was asked for once, and the request that got no reply must be recorded like the
    // others.
    for (const char* path :
         {"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list", "/2/user/game/list"}) {
        EXPECT_EQ(1u, c.server->requests(path).size()) << path;
    }
    const std::string log = c.logText();
    for (const char* kind : {"\"fault\":\"delay\"", "\"fault\":\"html\"", "\"fault\":\"500\"", "\"fault\":\"drop\""}) {
        EXPECT_NE(std::string::npos, log.find(kind)) << kind;
    }
    // In order: an unknown kind, no "=" at all, a delay that is no number, a count of zero, an
    // empty count and a count that is no number.
    for (const char* bad : {"/x=slow", "nopath", "/2/a=delay:soon", "/2/a=500*0", "/2/a=500*", "/2/a=drop*x"}) {
        community::Fault unused;
        EXPECT_FALSE(community::parseFault(bad, &unused, &error)) << bad;
    }
}

// A cut reply: the call did its work (the discussion is stored) but the client reads only half
// of the reply before the connection closes.
TEST(CommunityFaults, ACutReplyStopsHalfWayAfterTheCallDidItsWork)
{
    Community c;
    community::Fault cut;
    std::string error;
    // The "*1" limits the cut to the first request, which lets the same post go through in full
    // later in the test.
    ASSERT_TRUE(community::parseFault("/comment/game/create=cut*1", &cut, &error)) << error;
    EXPECT_EQ("cut", cut.kind);
    c.mount({cut});
    const std::string ann = tokenOf(c.join("ann"));
    // The same fields, post_key included, are sent twice, so the second request is a true repeat
    // of the first.
    const Pairs post = {{"token", ann}, {"game_id", "1"}, {"content", "stored though cut"}, {"post_key", "k1"}};
    const Reply first = c.post("/2/comment/game/create", post);
    // curl reports a partial file when the connection closes before the announced length has
    // arrived. Half an envelope does not parse, so the JSON is null.
    EXPECT_EQ(CURLE_PARTIAL_FILE, first.code) << first.body;
    EXPECT_TRUE(first.json.isNull()) << first.body;
    const Reply list = c.get("/2/comment/game/list", {{"game_id", "1"}});
    ASSERT_EQ(1u, list["qnas"].size()) << list.body;
    EXPECT_EQ("stored though cut", list["qnas"][0]["content"].asString());
    // The send again under the key answers in full and stores nothing more.
    EXPECT_EQ(0, c.post("/2/comment/game/create", post).errorCode());
    EXPECT_EQ(1u, c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"].size());
    EXPECT_NE(std::string::npos, c.logText().find("\"fault\":\"cut\"")) << c.logText();
}

// "500*2" is the status 500 for the first two requests to the path. The two after that are
// answered normally.
TEST(CommunityFaults, ACountedFaultAnswersOnlyTheFirstRequests)
{
    Community c;
    community::Fault fault;
    std::string error;
    ASSERT_TRUE(community::parseFault("/user/account/list=500*2", &fault, &error)) << error;
    EXPECT_EQ(2, fault.times);
    c.mount({fault});
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i) statuses.push_back(c.get("/2/user/account/list", {{"game_id", "1"}}).status);
    EXPECT_EQ((std::vector<long>{500, 500, 200, 200}), statuses);
}

// A post sent again under its key (a retry after a reply that never came) is stored once;
// without a key, as old clients send, every post is stored.
TEST(CommunityPostKeys, APostSentAgainUnderItsKeyIsStoredOnce)
{
    Community c;
    c.mount();
    const std::string ann = tokenOf(c.join("ann"));
    const std::string bob = tokenOf(c.join("bob"));
    ASSERT_EQ(0,
              c.post("/2/comment/game/create", {{"token", ann}, {"game_id", "1"}, {"content", "first"}}).errorCode());
    // The reply case below needs a discussion to answer, so one exists before the cases are built.
    const std::string qna =
        std::to_string(c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"][0]["qna_id"].asInt64());
    // Each case names a call that creates an item together with the list that shows it, so the
    // same steps can be run for discussions, replies and pictures.
    struct Case {
        const char* what;
        const char* path;
        Pairs fields;  // without token and key
        const char* list;
        Pairs listQuery;
        const char* items;
    };
    const Case cases[] = {
        {"discussion",
         "/2/comment/game/create",
         {{"game_id", "1"}, {"content", "harbour"}},
         "/2/comment/game/list",
         {{"game_id", "1"}},
         "qnas"},
        {"reply",
         "/2/comment/reply/create",
         {{"qna_id", qna}, {"content", "nice"}},
         "/2/comment/reply/list",
         {{"qna_id", qna}},
         "replies"},
        {"picture",
         "/2/game/image/create",
         {{"game_id", "1"}, {"description", "quay"}, {"platform", "iphone"}},
         "/2/game/image/list",
         {{"game_id", "1"}},
         "images"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // This counts the items on the page that comes back, not the reported total, so it holds
        // only while everything fits on one page. The discussions reach six: the first one and
        // five more.
        const auto count = [&] { return c.get(test.list, test.listQuery)[test.items].size(); };
        const size_t before = count();
        const size_t filesBefore = c.uploadFiles().size();
        // The picture is the same on every send, so only the member and the key vary. An empty key
        // leaves the field out, as a client that knows no keys would.
        const auto send = [&](const std::string& token, const std::string& key) {
            Pairs fields = test.fields;
            fields.push_back({"token", token});
            if (!key.empty()) fields.push_back({"post_key", key});
            return c.post(test.path, fields, {{"images0", pictureBytes("harbour dusk")}}).errorCode();
        };
        // Seven sends store five items: one for the first two under k-1, one for k-2, one for
        // Bob's own k-1, and two without a key.
        EXPECT_EQ(0, send(ann, "k-1"));
        EXPECT_EQ(0, send(ann, "k-1")) << "the repeat answers as the first did";
        EXPECT_EQ(before + 1, count());
        EXPECT_EQ(filesBefore + 1, c.uploadFiles().size()) << "the repeat's picture is not kept";
        EXPECT_EQ(0, send(ann, "k-2"));
        EXPECT_EQ(0, send(bob, "k-1")) << "keys are each member's own";
        EXPECT_EQ(0, send(ann, ""));
        EXPECT_EQ(0, send(ann, ""));
        EXPECT_EQ(before + 5, count());
        // A key of 65 characters is refused as a bad request and not shortened, and nothing is
        // stored for it.
        EXPECT_EQ(community::kBadRequest, send(ann, std::string(65, 'k')));
        EXPECT_EQ(before + 5, count());
    }
}

// A database of the first schema, made before posts had keys, keeps its posts and takes keys.
TEST(CommunityPostKeys, ADatabaseOfTheFirstSchemaIsUpgraded)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("old.db");
    std::string error;
    community::Post post;
    post.owner = 1;
    post.content = "old";
    {
        // The store lives only inside this block, so it is gone before the test opens the file by
        // itself and alters the tables.
        auto store = community::SqliteStore::open(path, &error);
        ASSERT_TRUE(store) << error;
        community::NewMember ann;
        ann.nickname = "Ann";
        // addMember writes the new member's id into post.author, so it has to run before the post
        // is added.
        ASSERT_EQ(community::Outcome::Ok, store->addMember(ann, &post.author));
        ASSERT_GT(store->addDiscussion(post), 0);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // Takes the database back to the older form: without the table of keys, and with the version
    // number set to 1. Opening it through the store below must bring the table back, or adding a
    // post with a key would fail.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "DROP TABLE post_keys; PRAGMA user_version = 1", nullptr, nullptr, nullptr));
    sqlite3_close(db);

    auto store = community::SqliteStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    post.key = "k";
    // A new post returns its id, which is above zero. The same post under the same key returns 0,
    // meaning that nothing was added.
    EXPECT_GT(store->addDiscussion(post), 0);
    EXPECT_EQ(0, store->addDiscussion(post));
    community::ListQuery query;
    // The largest possible time leaves no post out of the snapshot, whatever its own time is.
    query.snapshot = std::numeric_limits<int64_t>::max();
    // The two are the post from before the upgrade and the first one under the key; the repeat
    // adds none.
    EXPECT_EQ(2u, store->discussions(1, "", query).items.size());
}

// A member who reports a discussion or a picture again (a second tap, another session) is
// answered with success and counted once; another member's report counts on its own.
TEST(CommunityReports, AMembersReportOfAnItemCountsOnce)
{
    Community c;
    c.mount();
    const std::string ann = tokenOf(c.join("ann"));
    const std::string bob = tokenOf(c.join("bob"));
    const std::string cid = tokenOf(c.join("cid"));
    ASSERT_EQ(0, c.post("/2/comment/game/create", {{"token", ann}, {"game_id", "1"}, {"content", "quay"}}).errorCode());
    ASSERT_EQ(0, c.post("/2/game/image/create", {{"token", ann}, {"game_id", "1"}, {"description", "quay"}},
                        {{"images0", pictureBytes("harbour dusk")}})
                     .errorCode());
    const int64_t qna = c.get("/2/comment/game/list", {{"game_id", "1"}})["qnas"][0]["qna_id"].asInt64();
    const int64_t picture = c.get("/2/game/image/list", {{"game_id", "1"}})["images"][0]["id"].asInt64();
    // Type 5 is a report of a discussion and type 6 one of a picture. The same steps run for both.
    for (const auto& [type, item] : {std::pair<int, int64_t>{5, qna}, std::pair<int, int64_t>{6, picture}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        // The type is captured with an initializer because, before C++20, a lambda cannot capture
        // the name of a structured binding directly.
        const auto report = [&, type = type](const std::string& token, int64_t id) {
            return c
                .post("/2/message/report/create", {{"token", token},
                                                   {"type", std::to_string(type)},
                                                   {"type_id", std::to_string(id)},
                                                   {"content", "spam"}})
                .errorCode();
        };
        EXPECT_EQ(0, report(bob, item));
        EXPECT_EQ(0, report(bob, item)) << "a repeat answers as the first did";
        EXPECT_EQ(1, c.store->reportCount(type, item));
        // The count goes to 2 for the second member and stays there when the first reports once
        // more, so a repeat is recognised even after someone else's report.
        EXPECT_EQ(0, report(cid, item));
        EXPECT_EQ(0, report(bob, item));
        EXPECT_EQ(2, c.store->reportCount(type, item));
        // No item has this id, so the report is refused and not counted for something that does
        // not exist.
        EXPECT_EQ(community::kNotFound, report(bob, item + 1000));
    }
    EXPECT_EQ(0, c.store->reportCount(5, picture + 1000));
}

// Each client has its own account and posts three times, listing after each post. All 32 share one
// server, so its handling of simultaneous writes and reads is what is tested.
TEST(CommunityLoad, ThirtyTwoClientsPostAndListAtOnce)
{
    Community c;
    c.mount();
    constexpr int kClients = 32;
    constexpr int kPosts = 3;
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i) {
        tokens.push_back(tokenOf(c.join("p" + std::to_string(i))));
    }
    // Each thread writes only to its own element, and the main thread reads them after joining, so
    // no lock is needed. The checks themselves are also left to the main thread.
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // The index is captured by value: the loop goes on changing i while the threads already
        // run.
        clients.emplace_back([&, i] {
            for (int k = 0; k < kPosts; ++k) {
                const Reply posted =
                    c.post("/2/comment/game/create",
                           {{"token", tokens[i]}, {"game_id", "1"}, {"content", "post " + std::to_string(k)}});
                const Reply listed = c.get("/2/comment/game/list", {{"game_id", "1"}, {"pagesize", "5"}});
                // A client that has just posted must find at least one discussion, so an empty
                // list counts as a failure too.
                if (posted.errorCode() != 0 || listed.errorCode() != 0 || listed["qnas"].empty()) {
                    failures[i] = posted.body + " / " + listed.body;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ("", failure);
    }
    // 32 clients with three posts each make 96, so a post that was answered with success but lost
    // would show here.
    EXPECT_EQ(kClients * kPosts, c.get("/2/comment/game/list", {{"game_id", "1"}})["total"].asInt());
}

// A change waits for the database (another connection holds its write lock): reads of the
// store go on meanwhile, each seeing what was stored, and the change lands once the lock is free.
TEST(CommunityStore, ReadsGoOnWhileAChangeWaitsForTheDatabase)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("community.db");
    std::string error;
    auto store = community::SqliteStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    store->addGame({1, "Kelmora", "", "", ""});
    community::NewMember ann;
    ann.nickname = "Ann";
    community::Post post;
    post.owner = 1;
    post.content = "first";
    ASSERT_EQ(community::Outcome::Ok, store->addMember(ann, &post.author));
    post.created = store->stamp(1000);
    ASSERT_GT(store->addDiscussion(post), 0);

    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything. A plain BEGIN would
    // take no lock before the first statement that needs one.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    std::atomic<bool> started{false};
    // The launch policy forces a thread of its own. A deferred call would not run until get, and
    // the loop that waits for started would never end.
    auto change = std::async(std::launch::async, [&] {
        community::Post second = post;
        second.content = "second";
        // The flag is set just before the call, so it tells that the thread is running, not that
        // the change has already reached the lock.
        started = true;
        return store->addDiscussion(second);
    });
    while (!started) std::this_thread::yield();
    community::ListQuery query;
    query.snapshot = std::numeric_limits<int64_t>::max();
    // Each of the fifty reads must return the first post alone and find its author, without
    // waiting for the lock or seeing the pending post.
    for (int i = 0; i < 50; ++i) {
        const community::Page<community::Post> page = store->discussions(1, "", query);
        ASSERT_EQ(1u, page.items.size());
        EXPECT_EQ("first", page.items[0].content);
        EXPECT_EQ("Ann", store->member(post.author)->nickname);
    }
    // Waiting for zero seconds only asks for the state: timeout means that the change is still
    // pending after all the reads.
    EXPECT_EQ(std::future_status::timeout, change.wait_for(std::chrono::seconds(0)))
        << "the change did not wait for the lock";
    // The lock has to be released before change.get(). This thread holds it through the other
    // connection, so waiting first would mean waiting for itself.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    EXPECT_GT(change.get(), 0);
    EXPECT_EQ(2u, store->discussions(1, "", query).items.size());
}

// Members post while another pages through the discussions: every later page of a snapshot
// counts what its first page counted, never an item of the first page again.
TEST(CommunityPaging, PagesOfASnapshotHoldWhileOthersPost)
{
    Community c;
    c.mount();
    std::vector<std::string> tokens;
    for (int i = 0; i < 4; ++i) tokens.push_back(tokenOf(c.join("w" + std::to_string(i))));
    // Ten posts fill two pages of five before the writers start, so even the first round can
    // expect ten distinct items.
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(
            0,
            c.post("/2/comment/game/create", {{"token", tokens[0]}, {"game_id", "1"}, {"content", "old"}}).errorCode());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (const std::string& token : tokens) {
        // Each writer takes its own copy of the token and posts without a pause until stop is set.
        writers.emplace_back([&, token] {
            while (!stop) c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", "new"}});
        });
    }
    int shifted = 0;
    // Ends after 150 rounds or at the first shift, so one failure is reported and not a long run
    // of them.
    for (int round = 0; round < 150 && shifted == 0; ++round) {
        const Reply first = c.get("/2/comment/game/list", {{"game_id", "1"}, {"pagesize", "5"}, {"time", "0"}});
        const Reply second = c.get("/2/comment/game/list", {{"game_id", "1"},
                                                            {"pagesize", "5"},
                                                            {"pageindex", "2"},
                                                            {"time", std::to_string(first["time"].asInt64())}});
        std::set<int64_t> ids;
        // Both pages go into one set. If a new post moved the list by one between the requests,
        // the second page would begin with the last item of the first, and the set would hold nine
        // ids, not ten.
        for (const Reply* page : {&first, &second}) {
            for (const Json::Value& qna : (*page)["qnas"]) ids.insert(qna["qna_id"].asInt64());
        }
        if (first["total"] != second["total"] || ids.size() != 10u) {
            ++shifted;
            ADD_FAILURE() << "round " << round << ": totals " << first["total"] << " and " << second["total"] << ", "
                          << ids.size() << " items on two pages of five";
        }
    }
    // The flag must be set before joining, or the writers would never end. The loop above reports
    // with ADD_FAILURE, which does not leave the function, so this point is reached after a shift
    // too; destroying threads that are not joined would end the program.
    stop = true;
    for (std::thread& writer : writers) writer.join();
}
