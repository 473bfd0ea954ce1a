#pragma once
// Opens a game straight from the command line (`--play`): a scenario by its map file, the
// autosave or a numbered slot, loaded as the loading scene will load it, shown in the map scene.
#include <string>

// "sandbox_coast.tmm" (a scenario of maps.csv), "autosave" or "slot:N".
bool isValidPlayRequest(const std::string& request);
namespace cocos2d {
class CCScene;
}

// The game loading scene of the request (autoreleased), which fades into the map scene; null
// (and a log line) when there is no such game, the way back to the menu with a notice when its
// place is damaged or it cannot be loaded.
cocos2d::CCScene* openGame(const std::string& request);
// The scene flow: the shell's map-scene hooks and the loading scenes between menu and map.
void installSceneFlow();
// The game the splash screen fades into instead of the menu (the command line's --play); ""
// for none. Setting one installs the splash screen's hook.
void setPlayRequest(const std::string& request);
// The shell's map-scene hooks: recognising the scene and saving its game.
void installMapSceneShellHooks();
