// The tabs of the in-game books: the options tab's sliders on the audio engine and the
// profile (music player asked for at each use), the menu tab's rename and main-menu action,
// and the happiness tab's tax slider, mood rows, tooltips and tutorial hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCMenu.h"
#include "CCProgressTimer.h"
#include "CCTextFieldTTF.h"
#include "game/eco/economy.h"
#include "game/game_hooks.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/happinesstab.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/menutab.h"
#include "game/scenes/optionstab.h"
#include "game/scenes/simpletooltip.h"
#include "savegame_test_support.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "util/sliderbar.h"
#include "zkaudio/audio_player.h"
#include "zklang/zklang.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::HappinessTab;
using game::scenes::HintScreen;
using game::scenes::MenuTab;
using game::scenes::OptionsTab;
using game::scenes::UiStack;

namespace {

class InGameTabTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage("l10n"));
        world = std::make_unique<savetest::World>();
        // newMusic asks for its player from this pool by name, so the pool has to exist before a
        // test calls it.
        zkutil::SoundEngine::sharedInstance()->createSoundPool("music", 1, zkutil::AudioType_Music, 22050, 2);
        stack = UiStack::node();
        // The extra reference keeps the stack valid in TearDown after the scene has dropped its
        // children; it is given back there.
        stack->retain();
        scene->addChild(stack);
    }
    // The order matters: books and tabs hold plain pointers to the game, so the states and the
    // scene's children go first, then the game, and the world it was made in after that. The hooks
    // are static and would otherwise carry lambdas over into the next test.
    void TearDown() override
    {
        stack->popAllUiStates();
        scene->removeAllChildrenWithCleanup(true);
        stack->release();
        frame(0);
        game.reset();
        OptionsTab::resetHooks();
        world.reset();
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }
    // Only the latest book is remembered, and push shows that one, so tabs have to be added
    // between the two calls.
    BookMenu* newBook()
    {
        book = BookMenu::node();
        book->setOpener(stack);
        return book;
    }
    void push()
    {
        stack->pushUiState(book);
        advance(1.0);
    }
    // The player comes back with a reference that the caller must release; null is passed on when
    // none could be made.
    zkutil::AudioPlayer* newMusic()
    {
        zkutil::AudioPlayer* player = zkutil::SoundEngine::sharedInstance()->createAudioPlayer("music", "bgm/bgm_menu");
        if (player) {
            player->retain();
        }
        return player;
    }
    // Null both when the stack is empty and when the top state is something other than a hint.
    HintScreen* topHint()
    {
        return stack->getUiStates().empty() ? nullptr : dynamic_cast<HintScreen*>(stack->getUiStates().back());
    }

    std::unique_ptr<savetest::World> world;
    std::unique_ptr<game::GameInstance> game;
    UiStack* stack = nullptr;
    BookMenu* book = nullptr;
};

}  // namespace

TEST_F(InGameTabTest, MusicBelowTenStopsTheCurrentPlayerAndTenStartsIt)
{
    zkutil::AudioPlayer* first = newMusic();
    ASSERT_NE(first, nullptr);
    first->play();
    zkutil::AudioPlayer* current = first;
    // The lambda captures the variable by reference, so assigning to current later changes what
    // the tab gets the next time it asks.
    OptionsTab* tab = OptionsTab::create(newBook(), [&current] { return current; });
    book->addTab(tab);
    book->showTab(0, 0);
    push();
    zkutil::SoundEngine* engine = zkutil::SoundEngine::sharedInstance();

    // 9 is just under the limit of 10: the player stops and the music channel is switched off, yet
    // the profile still keeps 9 / 100 = 0.09.
    tab->getMusicSlider()->setValue(9);
    tab->onMusicChanged();
    EXPECT_NE(first->getState(), zkutil::AudioPlayer::State_Playing);
    EXPECT_FALSE(engine->isEnabled(zkutil::AudioType_Music));
    EXPECT_FLOAT_EQ(game::UserProfile::getInstance()->getVolumeMusic(), 0.09f);

    // The scene's track ended and it released that player: the tab uses the new one.
    zkutil::AudioPlayer* second = newMusic();
    // The new player is put in place before the old one is released. A tab that had remembered the
    // first player would now act on one the test has let go.
    current = second;
    first->release();
    // The limit itself counts as on: 10 gives a volume of 0.1, enables the channel and starts the
    // player that is current now.
    tab->getMusicSlider()->setValue(10);
    tab->onMusicChanged();
    EXPECT_EQ(second->getState(), zkutil::AudioPlayer::State_Playing);
    EXPECT_TRUE(engine->isEnabled(zkutil::AudioType_Music));
    EXPECT_FLOAT_EQ(engine->getVolume(zkutil::AudioType_Music), 0.1f);
    // Cleared before the release, so the tab cannot be handed a player that the test has given up.
    current = nullptr;
    second->stop();
    second->release();
    // Without a player the slider still sets the volume.
    tab->getMusicSlider()->setValue(60);
    tab->onMusicChanged();
    EXPECT_FLOAT_EQ(engine->getVolume(zkutil::AudioType_Music), 0.6f);
}

TEST_F(InGameTabTest, EffectsAtZeroPlayNoClickAndAtFiftyAHalfVolumeClick)
{
    // The function that supplies the music player may be null, as only the effects and chatter
    // sliders are used here.
    OptionsTab* tab = OptionsTab::create(newBook(), nullptr);
    book->addTab(tab);
    book->showTab(0, 0);
    push();
    // Takes away the sounds made while the book opened, so that the next check sees only what the
    // slider causes.
    takeSounds();
    zkutil::SoundEngine* engine = zkutil::SoundEngine::sharedInstance();
    tab->getEffectsSlider()->setValue(0);
    tab->onEffectsChanged();
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_FALSE(engine->isEnabled(zkutil::AudioType_Sfx));

    tab->getEffectsSlider()->setValue(50);
    tab->onEffectsChanged();
    EXPECT_TRUE(engine->isEnabled(zkutil::AudioType_Sfx));
    EXPECT_FLOAT_EQ(game::UserProfile::getInstance()->getVolumeSfx(), 0.5f);
    // Exactly one player must exist, the click, at the new volume: 50 / 100 = 0.5.
    std::vector<zkutil::AudioPlayer*> players = engine->getPlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->getFileName(), "sfx_playeractions_button_click");
    EXPECT_FLOAT_EQ(players[0]->getVolume(), 0.5f);
    takeSounds();

    // Chatter plays its sample at effects x chatter and touches no channel.
    tab->getChatterSlider()->setValue(40);
    tab->onChatterChanged();
    players = engine->getPlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->getFileName(), "sfx_townies_chatter_male_deco_object_2");
    EXPECT_FLOAT_EQ(players[0]->getVolume(), 0.2f);
    EXPECT_FLOAT_EQ(game::UserProfile::getInstance()->getVolumeChatter(), 0.4f);
    takeSounds();
}

TEST_F(InGameTabTest, TheChatterEventIsSentOnLeavingOnlyAfterAChange)
{
    std::vector<std::pair<float, float>> events;
    OptionsTab::hooks().chatterVolumeChanged = [&](float before, float after) { events.push_back({before, after}); };
    // A known starting value, so that the event's first number, the volume before the change, can
    // be checked.
    game::UserProfile::getInstance()->setVolumeChatter(1.0f);
    struct Case {
        float moveTo;  // < 0: not moved
        size_t events;
    };
    // The unmoved case comes first and the moved one last, because the list is cleared at the
    // start of each round and the checks after the loop read what the last round left.
    const Case cases[] = {{-1, 0}, {30, 1}};
    for (const Case& c : cases) {
        events.clear();
        OptionsTab* tab = OptionsTab::create(newBook(), nullptr);
        book->addTab(tab);
        book->showTab(0, 0);
        push();
        if (c.moveTo >= 0) {
            tab->getChatterSlider()->setValue(c.moveTo);
            tab->onChatterChanged();
        }
        // Closing the book is what makes the tab send its event; moving the slider alone does not
        // finish the change.
        book->onOk(nullptr);
        advance(1.0);
        EXPECT_EQ(events.size(), c.events);
        takeSounds();
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].first, 1.0f);
    EXPECT_FLOAT_EQ(events[0].second, 0.3f);
    // The profile was saved on leaving.
    game::UserProfile::purgeInstance();
    EXPECT_FLOAT_EQ(game::UserProfile::getInstance()->getVolumeChatter(), 0.3f);
}

TEST_F(InGameTabTest, RenameCommitsTrimmedComparedAndStoresTheNameAsTyped)
{
    struct Case {
        std::string typed;
        std::string stored;
        std::vector<std::string> events;
    };
    // Spaces only count as no name, and " Old " trimmed equals the present name, so neither
    // changes anything. " New Town " differs: it is stored with its spaces, while the event
    // carries the trimmed form.
    const Case cases[] = {
        {"   ", "Old", {}},
        {" Old ", "Old", {}},
        {" New Town ", " New Town ", {"New Town"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.typed + "]");
        std::vector<std::string> events;
        world->content->onTownRenamed = [&](std::string const& name) { events.push_back(name); };
        // Every case starts from a fresh game called "Old", so a rename in one cannot affect the
        // comparison in the next.
        game = savetest::makeGame("Old", 8);
        game::scenes::MapSceneLink link;
        link.game = game.get();
        MenuTab* tab = MenuTab::create(newBook(), link);
        book->addTab(tab);
        OptionsTab* options = OptionsTab::create(book, nullptr);
        book->addTab(options);
        book->showTab(0, 0);
        push();
        ASSERT_NE(tab->getNameField(), nullptr);
        EXPECT_STREQ(tab->getNameField()->getString(), "Old");
        tab->getNameField()->setString(c.typed.c_str());
        // Switching to the options tab commits at once.
        book->showTab(1, 0);
        EXPECT_EQ(game->getTownName(), c.stored);
        EXPECT_EQ(events, c.events);
        // Closing the book after the switch must not commit a second time, so the events are
        // compared again once it has gone.
        stack->popAllUiStates();
        advance(1.0);
        EXPECT_EQ(events, c.events);
        // The tab's link holds a plain pointer to this game, so the game is destroyed only after
        // the book has closed.
        game.reset();
    }
}

TEST_F(InGameTabTest, TheRenameButtonLimitsTheNameAndMainMenuCommitsFirst)
{
    game = savetest::makeGame("Old", 8);
    std::vector<std::string> order;
    game::scenes::MapSceneLink link;
    link.game = game.get();
    // Writes down the town's name at the moment of the call. If the action ran before the commit,
    // the entry would read "Old".
    link.returnToMainMenu = [&] {
        order.push_back("main menu with " + game->getTownName());
        return true;
    };
    // The HUD's book: the menu tab, then the options tab.
    book = MenuTab::createBook(link, stack);
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->getTabs().size(), 2u);
    EXPECT_NE(dynamic_cast<OptionsTab*>(book->getTabs()[1]), nullptr);
    auto* tab = dynamic_cast<MenuTab*>(book->getCurrentTab());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(book->getOpener(), stack);
    push();
    ASSERT_EQ(tab->getButtonMenu()->getChildrenCount(), 3u);
    tab->onRenameTown(nullptr);
    // The length limit is read after onRenameTown, the step that begins the editing.
    EXPECT_EQ(tab->getNameField()->getMaxLength(), MenuTab::kNameLength);
    // The text is changed with no switch of tabs and no closing in between, so onMainMenu itself
    // has to commit it before calling the link.
    tab->getNameField()->setString("Brightwater");
    tab->onMainMenu(nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"main menu with Brightwater"});
    advance(1.0);
    EXPECT_TRUE(stack->getUiStates().empty());
}

TEST_F(InGameTabTest, TheTaxSliderShowsTheRateAndTheChestFollowsIt)
{
    game = savetest::makeGame("Ashford", 8);
    // The slider runs from 0 to 100 for rates from 0 to 2, so a rate of 0.25 stands at 0.25 x 50 =
    // 12.5.
    game->getEconomy().setTaxRate(0.25f);
    HappinessTab* tab = HappinessTab::create(newBook(), game.get(), CCSize(100, 150));
    book->addTab(tab);
    book->showTab(0, 0);
    push();
    ASSERT_NE(tab->getTaxSlider(), nullptr);
    EXPECT_FLOAT_EQ(tab->getTaxSlider()->getValue(), 12.5f);
    EXPECT_EQ(tab->getChestFrame(), "mood_tax_goldchest_00.png");
    // Showing the tab only reads the rate; it must not write a changed one back to the economy.
    EXPECT_FLOAT_EQ(game->getEconomy().getTaxRate(), 0.25f);

    struct Case {
        float slider;
        const char* chest;
        float rate;
    };
    // The chest changes every 20 points, rounded down: 39.9 / 20 still gives 01 and 60 / 20 gives
    // 03. At 100 the division gives 5, but the last picture is 04. The rate is the slider divided
    // by 50, so 39.9 becomes 0.798.
    const Case cases[] = {{20, "mood_tax_goldchest_01.png", 0.4f},
                          {39.9f, "mood_tax_goldchest_01.png", 0.798f},
                          {60, "mood_tax_goldchest_03.png", 1.2f},
                          {100, "mood_tax_goldchest_04.png", 2.0f},
                          {0, "mood_tax_goldchest_00.png", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        tab->getTaxSlider()->setValue(c.slider);
        tab->onTaxChanged();
        EXPECT_EQ(tab->getChestFrame(), c.chest);
        EXPECT_NEAR(game->getEconomy().getTaxRate(), c.rate, 1e-4);
        // The rows show the economy's mood after the change.
        const float h = std::max(0.0f, std::min(game->getEconomy().getHappiness(), 2.0f));
        EXPECT_NEAR(tab->getHappinessBar()->getPercentage(), 50 * h, 1e-3);
    }
    // The minus button steps down to the next multiple of 25 and is heard by the tab.
    tab->getTaxSlider()->setValue(30);
    // From 30 the step goes to 25, not to 5. onTaxChanged is not called here, so the new rate of
    // 25 / 50 = 0.5 shows that the slider told the tab itself.
    tab->getTaxSlider()->onMinus(nullptr);
    EXPECT_FLOAT_EQ(tab->getTaxSlider()->getValue(), 25);
    EXPECT_NEAR(game->getEconomy().getTaxRate(), 0.5f, 1e-4);
    EXPECT_EQ(tab->getChestFrame(), "mood_tax_goldchest_01.png");
    takeSounds();
}

TEST_F(InGameTabTest, MoodRowsClampHappinessAndShowTheComplaintChance)
{
    game = savetest::makeGame("Ashford", 8);
    HappinessTab* tab = HappinessTab::create(newBook(), game.get(), CCSize(100, 150));
    book->addTab(tab);
    book->showTab(0, 0);
    push();
    struct Case {
        float happiness;
        float complain;
        float happyBar;
        const char* happyText;
        float complainBar;
        const char* complainText;
    };
    // Happiness is clamped to 0..2: 2.5 becomes 2, a full bar and the number 200, and -0.3 becomes
    // 0. The complaint bar is full at a chance of 0.5, so 0.25 fills half of it while the number
    // reads 25.
    const Case cases[] = {
        {0.5f, 0.25f, 25, "50?", 50, "25?"}, {2.5f, 0, 100, "200?", 0, "0?"}, {-0.3f, 0.5f, 0, "0?", 100, "50?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.happiness);
        // Passes the two values straight to the rows, which allows moods outside the range without
        // bringing an economy into that state.
        tab->showMood(c.happiness, c.complain);
        EXPECT_FLOAT_EQ(tab->getHappinessBar()->getPercentage(), c.happyBar);
        EXPECT_STREQ(tab->getHappinessNumber()->getString(), c.happyText);
        EXPECT_FLOAT_EQ(tab->getComplaintBar()->getPercentage(), c.complainBar);
        EXPECT_STREQ(tab->getComplaintNumber()->getString(), c.complainText);
    }
    // Rows of the other pages: needs and wishes by name, built when shown.
    tab->turnPageForward();
    tab->turnPageForward();
    std::vector<std::string> names;
    for (auto const& entry : tab->getRowNames()) {
        names.push_back(entry.second);
    }
    // Sorted so that the comparison does not depend on the order in which the tab keeps its rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"cloths", "decay", "deco", "entertainment", "food", "happyness", "jewelry",
                                        "market", "productivity", "religion", "tavern", "water", "wishes"}));
    // A tap on a row explains it; hiding the tab removes the tooltip.
    CCMenuItem* food = nullptr;
    for (auto const& entry : tab->getRowNames()) {
        if (entry.second == "food") food = entry.first;
    }
    tab->onClickWish(food);
    ASSERT_NE(game::SimpleTooltip::current(), nullptr);
    // The tooltip is a child of the tab, which is why hiding the tab has to take it away.
    EXPECT_EQ(game::SimpleTooltip::current()->getParent(), tab);
    tab->onTabHidden();
    bool left = true;
    // Goes through the tab's children instead of asking current(), so a tooltip still attached
    // would be found even if it were no longer the current one.
    for (CCObject* child : tab->getChildren()->data()) {
        left = left && !dynamic_cast<game::SimpleTooltip*>(child);
    }
    EXPECT_TRUE(left);
    takeSounds();
}

TEST_F(InGameTabTest, EnabledHintsShowOneAfterAnotherAndOnlyOnce)
{
    game = savetest::makeGame("Ashford", 8);
    // Turns off the first 32 ids so that only the two enabled next can appear, whatever a new game
    // starts with.
    for (unsigned id = 0; id < 32; ++id) {
        game->disableHint(id);
    }
    game->enableHint(1);
    game->enableHint(3);
    HappinessTab* tab = HappinessTab::create(newBook(), game.get(), CCSize(100, 150));
    book->addTab(tab);
    book->showTab(0, 0);
    push();
    HintScreen* hint = topHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getTextKey(), "T_GAME_TUTORIAL_HAPPINESS");
    // The hint is switched off as soon as it is shown, before the player presses OK.
    EXPECT_FALSE(game->isHintEnabled(1));
    hint->onOkPressed(nullptr);
    // Time for the first hint to leave and the second to arrive; the two are never pushed
    // together, so hint 3 is on top only now.
    advance(1.0);
    hint = topHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getTextKey(), "T_GAME_TUTORIAL_TAXES");
    hint->onOkPressed(nullptr);
    advance(1.0);
    EXPECT_EQ(topHint(), nullptr);
    // Shown again: no hint is left.
    book->showTab(0, 0);
    advance(1.0);
    EXPECT_EQ(topHint(), nullptr);
    takeSounds();
}
