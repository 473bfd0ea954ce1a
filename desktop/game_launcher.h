#pragma once
// Opens a game straight from the command line (`--play`): a scenario by its map file, the
// autosave or a numbered slot, loaded as the loading scene will load it, shown in the map scene.
#include <string>

// "sandbox_coast.tmm" (a scenario of maps.csv), "autosave" or "slot:N".
bool isValidPlayRequest(const std::string& request);
namespace cocos2d {
class CCScene;
}

// Loads the game, its sprite sheets and tile sets and makes its map scene (autoreleased); null
// (and a log line) when the game cannot be loaded.
cocos2d::CCScene* openGame(const std::string& request);
// The game the splash screen fades into instead of the menu (the command line's --play); ""
// for none. Setting one installs the splash screen's hook.
void setPlayRequest(const std::string& request);
// The shell's map-scene hooks: recognising the scene and saving its game.
void installMapSceneShellHooks();
