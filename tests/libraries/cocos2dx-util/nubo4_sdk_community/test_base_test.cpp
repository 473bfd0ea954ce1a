// The client's test world itself: a test never inherits the store of the one before it.
#include <gtest/gtest.h>

#include "community_client_support.h"
#include "qp/qp_data_center.h"
#include "qp/qp_models.h"

namespace qptest {
namespace {

using TestBaseTest = CommunityTest;

TEST_F(TestBaseTest, TheNextTestStartsWithANewStore)
{
    // A member held in memory only, and a page index moved on: what a stale store would keep.
    auto member = qp::QPRef<qp::QPCurrentUser>::adopt(new qp::QPCurrentUser());
    member->token = "t";
    member->userId = 7;
    qp::QPDataCenter::shareDataCenter()->setCurrentUser(member);
    Json::Value reply;
    ASSERT_TRUE(Json::Reader().parse(R"({"total": 1, "time": 1, "qnas": [{"qna_id": 1}]})", reply));
    qp::QPDataCenter::shareDataCenter()->parseDisscussionList(reply);
    ASSERT_EQ(2, qp::QPDataCenter::shareDataCenter()->discussionCurrentIndexPage());

    TearDown();
    SetUp();
    EXPECT_FALSE(qp::QPDataCenter::shareDataCenter()->currentUser());
    EXPECT_EQ(1, qp::QPDataCenter::shareDataCenter()->discussionCurrentIndexPage());
}

}  // namespace
}  // namespace qptest
