#pragma once
// What the quest screen and the scenario-finished hint ask of the running map scene. The map
// scene fills it in when it opens them; a step left unset is skipped.
#include <functional>
#include <string>

namespace game {

class GameInstance;

namespace scenes {

struct MapSceneLink {
    // The running game (not owned).
    GameInstance* game = nullptr;
    // Saves the running game to its slot.
    std::function<void()> saveCurrentGame;
    // Stops the music and starts the track that follows the named one ("" chooses the next
    // in-game track, "scenarioFinished" the jingle of a finished scenario).
    std::function<void(std::string const& previousTrack)> playNextMusic;
    // Leaves the map for the main menu.
    std::function<void()> returnToMainMenu;
};

}  // namespace scenes
}  // namespace game
