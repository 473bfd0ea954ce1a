#pragma once
// The in-game interface over the map: the button bar, the map scene's stack of modal screens,
// and the listener that turns game events into what the player sees (resource counters,
// fast-forward countdown, season clock, merchant badge, quest hints, ticket notifications).
// It pauses the map while a screen wants it alone, saves the game every 480 s of play and
// offers screenshots, the deconstruction controls and the town-naming popup. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/eco/merchant.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/game_listeners.h"
#include "game/quests/quest.h"
#include "game/scenes/uistack.h"
#include "game/ticket.h"

namespace cocos2d {
class CCLabelTTF;
class CCLayerColor;
class CCMenu;
class CCRenderTexture;
class CCSprite;
class CCTextFieldTTF;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
class GameInstance;
class NumberLabel;
class Season;
class Theme;

namespace map {
class Building;
class BuildingClass;
}  // namespace map

namespace scenes {
class HintScreen;
class Notification;
class Question;
struct MapSceneLink;

namespace mapscene {

class HudLayer;
class MapScene;

// Seams of the HUD that tests and the shell replace; unset entries take the default.
struct HudHooks {
    // The map rendered for a screenshot (default: MapScene::renderMapToTexture).
    std::function<cocos2d::CCRenderTexture*(MapScene* scene, float scale)> renderMap;
    // The community panel (qp::Nubo4Community) when its online switch is on.
    std::function<void(HudLayer* hud)> attachCommunity;
    std::function<void(HudLayer* hud)> detachCommunity;
    // Hides the panel while a book (the quest book among them) is open, and shows it again
    // when the last one closes.
    std::function<void(HudLayer* hud, bool shown)> showCommunity;
};
HudHooks& hudHooks();
void resetHudHooks();
// Fills the building context menu's hooks (picture, collected coins, repair cloud).
void installContextMenuHooks();

class HudLayer : public UiStack,
                 public GameListener,
                 public QuestListener,
                 public UnlockListener,
                 public ScenarioListener,
                 public BuildingAssignListener,
                 public TicketListener,
                 public eco::StockListener,
                 public eco::MerchantListener,
                 public ConstructionListener {
public:
    // Seconds of unpaused play between two autosaves.
    static constexpr float kAutosaveInterval = 480.0f;
    // Play time handed to the achievements in steps above this.
    static constexpr float kPlayTimeFlush = 30.0f;
    // Opacity of a locked button.
    static constexpr int kLockedOpacity = 125;
    // The merchant's badge at full size: a corner of the economy button, beside its bars.
    static constexpr float kTraderBadgeScale = 0.6f;
    // Node tags on the fast-forward button: the prestige badge and the countdown.
    static constexpr int kFastForwardBadgeTag = 300;
    static constexpr int kFastForwardCountdownTag = 301;
    // Z-orders inside the HUD.
    static constexpr int kNotificationZ = 50;
    static constexpr int kCornerIconZ = 55;
    static constexpr int kQuestionZ = 999;
    static constexpr int kSaveIconZ = 910;
    static constexpr int kFlashZ = 901;
    static constexpr int kMessageZ = 1000;

    HudLayer();
    ~HudLayer() override;

    // Autoreleased, or null.
    static HudLayer* node(MapScene* scene);
    using UiStack::init;
    bool init() override;

    MapScene* getMapScene() const { return mapScene; }
    GameInstance* getGame() const { return game; }
    // What the quest screen and the scenario-finished screen ask of the map scene.
    MapSceneLink makeLink();
    // Stops listening to the game (the map scene calls it before it deletes the game).
    void detachFromGame();

    // ---- engine ----
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void update(cocos2d::ccTime dt) override;
    void keyBackClicked() override;
    void keyMenuClicked() override {}
    void onUiStackChanged() override;

    // ---- construction mode, visibility, pause ----
    virtual void onMapStateChanged(int state);
    int getMapState() const { return mapState; }
    void updateVisibility();
    // Hides the community panel while a book is open.
    void updateCommunityVisibility();
    // A screen that hides the HUD is open: the map holds still and ignores touches.
    virtual bool isIngamePause();
    // False when paused already; else pauses the map, hides the bars and notifications.
    bool startIngamePause(float fadeTime);
    void endIngamePause(float fadeTime);
    void hideButtons(float fadeTime);
    void showButtons(float fadeTime);
    virtual bool hasContextMenu();
    // Ends fast forward through the map layer.
    virtual void stopFastForward();
    // The HUD never shows an ad menu.
    cocos2d::CCNode* getAdMenu() { return nullptr; }

    // ---- screens (hudlayer_menus.cpp) ----
    // The build menu on a tab and page; the economy book on a tab; the main-menu book.
    virtual void showBuildMenu(int tab, int page);
    virtual void showEconomyMenu(int tab);
    virtual void showMainMenu();
    // What a ticket's button asks: the map scrolls to its target, or the build menu opens
    // where the player left it, or the economy book at its tab.
    void carryOut(TicketAction const& action);
    // Where the build menu reopens: the building tab that closes records its tab and site.
    void setBuildMenuPosition(int tab, int site)
    {
        buildMenuTab = tab;
        buildMenuSite = site;
    }
    int getBuildMenuTab() const { return buildMenuTab; }
    int getBuildMenuSite() const { return buildMenuSite; }
    // The street type ("dirt" or "stone") the build menu chose for the next street construction.
    void setStreetConstructionType(std::string const& type) { streetConstructionType = type; }
    std::string const& getStreetConstructionType() const { return streetConstructionType; }

    // ---- placement entry points (hudlayer_placement.cpp) ----
    void beginBuildingPlacement(map::BuildingClass const* buildingClass, std::string const& objectTypeId,
                                std::vector<eco::ResourceAmount> const& costs, bool instant);
    void beginStreetConstruction();
    void beginCornfieldPlacement(std::vector<eco::ResourceAmount> const& costs);
    void beginVinefieldPlacement(std::vector<eco::ResourceAmount> const& costs);

    // ---- leaving ----
    // Saves, then back to the main menu. A save that fails asks first whether to leave
    // unsaved (false then: the map stays until the answer).
    bool returnToMainMenu();
    // The window is closing: saves, and false when the save failed and the player is asked
    // whether to quit unsaved (a yes ends the director). Asked again while that question is
    // open, true: the player insists.
    bool mayQuit();
    // Tells the player that a save failed and the last savegame was kept (once while the
    // notice is open).
    void showSaveFailed();
    // After a save of the town, whether the player's profile was written with it: the first
    // failure after a written profile is told in a notice, unless the scenario's end screen
    // already says so.
    void profileSaveOutcome(bool written);
    // Saves, ends the map session and ends the director: the host stops with status 0.
    void quitGame();
    // Hands the play time not yet counted to the achievements.
    void flushPlayTime();

    // ---- autosave and play time ----
    void requestAutosave();
    void showSaveIcon();
    void hideSaveIcon();
    float getAutosaveCountdown() const { return autosaveCountdown; }
    float getUnflushedPlayTime() const { return unflushedPlayTime; }
    float getRatingPlayTime() const { return ratingPlayTime; }

    // ---- temporary nodes (the output tooltips of a tapped building) ----
    void addTemporaryNode(cocos2d::CCNode* node, map::Building* building, float duration);
    void markBuilding(map::Building* building);
    bool isBuildingMarked(map::Building* building) const;
    void expireTemporaryNodes();

    // ---- button actions ----
    void onMenuPressed(cocos2d::CCObject* sender);
    void onScreenshotPressed(cocos2d::CCObject* sender);
    void onFastForwardPressed(cocos2d::CCObject* sender);
    void onBuildPressed(cocos2d::CCObject* sender);
    void onDeconstructPressed(cocos2d::CCObject* sender);
    void onQuestsPressed(cocos2d::CCObject* sender);
    void onEconomyPressed(cocos2d::CCObject* sender);
    void onBuyFastForward(int);
    void onQuestionClosed(int);
    void onLeaveUnsaved(int);
    void onQuitUnsaved(int);
    void onQuestScreenClosed();
    // Shows the question and keeps it (retained) in `kept`, in place of the one kept before.
    void showKept(cocos2d::CCNode*& kept, Question* question);
    // The notice of a failed save with this text, one at a time.
    void showSaveNotice(const char* textKey);

    // ---- status displays (hudlayer_status.cpp) ----
    void updateFastForwardLabel();
    void refreshWorkerCount();
    void updateSeasonIcon(bool animated);
    void updateSeasonArrow();
    void removeSeasonClock();
    void updateQuestButton();

    // ---- notifications (hudlayer_notifications.cpp) ----
    void removeNotification(Notification* n);
    void onNotificationPresented(Notification* n);
    void dismissNotification(Notification* n);
    void closeNotifications(int flags);
    void updateNotifications();
    void onWarningPressed(cocos2d::CCObject* sender);
    void onTaskListClosed();

    // ---- tools (hudlayer_tools.cpp) ----
    void onDeconstructConfirmed(cocos2d::CCObject* sender);
    void onDeconstructCancelled(cocos2d::CCObject* sender);
    void handleScreenshot();
    void onRenamePressed(cocos2d::CCObject* sender);
    void onTownNamePopupClosed(int);
    void openTownNamePopup();
    // "screenshots/kelmoraYYYYMMDD_HHMMSS.jpg" of the local time.
    static std::string screenshotFileName(int year, int month, int day, int hour, int minute, int second);
    // The map alone at scale 1 with the watermark in the lower right and, in a named town, the
    // name on its scroll at the top, saved as a JPEG at `file` under the writable folder.
    // False, and no file, without a scene, a render texture or a writable folder.
    static bool saveMapScreenshot(MapScene* scene, std::string const& file);
    // Dresses a label with the three pieces of the name scroll.
    static void addNameScroll(cocos2d::CCNode* label);
    bool isScreenshotRunning() const { return screenshotRunning; }

    // ---- listeners ----
    void onSeasonChanged(Season const* oldSeason, Season const* newSeason) override;
    void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) override;
    void onQuestStarted(QuestTracker* tracker) override;
    void onQuestStateChanged(QuestTracker* tracker, QuestState state) override;
    void onQuestFinished(QuestTracker* tracker) override;
    void onKeyUnlocked(std::string const& key) override;
    void onCenterToCastle() override;
    void onScenarioFinished() override;
    void onUnitWillBeAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass) override;
    void onUnitAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass) override;
    void onUnitDeassigned(map::Unit* unit, map::Building* building) override;
    void onBuildingConstructed(map::Building* building) override;
    void onBuildingsChanged() override;
    void onResourceAmountChanged(eco::Stock const* stock, float oldAmount, float newAmount) override;
    void onMerchantArrived() override;
    void onMerchantLeavingSoon() override;
    void onMerchantLeft() override;
    void onTicketOpened(Ticket* ticket) override;
    void onTicketClosed(Ticket* ticket) override;

    // ---- inspection ----
    cocos2d::CCMenu* getButtonMenu() const { return buttonMenu; }
    cocos2d::CCMenu* getDeconstructMenu() const { return deconstructMenu; }
    // The bar's item with the id, or null.
    util::MenuItemSpriteExt* getButton(std::string const& id) const;
    util::MenuItemSpriteExt* getQuestsItem() const { return pQuestsItem; }
    util::MenuItemSpriteExt* getSpeedItem() const { return pSpeedItem; }
    util::MenuItemSpriteExt* getBuildItem() const { return pBuildItem; }
    util::MenuItemSpriteExt* getWarningItem() const { return warningItem; }
    cocos2d::CCLayerColor* getDimLayer() const { return dimLayer; }
    cocos2d::CCSprite* getSaveIcon() const { return saveIcon; }
    cocos2d::CCSprite* getTraderBadge() const { return traderBadge; }
    cocos2d::CCSprite* getSeasonClock() const { return seasonClock; }
    cocos2d::CCSprite* getSeasonHand() const { return season_clock_arrow; }
    cocos2d::CCSprite* getThemeIcon() const { return seasonThemeIcon; }
    cocos2d::CCSprite* getNotificationIcon() const { return notificationIcon; }
    std::string const& getNotificationIconName() const { return notificationIconName; }
    NumberLabel* getPrestigeCounter() const { return prestigeCounter; }
    NumberLabel* getGoldCounter() const { return goldCounter; }
    NumberLabel* getWorkersCounter() const { return workersCounter; }
    int getShownFastForwardSeconds() const { return shownFastForwardSeconds; }
    cocos2d::CCTextFieldTTF* getTownNameField() const { return townNameField; }
    std::vector<Notification*> const& getPendingNotifications() const { return pendingNotifications; }
    std::vector<Notification*> const& getStickyNotifications() const { return stickyNotifications; }
    std::vector<Notification*> const& getNotifications() const { return notifications; }
    Notification* getCurrentNotification() const { return currentNotification; }
    std::vector<cocos2d::CCNode*> const& getTemporaryNodes() const { return temporaryNodes; }
    // The room a help line may take at the top of the screen, centred: below the row of
    // notification bubbles (and the banner) and clear of the counters on the right. The
    // rectangle's origin is its left end at the room's top; its height is 0.
    cocos2d::CCRect getTopHintRoom() const;

private:
    void buildButtonBar();
    void addTraderBadge(util::MenuItemSpriteExt* economyItem);
    void settleTraderBadge();
    void buildCounters();
    void registerListeners();
    void unregisterListeners();
    void everySecond(float s);
    void presentNextNotification();
    void showScreenshotMessage(bool ok);
    void endScreenshot();
    void removeDeconstructMenu();
    void fadeOut(cocos2d::CCNode* node, float t);
    void fadeIn(cocos2d::CCNode* node, float t);
    bool anyQuestNeedsAttention() const;
    // Queues the hint screen of a quest's text; returns it (null when it cannot be made).
    HintScreen* openQuestHint(std::string const& textKey, std::string const& icon, bool fallBackToNew,
                              std::string const& avatar);
    // The start hint of a quest, once per quest run: from its start, or from its success or
    // failure when that came within its start, before the start was told.
    void announceQuestStart(QuestTracker* tracker);
    // Runs an opener that should push a screen; a pause it started ends when nothing opened.
    void openScreen(std::function<void()> opener);

    MapScene* mapScene = nullptr;
    GameInstance* game = nullptr;
    bool listening = false;
    bool screenshotRunning = false;
    cocos2d::CCTextFieldTTF* townNameField = nullptr;
    std::vector<Notification*> pendingNotifications;
    std::vector<Notification*> stickyNotifications;
    std::vector<Notification*> notifications;
    Notification* currentNotification = nullptr;
    bool notificationsDirty = false;
    NumberLabel* prestigeCounter = nullptr;
    NumberLabel* goldCounter = nullptr;
    NumberLabel* workersCounter = nullptr;
    bool ingamePause = false;
    // The community panel shows (it does from the moment it is attached).
    bool communityShown = false;
    unsigned int pauseEndedFrame = ~0u;
    bool saveRequested = false;
    float autosaveCountdown = kAutosaveInterval;
    int shownFastForwardSeconds = 0;
    float unflushedPlayTime = 0.0f;
    float secondTimer = 1.0f;
    cocos2d::CCLayerColor* dimLayer = nullptr;
    cocos2d::CCMenu* buttonMenu = nullptr;
    cocos2d::CCMenu* deconstructMenu = nullptr;
    cocos2d::CCNode* deconstructGlow = nullptr;
    cocos2d::CCMenu* warningMenu = nullptr;
    cocos2d::CCLabelTTF* speedLabel = nullptr;
    cocos2d::CCSprite* traderBadge = nullptr;
    cocos2d::CCSprite* saveIcon = nullptr;
    // The notice of a failed save while it may still show (retained).
    cocos2d::CCNode* saveFailedNotice = nullptr;
    // The player knows that the profile is not written (a notice, the end screen).
    bool profileFailureTold = false;
    // The question whether to quit unsaved (retained).
    cocos2d::CCNode* quitQuestion = nullptr;
    std::vector<cocos2d::CCNode*> temporaryNodes;
    std::vector<map::Building*> markedBuildings;
    float temporaryNodeTimer = 0.0f;
    cocos2d::CCSprite* seasonClock = nullptr;
    cocos2d::CCSprite* season_clock_arrow = nullptr;
    cocos2d::CCSprite* seasonThemeIcon = nullptr;
    Season const* lastSeason = nullptr;
    Theme const* lastTheme = nullptr;
    bool seasonDrawn = false;
    float ratingPlayTime = 0.0f;
    util::MenuItemSpriteExt* pMenuItem = nullptr;
    util::MenuItemSpriteExt* pBuildItem = nullptr;
    util::MenuItemSpriteExt* pSpeedItem = nullptr;
    util::MenuItemSpriteExt* pQuestsItem = nullptr;
    // Running quests whose start the HUD has announced (or found running when it came).
    std::set<QuestTracker const*> questsAnnounced;
    // Quests whose start hint waits in the queue: set when the quest's reward is collected
    // before the hint came up, which then no longer shows.
    std::map<QuestTracker const*, std::shared_ptr<bool>> startHintsWaiting;
    util::MenuItemSpriteExt* warningItem = nullptr;
    cocos2d::CCSprite* notificationIcon = nullptr;
    std::string notificationIconName;
    // The bars are hidden (hideButtons); the corner icon is shown or fading in.
    bool buttonsHidden = false;
    bool cornerIconShown = true;
    // The corner icon is the shown bubble's own: it hides with the bars only while no bubble
    // shows, and always during a pause; it fades over fadeTime, at once when that is 0.
    void settleCornerIcon(float fadeTime);
    int mapState = 0;
    std::vector<eco::Stock*> listenedStocks;
    // ---- build menu (hudlayer_menus.cpp) ----
    int buildMenuTab = 0;
    int buildMenuSite = 0;
    std::string streetConstructionType = "dirt";
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
