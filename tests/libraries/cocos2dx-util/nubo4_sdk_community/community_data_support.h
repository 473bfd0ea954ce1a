#pragma once
// The community's store and protocol facade on top of the client's small world (the base drops
// both before the dispatcher), and a page records what each kind of callback got.
#include <sys/stat.h>

#include <set>
#include <string>

#include "community_client_support.h"
#include "qp/qp_data_center.h"
#include "qp/qp_models.h"
#include "qp/qp_protocol_engine.h"

namespace qptest {

// The names of a recorded request's parameters: query pairs, form fields and file parts.
inline std::set<std::string> parameterNames(const testsupport::RecordedRequest& request)
{
    std::set<std::string> names;
    for (const auto& pair : request.params) {
        names.insert(pair.first);
    }
    for (const auto& pair : request.fields) {
        names.insert(pair.first);
    }
    for (const auto& part : request.files) {
        names.insert(part.field);
    }
    return names;
}

struct DataCall {
    int code = 0;
    std::string message;
    Json::Value reply;               // the copy of the reply, for the calls that pass one
    std::vector<long long> ids;      // the ids of a reply list
    std::vector<std::string> links;  // the links of a game list
};

class DataPage : public cocos2d::CCObject {
public:
    void complete(int code, const std::string& message) { calls.push_back({code, message, {}, {}, {}}); }
    void withReply(int code, const std::string& message, const Json::Value& reply)
    {
        calls.push_back({code, message, reply, {}, {}});
    }
    void withReplies(int code, const std::string& message, const qp::QPReplyList& replies)
    {
        DataCall call{code, message, {}, {}, {}};
        for (const auto& reply : replies) {
            call.ids.push_back(reply->replyId);
        }
        calls.push_back(call);
    }
    void withGames(int code, const std::string& message, const qp::QPGameList& games)
    {
        DataCall call{code, message, {}, {}, {}};
        for (const auto& game : games) {
            call.links.push_back(game->downloadurl);
        }
        calls.push_back(call);
    }

    std::vector<DataCall> calls;
};

inline Json::Value parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

class CommunityDataTest : public CommunityTest {
protected:
    // A new store, as at the next start.
    static qp::QPDataCenter* restartStore()
    {
        qp::QPDataCenter::destoryDataCenter();
        return qp::QPDataCenter::shareDataCenter();
    }

    // "Me" (me@x.invalid) registered on the server the engine talks to, and signed in.
    void registerMember()
    {
        Json::Value parameters = object({{"email", "me@x.invalid"}, {"password", "pw-me"}, {"nickname", "Me"}});
        auto* caller = new DataPage();
        qp::QPProtocolEngine::shareQPProtocolEngine()->reqRegister(parameters, caller, &DataPage::complete);
        ASSERT_TRUE(settle());
        caller->release();
        ASSERT_NE(nullptr, qp::QPDataCenter::shareDataCenter()->currentUser().get());
    }

    std::string defaultsFile() const { return data.file("user_defaults.json"); }

    // The JSON object of the user-defaults file.
    Json::Value defaultsOnDisk() const
    {
        Json::Value root;
        std::string text;
        if (qp::readFile(defaultsFile(), &text)) {
            Json::Reader().parse(text, root);
        }
        return root;
    }

    int defaultsMode() const
    {
        struct stat info {};
        return ::stat(defaultsFile().c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    }
};

}  // namespace qptest
