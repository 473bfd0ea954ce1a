#pragma once
// Opens a game straight from the command line (`--play`): a scenario by its map file, the
// autosave or a numbered slot, loaded as the loading scene will load it, shown in the map scene.
#include <string>

// "freeplay_meadow.tmm" (a scenario of maps.csv), "autosave" or "slot:N".
bool isValidPlayRequest(const std::string& request);
// Loads the game, its sprite sheets and tile sets and fades into its map scene; false (and a
// log line) when the game cannot be loaded.
bool launchGame(const std::string& request);
// The shell's map-scene hooks: recognising the scene and saving its game.
void installMapSceneShellHooks();
