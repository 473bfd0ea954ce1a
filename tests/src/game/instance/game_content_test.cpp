// Each game plays by the content it was made with: two games of different content in one
// process, the first still running while the second's content is put together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/buildingtickets.h"
#include "game/map/pathfinder.h"
#include "game/map/tilemap.h"
#include "instance_test_support.h"

namespace {

using game::ContentHooks;
using game::GameInstance;
using instancetest::LogObject;

// A small content: its theme, one stock, whether storage can be built, and a log of what its
// games told it.
struct FixtureContent {
    FixtureContent(game::Theme const* theme_, game::eco::Resource const* stock_, bool storageBuildable)
        : theme(theme_), stock(stock_)
    {
        hooks->initializeContent = [this](GameInstance* g) {
            g->setTheme(theme);
            g->getGlobalStock().createStock(stock, 100.0f);
            heard.push_back("set up");
        };
        hooks->onGameStarted = [this](GameInstance*) { heard.push_back("started"); };
        hooks->onResourceProduced = [this](game::map::Unit*, game::eco::Resource const* r, float amount) {
            heard.push_back("produced " + r->getName() + " " + std::to_string(static_cast<int>(amount)));
        };
        hooks->updateDecoSatisfaction = [this](GameInstance*, std::vector<game::map::MapObject*> const& objects) {
            heard.push_back("objects " + std::to_string(objects.size()));
        };
        hooks->canBuildStorage = [storageBuildable](GameInstance const*) { return storageBuildable; };
    }

    game::Theme const* theme;
    game::eco::Resource const* stock;
    std::shared_ptr<ContentHooks> hooks = std::make_shared<ContentHooks>();
    std::vector<std::string> heard;
};

class GameContentTest : public ::testing::Test {
protected:
    // A game of the content on an 8 x 8 map, started new, with one object placed and some of
    // the content's stock produced.
    std::unique_ptr<GameInstance> play(FixtureContent const& content, float produced)
    {
        std::unique_ptr<GameInstance> g(new GameInstance(content.hooks));
        g->setTileMap(new game::map::TileMap(8, 8));
        g->start(true);
        g->getTileMap()->add(new LogObject(game::map::UpdateInterval_EverySecond, nullptr, "o"));
        g->notifyResourceProduced(nullptr, content.stock, produced);
        return g;
    }

    static std::string storageTicketText(GameInstance& g)
    {
        game::map::GlobalStockFullTicket ticket(&g.getGlobalStock());
        return ticket.getText();
    }

    instancetest::World world;
    instancetest::Calendar calendar;
};

TEST_F(GameContentTest, TwoGamesInOneProcessPlayByTheirOwnContent)
{
    FixtureContent meadow(&calendar.summerTheme, world.wood.get(), true);
    std::unique_ptr<GameInstance> first = play(meadow, 3.0f);

    // The second content is made while the first game runs: the first game goes on by its own.
    FixtureContent quarry(&calendar.winterTheme, world.stone.get(), false);
    first->notifyResourceProduced(nullptr, world.wood.get(), 2.0f);
    EXPECT_EQ(&calendar.summerTheme, first->getTheme());
    EXPECT_TRUE(first->getGlobalStock().findStockFor(world.wood.get()));
    EXPECT_FALSE(first->getGlobalStock().findStockFor(world.stone.get()));
    EXPECT_EQ("T_GAME_TICKET_GLOBALSTOCKFULL", storageTicketText(*first));
    first.reset();

    std::unique_ptr<GameInstance> second = play(quarry, 7.0f);
    EXPECT_EQ(&calendar.winterTheme, second->getTheme());
    EXPECT_TRUE(second->getGlobalStock().findStockFor(world.stone.get()));
    EXPECT_FALSE(second->getGlobalStock().findStockFor(world.wood.get()));
    EXPECT_EQ("T_GAME_TICKET_GLOBALSTOCKFULL_LOCKED", storageTicketText(*second));
    second.reset();

    const std::vector<std::string> meadowHeard = {"set up", "started", "objects 1", "produced wood 3",
                                                  "produced wood 2"};
    const std::vector<std::string> quarryHeard = {"set up", "started", "objects 1", "produced stone 7"};
    EXPECT_EQ(meadowHeard, meadow.heard);
    EXPECT_EQ(quarryHeard, quarry.heard);
}

// Two games of different content live side by side and are played in turns: each frame runs
// as its own game (the process-wide entry points act on it), each hears only its own content,
// and either may end first.
TEST_F(GameContentTest, TwoGamesSideBySidePlayInTurnsByTheirOwnContent)
{
    FixtureContent meadow(&calendar.summerTheme, world.wood.get(), true);
    FixtureContent quarry(&calendar.winterTheme, world.stone.get(), false);
    std::unique_ptr<GameInstance> first = play(meadow, 3.0f);
    std::unique_ptr<GameInstance> second = play(quarry, 7.0f);
    EXPECT_EQ(second.get(), GameInstance::getCurrent());

    // An object of each game notes which game runs its frame, and searches on its budget.
    std::vector<std::string> turns;
    auto watch = [&turns](GameInstance* game, std::string const& name) {
        auto* object = new LogObject(game::map::UpdateInterval_EveryFrame, nullptr, name);
        object->onUpdate = [&turns, game, name]() {
            const bool running = GameInstance::getCurrent() == game &&
                                 &game::eco::Broker::getInstance() == &game->getTileMap()->getBroker();
            turns.push_back(name + (running ? " runs" : " runs as another game"));
            game::map::pathfinding::countSearch();
        };
        game->getTileMap()->add(object);
    };
    watch(first.get(), "meadow");
    watch(second.get(), "quarry");
    for (int frame = 0; frame < 3; ++frame) {
        first->update(0.5f);
        second->update(0.5f);
        second->update(0.5f);
    }
    const std::vector<std::string> expectedTurns = {"meadow runs", "quarry runs", "quarry runs",
                                                    "meadow runs", "quarry runs", "quarry runs",
                                                    "meadow runs", "quarry runs", "quarry runs"};
    EXPECT_EQ(expectedTurns, turns);
    EXPECT_EQ(3, first->getTileMap()->getSearchBudget().totalSearches());
    EXPECT_EQ(6, second->getTileMap()->getSearchBudget().totalSearches());
    // Between frames the newest game runs; a caller acting on the other says so.
    EXPECT_EQ(second.get(), GameInstance::getCurrent());
    {
        GameInstance::Running running(first.get());
        EXPECT_EQ(&first->getTileMap()->getBroker(), &game::eco::Broker::getInstance());
    }
    EXPECT_EQ(second.get(), GameInstance::getCurrent());

    first->notifyResourceProduced(nullptr, world.wood.get(), 2.0f);
    second->notifyResourceProduced(nullptr, world.stone.get(), 1.0f);
    EXPECT_EQ("T_GAME_TICKET_GLOBALSTOCKFULL", storageTicketText(*first));
    EXPECT_EQ("T_GAME_TICKET_GLOBALSTOCKFULL_LOCKED", storageTicketText(*second));
    EXPECT_EQ(&calendar.summerTheme, first->getTheme());
    EXPECT_EQ(&calendar.winterTheme, second->getTheme());

    // The older game ends first; the other goes on as the running one.
    first.reset();
    EXPECT_EQ(second.get(), GameInstance::getCurrent());
    second->update(1.0f);
    EXPECT_EQ("quarry runs", turns.back());
    second.reset();
    EXPECT_EQ(nullptr, GameInstance::getCurrent());

    const std::vector<std::string> meadowHeard = {"set up",          "started",   "objects 1",
                                                  "produced wood 3", "objects 2", "produced wood 2"};
    const std::vector<std::string> quarryHeard = {"set up",           "started",   "objects 1",
                                                  "produced stone 7", "objects 2", "produced stone 1"};
    EXPECT_EQ(meadowHeard, meadow.heard);
    EXPECT_EQ(quarryHeard, quarry.heard);
}

// A game made without content runs with none: no set-up, no notices, storage counts as
// buildable.
TEST_F(GameContentTest, AGameWithoutContentHasNoHooks)
{
    FixtureContent meadow(&calendar.summerTheme, world.wood.get(), false);
    std::unique_ptr<GameInstance> bare(new GameInstance());
    bare->setTileMap(new game::map::TileMap(8, 8));
    bare->start(true);
    bare->getTileMap()->add(new LogObject(game::map::UpdateInterval_EverySecond, nullptr, "o"));
    bare->notifyResourceProduced(nullptr, world.wood.get(), 1.0f);
    EXPECT_EQ(nullptr, bare->getTheme());
    EXPECT_FALSE(bare->getGlobalStock().findStockFor(world.wood.get()));
    EXPECT_EQ("T_GAME_TICKET_GLOBALSTOCKFULL", storageTicketText(*bare));
    bare.reset();
    EXPECT_TRUE(meadow.heard.empty());
}

}  // namespace
