// The books the HUD opens: the build menu with its four building tabs, the economy book
// (happiness, stock and trade) and the main-menu book (the pause tab and the options; it hides
// the HUD and pauses the map).
#include <vector>

#include "CCCommon.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/happinesstab.h"
#include "game/scenes/hudbooks/buildingtab.h"
#include "game/scenes/hudbooks/stocktab.h"
#include "game/scenes/hudbooks/tradetab.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/menutab.h"
#include "kelmora/catalogue.h"
#include "zkutil/engine/ad_manager.h"

namespace game {
namespace scenes {
namespace mapscene {

namespace {

using Classes = std::vector<map::BuildingClass const*>;

struct BuildCategory {
    char const* title;
    char const* icon;
    char const* id;
    Classes classes;
};

std::vector<BuildCategory> const& buildCategories()
{
    namespace b = kelmora::buildings;
    namespace d = kelmora::decorations;
    static std::vector<BuildCategory> const categories{
        {"T_GAME_BUILDINGCATEGORY_1",
         "book_icon_houses_01.png",
         "BTN_BOOK_TAB_BUILDINGS_1",
         {&b::townHouse, &b::countryHome, &b::lumberjack, &b::sawmill, &b::huntersHome, &b::fisherHut, &b::streetDirt,
          &b::streetStone, &b::well, &b::warehouse, &b::collector, &b::carpenter}},
        {"T_GAME_BUILDINGCATEGORY_2",
         "book_icon_houses_02.png",
         "BTN_BOOK_TAB_BUILDINGS_2",
         {&b::farm, &b::cornfield, &b::windmill, &b::bakery, &b::sheepwalk, &b::weaver, &b::tailor, &b::mine,
          &b::coaler, &b::mint, &b::blacksmith, &b::goldsmith}},
        {"T_GAME_BUILDINGCATEGORY_3",
         "book_icon_houses_03.png",
         "BTN_BOOK_TAB_BUILDINGS_3",
         {&b::church, &b::marketplace, &b::tavern, &b::jousting, &b::vineyard, &b::vinefield}},
        {"T_GAME_BUILDINGCATEGORY_4",
         "book_icon_decor.png",
         "BTN_BOOK_TAB_DECORATION",
         {&b::forest1x1,   &b::forest2x2, &d::rosegardenX, &d::rosegardenY, &d::flowerbed01, &d::flowerbed02,
          &d::statueLarge, &d::statue01,  &d::statue02,    &d::statue03,    &d::torch,       &d::fountain,
          &d::hedgeX,      &d::hedgeY,    &d::tree01,      &d::tree02,      &d::tree03,      &d::birdhouse,
          &d::wallX,       &d::wallXy01,  &d::wallXy02,    &d::wallXy03,    &d::wallXy04,    &d::wallY,
          &d::grave01,     &d::grave02,   &d::grave03,     &d::gallows,     &d::pillory,     &d::flag,
          &d::bench1,      &d::bench5,    &d::bench3,      &d::bench7,      &d::fenceX,      &d::fenceY,
          &d::flowersBx,   &d::flowersBy, &d::flowersRx,   &d::flowersRy,   &d::flowersWx,   &d::flowersWy}},
    };
    return categories;
}

}  // namespace

std::vector<std::vector<map::BuildingClass const*>> HudLayer::buildMenuClasses()
{
    std::vector<std::vector<map::BuildingClass const*>> lists;
    for (BuildCategory const& category : buildCategories()) {
        lists.push_back(category.classes);
    }
    return lists;
}

void HudLayer::showBuildMenu(int tab, int page)
{
    GameInstance* running = mapScene ? mapScene->getGame() : nullptr;
    if (!running || !running->getTileMap() || !canPushUiStateExclusive() || !startIngamePause(0.5f)) {
        return;
    }
    BookMenu* book = BookMenu::node();
    if (!book) {
        endIngamePause(0.5f);
        return;
    }
    book->setOpener(this);
    for (BuildCategory const& category : buildCategories()) {
        BuildingTab* t = BuildingTab::create(book, running->getTileMap(), book->getLeftPageRect().size,
                                             category.classes, category.icon, category.title, category.id);
        if (t) {
            book->addTab(t);
        }
    }
    if (book->getTabs().empty()) {
        endIngamePause(0.5f);
        return;
    }
    int const count = static_cast<int>(book->getTabs().size());
    tab = tab < 0 || tab >= count ? 0 : tab;
    Tab* shown = book->getTabs()[static_cast<size_t>(tab)];
    page = page < 0 || page >= shown->getPageCount() ? 0 : page;
    book->showTab(tab, page);
    pushUiStateExclusive(book);
}

void HudLayer::showEconomyMenu(int tab)
{
    GameInstance* running = mapScene ? mapScene->getGame() : nullptr;
    if (!running || !canPushUiStateExclusive()) {
        return;
    }
    BookMenu* book = BookMenu::node();
    if (!book) {
        return;
    }
    book->setOpener(this);
    Tab* tabs[] = {HappinessTab::create(book, running, book->getLeftPageRect().size), StockTab::create(book, running),
                   TradeTab::create(book, running)};
    for (Tab* t : tabs) {
        if (t) {
            book->addTab(t);
        }
    }
    int const count = static_cast<int>(book->getTabs().size());
    if (count == 0) {
        return;
    }
    book->showTab(tab < 0 || tab >= count ? 0 : tab, 0);
    pushUiStateExclusive(book);
}

void HudLayer::showMainMenu()
{
    if (!startIngamePause(0.5f)) {
        endIngamePause(0.5f);
        return;
    }
    BookMenu* book = MenuTab::createBook(makeLink(), this);
    if (!book) {
        endIngamePause(0.5f);
        return;
    }
    pushUiState(book);
    zkutil::AdManager::sharedInstance()->requestAd(zkutil::AdSpotInterstitial2);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
