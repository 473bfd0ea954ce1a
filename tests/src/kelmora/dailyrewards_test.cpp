/*
 * Checks the daily prestige reward against a clock the tests move by hand: how much accrues, what
 * a grant changes, when the reminder is due and when returning offers the reward. Settings and the
 * time of the last grant go into the user profile under "dailyreward." keys, and the functions of
 * kelmora::dailyrewards work from these and the clock. Outcomes are read from return values, from
 * the profile and from the recorded notification calls. Profile and call record outlive a single
 * call, so the tables clear what they use before the next row.
 */
#include "kelmora/dailyrewards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/gameinstance.h"
#include "kelmora/catalogue.h"
#include "services_fixture.h"

namespace {

const double kHour = 3600.0;

class DailyRewards : public servicetest::Services {
protected:
    // The clock is a double while grants are stored as whole seconds, so the fraction is cut here
    // just as in the tests.
    DailyRewards() { lastGrant = static_cast<long long>(clock->value); }

    // Without these two texts scheduleNotification() schedules nothing, so a test that expects a
    // notification calls this first.
    void translate()
    {
        zkutil::StringTable::sharedTable().insert("T_GAMENAME", "Kelmora");
        zkutil::StringTable::sharedTable().insert("T_GAME_DAILYREWARD_NOTIFICATION", "Come back!");
    }
    // The remote configuration's values; a negative argument leaves the default.
    void configure(int tick, int perTick, int min, int max)
    {
        const std::pair<const char*, int> values[] = {{"dailyreward.tick", tick},
                                                      {"dailyreward.prestige_per_tick", perTick},
                                                      {"dailyreward.min", min},
                                                      {"dailyreward.max", max}};
        // The numbers are put exactly as passed; the row "a negative tick" relies on -60 reaching
        // the profile.
        for (auto const& v : values) {
            profile().put(v.first, v.second);
        }
    }
    // Reduces the computed reward to one number, 0 for none, and checks on each call that
    // isRewardReady() agrees with the list being non-empty.
    float reward()
    {
        const std::vector<game::eco::ResourceAmount> r = kelmora::dailyrewards::computeReward();
        EXPECT_LE(r.size(), 1u);
        EXPECT_EQ(!r.empty(), kelmora::dailyrewards::isRewardReady());
        if (r.empty()) {
            return 0.0f;
        }
        EXPECT_EQ(&kelmora::resources::prestige, r[0].resource);
        return r[0].amount;
    }
    std::vector<platform::CallRecord> scheduled() const { return calls("notifications", "schedule"); }

    long long lastGrant = 0;
};

TEST_F(DailyRewards, PrestigeAccruesPerWholeTickUpToTheCap)
{
    // Whole ticks count, then the cap, then the minimum. 2.5 h are 9000 s, or 2 full ticks of 3600
    // s, hence 2; 10 h would give 10 but stop at 5. With a minimum of 3, three ticks give 3, which
    // does not exceed it, hence 0.
    const struct Case {
        const char* name;
        bool configured;
        int tick, perTick, min, max;
        double sinceGrant;
        float expected;
    } cases[] = {
        {"2.5 h give 2", true, 3600, 1, 0, 5, 2.5 * kHour, 2.0f},
        {"10 h give the cap", true, 3600, 1, 0, 5, 10 * kHour, 5.0f},
        {"59 min give nothing", true, 3600, 1, 0, 5, 59 * 60.0, 0.0f},
        {"two per tick", true, 3600, 2, 0, 5, 2 * kHour, 4.0f},
        {"the defaults never give anything", false, 0, 0, 0, 0, 1000 * kHour, 0.0f},
        {"an amount must exceed the minimum", true, 3600, 1, 3, 5, 3 * kHour, 0.0f},
        {"tick 0", true, 0, 1, 0, 5, 10 * kHour, 0.0f},
        {"a negative tick", true, -60, 1, 0, 5, 10 * kHour, 0.0f},
        {"no prestige per tick", true, 3600, 0, 0, 5, 10 * kHour, 0.0f},
        {"a negative minimum lets no empty amount through", true, 3600, 1, -3, 5, 30 * 60.0, 0.0f},
        {"a negative minimum with a whole tick", true, 3600, 1, -3, 5, kHour, 1.0f},
        {"a clock set back", true, 3600, 1, 0, 5, -10 * kHour, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's settings; otherwise the row for the defaults would run with
        // configured values.
        profile().clear();
        if (c.configured) {
            configure(c.tick, c.perTick, c.min, c.max);
        }
        profile().put("dailyreward.lastgranted", static_cast<long long>(clock->value - c.sinceGrant));
        EXPECT_EQ(c.expected, reward());
    }
}

TEST_F(DailyRewards, NothingIsDueBeforeTheFirstGrant)
{
    configure(3600, 1, 0, 5);
    // No grant is stored. Read as time 0, it would make 2e9 s, over 555,000 ticks, and pay the
    // full cap of 5.
    clock->value = 2e9;
    EXPECT_EQ(0.0f, reward());
}

TEST_F(DailyRewards, AGrantLandsInTheProfileAndStartsTheCountAgain)
{
    configure(3600, 1, 0, 5);
    profile().put("dailyreward.lastgranted", lastGrant);
    // The 5 s beyond three hours are no full tick, so 3 is due.
    clock->value += 3 * kHour + 5;
    {
        game::GameInstance game;
        ASSERT_EQ(3.0f, reward());
        // Checked only, or refused: nothing granted.
        for (int prestige : {3, 0}) {
            const game::ActionResult r = kelmora::dailyrewards::grantReward(game, prestige, game::ActionMode::Check);
            EXPECT_EQ(prestige > 0, r.ok()) << prestige;
        }
        EXPECT_EQ(game::ActionResult::NotAllowed, kelmora::dailyrewards::grantReward(game, -2).code);
        EXPECT_EQ(3.0f, reward());

        EXPECT_TRUE(kelmora::dailyrewards::grantReward(game, 3).ok());
    }
    EXPECT_EQ(0.0f, reward());

    // Dropping the instance makes the next getInstance() build a new one, so the values below
    // cannot come from memory.
    game::UserProfile::purgeInstance();  // what was saved
    game::UserProfile* reloaded = game::UserProfile::getInstance();
    // 528 includes the 3 just granted, so it rests on a starting stock of 525; changing that
    // amount changes this number.
    EXPECT_FLOAT_EQ(528.0f, reloaded->getStockFor(&kelmora::resources::prestige)->getAmount());
    EXPECT_EQ(static_cast<long long>(clock->value), reloaded->getProperties().get("dailyreward.lastgranted", 0LL));
}

TEST_F(DailyRewards, TheNotificationFiresWhenTheCapIsReached)
{
    translate();
    // The delay is the whole ticks to the cap minus the time already passed. With 5 at two per
    // tick, 5 / 2 counts as 2 ticks: 7200 - 1000 = 6200 s. After 6 h the five ticks are over and
    // nothing is scheduled.
    const struct Case {
        const char* name;
        bool configured;
        int tick, perTick, max;
        double sinceGrant;  // -1: never granted; below: a grant in the future
        double delay;       // 0: none
    } cases[] = {
        {"first run with the defaults", false, 0, 0, 0, -1, 5 * kHour},
        {"two per tick fire after two ticks", true, 3600, 2, 5, 1000, 2 * kHour - 1000},
        {"cap reached already", true, 3600, 1, 5, 6 * kHour, 0},
        {"tick 0", true, 0, 1, 5, 1000, 0},
        {"no prestige per tick", true, 3600, 0, 5, 1000, 0},
        {"a clock set back counts from now", true, 3600, 1, 5, -2 * kHour, 5 * kHour},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CallRecorder::shared().clear();
        profile().clear();
        if (c.configured) {
            configure(c.tick, c.perTick, 0, c.max);
        }
        // Skips only the marker -1; -2 h passes and stores a grant two hours ahead of the clock.
        if (c.sinceGrant >= 0 || c.sinceGrant < -1) {
            profile().put("dailyreward.lastgranted", static_cast<long long>(clock->value - c.sinceGrant));
        }
        kelmora::dailyrewards::scheduleNotification();

        EXPECT_EQ(1u, calls("notifications", "cancelAll").size());
        const std::vector<platform::CallRecord> s = scheduled();
        // Fatal, because s[0] is read next.
        ASSERT_EQ(c.delay > 0 ? 1u : 0u, s.size());
        if (c.delay > 0) {
            EXPECT_DOUBLE_EQ(c.delay, s[0].arguments.getDouble("delay"));
            EXPECT_EQ("Kelmora", s[0].arguments.getString("action"));
            EXPECT_EQ("Come back!", s[0].arguments.getString("body"));
            EXPECT_EQ("sounds/kelmora_notify.aif", s[0].arguments.getString("sound"));
        }
        // A missing or future grant starts the count now; a valid one stays.
        const long long expectedGrant = c.sinceGrant >= 0 ? static_cast<long long>(clock->value - c.sinceGrant)
                                                          : static_cast<long long>(clock->value);
        EXPECT_EQ(expectedGrant, profile().get("dailyreward.lastgranted", 0LL));
    }
}

TEST_F(DailyRewards, UntranslatedTextsOrSwitchedOffScheduleNothing)
{
    // Even without texts the old notifications are cancelled and the count is started.
    kelmora::dailyrewards::scheduleNotification();
    EXPECT_EQ(1u, calls("notifications", "cancelAll").size());
    EXPECT_TRUE(scheduled().empty());
    EXPECT_EQ(static_cast<long long>(clock->value), profile().get("dailyreward.lastgranted", 0LL));

    translate();
    // Switched off, not even cancelAll is called, unlike the untranslated case above.
    profile().put("dailyreward.enabled", false);
    platform::CallRecorder::shared().clear();
    kelmora::dailyrewards::scheduleNotification();
    EXPECT_TRUE(calls("notifications").empty());
}

TEST_F(DailyRewards, ReturningOffersADueRewardThroughTheMapScene)
{
    int offers = 0;
    // The callback refers to a local variable and stays installed after the test, so it has to be
    // reset at the end.
    kelmora::dailyrewards::setRewardOffer([&] { ++offers; });
    configure(3600, 1, 0, 5);
    profile().put("dailyreward.lastgranted", lastGrant);

    kelmora::dailyrewards::showIfReady();
    EXPECT_EQ(0, offers);
    clock->value += kHour;
    kelmora::dailyrewards::showIfReady();
    EXPECT_EQ(1, offers);
    // The clock stays put and the callback grants nothing, so the switch is what holds the third
    // offer back.
    profile().put("dailyreward.enabled", false);
    kelmora::dailyrewards::showIfReady();
    EXPECT_EQ(1, offers);
    // Every return cancels the notifications.
    EXPECT_EQ(3u, calls("notifications", "cancelAll").size());
    kelmora::dailyrewards::setRewardOffer(nullptr);
}

}  // namespace
