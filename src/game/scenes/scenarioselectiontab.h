#pragma once
// The scenario book's two tabs: the scenarios and the free-play maps of "maps/maps.csv" as
// banner buttons, three a page. A banner opens an information window with a play button; a
// locked scenario is first bought with prestige; play takes a free save slot and hands the
// scenario to the game loading scene.
#include <functional>
#include <map>
#include <vector>

#include "game/scenes/listtab.h"

namespace cocos2d {
class CCLabelAtlas;
class CCMenuItem;
class CCScene;
class CCSprite;
}  // namespace cocos2d

namespace game {
class Scenario;

namespace scenes {

class InfoScreen;

class ScenarioSelectionTab : public ListTab {
public:
    // Tag of a banner's lock.
    static const int kLockTag = 120;
    // Tag of the tick on the banner of a finished scenario.
    static const int kFinishedTag = 121;
    // Numbered save slots a new game may take.
    static const int kSlotCount = 12;

    // The scene that loads a scenario as a new game saved to (saveType, slot); it takes the
    // scenario over. Unset: nothing loads, and the scenario is dropped.
    typedef std::function<cocos2d::CCScene*(Scenario* scenario, int saveType, int slot)> GameLoadingSceneFactory;
    static void setGameLoadingScene(GameLoadingSceneFactory factory);
    // Opens the choice of the slot to overwrite when every slot holds a savegame; the chosen
    // slot comes back through loadScenarioForSlot. Unset: the slot book of the savegame tab.
    typedef std::function<void(ScenarioSelectionTab* tab)> SlotChoice;
    static void setSlotChoice(SlotChoice choice);

    // Autoreleased; the scenario tab (true) or the free-play tab (false).
    static ScenarioSelectionTab* create(BookMenu* book, bool isScenarioTab);

    ~ScenarioSelectionTab() override;

    void onSiteShown(int siteID) override;
    void onTabShown() override;

    void onShowScenarioInfo(cocos2d::CCObject* sender);
    void showPrestigeQuestion(cocos2d::CCObject* sender);
    void showScenarioInfo(cocos2d::CCObject* sender);
    void closeInfoScreen(int unused = 0);
    void closeInfoScreenButton(cocos2d::CCObject* sender);
    void loadScenario(cocos2d::CCObject* sender = nullptr);
    // Starts the selected scenario as a new game saved to the place.
    void loadScenarioForSlot(int saveType, int slot);

    // The first numbered slot without any savegame files, -1 when every slot holds one (a
    // damaged savegame keeps its slot: it is only overwritten when the player chooses it).
    static int findFreeSlot();

    std::vector<Scenario*> const& getScenarios() const { return scenarios; }
    Scenario* getNextScenario() const { return nextScenario; }
    InfoScreen* getInfoScreen() const { return infoScreen; }
    cocos2d::CCMenuItem* getButton(Scenario* scenario) const;
    cocos2d::CCLabelAtlas* getPrestigeLabel() const { return prestigeLabel; }
    // The profile's prestige, whole units.
    static int availablePrestige();

private:
    ScenarioSelectionTab();
    bool setup(BookMenu* book, bool isScenarioTab);
    void buildPages();
    void updatePrestigeDisplay();
    Scenario* scenarioOf(cocos2d::CCObject* sender) const;
    void showTutorialInfo(int unused);
    void showChosenScenarioInfo(int unused);
    // The back key took the tutorial question away: nothing is chosen.
    void dropQuestion(int unused);
    void showInfoScreen(Scenario* scenario);
    void enableScenario(int unused);
    void addQuestion(cocos2d::CCNode* question);

    bool scenarioTab;
    std::vector<Scenario*> scenarios;
    std::map<Scenario*, cocos2d::CCLayer*> pageOf;
    std::map<Scenario*, cocos2d::CCMenuItem*> buttonOf;
    Scenario* nextScenario;
    cocos2d::CCObject* questionSender;
    InfoScreen* infoScreen;
    cocos2d::CCLabelAtlas* prestigeLabel;
    cocos2d::CCSprite* prestigeIcon;
};

}  // namespace scenes
}  // namespace game
