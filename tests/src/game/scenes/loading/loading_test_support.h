/*
 * Gives each loading test the same starting point and clears it away afterwards. SetUp and
 * TearDown mirror each other because the hooks, the frame budget and the singletons are
 * process-wide, so a setting left behind would carry over into the next test. In between, a test
 * puts a scene on the director and hands out frames with runUntil until a condition on the running
 * scene holds. saveTown writes real save folders for the loading scenes to read back, and percents
 * with inOrder turns captured log lines into a sequence of bar values to check.
 */
#pragma once
// The loading scenes on a headless screen with the generated bundle: the content and its
// drawables, the string table, the sound pools of the start-up, a scratch writable folder and
// the scene flow's hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/eco/broker.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/scenes/loading/loading_flow.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/savegametab.h"
#include "game/scenes/scenarioselectiontab.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "zklang/zklang.h"
#include "zkutil/rand.h"

namespace loadtest {

using game::scenes::mapscene::MapScene;

class LoadingTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        // Fixed seeds make the numbers drawn from both generators repeat from run to run.
        zkutil::globalRand.setSeed(4711);
        zkutil::viewRand.setSeed(4711);
        zkutil::LanguageParserOSXStrings parser;
        // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(parser.loadLanguage("l10n"));
        zkutil::SoundEngine* sounds = zkutil::SoundEngine::sharedInstance();
        sounds->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
        sounds->createSoundPool("ambient", 5, zkutil::AudioType_Sfx, 22050, 1);
        sounds->createSoundPool("ambientloop", 1, zkutil::AudioType_Sfx, 22050, 2);
        kelmora::Kelmora::instance();
        kelmora::installDrawables();
        game::scenes::installLoadingScenes();
        // The frames wait for the worker and take one step each: a test's frame counts hold
        // under any load.
        LoadingScene::setWaitForWorker(true);
        LoadingScene::setFrameBudget(0);
    }
    void TearDown() override
    {
        // The last scene has to go while the drawables, hooks and strings it uses are still
        // installed. replaceScene takes effect in a later frame, hence the frames before the first
        // uninstall.
        director->replaceScene(cocos2d::CCScene::node());
        frame(0);
        frame(0);
        kelmora::uninstallDrawables();
        game::scenes::mapscene::TileLayerBuilder::shared().clear();
        game::scenes::mapscene::resetMapSceneHooks();
        game::scenes::ScenarioSelectionTab::setGameLoadingScene(nullptr);
        game::scenes::SavegameTab::setGameLoadingScene(nullptr);
        MenuScene::resetHooks();
        LoadingScene::setTileLayerClearer(nullptr);
        kelmora::Kelmora::setTileSetLoader(nullptr);
        LoadingScene::setWaitForWorker(false);
        LoadingScene::setFrameBudget(LoadingScene::kFrameBudget);
        game::UserProfile::purgeInstance();
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }

    // Runs frames of 1/60 s until the test holds (true) or the frames run out (false).
    bool runUntil(std::function<bool()> const& done, int maxFrames = 2000)
    {
        // The condition is tested before each frame, so one that already holds costs no frame; the
        // check after the loop catches one made true by the last frame. 2000 frames are about 33 s
        // of scene time.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) {
                return true;
            }
            frame(1.0 / 60);
        }
        return done();
    }
    MapScene* runningMap() { return dynamic_cast<MapScene*>(director->getRunningScene()); }
    MenuScene* runningMenu()
    {
        cocos2d::CCScene* running = director->getRunningScene();
        // During a fade the running scene is the transition itself, so the menu counts as running
        // once the fade is over.
        if (!running || !running->getChildren() || dynamic_cast<cocos2d::CCTransitionScene*>(running)) {
            return nullptr;
        }
        for (cocos2d::CCObject* child : running->getChildren()->data()) {
            if (MenuScene* m = dynamic_cast<MenuScene*>(child)) return m;
        }
        return nullptr;
    }

    // The scenario of maps.csv with the map file; the caller owns it.
    static game::Scenario* scenario(std::string const& mapFile)
    {
        // Keeps the first match and deletes the rest, later duplicates included. Null if no
        // scenario has the map file.
        game::Scenario* found = nullptr;
        for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
            if (!found && s->getMapFile() == mapFile) {
                found = s;
            } else {
                delete s;
            }
        }
        return found;
    }

    // A summer grass town with forests, saved to numbered slot `slot`.
    void saveTown(int slot, std::string const& name = "Lakeside")
    {
        std::unique_ptr<game::GameInstance> g(new game::GameInstance(kelmora::makeContent()));
        game::map::TileMap* map = new game::map::TileMap(48, 48);
        map->setTileGrounds(0, 0, 48, 48, &kelmora::grounds::grass, 0);
        g->setTileMap(map);
        g->setTheme(&kelmora::themes::summer);
        g->setTownName(name);
        for (int i = 0; i < 4; ++i) {
            game::map::Building* b = kelmora::buildings::forest1x1.createInstance();
            // A building the map refuses still belongs to the caller.
            if (!map->add(20 + 2 * i, 20, b)) delete b;
        }
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, slot);
        ASSERT_TRUE(save->createFolder());
        ASSERT_TRUE(save->save());
        g.reset();
    }

    // The numbers of the log lines "loading: <kind> N %", in order.
    static std::vector<int> percents(testsupport::LogCapture const& log, std::string const& kind)
    {
        std::vector<int> out;
        const std::string tag = "loading: " + kind + " ";
        for (std::string const& line : log.lines()) {
            const size_t at = line.find(tag);
            int n = 0;
            // The tag may stand anywhere in the line: with kind "game", a line ending in "loading:
            // game 60 %" gives 60. Lines without a number after the tag are skipped.
            if (at != std::string::npos && std::sscanf(line.c_str() + at + tag.size(), "%d %%", &n) == 1) {
                out.push_back(n);
            }
        }
        return out;
    }
    // Whether `wanted` appears in `all` in order (other values may come between).
    static bool inOrder(std::vector<int> const& all, std::vector<int> const& wanted)
    {
        // Counts how many wanted values have been met so far: {0, 60, 70, 84} against {60, 84}
        // moves i to 1 at 60, past 70, and to 2 at 84, which is a match. An empty `wanted` matches
        // too.
        size_t i = 0;
        for (int v : all) {
            if (i < wanted.size() && v == wanted[i]) ++i;
        }
        return i == wanted.size();
    }

    static std::string readAll(std::string const& path)
    {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool cached(std::string const& key)
    {
        // Only looks the key up; a texture that is absent is not loaded by asking.
        return cocos2d::CCTextureCache::sharedTextureCache()->textureForKey(key.c_str()) != nullptr;
    }

    // As a member it outlives TearDown, so the writable path still exists while the last scene is
    // cleaned up.
    testsupport::TempDir data;
};

}  // namespace loadtest
