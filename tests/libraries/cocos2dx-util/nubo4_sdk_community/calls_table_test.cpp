// Every call of the protocol table through the client's dispatcher to the community server and
// back, and a page that hands a call a parameter the call does not take.
#include <fstream>
#include <map>
#include <set>

#include "community-protocol/calls.h"
#include "community_data_support.h"
#include "qp/qp_call_check.h"

namespace qptest {
namespace {

namespace cp = community_protocol;
using qp::QPEngine;
using qp::QPProtocolEngine;

// Runs each test against a community server of its own, with the client pointed at its address and
// a game id set.
class CallsTableTest : public CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        useHost(server.url());
        qp::QPUtils::setCommunity_Gameid(1);
    }
    void TearDown() override
    {
        // A test's handler may hold references to its local variables, so it is removed before
        // another test could call it.
        qp::setCallSlipHandler(nullptr);
        CommunityDataTest::TearDown();
    }

    CommunityServer server;
};

// Walks the whole protocol table. For each call it builds every parameter, sends the request
// through the real dispatcher, and compares three things: what the server recorded, which call the
// reply was routed to, and whether the server understood it.
TEST_F(CallsTableTest, EveryCallGoesOutAsTheTableSaysAndTheServerServesIt)
{
    // Signing up comes first, because the current user's token is one of the values sent below.
    registerMember();
    const qp::QPRef<qp::QPCurrentUser> me = qp::QPDataCenter::shareDataCenter()->currentUser();
    ASSERT_TRUE(me);
    // Another member owns the content, and its discussion, reply and picture are stored before the
    // loop. The ids sent in the calls thus name things that exist.
    const long long seed = server.member("Seed");
    const int64_t discussion = server.store->addDiscussion(server.post(seed, "a discussion"));
    int64_t reply = 0;
    server.store->addReply(server.post(seed, "a reply"), &reply);
    const int64_t picture = server.addPicture(seed, "harbour");
    const std::string picturePath = data.file("picture.jpg");
    std::ofstream(picturePath, std::ios::binary) << "\xFF\xD8 no picture";

    // A value the server takes for each parameter: by name, else by kind.
    const std::map<std::string, Json::Value> byName = {
        {"email", "me@x.invalid"},
        {"password", "pw-me"},
        {"nickname", "Tab"},
        {"sns_user_id", "1900000001"},
        {"snstype", "sina"},
        {"auth_code", QPProtocolEngine::snsAuthCode("1900000001")},
        {"token", me->token},
        {"sex", "f"},
        {"game_id", "1"},
        {"qna_id", std::to_string(discussion)},
        {"reply_id", std::to_string(reply)},
        {"album_id", std::to_string(picture)},
        {"user_id", std::to_string(seed)},
        {"type", "5"},
        {"type_id", std::to_string(discussion)},
        {"time", "0"},
    };
    const auto valueOf = [&](const cp::Param& param) {
        // A value listed by name wins over the one for the kind. A new table parameter of kind Id
        // or Time needs an entry in byName: no general value would fit, so it ends in the failure
        // below.
        if (auto it = byName.find(param.name); it != byName.end()) {
            return it->second;
        }
        switch (param.kind) {
        case cp::Kind::Integer: return Json::Value("1");
        // This kind is handed over as a list of file paths, which is why the picture was written
        // to disk above. The two kinds after it carry the bytes themselves.
        case cp::Kind::PictureFiles: {
            Json::Value paths(Json::arrayValue);
            paths.append(picturePath);
            return paths;
        }
        case cp::Kind::Picture:
        case cp::Kind::HeadPicture: return Json::Value("\xFF\xD8 no picture");
        case cp::Kind::Text: return Json::Value(std::string("text of ") + param.name);
        case cp::Kind::Id:
        case cp::Kind::Time: break;
        }
        ADD_FAILURE() << "no test value for \"" << param.name << "\"";
        return Json::Value();
    };
    // The name each parameter has on the wire.
    const auto wireName = [](const cp::Param& param) {
        // Pictures do not travel under their table name. The files are numbered from 0, and as
        // valueOf gives a single path, "images0" is the only name expected.
        switch (param.kind) {
        case cp::Kind::PictureFiles:
        case cp::Kind::Picture: return std::string("images0");
        case cp::Kind::HeadPicture: return std::string("head");
        default: return std::string(param.name);
        }
    };

    // The protocol facade handles the reply of every route; then the test takes them.
    QPEngine* engine = QPEngine::shareQPEngine();
    // Has to run before the loop, which replaces these handlers with its own and would make the
    // check meaningless.
    for (const qp::QPRoute& route : qp::qpRoutes()) {
        EXPECT_TRUE(engine->hasReplyHandler(route.handler)) << route.key;
    }
    // Together with the findRoute check in the loop, this shows that the client has a route for
    // every call of the table and none besides.
    ASSERT_EQ(qp::qpRoutes().size(), cp::kCallCount);
    dropStore();

    std::set<std::string> tablePaths;
    for (const cp::Call& call : cp::calls()) {
        SCOPED_TRACE(call.key);
        tablePaths.insert(cp::urlPath(call));
        const qp::QPRoute* route = qp::findRoute(call.key);
        ASSERT_NE(route, nullptr);
        Json::Value parameters(Json::objectValue);
        std::set<std::string> sent;
        for (const cp::Param& param : call) {
            // The request is built with the table's names, while sent collects the names expected
            // on the wire. For a picture the two can differ.
            parameters[param.name] = valueOf(param);
            sent.insert(wireName(param));
        }
        std::string routedKey;
        Json::Value answer;
        // The handler writes to variables of this pass by reference, so the reply must have
        // arrived before the pass ends. The settle below sees to that.
        engine->setReplyHandler(route->handler, [&](QPEngine&, const std::string& key, const Json::Value& replyObject) {
            routedKey = key;
            answer = replyObject;
        });
        // Forgets the requests of earlier calls, so that exactly one must be recorded for this
        // one.
        server.server->clearRequests();
        engine->request(call.key, parameters);
        ASSERT_TRUE(settle());
        const auto recorded = server.server->requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, cp::methodName(call.method));
        EXPECT_EQ(recorded[0].path, cp::urlPath(call));
        // Compared as whole sets: a parameter that is lost on the way fails the test just as an
        // added one does.
        EXPECT_EQ(parameterNames(recorded[0]), sent);
        // Served: not an unknown call, a wrong method or parameters it cannot read.
        EXPECT_EQ(routedKey, call.key);
        EXPECT_TRUE(answer.isMember("error_code")) << answer.toStyledString();
        // Only these three refusals count as failures. Any other error code passes, since it shows
        // that the server knew the call and could read its parameters.
        for (int refusal : {community::kNoSuchCall, community::kWrongMethod, community::kBadRequest}) {
            EXPECT_NE(answer["error_code"].asInt(), refusal) << answer.toStyledString();
        }
    }
    // The server serves the table's paths and no others.
    const std::vector<std::string>& served = community::CommunityService::callPaths();
    EXPECT_EQ(std::set<std::string>(served.begin(), served.end()), tablePaths);
    // The set above hides repeats, so the sizes are compared too: a path listed twice by the
    // server would make served longer than tablePaths.
    EXPECT_EQ(served.size(), tablePaths.size());
}

// The same "keyword" is handed to two calls. The search takes it and the plain list does not, so
// only the second may be reported.
TEST_F(CallsTableTest, AParameterTheCallDoesNotTakeIsASlipOfThePage)
{
    std::vector<std::pair<std::string, std::string>> slips;
    // With a handler set, a slip is passed on to the test. Without one it ends a build with
    // assertions, as the last test shows.
    qp::setCallSlipHandler([&](const std::string& key, const std::string& name) { slips.emplace_back(key, name); });
    QPProtocolEngine* proto = QPProtocolEngine::shareQPProtocolEngine();
    auto* page = new DataPage();

    // What the facade adds ("time", "sizetype", "auth_code") is the call's own.
    Json::Value search = object({{"pageindex", "1"}, {"game_id", "1"}, {"keyword", "castle"}});
    proto->reqSearchDiscussionList(search, page, &DataPage::complete);
    Json::Value sns = object({{"sns_user_id", "1900000001"}, {"snstype", "sina"}});
    proto->reqSnsLogin(sns, page, &DataPage::complete);
    ASSERT_TRUE(settle());
    // Checked after both replies, and before the faulty request, so that the one slip expected
    // below can only come from the plain list.
    EXPECT_TRUE(slips.empty());

    // A search word handed to the plain list: named, and the request goes out as it was made.
    server.server->clearRequests();
    Json::Value list = object({{"pageindex", "1"}, {"game_id", "1"}, {"keyword", "castle"}});
    proto->reqDiscussionList(list, page, &DataPage::complete);
    ASSERT_TRUE(settle());
    EXPECT_EQ(slips, (std::vector<std::pair<std::string, std::string>>{{"/comment/game/list", "keyword"}}));
    ASSERT_EQ(server.server->requests().size(), 1u);
    // Reporting does not filter: the keyword still reaches the server.
    EXPECT_EQ(server.server->requests()[0].param("keyword"), "castle");
    // Released only after settle, because the replies are delivered to this page.
    page->release();
}

#ifndef NDEBUG
// Compiled only where assertions are on, as the stop depends on them. The "threadsafe" style
// starts the test program afresh for the child process, so threads already running in the parent
// do not disturb it.
TEST_F(CallsTableTest, ASlipStopsABuildWithAssertions)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in the child process, so neither the request nor the page left behind touches
    // this one. The message must name both the parameter and the call: a login takes no
    // "nickname".
    EXPECT_DEATH(
        {
            Json::Value parameters = object({{"email", "me@x.invalid"}, {"password", "pw"}, {"nickname", "Me"}});
            auto* page = new DataPage();
            QPProtocolEngine::shareQPProtocolEngine()->reqLogin(parameters, page, &DataPage::complete);
        },
        "\"nickname\".* is no parameter of /user/account/login");
}
#endif

}  // namespace
}  // namespace qptest
