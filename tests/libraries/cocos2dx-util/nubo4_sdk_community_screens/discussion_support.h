#pragma once
// The discussion list in the kit's window without GL: the community client's world with the
// generated bundle, a phone window, the panel's parent view (the photo zoom's stage) holding a
// page stack with the list as its root, and a community server seeded with 15 discussions of
// game 1 (newest first: "d15" is row 0; "d14", "d07" and "d03" have pictures). A second front
// on the same database answers the list late, for time-outs. The kit's clock moves by hand.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community-server/seed.h"
#include "page_stack_support.h"
#include "platform/call_recorder.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pages.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_view.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/text_input.h"
#include "vk/window.h"

namespace qptest {

inline std::string discussionSeed()
{
    std::string seed =
        "game | 1 | Kelmora | kelmora | https://apps.kelmora.invalid/iphone | https://apps.kelmora.invalid/ipad\n"
        "member | alda | alda@demo.kelmora.invalid | alda-demo | Alda | 2 | Westmarch | 1 | -\n"
        "member | bertram | bertram@demo.kelmora.invalid | bertram-demo | Bertram | 1 | Eastford | 1 | -\n";
    for (int i = 1; i <= 15; ++i) {
        const std::string key = (i < 10 ? "d0" : "d") + std::to_string(i);
        const char* author = i % 2 ? "alda" : "bertram";
        const char* pictures = i == 3 ? "harbour dusk" : i == 7 ? "winter castle, market" : i == 14 ? "mill" : "-";
        const std::string text = i % 5 == 0 ? "Harbour tolls, post " + key : "Town talk " + key;
        seed += "discussion | " + key + " | 1 | " + author + " | 0 | 0 | " + text + " | " + pictures + "\n";
    }
    seed += "reply | d15 | bertram | 0 | 0 | Agreed\n";
    seed += "reply | d15 | alda | 0 | 0 | Thanks\n";
    return seed;
}

// The community server over one in-memory database, seeded; `slow`, a second front on the same
// database, answers the given call paths late (by default the discussion list).
class SeededCommunity {
public:
    explicit SeededCommunity(const std::string& seed = discussionSeed(),
                             const std::vector<std::string>& latePaths = {"/comment/game/list"})
    {
        std::string error;
        store = community::SqliteStore::open(":memory:", &error);
        config.uploadsDir = uploads.path();
        config.passwordIterations = 1000;
        service = std::make_unique<community::CommunityService>(*store, config);
        community::SeedSummary summary;
        EXPECT_TRUE(community::loadSeed(seed, *service, *store, &summary, &error)) << error;
        server = std::make_unique<testsupport::LoopbackServer>(community::CommunityService::serverOptions());
        service->mount(*server);
        slowService = std::make_unique<community::CommunityService>(*store, config);
        slow = std::make_unique<testsupport::LoopbackServer>(community::CommunityService::serverOptions());
        std::vector<community::Fault> faults;
        for (const std::string& path : latePaths) {
            community::Fault late;
            EXPECT_TRUE(community::parseFault(path + "=delay:1500", &late, &error)) << error;
            faults.push_back(late);
        }
        slowService->mount(*slow, faults);
    }
    ~SeededCommunity()
    {
        slow->stop();
        server->stop();
    }

    // The list requests the server got, oldest first.
    std::vector<testsupport::RecordedRequest> lists(const std::string& path = "/2/comment/game/list") const
    {
        std::vector<testsupport::RecordedRequest> out = server->requests(path);
        for (const auto& r : slow->requests(path)) out.push_back(r);
        return out;
    }
    // The requests of a call path ("/comment/reply/list") both fronts got, oldest first.
    std::vector<testsupport::RecordedRequest> requests(const std::string& path) const { return lists("/2" + path); }

    testsupport::TempDir uploads;
    community::ServiceConfig config;
    std::unique_ptr<community::SqliteStore> store;
    std::unique_ptr<community::CommunityService> service;
    std::unique_ptr<testsupport::LoopbackServer> server;
    std::unique_ptr<community::CommunityService> slowService;
    std::unique_ptr<testsupport::LoopbackServer> slow;
};

// Records what the list asks the panel and which pages the registry made.
class PanelStandIn : public cocos2d::CCObject, public qp::LoginDelegate, public qp::FollowDelegate {
public:
    void willLogin(cocos2d::CCObject* sender) override { loginSenders.push_back(sender); }
    void willBindSns(int) override {}
    void followeUserWithType(const std::string&, int) override {}
    std::vector<cocos2d::CCObject*> loginSenders;
};

class DiscussionTest : public PageStackTest {
protected:
    void SetUp() override
    {
        PageStackTest::SetUp();
        useHost(server.server->url());
        qp::QPProtocolEngine::shareQPProtocolEngine();
        qp::QPDiscussionView::resetSearchMode();
        panel = new PanelStandIn();
        page = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
        page->setLoginDelegate(panel);
        page->setFollowDelegate(panel);
        stack->initView(page);
        run(0.6);
    }
    void TearDown() override
    {
        for (auto& saved : savedMakers) qp::registerPage(saved.first, saved.second);
        qp::QPDiscussionView::resetSearchMode();
        panel->release();
        PageStackTest::TearDown();
    }

    // The first appearance and its reply.
    void appear()
    {
        page->viewWillAppear();
        ASSERT_TRUE(settle());
    }

    // A registry maker for the test's length that records what it was asked.
    struct Opened {
        std::string name;
        cocos2d::CCObject* model = nullptr;
        int index = -1;
    };
    void recordPage(const std::string& name)
    {
        savedMakers.emplace_back(name, qp::pageMaker(name));
        qp::registerPage(name, [this, name](vk::Rect frame, const qp::QPPageArgs& args) -> qp::QPBaseView* {
            opened.push_back({name, args.model, args.index});
            return qp::QPBaseView::create(frame);
        });
    }
    // Every name the list opens gives null, as before the pages land.
    void noPage(const std::string& name)
    {
        savedMakers.emplace_back(name, qp::pageMaker(name));
        qp::registerPage(name, {});
    }

    // The text of the overlay over the page ("" when none; "*" for the wheel).
    std::string tip() const
    {
        vk::ProgressOverlay* overlay = vk::ProgressOverlay::find(stack, qp::kOverlayTag);
        if (!overlay) return "";
        return overlay->mode() == vk::ProgressOverlayMode_Text ? overlay->labelText() : "*";
    }

    // A search typed in the list's bar and sent with the return key; its answer in.
    void search(const std::string& text)
    {
        vk::SearchBar* bar = page->searchBarView();
        bar->textField()->becomeFirstResponder();
        bar->textField()->insertText(text + "\n");
        ASSERT_TRUE(settle());
    }

    int rows() const { return page->tableView()->numberOfRows(0); }
    static std::string countText(int n) { return qp::formatText(qp::QPUtils::loadString("s_discussion_count"), {n}); }
    qp::QPDataCenter* store() const { return qp::QPDataCenter::shareDataCenter(); }

    SeededCommunity server;
    qp::QPDiscussionView* page = nullptr;
    PanelStandIn* panel = nullptr;
    std::vector<Opened> opened;
    std::vector<std::pair<std::string, qp::QPPageMaker>> savedMakers;
};

}  // namespace qptest
