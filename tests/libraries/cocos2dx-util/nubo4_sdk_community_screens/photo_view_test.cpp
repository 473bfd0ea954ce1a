// The photo viewer without GL in the kit's window, against the community server on loopback:
// opening, the bar, like and dislike with their counts, reports, the answers that sign out,
// time-outs and replies after closing, the share chooser per bound networks, a list that
// shrinks under the viewer, and pages coming back from the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "community_data_support.h"
#include "http/http.h"
#include "platform/call_recorder.h"
#include "platform/nubo4_community.h"
#include "qp/nubo4_community.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/progress_overlay.h"
#include "vk/text_input.h"
#include "vk/window.h"

using qp::QPPhotoView;

namespace {

// Network tags are logged in lower-case hex without a prefix, as in "bind ff30002". Eight digits
// and the terminator fit easily in the 16 bytes.
std::string hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The list's owner: the gallery keeps the list and hears the viewer close.
class Gallery : public qp::QPPhotoDataSource, public qp::QPPhotoViewDelegate {
public:
    qp::QPList<qp::QPGameImage> gameImageListForPhotoView(QPPhotoView*) override { return list; }
    // Keeps the page index of each close, so a test can tell which page was open and that the
    // viewer reported it once.
    void didRemovePhotoView(int index, QPPhotoView*) override { removed.push_back(index); }
    qp::QPList<qp::QPGameImage> list;
    std::vector<int> removed;
};

// The panel's side: sign-in, binding and sharing requests.
class Panel : public qp::LoginDelegate, public qp::ShareDelegate {
public:
    void willLogin(cocos2d::CCObject*) override { log.push_back("login"); }
    void willBindSns(int tag) override { log.push_back("bind " + hex(tag)); }
    // Writes the index and sort type in decimal and the network in hex, for example "share 3
    // ff20001 301".
    void shareImgWithType(int index, int snsType, int sorttype) override
    {
        log.push_back("share " + std::to_string(index) + " " + hex(snsType) + " " + std::to_string(sorttype));
    }
    std::vector<std::string> log;
};

// A page's back button target under the viewer.
class PageUnder : public cocos2d::CCObject {
public:
    void back(cocos2d::CCObject*) { ++pressed; }
    int pressed = 0;
};

// Sets up a signed-in member, a server, a window and a viewer over five pictures. Nothing is
// drawn: time moves through the animator in run, touches go in through the window, and settle
// waits for the requests. The gallery and the panel are members, so they outlive the viewer that
// points at them.
class PhotoViewTest : public qptest::CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        // The resource path and the device profile are set before the window and the viewer are
        // made, since both are built from them.
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        platform::CallRecorder::shared().clear();
        useHost(server.url());
        window = vk::Window::createForDevice();
        window->retain();
        window->makeKey();
        // The viewer adds itself to this view when it is shown, which is what shown() checks.
        qp::QPUtils::setParentView(window);

        // Me, signed in, and another member with five pictures; the third is mine.
        registerMember();
        // A fatal check, because the lines below read the user's id through this pointer.
        ASSERT_TRUE(user());
        community::NewMember other;
        other.email = "other@x.invalid";
        other.nickname = "Other";
        server.store->addMember(other, &otherId);
        // Index 2 is the signed-in member's own picture and the other four belong to the second
        // member. Tests choose their page by this, for example 2 for a refused report and 4 for
        // one that is sent.
        for (int i = 0; i < 5; ++i) {
            const long long album =
                server.addPicture(i == 2 ? user()->userId : otherId, "picture " + std::to_string(i));
            gallery.list.push_back(image(album, i == 2 ? user()->userId : otherId, i == 2 ? "Me" : "Other"));
        }
        viewer = QPPhotoView::initWithFrame();
        viewer->retain();
        viewer->setDataSource(&gallery);
        viewer->setPhotoViewDelegate(&gallery);
        viewer->setLoginDelegate(&panel);
        viewer->setShareDelegate(&panel);
        viewer->setSorttype(qp::kPhotoSortLiveness);
    }
    void TearDown() override
    {
        // The viewer goes first, while its window and delegates still exist. The animator, the
        // image pool and the share properties are shared between tests, so they are cleared before
        // the base fixture finishes.
        viewer->release();
        window->release();
        vk::Animator::shared().reset();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        CommunityDataTest::TearDown();
    }

    // Builds a list entry with fixed counts, 7 likes and 2 dislikes, from which the tests work out
    // the values they expect. The time is five minutes before the fixed test clock.
    static qp::QPRef<qp::QPGameImage> image(long long album, long long creatorId, const std::string& nickname)
    {
        auto image = qp::QPRef<qp::QPGameImage>::adopt(new qp::QPGameImage());
        image->album_id = album;
        image->likeCount = 7;
        image->dislikeCount = 2;
        image->description = "harbour at dusk";
        image->ctime = static_cast<long long>(qptest::kNow) - 300;
        image->creator = qp::QPRef<qp::QPUser>::adopt(new qp::QPUser());
        image->creator->userId = creatorId;
        image->creator->nickname = nickname;
        return image;
    }
    // A borrowed pointer, null once the user is signed out. It has to be fetched again after
    // anything that replaces the user.
    static qp::QPCurrentUser* user() { return qp::QPDataCenter::shareDataCenter()->currentUser().get(); }

    static void run(double seconds)
    {
        // Steps of a sixtieth of a second; the added half rounds to the nearest step, so 0.6 gives
        // 36 even if the product falls slightly short.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) vk::Animator::shared().advance(1.0 / 60);
    }
    // A finger tap in the middle of a view on screen.
    void tap(vk::View* view)
    {
        // Positions are brought up to date first, or the touch could land where the view used to
        // be.
        window->layoutIfNeeded();
        const vk::Point p =
            view->convertToWindow(vk::Point(view->bounds().size.width / 2, view->bounds().size.height / 2));
        // The touch goes through the window rather than straight to the view, so a view lying on
        // top would receive it instead.
        window->touchBegan(0, p);
        window->touchEnded(0, p);
    }
    bool shown() const { return viewer->superview() == window; }
    // The tip or loading overlay over the window: its text, "" for the wheel, "-" for none.
    std::string overlay() const
    {
        vk::ProgressOverlay* o = vk::ProgressOverlay::find(window, qp::kOverlayTag);
        // "-" for no overlay is kept apart from "", which means the wheel is turning without text.
        if (!o) return "-";
        return o->mode() == vk::ProgressOverlayMode_Text ? o->labelText() : "";
    }
    std::vector<testsupport::RecordedRequest> requests(const std::string& path) const
    {
        std::vector<testsupport::RecordedRequest> out;
        for (const auto& r : server.server->requests()) {
            // The server records paths with a leading "/2", so "/game/image/like" finds
            // "/2/game/image/like". Callers leave the prefix out.
            if (r.path == "/2" + path) out.push_back(r);
        }
        return out;
    }
    static std::string text(const char* key) { return qp::QPUtils::loadString(key); }

    qptest::CommunityServer server;
    vk::Window* window = nullptr;
    QPPhotoView* viewer = nullptr;
    Gallery gallery;
    Panel panel;
    int64_t otherId = 0;
};

TEST_F(PhotoViewTest, ShowOpensOnAPageOfTheListAndFillsTheBar)
{
    // The list has indexes 0 to 4, so 5 is the first value past its end.
    viewer->show(5);
    EXPECT_FALSE(shown()) << "the list's count is outside it";
    EXPECT_EQ(5, viewer->qpScollView()->pageCount()) << "the pages reloaded all the same";

    viewer->show(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(window->subviews().back(), viewer) << "on top";
    EXPECT_EQ(vk::Rect(0, 0, 480, 320), viewer->frame());
    EXPECT_EQ(1, viewer->currIndex());
    EXPECT_EQ("Other", viewer->nicknameLabel()->text());
    EXPECT_EQ("harbour at dusk", viewer->commnet()->text());
    EXPECT_EQ("7", viewer->upLabel()->text());
    EXPECT_EQ("2", viewer->downLabel()->text());
    EXPECT_EQ(qp::QPUtils::getFriendlyTime(qptest::kNow - 300), viewer->timeLabel()->text());
    EXPECT_FALSE(viewer->timeLabel()->text().empty());
    EXPECT_FALSE(viewer->reportButton()->isHidden());
    // Pages of the screen's width plus the gap; the one shown fills the screen.
    const float pageWidth = 480.0f + static_cast<float>(viewer->pageSpace());
    // Page 1 starts one page width in. The gap is part of that width, so a viewer that scrolled by
    // 480 alone would stop short.
    EXPECT_EQ(vk::Point(pageWidth, 0), viewer->qpScollView()->scrollView()->contentOffset());
    auto* zoom = dynamic_cast<vk::ScrollView*>(viewer->viewWithTag(qp::kPhotoZoomTagBase + 1));
    ASSERT_NE(nullptr, zoom);
    // The zooming view begins exactly at the window's corner, so no part of the gap is visible at
    // rest.
    EXPECT_EQ(vk::Point(0, 0), zoom->convertToWindow(vk::Point(0, 0)));
    EXPECT_EQ(2.0f, zoom->maximumZoomScale());

    // My own picture hides the report button; another's shows it again on the same viewer.
    viewer->show(2);
    // One report button serves all pages, so showing a page has to set its visibility both ways.
    EXPECT_TRUE(viewer->reportButton()->isHidden());
    viewer->show(3);
    EXPECT_FALSE(viewer->reportButton()->isHidden());

    // A tap on the picture closes it and tells the gallery the page.
    tap(viewer->qpScollView());
    EXPECT_FALSE(shown());
    EXPECT_EQ(std::vector<int>{3}, gallery.removed);
}

// The back key closes the viewer as a tap on its picture does; the page under it (here a back
// button, as the panel's pages have) hears only the next press.
TEST_F(PhotoViewTest, TheBackKeyClosesTheViewerBeforeThePageUnderIt)
{
    auto* page = new PageUnder();
    vk::Button* back = vk::Button::create(vk::Rect(0, 0, 40, 30));
    back->addTarget(page, menu_selector(PageUnder::back), vk::ControlEvent_TouchUpInside);
    back->setAnswersBack(true);
    // Added before the viewer is shown, so the viewer ends up above it and is asked first.
    window->addSubview(back);

    viewer->show(1);
    ASSERT_TRUE(shown());
    // True means the key was used. Both presses return true, so the counters below tell who used
    // which.
    EXPECT_TRUE(window->handleBack());
    EXPECT_FALSE(shown());
    EXPECT_EQ(std::vector<int>{1}, gallery.removed);
    EXPECT_EQ(0, page->pressed) << "nothing under the viewer heard the key";
    EXPECT_TRUE(window->handleBack());
    EXPECT_EQ(1, page->pressed);
    // The button leaves the window before its target is released, so no later press can reach a
    // page that is gone.
    back->removeFromSuperview();
    page->release();
}

TEST_F(PhotoViewTest, ReportsAreRefusedForOnesOwnPictureAndSentForAnothers)
{
    viewer->show(2);
    // Called directly, since the button is hidden on one's own picture and a tap could not reach
    // it. The method has to refuse by itself.
    viewer->clickReportBtn();
    EXPECT_EQ(text("s_report_error"), overlay());
    // Settling first gives a request sent by mistake the time to reach the server before the list
    // is found empty.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(requests("/message/report/create").empty());

    viewer->show(4);
    tap(viewer->reportButton());
    ASSERT_TRUE(settle());
    const auto sent = requests("/message/report/create");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("6", sent[0].field("type"));
    // The report names the picture by its album id, not by its place in the list.
    EXPECT_EQ(std::to_string(gallery.list[4]->album_id), sent[0].field("type_id"));
    EXPECT_EQ(qp::kPhotoReportContent, sent[0].field("content"));
    EXPECT_EQ(user()->token, sent[0].field("token"));
    EXPECT_EQ(text("s_report_success"), overlay());
    EXPECT_TRUE(shown());
}

// A reported picture's button shows dimmed whenever that picture is shown again; a second tap
// says so and sends nothing. The other pictures keep their plain button.
TEST_F(PhotoViewTest, APictureIsReportedOnce)
{
    viewer->show(4);
    EXPECT_EQ(1.0f, viewer->reportButton()->alpha());
    tap(viewer->reportButton());
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("s_report_success"), overlay());
    // The button is dimmed after the server has accepted the report.
    EXPECT_EQ(qp::kReportedButtonAlpha, viewer->reportButton()->alpha());
    // The dimming belongs to the picture and not to the button, so moving to another page has to
    // restore full alpha and coming back has to dim it again.
    viewer->show(3);
    EXPECT_EQ(1.0f, viewer->reportButton()->alpha());
    viewer->show(4);
    EXPECT_EQ(qp::kReportedButtonAlpha, viewer->reportButton()->alpha());
    tap(viewer->reportButton());
    EXPECT_EQ(text("s_report_already"), overlay());
    ASSERT_TRUE(settle());
    EXPECT_EQ(1u, requests("/message/report/create").size());
    EXPECT_TRUE(shown());
}

TEST_F(PhotoViewTest, LikesAndDislikesRaiseTheShownCountByOne)
{
    viewer->show(0);
    tap(viewer->upButton());
    EXPECT_EQ("", overlay()) << "the loading wheel while the like goes";
    ASSERT_TRUE(settle());
    EXPECT_EQ("-", overlay());
    EXPECT_EQ("8", viewer->upLabel()->text());
    // The list's entry is raised together with the label, so the new count is still there when the
    // page is filled again.
    EXPECT_EQ(8, gallery.list[0]->likeCount);
    tap(viewer->downButton());
    ASSERT_TRUE(settle());
    EXPECT_EQ("3", viewer->downLabel()->text());
    EXPECT_EQ(3, gallery.list[0]->dislikeCount);
    // Both actions use the same path and differ in the action field, 1 for like and 2 for dislike.
    // The requests stand in the order they were sent.
    const auto sent = requests("/game/image/like");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("1", sent[0].field("action"));
    EXPECT_EQ("2", sent[1].field("action"));
    EXPECT_EQ(std::to_string(gallery.list[0]->album_id), sent[0].field("album_id"));
    EXPECT_EQ(user()->token, sent[0].field("token"));
    EXPECT_TRUE(shown());
}

TEST_F(PhotoViewTest, AnUnknownTokenSignsOutAsksToSignInAndCloses)
{
    // Two rounds, a like and then a report, since both must treat an unknown token alike.
    for (int action = 0; action < 2; ++action) {
        SCOPED_TRACE(action);
        panel.log.clear();
        gallery.removed.clear();
        if (action == 1) {
            // Signed in again, with a token the server never gave.
            auto again = qp::QPRef<qp::QPCurrentUser>::adopt(new qp::QPCurrentUser());
            again->token = "not-a-token";
            again->userId = 99;
            qp::QPDataCenter::shareDataCenter()->setCurrentUser(again);
            // The first round removed the user from memory and from disk, so the second has to put
            // both back.
            qp::QPDataCenter::shareDataCenter()->saveCurrentUser(again.get());
        } else {
            user()->token = "not-a-token";
        }
        // Makes sure the user is stored beforehand; otherwise finding nothing stored afterwards
        // would prove nothing.
        ASSERT_TRUE(defaultsOnDisk().isMember("qpcurrentuser"));
        viewer->show(1);
        if (action == 0) {
            viewer->clickUpBtn();
        } else {
            viewer->clickReportBtn();
        }
        ASSERT_TRUE(settle());
        EXPECT_FALSE(qp::QPDataCenter::shareDataCenter()->currentUser());
        EXPECT_FALSE(defaultsOnDisk().isMember("qpcurrentuser"));
        EXPECT_EQ(std::vector<std::string>{"login"}, panel.log);
        EXPECT_FALSE(shown());
        EXPECT_EQ(std::vector<int>{1}, gallery.removed);
        // The refused like must leave the count at its starting 7.
        EXPECT_EQ("7", viewer->upLabel()->text());
        EXPECT_EQ("-", overlay()) << "no wheel left behind";
    }
}

TEST_F(PhotoViewTest, SignedOutEveryActionAsksToSignInAndCloses)
{
    qp::QPDataCenter::shareDataCenter()->clearCurrentUser();
    for (const char* action : {"like", "dislike", "report", "share"}) {
        SCOPED_TRACE(action);
        panel.log.clear();
        // Shown again in each round, because the round before closed the viewer.
        viewer->show(0);
        ASSERT_TRUE(shown());
        const std::string name = action;
        // The methods are called directly, so the sign-in check is tested in each action itself
        // and not in the button's state.
        if (name == "like") viewer->clickUpBtn();
        if (name == "dislike") viewer->clickDownBtn();
        if (name == "report") viewer->clickReportBtn();
        if (name == "share") viewer->clickShareBtn();
        EXPECT_EQ(std::vector<std::string>{"login"}, panel.log);
        EXPECT_FALSE(shown());
        EXPECT_EQ(nullptr, viewer->chooser()) << "no chooser, no share";
    }
    ASSERT_TRUE(settle());
    // The one request is the registration made in SetUp; the pictures were put into the store
    // without a request.
    EXPECT_TRUE(server.server->requests().size() == 1u) << "only the registration went out";
}

TEST_F(PhotoViewTest, ATimeOutShowsItsMessageAndAReplyAfterClosingChangesNothing)
{
    testsupport::LoopbackServer slow;
    testsupport::ScriptedReply late = testsupport::ScriptedReply::text(200, "{}", "application/json");
    // The answer takes 1500 ms and the limits set below are 700 ms, so the request gives up well
    // before it comes.
    late.delayMs = 1500;
    slow.reply("/2/game/image/like", late);
    qp::QPHttpHelper::setTimeouts(700, 700);
    useHost(slow.url());
    viewer->show(0);
    viewer->clickUpBtn();
    ASSERT_TRUE(settle());
    // After a time-out the viewer stays open with the message and the count is left alone, so the
    // user can try again.
    EXPECT_EQ(qp::kTimeoutErrorText, overlay());
    EXPECT_EQ("7", viewer->upLabel()->text());
    EXPECT_EQ(7, gallery.list[0]->likeCount);
    EXPECT_TRUE(shown());

    // A like that succeeds after the viewer closed: nothing on screen or in the list changes.
    late.delayMs = 300;
    slow.reply("/2/game/image/like", late);
    // Now the limits are well above the 300 ms delay, so the answer does arrive, but after the
    // viewer has been removed.
    qp::QPHttpHelper::setTimeouts(3000, 2000);
    viewer->clickUpBtn();
    viewer->remove();
    EXPECT_EQ("-", overlay()) << "closing takes the wheel away";
    // Waits until the answer has been dealt with, so the unchanged counts below are read after the
    // moment they could have changed.
    ASSERT_TRUE(settle());
    EXPECT_EQ("7", viewer->upLabel()->text());
    EXPECT_EQ(7, gallery.list[0]->likeCount);
    // The pages' own callbacks are untouched by the close.
    qptest::DataPage* other = new qptest::DataPage();
    Json::Value parameters = qptest::object({{"token", user()->token}, {"album_id", "1"}, {"action", "1"}});
    // Sent for another target on the same engine. Opening and closing the viewer while it is
    // pending must drop only callbacks that belong to the viewer.
    qp::QPProtocolEngine::shareQPProtocolEngine()->reqGamePicLike(parameters, other, &qptest::DataPage::complete);
    viewer->show(0);
    viewer->remove();
    ASSERT_TRUE(settle());
    // Exactly one call: the answer was neither dropped with the viewer's nor delivered twice.
    EXPECT_EQ(1u, other->calls.size());
    other->release();
    slow.stop();
}

TEST_F(PhotoViewTest, TheShareChooserFollowsTheBoundNetworks)
{
    // One row for each combination of bound networks. A null id means not bound, and the button
    // index counts within the titles of that row, so its meaning shifts with the networks offered.
    struct Case {
        const char* name;
        const char* sina;
        const char* tencent;
        const char* qq;
        std::vector<std::string> titles;  // the chooser's, cancel first; empty: none
        int choose;                       // the button tapped, -1 none
        std::vector<std::string> log;
        bool stays;
    };
    const std::string cancel = text("s_cancel");
    const std::string sina = text("s_sinashare");
    const std::string tencent = text("s_tencentshare");
    const std::string qzone = text("s_qzoneshare");
    // With sina and qzone bound, qzone is button 2 and choosing it shares. With one network bound
    // there is no chooser and the share goes out at once. With none bound the three are offered
    // and the choice asks to bind, so qzone is button 3. Of these cases, cancelling alone leaves
    // the viewer open.
    const std::vector<Case> cases = {
        {"sina and qzone, cancel", "s1", nullptr, "q1", {cancel, sina, qzone}, 0, {}, true},
        {"sina and qzone, qzone", "s1", nullptr, "q1", {cancel, sina, qzone}, 2, {"share 3 ff20001 301"}, false},
        {"tencent alone", nullptr, "t1", nullptr, {}, -1, {"share 3 ff20003 301"}, false},
        {"none, sina", nullptr, nullptr, nullptr, {cancel, sina, tencent, qzone}, 1, {"bind ff30002"}, false},
        {"none, tencent", nullptr, nullptr, nullptr, {cancel, sina, tencent, qzone}, 2, {"bind ff30003"}, false},
        {"none, qzone", nullptr, nullptr, nullptr, {cancel, sina, tencent, qzone}, 3, {"bind ff30001"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.log.clear();
        // The ids are optional, and unbound is written as no value rather than as an empty text.
        user()->sinaId = c.sina ? std::optional<std::string>(c.sina) : std::nullopt;
        user()->tencentId = c.tencent ? std::optional<std::string>(c.tencent) : std::nullopt;
        user()->qqId = c.qq ? std::optional<std::string>(c.qq) : std::nullopt;
        viewer->show(3);
        tap(viewer->shareButton());
        vk::AlertView* chooser = viewer->chooser();
        if (c.titles.empty()) {
            EXPECT_EQ(nullptr, chooser);
        } else {
            ASSERT_NE(nullptr, chooser);
            // Choosing closes the alert and the viewer lets go of it, yet its visibility is read
            // afterwards.
            chooser->retain();
            std::vector<std::string> titles;
            for (int i = 0; i < chooser->numberOfButtons(); ++i) titles.push_back(chooser->buttonTitle(i));
            EXPECT_EQ(c.titles, titles);
            EXPECT_EQ("", chooser->title());
            EXPECT_TRUE(panel.log.empty()) << "nothing before the choice";
            // Lets the chooser finish opening before it is tapped; the second wait covers its
            // closing.
            run(0.5);
            tap(chooser->buttonAt(c.choose));
            run(0.5);
            EXPECT_FALSE(chooser->isVisible());
            EXPECT_EQ(nullptr, viewer->chooser());
            chooser->release();
        }
        EXPECT_EQ(c.log, panel.log);
        EXPECT_EQ(c.stays, shown());
        // The cancelled case leaves the viewer open, so it is closed here before the next row. In
        // the other cases it is already closed when this runs.
        viewer->remove();
    }
    EXPECT_TRUE(requests("/game/image/like").empty());
}

TEST_F(PhotoViewTest, AListThatShrankUnderTheViewerMakesItsButtonsDoNothing)
{
    // Two bound networks, so a share would open the chooser; its absence below is then due to the
    // shortened list and not to a direct share.
    user()->sinaId = "s1";
    user()->qqId = "q1";
    viewer->show(4);
    ASSERT_TRUE(shown());
    // The viewer still stands on index 4 while the list now ends at 1. Each button has to check
    // its index against the list as it is at the press.
    gallery.list.resize(2);
    viewer->clickUpBtn();
    viewer->clickDownBtn();
    viewer->clickReportBtn();
    viewer->clickShareBtn();
    EXPECT_EQ(nullptr, viewer->chooser());
    EXPECT_EQ("-", overlay());
    EXPECT_TRUE(panel.log.empty());
    EXPECT_TRUE(shown());
    // A chooser opened before the list shrank shares nothing.
    gallery.list.clear();
    // Shrinking dropped the entries, so the list is built anew with five pictures before the
    // viewer opens on the last one.
    for (int i = 0; i < 5; ++i) gallery.list.push_back(image(100 + i, otherId, "Other"));
    viewer->show(4);
    tap(viewer->shareButton());
    ASSERT_NE(nullptr, viewer->chooser());
    gallery.list.resize(2);
    run(0.5);
    // Button 0 cancels, so button 1 is the first network. The index was valid when the chooser
    // opened and has to be checked again when the choice is made.
    tap(viewer->chooser()->buttonAt(1));
    run(0.5);
    EXPECT_TRUE(panel.log.empty());
    // The pages follow the list at the next reload; the bar keeps to what it has.
    viewer->didScrollToPage(4, viewer->qpScollView());
    // The page count is taken from the list again here and drops from 5 to 2.
    viewer->reloadData();
    EXPECT_EQ(2, viewer->qpScollView()->pageCount());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(requests("/game/image/like").empty());
    EXPECT_TRUE(requests("/message/report/create").empty());
}

TEST_F(PhotoViewTest, PagesFromThePoolHoldNothingOfTheirFormerPictureAndNeighboursUnzoom)
{
    // With the five from SetUp this makes ten pages, 0 to 9, far enough apart for the first ones
    // to leave the screen and be used again.
    for (int i = 0; i < 5; ++i) gallery.list.push_back(image(200 + i, otherId, "Other"));
    viewer->show(0);
    qp::QPScollView* pages = viewer->qpScollView();
    // Pages 0 to 2 show a picture, zoomed.
    std::vector<qp::QPPhotoViewCell*> early;
    vk::Image* picture = vk::Image::withPixels(std::vector<unsigned char>(16 * 16 * 4, 200), 16, 16);
    // With page 0 shown, pages 1 and 2 are already built, so these three have cells to mark.
    for (int i = 0; i <= 2; ++i) {
        auto* cell = dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(i));
        ASSERT_NE(nullptr, cell);
        cell->imageView()->setImage(picture);
        cell->scrollView()->setZoomScale(2.0f);
        ASSERT_EQ(2.0f, cell->scrollView()->zoomScale());
        early.push_back(cell);
    }
    const float width = pages->pageSize().width;
    // Five pages along, the first cells are out of range and return to the pool. Going on to page
    // 8 then takes cells from it.
    pages->scrollView()->setContentOffset(vk::Point(5 * width, 0));
    EXPECT_EQ(nullptr, pages->cellAt(0)) << "page 0 went to the pool";
    pages->scrollView()->setContentOffset(vk::Point(8 * width, 0));
    for (int i = 8; i <= 9; ++i) {
        SCOPED_TRACE(i);
        auto* cell = dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(i));
        ASSERT_NE(nullptr, cell);
        // Compared by address: the cell has to be one of the three zoomed before, or the checks
        // below would look at a fresh page and prove nothing.
        EXPECT_NE(std::find(early.begin(), early.end(), cell), early.end()) << "a page back from the pool";
        EXPECT_EQ(nullptr, cell->imageView()->image());
        // The picture has to sit inside the zooming view again and be the view it zooms, or
        // pinching a reused page would do nothing.
        EXPECT_EQ(cell->scrollView(), cell->imageView()->superview());
        EXPECT_EQ(cell->imageView(), viewer->viewForZooming(cell->scrollView()));
        EXPECT_EQ(1.0f, cell->scrollView()->zoomScale());
        // The tag carries the page number, so a reused cell must take the tag of its new page for
        // lookups to find it.
        EXPECT_EQ(qp::kPhotoZoomTagBase + i, cell->scrollView()->tag());
    }

    // Loads still under way when their pages go back to the pool fill nothing shown.
    std::vector<unsigned char> png;
    ASSERT_TRUE(picture->encodePNG(png));
    const std::string url = "http://127.0.0.1:9/keep.png";
    qp::QPUtils::saveImageFileToLocal(std::string(png.begin(), png.end()), url);
    // The first three entries now have a picture that can be found locally, so showing page 0
    // starts three loads.
    for (int i = 0; i <= 2; ++i) gallery.list[static_cast<size_t>(i)]->urlString = url;
    auto deliveries = std::make_shared<http::ManualQueue>();
    qp::QPImagePool::setMainQueue(deliveries);
    viewer->show(0);
    // The loading is over at this point, but the results are held in the queue, which fixes the
    // order: first the pages are reused, then the pictures arrive.
    qp::QPImagePool::shareImagePool()->waitUntilIdle();
    ASSERT_EQ(3u, deliveries->pending()) << "pictures for pages 0 to 2 wait for the main thread";
    // The same two jumps as before, so the cells that asked for the pictures are put to use for
    // later pages.
    pages->scrollView()->setContentOffset(vk::Point(5 * width, 0));
    pages->scrollView()->setContentOffset(vk::Point(8 * width, 0));
    // The three pictures are delivered only now. Each has to notice that its cell no longer shows
    // the page it was loaded for.
    deliveries->drain();
    for (int i = 7; i <= 9; ++i) {
        EXPECT_EQ(nullptr, dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(i))->imageView()->image()) << i;
    }
    // Takes the local queue out of the image pool, since nothing drains it after this point.
    qp::QPImagePool::setMainQueue(nullptr);

    // Arriving on page 8 unzooms pages 7 and 9; on page 0 there is no left neighbour.
    for (int i = 7; i <= 9; ++i) dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(i))->scrollView()->setZoomScale(2);
    viewer->didScrollToPage(8, pages);
    EXPECT_EQ(1.0f, dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(7))->scrollView()->zoomScale());
    // The page arrived at keeps its zoom; just its neighbours are set back.
    EXPECT_EQ(2.0f, dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(8))->scrollView()->zoomScale());
    EXPECT_EQ(1.0f, dynamic_cast<qp::QPPhotoViewCell*>(pages->cellAt(9))->scrollView()->zoomScale());
    EXPECT_EQ(8, viewer->currIndex());
    viewer->show(0);
    // The left neighbour would be index -1, which has no cell and must be skipped.
    viewer->didScrollToPage(0, pages);
    EXPECT_EQ(0, viewer->currIndex());
}

}  // namespace

namespace {

// Adding the panel takes a delegate; this test does not look at what it hears, so both calls do
// nothing.
class Host : public platform::Nubo4CommunityViewDelegate {
public:
    void nubo4CommunityViewExpanded() override {}
    void nubo4CommunityViewCollapsed() override {}
};

// The panel itself as the viewer's login and share delegate.
TEST_F(PhotoViewTest, ThePanelTakesOverWhenTheViewerNeedsASignIn)
{
    auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
    parameters->set("nubo4_community_gameid", "1");
    // The parameters are installed before the panel is added, so it can read its game id from the
    // start.
    platform::installService<platform::IOnlineParameters>(std::move(parameters));
    Host host;
    qp::Nubo4Community::addToParentView(window, &host);
    qp::QPView* panelView = qp::QPView::currentShareQPView();
    ASSERT_NE(nullptr, panelView);
    // Replaces the recording panel from SetUp, so a refused token leads to the real sign-in page
    // instead of a log entry.
    viewer->setLoginDelegate(panelView);
    viewer->setShareDelegate(panelView);
    user()->token = "not-a-token";
    viewer->show(1);
    ASSERT_TRUE(shown());
    tap(viewer->upButton());
    ASSERT_TRUE(settle());
    // Gives the pages a little over half a second of frames to finish moving after the answer.
    run(0.6);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(qp::QPDataCenter::shareDataCenter()->currentUser());
    EXPECT_NE(nullptr, panelView->contentView()->viewWithTag(qp::kQPAccountOverlayTag)) << "the sign-in page";
    // The viewer closes, but the panel under it stays in the window to show the sign-in page.
    EXPECT_EQ(window, panelView->superview());
    // Removed while the window and the host still exist, since the host is a local object that
    // goes at the end of the test.
    qp::Nubo4Community::removeFromParentView();
}

}  // namespace
