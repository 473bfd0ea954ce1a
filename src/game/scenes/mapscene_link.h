#pragma once
// What the screens of the running map (quest screen, hints, book tabs) ask of its scene. The map
// scene fills it in when it opens them; a step left unset is skipped.
#include <functional>
#include <string>

namespace zkutil {
class AudioPlayer;
}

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
    // Saves and leaves the map for the main menu. False when the save failed: the player is
    // asked whether to leave all the same and the map stays until they answer.
    std::function<bool()> returnToMainMenu;
    // Saves the running game to (saveType, slot); false when nothing could be written.
    std::function<bool(int saveType, int slot)> save;
    // The music track playing now, or null; asked at each use, as the scene replaces it.
    std::function<zkutil::AudioPlayer*()> musicPlayer;
};

}  // namespace scenes
}  // namespace game
