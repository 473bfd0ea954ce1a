// The loading screen by theme and its tips, loading a texture list, the menu loading scene's
// stages into the menu, and the theme switch over a running map.
#include "CCProgressTimer.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTransition.h"
#include "game/drawables/buildingdrawable.h"
#include "game/map/building.h"
#include "game/scenes/loading/loadingscene_themeswitch.h"
#include "game/scenes/mapscene/decogoose.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/mapscene/weatherlayer.h"
#include "game/theme.h"
#include "loading_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::MapScene;
using loadtest::LoadingTest;

namespace {

// A loading screen of a given theme and texture list, without steps.
class PlainLoading : public LoadingScene {
public:
    // Two-step creation that leaves the caller without ownership: the scene comes back
    // autoreleased, so a test that needs it beyond the current pool must retain it. The theme and
    // list are stored before init(), so the overrides below already answer with them if init()
    // asks. When init() fails the scene is deleted and the result is null.
    static PlainLoading* make(game::Theme const* theme, TextureList const& list = TextureList())
    {
        auto* scene = new PlainLoading();
        scene->theme = theme;
        scene->list = list;
        if (!scene->init()) {
            delete scene;
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }
    const game::Theme* getLoadingTheme() override { return theme; }
    // Copies the given list into the inherited one that doTextureLoading() walks; the default
    // empty list therefore means there is nothing to load.
    void initLoadingLists() override { textures = list; }

    game::Theme const* theme = nullptr;
    TextureList list;
};

// Counts the direct children of the tile map layer that are geese. A flock nested deeper in the
// node tree would not be counted.
int flocksOn(MapScene* map)
{
    int n = 0;
    for (CCObject* child : map->getTileMapLayer()->getChildren()->data()) {
        n += dynamic_cast<game::scenes::mapscene::DecoGoose*>(child) ? 1 : 0;
    }
    return n;
}

// Looks the key up in the cache without loading anything, so a null result proves absence and the
// question itself does not change what is cached.
CCTexture2D* textureOf(const char* key)
{
    return CCTextureCache::sharedTextureCache()->textureForKey(key);
}

}  // namespace

TEST_F(LoadingTest, TheScreenTakesTheLookOfItsTheme)
{
    struct Case {
        game::Theme const* theme;
        const char* sheet;
        bool butterflies;
    };
    // No theme falls back to the plain sheet. Summer uses that same sheet, so only the butterflies
    // tell the first case from the third.
    const Case cases[] = {
        {nullptr, "images/menu/loading.png", false},
        {&kelmora::themes::winter, "images/menu/loading_winter.png", false},
        {&kelmora::themes::summer, "images/menu/loading.png", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sheet + std::string(c.butterflies ? " with butterflies" : ""));
        PlainLoading* loading = PlainLoading::make(c.theme);
        ASSERT_NE(loading, nullptr);
        ASSERT_NE(loading->getPanel(), nullptr);
        // The cache keeps one texture per key, so comparing pointers is enough to tell which sheet
        // the panel was built from.
        EXPECT_EQ(loading->getPanel()->getTexture(), textureOf(c.sheet));
        EXPECT_EQ(loading->getPanel()->getChildByTag(LoadingScene::kButterflyTag) != nullptr, c.butterflies);
        ASSERT_NE(loading->getProgressBar(), nullptr);
        EXPECT_EQ(loading->getProgressBar()->getParent(), loading->getPanel());
        auto* caption = dynamic_cast<CCLabelTTF*>(loading->getPanel()->getChildByTag(LoadingScene::kCaptionTag));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(std::string(caption->getString()), zkutil::localize("T_MENU_LOADING"));
        // The picture's ribbon carries the game's name, inside the picture.
        auto* title = dynamic_cast<CCLabelTTF*>(loading->getPanel()->getChildByTag(LoadingScene::kTitleTag));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title->getString()), zkutil::localize("T_GAMENAME"));
        // The title is a child of the panel, so its bounding box is in panel coordinates and can
        // be held directly against the panel's content size. The y axis points up: an origin at or
        // above half the height puts the whole box in the upper half.
        const CCRect box = title->boundingBox();
        const CCSize panel = loading->getPanel()->getContentSize();
        EXPECT_GE(box.origin.x, 0.0f);
        EXPECT_LE(box.origin.x + box.size.width, panel.width);
        EXPECT_GE(box.origin.y, panel.height / 2) << "on the ribbon in the picture's upper part";
        EXPECT_LE(box.origin.y + box.size.height, panel.height);
    }
}

TEST_F(LoadingTest, TipsRunUpToTheFirstMissingNumber)
{
    zkutil::StringTable& table = zkutil::StringTable::sharedTable();
    // Emptying the shared table removes all tips the fixture's texts may hold. The caption gets
    // its text back, the tips do not, so the first screen is built with no tip at all.
    table.clear();
    table.insert("T_MENU_LOADING", "Loading...");
    EXPECT_TRUE(LoadingScene::loadingTips().empty());
    PlainLoading* none = PlainLoading::make(nullptr);
    EXPECT_EQ(none->getTip(), "");
    // Without a tip the label is left out altogether, not added with an empty text.
    EXPECT_EQ(none->getChildByTag(LoadingScene::kTipTag), nullptr);

    // Number 6 is left out on purpose. The keys are padded to three digits, so 5 becomes
    // T_GAME_LOADINGTIP_005 and the search ends at 006; tip 7 is in the table but is never
    // reached.
    for (int n : {1, 2, 3, 4, 5, 7}) {
        char key[32];
        std::snprintf(key, sizeof key, "T_GAME_LOADINGTIP_%03d", n);
        table.insert(key, "tip " + std::to_string(n));
    }
    const std::vector<std::string> tips = LoadingScene::loadingTips();
    EXPECT_EQ(tips, (std::vector<std::string>{"tip 1", "tip 2", "tip 3", "tip 4", "tip 5"}));
    // One screen shows just one tip, so thirty are built. Each tip has to be in the list, which
    // rules out both "tip 7" and an empty string.
    for (int i = 0; i < 30; ++i) {
        PlainLoading* loading = PlainLoading::make(nullptr);
        EXPECT_NE(std::find(tips.begin(), tips.end(), loading->getTip()), tips.end()) << loading->getTip();
        EXPECT_NE(loading->getChildByTag(LoadingScene::kTipTag), nullptr);
    }
    // The missing tip is no missing text of the bundle.
    const std::vector<std::string> missing = table.getMissingKeys();
    // The search has to ask for number 6 to find its end, and that question must not be recorded
    // as a failed lookup.
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "T_GAME_LOADINGTIP_006"), missing.end());
}

TEST_F(LoadingTest, TheTextureListLoadsOneSheetAFrameAndSkipsCachedOnes)
{
    PlainLoading* empty = PlainLoading::make(nullptr);
    // An empty list is finished on the first call, and the index stays at 0.
    EXPECT_TRUE(empty->doTextureLoading());
    EXPECT_EQ(empty->getTextureIndex(), 0u);

    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The two preconditions give the list one sheet that is already cached and one that is not, so
    // both paths are taken below.
    ASSERT_NE(textureOf("images/fx/fx.png"), nullptr);
    ASSERT_EQ(textureOf("images/menu/menu.png"), nullptr);
    // The frames of the cached sheet are gone: a skipped sheet does not read them again.
    frames->removeSpriteFramesFromTexture(textureOf("images/fx/fx.png"));
    ASSERT_EQ(frames->spriteFrameByName("smoke_00.0.png"), nullptr);
    // The entries name a sheet without its extension; the texture cache is asked for the same path
    // with .png added.
    PlainLoading* sheets = PlainLoading::make(nullptr, {{"images/fx/fx", kCCTexture2DPixelFormat_RGBA4444},
                                                        {"images/menu/menu", kCCTexture2DPixelFormat_RGBA4444}});
    // The result says whether the list is done after this step. The cached fx sheet still uses up
    // a call: the index goes from 0 to 1 and the result is false. The second call loads the menu
    // sheet, moves the index to 2 and returns true.
    EXPECT_FALSE(sheets->doTextureLoading());
    EXPECT_EQ(sheets->getTextureIndex(), 1u);
    EXPECT_TRUE(sheets->doTextureLoading());
    EXPECT_EQ(sheets->getTextureIndex(), 2u);
    // Still null, so the cached sheet was passed over. For the menu sheet both the texture and its
    // frames have to be there, since the one without the other would leave sprites that cannot be
    // made by name.
    EXPECT_EQ(frames->spriteFrameByName("smoke_00.0.png"), nullptr);
    EXPECT_NE(textureOf("images/menu/menu.png"), nullptr);
    EXPECT_NE(frames->spriteFrameByName("menu_bg.png"), nullptr);
    // A call after the end is harmless: it reports done again and does not move the index past the
    // list.
    EXPECT_TRUE(sheets->doTextureLoading());
    EXPECT_EQ(sheets->getTextureIndex(), 2u);
}

TEST_F(LoadingTest, MenuLoadingRunsItsStagesSoundFirstIntoTheMenu)
{
    for (bool withSound : {true, false}) {
        SCOPED_TRACE(withSound ? "with a sound engine" : "without a sound engine");
        if (!withSound) {
            // The second round runs with the engine destroyed. The stages must come out the same,
            // so a missing engine may not stall the loading.
            zkutil::SoundEngine::destroy();
        }
        testsupport::LogCapture log;
        LoadingSceneMenu* loading = LoadingSceneMenu::create();
        ASSERT_NE(loading, nullptr);
        // The director gives up its reference once the menu replaces this scene, but the indexes
        // are read after that. The extra reference keeps the scene alive until the release below.
        loading->retain();
        director->replaceScene(loading);
        ASSERT_TRUE(runUntil([&] { return runningMenu() != nullptr; }));
        // 60 % over the unloading, 20 % for the one sound, then 20 % over the three sheets.
        EXPECT_EQ(percents(log, "menu"), (std::vector<int>{18, 42, 60, 80, 87, 93, 100}));
        EXPECT_EQ(loading->getSoundIndex(), 1u);
        EXPECT_EQ(loading->getTextureIndex(), loading->getTextureList().size());
        EXPECT_TRUE(cached("images/menu/menu.png"));
        if (withSound) {
            EXPECT_NE(zkutil::SoundEngine::sharedInstance()->getSoundResource("music", "bgm/bgm_menu"), nullptr);
        }
        loading->release();
        // replaceScene() only notes the next scene and the frames carry out the change. A menu
        // still running here could end the next round's wait at once.
        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
    }
    // The last round left the engine destroyed, so it is set up again for the tests that follow.
    zkutil::SoundEngine::sharedInstance()->init();
}

TEST_F(LoadingTest, ASwitchToWinterSavesFirstSwapsTheArtAndResumesTheMap)
{
    saveTown(6);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    director->replaceScene(LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 6));
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    MapScene* map = runningMap();
    // The map leaves the director while the switch scene runs, and the test compares and reads
    // this same object afterwards, so it holds its own reference until the end.
    map->retain();
    frames(10, 1.0 / 60);
    game::GameInstance* g = map->getGame();
    ASSERT_TRUE(cached("images/objects/objects_summer.png"));
    // Geese in summer art fly over the map when the switch comes.
    ASSERT_GT(flocksOn(map), 0);
    ASSERT_FALSE(map->getTileMapLayer()->getWeatherLayer()->isEnabled());
    // A bakery, which has a snow overlay in winter and none in summer.
    game::map::Building* bakery = kelmora::buildings::bakery.createInstance();
    ASSERT_TRUE(g->getTileMap()->add(23, 25, bakery));
    // The pointer is kept across the switch on purpose: the existing drawable has to receive its
    // snow, so its overlays are read again through it at the end.
    auto* bakeryLook = dynamic_cast<game::drawables::BuildingDrawable*>(game::drawables::Drawable::of(bakery));
    ASSERT_NE(bakeryLook, nullptr);
    frame(1.0 / 60);
    EXPECT_TRUE(bakeryLook->getThemeOverlays().empty());
    // Gives the time stamp of the first slot save, or 0 when there is none. The list hands its
    // objects to the caller, so they are deleted here, after the time has been copied out.
    auto savedTime = [] {
        std::vector<game::SaveGame*> s = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
        const uint32_t t = s.empty() ? 0 : s[0]->getTime();
        for (game::SaveGame* x : s) delete x;
        return t;
    };
    const uint32_t savedBefore = savedTime();
    // A fixed clock makes the switch's own save recognisable: its stamp must be exactly
    // 1900000000, while the earlier save has another one. It stays in force until resetClock().
    game::SaveGame::setClock([] { return uint32_t(1900000000); });

    testsupport::LogCapture log;
    g->setTheme(&kelmora::themes::winter);
    LoadingSceneThemeSwitch* sw = nullptr;
    // setTheme() only sets the change going; the switch scene turns up in a later frame. The
    // lambda stores the pointer as it finds it, so sw is set once the wait succeeds.
    ASSERT_TRUE(runUntil([&]() -> bool {
        sw = dynamic_cast<LoadingSceneThemeSwitch*>(director->getRunningScene());
        return sw != nullptr;
    }));
    // The map stands still under the switch.
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    // Either way of standing still passes: the layer has no update scheduled, or it has one that
    // is paused.
    EXPECT_FALSE(scheduler->hasUpdate(map->getTileMapLayer()) && !scheduler->isTargetPaused(map->getTileMapLayer()));
    // The first step saves the summer town, before anything of it is dropped.
    ASSERT_TRUE(runUntil([&] { return sw->getLoadingState() != LoadingSceneThemeSwitch::State_Save; }));
    EXPECT_EQ(savedTime(), 1900000000u);
    EXPECT_FALSE(map->getTileMapLayer()->getSuperTiles().empty());
    EXPECT_GT(flocksOn(map), 0);
    ASSERT_TRUE(runUntil([&] { return runningMap() == map; }));
    game::SaveGame::resetClock();

    EXPECT_TRUE(inOrder(percents(log, "theme"), {6, 76, 79, 100})) << ::testing::PrintToString(percents(log, "theme"));
    // Saved first, in its own slot.
    std::vector<game::SaveGame*> after = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    // Still a single save, so the switch wrote over the town's slot and did not open a second one.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->getTime(), 1900000000u);
    EXPECT_NE(after[0]->getTime(), savedBefore);
    for (game::SaveGame* x : after) delete x;
    // The summer-only sheets went (the flock in flight with them), the shared ones stayed, the
    // winter ones came.
    EXPECT_FALSE(cached("images/objects/objects_summer.png"));
    EXPECT_EQ(flocksOn(map), 0);
    EXPECT_FALSE(cached("images/tilesets/tiles_summer_1.png"));
    EXPECT_TRUE(cached("images/buildings/buildings.png"));
    EXPECT_TRUE(cached("images/objects/objects_winter.png"));
    EXPECT_TRUE(cached("images/buildings/buildings_snow.png"));
    EXPECT_TRUE(cached("images/tilesets/tiles_winter_1.png"));
    // The bakery wears snow from the winter sheet.
    ASSERT_EQ(bakeryLook->getThemeOverlays().size(), 1u);
    auto* snow = dynamic_cast<CCSprite*>(bakeryLook->getThemeOverlays()[0].first);
    ASSERT_NE(snow, nullptr);
    // A sprite without a parent is not drawn, so being in the overlay list alone would not put the
    // snow on screen.
    EXPECT_NE(snow->getParent(), nullptr);
    EXPECT_EQ(snow->getTexture(), textureOf("images/buildings/buildings_snow.png"));
    // Snow falls, the tiles are back and the map runs again.
    EXPECT_TRUE(map->getTileMapLayer()->getWeatherLayer()->isEnabled());
    EXPECT_FALSE(map->getTileMapLayer()->getSuperTiles().empty());
    EXPECT_EQ(g->getTheme(), &kelmora::themes::winter);
    // A scheduled update can still be paused, so both questions are needed to show that the layer
    // runs again. The HUD is asked as well, because it is paused separately.
    EXPECT_TRUE(scheduler->hasUpdate(map->getTileMapLayer()));
    EXPECT_FALSE(scheduler->isTargetPaused(map->getTileMapLayer()));
    EXPECT_FALSE(scheduler->isTargetPaused(map->getHudLayer()));
    map->release();
}

TEST_F(LoadingTest, AnOldTextureStillHeldElsewhereIsLoggedAndTheSwitchGoesOn)
{
    saveTown(7);
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(saves.size(), 1u);
    director->replaceScene(LoadingSceneGame::sceneFor(saves[0], game::SaveGameType_Slot, 7));
    ASSERT_TRUE(runUntil([&] { return runningMap() != nullptr; }));
    MapScene* map = runningMap();
    map->retain();
    CCTexture2D* held = textureOf("images/objects/objects_summer.png");
    ASSERT_NE(held, nullptr);
    // This extra reference plays the outside holder: even when the scene and the cache let go, the
    // texture cannot be freed before the release at the end of the test.
    held->retain();

    testsupport::LogCapture log;
    map->getGame()->setTheme(&kelmora::themes::winter);
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<LoadingSceneThemeSwitch*>(director->getRunningScene()) != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return runningMap() == map; }));
    EXPECT_TRUE(log.contains("objects_summer.png is still held elsewhere"));
    // Its holder keeps it; the rest of the switch went on.
    EXPECT_EQ(textureOf("images/objects/objects_summer.png"), held);
    // Another summer sheet, held by nobody here, is gone, so the held one did not stop the
    // unloading.
    EXPECT_FALSE(cached("images/tilesets/tiles_summer_1.png"));
    EXPECT_TRUE(cached("images/objects/objects_winter.png"));
    EXPECT_FALSE(map->getTileMapLayer()->getSuperTiles().empty());
    held->release();
    map->release();
}
