// The books the HUD opens. Until their tabs exist each opens an empty book with the flags of
// the real one (it hides the HUD and pauses the map; its ok button closes it).
#include "CCCommon.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "zkutil/engine/ad_manager.h"

namespace game {
namespace scenes {
namespace mapscene {

namespace {

BookMenu* emptyBook(HudLayer* hud)
{
    BookMenu* book = BookMenu::node();
    if (book) {
        book->setOpener(hud);
    }
    return book;
}

}  // namespace

void HudLayer::showBuildMenu(int tab, int page)
{
    if (!startIngamePause(0.5f)) {
        return;
    }
    cocos2d::CCLog("HudLayer: build menu %d/%d has no tabs yet", tab, page);
    BookMenu* book = emptyBook(this);
    if (!book || !canPushUiStateExclusive()) {
        endIngamePause(0.5f);
        return;
    }
    pushUiStateExclusive(book);
}

void HudLayer::showEconomyMenu(int tab)
{
    cocos2d::CCLog("HudLayer: economy book %d has no tabs yet", tab);
    BookMenu* book = emptyBook(this);
    if (!book || !canPushUiStateExclusive()) {
        return;
    }
    pushUiStateExclusive(book);
}

void HudLayer::showMainMenu()
{
    if (!startIngamePause(0.5f)) {
        endIngamePause(0.5f);
        return;
    }
    BookMenu* book = emptyBook(this);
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
