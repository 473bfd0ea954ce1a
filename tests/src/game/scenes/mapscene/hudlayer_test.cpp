// The HUD over a running map: the button bar and its locks, the in-game pause, the autosave
// clock, buying fast forward, the ticket notifications, screenshots and the town name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "CCIMEDispatcher.h"
#include "CCImage.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCRenderTexture.h"
#include "CCTextFieldTTF.h"
#include "action_test_support.h"
#include "game/action.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/game_hooks.h"
#include "game/map/buildingclass.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/savegame.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/notification.h"
#include "game/scenes/popup.h"
#include "game/scenes/question.h"
#include "game/scenes/questscreen.h"
#include "game/scenes/scenariofinishedhintscreen.h"
#include "game/scenes/tasklist.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "kelmora/analytics.h"
#include "kelmora/catalogue.h"
#include "kelmora/dailyrewards.h"
#include "mapscene_test_support.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "util/menuitemspriteext.h"
#include "util/numberlabel.h"
#include "zklang/string_table.h"
#include "zkutil/engine/outline_label.h"

using namespace cocos2d;
using game::scenes::Notification;
using game::scenes::mapscene::HudLayer;

namespace maptest {
namespace {

// A ticket of a chosen type and behaviour.
class TestTicket : public game::Ticket {
public:
    // A fresh ticket has no timer and no goto target. A test that needs either sets the public
    // fields before it hands the ticket to openTicket, as the timed bubble and the goto test do.
    explicit TestTicket(int type, std::string message = "Something happened", bool stays = false)
        : Ticket(type), text(std::move(message)), sticky(stays)
    {
    }
    // No ticket here has a sender, and each one gives its own address as its data, so two tickets
    // of the same type still differ in what getData returns.
    game::ITicketSender* getSender() const override { return nullptr; }
    const void* getData() const override { return this; }
    std::string getText() const override { return text; }
    bool isSticky() const override { return sticky; }
    // The one field `timer` drives three answers: above 0, hasTimer is true, the length is that
    // value and the timer type is 1; at 0 there is no timer and the type is 0. timeLeft is
    // separate and nothing here counts it down, so the ticket keeps reporting what the test
    // stored.
    bool hasTimer() const override { return timer > 0; }
    float getTimerLength() const override { return timer; }
    int getTimeLeft() const override { return timeLeft; }
    int getTimerType() const override { return timer > 0 ? 1 : 0; }
    // The picture follows the base class's isWarning(), so a test can tell from the icon's name
    // alone whether a warning or a quest ticket holds the corner of the HUD.
    std::string getIcon() const override { return isWarning() ? "notification_alert.png" : "notification_quest.png"; }
    game::map::MapObject* getGotoTarget() const override { return target; }

    std::string text;
    bool sticky;
    float timer = 0;
    int timeLeft = 0;
    game::map::MapObject* target = nullptr;
};

// Lists a folder without the entries that start with a dot, which also drops "." and "..". A
// folder that cannot be opened gives an empty list, the same as an empty one, so "nothing was
// written" holds in both cases. readdir promises no order, so compare whole lists only when a
// single file is expected.
std::vector<std::string> filesIn(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Reads the bytes unchanged, which the JPEG needs, hence the binary mode. A file that cannot be
// opened comes back as an empty string, so a caller notices it only through its own next check.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture for all HUD tests: it reaches the HUD through the scene that show() made, so hud(),
// prestige(), setPrestige() and topState() may be called only after show(). Time passes only when
// a test runs frames or calls update() itself, which is why nearly every check of a fade or a
// countdown has frames before it.
class HudTest : public MapSceneTest {
protected:
    // Starts a new game, types text into the town-name popup it asks with, and closes the popup.
    game::GameInstance* nameNewTown(std::string const& text)
    {
        game::GameInstance* g = newGame();
        // start(true) before show() is what makes the HUD ask for a name: a game that is shown
        // without it opens no popup, as ALoadedGameAsksForNoName checks.
        g->start(true);
        show(g);
        auto* popup = dynamic_cast<game::scenes::Popup*>(topState());
        EXPECT_NE(nullptr, popup);
        if (popup) {
            // Pressing rename empties the default name and makes the field take the keyboard's
            // text. The text dispatched next is therefore the whole name and is not appended to
            // the default.
            hud()->onRenamePressed(nullptr);
            CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), static_cast<int>(text.size()));
            // Closing the popup is what commits the typed name, cancel included; until then the
            // game keeps the name it had.
            popup->onCancelPressed(nullptr);
        }
        return g;
    }
    void TearDown() override
    {
        // The HUD hooks and the installed wall clock outlive a single test, so one that replaced
        // either would pass its replacement on to the next. They go before the base class takes
        // the scene down.
        game::scenes::mapscene::resetHudHooks();
        platform::installService<platform::IWallClock>(nullptr);
        MapSceneTest::TearDown();
    }

    HudLayer* hud() { return scene->getHudLayer(); }
    void press(util::MenuItemSpriteExt* item)
    {
        // A missing button is a fatal failure, but ASSERT returns only from this helper and the
        // calling test runs on. The frame after the tap lets the scene take in the press before
        // the caller looks at the result; a test that must see the state right after the touch
        // calls tap() itself.
        ASSERT_NE(nullptr, item);
        tap(item);
        frame(1.0 / 60);
    }
    // Runs the frames of `seconds` in steps of 0.1 s.
    void run(double seconds)
    {
        // The margin absorbs the drift of adding 0.1: ten additions give 0.9999999999999999, and
        // without the margin run(1.0) would take an eleventh step. A length that is no multiple of
        // 0.1 is rounded up: run(2.05) takes 21 steps, which is 2.1 s.
        for (double t = 0; t < seconds - 1e-6; t += 0.1) frame(0.1);
    }
    float prestige()
    {
        game::eco::Resource const* r = game::eco::Resource::findByName("prestige");
        return scene->getGame()->getGlobalStock().getStockFor(r)->getAvailableAmount();
    }
    void setPrestige(float amount)
    {
        // Sets the stock's amount outright instead of adding to it, so a test can stand exactly on
        // a price or one below it whatever the new game started with.
        game::eco::Resource const* r = game::eco::Resource::findByName("prestige");
        scene->getGame()->getGlobalStock().getStockFor(r)->setAmount(amount);
    }
    // Finds the first direct child that is a T or derives from it; grandchildren are not searched,
    // and the result is null when nothing matches. With several matches the order of adding
    // decides, so it suits parents that hold one such child.
    template <class T>
    T* childOf(CCNode* parent)
    {
        CCArray* children = parent->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            if (T* t = dynamic_cast<T*>(children->objectAtIndex(i))) return t;
        }
        return nullptr;
    }
    // The state the player sees on top, or null when nothing is open; a dynamic_cast of that null
    // is null again, so callers can cast first and check once. States that wait their turn are not
    // found here: they are in getPendingUiStates().
    game::scenes::UiState* topState()
    {
        auto const& states = hud()->getUiStates();
        return states.empty() ? nullptr : states.back();
    }
};

// ---- button bar ----

TEST_F(HudTest, TheBarHasSevenButtonsInTheCornersAndDrawsThem)
{
    show(newGame());
    // Forty frames of 1/30 s are about 1.3 s, enough for the bar to finish fading in; the checks
    // below ask for full opacity and for the drawn pixels.
    frames(40, 1.0 / 30);
    CCMenu* menu = hud()->getButtonMenu();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(7u, menu->getChildrenCount());
    // The ids stand in the order of the menu's children, because the loop compares them by index:
    // 0 to 3 are the right group, 4 to 6 the left one. Moving a button between the groups means
    // changing this list and the test `i >= 4` together.
    const char* ids[] = {"BTN_HUD_BUILD", "BTN_HUD_ERASE",   "BTN_HUD_QUESTS", "BTN_HUD_TRADE",
                         "BTN_HUD_MENU",  "BTN_HUD_SPEEDUP", "BTN_HUD_CAMERA"};
    const CCSize win = winSize();
    for (unsigned int i = 0; i < 7; ++i) {
        auto* item = dynamic_cast<util::MenuItemSpriteExt*>(menu->getChildren()->objectAtIndex(i));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(ids[i], item->getId());
        EXPECT_EQ(255, item->getOpacity()) << ids[i];
        EXPECT_TRUE(item->getIsEnabled()) << ids[i];
        // Left group in the lower left corner, right group in the lower right.
        const CCPoint centre = viewPointOf(item);
        const bool left = i >= 4;
        EXPECT_EQ(left, centre.x < win.width / 2) << ids[i];
        // viewPointOf counts y from the top of the screen, so a larger y is further down. That is
        // also why the order check below wants the build button's y to be smaller than the quest
        // button's.
        EXPECT_GT(centre.y, win.height / 3) << ids[i];
    }
    // Right group stacks upwards: economy lowest, build highest.
    EXPECT_LT(viewPointOf(hud()->getButton("BTN_HUD_BUILD")).y, viewPointOf(hud()->getButton("BTN_HUD_QUESTS")).y);
    EXPECT_LT(viewPointOf(hud()->getButton("BTN_HUD_QUESTS")).y, viewPointOf(hud()->getButton("BTN_HUD_TRADE")).y);
    keepCapture("hud_bar");
    // The buttons are drawn: the pixels under them differ from the map around them.
    for (const char* id : ids) {
        const CCPoint c = viewPointOf(hud()->getButton(id));
        // at() counts y from the bottom while viewPointOf counts from the top, hence the flip;
        // without it the sample would come from the mirrored place near the upper edge. The colour
        // compared with is that of the bare ground, with a tolerance of 6.
        const testsupport::Rgba onButton = at(c.x, win.height - c.y);
        EXPECT_FALSE(testsupport::colorNear(onButton, testsupport::Rgba{123, 135, 5, 255}, 6)) << id;
    }
}

TEST_F(HudTest, TheBuildButtonPausesTheGameUntilTheBookCloses)
{
    show(newGame());
    frames(10, 1.0 / 60);
    game::GameInstance* g = scene->getGame();
    press(hud()->getButton("BTN_HUD_BUILD"));
    ASSERT_NE(nullptr, dynamic_cast<game::scenes::BookMenu*>(topState()));
    EXPECT_TRUE(hud()->isIngamePause());
    // One frame passes before the accumulator is read, so that the pause has settled. From this
    // reading on, twenty more frames must not move it at all.
    frame(1.0 / 60);
    const float before = g->getSecondAccumulator();
    frames(20, 1.0 / 60);
    EXPECT_FLOAT_EQ(before, g->getSecondAccumulator());
    // The bar is hidden and its buttons ignore taps meanwhile.
    frames(40, 1.0 / 30);
    EXPECT_EQ(0, hud()->getButton("BTN_HUD_BUILD")->getOpacity());
    EXPECT_FALSE(hud()->getButton("BTN_HUD_QUESTS")->getIsEnabled());

    static_cast<game::scenes::BookMenu*>(topState())->onOk(nullptr);
    frame(1.0 / 60);
    EXPECT_FALSE(hud()->isIngamePause());
    frames(5, 1.0 / 60);
    // Only a change is asked for, not growth, so the check holds whether the accumulator rose or
    // started again from a lower value during these few frames.
    EXPECT_NE(before, g->getSecondAccumulator());
    frames(40, 1.0 / 30);
    EXPECT_EQ(255, hud()->getButton("BTN_HUD_BUILD")->getOpacity());
}

TEST_F(HudTest, PlacementAndDeconstructionHideTheBarAndNormalModeBringsItBack)
{
    show(newGame());
    frames(40, 1.0 / 30);
    // The mode is set directly, without any book open, so the bar hides here because of the map's
    // mode alone. The test above covers the other cause, a paused map.
    scene->setState(MapScene::State_BuildingPlacement);
    frames(40, 1.0 / 30);
    EXPECT_EQ(0, hud()->getButton("BTN_HUD_BUILD")->getOpacity());
    EXPECT_FALSE(hud()->getButton("BTN_HUD_BUILD")->getIsEnabled());
    scene->setState(MapScene::State_Normal);
    frames(40, 1.0 / 30);
    EXPECT_EQ(255, hud()->getButton("BTN_HUD_BUILD")->getOpacity());

    // The erase button: mode 7; pressing it again builds its controls only once.
    press(hud()->getButton("BTN_HUD_ERASE"));
    CCMenu* controls = hud()->getDeconstructMenu();
    ASSERT_NE(nullptr, controls);
    EXPECT_EQ(MapScene::State_Deconstruction, scene->getState());
    // The handler is called directly because the bar is on its way out in this mode. The same menu
    // pointer must come back: a second set of controls would leave the first one on the screen
    // with nothing pointing to it.
    hud()->onDeconstructPressed(nullptr);
    EXPECT_EQ(controls, hud()->getDeconstructMenu());
    frames(40, 1.0 / 30);
    EXPECT_EQ(0, hud()->getButton("BTN_HUD_ERASE")->getOpacity());
    // In the deconstruction mode the back key is a cancel: it returns to the normal mode, and the
    // tool's controls are dropped with it, so the pointer kept in `controls` must not be used
    // after this.
    hud()->keyBackClicked();
    EXPECT_EQ(MapScene::State_Normal, scene->getState());
    EXPECT_EQ(nullptr, hud()->getDeconstructMenu());
}

TEST_F(HudTest, TheEraseToolTearsDownTheMarkedStreetOnlyWhenItsTickIsTapped)
{
    game::GameInstance* g = newGame();
    game::map::Path street;
    // Five tiles from (32, 30) to (32, 34): the tile marked later, (32, 32), has neighbours on
    // both sides, so the test can tell the removal of one tile from the loss of the whole street.
    for (int y = 30; y <= 34; ++y) street.addNode(game::map::Coordinate(32, y));
    g->getTileMap()->buildStreet(street, &kelmora::streets::dirt);
    show(g);
    frames(10, 1.0 / 30);
    game::map::TileMap* tiles = g->getTileMap();
    // A finger on the middle of the street, then one of the HUD's own two buttons.
    auto eraseWith = [&](int button) {
        press(hud()->getButton("BTN_HUD_ERASE"));
        const CCPoint p = layer->convertToWorldSpace(layer->tileToNodePosition(32, 32));
        // Touches count y from the top and the layer's world points from the bottom, hence the
        // flip. The extra 6 points move the finger a little up the screen from the tile's
        // position; that the touch hits tile (32, 32) is checked two lines below.
        touches.began(1, p.x, winSize().height - p.y - 6);
        touches.ended(1);
        EXPECT_TRUE(layer->isMarkedForDeconstruction(32, 32));
        CCMenu* controls = hud()->getDeconstructMenu();
        ASSERT_NE(nullptr, controls);
        ASSERT_EQ(2u, controls->getChildrenCount());
        press(static_cast<util::MenuItemSpriteExt*>(controls->getChildren()->objectAtIndex(button)));
        EXPECT_EQ(MapScene::State_Normal, scene->getState());
        EXPECT_EQ(nullptr, hud()->getDeconstructMenu());
    };
    // The child order of the tool's menu: the tick is 0 and cancel is 1.
    // TheEraseControlsStandApartAndTheHintSaysWhatGoes relies on the same order.
    const unsigned kConfirm = 0, kCancel = 1;
    // Cancel goes first because it leaves the street standing, so the second round finds the same
    // tile to mark. It also shows that a mark from the cancelled round does no harm of its own.
    eraseWith(kCancel);
    EXPECT_NE(nullptr, tiles->getTile(32, 32)->street) << "cancelled: the street stays";
    eraseWith(kConfirm);
    EXPECT_EQ(nullptr, tiles->getTile(32, 32)->street) << "confirmed: the marked tile goes";
    EXPECT_NE(nullptr, tiles->getTile(32, 30)->street) << "unmarked tiles stay";
    EXPECT_FALSE(layer->isDeconstructConfirmed()) << "the next time starts unconfirmed";
}

TEST_F(HudTest, TheEraseControlsStandApartAndTheHintSaysWhatGoes)
{
    show(newGame());
    frames(10, 1.0 / 30);
    press(hud()->getButton("BTN_HUD_ERASE"));
    frames(20, 1.0 / 30);
    CCMenu* controls = hud()->getDeconstructMenu();
    ASSERT_NE(nullptr, controls);
    // Each button with its background: the two boxes do not overlap.
    std::vector<CCRect> boxes;
    for (unsigned int i = 0; i < 2; ++i) {
        auto* item = static_cast<CCNode*>(controls->getChildren()->objectAtIndex(i));
        // The background is the button's first sprite child. It is measured instead of the menu
        // item, because two backgrounds could overlap while the items themselves stand clear of
        // each other.
        CCNode* back = childOf<CCSprite>(item);
        ASSERT_NE(nullptr, back);
        const CCSize size = back->getContentSize();
        // Both corners are converted to world points, so any scale or offset of the parents is
        // part of the box. Taking the content size alone would miss it.
        const CCPoint a = back->convertToWorldSpace(CCPoint(0, 0));
        const CCPoint b = back->convertToWorldSpace(CCPoint(size.width, size.height));
        boxes.emplace_back(a.x, a.y, b.x - a.x, b.y - a.y);
    }
    // boxes[0] is the tick and boxes[1] is cancel. Asking that cancel's right edge is not beyond
    // the tick's left edge proves in one check both that they do not overlap and which one stands
    // on the left.
    EXPECT_LE(CCRect::CCRectGetMaxX(boxes[1]), CCRect::CCRectGetMinX(boxes[0])) << "cancel left of the tick";
    // The hint names what the tool removes (in the bundle's English), not every building.
    auto* hint = dynamic_cast<zkutil::CCOutlineLabelTTF*>(layer->getHintLabel());
    ASSERT_NE(nullptr, hint);
    // The label shows the bare key in this test, so the wording itself is read from the bundle's
    // English file below.
    EXPECT_EQ(std::string("T_GAME_CONSTRUCT_DECONSTRUCT"), hint->getString());
    const std::string english = readFile(std::string(KELMORA_BUNDLE_DIR) + "/l10n/en.strings");
    // The closing quote and the equals sign belong to the search text, so a longer key that begins
    // with the same letters cannot match.
    const size_t at = english.find("\"T_GAME_CONSTRUCT_DECONSTRUCT\" = ");
    ASSERT_NE(std::string::npos, at);
    // Cuts out the one line of the entry. Should it be the last line without a line break, find
    // gives npos, the length becomes huge and substr stops at the end of the file.
    const std::string text = english.substr(at, english.find('\n', at) - at);
    for (const char* word : {"streets", "fields", "ruins"}) EXPECT_NE(std::string::npos, text.find(word)) << text;
    // The cut line still contains the key, but that is in capitals and the search minds case, so
    // only the translated text can match the words looked for here and above.
    EXPECT_EQ(std::string::npos, text.find("building")) << text;
    // Light letters in a dark outline.
    const ccColor3B fill = hint->getColor();
    // The three channels add up to at most 765, so more than 600 means an average above 200, and
    // the outline's limit of 150 an average below 50. The test fixes the contrast, not exact
    // colours.
    EXPECT_GT(fill.r + fill.g + fill.b, 600);
    const ccColor3B edge = hint->getOutlineColor();
    EXPECT_LT(edge.r + edge.g + edge.b, 150);
    keepCapture("hud_deconstruction");
}

TEST_F(HudTest, ADisallowedButtonShowsLockedAndIgnoresTaps)
{
    game::GameInstance* g = newGame();
    // The key is barred before show(), so the HUD has to build its bar with the lock already in
    // place instead of hearing of it later.
    g->setKeyAllowed("BTN_HUD_BUILD", false);
    show(g);
    frames(40, 1.0 / 30);
    util::MenuItemSpriteExt* build = hud()->getButton("BTN_HUD_BUILD");
    EXPECT_EQ(HudLayer::kLockedOpacity, build->getOpacity());
    EXPECT_TRUE(build->isLocked());
    EXPECT_FALSE(hud()->getButton("BTN_HUD_QUESTS")->isLocked());
    // The tap must leave no trace: neither a screen on the stack nor a pause. A pause without a
    // screen would leave the player with a halted map and nothing to close.
    press(build);
    EXPECT_TRUE(hud()->getUiStates().empty());
    EXPECT_FALSE(hud()->isIngamePause());
}

TEST_F(HudTest, TheBackKeyOpensTheMainMenuOnlyInNormalModeWithNothingOpen)
{
    show(newGame());
    // The key does one thing per press, and the test walks through all three cases: it leaves the
    // street mode without opening anything, then opens the menu in the normal mode, and then does
    // nothing in the HUD because a book is open.
    scene->setState(MapScene::State_StreetConstruction);
    hud()->keyBackClicked();
    EXPECT_EQ(MapScene::State_Normal, scene->getState());
    EXPECT_TRUE(hud()->getUiStates().empty());
    hud()->keyBackClicked();
    ASSERT_EQ(1u, hud()->getUiStates().size());
    EXPECT_NE(nullptr, dynamic_cast<game::scenes::BookMenu*>(topState()));
    EXPECT_TRUE(hud()->isIngamePause());
    // With the book open the key is the book's.
    hud()->keyBackClicked();
    EXPECT_EQ(1u, hud()->getUiStates().size());
}

TEST_F(HudTest, TheDimLayerSitsUnderTheTopmostDimmingScreenAndFadesWhenItCloses)
{
    show(newGame());
    game::scenes::Question* question = game::scenes::Question::createWithText("T_GAME_QUESTION_NOPRESTIGE");
    hud()->pushUiState(game::scenes::QuestionUiState::create(question));
    frames(30, 1.0 / 30);
    CCLayerColor* dim = hud()->getDimLayer();
    EXPECT_TRUE(dim->getIsVisible());
    EXPECT_EQ(150, dim->getOpacity());
    // One step below the top state, the dim layer covers whatever lies under that screen but not
    // the screen itself. Its place depends on the top state, so the check must come before the
    // question is closed.
    EXPECT_EQ(topState()->getZOrder() - 1, dim->getZOrder());
    question->onCancelPressed(nullptr);
    // The layer fades out after the question has gone, so it becomes invisible only some frames
    // later; asking at once would still find it visible.
    frames(40, 1.0 / 30);
    EXPECT_FALSE(dim->getIsVisible());
}

// ---- autosave ----

TEST_F(HudTest, The480SecondsOfUnpausedPlaySaveTheGameAndPausedTimeDoesNotCount)
{
    show(newGame());
    scene->getGame()->setTownName("Clockton");
    // Counts the slot saves on the disk. The list hands over ownership of its entries, so the
    // lambda deletes them before it returns the number.
    auto saved = [] {
        std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
        const size_t n = saves.size();
        for (game::SaveGame* s : saves) delete s;
        return n;
    };
    // The clock is driven by calling update() directly, which spares rendering minutes of frames.
    // Of the 480 s, 300 pass here, the paused 400 do not count and 170 follow, so 480 - 300 - 170
    // = 10 are left. The next 11 s go over the end and save.
    hud()->update(300);
    EXPECT_EQ(0u, saved());
    // A screen that pauses the map stops the clock.
    ASSERT_TRUE(hud()->startIngamePause(0));
    hud()->update(400);
    EXPECT_EQ(0u, saved());
    hud()->endIngamePause(0);
    hud()->update(170);
    EXPECT_EQ(0u, saved());
    // (The frames that showed the scene count too.)
    EXPECT_NEAR(10.0f, hud()->getAutosaveCountdown(), 0.05f);
    hud()->update(11);
    EXPECT_EQ(1u, saved());
    // After the save the clock starts again from the full interval: the second by which 11
    // exceeded the remaining 10 is not taken off the next round.
    EXPECT_NEAR(HudLayer::kAutosaveInterval, hud()->getAutosaveCountdown(), 1e-3);
    // Play time went to the achievements with the save; the update's own time counts after it.
    EXPECT_EQ(11.0f, hud()->getUnflushedPlayTime());
}

// An autosave that cannot be written (the free slot's folder is taken by a file) is told in a
// notice; saves failing while it shows add no second one, and once it is closed the next
// failure is told again.
TEST_F(HudTest, AFailedAutosaveIsToldOnceWhileItsNoticeShows)
{
    show(newGame());
    scene->getGame()->setTownName("Clockton");
    // A plain file stands at the path where the first slot's folder would be made, so the folder
    // cannot be created and the save fails in earnest, without any hook.
    data.write("savegames/save00", "a file where the slot's folder goes");
    // Counts the notices on the whole stack, not only on its top, since a second one could lie
    // beneath another screen. The text key tells them from other questions.
    auto notices = [this] {
        int n = 0;
        for (game::scenes::UiState* state : hud()->getUiStates()) {
            auto* asked = dynamic_cast<game::scenes::QuestionUiState*>(state);
            n += asked && asked->getQuestion()->getText() == "T_GAME_SAVE_FAILED";
        }
        return n;
    };
    hud()->update(HudLayer::kAutosaveInterval + 1);
    ASSERT_EQ(1, notices());
    EXPECT_TRUE(hud()->isIngamePause());
    // A save asked for outside the clock fails in the same way and reports it by its result. The
    // count must stay at one while the first notice is still open.
    EXPECT_FALSE(scene->saveCurrentGame());
    EXPECT_EQ(1, notices());
    auto* asked = static_cast<game::scenes::QuestionUiState*>(topState());
    asked->getQuestion()->onOkPressed(nullptr);
    // The frames let the closed notice leave the stack. Only then may the next failure open a new
    // one, which the last two checks ask for.
    frames(40, 1.0 / 30);
    EXPECT_EQ(0, notices());
    EXPECT_FALSE(scene->saveCurrentGame());
    EXPECT_EQ(1, notices());
}

// ---- fast forward ----

TEST_F(HudTest, WithoutTimeLeftFastForwardIsBoughtForFifteenPrestige)
{
    show(newGame());
    game::GameInstance* g = scene->getGame();
    // Both steps are needed to start from nothing: the first takes away the remaining time, the
    // second ends a running fast forward so that the button shows its badge again.
    g->setFastForward(0);
    hud()->stopFastForward();
    // Exactly the price, so the purchase must leave 0. The second half of the test uses 14, one
    // below it, and so both sides of the limit are covered.
    setPrestige(15);
    util::MenuItemSpriteExt* speed = hud()->getSpeedItem();
    EXPECT_NE(nullptr, speed->getChildByTag(HudLayer::kFastForwardBadgeTag));
    press(speed);
    auto* question = childOf<game::scenes::Question>(hud());
    ASSERT_NE(nullptr, question);
    EXPECT_EQ("T_GAME_QUESTION_PAYPRESTIGE", question->getText());
    ASSERT_EQ(1u, question->getCosts().size());
    EXPECT_EQ(15.0f, question->getCosts()[0].amount);
    EXPECT_TRUE(hud()->isIngamePause());
    question->onOkPressed(nullptr);
    EXPECT_FALSE(hud()->isIngamePause());
    EXPECT_EQ(0.0f, prestige());
    EXPECT_EQ(5, layer->getSpeed());
    EXPECT_FLOAT_EQ(60.0f, g->getFastForward());
    // The countdown and the badge exclude each other on the button: with time left there is a
    // countdown child and no badge, without time the other way round.
    auto* countdown = dynamic_cast<CCLabelAtlas*>(speed->getChildByTag(HudLayer::kFastForwardCountdownTag));
    ASSERT_NE(nullptr, countdown);
    EXPECT_STREQ("60", countdown->getString());
    EXPECT_EQ(nullptr, speed->getChildByTag(HudLayer::kFastForwardBadgeTag));
    // The countdown runs in real seconds.
    run(2.05);
    // run(2.05) takes 21 steps of 0.1 s, so 60 - 2.1 = 57.9 s are left. The display drops the
    // fraction and shows 57, although the speed is 5: game time would have used up about 10 s.
    EXPECT_EQ(57, hud()->getShownFastForwardSeconds());
    EXPECT_STREQ("57", countdown->getString());
    // Any change of mode ends it.
    scene->setState(MapScene::State_StreetConstruction);
    EXPECT_EQ(1, layer->getSpeed());
    // Without the price the question only says so.
    scene->setState(MapScene::State_Normal);
    // Some of the bought minute is still left after the change of mode. Without clearing it the
    // button would simply switch the speed on again and ask no question.
    g->setFastForward(0);
    hud()->stopFastForward();
    setPrestige(14);
    press(hud()->getSpeedItem());
    question = childOf<game::scenes::Question>(hud());
    ASSERT_NE(nullptr, question);
    EXPECT_EQ("T_GAME_QUESTION_NOPRESTIGE", question->getText());
    question->onOkPressed(nullptr);
    EXPECT_FALSE(hud()->isIngamePause());
    EXPECT_EQ(14.0f, prestige());
    EXPECT_EQ(1, layer->getSpeed());
}

TEST_F(HudTest, TheFastForwardButtonTogglesSpeedWhileTimeIsLeft)
{
    show(newGame());
    scene->getGame()->setFastForward(30);
    hud()->onFastForwardPressed(nullptr);
    EXPECT_EQ(5, layer->getSpeed());
    hud()->onFastForwardPressed(nullptr);
    EXPECT_EQ(1, layer->getSpeed());
    // The third press sets the speed back to 5, so the 1 read at the end can only come from the
    // pause and not from the second press.
    hud()->onFastForwardPressed(nullptr);
    // A pause of the map stops it too.
    hud()->startIngamePause(0);
    frame(1.0 / 60);
    EXPECT_EQ(1, layer->getSpeed());
}

// ---- notifications ----

TEST_F(HudTest, NotificationTextsAndTimes)
{
    EXPECT_EQ("1:00:01", Notification::formatTime(3601));
    // Fractions are rounded up before the time is split: 59.2 becomes 60 s and so 1:00. Hours
    // appear only when there are some: 3601 s is 1:00:01, while 247 s is 4:07 without a leading
    // zero hour.
    EXPECT_EQ("1:00", Notification::formatTime(59.2f));
    EXPECT_EQ("4:07", Notification::formatTime(247));
    EXPECT_EQ("0:00", Notification::formatTime(0));
    const std::string forty(40, 'x');
    // A text that is too long keeps 27 letters and three dots, 30 in all; with the flag set it
    // keeps 21 and is 24 long. The limit for shortening is higher than the shortened length: 32
    // letters pass whole. Everything from the first line break on is dropped.
    EXPECT_EQ(std::string(27, 'x') + "...", Notification::shortText(forty, false));
    EXPECT_EQ(std::string(21, 'x') + "...", Notification::shortText(forty, true));
    EXPECT_EQ(std::string(32, 'x'), Notification::shortText(std::string(32, 'x'), false));
    EXPECT_EQ("first line", Notification::shortText("first line\nsecond line", false));
}

TEST_F(HudTest, TicketsOpenedTogetherShowOneAfterTheOther)
{
    show(newGame());
    game::TicketHandler& tickets = scene->getGame()->getTicketHandler();
    auto* first = new TestTicket(game::TicketType_BuildingHasNoWorker, "No workers here");
    auto* second = new TestTicket(game::TicketType_QuestNew, std::string(40, 'q'));
    tickets.openTicket(first);
    tickets.openTicket(second);
    frame(1.0 / 60);
    Notification* shown = hud()->getCurrentNotification();
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(first, shown->getTicket());
    // The HUD shows one bubble at a time; the second ticket waits in the pending list, although
    // both were opened before the same frame.
    EXPECT_EQ(1u, hud()->getPendingNotifications().size());
    frames(12, 1.0 / 30);
    keepCapture("hud_notification");
    EXPECT_EQ(0.0f, shown->getPosition().x);
    // The first leaves 8.3 s after it came; the second follows at once.
    double t = 0.4;
    double secondAt = 0;
    while (t < 9.0 && secondAt == 0) {
        frame(1.0 / 30);
        t += 1.0 / 30;
        Notification* now = hud()->getCurrentNotification();
        if (now && now->getTicket() == second) secondAt = t;
    }
    EXPECT_NEAR(8.3, secondAt, 0.1);
    ASSERT_NE(nullptr, hud()->getCurrentNotification());
    // This ticket has no timer, so its forty letters are cut to the longer form of 27 and the
    // dots.
    EXPECT_EQ(std::string(27, 'q') + "...", hud()->getCurrentNotification()->getTextLabel()->getString());
    // The corner shows the current bubble's icon; a quest bubble hides the warning button.
    frame(1.0 / 60);
    EXPECT_EQ("notification_quest.png", hud()->getNotificationIconName());
    ASSERT_NE(nullptr, hud()->getWarningItem());
    EXPECT_FALSE(hud()->getWarningItem()->getIsVisible());
    // Once it has gone the open warning ticket holds the corner.
    run(8.7);
    EXPECT_EQ(nullptr, hud()->getCurrentNotification());
    EXPECT_TRUE(hud()->getNotifications().empty());
    // A bubble that has left does not close its ticket. The warning opened first is still open in
    // the handler, so the corner falls back to its icon and the button comes back until
    // closeTicket is called.
    EXPECT_EQ("notification_alert.png", hud()->getNotificationIconName());
    EXPECT_TRUE(hud()->getWarningItem()->getIsVisible());
    tickets.closeTicket(first);
    frame(1.0 / 60);
    EXPECT_EQ("", hud()->getNotificationIconName());
    EXPECT_FALSE(hud()->getWarningItem()->getIsVisible());
}

// The corner icon is the shown bubble's own: it stays beside it while placing hides the bars,
// hides with them once no bubble shows, and hides during a pause.
TEST_F(HudTest, TheBubblesIconStaysWhileTheBarsAreHidden)
{
    show(newGame());
    frames(10, 1.0 / 60);
    // Shown means fully arrived: visible, opaque and at its normal size. Hidden means invisible or
    // at opacity 0. An icon in the middle of a fade is neither, which is why every step below
    // checks both.
    auto shown = [this] {
        CCSprite* icon = hud()->getNotificationIcon();
        return icon && icon->getIsVisible() && icon->getOpacity() == 255 && icon->getScale() == 1.0f;
    };
    auto hidden = [this] {
        CCSprite* icon = hud()->getNotificationIcon();
        return icon && (!icon->getIsVisible() || icon->getOpacity() == 0);
    };
    scene->getGame()->getTicketHandler().openTicket(
        new TestTicket(game::TicketType_BuildingHasNoWorker, "No workers here"));
    frames(20, 1.0 / 30);
    ASSERT_NE(nullptr, hud()->getCurrentNotification());
    EXPECT_TRUE(shown());
    // The steps run in order on one scene and each starts where the one before left it, so they
    // cannot be reordered alone. For example, "back to the map" expects an icon only because the
    // warning ticket of the beginning is still open after its bubble has gone.
    const struct {
        const char* what;
        std::function<void()> act;
        bool iconShown;
    } steps[] = {
        {"placing with the bubble shown", [this] { scene->setState(MapScene::State_BuildingPlacement); }, true},
        {"placing after the bubble left", [this] { run(9.0); }, false},
        {"back to the map", [this] { scene->setState(MapScene::State_Normal); }, true},
        {"a bubble comes while placing",
         [this] {
             scene->setState(MapScene::State_BuildingPlacement);
             // The bars are given time to hide completely before the ticket opens, so the icon has
             // to come up by itself and cannot be one that was simply left standing.
             frames(20, 1.0 / 30);
             scene->getGame()->getTicketHandler().openTicket(new TestTicket(game::TicketType_QuestNew, "A new quest"));
         },
         true},
        {"the build book over the map",
         [this] {
             scene->setState(MapScene::State_Normal);
             frames(20, 1.0 / 30);
             // The quest bubble opened one step earlier has had only about two of its eight
             // seconds by the end of this step, so the icon hides because of the pause and not
             // because the bubble left.
             press(hud()->getButton("BTN_HUD_BUILD"));
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        frames(20, 1.0 / 30);
        EXPECT_EQ(step.iconShown, shown());
        EXPECT_EQ(!step.iconShown, hidden());
    }
}

TEST_F(HudTest, ATimedBubbleCountsDownAndItsBarShrinks)
{
    show(newGame());
    auto* timed = new TestTicket(game::TicketType_QuestPositiveTimer, "Hurry");
    // The values are chosen so that hours, minutes and seconds all show, and so that almost
    // exactly half of the time is left: 3601 of 7200 s.
    timed->timer = 7200;
    timed->timeLeft = 3601;
    scene->getGame()->getTicketHandler().openTicket(timed);
    frame(1.0 / 60);
    Notification* n = hud()->getCurrentNotification();
    ASSERT_NE(nullptr, n);
    ASSERT_NE(nullptr, n->getTimeLabel());
    frame(1.0 / 60);
    // Game time runs on within the second: the text rounds up.
    EXPECT_STREQ("1:00:01", n->getTimeLabel()->getString());
    // `full` is the scale at which the bar's own picture is as wide as the bubble's background.
    // With 3601 of 7200 s left, the bar must have about half of that scale, within one hundredth
    // of the full width.
    const float full = n->getBackgroundSize().width / n->getTimerBar()->getContentSize().width;
    EXPECT_NEAR(full * 3601 / 7200, n->getTimerBar()->getScaleX(), 0.01f * full);
}

TEST_F(HudTest, TappingAWarningBubbleOpensTheTaskListAndClosingItClearsNonStickyWarnings)
{
    show(newGame());
    game::TicketHandler& tickets = scene->getGame()->getTicketHandler();
    auto* plain = new TestTicket(game::TicketType_BuildingStockFull, "Stock full");
    auto* sticky = new TestTicket(game::TicketType_UnitHomeless, "Homeless", true);
    auto* quest = new TestTicket(game::TicketType_QuestNew, "A new task");
    // The order of opening matters: the plain warning comes up first and is the one tapped, the
    // sticky warning follows it and the quest bubble is last.
    tickets.openTicket(plain);
    tickets.openTicket(sticky);
    tickets.openTicket(quest);
    run(0.5);
    Notification* bubble = hud()->getCurrentNotification();
    ASSERT_NE(nullptr, bubble);
    ASSERT_EQ(plain, bubble->getTicket());
    tap(bubble);
    frame(1.0 / 60);
    auto* list = dynamic_cast<game::scenes::TaskList*>(topState());
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(hud()->isIngamePause());
    // The tapped bubble went at once.
    EXPECT_EQ(2u, hud()->getNotifications().size());
    EXPECT_EQ(nullptr, hud()->getCurrentNotification());
    list->onOkPressed(nullptr);
    frame(1.0 / 60);
    EXPECT_FALSE(hud()->isIngamePause());
    // Closing the list keeps the sticky warning and the quest bubble.
    ASSERT_EQ(2u, hud()->getNotifications().size());
    // The sticky one shows for its 8 s, then stays; the next is the quest bubble.
    run(8.6);
    // A sticky bubble whose time is up moves to a list of its own and no longer blocks the queue,
    // so the quest bubble can become the current one while the warning stays.
    EXPECT_EQ(1u, hud()->getStickyNotifications().size());
    ASSERT_NE(nullptr, hud()->getCurrentNotification());
    EXPECT_EQ(quest, hud()->getCurrentNotification()->getTicket());
    // Closing a ticket takes its bubble with it.
    tickets.closeTicket(sticky);
    // No frame runs between closing the ticket and this check: the HUD must drop the bubble in the
    // very call, so that it does not keep one whose ticket is closed.
    EXPECT_TRUE(hud()->getStickyNotifications().empty());
    EXPECT_EQ(1u, hud()->getNotifications().size());
}

TEST_F(HudTest, TheWarningButtonOpensTheTaskListWhenATicketIsListed)
{
    show(newGame());
    scene->getGame()->getTicketHandler().openTicket(new TestTicket(game::TicketType_BuildingDecay, "Decay"));
    frame(1.0 / 60);
    ASSERT_NE(nullptr, hud()->getWarningItem());
    // The handler is called directly for both presses, since with the list open the bar takes no
    // taps. The handler itself has to refuse the second list.
    hud()->onWarningPressed(nullptr);
    EXPECT_NE(nullptr, dynamic_cast<game::scenes::TaskList*>(topState()));
    // A second press while it is open opens nothing more.
    hud()->onWarningPressed(nullptr);
    EXPECT_EQ(1u, hud()->getUiStates().size());
}

TEST_F(HudTest, AGotoButtonOfTheTaskListClosesItAndTheCameraGoesToTheBuilding)
{
    game::GameInstance* g = newGame();
    game::map::Building* far = place(g, kelmora::buildings::bakery, 24, 36);
    ASSERT_NE(nullptr, far);
    // The camera starts at the headquarters.
    ASSERT_NE(nullptr, place(g, kelmora::buildings::headquarters, 40, 28));
    show(g);
    const game::scenes::mapscene::TilePosition before = layer->getCameraCentreTile();
    // The distance is the sum of both axes, measured to (25, 37), one tile in from the bakery's
    // corner at (24, 36). Without this check the test would pass even if the camera never moved.
    ASSERT_GT(std::abs(before.x - 25) + std::abs(before.y - 37), 10) << "the bakery starts out of view";
    auto* ticket = new TestTicket(game::TicketType_BuildingDecay, "Decay");
    ticket->target = far;
    g->getTicketHandler().openTicket(ticket);
    frame(1.0 / 60);
    press(hud()->getWarningItem());
    auto* list = dynamic_cast<game::scenes::TaskList*>(topState());
    ASSERT_NE(nullptr, list);
    run(0.5);
    util::MenuItemSpriteExt* go = list->getGotoButton(ticket);
    ASSERT_NE(nullptr, go);
    // tap() is used instead of press(), because press() runs a frame afterwards and the list must
    // already be off the stack when the touch has been handled.
    tap(go);
    EXPECT_TRUE(hud()->getUiStates().empty()) << "closed before the camera moves";
    // The camera travels instead of jumping, so it gets 1.5 s. It must then be within 3 tiles of
    // the bakery, counted over both axes.
    run(1.5);
    EXPECT_FALSE(hud()->isIngamePause());
    const game::scenes::mapscene::TilePosition after = layer->getCameraCentreTile();
    EXPECT_LE(std::abs(after.x - 25) + std::abs(after.y - 37), 3) << after.x << "," << after.y;
}

// ---- screenshots ----

class FixedClock : public platform::IWallClock {
public:
    double now() const override { return 1391418307.0; }  // 2014-02-03 09:05:07 UTC
    // With an offset of 0 the local time is the UTC time, so the file name a test expects does not
    // depend on the time zone of the machine.
    int utcOffsetSeconds() const override { return 0; }
};

TEST_F(HudTest, ScreenshotFileNamesCarryTheLocalTime)
{
    // Month, day, hour, minute and second are padded to two digits, so 9:05:07 becomes 090507.
    // This keeps all names equally long and their alphabetical order the same as their order in
    // time.
    EXPECT_EQ("screenshots/kelmora20140203_090507.jpg", HudLayer::screenshotFileName(2014, 2, 3, 9, 5, 7));
    EXPECT_EQ("screenshots/kelmora20141231_235959.jpg", HudLayer::screenshotFileName(2014, 12, 31, 23, 59, 59));
}

TEST_F(HudTest, ADoubleTapTakesOneWatermarkedScreenshotOfTheMapAlone)
{
    platform::installService<platform::IWallClock>(std::make_unique<FixedClock>());
    show(newGame());
    scene->getGame()->setTownName("");
    frames(30, 1.0 / 30);
    hud()->onScreenshotPressed(nullptr);
    // The second press arrives while the first picture is still being taken and must be ignored.
    // The check below wants exactly one file in the folder.
    hud()->onScreenshotPressed(nullptr);
    EXPECT_TRUE(hud()->isScreenshotRunning());
    EXPECT_NE(nullptr, hud()->getSaveIcon());
    run(1.0);
    const std::string folder = data.file("screenshots");
    ASSERT_EQ(std::vector<std::string>{"kelmora20140203_090507.jpg"}, filesIn(folder));
    struct stat st;
    ASSERT_EQ(0, stat(folder.c_str(), &st));
    // The mask leaves only the permission bits; st_mode also carries the file type. The owner may
    // write in the folder, and everybody else may read and enter it.
    EXPECT_EQ(0755u, st.st_mode & 0777u);
    // The success text, white.
    CCLabelTTF* message = nullptr;
    CCArray* children = hud()->getChildren();
    for (unsigned int i = 0; i < children->count(); ++i) {
        auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i));
        // The message is known only by its z-order among the HUD's labels. If there were several,
        // the last one would be taken.
        if (label && label->getZOrder() == HudLayer::kMessageZ) message = label;
    }
    ASSERT_NE(nullptr, message);
    // Comparing with the localized text of the key keeps the check right whether or not a language
    // is loaded.
    EXPECT_EQ(zkutil::localize("T_GAME_SCREENSHOT_SUCCESS"), message->getString());
    EXPECT_EQ(255, message->getColor().g);
    EXPECT_FALSE(hud()->isScreenshotRunning());

    const std::string jpeg = readFile(folder + "/kelmora20140203_090507.jpg");
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(jpeg.data(), static_cast<int>(jpeg.size())));
    const int w = image.getWidth();
    const int h = image.getHeight();
    ASSERT_EQ(480, w);
    ASSERT_EQ(320, h);
    const unsigned char* px = image.getData();
    // The bytes per pixel come from the decoded data, so the checks work with three channels as
    // well as with four; only the first three are used.
    const int bytes = image.getDataLen() / (w * h);
    ASSERT_GE(bytes, 3);
    // Only when the variable names a folder is the picture kept there for looking at. The pixels
    // are copied as RGBA with full opacity, whatever number of channels the decoder gave.
    if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
        std::vector<unsigned char> rgba;
        for (int i = 0; i < w * h; ++i) {
            rgba.insert(rgba.end(), px + i * bytes, px + i * bytes + 3);
            rgba.push_back(255);
        }
        cocos2d::ccWritePNG(std::string(keep) + "/hud_screenshot.png", w, h, rgba.data());
    }
    // Adds the three channels, so the result lies between 0 and 765. y counts from the top row of
    // the decoded picture, unlike at(), which counts from the bottom of the screen.
    auto brightness = [&](int x, int yTop) {
        const unsigned char* p = px + (yTop * w + x) * bytes;
        return p[0] + p[1] + p[2];
    };
    // The watermark's light letters in the lower right corner, none beside it.
    auto lightPixels = [&](int x0, int x1) {
        int n = 0;
        for (int y = h - 30; y < h; ++y) {
            // More than 600 in the sum is an average above 200 per channel, light enough to tell
            // letters from the ground. Only the lowest 30 rows are looked at.
            for (int x = x0; x < x1; ++x) n += brightness(x, y) > 3 * 200 ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(lightPixels(w - 120, w), 150);
    // The second strip is the control: columns 120 to 239 of the same rows must have no light
    // pixel at all, so the ones counted on the right belong to the letters and not to the map.
    EXPECT_EQ(0, lightPixels(w - 360, w - 240));
    // No counters in the upper right: the corner looks like the map in the middle.
    const int counterArea = brightness(w - 30, 12);
    const int middle = brightness(w / 2, h / 2);
    // The ground is not one flat colour, so the two places may differ by 120 of the possible 765.
    EXPECT_NEAR(middle, counterArea, 120);
}

TEST_F(HudTest, AFailedRenderShowsTheFailureTextAndWritesNothing)
{
    // The hook makes the render fail by giving no texture. It is global and is put back in
    // TearDown.
    game::scenes::mapscene::hudHooks().renderMap = [](MapScene*, float) -> CCRenderTexture* { return nullptr; };
    show(newGame());
    hud()->onScreenshotPressed(nullptr);
    run(1.0);
    // Holds both when the folder was never made and when it is empty, because filesIn gives an
    // empty list for either.
    EXPECT_TRUE(filesIn(data.file("screenshots")).empty());
    CCLabelTTF* message = nullptr;
    CCArray* children = hud()->getChildren();
    for (unsigned int i = 0; i < children->count(); ++i) {
        auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i));
        if (label && label->getZOrder() == HudLayer::kMessageZ) message = label;
    }
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(zkutil::localize("T_GAME_SCREENSHOT_FAILED"), message->getString());
    EXPECT_EQ(255, message->getColor().r);
    // The success text is white and also has full red, so green is the channel that tells the two
    // messages apart.
    EXPECT_EQ(0, message->getColor().g);
    // The buttons come back and the map runs again.
    EXPECT_FALSE(hud()->isScreenshotRunning());
    frames(30, 1.0 / 30);
    EXPECT_EQ(255, hud()->getButton("BTN_HUD_CAMERA")->getOpacity());
}

// Whether the question sells the time is the door's answer: a stand-in that refuses makes it
// say the prestige is missing though the stock holds the price.
TEST_F(HudTest, TheFastForwardQuestionFollowsTheDoor)
{
    show(newGame());
    scene->getGame()->setFastForward(0);
    hud()->stopFastForward();
    setPrestige(15);
    {
        // The refusal lasts only as long as this block, and the question is opened inside it. When
        // ok is pressed the door no longer refuses, so the untouched 15 shows that a question
        // opened without an offer sells nothing.
        testsupport::ActionKindStandIn refusing("fastforward", game::ActionResult::CannotAfford);
        press(hud()->getSpeedItem());
    }
    auto* question = childOf<game::scenes::Question>(hud());
    ASSERT_NE(nullptr, question);
    EXPECT_EQ("T_GAME_QUESTION_NOPRESTIGE", question->getText());
    question->onOkPressed(nullptr);
    EXPECT_EQ(15.0f, prestige());
}

// ---- town name ----

TEST_F(HudTest, ANewGameAsksForATownNameAndStoresItTrimmed)
{
    game::GameInstance* g = newGame();
    g->start(true);
    show(g);
    auto* popup = dynamic_cast<game::scenes::Popup*>(topState());
    ASSERT_NE(nullptr, popup);
    CCTextFieldTTF* field = hud()->getTownNameField();
    ASSERT_NE(nullptr, field);
    EXPECT_STREQ(MapScene::kDefaultTownName, field->getString());
    frames(10, 1.0 / 30);
    keepCapture("hud_town_name");
    hud()->onRenamePressed(nullptr);
    EXPECT_STREQ("", field->getString());
    // The length is 2 + 7 + 2 = 11, spaces included. The field keeps them while the popup is open;
    // they are cut off when the name is stored.
    CCIMEDispatcher::sharedDispatcher()->dispatchInsertText("  Oakford  ", 11);
    EXPECT_STREQ("  Oakford  ", field->getString());
    popup->onCancelPressed(nullptr);
    EXPECT_EQ("Oakford", g->getTownName());
    EXPECT_EQ(nullptr, hud()->getTownNameField());
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    // Naming the town writes the first save at once, without waiting for the autosave clock, and
    // the save already carries the trimmed name.
    ASSERT_EQ(1u, saves.size());
    EXPECT_EQ("Oakford", saves[0]->getTownName());
    for (game::SaveGame* s : saves) delete s;
}

TEST_F(HudTest, ANamedTownIsReportedOnce)
{
    // As in the game: the rename action reports the name through the content hook.
    content->onTownRenamed = &kelmora::analytics::onTownRenamed;
    nameNewTown("Oakford");
    int events = 0;
    for (const auto& r : platform::CallRecorder::shared().records()) {
        if (r.call == "logEvent" && r.arguments.getString("name") == "TOWN_RENAME") {
            ++events;
            // Parameters are recorded as one flat list in which each name is followed by its
            // value.
            EXPECT_EQ((std::vector<std::string>{"NAME", "Oakford"}), r.arguments.getList("parameters"));
        }
    }
    // Pressing rename and closing the popup are two steps, but only one event may come of them.
    EXPECT_EQ(1, events);
}

TEST_F(HudTest, ATownNameTakesAtMostNineteenCharacters)
{
    // Twenty-six letters, seven more than are allowed. The surplus is dropped from the end, so the
    // name is "Abcdefghijklmnopqrs"; the input is not refused as a whole.
    const std::string typed = "Abcdefghijklmnopqrstuvwxyz";
    game::GameInstance* g = nameNewTown(typed);
    EXPECT_EQ(typed.substr(0, 19), g->getTownName());
}

// A control character (a bell, a tab, a line break) in the typed name would break every line
// that shows it: the rename is refused and the town keeps its name.
TEST_F(HudTest, ANameWithAControlCharacterIsRefused)
{
    // The first literal is split on purpose: a hex escape takes in every hex digit that follows,
    // so "\x07ford" would read the f as part of the escape and become another character followed
    // by "ord".
    for (std::string typed : {"Oak\x07"
                              "ford",
                              "Oak\tford"}) {
        SCOPED_TRACE(typed);
        game::GameInstance* g = newGame();
        g->start(true);
        show(g);
        auto* popup = dynamic_cast<game::scenes::Popup*>(topState());
        ASSERT_NE(nullptr, popup);
        hud()->onRenamePressed(nullptr);
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(typed.c_str(), static_cast<int>(typed.size()));
        // The field takes the character as typed; the refusal comes only when the popup closes and
        // the name would be stored.
        EXPECT_EQ(typed, hud()->getTownNameField()->getString()) << "typed as it is";
        popup->onCancelPressed(nullptr);
        EXPECT_EQ(MapScene::kDefaultTownName, g->getTownName());
        // Each round needs its own scene, since only a newly started game opens the naming popup.
        dropScene();
    }
}

// The daily reward's ok grants the reward through the door: the session record hears it.
TEST_F(HudTest, TheDailyRewardIsTakenThroughTheDoor)
{
    platform::installService<platform::IWallClock>(std::make_unique<FixedClock>());
    game::Properties& profile = game::UserProfile::getInstance()->getProperties();
    profile.put("dailyreward.min", 0);
    // The last grant lies three hours before the fixed clock's present, and the test expects a
    // reward of 3 from it: the prestige set to 10 below becomes 13.
    profile.put("dailyreward.lastgranted", 1391418307LL - 3 * 3600);
    testsupport::HeardActions listener;
    std::vector<std::string> const& heard = listener.heard;
    show(newGame());
    setPrestige(10);
    scene->showDailyRewardQuestion();
    auto* asked = dynamic_cast<game::scenes::QuestionUiState*>(topState());
    ASSERT_NE(nullptr, asked);
    EXPECT_EQ("T_GAME_DAILYREWARD_INGAME", asked->getQuestion()->getText());
    asked->getQuestion()->onOkPressed(nullptr);
    // Listening ends before the record is compared, so it holds just what ok caused since the
    // listener was made. `heard` refers to the listener's own list, which must therefore outlive
    // the checks.
    listener.stop();
    EXPECT_EQ(std::vector<std::string>{"dailyreward 3"}, heard);
    EXPECT_EQ(13.0f, prestige());
    EXPECT_TRUE(kelmora::dailyrewards::computeReward().empty()) << "granted";
}

TEST_F(HudTest, ALoadedGameAsksForNoName)
{
    show(newGame());
    EXPECT_TRUE(hud()->getUiStates().empty());
    EXPECT_EQ(nullptr, hud()->getTownNameField());
}

TEST_F(HudTest, TheHintOfAQuestThatStartsWithANewGameFollowsTheNamingPopup)
{
    // The first step of a tutorial runs from the game's start, before the HUD exists.
    game::QuestDB_XmlParser::setFileReader([](std::string const&, std::string* out) {
        *out =
            "<questdb><quest id=\"FIRST\" title=\"T_T\" start=\"instant\">"
            "<onStarted notification=\"T_FIRST_STEP\"/>"
            "<objectives><construction-started type=\"building_lumberjack\"/></objectives></quest></questdb>";
        return true;
    });
    game::GameInstance* g = newGame();
    ASSERT_TRUE(g->getQuestHandler().loadQuestDB("quests.xml"));
    // The database has to be loaded before start(), because start() is what begins a quest marked
    // as instant. The HUD does not exist yet at this point, so the hint has to be kept until
    // show() makes one.
    g->start(true);
    // The reader is global, so it is taken back as soon as the quests are loaded; otherwise later
    // tests would read this database too.
    game::QuestDB_XmlParser::setFileReader(nullptr);
    ASSERT_EQ(1u, g->getQuestHandler().getRunningQuests().size());
    show(g);
    ASSERT_NE(nullptr, dynamic_cast<game::scenes::Popup*>(topState())) << "the name first";
    ASSERT_EQ(1u, hud()->getPendingUiStates().size());
    static_cast<game::scenes::Popup*>(topState())->onCancelPressed(nullptr);
    // The closed popup has to leave the stack before the waiting hint may come up, which takes
    // some frames.
    run(1.0);
    auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
    ASSERT_NE(nullptr, hint) << "then the step's hint";
    EXPECT_EQ("T_FIRST_STEP", hint->getTextKey());
}

// A quest whose objective holds as it starts (the tutorial's last step in a town that is
// already happy) shows its start hint before what follows: its success hint, or the scenario's
// end when its reward ends the scenario and the quest at once.
TEST_F(HudTest, AQuestThatHoldsAsItStartsShowsItsStartHintFirst)
{
    // The two rewards lead to different ends: the first finishes the scenario and the quest in the
    // same call, while with the second the succeeded quest goes on waiting for the player to
    // collect.
    const struct {
        const char* rewards;
        bool endsAtOnce;
    } cases[] = {{"<scenario-finished/>", true}, {"<resource resource=\"coins\" amount=\"5\"/>", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rewards);
        const std::string db = std::string(
                                   "<questdb><quest id=\"LAST\" title=\"T_T\">"
                                   "<onStarted notification=\"T_LAST_STEP\"/>"
                                   "<onSuccess notification=\"T_LAST_DONE\"/>"
                                   "<objectives><happyness value=\"0\"/></objectives><rewards>") +
                               c.rewards + "</rewards></quest></questdb>";
        // The lambda keeps its own copy of the text, so the reader does not depend on how long the
        // local string lives.
        game::QuestDB_XmlParser::setFileReader([db](std::string const&, std::string* out) {
            *out = db;
            return true;
        });
        game::GameInstance* g = newGame();
        ASSERT_TRUE(g->getQuestHandler().loadQuestDB("quests.xml"));
        game::QuestDB_XmlParser::setFileReader(nullptr);
        show(g);
        // The quest starts after show(), so here the HUD is already listening. Success follows
        // within this one call, and the queue has to keep the order of the three messages by
        // itself.
        g->getQuestHandler().startNewQuest(g->getQuestHandler().getQuestDB()->findQuest("LAST"));
        EXPECT_EQ(c.endsAtOnce, g->getQuestHandler().getRunningQuests().empty());
        auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
        ASSERT_NE(nullptr, hint);
        EXPECT_EQ("T_LAST_STEP", hint->getTextKey());
        // Then the success hint, and the end of the scenario after it.
        std::vector<game::scenes::UiState*> const& pending = hud()->getPendingUiStates();
        // The start hint is already on top and not counted here. What waits is the success hint
        // alone, or the success hint followed by the scenario's end.
        ASSERT_EQ(c.endsAtOnce ? 2u : 1u, pending.size());
        auto* done = dynamic_cast<game::scenes::HintScreen*>(pending.front());
        ASSERT_NE(nullptr, done);
        EXPECT_EQ("T_LAST_DONE", done->getTextKey());
        if (c.endsAtOnce) {
            EXPECT_NE(nullptr, dynamic_cast<game::scenes::ScenarioFinishedHintScreen*>(pending.back()));
        }
        dropScene();
    }
}

// A step's start hint that waits behind an open screen is dropped when the player collects the
// step's reward before it comes up: the hint would tell of a task done (the tutorial's third
// step said its lumberjack was being built after it stood and the step was collected). The
// next step's hint shows; a step not collected still shows its hint.
TEST_F(HudTest, AStartHintWaitingWhileItsQuestIsCollectedShowsNoMore)
{
    game::QuestDB_XmlParser::setFileReader([](std::string const&, std::string* out) {
        *out =
            "<questdb><quest id=\"DONE\" title=\"T_T\"><onStarted notification=\"T_DONE_STEP\"/>"
            "<objectives><happyness value=\"0\"/></objectives><rewards><start-quest id=\"NEXT\"/></rewards></quest>"
            "<quest id=\"NEXT\" title=\"T_T\"><onStarted notification=\"T_NEXT_STEP\"/>"
            "<objectives><construction-started type=\"building_lumberjack\"/></objectives></quest></questdb>";
        return true;
    });
    for (bool collected : {true, false}) {
        SCOPED_TRACE(collected);
        game::GameInstance* g = newGame();
        ASSERT_TRUE(g->getQuestHandler().loadQuestDB("quests.xml"));
        show(g);
        // A screen is open (the quest book): hints wait behind it.
        game::scenes::HintScreen* open = game::scenes::HintScreen::create("T_OPEN");
        // Any open screen will do to hold the queue back; a plain hint is the simplest. It has to
        // be pushed before the quest starts, or the start hint would come up at once.
        hud()->pushUiState(open);
        game::QuestHandler& quests = g->getQuestHandler();
        quests.startNewQuest(quests.getQuestDB()->findQuest("DONE"));
        game::QuestTracker* done = quests.findRunningQuest("DONE");
        ASSERT_NE(nullptr, done);
        ASSERT_EQ(game::QuestState_Succeeded, done->getState()) << "its objective holds as it starts";
        ASSERT_EQ(1u, hud()->getPendingUiStates().size());
        if (collected) {
            // Collecting gives the reward, which starts NEXT. Its hint joins the queue while
            // DONE's must leave it; in the other round nothing is collected, and DONE's hint is
            // still true when it shows.
            quests.finishQuest(done);
            ASSERT_NE(nullptr, quests.findRunningQuest("NEXT"));
        }
        open->close();
        run(1.0);
        auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
        ASSERT_NE(nullptr, hint);
        EXPECT_EQ(collected ? "T_NEXT_STEP" : "T_DONE_STEP", hint->getTextKey());
        // An empty queue shows that the old hint was really removed and is not merely waiting
        // behind the newer one.
        EXPECT_TRUE(hud()->getPendingUiStates().empty());
        dropScene();
    }
    // The reader is put back only after the loop, because both rounds load the database through
    // it.
    game::QuestDB_XmlParser::setFileReader(nullptr);
}

// ---- status displays ----

TEST_F(HudTest, CountersFollowTheStocksAndTheWorkers)
{
    game::GameInstance* g = newGame();
    game::eco::Resource const* coins = game::eco::Resource::findByName("coins");
    ASSERT_NE(nullptr, coins);
    g->getGlobalStock().createStock(coins, 1000.0f);
    show(g);
    setPrestige(40);
    // The counter's target follows the stock at once, without a frame; only the number drawn lags
    // behind, which getShownNumber gives.
    EXPECT_EQ(40, hud()->getPrestigeCounter()->getNumber());
    g->getGlobalStock().getStockFor(coins)->setAmount(120);
    EXPECT_EQ(120, hud()->getGoldCounter()->getNumber());
    // The counters count towards new values.
    EXPECT_LT(hud()->getGoldCounter()->getShownNumber(), 120);
    // One step per frame at most: 22 steps.
    run(2.5);
    // run(2.5) makes 25 frames, and the counter takes at most one step in each, so there is room
    // for the 22 steps it needs.
    EXPECT_EQ(120, hud()->getGoldCounter()->getShownNumber());
    EXPECT_FALSE(hud()->getWorkersCounter()->countNumber);
}

TEST_F(HudTest, QuestHintsShowTheQuestGiverAndFallBackToTheNewPicture)
{
    show(newGame());
    game::Quest quest;
    quest.id = "q";
    quest.avatar = "farmer";
    quest.startedNotification = "T_Q_START";
    quest.successNotification = "T_Q_DONE";
    // The tracker is made by hand and the HUD's handlers are called directly, so no quest handler
    // and no objective can interfere with what is shown.
    game::QuestTracker tracker(&quest);
    hud()->onQuestStarted(&tracker);
    auto* hint = dynamic_cast<game::scenes::HintScreen*>(topState());
    ASSERT_NE(nullptr, hint);
    EXPECT_EQ("T_Q_START", hint->getTextKey());
    ASSERT_NE(nullptr, hint->getIllustration());
    // The success hint waits in the queue until the first closes.
    takeSounds();
    // takeSounds() just above has emptied the record, so only sounds of the success can be found
    // below.
    hud()->onQuestStateChanged(&tracker, game::QuestState_Succeeded);
    EXPECT_EQ(1u, hud()->getPendingUiStates().size());
    EXPECT_TRUE(game::buttonHandler.isHighlighted("BTN_HUD_QUESTS"));
    std::vector<std::string> sounds = takeSounds();
    EXPECT_NE(sounds.end(), std::find(sounds.begin(), sounds.end(), "sfx_messages_sidequest_completed"));
    game::buttonHandler.clearHighlights();
    // A quest without a start text opens nothing.
    game::Quest silent;
    silent.id = "s";
    game::QuestTracker quiet(&silent);
    hud()->onQuestStarted(&quiet);
    // Still the one success hint from before: the quest without a start text has added nothing to
    // the queue.
    EXPECT_EQ(1u, hud()->getPendingUiStates().size());
}

TEST_F(HudTest, TheTraderBadgeFollowsTheMerchantInModeZeroOnly)
{
    show(newGame());
    CCSprite* badge = hud()->getTraderBadge();
    ASSERT_NE(nullptr, badge);
    EXPECT_EQ(0.0f, badge->getScale());
    game::eco::Merchant& merchant = scene->getGame()->getMerchant();
    scene->setState(MapScene::State_StreetConstruction);
    merchant.setState(game::eco::MerchantState_Available);
    run(1.2);
    // The merchant has come, but in another mode than the normal one the badge must not grow,
    // however long the frames run.
    EXPECT_EQ(0.0f, badge->getScale());
    // Back in mode 0 the bar is rebuilt with the badge shown.
    scene->setState(MapScene::State_Normal);
    // The bar is built anew on the way back, so the badge is asked for again instead of using the
    // pointer from the beginning. It has its full size at once, without growing.
    EXPECT_EQ(HudLayer::kTraderBadgeScale, hud()->getTraderBadge()->getScale());
    merchant.setState(game::eco::MerchantState_Unavailable);
    // In the normal mode a change is animated: after 0.7 s the badge has shrunk to nothing, and
    // for growing again the test allows 1.2 s.
    run(0.7);
    EXPECT_EQ(0.0f, hud()->getTraderBadge()->getScale());
    merchant.setState(game::eco::MerchantState_Available);
    run(1.2);
    EXPECT_FLOAT_EQ(HudLayer::kTraderBadgeScale, hud()->getTraderBadge()->getScale());
}

TEST_F(HudTest, TheSeasonClockShowsTheThemeWithoutSeasonsAndAHandWithThem)
{
    show(newGame());
    CCSprite* dial = hud()->getSeasonClock();
    ASSERT_NE(nullptr, dial);
    EXPECT_EQ(0.5f, dial->getScale());
    EXPECT_NE(nullptr, hud()->getThemeIcon());
    EXPECT_EQ(nullptr, hud()->getSeasonHand());
    game::GameInstance* g = scene->getGame();
    g->setSeason(&kelmora::seasons::summer);
    EXPECT_EQ(nullptr, hud()->getThemeIcon());
    ASSERT_NE(nullptr, hud()->getSeasonHand());
    // The dial grows from 0.5 to 0.75 when seasons begin, and 1.5 s are enough for it to arrive.
    run(1.5);
    EXPECT_FLOAT_EQ(0.75f, dial->getScale());
    // At the start of summer (0 degrees) the hand stands midway from spring (270), turning
    // forwards across 360: 315; at its end midway to autumn (90): 405.
    g->setSeasonCountdown(kelmora::seasons::summer.getDuration());
    // The arrow is updated by hand after each change of the countdown, so no frame runs in between
    // and the angles can be compared exactly. A full countdown is the start of the season.
    hud()->updateSeasonArrow();
    EXPECT_FLOAT_EQ(315.0f, hud()->getSeasonHand()->getRotation());
    g->setSeasonCountdown(0);
    hud()->updateSeasonArrow();
    // 405 is the same direction as 45, but the rotation is kept beyond 360, so within the season
    // it only rises, from 315 over 360 to 405, and never turns back.
    EXPECT_FLOAT_EQ(405.0f, hud()->getSeasonHand()->getRotation());
    // Halfway through spring the hand stands on its marker.
    g->setSeason(&kelmora::seasons::spring);
    g->setSeasonCountdown(kelmora::seasons::spring.getDuration() / 2);
    hud()->updateSeasonArrow();
    EXPECT_FLOAT_EQ(270.0f, hud()->getSeasonHand()->getRotation());
}

TEST_F(HudTest, UnlockingAKeyHighlightsTheBuildingsItCompletes)
{
    show(newGame());
    game::GameInstance* g = scene->getGame();
    game::buttonHandler.clearHighlights();
    // Some class that needs keys: unlock all but one first, then the last.
    game::map::BuildingClass const* target = nullptr;
    for (game::map::BuildingClass const* c :
         game::TypeRegistry<std::string, game::map::BuildingClass const>::getInstances()) {
        if (!c->getRequiredKeys().empty()) {
            target = c;
            break;
        }
    }
    ASSERT_NE(nullptr, target);
    std::vector<std::string> keys(target->getRequiredKeys().begin(), target->getRequiredKeys().end());
    // Writing i + 1 < size leaves out the last key. A class that needs just one key unlocks
    // nothing here, and the check that follows still holds.
    for (size_t i = 0; i + 1 < keys.size(); ++i) g->unlockKey(keys[i]);
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_" + target->getTypeId()));
    g->setKeyAllowed(target->getTypeId(), false);
    // The last key arrives while the class itself is barred, so completing the keys alone must not
    // highlight anything; nor may the direct call after it.
    g->unlockKey(keys.back());
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_" + target->getTypeId()));
    hud()->onKeyUnlocked(keys.back());
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_" + target->getTypeId()));
    g->setKeyAllowed(target->getTypeId(), true);
    // With the class allowed, the same call marks three places, so the player is led from the
    // HUD's build button to the building's button in the book: the HUD button, the class's button
    // and the class's own id.
    hud()->onKeyUnlocked(keys.back());
    EXPECT_TRUE(game::buttonHandler.isHighlighted(target->getTypeId()));
    EXPECT_TRUE(game::buttonHandler.isHighlighted("BTN_" + target->getTypeId()));
    EXPECT_TRUE(game::buttonHandler.isHighlighted("BTN_HUD_BUILD"));
    game::buttonHandler.clearHighlights();
}

TEST_F(HudTest, TheQuestButtonTwinklesWhileAVisibleQuestIsNewOrSucceeded)
{
    show(newGame());
    game::QuestHandler& quests = scene->getGame()->getQuestHandler();
    util::MenuItemSpriteExt* button = hud()->getQuestsItem();
    ASSERT_NE(nullptr, button);
    // The sparkles a twinkling button shows the player.
    auto sparkles = [button] {
        int n = 0;
        CCArray* children = button->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            n += static_cast<CCNode*>(children->objectAtIndex(i))->getTag() == util::MenuItemSpriteExt::kSparkleTag;
        }
        return n;
    };
    EXPECT_FALSE(button->isTwinkling());

    game::Quest hidden;
    hidden.id = "hidden";
    hidden.visible = false;
    // A million seconds is far longer than the test runs, so no timeout ends the quest in between;
    // the same holds for the two quests below.
    hidden.objectivesTimeout = 1e6f;
    ASSERT_NE(nullptr, quests.startNewQuest(&hidden));
    EXPECT_FALSE(button->isTwinkling()) << "an invisible quest";
    game::Quest later;
    later.id = "later";
    later.startTimeout = 1e6f;
    game::QuestTracker* waiting = quests.startNewQuest(&later);
    ASSERT_NE(nullptr, waiting);
    ASSERT_EQ(game::QuestState_Waiting, waiting->getState());
    // The button is brought up to date by hand, so the check does not just read a state left from
    // before the waiting quest was added.
    hud()->updateQuestButton();
    EXPECT_FALSE(button->isTwinkling()) << "a quest that has not begun";
    run(2.0);
    EXPECT_EQ(0, sparkles());

    // A new quest twinkles until the player has looked at the quests.
    game::Quest task;
    task.id = "task";
    task.objectivesTimeout = 1e6f;
    game::QuestTracker* running = quests.startNewQuest(&task);
    ASSERT_NE(nullptr, running);
    ASSERT_EQ(game::QuestState_Running, running->getState());
    EXPECT_TRUE(button->isTwinkling());
    run(2.0);
    EXPECT_GT(sparkles(), 0);
    press(button);
    ASSERT_NE(nullptr, dynamic_cast<game::scenes::QuestScreen*>(topState()));
    // Opening the quest screen is what marks the quest as seen, and the twinkling ends with it at
    // once.
    EXPECT_TRUE(running->isSeen());
    EXPECT_FALSE(button->isTwinkling());
    static_cast<game::scenes::QuestScreen*>(topState())->close();
    // No sparkle stays behind, frozen by the bar's fading.
    run(2.0);
    EXPECT_FALSE(hud()->isIngamePause());
    EXPECT_EQ(0, sparkles());

    // Seen but succeeded: it twinkles again, also after the quest screen closes.
    running->setState(game::QuestState_Succeeded);
    EXPECT_TRUE(button->isTwinkling());
    press(button);
    ASSERT_NE(nullptr, dynamic_cast<game::scenes::QuestScreen*>(topState()));
    EXPECT_TRUE(button->isTwinkling());
    static_cast<game::scenes::QuestScreen*>(topState())->close();
    run(2.0);
    EXPECT_TRUE(button->isTwinkling());
    EXPECT_GT(sparkles(), 0);
    game::buttonHandler.clearHighlights();
}

// Paying for the merchant from the trade page closes its question and opens the economy book again
// in the same frame: the bar shows and hides at once, and the badge still wears the merchant.
TEST_F(HudTest, TheTraderBadgeShowsAMerchantWhoCameWhileABookWasOpen)
{
    show(newGame());
    game::eco::Merchant& merchant = scene->getGame()->getMerchant();
    // The merchant's state changes under an open book, whose question closes as the book opens
    // again; the book is closed later.
    auto underAReopenedBook = [this, &merchant](game::eco::MerchantState state) {
        ASSERT_TRUE(hud()->startIngamePause(0.3f));
        run(0.5);
        merchant.setState(state);
        hud()->endIngamePause(0.5f);
        ASSERT_TRUE(hud()->startIngamePause(0.5f));
        run(1.5);
        hud()->endIngamePause(0.3f);
        run(1.0);
    };
    underAReopenedBook(game::eco::MerchantState_Available);
    CCSprite* badge = hud()->getTraderBadge();
    EXPECT_FLOAT_EQ(HudLayer::kTraderBadgeScale, badge->getScale());
    // The scale alone would not prove that the badge can be seen; it could have its full size and
    // still be left invisible or transparent by the interrupted fade.
    EXPECT_TRUE(badge->getIsVisible());
    EXPECT_EQ(255, badge->getOpacity());
    // He leaves while a book is open: the badge is gone when the bar comes back.
    underAReopenedBook(game::eco::MerchantState_Unavailable);
    EXPECT_EQ(0.0f, badge->getScale());
}

}  // namespace
}  // namespace maptest
