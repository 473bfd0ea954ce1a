/*
 * Tests a game instance through its public calls: timed updates, seasons and themes, modifiers,
 * keys, notifications, hints, fast forward, start-up, and the counting of resources and homeless
 * inhabitants. The GameInstanceTest fixture builds a game from content hooks and a tile map. Map
 * objects, listeners and hooks write words into one shared vector, so tests can compare the order
 * of events across systems. Time passes when a test calls update or tick. Listeners and building
 * classes are often locals of a test, so they are taken off, or the game is ended, before they go
 * out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "instance_test_support.h"

namespace {

using game::GameInstance;
using game::Season;
using game::Theme;
using game::map::UpdateInterval_EveryFrame;
using game::map::UpdateInterval_EverySecond;
using game::map::UpdateInterval_EveryTenSeconds;
using instancetest::LogObject;

// Keeps the changes as pairs of old and new value. If log is set, a season change also leaves a
// word there, which places it among the events of other systems.
class SeasonLog : public game::GameListener {
public:
    void onSeasonChanged(Season const* o, Season const* n) override
    {
        seasons.push_back({o, n});
        if (log) log->push_back("season");
    }
    void onThemeChanged(Theme const* o, Theme const* n) override { themes.push_back({o, n}); }

    std::vector<std::pair<Season const*, Season const*>> seasons;
    std::vector<std::pair<Theme const*, Theme const*>> themes;
    std::vector<std::string>* log = nullptr;
};

// Writes the same word for whatever ticket opens, so it suits a test in which the low-stock ticket
// is the one expected.
class TicketLog : public game::TicketListener {
public:
    explicit TicketLog(std::vector<std::string>* log_) : log(log_) {}
    void onTicketOpened(game::Ticket*) override { log->push_back("stock"); }
    std::vector<std::string>* log;
};

class MerchantLog : public game::eco::MerchantListener {
public:
    explicit MerchantLog(std::vector<std::string>* log_) : log(log_) {}
    void onMerchantLeft() override
    {
        log->push_back("merchant");
        // Runs at the moment the merchant leaves, so a test can sample the state of other systems
        // in the middle of a tick.
        if (onLeft) onLeft();
    }
    std::vector<std::string>* log;
    std::function<void()> onLeft;
};

class GameInstanceTest : public ::testing::Test {
protected:
    GameInstanceTest()
    {
        // The hook has to be filled in before the game is made, because the set-up runs while the
        // fixture is still being constructed: the first test finds the count at 1 without calling
        // start.
        content->initializeContent = [this](GameInstance* g) {
            ++contentSetUps;
            g->setTheme("summer");
            g->getGlobalStock().createStock(world.coins.get(), 1000.0f);
        };
        game.reset(new GameInstance(content));
        map = new game::map::TileMap(16, 16);
        game->setTileMap(map);
    }
    // Ends the game while the log, calendar and world are still alive. A test or a derived fixture
    // may have ended it already; resetting an empty pointer does nothing.
    ~GameInstanceTest() override { game.reset(); }

    // The interval decides which pass of the update reaches the object. When it is updated, it
    // writes its word to the shared log and counts the call.
    LogObject* addObject(game::map::UpdateInterval interval, std::string const& word)
    {
        LogObject* o = new LogObject(interval, &log, word);
        map->add(o);
        return o;
    }

    // Calls update once per second instead of passing the whole time at once, because one call
    // runs at most one second tick: update(10.0f) would give a single tick, tick(10) gives ten.
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i) game->update(1.0f);
    }

    instancetest::World world;
    instancetest::Calendar calendar;
    int contentSetUps = 0;
    std::vector<std::string> log;
    // The game's content: its set-up counts itself; tests add hooks.
    std::shared_ptr<game::ContentHooks> content = std::make_shared<game::ContentHooks>();
    std::unique_ptr<GameInstance> game;
    game::map::TileMap* map = nullptr;
};

TEST_F(GameInstanceTest, ConstructorRunsContentSetUpAndBecomesCurrent)
{
    EXPECT_EQ(1, contentSetUps);
    EXPECT_EQ(game.get(), GameInstance::current);
    EXPECT_EQ(game.get(), GameInstance::getCurrent());
    EXPECT_EQ(&calendar.summerTheme, game->getTheme());
    // Setting the theme also stores its name as a property, next to the pointer the game keeps.
    EXPECT_EQ("summer", game->getProperties().get("theme", std::string()));
    EXPECT_EQ(game.get(), map->getGame());
    game.reset();
    EXPECT_EQ(nullptr, GameInstance::current);
}

TEST_F(GameInstanceTest, UpdateRunsAtMostOneSecondTickPerCall)
{
    LogObject* frame = addObject(UpdateInterval_EveryFrame, "frame");
    LogObject* second = addObject(UpdateInterval_EverySecond, "second");

    // The frame pass gets the whole 2.5 s, while the second pass gets a fixed step of 1 s however
    // long the frame was.
    game->update(2.5f);
    EXPECT_EQ(1, frame->updates);
    EXPECT_FLOAT_EQ(2.5f, frame->lastDt);
    EXPECT_EQ(1, second->updates);
    EXPECT_FLOAT_EQ(1.0f, second->lastDt);

    // 1.5 s were kept: one more tick, then 0.5 s remain.
    game->update(0.0f);
    EXPECT_EQ(2, second->updates);
    game->update(0.0f);
    EXPECT_EQ(2, second->updates);
    // The 0.5 s kept from before and the 0.5 s passed here make up the third full second.
    game->update(0.5f);
    EXPECT_EQ(3, second->updates);
    // The frame pass ran in all four calls, including the two with no time passed.
    EXPECT_EQ(4, frame->updates);
}

TEST_F(GameInstanceTest, TenSecondPassFollowsTheSecondPassOfTheTenthTick)
{
    addObject(UpdateInterval_EverySecond, "second");
    LogObject* ten = addObject(UpdateInterval_EveryTenSeconds, "ten");

    tick(9);
    EXPECT_EQ(0, ten->updates);
    tick(1);
    ASSERT_EQ(1, ten->updates);
    EXPECT_FLOAT_EQ(10.0f, ten->lastDt);
    // Ten ticks leave ten "second" entries at indexes 0 to 9, and the ten-second pass adds its
    // word at index 10. The other order within the tenth tick would swap the last two.
    ASSERT_EQ(11u, log.size());
    EXPECT_EQ("second", log[9]);
    EXPECT_EQ("ten", log[10]);

    // The count of ticks starts over after a ten-second pass, so the next one comes at tick 20.
    tick(10);
    EXPECT_EQ(2, ten->updates);
}

TEST_F(GameInstanceTest, SecondTickRunsItsSystemsInOrder)
{
    // Every system leaves a trace on the first tick: the low-stock ticket, the merchant
    // leaving, the respawn group's countdown, the map objects and the season change.
    game->getGlobalStock().addLowStockWarning(15, "T_LOW", world.coins.get(), 10.0f, 1.0f);
    TicketLog tickets(&log);
    game->getTicketHandler().addListener(&tickets);
    MerchantLog merchantLog(&log);
    game->getMerchant().addListener(&merchantLog);
    // One second of stay runs out on the first tick, which makes the merchant leave within the
    // update under test.
    game->getMerchant().setState(game::eco::MerchantState_Available, 1.0f);
    game::map::RespawnGroup* group = new game::map::RespawnGroup();
    // The respawn group writes no word to the log. Its trace is the countdown, which is 0 until
    // the respawn groups run and 30 afterwards, so sampling it from two callbacks shows when they
    // ran.
    group->maxInterval = 30.0f;
    game->getRespawnHandler().add(group);
    // A value of -1 matches neither expected countdown, so a callback that was not run cannot pass
    // for one that was.
    float countdownAtMerchant = -1.0f;
    float countdownAtMap = -1.0f;
    merchantLog.onLeft = [&]() { countdownAtMerchant = group->countdown; };
    addObject(UpdateInterval_EverySecond, "map")->onUpdate = [&]() { countdownAtMap = group->countdown; };
    // This object must stay silent, as a single tick does not reach the ten-second pass; "ten" is
    // missing from the expected list for that reason.
    addObject(UpdateInterval_EveryTenSeconds, "ten");
    SeasonLog seasons;
    seasons.log = &log;
    // The duration is changed before the season is set, because setSeason loads the countdown from
    // it. With 1 s the season ends on the first tick.
    calendar.summer.setDuration(1.0f);
    game->setSeason(&calendar.summer);
    // The listener joins after setSeason, so the word "season" can only come from the switch
    // during the update. Clearing the log drops whatever the set-up wrote.
    game->addListener(&seasons);
    log.clear();

    game->update(1.0f);
    EXPECT_EQ((std::vector<std::string>{"stock", "merchant", "map", "season"}), log);
    // The respawn groups run after the merchant and before the map objects.
    EXPECT_FLOAT_EQ(0.0f, countdownAtMerchant);
    EXPECT_FLOAT_EQ(30.0f, countdownAtMap);
    EXPECT_EQ(game::eco::MerchantState_Unavailable, game->getMerchant().getState());
    // The listeners are locals and are destroyed before the fixture ends the game, so they must be
    // taken off here.
    game->getTicketHandler().removeListener(&tickets);
    game->getMerchant().removeListener(&merchantLog);
    game->removeListener(&seasons);
}

TEST_F(GameInstanceTest, SeasonsCycleAndTheThemeFollowsOnlyAtItsOwnSeasons)
{
    SeasonLog listener;
    game->addListener(&listener);
    game->setSeason("summer");
    EXPECT_FLOAT_EQ(900.0f, game->getSeasonCountdown());
    EXPECT_EQ("summer", game->getProperties().get("season", std::string()));
    EXPECT_TRUE(listener.themes.empty());  // summer was already the theme

    // A season lasts 900 s here. After 899 ticks 1 s is left and it is still summer; the next tick
    // brings autumn.
    tick(899);
    EXPECT_EQ(&calendar.summer, game->getSeason());
    EXPECT_FLOAT_EQ(1.0f, game->getSeasonCountdown());
    tick(1);
    EXPECT_EQ(&calendar.autumn, game->getSeason());
    // Autumn brings no theme of its own, so the summer theme stays and no theme change is
    // reported.
    EXPECT_TRUE(listener.themes.empty());
    EXPECT_EQ(&calendar.summerTheme, game->getTheme());

    tick(900);
    EXPECT_EQ(&calendar.winter, game->getSeason());
    ASSERT_EQ(1u, listener.themes.size());
    EXPECT_EQ(&calendar.summerTheme, listener.themes[0].first);
    EXPECT_EQ(&calendar.winterTheme, listener.themes[0].second);
    EXPECT_EQ("winter", game->getProperties().get("theme", std::string()));

    // Spring leads back to the summer theme, which makes this the second theme change in three
    // season switches.
    tick(900);
    EXPECT_EQ(&calendar.spring, game->getSeason());
    EXPECT_EQ(&calendar.summerTheme, game->getTheme());
    ASSERT_EQ(2u, listener.themes.size());

    // The four changes are none to summer, summer to autumn, autumn to winter and winter to
    // spring, so index 3 holds the last one.
    ASSERT_EQ(4u, listener.seasons.size());
    EXPECT_EQ(nullptr, listener.seasons[0].first);
    EXPECT_EQ(&calendar.winter, listener.seasons[3].first);
    EXPECT_EQ(&calendar.spring, listener.seasons[3].second);
    game->removeListener(&listener);
}

TEST_F(GameInstanceTest, ThemeChosenDuringASeasonSurvivesTheSwitch)
{
    game->setSeason(&calendar.summer);
    // Set after the season, since entering summer would bring its own theme. The switch to autumn
    // then leaves the chosen theme alone.
    game->setTheme(&calendar.winterTheme);
    tick(900);
    EXPECT_EQ(&calendar.autumn, game->getSeason());
    EXPECT_EQ(&calendar.winterTheme, game->getTheme());
}

TEST_F(GameInstanceTest, NoSeasonRemovesThePropertyAndStopsTheCountdown)
{
    game->setSeason(&calendar.summer);
    // The cast selects the overload that takes a Season pointer; setSeason also accepts a name.
    game->setSeason(static_cast<Season const*>(nullptr));
    EXPECT_FALSE(game->getProperties().contains("season"));
    EXPECT_FLOAT_EQ(0.0f, game->getSeasonCountdown());
    // Longer than a whole season of 900 s, so a countdown that was still running would show up as
    // a new season.
    tick(1000);
    EXPECT_EQ(nullptr, game->getSeason());
}

// A class for the production modifiers.
class PlainClass : public game::map::BuildingClass {
public:
    explicit PlainClass(std::string const& id) : BuildingClass(id, 1, 1, 0) {}
    // No tile is locked and, below, any place is accepted, so placement plays no part in the
    // modifier tests.
    std::map<game::map::Coordinate, game::map::TileLockInfo> getTileLockFor(game::map::Building const*,
                                                                            game::map::TileMap const*, int,
                                                                            int) const override
    {
        return {};
    }
    bool canBePlacedAt(game::map::Building*, game::map::TileMap const*, int, int,
                       game::map::IPlacementFeedbackReceiver*) const override
    {
        return true;
    }
};

TEST_F(GameInstanceTest, ModifiersStorePercentsAndSetFactors)
{
    struct Case {
        const char* key;
        int percent;
        // A pointer to a member lets one loop read a different factor of the game for each row of
        // the table.
        float GameInstance::*factor;
    };
    // The percents all differ and none is 100, so a key that set the wrong factor, or none, would
    // be noticed.
    const Case cases[] = {
        {"mod_taxes", 150, &GameInstance::modTaxes},
        {"mod_happiness", 50, &GameInstance::modHappiness},
        {"mod_effort", 200, &GameInstance::modEffort},
        {"mod_rest", 75, &GameInstance::modRest},
        {"mod_consumption_rate_home", 120, &GameInstance::modConsumptionRateHome},
        {"mod_consumption_rate_food", 80, &GameInstance::modConsumptionRateFood},
        {"mod_consumption_rate_water", 81, &GameInstance::modConsumptionRateWater},
        {"mod_consumption_rate_clothes", 82, &GameInstance::modConsumptionRateClothes},
        {"mod_consumption_rate_jewels", 83, &GameInstance::modConsumptionRateJewels},
        {"mod_consumption_rate_church", 84, &GameInstance::modConsumptionRateChurch},
        {"mod_consumption_rate_tavern", 85, &GameInstance::modConsumptionRateTavern},
        {"mod_consumption_rate_jousting", 86, &GameInstance::modConsumptionRateJousting},
        {"mod_consumption_rate_market", 87, &GameInstance::modConsumptionRateMarket},
        {"mod_consumption_rate_decoration", 88, &GameInstance::modConsumptionRateDecoration},
        {"mod_consumption_rate_idle", 89, &GameInstance::modConsumptionRateIdle},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        // The keys of the earlier rows are already set at this point, so this also shows that they
        // left the present factor at 1.
        EXPECT_FLOAT_EQ(1.0f, (*game).*(c.factor));
        game->setModifier(c.key, c.percent);
        EXPECT_FLOAT_EQ(c.percent / 100.0f, (*game).*(c.factor));
        // The property keeps the whole percent while the factor is a fraction: 150 is stored for a
        // factor of 1.5. The default of -1 would give away a missing property.
        EXPECT_EQ(c.percent, game->getProperties().get(c.key, -1));
    }
}

TEST_F(GameInstanceTest, TaxModifierRecalculatesTheEffectiveRate)
{
    // Works out the effective rate at a factor of 1, as the value to compare with.
    game->getEconomy().recalculate();
    EXPECT_FLOAT_EQ(0.25f, game->getEconomy().getEffectiveTaxRate());
    game->setModifier("mod_taxes", 150);
    EXPECT_FLOAT_EQ(1.5f, game->modTaxes);
    // 0.25 * 1.5 = 0.375. The test does not recalculate again, so setModifier must have done it;
    // the base rate stays at 0.25.
    EXPECT_FLOAT_EQ(0.375f, game->getEconomy().getEffectiveTaxRate());
    EXPECT_FLOAT_EQ(0.25f, game->getEconomy().getTaxRate());
}

TEST_F(GameInstanceTest, ProductionModifiersNeedARegisteredClass)
{
    // Constructing the class is enough to register it under its id, which is the part of the
    // modifier key after "mod_production_".
    PlainClass bakery("building_bakery");
    game->setModifier("mod_production_building_bakery", 130);
    EXPECT_FLOAT_EQ(1.3f, game->getProductionModifier(&bakery));
    EXPECT_EQ(130, game->getProperties().get("mod_production_building_bakery", -1));

    // Neither key can be resolved: one names a building class that does not exist, the other is no
    // known modifier. Both are dropped without leaving a property behind.
    game->setModifier("mod_production_building_nothing", 130);
    game->setModifier("mod_unknown", 130);
    EXPECT_FALSE(game->getProperties().contains("mod_production_building_nothing"));
    EXPECT_FALSE(game->getProperties().contains("mod_unknown"));

    // The theme's factor multiplies in.
    PlainClass mill("building_mill");
    calendar.summerTheme.setProductionFactor(&mill, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, game->getProductionModifier(&mill));
    game->setModifier("mod_production_building_mill", 300);
    // 300 percent gives 3.0, and 3.0 * 0.5 from the theme makes 1.5.
    EXPECT_FLOAT_EQ(1.5f, game->getProductionModifier(&mill));
    // Back to the neutral factor before mill, a local, goes out of scope while the theme lives on.
    calendar.summerTheme.setProductionFactor(&mill, 1.0f);
}

// Puts the listener's name in front of the key, so one log can tell several listeners apart.
class KeyLog : public game::UnlockListener {
public:
    KeyLog(std::vector<std::string>* log_, std::string name_) : log(log_), name(std::move(name_)) {}
    void onKeyUnlocked(std::string const& key) override { log->push_back(name + ":" + key); }
    void onKeyAllowedChanged(std::string const& key, bool allowed) override
    {
        log->push_back(name + ":" + key + (allowed ? "=1" : "=0"));
    }
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(GameInstanceTest, UnlockingTellsListenersLastFirstAndOnlyOnce)
{
    KeyLog a(&log, "a");
    KeyLog b(&log, "b");
    game->addListener(&a);
    game->addListener(&b);
    game->addListener(&a);  // duplicate ignored

    // The result tells whether the key was new. The second call returns false and notifies nobody,
    // so the log holds one entry per listener.
    EXPECT_TRUE(game->unlockKey("farm"));
    EXPECT_FALSE(game->unlockKey("farm"));
    EXPECT_EQ((std::vector<std::string>{"b:farm", "a:farm"}), log);
    EXPECT_TRUE(game->isKeyUnlocked("farm"));
    std::vector<std::string> keys{"farm", "mill"};
    // The range counts as unlocked only when all its keys are, and "mill" is still missing.
    EXPECT_FALSE(game->areKeysUnlocked(keys.begin(), keys.end()));
    game->unlockKey("mill");
    EXPECT_TRUE(game->areKeysUnlocked(keys.begin(), keys.end()));

    game->removeListener(&a);
    game->removeListener(&b);
}

TEST_F(GameInstanceTest, AllowedKeysHaveThreeStates)
{
    KeyLog a(&log, "a");
    game->addListener(&a);
    // A key that was never set is neither allowed nor disallowed; that is the third state.
    EXPECT_FALSE(game->isKeyAllowed("erase"));
    EXPECT_FALSE(game->isKeyDisallowed("erase"));

    game->setKeyAllowed("erase", false);
    // Setting the same value again is no change and is not reported, so the log has a single "=0"
    // entry.
    game->setKeyAllowed("erase", false);
    EXPECT_TRUE(game->isKeyDisallowed("erase"));
    EXPECT_FALSE(game->isKeyAllowed("erase"));
    game->setKeyAllowed("erase", true);
    EXPECT_TRUE(game->isKeyAllowed("erase"));
    EXPECT_EQ((std::vector<std::string>{"a:erase=0", "a:erase=1"}), log);
    game->removeListener(&a);
}

// Removes itself, or another listener, while being called.
class SelfRemover : public game::ConstructionListener {
public:
    SelfRemover(GameInstance* g, std::vector<std::string>* log_, std::string name_)
        : game(g), log(log_), name(std::move(name_))
    {
    }
    void onBuildingsChanged() override
    {
        log->push_back(name);
        if (removeSelf) game->removeListener(this);
        if (other) game->removeListener(other);
    }
    GameInstance* game;
    std::vector<std::string>* log;
    std::string name;
    bool removeSelf = false;
    SelfRemover* other = nullptr;
};

TEST_F(GameInstanceTest, ListenersMayRemoveThemselvesWhileCalled)
{
    SelfRemover a(game.get(), &log, "a");
    SelfRemover b(game.get(), &log, "b");
    SelfRemover c(game.get(), &log, "c");
    game->addListener(&a);
    game->addListener(&b);
    game->addListener(&c);
    // c was added last and is called first, so it leaves the list while b and a still wait for
    // their calls.
    c.removeSelf = true;

    game->notifyBuildingsChanged();
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), log);
    game->notifyBuildingsChanged();
    // The log was not cleared: the first three entries are from the first round, and the second
    // adds only b and a.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "b", "a"}), log);
    // c has already removed itself, so only the other two are left to take off.
    game->removeListener(&a);
    game->removeListener(&b);
}

// One object for three interfaces, so a single log shows the order across the different kinds of
// event.
class ProductionLog : public game::ProductionListener, public game::TradeListener, public game::ScenarioListener {
public:
    explicit ProductionLog(std::vector<std::string>* log_) : log(log_) {}
    void onResourceProduced(game::map::Unit*, game::eco::Resource const* r, float amount) override
    {
        // The cast to int keeps the text short: std::to_string on 3.0f would give "3.000000".
        log->push_back("listener:" + r->getName() + ":" + std::to_string(static_cast<int>(amount)));
    }
    void onTaxCollected(game::eco::ResourceAmount const& a) override
    {
        log->push_back("listener:tax:" + std::to_string(static_cast<int>(a.amount)));
    }
    void onScenarioFinished() override { log->push_back("listener:finished"); }
    std::vector<std::string>* log;
};

TEST_F(GameInstanceTest, ContentHearsOfEventsAfterTheListeners)
{
    ProductionLog listener(&log);
    // ProductionLog is a listener of three kinds, so without the cast the overloads of addListener
    // would be ambiguous. It has to be added once per kind.
    game->addListener(static_cast<game::ProductionListener*>(&listener));
    game->addListener(static_cast<game::TradeListener*>(&listener));
    game->addListener(static_cast<game::ScenarioListener*>(&listener));
    // The hooks can still be filled in after the game was made, because the fixture and the game
    // share the same content object.
    content->onResourceProduced = [this](game::map::Unit*, game::eco::Resource const* r, float a) {
        log.push_back("content:" + r->getName() + ":" + std::to_string(static_cast<int>(a)));
    };
    content->onTaxCollected = [this](game::eco::ResourceAmount const& a) {
        log.push_back("content:tax:" + std::to_string(static_cast<int>(a.amount)));
    };
    content->onScenarioFinished = [this](GameInstance* g) {
        EXPECT_EQ(game.get(), g);
        log.push_back("content:finished");
    };

    game->notifyResourceProduced(nullptr, game::eco::ResourceAmount(world.wood.get(), 3.0f));
    game->notifyTaxCollected(game::eco::ResourceAmount(world.coins.get(), 12.0f));
    game->notifyScenarioFinished();
    EXPECT_EQ((std::vector<std::string>{"listener:wood:3", "content:wood:3", "listener:tax:12", "content:tax:12",
                                        "listener:finished", "content:finished"}),
              log);
    game->removeListener(static_cast<game::ProductionListener*>(&listener));
    game->removeListener(static_cast<game::TradeListener*>(&listener));
    game->removeListener(static_cast<game::ScenarioListener*>(&listener));
}

TEST_F(GameInstanceTest, HintsAddressOnlyThirtyTwoBits)
{
    EXPECT_FALSE(game->isHintEnabled(GameInstance::Hint_Taxes));
    game->enableHint(GameInstance::Hint_Taxes);
    // 31 is the highest bit of a 32-bit mask and must still work.
    game->enableHint(31);
    EXPECT_TRUE(game->isHintEnabled(GameInstance::Hint_Taxes));
    EXPECT_TRUE(game->isHintEnabled(31));
    EXPECT_FALSE(game->isHintEnabled(GameInstance::Hint_Wishes));
    game->disableHint(GameInstance::Hint_Taxes);
    EXPECT_FALSE(game->isHintEnabled(GameInstance::Hint_Taxes));

    // In C++, shifting a 32-bit value by 32 or more is undefined, and on common processors it
    // wraps, so 32 would hit bit 0. Such numbers have to be ignored, both when set and when asked
    // for.
    game->enableHint(40);
    game->enableHint(32);
    EXPECT_FALSE(game->isHintEnabled(32));
    EXPECT_FALSE(game->isHintEnabled(40));
    EXPECT_FALSE(game->isHintEnabled(8));  // 40 mod 32 stays untouched
    EXPECT_FALSE(game->isHintEnabled(0));
}

TEST_F(GameInstanceTest, FastForwardNeverGoesBelowZero)
{
    game->setFastForward(5.0f);
    EXPECT_TRUE(game->isFastForward());
    // The remaining time is mirrored in the properties. The default of -1 tells a missing property
    // from one that is 0.
    EXPECT_FLOAT_EQ(5.0f, game->getProperties().get("fastforward", -1.0f));
    game->consumeFastForward(2.0f);
    EXPECT_FLOAT_EQ(3.0f, game->getProperties().get("fastforward", -1.0f));
    // Only 3 are left and 10 are taken, so the result stops at 0 instead of -7, and the property
    // follows.
    game->consumeFastForward(10.0f);
    EXPECT_FALSE(game->isFastForward());
    EXPECT_FLOAT_EQ(0.0f, game->getFastForward());
    EXPECT_FLOAT_EQ(0.0f, game->getProperties().get("fastforward", -1.0f));
}

TEST_F(GameInstanceTest, NewGameStartPreparesObjectsAndFastForward)
{
    // The objects have to be on the map before start, which prepares those it finds there once for
    // the new game.
    LogObject* first = addObject(UpdateInterval_EverySecond, "a");
    LogObject* second = addObject(UpdateInterval_EverySecond, "b");
    content->onGameStarted = [this](GameInstance*) { log.push_back("started"); };
    content->startMapSession = [this](GameInstance*) { log.push_back("session"); };

    game->start(true);
    EXPECT_TRUE(game->getIsNewGame());
    EXPECT_EQ(1, first->newGameInits);
    EXPECT_EQ(1, second->newGameInits);
    // A new game begins with 60 s of fast forward, written to the property as well.
    EXPECT_FLOAT_EQ(60.0f, game->getFastForward());
    EXPECT_FLOAT_EQ(60.0f, game->getProperties().get("fastforward", -1.0f));
    EXPECT_EQ((std::vector<std::string>{"started", "session"}), log);
    // The economy was recalculated: default needs-free happiness.
    EXPECT_FLOAT_EQ(0.5625f, game->getEconomy().getHappiness());
}

TEST_F(GameInstanceTest, ContinuedGameStartsOnlyTheSession)
{
    LogObject* object = addObject(UpdateInterval_EverySecond, "a");
    // The same hooks as for a new game, so that the missing "started" entry means the hook was
    // left out and not merely unset.
    content->onGameStarted = [this](GameInstance*) { log.push_back("started"); };
    content->startMapSession = [this](GameInstance*) { log.push_back("session"); };

    game->start(false);
    EXPECT_FALSE(game->getIsNewGame());
    EXPECT_EQ(0, object->newGameInits);
    EXPECT_FALSE(game->isFastForward());
    EXPECT_EQ((std::vector<std::string>{"session"}), log);
}

TEST_F(GameInstanceTest, MapNameAndTutorial)
{
    EXPECT_FALSE(game->isTutorial());
    // The map name is read from the properties, so writing the property changes both answers
    // without loading a map.
    game->getProperties().put("map", "Tutorial.tmm");
    EXPECT_EQ("Tutorial.tmm", game->getMapName());
    EXPECT_TRUE(game->isTutorial());
    game->getProperties().put("map", "sandbox_coast.tmm");
    EXPECT_FALSE(game->isTutorial());
}

TEST_F(GameInstanceTest, TotalAmountCountsTheGlobalStock)
{
    game->getGlobalStock().getStockFor(world.coins.get())->setAmount(40.0f);
    EXPECT_FLOAT_EQ(40.0f, game->getTotalResourceAmount(world.coins.get()));
    EXPECT_FLOAT_EQ(0.0f, game->getResourceAmountInBuildings(world.coins.get()));
    // The content set up a stock for coins but none for stone; a resource without a stock counts
    // as 0.
    EXPECT_FLOAT_EQ(0.0f, game->getTotalResourceAmount(world.stone.get()));
}

TEST_F(GameInstanceTest, PlacingAnObjectUnlocksThroughTheTileMap)
{
    // The tile map reaches the game's ticket handler and key unlocking through its hooks.
    ASSERT_TRUE(game::map::tileMapHooks().ticketHandlerOf);
    EXPECT_EQ(&game->getTicketHandler(), game::map::tileMapHooks().ticketHandlerOf(game.get()));
    // The game is passed to the hook as an argument, and the result is then read from that same
    // game.
    game::map::tileMapHooks().unlockKey(game.get(), "quarry_constructed");
    EXPECT_TRUE(game->isKeyUnlocked("quarry_constructed"));
}

}  // namespace

namespace {

// Counts as an inhabitant, which is what makes a unit with this controller matter to the homeless
// check.
class Townie : public game::map::UnitController {
public:
    Townie() : UnitController("test_townie") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
};

// A unit that asks for no updates, draws nothing and saves nothing; it exists to stand on the map
// and be counted.
class TestUnit : public game::map::Unit {
public:
    TestUnit() { setController(new Townie()); }
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

class UnitGameTest : public GameInstanceTest {
protected:
    UnitGameTest() { game::map::UnitController::registerType<Townie>("test_townie"); }
    ~UnitGameTest() override
    {
        // The game and its units must be gone before their controller type is unregistered. The
        // base destructor would end the game too, but runs only after this body.
        game.reset();
        game::map::UnitController::unregisterType("test_townie");
    }
};

TEST_F(UnitGameTest, HomelessInhabitantsKeepOneTicketOpen)
{
    game::map::BuildingClass house("test_house", 2, 2, 0);
    game::map::Building* home = new game::map::Building("test_house", &house);
    map->add(home);
    TestUnit* first = new TestUnit();
    TestUnit* second = new TestUnit();
    map->add(first);
    map->add(second);
    // Finds the homeless ticket by its type and the game; null means that none is open.
    auto open = [this]() {
        return game->getTicketHandler().findTicket(game::TicketType_UnitHomeless, game.get(), nullptr);
    };

    // Starting the game already runs the homeless check, even for a continued game, so the ticket
    // is there before the first explicit call.
    game->start(false);
    game::Ticket* ticket = open();
    ASSERT_NE(nullptr, ticket);
    // The same two units are still homeless: the open ticket is kept and no second one is added.
    game->checkHomeless();
    EXPECT_EQ(ticket, open());
    EXPECT_EQ(1u, game->getTicketHandler().getTickets().size());

    // One of the two units still has no home, so the ticket stays. It closes once the second is
    // housed as well.
    first->setHome(home);
    game->checkHomeless();
    EXPECT_EQ(ticket, open());
    second->setHome(home);
    game->checkHomeless();
    EXPECT_EQ(nullptr, open());

    // The units let go of the building before the game ends. The game ends inside the test because
    // house is a local that the building refers to.
    first->setHome(nullptr);
    second->setHome(nullptr);
    game.reset();
}

TEST_F(UnitGameTest, BuildingsCountOnlyOutputsOutsideTheGlobalStock)
{
    game::map::BuildingClass bakery("test_bakery", 2, 2, 0);
    bakery.addResourceSlot(game::map::ResourceSlotClass(20.0f, world.wood.get(), game::map::ResourceSlot_Input));
    bakery.addResourceSlot(game::map::ResourceSlotClass(20.0f, world.coins.get(), game::map::ResourceSlot_Output));
    game::map::BuildingClass depot("test_depot", 2, 2, 0);
    // The Global flag ties the depot's slot to the game's global stock instead of giving it one of
    // its own; the pointer comparison below confirms this.
    depot.addResourceSlot(game::map::ResourceSlotClass(
        20.0f, world.coins.get(), game::map::ResourceSlot_Output | game::map::ResourceSlot_Global));
    game::map::Building* shop = new game::map::Building("test_bakery", &bakery);
    game::map::Building* store = new game::map::Building("test_depot", &depot);
    map->add(shop);
    map->add(store);
    // Slots keep the order in which the class declared them: index 0 is the wood input, index 1
    // the coins output.
    shop->getResourceSlots()[0]->getStock()->setAmount(7.0f);
    shop->getResourceSlots()[1]->getStock()->setAmount(5.0f);
    game->getGlobalStock().getStockFor(world.coins.get())->setAmount(30.0f);

    ASSERT_EQ(game->getGlobalStock().getStockFor(world.coins.get()), store->getResourceSlots()[0]->getStock());
    // The depot's slot shows the 30 coins of the global stock and is left out. Counting it would
    // give 35 here and 65 in the total, with the same coins counted twice.
    EXPECT_FLOAT_EQ(5.0f, game->getResourceAmountInBuildings(world.coins.get()));
    EXPECT_FLOAT_EQ(35.0f, game->getTotalResourceAmount(world.coins.get()));
    // Inputs do not count.
    EXPECT_FLOAT_EQ(0.0f, game->getResourceAmountInBuildings(world.wood.get()));
    // The building classes are locals, so the game with its buildings has to end before they do.
    game.reset();
}

// Buildings joining and leaving the map after a first count are counted, and no longer.
TEST_F(UnitGameTest, BuildingsCountedFollowTheMap)
{
    game::map::BuildingClass bakery("test_bakery", 2, 2, 0);
    bakery.addResourceSlot(game::map::ResourceSlotClass(20.0f, world.coins.get(), game::map::ResourceSlot_Output));
    auto shopWith = [&](float amount) {
        game::map::Building* shop = new game::map::Building("test_bakery", &bakery);
        shop->getResourceSlots()[0]->getStock()->setAmount(amount);
        return shop;
    };
    game::map::Building* first = shopWith(2.0f);
    map->add(first);
    // A unit among the map objects must not disturb the counting of buildings.
    map->add(new TestUnit());
    EXPECT_FLOAT_EQ(2.0f, game->getResourceAmountInBuildings(world.coins.get()));
    game::map::Building* second = shopWith(3.0f);
    map->add(second);
    EXPECT_FLOAT_EQ(5.0f, game->getResourceAmountInBuildings(world.coins.get()));
    // The amount changes after a count was made, and the next count sees it: 4 + 3 = 7. Amounts
    // are therefore read afresh, not remembered from the count before.
    first->getResourceSlots()[0]->getStock()->setAmount(4.0f);
    EXPECT_FLOAT_EQ(7.0f, game->getResourceAmountInBuildings(world.coins.get()));
    // Once removed from the map the building is the test's to delete, and the count falls to the 3
    // coins of the second shop.
    map->remove(first);
    delete first;
    EXPECT_FLOAT_EQ(3.0f, game->getResourceAmountInBuildings(world.coins.get()));
    game.reset();
}

// A building on the map that gains an output slot (a mine taking over its deposit) is counted
// by its first output slot of the resource from then on.
TEST_F(UnitGameTest, SlotsGainedOnTheMapAreCounted)
{
    game::map::BuildingClass mine("test_mine", 2, 2, 0);
    mine.addResourceSlot(game::map::ResourceSlotClass(20.0f, world.coins.get(), game::map::ResourceSlot_Output));
    // The slots made below refer to these classes, which are locals, so the game is ended before
    // the test returns.
    game::map::ResourceSlotClass deposit(20.0f, world.coins.get(), game::map::ResourceSlot_Output);
    game::map::ResourceSlotClass stoneDeposit(20.0f, world.stone.get(), game::map::ResourceSlot_Output);
    game::map::Building* building = new game::map::Building("test_mine", &mine);
    building->getResourceSlots()[0]->getStock()->setAmount(2.0f);
    map->add(building);
    EXPECT_FLOAT_EQ(2.0f, game->getResourceAmountInBuildings(world.coins.get()));
    // Counts stone before the building has a slot for it, so a later count must notice that the
    // building has gained one.
    EXPECT_FLOAT_EQ(0.0f, game->getResourceAmountInBuildings(world.stone.get()));

    game::map::ResourceSlot* first = new game::map::ResourceSlot(building, &deposit);
    first->getStock()->setAmount(9.0f);
    // With true the new slot goes ahead of the existing one and becomes the first coins output.
    // The count is then 9, not 2 and not 11, as one slot per building counts for a resource.
    building->addResourceSlot(first, true);
    EXPECT_FLOAT_EQ(9.0f, game->getResourceAmountInBuildings(world.coins.get()));
    game::map::ResourceSlot* stone = new game::map::ResourceSlot(building, &stoneDeposit);
    stone->getStock()->setAmount(4.0f);
    // The place in the list does not matter here, as this is the building's only slot for stone.
    building->addResourceSlot(stone, false);
    EXPECT_FLOAT_EQ(4.0f, game->getResourceAmountInBuildings(world.stone.get()));
    // Two ways to the same number: the scan has to agree with the normal count after the slots
    // have changed.
    EXPECT_EQ(game->scanResourceAmountInBuildings(world.coins.get()),
              game->getResourceAmountInBuildings(world.coins.get()));
    game.reset();
}

}  // namespace
