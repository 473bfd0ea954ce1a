// The community server's calls through the protocol facade against the community server on a
// loopback port: what each call sends, what the store keeps, what the page is called back with,
// and a page that cancels its requests.
#include <set>

#include "community_data_support.h"

using qp::QPDataCenter;
using qp::QPProtocolEngine;

namespace qptest {
namespace {

// Fixture that joins the real pieces: the facade sends to a community server on the loopback port,
// and a DataPage records the callbacks. Tests look at three places: the requests the server
// recorded, the data centre's contents and page->calls.
class ProtocolTest : public CommunityDataTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the lines after it change what it prepared. The server
        // is a member, so it already exists and has its url when the host is set.
        CommunityDataTest::SetUp();
        useHost(server.url());
        // Game 1 is also the owner that seed() gives its posts and the game_id that the requests
        // name, so the three have to change together.
        qp::QPUtils::setCommunity_Gameid(1);
        proto = QPProtocolEngine::shareQPProtocolEngine();
        // The fixture holds this reference until TearDown() releases it; a test that makes a
        // further page has to release that one itself.
        page = new DataPage();
    }
    void TearDown() override
    {
        page->release();
        CommunityDataTest::TearDown();
    }

    // A member of game 1 with `count` discussions; the first discussion gets two replies.
    int64_t seed(int count)
    {
        // The data goes straight into the server's store, without requests, so neither the
        // recorded requests nor page->calls contain traces of it. The author joins game 1 as well,
        // which the player list and the member's game list build on.
        community::NewMember member;
        member.email = "seed@demo.kelmora.invalid";
        member.nickname = "Seed";
        int64_t author = 0;
        server.store->addMember(member, &author);
        server.store->join(author, 1, server.store->stamp(0));
        for (int i = 0; i < count; ++i) {
            community::Post post;
            post.owner = 1;
            post.author = author;
            post.content = "discussion " + std::to_string(i);
            post.created = server.store->stamp(0);
            const int64_t id = server.store->addDiscussion(post);
            // Only the first discussion gets replies. Its id and the reply ids, in order of
            // creation, are kept for tests that address them; with a count of 0, firstDiscussion
            // stays 0 and replyIds stays empty.
            if (i == 0) {
                firstDiscussion = id;
                for (int r = 0; r < 2; ++r) {
                    community::Post reply;
                    reply.owner = id;
                    reply.author = author;
                    reply.content = "reply";
                    reply.created = server.store->stamp(0);
                    int64_t replyId = 0;
                    server.store->addReply(reply, &replyId);
                    replyIds.push_back(replyId);
                }
            }
        }
        // One picture is added whatever the count is, so that the picture calls have something to
        // list and like.
        community::Post picture;
        picture.owner = 1;
        picture.author = author;
        picture.content = "harbour";
        picture.created = server.store->stamp(0);
        pictureId = server.store->addPicture(picture, "iphone");
        return author;
    }

    // Registers and signs in a member through the facade; its token.
    std::string signIn()
    {
        // Registering also signs the member in, so no login call follows. The token is read from
        // the data centre after settle(), because the reply has to arrive first; without a stored
        // member the result is empty. The callback stays in page->calls, so a test that counts
        // calls must clear them or allow for this one.
        Json::Value parameters = object({{"email", "alda@x.invalid"}, {"password", "pw-alda"}, {"nickname", "Alda"}});
        proto->reqRegister(parameters, page, &DataPage::complete);
        EXPECT_TRUE(settle());
        const auto& user = QPDataCenter::shareDataCenter()->currentUser();
        return user ? user->token : "";
    }

    CommunityServer server;
    // The shared facade, which is not the fixture's to release, unlike the page below.
    QPProtocolEngine* proto = nullptr;
    DataPage* page = nullptr;
    int64_t firstDiscussion = 0;
    int64_t pictureId = 0;
    std::vector<int64_t> replyIds;
};

TEST_F(ProtocolTest, EveryCallSendsItsMethodPathAndParameters)
{
    // The seeded posts belong to Seed while the token is Alda's. Likes and replies work across
    // members, but the two delete rows at the end are refused for just this reason.
    const int64_t author = seed(2);
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    const std::string qna = std::to_string(firstDiscussion);
    const std::string reply = std::to_string(replyIds[0]);
    using Req = void (*)(QPProtocolEngine*, Json::Value&, DataPage*);
    // One call with its input and what the server should see. The lambdas capture nothing, so they
    // convert to plain function pointers, and each row picks both the facade method and the kind
    // of page callback.
    struct Row {
        const char* path;
        const char* method;
        Json::Value parameters;
        Req call;
        // The difference between these names and the keys in parameters is the facade's own work:
        // for example it adds time to the discussion, reply, picture and player lists, sizetype
        // where a row leaves it out, auth_code to the network sign-in, and sends fileData as
        // images0.
        std::set<std::string> names;  // as the server records them, the facade's additions included
    };
    const Json::Value sizeType = "480,320";
    // The rows run in order against one server. The register row needs an address other than
    // Alda's, who exists already. Later rows keep using the token from signIn(), although the
    // login row signs Alda in again, so the earlier token has to stay valid. The reply list is
    // read before the reply is created and therefore shows just the two seeded replies.
    const std::vector<Row> rows = {
        {"/user/account/register",
         "POST",
         object({{"email", "bertram@x.invalid"}, {"password", "pw"}, {"nickname", "Bertram"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqRegister(v, t, &DataPage::complete); },
         {"email", "password", "nickname"}},
        {"/user/account/login",
         "POST",
         object({{"email", "alda@x.invalid"}, {"password", "pw-alda"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLogin(v, t, &DataPage::complete); },
         {"email", "password"}},
        {"/user/sns/login",
         "POST",
         object({{"sns_user_id", "1900000001"}, {"snstype", "sina"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqSnsLogin(v, t, &DataPage::complete); },
         {"sns_user_id", "snstype", "auth_code"}},
        {"/user/account/Retrievepass",
         "POST",
         object({{"email", "alda@x.invalid"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGetPwd(v, t, &DataPage::complete); },
         {"email"}},
        {"/user/account/update",
         "POST",
         object({{"token", token}, {"qq_id", "q-77"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqPostProfile(v, t, &DataPage::complete); },
         {"token", "qq_id"}},
        {"/comment/game/list",
         "GET",
         object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"displayRelyCount", "0"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqDiscussionList(v, t, &DataPage::complete); },
         {"pageindex", "pagesize", "game_id", "sizetype", "displayRelyCount", "time"}},
        {"/comment/game/list",
         "GET",
         object({{"pageindex", "1"},
                 {"pagesize", "5"},
                 {"game_id", "1"},
                 {"sizetype", sizeType},
                 {"sortby", 0},
                 {"sorttype", 1},
                 {"displayRelyCount", "0"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) {
             // Goes to the same path as the row before; the sortby and sorttype that the caller
             // passes are what sets the two requests apart.
             p->reqLivenessDiscussionList(v, t, &DataPage::complete);
         },
         {"pageindex", "pagesize", "game_id", "sizetype", "sortby", "sorttype", "displayRelyCount", "time"}},
        {"/comment/game/search",
         "GET",
         object({{"pageindex", "1"},
                 {"pagesize", "12"},
                 {"game_id", "1"},
                 {"sizetype", sizeType},
                 {"keyword", "disc"},
                 {"displayRelyCount", "0"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) {
             // The caller supplies sizetype here, so time is the one name the facade has to add.
             p->reqSearchDiscussionList(v, t, &DataPage::complete);
         },
         {"pageindex", "pagesize", "game_id", "sizetype", "keyword", "displayRelyCount", "time"}},
        {"/comment/game/create",
         "POST",
         object({{"token", token}, {"game_id", "1"}, {"content", "New"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqCreateDiscussion(v, t, &DataPage::complete); },
         {"token", "game_id", "content"}},
        {"/comment/game/like",
         "POST",
         object({{"qna_id", qna}, {"token", token}, {"action", "1"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLikeDisscussion(v, t, &DataPage::withReply); },
         {"qna_id", "token", "action"}},
        {"/comment/reply/list",
         "GET",
         object({{"pageindex", "1"}, {"pagesize", "5"}, {"qna_id", qna}, {"sizetype", sizeType}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqReplyList(v, t, &DataPage::withReplies); },
         {"pageindex", "pagesize", "qna_id", "sizetype", "time"}},
        {"/comment/reply/create",
         "POST",
         object({{"token", token}, {"qna_id", qna}, {"content", "Yes"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqCreateReply(v, t, &DataPage::complete); },
         {"token", "qna_id", "content"}},
        {"/comment/reply/like",
         "POST",
         object({{"reply_id", reply}, {"token", token}, {"action", "2"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLikeReply(v, t, &DataPage::withReply); },
         {"reply_id", "token", "action"}},
        {"/game/image/list",
         "GET",
         object({{"pageindex", "1"}, {"pagesize", "5"}, {"game_id", "1"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGamePicList(v, t, &DataPage::complete); },
         {"pageindex", "pagesize", "game_id", "sizetype", "time"}},
        {"/game/image/list",
         "GET",
         object({{"pageindex", "1"},
                 {"pagesize", "12"},
                 {"game_id", "1"},
                 {"sizetype", sizeType},
                 {"sortby", 0},
                 {"sorttype", 1}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLivenessGamePicList(v, t, &DataPage::complete); },
         {"pageindex", "pagesize", "game_id", "sizetype", "sortby", "sorttype", "time"}},
        {"/game/image/create",
         "POST",
         object({{"token", token},
                 {"game_id", "1"},
                 {"platform", "iphone"},
                 {"description", "Town"},
                 {"fileData", "\xFF\xD8 not a picture"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGamePicCreate(v, t, &DataPage::complete); },
         {"token", "game_id", "platform", "description", "images0"}},
        {"/game/image/like",
         "POST",
         object({{"token", token}, {"album_id", std::to_string(pictureId)}, {"action", "1"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGamePicLike(v, t, &DataPage::complete); },
         {"token", "album_id", "action"}},
        {"/user/account/list",
         "GET",
         object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"sortby", 0}, {"sorttype", 0}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGamePlayerList(v, t, &DataPage::complete); },
         {"pageindex", "pagesize", "game_id", "sortby", "sorttype", "time"}},
        {"/user/account/list",
         "GET",
         object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"sortby", 0}, {"sorttype", 0}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) {
             // Sends the same path and names as the row before; the two rows differ only in the
             // facade method, and both have to keep working.
             p->reqLivenessGamePlayList(v, t, &DataPage::complete);
         },
         {"pageindex", "pagesize", "game_id", "sortby", "sorttype", "time"}},
        {"/user/game/list",
         "GET",
         object({{"pageindex", "1"},
                 {"pagesize", "5"},
                 {"user_id", std::to_string(author)},
                 {"sortby", "2"},
                 {"sorttype", "0"},
                 {"paytype", "0"},
                 {"disply_follower_count", "0"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqGameList(v, t, &DataPage::withGames); },
         {"pageindex", "pagesize", "user_id", "sortby", "sorttype", "paytype", "disply_follower_count"}},
        {"/message/report/create",
         "POST",
         object({{"token", token}, {"type", "5"}, {"type_id", qna}, {"content", "默认举报理由"}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqReport(v, t, &DataPage::complete); },
         {"token", "type", "type_id", "content"}},
        {"/comment/reply/delete",
         "POST",
         object({{"reply_id", reply}, {"token", token}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqDeleteReply(v, t, &DataPage::withReply); },
         {"reply_id", "token"}},
        {"/comment/game/delete",
         "POST",
         object({{"qna_id", qna}, {"token", token}}),
         [](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqDelDisscussion(v, t, &DataPage::withReply); },
         {"qna_id", "token"}},
    };
    // Catches a row lost while editing the table; a new call needs a new row and a higher number
    // here.
    ASSERT_EQ(rows.size(), 23u);
    for (const Row& row : rows) {
        // Both records are emptied per row, so the checks for exactly one request and one callback
        // speak about this row alone.
        server.server->clearRequests();
        page->calls.clear();
        // The facade writes its additions into the object it is given, and the rows are const, so
        // each call works on a copy.
        Json::Value parameters = row.parameters;
        row.call(proto, parameters, page);
        ASSERT_TRUE(settle()) << row.path;
        const auto recorded = server.server->requests();
        ASSERT_EQ(recorded.size(), 1u) << row.path;
        EXPECT_EQ(recorded[0].method, row.method) << row.path;
        // The facade puts "/2" before the path: "/user/account/login" arrives as
        // "/2/user/account/login".
        EXPECT_EQ(recorded[0].path, std::string("/2") + row.path);
        // The sets are compared for equality, so a parameter too many fails the row just like a
        // missing one. Values are not compared here; the checks further down look at a few of
        // them.
        EXPECT_EQ(parameterNames(recorded[0]), row.names) << row.path;
        ASSERT_EQ(page->calls.size(), 1u) << row.path;
        // The checks from here on print only the message of the reply, if anything; the trace adds
        // the path to their failures.
        SCOPED_TRACE(row.path);
        const DataCall& call = page->calls[0];
        const std::string path = row.path;
        if (path == "/game/image/create") {
            EXPECT_EQ(call.code, 150109) << call.message;  // no picture: refused, reported as it came
        } else if (path == "/comment/game/delete" || path == "/comment/reply/delete") {
            EXPECT_EQ(call.code, 150107) << call.message;  // another member's post
            EXPECT_EQ(call.reply["error_code"], 150107);
        } else {
            EXPECT_EQ(call.code, 0) << call.message;
        }
        if (path == "/user/sns/login") {
            // The proof is the MD5 of a fixed text followed by the network user's id. The row
            // passes no auth_code, so the value comes from the facade.
            EXPECT_EQ(recorded[0].field("auth_code"), qp::QPUtils::md5("vurude.kq1900000001"));
        }
        if (path == "/comment/reply/list") {
            // The newest reply comes first, so the second one created leads the list.
            EXPECT_EQ(call.ids, (std::vector<long long>{replyIds[1], replyIds[0]}));
        }
        if (path == "/user/game/list") {
            // The game's link is chosen by the device family, and the fixture's device takes the
            // iphone one.
            EXPECT_EQ(call.links, (std::vector<std::string>{"https://apps.kelmora.invalid/iphone"}));
        }
        if (path == "/comment/reply/like") {
            // The page receives the server's reply itself and can read the action it sent back,
            // here 2 as sent.
            EXPECT_EQ(call.reply["action"].asString(), "2");
        }
    }
}

TEST_F(ProtocolTest, ASignInStoresTheMemberAndAReplyWithoutATokenKeepsThePreviousOne)
{
    const std::string token = signIn();
    // This is the callback that signIn() left behind, so the page was told once about the
    // registration.
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, 0) << page->calls[0].message;
    ASSERT_FALSE(token.empty());
    // The file holds the sign-in token, so its mode must let the owner alone read and write it.
    EXPECT_EQ(defaultsMode(), 0600);
    const Json::Value stored = defaultsOnDisk()["qpcurrentuser"];
    EXPECT_EQ(stored["token"], token);
    EXPECT_EQ(stored["nickname"], "Alda");

    // A new defaults service over the same file comes before the new store. Whatever the restarted
    // store knows has thus been read from disk, not from values that the old service still held in
    // memory.
    platform::installService<platform::IUserDefaults>(std::make_unique<platform::DesktopUserDefaults>(defaultsFile()));
    QPDataCenter* store = restartStore();
    ASSERT_TRUE(store->currentUser());
    EXPECT_EQ(store->currentUser()->token, token);
    EXPECT_EQ(store->currentUser()->nickname, "Alda");
    EXPECT_GT(store->currentUser()->userId, 0);

    // A server whose sign-in replies carry no usable token.
    testsupport::LoopbackServer odd;
    // Three ways to lack a token: no key, a number instead of a text, and an empty text. The last
    // body also has no error_code, so leaving that out does not turn the reply into a different
    // kind of failure.
    std::vector<std::string> bodies = {R"({"error_code": 0, "user_id": 9, "nickname": "Eve"})",
                                       R"({"error_code": 0, "user_id": 9, "token": 123456})",
                                       R"({"user_id": 9, "token": ""})"};
    size_t next = 0;
    // The handler refers to bodies and next by reference and hands out one body per request, in
    // order, so the loop below has to send exactly one request per round for its messages to name
    // the right body.
    odd.replyUnder("/2/", [&](const testsupport::RecordedRequest&) {
        return testsupport::ScriptedReply::text(200, bodies[next++ % bodies.size()]);
    });
    useHost(odd.url());
    // Taken after the first sign-in; the comparison in the loop covers the whole file, so a partly
    // stored member would show up too.
    const Json::Value before = defaultsOnDisk();
    for (size_t i = 0; i < bodies.size(); ++i) {
        page->calls.clear();
        Json::Value parameters = object({{"email", "alda@x.invalid"}, {"password", "pw-alda"}});
        proto->reqLogin(parameters, page, &DataPage::complete);
        ASSERT_TRUE(settle());
        ASSERT_EQ(page->calls.size(), 1u);
        // The code and the message come from the client, not the server: the bodies report success
        // or no error_code at all, and the page still has to see a failed sign-in.
        EXPECT_EQ(page->calls[0].code, -1) << bodies[i];
        EXPECT_EQ(page->calls[0].message, "返回格式错误") << bodies[i];
        ASSERT_TRUE(store->currentUser());
        // The refused reply names user 9, but the member in memory stays the one who signed in
        // before.
        EXPECT_EQ(store->currentUser()->token, token);
        EXPECT_EQ(defaultsOnDisk(), before);
    }
    // The handler uses bodies and next, which are declared after odd and so destroyed before it;
    // the server is stopped while they still exist.
    odd.stop();

    // Signing out removes the entry from the file at once, not just from memory, so the next start
    // finds no member.
    store->clearCurrentUser();
    EXPECT_FALSE(defaultsOnDisk().isMember("qpcurrentuser"));
}

TEST_F(ProtocolTest, RefusalsReachTheCallbackAsTheyCame)
{
    seed(1);
    signIn();
    const std::string qna = std::to_string(firstDiscussion);
    // A refused token: the page decides what to do, the store keeps the member.
    Json::Value create = object({{"token", "not-a-token"}, {"game_id", "1"}, {"content", "Hello"}});
    // Drops the callback of signIn(), which would otherwise be counted with the refused one.
    page->calls.clear();
    proto->reqCreateDiscussion(create, page, &DataPage::complete);
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, 150102);
    EXPECT_FALSE(page->calls[0].message.empty());
    EXPECT_TRUE(QPDataCenter::shareDataCenter()->currentUser());

    // Likes and deletions get the reply's copy also on failure.
    const std::string token = QPDataCenter::shareDataCenter()->currentUser()->token;
    // Two kinds of refusal: id 999999 does not exist and gives 150106, while an existing
    // discussion with a bad token gives 150102. All four calls use the withReply callback, whose
    // record also holds the reply.
    struct Case {
        void (*call)(QPProtocolEngine*, Json::Value&, DataPage*);
        Json::Value parameters;
        int code;
    } cases[] = {
        {[](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLikeDisscussion(v, t, &DataPage::withReply); },
         object({{"qna_id", "999999"}, {"token", token}, {"action", "1"}}), 150106},
        {[](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqDelDisscussion(v, t, &DataPage::withReply); },
         object({{"qna_id", qna}, {"token", "expired"}}), 150102},
        {[](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqLikeReply(v, t, &DataPage::withReply); },
         object({{"reply_id", "999999"}, {"token", token}, {"action", "1"}}), 150106},
        {[](QPProtocolEngine* p, Json::Value& v, DataPage* t) { p->reqDeleteReply(v, t, &DataPage::withReply); },
         object({{"reply_id", "999999"}, {"token", token}}), 150106},
    };
    // The reference is not const because the facade takes the parameters as an object it may write
    // to.
    for (Case& c : cases) {
        page->calls.clear();
        c.call(proto, c.parameters, page);
        ASSERT_TRUE(settle());
        ASSERT_EQ(page->calls.size(), 1u);
        EXPECT_EQ(page->calls[0].code, c.code) << page->calls[0].message;
        EXPECT_EQ(page->calls[0].reply["error_code"], c.code);
        // The message handed to the page is the server's error_msg unchanged, and both ways of
        // reading the failure have to agree.
        EXPECT_EQ(page->calls[0].reply["error_msg"].asString(), page->calls[0].message);
    }

    // A list refused or unreachable: the page gets an empty list and the store keeps its own.
    useHost("http://127.0.0.1:1");
    page->calls.clear();
    Json::Value replies = object({{"pageindex", "1"}, {"pagesize", "5"}, {"qna_id", qna}});
    proto->reqReplyList(replies, page, &DataPage::withReplies);
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    // No reply arrives from this address, so there is no server code to pass on and the page gets
    // the client's own -1. The callback still comes exactly once, so a page waiting for it does
    // not hang.
    EXPECT_EQ(page->calls[0].code, -1);
    EXPECT_TRUE(page->calls[0].ids.empty());
}

TEST_F(ProtocolTest, PagedListsCarryThePageAndTheTimeOfTheFirstPage)
{
    // Fifteen discussions at twelve per page make a full first page and a second one of three.
    seed(15);
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    // Leaves out time and sizetype on purpose, so that the facade has to fill them in. The
    // parameters are local to the lambda, and settle() waits for the reply before they go.
    const auto load = [&](const std::string& pageIndex) {
        Json::Value parameters = object({{"pageindex", pageIndex}, {"pagesize", "12"}, {"game_id", "1"}});
        proto->reqDiscussionList(parameters, page, &DataPage::complete);
        return settle();
    };
    ASSERT_TRUE(load("1"));
    EXPECT_EQ(store->gameDiscussions().size(), 12u);
    // The stored index is the page to ask for next, not the one just loaded, so after page 1 it is
    // 2.
    EXPECT_EQ(store->discussionCurrentIndexPage(), 2);
    EXPECT_EQ(store->discussionTotal(), 15);
    // The time that came with the first page is kept and goes out with the following pages, which
    // ties them to the same state of the list.
    const long long firstTime = store->discussionLastTime();
    EXPECT_GT(firstTime, 0);

    // Uses the stored index as a page would when it loads more.
    ASSERT_TRUE(load(std::to_string(store->discussionCurrentIndexPage())));
    auto recorded = server.server->requests("/2/comment/game/list");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].param("time"), "0");
    EXPECT_EQ(recorded[1].param("pageindex"), "2");
    EXPECT_EQ(recorded[1].param("time"), std::to_string(firstTime));
    // A later page is appended: 12 + 3 = 15.
    EXPECT_EQ(store->gameDiscussions().size(), 15u);
    EXPECT_EQ(store->discussionCurrentIndexPage(), 3);

    // Reloading sends time 0 at once, before any reply.
    Json::Value reload = object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}});
    proto->reqDiscussionList(reload, page, &DataPage::complete);
    // Checked before settle() on purpose: the time is reset when the request is made, not when its
    // reply arrives. The next line shows that the facade wrote the value into the caller's own
    // object.
    EXPECT_EQ(store->discussionLastTime(), 0);
    EXPECT_EQ(reload["time"].asInt64(), 0);
    ASSERT_TRUE(settle());
    // Page 1 replaces the list instead of adding to it; appending would give 15 + 12 = 27.
    EXPECT_EQ(store->gameDiscussions().size(), 12u);

    // The next start, with the server gone, shows the cached first page.
    server.server->stop();
    // The old pointer is not used after the restart; the store that restartStore() returns takes
    // its place.
    store = restartStore();
    EXPECT_EQ(store->gameDiscussions().size(), 12u);
    // The list is newest first. The seeded texts run from 0 to 14, so the last one created is at
    // the front.
    EXPECT_EQ(store->gameDiscussions()[0]->content, "discussion 14");
    // The cached page does not count as loaded: the index is back at 1, so the next request
    // fetches the first page anew.
    EXPECT_EQ(store->discussionCurrentIndexPage(), 1);
}

TEST_F(ProtocolTest, APageCancelsOnlyItsOwnCallbacks)
{
    seed(3);
    // A second page with a request of its own, to show that the cancel goes by target and does not
    // stop all traffic.
    DataPage* other = new DataPage();
    Json::Value discussions = object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}});
    Json::Value players = object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}});
    proto->reqDiscussionList(discussions, page, &DataPage::complete);
    proto->reqGamePlayerList(players, other, &DataPage::complete);
    // Cancelled before settle(), while neither callback has been delivered; after settle() there
    // would be nothing left to cancel.
    proto->cancelAllReq(page);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->calls.empty());
    ASSERT_EQ(other->calls.size(), 1u);
    EXPECT_EQ(other->calls[0].code, 0);
    // The cancelled reply still reached the store.
    EXPECT_EQ(QPDataCenter::shareDataCenter()->gameDiscussions().size(), 3u);
    // TearDown() releases only the fixture's page, and this one is released after settle() so that
    // no callback can still be due to it.
    other->release();
}

TEST_F(ProtocolTest, NetworkNamesAndTheSignInProof)
{
    // One id maps to three things: the community's name, the nubo4 name and the id that stands for
    // its expiry. That last id is the first plus 0x20000, as in 0xff20001 to 0xff40001. An id not
    // in the mapping gives empty names and 0 rather than a guess.
    struct Case {
        int id;
        const char* community;
        const char* nubo4;
        int expired;
    } cases[] = {
        {0xff20001, "qq", "tencent_qzone", 0xff40001},
        {0xff20002, "sina", "sina_weibo", 0xff40002},
        {0xff20003, "tencent", "tencent_weibo", 0xff40003},
        {0xff30002, "", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proto->getCommunitySNSType(c.id), c.community);
        EXPECT_EQ(proto->getNubo4SNSType(c.id), c.nubo4);
        EXPECT_EQ(proto->getNubo4SNSTypeExpired(c.id), c.expired);
    }
    // A network user the server has not met gets an account without a nickname.
    Json::Value parameters =
        object({{"sns_user_id", "1900000001"}, {"snstype", proto->getCommunitySNSType(0xff20002)}});
    proto->reqSnsLogin(parameters, page, &DataPage::complete);
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, 0) << page->calls[0].message;
    // The facade put the proof into the caller's object, so it can be read here without looking at
    // the recorded request. An MD5 is 16 bytes, hence 32 hex digits, and they have to be lower
    // case.
    const std::string proof = parameters["auth_code"].asString();
    EXPECT_EQ(proof.size(), 32u);
    EXPECT_EQ(proof.find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto& user = QPDataCenter::shareDataCenter()->currentUser();
    ASSERT_TRUE(user);
    // Being signed in and having a nickname are separate questions: this member passes the first
    // and fails the second, so a page must check both before it treats the profile as complete.
    EXPECT_TRUE(user->isLogined());
    EXPECT_FALSE(user->isVaildNickname());
}

}  // namespace
}  // namespace qptest
