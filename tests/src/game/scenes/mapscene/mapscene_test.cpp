// The map scene: saving with camera, town name and thumbnail into the right place, the
// construction state, and the music it chooses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CCImage.h"
#include "game/audio/gamesounds.h"
#include "game/savegames/savegame.h"
#include "mapscene_test_support.h"

using namespace cocos2d;

namespace maptest {
namespace {

// The file's bytes unchanged, since a picture and a save pass through here. A file that can't be
// opened reads as an empty string.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The caller owns the returned objects and deletes them, as townIn does.
std::vector<game::SaveGame*> savesOf(unsigned mask)
{
    return game::SaveGame::getAvailableSaveGames(mask);
}

// The town name saved in that slot, or "-" when no save of the type has it. The loop runs on after
// a match because each listed save must be deleted.
std::string townIn(unsigned type, int slot)
{
    std::string name = "-";
    for (game::SaveGame* s : savesOf(type)) {
        if (s->getSlot() == slot) name = s->getTownName();
        delete s;
    }
    return name;
}

TEST_F(MapSceneTest, SavingStoresCameraTownNameAndThumbnail)
{
    show(newGame());
    // A zoom unlike the 0.0f fallback used below, so a property that was not stored fails the
    // check.
    layer->setZoom(1.25f);
    ASSERT_TRUE(scene->saveCurrentGame());
    game::GameInstance* g = scene->getGame();
    EXPECT_EQ("Velmarsk", g->getTownName());
    EXPECT_EQ(game::SaveGameType_Slot, g->getSaveGameType());
    EXPECT_EQ(0, g->getSaveGameSlot());
    EXPECT_EQ(layer->getCameraCentreTile().x, g->getProperties().get("camera.center.x", -1));
    EXPECT_EQ(layer->getCameraCentreTile().y, g->getProperties().get("camera.center.y", -1));
    EXPECT_FLOAT_EQ(1.25f, g->getProperties().get("camera.zoom", 0.0f));
    EXPECT_EQ("Velmarsk", townIn(game::SaveGameType_Slot, 0));

    const std::string jpeg = readFile(data.file("savegames/save00/thumbnail.jpg"));
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(jpeg.data(), static_cast<int>(jpeg.size())));
    // The thumbnail is 0.12 of the 480 x 320 screen with the fraction cut off: 57.6 gives 57 and
    // 38.4 gives 38.
    EXPECT_EQ(static_cast<int>(480 * 0.12f), image.getWidth());
    EXPECT_EQ(static_cast<int>(320 * 0.12f), image.getHeight());
}

TEST_F(MapSceneTest, ThumbnailLeavesOutTheOverlay)
{
    show(newGame());
    // Opaque magenta, so large and so far offset that it covers the view wherever the camera
    // stands.
    CCLayerColor* mark = CCLayerColor::layerWithColorWidthHeight(ccc4(255, 0, 255, 255), 100000, 100000);
    mark->setPosition(CCPoint(-50000, -50000));
    layer->getOverlayNode()->addChild(mark);
    frame(1.0 / 60);
    // The mark has to be on the screen first, otherwise finding no magenta in the texture would
    // prove nothing.
    EXPECT_TRUE(testsupport::colorNear(at(240, 160), testsupport::Rgba{255, 0, 255, 255}));
    CCRenderTexture* texture = scene->renderMapToTexture(0.25f);
    ASSERT_NE(nullptr, texture);
    texture->end();
    CCImage* image = texture->newCCImage();
    ASSERT_NE(nullptr, image);
    int magenta = 0;
    const unsigned char* px = image->getData();
    for (int i = 0; i < image->getWidth() * image->getHeight(); ++i) {
        // Four bytes a pixel, with loose bounds for blending: 255, 0, 255 counts, while white
        // fails on its green.
        magenta += (px[i * 4] > 200 && px[i * 4 + 1] < 60 && px[i * 4 + 2] > 200) ? 1 : 0;
    }
    // Released only after the loop, as px points into the image's own data.
    image->release();
    EXPECT_EQ(0, magenta);
}

TEST_F(MapSceneTest, WithEverySlotTakenTheGameGoesToTheAutosave)
{
    show(newGame());
    // Each slot gets its own town name, so the loop at the end can tell if one was overwritten.
    for (int slot = 0; slot < 12; ++slot) {
        scene->getGame()->setTownName("Town " + std::to_string(slot));
        ASSERT_TRUE(scene->save(game::SaveGameType_Slot, slot));
    }
    game::GameInstance* fresh = scene->getGame();
    fresh->setTownName("Newtown");
    // It is still the same game object, so the place left by the twelve saves is taken away and it
    // counts as never saved.
    fresh->setSaveGameLocation(game::SaveGameType_None, -1);
    testsupport::LogCapture log;
    ASSERT_TRUE(scene->saveCurrentGame());
    EXPECT_TRUE(log.contains("autosave"));
    // The player is told where the town went.
    ASSERT_EQ(1u, scene->getHudLayer()->getUiStates().size());
    EXPECT_EQ("Newtown", townIn(game::SaveGameType_Autosave, 0));
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ("Town " + std::to_string(slot), townIn(game::SaveGameType_Slot, slot));
    }
    // Saving again stays there.
    ASSERT_TRUE(scene->saveCurrentGame());
    EXPECT_EQ(game::SaveGameType_Autosave, fresh->getSaveGameType());
}

TEST_F(MapSceneTest, AGameFromTheAutosaveSavesBackThere)
{
    show(newGame());
    game::GameInstance* g = scene->getGame();
    g->setTownName("Numbered");
    ASSERT_TRUE(scene->save(game::SaveGameType_Slot, 0));
    // The whole file is kept, as a rewrite under the same town name would pass the name check
    // alone.
    const std::string before = readFile(data.file("savegames/save00/save"));
    g->setTownName("Autosaved");
    g->setSaveGameLocation(game::SaveGameType_Autosave, 0);
    ASSERT_TRUE(scene->saveCurrentGame());
    EXPECT_EQ("Autosaved", townIn(game::SaveGameType_Autosave, 0));
    EXPECT_EQ("Numbered", townIn(game::SaveGameType_Slot, 0));
    EXPECT_EQ(before, readFile(data.file("savegames/save00/save")));
}

TEST_F(MapSceneTest, SettingTheCurrentStateAgainChangesNothing)
{
    show(newGame());
    EXPECT_EQ(0, scene->getState());
    scene->setState(MapScene::State_StreetConstruction);
    EXPECT_EQ(2, scene->getState());
    scene->setState(MapScene::State_StreetConstruction);
    EXPECT_EQ(2, scene->getState());
}

// The ambience's pause counts from the map's start, not from the time spent on an earlier map.
TEST_F(MapSceneTest, AShownMapWaitsTheAmbiencesWholePause)
{
    // gameSounds outlives a single map, so its timer is first driven past the pause, as a long
    // stay on an earlier map would do.
    game::audio::gameSounds.update(nullptr, 2 * game::audio::GameSounds::kAmbientPause);
    ASSERT_LT(game::audio::GameSounds::kAmbientPause, game::audio::gameSounds.getAmbientTimer());
    show(newGame());
    // show runs two frames of 1/60 s, so a timer started with the map stands near 0.03.
    EXPECT_GT(1.0f, game::audio::gameSounds.getAmbientTimer());
}

TEST_F(MapSceneTest, MusicNeverRepeatsAndFastForwardPlaysItsSequence)
{
    show(newGame());
    ASSERT_NE(nullptr, scene->getMusicPlayer());
    std::string previous = scene->getCurrentTrack();
    EXPECT_EQ(0u, previous.find("bgm/bgm_ingame_"));
    for (int i = 0; i < 30; ++i) {
        // playNextMusic leaves a playing track alone, so the track is stopped before each request.
        // The name passed in is the one that must not come again.
        scene->stopMusic();
        scene->playNextMusic(previous);
        ASSERT_NE(previous, scene->getCurrentTrack());
        EXPECT_EQ(0u, scene->getCurrentTrack().find("bgm/bgm_ingame_"));
        previous = scene->getCurrentTrack();
    }
    // While a track plays, asking for the next changes nothing.
    scene->playNextMusic(previous);
    EXPECT_EQ(previous, scene->getCurrentTrack());

    // Fast forward replaces the playing track by itself, with no stop before it.
    layer->toggleFastForward();
    EXPECT_EQ("bgm/sfx_playeractions_ffw_speedup", scene->getCurrentTrack());
    // The first round goes from the speed-up to the loop, the second from the loop to itself.
    for (int i = 0; i < 2; ++i) {
        const std::string ended = scene->getCurrentTrack();
        scene->stopMusic();
        scene->playNextMusic(ended);
        EXPECT_EQ("bgm/sfx_playeractions_ffw2_loop", scene->getCurrentTrack());
    }
    layer->stopFastForward();
    EXPECT_EQ("bgm/sfx_playeractions_ffw_slowdown", scene->getCurrentTrack());
    scene->stopMusic();
    // Once the slowdown has ended, the choice returns to the ordinary tracks.
    scene->playNextMusic("bgm/sfx_playeractions_ffw_slowdown");
    EXPECT_EQ(0u, scene->getCurrentTrack().find("bgm/bgm_ingame_"));
}

}  // namespace
}  // namespace maptest
