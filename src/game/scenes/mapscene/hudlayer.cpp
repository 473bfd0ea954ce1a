/*
 * Runs the heads-up layer over the town map: its button bar, pauses, dimming, fast forward,
 * autosave, temporary nodes and the questions asked when saving fails. init builds the bar through
 * onMapStateChanged, then registers with the game and catches up on quests and tickets that are
 * already open. After that, update advances the timers each frame, while changes in the stack of
 * screens go to updateVisibility, which starts or ends the in-game pause. The ingamePause flag
 * ties these paths together: it holds back autosave, play time and notifications, and a screen or
 * question from the bar opens only if startIngamePause returned true.
 */
#include "game/scenes/mapscene/hudlayer.h"
#include "game/action.h"

#include <algorithm>
#include <cstdio>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextFieldTTF.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/scenes/mapscene/hudactions.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/notification.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/question.h"
#include "game/scenes/questscreen.h"
#include "game/scenes/uihelpers.h"
#include "game/session_record.h"
#include "game/userprofile.h"
#include "kelmora/achievements.h"
#include "kelmora/analytics.h"
#include "util/menuitemspriteext.h"
#include "util/numberlabel.h"
#include "zklang/fonts.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

const char* const kClick = "sfx_playeractions_button_click";
const ccColor3B kDimColour = {37, 57, 68};

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

CCSprite* sprite(char const* frame)
{
    return UiHelpers::frameSprite(frame);
}

}  // namespace

// One set of hooks serves the whole program and is created on the first call. A hook may be unset,
// so each use in this layer tests it before calling.
HudHooks& hudHooks()
{
    static HudHooks hooks;
    return hooks;
}

void resetHudHooks()
{
    hudHooks() = HudHooks();
}

HudLayer::HudLayer() = default;

HudLayer::~HudLayer()
{
    // Detaching comes first because detachFromGame walks the notifications that are released
    // further down. If detachFromGame was already called, listening is false and this step is
    // skipped.
    if (listening) {
        detachFromGame();
    }
    // The root is cleared only while it is still this layer, so a root set since then by someone
    // else stays in place.
    if (buttonHandler.getRootNode() == this) {
        buttonHandler.setRootNode(nullptr);
    }
    removeSeasonClock();
    CC_SAFE_RELEASE_NULL(saveFailedNotice);
    CC_SAFE_RELEASE_NULL(quitQuestion);
    for (Notification* n : notifications) {
        // Another owner may keep a notification alive past this release, so it must drop its
        // pointer to the layer first.
        n->forgetHud();
        n->release();
    }
    notifications.clear();
    // Nodes that have not expired yet still carry the retain from addTemporaryNode, which is given
    // back here.
    for (CCNode* node : temporaryNodes) {
        node->release();
    }
    temporaryNodes.clear();
    CC_SAFE_RELEASE(dimLayer);
    CC_SAFE_RELEASE(notificationIcon);
    CC_SAFE_RELEASE(saveIcon);
    CC_SAFE_RELEASE(townNameField);
}

// The scene is set before init because init takes the game from it. Returns null if init fails;
// otherwise the layer is autoreleased, so the caller has to add it to a parent or retain it.
HudLayer* HudLayer::node(MapScene* scene)
{
    HudLayer* hud = new HudLayer();
    hud->mapScene = scene;
    if (!hud->init()) {
        delete hud;
        return nullptr;
    }
    hud->autorelease();
    return hud;
}

bool HudLayer::init()
{
    if (!UiStack::init()) {
        return false;
    }
    game = mapScene ? mapScene->getGame() : nullptr;
    townNameField = nullptr;
    screenshotRunning = false;
    ingamePause = false;
    saveRequested = false;
    speedLabel = nullptr;
    autosaveCountdown = kAutosaveInterval;
    // Whole seconds, cut off: a credit of 10.5 is held as 10. update compares the running credit
    // with this number to decide when the label changes.
    shownFastForwardSeconds = game ? static_cast<int>(game->getFastForward()) : 0;

    // Builds the button bar, so it has to run before the steps below that work on the buttons. The
    // dim layer does not exist yet, which updateVisibility allows for.
    onMapStateChanged(0);
    updateFastForwardLabel();
    buttonHandler.setRootNode(this);
    registerListeners();

    // No advertising over the map.
    UserProfile::getInstance()->setHasAds(false);
    const bool ads = UserProfile::getInstance()->hasAds();
    zkutil::AdManager::sharedInstance()->setAdVisibility(zkutil::AdSpotMetaBanner, ads);
    zkutil::AdManager::sharedInstance()->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, ads);

    const CCSize win = winSize();
    dimLayer = CCLayerColor::layerWithColorWidthHeight(ccc4(kDimColour.r, kDimColour.g, kDimColour.b, 0), win.width,
                                                       win.height);
    dimLayer->setAnchorPoint(CCPoint(0, 0));
    dimLayer->setPosition(CCPoint(0, 0));
    // The layer keeps its own reference besides the one held through addChild; the destructor
    // releases it.
    dimLayer->retain();
    dimLayer->setIsVisible(false);
    addChild(dimLayer, 0);

    if (!prestigeCounter) {
        buildCounters();
    }
    installContextMenuHooks();
    if (game) {
        const bool newGame = game->getIsNewGame();
        if (newGame) {
            openTownNamePopup();
        }
        // The quests of a new game's start began before the HUD listened: their hints follow
        // the popup. Of the others that run nothing more is to be announced.
        for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
            if (!tracker || tracker->getState() == QuestState_Waiting) {
                continue;
            }
            if (newGame && tracker->getState() == QuestState_Running) {
                onQuestStarted(tracker);
            } else {
                // Takes in the running quests of a loaded game and, in a new game, those whose
                // state is neither waiting nor running.
                questsAnnounced.insert(tracker);
            }
        }
    }
    if (game) {
        // The loop walks a copy of the list, so it stays valid even if handling a ticket changes
        // the handler's own list. These tickets were opened before the layer listened and are
        // passed on as if they had just opened.
        const std::vector<Ticket*> open = game->getTicketHandler().getTickets();
        for (Ticket* ticket : open) {
            onTicketOpened(ticket);
        }
    }
    updateQuestButton();
    updateSeasonIcon(false);
    return true;
}

// Bundles what a screen needs from the map into callbacks. The scene callbacks hold a plain
// pointer to the scene and returnToMainMenu holds this layer, so the link must not be used after
// either is gone. Without a scene the first four callbacks stay empty.
MapSceneLink HudLayer::makeLink()
{
    MapSceneLink link;
    link.game = game;
    MapScene* scene = mapScene;
    if (scene) {
        link.saveCurrentGame = [scene] { scene->saveCurrentGame(); };
        link.playNextMusic = [scene](std::string const& previous) {
            scene->stopMusic();
            scene->playNextMusic(previous);
        };
        link.save = [scene](int saveType, int slot) { return scene->save(saveType, slot); };
        link.musicPlayer = [scene] { return scene->getMusicPlayer(); };
    }
    link.returnToMainMenu = [this] { return returnToMainMenu(); };
    return link;
}

void HudLayer::registerListeners()
{
    // The listening flag makes a second call do nothing, so the layer is not entered twice in the
    // game's lists.
    if (!game || listening) {
        return;
    }
    listening = true;
    // The layer is several kinds of listener at once; each cast picks the addListener overload for
    // one of them. unregisterListeners must mirror this list.
    game->addListener(static_cast<ScenarioListener*>(this));
    game->addListener(static_cast<UnlockListener*>(this));
    game->addListener(static_cast<BuildingAssignListener*>(this));
    game->addListener(static_cast<ConstructionListener*>(this));
    game->addListener(static_cast<GameListener*>(this));
    game->getTicketHandler().addListener(this);
    game->getQuestHandler().addListener(this);
    game->getMerchant().addListener(this);
    for (char const* name : {"coins", "prestige"}) {
        eco::Resource const* r = eco::Resource::findByName(name);
        eco::Stock* stock = r ? game->getGlobalStock().findStockFor(r) : nullptr;
        if (stock) {
            stock->addListener(this);
            // The stocks are remembered so that unregisterListeners removes the layer from exactly
            // those it joined. A resource or stock that is not found is skipped.
            listenedStocks.push_back(stock);
        }
    }
}

void HudLayer::unregisterListeners()
{
    if (!game || !listening) {
        return;
    }
    listening = false;
    game->removeListener(static_cast<ScenarioListener*>(this));
    game->removeListener(static_cast<UnlockListener*>(this));
    game->removeListener(static_cast<BuildingAssignListener*>(this));
    game->removeListener(static_cast<ConstructionListener*>(this));
    game->removeListener(static_cast<GameListener*>(this));
    game->getTicketHandler().removeListener(this);
    game->getQuestHandler().removeListener(this);
    game->getMerchant().removeListener(this);
    for (eco::Stock* stock : listenedStocks) {
        stock->removeListener(this);
    }
    listenedStocks.clear();
}

void HudLayer::detachFromGame()
{
    // Once the layer has left the game's lists, its notifications let go of their tickets too. The
    // notifications themselves stay until they are closed or the layer is destroyed.
    unregisterListeners();
    for (Notification* n : notifications) {
        n->detachTicket();
    }
}

// ---- engine ----

void HudLayer::onEnterTransitionDidFinish()
{
    UiStack::onEnterTransitionDidFinish();
    scheduleUpdateWithPriority(0);
    setIsKeypadEnabled(true);
    if (hudHooks().attachCommunity) {
        hudHooks().attachCommunity(this);
        // The flag is set to shown first, so that updateCommunityVisibility sees a difference and
        // hides the community display at once if a book is already open.
        communityShown = true;
        updateCommunityVisibility();
    }
}

void HudLayer::onExit()
{
    // The play time counted towards the rating prompt is written back to the profile here, before
    // the layer stops updating.
    UserProfile::getInstance()->setRateMeTime(ratingPlayTime);
    setIsKeypadEnabled(false);
    unscheduleUpdate();
    UiStack::onExit();
    if (hudHooks().detachCommunity) {
        hudHooks().detachCommunity(this);
    }
}

void HudLayer::onUiStackChanged()
{
    updateVisibility();
}

void HudLayer::update(ccTime dt)
{
    TileMapLayer* layer = mapScene ? mapScene->getTileMapLayer() : nullptr;
    if (layer && game && layer->getSpeed() > 1) {
        // A recorded session's steps take the fast-forward time themselves.
        if (!SessionRecorder::active()) {
            // The credit falls by the frame time divided by the simulation factor: a dt of 0.2 at
            // factor 4 uses up 0.05.
            game->consumeFastForward(dt / layer->getSimulationFactor());
        }
        if (!game->isFastForward()) {
            // The credit has run out: the map returns to normal speed and the button stops
            // pulsing.
            stopFastForward();
        } else if (game->getFastForward() < shownFastForwardSeconds) {
            // Runs once per whole second rather than each frame. With 10 shown, a credit of 9.9
            // sets the label to 9, and the next change comes when the credit drops below 9.
            shownFastForwardSeconds = static_cast<int>(game->getFastForward());
            if (pSpeedItem) {
                if (auto* label = dynamic_cast<CCLabelAtlas*>(pSpeedItem->getChildByTag(kFastForwardCountdownTag))) {
                    label->setString(std::to_string(shownFastForwardSeconds).c_str());
                }
            }
        }
    }
    if (!ingamePause) {
        // Both counters stand still during a pause, so time spent in books and questions counts
        // neither towards the next autosave nor as play time.
        autosaveCountdown -= dt;
        if (autosaveCountdown < 0) {
            requestAutosave();
        }
        unflushedPlayTime += dt;
        if (unflushedPlayTime > kPlayTimeFlush) {
            kelmora::achievements::addPlayTime(unflushedPlayTime);
            unflushedPlayTime = 0;
        }
    }
    if (saveRequested) {
        // Cleared before saving, so a request raised during the save is kept for the next frame. A
        // request from the countdown above is served in this same frame.
        saveRequested = false;
        hideSaveIcon();
        if (mapScene) mapScene->saveCurrentGame();
    }
    if (!temporaryNodes.empty()) {
        temporaryNodeTimer -= dt;
        if (temporaryNodeTimer <= 0) {
            expireTemporaryNodes();
        }
    }
    if (!ingamePause) {
        presentNextNotification();
    }
    if (notificationsDirty) {
        updateNotifications();
    }
    secondTimer -= dt;
    if (secondTimer <= 0) {
        // Adding a second instead of resetting keeps the overshoot: with 0.02 left and a dt of
        // 0.05 the timer goes to -0.03 and then to 0.97. After a very long frame the missed
        // seconds are caught up one per frame.
        secondTimer += 1.0f;
        everySecond(1.0f);
    }
}

void HudLayer::everySecond(float s)
{
    updateSeasonArrow();
    if (mapState != 0) {
        return;
    }
    TileMapLayer* layer = mapScene ? mapScene->getTileMapLayer() : nullptr;
    // Dividing by the animation speed evens out a faster map: at speed 2 one call adds half a
    // second.
    ratingPlayTime += s / (layer ? layer->getAnimationSpeed() : 1.0f);
    UserProfile* profile = UserProfile::getInstance();
    const float r = static_cast<float>(profile->getInterstitialRefreshTime());
    // A refresh time of 0 turns the rating prompt off; otherwise the play time has to reach it
    // before the limits below are looked at.
    if (r == 0 || ratingPlayTime < r) {
        return;
    }
    const int firstCheck = profile->getRateMeFirstCheck();
    if ((firstCheck == 5 && ratingPlayTime > profile->getRateMeFirst()) ||
        ratingPlayTime > profile->getRateMeNormal()) {
        zkutil::RateMe::sharedInstance()->setIntervals(0, 0, 0, 0);
        zkutil::RateMe::sharedInstance()->checkAndShow(1);
        // With the first check cleared, the first limit no longer applies and the next prompt
        // waits for the normal one, counted from zero again.
        profile->setRateMeFirstCheck(0);
        ratingPlayTime = 0;
    }
}

void HudLayer::keyBackClicked()
{
    // A key that has just closed a screen (its own handler ran first) opens nothing more.
    const bool justResumed = pauseEndedFrame == CCDirector::sharedDirector()->getTotalFrames();
    if (ingamePause || justResumed || hasContextMenu()) {
        return;
    }
    for (UiState* state : getUiStates()) {
        // An open book keeps the key from reaching the map, even one that has not paused the game.
        if (dynamic_cast<BookMenu*>(state)) {
            return;
        }
    }
    // Tested before the numeric range below, so deconstruction is left through its own cancel
    // handler whatever value its state has.
    if (mapState == MapScene::State_Deconstruction) {
        onDeconstructCancelled(nullptr);
    } else if (mapState >= 1 && mapState <= 3) {
        if (mapScene) mapScene->setState(MapScene::State_Normal);
    } else if (mapState == 0) {
        showMainMenu();
    }
}

// ---- construction mode and visibility ----

void HudLayer::onMapStateChanged(int state)
{
    if (mapScene) {
        // Must come before the old bar is removed below, because it still resets the scale and
        // opacity of that bar's speed button.
        stopFastForward();
    }
    refreshWorkerCount();
    mapState = state;
    if (state == MapScene::State_Normal) {
        if (buttonMenu) {
            // The bar belongs to the layer as a child and its items go with it. pSpeedItem and the
            // other item pointers are stale from here until buildButtonBar sets them again, so
            // nothing in between may use them.
            buttonMenu->removeFromParentAndCleanup(true);
            buttonMenu = nullptr;
            if (warningMenu) {
                warningMenu->setIsVisible(true);
                warningMenu->runAction(CCFadeTo::actionWithDuration(0.1f, 255));
            }
        }
        buildButtonBar();
        updateVisibility();
    } else if (state == MapScene::State_BuildingPlacement || state == MapScene::State_StreetConstruction ||
               state == MapScene::State_FieldPlacement || state == MapScene::State_Deconstruction) {
        // The bar is kept in the placement modes, faded out and disabled; it is rebuilt only on
        // the return to the normal state.
        hideButtons(0.5f);
        updateVisibility();
    } else {
        updateVisibility();
    }
}

void HudLayer::buildButtonBar()
{
    const CCSize win = winSize();
    // The pause button's size is the measure for the camera and speed buttons, which sit above it.
    // Offsets are fractions of image sizes, so the layout follows the artwork: at a width of 100
    // the menu button starts at x 77.
    const CCSize p = sprite("but_pause.png")->getContentSize();
    // Makes a bar item that uses the same frame for both of its images. The id is what getButton
    // searches for and what showButtons checks against the game's disallowed keys.
    auto item = [this](char const* frame, char const* id, char const* sound, SEL_MenuHandler selector) {
        return util::MenuItemSpriteExt::create(sprite(frame), sprite(frame), this, selector, sound, true, false, false,
                                               id);
    };
    pMenuItem = item("but_pause.png", "BTN_HUD_MENU", kClick, menu_selector(HudLayer::onMenuPressed));
    pMenuItem->setAnchorPoint(CCPoint(0, 0));
    pMenuItem->setPosition(CCPoint(0.77f * pMenuItem->getContentSize().width, 0));

    util::MenuItemSpriteExt* camera =
        item("but_screenshot.png", "BTN_HUD_CAMERA", "", menu_selector(HudLayer::onScreenshotPressed));
    camera->setAnchorPoint(CCPoint(0, 0));
    camera->setPosition(CCPoint(0.24f * p.width, 0.9f * p.height));

    pSpeedItem = item("but_ffwd.png", "BTN_HUD_SPEEDUP", "", menu_selector(HudLayer::onFastForwardPressed));
    // Anchored at its centre, so that the pulse started in onFastForwardPressed scales it about
    // its middle instead of a corner.
    pSpeedItem->setAnchorPoint(CCPoint(0.5f, 0.5f));
    pSpeedItem->setPosition(CCPoint(0.525f * p.width, 2.4f * p.height));

    pBuildItem = item("but_build.png", "BTN_HUD_BUILD", kClick, menu_selector(HudLayer::onBuildPressed));
    // The right-hand buttons are anchored at their lower right corner, so their x is that of the
    // right edge. In a window 1000 wide, an erase button 100 wide ends at 990.
    pBuildItem->setAnchorPoint(CCPoint(1, 0));
    pBuildItem->setPosition(CCPoint(win.width, 2.9f * pBuildItem->getContentSize().height));

    util::MenuItemSpriteExt* erase =
        item("but_erase.png", "BTN_HUD_ERASE", kClick, menu_selector(HudLayer::onDeconstructPressed));
    erase->setAnchorPoint(CCPoint(1, 0));
    erase->setPosition(
        CCPoint(win.width - 0.1f * erase->getContentSize().width, 1.9f * erase->getContentSize().height));

    pQuestsItem = item("but_quests.png", "BTN_HUD_QUESTS", kClick, menu_selector(HudLayer::onQuestsPressed));
    pQuestsItem->setAnchorPoint(CCPoint(1, 0));
    pQuestsItem->setPosition(
        CCPoint(win.width - 0.24f * pQuestsItem->getContentSize().width, 0.9f * pQuestsItem->getContentSize().height));

    util::MenuItemSpriteExt* economy =
        item("but_statistics.png", "BTN_HUD_TRADE", kClick, menu_selector(HudLayer::onEconomyPressed));
    economy->setAnchorPoint(CCPoint(1, 0));
    economy->setPosition(CCPoint(win.width - 0.77f * economy->getContentSize().width, 0));

    // The countdown belongs to the item: it is drawn once the item exists.
    buttonMenu = CCMenu::menuWithItems(pBuildItem, erase, pQuestsItem, economy, pMenuItem, pSpeedItem, camera, nullptr);
    updateFastForwardLabel();
    addTraderBadge(economy);
    buttonMenu->setPosition(CCPoint(0, 10));
    addChild(buttonMenu, 1);
    updateQuestButton();
}

// Finds a bar button by its id. Returns null when there is no bar or no item has that id, for
// example one the bar does not contain.
util::MenuItemSpriteExt* HudLayer::getButton(std::string const& id) const
{
    if (!buttonMenu || !buttonMenu->getChildren()) {
        return nullptr;
    }
    CCArray* items = buttonMenu->getChildren();
    for (unsigned int i = 0; i < items->count(); ++i) {
        auto* item = dynamic_cast<util::MenuItemSpriteExt*>(items->objectAtIndex(i));
        if (item && item->getId() == id) {
            return item;
        }
    }
    return nullptr;
}

void HudLayer::updateVisibility()
{
    bool hidesHud = false;
    bool hidesButtons = mapState != 0;
    // Ends up one below the last state in the list that dims the background, so the dim layer lies
    // just under that screen. It stays -1 when no state dims.
    int z = -1;
    for (UiState* state : getUiStates()) {
        hidesHud = hidesHud || state->hidesHud();
        hidesButtons = hidesButtons || state->hidesHudButtons();
        if (state->dimsBackground()) {
            z = state->getZOrder() - 1;
        }
    }
    updateCommunityVisibility();
    // Without a bar, the pause and the dimming are left as they are; only the community display
    // has been brought up to date.
    if (!buttonMenu) {
        return;
    }
    if (hidesHud) {
        startIngamePause(0.5f);
        // startIngamePause returns early when the game is already paused, so the buttons are
        // hidden here as well. A repeated call merely restarts the fade.
        hideButtons(0.5f);
    } else {
        // Ending the pause fades the buttons back in, so a placement mode or a state that hides
        // them needs the hideButtons call afterwards.
        endIngamePause(0.5f);
        if (hidesButtons) {
            hideButtons(0.5f);
        } else {
            showButtons(0.5f);
        }
    }
    // init comes through here once before it has created the dim layer.
    if (!dimLayer) {
        return;
    }
    // A state that hides the HUD without a dimming level of its own gets level 1. A dimming screen
    // at z 100 gives 99; one at z 1 that leaves the HUD visible gives 0, which counts as no
    // dimming.
    const int d = (hidesHud && z < 1) ? 1 : z;
    if (d < 1) {
        dimLayer->stopAllActions();
        dimLayer->runAction(CCSequence::actionOneTwo(CCFadeTo::actionWithDuration(1.0f, 0), CCHide::action()));
    } else {
        dimLayer->setIsVisible(true);
        // Stops an earlier fade-out as well, whose closing hide would otherwise make the layer
        // vanish under the new screen.
        dimLayer->stopAllActions();
        dimLayer->runAction(CCFadeTo::actionWithDuration(0.5f, 150));
        reorderChild(dimLayer, d);
    }
}

void HudLayer::updateCommunityVisibility()
{
    bool book = false;
    for (UiState* state : getUiStates()) {
        book = book || dynamic_cast<BookMenu*>(state) || dynamic_cast<QuestScreen*>(state);
    }
    // The two flags are equal exactly when the display is wrong: shown with a book or quest screen
    // open, or hidden with none. The hook is therefore called only on a change.
    if (communityShown == book && hudHooks().showCommunity) {
        communityShown = !book;
        hudHooks().showCommunity(this, communityShown);
    }
}

bool HudLayer::isIngamePause()
{
    return ingamePause;
}

// Returns false when the game is already paused. Callers take that as a refusal and open nothing,
// which keeps two screens from sharing one pause.
bool HudLayer::startIngamePause(float t)
{
    if (ingamePause) {
        return false;
    }
    ingamePause = true;
    if (mapScene) mapScene->pauseMap();
    for (Notification* n : notifications) {
        n->setIsVisible(false);
        // Hiding alone would let a notification's timers and actions run on; paused, they continue
        // where they stopped once endIngamePause resumes them.
        n->pauseSchedulerAndActions();
    }
    hideButtons(t);
    return true;
}

void HudLayer::endIngamePause(float t)
{
    if (!ingamePause) {
        return;
    }
    ingamePause = false;
    // Lets keyBackClicked recognise a key press that closed a screen in this same frame.
    pauseEndedFrame = CCDirector::sharedDirector()->getTotalFrames();
    if (mapScene) mapScene->resumeMap();
    for (Notification* n : notifications) {
        n->setIsVisible(true);
        n->resumeSchedulerAndActions();
    }
    showButtons(t);
}

void HudLayer::fadeOut(CCNode* node, float t)
{
    if (!node) return;
    node->stopAllActions();
    // The hide at the end takes the transparent node out of drawing, so fadeIn has to begin with a
    // show. In both functions the children's fades are added to whatever actions they already run.
    node->runAction(CCSequence::actionOneTwo(CCFadeTo::actionWithDuration(t, 0), CCHide::action()));
    // Opacity does not pass to children: the clock's markers and hand fade on their own.
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (dynamic_cast<CCRGBAProtocol*>(child)) {
            child->runAction(CCFadeTo::actionWithDuration(t, 0));
        }
    }
}

void HudLayer::fadeIn(CCNode* node, float t)
{
    if (!node) return;
    node->stopAllActions();
    node->runAction(CCSequence::actionOneTwo(CCShow::action(), CCFadeTo::actionWithDuration(t, 255)));
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (dynamic_cast<CCRGBAProtocol*>(child)) {
            child->runAction(CCFadeTo::actionWithDuration(t, 255));
        }
    }
}

void HudLayer::hideButtons(float t)
{
    if (pSpeedItem) {
        pSpeedItem->stopAllActions();
    }
    if (buttonMenu && buttonMenu->getChildren()) {
        CCArray* items = buttonMenu->getChildren();
        for (unsigned int i = 0; i < items->count(); ++i) {
            auto* item = static_cast<CCMenuItem*>(items->objectAtIndex(i));
            // An item at opacity 0 is still in the menu and would take touches, so it is disabled
            // for as long as it is hidden.
            item->setIsEnabled(false);
            item->stopAllActions();
            item->runAction(CCSequence::actionOneTwo(CCShow::action(), CCFadeTo::actionWithDuration(t, 0)));
            // Stopped, a sparkle would never remove itself: it goes now.
            while (CCNode* sparkle = item->getChildByTag(util::MenuItemSpriteExt::kSparkleTag)) {
                sparkle->removeFromParentAndCleanup(true);
            }
            CCArray* children = item->getChildren();
            for (unsigned int k = 0; children && k < children->count(); ++k) {
                auto* child = static_cast<CCNode*>(children->objectAtIndex(k));
                if (child->getTag() == util::MenuItemSpriteExt::kPressImageTag) continue;
                child->stopAllActions();
                // Children do not inherit the item's opacity and are faded one by one. They end
                // hidden, while the item itself stays visible at opacity 0.
                child->runAction(CCSequence::actionOneTwo(CCFadeTo::actionWithDuration(t, 0), CCHide::action()));
            }
        }
    }
    settleTraderBadge();
    fadeOut(warningMenu, t);
    buttonsHidden = true;
    settleCornerIcon(t);
    fadeOut(seasonClock, t);
}

void HudLayer::showButtons(float t)
{
    if (buttonMenu && buttonMenu->getChildren()) {
        CCArray* items = buttonMenu->getChildren();
        for (unsigned int i = 0; i < items->count(); ++i) {
            auto* item = static_cast<CCMenuItem*>(items->objectAtIndex(i));
            // Locked buttons are enabled too: the lock is passed on through setLocked, and their
            // fade ends at kLockedOpacity instead of 255.
            item->setIsEnabled(true);
            unsigned char target = 255;
            if (auto* ext = dynamic_cast<util::MenuItemSpriteExt*>(item)) {
                // Screenshots are always available here; only disallowed ids lock.
                const bool locked = game && game->isKeyDisallowed(ext->getId());
                ext->setLocked(locked);
                if (locked) target = kLockedOpacity;
            }
            item->stopAllActions();
            item->runAction(CCSequence::actionOneTwo(CCShow::action(), CCFadeTo::actionWithDuration(t, target)));
            CCArray* children = item->getChildren();
            for (unsigned int k = 0; children && k < children->count(); ++k) {
                auto* child = static_cast<CCNode*>(children->objectAtIndex(k));
                if (child->getTag() == util::MenuItemSpriteExt::kPressImageTag ||
                    child->getTag() == util::MenuItemSpriteExt::kSparkleTag) {
                    continue;
                }
                child->stopAllActions();
                // The leading show undoes the hide with which hideButtons ended. The target is the
                // item's own, so the children of a locked button are dimmed with it.
                child->runAction(CCSequence::actions(CCShow::action(), CCFadeTo::actionWithDuration(t, target),
                                                     CCShow::action(), nullptr));
            }
        }
    }
    settleTraderBadge();
    fadeIn(warningMenu, t);
    buttonsHidden = false;
    settleCornerIcon(t);
    fadeIn(seasonClock, t);
}

bool HudLayer::hasContextMenu()
{
    CCArray* children = getChildren();
    // Counts down from the last child; a missing or empty child list gives 0 and skips the loop.
    for (unsigned int i = children ? children->count() : 0; i-- > 0;) {
        if (dynamic_cast<ContextMenu*>(children->objectAtIndex(i))) {
            return true;
        }
    }
    return false;
}

// ---- fast forward ----

void HudLayer::stopFastForward()
{
    TileMapLayer* layer = mapScene ? mapScene->getTileMapLayer() : nullptr;
    if (layer) {
        layer->stopFastForward();
    }
    if (pSpeedItem) {
        pSpeedItem->stopAllActions();
        // The pulse can be stopped at any point of its cycle, so opacity and scale are put back to
        // their resting values.
        pSpeedItem->setOpacity(255);
        pSpeedItem->setScale(1.0f);
    }
    updateFastForwardLabel();
}

void HudLayer::onFastForwardPressed(CCObject*)
{
    TileMapLayer* layer = mapScene ? mapScene->getTileMapLayer() : nullptr;
    if (!game || !layer) {
        return;
    }
    // With credit left a press switches the speed and flashes the new value; without credit it
    // goes on to the question that offers to buy some.
    if (game->getFastForward() > 0) {
        layer->toggleFastForward();
        if (speedLabel) {
            // Removing the old label with cleanup also ends its actions. Otherwise its closing
            // callback could clear speedLabel after it already points to the new label.
            speedLabel->removeFromParentAndCleanup(true);
            speedLabel = nullptr;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%gx", static_cast<double>(layer->getSpeed()));
        const CCSize win = winSize();
        speedLabel = CCLabelTTF::labelWithString(text, ::getFontName(2), static_cast<float>(::getFontSize(21)));
        speedLabel->setColor(ccc3(255, 255, 255));
        speedLabel->setAnchorPoint(CCPoint(0.5f, 0.5f));
        speedLabel->setPosition(CCPoint(win.width / 2, win.height / 2));
        speedLabel->setOpacity(127);
        speedLabel->setScale(0);
        addChild(speedLabel);
        const float t = layer->getAnimationSpeed();
        // Durations are multiplied by the animation speed: at speed 2 the growth lasts 1 second of
        // action time. The callback clears speedLabel just before the label removes itself, so the
        // pointer does not outlive the node.
        speedLabel->runAction(CCSequence::actions(
            CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f * t, 1.0f)),
            CCDelayTime::actionWithDuration(t),
            CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(0.4f * t, 4.0f),
                                  CCFadeOut::actionWithDuration(0.4f * t)),
            CallFunctionAction::create([this] { speedLabel = nullptr; }), RemoveNodeAction::create(), nullptr));
        if (pSpeedItem) {
            pSpeedItem->stopAllActions();
            if (layer->getSpeed() > 1) {
                const float d = 1.0f / t;
                pSpeedItem->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
                    CCEaseSineInOut::actionWithAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(d, 0.95f),
                                                                            CCFadeTo::actionWithDuration(d, 0))),
                    CCEaseSineInOut::actionWithAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(d, 1.0f),
                                                                            CCFadeTo::actionWithDuration(d, 255))))));
            } else {
                pSpeedItem->setOpacity(255);
                pSpeedItem->setScale(1.0f);
            }
        }
        updateFastForwardLabel();
        return;
    }
    // From here on the game is paused, so each way out has to end the pause: the failed question
    // below, onQuestionClosed or onBuyFastForward.
    if (!startIngamePause(0.5f)) {
        return;
    }
    eco::Resource const* prestige = eco::Resource::findByName("prestige");
    const eco::ResourceAmount price(prestige, static_cast<float>(kFastForwardPrice));
    const bool affordable = prestige && queryAction(*game, Action("fastforward")).ok();
    Question* question = affordable ? Question::create("T_GAME_QUESTION_PAYPRESTIGE", {price})
                                    : Question::createWithText("T_GAME_QUESTION_NOPRESTIGE");
    if (!question) {
        endIngamePause(0.5f);
        return;
    }
    question->setAnchorPoint(CCPoint(0, 0));
    // Cancels the layer's own offset, so the question does not move with it: a layer at (0, 10)
    // gives the question (0, -10).
    question->setPosition(CCPoint(-getPosition().x, -getPosition().y));
    // If the price cannot be paid, OK does the same as cancel and only closes the question.
    question->setOkCallback(
        this, affordable ? int_selector(HudLayer::onBuyFastForward) : int_selector(HudLayer::onQuestionClosed), 0);
    question->setCancelCallback(this, int_selector(HudLayer::onQuestionClosed), 0);
    addChild(question, kQuestionZ);
}

void HudLayer::onQuestionClosed(int)
{
    endIngamePause(0.5f);
}

void HudLayer::onBuyFastForward(int)
{
    endIngamePause(0.5f);
    // The purchase can still be refused here, although the question was offered after a successful
    // query; then nothing is saved or started.
    if (!game || !executeAction(*game, Action("fastforward")).ok()) {
        return;
    }
    // Needed because update only ever lowers this number: left at 0 with a new credit of 60, the
    // countdown label would not move.
    shownFastForwardSeconds = static_cast<int>(game->getFastForward());
    if (mapScene) mapScene->saveCurrentGame();
    // Now that there is credit, the same handler takes its first branch and switches the speed.
    onFastForwardPressed(nullptr);
}

// ---- autosave, play time ----

void HudLayer::requestAutosave()
{
    if (mapScene) {
        autosaveCountdown = kAutosaveInterval;
        // Only a request: update does the saving, so this can be called from anywhere without
        // saving on the spot.
        saveRequested = true;
        showSaveIcon();
    }
    flushPlayTime();
}

void HudLayer::flushPlayTime()
{
    if (unflushedPlayTime > 0) {
        kelmora::achievements::addPlayTime(unflushedPlayTime);
        unflushedPlayTime = 0;
    }
}

void HudLayer::showSaveIcon()
{
    if (saveIcon) {
        return;
    }
    const CCSize win = winSize();
    saveIcon = sprite("save_icon.png");
    saveIcon->setAnchorPoint(CCPoint(1, 0));
    saveIcon->setPosition(CCPoint(win.width, 0));
    // Held in addition to the parent's reference, so saveIcon stays valid until hideSaveIcon gives
    // it up.
    saveIcon->retain();
    addChild(saveIcon, kSaveIconZ);
}

void HudLayer::hideSaveIcon()
{
    if (!saveIcon) {
        return;
    }
    const float h = saveIcon->getContentSize().height;
    saveIcon->runAction(CCSequence::actionOneTwo(
        CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.3f, CCPoint(saveIcon->getPosition().x, -h)),
                              CCFadeOut::actionWithDuration(0.3f)),
        RemoveNodeAction::create()));
    // The pointer is given up at once while the sprite slides out below the screen edge and
    // removes itself. A new request in that time therefore gets an icon of its own.
    saveIcon->release();
    saveIcon = nullptr;
}

// ---- temporary nodes ----

void HudLayer::addTemporaryNode(CCNode* node, map::Building* building, float duration)
{
    if (!node) return;
    // Held until expired: the map layer that shows the node may go first.
    node->retain();
    temporaryNodes.push_back(node);
    markBuilding(building);
    // All temporary nodes share one timer and the longest wait counts: with 2 seconds left, a node
    // of 3 raises it to 3 and a node of 1 leaves it at 2. They then expire together.
    temporaryNodeTimer = std::max(temporaryNodeTimer, duration);
}

// Adds a building once; null and repeated buildings are ignored. The marks are dropped together
// with the temporary nodes.
void HudLayer::markBuilding(map::Building* building)
{
    if (building && !isBuildingMarked(building)) {
        markedBuildings.push_back(building);
    }
}

bool HudLayer::isBuildingMarked(map::Building* building) const
{
    return std::find(markedBuildings.begin(), markedBuildings.end(), building) != markedBuildings.end();
}

void HudLayer::expireTemporaryNodes()
{
    for (CCNode* node : temporaryNodes) {
        node->stopAllActions();
        node->runAction(CCSequence::actionOneTwo(
            CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 0)), RemoveNodeAction::create()));
        // Gives back the retain from addTemporaryNode. A node still on the map is held by its
        // parent until it has shrunk and removes itself.
        node->release();
    }
    temporaryNodes.clear();
    markedBuildings.clear();
    temporaryNodeTimer = 0;
}

// ---- buttons ----

void HudLayer::onMenuPressed(CCObject*)
{
    showMainMenu();
}

void HudLayer::onBuildPressed(CCObject*)
{
    showBuildMenu(buildMenuTab, buildMenuSite);
}

void HudLayer::onEconomyPressed(CCObject*)
{
    if (!startIngamePause(0.5f)) {
        return;
    }
    // The merchant's state is read when the button is pressed and decides which number the economy
    // menu is opened with.
    const bool merchant = game && game->getMerchant().getState() == eco::MerchantState_Available;
    openScreen([this, merchant] { showEconomyMenu(merchant ? 2 : 0); });
}

void HudLayer::onQuestsPressed(CCObject*)
{
    if (startIngamePause(0.5f)) {
        openScreen([this] {
            // If nothing can be pushed, the opener returns without a screen and openScreen ends
            // the pause that was just started.
            if (!canPushUiStateExclusive()) return;
            if (QuestScreen* screen = QuestScreen::create(makeLink())) {
                screen->setCallback(this, callfunc_selector(HudLayer::onQuestScreenClosed));
                pushUiStateExclusive(screen);
            }
        });
    }
    if (game) {
        for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
            // Running quests are marked as seen on each press, even if the pause was refused and
            // no screen opened.
            tracker->markSeen();
        }
    }
    updateQuestButton();
}

void HudLayer::onQuestScreenClosed()
{
    closeNotifications(1);
    bool succeeded = false;
    if (game) {
        for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
            if (tracker->getQuest() && tracker->getQuest()->visible && tracker->getState() == QuestState_Succeeded) {
                succeeded = true;
            }
        }
    }
    // The highlight stays on as long as a visible quest is still in the succeeded state, and stops
    // otherwise.
    if (!succeeded && pQuestsItem) {
        pQuestsItem->stopHighlight();
    }
}

void HudLayer::openScreen(std::function<void()> opener)
{
    // The caller must have started the pause already, and the opener has to push its screen before
    // it returns, because the check follows at once.
    opener();
    // An opener that pushed nothing leaves no pause behind.
    bool open = false;
    for (UiState* state : getUiStates()) {
        open = open || state->hidesHud();
    }
    if (!open) {
        endIngamePause(0.5f);
    }
}

// ---- leaving ----

bool HudLayer::returnToMainMenu()
{
    // Returns true when the map is being left. False means there is no scene, or the save failed
    // and the question now decides through onLeaveUnsaved.
    if (!mapScene) return false;
    if (mapScene->saveCurrentGame(false)) {
        mapScene->returnToMenu();
        return true;
    }
    // The last savegame is kept; the player chooses between staying and losing what changed.
    Question* question = Question::createWithText("T_GAME_SAVE_FAILED_LEAVE");
    if (!question) {
        // If the question cannot be created there is no way to ask, so the map is left without a
        // save rather than holding the player here.
        mapScene->returnToMenu();
        return true;
    }
    question->setOkCallback(this, int_selector(HudLayer::onLeaveUnsaved), 0);
    pushUiState(QuestionUiState::create(question));
    return false;
}

void HudLayer::onLeaveUnsaved(int)
{
    if (mapScene) mapScene->returnToMenu();
}

namespace {

// A kept question still on the screen, not yet answered.
bool stillShows(CCNode* kept)
{
    // The cast relies on showKept, which stores only questions in these members. Null gives false.
    Question* question = static_cast<Question*>(kept);
    return question && question->getParent() && !question->isAnswered();
}

}  // namespace

// Pushes a question and keeps a reference in the given member, releasing the one held before. The
// extra retain lets stillShows examine the question after it has left the screen; the destructor
// releases whatever is still kept.
void HudLayer::showKept(CCNode*& kept, Question* question)
{
    CC_SAFE_RELEASE_NULL(kept);
    pushUiState(QuestionUiState::create(question));
    question->retain();
    kept = question;
}

bool HudLayer::mayQuit()
{
    // The order of the tests matters: a second wish to quit while the question is still open
    // counts as a yes and is granted without another save attempt. False means the save failed and
    // the player is being asked.
    if (stillShows(quitQuestion) || !mapScene || mapScene->saveCurrentGame(false)) {
        return true;
    }
    Question* question = Question::createWithText("T_GAME_SAVE_FAILED_QUIT");
    if (!question) {
        return true;
    }
    question->setOkCallback(this, int_selector(HudLayer::onQuitUnsaved), 0);
    showKept(quitQuestion, question);
    return false;
}

void HudLayer::onQuitUnsaved(int)
{
    // Ends the program without trying to save again, as the player has just accepted the loss.
    CCDirector::sharedDirector()->end();
}

// Reports a series of failed profile writes at most once; a successful write arms the notice
// again. Failure, failure, success, failure asks for two notices, at the first and the last
// failure.
void HudLayer::profileSaveOutcome(bool written)
{
    if (written) {
        profileFailureTold = false;
        return;
    }
    if (profileFailureTold) {
        return;
    }
    profileFailureTold = true;
    showSaveNotice("T_GAME_PROFILE_SAVE_FAILED");
}

void HudLayer::showSaveFailed()
{
    showSaveNotice("T_GAME_SAVE_FAILED");
}

void HudLayer::showSaveNotice(const char* textKey)
{
    // Game and profile failures share one kept notice, so a second one is dropped while the first
    // is unanswered.
    if (stillShows(saveFailedNotice)) {
        return;
    }
    Question* question = Question::createWithText(textKey);
    if (!question) {
        return;
    }
    // There is nothing to decide, so the notice offers only OK.
    question->showCancelButton(false);
    showKept(saveFailedNotice, question);
}

void HudLayer::quitGame()
{
    // Unlike mayQuit, this does not look at the result of the save and asks nothing. The analytics
    // session is closed before the director ends.
    if (mapScene) mapScene->saveCurrentGame();
    if (game) kelmora::analytics::endMapSession(game);
    CCDirector::sharedDirector()->end();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
