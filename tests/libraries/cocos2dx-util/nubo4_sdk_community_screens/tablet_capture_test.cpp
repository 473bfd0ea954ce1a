// The community pages on the tablet (1024 x 768 points, the "pad" theme) through the headless
// host, in the side panel opened over the game against the community server: the main page, the
// discussion list, a thread, the gallery, the player grid, a profile and the sign-in page the
// panel lays over its last tab. The probes: the panel's tag and menu, readable screenshot
// descriptions on two lines, upright pictures, the creator row's texts whole, heads drawn inside
// their frames, the grid's heads under their names and everything inside the page. KELMORA_KEEP_CAPTURES=FOLDER keeps
// the captures.
#include <functional>
#include <memory>
#include <string>

#include "capture_contrast.h"
#include "capture_pictures.h"
#include "community_capture.h"
#include "community_client_support.h"
#include "kit_host.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_engine.h"
#include "qp/qp_main_page_view.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_reply_cell.h"
#include "qp/qp_reply_view.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_user_view.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "queue_drain.h"
#include "vk/button.h"
#include "vk/grid_view.h"
#include "vk/image_view.h"
#include "vk/label.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

constexpr const char* kPictureUrl = "http://127.0.0.1:9/town.png";
constexpr const char* kHeadUrl = "http://127.0.0.1:9/head.png";

vk::Rect onScreen(vk::View* view)
{
    return view->convertRect(view->bounds(), nullptr);
}

// The inside of a rectangle, `by` points in from each edge.
vk::Rect inset(vk::Rect const& r, float by)
{
    return vk::Rect(r.minX() + by, r.minY() + by, r.size.width - 2 * by, r.size.height - 2 * by);
}

bool amber(const unsigned char* p)
{
    return p[0] > 200 && p[1] > 140 && p[1] < 200 && p[2] < 80;
}

// The default head's plate (#d8c8a0).
bool plate(const unsigned char* p)
{
    return std::abs(p[0] - 0xd8) + std::abs(p[1] - 0xc8) + std::abs(p[2] - 0xa0) < 30;
}

class TabletCapture : public qptest::ServerCapture {
protected:
    // Four players; three discussions (the oldest long, with two replies); four screenshots.
    void seed()
    {
        const long long alda = server.member("Alda of the Harbour", "Harbourtown");
        const long long bram = server.member("Bram", "Millford");
        server.member("Cira");
        server.member("Dane", "Stonebridge");
        for (int i = 0; i < 3; ++i) {
            community::Post post =
                server.post(i == 1 ? bram : alda,
                            i == 0 ? "Who trades stone for wool near the river? We need a lot of it for the new "
                                     "walls and the keep, and the quarry is far."
                                   : "The harvest came in early",
                            1709631000000LL + i * 60000);
            post.replyCount = 2 - i;
            post.up = 4 + i;
            const int64_t discussion = server.store->addDiscussion(post);
            for (int r = 0; i == 0 && r < 2; ++r) {
                community::Post reply = server.post(r ? alda : bram, r ? "After the harvest." : "I have stone.",
                                                    1709632000000LL + r * 60000);
                reply.owner = discussion;
                int64_t id = 0;
                EXPECT_EQ(community::Outcome::Ok, server.store->addReply(reply, &id));
            }
        }
        for (int i = 0; i < 4; ++i) {
            community::Post picture = server.post(alda, i == 0 ? "The keep at noon" : "A view of the market square",
                                                  1709633000000LL + i * 60000);
            picture.up = 9 - i;
            server.store->addPicture(picture, "ipad");
        }
    }
    // The pictures and heads of every list from the picture cache (the server's own live on
    // its static path).
    static void picturesFromCache()
    {
        qp::QPDataCenter* store = qp::QPDataCenter::shareDataCenter();
        for (const auto* list : {&store->gameLivenessImages(), &store->gameImages()}) {
            for (const auto& image : *list) {
                image->urlString = kPictureUrl;
                if (image->creator) image->creator->headurl = kHeadUrl;
            }
        }
        for (const auto* list : {&store->gameLivenessPlayer(), &store->gamePlayer()}) {
            for (const auto& player : *list) player->headurl = kHeadUrl;
        }
        for (const auto* list : {&store->livenessDiscussions(), &store->gameDiscussions()}) {
            for (const auto& discussion : *list) {
                if (discussion->user) discussion->user->headurl = kHeadUrl;
            }
        }
    }
    static bool answered()
    {
        return testsupport::drainUntil(
            http::mainQueue(), [] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }, 8000);
    }

    // Opens the panel on a tab over the game on the tablet; at frame 45, once the panel stands
    // open and the tab's replies came, the pictures come from the cache and `then` acts; at
    // frame 80 `later` acts; frame 120 is captured into `probe`.
    void capture(const std::string& name, int tab, const std::function<void(qp::QPView*)>& then,
                 const std::function<void(qp::QPView*)>& later = {})
    {
        seed();
        installWorld();
        KitApp app;
        app.build = [&](vk::Window* window) {
            qp::QPUtils::saveImageFileToLocal(qptest::townPicture(240, 160, 100, 50, 40, 50), kPictureUrl);
            qp::QPUtils::saveImageFileToLocal(qptest::headPicture(), kHeadUrl);
            qp::Nubo4Community::addToParentView(window, nullptr);
            panel = qp::QPView::currentShareQPView();
            ASSERT_NE(nullptr, panel);
            panel->tapQPTag(nullptr);
            panel->setCurrentIndex(tab, true);
        };
        const std::string shot = dir.file(name + ".png");
        EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "tablet", "@120\ncapture " + shot + "\n", 125, [&](int frame) {
                      if (frame == 45) {
                          EXPECT_TRUE(answered());
                          picturesFromCache();
                          if (then) then(panel);
                      }
                      if (frame == 80 && later) {
                          EXPECT_TRUE(answered());
                          picturesFromCache();
                          later(panel);
                      }
                      if (frame > 45) http::mainQueue().drain();
                  }));
        vkdraw::keepCapture(shot);
        probe.load(shot);
        ASSERT_EQ(1024, probe.w);
        ASSERT_EQ(768, probe.h);
        EXPECT_TRUE(qp::QPUtils::missingImages().empty());
        EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
        page = onScreen(panel->stackAt(tab));
        EXPECT_EQ(vk::Rect(137, 68, 860, 700), page) << "the pad theme's page, foot on the screen's";
    }
    template <class Page>
    Page* top(int tab)
    {
        auto* found = dynamic_cast<Page*>(panel->stackAt(tab)->topView());
        EXPECT_NE(nullptr, found);
        return found;
    }
    double share(vk::Rect const& r, bool (*test)(const unsigned char*)) const { return qptest::share(at(), r, test); }
    qptest::PixelAt at() const
    {
        return [this](int x, int y) { return probe.at(x, y); };
    }
    // The menu icon of a tab drawn gold, selected.
    void expectSelected(int tab) const
    {
        vk::TableViewCell* cell = panel->tableView()->cellForRow(vk::IndexPath(0, tab));
        ASSERT_NE(nullptr, cell);
        const vk::Rect marker = onScreen(cell->viewWithTag(qp::kQPMenuMarkerTag));
        EXPECT_GT(share(vk::Rect(marker.minX() + 6, marker.midY() - 2, 4, 4),
                        [](const unsigned char* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }),
                  0.9)
            << "the gold of the selected icon " << tab;
    }
    // A picture from the town picture: sky at its top, the red keep in its middle.
    void expectTown(vk::Rect const& r, const std::string& what) const
    {
        EXPECT_GT(qptest::share(at(), vk::Rect(r.minX() + 4, r.minY() + 3, 20, 10),
                                [](const unsigned char* p) { return p[2] > 180 && p[0] < 120; }),
                  0.9)
            << what << ": sky at the top";
        EXPECT_GT(qptest::share(at(), vk::Rect(r.midX() - 6, r.minY() + r.size.height * 0.35f, 12, 8),
                                [](const unsigned char* p) { return p[0] > 150 && p[1] < 90; }),
                  0.9)
            << what << ": the keep in the middle";
    }

    qp::QPView* panel = nullptr;
    Probe probe;
    vk::Rect page;
};

TEST_F(TabletCapture, MainPageInTheOpenPanel)
{
    qp::QPMainPageView* home = nullptr;
    capture("tablet_main_page", 0, [&](qp::QPView*) {
        home = top<qp::QPMainPageView>(0);
        ASSERT_NE(nullptr, home);
        home->livenessQPDiscussionScrollView()->reloadData();
        home->livenessQPGameImageScrollView()->reloadData();
        home->livenessQPUserScrollView()->reloadData();
    });
    ASSERT_NE(nullptr, home);

    // The panel: its tag at the top, dark wood in its middle; the home icon gold; five icons on
    // the menu beside the page.
    const vk::Rect tag = onScreen(panel->tagView());
    EXPECT_NEAR(512, tag.midX(), 1);
    EXPECT_LE(tag.maxY(), page.minY() + 3) << "over the border at most";
    EXPECT_GT(share(vk::Rect(tag.minX() + 8, tag.minY() + 6, 12, 8),
                    [](const unsigned char* p) { return p[0] < 140 && p[0] > p[2] + 20; }),
              0.9)
        << "the tag's wood";
    for (int row = 0; row < 5; ++row) {
        vk::TableViewCell* cell = panel->tableView()->cellForRow(vk::IndexPath(0, row));
        ASSERT_NE(nullptr, cell) << row;
        const vk::Rect icon = onScreen(cell->viewWithTag(qp::kQPMenuIconTag));
        EXPECT_LE(icon.maxX(), page.minX()) << row;
        EXPECT_LE(icon.maxY(), page.maxY()) << row;
    }
    expectSelected(0);

    // The screenshots upright; their descriptions light on the mask, on two lines when long.
    const auto& images = qp::QPDataCenter::shareDataCenter()->gameLivenessImages();
    ASSERT_EQ(4u, images.size());
    for (int row = 0; row < 2; ++row) {
        auto* shot = dynamic_cast<qp::QPMainPageScreenshotCell*>(
            home->livenessQPGameImageScrollView()->cellForRow(vk::IndexPath(0, row)));
        ASSERT_NE(nullptr, shot) << row;
        expectTown(onScreen(shot->imageBtn()), "screenshot " + std::to_string(row));
        const vk::Rect label = onScreen(shot->label());
        EXPECT_GE(qptest::textContrast(at(), label), 4.5) << row;
        EXPECT_GT(share(inset(onScreen(shot->headBtn()), 3), amber), 0.9) << row;
        const float line = vk::measureText("Ag", shot->label()->font()).height;
        const bool twoLines = vk::measureText(images[row]->description, shot->label()->font()).width > label.size.width;
        if (twoLines) {
            EXPECT_GT(qptest::inkHeight(at(), label), line * 1.3f) << images[row]->description << " on two lines";
        } else {
            EXPECT_LT(qptest::inkHeight(at(), label), line) << images[row]->description << " on one line";
        }
    }
    // The player box and its heads inside the page.
    EXPECT_LE(onScreen(home->playerBox()).maxY(), page.maxY());
    auto* player =
        dynamic_cast<qp::QPMainPageUserHeadCell*>(home->livenessQPUserScrollView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_NE(nullptr, player);
    const vk::Rect head = onScreen(player->headBtn());
    EXPECT_LE(head.maxY(), page.maxY());
    EXPECT_GT(share(inset(head, 4), amber), 0.9);
}

TEST_F(TabletCapture, DiscussionList)
{
    qp::QPDiscussionView* list = nullptr;
    capture("tablet_discussions", 1, [&](qp::QPView*) {
        list = top<qp::QPDiscussionView>(1);
        if (list) list->tableView()->reloadData();
    });
    ASSERT_NE(nullptr, list);
    for (int row = 0; row < 3; ++row) {
        auto* cell = dynamic_cast<qp::QPDiscussionCell*>(list->tableView()->cellForRow(vk::IndexPath(0, row)));
        ASSERT_NE(nullptr, cell) << row;
        EXPECT_GT(share(inset(onScreen(cell->headBtn()), 4), amber), 0.9) << row;
        const vk::Rect count = onScreen(cell->replycountLabel());
        EXPECT_LE(count.maxX(), page.maxX()) << row;
        EXPECT_GE(count.size.width,
                  vk::measureText(cell->replycountLabel()->text(), cell->replycountLabel()->font()).width)
            << cell->replycountLabel()->text();
        EXPECT_GT(qptest::inkSpan(at(), onScreen(cell->nicknameLabel())), 20) << row;
    }
}

TEST_F(TabletCapture, ThreadWithItsReplies)
{
    qp::QPReplyView* thread = nullptr;
    capture(
        "tablet_thread", 1,
        [&](qp::QPView*) {
            auto* list = top<qp::QPDiscussionView>(1);
            ASSERT_NE(nullptr, list);
            ASSERT_EQ(3, list->tableView()->numberOfRows(0));
            // The oldest, long one, last in the list.
            list->didSelectRow(list->tableView(), vk::IndexPath(0, 2));
        },
        [&](qp::QPView*) {
            thread = top<qp::QPReplyView>(1);
            if (thread) thread->tableView()->reloadData();
        });
    ASSERT_NE(nullptr, thread);
    // Each reply's default head stays inside its frame, clear of the nickname beside it.
    int replies = 0;
    for (int row = 0; row < 4; ++row) {
        auto* cell = dynamic_cast<qp::QPReplyCell*>(thread->tableView()->cellForRow(vk::IndexPath(0, row)));
        if (!cell) continue;
        ++replies;
        const vk::Rect head = onScreen(cell->headBtn());
        const vk::Rect nickname = onScreen(cell->nicknameLabel());
        ASSERT_GT(nickname.minX(), head.maxX() + 6) << row;
        EXPECT_GT(share(inset(head, 3), plate), 0.3) << row << ": the default head";
        EXPECT_LT(
            share(vk::Rect(head.maxX() + 2, head.minY() + 4, nickname.minX() - head.maxX() - 4, head.size.height - 8),
                  plate),
            0.05)
            << row << ": nothing of it right of the frame";
        EXPECT_LT(share(vk::Rect(head.minX() + 4, head.minY() - 8, head.size.width - 8, 6), plate), 0.05)
            << row << ": nor above it";
        EXPECT_LE(onScreen(cell->blockView()).maxX(), page.maxX()) << row;
    }
    EXPECT_EQ(2, replies);
}

TEST_F(TabletCapture, GalleryWithTheCreatorRow)
{
    qp::QPScreenshotView* gallery = nullptr;
    capture(
        "tablet_gallery", 2,
        [&](qp::QPView*) {
            gallery = top<qp::QPScreenshotView>(2);
            if (gallery) gallery->reloadData();
        },
        [&](qp::QPView*) {
            // The thumbnails are cut on the gallery's workers and handed over on the queue.
            gallery->waitForWorkers();
            http::mainQueue().drain();
        });
    ASSERT_NE(nullptr, gallery);
    auto* item = dynamic_cast<qp::QPImageItemView*>(gallery->imageScrollView()->cellAt(0));
    ASSERT_NE(nullptr, item);
    const vk::Rect thumb = onScreen(item->imageView());
    expectTown(thumb, "the first item");
    EXPECT_GE(onScreen(gallery->imageCreatorView()).minY(), onScreen(item).maxY()) << "the row under the strip";
    // The strip spans the page, its first item centred over the creator row; at the page's right
    // edge the next item shows under the shadow, no empty band.
    const vk::Rect strip = onScreen(gallery->imageScrollView());
    EXPECT_EQ(page.minX(), strip.minX());
    EXPECT_EQ(page.maxX(), strip.maxX());
    EXPECT_EQ(onScreen(gallery->imageCreatorView()).midX(), onScreen(item).midX());
    for (float y : {thumb.minY() + 10, thumb.midY(), thumb.maxY() - 10}) {
        EXPECT_GT(
            share(vk::Rect(page.maxX() - 12, y, 6, 4), [](const unsigned char* p) { return p[0] + p[1] + p[2] < 450; }),
            0.9)
            << "the next item at the right edge, " << y;
    }
    EXPECT_GT(share(inset(onScreen(gallery->headImageView()), 3), amber), 0.9);
    // The upload time and the description read whole.
    for (vk::Label* label : {gallery->timeLabel(), gallery->commnetLabel()}) {
        const float width = vk::measureText(label->text(), label->font()).width;
        EXPECT_GE(label->frame().size.width, width) << label->text();
        EXPECT_GE(qptest::inkSpan(at(), onScreen(label)), width - 4) << label->text();
    }
}

TEST_F(TabletCapture, PlayerGrid)
{
    qp::QPUserView* grid = nullptr;
    capture("tablet_players", 3, [&](qp::QPView*) {
        grid = top<qp::QPUserView>(3);
        if (grid) grid->gridView()->reloadData();
    });
    ASSERT_NE(nullptr, grid);
    const auto cells = grid->gridView()->visibleGridCells();
    ASSERT_EQ(4u, cells.size());
    for (vk::GridViewCell* cell : cells) {
        auto* head = dynamic_cast<qp::QPHeadCell*>(cell);
        ASSERT_NE(nullptr, head);
        const vk::Rect thumb = onScreen(head->thumbnail());
        if (thumb.maxY() > page.maxY()) continue;
        EXPECT_GT(share(inset(thumb, 4), amber), 0.9) << cell->index();
        // Three columns: the head reaches past the middle of its cell, under the centred name.
        const vk::Rect r = onScreen(head);
        EXPECT_GT(share(vk::Rect(r.minX() + r.size.width * 0.6f, thumb.midY() - 2, 4, 4), amber), 0.9) << cell->index();
        EXPECT_LE(onScreen(head).maxX(), page.maxX()) << cell->index();
        EXPECT_GT(qptest::inkSpan(at(), onScreen(head->nickNameLabel())), 20) << cell->index();
    }
}

TEST_F(TabletCapture, AnAuthorsProfile)
{
    qp::QPProfileView* profile = nullptr;
    capture(
        "tablet_profile", 1,
        [&](qp::QPView*) {
            auto* list = top<qp::QPDiscussionView>(1);
            ASSERT_NE(nullptr, list);
            list->didHead(2);
        },
        [&](qp::QPView*) { profile = top<qp::QPProfileView>(1); });
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ("Alda of the Harbour", profile->selectedUser()->nickname);
    const vk::Rect head = onScreen(profile->viewWithTag(qp::kProfileHeadTag));
    EXPECT_GT(share(inset(head, 4), amber), 0.9);
    vk::View* game = profile->scrollView()->viewWithTag(qp::kProfileGameTagBase);
    ASSERT_NE(nullptr, game);
    const vk::Rect icon = onScreen(game);
    EXPECT_GT(share(inset(icon, 4), plate), 0.3) << "the game's icon: the default picture in its frame";
    EXPECT_LT(share(vk::Rect(icon.maxX() + 2, icon.minY() + 4, 20, icon.size.height - 8), plate), 0.05);
}

TEST_F(TabletCapture, SignInOverTheLastTab)
{
    capture("tablet_sign_in", 4, {});
    // The sign-in page covers the page; every button of it stands inside.
    vk::View* overlay = panel->viewWithTag(qp::kQPAccountOverlayTag);
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(page, onScreen(overlay));
    int buttons = 0;
    std::function<void(vk::View*)> visit = [&](vk::View* view) {
        if (view->isHidden()) return;
        if (auto* button = dynamic_cast<vk::Button*>(view)) {
            ++buttons;
            const vk::Rect r = onScreen(button);
            EXPECT_LE(r.maxY(), page.maxY()) << button->currentTitle();
            EXPECT_LE(r.maxX(), page.maxX()) << button->currentTitle();
        }
        for (vk::View* child : view->subviews()) visit(child);
    };
    visit(overlay);
    EXPECT_GE(buttons, 6) << "three networks, create, sign in, forgotten password";
    expectSelected(4);
}

}  // namespace
