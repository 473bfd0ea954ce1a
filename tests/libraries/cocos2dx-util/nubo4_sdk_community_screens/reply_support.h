#pragma once
// The discussion list against the seeded community server with Alda signed in, and a listener
// of "parlosdk_creatreplysuccess": the fixture of the tests that write replies.
#include <functional>
#include <string>
#include <vector>

#include "community-server/crypto.h"
#include "discussion_support.h"
#include "qp/qp_write_reply_view.h"

namespace qptest {

// Hears "parlosdk_creatreplysuccess".
class ReplyListener : public cocos2d::CCObject {
public:
    ReplyListener()
    {
        vk::NotificationCenter::shared().addObserver(this, notification_selector(ReplyListener::heard),
                                                     qp::kCreatReplySuccessNotification);
    }
    void heard(const vk::Notification& notification)
    {
        infos.push_back(notification.userInfo);
        if (onHeard) onHeard();
    }
    long long number(size_t i, const char* key) const { return std::get<long long>(infos.at(i).at(key)); }
    std::vector<vk::UserInfo> infos;
    std::function<void()> onHeard;
};

class SignedInReplyTest : public DiscussionTest {
protected:
    void SetUp() override
    {
        DiscussionTest::SetUp();
        qp::registerCommunityPages();
        member = server.store->credentials("alda@demo.kelmora.invalid")->first;
        server.store->addToken(community::sha256Hex("tok-alda"), member, 1);
        signIn("tok-alda");
        listener = new ReplyListener();
        appear();
    }
    void TearDown() override
    {
        listener->release();
        DiscussionTest::TearDown();
    }

    // Alda signed in with this token.
    void signIn(const std::string& token)
    {
        Json::Value reply(Json::objectValue);
        reply["user_id"] = Json::Int64(member);
        reply["nickname"] = "Alda";
        reply["token"] = token;
        ASSERT_TRUE(store()->parseLogin(reply));
    }

    long long member = 0;
    ReplyListener* listener = nullptr;
};

}  // namespace qptest
