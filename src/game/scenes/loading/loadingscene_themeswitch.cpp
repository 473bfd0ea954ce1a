/*
 * Swaps the art of a running map for another theme's, at most one state per frame, while the map
 * scene waits beneath on the director's stack. start builds the scene, pauses the map and pushes
 * the scene over it; update is the state machine that does the rest. The order matters: what
 * refers to the old art lets go first, then frames and textures are unloaded, then the new sheets
 * load, and only then does the worker build the tile frames that the map layer takes. The map
 * scene is retained throughout, while the game is held by a plain pointer.
 */
#include "game/scenes/loading/loadingscene_themeswitch.h"

#include <algorithm>
#include <cmath>

#include "CCDirector.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/drawables/drawable.h"
#include "game/gameinstance.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/mapscene/weatherlayer.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "kelmora/kelmora.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/engine/animationscript.h"

using namespace cocos2d;
using game::GameInstance;
using game::Theme;
using game::drawables::Drawable;
using game::scenes::mapscene::MapScene;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;
using game::scenes::mapscene::TileMapLayer;

const char* const LoadingSceneThemeSwitch::kVeinsScript = "ani_metal_veins_00";

namespace {

// The drawables of the map's objects that have one, in list order.
std::vector<Drawable*> drawablesOf(GameInstance* game)
{
    // Gathered into a list of its own, so a callback that alters the map's objects does not
    // disturb the loop over the result. The cast gives null for an object without a drawable as
    // well as for one of another type, and both are left out.
    std::vector<Drawable*> out;
    if (!game || !game->getTileMap()) {
        return out;
    }
    for (game::map::MapObject* object : game->getTileMap()->getObjects()) {
        if (Drawable* d = dynamic_cast<Drawable*>(object->peekDrawable())) {
            out.push_back(d);
        }
    }
    return out;
}

}  // namespace

LoadingSceneThemeSwitch* LoadingSceneThemeSwitch::create(GameInstance* game, MapScene* mapScene, Theme const* oldTheme,
                                                         Theme const* newTheme)
{
    LoadingSceneThemeSwitch* scene = new LoadingSceneThemeSwitch(game, mapScene, oldTheme, newTheme);
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

LoadingSceneThemeSwitch::LoadingSceneThemeSwitch(GameInstance* game_, MapScene* mapScene_, Theme const* oldTheme_,
                                                 Theme const* newTheme_)
    : game(game_), mapScene(mapScene_), oldTheme(oldTheme_), newTheme(newTheme_), lastLogged(-1)
{
    zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
    ads->setAdVisibility(zkutil::AdSpotMetaBanner, false);
    ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, false);
    CC_SAFE_RETAIN(mapScene);
}

// The base destructor stops the worker too, but it runs after this body, when the map scene may
// already be gone. So the thread is joined here, before the release.
LoadingSceneThemeSwitch::~LoadingSceneThemeSwitch()
{
    // The worker reads the map of the scene's game.
    stopThread();
    CC_SAFE_RELEASE(mapScene);
}

bool LoadingSceneThemeSwitch::start(MapScene* mapScene, Theme const* oldTheme, Theme const* newTheme)
{
    // Built before anything is paused, so a false return leaves the map running as it was.
    LoadingSceneThemeSwitch* scene = create(mapScene->getGame(), mapScene, oldTheme, newTheme);
    if (!scene) {
        return false;
    }
    if (TileMapLayer* layer = mapScene->getTileMapLayer()) {
        layer->stopFastForward();
        layer->pauseSchedulerAndActions();
    }
    if (CCNode* hud = static_cast<CCNode*>(mapScene->getHudLayer())) {
        hud->pauseSchedulerAndActions();
    }
    CCDirector::sharedDirector()->pushScene(CCTransitionFade::transitionWithDuration(1.0f, scene));
    return true;
}

void LoadingSceneThemeSwitch::initLoadingLists()
{
    // Runs inside init, so the game must carry the new theme before the scene is created.
    // unloadTextures also reads this list: sheets both themes use stay in the cache and are not
    // loaded again.
    textures = getThemeImages(game->getTheme());
    registerOnDemandImages(game->getTheme());
    sounds.clear();
}

std::vector<std::string> LoadingSceneThemeSwitch::oldOnlyTextures(Theme const* oldTheme, Theme const* newTheme)
{
    std::vector<std::string> out;
    // The list holds names without an extension while the cache is keyed by file, so an entry
    // "images/a" comes out as "images/a.png".
    const TextureList now = getThemeImages(newTheme);
    for (TextureListEntry const& entry : getThemeImages(oldTheme)) {
        if (std::find(now.begin(), now.end(), entry) == now.end()) {
            out.push_back(entry.first + ".png");
        }
    }
    return out;
}

void LoadingSceneThemeSwitch::checkOldTextures()
{
    // Only logs, and has to run before the textures are unloaded, while the old ones can still be
    // looked up. A single reference means that just the cache holds the texture, so
    // removeUnusedTextures will evict it.
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (std::string const& key : oldOnlyTextures(oldTheme, newTheme)) {
        CCTexture2D* texture = cache->textureForKey(key.c_str());
        if (!texture) {
            CCLog("theme switch: the old texture %s was not loaded", key.c_str());
        } else if (!texture->isSingleRefrence()) {
            // Its holders keep it; it goes when the last one lets go.
            CCLog("theme switch: the old texture %s is still held elsewhere (%u references)", key.c_str(),
                  texture->retainCount());
        }
    }
}

void LoadingSceneThemeSwitch::update(ccTime)
{
    // The wait comes before the guard is taken, so this thread does not sit on the scene's lock
    // while the worker is still reporting.
    waitForThreadIfAsked();
    std::lock_guard<LoadingScene> guard(*this);
    TileMapLayer* layer = mapScene->getTileMapLayer();
    switch (getLoadingState()) {
    case State_Save:
        // A failed save is logged and the switch goes on.
        if (!mapScene->saveCurrentGame()) {
            CCLog("theme switch: the game could not be saved");
        }
        setLoadProgress(0.1f);
        setLoadingState(State_Drop);
        break;
    case State_Drop:
        // The tiles, flocks, weather and drawables let go of the old art before the unload states,
        // because a texture that something still holds is not evicted.
        if (layer) {
            layer->clearTiles();
            layer->removeFlocks();
        }
        TileLayerBuilder::shared().clear();
        if (layer && layer->getWeatherLayer()) {
            layer->getWeatherLayer()->clear();
        }
        for (Drawable* d : drawablesOf(game)) {
            d->onThemeDropped(oldTheme);
        }
        zkutil::AnimationScriptRegistry::removeScript(kVeinsScript);
        setLoadProgress(0.2f);
        setLoadingState(State_UnloadFrames);
        break;
    case State_UnloadFrames:
        unloadTextures(0xF6);
        setLoadingState(State_UnloadTextures);
        break;
    case State_UnloadTextures:
        checkOldTextures();
        unloadTextures(Unload_Textures);
        setLoadingState(State_Pause);
        break;
    // Does nothing but let a frame pass, in which the director empties the autorelease pool.
    case State_Pause: setLoadingState(State_Reset); break;
    case State_Reset:
        resetTextureLoading();
        prefetchTextures(textures);
        setLoadingState(State_Textures);
        break;
    case State_Textures:
        if (doTextureLoading()) {
            setLoadingState(State_LoadingImages);
        }
        break;
    case State_LoadingImages:
        loadLoadingImages();
        setLoadingState(State_Pause2);
        break;
    case State_Pause2: setLoadingState(State_StartFrames); break;
    case State_StartFrames:
        setLoadingState(State_WaitForFrames);
        // The sheets are loaded on this thread, before the worker that builds the tile frames
        // starts. deleteTileFrames frees the table if the scene goes before the result is
        // collected.
        game::scenes::mapscene::loadTileSheets(game->getTheme());
        kelmora::Kelmora::instance().loadTileSets(game);
        setLoadProgress(0.3f);
        runThread(&LoadingSceneGame::threadfunc_buildTileFrames, game, &LoadingSceneGame::deleteTileFrames);
        break;
    case State_WaitForFrames: {
        void* result = nullptr;
        if (joinThreadIfFinished(result)) {
            TileFrame const** table = static_cast<TileFrame const**>(result);
            CCAssert(table != nullptr, "frames != NULL");
            if (layer) {
                layer->initTiles(table);
            }
            // Once joined, the table belongs to this state. Only the array of pointers is freed,
            // not the frames, and initTiles must not keep the array itself.
            delete[] table;
            setLoadProgress(1.0f);
            setLoadingState(State_ThemeChanged);
        }
        break;
    }
    case State_ThemeChanged:
        CCAssert(game->getTheme() == newTheme, "game->getTheme() == new_theme");
        for (Drawable* d : drawablesOf(game)) {
            d->onThemeChanged(oldTheme, newTheme);
        }
        if (layer && layer->getWeatherLayer()) {
            layer->getWeatherLayer()->setup();
        }
        if (layer) {
            layer->updateVisibleArea();
        }
        setLoadingState(State_Pop);
        break;
    case State_Pop: {
        // The director changes scenes on its next loop, so this scene and the map layer are still
        // there for the lines below. State_Done has no case, so a further update does no more
        // work.
        CCDirector::sharedDirector()->popScene();
        if (layer) {
            layer->resumeSchedulerAndActions();
        }
        if (CCNode* hud = static_cast<CCNode*>(mapScene->getHudLayer())) {
            hud->resumeSchedulerAndActions();
        }
        // The constructor hid the banner for everyone; here it returns only for a profile with
        // ads.
        const bool ads = game::UserProfile::getInstance()->hasAds();
        zkutil::AdManager::sharedInstance()->setAdVisibility(zkutil::AdSpotMetaBanner, ads);
        zkutil::AdManager::sharedInstance()->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, ads);
        setLoadingState(State_Done);
        break;
    }
    default: break;
    }
    // Textures make up 70 points and loadProgress 30. With 5 of 10 sheets loaded and loadProgress
    // at 0.2 that is 35 + 6 = 41. An empty list divides by 1 rather than 0.
    const float n = textures.empty() ? 1.f : static_cast<float>(textures.size());
    const float percent = 100.f * (0.7f * textureIndex / n + 0.3f * loadProgress);
    // Logs once per whole percent; lastLogged starts at -1, so 0 is logged too.
    if (std::lround(percent) != std::lround(lastLogged)) {
        CCLog("loading: theme %ld %%", std::lround(percent));
        lastLogged = percent;
    }
    setProgress(percent);
}
