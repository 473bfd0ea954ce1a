// The more-games icon grid without GL, presented by the test as nothing in the game does: the
// grid's shape and pages, paging with the arrows and a swipe, the image dots, the links of the
// icons, and how a failed or empty more-games request ends.
#include <string>
#include <vector>

#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_more_games_grid.h"
#include "nubo4_requests_support.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/window.h"
#include "zkutil/rate_me.h"

using nubo4::Nubo4GameUtils;
using nubo4::Nubo4MoreGamesViewController;
using Grid = nubo4::Nubo4MoreGamesViewController;
using testsupport::ScriptedReply;

namespace {

// Keeps each reported result in order of arrival, so a test can tell no exit (empty) from one exit
// and from one reported twice.
class Exits : public nubo4::Nubo4MoreGamesDelegate {
public:
    void nubo4MoreGamesDidExitWithResult(int result) override { results.push_back(result); }
    std::vector<int> results;
};

// Gives each test a phone-sized landscape window, an online network and an animator that the tests
// advance by hand. The grid, the theme, the review host and the animator are shared by the whole
// process, so what SetUp changes TearDown has to undo.
class GridTest : public nubo4test::RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        vk::Animator::shared().reset();
        reachability->setStatus(platform::NetworkStatus_WiFi);
        zkutil::RateMe::setReviewHost("reviews.store.invalid");
        window = vk::Window::create(vk::Size(480, 320), false);
        // Paired with the release in TearDown; the tests use the plain pointer in between.
        window->retain();
        window->makeKey();
    }

    void TearDown() override
    {
        // The grid goes first, while its parent window and its delegate still exist. The main
        // queue is drained after that, so work already queued runs before the fixture underneath
        // is taken down.
        Nubo4MoreGamesViewController::destroyInstance();
        nubo4::Nubo4MoreGames::destroyInstance();
        http::mainQueue().drain();
        nubo4::Nubo4GameTheme::purge();
        zkutil::RateMe::setReviewHost("store.kelmora.example");
        vk::Animator::shared().reset();
        window->release();
        RequestTest::TearDown();
    }

    static Json::Value games(int count)
    {
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            Json::Value record;
            record["title"] = "Game " + std::to_string(i);
            record["thumbnail"] = "";
            record["link"] = i % 2 ? "https://games.nubo4.invalid/" + std::to_string(i) : std::to_string(4000 + i);
            list.append(record);
        }
        return list;
    }

    // Parent, delegate and quiet mode are set before show(), which may build the grid from the
    // cache at once. Cached data, the server's reply and any scripted alert answer must therefore
    // be in place before this is called.
    Grid* present(bool quiet = false)
    {
        Grid* grid = Grid::defaultInstance();
        grid->setParentView(window);
        grid->setDelegate(&exits);
        grid->setQuietMode(quiet);
        grid->show();
        return grid;
    }

    // Each poll delivers waiting platform callbacks and moves the animator on by half a second
    // before it asks the predicate. An exit that has to wait for an alert to fade out can thus
    // happen inside the loop.
    template <class Predicate>
    bool pumpUntil(Predicate predicate)
    {
        return drainUntil([&] {
            platform::pumpCallbacks();
            vk::Animator::shared().advance(0.5);  // the alerts' fading out
            return predicate();
        });
    }

    // The player answers the next alert with its only button.
    static void answerNextAlert() { dynamic_cast<platform::DesktopAlertViews&>(platform::alerts()).scriptAnswer(0); }

    // Reads the messages back from the shared call recorder in the order shown. They add up until
    // the recorder is cleared, so a test with several cases clears it between them.
    std::vector<std::string> alerts() const
    {
        std::vector<std::string> shown;
        for (const auto& r : platform::CallRecorder::shared().records("alerts", "show"))
            shown.push_back(r.arguments.getString("message"));
        return shown;
    }

    vk::Window* window = nullptr;
    // The grid gets a plain pointer to this; TearDown destroys the grid before the member goes.
    Exits exits;
};

TEST_F(GridTest, ShapesPagesAndPlaces)
{
    // A page holds columns x rows items and a started page counts as a whole one. With 4 x 2, 10
    // items need 2 pages, and index 9 is page 1 with 1 left over: column 1, row 0. Index 13 leaves
    // 5, which is column 1 of row 1. No items means no pages.
    const struct {
        bool landscape, tablet;
        int items, columns, rows, pages;
        int index, page, column, row;
    } cases[] = {
        {true, false, 10, 4, 2, 2, 9, 1, 1, 0},   // the game: landscape phone
        {false, false, 10, 3, 3, 2, 9, 1, 0, 0},  // portrait phone: 3 x 3, item 9 alone
        {false, true, 17, 4, 2, 3, 13, 1, 1, 1},  // portrait tablet: 4 x 2
        {true, true, 8, 4, 2, 1, 7, 0, 3, 1},    {true, false, 0, 4, 2, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Item count and orientation together differ for each row of the table, so a failure names
        // its case.
        SCOPED_TRACE(std::to_string(c.items) + (c.landscape ? " landscape" : " portrait"));
        const Grid::GridShape shape = Grid::gridShape(c.landscape, c.tablet);
        EXPECT_EQ(c.columns, shape.columns);
        EXPECT_EQ(c.rows, shape.rows);
        EXPECT_EQ(c.pages, Grid::pageCount(c.items, shape));
        const Grid::Place place = Grid::placeOf(c.index, shape);
        EXPECT_EQ(c.page, place.page);
        EXPECT_EQ(c.column, place.column);
        EXPECT_EQ(c.row, place.row);
    }
    // A swipe at rest: the page whose half was passed.
    EXPECT_EQ(0, Grid::pageAtOffset(0, 300));
    // Exactly half already belongs to the next page: 149 of 300 stays on page 0, 150 gives page 1,
    // and 460 is about 1.53 pages, so page 2.
    EXPECT_EQ(0, Grid::pageAtOffset(149, 300));
    EXPECT_EQ(1, Grid::pageAtOffset(150, 300));
    EXPECT_EQ(1, Grid::pageAtOffset(300, 300));
    EXPECT_EQ(2, Grid::pageAtOffset(460, 300));
}

// Follows one grid from the cache to its closing. The steps build on each other: the swipe back
// needs the page the arrow reached.
TEST_F(GridTest, TenCachedItemsInLandscapePageWithTheArrows)
{
    Json::Value cache(Json::objectValue);
    cache["games"] = games(10);
    // Saved before present(), because show() builds the icons from a fresh cache straight away;
    // that is why the interface can be checked without draining anything.
    Nubo4GameUtils::saveMoreGamesData(cache);
    Grid* grid = present();
    ASSERT_TRUE(grid->isUIInitialized());
    EXPECT_EQ(window, grid->superview());
    EXPECT_EQ(0u, server.requests().size()) << "a fresh cache asks nobody";
    // An assertion that stops the test, since icons 0, 2, 3 and 9 are indexed below.
    ASSERT_EQ(10u, grid->iconViews().size());
    EXPECT_EQ(4, grid->shape().columns);
    EXPECT_EQ(2, grid->popPageControl()->numberOfPages());
    // The theme's landscape panel of a phone (400 x 270) with the scroll view inset by 16/40/16/44.
    const float width = grid->popScrollView()->bounds().size.width;
    EXPECT_FLOAT_EQ(400 - 16 - 16, width);
    EXPECT_FLOAT_EQ(2 * width, grid->popScrollView()->contentSize().width);
    // The page is 368 wide, so a cell is 92 and item 9 starts at 368 + 92 = 460. The icon's
    // superview is its cell, and cell frames are measured across the pages, not from the start of
    // their own page.
    const float cellW = width / 4;
    const vk::Rect nine = grid->iconViews()[9]->superview()->frame();
    EXPECT_FLOAT_EQ(width + cellW, nine.origin.x) << "item 9: page 1, column 1";
    EXPECT_EQ(grid->iconViews()[0]->superview()->frame().origin.y, nine.origin.y) << "row 0";
    EXPECT_FLOAT_EQ(57, grid->iconViews()[9]->frame().size.width);

    EXPECT_EQ(0, grid->currentPage());
    EXPECT_FALSE(grid->prevPageButton()->isEnabled()) << "no page before the first";
    EXPECT_GT(grid->nextPageButton()->alpha(), grid->prevPageButton()->alpha()) << "drawn faint";
    EXPECT_TRUE(grid->nextPageButton()->isEnabled());
    // The page number, the dots and the arrows change within the press; the scroll offset follows
    // on the animator's time, so it is checked after the advance below.
    grid->nextPageButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(1, grid->currentPage());
    EXPECT_EQ(1, grid->popPageControl()->currentPage());
    EXPECT_TRUE(grid->prevPageButton()->isEnabled());
    EXPECT_FALSE(grid->nextPageButton()->isEnabled()) << "no page after the last";
    vk::Animator::shared().advance(1.0);
    EXPECT_FLOAT_EQ(width, grid->popScrollView()->contentOffset().x) << "scrolled to page 1, animated";

    // A swipe back that comes to rest past the middle.
    grid->popScrollView()->setContentOffset(vk::Point(width * 0.4f, 0), false);
    grid->scrollViewDidEndDecelerating(grid->popScrollView());
    EXPECT_EQ(0, grid->currentPage());
    EXPECT_FALSE(grid->prevPageButton()->isEnabled());

    // A digits-only link opens the store's review page; a link with "://" opens as it is.
    grid->iconViews()[2]->sendActions(vk::ControlEvent_TouchUpInside);
    grid->iconViews()[3]->sendActions(vk::ControlEvent_TouchUpInside);
    const auto opened = platform::CallRecorder::shared().records("url", "openUrl");
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(
        "itms-apps://reviews.store.invalid/WebObjects/MZStore.woa/wa/"
        "viewContentsUserReviews?type=Purple+Software&id=4002",
        opened[0].arguments.getString("url"));
    EXPECT_EQ("https://games.nubo4.invalid/3", opened[1].arguments.getString("url"));

    // Closing removes the grid, reports 0 and forgets the shared instance.
    grid->closeButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(std::vector<int>{nubo4::kMoreGamesClosed}, exits.results);
    EXPECT_EQ(nullptr, Grid::instanceIfAny());
}

// Tests the page control by itself, without a grid or a window.
TEST_F(GridTest, ImageDotsAreCentredAndPadded)
{
    nubo4::Nubo4MGPageControl* control = nubo4::Nubo4MGPageControl::create(vk::Rect(0, 0, 100, 20));
    EXPECT_EQ(6, control->padding());
    control->setNumberOfPages(3);
    // Two separate images of the same size: the dots are told apart by image pointer, not by their
    // pixels.
    vk::Image* normal = vk::Image::withPixels(std::vector<unsigned char>(8 * 8 * 4, 90), 8, 8);
    vk::Image* lit = vk::Image::withPixels(std::vector<unsigned char>(8 * 8 * 4, 250), 8, 8);
    control->setImagePageStateNormal(normal);
    control->setImagePageStateHightlighted(lit);
    control->setCurrentPage(2);
    const auto& dots = control->dotViews();
    ASSERT_EQ(3u, dots.size());
    // 3 x 8 + 2 x 6 = 36 wide, from x 32; 6 down.
    for (size_t i = 0; i < dots.size(); ++i) {
        // One dot and its padding take 8 + 6 = 14, so the dots start at 32, 46 and 60, and (20 -
        // 8) / 2 puts them 6 down. Pages count from 0, so page 2 lights the last of the three.
        EXPECT_EQ(vk::Rect(32 + 14 * static_cast<float>(i), 6, 8, 8), dots[i]->frame()) << i;
        EXPECT_EQ(i == 2 ? lit : normal, dots[i]->image()) << i;
    }
    control->setPadding(0);
    // Without padding the three dots take 24, which moves the first to (100 - 24) / 2 = 38.
    control->updateDots();
    EXPECT_FLOAT_EQ(38, dots[0]->frame().origin.x);
}

// Runs its cases one after another on one server and one cache, so their order matters. The
// server's request count keeps growing through them, and an empty list received in one case is
// still cached in the next.
TEST_F(GridTest, FailedAndEmptyRequestsEndAsTheirCodesSay)
{
    issueTokens(true);
    int status = 500;
    std::string body = "{}";
    // Captures status and body by reference, so changing the two variables before a present()
    // changes what the next request is answered with.
    server.reply("/2/games/moregames.json",
                 [&](const testsupport::RecordedRequest&) { return ScriptedReply::text(status, body); });
    const std::string networkError = nubo4::Nubo4SDKUtils::loadString("nubo4_string_network_error");
    const std::string noData = nubo4::Nubo4SDKUtils::loadString("nubo4_string_no_data");

    // A failed request (10002): the network-error alert; its dismissal ends with result 3.
    answerNextAlert();
    present();
    // Looked for before any draining, while the reply cannot have been handled yet.
    ASSERT_NE(nullptr, window->viewWithTag(nubo4::kLoadingBlockerTag)) << "the loading overlay while it asks";
    ASSERT_TRUE(pumpUntil([&] { return !exits.results.empty(); }));
    EXPECT_EQ(std::vector<std::string>{networkError}, alerts());
    EXPECT_EQ(std::vector<int>{nubo4::kMoreGamesNetworkError}, exits.results);
    EXPECT_EQ(nullptr, window->viewWithTag(nubo4::kLoadingBlockerTag));

    // Another error code: no alert, the grid waits.
    platform::CallRecorder::shared().clear();
    status = 200;
    body = "{\"error_code\": 20001, \"error\": \"nope\"}";
    exits.results.clear();
    present();
    ASSERT_TRUE(drainUntil([&] { return server.requests("/2/games/moregames.json").size() == 2; }));
    // A predicate that is never true makes this run for its whole time limit, which gives the
    // reply time to arrive and an unwanted alert or exit time to show itself.
    drainUntil([] { return false; }, 200);
    platform::pumpCallbacks();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(exits.results.empty());
    // This grid reported no exit and is still waiting, so it is removed by hand before the next
    // case presents one.
    Grid::destroyInstance();

    // Quiet: no alerts, only the results (3 for the failure, 1 for an empty list).
    status = 500;
    present(true);
    ASSERT_TRUE(pumpUntil([&] { return !exits.results.empty(); }));
    EXPECT_EQ(std::vector<int>{nubo4::kMoreGamesNetworkError}, exits.results);
    status = 200;
    body = "{\"games\": []}";
    exits.results.clear();
    present(true);
    ASSERT_TRUE(pumpUntil([&] { return !exits.results.empty(); }));
    EXPECT_EQ(std::vector<int>{nubo4::kMoreGamesNoData}, exits.results);
    EXPECT_TRUE(alerts().empty());

    // A grid forgotten while its request runs: the late answer reaches nothing.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(Nubo4GameUtils::kMoreGamesKey);
    exits.results.clear();
    platform::CallRecorder::shared().clear();
    status = 500;
    present();
    // Destroyed straight after show(), before any draining, so the request is still running when
    // its grid goes.
    Grid::destroyInstance();
    // The fifth request of this test: one each for the failure, the error code, the quiet failure
    // and the quiet empty list, then this one.
    ASSERT_TRUE(drainUntil([&] { return server.requests("/2/games/moregames.json").size() == 5; }));
    drainUntil([] { return false; }, 200);
    platform::pumpCallbacks();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(exits.results.empty());
    status = 200;
    body = "{\"games\": []}";
    // Fetches an empty list once more, quietly, to fill the cache that the last case reads.
    present(true);
    ASSERT_TRUE(pumpUntil([&] { return !exits.results.empty(); }));

    // Not quiet, an empty cached list: the no-data alert, then result 1.
    exits.results.clear();
    answerNextAlert();
    present();
    ASSERT_TRUE(pumpUntil([&] { return !exits.results.empty(); }));
    EXPECT_EQ(std::vector<std::string>{noData}, alerts());
    EXPECT_EQ(std::vector<int>{nubo4::kMoreGamesNoData}, exits.results);
}

}  // namespace
