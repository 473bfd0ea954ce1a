// The economy book's trade and stock tabs over a running game: the trade's rows and header
// labels, the close button committing and the back key dropping, the limits' warnings, the
// pages without a market or merchant, calling the merchant; the stock rows, header and hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCProgressTimer.h"
#include "contrast.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/mapscene/hudbooks/stocktab.h"
#include "game/scenes/mapscene/hudbooks/tradetab.h"
#include "game/scenes/question.h"
#include "hudbooks_test_support.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::StockTab;
using game::scenes::TradeTab;

namespace {

namespace r = kelmora::resources;

// Fixture for a book over a running town. A test first calls startTown to fix the stock, then
// openEconomy, and drives the tab by calling its press handlers directly with the button nodes.
// Results are read back in two places: the tab's labels for what is pending, and the global stock
// through amount() for what has been committed.
class EconomyBookTest : public booktest::HudBookTest {
protected:
    // The merchant is made available in either case, so with market false the missing building
    // alone decides what the trade page shows. The amounts are set after the placement, which
    // leaves a test starting from exactly 100 coins and 10 wood. A failed ASSERT here returns from
    // this helper but does not stop the calling test.
    void startTown(bool market)
    {
        startGame();
        if (market) {
            ASSERT_NE(nullptr, place(game, kelmora::buildings::marketplace, 20, 20));
        }
        set(r::coins, 100);
        set(r::wood, 10);
        game->getMerchant().setState(game::eco::MerchantState_Available);
    }
    // The tab argument is the index in the book's tab list, 1 for stock and 2 for trade. One frame
    // runs before the top book is looked up, and the result can be null, which several tests
    // assert on.
    BookMenu* openEconomy(int tab)
    {
        scene->getHudLayer()->showEconomyMenu(tab);
        frame(1.0 / 30);
        return topBook();
    }
    // The index and the cast must agree: if the tab order changes, the cast gives null rather than
    // a tab of the wrong type.
    TradeTab* tradeTab(BookMenu* book) { return dynamic_cast<TradeTab*>(book->getTabs().at(2)); }
    StockTab* stockTab(BookMenu* book) { return dynamic_cast<StockTab*>(book->getTabs().at(1)); }
    // Overwrites the stored amount instead of adding to it, so callers that want to add pass
    // amount(res) plus the extra.
    void set(game::eco::Resource const& res, float amount)
    {
        game->getGlobalStock().getStockFor(&res)->setAmount(amount);
    }
    float amount(game::eco::Resource const& res) { return game->getGlobalStock().getStockFor(&res)->getAmount(); }
    // A missing label becomes the text "(none)", so a comparison fails with a readable message
    // instead of dereferencing null.
    static std::string text(CCLabelAtlas* label) { return label ? label->getString() : "(none)"; }
    // The label of a pair that shows.
    static CCLabelAtlas* shown(CCLabelAtlas* normal, CCLabelAtlas* warning)
    {
        // Falls back to the warning label when the normal one is missing or hidden, without
        // checking that the warning is visible; the result may be null.
        return normal && normal->getIsVisible() ? normal : warning;
    }
};

TEST_F(EconomyBookTest, BuyingShowsTheCoinsInRowAndHeaderAndTheCloseButtonCommits)
{
    startTown(true);
    BookMenu* book = openEconomy(2);
    ASSERT_NE(nullptr, book);
    TradeTab* tab = tradeTab(book);
    ASSERT_EQ(TradeTab::Trading, tab->getMode());
    // The expected texts below are worked out from this price, so a change in the resource table
    // stops the test here and not at a puzzling label.
    ASSERT_EQ(8.0f, r::wood.getBuyPrice());
    for (int i = 0; i < 3; ++i) tab->onPlusPressed(tab->getPlusButton(&r::wood));
    // Three units at 8 coins make 24. The label font has glyphs in place of some characters after
    // '9', and '=' is the one put before coins to be paid; the header shows the same sum after a
    // leading blank.
    EXPECT_EQ("=24", text(tab->getChangeLabel(&r::wood)));
    EXPECT_EQ(" =24", text(tab->getCoinsLabel()));
    // The row already counts the pending purchase, 10 + 3, although the stock itself changes only
    // with the commit below.
    EXPECT_EQ("13", text(tab->getAmountLabel(&r::wood)));
    EXPECT_NE(nullptr, tab->getChangeLabel(&r::wood)->getChildByTag(TradeTab::kChangeCoinsTag));
    // The close button applies the pending trade: wood goes from 10 to 13 and coins from 100 to
    // 100 - 24 = 76.
    book->onOk(nullptr);
    settle(30);
    EXPECT_EQ(13.0f, amount(r::wood));
    EXPECT_EQ(76.0f, amount(r::coins));
}

TEST_F(EconomyBookTest, TheBackKeyDropsThePendingTrade)
{
    startTown(true);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    tab->onMinusPressed(tab->getMinusButton(&r::wood));
    tab->onMinusPressed(tab->getMinusButton(&r::wood));
    // Coins to be received carry the '<' glyph instead of '='. Two units bring 8 coins, so a sale
    // pays less per unit than the 8 coins a single purchase costs.
    EXPECT_EQ("<8", text(tab->getChangeLabel(&r::wood)));
    EXPECT_EQ(" <8", text(tab->getCoinsLabel()));
    // Leaving by the back key must close the book and leave both amounts as they were before the
    // two presses, which is what separates it from onOk.
    book->keyBackClicked();
    settle(30);
    EXPECT_EQ(nullptr, topBook());
    EXPECT_EQ(10.0f, amount(r::wood));
    EXPECT_EQ(100.0f, amount(r::coins));
}

TEST_F(EconomyBookTest, LimitsPulseTheirIconsAndRefuseThePress)
{
    startTown(true);
    set(r::coins, 100000);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    // 99 bought in this visit, then one more.
    game->getMerchant().consumeOutStock(98);
    // With 98 units already used, one unit of the merchant's allowance is left and wood takes it.
    // The plentiful coins set above keep the price from being the limit that refuses the next
    // press.
    tab->onPlusPressed(tab->getPlusButton(&r::wood));
    ASSERT_EQ(1, tab->getTrade().getChange(&r::wood));
    // The allowance is shared between resources: planks have no pending change of their own, yet
    // the press is refused because wood used the last unit. The change stays 0, the icon starts an
    // action, and the label reads 0 after its 'B' glyph.
    tab->onPlusPressed(tab->getPlusButton(&r::planks));
    EXPECT_GT(tab->getMerchantOutputIcon()->numberOfRunningActions(), 0u);
    EXPECT_EQ(0, tab->getTrade().getChange(&r::planks));
    EXPECT_EQ("B0", text(tab->getMerchantOutputLabel()));
}

TEST_F(EconomyBookTest, APressPastTheFreeStorageIsRefused)
{
    startTown(true);
    game::eco::Stockyard* yard = game->getGlobalStock().getStockyard();
    float const free = yard->getFreeSpace();
    ASSERT_GT(free, 0.0f);
    set(r::stone, amount(r::stone) + free);
    // Buying takes whole units, so less than one unit of space counts as full; comparing with
    // exactly zero would depend on float rounding.
    ASSERT_LT(yard->getFreeSpace(), 1.0f);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    tab->onPlusPressed(tab->getPlusButton(&r::wood));
    EXPECT_EQ(0, tab->getTrade().getChange(&r::wood));
    // A running action on the storage icon tells the player which limit refused the press, while
    // the pending change stays at 0.
    EXPECT_GT(tab->getStorageIcon()->numberOfRunningActions(), 0u);
}

TEST_F(EconomyBookTest, WithoutAMarketTheBuildButtonOpensTheThirdBuildTab)
{
    startTown(false);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    // startTown made the merchant available, so this also shows that the missing market takes
    // precedence over the merchant's state.
    ASSERT_EQ(TradeTab::NoMarket, tab->getMode());
    EXPECT_EQ("T_GAME_TAB_TRADING", tab->getTitle());
    EXPECT_EQ(2, tab->getPageCount());
    tab->onBuildMarketPressed(nullptr);
    settle(30);
    BookMenu* build = topBook();
    ASSERT_NE(nullptr, build);
    // Pressing the button must bring up a different book. Its current tab is checked both by type
    // and by position, since a building tab at another index would also pass the cast.
    ASSERT_NE(book, build);
    EXPECT_NE(nullptr, dynamic_cast<game::scenes::BuildingTab*>(build->getCurrentTab()));
    EXPECT_EQ(build->getTabs()[2], build->getCurrentTab());
}

TEST_F(EconomyBookTest, CallingTheAbsentMerchantAsksThenBringsHimAndReopensTheTradeTab)
{
    startTown(true);
    // The market stands, so the merchant's state alone switches the page to MerchantAway. The
    // prestige set next is exactly what the call uses up, from 10 to 0.
    game->getMerchant().setState(game::eco::MerchantState_Unavailable);
    set(r::prestige, 10);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    ASSERT_EQ(TradeTab::MerchantAway, tab->getMode());
    ASSERT_NE(nullptr, tab->getMerchantBar());
    tab->onCallMerchantPressed(nullptr);
    game::scenes::Question* q = nullptr;
    // The question is added as a child of the tab and has no accessor here, so it is found by type
    // among the children.
    CCArray* children = tab->getChildren();
    for (unsigned i = 0; i < children->count(); ++i) {
        if (auto* found = dynamic_cast<game::scenes::Question*>(children->objectAtIndex(i))) q = found;
    }
    ASSERT_NE(nullptr, q) << "asks first";
    EXPECT_EQ("T_GAME_QUESTION_PAYPRESTIGE", q->getText());
    // Asking must not yet change anything: the merchant comes and the prestige goes only after the
    // question is confirmed.
    EXPECT_EQ(game::eco::MerchantState_Unavailable, game->getMerchant().getState());
    // Confirming replaces the book that holds this tab with a new one. The extra reference keeps
    // the tab, and the question under it, alive until the handler has returned.
    tab->retain();
    q->onOkPressed(nullptr);
    tab->release();
    settle(30);
    EXPECT_EQ(game::eco::MerchantState_Available, game->getMerchant().getState());
    EXPECT_EQ(0.0f, amount(r::prestige));
    BookMenu* reopened = topBook();
    ASSERT_NE(nullptr, reopened);
    // The page is shown by a newly opened book, so the old tab pointer must not be used from here
    // on; the mode is read from the new book's tab.
    EXPECT_NE(book, reopened);
    EXPECT_EQ(reopened->getTabs()[2], reopened->getCurrentTab());
    EXPECT_EQ(TradeTab::Trading, tradeTab(reopened)->getMode());
}

// Needs no running game, as the calculation is static. The bar shrinks as the first argument nears
// the second: 30 of 40 leaves (40 - 30) / 40, or 25 percent. A duration of zero gives 100 instead
// of a division by zero, whatever the first argument is.
TEST(MerchantBar, AZeroDurationShowsAFullBar)
{
    EXPECT_FLOAT_EQ(100.0f, TradeTab::merchantBarPercentage(0, 0));
    EXPECT_FLOAT_EQ(100.0f, TradeTab::merchantBarPercentage(5, 0));
    EXPECT_FLOAT_EQ(25.0f, TradeTab::merchantBarPercentage(30, 40));
    EXPECT_FLOAT_EQ(100.0f, TradeTab::merchantBarPercentage(0, 40));
}

// The stockyard's icon reaches into the header's leading blanks; its digits start clear of it.
void expectHeaderDigitsRightOfIcon(StockTab* tab)
{
    CCLabelAtlas* header = tab->getHeaderLabel();
    cocos2d::CCSprite* icon = tab->getHeaderIcon();
    ASSERT_NE(nullptr, header);
    ASSERT_NE(nullptr, icon);
    std::string const shown = header->getString();
    // The header text is padded with blanks to make room for the icon, so the first character that
    // is not a blank marks where the digits begin. At least two blanks are required.
    size_t const firstDigit = shown.find_first_not_of(' ');
    ASSERT_NE(std::string::npos, firstDigit) << shown;
    EXPECT_GE(firstDigit, 2u) << shown;
    // A glyph is 7 wide, so with two blanks the digits start 14 to the right of the label's
    // position. This holds for an unscaled label anchored at its left, and the comparison needs
    // icon and label to share a parent's coordinates.
    float const digitsLeft = header->getPosition().x + 7.0f * static_cast<float>(firstDigit);
    float const iconRight =
        icon->getPosition().x + (1.0f - icon->getAnchorPoint().x) * icon->getContentSize().width * icon->getScaleX();
    EXPECT_GE(digitsLeft, iconRight) << shown;
}

TEST_F(EconomyBookTest, StockRowsLeaveOutUntradedResourcesAndTheHeaderShowsItsDigitsAndWarnsWhenFull)
{
    startTown(true);
    BookMenu* book = openEconomy(1);
    ASSERT_NE(nullptr, book);
    StockTab* tab = stockTab(book);
    ASSERT_NE(nullptr, tab);
    ASSERT_FALSE(tab->getRows().empty());
    // An order of 0 marks a resource that is not traded, and such a resource must not get a row;
    // coins are checked by address as well.
    for (game::eco::Resource const* res : tab->getRows()) {
        EXPECT_NE(0, res->getOrder()) << res->getName();
    }
    EXPECT_EQ(tab->getRows().end(), std::find(tab->getRows().begin(), tab->getRows().end(), &r::coins));
    // This label is made just for its texture. The texture cache hands out one texture per image
    // file, so equal pointers mean that the header uses the same font image.
    CCLabelAtlas* normal = CCLabelAtlas::labelWithString("0", "images/font_01.png", 7, 11, '0');
    EXPECT_EQ(normal->getTexture(), tab->getHeaderLabel()->getTexture());
    std::string const notFull = text(tab->getHeaderLabel());
    expectHeaderDigitsRightOfIcon(tab);
    book->onCancel(nullptr);
    settle(30);

    game::eco::Stockyard* yard = game->getGlobalStock().getStockyard();
    set(r::stone, amount(r::stone) + yard->getFreeSpace());
    // The stock was filled while no book was open, so the header is built anew from the full yard;
    // the tab and label pointers from the first book are replaced.
    book = openEconomy(1);
    tab = stockTab(book);
    CCLabelAtlas* header = tab->getHeaderLabel();
    ASSERT_NE(nullptr, header);
    CCLabelAtlas* warning = CCLabelAtlas::labelWithString("0", "images/font_03.png", 7, 11, '0');
    EXPECT_EQ(warning->getTexture(), header->getTexture()) << "the warning font";
    EXPECT_NE(notFull, text(header));
    expectHeaderDigitsRightOfIcon(tab);
}

// The left and right ends on the screen of a node's box.
std::pair<float, float> across(CCNode* node)
{
    // Both ends go through the node's transform, so scales and positions of its parents are
    // included and nodes from different parents can be compared.
    CCSize const size = node->getContentSize();
    return {node->convertToWorldSpace(CCPoint(0, 0)).x, node->convertToWorldSpace(CCPoint(size.width, 0)).x};
}

// A row's pending price keeps its faint coin between the plus button and the page's edge (half
// the coin covered the plus button of a row buying for three digits), and the stockyard's icon
// in the header of both pages starts on the right page, not over the gutter between the pages.
TEST_F(EconomyBookTest, ARowsCoinAndTheStockyardIconStayOnTheirPages)
{
    startTown(true);
    set(r::coins, 1000);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    ASSERT_EQ(TradeTab::Trading, tab->getMode());
    // The tab's origin lies at the left page's corner, so a page width or a difference of page
    // origins is already a position within the tab and needs just the conversion to the screen.
    float const leftPageEnd = tab->convertToWorldSpace(CCPoint(book->getLeftPageRect().size.width, 0)).x;
    float const rightPage =
        tab->convertToWorldSpace(CCPoint(book->getRightPageRect().origin.x - book->getLeftPageRect().origin.x, 0)).x;
    ASSERT_LT(leftPageEnd, rightPage);
    // At 8 coins a unit these give 8, 24 and 120: prices of one, two and three digits, each wider
    // than the last.
    for (int presses : {1, 3, 15}) {
        SCOPED_TRACE(presses);
        // The count goes on from what is already pending, so the rounds press 1, then 2, then 12
        // times to reach totals of 1, 3 and 15.
        for (int i = tab->getTrade().getChange(&r::wood); i < presses; ++i) {
            tab->onPlusPressed(tab->getPlusButton(&r::wood));
        }
        settle(10);
        ASSERT_EQ(presses, tab->getTrade().getChange(&r::wood));
        CCLabelAtlas* price = tab->getChangeLabel(&r::wood);
        ASSERT_NE(nullptr, price);
        CCNode* coin = price->getChildByTag(TradeTab::kChangeCoinsTag);
        ASSERT_NE(nullptr, coin) << text(price);
        // The coin may touch the plus button but not cover it; the small allowance takes up float
        // rounding in the conversion. The width check after it keeps the coin from passing by
        // being shrunk to nothing.
        EXPECT_GE(across(coin).first + 0.01f, across(tab->getPlusButton(&r::wood)).second) << text(price);
        EXPECT_GE(across(coin).second - across(coin).first, 10.0f) << "a coin still to be seen";
        EXPECT_LE(across(coin).second, leftPageEnd) << text(price);
        EXPECT_LE(across(price).second, leftPageEnd) << text(price);
    }
    EXPECT_EQ("=120", text(tab->getChangeLabel(&r::wood)));
    ASSERT_NE(nullptr, tab->getStorageIcon());
    EXPECT_GE(across(tab->getStorageIcon()).first, rightPage) << "trade page";
    CCLabelAtlas* storage = shown(tab->getStorageLabel(), tab->getStorageWarning());
    ASSERT_NE(nullptr, storage);
    EXPECT_GE(across(storage).first, across(tab->getStorageIcon()).first);

    // Changes tabs within the same book, so the stock page is measured against the same rightPage
    // value.
    book->onTabButton(book->getTabButton(book->getTabs()[1]));
    settle(10);
    StockTab* stock = stockTab(book);
    ASSERT_NE(nullptr, stock->getHeaderIcon());
    EXPECT_GE(across(stock->getHeaderIcon()).first, rightPage) << "stock page";
    expectHeaderDigitsRightOfIcon(stock);
}

TEST_F(EconomyBookTest, TheStockHintShowsOnceWhenEnabled)
{
    startTown(true);
    game->enableHint(game::GameInstance::Hint_StockTab);
    // The book is opened directly here because the hint comes to lie above it: the book is then
    // taken from the front of the UI states and the hint from the top.
    scene->getHudLayer()->showEconomyMenu(1);
    settle(2);
    ASSERT_FALSE(scene->getHudLayer()->getUiStates().empty());
    auto* book = dynamic_cast<BookMenu*>(scene->getHudLayer()->getUiStates().front());
    ASSERT_NE(nullptr, book);
    auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
    ASSERT_NE(nullptr, hint);
    EXPECT_EQ("T_GAME_TUTORIAL_STOCKTAB", hint->getTextKey());
    // The flag is cleared by showing the hint, before it is confirmed, so it would not come back
    // even if it were never answered.
    EXPECT_FALSE(game->isHintEnabled(game::GameInstance::Hint_StockTab));
    hint->onOkPressed(nullptr);
    settle(30);
    EXPECT_EQ(book, topBook());
    // Leaving the stock tab and returning to it is what could raise the hint a second time; the
    // book must still be on top afterwards.
    book->onTabButton(book->getTabButton(book->getTabs()[2]));
    book->onTabButton(book->getTabButton(book->getTabs()[1]));
    settle(2);
    EXPECT_EQ(book, topBook()) << "once only";
}

}  // namespace

namespace {

// A row's stock amount stands whole between its icon and its minus button (the button covered
// the last digit of a three-digit amount on the phone), and the buttons of neighbouring rows
// do not overlap.
TEST_F(EconomyBookTest, TradeRowsShowTheirAmountsWholeBesideTheButtons)
{
    startTown(true);
    set(r::wood, 100);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    ASSERT_EQ(TradeTab::Trading, tab->getMode());
    settle(40);
    EXPECT_EQ("100", text(tab->getAmountLabel(&r::wood)));
    // A sold unit changes the amount; it stays in its place.
    tab->onMinusPressed(tab->getMinusButton(&r::wood));
    settle(10);
    // Going from 100 to 99 drops a digit and going back adds it again, so the label is measured
    // below after it has been rebuilt at both widths.
    EXPECT_EQ("99", text(tab->getAmountLabel(&r::wood)));
    tab->onPlusPressed(tab->getPlusButton(&r::wood));
    settle(10);
    EXPECT_EQ("100", text(tab->getAmountLabel(&r::wood)));
    for (game::eco::Resource const* res : {&r::wood}) {
        SCOPED_TRACE(res->getName());
        CCLabelAtlas* amount = tab->getAmountLabel(res);
        CCNode* minus = tab->getMinusButton(res);
        ASSERT_NE(nullptr, amount);
        ASSERT_NE(nullptr, minus);
        CCSize const size = amount->getContentSize();
        CCPoint const low = amount->convertToWorldSpace(CCPoint(0, 0));
        CCPoint const high = amount->convertToWorldSpace(CCPoint(size.width, size.height));
        CCPoint const buttonLeft = minus->convertToWorldSpace(CCPoint(0, 0));
        EXPECT_LE(high.x, buttonLeft.x) << "left of the minus button";
        EXPECT_GT(low.x, 0);
        // Compares the width on the screen with the label's unscaled width, so shrinking the
        // amount to make it fit is allowed down to 80 percent and no further.
        EXPECT_GE(high.x - low.x, 0.8f * size.width) << "at a readable size";
        // The last digit's light fill (grey where the small font blurs, not the yellowish
        // parchment nor the brown button) shows on the screen.
        int light = 0;
        // The glyphs are equally wide, so the screen width divided by the number of characters
        // gives one digit's cell; for "100" the scan covers the right third of the label.
        const float digit = (high.x - low.x) / static_cast<float>(std::string(amount->getString()).size());
        for (float x = high.x - digit; x < high.x; x += 0.5f) {
            for (float y = low.y; y < high.y; y += 0.5f) {
                testsupport::Rgba const px = at(x, y);
                // Light and nearly grey counts: a pixel of 200, 200, 190 has r - b = 10 and is
                // taken, while a yellowish 230, 215, 160 has 70 and is not.
                light += px.r > 150 && px.r - px.b < 20 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 3) << "the last digit";
    }
    // The buttons of neighbouring rows do not overlap.
    auto box = [](CCNode* node) {
        CCSize const size = node->getContentSize();
        return std::make_pair(node->convertToWorldSpace(CCPoint(0, 0)),
                              node->convertToWorldSpace(CCPoint(size.width, size.height)));
    };
    auto const upper = box(tab->getMinusButton(&r::wood));
    auto const lower = box(tab->getMinusButton(&r::planks));
    // The y axis points up, so the upper row's box begins above the lower row's end. Wood must
    // stand directly above planks for this to compare neighbours; half a pixel of overlap is
    // tolerated for rounding.
    EXPECT_LE(lower.second.y, upper.first.y + 0.5f);
    // The header's coin stands left of the coins label's first digit (it covered half of it),
    // with no change pending and with a sale's coins shown.
    for (int sales : {0, 1}) {
        // The first round presses nothing, as the earlier sale was taken back by a purchase; the
        // second leaves one unit sold.
        for (int i = 0; i < sales; ++i) tab->onMinusPressed(tab->getMinusButton(&r::wood));
        settle(10);
        CCLabelAtlas* coins = tab->getCoinsLabel();
        ASSERT_NE(nullptr, coins);
        std::string const text = coins->getString();
        ASSERT_GE(text.size(), 2u);
        float const glyph = coins->getContentSize().width / static_cast<float>(text.size());
        // One glyph in from the left is the place just after the leading blank. With a sale
        // pending the sign stands there, as in " <8", so the coin icon must end before the sign
        // too.
        float const firstDigit = coins->convertToWorldSpace(CCPoint(glyph, 0)).x;
        EXPECT_LE(box(tab->getCoinsIcon()).second.x, firstDigit) << "coins " << text;
    }
    // Saves a picture for looking at when the variable names a directory; without it the test's
    // checks are the same.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> capture = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/trade-tab-amounts.png", CCHeadlessGL::width(), CCHeadlessGL::height(),
                            capture.data());
    }
}

// A row's price stands on the bare parchment: its gold digits must stand out from the page by
// their fill, not only by their thin dark edge (a pale yellow fill all but vanished there).
TEST_F(EconomyBookTest, ARowsPriceStandsOutFromTheParchment)
{
    startTown(true);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    for (int i = 0; i < 3; ++i) tab->onPlusPressed(tab->getPlusButton(&r::wood));
    settle(40);
    CCLabelAtlas* price = tab->getChangeLabel(&r::wood);
    ASSERT_NE(nullptr, price);
    ASSERT_EQ("=24", text(price));
    CCSize const size = price->getContentSize();
    CCPoint const low = price->convertToWorldSpace(CCPoint(0, 0));
    CCPoint const high = price->convertToWorldSpace(CCPoint(size.width, size.height));
    auto luminance = [](testsupport::Rgba const& px) { return testsupport::relativeLuminance(px.r, px.g, px.b); };
    // The page just under the label, between the rows.
    testsupport::Rgba const page = at((low.x + high.x) / 2, low.y - 2);
    // Makes sure the sample hit bright parchment and not a button or a letter, since the contrast
    // below is measured against this one pixel.
    ASSERT_GT(page.r + page.g + page.b, 600) << "parchment under the price: " << page;
    const double back = luminance(page);
    // Gold fill (bright red over green over blue, far from grey; not the blend into the dark
    // edge) that differs from the page as much as ink does: the digits "24" right of the minus.
    int gold = 0;
    // The text has three glyphs, so starting a third of the way in skips the sign and scans just
    // "24".
    for (float x = low.x + (high.x - low.x) / 3; x < high.x; x += 0.5f) {
        for (float y = low.y; y < high.y; y += 0.5f) {
            testsupport::Rgba const px = at(x, y);
            const double l = luminance(px);
            const double contrast = testsupport::contrastRatio(l, back);
            // A pixel must pass both tests. One of 220, 170, 60 has the gold order of channels and
            // r - b = 160, and counts if its contrast with the page reaches 1.8; a pale 240, 225,
            // 170 has a difference of 70 and is left out however the page looks.
            gold += px.r > 200 && px.r > px.g && px.g > px.b && px.r - px.b > 120 && contrast >= 1.8 ? 1 : 0;
        }
    }
    EXPECT_GT(gold, 8) << "gold digits that stand out from the page " << page;
}

TEST_F(EconomyBookTest, TheTradeAndStockPagesDrawTheirRowsOnThePages)
{
    startTown(true);
    BookMenu* book = openEconomy(2);
    TradeTab* tab = tradeTab(book);
    for (int i = 0; i < 3; ++i) tab->onPlusPressed(tab->getPlusButton(&r::wood));
    settle(40);
    CCSize const win = winSize();
    for (game::eco::Resource const* res : tab->getRows()) {
        CCNode* plus = tab->getPlusButton(res);
        // A row's button that is not attached at least three levels deep is passed over, since a
        // screen position worked out from a detached node means nothing.
        if (!plus || !plus->getParent() || !plus->getParent()->getParent() ||
            !plus->getParent()->getParent()->getParent()) {
            continue;
        }
        CCPoint const p =
            plus->convertToWorldSpace(CCPoint(plus->getContentSize().width / 2, plus->getContentSize().height / 2));
        EXPECT_GT(p.x, 0);
        EXPECT_LT(p.x, win.width);
        EXPECT_GT(p.y, 0) << res->getName();
    }
    CCNode* plus = tab->getPlusButton(&r::wood);
    CCPoint const p =
        plus->convertToWorldSpace(CCPoint(plus->getContentSize().width / 2, plus->getContentSize().height / 2));
    testsupport::Rgba const px = at(p.x, p.y);
    // The position checks would pass for a button that is never drawn, so the pixel at its centre
    // is read as well: it must not have all three channels as bright as the page.
    EXPECT_FALSE(px.r > 200 && px.g > 190 && px.b > 150) << "the plus button, not the parchment: " << px;
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> capture = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/trade-tab.png", CCHeadlessGL::width(), CCHeadlessGL::height(),
                            capture.data());
    }
    // The stock page is drawn here for the capture alone; the switch still runs when no directory
    // is given.
    book->onTabButton(book->getTabButton(book->getTabs()[1]));
    settle(10);
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> capture = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/stock-tab.png", CCHeadlessGL::width(), CCHeadlessGL::height(),
                            capture.data());
    }
}

}  // namespace
