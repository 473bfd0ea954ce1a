/*
 * Shows the logo while the game starts up, one state of update after another: strings, sound,
 * textures, commands, services, then a wait until the logo has had its minimum time. The wait is
 * used by doWaitingWork to load the map's sheets, make the next scene and load that scene's
 * sheets, so the change goes quickly. The hooks decide what comes next: with a nextScene hook
 * other lists are loaded than for the menu. States depend on earlier ones, since the services use
 * the loaded texts and sprite frames.
 */
#include "game/scenes/splashscene.h"

#include <cstdlib>

#include "CCDirector.h"
#include "CCLayer.h"
#include "CCMutableDictionary.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCString.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/audio/play_ambient_command.h"
#include "game/scenes/menuscene.h"
#include "game/userprofile.h"
#include "zkaudio/sound_engine.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"
#include "zkutil/dialog_manager.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

using namespace cocos2d;

namespace {

std::string& remoteUrlOverride()
{
    static std::string url;
    return url;
}

// dynamic_cast turns both null and an object of another type into null, so callers need just one
// test after a lookup.
CCDictionary* asDictionary(CCObject* object)
{
    return dynamic_cast<CCDictionary*>(object);
}

// The text of a dictionary entry, null when it is missing or not a text.
CCString* textOf(CCDictionary* dictionary, const char* key)
{
    return dynamic_cast<CCString*>(dictionary->objectForKey(key));
}

}  // namespace

const int SplashScene::kStoreApplicationId = 0;

// One shared, changeable set for the program. nextScene is read when the loading lists are chosen
// and again when the scene is made, so it should be set before create() and left alone until the
// splash is over.
SplashScene::Hooks& SplashScene::hooks()
{
    static Hooks h;
    return h;
}

void SplashScene::resetHooks()
{
    hooks() = Hooks();
}

void SplashScene::setRemoteConfigurationUrl(const std::string& url)
{
    remoteUrlOverride() = url;
}

// A URL set in code wins over the configured one.
std::string SplashScene::remoteConfigurationUrl()
{
    if (!remoteUrlOverride().empty()) {
        return remoteUrlOverride();
    }
    // The game has no built-in configuration server: without a configured URL nothing is
    // downloaded.
    return zkutil::Config::sharedInstance()->getFeatureParameter(CONFIG_KEY_ONLINE_PLIST, "url");
}

SplashScene* SplashScene::create()
{
    SplashScene* scene = new SplashScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    TextureList ahead = scene->getTextureList();
    // The map's sheets are appended after the scene's own, which is the order in which update
    // takes them.
    ahead.insert(ahead.end(), scene->mapSheets.begin(), scene->mapSheets.end());
    // One step a frame: a step waits for its sheet.
    scene->prefetchTextures(ahead, true);
    scene->autorelease();
    return scene;
}

SplashScene::SplashScene()
    : waitTime(kMinimumTime), mapSheetIndex(0), nextScene(nullptr), nextSceneMade(false), nextSheetIndex(0)
{
}

SplashScene::~SplashScene()
{
    // Matters only if the splash goes away before the change of scenes; after it the pointer is
    // null.
    CC_SAFE_RELEASE(nextScene);
}

void SplashScene::initLoadingUi()
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    CCLayerColor* white = CCLayerColor::layerWithColorWidthHeight(ccc4(255, 255, 255, 255), win.width, win.height);
    addChild(white, -1);
    CCSprite* logo = CCSprite::spriteWithFile("images/menu/zk_logo.png");
    if (logo) {
        logo->setAnchorPoint(CCPoint(0.5f, 0.5f));
        logo->setPosition(CCPoint(win.width / 2, win.height / 2));
        setBackgroundNode(logo);
        addChild(logo, 0, kLogoTag);
    }
}

void SplashScene::initLoadingLists()
{
    if (!hooks().nextScene) {
        LoadingSceneMenu::initLoadingLists();
        return;
    }
    // With a next scene given, the HUD images load as ordinary textures, while the map's sheets
    // are kept apart for the wait under the logo. With no sounds listed, the sound state passes in
    // a single step.
    textures = getHudImages();
    mapSheets = getSharedMapImages();
    sounds.clear();
}

void SplashScene::update(ccTime dt)
{
    std::lock_guard<LoadingScene> guard(*this);
    // Time runs from the first update, loading included, so the minimum is not added on top. Were
    // it 3 seconds and loading took 2, the wait would last 1 more.
    waitTime -= dt;
    std::string item;
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    switch (getState()) {
    case State_Start: setState(State_Strings); break;
    case State_Strings: {
        resetTextureLoading();
        zkutil::LanguageParserOSXStrings parser;
        // A missing language file is only logged; the start goes on.
        if (!parser.loadLanguage("l10n")) {
            CCLog("splash: no language file in l10n");
        }
        if (hooks().startAnalytics) {
            hooks().startAnalytics();
        }
        setState(State_Audio);
        break;
    }
    case State_Audio: {
        engine = zkutil::SoundEngine::sharedInstance();
        // If the engine cannot start, the pools are left out, but the volumes below are still set.
        if (engine && engine->init()) {
            engine->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
            engine->createSoundPool("ambient", 5, zkutil::AudioType_Sfx, 22050, 1);
            engine->createSoundPool("ambientloop", 1, zkutil::AudioType_Sfx, 22050, 2);
            engine->createSoundPool("ui", 2, zkutil::AudioType_Sfx, 22050, 1);
            engine->createSoundPool("church", 2, zkutil::AudioType_Sfx, 22050, 1);
        }
        if (engine) {
            game::UserProfile* profile = game::UserProfile::getInstance();
            engine->setVolume(zkutil::AudioType_Sfx, profile->getVolumeSfx());
            // A volume under 0.1 switches the whole kind of sound off: 0.05 is silent, 0.5 plays.
            engine->setEnabled(zkutil::AudioType_Sfx, profile->getVolumeSfx() >= 0.1f);
            engine->setVolume(zkutil::AudioType_Music, profile->getVolumeMusic());
            engine->setEnabled(zkutil::AudioType_Music, profile->getVolumeMusic() >= 0.1f);
        }
        setState(State_Sounds);
        break;
    }
    case State_Sounds:
        if (soundIndex < sounds.size()) {
            // The name is taken before the loading call, which works on the same index.
            item = sounds[soundIndex].second;
            doSoundLoading();
        } else {
            setState(State_Textures);
        }
        break;
    case State_Textures:
        doTextureLoading();
        // Tested after the loading step, so the state moves on in the same frame in which the last
        // texture is done, and the label names the next one still to load.
        if (textureIndex < textures.size()) {
            item = textures[textureIndex].first;
        } else {
            setState(State_Commands);
        }
        break;
    case State_Commands:
        game::audio::registerAmbientSoundCommands();
        setState(State_Services);
        break;
    case State_Services:
        startServices();
        setState(State_Wait);
        break;
    case State_Wait:
        // While time is left, each frame does one piece of work and returns, which keeps the
        // logo's frames short.
        if (waitTime > 0) {
            doWaitingWork();
            break;
        }
        // The logo has had its time: the rest of the map's sheets is waited for.
        while (mapSheetIndex < mapSheets.size() && loadTextureEntry(mapSheets[mapSheetIndex])) {
            ++mapSheetIndex;
        }
        // If an entry could not be loaded, the index stays on it and the next frame tries again;
        // the scene changes only when every sheet is in.
        if (mapSheetIndex >= mapSheets.size()) {
            // Without a hook the splash loaded the menu's own lists, so the menu can open
            // directly. If a hook was set but gave no scene, that art was not loaded.
            const bool menuLoaded = !hooks().nextScene;
            makeNextScene();
            CCScene* next = nextScene;
            if (!next) {
                // Without its art preloaded the menu comes through its loading scene.
                next = menuLoaded ? MenuScene::scene() : LoadingSceneMenu::create();
            }
            // The transition holds the next scene from here on, so the splash can drop its own
            // reference. State_Done then keeps later updates from replacing the scene again.
            CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, next));
            CC_SAFE_RELEASE_NULL(nextScene);
            setState(State_Done);
        }
        break;
    default: break;
    }
    // Sounds and textures count for half each: 10 of 20 sounds and 5 of 20 textures give 100 *
    // (0.25 + 0.125) = 37.5. An empty list divides by 1 instead of 0.
    const float n = textures.empty() ? 1.f : static_cast<float>(textures.size());
    const float m = sounds.empty() ? 1.f : static_cast<float>(sounds.size());
    setProgress(100.f * (0.5f * soundIndex / m + 0.5f * textureIndex / n));
    // Steps without an item leave the last label standing.
    if (!item.empty()) {
        setLabel(item);
    }
}

// Goes through three stages in order, at most one per frame: the map's sheets, making the next
// scene, then that scene's own sheets. An index moves only when its entry reports success, so a
// sheet that is not ready is asked for again next frame without holding up the logo.
void SplashScene::doWaitingWork()
{
    if (mapSheetIndex < mapSheets.size()) {
        // The map's shared sheets come before the next scene, whose own prefetch would
        // otherwise decode them a second time.
        if (loadTextureEntryIfDecoded(mapSheets[mapSheetIndex])) {
            ++mapSheetIndex;
        }
        return;
    }
    if (!nextSceneMade) {
        makeNextScene();
        return;
    }
    // Null covers two cases: there is no next scene, or it is not a loading scene and has no list
    // to work ahead on.
    LoadingScene* loading = dynamic_cast<LoadingScene*>(nextScene);
    if (!loading) {
        return;
    }
    TextureList const& list = loading->getTextureList();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // Sheets already in the cache, the shared ones for instance, are passed over in one go; only
    // real loading is limited to one a frame. An entry "a/b" is looked up as "a/b.png".
    while (nextSheetIndex < list.size() && cache->textureForKey((list[nextSheetIndex].first + ".png").c_str())) {
        ++nextSheetIndex;
    }
    if (nextSheetIndex < list.size() && loading->loadTextureEntryIfDecoded(list[nextSheetIndex])) {
        ++nextSheetIndex;
    }
}

// The flag, not the pointer, tells whether the hook was called, because a hook may return null and
// must not be asked again. The reference keeps the new scene alive through the frames until it is
// shown.
void SplashScene::makeNextScene()
{
    if (nextSceneMade) {
        return;
    }
    nextSceneMade = true;
    nextScene = hooks().nextScene ? hooks().nextScene() : nullptr;
    CC_SAFE_RETAIN(nextScene);
}

void SplashScene::startServices()
{
    // The download runs in the background and answers through onRemoteConfig, so the start does
    // not wait for it.
    const std::string url = remoteConfigurationUrl();
    if (!url.empty()) {
        zkutil::CCDictionaryExtensions::dictionaryWithContentsOfURLAsync(
            url.c_str(), this, callfuncO_selector(SplashScene::onRemoteConfig));
    }

    zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
    ads->init();
    ads->registerAdId(zkutil::AdSpotPhoneBanner, "7f3b5d0c8e6a2f19");
    ads->registerAdId(zkutil::AdSpotTabletBanner, "6d4f0a9b3e7c5821");
    CCSpriteFrame* count = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("onscreen_count.png");
    const float countWidth = count ? count->getRect().size.width : 0.f;
    // The offset is three quarters of the counter's width cut to a whole number: 50 gives 37.
    // Without the sprite frame it is 0.
    ads->setPosition(zkutil::AdSpotMetaBanner, 20, 0, 0, 0, 0, static_cast<float>(static_cast<int>(0.75f * countWidth)),
                     0);
    // The banner is requested ahead of time but stays hidden until other code makes it visible.
    ads->requestAd(zkutil::AdSpotMetaBanner);
    ads->setAdVisibility(zkutil::AdSpotMetaBanner, false);
    ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, false);
    if (hooks().adListener) {
        ads->setAdListener(hooks().adListener());
    }

    zkutil::Config* config = zkutil::Config::sharedInstance();
    // The feature name is checked for being empty before it is looked up, and a profile without
    // ads skips the whole block.
    if (game::UserProfile::getInstance()->hasAds() && !hooks().interstitialFeature.empty() &&
        config->isFeatureEnabled(hooks().interstitialFeature.c_str())) {
        ads->registerAdId(zkutil::AdSpotInterstitial,
                          config->getFeatureParameter(CONFIG_KEY_VIRTUAL_CURRENCY, "game.id"));
        ads->registerAdId(zkutil::AdSpotInterstitial2, "PauseMenu");
        ads->setPosition(zkutil::AdSpotInterstitial, 20, 0, 0, 0, 0, 0, 0);
        ads->setPosition(zkutil::AdSpotInterstitial2, 20, 0, 0, 0, 0, 0, 0);
    }

    if (config->isFeatureEnabled(CONFIG_KEY_RATEME)) {
        zkutil::RateMe* rateMe = zkutil::RateMe::sharedInstance();
        // These texts are looked up now, so the language must be loaded by this point.
        rateMe->init(zkutil::localize("T_RATING_HEADER"), zkutil::localize("T_RATING_TEXT"),
                     zkutil::localize("T_CROSS_PROMO_YES"), zkutil::localize("T_CROSS_PROMO_LATER"),
                     kStoreApplicationId);
        if (hooks().rateMeListener) {
            rateMe->setListener(hooks().rateMeListener());
        }
    }
    zkutil::DialogManager::sharedInstance()->init(kStoreApplicationId);
}

// Takes over whatever the downloaded dictionary holds. An answer that is no dictionary changes
// nothing, and a missing section or entry leaves the present value as it was.
void SplashScene::onRemoteConfig(CCObject* result)
{
    CCDictionary* root = asDictionary(result);
    if (!root) {
        return;
    }
    zkutil::Config* config = zkutil::Config::sharedInstance();
    game::UserProfile* profile = game::UserProfile::getInstance();
    game::Properties& properties = profile->getProperties();

    if (CCDictionary* ads = asDictionary(root->objectForKey(config->getFeatureKey(CONFIG_KEY_ADS)))) {
        if (CCString* refresh = textOf(ads, "interstitial.refresh")) {
            profile->setInterstitialRefreshTime(refresh->toInt());
        }
    }
    if (CCDictionary* rateMe = asDictionary(root->objectForKey(config->getFeatureKey(CONFIG_KEY_RATEME)))) {
        if (CCString* first = textOf(rateMe, "rm.first.check")) {
            // The text is read as a whole number before it becomes a float, so "1.5" counts as 1.
            profile->setRateMeFirstCheck(static_cast<float>(first->toInt()));
        }
        if (CCString* interval = textOf(rateMe, "rm.check.interval")) {
            profile->setRateMeCheckInterval(static_cast<float>(interval->toInt()));
        }
    }
    if (CCDictionary* rewards = asDictionary(root->objectForKey("dailyrewards"))) {
        if (CCString* enabled = textOf(rewards, "enabled")) {
            // Only the exact text "true" switches it on; "1" or "TRUE" switches it off.
            properties.put("dailyreward.enabled", enabled->m_sString == "true");
        }
        const char* const numbers[][2] = {{"tick", "dailyreward.tick"},
                                          {"prestige_per_tick", "dailyreward.prestige_per_tick"},
                                          {"min", "dailyreward.min"},
                                          {"max", "dailyreward.max"}};
        // Each pair maps a downloaded key to a profile property. With only "tick" set to "5",
        // dailyreward.tick becomes 5 and the other three keep their values.
        for (auto const& n : numbers) {
            if (CCString* value = textOf(rewards, n[0])) {
                properties.put(n[1], value->toInt());
            }
        }
    }
}
