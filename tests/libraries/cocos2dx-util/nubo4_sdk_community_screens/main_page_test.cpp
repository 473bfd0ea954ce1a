// The main page (tab 0) in the kit's window against the community server: the three requests of
// the first appearance and of refresh, the overlay that waits for the third reply and the tip of
// a failure that came last, the carousel's arrows, the strips, the taps that open the thread,
// profiles and the viewer (and nothing for rows that left a shrunk list), replies that another
// page's leaving no longer drops, time-outs and HTML bodies over cached strips.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "profile_support.h"
#include "qp/qp_main_page_view.h"
#include "qp/qp_pages.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_view.h"
#include "test_support.h"
#include "vk/animation.h"
#include "vk/image_view.h"
#include "vk/page_control.h"

using qp::QPMainPageView;

namespace {

// These three paths serve for counting the requests the server received, for finding send lines in
// the console log, and for building one fault per list in the last test.
constexpr const char* kDiscussionsPath = "/2/comment/game/list";
constexpr const char* kPicturesPath = "/2/game/image/list";
constexpr const char* kPlayersPath = "/2/user/account/list";

// Asked for anew at each call instead of being kept in the fixture, because the last test restarts
// the store and a kept pointer would still refer to the earlier one.
qp::QPDataCenter* store()
{
    return qp::QPDataCenter::shareDataCenter();
}

// Stands in for the thread page and records what it was opened with.
struct OpenedThread {
    int count = 0;
    // Not retained: the tests only compare it with the address of a discussion in the store, which
    // shows that the page passed the store's own object.
    cocos2d::CCObject* model = nullptr;
    // Index and type start at -1 because 0 is a real value for both: the first discussion is index
    // 0 and the main page's list is type 0.
    int index = -1;
    int type = -1;
};

class MainPageTest : public qptest::ServedPagesTest {
protected:
    // The base class goes first, since addPlayer below needs the server. The maker registered for
    // "reply" is saved before it is replaced, so that TearDown can put it back.
    void SetUp() override
    {
        ServedPagesTest::SetUp();
        savedReply = qp::pageMaker("reply");
        // The page handed back is a plain base view, so an opened thread still counts as a page on
        // the stack while needing no data of its own. The lambda captures the fixture, so it must
        // not stay registered once the test is over.
        qp::registerPage("reply", [this](vk::Rect frame, const qp::QPPageArgs& args) -> qp::QPBaseView* {
            ++thread.count;
            thread.model = args.model;
            thread.index = args.index;
            thread.type = args.type;
            return qp::QPBaseView::create(frame);
        });
        author = addPlayer("Alda");
    }
    // Undoes what outlives the fixture: the page registry and the test mode flag are shared by the
    // whole process. Resetting the flag here also covers a test that stops at a failed ASSERT
    // while the mode is on.
    void TearDown() override
    {
        qp::registerPage("reply", savedReply);
        qp::QPUtils::setTestMode(false);
        ServedPagesTest::TearDown();
    }

    // n discussions of game 1 by Alda; "discussion 0" has the most replies.
    void addDiscussions(int n)
    {
        for (int i = 0; i < n; ++i) {
            community::Post post = server.post(author, "discussion " + std::to_string(i));
            // Falls by one with each post: three discussions get 10, 9 and 8 replies. Keep n at 10
            // or below if each post is to have at least one reply.
            post.replyCount = 10 - i;
            server.store->addDiscussion(post);
        }
    }
    void addPictures(int n)
    {
        for (int i = 0; i < n; ++i) server.addPicture(author, "picture " + std::to_string(i), 20 - i);
    }
    // Players besides Alda.
    void addPlayers(int n)
    {
        // Alda already exists from SetUp and is listed too, so addPlayers(2) leads to three heads
        // in the strip.
        for (int i = 0; i < n; ++i) addPlayer("player " + std::to_string(i));
    }

    // Puts the page on the stack as its first page and then calls viewWillAppear by hand, which
    // sends the three requests. With answered set to false it returns while they are still under
    // way, for tests that look at the wheel or do something before the replies come.
    QPMainPageView* home(bool answered = true)
    {
        auto* page = dynamic_cast<QPMainPageView*>(qp::makePage("tab0", vk::Rect(0, 0, 400, 280)));
        EXPECT_NE(nullptr, page);
        stack->initView(page);
        run(1);
        page->viewWillAppear();
        if (answered) {
            EXPECT_TRUE(settle());
        }
        return page;
    }
    // Goes through all recorded analytics events and counts those of the given name. The number
    // grows over the test, so a check after later appearances must include the earlier ones.
    static size_t analyticsEvents(const std::string& name)
    {
        size_t n = 0;
        for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
            n += r.arguments.getString("name") == name ? 1 : 0;
        }
        return n;
    }
    // A plain sum over the three lists, so 3 alone does not prove one request of each kind. Tests
    // call it after the replies are in, or after clearing the server's record when only later
    // requests should count.
    size_t listRequests() const
    {
        return requests(kDiscussionsPath).size() + requests(kPicturesPath).size() + requests(kPlayersPath).size();
    }
    // The next visit's tab stack.
    void freshStack()
    {
        // The page shown before leaves together with its stack. The retain on the new stack keeps
        // it alive when a second call takes it out of the window, until the release that follows.
        stack->removeFromSuperview();
        stack->release();
        stack = qp::QPStackView::create(vk::Rect(56, 0, 400, 280));
        stack->retain();
        window->addSubview(stack);
    }
    // Includes the main page itself: 1 means that nothing is open above it, 2 that a thread or a
    // profile is.
    size_t pages() const { return stack->viewStack()->count(); }
    static int rows(vk::TableView* table) { return table->numberOfRows(0); }

    qp::QPPageMaker savedReply;
    OpenedThread thread;
    long long author = 0;
};

TEST_F(MainPageTest, FirstAppearanceSendsThreeGetsInOrderAndOneEventLaterOnlyTheEvent)
{
    addDiscussions(3);
    addPictures(4);
    addPlayers(19);  // 20 with Alda
    // Must exist before the page appears, because the order of sending is read from the log. The
    // server's records are looked up per path and would not show which path came first.
    testsupport::LogCapture console;
    QPMainPageView* page = home(false);
    EXPECT_EQ("*", tip()) << "the wheel comes with the discussion request";
    EXPECT_TRUE(page->isFirstShow());
    EXPECT_EQ(1u, analyticsEvents(qp::kHomeTabEvent));
    ASSERT_TRUE(settle());
    EXPECT_EQ("", tip());
    EXPECT_TRUE(page->readyDiscussion() && page->readyImage() && page->readyUser());

    // Sent in the order discussions, screenshots, players; each a GET of page 1.
    std::vector<std::string> sent;
    for (const std::string& line : console.lines()) {
        // Only lines that announce a GET are considered, so another log line that happens to name
        // a path adds nothing to the order.
        if (line.find("requestWithGet urlstring = ") == std::string::npos) continue;
        for (const std::string path : {kDiscussionsPath, kPicturesPath, kPlayersPath}) {
            if (line.find(path) != std::string::npos) sent.push_back(path);
        }
    }
    // Comparing the whole list catches repeats as well as a wrong order: a request sent twice
    // would give four entries.
    EXPECT_EQ((std::vector<std::string>{kDiscussionsPath, kPicturesPath, kPlayersPath}), sent);
    ASSERT_EQ(3u, listRequests());
    const auto discussions = requests(kDiscussionsPath);
    EXPECT_EQ("GET", discussions[0].method);
    EXPECT_EQ("5", discussions[0].param("pagesize"));
    EXPECT_EQ("0", discussions[0].param("displayRelyCount"));
    EXPECT_EQ("480,320", discussions[0].param("sizetype"));
    EXPECT_EQ("12", requests(kPicturesPath)[0].param("pagesize"));
    EXPECT_EQ("12", requests(kPlayersPath)[0].param("pagesize"));
    EXPECT_EQ("1", requests(kPlayersPath)[0].param("game_id"));

    // The sections: three carousel pages, four screenshots, at most twelve heads.
    EXPECT_EQ(3, page->livenessQPDiscussionScrollView()->numberOfPages());
    EXPECT_EQ(4, rows(page->livenessQPGameImageScrollView()));
    EXPECT_EQ(qp::kMainPagePlayerLimit, rows(page->livenessQPUserScrollView()));

    // Later appearances record the event only.
    page->viewWillAppear();
    // Together with the first appearance, these two make the three events expected below.
    page->viewWillAppear();
    EXPECT_EQ(3u, analyticsEvents(qp::kHomeTabEvent));
    // Checked along with the request count: nothing is still on its way, and the server has
    // received no more than the first three.
    EXPECT_EQ(0u, qp::QPEngine::shareQPEngine()->pendingRequests());
    EXPECT_EQ(3u, listRequests());
    EXPECT_EQ("", tip());

    // Seven players show seven heads.
    qp::QPList<qp::QPUser> seven(store()->gameLivenessPlayer().begin(), store()->gameLivenessPlayer().begin() + 7);
    // The seven players were copied into a list of their own first, because this call replaces the
    // very list they came from. The next appearance then shows the shorter list without a request.
    store()->rectLivenessPlayerData(seven);
    page->viewWillAppear();
    EXPECT_EQ(7, rows(page->livenessQPUserScrollView()));
}

TEST_F(MainPageTest, TheOverlayGoesWithTheThirdReplyAndOnlyALastFailureTips)
{
    // The replies are played by hand, by calling the page's completion methods with a code and a
    // message. That allows orders and failures which a real server would not produce reliably.
    enum Which { D, P, U };
    struct Reply {
        Which which;
        int code;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::string tipAfter;
    };
    // What decides is the order of arrival, not of sending. In the fourth case the players'
    // failure comes first and is never shown, while the discussions' failure comes third and
    // becomes the tip. Code 0 is success, and any other code here is a failure.
    const std::vector<Case> cases = {
        {"all succeed", {{D, 0}, {P, 0}, {U, 0}}, ""},
        {"the discussions fail first", {{D, -3}, {P, 0}, {U, 0}}, ""},
        {"the players fail last", {{D, 0}, {P, 0}, {U, 150001}}, "failure of U"},
        {"out of order, the discussions last", {{U, -3}, {P, 0}, {D, -1}}, "failure of D"},
        {"the screenshots fail in the middle", {{D, 0}, {P, -1}, {U, 0}}, ""},
    };
    // The page is never told to appear, so it sends no requests of its own whose replies could mix
    // with the ones played below.
    QPMainPageView* page = dynamic_cast<QPMainPageView*>(qp::makePage("tab0", vk::Rect(0, 0, 400, 280)));
    ASSERT_NE(nullptr, page);
    stack->initView(page);
    run(1);
    const char* names[] = {"D", "P", "U"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the tip left by the case before, such as "failure of U", so that the check for an
        // empty tip after the first preRequest starts from a known state.
        qp::hideLoading(page);
        // Only the discussion request's start resets the flags and shows the wheel.
        page->preRequest(qp::kLivenessPicListCacheKey);
        EXPECT_EQ("", tip());
        page->preRequest(qp::kLivenessDiscussionListCacheKey);
        // From the second case on, the three replies of the case before have come in, so this
        // shows that the flags are reset for each new round.
        EXPECT_FALSE(page->readyDiscussion() || page->readyImage() || page->readyUser());
        EXPECT_EQ("*", tip());
        for (size_t i = 0; i < c.replies.size(); ++i) {
            const Reply& r = c.replies[i];
            const std::string message = std::string("failure of ") + names[r.which];
            if (r.which == D) page->getDiscussionComplete(r.code, message);
            if (r.which == P) page->getPicListComplete(r.code, message);
            if (r.which == U) page->getPlayerComplete(r.code, message);
            // After the first and second reply the wheel must still turn, even if one of them
            // failed. The result after the third is checked below the loop.
            if (i + 1 < c.replies.size()) {
                EXPECT_EQ("*", tip()) << "after reply " << i;
            }
        }
        EXPECT_EQ(c.tipAfter, tip());
    }
}

TEST_F(MainPageTest, RefreshBringsTheOverlayBackWithItsFirstRequest)
{
    addDiscussions(2);
    QPMainPageView* page = home();
    ASSERT_EQ("", tip());
    // Drops the three requests of the first appearance, so that the 3 counted at the end belongs
    // to the refresh alone.
    server.server->clearRequests();
    tap(page->refreshButton());
    EXPECT_EQ("*", tip());
    // Checked straight after the tap, before any reply is handled: the flags fall when the request
    // starts, not when its answer arrives.
    EXPECT_FALSE(page->readyDiscussion());
    ASSERT_TRUE(settle());
    EXPECT_EQ("", tip());
    EXPECT_EQ(3u, listRequests());
    EXPECT_EQ(2, page->livenessQPDiscussionScrollView()->numberOfPages());
}

TEST_F(MainPageTest, ArrowsFollowThePageTheCarouselRestsOn)
{
    addDiscussions(3);
    // Built by hand instead of through home(), because the arrows have to be looked at before the
    // page appears and asks for data.
    QPMainPageView* page = dynamic_cast<QPMainPageView*>(qp::makePage("tab0", vk::Rect(0, 0, 400, 280)));
    ASSERT_NE(nullptr, page);
    stack->initView(page);
    run(1);
    EXPECT_TRUE(page->leftArrowView()->isHidden());
    EXPECT_TRUE(page->rightArrowView()->isHidden()) << "both hidden before anything came";
    page->viewWillAppear();
    ASSERT_TRUE(settle());
    qp::QPMainPageCarousel* carousel = page->livenessQPDiscussionScrollView();
    ASSERT_EQ(3, carousel->numberOfPages());
    EXPECT_TRUE(page->leftArrowView()->isHidden());
    EXPECT_FALSE(page->rightArrowView()->isHidden());
    // A swipe to the left: the carousel comes to rest on page 1 and reports it.
    const vk::Rect area = carousel->convertRect(carousel->bounds(), nullptr);
    const float y = area.midY();
    // Touches go to the window, which is why the carousel's bounds were converted first. Five
    // moves of 30 points lead from maxX - 10 to maxX - 160, where the finger lifts, and the clock
    // advances a frame after each so that the drag takes time.
    window->touchBegan(0, vk::Point(area.maxX() - 10, y));
    for (int i = 1; i <= 5; ++i) {
        window->touchMoved(0, vk::Point(area.maxX() - 10 - 30.0f * static_cast<float>(i), y));
        vk::Animator::shared().advance(1.0 / 60);
    }
    window->touchEnded(0, vk::Point(area.maxX() - 160, y));
    // Lets the carousel finish moving after the finger lifts. The arrows are judged by the page it
    // rests on, so checking earlier would be too soon.
    run(1);
    EXPECT_EQ(1, carousel->currentPage());
    EXPECT_EQ(1, carousel->pageControl()->currentPage());
    EXPECT_FALSE(page->leftArrowView()->isHidden());
    EXPECT_FALSE(page->rightArrowView()->isHidden());
    // Without animation the carousel is at rest at once, so the arrows can be checked without
    // moving the clock. Page 2 is the last of three, hence only the left arrow remains.
    carousel->scrollToPage(2, false);
    EXPECT_FALSE(page->leftArrowView()->isHidden());
    EXPECT_TRUE(page->rightArrowView()->isHidden());

    // The page is filled from its discussion: nickname, time and replies, content.
    auto* shown = dynamic_cast<qp::QPMainPageDiscussionView*>(carousel->pageAt(2));
    ASSERT_NE(nullptr, shown);
    const qp::QPDiscussion& d = *store()->livenessDiscussions()[2];
    EXPECT_EQ("Alda", shown->nicknameLabel()->text());
    EXPECT_EQ(qp::formatText(qp::QPUtils::loadString("s_main_reply_count"), {d.createTime, d.replyTotalCount}),
              shown->tipLabel()->text());
    // The expected text above comes from the same format string as the label, so it would also
    // match if that string left the count out. This check makes sure that the number is really
    // there.
    EXPECT_NE(std::string::npos, shown->tipLabel()->text().find(std::to_string(d.replyTotalCount)));
    EXPECT_EQ(d.content, shown->contentLabel()->text());
    EXPECT_EQ(2, shown->row());

    // One discussion: both arrows go once the carousel rests.
    qp::QPList<qp::QPDiscussion> one(store()->livenessDiscussions().begin(),
                                     store()->livenessDiscussions().begin() + 1);
    // The list shrinks while the carousel stands on page 2, which no longer exists. The successful
    // completion called next makes the page take over the new list, and the carousel must end on
    // page 0.
    store()->recvLivenessDiscussionData(one);
    page->getDiscussionComplete(0, "");
    EXPECT_EQ(0, carousel->currentPage());
    EXPECT_TRUE(page->leftArrowView()->isHidden());
    EXPECT_TRUE(page->rightArrowView()->isHidden());
}

TEST_F(MainPageTest, OneReplyReadsInTheSingularOnTheCarousel)
{
    addDiscussions(2);
    QPMainPageView* page = home();
    qp::QPMainPageCarousel* carousel = page->livenessQPDiscussionScrollView();
    ASSERT_EQ(2u, store()->livenessDiscussions().size());
    // A reference to the object in the store, the same one whose reply count the loop changes.
    const qp::QPDiscussion& d = *store()->livenessDiscussions()[0];
    for (const auto& c : {std::make_pair(1, " 1 reply"), std::make_pair(2, " 2 replies")}) {
        store()->livenessDiscussions()[0]->replyTotalCount = c.first;
        // The count is changed behind the carousel's back, so its pages must be filled again. The
        // view is then fetched anew instead of being kept across the reload.
        carousel->reloadData();
        auto* shown = dynamic_cast<qp::QPMainPageDiscussionView*>(carousel->pageAt(0));
        ASSERT_NE(nullptr, shown);
        // Two spaces stand between time and count, one added here and one at the start of the
        // expected words: the time, then "  1 reply".
        EXPECT_EQ(d.createTime + " " + c.second, shown->tipLabel()->text());
    }
    // Shows that the texts looked up, the singular one included, were found in the string table.
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
}

TEST_F(MainPageTest, LongContentShowsTwoLinesEndingInAnEllipsisAndShortContentOne)
{
    addDiscussions(1);
    QPMainPageView* page = home();
    auto* view = dynamic_cast<qp::QPMainPageDiscussionView*>(page->livenessQPDiscussionScrollView()->pageAt(0));
    ASSERT_NE(nullptr, view);
    // The height of a single line in the label's own font, used as the unit below, so the test
    // does not depend on a fixed font size.
    const float line = vk::measureText("Ag", view->contentLabel()->font(), 0).height;
    view->contentText("short");
    EXPECT_EQ("short", view->contentLabel()->text());
    EXPECT_NEAR(line, view->contentLabel()->frame().size.height, 1);
    std::string longText;
    // Forty times 33 characters make 1320, far more than two lines of the label can hold.
    for (int i = 0; i < 40; ++i) longText += "the walls of the keep need stone ";
    view->contentText(longText);
    const std::string shown = view->contentLabel()->text();
    EXPECT_LT(shown.size(), longText.size());
    // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are
    // compared.
    EXPECT_EQ("\xE2\x80\xA6", shown.substr(shown.size() - 3));
    EXPECT_NEAR(2 * line, view->contentLabel()->frame().size.height, 1);
}

TEST_F(MainPageTest, TheTestLabelShowsInTestModeOnly)
{
    for (bool testMode : {true, false}) {
        SCOPED_TRACE(testMode ? "test mode" : "live");
        // Set before the page is made, since each round looks at a freshly made page that has not
        // appeared yet. That is also why the loop makes a new page for each mode.
        qp::QPUtils::setTestMode(testMode);
        auto* page = dynamic_cast<QPMainPageView*>(qp::makePage("tab0", vk::Rect(0, 0, 400, 280)));
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(qp::QPUtils::loadString("s_livenesscontent"), page->titleLabel()->text());
        if (!testMode) {
            EXPECT_EQ(nullptr, page->testLabel());
            continue;
        }
        ASSERT_NE(nullptr, page->testLabel());
        EXPECT_EQ(page, page->testLabel()->superview());
        EXPECT_EQ("Community Test Server", page->testLabel()->text());
        EXPECT_FLOAT_EQ(1, page->testLabel()->textColor().r);
        EXPECT_FLOAT_EQ(0, page->testLabel()->textColor().g);
        // Centred on the page unless the title reaches further.
        const float titleEnd = page->titleLabel()->frame().minX() +
                               vk::measureText(page->titleLabel()->text(), page->titleLabel()->font()).width;
        // The page is 400 wide, so its centre is at 200, and 199 leaves a point for rounding. Only
        // a lower bound is checked, because a long title may push the label to the right.
        EXPECT_GE(page->testLabel()->frame().center().x, 199);
        // The end of the title is measured from its text and not taken from its frame, which may
        // be wider than the words.
        EXPECT_GE(page->testLabel()->frame().minX(), titleEnd);
        EXPECT_FLOAT_EQ(page->titleLabel()->frame().origin.y, page->testLabel()->frame().origin.y);
    }
}

TEST_F(MainPageTest, AnotherPagesBackOrTheViewersCloseKeepsTheThreeReplies)
{
    addDiscussions(2);
    addPictures(2);
    QPMainPageView* page = home(false);
    // Makes sure that the replies are still awaited. Had they already come, leaving the profile
    // could not show whether they survive it.
    ASSERT_EQ("*", tip());
    // A profile opened and left by its back button, and the viewer shown and closed, while the
    // three replies are on their way.
    Json::Value member(Json::objectValue);
    member["user_id"] = Json::Int64(author);
    member["nickname"] = "Alda";
    // The reference keeps the user alive while the page arguments carry only a plain pointer to
    // it.
    qp::QPRef<qp::QPUser> alda = qp::QPUser::parseDict(member);
    qp::QPPageArgs args;
    args.model = alda.get();
    auto* profile = dynamic_cast<qp::QPProfileView*>(qp::makePage("profile", vk::Rect(0, 0, 400, 280), args));
    ASSERT_NE(nullptr, profile);
    stack->pushView(profile, false);
    profile->clickBack(nullptr);
    run(1);
    EXPECT_EQ(1u, pages());
    page->photoView()->remove();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->readyDiscussion() && page->readyImage() && page->readyUser());
    EXPECT_EQ("", tip()) << "the overlay went with the third reply";
    EXPECT_EQ(2, page->livenessQPDiscussionScrollView()->numberOfPages());
    EXPECT_EQ(2, rows(page->livenessQPGameImageScrollView()));
}

TEST_F(MainPageTest, TapsOpenTheThreadProfilesAndTheViewerButNothingBeyondAShrunkList)
{
    addDiscussions(3);
    addPictures(3);
    addPlayers(2);
    QPMainPageView* page = home();
    ASSERT_EQ(1u, pages());
    qp::QPMainPageCarousel* carousel = page->livenessQPDiscussionScrollView();

    // A tap on the carousel's page (beside the head) opens the thread of the main page's list
    // (type 0); so does one on a later page.
    const vk::Rect area = carousel->convertRect(carousel->bounds(), nullptr);
    window->touchBegan(0, vk::Point(area.maxX() - 30, area.maxY() - 25));
    window->touchEnded(0, vk::Point(area.maxX() - 30, area.maxY() - 25));
    EXPECT_EQ(1, thread.count);
    EXPECT_EQ(store()->livenessDiscussions()[0].get(), thread.model);
    EXPECT_EQ(0, thread.index);
    EXPECT_EQ(0, thread.type);
    stack->popView(false);
    // The point is in the carousel's content, where the pages lie side by side: 1.5 widths is the
    // middle of the second page, hence index 1. The carousel does not have to scroll there first.
    carousel->tappedAt(vk::Point(carousel->bounds().size.width * 1.5f, 10));
    EXPECT_EQ(2, thread.count);
    EXPECT_EQ(store()->livenessDiscussions()[1].get(), thread.model);
    EXPECT_EQ(1, thread.index);
    // Closes the thread again, so that the page counts below start from the main page alone.
    stack->popView(false);

    // The discussion's head opens its author's profile.
    auto* first = dynamic_cast<qp::QPMainPageDiscussionView*>(carousel->pageAt(0));
    ASSERT_NE(nullptr, first);
    tap(first->headBtn());
    ASSERT_EQ(2u, pages());
    auto* profile = dynamic_cast<qp::QPProfileView*>(stack->topView());
    ASSERT_NE(nullptr, profile);
    stack->popView(false);

    // A screenshot opens the viewer (the main page's list) on it.
    vk::TableView* strip = page->livenessQPGameImageScrollView();
    auto* shot = dynamic_cast<qp::QPMainPageScreenshotCell*>(strip->cellForRow(vk::IndexPath(0, 2)));
    ASSERT_NE(nullptr, shot);
    tap(shot->imageBtn());
    EXPECT_NE(nullptr, page->photoView()->superview());
    EXPECT_EQ(2, page->photoView()->currIndex());
    page->photoView()->remove();
    // The viewer may still be on its way out after remove(), so the clock runs before the test
    // checks that it has left its parent.
    run(1);
    EXPECT_EQ(nullptr, page->photoView()->superview());
    tap(shot->headBtn());
    EXPECT_EQ(2u, pages());
    // Coming back reloads the strips: the cells shown now.
    stack->popView(false);
    // The cell fetched before the profile opened may no longer be the one in the strip, so it is
    // looked up again.
    shot = dynamic_cast<qp::QPMainPageScreenshotCell*>(strip->cellForRow(vk::IndexPath(0, 2)));
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(2, shot->row());
    auto* head =
        dynamic_cast<qp::QPMainPageUserHeadCell*>(page->livenessQPUserScrollView()->cellForRow(vk::IndexPath(0, 2)));
    ASSERT_NE(nullptr, head);

    // The lists shrink under the shown cells: their taps open nothing.
    store()->recvLivenessDiscussionData({store()->livenessDiscussions()[0]});
    // Only the store changes, and no strip is reloaded. The cells for row 2 therefore stay on
    // screen while each list has a single entry, so a tap on them carries an index past the end.
    store()->recvLivenessImageData({store()->gameLivenessImages()[0]});
    store()->rectLivenessPlayerData({store()->gameLivenessPlayer()[0]});
    carousel->tappedAt(vk::Point(carousel->bounds().size.width * 2.5f, 10));
    EXPECT_EQ(1u, pages());
    // Calls the page's handler for a tap on a discussion's head directly, with the row that no
    // longer exists.
    page->didMainPageDiscussionViewHead(2);
    EXPECT_EQ(1u, pages());
    tap(shot->imageBtn());
    EXPECT_EQ(nullptr, page->photoView()->superview());
    tap(shot->headBtn());
    EXPECT_EQ(1u, pages());
    tap(head->headBtn());
    // Still 2, from the two threads opened at the start, so none of the taps after the shrinking
    // opened another.
    EXPECT_EQ(2, thread.count);
    EXPECT_EQ(1u, pages());
    EXPECT_EQ(nullptr, page->photoView()->superview());
}

// The server answers every list late (the client gives up first) or with an HTML page; the
// strips keep what the cache of the last visit brought.
TEST_F(MainPageTest, SlowOrHtmlRepliesTipOnceAfterTheThirdAndKeepTheCachedStrips)
{
    addDiscussions(3);
    addPictures(3);
    addPlayers(2);
    // This first visit runs against the working server and fills the cache that both rounds below
    // start from.
    home();
    ASSERT_EQ(3u, store()->livenessDiscussions().size());
    struct Case {
        const char* kind;
        std::string text;
    };
    // The two kinds of failure show different tips, so each round also proves which failure the
    // client saw.
    const std::vector<Case> cases = {{"delay:1000", qp::kTimeoutErrorText}, {"html", qp::kFormatErrorText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<community::Fault> faults;
        for (const char* path : {kDiscussionsPath, kPicturesPath, kPlayersPath}) {
            community::Fault fault;
            std::string error;
            ASSERT_TRUE(community::parseFault(std::string(path) + "=" + c.kind, &fault, &error)) << error;
            faults.push_back(fault);
        }
        qptest::CommunityServer faulty(faults);
        useHost(faulty.url());
        // Well below the delay of 1000, so the client gives up before the slow server answers.
        qp::QPHttpHelper::setTimeouts(250, 250);
        // The next visit: a new store from the cache and a new page.
        freshStack();
        restartStore();
        // No request has been sent since the restart, so these three discussions can only come
        // from the cache.
        ASSERT_EQ(3u, store()->livenessDiscussions().size());
        QPMainPageView* page = home(false);
        EXPECT_EQ(3, page->livenessQPDiscussionScrollView()->numberOfPages());
        EXPECT_EQ(3, rows(page->livenessQPGameImageScrollView()));
        EXPECT_EQ(3, rows(page->livenessQPUserScrollView()));
        // The wheel until the third reply, then the one tip.
        int early = 0;
        // The lambda is polled many times, so it counts wrong moments instead of asserting in
        // each. Once nothing is pending the tip is no longer sampled, which keeps the rightful tip
        // after the third reply out of the count.
        ASSERT_TRUE(drainUntil([&] {
            const size_t left = qp::QPEngine::shareQPEngine()->pendingRequests();
            if (left > 0 && tip() != "*") ++early;
            return left == 0;
        }));
        EXPECT_EQ(0, early) << "no tip before the third reply";
        EXPECT_EQ(c.text, tip());
        // The same counts as before the replies: a failed list must not empty a strip that already
        // shows cached rows.
        EXPECT_EQ(3, page->livenessQPDiscussionScrollView()->numberOfPages());
        EXPECT_EQ(3, rows(page->livenessQPGameImageScrollView()));
        EXPECT_EQ(3, rows(page->livenessQPUserScrollView()));
        qp::QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(page);
    }
}

}  // namespace
