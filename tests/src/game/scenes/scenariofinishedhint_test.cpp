// The scenario-finished hint: its window and buttons in and out of the tutorial, the coin rain,
// waiting behind open screens, and what its two buttons do.
#include "game/scenes/scenariofinishedhintscreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCEnterKey.h"
#include "CCLabelTTF.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/scenes/hintscreen.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::scenes::ScenarioFinishedHintScreen;
using game::scenes::UiStack;

namespace {

// The screen reaches the game only through link, whose callbacks write into log together with the
// dialog choice hook. The tests can thus check what a button did, and in which order, by comparing
// one list of strings.
class ScenarioHintTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The real texts are needed because the buttons' width and the window's height follow from
        // them, and because one test compares the messages with the localized strings.
        zkutil::LanguageParserOSXStrings().loadLanguage(KELMORA_BUNDLE_DIR "/l10n");
        // Fixed seeds make random values, such as the coins' places, the same in every run.
        zkutil::globalRand.setSeed(11);
        zkutil::viewRand.setSeed(11);
        auto content = std::make_shared<game::ContentHooks>();
        content->onScenarioDialogChoice = [this](std::string const& choice) { log.push_back("choice:" + choice); };
        game = std::make_unique<game::GameInstance>(content);
        // The map's name decides whether the screen is built for the tutorial. It is read in
        // create(), so a test must change it before creating the screen.
        game->getProperties().put("map", "meadow.tmm");
        // A plain pointer: the game has to live as long as any screen that uses this link.
        link.game = game.get();
        link.playNextMusic = [this](std::string const& previous) { log.push_back("music:" + previous); };
        link.returnToMainMenu = [this] {
            log.push_back("menu");
            // True means that the game is really being left; a false answer keeps the screen open.
            return true;
        };
        stack = UiStack::node();
        scene->addChild(stack);
    }
    void TearDown() override
    {
        // The screens go first, then the game they point to through link.
        stack->popAllUiStates();
        scene->removeAllChildrenWithCleanup(true);
        game.reset();
        // The table is shared by the whole process, so it is emptied to keep these texts out of
        // other tests.
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }

    std::unique_ptr<game::GameInstance> game;
    game::scenes::MapSceneLink link;
    std::vector<std::string> log;
    UiStack* stack = nullptr;
};

TEST_F(ScenarioHintTest, OutsideTheTutorialBothButtonsPopInOneAfterTheOther)
{
    ScenarioFinishedHintScreen* hint = ScenarioFinishedHintScreen::create(link);
    ASSERT_NE(nullptr, hint);
    EXPECT_TRUE(hint->hidesHud());
    // States below stay visible: the screen hides the HUD and dims the town but does not replace
    // it.
    EXPECT_FALSE(hint->coversLowerStates());
    EXPECT_TRUE(hint->dimsBackground());
    ASSERT_NE(nullptr, hint->getPlayOnButton());
    EXPECT_EQ(hint->getPlayOnButton()->getContentSize().width, hint->getMainMenuButton()->getContentSize().width)
        << "as wide as the wider label";
    EXPECT_GT(hint->getPlayOnButton()->getPosition().y, hint->getMainMenuButton()->getPosition().y) << "play on on top";
    stack->pushUiState(hint);
    EXPECT_FLOAT_EQ(-winSize().width, hint->getPosition().x) << "starts left of the screen";
    advance(0.6);
    EXPECT_NEAR(0, hint->getPosition().x, 1e-3);
    // Now 1.2 s in: past the main menu button's start at 1 s but before the other's at 1.5 s.
    advance(0.6);
    EXPECT_GT(hint->getMainMenuButton()->getScale(), 0.1f) << "main menu pops after 1 s";
    EXPECT_FLOAT_EQ(0, hint->getPlayOnButton()->getScale()) << "play on after 1.5 s";
    // At 2.6 s both pop animations are over and the buttons have their full size.
    advance(1.4);
    EXPECT_NEAR(1, hint->getMainMenuButton()->getScale(), 1e-3);
    EXPECT_NEAR(1, hint->getPlayOnButton()->getScale(), 1e-3);
    // The window is parchment, centred.
    CCNode* window = hint->getWindow();
    const CCPoint o = window->getPosition();
    const CCSize size = window->getContentSize();
    EXPECT_NEAR((winSize().width - size.width) / 2, o.x, 0.5f);
    int parchment = 0, samples = 0;
    // Samples a grid of roughly 17 by 9 points between a tenth and nine tenths of the window,
    // leaving out its border.
    for (float fx = 0.1f; fx < 0.95f; fx += 0.05f) {
        for (float fy = 0.1f; fy < 0.95f; fy += 0.1f) {
            const testsupport::Rgba c = at(o.x + fx * size.width, o.y + fy * size.height);
            // The comparison counts as 0 or 1. Text and buttons cover part of the grid, so about a
            // third of the samples has to be parchment, some 51 of 153.
            parchment += c.r > 200 && c.g > 190;
            ++samples;
        }
    }
    EXPECT_GT(parchment, samples / 3) << "parchment around the text and the buttons";
    // A picture is written only when the environment names a directory for it.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> px = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/scenario-finished.png", CCHeadlessGL::width(), CCHeadlessGL::height(),
                            px.data());
    }

    tap(hint->getPlayOnButton());
    // The choice is reported before the music changes, and the next piece is asked for with an
    // empty previous name.
    EXPECT_EQ((std::vector<std::string>{"choice:PLAY_ON", "music:"}), log);
    // The state leaves the stack at once, while its node stays in the scene until it has slid out.
    EXPECT_TRUE(stack->getUiStates().empty());
    // The button can still be hit during the slide, but a second tap must not report the choice
    // again.
    tap(hint->getPlayOnButton());
    EXPECT_EQ(2u, log.size()) << "answered once";
    advance(0.3);
    EXPECT_GT(hint->getPosition().x, 0) << "slides out to the right";
    advance(0.4);
    // The node is removed when the slide has ended, here checked after 0.7 s.
    EXPECT_EQ(0u, stack->getChildrenCount());
}

TEST_F(ScenarioHintTest, InTheTutorialOnlyTheMainMenuButtonShowsInALowerWindow)
{
    // Created before the map changes, so it keeps both buttons and serves as the measure for the
    // tutorial's window.
    ScenarioFinishedHintScreen* full = ScenarioFinishedHintScreen::create(link);
    game->getProperties().put("map", "Tutorial.tmm");
    ScenarioFinishedHintScreen* tutorial = ScenarioFinishedHintScreen::create(link);
    ASSERT_NE(nullptr, tutorial);
    EXPECT_EQ(nullptr, tutorial->getPlayOnButton());
    // Its text speaks of the main menu only, not of playing on.
    EXPECT_EQ(zkutil::localize("T_GAME_SCENARIO_NEXT"), full->getMessage()->getString());
    EXPECT_EQ(zkutil::localize("T_GAME_TUTORIAL_FINISHED"), tutorial->getMessage()->getString());
    ASSERT_NE(nullptr, tutorial->getMainMenuButton());
    const float buttonHeight = tutorial->getMainMenuButton()->getContentSize().height;
    // Window height without the message is what buttons and margins take up. The full window has
    // one button and its gap more, 1.25 button heights: with buttons 40 high that is 50 points.
    EXPECT_NEAR(
        full->getWindow()->getContentSize().height - full->getMessage()->getContentSize().height - 1.25f * buttonHeight,
        tutorial->getWindow()->getContentSize().height - tutorial->getMessage()->getContentSize().height, 0.5f)
        << "one button less";
    stack->pushUiState(tutorial);
    advance(2.0);
    tap(tutorial->getMainMenuButton());
    // No music entry here: leaving for the main menu does not ask for the next piece.
    EXPECT_EQ((std::vector<std::string>{"choice:MAIN_MENU", "menu"}), log);
}

// Leaving for the main menu can be refused (the town could not be saved and the player stays):
// the screen's buttons then answer again.
TEST_F(ScenarioHintTest, AMainMenuThatStaysLeavesTheButtonsAnswering)
{
    // Captured by reference, so the test can change the answer between two taps on the same
    // screen.
    bool leaves = false;
    link.returnToMainMenu = [&] {
        log.push_back(leaves ? "menu" : "stayed");
        return leaves;
    };
    game->getProperties().put("map", "Tutorial.tmm");
    ScenarioFinishedHintScreen* hint = ScenarioFinishedHintScreen::create(link);
    ASSERT_NE(nullptr, hint);
    stack->pushUiState(hint);
    advance(2.0);
    tap(hint->getMainMenuButton());
    leaves = true;
    tap(hint->getMainMenuButton());
    tap(hint->getMainMenuButton());
    // The refused tap is followed by a full second answer. The third tap adds nothing, because the
    // second one did leave.
    EXPECT_EQ((std::vector<std::string>{"choice:MAIN_MENU", "stayed", "choice:MAIN_MENU", "menu"}), log);
}

// Escape backs out to the town as "Keep playing" does, and does nothing in the tutorial, whose
// one button leaves the town; Return takes the top button. Neither key answers before the
// button it stands for has popped in.
TEST_F(ScenarioHintTest, EscapeKeepsPlayingAndReturnTakesTheTopButtonOnceItShows)
{
    // One key press on one kind of map. The answer is the whole log expected after it, empty where
    // the key has no effect.
    struct Case {
        const char* map;
        bool enter;
        std::vector<std::string> answer;
        bool closes;  // the screen leaves (the main menu replaces the whole scene instead)
    };
    const Case cases[] = {
        {"meadow.tmm", false, {"choice:PLAY_ON", "music:"}, true},
        {"meadow.tmm", true, {"choice:PLAY_ON", "music:"}, true},
        {"Tutorial.tmm", false, {}, false},
        {"Tutorial.tmm", true, {"choice:MAIN_MENU", "menu"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + (c.enter ? " enter" : " escape"));
        game->getProperties().put("map", c.map);
        ScenarioFinishedHintScreen* hint = ScenarioFinishedHintScreen::create(link);
        ASSERT_NE(nullptr, hint);
        stack->pushUiState(hint);
        auto press = [&] { return c.enter ? ccDispatchEnterKey() : testsupport::pressBack(); };
        // At 1.2 s neither kind of screen may answer yet; after 1.4 s more the top button is there
        // in both.
        advance(1.2);
        press();
        EXPECT_TRUE(log.empty()) << "the top button has not popped in yet";
        EXPECT_EQ(1u, stack->getUiStates().size());
        advance(1.4);
        press();
        EXPECT_EQ(c.answer, log);
        EXPECT_EQ(c.closes ? 0u : 1u, stack->getUiStates().size());
        press();
        EXPECT_EQ(c.answer, log) << "answered once";
        // Clears away the screens that did not close themselves. The second that follows lets them
        // slide out before the next case, and the log is emptied last.
        stack->popAllUiStates();
        advance(1.0);
        log.clear();
    }
}

TEST_F(ScenarioHintTest, FiftyCoinsFallBehindTheWindowAndEveryOneRemovesItself)
{
    ScenarioFinishedHintScreen* hint = ScenarioFinishedHintScreen::create(link);
    std::vector<CCNode*> coins = hint->getCoins();
    ASSERT_EQ(50u, coins.size());
    for (CCNode* coin : coins) {
        EXPECT_EQ(ScenarioFinishedHintScreen::kCoinZOrder, coin->getZOrder());
        EXPECT_LT(coin->getZOrder(), hint->getWindow()->getZOrder());
        // The lower limit is cut to a whole number: a width of 1024 gives 102.4, and a coin at 102
        // is still right.
        EXPECT_GE(coin->getPosition().x, static_cast<int>(0.1f * winSize().width));
        EXPECT_LE(coin->getPosition().x, 0.9f * winSize().width);
        EXPECT_EQ(0, static_cast<CCSprite*>(coin)->getOpacity()) << "hidden until its turn";
    }
    stack->pushUiState(hint);
    advance(1.0);
    size_t const early = hint->getCoins().size();
    EXPECT_EQ(50u, early) << "the first falls after 0.6 s and lasts its animation";
    advance(6.0);
    // Seven seconds after the start the last coin has fallen too, and getCoins() no longer returns
    // any.
    EXPECT_TRUE(hint->getCoins().empty());
}

TEST_F(ScenarioHintTest, QueuedItWaitsBehindAnOpenScreenAndTheJingleStartsAtOnce)
{
    game::scenes::HintScreen* open = game::scenes::HintScreen::create("T_HINT");
    stack->pushUiState(open);
    advance(0.6);
    ScenarioFinishedHintScreen* hint = ScenarioFinishedHintScreen::queueOn(stack, link);
    ASSERT_NE(nullptr, hint);
    // The jingle is asked for while the other screen is still open; only the window waits.
    EXPECT_EQ((std::vector<std::string>{"music:scenarioFinished"}), log);
    EXPECT_EQ(1u, stack->getPendingUiStates().size());
    // A waiting screen is not in the scene yet, so it neither draws nor runs its animations.
    EXPECT_EQ(nullptr, hint->getParent());
    testsupport::pressBack();
    // Closing the open screen brings the waiting one up within the same key press, without a frame
    // in between.
    ASSERT_EQ(1u, stack->getUiStates().size());
    EXPECT_EQ(hint, stack->getUiStates()[0]);
    EXPECT_FLOAT_EQ(-winSize().width, hint->getPosition().x) << "slides in";
    // No time has passed since the screen came up, so its buttons have not popped in and the key
    // has nothing to stand for.
    testsupport::pressBack();
    EXPECT_EQ(1u, stack->getUiStates().size()) << "the back key does not leave the finished scenario";
}

}  // namespace
