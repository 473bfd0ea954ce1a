#pragma once
// The loading scenes: a scene that does its work one step per frame after its entry
// transition, loading the sprite sheets of a texture list and the sounds of a sound list.
// LoadingSceneMenu preloads the menu's art and music and fades into the main menu.
//
// Only what the splash scene and the way back to the menu need stands here: the loading
// screen's panel, bar, tips and texture unloading, the worker thread and the game loading
// scene belong to the loading scenes proper.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CCScene.h"
#include "util/texture_lists.h"

namespace game {
class Theme;
}

class LoadingScene : public cocos2d::CCScene {
public:
    // (sound pool, sound file)
    typedef std::pair<std::string, std::string> SoundListEntry;

    LoadingScene();
    ~LoadingScene() override;

    // Builds the lists (initResourceLists), the screen (initLoadingUi) and starts at state 0.
    bool init() override;
    virtual void initLoadingUi() {}
    virtual const game::Theme* getLoadingTheme() { return nullptr; }
    virtual void initResourceLists() {}

    void resetTextureLoading() { textureIndex = 0; }
    // Loads the texture list's next entry ("<name>.png" and its frames) unless it is cached,
    // and advances; true when the list is done. A texture that cannot be loaded is a broken
    // invariant.
    bool doTextureLoading();

    // Shown by a progress bar; the base has none.
    virtual void setProgress(float percent) {}
    // Shown by a label; the base has none.
    virtual void setLabel(std::string const& text) {}

    void onEnterTransitionDidFinish() override;
    void onExit() override;

    int getState() const { return state; }
    void setState(int s) { state = s; }
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

    TextureList const& getTextureList() const { return textures; }
    size_t getTextureIndex() const { return textureIndex; }
    std::vector<SoundListEntry> const& getSoundList() const { return sounds; }
    size_t getSoundIndex() const { return soundIndex; }

protected:
    // Retained; released when the scene exits.
    void setBackgroundNode(cocos2d::CCNode* node);
    cocos2d::CCNode* getBackgroundNode() const { return backgroundNode; }

    TextureList textures;
    size_t textureIndex;
    std::vector<SoundListEntry> sounds;
    size_t soundIndex;

private:
    int state;
    std::mutex mutex;
    cocos2d::CCNode* backgroundNode;
};

// Preloads the menu music and the menu's sprite sheets, one per frame, then replaces itself
// with the main menu through a 1.0 s fade.
class LoadingSceneMenu : public LoadingScene {
public:
    // Autoreleased; null when init fails.
    static LoadingSceneMenu* create();

    LoadingSceneMenu();

    void initResourceLists() override;
    void update(cocos2d::ccTime dt) override;

protected:
    // Loads the sound list's next entry into its pool when there is a sound engine, and
    // advances; true when the list is done.
    bool doSoundLoading();
};
