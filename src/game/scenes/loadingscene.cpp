/*
 * Draws the loading screen and supplies the building blocks that the loading scenes string
 * together in their update methods: loading sheets and sounds one at a time, unloading art, and
 * running one worker thread. init fills the lists through the subclass and builds the screen;
 * update is scheduled once the entering transition is over, and onExit joins the worker before
 * anything is torn down. The worker and the main thread share the progress and the finished flag
 * under a recursive mutex, while the worker's result is read only after a join. LoadingSceneMenu,
 * at the end, uses these pieces to go back to the menu.
 */
#include "game/scenes/loadingscene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/question.h"
#include "game/theme.h"
#include "zkaudio/sound_engine.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace {

const char* const kWinter = "winter";
const char* const kSummer = "summer";
const char* const kBarImage = "images/menu/loading_bar.png";

// Shared by all loading scenes: when set, both the texture prefetch and the worker are waited for
// instead of being polled from frame to frame.
bool waitForWorker = false;
double frameBudget = LoadingScene::kFrameBudget;

// The function object is made on the first call, so it can be set during static initialisation
// whatever order the globals are built in. While it is empty, unloadTextures skips the tile
// frames.
std::function<void()>& tileLayerClearer()
{
    static std::function<void()> clearer;
    return clearer;
}

}  // namespace

const ccColor4B LoadingScene::kBackgroundColour = {168, 148, 113, 255};
const ccColor3B LoadingScene::kTextColour = {82, 42, 0};
const ccColor3B LoadingScene::kTitleColour = {243, 213, 52};
const char* const LoadingScene::kTipPattern = "T_GAME_LOADINGTIP_%03d";

LoadingScene::LoadingScene()
    : textureIndex(0), soundIndex(0), loadProgress(0), state(0), prefetchWait(false), textureWaiting(false),
      threadFinished(false), threadResult(nullptr), threadDiscard(nullptr), backgroundNode(nullptr), panel(nullptr),
      progressBar(nullptr), progress(0)
{
}

// When this runs the subclass part is already gone, so a subclass whose worker reads its own data
// must call stopThread in its own destructor. After onExit the three members are null; the
// releases matter for a scene that was never entered.
LoadingScene::~LoadingScene()
{
    stopThread();
    CC_SAFE_RELEASE(backgroundNode);
    CC_SAFE_RELEASE(progressBar);
    CC_SAFE_RELEASE(panel);
}

void LoadingScene::setTileLayerClearer(std::function<void()> clearer)
{
    tileLayerClearer() = std::move(clearer);
}

bool LoadingScene::init()
{
    if (!CCScene::init()) {
        return false;
    }
    // Calls into the subclass, as initLoadingUi does for the theme, which is why this happens in
    // init and not in the constructor, where the override would not be reached.
    initLoadingLists();
    textureIndex = 0;
    soundIndex = 0;
    initLoadingUi();
    setLoadProgress(0);
    // Needs the bar that initLoadingUi has just made.
    setProgress(0);
    state = 0;
    return true;
}

std::vector<std::string> LoadingScene::loadingTips()
{
    std::vector<std::string> tips;
    for (int n = 1; n < 1000; ++n) {
        char key[32];
        // For n = 7 the key is "T_GAME_LOADINGTIP_007". Getting the key itself back means there is
        // no such text, so tips must be numbered from 001 without gaps: with 001, 002 and 004 only
        // two are found.
        std::snprintf(key, sizeof key, kTipPattern, n);
        // A missing tip ends the list; it is no missing text.
        const std::string text = zkutil::localizeOptional(key);
        if (text == key) {
            break;
        }
        tips.push_back(text);
    }
    return tips;
}

void LoadingScene::initLoadingUi()
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const game::Theme* theme = getLoadingTheme();
    const bool winter = theme && theme->getId() == kWinter;
    zkutil::loadSpriteSheet(winter ? "images/menu/loading_winter" : "images/menu/loading",
                            zkutil::SpriteSheetFlag_PngNames);

    CCLayerColor* background = CCLayerColor::layerWithColorWidthHeight(kBackgroundColour, win.width, win.height);
    CCAssert(background, "background");
    addChild(background, -1);

    panel = CCSprite::spriteWithSpriteFrameName(winter ? "loading_bg_winter.png" : "loading_bg.png");
    if (!panel) {
        // An empty sprite stands in for a missing picture, so the bar, title and caption below
        // still have a parent.
        panel = CCSprite::node();
    }
    // The scene's own reference, beside the one held as a child: onExit removes the children first
    // and still reads the panel's texture afterwards.
    panel->retain();
    panel->setAnchorPoint(CCPoint(0.5f, 0));
    panel->setPosition(CCPoint(0.5f * win.width, 0.25f * win.height));
    addChild(panel);

    progressBar = CCProgressTimer::progressWithFile(kBarImage);
    if (progressBar) {
        progressBar->retain();
        progressBar->setAnchorPoint(CCPoint(0, 0));
        progressBar->setPosition(CCPoint(0, 0));
        progressBar->setType(kCCProgressTimerTypeHorizontalBarLR);
        panel->addChild(progressBar, 1);
    }

    if (theme && theme->getId() == kSummer) {
        CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
        std::vector<CCSpriteFrame*> flight;
        // Frame 1 comes twice, so the loop runs 0, 1, 2, 1 and back to 0 without a jump. Missing
        // frames are skipped, and with none left there is no butterfly.
        for (const char* name : {"loading_butterfly.0.png", "loading_butterfly.1.png", "loading_butterfly.2.png",
                                 "loading_butterfly.1.png"}) {
            if (CCSpriteFrame* f = frames->spriteFrameByName(name)) {
                flight.push_back(f);
            }
        }
        if (CCSprite* butterfly = flight.empty() ? nullptr : zkutil::makeAnimatedSprite(flight, 0.1f, 1)) {
            butterfly->setAnchorPoint(CCPoint(0, 0));
            butterfly->setPosition(CCPoint(0, 0));
            panel->addChild(butterfly, 1, kButterflyTag);
        }
    }

    // The game's name on the picture's ribbon.
    const CCSize picture = panel->getContentSize();
    if (CCLabelTTF* title = CCLabelTTF::labelWithString(zkutil::localize("T_GAMENAME").c_str(), getFontName(0),
                                                        static_cast<float>(getFontSize(8)))) {
        title->setColor(kTitleColour);
        const CCSize size = title->getContentSize();
        // Shrinks the title to at most 60 % of the picture's width and 22 % of its height, and
        // never enlarges it. A 300 x 40 title on a 400 x 300 picture gives 240 / 300 = 0.8 and 66
        // / 40 = 1.65, so the scale is 0.8. The check avoids dividing by zero.
        if (size.width > 0 && size.height > 0) {
            title->setScale(std::min({1.0f, 0.6f * picture.width / size.width, 0.22f * picture.height / size.height}));
        }
        title->setPosition(CCPoint(0.5f * picture.width, 0.8f * picture.height));
        panel->addChild(title, 1, kTitleTag);
    }

    CCLabelTTF* caption = CCLabelTTF::labelWithString(zkutil::localize("T_MENU_LOADING").c_str(), getFontName(1),
                                                      static_cast<float>(getFontSize(8)));
    caption->setColor(kTextColour);
    // Anchored at its top edge on the panel's bottom, so the caption hangs just below the picture.
    caption->setAnchorPoint(CCPoint(0.5f, 1));
    caption->setPosition(CCPoint(0.5f * panel->getContentSize().width, 0));
    panel->addChild(caption, 0, kCaptionTag);

    const std::vector<std::string> tips = loadingTips();
    if (!tips.empty()) {
        tip = zkutil::viewRand.oneOf(tips);
        CCLabelTTF* label = CCLabelTTF::labelWithString(tip.c_str(), CCSize(0.8f * win.width, 0), CCTextAlignmentCenter,
                                                        getFontName(1), static_cast<float>(getFontSize(18)));
        label->setColor(kTextColour);
        label->setAnchorPoint(CCPoint(0.5f, 0.5f));
        label->setPosition(CCPoint(0.5f * win.width, 0.66f * win.height));
        addChild(label, 0, kTipTag);
    }
}

void LoadingScene::prefetchTextures(TextureList const& list, bool wait)
{
    // Holds for every loadTextureEntry call until the next prefetch is started.
    prefetchWait = wait;
    prefetch.start(list);
}

bool LoadingScene::loadTextureEntry(TextureListEntry const& entry, bool wait)
{
    return loadEntry(entry, wait || prefetchWait || waitForWorker, true);
}

bool LoadingScene::loadTextureEntryIfDecoded(TextureListEntry const& entry)
{
    // Never blocks and never decodes on this thread: false just means the sheet is not there yet,
    // and the caller may ask again later.
    return loadEntry(entry, false, false);
}

// True means the entry needs no more work, which includes a sheet already cached and one that
// cannot be found; false means try again later. Without decodeHere an entry the prefetch does not
// have is left alone.
bool LoadingScene::loadEntry(TextureListEntry const& entry, bool wait, bool decodeHere)
{
    textureWaiting = false;
    std::string const png = entry.first + ".png";
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // Returns without registering the sheet's frames again. That fits unloadTextures, which leaves
    // the frames of the textures it keeps.
    if (cache->textureForKey(png.c_str())) {
        return true;
    }
    CCTexture2D* texture = nullptr;
    switch (prefetch.take(entry.first, wait, &texture)) {
    // Only a caller that really needs the sheet marks the scene as waiting, since that mark makes
    // the menu's step end the frame's work.
    case TexturePrefetch::Result_Waiting: textureWaiting = decodeHere; return false;
    case TexturePrefetch::Result_Ready:
        // Uploaded now, on the GL thread, rather than in the next scene's first frame.
        texture->getName();
        cache->addTexture(texture, png.c_str());
        // Gives up the reference that came from take. The cache now holds the texture, so the
        // pointer stays good for the sheet below.
        texture->release();
        break;
    case TexturePrefetch::Result_NotAhead:
        if (!decodeHere) {
            return false;
        }
        // The default format is global to all textures, so it is set for this one load and put
        // back right after.
        CCTexture2D::setDefaultAlphaPixelFormat(entry.second);
        texture = cache->addImage(png.c_str());
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        break;
    }
    if (!texture) {
        // A bundle without the sheet: its frames count as missing (--strict-bundle lists them).
        CCLog("loading: no texture %s", png.c_str());
        return true;
    }
    CCLog("loading: texture %s", png.c_str());
    zkutil::loadSpriteSheetWithTexture(entry.first, texture, zkutil::SpriteSheetFlag_PngNames);
    return true;
}

bool LoadingScene::doTextureLoading()
{
    // Handles at most one entry per call and returns true once the list is through: with three
    // sheets ready, the third call does. While a sheet is still decoding the index stays put, so
    // the same entry is tried next time.
    textureWaiting = false;
    if (textureIndex >= textures.size()) {
        return true;
    }
    if (!loadTextureEntry(textures[textureIndex])) {
        return false;
    }
    ++textureIndex;
    return textureIndex >= textures.size();
}

void LoadingScene::registerOnDemandImages(const game::Theme* theme)
{
    for (TextureListEntry const& entry : getOnDemandImages(theme)) {
        zkutil::loadSpriteSheetOnDemand(entry.first, entry.second, zkutil::SpriteSheetFlag_PngNames);
    }
}

void LoadingScene::loadLoadingImages()
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (TextureListEntry const& entry : getLoadingImages()) {
        // These entries already carry the full file name, so no ".png" is added, and no sprite
        // sheet is registered for them.
        if (cache->textureForKey(entry.first.c_str())) {
            continue;
        }
        CCTexture2D::setDefaultAlphaPixelFormat(entry.second);
        cache->addImage(entry.first.c_str());
    }
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
}

bool LoadingScene::doSoundLoading()
{
    if (soundIndex >= sounds.size()) {
        return true;
    }
    // Without a sound engine the index still moves on, so loading comes to an end with nothing
    // loaded.
    if (zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance()) {
        engine->loadSound(sounds[soundIndex].first, sounds[soundIndex].second);
        CCLog("loading: sound %s into \"%s\"", sounds[soundIndex].second.c_str(), sounds[soundIndex].first.c_str());
    }
    ++soundIndex;
    return soundIndex >= sounds.size();
}

std::vector<std::string> const& LoadingScene::sharedTextureNames()
{
    // unloadTextures keeps these whatever the scene's own list says. They are full cache keys,
    // extension included.
    static const std::vector<std::string> names = {
        "images/menu/buttonpress.png",
        "images/buildings/buildings.png",
        "images/buildings/buildings_decay.png",
        "images/chars/townies.png",
        "images/fx/fx.png",
        "images/hud/hud.png",
        "images/hud/hud-2.png",
    };
    return names;
}

void LoadingScene::unloadTextures(int flags)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // The kept textures, each once, held while the step runs.
    std::vector<CCTexture2D*> kept;
    // A texture named twice is retained once, to match the single release at the end. The extra
    // reference is what protects it: removeUnusedTextures evicts only textures that the cache
    // alone holds.
    auto keep = [&](std::string const& key) {
        CCTexture2D* t = cache->textureForKey(key.c_str());
        if (t && std::find(kept.begin(), kept.end(), t) == kept.end()) {
            t->retain();
            kept.push_back(t);
        }
    };
    for (std::string const& name : sharedTextureNames()) {
        keep(name);
    }
    for (TextureListEntry const& entry : textures) {
        keep(entry.first + ".png");
    }

    if (flags & Unload_Scripts) {
        zkutil::AnimationScriptRegistry::purgeScripts();
    }
    if ((flags & Unload_TileFrames) && tileLayerClearer()) {
        tileLayerClearer()();
    }
    // Frames go before textures, because a sprite frame retains its texture and would keep it from
    // counting as unused. Sheets that are not in the cache are passed over.
    if (flags & Unload_SpriteFrames) {
        CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
        for (TextureListEntry const& entry : getAllImages()) {
            CCTexture2D* t = cache->textureForKey((entry.first + ".png").c_str());
            if (t && std::find(kept.begin(), kept.end(), t) == kept.end()) {
                frames->removeSpriteFramesFromTexture(t);
            }
        }
    }
    if (flags & Unload_Textures) {
        cache->removeUnusedTextures();
        CCDirector::sharedDirector()->purgeCachedData();
        if (panel && panel->getTexture()) {
            // The panel holds its own reference and stays drawn.
            cache->removeTexture(panel->getTexture());
        }
    }
    for (CCTexture2D* t : kept) {
        t->release();
    }
}

// ---- the worker ----

void LoadingScene::runThread(LoadingThreadFunc fn, void* arg, LoadingThreadResultDiscard discard)
{
    // One worker at a time: an earlier one must have been joined first, as assigning to a joinable
    // std::thread ends the program.
    CCAssert(!worker.joinable(), "loading_thread == 0L");
    std::lock_guard<std::recursive_mutex> guard(mutex);
    threadFinished = false;
    threadResult = nullptr;
    threadDiscard = discard;
    LoadingThreadArgs* args = new LoadingThreadArgs{this, arg};
    // The lambda does not set the finished flag. fn has to call setThreadFinished through the
    // scene in its args, or joinThreadIfFinished will never succeed.
    worker = std::thread([this, fn, args] { threadResult = fn(args); });
}

bool LoadingScene::joinThreadIfFinished(void*& result)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!worker.joinable() || !threadFinished) {
        return false;
    }
    // The flag is raised inside fn, before its return value is stored, so only the join makes
    // threadResult valid. The mutex is held here, so fn must not take it again after reporting
    // that it has finished. From here on the result belongs to the caller.
    worker.join();
    result = threadResult;
    threadResult = nullptr;
    return true;
}

void LoadingScene::setFrameBudget(double seconds)
{
    // A budget of 0 still lets one step run per frame, since runSteps checks the time after each
    // step.
    frameBudget = std::max(0.0, seconds);
}

double LoadingScene::getFrameBudget()
{
    return frameBudget;
}

void LoadingScene::runSteps(std::function<bool()> const& step)
{
    const auto start = std::chrono::steady_clock::now();
    while (step()) {
        // With steps of 5 ms and a budget of 12 ms, three run: after 5 and 10 ms there is time
        // left, after 15 there is not. A single long step can overrun the budget.
        const std::chrono::duration<double> used = std::chrono::steady_clock::now() - start;
        if (used.count() >= frameBudget) break;
    }
}

void LoadingScene::setWaitForWorker(bool wait)
{
    waitForWorker = wait;
}

bool LoadingScene::isWaitingForWorker()
{
    return waitForWorker;
}

void LoadingScene::waitForThreadIfAsked()
{
    if (!waitForWorker || !worker.joinable()) {
        return;
    }
    // Polls the flag and leaves the join to joinThreadIfFinished. Must not be called with the
    // mutex held: the worker needs it in setThreadFinished, and the loop would never end.
    while (!isThreadFinished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoadingScene::stopThread()
{
    if (!worker.joinable()) {
        return;
    }
    // Joined without taking the mutex, so a worker that is still reporting progress can finish. A
    // result nobody collected goes to the discard function, if there is one.
    worker.join();
    if (threadResult && threadDiscard) {
        threadDiscard(threadResult);
    }
    threadResult = nullptr;
}

void LoadingScene::setLoadProgress(float p)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    loadProgress = p;
}

void LoadingScene::setThreadFinished()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    threadFinished = true;
}

float LoadingScene::getLoadProgress()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return loadProgress;
}

bool LoadingScene::isThreadFinished()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return threadFinished;
}

void LoadingScene::setProgress(float percent)
{
    progress = percent;
    if (progressBar) {
        progressBar->setPercentage(percent);
    }
}

void LoadingScene::setBackgroundNode(CCNode* node)
{
    // Retained before the old node is released, so passing the node already set does not free it.
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(backgroundNode);
    backgroundNode = node;
}

void LoadingScene::onEnterTransitionDidFinish()
{
    CCScene::onEnterTransitionDidFinish();
    onLoadingStarted();
    // The state machine starts only now, so nothing is unloaded while the outgoing scene is still
    // drawn in the transition.
    scheduleUpdate();
}

void LoadingScene::onExit()
{
    // A worker may still run: it finishes before anything it could touch goes.
    stopThread();
    prefetch.stop();
    removeAllChildrenWithCleanup(true);
    CCScene::onExit();
    unscheduleUpdate();
    setBackgroundNode(nullptr);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    std::vector<CCTexture2D*> noted;
    // Two references or more mean that something besides the sprite, such as the cache, holds the
    // texture. With just one it goes with its sprite and needs no clearing up.
    if (progressBar && progressBar->getSprite() && progressBar->getSprite()->getTexture() &&
        progressBar->getSprite()->getTexture()->retainCount() >= 2) {
        noted.push_back(progressBar->getSprite()->getTexture());
    }
    if (panel && panel->getTexture() && panel->getTexture()->retainCount() >= 2) {
        noted.push_back(panel->getTexture());
    }
    for (CCTexture2D* t : noted) {
        t->retain();
    }
    // The bar is also a child of the panel, so both are released before the counts are read. A bar
    // texture held by the cache and its sprite goes from 2 to 3 with our hold, then back to 2
    // here, and is evicted below.
    CC_SAFE_RELEASE_NULL(progressBar);
    CC_SAFE_RELEASE_NULL(panel);
    for (CCTexture2D* t : noted) {
        // Our own hold and the cache's: nobody else draws with it.
        if (t->retainCount() == 2) {
            cache->removeTexture(t);
        }
        t->release();
    }
}

// ---- back to the menu ----

LoadingSceneMenu* LoadingSceneMenu::create()
{
    // An empty notice means the menu opens without a question on top.
    return createWithNotice("");
}

LoadingSceneMenu* LoadingSceneMenu::createWithNotice(std::string const& noticeKey)
{
    LoadingSceneMenu* scene = new LoadingSceneMenu();
    scene->notice = noticeKey;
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

void LoadingSceneMenu::initLoadingLists()
{
    textures = getMenuImages();
    sounds.clear();
    sounds.emplace_back("music", "bgm/bgm_menu");
}

void LoadingSceneMenu::update(ccTime)
{
    // Several steps may share a frame, unlike a scene that handles one state per update.
    runSteps([this] { return step(); });
}

// One state's worth of work. False ends the frame's run, either because a sheet is still being
// decoded or because the menu is already on its way.
bool LoadingSceneMenu::step()
{
    std::lock_guard<LoadingScene> guard(*this);
    float x = getLoadingState() < 3 ? 0.f : 1.f;
    switch (getLoadingState()) {
    case 0:
        x = 0.3f;
        setLoadingState(1);
        break;
    case 1:
        unloadTextures(0xF7);
        x = 0.7f;
        setLoadingState(2);
        break;
    case 2:
        unloadTextures(Unload_Textures);
        x = 1.f;
        setLoadingState(3);
        break;
    case 3:
        // Starts only after both unloads, with the texture count behind the percentage set back.
        resetTextureLoading();
        prefetchTextures(textures);
        setLoadingState(4);
        break;
    case 4:
        // The sounds before the textures.
        if (doSoundLoading()) {
            setLoadingState(5);
        }
        break;
    case 5:
        if (doTextureLoading()) {
            setLoadingState(6);
        }
        break;
    case 6: {
        CCScene* menu = MenuScene::scene();
        if (!notice.empty()) {
            game::scenes::Question* question = game::scenes::Question::createWithText(notice);
            question->showCancelButton(false);
            menu->addChild(question, 1000);
        }
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, menu));
        // State 7 has no case, so updates that still arrive during the fade do not build a second
        // menu.
        setLoadingState(7);
        break;
    }
    default: break;
    }
    const float n = textures.empty() ? 1.f : static_cast<float>(textures.size());
    const float m = sounds.empty() ? 1.f : static_cast<float>(sounds.size());
    // Unloading makes up 60 points, textures and sounds 20 each. The first three steps give 18, 42
    // and 60, the one music track brings it to 80, and the sheets fill the rest.
    const float percent = 100.f * (0.6f * x + 0.2f * textureIndex / n + 0.2f * soundIndex / m);
    if (percent != getProgress()) {
        CCLog("loading: menu %.0f %%", percent);
    }
    setProgress(percent);
    return getLoadingState() < 7 && !isTextureWaiting();
}
