#pragma once
// The discussion thread in the kit's window without GL: a page stack with a blank root, a
// community server seeded with two discussions of game 1 ("Harbour tolls" by Alda with a picture
// and 12 replies, Bertram's and Alda's in turn; "Mill first?" by Bertram with one reply by
// Alda), and a second front on the same database that answers likes 1.5 s late. The thread is
// opened through the page registry, as the discussion list opens it.
#include <memory>
#include <string>
#include <vector>

#include "community-server/seed.h"
#include "discussion_support.h"
#include "page_stack_support.h"
#include "qp/qp_pages.h"
#include "qp/qp_reply_view.h"
#include "vk/alert_view.h"
#include "vk/button.h"

namespace qptest {

inline std::string threadSeed()
{
    std::string seed =
        "game | 1 | Kelmora | kelmora | https://apps.kelmora.invalid/iphone | https://apps.kelmora.invalid/ipad\n"
        "member | alda | alda@demo.kelmora.invalid | alda-demo | Alda | 2 | Westmarch | 1 | -\n"
        "member | bertram | bertram@demo.kelmora.invalid | bertram-demo | Bertram | 1 | Eastford | 1 | -\n"
        "member | cecily | cecily@demo.kelmora.invalid | cecily-demo | Cecily | 2 | Northholm | 1 | -\n"
        "discussion | tolls | 1 | alda | 4 | 1 | Harbour tolls | harbour dusk\n";
    for (int i = 1; i <= 12; ++i) {
        seed += std::string("reply | tolls | ") + (i % 2 ? "bertram" : "alda") + " | 2 | 0 | Reply " +
                std::to_string(i) + "\n";
    }
    seed += "discussion | mill | 1 | bertram | 0 | 0 | Mill first? | -\n";
    seed += "reply | mill | alda | 0 | 0 | The mill\n";
    return seed;
}

// The thread's server: likes answered late by the second front.
class ThreadCommunity : public SeededCommunity {
public:
    ThreadCommunity() : SeededCommunity(threadSeed(), {"/comment/game/like", "/comment/reply/like"}) {}
};

class ThreadTest : public PageStackTest {
protected:
    void SetUp() override
    {
        PageStackTest::SetUp();
        useHost(server.server->url());
        qp::QPProtocolEngine::shareQPProtocolEngine();
        qp::registerCommunityPages();
        panel = new PanelStandIn();
        stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
        run(0.6);
        // The discussions as the list holds them: "Mill first?" is row 0, "Harbour tolls" row 1.
        auto* list = new DataPage();
        Json::Value parameters = object({{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}});
        qp::QPProtocolEngine::shareQPProtocolEngine()->reqDiscussionList(parameters, list, &DataPage::complete);
        ASSERT_TRUE(settle());
        list->release();
        ASSERT_EQ(2u, store()->gameDiscussions().size());
        tolls = store()->gameDiscussions()[1];
        mill = store()->gameDiscussions()[0];
        ASSERT_EQ(12, tolls->replyTotalCount);
    }
    void TearDown() override
    {
        for (auto& saved : savedMakers) qp::registerPage(saved.first, saved.second);
        if (alertUp()) page->alert()->dismiss(0, false);
        if (page) page->release();
        panel->release();
        tolls = {};
        mill = {};
        PageStackTest::TearDown();
    }

    // Signs a seeded member in ("alda", "bertram", "cecily"); "" signs out.
    void signIn(const std::string& key)
    {
        if (key.empty()) {
            store()->clearCurrentUser();
            return;
        }
        auto* login = new DataPage();
        Json::Value parameters = object({{"email", key + "@demo.kelmora.invalid"}, {"password", key + "-demo"}});
        qp::QPProtocolEngine::shareQPProtocolEngine()->reqLogin(parameters, login, &DataPage::complete);
        ASSERT_TRUE(settle());
        ASSERT_EQ(1u, login->calls.size());
        ASSERT_EQ(0, login->calls[0].code) << login->calls[0].message;
        login->release();
    }

    // The thread of a discussion opened from the list's row and pushed; without `answered`
    // its first page is still on the way.
    void open(qp::QPDiscussion* discussion, int row = 1, bool answered = true)
    {
        qp::QPBaseView* made = qp::makePage("reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{discussion, row, 1});
        page = dynamic_cast<qp::QPReplyView*>(made);
        ASSERT_NE(nullptr, page);
        page->retain();
        page->setLoginDelegate(panel);
        page->setFollowDelegate(panel);
        stack->pushView(page);  // its first appearance asks for page 1
        if (answered) {
            ASSERT_TRUE(settle());
            run(0.6);
        }
    }

    // A registry maker for the test's length that records what it was asked.
    struct Opened {
        std::string name;
        cocos2d::CCObject* model = nullptr;
        int index = -1;
        int type = -1;
    };
    void recordPage(const std::string& name)
    {
        savedMakers.emplace_back(name, qp::pageMaker(name));
        qp::registerPage(name, [this, name](vk::Rect frame, const qp::QPPageArgs& args) -> qp::QPBaseView* {
            opened.push_back({name, args.model, args.index, args.type});
            return qp::QPBaseView::create(frame);
        });
    }

    // The overlay over the page: its text, "*" for the wheel, "" for none.
    std::string tip() const
    {
        vk::ProgressOverlay* overlay = vk::ProgressOverlay::find(stack, qp::kOverlayTag);
        if (!overlay) return "";
        return overlay->mode() == vk::ProgressOverlayMode_Text ? overlay->labelText() : "*";
    }
    bool alertUp() const { return page && page->alert() && page->alert()->isVisible(); }
    // Answers the confirmation shown: 0 cancel, 1 OK.
    void answer(int button)
    {
        ASSERT_TRUE(alertUp());
        vk::AlertView* alert = page->alert();
        alert->retain();
        run(0.5);  // the alert pops in first
        window->layoutIfNeeded();
        vk::Button* b = alert->buttonAt(button);
        ASSERT_NE(nullptr, b);
        const vk::Point p = b->convertToWindow(vk::Point(b->bounds().size.width / 2, b->bounds().size.height / 2));
        window->touchBegan(0, p);
        window->touchEnded(0, p);
        run(0.5);
        EXPECT_FALSE(alert->isVisible());
        alert->release();
    }
    // A cell of the table (made by the page's data source).
    qp::QPReplyCell* cell(int row) const
    {
        return dynamic_cast<qp::QPReplyCell*>(page->cellForRow(page->tableView(), vk::IndexPath(0, row)));
    }
    int rows() const { return page->tableView()->numberOfRows(0); }
    qp::QPDataCenter* store() const { return qp::QPDataCenter::shareDataCenter(); }
    static std::string text(const char* key) { return qp::QPUtils::loadString(key); }
    // The reply-list pages asked for, in order.
    std::vector<std::string> pagesAsked() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.requests("/comment/reply/list")) out.push_back(r.param("pageindex"));
        return out;
    }

    ThreadCommunity server;
    qp::QPReplyView* page = nullptr;
    PanelStandIn* panel = nullptr;
    qp::QPRef<qp::QPDiscussion> tolls;
    qp::QPRef<qp::QPDiscussion> mill;
    std::vector<Opened> opened;
    std::vector<std::pair<std::string, qp::QPPageMaker>> savedMakers;
};

}  // namespace qptest
