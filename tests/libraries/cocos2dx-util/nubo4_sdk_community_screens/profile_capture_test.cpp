// The player pages on the screen through the headless host, in the side panel opened over the
// game against the community server: the own profile, another member's with both follow
// buttons, and the player grid. KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <functional>
#include <memory>
#include <string>

#include "community_capture.h"
#include "community_client_support.h"
#include "kit_host.h"
#include "nubo4/nubo4_sns_helper.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_user_view.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "queue_drain.h"
#include "vk/button.h"
#include "vk/grid_view.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

// Tests seed the store first, then call capture(), which runs the app to a picture, and lastly
// measure the pixels under the views they picked out on the way. A page pointer is taken inside
// `then`, because the panel exists only once the app runs.
class PlayerCapture : public qptest::ServerCapture {
protected:
    // Creating and joining each take a new clock value, so the first player is created at 1001 and
    // joins game 1 at 1002. A refused member is reported as a failure, but the helper goes on.
    long long addPlayer(const std::string& nickname, const std::string& city, int sex, bool join = true)
    {
        community::NewMember m;
        m.email = nickname + "@test.invalid";
        m.nickname = nickname;
        m.city = city;
        m.sex = sex;
        m.created = ++clock;
        int64_t id = 0;
        EXPECT_EQ(community::Outcome::Ok, server.store->addMember(m, &id));
        if (join) server.store->join(id, 1, ++clock);
        return id;
    }
    // Puts the member straight into the data center, with no request to the server; only the id
    // has to match a stored player, and only where the page asks the server about it.
    static void signIn(long long id, const char* sinaId, const char* tencentId)
    {
        Json::Value member(Json::objectValue);
        member["user_id"] = Json::Int64(id);
        member["nickname"] = "Alda of the Harbour";
        member["token"] = "tok";
        member["sex"] = 2;
        member["city"] = "Harbourtown";
        member["qna_count"] = 12;
        // The key has to keep this spelling: the image count is read under it.
        member["image_conut"] = 4;
        member["sina_id"] = sinaId;
        member["tencent_id"] = tencentId;
        qp::QPDataCenter::shareDataCenter()->setCurrentUser(qp::QPCurrentUser::parseDict(member));
    }

    // Opens the panel on a tab over the game (`before` runs first), lets `then` act once the
    // tab's first replies came (frame 10), captures frame 40 and loads the capture.
    Probe capture(const std::string& name, int tab, const std::function<void()>& before,
                  const std::function<void(qp::QPView*)>& then)
    {
        installWorld();
        KitApp app;
        app.build = [&](vk::Window* window) {
            // Signing in has to come before the panel is added, so that its pages are built for a
            // member who is already there.
            if (before) before();
            qp::Nubo4Community::addToParentView(window, nullptr);
            qp::QPView* panel = qp::QPView::currentShareQPView();
            ASSERT_NE(nullptr, panel);
            panel->tapQPTag(nullptr);
            panel->setCurrentIndex(tab, true);
        };
        // Works off the main queue until the engine has no request pending; false means that
        // requests were still open at the limit.
        auto answered = [] {
            return testsupport::drainUntil(
                http::mainQueue(), [] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }, 8000);
        };
        const std::string shot = dir.file(name + ".png");
        // Frame 10 drains the tab's own requests and then acts, and frame 12 drains those that the
        // action started. That leaves the frames up to 40 for drawing before the picture is taken;
        // the run's length of 45 has to stay above 40.
        EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@40\ncapture " + shot + "\n", 45, [&](int frame) {
                      if (frame == 10) {
                          EXPECT_TRUE(answered());
                          if (then) then(qp::QPView::currentShareQPView());
                      }
                      if (frame == 12) {
                          EXPECT_TRUE(answered());
                      }
                  }));
        vkdraw::keepCapture(shot);
        Probe probe;
        probe.load(shot);
        EXPECT_EQ(probe.w, 480);
        // A page can ink enough points and still lack a picture or a text, so both lists of
        // missing resources have to be empty too.
        EXPECT_TRUE(qp::QPUtils::missingImages().empty());
        EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
        return probe;
    }

    // A window point's colour is far from the page's parchment (#efe2c0).
    static bool inked(const Probe& probe, vk::Point p)
    {
        const unsigned char* c = probe.at(static_cast<int>(p.x), static_cast<int>(p.y));
        // The three channel differences are added up. White gives 16 + 29 + 63 = 108 and counts as
        // ink, while a slightly darker parchment, 16 lower in each channel, gives 48 and does not.
        return std::abs(c[0] - 0xef) + std::abs(c[1] - 0xe2) + std::abs(c[2] - 0xc0) > 60;
    }
    // Window points of a view's rectangle that are drawn in something other than parchment.
    static int inkedPoints(const Probe& probe, vk::View* view)
    {
        // The view must not be null. Its edges are cut to whole points and the far edge is left
        // out: x 10.5 with width 20 scans columns 10 to 29. Nothing is clipped to the picture
        // here.
        const vk::Rect r = view->convertRect(view->bounds(), nullptr);
        int n = 0;
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y) {
            for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width); ++x) {
                n += inked(probe, vk::Point(static_cast<float>(x), static_cast<float>(y)));
            }
        }
        return n;
    }

    // Raised before each use, also by the joins a test makes itself, so that no two events of a
    // test share a time.
    long long clock = 1000;
};

TEST_F(PlayerCapture, OwnProfile)
{
    // Not joining game 1 keeps the member's list to exactly the five games added below.
    const long long me = addPlayer("Alda of the Harbour", "Harbourtown", 2, false);
    for (int i = 0; i < 5; ++i) {
        server.store->addGame({10 + i, "game", "", "https://apps.kelmora.invalid/id" + std::to_string(i), ""});
        server.store->join(me, 10 + i, ++clock);
    }
    qp::QPProfileView* page = nullptr;
    // The cast gives null if another kind of page is on top of tab 4, and the check after the
    // capture reports it.
    const Probe probe = capture(
        "player_own_profile", 4, [&] { signIn(me, "", ""); },
        [&](qp::QPView* panel) { page = dynamic_cast<qp::QPProfileView*>(panel->stackAt(4)->topView()); });
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(5u, page->gameArray().size());
    // Five icons in a row, the head picture and the sign-out button are drawn.
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(inkedPoints(probe, page->scrollView()->viewWithTag(qp::kProfileGameTagBase + i)), 100) << i;
    }
    EXPECT_GT(inkedPoints(probe, page->viewWithTag(qp::kProfileHeadTag)), 1000);
    EXPECT_GT(inkedPoints(probe, page->viewWithTag(qp::kProfileLogoutTag)), 500);
}

TEST_F(PlayerCapture, AnotherMembersProfileWithFollowButtons)
{
    // Fills the player tab beneath; the profile shown on top is built from the values below, under
    // id 77.
    addPlayer("Bertram", "Stonebridge", 1);
    qp::QPProfileView* page = nullptr;
    const Probe probe = capture(
        "player_other_profile", 3, [&] { signIn(900, "sina_900", "tc_900"); },
        [&](qp::QPView* panel) {
            Json::Value member(Json::objectValue);
            member["user_id"] = 77;
            member["nickname"] = "Bertram";
            member["sex"] = 1;
            member["city"] = "Stonebridge";
            member["qna_count"] = 5;
            member["image_conut"] = 9;
            member["sina_id"] = "sina_77";
            member["tencent_id"] = "tc_77";
            qp::QPRef<qp::QPUser> user = qp::QPUser::parseDict(member);
            page = qp::QPProfileView::initWithFrame(vk::Rect(0, 0, 400, 280), user.get());
            // Pushed without animation, so the page is already in its place when the picture is
            // taken.
            panel->stackAt(3)->pushView(page, false);
        });
    ASSERT_NE(nullptr, page);
    for (int tag : {qp::kProfileFollowSinaTag, qp::kProfileFollowTencentTag}) {
        vk::View* button = page->viewWithTag(tag);
        ASSERT_NE(nullptr, button);
        EXPECT_GT(inkedPoints(probe, button), 300) << tag;
    }
}

TEST_F(PlayerCapture, PlayerGrid)
{
    // The remainders mix the cells: sexes run 0, 1, 2 and the odd players have a city, so player 0
    // has neither and player 1 has sex 1 and Millford.
    for (int i = 0; i < 8; ++i) addPlayer("Player " + std::to_string(i), i % 2 ? "Millford" : "", i % 3);
    qp::QPUserView* page = nullptr;
    const Probe probe = capture("player_grid", 3, {}, [&](qp::QPView* panel) {
        page = dynamic_cast<qp::QPUserView*>(panel->stackAt(3)->topView());
    });
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("8 players", page->topLabel()->text());
    const auto cells = page->gridView()->visibleGridCells();
    ASSERT_GE(cells.size(), 3u);
    for (vk::GridViewCell* cell : cells) {
        auto* head = dynamic_cast<qp::QPHeadCell*>(cell);
        ASSERT_NE(nullptr, head);
        const vk::Rect r = head->thumbnail()->convertRect(head->thumbnail()->bounds(), nullptr);
        // The point scan does not clip, so a thumbnail reaching below 320 is passed over, such as
        // one at 290 with height 60, which ends at 350.
        if (r.origin.y + r.size.height > 320) continue;
        EXPECT_GT(inkedPoints(probe, head->thumbnail()), 1000) << cell->index();
    }
}

}  // namespace
