// The start of the game: the splash scene's steps, the logo on white for at least a second,
// the fade into the main menu and its music, and what the remote configuration copies.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/gameinstance.h"
#include "game/scenes/loading/loadingscene_game.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/splashscene.h"
#include "game_launcher.h"
#include "gl_test_support.h"
#include "menu_test_support.h"
#include "shell_test_support.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/engine/animationscript.h"

using namespace cocos2d;
using shelltest::ShellTest;

namespace {

MenuScene* runningMenu()
{
    CCScene* scene = CCDirector::sharedDirector()->getRunningScene();
    if (!scene || !scene->getChildren()) {
        return nullptr;
    }
    for (CCObject* child : scene->getChildren()->data()) {
        if (auto* menu = dynamic_cast<MenuScene*>(child)) {
            return menu;
        }
    }
    return nullptr;
}

bool isWhite(const testsupport::Rgba& c)
{
    return c.r > 250 && c.g > 250 && c.b > 250;
}

using StartupTest = ShellTest;

}  // namespace

TEST_F(StartupTest, LogoOnWhiteForASecondThenTheMenuWithItsMusic)
{
    game::UserProfile::getInstance()->setVolumeMusic(0.6f);
    game::UserProfile::getInstance()->setVolumeSfx(0.05f);
    testsupport::LogCapture log;
    launch();
    frame();
    SplashScene* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
    ASSERT_NE(splash, nullptr);
    // White corners, the logo in the middle.
    EXPECT_TRUE(isWhite(testsupport::glPixel(2, 2))) << testsupport::glPixel(2, 2);
    EXPECT_TRUE(isWhite(testsupport::glPixel(477, 317))) << testsupport::glPixel(477, 317);
    int logo = 0;
    for (int x = 200; x < 280; ++x) {
        logo += isWhite(testsupport::glPixel(x, 175)) ? 0 : 1;
    }
    EXPECT_GT(logo, 10);

    // One step a frame until the fade starts, never before a second has passed.
    int splashFrames = 1;
    std::vector<int> states;
    while (dynamic_cast<SplashScene*>(director->getRunningScene()) && splashFrames < 200) {
        states.push_back(splash->getState());
        frame();
        ++splashFrames;
    }
    ASSERT_NE(dynamic_cast<CCTransitionScene*>(director->getRunningScene()), nullptr);
    EXPECT_GE(splashFrames, 60);
    EXPECT_LE(splashFrames, 62);
    std::vector<int> steps;
    for (int s : states) {
        if (steps.empty() || steps.back() != s) {
            steps.push_back(s);
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::count(states.begin(), states.end(), 6), 3);  // one frame per menu texture

    // Pools and volumes; a channel below 0.1 is switched off.
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    ASSERT_NE(engine, nullptr);
    struct Pool {
        const char* name;
        int players;
        zkutil::AudioType type;
        int channels;
    };
    for (const Pool& p : {Pool{"music", 1, zkutil::AudioType_Music, 2}, Pool{"ambient", 5, zkutil::AudioType_Sfx, 1},
                          Pool{"ambientloop", 1, zkutil::AudioType_Sfx, 2}, Pool{"ui", 2, zkutil::AudioType_Sfx, 1},
                          Pool{"church", 2, zkutil::AudioType_Sfx, 1}}) {
        zkutil::SoundPool* pool = engine->getSoundPool(p.name);
        ASSERT_NE(pool, nullptr) << p.name;
        EXPECT_EQ(p.players, pool->getMaxPlayers()) << p.name;
        EXPECT_EQ(p.type, pool->getAudioType()) << p.name;
        EXPECT_EQ(22050, pool->getSampleRate()) << p.name;
        EXPECT_EQ(p.channels, pool->getChannels()) << p.name;
    }
    EXPECT_FLOAT_EQ(0.6f, engine->getVolume(zkutil::AudioType_Music));
    EXPECT_TRUE(engine->isEnabled(zkutil::AudioType_Music));
    EXPECT_FALSE(engine->isEnabled(zkutil::AudioType_Sfx));
    EXPECT_NE(engine->getSoundResource("music", "bgm/bgm_menu"), nullptr);
    // The music is loaded before the first texture.
    auto firstLine = [&](const std::string& needle) {
        const auto& lines = log.lines();
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(needle) != std::string::npos; }) -
               lines.begin();
    };
    const long music = firstLine("loading: sound bgm/bgm_menu into \"music\"");
    const long texture = firstLine("loading: texture");
    ASSERT_LT(music, static_cast<long>(log.lines().size()));
    ASSERT_LT(texture, static_cast<long>(log.lines().size()));
    EXPECT_LT(music, texture);
    // The ambient-sound commands of animation scripts.
    auto const& commands = zkutil::AnimationScriptRegistry::sharedRegistry().getCommands();
    for (const char* keyword : {"play_ambient:", "play_ambient_chance:", "play_ambient_volume:"}) {
        EXPECT_EQ(commands.count(keyword), 1u) << keyword;
    }

    // After the fade: the menu, Start, Gallery and Options without a savegame, and its music.
    frames(62);
    MenuScene* menu = runningMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(testsupport::mainButtonTexts(menu), (std::vector<std::string>{"Start", "Gallery", "Options"}));
    zkutil::AudioPlayer* player = menu->getMusicPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(zkutil::AudioPlayer::State_Playing, player->getState());
    // When the music ends by itself, a new player starts it again.
    audio->advance(90 * 22050);
    frame();
    zkutil::AudioPlayer* again = menu->getMusicPlayer();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, player);
    EXPECT_EQ(zkutil::AudioPlayer::State_Playing, again->getState());
    EXPECT_EQ(1, engine->getSoundPool("music")->getActivePlayers());

    // The shell's hooks reach the engine.
    controller->applicationDidEnterBackground();
    EXPECT_EQ(zkutil::AudioPlayer::State_Paused, again->getState());
    controller->applicationWillEnterForeground();
    EXPECT_EQ(zkutil::AudioPlayer::State_Playing, again->getState());
    controller->applicationWillTerminate();
    EXPECT_EQ(zkutil::SoundEngine::existingInstance(), nullptr);
}

// With a game to open, the map's shared sheets go up as soon as they are decoded, while the
// logo shows (its clock stands still, frames of no time, while the decoders run: however slow
// the machine, the logo's second is not over before they are done).
TEST_F(StartupTest, WithAGameToOpenTheMapSheetsGoUpWhileTheLogoShows)
{
    struct NextScene {
        NextScene()
        {
            SplashScene::hooks().nextScene = [] { return CCScene::node(); };
        }
        ~NextScene() { SplashScene::hooks().nextScene = nullptr; }
    } nextScene;
    launch();
    frame();
    auto* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
    ASSERT_NE(splash, nullptr);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    auto allUp = [cache] {
        for (const char* sheet : {"images/buildings/buildings.png", "images/chars/townies.png", "images/fx/fx.png"}) {
            if (!cache->textureForKey(sheet)) return false;
        }
        return true;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allUp() && std::chrono::steady_clock::now() < giveUp) {
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(allUp());
    EXPECT_EQ(splash, director->getRunningScene());
    EXPECT_EQ(SplashScene::State_Wait, splash->getState());
    // Their frames came with them.
    EXPECT_NE(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("building_bakery_00.0.png"), nullptr);
}

// With a game to open, its loading scene is made while the logo shows and the sheets of the
// game's theme go up in the logo's idle frames; the loading scene keeps them through its
// unloading steps (each is loaded once) and the scenes follow in their order into the map.
TEST_F(StartupTest, WithAGameToOpenItsThemeSheetsGoUpWhileTheLogoShows)
{
    struct PlayRequest {
        PlayRequest() { setPlayRequest("sandbox_valley.tmm"); }
        ~PlayRequest() { setPlayRequest(""); }
    } play;
    testsupport::LogCapture log;
    launch();
    runStartUpSteps();
    auto* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
    ASSERT_NE(splash, nullptr);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // The logo's clock stands still (frames of no time) while the decoders run.
    std::vector<std::string> sheets;
    auto allUp = [&] {
        auto* loading = dynamic_cast<LoadingSceneGame*>(splash->getNextScene());
        if (!loading) return false;
        sheets.clear();
        for (TextureListEntry const& e : getThemeImages(loading->getGame()->getTheme())) {
            sheets.push_back(e.first + ".png");
        }
        return std::all_of(sheets.begin(), sheets.end(),
                           [cache](std::string const& s) { return cache->textureForKey(s.c_str()) != nullptr; });
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allUp() && std::chrono::steady_clock::now() < giveUp) {
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(allUp());
    EXPECT_EQ(splash, director->getRunningScene());
    EXPECT_EQ(SplashScene::State_Wait, splash->getState());
    EXPECT_NE(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("building_bakery_00.0.png"), nullptr);

    // The splash's second, its fade, the loading scene, its fade into the map (the loading scene's
    // steps fill 12 ms of each frame: as many frames as the machine needs).
    std::vector<std::string> scenes;
    const auto mapBy = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!(scenes.size() > 1 && scenes.back() == "map") && std::chrono::steady_clock::now() < mapBy) {
        frame();
        CCScene* running = director->getRunningScene();
        const std::string kind = dynamic_cast<SplashScene*>(running)                        ? "splash"
                                 : dynamic_cast<CCTransitionScene*>(running)                ? "fade"
                                 : dynamic_cast<LoadingSceneGame*>(running)                 ? "loading"
                                 : dynamic_cast<game::scenes::mapscene::MapScene*>(running) ? "map"
                                                                                            : "other";
        if (scenes.empty() || scenes.back() != kind) scenes.push_back(kind);
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"splash", "fade", "loading", "fade", "map"}));
    for (std::string const& sheet : sheets) {
        const long loads = std::count_if(log.lines().begin(), log.lines().end(), [&](std::string const& l) {
            return l.find("loading: texture " + sheet) != std::string::npos;
        });
        EXPECT_EQ(1, loads) << sheet;
        EXPECT_NE(cache->textureForKey(sheet.c_str()), nullptr) << sheet;
    }
    // The map and its game go before the fixture drops the profile they listen to.
    director->replaceScene(CCScene::node());
    frame();
}

TEST_F(StartupTest, RemoteConfigurationKeysOfEveryKind)
{
    launch();
    runStartUpSteps();
    SplashScene* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
    ASSERT_NE(splash, nullptr);
    zkutil::Config* config = zkutil::Config::sharedInstance();
    const std::string ads = config->getFeatureKey(CONFIG_KEY_ADS), rateMe = config->getFeatureKey(CONFIG_KEY_RATEME);
    const std::string plist =
        "<plist version=\"1.0\"><dict><key>" + ads +
        "</key><dict><key>interstitial.refresh</key><string>45</string></dict><key>" + rateMe +
        "</key><dict><key>rm.first.check</key><string>120</string><key>rm.check.interval</key>"
        "<string>600</string></dict><key>dailyrewards</key><dict><key>enabled</key><string>true"
        "</string><key>tick</key><string>30</string><key>prestige_per_tick</key><string>2</string>"
        "<key>min</key><string>1</string><key>max</key><string>50</string></dict></dict></plist>";
    testsupport::TempDir dir;
    CCDictionary* dictionary = CCFileUtils::dictionaryWithContentsOfFile(dir.write("online.plist", plist).c_str());
    ASSERT_NE(dictionary, nullptr);
    splash->onRemoteConfig(dictionary);
    game::UserProfile* profile = game::UserProfile::getInstance();
    EXPECT_EQ(45, profile->getInterstitialRefreshTime());
    EXPECT_EQ(120, profile->getRateMeFirstCheck());
    EXPECT_EQ(600, profile->getRateMeCheckInterval());
    game::Properties& p = profile->getProperties();
    EXPECT_TRUE(p.get("dailyreward.enabled", false));
    EXPECT_EQ(30, p.get("dailyreward.tick", 0));
    EXPECT_EQ(2, p.get("dailyreward.prestige_per_tick", 0));
    EXPECT_EQ(1, p.get("dailyreward.min", 0));
    EXPECT_EQ(50, p.get("dailyreward.max", 0));

    // Entries of the wrong kind and replies that are no dictionary are passed over.
    const auto before = p.entries();
    CCDictionary* wrong = CCFileUtils::dictionaryWithContentsOfFile(
        dir.write("wrong.plist", "<plist version=\"1.0\"><dict><key>dailyrewards</key><string>on</string><key>" + ads +
                                     "</key><array><string>1</string></array></dict></plist>")
            .c_str());
    ASSERT_NE(wrong, nullptr);
    splash->onRemoteConfig(wrong);
    splash->onRemoteConfig(CCString::stringWithCString("dailyrewards"));
    splash->onRemoteConfig(nullptr);
    EXPECT_EQ(p.entries(), before);
}
