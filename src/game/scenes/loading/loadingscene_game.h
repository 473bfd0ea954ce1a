#pragma once
// The loading scene between the menu and a running game: builds the game from a savegame or
// scenario, drops the menu's art (the theme's sheets already up stay), loads the theme's
// sheets, the images of the loading screens and the game's sounds, clears the button
// highlights, reads the map and content, builds the tile frames on the worker, runs two game
// steps and fades into the map scene, which takes the game and the tile frames.
// A savegame that cannot be read leads back to the menu with a notice; its files stay as
// they are.
#include "game/scenes/loadingscene.h"

namespace game {
class GameInstance;
class SaveGame;
namespace scenes {
namespace mapscene {
class TileFrame;
}
}  // namespace scenes
}  // namespace game

class LoadingSceneGame : public LoadingScene {
public:
    // The states, in the order they run (there is no 8).
    enum {
        State_UnloadFrames = 0,
        State_UnloadTextures = 1,
        State_Pause = 2,
        State_ThemeList = 3,
        State_Textures = 4,
        State_LoadingImages = 5,
        State_Sounds = 6,
        State_ReadSaveGame = 7,
        State_WaitForFrames = 9,
        State_Steps = 11,
        State_Fade = 10,
        State_Done = 12,
    };
    // Shown in the menu when the game cannot be loaded.
    static const char* const kLoadFailedNotice;

    // Takes the savegame over (deleted once read, or with the scene). Autoreleased; null when
    // the game cannot be built from it.
    static LoadingSceneGame* create(game::SaveGame* saveGame, int saveType, int slot);
    // The loading scene of the savegame, or when it cannot be built the way back to the menu
    // with the notice. Takes the savegame over.
    static cocos2d::CCScene* sceneFor(game::SaveGame* saveGame, int saveType, int slot);

    LoadingSceneGame(int saveType, int slot);
    ~LoadingSceneGame() override;

    // Builds the game on this thread, then the scene; false when there is no game.
    bool initWith(game::SaveGame* saveGame);
    const game::Theme* getLoadingTheme() override;
    void initLoadingLists() override;
    void update(cocos2d::ccTime dt) override;

    // What a savegame is read with (none owned by the record).
    struct ReadSaveGameArgs {
        LoadingSceneGame* scene;
        game::SaveGame* saveGame;
        game::GameInstance* game;
    };
    // Reads the map, content and quests into the game; a scenario's map gets its animals and
    // the game starts as new. Runs on the main thread. Deletes the savegame and the record.
    // The game, or null when the savegame is refused.
    static game::GameInstance* threadfunc_readSaveGame(ReadSaveGameArgs* args);
    // The worker: a table of width x height tile frames of the game's map, from the shared
    // builder. Its argument is the game.
    static void* threadfunc_buildTileFrames(LoadingThreadArgs* args);
    static void deleteTileFrames(void* table);

    game::GameInstance* getGame() const { return game; }
    int getSaveType() const { return saveType; }
    int getSaveSlot() const { return saveSlot; }

protected:
    // One game step before the map shows.
    virtual void stepGame(float dt);

private:
    // One step; false when the next must wait for a later frame.
    bool step();
    void fail();
    float barPercent() const;

    int saveType;
    int saveSlot;
    game::GameInstance* game;
    game::SaveGame* saveGame;
    game::scenes::mapscene::TileFrame const** tileFrames;
    float lastLogged;
};
