/*
 * Runs a game in progress: the scene takes over the game, puts the tile map layer under the HUD
 * and passes changes of state on to both. Music keeps going because a finished player reports back
 * and the name of its track decides the next one; the birdsong restarts in a similar way. Saving
 * stores the camera and a thumbnail of the map along with the game. Both layers are retained here
 * beyond their place in the node tree, since they must let go of the game before the scene deletes
 * it.
 */
#include "game/scenes/mapscene/mapscene.h"

#include <memory>
#include <vector>

#include "CCActionManager.h"
#include "CCDirector.h"
#include "CCGL.h"
#include "CCImage.h"
#include "CCLayer.h"
#include "CCRenderTexture.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "game/action.h"
#include "game/audio/gamesounds.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/savegames/savegame.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/question.h"
#include "game/userprofile.h"
#include "kelmora/action_kinds.h"
#include "kelmora/analytics.h"
#include "kelmora/dailyrewards.h"
#include "util/renderswitchnode.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
// Fills the scene behind the map and also clears the thumbnail texture, so places without map look
// alike in both.
const ccColor4B kBackground = {123, 135, 5, 255};
// Not a track: passed to playNextMusic() as the previous track, it asks for the jingle below.
const char* const kScenarioFinished = "scenarioFinished";
const char* const kFinishedJingle = "bgm/sfx_messages_mainquest_completed";
const char* const kSpeedUp = "bgm/sfx_playeractions_ffw_speedup";
const char* const kSpeedLoop = "bgm/sfx_playeractions_ffw2_loop";
const char* const kSlowDown = "bgm/sfx_playeractions_ffw_slowdown";
const char* const kBirdsong = "bgm/sfx_environment_basic_birdsong_loop";
}  // namespace

const char* const MapScene::kDefaultTownName = game::kDefaultTownName;

MapSceneHooks& mapSceneHooks()
{
    static MapSceneHooks hooks;
    return hooks;
}

void resetMapSceneHooks()
{
    mapSceneHooks() = MapSceneHooks();
}

MapScene::MapScene() = default;

// The order matters: the reward callback and the sound object refer to this scene and its map
// layer and are cleared first, then each layer detaches from the game, and only then is the game
// deleted. Either layer may be null when init() stopped early.
MapScene::~MapScene()
{
    kelmora::dailyrewards::setRewardOffer(nullptr);
    audio::gameSounds.setTileMapLayer(nullptr);
    stopMusic();
    stopAmbientLoop();
    if (hud) {
        hud->detachFromGame();
        hud->release();
    }
    removeAllChildrenWithCleanup(true);
    if (mapLayer) {
        // A frame's actions may hold the layer past this scene: it lets go of the game first.
        mapLayer->detachFromGame();
        mapLayer->release();
    }
    delete game;
}

// On failure the delete runs the destructor, which also deletes the game, so a caller that gets
// null must not touch the game again.
MapScene* MapScene::create(GameInstance* game, TileFrame const** tileFrames)
{
    MapScene* scene = new MapScene();
    if (!scene->init(game, tileFrames)) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool MapScene::init(GameInstance* game_, TileFrame const** tileFrames)
{
    game = game_;
    if (!CCScene::init()) {
        delete[] tileFrames;
        return false;
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    CCLayerColor* background = CCLayerColor::layerWithColorWidthHeight(kBackground, win.width, win.height);
    background->setAnchorPoint(CCPoint(0, 0));
    addChild(background, -1);

    mapLayer = TileMapLayer::create(this, game->getTileMap(), tileFrames);
    if (!mapLayer) {
        return false;
    }
    mapLayer->setAnchorPoint(CCPoint(0, 0));
    mapLayer->retain();
    addChild(mapLayer, 50);
    audio::gameSounds.setTileMapLayer(mapLayer);
    audio::gameSounds.restartAmbientPause();

    setState(State_Normal);
    hud = HudLayer::node(this);
    hud->retain();
    addChild(hud, 100);
    RenderSwitchNode::setRenderMask(0);
    kelmora::dailyrewards::setRewardOffer([this] { showDailyRewardQuestion(); });
    showDailyRewardQuestion();
    return true;
}

// The map layer leaves the old state while getState() still returns it and enters the new one
// after the change; the HUD hears last. Asking for the current state does nothing, so leave and
// enter calls stay paired.
void MapScene::setState(int s)
{
    if (s == state) {
        return;
    }
    const int old = state;
    if (mapLayer) mapLayer->leaveState(old);
    state = s;
    if (mapLayer) mapLayer->onEnterState(s);
    if (hud) hud->onMapStateChanged(s);
}

void MapScene::onEnterTransitionDidFinish()
{
    CCScene::onEnterTransitionDidFinish();
    playNextMusic("");
    startAmbientLoop();
}

void MapScene::onExit()
{
    stopMusic();
    stopAmbientLoop();
    CCScene::onExit();
}

// Chooses by speed and by the track that just ended. At speed 2 it plays the speed-up sound, then
// the loop again and again; back at speed 1, the end of the loop brings the slow-down sound, and
// after that an ordinary track. A track still playing is left alone, so a change that must be
// heard at once needs stopMusic() first.
void MapScene::playNextMusic(std::string const& previousTrack)
{
    if (musicPlayer && musicPlayer->getState() == zkutil::AudioPlayer::State_Playing) {
        return;
    }
    stopMusic();
    std::string name;
    bool ambient = true;
    if (previousTrack == kScenarioFinished) {
        name = kFinishedJingle;
        ambient = false;
    } else if (mapLayer && mapLayer->getSpeed() > 1) {
        name = (previousTrack == kSpeedUp || previousTrack == kSpeedLoop) ? kSpeedLoop : kSpeedUp;
        ambient = false;
    } else if (currentTrack == kSpeedLoop) {
        name = kSlowDown;
    } else {
        // Draws a number from 1 to 5 and repeats the draw while it names the track that just
        // ended.
        do {
            name = "bgm/bgm_ingame_" + std::to_string(zkutil::viewRand.nextInt(5) % 5 + 1);
        } while (name == previousTrack);
    }
    currentTrack = name;
    if (name.empty()) {
        audio::gameSounds.setEnabled(true);
        return;
    }
    if (zkutil::AudioPlayer* player = zkutil::SoundEngine::sharedInstance()->createAudioPlayer("music", name)) {
        player->setFinishedCallback(this, audiofinished_selector(MapScene::onMusicFinished));
        player->retain();
        musicPlayer = player;
        if (UserProfile::getInstance()->getVolumeMusic() >= 0.1f) {
            player->play();
        }
    }
    audio::gameSounds.setEnabled(ambient);
}

void MapScene::onMusicFinished(zkutil::AudioPlayer* player)
{
    // Copied first, because playNextMusic() releases the player.
    const std::string finished = player ? player->getFileName() : std::string();
    playNextMusic(finished);
}

void MapScene::stopMusic()
{
    if (musicPlayer) {
        // The callback goes first, so stopping cannot report a finished track and start the next
        // one.
        musicPlayer->setFinishedCallback(nullptr, nullptr);
        musicPlayer->stop();
        musicPlayer->release();
        musicPlayer = nullptr;
    }
    audio::gameSounds.setEnabled(true);
}

// Loops by hand: when the sound ends, onAmbientLoopFinished() calls this again, and a player that
// is no longer playing is replaced by a new one.
void MapScene::startAmbientLoop()
{
    if (ambientPlayer && ambientPlayer->getState() == zkutil::AudioPlayer::State_Playing) {
        return;
    }
    stopAmbientLoop();
    if (zkutil::AudioPlayer* player =
            zkutil::SoundEngine::sharedInstance()->createAudioPlayer("ambientloop", kBirdsong)) {
        player->setFinishedCallback(this, audiofinished_selector(MapScene::onAmbientLoopFinished));
        player->retain();
        ambientPlayer = player;
        player->play();
    }
}

void MapScene::onAmbientLoopFinished(zkutil::AudioPlayer*)
{
    startAmbientLoop();
}

void MapScene::stopAmbientLoop()
{
    if (ambientPlayer) {
        ambientPlayer->setFinishedCallback(nullptr, nullptr);
        ambientPlayer->stop();
        ambientPlayer->release();
        ambientPlayer = nullptr;
    }
}

void MapScene::showDailyRewardQuestion()
{
    // One question at a time: the flag stays set until the player accepts, which is why the
    // question has no cancel button to leave by.
    if (dailyRewardOpen || !hud || !kelmora::dailyrewards::isRewardReady()) {
        return;
    }
    const std::vector<eco::ResourceAmount> reward = kelmora::dailyrewards::computeReward();
    Question* question = Question::create("T_GAME_DAILYREWARD_INGAME", reward);
    if (!question) {
        return;
    }
    question->showOkButton(true);
    question->showCancelButton(false);
    question->setOkCallback(this, int_selector(MapScene::onDailyRewardAccepted), 0);
    hud->pushUiState(QuestionUiState::create(question));
    dailyRewardOpen = true;
}

void MapScene::onDailyRewardAccepted(int)
{
    // What is due now (the offer may have waited a while); granted through the door.
    if (game) {
        executeAction(*game, kelmora::dailyRewardAction(kelmora::dailyrewards::computeReward()));
    } else {
        CCLog("daily reward: no game to grant the reward to");
    }
    dailyRewardOpen = false;
}

void MapScene::pauseMap()
{
    if (mapLayer) mapLayer->requestPause();
}

void MapScene::resumeMap()
{
    if (mapLayer) mapLayer->resume();
}

// Play time is flushed before the session ends. Selectors and actions are stopped so that nothing
// of the map runs on; this comes before the next scene is made, as removeAllActions() would also
// take actions that scene had started.
void MapScene::returnToMenu()
{
    if (hud) hud->flushPlayTime();
    kelmora::analytics::endMapSession(game);
    if (hud) hud->unscheduleAllSelectors();
    if (mapLayer) mapLayer->unscheduleAllSelectors();
    CCActionManager::sharedManager()->removeAllActions();
    CCScene* next = mapSceneHooks().menuScene ? mapSceneHooks().menuScene() : nullptr;
    if (!next) next = CCScene::node();
    CCDirector::sharedDirector()->replaceScene(next);
}

// The result covers the game alone: whether the profile was saved goes to the HUD, and only when
// the game itself was saved. The notice about the autosave appears even if `tellFailure` is false.
bool MapScene::saveCurrentGame(bool tellFailure)
{
    const bool profileSaved = UserProfile::getInstance()->save();
    int type = game->getSaveGameType();
    int slot = game->getSaveGameSlot();
    if (slot < 0 || (type != SaveGameType_Autosave && type != SaveGameType_Slot)) {
        type = SaveGameType_Slot;
        slot = SaveGame::findFreeSlot(SaveGameType_Slot);
        if (slot < 0) {
            // Every numbered slot holds a town: the game goes to the autosave instead.
            CCLog("map scene: every savegame slot is taken, the game is saved as the autosave");
            type = SaveGameType_Autosave;
            slot = 0;
            if (hud) {
                if (Question* question = Question::createWithText("T_GAME_SAVED_AS_AUTOSAVE")) {
                    question->showCancelButton(false);
                    hud->pushUiState(QuestionUiState::create(question));
                }
            }
        }
    }
    const bool saved = save(type, slot);
    if (tellFailure && hud) {
        if (!saved) {
            hud->showSaveFailed();
        } else {
            hud->profileSaveOutcome(profileSaved);
        }
    }
    return saved;
}

// The camera goes into the game as an action before writing, so the save holds the place and scale
// shown now. A thumbnail that cannot be made stays empty and does not stop the save.
bool MapScene::save(int saveGameType, int slot)
{
    if (mapLayer) {
        const TilePosition centre = mapLayer->getCameraCentreTile();
        executeAction(*game, Action("camera", {std::to_string(centre.x), std::to_string(centre.y),
                                               actionNumber(mapLayer->getScale())}));
    }
    std::string thumbnail;
    if (CCRenderTexture* texture = renderMapToTexture(kThumbnailScale)) {
        texture->end();
        if (CCImage* image = texture->newCCImage()) {
            std::vector<unsigned char> jpeg;
            if (image->saveToMemory(jpeg, CCImage::kFmtJpg)) {
                thumbnail.assign(jpeg.begin(), jpeg.end());
            }
            image->release();
        }
    }
    return saveGameTo(*game, saveGameType, slot, thumbnail);
}

CCRenderTexture* MapScene::renderMapToTexture(float scale)
{
    if (!mapLayer) {
        return nullptr;
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    CCRenderTexture* texture = CCRenderTexture::renderTextureWithWidthAndHeight(
        static_cast<int>(win.width * scale), static_cast<int>(win.height * scale), kCCTexture2DPixelFormat_RGB565);
    if (!texture) {
        return nullptr;
    }
    // The bits are swapped only while the map is drawn and set back below; otherwise the screen
    // would go on drawing what is meant for the texture.
    RenderSwitchNode::disableRenderBit(0);
    RenderSwitchNode::enableRenderBit(1);
    texture->beginWithClear(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1.0f);
    // The whole screen shrunk into the texture.
    const CCSize tex = texture->getSprite()->getTexture()->getContentSizeInPixels();
    const CCSize pixels = CCDirector::sharedDirector()->getWinSizeInPixels();
    // Taken from the real texture size, so cutting it to whole numbers cannot shift the picture. A
    // texture 120 wide for a window of 1000 gives r = 0.12 and bounds of about ±8.33, which scale
    // drawing to 0.12 of its width.
    const float r = tex.width / pixels.width;
    const float q = tex.height / pixels.height;
    glOrthof(-1.0f / r, 1.0f / r, -1.0f / q, 1.0f / q, -1.0f, 1.0f);
    glViewport(0, 0, static_cast<GLsizei>(tex.width), static_cast<GLsizei>(tex.height));
    mapLayer->visit();
    RenderSwitchNode::disableRenderBit(1);
    RenderSwitchNode::enableRenderBit(0);
    return texture;
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
