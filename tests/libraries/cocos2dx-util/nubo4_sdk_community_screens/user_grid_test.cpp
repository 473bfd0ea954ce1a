// The player grid against the community server: paging twelve at a time, the header's count,
// columns lowered by few players and raised again after an empty start, refresh and next page
// never overlapping, failures, unknown towns and a head opening its player's profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "profile_support.h"
#include "qp/qp_pages.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_user_view.h"
#include "vk/grid_view.h"

using qp::QPUserView;

namespace {

// Adds to the inherited page test what these tests share: opening the grid and waiting for its
// first answer, and reading both what the cells show and what the shared player list holds, so
// that the two can be compared cell by cell.
class UserGridTest : public qptest::PlayerPagesTest {
protected:
    // The grid as the tab's root, shown once and answered.
    QPUserView* grid()
    {
        auto* page = dynamic_cast<QPUserView*>(qp::makePage("tab3", vk::Rect(0, 0, 400, 280)));
        EXPECT_NE(nullptr, page);
        stack->initView(page);
        run(1);
        // The appearance starts the first load; until then the header stands at "0 players". The
        // page therefore has to be on the stack first, and settle() then waits for the answer.
        page->viewWillAppear();
        EXPECT_TRUE(settle());
        return page;
    }
    void addPlayers(int n, const std::string& prefix = "p")
    {
        // Names are the prefix and a count from 0, so a test that adds players twice needs a
        // second prefix to keep the nicknames distinct.
        for (int i = 0; i < n; ++i) addPlayer(prefix + std::to_string(i), "Town " + std::to_string(i));
    }
    static int cells(QPUserView* page) { return page->gridView()->numberOfCells(); }
    static int rows(QPUserView* page)
    {
        // Rounds up to count a last row that is partly filled: 25 cells in 3 columns give (25 + 2)
        // / 3 = 9. No columns give 0 rows instead of a division by zero.
        const int cols = page->gridView()->numberOfColumns();
        return cols > 0 ? (cells(page) + cols - 1) / cols : 0;
    }
    // The nickname shown by the cell at a row and column.
    static std::string shown(QPUserView* page, int row, int column)
    {
        // The page itself is asked for the cell, so a row need not be on screen to be read.
        auto* cell = dynamic_cast<qp::QPHeadCell*>(page->cellAt(page->gridView(), row, column));
        return cell ? cell->nickNameLabel()->text() : "<none>";
    }
    static std::string nicknameAt(size_t i)
    {
        const auto& players = qp::QPDataCenter::shareDataCenter()->gamePlayer();
        return i < players.size() ? players[i]->nickname : "<none>";
    }
};

TEST_F(UserGridTest, PagesOfTwelveUntilEveryPlayerIsShown)
{
    addPlayers(25);
    // Opened by hand and not through grid(), because the header and the refresh flag are read here
    // before the first answer arrives.
    auto* page = dynamic_cast<QPUserView*>(qp::makePage("tab3", vk::Rect(0, 0, 400, 280)));
    ASSERT_NE(nullptr, page);
    stack->initView(page);
    EXPECT_EQ("0 players", page->topLabel()->text());
    page->viewWillAppear();
    EXPECT_FALSE(page->reloading()) << "the first load shows no refresh";
    ASSERT_TRUE(settle());
    EXPECT_EQ("25 players", page->topLabel()->text());
    EXPECT_EQ(3, page->maxCols());
    EXPECT_EQ(12, cells(page));
    EXPECT_EQ(4, rows(page));
    EXPECT_TRUE(page->hasMore());
    EXPECT_FALSE(page->loadMoreTableFooter()->isEnded());
    // The load-more marker sits below the last row, not behind the first.
    EXPECT_GT(page->gridView()->contentSize().height, 0);
    // The height is checked first, since with a height of 0 a footer at the very top would pass
    // this comparison too.
    EXPECT_GE(page->loadMoreTableFooter()->frame().origin.y, page->gridView()->contentSize().height);

    // The second page makes 24 of 25, so one more must follow; the third brings the single player
    // left and ends the footer.
    page->loadMoreTableViewDataSource();
    EXPECT_TRUE(page->loadingMore());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->loadingMore());
    EXPECT_EQ(24, cells(page));
    EXPECT_TRUE(page->hasMore());
    page->loadMoreTableViewDataSource();
    ASSERT_TRUE(settle());
    EXPECT_EQ(25, cells(page));
    EXPECT_FALSE(page->hasMore());
    EXPECT_TRUE(page->loadMoreTableFooter()->isEnded()) << "the footer no longer loads";

    const auto asked = requests("/2/user/account/list");
    // One request from the appearance and one from each of the two next pages; page numbers start
    // at 1.
    ASSERT_EQ(3u, asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(std::to_string(i + 1), asked[i].param("pageindex"));
        EXPECT_EQ("12", asked[i].param("pagesize"));
        EXPECT_EQ("1", asked[i].param("game_id"));
    }
    // Every cell shows its player.
    EXPECT_EQ(nicknameAt(0), shown(page, 0, 0));
    // Index 24 in 3 columns is row 24 / 3 = 8, column 0: the one cell of the last row.
    EXPECT_EQ(nicknameAt(24), shown(page, 8, 0));
    const size_t userEvents = platform::CallRecorder::shared().records("analytics2", "event").size();
    EXPECT_GE(userEvents, 1u);
}

TEST_F(UserGridTest, FewPlayersLowerTheColumnsAndLaterPlayersFillThem)
{
    // Two players are fewer than the three columns seen with 25 players, so the grid narrows to
    // two.
    addPlayers(2, "a");
    QPUserView* page = grid();
    EXPECT_EQ(2, page->maxCols());
    EXPECT_EQ(1, rows(page));
    addPlayers(5, "b");
    page->reloadTableViewDataSource();
    EXPECT_TRUE(page->reloading());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->reloading());
    EXPECT_EQ(2, page->maxCols()) << "never raised again";
    EXPECT_EQ(7, cells(page));
    EXPECT_EQ(4, rows(page));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            // Seven players in two columns leave the last place empty: row 3, column 1 would be
            // index 7, one past the last player.
            if (r * 2 + c < 7) {
                EXPECT_EQ(nicknameAt(static_cast<size_t>(r * 2 + c)), shown(page, r, c)) << r << "," << c;
            }
        }
    }
}

TEST_F(UserGridTest, AnEmptyStartShowsNoCellAndTheFirstPlayersRaiseTheColumns)
{
    QPUserView* page = grid();
    EXPECT_EQ(0, page->maxCols());
    EXPECT_EQ(0, cells(page));
    EXPECT_TRUE(page->gridView()->visibleGridCells().empty());
    // With no players even the first head has nothing behind it; the stack must still hold the
    // grid alone.
    page->clickCellHead(0, 0);
    EXPECT_EQ(1u, stack->viewStack()->count());
    addPlayers(4);
    page->reloadTableViewDataSource();
    ASSERT_TRUE(settle());
    // Zero columns are not kept the way two are in the test above: the first players bring the
    // full three, and four players then take (4 + 2) / 3 = 2 rows.
    EXPECT_EQ(3, page->maxCols());
    EXPECT_EQ(4, cells(page));
    EXPECT_EQ(2, rows(page));
    EXPECT_FALSE(page->gridView()->visibleGridCells().empty());
}

TEST_F(UserGridTest, RefreshAndNextPageWaitForEachOther)
{
    // Thirty players make pages of 12, 12 and 6, so there is still a next page to ask for at both
    // points below.
    addPlayers(30);
    QPUserView* page = grid();
    // Drops the request made by grid(), so that the counts below start with the refresh.
    server.server->clearRequests();
    // A next page asked while a refresh runs goes after it; one request at a time.
    page->reloadTableViewDataSource();
    // The flag goes up on asking, although the request itself has to wait for the refresh to be
    // answered.
    page->loadMoreTableViewDataSource();
    EXPECT_TRUE(page->reloading());
    EXPECT_TRUE(page->loadingMore());
    ASSERT_TRUE(server.server->waitForRequests(1));
    EXPECT_EQ(1u, requests("/2/user/account/list").size());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(drainUntil([&] { return !page->loadingMore(); }));
    ASSERT_TRUE(settle());
    auto asked = requests("/2/user/account/list");
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("1", asked[0].param("pageindex"));
    EXPECT_EQ("2", asked[1].param("pageindex"));
    EXPECT_FALSE(page->reloading());
    // The refresh leaves 12 players and the waiting second page adds 12 to them.
    EXPECT_EQ(24, cells(page));
    // And the other way round.
    server.server->clearRequests();
    page->loadMoreTableViewDataSource();
    page->reloadTableViewDataSource();
    ASSERT_TRUE(drainUntil([&] { return !page->reloading() && !page->loadingMore(); }));
    asked = requests("/2/user/account/list");
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("3", asked[0].param("pageindex"));
    EXPECT_EQ("1", asked[1].param("pageindex"));
    // The third page is asked first, then the refresh replaces the whole list with its first page,
    // so 12 cells remain and more pages are to come again.
    EXPECT_EQ(12, cells(page));
    EXPECT_TRUE(page->hasMore());
}

TEST_F(UserGridTest, AFailedPageKeepsTheGridAndShowsItsTip)
{
    // Fourteen players leave two for a second page, so there is a page that can fail.
    addPlayers(14);
    QPUserView* page = grid();
    ASSERT_EQ(12, cells(page));
    qptest::CommunityServer faulty({{"/2/user/account/list", "html", 0}});
    useHost(faulty.url());
    page->loadMoreTableViewDataSource();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->loadingMore());
    EXPECT_EQ("返回格式错误", tip());
    EXPECT_EQ(12, cells(page));
    // Lets the first tip go, so that the one read after the refresh is the refresh's own.
    run(2);
    page->reloadTableViewDataSource();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->reloading());
    // The failed refresh leaves the players in place, and with them the count from the last good
    // answer.
    EXPECT_EQ("14 players", page->topLabel()->text());
    EXPECT_EQ("返回格式错误", tip());
}

// A first page that fails with no players to show says so in the header instead of counting
// none; the server answering again brings the count.
TEST_F(UserGridTest, AFirstPageFailingWithNoPlayersSaysSoInTheHeader)
{
    addPlayers(3);
    qptest::CommunityServer faulty({{"/2/user/account/list", "html", 0}});
    // The host is changed before grid() opens the page, so the very first request is the one that
    // fails.
    useHost(faulty.url());
    QPUserView* page = grid();
    EXPECT_EQ("Network error", page->topLabel()->text());
    EXPECT_EQ("返回格式错误", tip());
    EXPECT_EQ(0, cells(page));
    useHost(server.url());
    run(2);
    page->reloadTableViewDataSource();
    ASSERT_TRUE(settle());
    EXPECT_EQ("3 players", page->topLabel()->text());
    EXPECT_EQ(3, cells(page));
}

// The server down at the first visit and back at the next: the grid asks again as it appears,
// without a pull.
TEST_F(UserGridTest, AFailedFirstPageIsAskedAgainWhenTheGridAppearsAgain)
{
    addPlayers(3);
    qptest::CommunityServer faulty({{"/2/user/account/list", "html", 0}});
    useHost(faulty.url());
    QPUserView* page = grid();
    EXPECT_EQ("Network error", page->topLabel()->text());
    useHost(server.url());
    run(2);
    // No reload is called here: the appearance alone has to send the request.
    page->viewWillAppear();
    ASSERT_TRUE(settle());
    EXPECT_EQ("3 players", page->topLabel()->text());
    EXPECT_EQ(3, cells(page));
    // Once answered, a further appearance asks for nothing.
    const size_t asked = requests("/2/user/account/list").size();
    page->viewWillAppear();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked, requests("/2/user/account/list").size());
}

TEST_F(UserGridTest, AnEmptyTownReadsUnknownAndAHeadOpensItsProfile)
{
    addPlayer("nowhere", "");
    addPlayer("somewhere", "Harbourtown");
    QPUserView* page = grid();
    // Kept by nickname, so the test does not depend on which of the two players the server lists
    // first.
    std::map<std::string, std::string> towns;
    for (int c = 0; c < 2; ++c) {
        auto* cell = dynamic_cast<qp::QPHeadCell*>(page->cellAt(page->gridView(), 0, c));
        ASSERT_NE(nullptr, cell);
        towns[cell->nickNameLabel()->text()] = cell->addressLabel()->text();
    }
    EXPECT_EQ("Unknown town", towns["nowhere"]);
    EXPECT_EQ("Harbourtown", towns["somewhere"]);

    // A head past the players opens nothing; a player's head opens the profile, which keeps
    // its member when the list is replaced under it.
    page->clickCellHead(0, 2);
    page->clickCellHead(5, 0);
    EXPECT_EQ(1u, stack->viewStack()->count());
    // Row 0, column 1 is index 1 of the player list, which is why nicknameAt(1) below names the
    // member whose head is tapped.
    auto* cell = dynamic_cast<qp::QPHeadCell*>(page->cellAt(page->gridView(), 0, 1));
    ASSERT_NE(nullptr, cell);
    tap(cell->thumbnail());
    ASSERT_EQ(2u, stack->viewStack()->count());
    auto* profile = dynamic_cast<qp::QPProfileView*>(stack->topView());
    ASSERT_NE(nullptr, profile);
    EXPECT_FALSE(profile->mySelf());
    const std::string name = nicknameAt(1);
    EXPECT_EQ(name, profile->selectedUser()->nickname);
    addPlayers(3, "late");
    page->reloadTableViewDataSource();
    ASSERT_TRUE(settle());
    // Had the list stayed the same, the checks after this one would prove nothing about the
    // profile keeping its own member.
    EXPECT_NE(name, nicknameAt(1)) << "the list changed";
    EXPECT_EQ(name, profile->selectedUser()->nickname);
    EXPECT_EQ(name, labelText(profile, qp::kProfileNicknameTag));
    run(1);
}

TEST_F(UserGridTest, ATableOfNoColumnsDividesNothing)
{
    // The community bundle with a theme of no player columns.
    namespace fs = std::filesystem;
    // The bundle is copied into the test's data folder, so the edit below leaves the original as
    // it is.
    const fs::path root = fs::path(data.path()) / "resources";
    fs::create_directories(root);
    fs::copy(fs::path(KELMORA_BUNDLE_DIR) / "nubo4_community.bundle", root / "nubo4_community.bundle",
             fs::copy_options::recursive);
    const fs::path layout = root / "nubo4_community.bundle/QPTheme/config/phone/layout_property.plist";
    std::stringstream text;
    text << std::ifstream(layout).rdbuf();
    // In the replacement, "$01" is the two-digit form of group 1 and the last 0 is the new value;
    // "$10" would be read as group 10.
    const std::string zero =
        std::regex_replace(text.str(), std::regex("(<key>player_cols</key>\\s*<integer>)[0-9]+"), "$010");
    // Fails if the pattern found nothing to change, in which case the test would run with the
    // usual columns.
    ASSERT_NE(text.str(), zero);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the theme is read again.
    std::ofstream(layout) << zero;
    cocos2d::CCFileUtils::setResourcePath(root.string() + "/");
    // Drops the shared theme object, so that the next call builds it anew from the copied bundle.
    qp::QPUIProperty::destoryShareUIProperty();
    ASSERT_EQ(0, qp::QPUIProperty::shareUIProperty()->player_cols());

    addPlayers(5);
    QPUserView* page = grid();
    // The five players still count as cells, but with no columns the cell width is 0, nothing is
    // visible and a click opens nothing.
    EXPECT_EQ(0, page->maxCols());
    EXPECT_EQ(0.f, page->cellsize().width);
    EXPECT_EQ(5, cells(page));
    EXPECT_TRUE(page->gridView()->visibleGridCells().empty());
    page->clickCellHead(0, 0);
    EXPECT_EQ(1u, stack->viewStack()->count());
    EXPECT_NE(nullptr, qp::QPHeadCell::init());
}

}  // namespace
