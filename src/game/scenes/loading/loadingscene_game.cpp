/*
 * Loads a savegame into a running game and hands it to a new map scene, as a state machine driven
 * by update(). initWith() builds the game object; step() then goes through unloading, textures,
 * sounds, reading the savegame, building the tile frames on a worker thread and the opening steps.
 * The scene owns the savegame, the game and the frame table until it passes them on, and clears
 * its pointer at each hand-over so that the destructor does not delete them again. A game that
 * cannot be built or read leads to the menu with a notice.
 */
#include "game/scenes/loading/loadingscene_game.h"

#include <cmath>

#include "CCAutoreleasePool.h"
#include "CCDirector.h"
#include "CCTransition.h"
#include "game/buttonhandler.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/open_game.h"
#include "game/savegames/savegame.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/session_record.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;
using game::GameInstance;
using game::SaveGame;
using game::scenes::mapscene::MapScene;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;

const char* const LoadingSceneGame::kLoadFailedNotice = "T_GAME_LOADING_FAILED";

namespace {

// The game's music and ambient loop, preloaded one per frame; short sounds load when the game
// first plays them.
const char* const kMusic[] = {"bgm/bgm_ingame_1", "bgm/bgm_ingame_2", "bgm/bgm_ingame_3", "bgm/bgm_ingame_4",
                              "bgm/bgm_ingame_5"};
const char* const kAmbientLoop[] = {"bgm/sfx_environment_basic_birdsong_loop"};

void hideBanner()
{
    zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
    ads->setAdVisibility(zkutil::AdSpotMetaBanner, false);
    ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, false);
}

}  // namespace

// Takes over the savegame even on failure: initWith() stores it before anything can fail, so
// deleting the scene deletes it too. Callers must not use it after a null result.
LoadingSceneGame* LoadingSceneGame::create(SaveGame* saveGame, int saveType, int slot)
{
    LoadingSceneGame* scene = new LoadingSceneGame(saveType, slot);
    if (!scene->initWith(saveGame)) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

CCScene* LoadingSceneGame::sceneFor(SaveGame* saveGame, int saveType, int slot)
{
    if (LoadingSceneGame* scene = create(saveGame, saveType, slot)) {
        return scene;
    }
    return LoadingSceneMenu::createWithNotice(kLoadFailedNotice);
}

LoadingSceneGame::LoadingSceneGame(int saveType_, int slot)
    : saveType(saveType_), saveSlot(slot), game(nullptr), saveGame(nullptr), tileFrames(nullptr), lastLogged(-1)
{
    hideBanner();
}

LoadingSceneGame::~LoadingSceneGame()
{
    // The worker reads the game's map: it ends first.
    stopThread();
    delete[] tileFrames;
    // After the hand-over in State_Fade these pointers are null and the deletes do nothing; they
    // matter when the scene goes away early.
    delete game;
    delete saveGame;
}

bool LoadingSceneGame::initWith(SaveGame* saveGame_)
{
    CCAssert(saveGame_, "savegame");
    saveGame = saveGame_;
    if (game::SessionRecorder* recorder = game::SessionRecorder::active()) {
        recorder->gameOpening(*saveGame);
    }
    // release() moves the ownership to the raw member, which the destructor frees if a later step
    // of the initialisation fails.
    game = game::beginOpeningGame(*saveGame, kelmora::makeContent()).release();
    if (!game) {
        CCLog("loading: the game cannot be built from the savegame");
        return false;
    }
    if (!LoadingScene::init()) {
        return false;
    }
    // The sheets decode while the scene fades in and unloads the last one's art.
    prefetchTextures(getThemeImages(game->getTheme()));
    return true;
}

// Usable only while the scene holds its game: after initWith() has built it and before State_Fade
// or fail() clears it.
const game::Theme* LoadingSceneGame::getLoadingTheme()
{
    CCAssert(game, "game");
    return game->getTheme();
}

void LoadingSceneGame::initLoadingLists()
{
    // Known from the start: the unloading steps keep the theme's sheets that are up already
    // (a scene made ahead may have had them loaded before it runs).
    textures = getThemeImages(game->getTheme());
    sounds.clear();
    for (const char* f : kMusic) sounds.emplace_back("music", f);
    for (const char* f : kAmbientLoop) sounds.emplace_back("ambientloop", f);
}

// Frees the arguments and the savegame whatever the outcome, but never the game: null means the
// reading failed and the caller still has the game to delete. step() calls it directly rather than
// through runThread().
GameInstance* LoadingSceneGame::threadfunc_readSaveGame(ReadSaveGameArgs* args)
{
    SaveGame* saveGame = args->saveGame;
    GameInstance* game = args->game;
    delete args;
    const bool ok = game::finishOpeningGame(*game, *saveGame);
    delete saveGame;
    return ok ? game : nullptr;
}

// Runs on the worker thread and returns the table, which belongs to whoever joins the thread. It
// reads the game's map, so the game must outlive it.
void* LoadingSceneGame::threadfunc_buildTileFrames(LoadingThreadArgs* args)
{
    // Cocos2d autorelease pools belong to a thread, so the worker needs one of its own.
    CCAutoreleaseScope pool;
    LoadingScene* scene = args->scene;
    GameInstance* game = static_cast<GameInstance*>(args->arg);
    delete args;
    game::map::TileMap const* map = game->getTileMap();
    const int cells = map->getWidth() * map->getHeight();
    // One pointer per map cell, 8000 for a map of 100 by 80. The trailing parentheses set them all
    // to null, so a cell given no frame reads as null.
    TileFrame const** table = new TileFrame const*[static_cast<size_t>(cells)]();
    TileLayerBuilder::shared().assignTileFrames(map, table, true);
    scene->setLoadProgress(1.0f);
    // Reported last, when the table is complete, since step() joins the thread on this signal.
    scene->setThreadFinished();
    return table;
}

void LoadingSceneGame::deleteTileFrames(void* table)
{
    // The table travels as void*, and delete[] needs the type it was allocated with.
    delete[] static_cast<TileFrame const**>(table);
}

void LoadingSceneGame::stepGame(float dt)
{
    game->update(dt);
}

void LoadingSceneGame::fail()
{
    CCLog("loading: the savegame cannot be read; back to the menu");
    // The worker must end before the game it reads is deleted.
    stopThread();
    delete game;
    game = nullptr;
    CCDirector::sharedDirector()->replaceScene(
        CCTransitionFade::transitionWithDuration(1.0f, LoadingSceneMenu::createWithNotice(kLoadFailedNotice)));
    // Makes step() return false, so no later state touches the game that is gone.
    setLoadingState(State_Done);
}

// Textures and sounds weigh 30 points each, loadProgress 40. With 5 of 10 textures done and
// nothing else the bar shows 15; with both lists finished and loadProgress at 0.5 it shows 80. An
// empty list divides by 1 instead of 0.
float LoadingSceneGame::barPercent() const
{
    const float n = textures.empty() ? 1.f : static_cast<float>(textures.size());
    const float m = sounds.empty() ? 1.f : static_cast<float>(sounds.size());
    return 100.f * (0.3f * textureIndex / n + 0.3f * soundIndex / m + 0.4f * loadProgress);
}

void LoadingSceneGame::update(ccTime)
{
    runSteps([this] { return step(); });
}

bool LoadingSceneGame::step()
{
    waitForThreadIfAsked();
    std::lock_guard<LoadingScene> guard(*this);
    // A pause, a worker still running and the fade end the frame.
    bool more = true;
    switch (getLoadingState()) {
    case State_UnloadFrames:
        unloadTextures(0xF7);
        setLoadingState(State_UnloadTextures);
        break;
    case State_UnloadTextures:
        unloadTextures(Unload_Textures);
        setLoadingState(State_Pause);
        break;
    case State_Pause:
        setLoadingState(State_ThemeList);
        more = false;
        break;
    case State_ThemeList:
        textures = getThemeImages(game->getTheme());
        registerOnDemandImages(game->getTheme());
        resetTextureLoading();
        setLoadingState(State_Textures);
        break;
    case State_Textures:
        if (doTextureLoading()) {
            setLoadingState(State_LoadingImages);
        } else if (isTextureWaiting()) {
            more = false;
        }
        break;
    case State_LoadingImages:
        loadLoadingImages();
        setLoadingState(State_Sounds);
        break;
    case State_Sounds:
        if (doSoundLoading()) {
            setLoadingState(State_ReadSaveGame);
        }
        break;
    case State_ReadSaveGame: {
        // The last game's highlights mean nothing to this one.
        game::buttonHandler.clearHighlights();
        game::buttonHandler.clearPersistentHighlights();
        CCAssert(saveGame, "savegame");
        // Cleared before the call because the reading deletes the savegame; the destructor would
        // delete it a second time.
        SaveGame* save = saveGame;
        saveGame = nullptr;
        if (!threadfunc_readSaveGame(new ReadSaveGameArgs{this, save, game})) {
            fail();
            break;
        }
        setLoadProgress(0.5f);
        // Slot 2 with the slot or autosave type sets both type and slot. Any other type, or a
        // negative slot, passes on the slot number alone.
        if (saveSlot >= 0 && (saveType == game::SaveGameType_Slot || saveType == game::SaveGameType_Autosave)) {
            // The place chosen for the game (a new game's slot, or the savegame's own).
            game->setSaveGameLocation(saveType, saveSlot);
        } else {
            game->setSaveGameSlot(saveSlot);
        }
        setLoadingState(State_WaitForFrames);
        // The tile sheets share their frame names across themes: the game's theme wins.
        game::scenes::mapscene::loadTileSheets(game->getTheme());
        kelmora::Kelmora::instance().loadTileSets(game);
        setLoadProgress(0.6f);
        // Started last: the worker uses the map and the shared tile builder, which the reading and
        // the tile set loading above have to fill first.
        runThread(&LoadingSceneGame::threadfunc_buildTileFrames, game, &LoadingSceneGame::deleteTileFrames);
        break;
    }
    case State_WaitForFrames: {
        void* result = nullptr;
        // Polled once a frame while the worker runs. After the join the scene owns the table.
        if (joinThreadIfFinished(result)) {
            tileFrames = static_cast<TileFrame const**>(result);
            CCAssert(tileFrames != nullptr, "frames != NULL");
            setLoadProgress(0.8f);
            setLoadingState(State_Steps);
        } else {
            more = false;
        }
        break;
    }
    case State_Steps:
        setLoadProgress(1.0f);
        // Game updates start only now that the worker has been joined, as it was reading the map.
        game::runOpeningSteps(*game, [this](float dt) { stepGame(dt); });
        setLoadingState(State_Fade);
        break;
    case State_Fade: {
        // The map scene owns the game and the table from here on.
        GameInstance* g = game;
        TileFrame const** frames = tileFrames;
        game = nullptr;
        tileFrames = nullptr;
        CCScene* next = MapScene::create(g, frames);
        if (!next) {
            CCLog("loading: the map scene cannot be built; back to the menu");
            next = LoadingSceneMenu::createWithNotice(kLoadFailedNotice);
        }
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, next));
        setLoadingState(State_Done);
        break;
    }
    default: break;
    }
    const float percent = barPercent();
    // Logs only when the rounded percentage changes: 14.6 and 15.2 both count as 15. The starting
    // value of -1 lets 0 be logged as well.
    if (std::lround(percent) != std::lround(lastLogged)) {
        CCLog("loading: game %ld %%", std::lround(percent));
        lastLogged = percent;
    }
    setProgress(percent);
    return more && getLoadingState() != State_Done;
}
