/*
 * Registers the callbacks through which the menu tabs, the map scene and the content reach the
 * loading scenes and the tile builder. Nothing is loaded here; the scenes are made when a callback
 * runs, so installLoadingScenes() has to come before the first use of any of them.
 */
#include "game/scenes/loading/loading_flow.h"

#include "CCTransition.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/loading/loadingscene_themeswitch.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/savegametab.h"
#include "game/scenes/scenarioselectiontab.h"
#include "kelmora/kelmora.h"

using namespace cocos2d;

namespace game {
namespace scenes {

void installLoadingScenes()
{
    // The content's tile set step reads the theme's frame lists into the map layer's builder.
    kelmora::Kelmora::setTileSetLoader(&mapscene::loadTileSets);
    // The shared builder is looked up when the clearing happens, not at installation.
    LoadingScene::setTileLayerClearer([] { mapscene::TileLayerBuilder::shared().clear(); });
    ScenarioSelectionTab::setGameLoadingScene([](Scenario* scenario, int saveType, int slot) -> CCScene* {
        return LoadingSceneGame::sceneFor(scenario, saveType, slot);
    });
    mapscene::mapSceneHooks().menuScene = []() -> CCScene* { return MenuScene::createTransition(); };
    mapscene::mapSceneHooks().themeSwitch = [](mapscene::MapScene* scene, Theme const* oldTheme,
                                               Theme const* newTheme) {
        return LoadingSceneThemeSwitch::start(scene, oldTheme, newTheme);
    };
    // The result is not necessarily a game scene: when the game cannot be built from the savegame,
    // sceneFor() returns the menu's loading scene with a notice.
    SavegameTab::setGameLoadingScene([](SaveGame* save, int saveType, int slot) -> CCScene* {
        return LoadingSceneGame::sceneFor(save, saveType, slot);
    });
}

}  // namespace scenes
}  // namespace game
