/*
 * Shows the title while sound and services are prepared a step at a time. create() runs init(),
 * which builds the picture and schedules update(); update() then advances m_audioStep through
 * audioStep() and calls startServices() once the steps are done. The order matters: the engine is
 * initialised before its pools are made, and the music is loaded before it is played. The menu
 * music restarts itself through its finished callback until the scene is destroyed.
 */
#include "splash_scene.h"

#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "game/userprofile.h"
#include "kelmora/analytics.h"
#include "kelmora/services/service_listeners.h"
#include "shell_hooks.h"
#include "zkaudio/zkaudio.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

using namespace cocos2d;

namespace {
std::string& remoteUrlOverride()
{
    static std::string url;
    return url;
}
}  // namespace

void SplashScene::setRemoteConfigurationUrl(const std::string& url)
{
    remoteUrlOverride() = url;
}

std::string SplashScene::remoteConfigurationUrl()
{
    // Setting an empty URL brings the feature's parameter back into use.
    if (!remoteUrlOverride().empty()) {
        return remoteUrlOverride();
    }
    return zkutil::Config::sharedInstance()->getFeatureParameter(CONFIG_KEY_ONLINE_PLIST, "url");
}

const ccColor4B SplashScene::kBackgroundColor = {34, 52, 38, 255};

SplashScene* SplashScene::create()
{
    SplashScene* scene = new SplashScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool SplashScene::init()
{
    if (!CCScene::init()) {
        return false;
    }
    // A table that already has entries is kept, so the file is not parsed again. A failed load is
    // only logged and the scene still opens.
    if (zkutil::StringTable::sharedTable().size() == 0) {
        zkutil::LanguageParserOSXStrings parser;
        if (!parser.loadLanguage("l10n")) {
            CCLog("splash: no language file in l10n");
        }
    }
    m_title = zkutil::localize("T_GAMENAME");

    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    addChild(CCLayerColor::layerWithColor(kBackgroundColor));
    if (CCLabelTTF* title = CCLabelTTF::labelWithString(m_title.c_str(), "", 48)) {
        title->setPosition(CCPoint(win.width / 2, win.height / 2));
        addChild(title, 1, kTitleTag);
    }
    scheduleUpdate();
    return true;
}

SplashScene::~SplashScene()
{
    stopMenuMusic();
}

void SplashScene::update(ccTime)
{
    // One step per frame keeps the title drawn between them: updates 1 to 5 run steps 0 to 4,
    // update 6 starts the services, and later ones do nothing.
    if (m_audioStep < kAudioSteps) {
        audioStep();
        ++m_audioStep;
    } else if (!m_servicesStarted) {
        startServices();
        m_servicesStarted = true;
    }
}

void SplashScene::startServices()
{
    kelmora::analytics::start();
    zkutil::AdManager::sharedInstance()->setAdListener(kelmora::GlobalAdListener::create());
    zkutil::RateMe::sharedInstance()->setListener(kelmora::GlobalRateMeListener::create());
}

void SplashScene::audioStep()
{
    using namespace zkutil;
    SoundEngine* engine = SoundEngine::sharedInstance();
    game::UserProfile* profile = game::UserProfile::getInstance();
    switch (m_audioStep) {
    case 0: {
        engine->init();
        ShellHooks& hooks = shellHooks();
        hooks.pauseAudio = [] {
            // The engine is looked up at call time, so the hook does nothing when no engine
            // exists.
            if (SoundEngine* e = SoundEngine::existingInstance()) e->pauseAll();
        };
        hooks.resumeAudio = [] {
            if (SoundEngine* e = SoundEngine::existingInstance()) e->resumeAll();
        };
        hooks.destroyAudio = [] { SoundEngine::destroy(); };
        break;
    }
    case 1:
        engine->createSoundPool("music", 1, AudioType_Music, 22050, 2);
        engine->createSoundPool("ambient", 5, AudioType_Sfx, 22050, 1);
        engine->createSoundPool("ambientloop", 1, AudioType_Sfx, 22050, 2);
        engine->createSoundPool("ui", 2, AudioType_Sfx, 22050, 1);
        engine->createSoundPool("church", 2, AudioType_Sfx, 22050, 1);
        break;
    case 2:
        engine->setVolume(AudioType_Music, profile->getVolumeMusic());
        // The channel is switched off below 0.1: a stored volume of 0.05 disables it, 0.1 leaves
        // it on.
        engine->setEnabled(AudioType_Music, profile->getVolumeMusic() >= 0.1f);
        engine->setVolume(AudioType_Sfx, profile->getVolumeSfx());
        engine->setEnabled(AudioType_Sfx, profile->getVolumeSfx() >= 0.1f);
        break;
    case 3:
        engine->loadSound("music", "bgm/bgm_menu");
        break;
    case 4:
        playMenuMusic();
        break;
    default:
        break;
    }
}

void SplashScene::playMenuMusic()
{
    // Drops the previous player first, so the scene holds one reference at most.
    stopMenuMusic();
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    zkutil::AudioPlayer* player = engine ? engine->createAudioPlayer("music", "bgm/bgm_menu") : nullptr;
    if (!player) {
        return;
    }
    // This reference is the scene's own; stopMenuMusic() gives it back.
    player->retain();
    m_menuMusic = player;
    player->setFinishedCallback(this, audiofinished_selector(SplashScene::onMenuMusicFinished));
    if (game::UserProfile::getInstance()->getVolumeMusic() >= 0.1f) {
        player->play();
    }
}

void SplashScene::stopMenuMusic()
{
    if (m_menuMusic) {
        // The callback goes before the stop, so an end reported by stop() cannot start the music
        // again, and the player keeps no pointer to a scene being destroyed.
        m_menuMusic->setFinishedCallback(nullptr, nullptr);
        m_menuMusic->stop();
        m_menuMusic->release();
        m_menuMusic = nullptr;
    }
}

void SplashScene::onMenuMusicFinished(zkutil::AudioPlayer*)
{
    playMenuMusic();
}
