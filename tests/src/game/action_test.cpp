// The one door of the player's actions: actions as words, checked before anything runs,
// carried out through the player action functions, and handed to the recorder only when
// carried out; a recorded action carried out again does the same.
#include "game/action.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "savegame_test_support.h"

namespace {

class ActionDoorTest : public ::testing::Test {
protected:
    ActionDoorTest()
    {
        game = savetest::makeGame("Oakham", 8, 100.0f);
        game::setActionRecorder(
            [this](game::GameInstance&, game::Action const& action) { recorded.push_back(action.text()); });
    }
    ~ActionDoorTest() override { game::setActionRecorder(nullptr); }

    float coins() { return game->getGlobalStock().getGlobalStockFor(world.coins.get())->getAmount(); }

    savetest::World world;
    std::unique_ptr<game::GameInstance> game;
    std::vector<std::string> recorded;
};

TEST_F(ActionDoorTest, IllFormedActionsAreRefusedBeforeAnythingRuns)
{
    struct Case {
        game::Action action;
        const char* reason;
    } const cases[] = {
        {game::Action("fly"), "unknown action \"fly\""},
        {game::Action("tax"), "\"tax\" takes 1 values"},
        {game::Action("tax", {"nan"}), "\"nan\" is no tax rate"},
        {game::Action("place", {"nosuch", "1", "1"}), "no building class \"nosuch\""},
        {game::Action("worker", {"1", "1", "0"}), "\"0\" is no worker slot (1 up)"},
        {game::Action("repair", {"1", "x"}), "\"x\" is no whole number"},
        {game::Action("reserve", {"coins"}), "\"coins\" is no RESOURCE:AMOUNT"},
        {game::Action("trade", {"mud", "3"}), "no resource \"mud\""},
        {game::Action("camera", {"1", "2", "big"}), "\"big\" is no zoom"},
        {game::Action("camera", {"x", "2", "1"}), "\"x\" is no whole number"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.reason, game::checkAction(c.action)) << c.action.text();
        const game::ActionResult r = game::executeAction(*game, c.action);
        EXPECT_EQ(game::ActionResult::NotAllowed, r.code) << c.action.text();
        EXPECT_EQ(c.reason, r.reason);
    }
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(100.0f, coins());
}

// Carried out, an action is recorded as its words; refused, it is not; asked about, nothing
// changes. Replaying what was recorded on a like game gives a like game.
TEST_F(ActionDoorTest, WhatIsCarriedOutIsRecordedAndReplaysAlike)
{
    const float slider = 37.0f / 50;  // the economy book's slider
    EXPECT_TRUE(game::queryAction(*game, game::Action("tax", {game::actionNumber(slider)})).ok());
    EXPECT_TRUE(game::queryAction(*game, game::renameAction("Elsewhere", false)).ok());
    EXPECT_EQ("Oakham", game->getTownName());
    EXPECT_TRUE(recorded.empty());

    EXPECT_TRUE(game::executeAction(*game, game::Action("tax", {game::actionNumber(slider)})).ok());
    EXPECT_EQ(slider, game->getEconomy().getTaxRate());
    EXPECT_TRUE(game::executeAction(*game, game::reserveAction({{world.coins.get(), 30.0f}})).ok());
    EXPECT_EQ(70.0f, coins());
    EXPECT_TRUE(game::executeAction(*game, game::Action("refund")).ok());
    EXPECT_EQ(100.0f, coins());
    EXPECT_TRUE(game::executeAction(*game, game::renameAction("  Upper  Oak%#  ", false)).ok());
    EXPECT_EQ("Upper  Oak%#", game->getTownName());
    EXPECT_FALSE(game::executeAction(*game, game::renameAction("   ", false)).ok());
    EXPECT_FALSE(game::executeAction(*game, game::Action("reward", {"NOSUCH"})).ok());
    EXPECT_FALSE(game::executeAction(*game, game::Action("demolish", {"3", "3"})).ok()) << "no building there";

    const std::vector<std::string> want = {"tax 0.74", "reserve coins:30", "refund",
                                           "rename %20%20Upper%20%20Oak%25%23%20%20"};
    EXPECT_EQ(want, recorded);

    const std::string first = game->getTownName();
    const float rate = game->getEconomy().getTaxRate();
    game.reset();
    game = savetest::makeGame("Oakham", 8, 100.0f);
    for (std::string const& line : want) {
        EXPECT_TRUE(game::executeAction(*game, game::Action::fromLine(line)).ok()) << line;
    }
    EXPECT_EQ(first, game->getTownName());
    EXPECT_EQ(rate, game->getEconomy().getTaxRate());
    EXPECT_EQ(100.0f, coins());
}

// What the screens show as a held price is what "pay" would take: no price is always held,
// a price is held up to the last coin, and asking takes nothing.
TEST_F(ActionDoorTest, APriceIsHeldExactlyWhenPayingItWouldBeDone)
{
    struct Case {
        std::vector<game::eco::ResourceAmount> costs;
        bool held;
    } const cases[] = {
        {{}, true},
        {{{world.coins.get(), 100.0f}}, true},
        {{{world.coins.get(), 100.5f}}, false},
        {{{world.coins.get(), 60.0f}, {world.coins.get(), 41.0f}}, false},
    };
    for (Case const& c : cases) {
        const game::Action pay = game::payAction(c.costs);
        EXPECT_EQ(c.held, game::priceHeld(*game, c.costs)) << pay.text();
        if (!c.costs.empty()) {
            EXPECT_EQ(c.held, game::queryAction(*game, pay).ok()) << pay.text();
        }
    }
    EXPECT_EQ(100.0f, coins());
    EXPECT_TRUE(recorded.empty());
}

// A town name with a control character is refused from any source: the rename functions
// themselves, and the door's words, whose escapes must be two hex digits.
TEST_F(ActionDoorTest, ATownNameWithAControlCharacterIsRefused)
{
    const std::string withNul("Oak\0Hill", 8);
    for (std::string const& name : {std::string("Oak\nHill"), std::string("\tOak"), withNul, std::string("Oak\x7f")}) {
        for (bool typed : {false, true}) {
            const game::ActionResult r = typed ? game::renameTownAsTyped(*game, name) : game::renameTown(*game, name);
            EXPECT_EQ(game::ActionResult::NotAllowed, r.code) << typed;
            EXPECT_EQ("the name holds a control character", r.reason);
        }
    }
    EXPECT_EQ("Oakham", game->getTownName());
    struct Word {
        const char* word;
        const char* reason;  // empty: the text
        const char* text;
    } const words[] = {
        {"Upper%20Oak%25%23", "", "Upper Oak%#"},
        {"%C3%A9t%C3%A9", "", "\xC3\xA9t\xC3\xA9"},
        {"Oak%ZZ", "a \"%\" in the text takes two hex digits", ""},
        {"Oak%2", "a \"%\" in the text takes two hex digits", ""},
        {"Oak%", "a \"%\" in the text takes two hex digits", ""},
        {"%00", "the text holds a control character", ""},
        {"Oak%0AHill", "the text holds a control character", ""},
    };
    for (Word const& w : words) {
        std::string text;
        std::string reason;
        EXPECT_EQ(*w.reason == '\0', game::decodeText(w.word, &text, &reason)) << w.word;
        EXPECT_EQ(w.reason, reason) << w.word;
        if (*w.reason == '\0') {
            EXPECT_EQ(w.text, text);
            std::string back;
            EXPECT_TRUE(game::decodeText(game::encodeText(text), &back, &reason));
            EXPECT_EQ(text, back) << "a text's word reads back as the text";
        } else {
            EXPECT_EQ(w.reason, game::checkAction(game::Action("rename", {w.word})));
        }
    }
    EXPECT_TRUE(recorded.empty());
}

TEST(ActionWords, NumbersReadBackAsTheSameFloat)
{
    for (float v : {0.0f, 0.1f, 37.0f / 50, 1.0f / 3, 2.0f, 1234.5678f, -0.02f}) {
        const std::string text = game::actionNumber(v);
        double back = 0.0;
        ASSERT_TRUE(game::parseActionNumber(text, &back)) << text;
        EXPECT_EQ(v, static_cast<float>(back)) << text;
    }
}

}  // namespace

// The map's view kept for the next save goes through the door too (the camera's properties are
// saved with the town); an action carried out inside another is heard once, as the outer one.
TEST_F(ActionDoorTest, TheCameraIsKeptAndAnActionInsideAnotherIsHeardOnce)
{
    EXPECT_TRUE(game::executeAction(*game, game::Action("camera", {"12", "7", "0.75"})).ok());
    EXPECT_EQ(12, game->getProperties().get("camera.center.x", -1));
    EXPECT_EQ(7, game->getProperties().get("camera.center.y", -1));
    EXPECT_EQ(0.75f, game->getProperties().get("camera.zoom", -1.0f));
    EXPECT_EQ(game::ActionResult::NotAllowed, game::executeAction(*game, game::Action("camera", {"1", "1", "0"})).code);

    game::ActionKind outer;
    outer.name = "testouter";
    outer.arities = {0};
    outer.run = [](game::GameInstance& g, std::vector<std::string> const&, game::ActionMode) {
        return game::executeAction(g, game::Action("tax", {"0.5"}));
    };
    game::registerActionKind(outer);
    EXPECT_TRUE(game::executeAction(*game, game::Action("testouter")).ok());
    EXPECT_EQ((std::vector<std::string>{"camera 12 7 0.75", "testouter"}), recorded);
}
