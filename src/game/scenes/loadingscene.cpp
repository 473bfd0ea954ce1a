#include "game/scenes/loadingscene.h"

#include "CCDirector.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/scenes/menuscene.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/spriteutil.h"

using namespace cocos2d;

LoadingScene::LoadingScene() : textureIndex(0), soundIndex(0), state(0), backgroundNode(nullptr) {}

LoadingScene::~LoadingScene()
{
    CC_SAFE_RELEASE(backgroundNode);
}

bool LoadingScene::init()
{
    if (!CCScene::init()) {
        return false;
    }
    initResourceLists();
    textureIndex = 0;
    soundIndex = 0;
    initLoadingUi();
    state = 0;
    return true;
}

bool LoadingScene::doTextureLoading()
{
    if (textureIndex >= textures.size()) {
        return true;
    }
    TextureListEntry const& entry = textures[textureIndex];
    std::string const png = entry.first + ".png";
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    if (!cache->textureForKey(png.c_str())) {
        CCTexture2D::setDefaultAlphaPixelFormat(entry.second);
        CCTexture2D* texture = cache->addImage(png.c_str());
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        CCAssert(texture, "texture");
        CCLog("loading: texture %s", png.c_str());
        zkutil::loadSpriteSheetWithTexture(entry.first, texture, zkutil::SpriteSheetFlag_PngNames);
    }
    ++textureIndex;
    return textureIndex >= textures.size();
}

void LoadingScene::setBackgroundNode(CCNode* node)
{
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(backgroundNode);
    backgroundNode = node;
}

void LoadingScene::onEnterTransitionDidFinish()
{
    CCScene::onEnterTransitionDidFinish();
    scheduleUpdate();
}

void LoadingScene::onExit()
{
    removeAllChildrenWithCleanup(true);
    CCScene::onExit();
    unscheduleUpdate();
    setBackgroundNode(nullptr);
}

LoadingSceneMenu* LoadingSceneMenu::create()
{
    LoadingSceneMenu* scene = new LoadingSceneMenu();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

LoadingSceneMenu::LoadingSceneMenu()
{
    zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
    ads->setAdVisibility(zkutil::AdSpotMetaBanner, false);
    ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, false);
}

void LoadingSceneMenu::initResourceLists()
{
    textures = getMenuImages();
    sounds.clear();
    sounds.emplace_back("music", "bgm/bgm_menu");
}

bool LoadingSceneMenu::doSoundLoading()
{
    if (soundIndex >= sounds.size()) {
        return true;
    }
    if (zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance()) {
        engine->loadSound(sounds[soundIndex].first, sounds[soundIndex].second);
        CCLog("loading: sound %s into \"%s\"", sounds[soundIndex].second.c_str(), sounds[soundIndex].first.c_str());
    }
    ++soundIndex;
    return soundIndex >= sounds.size();
}

void LoadingSceneMenu::update(ccTime)
{
    std::lock_guard<LoadingScene> guard(*this);
    switch (getState()) {
    case 0:
        resetTextureLoading();
        setState(1);
        break;
    case 1:
        // The sounds first, one per frame.
        if (doSoundLoading()) {
            setState(2);
        }
        break;
    case 2:
        if (doTextureLoading()) {
            setState(3);
        }
        break;
    case 3:
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, MenuScene::scene()));
        setState(4);
        break;
    default:
        break;
    }
    const float n = textures.empty() ? 1.f : static_cast<float>(textures.size());
    const float m = sounds.empty() ? 1.f : static_cast<float>(sounds.size());
    setProgress(100.f * (0.5f * soundIndex / m + 0.5f * textureIndex / n));
}
