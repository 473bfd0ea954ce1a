// The books the HUD opens: the build menu with its four building tabs, the economy book
// (happiness, stock and trade) and the main-menu book (the pause tab and the options; it hides
// the HUD and pauses the map).
#include <vector>

#include "CCCommon.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/happinesstab.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/mapscene/hudbooks/stocktab.h"
#include "game/scenes/mapscene/hudbooks/tradetab.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/menutab.h"
#include "kelmora/catalogue.h"
#include "zkutil/engine/ad_manager.h"

namespace game {
namespace scenes {
namespace mapscene {

// The pause is held from the first check on, so an exit after it must give it back with
// endIngamePause. The book is filled with one tab for each build category and pushed only once it
// has something to show.
void HudLayer::showBuildMenu(int tab, int page)
{
    GameInstance* running = mapScene ? mapScene->getGame() : nullptr;
    // startIngamePause comes last in the chain: it runs only when the other checks have passed, so
    // this return leaves no pause behind.
    if (!running || !running->getTileMap() || !canPushUiStateExclusive() || !startIngamePause(0.5f)) {
        return;
    }
    BookMenu* book = BookMenu::node();
    if (!book) {
        endIngamePause(0.5f);
        return;
    }
    book->setOpener(this);
    for (kelmora::BuildCategory const& category : kelmora::buildCategories()) {
        BuildingTab* t = BuildingTab::create(book, running->getTileMap(), book->getLeftPageRect().size,
                                             category.classes, category.icon, category.title, category.id);
        if (t) {
            book->addTab(t);
        }
    }
    // Categories that gave no tab are skipped above, so the book can end up empty, and an empty
    // book has no tab to index below.
    if (book->getTabs().empty()) {
        endIngamePause(0.5f);
        return;
    }
    int const count = static_cast<int>(book->getTabs().size());
    // An index outside the book falls back to the first tab: with four tabs, both -1 and 4 become
    // 0. The page is then checked against the tab really shown, as page counts differ between
    // tabs.
    tab = tab < 0 || tab >= count ? 0 : tab;
    Tab* shown = book->getTabs()[static_cast<size_t>(tab)];
    page = page < 0 || page >= shown->getPageCount() ? 0 : page;
    book->showTab(tab, page);
    pushUiStateExclusive(book);
}

// Unlike the build menu, this takes no ingame pause itself, so its early returns have nothing to
// undo.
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
    // The order here gives the tab index: happiness 0, stock 1, trade 2. A tab that could not be
    // made is left out and the later ones move down by one.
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

// Runs the action a ticket carries, as handed over by the task list. The build menu reopens at the
// remembered buildMenuTab and buildMenuSite, while the economy book takes its tab from the action.
void HudLayer::carryOut(TicketAction const& action)
{
    switch (action.kind) {
    case TicketAction::GoTo:
        if (action.target && mapScene && mapScene->getTileMapLayer()) {
            mapScene->getTileMapLayer()->scrollTo(action.target);
        }
        break;
    case TicketAction::OpenBuildMenu: showBuildMenu(buildMenuTab, buildMenuSite); break;
    case TicketAction::OpenEconomyBook: showEconomyMenu(action.tab); break;
    case TicketAction::None: break;
    }
}

void HudLayer::showMainMenu()
{
    if (!startIngamePause(0.5f)) {
        endIngamePause(0.5f);
        return;
    }
    BookMenu* book = MenuTab::createBook(makeLink(), this);
    // The pause is already held here, and without a book nothing would be on screen to end it.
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
