#pragma once
// The scene of a running game: owns the game, shows it through the tile map layer and the
// HUD, keeps the construction mode, chooses the music, offers the daily reward, saves the game
// with its camera and thumbnail and leaves for the menu.
#include <functional>
#include <string>
#include <vector>

#include "CCScene.h"

namespace cocos2d {
class CCLayerColor;
class CCRenderTexture;
}  // namespace cocos2d

namespace zkutil {
class AudioPlayer;
}

namespace game {
class GameInstance;
class Theme;

namespace scenes {
namespace mapscene {

class HudLayer;
class MapScene;
class TileFrame;
class TileMapLayer;

// What the map scene asks of the scene flow it does not own. Unset, leaving shows an empty
// scene.
struct MapSceneHooks {
    // The scene that returning to the menu fades into.
    std::function<cocos2d::CCScene*()> menuScene;
    // Takes over a change of the game's theme (the loading scene over the map); false or
    // unset: the map layer reloads its tiles at once.
    std::function<bool(MapScene* scene, Theme const* oldTheme, Theme const* newTheme)> themeSwitch;
};
MapSceneHooks& mapSceneHooks();
void resetMapSceneHooks();

class MapScene : public cocos2d::CCScene {
public:
    enum State {
        State_Normal = 0,
        State_BuildingPlacement = 1,
        State_StreetConstruction = 2,
        State_FieldPlacement = 3,
        State_PlacementEnded = 4,
        State_Deconstruction = 7,
    };
    static const char* const kDefaultTownName;
    static constexpr float kThumbnailScale = 0.12f;

    MapScene();
    ~MapScene() override;

    // Autoreleased, or null. Takes over the game (deleted with the scene) and the tile-frame
    // table (null: assigned from the shared builder).
    static MapScene* create(GameInstance* game, TileFrame const** tileFrames);
    using cocos2d::CCScene::init;
    virtual bool init(GameInstance* game, TileFrame const** tileFrames);

    void setState(int state);
    int getState() const { return state; }
    HudLayer* getHudLayer() const { return hud; }
    TileMapLayer* getTileMapLayer() const { return mapLayer; }
    GameInstance* getGame() const { return game; }

    void onEnterTransitionDidFinish() override;
    void onExit() override;

    void playNextMusic(std::string const& previousTrack);
    void stopMusic();
    void startAmbientLoop();
    void stopAmbientLoop();
    std::string const& getCurrentTrack() const { return currentTrack; }
    zkutil::AudioPlayer* getMusicPlayer() const { return musicPlayer; }

    void showDailyRewardQuestion();
    void pauseMap();
    void resumeMap();
    virtual void returnToMenu();

    // Saves into the game's own place; a game without one goes to the first free numbered
    // slot, else to the autosave. False when nothing could be written; the HUD then tells the
    // player unless `tellFailure` is false (the caller asks its own question).
    bool saveCurrentGame(bool tellFailure = true);
    bool save(int saveGameType, int slot);
    // A render texture of the map alone (no icons or overlays) at scale × the window, still
    // begun: the caller calls end(). Null when it cannot be made.
    cocos2d::CCRenderTexture* renderMapToTexture(float scale);

private:
    void onMusicFinished(zkutil::AudioPlayer* player);
    void onAmbientLoopFinished(zkutil::AudioPlayer* player);
    void onDailyRewardAccepted(int value);

    GameInstance* game = nullptr;
    TileMapLayer* mapLayer = nullptr;
    HudLayer* hud = nullptr;
    int state = 0;
    zkutil::AudioPlayer* musicPlayer = nullptr;
    zkutil::AudioPlayer* ambientPlayer = nullptr;
    std::string currentTrack;
    bool dailyRewardOpen = false;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
