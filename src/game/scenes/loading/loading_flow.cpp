#include "game/scenes/loading/loading_flow.h"

#include "CCDirector.h"
#include "CCTransition.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/loading/loadingscene_themeswitch.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/scenarioselectiontab.h"

using namespace cocos2d;

namespace game {
namespace scenes {

CCScene* newestSaveGameScene()
{
    SaveGame* newest = nullptr;
    for (SaveGame* s : SaveGame::getAvailableSaveGames(SaveGameType_Autosave | SaveGameType_Slot)) {
        if (!newest || s->getTime() > newest->getTime()) {
            delete newest;
            newest = s;
        } else {
            delete s;
        }
    }
    if (!newest) {
        return nullptr;
    }
    const int type = newest->getType();
    const int slot = newest->getSlot();
    return LoadingSceneGame::sceneFor(newest, type, slot);
}

void installLoadingScenes()
{
    LoadingScene::setTileLayerClearer([] { mapscene::TileLayerBuilder::shared().clear(); });
    ScenarioSelectionTab::setGameLoadingScene(
        [](Scenario* scenario, int saveType, int slot) -> CCScene* {
            return LoadingSceneGame::sceneFor(scenario, saveType, slot);
        });
    mapscene::mapSceneHooks().menuScene = []() -> CCScene* { return MenuScene::createTransition(); };
    mapscene::mapSceneHooks().themeSwitch = [](mapscene::MapScene* scene, Theme const* oldTheme,
                                               Theme const* newTheme) {
        return LoadingSceneThemeSwitch::start(scene, oldTheme, newTheme);
    };
    MenuScene::hooks().continueGame = [] {
        CCScene* next = newestSaveGameScene();
        if (!next) {
            return false;
        }
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, next));
        return true;
    };
}

}  // namespace scenes
}  // namespace game
