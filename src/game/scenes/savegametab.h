#pragma once
// The savegame book tab: the autosave and the numbered slots as banner buttons, three a page,
// newest first, each with the town name, the save date and a thumbnail that loader threads
// decode in the background. Depending on its mode a banner loads the game (a long press
// deletes it), chooses the slot a new scenario overwrites, saves the running game over it or
// deletes it. A damaged savegame is listed as well: it can be deleted or overwritten, never
// loaded.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/scenes/imageloader.h"
#include "game/scenes/listtab.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/question.h"

namespace cocos2d {
class CCMenuItem;
class CCScene;
}  // namespace cocos2d

namespace game {
class SaveGame;

namespace scenes {

class ScenarioSelectionTab;

enum SaveGameTabMode {
    SaveGameTabMode_Save = 1,
    SaveGameTabMode_ChooseSlot = 2,
    SaveGameTabMode_Load = 3,
    SaveGameTabMode_Delete = 4,
};

class SavegameTab : public ListTab {
public:
    // Tag of a banner's thumbnail placeholder.
    static constexpr int kPlaceholderTag = 111;
    static constexpr int kDateTag = 112;
    static constexpr int kEntriesPerPage = 3;

    // The scene that loads a savegame of (type, slot); it takes the savegame over. Unset:
    // nothing loads and the savegame is dropped.
    typedef std::function<cocos2d::CCScene*(SaveGame* save, int saveType, int slot)> GameLoadingSceneFactory;
    static void setGameLoadingScene(GameLoadingSceneFactory factory);

    // Autoreleased. The map link (copied) reaches the running game in the save and delete
    // modes, and in load mode when the book belongs to a running game; null otherwise.
    static SavegameTab* create(int mode, BookMenu* book, MapSceneLink const* map);
    // The slot choice of a new scenario (mode 2).
    static SavegameTab* createForScenario(int mode, BookMenu* book, ScenarioSelectionTab* scenarioTab);
    // A book holding only the slot choice for the scenario tab, shown at site 0.
    static BookMenu* createSlotChoiceBook(ScenarioSelectionTab* scenarioTab);

    ~SavegameTab() override;

    // Clears the thumbnail queue, shows the site (clamped to the last page) and starts the
    // first thumbnail load.
    void showSite(int siteID) override;
    void onSiteShown(int siteID) override;
    void onSiteHidden(int siteID, cocos2d::CCLayer* layer) override;
    void onTabShown() override;
    void onTabHidden() override;
    void onCloseButton() override;
    void onBookCancelled() override;
    void onExit() override;
    void update(cocos2d::ccTime dt) override;

    // Lists the savegames anew and builds the pages.
    void buildPages();
    void refresh();

    // Button and question callbacks.
    void loadSaveGame(cocos2d::CCObject* sender);
    void askDelete(cocos2d::CCObject* sender);
    void deleteSaveGame(int unused = 0);
    // Asks whether the banner's savegame may be overwritten; `onOk` follows a yes.
    void askOverwrite(cocos2d::CCObject* sender, SEL_IntHandler onOk);
    void askOverwriteForScenario(cocos2d::CCObject* sender);
    void useSlotForScenario(int unused = 0);
    void askOverwriteForSave(cocos2d::CCObject* sender);
    void confirmOverwriteForSave(int unused = 0);
    void saveToSlot(cocos2d::CCObject* sender);

    int getMode() const { return mode; }
    // Listed savegames in display order; null for the empty entry.
    std::vector<SaveGame*> const& getSaveGames() const { return saveGames; }
    // The banner of a listed savegame on the shown pages, or null.
    cocos2d::CCMenuItem* getButton(SaveGame* save) const;
    // The savegame a banner stands for (null for the empty entry or an unknown sender).
    SaveGame* saveGameOf(cocos2d::CCObject* sender) const;
    size_t getQueuedThumbnailCount() const { return thumbnails.size(); }
    // The text of a save time on the tab: "YYYY-MM-DD\nhh:mm" in local time.
    static std::string formatSaveTime(uint32_t time);

private:
    SavegameTab();
    bool setup(int mode, BookMenu* book);
    void clearSaveGames();
    void attachThumbnail(std::string const& name, cocos2d::CCNode* sprite);
    void addQuestion(cocos2d::CCNode* question);
    bool entryOn(size_t index, cocos2d::CCLayer* page) const;
    void closeBook();

    int mode;
    std::unique_ptr<MapSceneLink> map;
    ScenarioSelectionTab* scenarioTab;
    std::vector<SaveGame*> saveGames;
    std::vector<cocos2d::CCLayer*> pageOfEntry;
    std::map<SaveGame*, cocos2d::CCMenuItem*> buttonOf;
    std::map<cocos2d::CCMenuItem*, std::string> pathOf;
    ImageQueue thumbnails;
    cocos2d::CCObject* questionSender;
    bool updating;
};

}  // namespace scenes
}  // namespace game
