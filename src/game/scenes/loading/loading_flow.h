#pragma once
// Wires the loading scenes into the scene flow: a scenario chosen in the menu, the menu's
// Continue and a game opened from the command line load through LoadingSceneGame; leaving the
// map goes through LoadingSceneMenu; a theme change of the running game pushes
// LoadingSceneThemeSwitch over the map; and the menu's unloading clears the map's tile frames.
namespace cocos2d {
class CCScene;
}

namespace game {
namespace scenes {

void installLoadingScenes();

// The loading scene of the newest loadable savegame (autosave or slot); null when there is
// none.
cocos2d::CCScene* newestSaveGameScene();

}  // namespace scenes
}  // namespace game
