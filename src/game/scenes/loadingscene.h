#pragma once
// The loading scenes: a scene that does its work in steps after its entry transition, as
// many a frame as the frame's budget allows (the bar is drawn between frames). The base shows the loading screen
// (background, panel with bar and caption, a random tip, butterflies in summer), loads the sprite sheets of a texture
// list one per frame, keeps a sound list for its subclasses, unloads cached art the next scene does not need and runs
// at most one worker thread, whose progress and end it guards with one mutex. LoadingSceneMenu preloads the menu's art
// and music and fades into the main menu.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CCScene.h"
#include "util/texture_lists.h"
#include "util/texture_prefetch.h"

namespace cocos2d {
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d

namespace game {
class Theme;
}

class LoadingScene;

// What a worker thread gets: the scene and the caller's argument. The worker deletes it.
struct LoadingThreadArgs {
    LoadingScene* scene;
    void* arg;
};
// A worker's body; its result comes back through joinThreadIfFinished.
typedef void* (*LoadingThreadFunc)(LoadingThreadArgs* args);
// Frees a worker's result that nobody took (the scene left while the worker ran).
typedef void (*LoadingThreadResultDiscard)(void* result);

class LoadingScene : public cocos2d::CCScene {
public:
    // (sound pool, sound file)
    typedef std::pair<std::string, std::string> SoundListEntry;

    // The bits of unloadTextures.
    enum {
        Unload_Scripts = 1,       // the cached animation scripts
        Unload_TileFrames = 2,    // the shared tile layer builder's frames
        Unload_SpriteFrames = 4,  // the frames of every known sheet that is cached and not kept
        Unload_Textures = 8,      // unused textures, the director's cached data, the panel's texture
    };
    // The panel's background colour and the caption and tip colour.
    static const cocos2d::ccColor4B kBackgroundColour;
    static const cocos2d::ccColor3B kTextColour;
    static const cocos2d::ccColor3B kTitleColour;
    static const char* const kTipPattern;
    // Tags: the caption and butterflies on the panel, the tip on the scene.
    static const int kCaptionTag = 2;
    static const int kButterflyTag = 3;
    static const int kTipTag = 4;
    // The game's name on the picture's ribbon.
    static const int kTitleTag = 5;

    LoadingScene();
    ~LoadingScene() override;

    // Builds the lists (initLoadingLists), the screen (initLoadingUi), and starts at state 0
    // with no progress.
    bool init() override;
    // The panel (by getLoadingTheme), bar, caption, butterflies and tip.
    virtual void initLoadingUi();
    // The theme whose look the screen takes; none: the default look.
    virtual const game::Theme* getLoadingTheme() { return nullptr; }
    virtual void initLoadingLists() {}
    // Called when the scene has fully entered, before the first update.
    virtual void onLoadingStarted() {}

    virtual void resetTextureLoading() { textureIndex = 0; }
    // Decodes the sheets of `list` that are not cached ahead on worker threads
    // (TexturePrefetch); doTextureLoading takes them. The list is the one the scene loads next.
    // With `wait` the texture steps wait for a sheet still decoding (no longer than decoding it
    // there) instead of ending the frame.
    void prefetchTextures(TextureList const& list, bool wait = false);
    // Loads the texture list's next entry ("<name>.png" with its pixel format, and its frames)
    // unless it is cached, and advances; true when the list is done. A sheet decoded ahead is
    // uploaded here; one still decoding is waited for with setWaitForWorker, else this answers
    // false without advancing and isTextureWaiting() is true until a later call. A texture that
    // cannot be loaded is a broken invariant.
    virtual bool doTextureLoading();
    // Loads one entry like doTextureLoading (decoded ahead or now, unless cached); false while
    // its sheet is still decoding ahead (isTextureWaiting()), unless told to wait for it.
    bool loadTextureEntry(TextureListEntry const& entry, bool wait = false);
    // Loads one entry only when it is cached or its sheet is decoded ahead and ready; false,
    // with nothing done, otherwise (never waits, never decodes here).
    bool loadTextureEntryIfDecoded(TextureListEntry const& entry);
    bool isTextureWaiting() const { return textureWaiting; }
    // Registers the theme's on-demand sheets (getOnDemandImages): each loads when one of its
    // frames is first asked for.
    static void registerOnDemandImages(const game::Theme* theme);
    // Releases cached art by the Unload_ bits; the shared sheets of the map and the sheets of
    // this scene's texture list are kept.
    virtual void unloadTextures(int flags);

    // The tips "T_GAME_LOADINGTIP_001", "_002", ... up to the first missing number.
    static std::vector<std::string> loadingTips();
    // The texture cache keys of the sheets every screen shares (kept by unloadTextures).
    static std::vector<std::string> const& sharedTextureNames();

    // Clears the map's shared tile layer builder for Unload_TileFrames (the map scene library
    // installs it); unset: the bit does nothing.
    static void setTileLayerClearer(std::function<void()> clearer);

    // ---- the worker ----
    // Starts the worker with a new argument record (this scene, arg). One worker at a time: a
    // second one while the first is not joined is a broken invariant. `discard` frees a
    // result that is never taken. The mutex is recursive: the per-frame step holds it while
    // it calls these.
    void runThread(LoadingThreadFunc fn, void* arg, LoadingThreadResultDiscard discard = nullptr);
    // When the worker has set its finished flag: joins it, gives its result and true; else
    // false at once.
    bool joinThreadIfFinished(void*& result);
    bool hasThread() const { return worker.joinable(); }
    // With a fixed frame clock (headless runs, scripts) the frame that looks for the worker's
    // end waits for it, so the same script loads in the same frames; off by default.
    static void setWaitForWorker(bool wait);
    static bool isWaitingForWorker();
    // The seconds of a frame the steps may use (kFrameBudget by default): steps follow each
    // other in one frame until a step has to wait or the budget is used, at least one a frame.
    // 0 paces one step a frame; infinity runs every step that does not wait (a fixed frame
    // clock, where the same script must load in the same frames).
    static constexpr double kFrameBudget = 0.012;
    static void setFrameBudget(double seconds);
    static double getFrameBudget();
    // For the worker: each takes the mutex for its one write.
    void setLoadProgress(float progress);
    void setThreadFinished();
    float getLoadProgress();
    bool isThreadFinished();

    // Shown by the progress bar, when there is one.
    virtual void setProgress(float percent);
    float getProgress() const { return progress; }
    // Shown by a label; the base has none.
    virtual void setLabel(std::string const& text) {}

    void onEnterTransitionDidFinish() override;
    void onExit() override;

    int getLoadingState() const { return state; }
    void setLoadingState(int s) { state = s; }
    int getState() const { return state; }
    void setState(int s) { state = s; }
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

    TextureList const& getTextureList() const { return textures; }
    size_t getTextureIndex() const { return textureIndex; }
    std::vector<SoundListEntry> const& getSoundList() const { return sounds; }
    size_t getSoundIndex() const { return soundIndex; }
    cocos2d::CCSprite* getPanel() const { return panel; }
    cocos2d::CCProgressTimer* getProgressBar() const { return progressBar; }
    // The tip shown, "" for none.
    std::string const& getTip() const { return tip; }

protected:
    // Retained; released when the scene exits.
    void setBackgroundNode(cocos2d::CCNode* node);
    cocos2d::CCNode* getBackgroundNode() const { return backgroundNode; }
    // Loads the sound list's next entry into its pool when there is a sound engine, and
    // advances; true when the list is done.
    bool doSoundLoading();
    // Loads the entries of getLoadingImages that are not cached, each with its pixel format.
    void loadLoadingImages();
    // With setWaitForWorker: blocks until a running worker has set its finished flag. Called
    // before the per-frame step takes the mutex.
    void waitForThreadIfAsked();
    // Runs `step` until it answers false (the rest waits for a later frame) or the frame's
    // budget is used; at least once.
    void runSteps(std::function<bool()> const& step);
    // Waits for a running worker and frees a result nobody took. Subclasses that hand the
    // worker data they own call it before freeing that data.
    void stopThread();

    TextureList textures;
    size_t textureIndex;
    std::vector<SoundListEntry> sounds;
    size_t soundIndex;
    // Progress of the work that is not a list; guarded by the mutex.
    float loadProgress;

private:
    int state;
    std::recursive_mutex mutex;
    std::thread worker;
    TexturePrefetch prefetch;
    // loadTextureEntry's body: with decodeHere a sheet not decoded ahead is decoded now and
    // one still decoding marks the scene waiting.
    bool loadEntry(TextureListEntry const& entry, bool wait, bool decodeHere);
    bool prefetchWait;
    bool textureWaiting;
    bool threadFinished;
    void* threadResult;
    LoadingThreadResultDiscard threadDiscard;
    cocos2d::CCNode* backgroundNode;
    cocos2d::CCSprite* panel;
    cocos2d::CCProgressTimer* progressBar;
    float progress;
    std::string tip;
};

// Preloads the menu music and the menu's sprite sheets, then replaces itself with the main
// menu through a 1.0 s fade.
class LoadingSceneMenu : public LoadingScene {
public:
    // Autoreleased; null when init fails. With a notice (a text key), the menu opens with it
    // shown in a dialog.
    static LoadingSceneMenu* create();
    static LoadingSceneMenu* createWithNotice(std::string const& noticeKey);

    LoadingSceneMenu();

    void initLoadingLists() override;
    void update(cocos2d::ccTime dt) override;
    std::string const& getNotice() const { return notice; }

private:
    // One step; false when the next must wait for a later frame.
    bool step();

    std::string notice;
};
