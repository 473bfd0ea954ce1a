// The books the HUD opens. Placeholders until the books exist: each only logs.
#include "CCCommon.h"
#include "game/scenes/mapscene/hudlayer.h"

namespace game {
namespace scenes {
namespace mapscene {

void HudLayer::showBuildMenu(int tab, int page) { cocos2d::CCLog("HudLayer: build menu %d/%d not available", tab, page); }

void HudLayer::showEconomyMenu(int tab) { cocos2d::CCLog("HudLayer: economy book %d not available", tab); }

void HudLayer::showMainMenu() { cocos2d::CCLog("HudLayer: main-menu book not available"); }

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
