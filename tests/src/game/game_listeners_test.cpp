/*
 * Tests how a listener list delivers its events: the order of the calls, the handling of
 * duplicates and null, and what happens when the list changes while a notification is under way.
 * UnlockSource turns its own calls into notifications, and the Recorder listeners append their
 * name and arguments to one shared Log, so a single vector shows who was called and in which
 * order. A Recorder can also run a callback from inside onKeyUnlocked, through which tests add or
 * remove listeners in mid-notification. The last test uses none of this and calls the plain
 * listener types directly.
 */
#include "game/game_listeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zkutil/listener_support.h"

namespace {

// An event source with one list, as the game has one per interface.
class UnlockSource : public zkutil::ListenerSupport<game::UnlockListener> {
public:
    void unlock(std::string const& key) { notifyListeners(&game::UnlockListener::onKeyUnlocked, key); }
    void allow(std::string const& key, bool allowed)
    {
        notifyListeners(&game::UnlockListener::onKeyAllowedChanged, key, allowed);
    }
};

struct Log {
    std::vector<std::string> calls;
};

class Recorder : public game::UnlockListener {
public:
    Recorder(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    void onKeyUnlocked(std::string const& key) override
    {
        m_log.calls.push_back(m_name + ":" + key);
        // Calling an empty std::function throws, so the callback is optional. The entry is logged
        // first, so a listener that removes itself still shows up for that event.
        if (onCall) {
            onCall();
        }
    }
    void onKeyAllowedChanged(std::string const& key, bool allowed) override
    {
        m_log.calls.push_back(m_name + ":" + key + (allowed ? "+" : "-"));
    }
    std::function<void()> onCall;

private:
    std::string m_name;
    Log& m_log;
};

class ListenerSupportTest : public ::testing::Test {
protected:
    // Members are built in this order and the recorders keep a reference to log, so log has to
    // stay above them.
    Log log;
    UnlockSource source;
    Recorder a{"a", log};
    Recorder b{"b", log};
    Recorder c{"c", log};
};

}  // namespace

TEST_F(ListenerSupportTest, CalledLastToFirstWithArguments)
{
    source.addListener(&a);
    source.addListener(&b);
    source.addListener(&c);
    source.unlock("castle");
    source.allow("market", false);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"c:castle", "b:castle", "a:castle", "c:market-", "b:market-", "a:market-"}));
}

TEST_F(ListenerSupportTest, DuplicatesAndNullAreIgnored)
{
    source.addListener(&a);
    source.addListener(&b);
    // The second add does not move a to the end either: the order below is still b, a.
    source.addListener(&a);
    source.addListener(nullptr);
    EXPECT_EQ(source.getListenerCount(), 2u);
    source.unlock("k");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b:k", "a:k"}));

    source.removeListener(&a);
    source.removeListener(&a);  // not there any more: nothing happens
    log.calls.clear();
    source.unlock("k");
    EXPECT_EQ(log.calls, std::vector<std::string>{"b:k"});
}

TEST_F(ListenerSupportTest, SelfRemovalDuringANotification)
{
    source.addListener(&a);
    source.addListener(&b);
    source.addListener(&c);
    // b sits in the middle, so its removal during its own call must neither skip a nor call c
    // twice.
    b.onCall = [this] { source.removeListener(&b); };
    source.unlock("x");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"c:x", "b:x", "a:x"}));
    log.calls.clear();
    source.unlock("y");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"c:y", "a:y"}));
}

TEST_F(ListenerSupportTest, RemovedListenersAreNotCalledAndAddedOnesWaitForTheNext)
{
    source.addListener(&a);
    source.addListener(&b);
    source.addListener(&c);
    // c removes a (which may then be gone for good) and adds nothing; b adds a fresh listener.
    Recorder* late = new Recorder("late", log);
    // c is called first, so a is gone before its turn comes.
    c.onCall = [this] { source.removeListener(&a); };
    b.onCall = [this, late] { source.addListener(late); };
    source.unlock("x");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"c:x", "b:x"}));

    log.calls.clear();
    c.onCall = nullptr;
    b.onCall = nullptr;
    source.unlock("y");
    // late was added last and is therefore called first, one notification after it joined.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"late:y", "c:y", "b:y"}));
    // The list was given a plain pointer, so late leaves it before it is deleted.
    source.removeListener(late);
    delete late;
}

TEST_F(ListenerSupportTest, ListenerDeletedByAnotherDuringANotificationIsSkipped)
{
    Recorder* victim = new Recorder("victim", log);
    source.addListener(victim);
    source.addListener(&a);
    // a joined after victim and so is called before it. The running notification must not touch
    // the deleted pointer afterwards.
    a.onCall = [this, victim] {
        source.removeListener(victim);
        delete victim;
    };
    source.unlock("z");
    EXPECT_EQ(log.calls, std::vector<std::string>{"a:z"});
}

// Creating the interfaces directly compiles only while none of them has a pure virtual function.
TEST(GameListeners, EveryOperationDefaultsToNothing)
{
    // Each interface can be used as it is; a listener overrides only what it needs.
    game::ConstructionListener construction;
    construction.onBuildingConstructed(nullptr);
    construction.onBuildingConstructionStarted(nullptr, nullptr);
    construction.onBuildingsChanged();
    game::StreetConstructionListener street;
    game::BuildingRepairedListener repaired;
    repaired.onBuildingRepaired(nullptr);
    game::BuildingAssignListener assign;
    assign.onUnitWillBeAssigned(nullptr, nullptr, nullptr);
    assign.onUnitWillBeDeassigned(nullptr, nullptr);
    assign.onUnitAssigned(nullptr, nullptr, nullptr);
    assign.onUnitDeassigned(nullptr, nullptr);
    game::ProductionListener production;
    production.onResourceProduced(nullptr, nullptr, 1.5f);
    game::ScenarioListener scenario;
    scenario.onCenterToCastle();
    scenario.onScenarioFinished();
    game::UnlockListener unlock;
    unlock.onKeyUnlocked("k");
    unlock.onKeyAllowedChanged("k", true);
    game::TradeListener trade;
    game::GameListener gameListener;
    gameListener.onSeasonChanged(nullptr, nullptr);
    gameListener.onThemeChanged(nullptr, nullptr);
    (void)street;
    (void)trade;
}
