#pragma once
// Wires the loading scenes into the scene flow: a scenario chosen in the menu, a savegame
// chosen in the savegame book and a game opened from the command line load through
// LoadingSceneGame; leaving the map goes through LoadingSceneMenu; a theme change of the
// running game pushes LoadingSceneThemeSwitch over the map; the menu's unloading clears
// the map's tile frames; and the content's tile set step (kelmora::Kelmora::loadTileSets)
// reads the frame lists into the map layer's tile builder.

namespace game {
namespace scenes {

void installLoadingScenes();

}  // namespace scenes
}  // namespace game
