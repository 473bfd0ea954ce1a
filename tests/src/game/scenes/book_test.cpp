// The book menu and its tabs: two sites side by side with their page numbers, turning with
// the corners, tab bookmarks, the title, closing by ok, cancel and the back key (only while the
// book is on top), the info page, the book's geometry and animations, and how it looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/popup.h"
#include "game/scenes/question.h"
#include "game/scenes/tab.h"
#include "game/scenes/uihelpers.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::HintScreen;
using game::scenes::LegacyTab;
using game::scenes::Popup;
using game::scenes::Question;
using game::scenes::QuestionUiState;
using game::scenes::Tab;
using game::scenes::UiStack;

namespace {

// A tab with pages built in advance that records the book's calls.
class TestTab : public LegacyTab {
public:
    // The log is shared by the tabs of a book, so it shows the order of calls across tabs as
    // entries like "A:shown". It must outlive the tab; without a log nothing is recorded. The
    // autorelease pool holds the tab at first, so the caller has to add it to a book before the
    // pool is drained.
    static TestTab* create(int pages, std::string const& name, std::vector<std::string>* log, CCSize pageSize)
    {
        auto* tab = new TestTab();
        tab->init();
        tab->autorelease();
        tab->setTitle("T_TAB_" + name);
        tab->setIconFrame("book_icon_houses_01.png");
        tab->setButtonId("BTN_BOOK_TAB_" + name);
        tab->name = name;
        tab->log = log;
        for (int i = 0; i < pages; ++i) {
            CCLayer* page = CCLayer::node();
            page->setContentSize(pageSize);
            tab->addPage(page);
        }
        return tab;
    }
    void onTabShown() override { record("shown"); }
    void onTabHidden() override { record("hidden"); }
    // True tells the book that the key is used up and it stays open; false lets the book go on and
    // cancel.
    bool handleBackKey() override
    {
        record("back");
        return consumeBack;
    }
    void onCloseButton() override { record("ok"); }
    void onBookCancelled() override { record("cancelled"); }
    void record(std::string const& what)
    {
        if (log) log->push_back(name + ":" + what);
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
    bool consumeBack = false;
};

// A tab that makes its pages on demand and counts how often.
class OnDemandTab : public Tab {
public:
    static OnDemandTab* create(int pages)
    {
        auto* tab = new OnDemandTab();
        tab->init();
        tab->autorelease();
        tab->setPageCount(pages);
        return tab;
    }
    // Counts the calls for each site, so a page built twice shows as 2. The page takes the size it
    // was asked for, which lets the test see whether the left or the right page size was passed.
    CCLayer* createSite(int siteID, CCSize const& size) override
    {
        ++created[siteID];
        CCLayer* page = CCLayer::node();
        page->setContentSize(size);
        return page;
    }
    std::map<int, int> created;
};

// Gives empty text both when the page has no label and when the tagged child is of another type.
std::string pageLabel(CCNode* page)
{
    auto* label = dynamic_cast<CCLabelAtlas*>(page->getChildByTag(Tab::kPageLabelTag));
    return label ? label->getString() : "";
}

// Looks at all children, because getChildByTag stops at the first match and would hide a second
// label. A node without children may have no array at all, hence the check in the loop.
int labelCount(CCNode* page)
{
    int n = 0;
    CCArray* children = page->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        n += static_cast<CCNode*>(children->objectAtIndex(i))->getTag() == Tab::kPageLabelTag;
    }
    return n;
}

// The pages a tab shows now, by site.
std::map<int, CCLayer*> shownPages(LegacyTab* tab)
{
    // A page counts as shown while the tab is its parent. The key is the site index, so a lone
    // last page of five is found under 4. The map is a snapshot and must be taken again after each
    // turn.
    std::map<int, CCLayer*> shown;
    for (size_t i = 0; i < tab->getPages().size(); ++i) {
        if (tab->getPages()[i]->getParent() == tab) shown[static_cast<int>(i)] = tab->getPages()[i];
    }
    return shown;
}

class BookTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the stack is added to its scene.
        UiTest::SetUp();
        stack = UiStack::node();
        scene->addChild(stack);
    }
    // Builds a book with one tab for each count, named A, B, C and so on, without showing it. All
    // pages get the left page's size. Tests that want the first moment of the animation, or no
    // stack at all, start from here.
    BookMenu* book(std::vector<int> const& pageCounts)
    {
        BookMenu* b = BookMenu::node();
        EXPECT_NE(nullptr, b);
        for (size_t i = 0; i < pageCounts.size(); ++i) {
            TestTab* tab = TestTab::create(pageCounts[i], std::string(1, static_cast<char>('A' + i)), &log,
                                           b->getLeftPageRect().size);
            tab->setBookMenu(b);
            b->addTab(tab);
        }
        return b;
    }
    // The tab is chosen before the book goes on the stack. Half a second lets the fly-in end, and
    // then the log and sounds are emptied so that a test sees just what its own steps cause.
    BookMenu* open(std::vector<int> const& pageCounts, int tab = 0, int site = 0)
    {
        BookMenu* b = book(pageCounts);
        b->showTab(tab, site);
        stack->pushUiState(b);
        advance(0.5);
        log.clear();
        takeSounds();
        return b;
    }
    // The cast holds for books made by book() or open(), whose tabs are all TestTabs. The index
    // isn't checked.
    TestTab* tabOf(BookMenu* b, int i) { return static_cast<TestTab*>(b->getTabs()[static_cast<size_t>(i)]); }
    // A corner must be visible and enabled together or neither, so a hidden corner that still
    // takes taps fails here.
    bool corners(BookMenu* b, bool previous, bool next)
    {
        return b->getPreviousButton()->getIsVisible() == previous &&
               b->getPreviousButton()->getIsEnabled() == previous && b->getNextButton()->getIsVisible() == next &&
               b->getNextButton()->getIsEnabled() == next;
    }

    UiStack* stack = nullptr;
    std::vector<std::string> log;
};

TEST_F(BookTest, ATabOfFiveSitesShowsTwoNumberedPagesAndTurnsTwoAtATime)
{
    BookMenu* b = open({5});
    TestTab* tab = tabOf(b, 0);
    std::map<int, CCLayer*> shown = shownPages(tab);
    ASSERT_EQ(2u, shown.size());
    // Labels count from one while sites count from zero: site 0 of five reads "1:5".
    EXPECT_EQ("1:5", pageLabel(shown[0]));
    EXPECT_EQ("2:5", pageLabel(shown[1]));
    EXPECT_FLOAT_EQ(0, shown[0]->getPosition().x);
    // Page positions are relative to the tab, whose origin is the left page's corner, so the right
    // page sits at the distance between the two page rects.
    EXPECT_FLOAT_EQ(b->getRightPageRect().origin.x - b->getLeftPageRect().origin.x, shown[1]->getPosition().x);
    EXPECT_TRUE(corners(b, false, true));

    tap(b->getNextButton());
    EXPECT_EQ(2, tab->getCurrentSite());
    EXPECT_EQ((std::vector<std::string>{"sfx_playeractions_paper_pickup"}), takeSounds());
    EXPECT_TRUE(corners(b, true, true));
    tap(b->getNextButton());
    shown = shownPages(tab);
    ASSERT_EQ(1u, shown.size()) << "site 4 alone on the left page";
    EXPECT_EQ("5:5", pageLabel(shown[4]));
    EXPECT_TRUE(corners(b, true, false));
    // Called directly, since the next corner is hidden now and can't be tapped. Site 4 plus two
    // would be 6, past the last site.
    tab->turnPageForward();
    EXPECT_EQ(4, tab->getCurrentSite()) << "forward again stays";

    tap(b->getPreviousButton());
    EXPECT_EQ(2, tab->getCurrentSite());
    // Drops the sound of the tap above, so that the front entry below belongs to the first of the
    // two turns back.
    takeSounds();
    tab->turnPageBack();
    tab->turnPageBack();
    EXPECT_EQ(0, tab->getCurrentSite()) << "back from 0 stays at 0";
    EXPECT_EQ((std::vector<std::string>{"sfx_playeractions_paper_return"}),
              std::vector<std::string>{takeSounds().front()});
    // From an odd site a step of two back would end at -1; the turn must stop at 0.
    tab->showSite(1);
    tab->turnPageBack();
    EXPECT_EQ(0, tab->getCurrentSite());
    EXPECT_EQ(1, labelCount(tab->getPages()[0])) << "a page shown again keeps one label";
}

TEST_F(BookTest, PagesMadeOnDemandAreMadeOnceWithThePageSizeOfTheirSide)
{
    BookMenu* b = BookMenu::node();
    OnDemandTab* tab = OnDemandTab::create(4);
    tab->setBookMenu(b);
    b->addTab(tab);
    b->showTab(0, 0);
    // Showing site 2 brings 2 and 3, showing site 0 brings 0 and 1. Going there and back again
    // must reuse the pages, so each count stays at 1.
    tab->showSite(2);
    tab->showSite(0);
    tab->showSite(2);
    EXPECT_EQ((std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}), tab->created);
    // Odd sites lie on the right page and even ones on the left, and each is made with the size of
    // its side.
    EXPECT_FLOAT_EQ(b->getRightPageRect().size.width, tab->getSite(3)->getContentSize().width);
    EXPECT_FLOAT_EQ(b->getLeftPageRect().size.width, tab->getSite(2)->getContentSize().width);
    EXPECT_EQ("4:4", pageLabel(tab->getSite(3)));
    EXPECT_FLOAT_EQ(b->getLeftPageRect().size.width,
                    tab->createIllustrationSite(b->getLeftPageRect().size)->getContentSize().width);
}

TEST_F(BookTest, TurnCornersShowOnlyWhereThereIsAPageToTurnTo)
{
    struct Case {
        int pages, site;
        bool previous, next;
    };
    // The previous corner shows when the site is above 0, the next one when site + 2 is less than
    // the page count. With 4 pages at site 2 that is 4 < 4, so no corner; with 6 pages it is 4 <
    // 6.
    const Case cases[] = {{1, 0, false, false}, {2, 0, false, false}, {3, 0, false, true},
                          {3, 2, true, false},  {4, 2, true, false},  {6, 2, true, true}};
    for (const Case& c : cases) {
        // The corner check gives a bare true or false, so the trace has to say which case failed.
        SCOPED_TRACE(testing::Message() << c.pages << " pages at site " << c.site);
        BookMenu* b = book({c.pages});
        b->showTab(0, c.site);
        EXPECT_TRUE(corners(b, c.previous, c.next));
    }
}

TEST_F(BookTest, ABookWithOneTabHasNoTabBookmarksButATitleAndCorners)
{
    BookMenu* one = open({3});
    EXPECT_FALSE(one->getTabMenu()->getIsVisible());
    // Hiding the menu isn't enough: it must also stop taking touches, or invisible bookmarks could
    // still be tapped.
    EXPECT_FALSE(one->getTabMenu()->getIsTouchEnabled());
    ASSERT_NE(nullptr, one->getTitleLabel());
    EXPECT_EQ(std::string("T_TAB_A"), one->getTitleLabel()->getString());
    EXPECT_TRUE(one->getNextButton()->getIsVisible());
    // The first book gets time to fly out before the second one goes on the same stack.
    one->close();
    advance(0.5);

    BookMenu* two = open({3, 1, 2});
    EXPECT_TRUE(two->getTabMenu()->getIsVisible());
    EXPECT_TRUE(two->getTabMenu()->getIsTouchEnabled());
    auto* first = static_cast<util::MenuItemSpriteExt*>(two->getTabButton(tabOf(two, 0)));
    auto* second = static_cast<util::MenuItemSpriteExt*>(two->getTabButton(tabOf(two, 1)));
    EXPECT_EQ("BTN_BOOK_TAB_B", second->getId());
    // The y axis points up, so the first bookmark has the greater y.
    EXPECT_GT(first->getPosition().y, second->getPosition().y) << "bookmarks go down the left edge";
    EXPECT_FLOAT_EQ(two->getLeftPageRect().origin.x, first->getPosition().x);
}

TEST_F(BookTest, ABookmarkSwitchesToItsTabAtSiteZeroAndRebuildsTheBookmarks)
{
    BookMenu* b = open({5, 3});
    // Leaves site 0 first, or the later checks for site 0 would pass without a restart.
    tap(b->getNextButton());
    EXPECT_EQ(2, tabOf(b, 0)->getCurrentSite());
    log.clear();
    takeSounds();
    // The bookmarks are built anew on a switch, so the button is fetched again for each tap
    // instead of being kept.
    tap(b->getTabButton(tabOf(b, 1)));
    EXPECT_EQ(tabOf(b, 1), b->getCurrentTab());
    EXPECT_EQ(nullptr, tabOf(b, 0)->getParent());
    EXPECT_EQ(b, tabOf(b, 1)->getParent());
    // Both tabs are told that they are hidden, even B which wasn't shown yet, and then B is told
    // that it is shown. Tabs must bear onTabHidden without an onTabShown before it.
    EXPECT_EQ((std::vector<std::string>{"A:hidden", "B:hidden", "B:shown"}), log);
    EXPECT_EQ(std::string("T_TAB_B"), b->getTitleLabel()->getString());
    EXPECT_EQ(1, static_cast<int>(takeSounds().size())) << "the bookmark clicks";

    tap(b->getTabButton(tabOf(b, 0)));
    EXPECT_EQ(0, tabOf(b, 0)->getCurrentSite()) << "a switch shows site 0";
    tap(b->getNextButton());
    tap(b->getTabButton(tabOf(b, 0)));
    EXPECT_EQ(0, tabOf(b, 0)->getCurrentSite()) << "the current tab's bookmark starts it over";
}

TEST_F(BookTest, OkAndCancelCloseTheBookAfterTellingEveryTabButNotWhileAQuestionCoversIt)
{
    BookMenu* b = open({1, 1});
    b->showCancelButton(true);
    EXPECT_TRUE(b->getCancelButton()->getIsVisible());
    Question* q = Question::createWithText("T_Q");
    stack->pushUiState(QuestionUiState::create(q));
    advance(0.3);
    // The handlers are called directly, so this checks the book's own guard and not whether the
    // question catches the touch.
    b->onOk(nullptr);
    b->onCancel(nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(2u, stack->getUiStates().size());
    testsupport::pressBack();
    EXPECT_EQ(1u, stack->getUiStates().size()) << "the back key answered the question only";
    // The log has no "A:back" either: the key didn't reach the tab of the covered book.
    EXPECT_TRUE(log.empty());
    advance(0.3);

    tap(b->getOkButton());
    // Tab B isn't the current one but is told as well, so tabs can finish their work wherever the
    // player left the book.
    EXPECT_EQ((std::vector<std::string>{"A:ok", "B:ok"}), log);
    // The book leaves the list of states at once, while its node stays a child of the stack until
    // the flight out has ended.
    EXPECT_TRUE(stack->getUiStates().empty());
    advance(0.5);
    EXPECT_EQ(0u, stack->getChildrenCount()) << "flew out and left";

    log.clear();
    BookMenu* other = open({1, 1});
    other->showCancelButton(true);
    tap(other->getCancelButton());
    EXPECT_EQ((std::vector<std::string>{"A:cancelled", "B:cancelled"}), log);
}

TEST_F(BookTest, TheBackKeyGoesToTheTabFirstAndOnlyTheTopScreenAnswersIt)
{
    BookMenu* b = open({1, 1});
    tabOf(b, 0)->consumeBack = true;
    testsupport::pressBack();
    // Just the current tab is asked about the key; B has no entry.
    EXPECT_EQ((std::vector<std::string>{"A:back"}), log);
    EXPECT_EQ(1u, stack->getUiStates().size()) << "the tab used the key";

    log.clear();
    HintScreen* hint = HintScreen::create("T_HINT");
    stack->pushUiState(hint);
    advance(0.6);
    testsupport::pressBack();
    EXPECT_TRUE(log.empty()) << "the hint on top took the key";
    EXPECT_EQ(1u, stack->getUiStates().size());
    EXPECT_EQ(b, stack->getUiStates().front());
    advance(0.6);

    tabOf(b, 0)->consumeBack = false;
    testsupport::pressBack();
    // When the tab doesn't use the key, it acts as cancel: A is asked first, then both tabs hear
    // of the cancelling and the book closes.
    EXPECT_EQ((std::vector<std::string>{"A:back", "A:cancelled", "B:cancelled"}), log);
    EXPECT_TRUE(stack->getUiStates().empty());
}

TEST_F(BookTest, TheInfoPageOpensOverTheBookAndClosesAloneOnOkOrBack)
{
    BookMenu* b = open({1});
    EXPECT_FALSE(b->getInfoButton()->getIsVisible());
    b->showInfoButton(true);
    tap(b->getInfoButton());
    // The info page is a tagged child of the book and not a state on the stack, so the number of
    // states stays 1 while it is open.
    auto* popup = dynamic_cast<Popup*>(b->getChildByTag(BookMenu::kInfoPopupTag));
    ASSERT_NE(nullptr, popup);
    EXPECT_FALSE(popup->getCancelItem()->getIsVisible());
    EXPECT_TRUE(popup->getOkItem()->getIsVisible());
    testsupport::pressBack();
    EXPECT_EQ(nullptr, b->getChildByTag(BookMenu::kInfoPopupTag));
    EXPECT_EQ(1u, stack->getUiStates().size()) << "the book stays";

    tap(b->getInfoButton());
    // The popup closed before is gone, so the pointer must be fetched again before it is used.
    popup = dynamic_cast<Popup*>(b->getChildByTag(BookMenu::kInfoPopupTag));
    ASSERT_NE(nullptr, popup);
    tap(popup->getOkItem());
    EXPECT_EQ(nullptr, b->getChildByTag(BookMenu::kInfoPopupTag));
    EXPECT_EQ(1u, stack->getUiStates().size());

    // Not signed in to a social-gaming service: no achievements bookmark.
    b->showAchievementsButton(true);
    EXPECT_FALSE(b->getAchievementsButton()->getIsVisible());
}

TEST_F(BookTest, TheBookFliesInShrinksWhileCoveredAndGrowsBack)
{
    // Uses book() because open() would run the frames in which the flight begins.
    BookMenu* b = book({1});
    b->showTab(0, 0);
    stack->pushUiState(b);
    const CCPoint rest = b->getRestingPosition();
    // No frame has run since the push, so these are the starting values of the flight.
    EXPECT_FLOAT_EQ(0.75f, b->getScale());
    EXPECT_LT(b->getPosition().y, rest.y - 100) << "starts below the screen";
    advance(0.5);
    EXPECT_NEAR(1.0f, b->getScale(), 1e-4);
    EXPECT_NEAR(rest.y, b->getPosition().y, 1e-3);

    UiStack* s = stack;
    // A bare state is enough to cover the book, as the shrinking depends on being covered and not
    // on what covers it.
    game::scenes::UiState* cover = game::scenes::UiState::node();
    s->pushUiState(cover);
    advance(0.3);
    EXPECT_NEAR(0.4f, b->getScale(), 1e-4);
    cover->close();
    advance(0.3);
    EXPECT_NEAR(1.0f, b->getScale(), 1e-4);
    EXPECT_NEAR(rest.x, b->getPosition().x, 1e-3);
}

using BookScreenTest = testsupport::OnTestScreen<BookTest>;

TEST_P(BookScreenTest, TheBookIsCentredAtMostFivePagesWideAndItsLowerBorderPartlyOffScreen)
{
    BookMenu* b = open({4, 2});
    const CCSize win = winSize();
    const CCSize page = game::scenes::UiHelpers::frameSprite("book_page.png")->getContentSize();
    // The screen limits the book until it is five pages wide. With pages 200 wide, a screen of 960
    // gives a book of 960 and one of 1400 gives 1000.
    EXPECT_FLOAT_EQ(std::min(win.width, 5 * page.width), b->getBookRect().size.width);
    EXPECT_FLOAT_EQ(std::min(win.height, 2.5f * page.height), b->getBookRect().size.height);
    // The book's position is its lower left corner, so half the width is added to reach the
    // centre.
    EXPECT_NEAR(win.width / 2, b->getPosition().x + b->getBookRect().size.width / 2, 0.5f) << "centred";
    EXPECT_LT(b->getPosition().y, 0) << "the lower border reaches below the screen";
    const CCRect left = b->getLeftPageRect();
    const CCRect right = b->getRightPageRect();
    EXPECT_GT(right.origin.x, left.origin.x + left.size.width) << "the spine between the pages";
    // Compares the border right of the right page with the one left of the left page; page rects
    // are relative to the book.
    EXPECT_NEAR(b->getBookRect().size.width - (right.origin.x + right.size.width), left.origin.x, 1.0f)
        << "the two borders alike";

    // Parchment on both pages, dark leather on the cover, nothing beside the book.
    const CCPoint o = b->getPosition();
    // The page rects are relative to the book, so its position is added to get a point on the
    // screen.
    const testsupport::Rgba leftPage =
        at(o.x + left.origin.x + left.size.width / 2, o.y + left.origin.y + left.size.height / 3);
    const testsupport::Rgba rightPage =
        at(o.x + right.origin.x + right.size.width / 2, o.y + right.origin.y + right.size.height / 3);
    // The middle of the book falls between the two pages, where the cover shows.
    const testsupport::Rgba spine = at(o.x + b->getBookRect().size.width / 2, o.y + b->getBookRect().size.height / 2);
    for (const testsupport::Rgba& p : {leftPage, rightPage}) {
        EXPECT_GT(p.r, 200) << p;
        EXPECT_GT(p.g, 190) << p;
    }
    EXPECT_LT(spine.r, 140) << spine;
    // Compares the sums of the three channels: if the page adds up to 625, the spine must stay
    // below 425.
    EXPECT_LT(spine.r + spine.g + spine.b, leftPage.r + leftPage.g + leftPage.b - 200) << "the spine is dark";
    // On a narrow screen the book fills the width and there is no strip beside it to look at, so
    // the check needs a gap of more than 20.
    if (o.x > 20) {
        EXPECT_TRUE(testsupport::colorNear(at(o.x / 2, win.height / 2), {0, 0, 0, 255}));
    }
    // The bookmarks on the right stay on the screen.
    const CCPoint ok = b->getOkButton()->convertToWorldSpace(CCPoint());
    EXPECT_LT(ok.x + b->getOkButton()->getContentSize().width, win.width);
    // Pictures are written just when the variable names a folder. The screen's name is part of the
    // file name, so the runs don't overwrite each other.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> px = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/book-" + GetParam().name + ".png", CCHeadlessGL::width(),
                            CCHeadlessGL::height(), px.data());
    }
}

// Runs the test above once for each of the three screens, so its limits must hold for narrow and
// wide shapes alike.
INSTANTIATE_TEST_SUITE_P(Screens, BookScreenTest,
                         testing::Values(testsupport::kPhoneScreen, testsupport::kWideScreen,
                                         testsupport::kTabletScreen),
                         testsupport::testScreenName);

}  // namespace
