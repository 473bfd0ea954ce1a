/*
 * Builds the main menu, loops its music and opens its books. The four banner buttons only raise a
 * flag; update picks the flag up, builds the matching book and pushes it on the UI stack if the
 * stack accepts it. The hooks are one shared table that init and openBook consult, so replacements
 * for the promotion and butterfly parts must be in place before a menu is created. The music
 * player is held by a retained pointer that passes only through playMenuMusic and stopMenuMusic.
 * The back key asks before quitting, unless a book is open.
 */
#include "game/scenes/menuscene.h"

#include <algorithm>
#include <string>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCHost.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "CCTransition.h"
#include "game/audio/gamesounds.h"
#include "game/savegames/savegame.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/butterfly.h"
#include "game/scenes/loadingscene.h"
#include "game/scenes/optionstab.h"
#include "game/scenes/question.h"
#include "game/scenes/savegametab.h"
#include "game/scenes/scenarioselectiontab.h"
#include "game/scenes/screenshottab.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "glue/nubo4.h"
#include "util/menuitemspriteext.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/offer_wall.h"
#include "zkutil/rand.h"
#include "zkutil/rate_me.h"
#include "zkutil/social_gaming.h"

using namespace cocos2d;
using game::scenes::UiHelpers;
using game::scenes::UiState;

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kButtonTextColour = {243, 213, 52};
const float kFade = 1.2f;
// Room between the more-games button and the banner.
const float kMoreGap = 4.0f;

// Pages of the developer shown when the configuration names none.
const char* const kFacebookPage = "https://www.facebook.com/kelmoragame";
const char* const kTwitterPage = "https://twitter.com/kelmoragame";
const char* const kYoutubePage = "https://www.youtube.com/kelmoragame";

void openPage(const char* feature, const char* fallback)
{
    // The address from the configuration wins; the built-in page is used only when that parameter
    // is empty.
    std::string url = zkutil::Config::sharedInstance()->getFeatureParameter(feature, "url");
    zkutil::openURL((url.empty() ? std::string(fallback) : url).c_str());
}

}  // namespace

namespace {

// The menu's own parts; other layers add theirs.
MenuScene::Hooks defaultHooks()
{
    // createBook is left unset here, which makes openBook fall back to the menu's own createBook.
    MenuScene::Hooks h;
    h.promotionOn = [] {
        return zkutil::AdOfferWallManager::sharedInstance()->isSwitchOn(
            zkutil::AdOfferWallManager::Switch_PromotionSpread);
    };
    h.addButterflies = [](MenuScene* menu, CCRect const& area) { game::Butterfly::addFlock(menu, area, 4); };
    return h;
}

}  // namespace

MenuScene::Hooks& MenuScene::hooks()
{
    // Built on first use and returned by reference, so a caller can change single hooks before any
    // menu exists, and the change holds for every later menu until resetHooks.
    static Hooks h = defaultHooks();
    return h;
}

void MenuScene::resetHooks()
{
    hooks() = defaultHooks();
}

// musicPlayer has to be null before init runs, because init calls stopMenuMusic, which uses any
// pointer that is not null.
MenuScene::MenuScene()
    : birdTimer(0), mainMenu(nullptr), shareMenu(nullptr), promotionMenu(nullptr), musicPlayer(nullptr)
{
    for (bool& flag : openFlags) {
        flag = false;
    }
}

MenuScene::~MenuScene()
{
    // Detaches the finished callback as well as releasing the player, so the player cannot call
    // back into a destroyed menu.
    stopMenuMusic();
}

MenuScene* MenuScene::node()
{
    MenuScene* menu = new MenuScene();
    if (!menu->init()) {
        // The object is not yet in the autorelease pool at this point, so a failed init has to be
        // undone with delete.
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

CCScene* MenuScene::scene()
{
    CCScene* scene = CCScene::node();
    // If the menu cannot be built the caller still gets a valid, empty scene instead of null.
    if (MenuScene* menu = MenuScene::node()) {
        scene->addChild(menu);
    }
    return scene;
}

CCTransitionFade* MenuScene::createTransition()
{
    // The fade leads to the loading scene, not straight to the menu.
    return CCTransitionFade::transitionWithDuration(1.0f, LoadingSceneMenu::create());
}

bool MenuScene::init()
{
    // The scheduler is shared by all scenes, so a speed set elsewhere would otherwise carry over
    // into the menu's timers and animations.
    CCScheduler::sharedScheduler()->setTimeScale(1.0f);
    setIsKeypadEnabled(true);
    for (bool& flag : openFlags) {
        flag = false;
    }
    birdTimer = 0;
    mainMenu = shareMenu = promotionMenu = nullptr;
    stopMenuMusic();
    if (!UiStack::init()) {
        return false;
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float w = win.width, h = win.height;

    CCSprite* background = CCSprite::spriteWithFile("nubo4/menu_bg_01.jpg");
    if (!background) {
        // An empty sprite stands in for a missing picture, since the ground and the ambient
        // animations need a parent.
        background = CCSprite::node();
    }
    background->setAnchorPoint(CCPoint(0.5f, 0));
    background->setPosition(CCPoint(w / 2, 0));
    const CCSize bgSize = background->getContentSize();
    if (bgSize.width > 0 && bgSize.height > 0) {
        if (bgSize.width < w || bgSize.height < h) {
            // A picture too small in either direction grows by the larger ratio, so it covers the
            // window: 1000x700 in a 1200x600 window is scaled by 1.2.
            background->setScale(std::max(w / bgSize.width, h / bgSize.height));
        } else {
            // A picture at least as large as the window shrinks to its height: 1536 high in a
            // window of 768 gives 0.5.
            background->setScale(std::min(h / bgSize.height, 1.0f));
        }
    }
    addChild(background, 0, Tag_Background);
    if (CCSprite* ground = CCSprite::spriteWithFile("nubo4/menu_bg_02.png")) {
        ground->setAnchorPoint(CCPoint(0, 0));
        ground->setPosition(CCPoint(0, 0));
        // As a child the ground takes on the background's scale, and order 2 puts it in front of
        // the ambient animations, which are added at 1.
        background->addChild(ground, 2);
    }

    // The main buttons.
    auto makeButton = [this](const char* textKey, SEL_MenuHandler selector) {
        CCSprite* face = UiHelpers::frameSprite("menu_but.png");
        const CCSize size = face->getContentSize();
        CCLabelTTF* label = CCLabelTTF::labelWithString(zkutil::localize(textKey).c_str(), getFontName(0),
                                                        static_cast<float>(getFontSize(0)));
        label->setColor(kButtonTextColour);
        const float labelWidth = label->getContentSize().width;
        if (labelWidth > 0) {
            // Long translations shrink to 95% of the button and short ones keep their size: on a
            // face 200 wide, a label of 380 is scaled by 0.5. A label without width is left alone
            // to avoid dividing by zero.
            label->setScale(std::min(0.95f * size.width / labelWidth, 1.0f));
        }
        label->setPosition(CCPoint(size.width / 2, size.height / 2));
        face->addChild(label, 1);
        return util::MenuItemSpriteExt::create(face, nullptr, this, selector, kClickSound, true, false, false, textKey);
    };
    // Stays null when there is no saved game; the loop that fills the menu skips it, so the
    // remaining buttons close up.
    CCMenuItem* continueButton = nullptr;
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(3);
    if (!saves.empty()) {
        continueButton = makeButton("T_MENU_CONTINUE", menu_selector(MenuScene::onContinueButton));
    }
    // Only whether the list is empty matters here. The caller owns the returned objects, so they
    // are deleted straight away.
    for (game::SaveGame* save : saves) {
        delete save;
    }
    CCMenuItem* startButton = makeButton("T_MENU_START", menu_selector(MenuScene::onStartButton));
    // Screenshots can always be shown here.
    CCMenuItem* galleryButton = makeButton("T_MENU_GALLERY", menu_selector(MenuScene::onGalleryButton));
    CCMenuItem* optionsButton = makeButton("T_MENU_OPTIONS", menu_selector(MenuScene::onOptionsButton));

    // Title and the banner hanging from it.
    CCSprite* title = CCSprite::spriteWithFile("nubo4/nubo4_menu_title.png");
    if (!title) {
        title = CCSprite::node();
    }
    title->setAnchorPoint(CCPoint(1, 1));
    title->setPosition(CCPoint(w, h));
    addChild(title, 5, Tag_Title);
    const CCSize titleSize = title->getContentSize();
    CCSprite* banner = UiHelpers::frameSprite("menu_banner.png");
    banner->setAnchorPoint(CCPoint(0.5f, 1));
    // Given in the title's own coordinates: the banner's top edge sits 5% of the title's height
    // above the title's bottom edge, and the negative order below draws it behind the title.
    banner->setPosition(CCPoint(titleSize.width / 2, 0.05f * titleSize.height));
    title->addChild(banner, -1, kBannerTag);

    // Sun rays.
    CCSprite* rays1 = UiHelpers::frameSprite("menu_sunrys_01.png");
    CCSprite* rays2 = UiHelpers::frameSprite("menu_sunrys_02.png");
    for (CCSprite* rays : {rays1, rays2}) {
        rays->setAnchorPoint(CCPoint(0, 1));
        rays->setPosition(CCPoint(0, h));
        addChild(rays, 2);
    }
    // The two ray pictures fade in opposite phase over a cycle of 2.4 seconds. This one starts
    // invisible because its sequence begins by fading in, while the other begins by fading out.
    rays1->setOpacity(0);
    rays1->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
        CCEaseSineIn::actionWithAction(CCFadeIn::actionWithDuration(kFade)), CCFadeOut::actionWithDuration(kFade))));
    rays2->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(CCFadeOut::actionWithDuration(kFade)), CCFadeIn::actionWithDuration(kFade))));

    // Smoke, sparkles and flags on the picture.
    addAmbientAnimations(background, "main_smoke_0", 1, 6);
    addAmbientAnimations(background, "m_sparcles_0", 0, 3);
    addAmbientAnimations(background, "menu_flag_0", 0, 2);

    mainMenu = CCMenu::node();
    for (CCMenuItem* item : {continueButton, startButton, galleryButton, optionsButton}) {
        if (item) {
            mainMenu->addChild(item);
        }
    }
    mainMenu->alignItemsVerticallyWithPadding(5);
    const CCSize bannerSize = banner->getContentSize();
    // The menu is a child of the banner, so this is the banner's centre, not a screen position.
    mainMenu->setPosition(CCPoint(bannerSize.width / 2, bannerSize.height / 2));
    banner->addChild(mainMenu, 1, kMainMenuTag);

    // Share and more games.
    CCSprite* shareFace = CCSprite::spriteWithFile("nubo4/nubo4_shareGame.png");
    if (!shareFace) {
        shareFace = CCSprite::node();
    }
    const CCSize shareSize = shareFace->getContentSize();
    CCMenuItem* shareButton = util::MenuItemSpriteExt::create(shareFace, nullptr, this, menu_selector(MenuScene::share),
                                                              kClickSound, true, false, false, "BTN_MENU_SHARE");
    shareMenu = CCMenu::menuWithItem(shareButton);
    shareMenu->setPosition(CCPoint(1.25f * shareSize.width, h - 0.75f * shareSize.height));
    addChild(shareMenu, 5, Tag_ShareMenu);

    CCSprite* moreFace = CCSprite::spriteWithFile("nubo4/nubo4_moreGame.png");
    if (!moreFace) {
        moreFace = CCSprite::node();
    }
    CCMenuItem* moreButton =
        util::MenuItemSpriteExt::create(moreFace, nullptr, this, menu_selector(MenuScene::showMoreGames), kClickSound,
                                        true, false, false, "BTN_MENU_MOREGAMES");

    // Calling an empty std::function throws, so the hook is tested before it is asked.
    if (hooks().promotionOn && hooks().promotionOn()) {
        // Without the picture promotionMenu stays null, which onUiStackChanged allows for.
        if (CCSprite* promotionFace = CCSprite::spriteWithFile("nubo4/nubo4_iDianping.png")) {
            promotionFace->setScale(0.67f);
            promotionFace->setAnchorPoint(CCPoint(-0.25f, -0.25f));
            CCMenuItem* promotionButton = util::MenuItemSpriteExt::create(
                promotionFace, nullptr, this, menu_selector(MenuScene::onPromotionButton), kClickSound, true, false,
                false, "BTN_MENU_PROMOTION");
            promotionMenu = CCMenu::menuWithItem(promotionButton);
            // Placed one and a half share-button widths to the right of the share menu: with a
            // width of 100 the two stand at 125 and 275.
            promotionMenu->setPosition(CCPoint(2.75f * shareSize.width, h - 0.75f * shareSize.height));
            addChild(promotionMenu, 5, Tag_PromotionMenu);
        }
    }

    CCMenu* moreMenu = CCMenu::menuWithItem(moreButton);
    // An endless pulse: one second growing to 1.05 at full opacity, one second back to normal size
    // at opacity 192.
    moreMenu->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(
            CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(1.0f, 1.05f), CCFadeTo::actionWithDuration(1.0f, 255))),
        CCEaseSineIn::actionWithAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(1.0f, 1.0f),
                                                             CCFadeTo::actionWithDuration(1.0f, 192))))));
    // In the middle of the screen, or left of the banner where the banner reaches there (on a
    // tablet), with room for the pulse.
    const float bannerLeft = w - titleSize.width / 2 - banner->getContentSize().width / 2;
    // Half the button's width at the peak of its pulse. For a face 200 wide this is 105, so with
    // the banner starting at 674 the limit is 565 and the window's middle, 512, wins; a banner
    // starting at 574 would push the button to 465.
    const float moreHalf = 1.05f * moreFace->getContentSize().width / 2;
    moreMenu->setPosition(CCPoint(std::min(w / 2, bannerLeft - kMoreGap - moreHalf), 60));
    moreMenu->alignItemsHorizontallyWithPadding(5);
    addChild(moreMenu, 5, Tag_MoreGamesMenu);

    if (hooks().addButterflies) {
        const float buttonHeight = startButton->getContentSize().height;
        // The area keeps one button height free at the top and bottom and ends 1.25 banner widths
        // before the right edge, leaving most of the banner's side out.
        hooks().addButterflies(
            this, CCRect(bannerSize.width / 4, buttonHeight, w - 1.5f * bannerSize.width, h - 2 * buttonHeight));
    }

    scheduleUpdate();
    playMenuMusic();
    return true;
}

void MenuScene::addAmbientAnimations(CCNode* background, const char* prefix, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        // Each sprite draws its own delay between 0.15 and 0.20 seconds, so neighbouring
        // animations drift out of step.
        const float delay = zkutil::viewRand.nextInt(15, 20) / 100.0f;
        // The number completes the prefix: "main_smoke_0" with 1 to 6 loads main_smoke_01 to
        // main_smoke_06. A missing animation is skipped and the others still appear.
        CCSprite* sprite = zkutil::loadAnimatedSprite(prefix + std::to_string(n), delay, 1);
        if (!sprite) {
            continue;
        }
        sprite->setAnchorPoint(CCPoint(0, 0));
        sprite->setPosition(CCPoint(0, 0));
        background->addChild(sprite, 1);
    }
}

bool MenuScene::isBookOpen() const
{
    if (!getUiStates().empty()) {
        return true;
    }
    // A book still flying out counts as open.
    if (CCArray* children = const_cast<MenuScene*>(this)->getChildren()) {
        // The stack may already be empty while a state is still attached as a child, so the
        // children are searched by type as well.
        for (CCObject* child : children->data()) {
            if (dynamic_cast<UiState*>(child)) {
                return true;
            }
        }
    }
    return false;
}

// Hides the share and promotion menus while any state is on the stack and brings them back when it
// empties. Either pointer can still be null, since init clears both before building them.
void MenuScene::onUiStackChanged()
{
    const bool visible = getUiStates().empty();
    if (shareMenu) {
        shareMenu->setIsVisible(visible);
    }
    if (promotionMenu) {
        promotionMenu->setIsVisible(visible);
    }
}

void MenuScene::update(ccTime dt)
{
    // The timer starts at zero, so the first bird flies on the first update and the next ones
    // follow after 15 to 25 seconds.
    birdTimer -= dt;
    if (birdTimer <= 0) {
        birdTimer = static_cast<float>(zkutil::viewRand.nextInt(15, 25));
        startBird();
    }
    for (int book = 0; book < Book_Count; ++book) {
        if (openFlags[book]) {
            // Cleared before opening, so a book that cannot be created or pushed is dropped
            // instead of being tried again every frame.
            openFlags[book] = false;
            openBook(static_cast<Book>(book));
        }
    }
}

void MenuScene::startBird()
{
    CCAction* flight = zkutil::loadAnimationAction("menu_bird_01", 0.075f, 0);
    // A sequence needs an action with an end. The cast also yields null for a missing animation,
    // and then neither sprite nor sound is started.
    auto* once = dynamic_cast<CCFiniteTimeAction*>(flight);
    if (!once) {
        return;
    }
    CCSprite* bird = UiHelpers::frameSprite("menu_bird_01.0.png");
    bird->setAnchorPoint(CCPoint(0, 0));
    bird->setPosition(CCPoint(0, 0));
    bird->runAction(CCSequence::actionOneTwo(once, zkutil::CCActionSuicide<CCSprite>::action()));
    game::audio::gameSounds.playUiSound("sfx_menu_birds", 1.0f);
    addChild(bird, 3, Tag_Bird);
}

UiState* MenuScene::createBook(Book book)
{
    if (book == Book_Scenarios) {
        game::scenes::BookMenu* bookMenu = game::scenes::BookMenu::node();
        if (!bookMenu) {
            return nullptr;
        }
        // The same tab class serves both pages; the one created with true comes first and is
        // therefore the page shown at index 0 when both exist.
        for (bool scenarios : {true, false}) {
            if (game::scenes::ScenarioSelectionTab* tab =
                    game::scenes::ScenarioSelectionTab::create(bookMenu, scenarios)) {
                bookMenu->addTab(tab);
            }
        }
        bookMenu->showTab(0, 0);
        return bookMenu;
    }
    if (book == Book_Savegames) {
        game::scenes::BookMenu* bookMenu = game::scenes::BookMenu::node();
        if (!bookMenu) {
            return nullptr;
        }
        if (game::scenes::SavegameTab* tab =
                game::scenes::SavegameTab::create(game::scenes::SaveGameTabMode_Load, bookMenu, nullptr)) {
            bookMenu->addTab(tab);
            bookMenu->showTab(0, 0);
        }
        // Here the book is returned even if its tab could not be made, unlike the gallery and
        // options below, which then return null.
        return bookMenu;
    }
    game::scenes::BookMenu* bookMenu = game::scenes::BookMenu::node();
    if (!bookMenu) {
        return nullptr;
    }
    game::scenes::Tab* tab = nullptr;
    if (book == Book_Gallery) {
        tab = game::scenes::ScreenshotTab::create(bookMenu);
    } else {
        // The menu replaces its player when a track ends: the tab asks for the current one.
        tab = game::scenes::OptionsTab::create(bookMenu, [this] { return musicPlayer; });
    }
    if (!tab) {
        return nullptr;
    }
    bookMenu->addTab(tab);
    bookMenu->showTab(0, 0);
    return bookMenu;
}

void MenuScene::openBook(Book book)
{
    // A createBook hook replaces the built-in books entirely: if it returns null, nothing opens.
    // The state is built before the stack is asked, so creation happens even when the push is
    // refused.
    UiState* state = hooks().createBook ? hooks().createBook(book, this) : createBook(book);
    if (state && canPushUiStateExclusive()) {
        pushUiStateExclusive(state);
    }
}

void MenuScene::onStartButton(CCObject*)
{
    // Only the flag is set, so the book is built in the next update and not inside the menu item's
    // callback. The other three book buttons work the same way.
    openFlags[Book_Scenarios] = true;
}

void MenuScene::onContinueButton(CCObject*)
{
    openFlags[Book_Savegames] = true;
}

void MenuScene::onGalleryButton(CCObject*)
{
    openFlags[Book_Gallery] = true;
}

void MenuScene::onOptionsButton(CCObject*)
{
    openFlags[Book_Options] = true;
}

void MenuScene::onPromotionButton(CCObject*)
{
    Nubo4Bridge::openPromotionPage();
}

void MenuScene::openFacebookPage()
{
    openPage(CONFIG_KEY_FACEBOOK, kFacebookPage);
}

void MenuScene::openTwitterPage()
{
    openPage(CONFIG_KEY_TWITTER, kTwitterPage);
}

void MenuScene::openYoutubePage()
{
    openPage(CONFIG_KEY_YOUTUBE, kYoutubePage);
}

void MenuScene::quit()
{
    // The profile is written first because both ways out below end the game.
    game::UserProfile::getInstance()->save();
    if (CCHost* host = CCHost::current()) {
        // The host ends after this frame, tells the application it terminates and exits with 0.
        host->requestQuit();
    } else {
        CCDirector::sharedDirector()->end();
    }
}

void MenuScene::showLeaderboards()
{
    zkutil::SocialGamingManager* social = zkutil::SocialGamingManager::sharedInstance();
    // In any other connection state the request is silently dropped; no sign-in is started here.
    // showAchievements follows the same rule.
    if (social->getConnectionState() == 1) {
        social->showLeaderboards();
    }
}

void MenuScene::showAchievements()
{
    zkutil::SocialGamingManager* social = zkutil::SocialGamingManager::sharedInstance();
    if (social->getConnectionState() == 1) {
        social->showAchievements();
    }
}

void MenuScene::showMoreGames(CCObject*)
{
    Nubo4Bridge::showPromotion();
}

void MenuScene::share(CCObject*)
{
    Nubo4Bridge::share("tencent_weibo");
}

void MenuScene::keyBackClicked()
{
    // A book, or the question itself, answers the key.
    if (isBookOpen()) {
        return;
    }
    askToQuit();
}

void MenuScene::askToQuit()
{
    auto* question = game::scenes::Question::createWithText("T_GAME_QUESTION_QUIT");
    if (!question) {
        return;
    }
    // Only the confirming answer is wired up, and the 0 passed along is ignored by onQuitAnswered.
    question->setOkCallback(this, int_selector(MenuScene::onQuitAnswered), 0);
    pushUiState(game::scenes::QuestionUiState::create(question));
}

void MenuScene::onQuitAnswered(int)
{
    quit();
}

void MenuScene::keyMenuClicked()
{
}

void MenuScene::playMenuMusic()
{
    // Releases the previous player first, so there is never more than one and its retain is always
    // balanced.
    stopMenuMusic();
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    // Without a running sound engine, or without a player for the track, the menu simply stays
    // silent with musicPlayer null.
    zkutil::AudioPlayer* player = engine ? engine->createAudioPlayer("music", "bgm/bgm_menu") : nullptr;
    if (!player) {
        return;
    }
    player->setFinishedCallback(this, audiofinished_selector(MenuScene::onMusicFinished));
    player->retain();
    musicPlayer = player;
    // With the volume below 0.1 the player is kept but not started, so the options tab can still
    // obtain it.
    if (game::UserProfile::getInstance()->getVolumeMusic() >= 0.1f) {
        player->play();
    }
}

void MenuScene::stopMenuMusic()
{
    if (musicPlayer) {
        // The callback goes first, so that stopping the player cannot reach onMusicFinished and
        // start a new one.
        musicPlayer->setFinishedCallback(nullptr, nullptr);
        musicPlayer->stop();
        musicPlayer->release();
        musicPlayer = nullptr;
    }
}

void MenuScene::onMusicFinished(zkutil::AudioPlayer*)
{
    // The track loops by replacing the player, so a pointer fetched earlier must not be kept
    // across the end of a track.
    playMenuMusic();
}

void MenuScene::onEnterTransitionDidFinish()
{
    UiStack::onEnterTransitionDidFinish();
    setIsKeypadEnabled(true);
}

void MenuScene::onExit()
{
    setIsKeypadEnabled(false);
    stopMenuMusic();
    // Leaving dismantles the menu for good: only init builds these children, so coming back takes
    // a new MenuScene.
    removeAllChildrenWithCleanup(true);
    unscheduleUpdate();
    UiStack::onExit();
}
