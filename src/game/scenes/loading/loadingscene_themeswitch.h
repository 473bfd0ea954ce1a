#pragma once
// The loading scene over a running map when the game's theme changes: saves the game, drops
// the old theme's tiles, weather and drawable art, unloads the textures only the old theme
// used, loads the new theme's sheets, rebuilds the tile frames on the worker, gives every
// drawable the new theme, then pops itself and resumes the map and the HUD.
#include "game/scenes/loadingscene.h"

namespace game {
class GameInstance;
namespace scenes {
namespace mapscene {
class MapScene;
class TileFrame;
}  // namespace mapscene
}  // namespace scenes
}  // namespace game

class LoadingSceneThemeSwitch : public LoadingScene {
public:
    enum {
        State_Save = 0,
        State_Drop = 1,
        State_UnloadFrames = 2,
        State_UnloadTextures = 3,
        State_Pause = 4,
        State_Reset = 5,
        State_Textures = 6,
        State_LoadingImages = 7,
        State_Pause2 = 8,
        State_StartFrames = 9,
        State_WaitForFrames = 10,
        State_ThemeChanged = 11,
        State_Pop = 12,
        State_Done = 13,
    };
    // The animation script that names old-theme frames.
    static const char* const kVeinsScript;

    // Autoreleased; retains the map scene. The game's theme is already the new one.
    static LoadingSceneThemeSwitch* create(game::GameInstance* game, game::scenes::mapscene::MapScene* mapScene,
                                           game::Theme const* oldTheme, game::Theme const* newTheme);

    LoadingSceneThemeSwitch(game::GameInstance* game, game::scenes::mapscene::MapScene* mapScene,
                            game::Theme const* oldTheme, game::Theme const* newTheme);
    ~LoadingSceneThemeSwitch() override;

    const game::Theme* getLoadingTheme() override { return newTheme; }
    void initLoadingLists() override;
    void update(cocos2d::ccTime dt) override;

    // The cache keys of the textures the old theme lists and the new one does not.
    static std::vector<std::string> oldOnlyTextures(game::Theme const* oldTheme, game::Theme const* newTheme);

    // Pushes a switch over the map scene with a 1.0 s fade after pausing the map and the HUD;
    // false when the scene cannot be built.
    static bool start(game::scenes::mapscene::MapScene* mapScene, game::Theme const* oldTheme,
                      game::Theme const* newTheme);

private:
    void checkOldTextures();

    game::GameInstance* game;
    game::scenes::mapscene::MapScene* mapScene;
    game::Theme const* oldTheme;
    game::Theme const* newTheme;
    float lastLogged;
};
