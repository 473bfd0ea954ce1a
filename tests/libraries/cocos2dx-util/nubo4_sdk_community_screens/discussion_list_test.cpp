// The discussion list against the seeded community server: the first page and the count,
// load-more with the page's time stamp, a load-more that times out, refresh and load-more that
// wait for each other, search (one keyword, no hits, cancel), the search bar's limit, the reply
// notification and the pages the list opens through the registry.
#include <set>

#include "discussion_support.h"
#include "qp/qp_pic_view.h"
#include "vk/button.h"
#include "vk/image_view.h"
#include "vk/text_input.h"

namespace qptest {
namespace {

// Drives the discussion list as a player would, with pulls, typing, taps and notifications, and
// compares the requests the server recorded, the rows and labels on the page, and the lists in the
// store. Requests finish later, so a test acts, calls settle() and only then reads the outcome;
// flags such as loadingMore() are also read before it. The recorded requests and analytics events
// pile up during a test, so checks use running totals or a size noted earlier. Search mode is
// static state of QPDiscussionView, and a newly made list resets it.
size_t analyticsEvents(const std::string& name)
{
    size_t n = 0;
    for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
        n += r.arguments.getString("name") == name ? 1 : 0;
    }
    return n;
}

TEST_F(DiscussionTest, TheFirstAppearanceLoadsPageOneAndLoadMoreAppendsPageTwo)
{
    EXPECT_EQ(page->topLabel()->text(), "") << "empty until the first page";
    appear();
    std::vector<testsupport::RecordedRequest> lists = server.lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].param("pageindex"), "1");
    EXPECT_EQ(lists[0].param("pagesize"), "12");
    EXPECT_EQ(lists[0].param("game_id"), "1");
    EXPECT_EQ(lists[0].param("sizetype"), "480,320");
    EXPECT_EQ(lists[0].param("displayRelyCount"), "0");
    // Page 1 is asked with time 0; the load-more below sends the stamp that came with the first
    // answer instead.
    EXPECT_EQ(lists[0].param("time"), "0");
    EXPECT_EQ(page->topLabel()->text(), countText(15));
    EXPECT_EQ(page->topLabel()->text(), "15 discussions");
    // The server holds 15 discussions and a page has 12, so three are left and hasMore() is true.
    EXPECT_EQ(rows(), 12);
    EXPECT_TRUE(page->hasMore());
    auto* first = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->contentLabel()->text(), "Harbour tolls, post d15");
    EXPECT_EQ(first->nicknameLabel()->text(), "Alda");
    EXPECT_EQ(first->replycountLabel()->text(), "2 replies");
    EXPECT_EQ(analyticsEvents("sdk_community_switchingtab_topic"), 1u);

    // Only the first appearance loads; each one is counted.
    page->viewWillAppear();
    // Settling gives an unwanted second request the time to reach the server, so the unchanged
    // total below means that none was sent.
    EXPECT_TRUE(settle());
    EXPECT_EQ(server.lists().size(), 1u);
    EXPECT_EQ(analyticsEvents("sdk_community_switchingtab_topic"), 2u);

    // Read before the pull, so the check below compares with page 1's stamp even if the answer to
    // page 2 brings another.
    const long long stamp = store()->discussionLastTime();
    ASSERT_GT(stamp, 0);
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    // The flag is up as soon as the pull triggers, before any answer.
    EXPECT_TRUE(page->loadingMore());
    ASSERT_TRUE(settle());
    lists = server.lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].param("pageindex"), "2");
    EXPECT_EQ(lists[1].param("time"), std::to_string(stamp)) << "page 1's time stamp";
    EXPECT_FALSE(page->loadingMore());
    // 12 + 3 = 15 rows, the whole count, which is what ends the footer.
    EXPECT_EQ(rows(), 15);
    EXPECT_FALSE(page->hasMore());
    EXPECT_TRUE(page->loadMoreTableFooter()->isEnded()) << "no more pages: the footer rests";
    EXPECT_EQ(store()->gameDiscussions()[14]->content, "Town talk d01");
}

TEST_F(DiscussionTest, ALoadMoreThatTimesOutKeepsTheRowsAndTheNextPullAsksForTheSamePage)
{
    appear();
    // Short limits together with the slow host make the pull fail soon; page 1 was already loaded
    // under the usual ones.
    qp::QPHttpHelper::setTimeouts(400, 400);
    useHost(server.slow->url());
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(tip(), "连接超时");
    EXPECT_EQ(rows(), 12);
    EXPECT_FALSE(page->loadingMore());
    // The failure has to clear the page's flag and the footer's state together, since the retry
    // below starts from the same footer.
    EXPECT_EQ(page->loadMoreTableFooter()->state(), vk::PullState_Idle);

    // The short limits are replaced before the retry, so that it doesn't run under them.
    qp::QPHttpHelper::setTimeouts(0);
    useHost(server.server->url());
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    const std::vector<testsupport::RecordedRequest> lists = server.lists();
    // The first page, the pull that timed out and the retry: the slow host's request is recorded
    // here too.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[1].param("pageindex"), "2");
    EXPECT_EQ(lists[2].param("pageindex"), "2") << "the page that failed, not the one after";
    // A failed load leaves the time stamp alone, so the retry asks for the same page of the same
    // list.
    EXPECT_EQ(lists[2].param("time"), lists[1].param("time"));
    EXPECT_EQ(rows(), 15);
}

// Refresh and load-more wait for each other in either order: one request at a time, page 1
// never appended and no page skipped.
TEST_F(DiscussionTest, WithTheServerGoneANewListShowsTheFirstPageCachedByTheLastRun)
{
    // Page 1 has to arrive before the restart, because its answer is what the new store finds in
    // the cache.
    appear();
    ASSERT_EQ(rows(), 12);

    // The next start: a new store reads the cached page; the server is gone.
    restartStore();
    // A closed loopback port refuses the connection, so the request fails without a wait for a
    // timeout.
    useHost("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    auto* again = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
    stack->pushView(again);
    run(0.6);
    again->viewWillAppear();
    ASSERT_TRUE(settle());
    EXPECT_NE(tip(), "") << "the failed request's tip";
    // The tip and the rows stand together: the failed request reports itself but doesn't empty the
    // list that came from the cache.
    ASSERT_EQ(again->tableView()->numberOfRows(0), 12);
    auto* first = dynamic_cast<qp::QPDiscussionCell*>(again->tableView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->contentLabel()->text(), "Harbour tolls, post d15");
    // The cached page keeps the server's total of 15, not just its own 12 rows, and hasMore()
    // below depends on that difference.
    EXPECT_EQ(again->topLabel()->text(), countText(15));
    // Three more on the server: the load-more marker waits below the last row.
    EXPECT_TRUE(again->hasMore());
    EXPECT_FALSE(again->loadMoreTableFooter()->isEnded());
    // The footer has to be placed after the cached rows too; left where an empty table puts it, it
    // would lie over them.
    EXPECT_GE(again->loadMoreTableFooter()->frame().origin.y, again->tableView()->contentSize().height);
}

// The server down at the first visit and back at the next: the list asks again as it appears,
// without a pull; once answered, a further appearance asks for nothing.
TEST_F(DiscussionTest, AFailedFirstPageIsAskedAgainWhenTheListAppearsAgain)
{
    useHost("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    appear();
    EXPECT_NE(tip(), "") << "the failed request's tip";
    EXPECT_EQ(rows(), 0);
    useHost(server.server->url());
    run(2);
    appear();
    EXPECT_EQ(rows(), 12);
    EXPECT_EQ(page->topLabel()->text(), countText(15));
    // Noted once the list has its first page; the next appearance must leave the number as it is.
    const size_t asked = server.lists().size();
    appear();
    EXPECT_EQ(server.lists().size(), asked);
}

TEST_F(DiscussionTest, RefreshAndLoadMoreNeverOverlap)
{
    appear();
    struct Case {
        const char* name;
        bool refreshFirst;
        std::vector<std::string> pages;  // page indexes asked after the first appearance
        int rows;
    };
    // Load-more first: page 2 makes 15 rows, then the refresh puts page 1's 12 in their place.
    // Refresh first: 12 rows, then page 2 brings them to 15. The order of the cases matters, since
    // the second ends with every page loaded and would leave the first no page 2 to ask for.
    const Case cases[] = {
        {"load-more, then refresh", false, {"2", "1"}, 12},
        {"refresh, then load-more", true, {"1", "2"}, 15},
    };
    size_t before = server.lists().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header and the footer are of different classes, so a cast gives both branches of the
        // conditional one common type.
        vk::PullView* first =
            c.refreshFirst ? static_cast<vk::PullView*>(page->refreshHeaderView()) : page->loadMoreTableFooter();
        vk::PullView* second =
            c.refreshFirst ? static_cast<vk::PullView*>(page->loadMoreTableFooter()) : page->refreshHeaderView();
        // No frames run between the two triggers, so the second one surely comes while the first
        // request is still open.
        page->pullViewDidTrigger(first);
        page->pullViewDidTrigger(second);
        EXPECT_TRUE(page->reloading());
        EXPECT_TRUE(page->loadingMore());
        EXPECT_EQ(qp::QPEngine::shareQPEngine()->pendingRequests(), 1u) << "the second waits";
        // Settling has to last through both requests, as the waiting one is sent only after the
        // first is answered.
        ASSERT_TRUE(settle());
        EXPECT_FALSE(page->reloading());
        EXPECT_FALSE(page->loadingMore());
        const std::vector<testsupport::RecordedRequest> lists = server.lists();
        ASSERT_EQ(lists.size(), before + c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i) EXPECT_EQ(lists[before + i].param("pageindex"), c.pages[i]);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(store()->gameDiscussions()[0]->content, "Harbour tolls, post d15");
        // Moved on so that the next case looks at its own requests only.
        before = lists.size();
    }
    // Every discussion once.
    std::set<long long> ids;
    // The set drops repeated ids, so equal sizes mean that no discussion is listed twice. A page 1
    // appended to itself would give 24 rows but 12 ids.
    for (const auto& d : store()->gameDiscussions()) ids.insert(d->questionId);
    EXPECT_EQ(ids.size(), store()->gameDiscussions().size());
}

TEST_F(DiscussionTest, SearchSendsOneKeywordAndCancelBringsTheListBack)
{
    appear();
    vk::SearchBar* bar = page->searchBarView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tag(), 0x09010001);
    bar->textField()->becomeFirstResponder();
    EXPECT_TRUE(bar->showsCancelButton());
    // The space and the ampersand test the escaping: sent raw, the ampersand would end the keyword
    // at "a b" and begin another parameter.
    bar->textField()->insertText("a b&c");
    // Typing switches the lookups to the search results and the rows with them.
    EXPECT_TRUE(qp::QPDiscussionView::isSearchDiscussion());
    // The mode switches with the first text, before any search was sent, so the rows come from a
    // result list that is still empty.
    EXPECT_EQ(rows(), 0);
    // A line break stands for the Return key, which starts the search.
    bar->textField()->insertText("\n");
    EXPECT_EQ(tip(), "*") << "the loading wheel";
    ASSERT_TRUE(settle());
    const std::vector<testsupport::RecordedRequest> searches = server.lists("/2/comment/game/search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].param("keyword"), "a b&c");
    EXPECT_EQ(searches[0].param("pageindex"), "1");
    EXPECT_EQ(searches[0].param("game_id"), "1");
    EXPECT_EQ(tip(), qp::QPUtils::loadString("s_discussion_search_noresult"));
    // A search without hits stays in search mode with no rows and a count of 0; it doesn't fall
    // back to the game list.
    EXPECT_TRUE(qp::QPDiscussionView::isSearchDiscussion());
    EXPECT_EQ(page->refreshHeaderView(), nullptr) << "no pull-to-refresh over search results";
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(page->topLabel()->text(), countText(0));

    // Once the keyboard has gone the bar's buttons work again.
    bar->cancelButton()->setEnabled(false);
    // The test disabled the button itself, so only this notification can have enabled it again.
    vk::NotificationCenter::shared().post(vk::kKeyboardDidHideNotification);
    EXPECT_TRUE(bar->cancelButton()->isEnabled());

    bar->cancelButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_FALSE(qp::QPDiscussionView::isSearchDiscussion());
    EXPECT_EQ(bar->text(), "");
    EXPECT_FALSE(bar->showsCancelButton());
    ASSERT_TRUE(page->refreshHeaderView());
    EXPECT_EQ(page->refreshHeaderView()->superview(), page->tableView());
    // There is no settle() after the cancel: the game list stayed in the store during the search,
    // so its 12 rows are back without a request.
    EXPECT_EQ(rows(), 12);
    EXPECT_EQ(page->topLabel()->text(), countText(15));

    // A list made later (the next map's panel) starts on the game list again.
    bar->textField()->insertText("x");
    EXPECT_TRUE(qp::QPDiscussionView::isSearchDiscussion());
    // Making the list is enough to reset the mode; it needn't be put on the stack, and the result
    // is not used.
    qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
    EXPECT_FALSE(qp::QPDiscussionView::isSearchDiscussion());
}

TEST_F(DiscussionTest, SearchHitsAreTheRowsAndEveryLookupFollowsTheListInUse)
{
    appear();
    // A name without a registered page still pushes a blank one, so the stack count of 1 below
    // proves that the row opened nothing, rather than that its page was missing.
    noPage("reply");
    search("harbour");
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(page->topLabel()->text(), countText(3));
    EXPECT_FALSE(page->hasMore()) << "no load-more in search mode";
    auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 2)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->contentLabel()->text(), "Harbour tolls, post d05");
    // Pointers are compared, so the row must be the search list's own object and not an equal one
    // from the game list.
    EXPECT_EQ(page->discussionAt(2), store()->gameSearchDiscussions()[2].get());
    EXPECT_EQ(page->discussionAt(3), nullptr) << "row 3 is in the game list only";
    // A row outside the search results opens nothing.
    page->didSelectRow(page->tableView(), vk::IndexPath(0, 5));
    // Row 5 exists among the 12 of the game list but not among the 3 hits, so a lookup in the
    // wrong list would open a page here.
    page->didHead(5);
    EXPECT_EQ(stack->viewStack()->count(), 1u);

    // Clearing the text by hand shows the game list at once, still without pull-to-refresh.
    vk::SearchBar* bar = page->searchBarView();
    while (!bar->text().empty()) bar->textField()->deleteBackward();
    EXPECT_FALSE(qp::QPDiscussionView::isSearchDiscussion());
    EXPECT_EQ(rows(), 12);
    EXPECT_EQ(page->topLabel()->text(), countText(15));
    // Deleting the text leaves search mode but doesn't end the search as the cancel button does,
    // and it is the cancel that brings the refresh header back.
    EXPECT_EQ(page->refreshHeaderView(), nullptr);
}

TEST_F(DiscussionTest, TheSearchBarRefusesTheHundredAndFirstUnitButNeverReturnOrDeletion)
{
    vk::SearchBar* bar = page->searchBarView();
    vk::TextField* field = bar->textField();
    field->becomeFirstResponder();
    // One unit below the limit of 100. The emoji that follows takes two UTF-16 units, 99 + 2 =
    // 101, and is refused whole; the single letter after it still fits.
    field->insertText(std::string(99, 'x'));
    EXPECT_EQ(field->length(), 99u);
    field->insertText("😀");
    EXPECT_EQ(field->length(), 99u) << "two units do not fit in one";
    field->insertText("y");
    EXPECT_EQ(field->length(), 100u);
    field->insertText("z");
    EXPECT_EQ(field->length(), 100u) << "the 101st unit";
    const vk::TextRange end{100, 0};
    // Return must pass in a full bar, or a keyword of 100 units could never be searched for.
    EXPECT_TRUE(page->searchBarShouldChangeText(bar, end, "\n"));
    // An empty replacement is a deletion, here of the last unit, and passes at the limit as well.
    EXPECT_TRUE(page->searchBarShouldChangeText(bar, vk::TextRange{99, 1}, ""));
    // Replacing all 100 units by one letter would leave a single unit, but the rule adds the new
    // text to the present length: 100 + 1 = 101.
    EXPECT_FALSE(page->searchBarShouldChangeText(bar, vk::TextRange{0, 100}, "a")) << "a selection is not subtracted";
    field->deleteBackward();
    EXPECT_EQ(field->length(), 99u);
}

TEST_F(DiscussionTest, TheReplyNotificationRefreshesOnlyItsOwnRow)
{
    appear();
    qp::QPDiscussion* d = store()->gameDiscussions()[1].get();
    auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 1)));
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->replycountLabel()->text(), "0 replies");
    d->setReplyTotalCount(d->replyTotalCount + 1);  // as the reply writer does before it posts
    struct Case {
        const char* name;
        vk::UserInfo info;
        const char* shown;
    };
    const long long id = d->questionId;
    // The count in the store is already 1, so "0 replies" means the row was not redrawn and "1
    // reply" that it was. Type, row and id must all fit: with 12 rows, index 12 is the first one
    // outside. The matching case comes last, because after it the label would show "1 reply"
    // whatever the others did.
    const Case cases[] = {
        {"a discussion of the main page", {{"qType", 0LL}, {"qIndex", 1LL}, {"qid", id}}, "0 replies"},
        {"another discussion's id", {{"qType", 1LL}, {"qIndex", 1LL}, {"qid", id + 1}}, "0 replies"},
        {"a row outside the list", {{"qType", 1LL}, {"qIndex", 12LL}, {"qid", id}}, "0 replies"},
        {"a negative row", {{"qType", 1LL}, {"qIndex", -1LL}, {"qid", id}}, "0 replies"},
        {"no id", {{"qType", 1LL}, {"qIndex", 1LL}}, "0 replies"},
        {"the row's own", {{"qType", 1LL}, {"qIndex", 1LL}, {"qid", id}}, "1 reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vk::NotificationCenter::shared().post(qp::kCreatReplySuccessNotification, nullptr, c.info);
        EXPECT_EQ(cell->replycountLabel()->text(), c.shown);
    }
    // The neighbouring row keeps its own count, so the refresh went to the named row alone.
    auto* row0 = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
    EXPECT_EQ(row0->replycountLabel()->text(), "2 replies");
}

TEST_F(DiscussionTest, RowsAvatarsAndTheFooterOpenTheirPagesThroughTheRegistry)
{
    appear();
    // The recording pages note the name, model and index they are opened with, so the test sees
    // what the list hands over without the real pages.
    recordPage("reply");
    recordPage("profile");
    recordPage("write_discussion");
    page->didSelectRow(page->tableView(), vk::IndexPath(0, 4));
    auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 2)));
    ASSERT_TRUE(cell);
    cell->headBtn()->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].name, "reply");
    // A row passes its discussion and index to the reply page, while an avatar passes only the
    // discussion's user to the profile.
    EXPECT_EQ(opened[0].model, store()->gameDiscussions()[4].get());
    EXPECT_EQ(opened[0].index, 4);
    EXPECT_EQ(opened[1].name, "profile");
    EXPECT_EQ(opened[1].model, store()->gameDiscussions()[2]->user.get());
    // The list itself plus the two pages opened above it.
    EXPECT_EQ(stack->viewStack()->count(), 3u);

    // Signed out the footer asks the panel to sign in; signed in it opens the writer, which
    // finds the list as its post delegate.
    page->bottomButton()->sendActions(vk::ControlEvent_TouchUpInside);
    // The request to sign in names the list as its sender, and no page is opened for it: the count
    // of opened pages stays at 2.
    ASSERT_EQ(panel->loginSenders.size(), 1u);
    EXPECT_EQ(panel->loginSenders[0], page);
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_TRUE(store()->parseLogin(parse(R"({"token":"t0k3n","nickname":"Alda","user_id":1})")));
    page->bottomButton()->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].name, "write_discussion");
    // The writer gets the list as its model, and the cast checks that it can be reached there
    // through the delegate interface.
    auto* poster = dynamic_cast<qp::PostDiscussionDelegate*>(opened[2].model);
    ASSERT_TRUE(poster);
    const size_t before = server.lists().size();
    // A successful post makes the list ask for page 1 again, so the new discussion can appear
    // without a pull.
    poster->postDiscussionSuccess();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.lists().size(), before + 1);
    EXPECT_EQ(server.lists().back().param("pageindex"), "1");
}

TEST_F(DiscussionTest, ANameNobodyRegisteredOpensABlankPage)
{
    appear();
    noPage("reply");
    noPage("profile");
    page->didSelectRow(page->tableView(), vk::IndexPath(0, 0));
    run(0.6);
    ASSERT_EQ(stack->viewStack()->count(), 2u);
    qp::QPBaseView* top = stack->topView();
    // The class name is compared exactly: the blank page is a plain base view, not a derived page
    // that happens to be empty.
    EXPECT_STREQ(top->className(), "QPBaseView");
    EXPECT_TRUE(top->subviews().empty());
    EXPECT_EQ(top->frame().size.width, 400);
}

TEST_F(DiscussionTest, AThumbnailOpensThePictureViewerOverTheGameGrowingFromIt)
{
    appear();
    auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 1)));
    ASSERT_TRUE(cell);
    vk::View* strip = cell->imageStrip();
    ASSERT_TRUE(strip) << "d14 has a picture";
    ASSERT_EQ(strip->subviews().size(), 1u);
    auto* thumb = dynamic_cast<vk::Button*>(strip->subviews()[0]);
    ASSERT_TRUE(thumb);
    // Taken before the tap and in the parent's coordinates, because the viewer is added to that
    // view and its first frame is compared with this one.
    const vk::Rect start = thumb->convertRect(thumb->bounds(), parent);
    thumb->sendActions(vk::ControlEvent_TouchUpInside);
    qp::PicView* viewer = dynamic_cast<qp::PicView*>(parent->subviews().back());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->frame(), start);
    // Halfway the width has to lie strictly between the thumbnail's and the screen's; a jump to
    // either end would fail. The full duration run afterwards goes well past the end of the zoom.
    run(qp::kPhotoZoomSeconds / 2);
    EXPECT_GT(viewer->frame().size.width, start.size.width);
    EXPECT_LT(viewer->frame().size.width, parent->bounds().size.width);
    run(qp::kPhotoZoomSeconds);
    EXPECT_EQ(viewer->frame(), parent->bounds());
    EXPECT_EQ(viewer->scrollView()->minimumZoomScale(), 1.0f);
    EXPECT_EQ(viewer->scrollView()->maximumZoomScale(), 2.0f);
    EXPECT_EQ(viewer->viewForZooming(viewer->scrollView()), viewer->imgView());
    // The picture comes later than the zoom: the pool has to finish its work and the result has to
    // be delivered before the image view has anything to show.
    qp::QPImagePool::shareImagePool()->waitUntilIdle();
    EXPECT_TRUE(settle());
    drainUntil([&] { return viewer->imgView()->image() != nullptr; }, 3000);
    EXPECT_TRUE(viewer->imgView()->image()) << "the picture came through the pool";

    // A thumbnail index outside the discussion's pictures opens nothing.
    const size_t shown = parent->subviews().size();
    // The discussion in row 1 has one picture, so index 1 is the first one past its end.
    page->didScreenshot(1, 1, thumb);
    page->didScreenshot(0, 0, thumb);
    EXPECT_EQ(parent->subviews().size(), shown);
}

}  // namespace
}  // namespace qptest
