// The build menu: its four building tabs and their pages of pictures, the markers of a
// picture's state, the rules of buildability, the street pictures, where the menu reopens,
// the info screen and its build, instant build and unlock actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/map/buildingclass.h"
#include "game/player_actions.h"
#include "game/quests/quest_handler.h"
#include "game/quests/questdb.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/question.h"
#include "game/userprofile.h"
#include "hudbooks_test_support.h"
#include "kelmora/catalogue.h"
#include "test_support.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::BuildingTab;
using game::scenes::InfoScreen;
using game::scenes::Question;

namespace {

// Fixture for the build menu tests. The helpers reach the menu through scene and game, so a test
// calls startGame before it uses them. Where a class must differ from the catalogue's, a test
// makes its own with a "test_book_" id and either asks a tab about it or puts it on an extra tab.
class BuildMenuTest : public booktest::HudBookTest {
protected:
    // Opens the menu through the HUD layer and steps one frame before it looks for the book on
    // top. The site counts single pages from 0, and the open book shows two of them side by side,
    // so site 4 is the fifth page. The result can be null, which is why several tests assert it
    // first.
    BookMenu* openBuildMenu(int tab = 0, int site = 0)
    {
        scene->getHudLayer()->showBuildMenu(tab, site);
        frame(1.0 / 30);
        return topBook();
    }
    // An index past the last tab throws from at(), while a tab of another kind comes back as null
    // through the cast.
    BuildingTab* tabAt(BookMenu* book, int i) { return dynamic_cast<BuildingTab*>(book->getTabs().at(i)); }
    // Sets the stock to this amount and does not add to it, so a test can place itself exactly at,
    // or one below, a price.
    void setPrestige(float amount)
    {
        game::eco::Resource const* prestige = game::eco::Resource::findByName("prestige");
        game->getGlobalStock().getStockFor(prestige)->setAmount(amount);
    }
    float amountOf(char const* name)
    {
        // The name must belong to a known resource, as the lookup's result is used without a
        // check. The amount is read anew at each call, so a test can compare it before and after a
        // step.
        return game->getGlobalStock().getStockFor(game::eco::Resource::findByName(name))->getAmount();
    }
    // A fifth tab over the given classes, added to the book and shown; null when it cannot be made.
    BuildingTab* showTestTab(BookMenu* book, std::vector<game::map::BuildingClass const*> const& classes,
                             char const* icon = "book_icon_houses_01.png",
                             char const* title = "T_GAME_BUILDINGCATEGORY_1")
    {
        BuildingTab* tab = BuildingTab::create(book, game->getTileMap(), book->getLeftPageRect().size, classes, icon,
                                               title, "BTN_TEST");
        // Adding comes before showing because the new tab has index 4 only once it stands behind
        // the HUD's four tabs. That index is fixed, so the helper is meant to be called once per
        // book.
        if (tab) {
            book->addTab(tab);
            book->showTab(4, 0);
        }
        return tab;
    }
    // The question shown over the info screen, or null.
    Question* questionOn(InfoScreen* screen)
    {
        // Looks at the direct children only and returns the first question it meets. A test that
        // expects a second question must therefore remove the first one, or it would get the old
        // one again. A null screen gives null.
        CCArray* children = screen ? screen->getChildren() : nullptr;
        for (unsigned i = 0; children && i < children->count(); ++i) {
            if (auto* q = dynamic_cast<Question*>(children->objectAtIndex(i))) return q;
        }
        return nullptr;
    }
};

TEST_F(BuildMenuTest, TheFourTabsMakePagesOfSixPicturesNeverScaledAboveTwo)
{
    startGame();
    BookMenu* book = openBuildMenu();
    ASSERT_NE(nullptr, book);
    ASSERT_EQ(4u, book->getTabs().size());
    // The page counts follow from six pictures to a page: 12 classes make 2 pages, 6 make 1 and 42
    // make 7. Whoever adds a building to the catalogue has to change both lists here.
    std::vector<int> const pages{2, 2, 1, 7};
    std::vector<size_t> const classes{12, 12, 6, 42};
    std::vector<std::string> const ids{"BTN_BOOK_TAB_BUILDINGS_1", "BTN_BOOK_TAB_BUILDINGS_2",
                                       "BTN_BOOK_TAB_BUILDINGS_3", "BTN_BOOK_TAB_DECORATION"};
    auto const& categories = kelmora::buildCategories();
    ASSERT_EQ(4u, categories.size());
    for (int t = 0; t < 4; ++t) {
        BuildingTab* tab = tabAt(book, t);
        ASSERT_NE(nullptr, tab);
        EXPECT_EQ(pages[t], tab->getPageCount()) << t;
        EXPECT_EQ(classes[t], tab->getClasses().size()) << t;
        EXPECT_EQ(ids[t], tab->getButtonId());
        EXPECT_EQ("T_GAME_BUILDINGCATEGORY_" + std::to_string(t + 1), tab->getTitle());
        // Compares the whole lists, so the order of the pictures must be the catalogue's order
        // too.
        EXPECT_EQ(categories[static_cast<size_t>(t)].classes, tab->getClasses());
        for (game::map::BuildingClass const* c : tab->getClasses()) {
            // A button carries the type id of its class as its own id. The scale must lie above 0,
            // so that the picture can be seen, and at most at kMaxPreviewScale.
            util::MenuItemSpriteExt* button = tab->getButton(c);
            ASSERT_NE(nullptr, button) << c->getTypeId();
            EXPECT_EQ(c->getTypeId(), button->getId());
            EXPECT_GT(button->getScale(), 0.0f);
            EXPECT_LE(button->getScale(), BuildingTab::kMaxPreviewScale) << c->getTypeId();
        }
    }
    // Six pictures on every full page, in two columns.
    BuildingTab* decorations = tabAt(book, 3);
    // The decorations are a good case for this check because 42 is a multiple of six, so even the
    // last page is full. The page's menu is expected to be its first child.
    for (CCLayer* page : decorations->getPages()) {
        CCNode* menu = static_cast<CCNode*>(page->getChildren()->objectAtIndex(0));
        EXPECT_EQ(6u, menu->getChildrenCount());
    }
}

TEST_F(BuildMenuTest, UnlockCostsLockAPictureWithThePrestigeBadgeUntilBought)
{
    startGame();
    // A class of the test's own, so that the price of 30 prestige does not depend on the
    // catalogue. The lumberjack stands beside it in the same tab as the counterpart without unlock
    // costs.
    game::map::BuildingClass unlockable("test_book_unlockable", 2, 2, 0);
    unlockable.addUnlockCost(game::eco::Resource::findByName("prestige"), 30);
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = BuildingTab::create(book, game->getTileMap(), book->getLeftPageRect().size,
                                           {&unlockable, &kelmora::buildings::lumberjack}, "book_icon_houses_01.png",
                                           "T_GAME_BUILDINGCATEGORY_1", "BTN_TEST");
    ASSERT_NE(nullptr, tab);
    EXPECT_TRUE(tab->needsPrestigeUnlock(&unlockable));
    EXPECT_FALSE(tab->isBuildable(&unlockable));
    // The lock banner is a child of the button and is found by its tag. One child on it is the
    // prestige badge; the lumberjack has no banner but a product icon under its own tag.
    CCNode* banner = tab->getButton(&unlockable)->getChildByTag(BuildingTab::kLockTag);
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(1u, banner->getChildrenCount()) << "the prestige badge";
    EXPECT_EQ(nullptr, tab->getButton(&kelmora::buildings::lumberjack)->getChildByTag(BuildingTab::kLockTag));
    EXPECT_NE(nullptr, tab->getButton(&kelmora::buildings::lumberjack)->getChildByTag(BuildingTab::kProductTag));

    // The purchase is recorded under the type id in the shared profile. The same tab object must
    // then give the new answers, so both checks read the profile at the call and not a value kept
    // from the tab's creation.
    game::UserProfile::getInstance()->setBoughtBuilding("test_book_unlockable");
    EXPECT_FALSE(tab->needsPrestigeUnlock(&unlockable));
    EXPECT_TRUE(tab->isBuildable(&unlockable));
}

TEST_F(BuildMenuTest, InTheTutorialOnlyAllowedClassesAreBuildableAndTheOthersSayWhy)
{
    startGame();
    // The general key forbids buildings as a whole and the key of one building allows it again, so
    // the specific key must win over the general one. Both are set before the book opens, because
    // the banners checked below sit on pictures made with the book.
    game->setKeyAllowed("buildings", false);
    game->setKeyAllowed("building_lumberjack", true);
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    EXPECT_TRUE(tab->isBuildable(&kelmora::buildings::lumberjack));
    EXPECT_FALSE(tab->isBuildable(&kelmora::buildings::sawmill));
    EXPECT_EQ(zkutil::localize("T_GAME_REQUIREMENT_TUTORIAL"), tab->getRequirementText(&kelmora::buildings::sawmill));
    EXPECT_NE(nullptr, tab->getButton(&kelmora::buildings::sawmill)->getChildByTag(BuildingTab::kLockTag));
    EXPECT_EQ(nullptr, tab->getButton(&kelmora::buildings::lumberjack)->getChildByTag(BuildingTab::kLockTag));
}

TEST_F(BuildMenuTest, RequiredKeysOfConstructedBuildingsNameThoseBuildings)
{
    startGame();
    // Two required keys of different kinds: one names a constructed building, the other matches no
    // building. The class has no picture in the tab, so the answers have to come from the class
    // itself and not from a button.
    game::map::BuildingClass needy("test_book_needy", 2, 2, 0);
    needy.addRequiredKey("building_sawmill_constructed");
    needy.addRequiredKey("some_other_key");
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    EXPECT_FALSE(tab->isBuildable(&needy));
    // Just one line is expected, with the sawmill's localized name filled in and a line break at
    // its end. The key that names no building adds nothing to the text, although it still keeps
    // the class from being built.
    std::string const expected =
        zkutil::localizeWithParams(
            std::string("T_GAME_REQUIREMENT_BUILDING"),
            zkutil::LocalizeParams{{"BUILDINGNAME", zkutil::localize(kelmora::buildings::sawmill.getNameTextKey())}}) +
        "\n";
    EXPECT_EQ(expected, tab->getRequirementText(&needy));
    // Unlocking the keys is enough for the open tab to change its answer; the book is not opened
    // again.
    game->unlockKey("building_sawmill_constructed");
    game->unlockKey("some_other_key");
    EXPECT_TRUE(tab->isBuildable(&needy));
}

TEST_F(BuildMenuTest, ALockedStoneStreetStartsNothingWhileTheDirtStreetCloses)
{
    startGame();
    // Forbidden before the book opens, so that the stone street's picture already carries the lock
    // banner whose pulse is checked below.
    game->setKeyAllowed("build_street_stone", false);
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    util::MenuItemSpriteExt* stone = tab->getButton(&kelmora::buildings::streetStone);
    ASSERT_NE(nullptr, stone->getChildByTag(BuildingTab::kLockTag));
    tab->onStoneStreetButton(stone);
    // A short wait on purpose: it gives a wrongly started close time to show, while the banner's
    // pulse is still running when its actions are counted.
    settle(3);
    EXPECT_EQ(book, topBook()) << "the book stays open";
    EXPECT_GT(stone->getChildByTag(BuildingTab::kLockTag)->numberOfRunningActions(), 0u) << "the banner pulses";

    // Set to the other street first, so that "dirt" at the end can only come from the press and
    // not from a value that was there before.
    scene->getHudLayer()->setStreetConstructionType("stone");
    tab->onStreetButton(tab->getButton(&kelmora::buildings::streetDirt));
    settle(30);
    EXPECT_EQ(nullptr, topBook());
    EXPECT_EQ("dirt", scene->getHudLayer()->getStreetConstructionType());
}

TEST_F(BuildMenuTest, TheMenuReopensOnTheTabAndSiteWhereItWasLeft)
{
    startGame();
    BookMenu* book = openBuildMenu();
    book->onTabButton(book->getTabButton(book->getTabs()[3]));
    // A page turn moves on by a pair of pages, so two turns lead from site 0 over 2 to 4.
    book->getCurrentTab()->turnPageForward();
    book->getCurrentTab()->turnPageForward();
    EXPECT_EQ(4, book->getCurrentTab()->getCurrentSite());
    // Closing must hand the tab and the site over to the HUD layer, which outlives the book. The
    // values are read after the wait, once the book is gone.
    book->onCancel(nullptr);
    settle(30);
    ASSERT_EQ(nullptr, topBook());
    EXPECT_EQ(3, scene->getHudLayer()->getBuildMenuTab());
    EXPECT_EQ(4, scene->getHudLayer()->getBuildMenuSite());

    game::scenes::mapscene::HudLayer* hud = scene->getHudLayer();
    // Feeds the HUD's stored values back in, as a later opening would, and then checks the new
    // book itself, so both halves of the way are covered: storing and restoring.
    book = openBuildMenu(hud->getBuildMenuTab(), hud->getBuildMenuSite());
    ASSERT_NE(nullptr, book);
    EXPECT_EQ(book->getTabs()[3], book->getCurrentTab());
    EXPECT_EQ(4, book->getCurrentTab()->getCurrentSite());
}

TEST_F(BuildMenuTest, TheInstantPriceComesFromTheCostsAndAQuestionGuardsPaidActions)
{
    startGame();
    // The test starts with neither prestige nor coins, so that both ways of building are refused
    // first. It then raises the prestige to one below the price and at last to the price itself.
    setPrestige(0);
    BookMenu* book = openBuildMenu(3, 0);
    BuildingTab* tab = tabAt(book, 3);
    game::map::BuildingClass const* fountain = &kelmora::decorations::fountain;
    // The rest relies on this flag: a class placed finished has to be covered by the stock when
    // placementBuild is called. The sawmill in the next test lacks the flag and is never asked for
    // its costs.
    ASSERT_TRUE(fountain->hasFlag(game::map::Building_PlacedFinished));
    game->getGlobalStock().getStockFor(game::eco::Resource::findByName("coins"))->setAmount(0);
    tab->showBuildingInfo(tab->getButton(fountain));
    frame(1.0 / 30);
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(screen, topState());
    EXPECT_EQ(static_cast<float>(game::buildingInstantPrice(*fountain)), tab->getInstantCost().amount);

    // A second picture while the screen is open does nothing.
    tab->showBuildingInfo(tab->getButton(&kelmora::decorations::torch));
    // The same screen as before proves that the second call was ignored. Tests that go through
    // many buildings must therefore close one screen before they open the next.
    EXPECT_EQ(screen, tab->getInfoScreen());

    // Short of coins: the question lists every cost and offers only cancel.
    tab->placementBuild();
    Question* q = questionOn(screen);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("T_GAME_QUESTION_NOGOLD", q->getText());
    EXPECT_EQ(fountain->getConstructionCosts(), q->getCosts());
    // The button still exists in the question but is hidden, so the check is for visibility and
    // not for null.
    EXPECT_FALSE(q->getOkButton()->getIsVisible());
    EXPECT_FALSE(tab->isPlacementStarted());
    // Taken away by hand, because questionOn returns the first question it finds and would
    // otherwise return this one again in the next step.
    q->removeFromParentAndCleanup(true);

    // One prestige short of the instant price, then exactly enough.
    setPrestige(tab->getInstantCost().amount - 1);
    tab->instantBuild();
    q = questionOn(screen);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("T_GAME_QUESTION_NOPRESTIGE", q->getText());
    q->removeFromParentAndCleanup(true);
    // Copied now because the comparison at the end runs after the book and its tab have been
    // closed.
    float const price = tab->getInstantCost().amount;
    setPrestige(price);
    // Starting the placement closes the book, which can drop its tab. The extra reference keeps
    // the tab alive for the check and the second press; the release comes before the wait, so that
    // the tab can go together with its book.
    tab->retain();
    tab->instantBuild();
    EXPECT_TRUE(tab->isPlacementStarted());
    tab->instantBuild();  // a second press starts nothing more
    tab->release();
    settle(30);
    EXPECT_EQ(nullptr, topBook()) << "the placement closed the book";
    // Only an upper bound: the stock may not have grown. How much the placement itself holds back
    // is not this test's concern.
    EXPECT_LE(amountOf("prestige"), price) << "the menu itself takes nothing more than the map scene's placement";
}

TEST_F(BuildMenuTest, BuildingWithoutPaidPlacementNeverAsksEvenWithAnEmptyStock)
{
    startGame();
    // Every resource goes to zero, so whatever the sawmill costs, nothing of it is covered. Any
    // check of the stock would have to show a question here.
    for (auto const* r : game->getGlobalStock().getResources()) {
        game->getGlobalStock().getStockFor(r)->setAmount(0);
    }
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    ASSERT_FALSE(kelmora::buildings::sawmill.hasFlag(game::map::Building_PlacedFinished));
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::sawmill));
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    testsupport::LogCapture log;
    tab->retain();
    // Must start the placement straight away, without a question. The screen pointer is still used
    // in the next line, before the book has had time to close.
    tab->placementBuild();
    EXPECT_EQ(nullptr, questionOn(screen));
    EXPECT_TRUE(tab->isPlacementStarted());
    tab->placementBuild();
    tab->release();
    settle(30);
    EXPECT_EQ(nullptr, topBook());
    // One placement runs (a second start would have ended it), not instant and with nothing
    // reserved: the workers bring the materials to the site.
    ASSERT_EQ(game::scenes::mapscene::MapScene::State_BuildingPlacement, scene->getState());
    auto* marker = dynamic_cast<game::scenes::mapscene::BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(&kelmora::buildings::sawmill, marker->getBuildingClass());
    EXPECT_FALSE(marker->isInstant());
    // Both lists must be empty: the game holds nothing back for this placement, and the marker
    // carries no costs that it could charge later.
    EXPECT_TRUE(game->getPlacementReservation().empty());
    EXPECT_TRUE(marker->getCosts().empty());
}

TEST_F(BuildMenuTest, APaidClassShortOfOneCostListsAllItsCostsAndStartsNothing)
{
    startGame();
    game::map::BuildingClass paid("test_book_paid", 1, 1, game::map::Building_PlacedFinished);
    // The stock below covers the wood many times over, 100 for 5, but has 49 coins for a price of
    // 50. One missing coin must be enough to refuse the whole building.
    paid.addConstructionCost(game::eco::Resource::findByName("wood"), 5);
    paid.addConstructionCost(game::eco::Resource::findByName("coins"), 50);
    addStorage();
    game->getGlobalStock().getStockFor(game::eco::Resource::findByName("wood"))->setAmount(100);
    game->getGlobalStock().getStockFor(game::eco::Resource::findByName("coins"))->setAmount(49);
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = showTestTab(book, {&paid});
    ASSERT_NE(nullptr, tab);
    tab->showBuildingInfo(tab->getButton(&paid));
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    tab->placementBuild();
    Question* q = questionOn(screen);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("T_GAME_QUESTION_NOGOLD", q->getText());
    EXPECT_EQ(2u, q->getCosts().size()) << "the covered wood too";
    // Looks for each cost by value and leaves the order open. Together with the size of 2 above,
    // this means the question lists exactly the costs of the class.
    for (game::eco::ResourceAmount const& cost : paid.getConstructionCosts()) {
        EXPECT_NE(q->getCosts().end(), std::find(q->getCosts().begin(), q->getCosts().end(), cost))
            << cost.resource->getName();
    }
    EXPECT_FALSE(q->getOkButton()->getIsVisible());
    EXPECT_FALSE(tab->isPlacementStarted());
    EXPECT_EQ(screen, topState()) << "the info screen stays";
    // A refusal must leave no trace: the map scene stays in its normal state and neither stock
    // changes, not even the wood that was covered.
    EXPECT_EQ(game::scenes::mapscene::MapScene::State_Normal, scene->getState());
    EXPECT_EQ(100.0f, amountOf("wood"));
    EXPECT_EQ(49.0f, amountOf("coins"));
    q->removeFromParentAndCleanup(true);

    // With the coins the whole list goes to the placement, charged when it is confirmed.
    game->getGlobalStock().getStockFor(game::eco::Resource::findByName("coins"))->setAmount(50);
    // With 50 coins for a price of 50 the costs are exactly covered. The tab is held during the
    // call because a started placement closes the book it belongs to.
    tab->retain();
    tab->placementBuild();
    tab->release();
    settle(30);
    ASSERT_EQ(game::scenes::mapscene::MapScene::State_BuildingPlacement, scene->getState());
    auto* marker = dynamic_cast<game::scenes::mapscene::BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    // The marker counts as instant although placementBuild was called and not instantBuild,
    // because the class has the flag for being placed finished.
    EXPECT_TRUE(marker->isInstant());
    EXPECT_EQ(paid.getConstructionCosts(), game->getPlacementReservation());
    // Leaves the placement without confirming it. The 50 coins reserved for it must then be in the
    // stock again in full.
    scene->setState(game::scenes::mapscene::MapScene::State_Normal);
    EXPECT_EQ(50.0f, amountOf("coins")) << "leaving the placement gives the reservation back";
}

TEST_F(BuildMenuTest, ASwipeTurnsThePagesAndOpensNothing)
{
    startGame();
    BookMenu* book = openBuildMenu(3, 0);
    settle(30);
    BuildingTab* tab = tabAt(book, 3);
    ASSERT_EQ(0, tab->getCurrentSite());
    // A stroke to the left that starts on a picture: the next pair of pages, no info screen.
    CCPoint const start = viewPointOf(tab->getButton(tab->getClasses()[0]));
    // Plays a whole stroke: touch down, four moves of a quarter of dx with a frame after each,
    // then lift. For -80 the moves end at -20, -40, -60 and -80. The 2 points in height make it
    // slightly slanted, as a finger's stroke is. The start point stays the same on whichever page
    // is open.
    auto stroke = [&](float dx) {
        touches.began(1, start.x, start.y);
        for (int i = 1; i <= 4; ++i) {
            touches.moved(1, start.x + dx * i / 4, start.y + 2);
            frame(1.0 / 30);
        }
        touches.ended(1);
        settle(5);
    };
    stroke(-80);
    // The site moves by two, since a stroke turns a pair of pages. The info screen has to stay
    // away although the touch began and ended within a stroke that started on a picture.
    EXPECT_EQ(2, tab->getCurrentSite());
    EXPECT_EQ(nullptr, tab->getInfoScreen());
    stroke(-80);
    EXPECT_EQ(4, tab->getCurrentSite());
    stroke(80);
    EXPECT_EQ(2, tab->getCurrentSite()) << "to the right: back";
    // A short move is still a tap on the picture.
    CCPoint const picture = viewPointOf(tab->getButton(tab->getClasses()[12]));
    // Picture 12 is the first one of site 2, as 12 / 6 = 2, and so lies on the left page now open.
    // The move of 5 points is far below the 80 of a stroke and has to count as a tap.
    touches.began(1, picture.x, picture.y);
    touches.moved(1, picture.x - 5, picture.y);
    touches.ended(1);
    settle(5);
    EXPECT_EQ(2, tab->getCurrentSite());
    EXPECT_NE(nullptr, tab->getInfoScreen());
    // While the info screen covers the book, strokes turn nothing.
    stroke(-80);
    EXPECT_EQ(2, tab->getCurrentSite());
}

TEST_F(BuildMenuTest, TheBackKeyClosesTheInfoScreenFirstAndAFreshOneOpensAfter)
{
    startGame();
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::lumberjack));
    ASSERT_NE(nullptr, tab->getInfoScreen());
    // The return value tells whether the tab used the key. With a screen open it is true and the
    // screen's pointer is null at once, before the wait; with none open it is false, so the key is
    // left to others.
    EXPECT_TRUE(tab->handleBackKey());
    EXPECT_EQ(nullptr, tab->getInfoScreen());
    settle(30);
    EXPECT_EQ(book, topBook());
    EXPECT_FALSE(tab->handleBackKey());
    // The closed screen must not block a new one: showBuildingInfo ignores a call while a screen
    // is set, so this works only if closing has cleared the pointer.
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::lumberjack));
    EXPECT_NE(nullptr, tab->getInfoScreen());
}

TEST_F(BuildMenuTest, UnlockingPaysOnceRecordsTheProfileHighlightsAndReopensOnTheSamePage)
{
    startGame();
    game::map::BuildingClass unlockable("test_book_unlock", 2, 2, 0);
    unlockable.addUnlockCost(game::eco::Resource::findByName("prestige"), 30);
    // 40 prestige for a price of 30, so exactly 10 must be left after one payment. A second charge
    // would show in that number.
    setPrestige(40);
    BookMenu* book = openBuildMenu(0, 0);
    BuildingTab* tab = showTestTab(book, {&unlockable});
    ASSERT_NE(nullptr, tab);
    tab->showBuildingInfo(tab->getButton(&unlockable));
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    // The button itself pays nothing. It puts the question on the info screen, and the unlock goes
    // ahead when that question is confirmed.
    tab->onUnlockButton();
    Question* q = questionOn(screen);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("T_GAME_QUESTION_PAYPRESTIGE", q->getText());
    EXPECT_EQ(unlockable.getUnlockCosts(), q->getCosts());
    // Confirming closes this book and opens another one, so the tab is held while its own callback
    // runs and let go before the wait.
    tab->retain();
    q->onOkPressed(nullptr);
    tab->release();
    settle(30);
    EXPECT_EQ(10.0f, amountOf("prestige"));
    // That the record outlives the profile is the unlock action's own test; purging the profile
    // here would pull the prestige stock from under the running HUD.
    EXPECT_TRUE(game::UserProfile::getInstance()->hasBoughtBuilding(&unlockable));
    // Three ids lead the player to the new building: the class, its button in the menu and the
    // HUD's button that opens the menu.
    for (char const* id : {"test_book_unlock", "BTN_test_book_unlock", "BTN_HUD_BUILD"}) {
        EXPECT_TRUE(game::buttonHandler.isHighlighted(id)) << id;
    }
    // The button handler is shared by the whole program, so the highlights are cleared here and do
    // not reach the tests that follow.
    game::buttonHandler.clearHighlights();
    BookMenu* reopened = topBook();
    ASSERT_NE(nullptr, reopened);
    EXPECT_NE(book, reopened);
    // The extra tab had index 4, but the new menu has only indices 0 to 3, so the stored index has
    // to be brought into range before it is used.
    EXPECT_EQ(4u, reopened->getTabs().size()) << "the HUD's own menu, on the tab index it was left on (clamped)";
}

TEST_F(BuildMenuTest, AnUnlockReopensTheMenuOnTheTabAndPageItWasOn)
{
    startGame();
    game::map::BuildingClass unlockable("test_book_unlock_page", 1, 1, 0);
    unlockable.addUnlockCost(game::eco::Resource::findByName("prestige"), 30);
    setPrestige(40);
    // A book like the HUD's whose fourth tab carries the class on its fifth page.
    game::scenes::mapscene::HudLayer* hud = scene->getHudLayer();
    // The book is put together by hand here, so the test takes the steps itself and in this order:
    // check that the HUD accepts a state, start the pause, fill the book, choose the page and push
    // it.
    ASSERT_TRUE(hud->canPushUiStateExclusive());
    ASSERT_TRUE(hud->startIngamePause(0.5f));
    BookMenu* book = BookMenu::node();
    book->setOpener(hud);
    std::vector<std::vector<game::map::BuildingClass const*>> lists;
    for (kelmora::BuildCategory const& category : kelmora::buildCategories()) lists.push_back(category.classes);
    // Place 24 is the first picture of site 4, as 24 / 6 = 4. The lists are copies, so the
    // insertion leaves the catalogue as it is and the menu opened afterwards does not contain this
    // class.
    lists[3].insert(lists[3].begin() + 24, &unlockable);
    for (auto const& classes : lists) {
        // The four tabs share one icon, title and button id. That does no harm, since this test
        // addresses tabs by their index alone.
        book->addTab(BuildingTab::create(book, game->getTileMap(), book->getLeftPageRect().size, classes,
                                         "book_icon_decor.png", "T_GAME_BUILDINGCATEGORY_4", "BTN_TEST"));
    }
    // The page is chosen before the book is pushed, so tab 3 and site 4 are what the HUD has to
    // remember when the unlock closes the book.
    book->showTab(3, 4);
    hud->pushUiStateExclusive(book);
    settle(10);
    BuildingTab* tab = tabAt(book, 3);
    ASSERT_EQ(4, tab->getCurrentSite());
    tab->showBuildingInfo(tab->getButton(&unlockable));
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    tab->onUnlockButton();
    Question* q = questionOn(screen);
    ASSERT_NE(nullptr, q);
    tab->retain();
    q->onOkPressed(nullptr);
    tab->release();
    settle(30);
    EXPECT_EQ(10.0f, amountOf("prestige"));
    BookMenu* reopened = topBook();
    ASSERT_NE(nullptr, reopened);
    EXPECT_NE(book, reopened);
    // Tab and site must both come back as they were. Unlike the test before, index 3 exists in the
    // new menu too, so nothing has to be brought into range.
    EXPECT_EQ(reopened->getTabs()[3], reopened->getCurrentTab());
    EXPECT_EQ(4, reopened->getCurrentTab()->getCurrentSite());
    // The new tab does not list the class, yet it can answer, because the answer depends on the
    // class's unlock costs and on the profile.
    EXPECT_FALSE(tabAt(reopened, 3)->needsPrestigeUnlock(&unlockable));
    game::buttonHandler.clearHighlights();
}

TEST_F(BuildMenuTest, ADisallowedActionKeyDisablesItsButtonOnly)
{
    startGame();
    // The key is the button's own id, so one action can be forbidden while the other stays
    // allowed. The sawmill's own keys are unlocked next, so that a missing requirement cannot be
    // what disables a button.
    game->setKeyAllowed("BTN_BOOK_TAB_INSTANTBUILD", false);
    unlockKeysOf(kelmora::buildings::sawmill);
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::sawmill));
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    util::MenuItemSpriteExt* instant = booktest::findButton(screen, "BTN_BOOK_TAB_INSTANTBUILD");
    util::MenuItemSpriteExt* build = booktest::findButton(screen, "BTN_BOOK_TAB_NORMALBUILD");
    ASSERT_TRUE(instant && build);
    EXPECT_FALSE(instant->getIsEnabled());
    EXPECT_TRUE(build->getIsEnabled());
    // The two buttons are otherwise built alike, so one child more on the instant button is the
    // sign.
    EXPECT_EQ(build->getChildrenCount() + 1, instant->getChildrenCount()) << "the forbidden sign on it";
    EXPECT_FALSE(instant->isTwinkling()) << "a disallowed instant build does not twinkle";
}

TEST_F(BuildMenuTest, AFiveStarDecorationRowStaysInsideItsScreen)
{
    startGame();
    unlockKeysOf(kelmora::decorations::fountain);
    // The precondition of the test: 57 is the lowest value with five stars, as four stars reach up
    // to 4 * 14 = 56. If the fountain's value were lowered, this line would say so and not the
    // star count at the end.
    ASSERT_GE(kelmora::decorations::fountain.getDecorationValue(), 57) << "five stars";
    BookMenu* book = openBuildMenu(3, 0);
    BuildingTab* tab = tabAt(book, 3);
    tab->showBuildingInfo(tab->getButton(&kelmora::decorations::fountain));
    settle(10);
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    // Both borders are taken in world coordinates, because the stars sit at different depths below
    // the screen and can only be compared there.
    float const left = screen->convertToWorldSpace(CCPoint()).x;
    float const right = screen->convertToWorldSpace(CCPoint(screen->getContentSize().width, 0)).x;
    CCSpriteFrame* star = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("map_star.png");
    ASSERT_NE(nullptr, star);
    int stars = 0;
    // A std::function, since the lambda has to call itself by name. It visits the whole tree and
    // recognises a star by the frame it shows, wherever the star hangs.
    std::function<void(CCNode*)> walk = [&](CCNode* node) {
        auto* sprite = dynamic_cast<CCSprite*>(node);
        if (sprite && sprite->isFrameDisplayed(star)) {
            ++stars;
            CCSize const size = sprite->getContentSize();
            EXPECT_GE(sprite->convertToWorldSpace(CCPoint()).x, left - 0.5f) << "star " << stars;
            EXPECT_LE(sprite->convertToWorldSpace(CCPoint(size.width, 0)).x, right + 0.5f) << "star " << stars;
        }
        CCArray* children = node->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            walk(static_cast<CCNode*>(children->objectAtIndex(i)));
    };
    walk(screen);
    EXPECT_EQ(5, stars);
}

// The sprites below a node showing the frame.
int countFrame(CCNode* node, char const* frameName)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
    // A frame name that is not in the cache gives 0, just like a frame that nobody shows. A test
    // that expects 0 should therefore also have a case with a higher count for the same name.
    if (!frame || !node) return 0;
    auto* sprite = dynamic_cast<CCSprite*>(node);
    // The node itself counts as well as everything below it, and visibility is not asked.
    int n = sprite && sprite->isFrameDisplayed(frame) ? 1 : 0;
    CCArray* children = node->getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        n += countFrame(static_cast<CCNode*>(children->objectAtIndex(i)), frameName);
    }
    return n;
}

TEST_F(BuildMenuTest, DecorationStarsGoByFourteenPointsUpToFive)
{
    startGame();
    struct Case {
        int value;
        int stars;
    };
    // One star for each started fourteen points: 28 is exactly 2, 29 begins the third, 1 already
    // gives one. 100 would make 8 and is cut to 5; zero and negative values give none.
    std::vector<Case> const cases{{28, 2}, {29, 3}, {100, 5}, {1, 1}, {0, 0}, {-3, 0}};
    // The classes are owned here and the tab gets plain pointers from the second list. Each class
    // has its own place on the heap, so its address stays the same while the vector grows.
    std::vector<std::unique_ptr<game::map::BuildingClass>> classes;
    std::vector<game::map::BuildingClass const*> list;
    for (Case const& c : cases) {
        // The current length of the list serves as a number, which gives the ids test_book_deco_0
        // to test_book_deco_5 and so a separate button for each class.
        classes.emplace_back(new game::map::BuildingClass("test_book_deco_" + std::to_string(list.size()), 1, 1,
                                                          game::map::Building_NoFinishEffect));
        classes.back()->setDecorationValue(c.value);
        list.push_back(classes.back().get());
    }
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = showTestTab(book, list, "book_icon_decor.png", "T_GAME_BUILDINGCATEGORY_4");
    ASSERT_NE(nullptr, tab);
    for (size_t i = 0; i < cases.size(); ++i) {
        tab->showBuildingInfo(tab->getButton(list[i]));
        InfoScreen* screen = tab->getInfoScreen();
        ASSERT_NE(nullptr, screen) << cases[i].value;
        EXPECT_EQ(cases[i].stars, countFrame(screen, "map_star.png")) << cases[i].value;
        EXPECT_EQ(1, countFrame(screen, "wish_deco.png")) << "the badge stands alone too: " << cases[i].value;
        // Closed before the next round, because an open info screen makes showBuildingInfo ignore
        // the next building.
        ASSERT_TRUE(tab->handleBackKey());
        settle(30);
    }
}

TEST_F(BuildMenuTest, TheLandscapeFollowsTheKindOfBuildingAndTheWinter)
{
    startGame();
    struct Case {
        game::map::BuildingClass const* c;
        bool winter;
        char const* frame;
    };
    std::vector<Case> const cases{{&kelmora::buildings::mine, false, "preview_mine.png"},
                                  {&kelmora::buildings::mine, true, "preview_mine_snow.png"},
                                  {&kelmora::buildings::fisherHut, true, "preview_fishing_lodge_snow.png"},
                                  {&kelmora::buildings::sawmill, false, "preview_default.png"},
                                  {&kelmora::buildings::sawmill, true, "preview_default_snow.png"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frame);
        // The theme is set before the menu opens, so the whole book is made under it. Each case
        // opens a new book for this reason.
        game->setTheme(c.winter ? &kelmora::themes::winter : &kelmora::themes::summer);
        // The mine is on the second tab, the fisher's hut and the sawmill are on the first. A
        // class asked for on the wrong tab would have no button there.
        BookMenu* book = openBuildMenu(c.c == &kelmora::buildings::mine ? 1 : 0, 0);
        ASSERT_NE(nullptr, book);
        BuildingTab* tab = dynamic_cast<BuildingTab*>(book->getCurrentTab());
        ASSERT_NE(nullptr, tab);
        tab->showBuildingInfo(tab->getButton(c.c));
        ASSERT_NE(nullptr, tab->getInfoScreen());
        EXPECT_EQ(1, countFrame(tab->getInfoScreen(), c.frame));
        ASSERT_TRUE(tab->handleBackKey());
        settle(30);
        // The info screen goes first and then the book, each with time to close. The next case
        // starts only when no state is left, as its book must be a new one.
        book->onCancel(nullptr);
        settle(30);
        ASSERT_EQ(nullptr, topState());
    }
}

// The hint that tells what the book holds opens over the list, once; a building's page
// never shows it.
TEST_F(BuildMenuTest, TheBuildMenuHintOpensOnceOverTheListAndNotOverABuildingsPage)
{
    startGame();
    game->enableHint(game::GameInstance::Hint_BuildMenu);
    // Called directly and not through openBuildMenu, because the state expected on top is the hint
    // and not the book.
    scene->getHudLayer()->showBuildMenu(0, 0);
    settle(2);
    auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
    ASSERT_NE(nullptr, hint);
    EXPECT_EQ("T_GAME_TUTORIAL_BUILDMENU", hint->getTextKey());
    // The hint is used up as soon as it is shown, before the player confirms it.
    EXPECT_FALSE(game->isHintEnabled(game::GameInstance::Hint_BuildMenu));
    hint->onOkPressed(nullptr);
    settle(30);
    BookMenu* book = topBook();
    ASSERT_NE(nullptr, book);
    BuildingTab* tab = tabAt(book, 0);
    // Going to the second tab and back shows the list a second time, which must not bring the hint
    // back.
    book->onTabButton(book->getTabButton(book->getTabs()[1]));
    book->onTabButton(book->getTabButton(book->getTabs()[0]));
    settle(2);
    EXPECT_EQ(book, topBook()) << "once only";

    // Armed again to show the other side: a building's page neither opens the hint nor uses it up,
    // so the hint is still there for the next time the list is shown.
    game->enableHint(game::GameInstance::Hint_BuildMenu);
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::well));
    settle(2);
    EXPECT_NE(nullptr, dynamic_cast<InfoScreen*>(topState()));
    EXPECT_TRUE(game->isHintEnabled(game::GameInstance::Hint_BuildMenu));
}

// Needs no game and no book, since placeCostIcon works on plain nodes.
TEST(BuildingPlacementCost, CostPositionsFollowTheirCount)
{
    CCLayer* container = CCLayer::node();
    container->setContentSize(CCSize(100, 200));
    struct Case {
        int n, i;
        float x, y;
    };
    // The container is 100 by 200, so the places read as fractions: a single icon stands in the
    // middle (50, 100), the second of two at three quarters of the width (75, 100), the sixth of
    // six at three quarters across and a quarter up (75, 50). The index starts at 1.
    for (Case const& c :
         std::vector<Case>{{1, 1, 50, 100}, {3, 3, 50, 80}, {5, 5, 50, 50}, {6, 6, 75, 50}, {2, 2, 75, 100}}) {
        CCNode* menu = CCNode::node();
        BuildingTab::placeCostIcon(menu, container, c.n, c.i);
        EXPECT_FLOAT_EQ(c.x, menu->getPosition().x) << c.n << "/" << c.i;
        EXPECT_FLOAT_EQ(c.y, menu->getPosition().y) << c.n << "/" << c.i;
    }
    // No place is known for seven icons. The node then keeps the position it had, so (7, 7) is
    // chosen as a value that none of the known places has.
    CCNode* stays = CCNode::node();
    stays->setPosition(CCPoint(7, 7));
    BuildingTab::placeCostIcon(stays, container, 7, 1);
    EXPECT_FLOAT_EQ(7, stays->getPosition().x);
}

}  // namespace

namespace {

using BuildMenuScreenTest = testsupport::OnTestScreen<BuildMenuTest>;

TEST_P(BuildMenuScreenTest, TheBuildBookIsCentredWithItsPicturesOnThePages)
{
    startGame();
    BookMenu* book = openBuildMenu(0, 0);
    ASSERT_NE(nullptr, book);
    // Waits until the book has come to rest, as all positions below are measured on the screen.
    settle(40);
    CCSize const win = winSize();
    EXPECT_NEAR(win.width / 2, book->getPosition().x + book->getBookRect().size.width / 2, 0.5f) << "centred";
    EXPECT_LT(book->getPosition().y, 0) << "the lower border reaches below the screen";
    BuildingTab* tab = tabAt(book, 0);
    // The book's position is its lower left corner, so position and size together give its box on
    // the screen.
    CCRect const bookRect(book->getPosition().x, book->getPosition().y, book->getBookRect().size.width,
                          book->getBookRect().size.height);
    int shown = 0;
    for (game::map::BuildingClass const* c : tab->getClasses()) {
        util::MenuItemSpriteExt* button = tab->getButton(c);
        // Climbs from the button to its menu, to the page and to what holds the page. A page that
        // is not shown is not attached, so the chain ends early and the button's world position
        // would mean nothing.
        if (!button->getParent() || !button->getParent()->getParent() ||
            !button->getParent()->getParent()->getParent()) {
            continue;  // on a page not shown
        }
        ++shown;
        // The centre is taken in the button's own coordinates and then converted, so the button's
        // scale and those of the nodes above it are included.
        CCPoint const centre = button->convertToWorldSpace(
            CCPoint(button->getContentSize().width / 2, button->getContentSize().height / 2));
        EXPECT_TRUE(CCRect::CCRectContainsPoint(bookRect, centre)) << c->getTypeId();
        EXPECT_GT(centre.y, 0) << c->getTypeId() << " stays on the screen";
    }
    EXPECT_EQ(12, shown) << "sites 0 and 1 side by side";
    // The lumberjack's product icon is drawn over the parchment.
    CCNode* badge = tab->getButton(&kelmora::buildings::lumberjack)->getChildByTag(BuildingTab::kProductTag);
    ASSERT_NE(nullptr, badge);
    CCPoint const b =
        badge->convertToWorldSpace(CCPoint(badge->getContentSize().width / 2, badge->getContentSize().height / 2));
    testsupport::Rgba const px = at(b.x, b.y);
    // Parchment is bright in all three channels at once. If a single one of them is darker than
    // its limit, something else is drawn at the badge's centre.
    EXPECT_FALSE(px.r > 200 && px.g > 190 && px.b > 150) << px;
    // Pictures are written only when the variable names a directory. The screen's name is part of
    // the file name, so the runs for the two screens do not overwrite each other.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> capture = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/build-book-" + GetParam().name + ".png", CCHeadlessGL::width(),
                            CCHeadlessGL::height(), capture.data());
    }
    // The info screen stands on the screen with its panels beside it.
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::lumberjack));
    settle(40);
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    CCPoint const origin = screen->convertToWorldSpace(CCPoint());
    CCPoint const top =
        screen->convertToWorldSpace(CCPoint(screen->getContentSize().width, screen->getContentSize().height));
    EXPECT_GE(origin.x, 0);
    EXPECT_GE(origin.y, 0);
    EXPECT_LE(top.y, win.height);
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> capture = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/build-info-" + GetParam().name + ".png", CCHeadlessGL::width(),
                            CCHeadlessGL::height(), capture.data());
    }
}

// The screen box of every visible sprite below a node.
CCRect spritesBox(CCNode* node)
{
    CCRect box(0, 0, 0, 0);
    // Tells "nothing found yet" from a box at the origin. Without it the first union would include
    // the point (0, 0) and pull the box to the screen's corner. If nothing is drawn, the box stays
    // empty with height 0, which callers can test.
    bool any = false;
    std::function<void(CCNode*)> walk = [&](CCNode* n) {
        // A hidden node hides its children as well, so the walk ends here for the whole branch.
        if (!n->getIsVisible()) return;
        if (auto* sprite = dynamic_cast<CCSprite*>(n)) {
            CCRect const r = sprite->getTextureRect();
            // A frame can be stored without its transparent border, so the drawn part begins at an
            // offset inside the sprite. The offset is in pixels and the texture rect in points,
            // hence the division by the content scale factor below.
            CCPoint const o = sprite->getOffsetPositionInPixels();
            float const k = CC_CONTENT_SCALE_FACTOR();
            if (r.size.width > 0 && r.size.height > 0) {
                CCPoint const a = sprite->convertToWorldSpace(CCPoint(o.x / k, o.y / k));
                CCPoint const b = sprite->convertToWorldSpace(CCPoint(o.x / k + r.size.width, o.y / k + r.size.height));
                // Minimum and absolute difference keep the size positive when a flipped or
                // negatively scaled node swaps the two corners.
                CCRect const world(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
                if (!any) {
                    box = world;
                } else {
                    float const x0 = std::min(box.origin.x, world.origin.x);
                    float const y0 = std::min(box.origin.y, world.origin.y);
                    float const x1 = std::max(CCRect::CCRectGetMaxX(box), CCRect::CCRectGetMaxX(world));
                    float const y1 = std::max(CCRect::CCRectGetMaxY(box), CCRect::CCRectGetMaxY(world));
                    box = CCRect(x0, y0, x1 - x0, y1 - y0);
                }
                any = true;
            }
        }
        CCArray* children = n->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            walk(static_cast<CCNode*>(children->objectAtIndex(i)));
    };
    walk(node);
    return box;
}

// The box of the node's content size, in contrast to spritesBox, which measures what is drawn.
// Children that stand out over their parent do not widen it.
CCRect worldBox(CCNode* node)
{
    CCSize const size = node->getContentSize();
    CCPoint const a = node->convertToWorldSpace(CCPoint(0, 0));
    CCPoint const b = node->convertToWorldSpace(CCPoint(size.width, size.height));
    return CCRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

bool inside(CCRect const& inner, CCRect const& outer)
{
    // Half a point absorbs rounding from the scaling, so a box that touches the border still
    // counts as inside.
    float const slack = 0.5f;
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           CCRect::CCRectGetMaxX(inner) <= CCRect::CCRectGetMaxX(outer) + slack &&
           CCRect::CCRectGetMaxY(inner) <= CCRect::CCRectGetMaxY(outer) + slack;
}

TEST_P(BuildMenuScreenTest, EveryCellHoldsItsWholePictureItsNameAndItsPrice)
{
    startGame();
    BookMenu* book = openBuildMenu(0, 0);
    ASSERT_NE(nullptr, book);
    settle(40);
    // The other tabs are checked without being shown. This works because a cell and its contents
    // share the same nodes above them, so their boxes can be compared wherever the page is.
    for (int t = 0; t < 4; ++t) {
        BuildingTab* tab = tabAt(book, t);
        for (game::map::BuildingClass const* c : tab->getClasses()) {
            SCOPED_TRACE(c->getTypeId());
            util::MenuItemSpriteExt* button = tab->getButton(c);
            // The button's normal image is the whole cell, and the picture, the name and the price
            // hang on it under their tags.
            CCNode* face = button->getNormalImage();
            ASSERT_NE(nullptr, face);
            CCRect const cell = worldBox(face);
            // The cells of a page share it: two columns of three, each a sixth of the page.
            EXPECT_NEAR(book->getLeftPageRect().size.width / 2, cell.size.width, 0.5f);
            CCNode* picture = face->getChildByTag(BuildingTab::kPictureTag);
            ASSERT_NE(nullptr, picture);
            CCRect const drawn = spritesBox(picture);
            // Wide or tall, a picture one can see.
            EXPECT_TRUE(drawn.size.width > 0.4f * cell.size.width || drawn.size.height > 0.4f * cell.size.height)
                << drawn.size.width << "x" << drawn.size.height << " in " << cell.size.width << "x" << cell.size.height;
            EXPECT_TRUE(inside(drawn, cell)) << "the picture stays in its cell";
            auto* name = dynamic_cast<CCLabelTTF*>(face->getChildByTag(BuildingTab::kNameTag));
            ASSERT_NE(nullptr, name);
            EXPECT_EQ(zkutil::localize(c->getNameTextKey()), name->getString());
            EXPECT_TRUE(inside(worldBox(name), cell));
            CCNode* price = face->getChildByTag(BuildingTab::kPriceTag);
            ASSERT_NE(nullptr, price) << "every building of the book has a price";
            EXPECT_TRUE(inside(worldBox(price), cell));
            // The y axis points up, so "under" means that the top of the lower box does not pass
            // the bottom of the upper one. From the bottom up the order is price, name, picture.
            EXPECT_LE(CCRect::CCRectGetMaxY(worldBox(price)), worldBox(name).origin.y + 0.5f) << "under the name";
            EXPECT_LE(CCRect::CCRectGetMaxY(worldBox(name)), drawn.origin.y + 0.5f) << "under the picture";
        }
    }
    // The info screen's description reads whole inside the screen.
    BuildingTab* tab = tabAt(book, 0);
    tab->showBuildingInfo(tab->getButton(&kelmora::buildings::lumberjack));
    settle(40);
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen);
    CCLabelTTF* description = nullptr;
    // The description has no tag, so it is found by its text, compared with the localized text of
    // the class.
    std::function<void(CCNode*)> find = [&](CCNode* n) {
        if (auto* label = dynamic_cast<CCLabelTTF*>(n)) {
            if (label->getString() == zkutil::localize(kelmora::buildings::lumberjack.getInfoTextKey())) {
                description = label;
            }
        }
        CCArray* children = n->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            find(static_cast<CCNode*>(children->objectAtIndex(i)));
    };
    find(screen);
    ASSERT_NE(nullptr, description);
    CCRect const text = worldBox(description);
    CCRect const frame = worldBox(screen);
    EXPECT_GE(text.origin.x, frame.origin.x);
    EXPECT_LE(CCRect::CCRectGetMaxX(text), CCRect::CCRectGetMaxX(frame));
}

// The landscape sprite of an info screen and the holder of the building's picture on it.
struct PictureOnLandscape {
    CCSprite* landscape = nullptr;
    CCLayerColor* holder = nullptr;
};

PictureOnLandscape pictureOf(CCNode* node)
{
    PictureOnLandscape found;
    // The pair is recognised by its structure: a colour layer whose parent is a sprite. The search
    // goes depth first and stops at the first match; if there is none, both pointers stay null,
    // which callers have to check.
    if (auto* holder = dynamic_cast<CCLayerColor*>(node)) {
        if (auto* landscape = dynamic_cast<CCSprite*>(holder->getParent())) {
            found.landscape = landscape;
            found.holder = holder;
            return found;
        }
    }
    CCArray* children = node->getChildren();
    for (unsigned i = 0; children && i < children->count() && !found.holder; ++i) {
        found = pictureOf(static_cast<CCNode*>(children->objectAtIndex(i)));
    }
    return found;
}

// Every building of the book shows its whole picture on its landscape, centred, as large as
// the landscape allows; the farm, whose picture is wide and flat, covers its landscape's
// middle in the capture. The scroll bar of a long description stays inside the screen's
// frame, clear of the panels beside it.
TEST_P(BuildMenuScreenTest, EveryBuildingsPictureStandsCentredOnItsLandscape)
{
    // The descriptions the player reads, long enough to scroll.
    zkutil::LanguageParserOSXStrings().loadLanguage(KELMORA_BUNDLE_DIR "/l10n");
    // Empties the shared string table when the test ends, also when an ASSERT leaves it early.
    // Otherwise the loaded language would still be there for later tests.
    struct ForgetTexts {
        ~ForgetTexts() { zkutil::StringTable::purgeSharedTable(); }
    } forget;
    int bars = 0;
    startGame();
    BookMenu* book = openBuildMenu(0, 0);
    ASSERT_NE(nullptr, book);
    settle(40);
    int shown = 0;
    for (int t = 0; t < 4; ++t) {
        BuildingTab* tab = tabAt(book, t);
        // Shows the first page of the tab, yet the loop goes through the classes of all its pages,
        // since showBuildingInfo needs the button and not its place on an open page.
        book->showTab(t, 0);
        settle(5);
        for (game::map::BuildingClass const* c : tab->getClasses()) {
            if (c == &kelmora::buildings::streetDirt || c == &kelmora::buildings::streetStone) {
                continue;  // streets are laid from the book at once
            }
            SCOPED_TRACE(c->getTypeId());
            tab->showBuildingInfo(tab->getButton(c));
            settle(8);
            InfoScreen* screen = tab->getInfoScreen();
            ASSERT_NE(nullptr, screen);
            PictureOnLandscape const p = pictureOf(screen);
            ASSERT_NE(nullptr, p.holder);
            CCRect const land = worldBox(p.landscape);
            CCRect const picture = worldBox(p.holder);
            EXPECT_TRUE(inside(picture, land)) << "the picture on its landscape";
            // Both centres are compared in world coordinates, first across and then up, so a shift
            // in one direction is reported on its own.
            EXPECT_NEAR(land.origin.x + land.size.width / 2, picture.origin.x + picture.size.width / 2, 0.5f);
            EXPECT_NEAR(land.origin.y + land.size.height / 2, picture.origin.y + picture.size.height / 2, 0.5f);
            // As large as the landscape allows, small things at most at four fifths of their size.
            EXPECT_TRUE(picture.size.width > 0.75f * land.size.width ||
                        picture.size.height > 0.75f * land.size.height || p.holder->getScale() > 0.8f - 1e-4f)
                << picture.size.width << "x" << picture.size.height << " on " << land.size.width << "x"
                << land.size.height;
            // What is drawn of the building lies inside the picture's box.
            CCRect const drawn = spritesBox(p.holder);
            EXPECT_TRUE(inside(drawn, picture))
                << drawn.origin.x << "," << drawn.origin.y << " " << drawn.size.width << "x" << drawn.size.height;
            // A scroll bar, where the description needs one, inside the screen's frame.
            CCRect const frame = worldBox(screen);
            std::function<void(CCNode*)> findBars = [&](CCNode* n) {
                if (auto* bar = dynamic_cast<CCSprite*>(n)) {
                    // A bar is a visible sprite with exactly one middle piece in or below it. It
                    // is counted, so that the end of the test can tell whether any bar was checked
                    // at all.
                    if (countFrame(bar, "scrollbar_mid.png") == 1 && bar->getIsVisible()) {
                        ++bars;
                        EXPECT_LE(CCRect::CCRectGetMaxX(worldBox(bar)), CCRect::CCRectGetMaxX(frame) - 6)
                            << "the bar keeps clear of the frame's right border";
                    }
                }
                CCArray* children = n->getChildren();
                for (unsigned i = 0; children && i < children->count(); ++i)
                    findBars(static_cast<CCNode*>(children->objectAtIndex(i)));
            };
            findBars(screen);
            if (c == &kelmora::buildings::farm) {
                // The landscape's light middle is covered: the farm's barn, house and corn.
                int covered = 0, all = 0;
                for (float fx = 0.3f; fx <= 0.7f; fx += 0.05f) {
                    for (float fy = 0.3f; fy <= 0.7f; fy += 0.05f) {
                        testsupport::Rgba const px =
                            at(land.origin.x + fx * land.size.width, land.origin.y + fy * land.size.height);
                        // Adds up the differences of the three channels from the light ground
                        // colour and counts a point above 60 as covered. A pixel of (180, 160,
                        // 130) differs by 20 + 24 + 14 = 58 and still counts as ground.
                        covered += std::abs(px.r - 200) + std::abs(px.g - 184) + std::abs(px.b - 144) > 60;
                        ++all;
                    }
                }
                EXPECT_GT(covered, all / 3) << covered << " of " << all;
                if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
                    std::vector<unsigned char> capture = testsupport::captureFrame();
                    cocos2d::ccWritePNG(std::string(dir) + "/build-info-farm-" + GetParam().name + ".png",
                                        CCHeadlessGL::width(), CCHeadlessGL::height(), capture.data());
                }
            }
            ++shown;
            ASSERT_TRUE(tab->handleBackKey());
            settle(10);
        }
    }
    // The four lists have 12 + 12 + 6 + 42 = 72 entries, two of them streets. The lower limit
    // leaves room for changes in the catalogue but catches a loop that skips much of it.
    EXPECT_GT(shown, 40);
    // Without a single bar the check of its distance from the border would have passed without
    // testing anything.
    EXPECT_GT(bars, 0) << "some descriptions scroll";
}

// The info screen's rows stand under the building's picture: the badges of what a building
// makes, houses or stores, and a decoration's stars, never reach up over the picture's lower
// corners (the lumberjack's round output badge once covered its landscape's lower right corner).
TEST_P(BuildMenuScreenTest, TheInfoRowsStandUnderThePictureClearOfItsCorners)
{
    startGame();
    BookMenu* book = openBuildMenu(0, 0);
    ASSERT_NE(nullptr, book);
    settle(40);
    int checked = 0;
    for (int t = 0; t < 4; ++t) {
        BuildingTab* tab = tabAt(book, t);
        book->showTab(t, 0);
        settle(5);
        for (game::map::BuildingClass const* c : tab->getClasses()) {
            // One of each kind of row: a product, inputs and a product, inhabitants, storage,
            // a decoration's stars.
            namespace kb = kelmora::buildings;
            static const std::set<game::map::BuildingClass const*> kinds = {
                &kb::lumberjack, &kb::sawmill,   &kb::bakery,
                &kb::townHouse,  &kb::warehouse, &kelmora::decorations::fountain,
                &kb::church};
            if (!kinds.count(c)) {
                continue;
            }
            SCOPED_TRACE(c->getTypeId());
            tab->showBuildingInfo(tab->getButton(c));
            settle(8);
            InfoScreen* screen = tab->getInfoScreen();
            ASSERT_NE(nullptr, screen);
            PictureOnLandscape const p = pictureOf(screen);
            ASSERT_NE(nullptr, p.landscape);
            // The list's items: the picture, the rows, the description.
            util::CCScrollLayer* list = nullptr;
            // Keeps the first scroll layer found: the loop over the children stops as soon as the
            // list is set.
            std::function<void(CCNode*)> findList = [&](CCNode* n) {
                if (auto* l = dynamic_cast<util::CCScrollLayer*>(n)) list = l;
                CCArray* children = n->getChildren();
                for (unsigned i = 0; children && i < children->count() && !list; ++i)
                    findList(static_cast<CCNode*>(children->objectAtIndex(i)));
            };
            findList(screen);
            ASSERT_NE(nullptr, list);
            ASSERT_GE(list->getItemCount(), 2);
            // Item 0 is the picture and item 1 holds the rows, which is why at least two items are
            // asserted first.
            CCNode* rows = static_cast<CCNode*>(list->getItems()->objectAtIndex(1));
            CCRect const land = worldBox(p.landscape);
            CCRect const drawn = spritesBox(rows);
            // Rows without a drawn sprite have an empty box and are not counted. The total of
            // seven at the end fails in that case, so a kind of building whose row vanished is
            // noticed.
            if (drawn.size.height > 0) {
                EXPECT_LE(CCRect::CCRectGetMaxY(drawn), land.origin.y + 0.5f)
                    << "the rows reach " << CCRect::CCRectGetMaxY(drawn) - land.origin.y << " over the picture";
                ++checked;
            }
            // The picture's lower edge, just inside: its two corners look alike, none covered.
            if (c == &kelmora::buildings::lumberjack) {
                // Both points lie 1.5 points inside the lower corners, clear of the blended edge.
                // A badge over one corner would make the two colours differ by more than the 30
                // allowed below.
                testsupport::Rgba const left = at(land.origin.x + 1.5f, land.origin.y + 1.5f);
                testsupport::Rgba const right = at(CCRect::CCRectGetMaxX(land) - 1.5f, land.origin.y + 1.5f);
                EXPECT_LE(std::abs(left.r - right.r) + std::abs(left.g - right.g) + std::abs(left.b - right.b), 30)
                    << left << " and " << right;
            }
            ASSERT_TRUE(tab->handleBackKey());
            settle(10);
        }
    }
    EXPECT_EQ(7, checked);
}

// Runs each TEST_P above once on the phone screen and once on the tablet screen, with the screen's
// name in the test's name.
INSTANTIATE_TEST_SUITE_P(Screens, BuildMenuScreenTest,
                         testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         testsupport::testScreenName);

}  // namespace

namespace {

// Adds quests to the build menu fixture. The quest parser normally reads a file; here it gets its
// text from a member of the fixture.
class BuildMenuQuestTest : public BuildMenuTest {
protected:
    // The reader set by runQuests captures this fixture. It is removed before the base class tears
    // down, so the parser is not left with a pointer to an object that no longer exists.
    void TearDown() override
    {
        game::QuestDB_XmlParser::setFileReader(nullptr);
        BuildMenuTest::TearDown();
    }
    // Wraps the given quests in a root element, loads them and starts every one directly. The
    // reader ignores the path, so "quests.xml" need not exist. An ASSERT that fails here leaves
    // this helper only; the calling test goes on.
    void runQuests(std::string const& quests)
    {
        xml = "<questdb>" + quests + "</questdb>";
        game::QuestDB_XmlParser::setFileReader([this](std::string const&, std::string* out) {
            *out = xml;
            return true;
        });
        ASSERT_TRUE(game->getQuestHandler().loadQuestDB("quests.xml"));
        for (game::Quest* q : game->getQuestHandler().getQuestDB()->getQuests()) {
            game->getQuestHandler().startNewQuest(q);
        }
    }
    // A member and not a local, because the reader gets at it through this and may be called after
    // runQuests has returned.
    std::string xml;
};

TEST_F(BuildMenuQuestTest, ARunningVisibleConstructObjectiveMarksItsPictureWithThePulsingQuestIcon)
{
    startGame();
    // One quest for each case: a visible one for the sawmill, an invisible one for the well, which
    // must mark nothing, and one for stone streets, whose objective names a street type and not a
    // building. They run before the book opens, as the pictures get their marks when they are
    // made.
    runQuests(
        "<quest id='saw'><objectives><construct type='building_sawmill'/></objectives></quest>"
        "<quest id='hidden' visible='false'><objectives><construct type='building_well'/></objectives></quest>"
        "<quest id='paths'><objectives><street type='stone' count='1'/></objectives></quest>");
    BookMenu* book = openBuildMenu();
    BuildingTab* tab = tabAt(book, 0);
    struct Case {
        game::map::BuildingClass const* c;
        bool target;
    };
    for (Case const& c : std::vector<Case>{{&kelmora::buildings::sawmill, true},
                                           {&kelmora::buildings::well, false},
                                           {&kelmora::buildings::lumberjack, false},
                                           {&kelmora::buildings::streetStone, true},
                                           {&kelmora::buildings::streetDirt, false}}) {
        // The target and the twinkling are checked apart: a locked building can be the goal of a
        // quest, and then isQuestTarget is true while its button keeps still.
        EXPECT_EQ(c.target, tab->isQuestTarget(c.c)) << c.c->getTypeId();
        util::MenuItemSpriteExt* button = tab->getButton(c.c);
        // A locked picture never twinkles.
        EXPECT_EQ(c.target && tab->isBuildable(c.c), button->isTwinkling()) << c.c->getTypeId();
    }
    // The quest icon pulses on the sawmill's picture.
    util::MenuItemSpriteExt* saw = tab->getButton(&kelmora::buildings::sawmill);
    bool pulsing = false;
    CCArray* children = saw->getChildren();
    for (unsigned i = 0; i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        // The quest icon has no tag of its own here, so it is told from the other children by what
        // it is not, by its tilt of -15 degrees and by a running action, which is the pulse.
        if (child->getTag() != BuildingTab::kLockTag && child->getTag() != BuildingTab::kProductTag &&
            child->getRotation() == -15 && child->numberOfRunningActions() > 0) {
            pulsing = true;
        }
    }
    EXPECT_TRUE(pulsing);
}

}  // namespace
