// The main menu: its buttons with and without savegames, books opened in the next update as
// the only modal state, the back key, birds, the music, the publisher's share, more-games
// and promotion views, and the way back from a game through the menu loading scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCTransition.h"
#include "game/savegames/scenario.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/loadingscene.h"
#include "game/scenes/menuscene.h"
#include "game/scenes/question.h"
#include "game/scenes/scenarioselectiontab.h"
#include "glue/nubo4.h"
#include "menu_test_support.h"
#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_sns_ui.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "platform/services.h"
#include "savegame_test_support.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "vk/button.h"
#include "vk/window.h"
#include "zklang/zklang.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/offer_wall.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::scenes::UiState;

namespace {

// A menu that counts its quits instead of ending the run.
class CountingMenu : public MenuScene {
public:
    // Builds the subclass in two phases: a failed init deletes the object and gives null, a good
    // one is handed to the autorelease pool. The caller owns nothing and has to add the menu to a
    // parent to keep it past the frame.
    static CountingMenu* make()
    {
        auto* menu = new CountingMenu();
        if (!menu->init()) {
            delete menu;
            return nullptr;
        }
        menu->autorelease();
        return menu;
    }
    // Replaces the real quit, so tests can read how often the menu decided to leave and still
    // carry on afterwards.
    void quit() override { ++quits; }
    int quits = 0;
};

// Gives a test the menu's sprite frames, texts, music pool and an empty call log. Profile, string
// table, hooks and platform services are shared by the whole process, so TearDown puts them back
// for the next test.
class MenuTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A folder of its own: no savegame or profile of another run shows up.
        CCFileUtils::setWriteablePath(data.path() + "/");
        // Purged after the path has changed, so the next getInstance call starts from the new
        // folder and not from settings an earlier test left in memory.
        game::UserProfile::purgeInstance();
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/menu/menu.plist");
        zkutil::LanguageParserOSXStrings parser;
        // The button texts are compared as translated words such as "Start", which needs the
        // language loaded. Tab titles are compared as their T_ keys.
        ASSERT_TRUE(parser.loadLanguage("l10n"));
        // The sound resource checked at the end of the loading scene test is looked up in this
        // pool by its name.
        zkutil::SoundEngine::sharedInstance()->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
        // The recorder is shared, and later checks compare whole event lists and expect zero
        // counts, so calls of earlier tests have to go.
        platform::CallRecorder::shared().clear();
    }
    void TearDown() override
    {
        // A createBook hook may capture locals of the test body, which are gone by now. It is
        // dropped before the scene is torn down, so nothing can call it any more.
        MenuScene::resetHooks();
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
        // Also drops services a test has installed, such as the online parameters of the promotion
        // switch test.
        platform::reset();
        game::UserProfile::purgeInstance();
        CCFileUtils::setWriteablePath("");
    }

    // A member, so that the folder lasts from SetUp to the end of TearDown.
    testsupport::TempDir data;

    // The scene keeps the menu alive; the returned pointer is for looking at it and is valid until
    // the menu is removed.
    CountingMenu* addMenu()
    {
        CountingMenu* menu = CountingMenu::make();
        scene->addChild(menu);
        return menu;
    }

    // Finds a main button by its id, which stays the same in every language, and gives null when
    // the menu has no such button. The static cast relies on the main menu holding nothing but
    // MenuItemSpriteExt items.
    static util::MenuItemSpriteExt* button(MenuScene* menu, const std::string& id)
    {
        for (CCObject* object : menu->getMainMenu()->getChildren()->data()) {
            auto* item = static_cast<util::MenuItemSpriteExt*>(object);
            if (item->getId() == id) {
                return item;
            }
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(MenuTest, MainButtonsReadContinueFirstOnlyWithASavegame)
{
    struct Case {
        int saveType;  // SaveGameType_None: no savegame
        std::vector<std::string> texts;
    };
    // The case without a savegame comes first, before a later case has written one to the test's
    // folder.
    const Case cases[] = {
        {game::SaveGameType_None, {"Start", "Gallery", "Options"}},
        {game::SaveGameType_Autosave, {"Continue", "Start", "Gallery", "Options"}},
        {game::SaveGameType_Slot, {"Continue", "Start", "Gallery", "Options"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveType);
        savetest::World world;
        if (c.saveType != game::SaveGameType_None) {
            std::unique_ptr<game::GameInstance> g = savetest::makeBareGame("Ashford", 8);
            ASSERT_TRUE(savetest::saveTo(*g, c.saveType, 0));
        }
        // The menu is not added to the scene: its buttons are in place as soon as node returns,
        // without an update.
        MenuScene* menu = MenuScene::node();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(testsupport::mainButtonTexts(menu), c.texts);
    }
}

TEST_F(MenuTest, AButtonOpensItsBookInTheNextUpdateAsTheOnlyState)
{
    std::vector<MenuScene::Book> opened;
    // Stands in for the real books: it notes which one was asked for and returns a plain state, so
    // the test sees the order of requests without building any pages.
    MenuScene::hooks().createBook = [&](MenuScene::Book book, MenuScene*) {
        opened.push_back(book);
        return UiState::node();
    };
    CountingMenu* menu = addMenu();
    CCNode* share = menu->getChildByTag(MenuScene::Tag_ShareMenu);
    ASSERT_NE(share, nullptr);

    tap(button(menu, "T_MENU_START"));
    // The tap just notes the request. The book is created in the following update, so the list is
    // still empty here.
    EXPECT_TRUE(menu->getUiStates().empty());
    const std::vector<std::string> sounds = takeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sfx_playeractions_button_click"), 1);
    frame(1.0 / 60);
    ASSERT_EQ(menu->getUiStates().size(), 1u);
    EXPECT_EQ(opened, std::vector<MenuScene::Book>{MenuScene::Book_Scenarios});
    EXPECT_FALSE(share->getIsVisible());
    UiState* scenarios = menu->getUiStates()[0];

    // Another book replaces the open one.
    menu->onOptionsButton(nullptr);
    frame(1.0 / 60);
    ASSERT_EQ(menu->getUiStates().size(), 1u);
    // The pointer to the first book is merely compared: that state has been closed and must not be
    // used again.
    EXPECT_NE(menu->getUiStates()[0], scenarios);
    EXPECT_EQ(opened, (std::vector<MenuScene::Book>{MenuScene::Book_Scenarios, MenuScene::Book_Options}));

    // With a book open the back key does nothing; closing the book shows the share button again.
    menu->keyBackClicked();
    EXPECT_EQ(menu->quits, 0);
    // Closing a state tells the menu at once, so the share button is back without another frame.
    menu->getUiStates()[0]->close();
    EXPECT_TRUE(share->getIsVisible());
    // On the bare menu the back key asks first; the question's yes quits.
    menu->keyBackClicked();
    EXPECT_EQ(menu->quits, 0);
    ASSERT_EQ(menu->getUiStates().size(), 1u);
    // The key puts a question on the menu's own state list instead of quitting, which is why the
    // quit count is still zero.
    auto* asked = dynamic_cast<game::scenes::QuestionUiState*>(menu->getUiStates()[0]);
    ASSERT_NE(asked, nullptr);
    menu->keyBackClicked();
    EXPECT_EQ(menu->getUiStates().size(), 1u) << "the key goes to the question, not to a second one";
    // The answer is given directly through the handler; the quit is looked for after the next
    // frame.
    asked->getQuestion()->onOkPressed(nullptr);
    frame(1.0 / 60);
    EXPECT_EQ(menu->quits, 1);
}

TEST_F(MenuTest, StartOpensTheScenarioBookWithItsTwoTabs)
{
    CountingMenu* menu = addMenu();
    menu->onStartButton(nullptr);
    frame(1.0 / 60);
    ASSERT_EQ(menu->getUiStates().size(), 1u);
    auto* book = dynamic_cast<game::scenes::BookMenu*>(menu->getUiStates()[0]);
    ASSERT_NE(book, nullptr);
    std::vector<std::string> titles;
    for (game::scenes::Tab* tab : book->getTabs()) {
        // Checking the type of each tab here is what makes the static casts further down valid.
        ASSERT_NE(dynamic_cast<game::scenes::ScenarioSelectionTab*>(tab), nullptr);
        titles.push_back(tab->getTitle());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"T_GAME_TAB_SCENARIO", "T_GAME_TAB_SANDBOX"}));
    // The bundle's table: the tutorial and three scenarios, then six free-play maps.
    auto* scenarios = static_cast<game::scenes::ScenarioSelectionTab*>(book->getTabs()[0]);
    // An assertion rather than an expectation, because the next line reads the first entry.
    ASSERT_EQ(scenarios->getScenarios().size(), 4u);
    EXPECT_EQ(scenarios->getScenarios()[0]->getMapFile(), "Tutorial.tmm");
    auto* sandbox = static_cast<game::scenes::ScenarioSelectionTab*>(book->getTabs()[1]);
    EXPECT_EQ(sandbox->getScenarios().size(), 6u);
    // With the book open the back key stays with the book.
    menu->keyBackClicked();
    EXPECT_EQ(menu->quits, 0);
}

TEST_F(MenuTest, ContinueGalleryAndOptionsOpenTheirTabs)
{
    savetest::World world;
    std::unique_ptr<game::GameInstance> g = savetest::makeBareGame("Ashford", 8);
    ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, 0));
    g.reset();
    CountingMenu* menu = addMenu();
    struct Case {
        // The three handlers share one signature, so a member pointer lets the same steps run for
        // each button.
        void (MenuScene::*button)(CCObject*);
        std::string title;
    };
    const Case cases[] = {{&MenuScene::onContinueButton, "T_GAME_TAB_SAVEGAMES_LOAD"},
                          {&MenuScene::onGalleryButton, "T_GAME_TAB_GALLERY"},
                          {&MenuScene::onOptionsButton, "T_MENU_OPTIONS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        (menu->*c.button)(nullptr);
        frame(1.0 / 60);
        ASSERT_EQ(menu->getUiStates().size(), 1u);
        auto* book = dynamic_cast<game::scenes::BookMenu*>(menu->getUiStates()[0]);
        ASSERT_NE(book, nullptr);
        // One tab per book: these buttons lead straight to a single page, unlike Start with its
        // two.
        ASSERT_EQ(book->getTabs().size(), 1u);
        EXPECT_EQ(book->getTabs()[0]->getTitle(), c.title);
        // The back key closes the book, not the menu.
        book->keyBackClicked();
        // Gives the book a second to close before the list is checked. The next round then starts
        // from a bare menu.
        advance(1.0);
        EXPECT_TRUE(menu->getUiStates().empty());
        EXPECT_EQ(menu->quits, 0);
    }
    // The savegame world is a local and ends with the test body, before TearDown drops the scene.
    // The menu is therefore removed here, and the empty frame lets released objects go while the
    // world still exists.
    menu->removeFromParentAndCleanup(true);
    frame(0);
}

TEST_F(MenuTest, ABirdFliesOnTheFirstFrameThenEvery15To25Seconds)
{
    // The wait is drawn from the global generator, otherwise seeded by the clock.
    zkutil::globalRand.setSeed(5);
    zkutil::viewRand.setSeed(5);
    CountingMenu* menu = addMenu();
    // Discards sounds made while the menu was added, so that the count below covers the first
    // frame alone.
    takeSounds();
    frame(1.0 / 60);
    EXPECT_NE(menu->getChildByTag(MenuScene::Tag_Bird), nullptr);
    std::vector<std::string> sounds = takeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sfx_menu_birds"), 1);
    // Read after the first bird has started, so this is the freshly drawn wait for the second one.
    const float wait = menu->getBirdTimer();
    EXPECT_GE(wait, 15.f);
    EXPECT_LE(wait, 25.f);
    // The wait is a whole number of seconds: 17.0 survives the trip through int, while 17.4 would
    // come back as 17 and fail.
    EXPECT_EQ(wait, static_cast<float>(static_cast<int>(wait)));
    // The flight ends and its sprite goes; no second bird before the timer runs out.
    advance(wait - 0.5f, 0.05);
    EXPECT_EQ(menu->getChildByTag(MenuScene::Tag_Bird), nullptr);
    sounds = takeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sfx_menu_birds"), 0);
    // Carries the clock half a second past the timer: with a wait of 18, the check above is made
    // at 17.5 seconds and this one at 18.5.
    advance(1.0, 0.05);
    EXPECT_NE(menu->getChildByTag(MenuScene::Tag_Bird), nullptr);
}

TEST_F(MenuTest, MusicBelowATenthIsCreatedButSilent)
{
    game::UserProfile::purgeInstance();
    // Set before the menu is made, since the menu decides while it is being added whether its
    // player starts.
    game::UserProfile::getInstance()->setVolumeMusic(0.05f);
    CountingMenu* quiet = addMenu();
    ASSERT_NE(quiet->getMusicPlayer(), nullptr);
    EXPECT_NE(zkutil::AudioPlayer::State_Playing, quiet->getMusicPlayer()->getState());
    // The first menu leaves before the second is made, so the two music players do not overlap.
    quiet->removeFromParentAndCleanup(true);

    game::UserProfile::getInstance()->setVolumeMusic(0.5f);
    CountingMenu* loud = addMenu();
    ASSERT_NE(loud->getMusicPlayer(), nullptr);
    EXPECT_EQ(zkutil::AudioPlayer::State_Playing, loud->getMusicPlayer()->getState());
    // Drops the changed volume together with the profile, so it cannot reach another test.
    game::UserProfile::purgeInstance();
}

TEST_F(MenuTest, ShareMoreGamesAndPromotionReachThePublisherGlue)
{
    zkutil::AnalyticsManager::purgeSharedInstance();
    // The share interface opens on the key window's first subview.
    vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
    window->makeKey();
    vk::View* container = vk::View::create(window->bounds());
    window->addSubview(container);
    CountingMenu* menu = addMenu();
    CCNode* share = menu->getChildByTag(MenuScene::Tag_ShareMenu);
    CCNode* more = menu->getChildByTag(MenuScene::Tag_MoreGamesMenu);
    CCNode* promotion = menu->getChildByTag(MenuScene::Tag_PromotionMenu);
    ASSERT_NE(share, nullptr);
    ASSERT_NE(more, nullptr);
    // No online value for the promotion switch: its button shows.
    ASSERT_NE(promotion, nullptr);

    auto& recorder = platform::CallRecorder::shared();
    // Reads the recorder afresh on each call, so the list covers the events logged up to that
    // moment, in order.
    auto events = [&] {
        std::vector<std::string> names;
        for (const auto& r : recorder.records("analytics", "logEvent")) names.push_back(r.arguments.getString("name"));
        return names;
    };
    // Closing the SNS choice (not shared), then a share that reports success.
    tap(static_cast<CCNode*>(share->getChildren()->objectAtIndex(0)));
    nubo4::Nubo4SnsUI* sns = nubo4::Nubo4SnsUI::existingInstance();
    ASSERT_NE(sns, nullptr);
    EXPECT_EQ(sns->parentView(), window);
    EXPECT_EQ(sns->shareDelegate(), Nubo4SDKWrapper::sharedInstance());
    // The status may be any one of the share texts, so the whole table is copied and the test asks
    // for membership instead of a fixed sentence.
    const std::vector<std::string> texts(Nubo4SDKWrapper::kShareTexts,
                                         Nubo4SDKWrapper::kShareTexts + Nubo4SDKWrapper::kShareTextCount);
    // Asserted first because the next line dereferences the optional value.
    ASSERT_TRUE(sns->valuesToShare().status);
    EXPECT_NE(std::find(texts.begin(), texts.end(), *sns->valuesToShare().status), texts.end());
    EXPECT_NE(sns->valuesToShare().pic, nullptr) << Nubo4SDKWrapper::kShareImage;
    EXPECT_FALSE(sns->valuesToShare().latitude);
    vk::View* sheet = container->viewWithTag(nubo4::Nubo4SnsUI::kSheetTag);
    ASSERT_NE(sheet, nullptr) << "the SNS choice";
    std::vector<vk::Button*> buttons;
    // A std::function, because the lambda calls itself. It visits a view before its subviews, so
    // the buttons come out in tree order and the close button is the last of the four.
    std::function<void(vk::View*)> collect = [&](vk::View* view) {
        if (auto* button = dynamic_cast<vk::Button*>(view)) buttons.push_back(button);
        for (vk::View* sub : view->subviews()) collect(sub);
    };
    collect(sheet);
    ASSERT_EQ(buttons.size(), 4u) << "three SNS and the close button";
    buttons.back()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(container->viewWithTag(nubo4::Nubo4SnsUI::kSheetTag), nullptr);
    tap(static_cast<CCNode*>(share->getChildren()->objectAtIndex(0)));
    ASSERT_NE(nubo4::Nubo4SnsUI::existingInstance(), nullptr);
    // Reports the posted result directly, so no SNS has to be reached. The interface then removes
    // its own instance.
    nubo4::Nubo4SnsUI::existingInstance()->dispatchShareEvent(nubo4::Nubo4SnsUI::kResultPosted);
    // The closed sheet logs its click and nothing more; the posted share adds the success after
    // the second click.
    EXPECT_EQ(events(), (std::vector<std::string>{"SNS_CLICKED", "SNS_CLICKED", "SNS_SUCCESSED"}));
    EXPECT_EQ(nubo4::Nubo4SnsUI::existingInstance(), nullptr);
    // Walks a copy of the list, because removeFromSuperview changes the original during the loop.
    for (vk::View* view : std::vector<vk::View*>(container->subviews().begin(), container->subviews().end())) {
        view->removeFromSuperview();
    }

    // More games presents the publisher SDK's promotion: its banner list on the key window.
    std::vector<vk::View*> listsShown;
    nubo4::bannerListHooks().show = [&](vk::View* parent, nubo4::Nubo4BasicPromotion* shownFor) {
        EXPECT_EQ(nubo4::Nubo4BasicPromotion::defaultPromotion(), shownFor);
        listsShown.push_back(parent);
    };
    tap(static_cast<CCNode*>(more->getChildren()->objectAtIndex(0)));
    EXPECT_EQ(1u, listsShown.size());
    // The hook captures locals of this test, so it is replaced by an empty one as soon as the tap
    // has been checked.
    nubo4::bannerListHooks() = nubo4::BannerListHooks();
    nubo4::Nubo4BasicPromotion::destroyInstance();
    tap(static_cast<CCNode*>(promotion->getChildren()->objectAtIndex(0)));
    platform::CallRecord opened;
    ASSERT_TRUE(recorder.last("url", "openUrl", &opened));
    EXPECT_EQ(Nubo4Bridge::kPromotionPage, opened.arguments.getString("url"));
    // None of the steps above, from the shares to the promotion page, records a call under the
    // publisher service.
    EXPECT_EQ(0u, recorder.count("publisher"));
    zkutil::AnalyticsManager::purgeSharedInstance();
    // The window was made key for this test; clearing it keeps later tests from finding it.
    vk::Window::clearKey();
}

TEST_F(MenuTest, ThePromotionButtonFollowsItsOnlineSwitch)
{
    auto online = std::make_unique<platform::DesktopOnlineParameters>();
    // With the switch "off" the button is left out, whereas a missing value shows it, as the test
    // before this one relies on.
    online->set(zkutil::AdOfferWallManager::switchKey(0), "off");
    // Installed before the menu is made, because the menu looks at the switch while it builds its
    // buttons. The service is owned by the platform from here on.
    platform::installService<platform::IOnlineParameters>(std::move(online));
    EXPECT_EQ(addMenu()->getChildByTag(MenuScene::Tag_PromotionMenu), nullptr);
}

TEST_F(MenuTest, LeavingAGameGoesThroughTheMenuLoadingScene)
{
    CCTransitionFade* fade = MenuScene::createTransition();
    ASSERT_NE(fade, nullptr);
    director->replaceScene(fade);
    MenuScene* menu = nullptr;
    // Bounded at 200 frames of a thirtieth of a second, about 6.7 seconds, so a menu that never
    // arrives fails the test instead of hanging it.
    for (int i = 0; i < 200 && !menu; ++i) {
        frame(1.0 / 30);
        // Asked for again in each frame, because the running scene changes from the fade to the
        // loading scene and then to the one that holds the menu.
        CCScene* running = director->getRunningScene();
        if (running && running->getChildren()) {
            for (CCObject* child : running->getChildren()->data()) {
                menu = menu ? menu : dynamic_cast<MenuScene*>(child);
            }
        }
    }
    ASSERT_NE(menu, nullptr);
    // By the time the menu appears, its own sheet, a HUD sheet and the menu track are loaded
    // already, so the wait belongs to the loading scene.
    EXPECT_NE(CCTextureCache::sharedTextureCache()->textureForKey("images/menu/menu.png"), nullptr);
    EXPECT_NE(CCTextureCache::sharedTextureCache()->textureForKey("images/hud/hud-2.png"), nullptr);
    EXPECT_NE(zkutil::SoundEngine::sharedInstance()->getSoundResource("music", "bgm/bgm_menu"), nullptr);
}
