/*
 * Turns a play request into the scene that loads it. The request text is resolved to a savegame
 * object, which is handed to the loading scene; a damaged game gives a notice scene and an unknown
 * one gives null. Setting a request only stores it in the splash screen's hook, so the lookup
 * waits until that hook is called. The shell hooks reach the map by casting whatever scene they
 * are given.
 */
#include "game_launcher.h"

#include <cstdlib>
#include <memory>

#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/scenes/loading/loading_flow.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/loadingscene.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/splashscene.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "shell_hooks.h"

using namespace cocos2d;
using game::scenes::mapscene::MapScene;

namespace {

bool slotNumber(const std::string& request, int* slot)
{
    // At most two characters may follow the prefix, which keeps strtol far from overflow:
    // "slot:12" is 7 long and passes, "slot:123" is 8 and fails.
    if (request.compare(0, 5, "slot:") != 0 || request.size() == 5 || request.size() > 7) {
        return false;
    }
    char* end = nullptr;
    const long n = std::strtol(request.c_str() + 5, &end, 10);
    if (*end != '\0' || n < 0 || n >= game::SaveGame::getSlotCount(game::SaveGameType_Slot)) {
        return false;
    }
    *slot = static_cast<int>(n);
    return true;
}

std::unique_ptr<game::SaveGame> openSource(const std::string& request)
{
    std::unique_ptr<game::SaveGame> found;
    int slot = -1;
    if (request == "autosave" || slotNumber(request, &slot)) {
        // A slot still at -1 means the autosave, since slotNumber rejects negative numbers.
        const unsigned mask = slot < 0 ? game::SaveGameType_Autosave : game::SaveGameType_Slot;
        // A damaged place is found too: the player is told, as of a game that cannot be read.
        for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(mask, true)) {
            // The listed objects are owned here: the first match is kept and every other one is
            // deleted.
            if (!found && (slot < 0 || s->getSlot() == slot)) {
                found.reset(s);
            } else {
                delete s;
            }
        }
        // An empty slot ends as null here and is not tried as a scenario's map file.
        return found;
    }
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        if (!found && s->getMapFile() == request) {
            found.reset(s);
        } else {
            delete s;
        }
    }
    return found;
}

}  // namespace

bool isValidPlayRequest(const std::string& request)
{
    int slot = 0;
    // A malformed slot such as "slot:x" is refused, while other text passes as a map file name
    // without being looked up.
    return !request.empty() &&
           (request == "autosave" || slotNumber(request, &slot) || request.compare(0, 5, "slot:") != 0);
}

void installMapSceneShellHooks()
{
    ShellHooks& hooks = shellHooks();
    hooks.isMapScene = [](CCScene* scene) { return dynamic_cast<MapScene*>(scene) != nullptr; };
    hooks.saveCurrentGame = [](CCScene* scene) {
        if (MapScene* map = dynamic_cast<MapScene*>(scene)) map->saveCurrentGame();
    };
    hooks.mayQuit = [](CCScene* scene) {
        MapScene* map = dynamic_cast<MapScene*>(scene);
        // With no map or HUD nothing can object, so quitting is allowed; the UI state hook below
        // answers false in that case.
        return !map || !map->getHudLayer() || map->getHudLayer()->mayQuit();
    };
    // Back in the foreground the HUD's screens make way for its main menu.
    hooks.canReplaceAllUiStates = [](CCScene* scene) {
        MapScene* map = dynamic_cast<MapScene*>(scene);
        return map && map->getHudLayer() && map->getHudLayer()->canReplaceAllUiStates();
    };
    hooks.popAllUiStates = [](CCScene* scene) {
        MapScene* map = dynamic_cast<MapScene*>(scene);
        if (map && map->getHudLayer()) map->getHudLayer()->popAllUiStates();
    };
    hooks.showMainMenu = [](CCScene* scene) {
        MapScene* map = dynamic_cast<MapScene*>(scene);
        if (map && map->getHudLayer()) map->getHudLayer()->showMainMenu();
    };
}

void setPlayRequest(const std::string& request)
{
    if (request.empty()) {
        SplashScene::hooks().nextScene = nullptr;
        return;
    }
    // The request is captured by value because the hook outlives this call's argument.
    SplashScene::hooks().nextScene = [request] { return openGame(request); };
}

CCScene* openGame(const std::string& request)
{
    kelmora::Kelmora::instance();
    installSceneFlow();
    std::unique_ptr<game::SaveGame> save = openSource(request);
    if (!save) {
        CCLog("play: no game \"%s\"", request.c_str());
        return nullptr;
    }
    if (save->isCorrupt()) {
        CCLog("play: the game \"%s\" is damaged; back to the menu", request.c_str());
        return LoadingSceneMenu::createWithNotice(LoadingSceneGame::kLoadFailedNotice);
    }
    // Type and slot are read before release(), because argument evaluation order is unspecified
    // and the pointer could already be null.
    const int type = save->getType();
    const int slot = save->getSlot();
    return LoadingSceneGame::sceneFor(save.release(), type, slot);
}

void installSceneFlow()
{
    installMapSceneShellHooks();
    game::scenes::installLoadingScenes();
}
