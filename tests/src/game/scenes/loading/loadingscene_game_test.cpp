// The game loading scene: a scenario and a slot save loaded headless into the map scene (the
// bar's stages, the animals of a new game, the two game steps with the path budget off), the
// sounds no list preloads, the last game's button highlights, the way back to the menu from a
// damaged savegame with its files untouched, a scene left while its worker runs, a scenario
// chosen in the menu and a savegame continued from the menu's book; a town left for the menu
// and opened again, switched to winter and opened again, with every building drawn each time.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCSpriteFrameCache.h"
#include "CCTransition.h"
#include "game/buttonhandler.h"
#include "game/drawables/buildingdrawable.h"
#include "game/map/pathfinder.h"
#include "game/map/unit.h"
#include "game/open_game.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/loading/loadingscene_themeswitch.h"
#include "game/scenes/mapscene/mapobjectslayer.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/question.h"
#include "game/scenes/savegametab.h"
#include "kelmora/units/animal_controller.h"
#include "loading_test_support.h"

using namespace cocos2d;
using loadtest::LoadingTest;

namespace {

// Records the game steps that run before the map shows.
class RecordingLoadingScene : public LoadingSceneGame {
public:
    RecordingLoadingScene(int type, int slot) : LoadingSceneGame(type, slot) {}
    static RecordingLoadingScene* make(game::SaveGame* save, int type, int slot)
    {
        // Follows the cocos2d pattern of construction, then init, then autorelease. The caller
        // gets no reference of its own and must retain the scene to read its records after the
        // director has let go of it.
        auto* scene = new RecordingLoadingScene(type, slot);
        if (!scene->initWith(save)) {
            delete scene;
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }
    void stepGame(float dt) override
    {
        // Both records are taken before the base class runs the step, so they show the budget as
        // the step finds it. The game must still belong to the loading scene here, since getGame()
        // is dereferenced.
        steps.push_back(dt);
        budgetOnDuringStep.push_back(getGame()->getTileMap()->getSearchBudget().isLimited());
        LoadingSceneGame::stepGame(dt);
    }
    std::vector<float> steps;
    std::vector<bool> budgetOnDuringStep;
};

int animalsOn(game::GameInstance* g)
{
    int n = 0;
    for (game::map::MapObject* o : g->getTileMap()->getObjects()) {
        // A unit without a controller counts as no animal, because dynamic_cast of a null pointer
        // gives null. Objects that aren't units drop out the same way.
        auto* u = dynamic_cast<game::map::Unit*>(o);
        n += u && dynamic_cast<kelmora::AnimalController*>(u->getUnitController()) ? 1 : 0;
    }
    return n;
}

std::string readFile(std::string const& path)
{
    // A missing file gives an empty string, the same as an empty file; the damaged savegame test
    // uses that to tell that a backup is there.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> filesOf(std::string const& folder)
{
    // The map sorts by name, so two snapshots compare equal whatever order readdir returns the
    // entries in. A folder that can't be opened gives an empty map.
    std::map<std::string, std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") out[name] = readFile(folder + "/" + name);
        }
        closedir(d);
    }
    return out;
}

}  // namespace

TEST_F(LoadingTest, AScenarioLoadsAsANewGameWithAnimalsThroughTheBarStagesIntoTheMap)
{
    // The capture starts before the scene is created, so the first bar lines are in it as well.
    testsupport::LogCapture log;
    game::Scenario* s = scenario("sandbox_coast.tmm");
    ASSERT_NE(s, nullptr);
    RecordingLoadingScene* loading = RecordingLoadingScene::make(s, game::SaveGameType_Slot, 3);
    ASSERT_NE(loading, nullptr);
    // The director drops the loading scene when the map replaces it. This reference keeps its
    // recorded steps and progress readable until the release at the end.
    loading->retain();
    director->replaceScene(loading);
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));

    const std::vector<int> bar = percents(log, "game");
    // Other percentages may come between these four, so the check holds even if a stage logs finer
    // progress, such as 60, 70, 84.
    EXPECT_TRUE(inOrder(bar, {60, 84, 92, 100})) << ::testing::PrintToString(bar);
    EXPECT_EQ(bar.back(), 100);
    EXPECT_FLOAT_EQ(loading->getProgress(), 100.f);
    // The game's sheets came in, the menu's own sheet went.
    EXPECT_TRUE(cached("images/tilesets/tiles_summer_1.png"));
    EXPECT_TRUE(cached("images/objects/objects_summer.png"));
    EXPECT_TRUE(cached("images/hud/happy_bar.png"));
    EXPECT_FALSE(cached("images/menu/menu.png"));
    // The music and the ambient loop came in; short sounds wait for their first play.
    EXPECT_NE(zkutil::SoundEngine::sharedInstance()->getSoundResource("music", "bgm/bgm_ingame_3"), nullptr);
    EXPECT_NE(zkutil::SoundEngine::sharedInstance()->getSoundResource("ambientloop",
                                                                      "bgm/sfx_environment_basic_birdsong_loop"),
              nullptr);
    EXPECT_EQ(zkutil::SoundEngine::sharedInstance()->getSoundResource("ambient", "sfx_environment_geese"), nullptr);
    EXPECT_EQ(zkutil::SoundEngine::sharedInstance()->getSoundResource("ui", "sfx_messages_quest_failed"), nullptr);

    // Two steps of 0.1 s with the path budget off, switched on again afterwards.
    EXPECT_EQ(loading->steps, (std::vector<float>{0.1f, 0.1f}));
    // One entry for each step, noted by stepGame before the step ran.
    EXPECT_EQ(loading->budgetOnDuringStep, (std::vector<bool>{false, false}));

    game::GameInstance* g = runningMap()->getGame();
    ASSERT_NE(g, nullptr);
    // The loading scene has to restore the limit before it hands the game over, or path searches
    // on the map would go on without a budget.
    EXPECT_TRUE(g->getTileMap()->getSearchBudget().isLimited());
    EXPECT_TRUE(g->getIsNewGame());
    EXPECT_GT(animalsOn(g), 0);
    // The type and slot passed to make() must arrive in the game, as a scenario has no slot of its
    // own to bring along.
    EXPECT_EQ(g->getSaveGameType(), game::SaveGameType_Slot);
    EXPECT_EQ(g->getSaveGameSlot(), 3);
    EXPECT_EQ(loading->getGame(), nullptr);  // the map scene owns it
    loading->release();
}

// The scenario loaded with a frame budget: the frames it took, the bar's stages and the game
// steps.
struct BudgetRun {
    // Counts the frames of 1/60 s up to State_Done. The first frame, which only brings the scene
    // in, and the change to the map afterwards are left out.
    int frames = 0;
    std::vector<int> bar;
    std::vector<float> steps;
};

class BudgetTest : public LoadingTest {
protected:
    // Loads the coast scenario once under the given budget and returns what was recorded. It
    // returns a value, so it can't use ASSERT, which needs a void function; a failed creation is
    // therefore reported with EXPECT and ends in an empty run.
    BudgetRun load(double budget)
    {
        BudgetRun run;
        testsupport::LogCapture log;
        LoadingScene::setFrameBudget(budget);
        RecordingLoadingScene* loading = RecordingLoadingScene::make(scenario("sandbox_coast.tmm"), 0, 0);
        EXPECT_NE(loading, nullptr);
        if (!loading) return run;
        loading->retain();
        director->replaceScene(loading);
        // Lets the director make the scene change before the counting starts.
        frame(0);
        // The limit of 500 frames ends the loop if the load gets stuck; the checks on the bar and
        // the steps then fail instead of the test hanging.
        while (run.frames < 500 && loading->getLoadingState() != LoadingSceneGame::State_Done) {
            frame(1.0 / 60);
            ++run.frames;
        }
        run.bar = percents(log, "game");
        run.steps = loading->steps;
        // The records are copied by now, and `loading` must not be touched after this: the
        // director may free the scene during the frames that follow.
        loading->release();
        // Runs on until the map stands, so the checks below see a finished load and the test does
        // not end in the middle of one.
        EXPECT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
        EXPECT_TRUE(cached("images/tilesets/tiles_summer_1.png"));
        EXPECT_NE(zkutil::SoundEngine::sharedInstance()->getSoundResource("music", "bgm/bgm_ingame_5"), nullptr);
        return run;
    }
    // Every stage of the bar once, in order, and the two game steps.
    static void expectWholeLoad(BudgetRun const& run)
    {
        EXPECT_TRUE(inOrder(run.bar, {0, 60, 84, 92, 100})) << ::testing::PrintToString(run.bar);
        // The order check alone would accept a bar that falls back in between, such as 60, 30, 84.
        // Sorting rules that out, while equal neighbours stay allowed.
        EXPECT_TRUE(std::is_sorted(run.bar.begin(), run.bar.end())) << ::testing::PrintToString(run.bar);
        EXPECT_EQ(run.steps, (std::vector<float>{0.1f, 0.1f}));
    }
};

TEST_F(BudgetTest, WithoutABudgetEveryStepTakesAFrame)
{
    const BudgetRun run = load(0);
    expectWholeLoad(run);
    // A lower bound rather than an exact count, so adding a loading step does not break the test.
    // The same load without a limit has to fit into three frames in the next test.
    EXPECT_GT(run.frames, 20);
}

TEST_F(BudgetTest, AFixedFrameClockRunsEveryStepThatNeedNotWaitInItsFrame)
{
    // No elapsed time reaches infinity, so the budget itself can't end a frame and the result does
    // not depend on the speed of the machine.
    const BudgetRun run = load(std::numeric_limits<double>::infinity());
    expectWholeLoad(run);
    // It stops only for its pause and for its fade.
    EXPECT_LE(run.frames, 3);
}

TEST_F(LoadingTest, ASlotSaveLoadsAsAContinuedGameWithoutNewAnimals)
{
    // An ASSERT that fails inside saveTown returns from saveTown alone. The check on the number of
    // saves below is what stops this test then.
    saveTown(1);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    CCScene* loading = LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 1);
    // sceneFor can also answer with the menu's loading scene, as it does for broken data, so the
    // type is checked before the scene is used.
    ASSERT_NE(dynamic_cast<LoadingSceneGame*>(loading), nullptr);
    // Goes in through a fade, so the loading scene has to work as the target of a transition as
    // well as when it is put on the director directly.
    director->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, loading));
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    game::GameInstance* g = runningMap()->getGame();
    EXPECT_FALSE(g->getIsNewGame());
    // The saved town holds forests and no units, so an animal found here would have been added by
    // the load, which is right for a new game alone.
    EXPECT_EQ(animalsOn(g), 0);
    EXPECT_EQ(g->getTownName(), "Lakeside");
    EXPECT_EQ(g->getSaveGameSlot(), 1);
    // The map has its ground tiles.
    EXPECT_FALSE(runningMap()->getTileMapLayer()->getSuperTiles().empty());
}

TEST_F(LoadingTest, SoundsNoListPreloadsLoadWhenTheGameFirstPlaysThem)
{
    saveTown(1);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    // The savegame goes to the loading scene and is not deleted here.
    director->replaceScene(LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 1));
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    zkutil::SoundEngine* engine = zkutil::SoundEngine::sharedInstance();
    // Townsfolk chatter, changing clothes, the carpenter, a single goose, a message, the
    // buildings' and surroundings' sounds, the player's actions.
    const std::pair<const char*, const char*> sounds[] = {
        {"ambient", "sfx_buildings_blacksmith"},
        {"ambient", "sfx_environment_seashore"},
        {"ui", "sfx_playeractions_place_building"},
        {"ui", "sfx_playeractions_button_click"},
        {"ambient", "sfx_townies_chatter_male_deco_object_1"},
        {"ambient", "sfx_townies_changing_clothes"},
        {"ambient", "sfx_buildings_carpenter"},
        {"ambient", "sfx_environment_goose_single"},
        {"ui", "sfx_messages_merchant_arrives"},
    };
    for (auto const& sound : sounds) {
        SCOPED_TRACE(sound.second);
        // Has to be asked before the player is created, because from then on the sound may be
        // loaded.
        EXPECT_EQ(engine->getSoundResource(sound.first, sound.second), nullptr) << "preloaded after all";
        zkutil::AudioPlayer* player = engine->createAudioPlayer(sound.first, sound.second);
        ASSERT_NE(player, nullptr);
        player->play();
        EXPECT_EQ(player->getState(), zkutil::AudioPlayer::State_Playing);
        // The same lookup that gave null above now finds the resource, which shows that playing
        // the sound brought it in.
        EXPECT_NE(engine->getSoundResource(sound.first, sound.second), nullptr);
        player->stop();
    }
}

TEST_F(LoadingTest, TheLastGamesButtonHighlightsGoWhenTheSaveGameIsRead)
{
    saveTown(1);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    // One highlight of each kind, since the handler keeps the two in separate sets and both have
    // to be emptied.
    game::buttonHandler.addHighlight("BTN_HUD_BUILD");
    game::buttonHandler.addPersistentHighlight("building_lumberjack");
    LoadingSceneGame* loading = LoadingSceneGame::create(saves[0], game::SaveGameType_Slot, 1);
    ASSERT_NE(loading, nullptr);
    director->replaceScene(loading);
    // Stopping at a given state works because the fixture sets the frame budget to 0: with one
    // step a frame, runUntil sees each state before the next step leaves it. With a larger budget
    // the load could pass through this state within a single frame.
    ASSERT_TRUE(runUntil([&] { return loading->getLoadingState() == LoadingSceneGame::State_ReadSaveGame; }));
    EXPECT_TRUE(game::buttonHandler.isHighlighted("BTN_HUD_BUILD"));
    EXPECT_TRUE(game::buttonHandler.isHighlighted("building_lumberjack"));
    // Both sets are empty once the savegame has been read, before the map's own start.
    ASSERT_TRUE(runUntil([&] { return loading->getLoadingState() == LoadingSceneGame::State_WaitForFrames; }));
    // Looks at the sets themselves rather than at the two names, so a highlight left under another
    // name would show up too.
    EXPECT_TRUE(game::buttonHandler.getHighlights().empty());
    EXPECT_TRUE(game::buttonHandler.getPersistentHighlights().empty());
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    EXPECT_FALSE(game::buttonHandler.isHighlighted("building_lumberjack"));
    // The handler is global, so anything the expectations above found left over is cleared before
    // the next test.
    game::buttonHandler.clearHighlights();
    game::buttonHandler.clearPersistentHighlights();
}

TEST_F(LoadingTest, ReadingASaveGameGivesTheGameOrNullAndDeletesTheSaveGame)
{
    struct Case {
        const char* name;
        bool scenarioMap;  // else slot 5 of a saved town
        bool brokenMap;
        bool read;
    };
    // In order: the name, whether the map comes from a scenario, whether the map file is
    // overwritten, and whether a game is expected back.
    const Case cases[] = {{"scenario", true, false, true},
                          {"saved town", false, false, true},
                          {"saved town with a broken map", false, true, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        game::SaveGame* save = nullptr;
        if (c.scenarioMap) {
            save = scenario("sandbox_coast.tmm");
        } else {
            // Slot 5 is written anew for each saved-town case, and there is still one savegame in
            // the list because both use the same slot.
            saveTown(5);
            std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot, true);
            ASSERT_EQ(saves.size(), 1u);
            save = saves[0];
            if (c.brokenMap) {
                // Truncates the map file after the savegame was listed, so the entry in hand is
                // intact and the damage is met when the map is read.
                std::ofstream(save->getStoragePath() + "map", std::ios::binary | std::ios::trunc) << "no chunks";
            }
        }
        ASSERT_NE(save, nullptr);
        // Building the game and reading its map are separate steps. This first one has to succeed
        // even with a broken map, since that file is not read until the call below.
        std::unique_ptr<game::GameInstance> g = game::beginOpeningGame(*save, kelmora::makeContent());
        ASSERT_NE(g, nullptr);
        // The record and the savegame are the reader's to delete (the sanitizer sees a leak).
        game::GameInstance* read =
            LoadingSceneGame::threadfunc_readSaveGame(new LoadingSceneGame::ReadSaveGameArgs{nullptr, save, g.get()});
        // A successful read returns the very game passed in, not a new one, so `g` stays the owner
        // and `read` must not be deleted. A failed read returns null, yet the game is still there
        // for `g` to free.
        EXPECT_EQ(read, c.read ? g.get() : nullptr);
        if (read) {
            EXPECT_EQ(read->getIsNewGame(), c.scenarioMap);
            // Animals are expected exactly when the game is new: some on the scenario's map, none
            // in the town read back from its slot.
            EXPECT_EQ(animalsOn(read) > 0, c.scenarioMap);
        }
        g.reset();
    }
}

TEST_F(LoadingTest, ADamagedSaveGameLeadsBackToTheMenuWithANoticeAndKeepsItsFiles)
{
    struct Case {
        const char* name;
        bool breakData;     // else only the map
        bool brokenBackup;  // saved twice, so there is a backup, which is broken as well
    };
    // The damage grows from case to case: {true, false} breaks map and data, while {true, true}
    // breaks their backups too, leaving no readable copy of either.
    const Case cases[] = {{"map broken", false, false},
                          {"map and data broken", true, false},
                          {"map, data and their backups broken", true, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        saveTown(2);
        if (c.brokenBackup) saveTown(2);
        std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot, true);
        ASSERT_EQ(saves.size(), 1u);
        const std::string folder = saves[0]->getStoragePath();
        // Just the folder's path is needed here. The list is fetched again after the damage, so
        // the load starts from what then lies on disk.
        for (game::SaveGame* s : saves) delete s;
        const std::string junk = "not a chunk tree, just bytes";
        std::ofstream(folder + "map", std::ios::binary | std::ios::trunc) << junk;
        if (c.breakData) std::ofstream(folder + "data", std::ios::binary | std::ios::trunc) << junk;
        if (c.brokenBackup) {
            // Makes sure a backup was really written; otherwise the lines below would create a
            // broken one instead of damaging it.
            ASSERT_EQ(readFile(folder + "map.bak").empty(), false);
            std::ofstream(folder + "map.bak", std::ios::binary | std::ios::trunc) << junk;
            std::ofstream(folder + "data.bak", std::ios::binary | std::ios::trunc) << junk;
        }
        // Taken after the damage and before the load, so a difference later on can come from the
        // load alone.
        const std::map<std::string, std::string> before = filesOf(folder);

        saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot, true);
        ASSERT_EQ(saves.size(), 1u);
        CCScene* loading = LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 2);
        ASSERT_NE(loading, nullptr);
        // Broken data stops the game being built at once; a broken map when it is read.
        EXPECT_EQ(dynamic_cast<LoadingSceneMenu*>(loading) != nullptr, c.breakData);
        director->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, loading));
        ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
        EXPECT_EQ(runningMap(), nullptr);

        game::scenes::Question* notice = nullptr;
        // The notice is a direct child of the running scene, beside the menu; the first Question
        // found is kept.
        for (CCObject* child : director->getRunningScene()->getChildren()->data()) {
            notice = notice ? notice : dynamic_cast<game::scenes::Question*>(child);
        }
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->getText(), LoadingSceneGame::kLoadFailedNotice);
        // getText() holds the key and the label the text shown. If the two were equal, the string
        // table would have no entry for the key and the player would read the raw key.
        EXPECT_NE(notice->getLabel()->getString(), std::string(LoadingSceneGame::kLoadFailedNotice));

        // Names and bytes both have to match: the failed load may not delete, repair or add a
        // file, so the player's data stays as it was found.
        EXPECT_EQ(filesOf(folder), before);
        // The game that was begun for the load must be gone as well, not left behind as the
        // current one.
        EXPECT_EQ(game::GameInstance::getCurrent(), nullptr);
        // Takes the menu off before the next case. Otherwise runningMenu() could find this one at
        // once, and the next wait would end before its load had run.
        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
    }
}

TEST_F(LoadingTest, LeavingWhileTheTilesAreBuiltWaitsForTheWorkerAndFreesTheGame)
{
    saveTown(4);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    // Undoes the fixture's setting, so frames no longer wait for the worker and it may still be
    // busy when the scene is left.
    LoadingScene::setWaitForWorker(false);
    LoadingSceneGame* loading = LoadingSceneGame::create(saves[0], game::SaveGameType_Slot, 4);
    ASSERT_NE(loading, nullptr);
    director->replaceScene(loading);
    ASSERT_TRUE(runUntil([&] { return loading->getLoadingState() == LoadingSceneGame::State_WaitForFrames; }));
    // Left at once, whatever the worker is doing: it is joined, its table and the game freed.
    director->replaceScene(CCScene::node());
    // The scene is replaced and released during these frames. `loading` was not retained and must
    // not be used from here on.
    frame(0);
    frame(0);
    // Holds only if the game was destroyed along with the scene that owned it, since no map scene
    // has taken it over.
    EXPECT_EQ(game::GameInstance::getCurrent(), nullptr);
}

TEST_F(LoadingTest, AScenarioChosenInTheMenuEndsInTheMap)
{
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    director->replaceScene(LoadingSceneMenu::create());
    ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
    MenuScene* menu = runningMenu();
    // The book and its tab are put together by hand here, so the test does not depend on which
    // menu button opens them.
    game::scenes::BookMenu* book = game::scenes::BookMenu::node();
    game::scenes::ScenarioSelectionTab* tab = game::scenes::ScenarioSelectionTab::create(book, false);
    book->addTab(tab);
    book->showTab(0, 0);
    menu->pushUiState(book);
    frame(0.5);
    game::Scenario* coast = nullptr;
    for (game::Scenario* s : tab->getScenarios()) {
        // Keeps the first match. Unlike in scenario() nothing is deleted, because the tab goes on
        // using its scenarios.
        coast = coast ? coast : (s->getMapFile() == "sandbox_coast.tmm" ? s : nullptr);
    }
    ASSERT_NE(coast, nullptr);
    // Choosing takes two steps: the button opens the info screen, and loadScenario then starts the
    // load for the scenario shown there.
    tab->getButton(coast)->activate();
    ASSERT_NE(tab->getInfoScreen(), nullptr);
    tab->loadScenario();
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    EXPECT_EQ(runningMap()->getGame()->getMapName(), "sandbox_coast.tmm");
    EXPECT_EQ(runningMap()->getGame()->getSaveGameSlot(), 0);
}

TEST_F(LoadingTest, ContinueOpensTheSavegameBookWhoseFirstBannerLoadsTheNewestSaveGame)
{
    // Fixed times of 1000 and 2000 decide which savegame is newer, however quickly the two are
    // written. The newer one is in the higher slot and the clock is reset before the menu loads.
    game::SaveGame::setClock([] { return uint32_t(1000); });
    saveTown(0, "Older");
    game::SaveGame::setClock([] { return uint32_t(2000); });
    saveTown(5, "Newer");
    game::SaveGame::resetClock();
    director->replaceScene(LoadingSceneMenu::create());
    ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
    MenuScene* menu = runningMenu();
    // Continue is the top main button; it opens the savegame book in the next update.
    auto* continueButton = dynamic_cast<CCMenuItem*>(menu->getMainMenu()->getChildren()->objectAtIndex(0));
    ASSERT_NE(continueButton, nullptr);
    continueButton->activate();
    // The button must not start a load by itself; the choice is made in the book that opens a
    // frame later.
    EXPECT_EQ(runningMap(), nullptr);
    frame(1.0 / 60);
    ASSERT_EQ(menu->getUiStates().size(), 1u);
    auto* book = dynamic_cast<game::scenes::BookMenu*>(menu->getUiStates()[0]);
    ASSERT_NE(book, nullptr);
    auto* tab = dynamic_cast<game::scenes::SavegameTab*>(book->getCurrentTab());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getMode(), game::scenes::SaveGameTabMode_Load);
    ASSERT_EQ(tab->getSaveGames().size(), 2u);
    // The list runs from newest to oldest, so index 0 has to be the savegame stamped 2000.
    game::SaveGame* newest = tab->getSaveGames()[0];
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->getTownName(), "Newer");
    frame(0.5);
    // Unlike a scenario's button, a savegame's banner starts the load directly, with no info
    // screen in between.
    tab->getButton(newest)->activate();
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    EXPECT_EQ(runningMap()->getGame()->getTownName(), "Newer");
    EXPECT_EQ(runningMap()->getGame()->getSaveGameSlot(), 5);
}

namespace loadtest {
namespace {

using game::scenes::mapscene::TileMapLayer;

// A town of buildings of several sheets and kinds (some with snow in winter) saved in slot 7.
void saveBuiltTown()
{
    std::unique_ptr<game::GameInstance> g(new game::GameInstance(kelmora::makeContent()));
    game::map::TileMap* map = new game::map::TileMap(48, 48);
    map->setTileGrounds(0, 0, 48, 48, &kelmora::grounds::grass, 0);
    g->setTileMap(map);
    g->setTheme(&kelmora::themes::summer);
    g->setTownName("Roundtrip");
    game::map::BuildingClass const* kinds[] = {&kelmora::buildings::bakery, &kelmora::buildings::townHouse,
                                               &kelmora::buildings::well,   &kelmora::buildings::tailor,
                                               &kelmora::buildings::tavern, &kelmora::buildings::church};
    int placed = 0;
    for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i) {
        game::map::Building* b = kinds[i]->createInstance();
        // Fills a grid of three columns and two rows, five tiles apart: i = 4, the tavern, lands
        // at 16 + 5 * 1 = 21 and 18 + 5 * 1 = 23. The town lies around tile (22, 22), which the
        // drawing check puts in the middle of the window.
        if (map->add(16 + 5 * static_cast<int>(i % 3), 18 + 5 * static_cast<int>(i / 3), b)) {
            ++placed;
        } else {
            delete b;
        }
    }
    // The drawing check counts six buildings, so a town with one missing must not be saved.
    ASSERT_EQ(placed, 6);
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
    save->setSlot(game::SaveGameType_Slot, 7);
    ASSERT_TRUE(save->createFolder());
    ASSERT_TRUE(save->save());
}

class ReentryTest : public LoadingTest {
protected:
    MapScene* openTown()
    {
        std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
        // EXPECT with an early return takes the place of ASSERT, which can't be used in a function
        // that returns a value. The callers assert on the null.
        EXPECT_EQ(saves.size(), 1u);
        if (saves.empty()) return nullptr;
        director->replaceScene(LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 7));
        // The first savegame now belongs to the load; any further ones are still the caller's to
        // delete.
        for (size_t i = 1; i < saves.size(); ++i) delete saves[i];
        if (!runUntil([&] { return runningMap() != nullptr; })) return nullptr;
        // Gives the map 1.5 s to run before it is looked at.
        frames(90, 1.0 / 60);
        return runningMap();
    }
    // Every building of the running map's game stands in that map's objects layer, in view
    // once the town is centred, and the layer's last draw took a sprite for each at least.
    void expectEveryBuildingDrawn(std::string const& when)
    {
        SCOPED_TRACE(when);
        MapScene* map = runningMap();
        ASSERT_NE(map, nullptr);
        TileMapLayer* layer = map->getTileMapLayer();
        const cocos2d::CCPoint c = layer->tileToNodePosition(22, 22);
        // Moves the layer so that the tile comes to the window's centre: with a window 960 wide
        // and c.x = 700, x becomes 480 - 700 = -220.
        layer->setPosition(cocos2d::CCPoint(winSize().width / 2 - c.x, winSize().height / 2 - c.y));
        // The view flags and the sprite count read below belong to the last drawn frame, so frames
        // have to pass after the move.
        frame(1.0 / 60);
        frame(1.0 / 60);
        int buildings = 0;
        for (game::map::MapObject* o : map->getGame()->getTileMap()->getObjects()) {
            auto* b = dynamic_cast<game::map::Building*>(o);
            if (!b) continue;
            ++buildings;
            game::drawables::Drawable* look = game::drawables::Drawable::of(b);
            ASSERT_NE(look, nullptr) << b->getObjectTypeId();
            game::scenes::mapscene::MapObjectWrapper* wrapper = nullptr;
            // Climbs from the drawable's node through its parents until it meets the wrapper that
            // places it in a map. Reaching the top without one means that the building has a look
            // but hangs in no scene.
            for (cocos2d::CCNode* n = look->getNode(); n && !wrapper; n = n->getParent()) {
                wrapper = dynamic_cast<game::scenes::mapscene::MapObjectWrapper*>(n);
            }
            ASSERT_NE(wrapper, nullptr) << b->getObjectTypeId() << " is in no map";
            // Finding a wrapper is not enough: it must be in this map's layer, not in one left
            // from a map opened earlier.
            EXPECT_EQ(wrapper->getParent(), layer->getObjectsLayer()) << b->getObjectTypeId();
            EXPECT_TRUE(wrapper->isInView()) << b->getObjectTypeId();
        }
        EXPECT_EQ(buildings, 6);
        // A lower bound, because a building may take more than one sprite and other objects are
        // drawn as well.
        EXPECT_GE(layer->getObjectsLayer()->lastQuads(), 6u);
        // Each building changes the pixels just above its foot against the same frame without
        // the objects.
        const std::vector<unsigned char> with = testsupport::captureFrame();
        layer->getObjectsLayer()->setIsVisible(false);
        // A frame of no duration redraws without moving animations on, so the two captures differ
        // by the hidden layer and not by time passing.
        frame(0);
        const std::vector<unsigned char> without = testsupport::captureFrame();
        layer->getObjectsLayer()->setIsVisible(true);
        frame(0);
        const int w = cocos2d::CCHeadlessGL::width(), h = cocos2d::CCHeadlessGL::height();
        // Converts window points to captured pixels: a capture 2048 wide of a window 1024 wide
        // gives 2.
        const float scale = static_cast<float>(w) / winSize().width;
        for (game::map::MapObject* o : map->getGame()->getTileMap()->getObjects()) {
            auto* b = dynamic_cast<game::map::Building*>(o);
            if (!b) continue;
            const cocos2d::CCPoint foot =
                game::drawables::Drawable::of(b)->getNode()->convertToWorldSpace(cocos2d::CCPoint(0, 0));
            int changed = 0;
            // Samples 20 rows of 20 pixels, 400 in all, starting a little above the foot. More
            // than 100 must differ, so a few stray pixels don't pass for a building.
            for (int dy = 4; dy < 24; ++dy) {
                for (int dx = -10; dx < 10; ++dx) {
                    const int x = static_cast<int>(foot.x * scale) + dx;
                    // World y grows upwards while the captured rows count from the top: with h =
                    // 768, scale 1, foot.y = 300 and dy = 4 the row is 768 - 1 - 304 = 463.
                    const int y = h - 1 - static_cast<int>((foot.y + dy) * scale);
                    // Samples outside the capture are left out, not counted as changed, so a
                    // building too close to the edge can fail for lack of samples.
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
                    // A pixel takes four bytes, of which the first three are compared; a
                    // difference in the fourth alone does not count.
                    changed += std::memcmp(&with[i], &without[i], 3) != 0 ? 1 : 0;
                }
            }
            EXPECT_GT(changed, 100) << b->getObjectTypeId() << " not drawn";
        }
        // Writes a picture when the variable names a folder. `when` becomes part of the file name,
        // so callers should pass words fit for one, such as "winter_again".
        if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
            std::vector<unsigned char> px = testsupport::captureFrame();
            cocos2d::ccWritePNG(std::string(keep) + "/reentry_" + when + ".png", cocos2d::CCHeadlessGL::width(),
                                cocos2d::CCHeadlessGL::height(), px.data());
        }
    }
};

TEST_F(ReentryTest, EveryBuildingIsDrawnAfterMapMenuMapAndAThemeSwitch)
{
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    saveBuiltTown();
    ASSERT_NE(openTown(), nullptr);
    expectEveryBuildingDrawn("first");

    runningMap()->returnToMenu();
    ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
    // A second load in the same process meets the caches and drawables that the first map left
    // behind, which a single load can't check.
    ASSERT_NE(openTown(), nullptr);
    expectEveryBuildingDrawn("again");

    MapScene* map = runningMap();
    // Nothing but the theme is set here; the game has to start the switch and its loading scene by
    // itself.
    map->getGame()->setTheme(&kelmora::themes::winter);
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<LoadingSceneThemeSwitch*>(director->getRunningScene()); }));
    // Compares pointers: the switch must return to the same map scene, not build another. `map`
    // stays usable after the switch for that reason.
    ASSERT_TRUE(runUntil([&] { return runningMap() == map; }));
    frames(30, 1.0 / 60);
    expectEveryBuildingDrawn("winter");

    runningMap()->returnToMenu();
    ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
    ASSERT_NE(openTown(), nullptr);
    // The test does not save the game itself, so winter is found here only if leaving for the menu
    // wrote it to slot 7.
    EXPECT_EQ(runningMap()->getGame()->getTheme(), &kelmora::themes::winter);
    expectEveryBuildingDrawn("winter_again");
}

// The decay overlays' sheet waits until a building shows decay: the map of a town without
// decay opens without it, and the first decaying building brings it in the frame it needs it.
TEST_F(ReentryTest, TheDecaySheetLoadsWithTheFirstDecayingBuilding)
{
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    saveBuiltTown();
    // The list of missing frames is shared by the whole process. Emptying it first makes the check
    // at the end speak for this test alone.
    cocos2d::CCSpriteFrameCache::clearMissingFrameNames();
    MapScene* map = openTown();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(cached("images/buildings/buildings.png"));
    EXPECT_FALSE(cached("images/buildings/buildings_decay.png"));

    game::map::Building* bakery = nullptr;
    for (game::map::MapObject* o : map->getGame()->getTileMap()->getObjects()) {
        auto* b = dynamic_cast<game::map::Building*>(o);
        if (b && b->getClass() == &kelmora::buildings::bakery) bakery = b;
    }
    ASSERT_NE(bakery, nullptr);
    // The largest float is more than any condition the building can have left, so one call takes
    // it down to level 0, which the next line confirms.
    bakery->decay(std::numeric_limits<float>::max());
    ASSERT_EQ(bakery->getDecayLevel(), 0);
    frames(2, 1.0 / 60);
    EXPECT_TRUE(cached("images/buildings/buildings_decay.png"));
    auto* look = dynamic_cast<game::drawables::BuildingDrawable*>(game::drawables::Drawable::of(bakery));
    ASSERT_NE(look, nullptr);
    std::vector<cocos2d::CCNode*> overlays = look->getDecayNodes();
    // The list can hold null for parts without an overlay, so those are removed before asking
    // whether any is left. `overlays` is a copy, and the drawable's own list stays whole.
    overlays.erase(std::remove(overlays.begin(), overlays.end(), nullptr), overlays.end());
    EXPECT_FALSE(overlays.empty());
    // No sprite frame may have been asked for by name before its sheet was there, so the decay
    // sheet has to load ahead of the first overlay.
    EXPECT_EQ(cocos2d::CCSpriteFrameCache::missingFrameNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace loadtest
