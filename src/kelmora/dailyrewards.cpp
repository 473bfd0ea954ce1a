/*
 * Turns the time since the last grant into a capped amount of prestige and keeps the local
 * notification in step with it. The profile holds the only lasting state, the settings and the
 * time of the last grant, and is read afresh on each computation. Leaving the application goes
 * through scheduleNotification, which also starts the accrual on first use; coming back goes
 * through showIfReady, which calls the installed offer. Accepting it ends in grantReward, which
 * restarts the accrual through markGranted.
 */
#include "kelmora/dailyrewards.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "CCCommon.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "platform/platform.h"
#include "zklang/string_table.h"
#include "zkutil/local_notification.h"

namespace kelmora {
namespace dailyrewards {

namespace {

const char* const kEnabled = "dailyreward.enabled";
const char* const kTick = "dailyreward.tick";
const char* const kPrestigePerTick = "dailyreward.prestige_per_tick";
const char* const kMin = "dailyreward.min";
const char* const kMax = "dailyreward.max";
const char* const kLastGranted = "dailyreward.lastgranted";
const char* const kActionKey = "T_GAMENAME";
const char* const kBodyKey = "T_GAME_DAILYREWARD_NOTIFICATION";
const char* const kSound = "sounds/kelmora_notify.aif";

std::function<void()>& rewardOffer()
{
    // A function-local static is built on first use, so an offer can be installed at any point of
    // the start-up.
    static std::function<void()> offer;
    return offer;
}

struct Settings {
    bool enabled = true;
    long long tick = 3600;
    long long prestigePerTick = 1;
    long long min = 5;
    long long max = 5;
    long long lastGranted = 0;
};

Settings readSettings()
{
    const game::Properties& p = game::UserProfile::getInstance()->getProperties();
    Settings s;
    s.enabled = p.get(kEnabled, true);
    s.tick = p.get(kTick, 3600);
    s.prestigePerTick = p.get(kPrestigePerTick, 1);
    s.min = p.get(kMin, 5);
    s.max = p.get(kMax, 5);
    s.lastGranted = p.get(kLastGranted, 0LL);
    return s;
}

long long now()
{
    // Rounding down to whole seconds keeps the tick arithmetic in integers.
    return static_cast<long long>(std::floor(platform::wallClock().now()));
}

}  // namespace

std::vector<game::eco::ResourceAmount> computeReward()
{
    const Settings s = readSettings();
    const long long current = now();
    // The remote configuration may send 0 for either divisor-like value: nothing accrues.
    if (s.lastGranted == 0 || s.lastGranted >= current || s.tick <= 0 || s.prestigePerTick <= 0) {
        return {};
    }
    // Both factors stay below 2^31 (int settings, seconds since 1970), so the product fits.
    const long long ticks = (current - s.lastGranted) / s.tick;
    // Only full ticks count: with a tick of 3600, 2 prestige per tick and a max of 20, 9000
    // seconds give 2 ticks and 4 prestige. The half tick left over is lost on granting, since
    // markGranted stores the current time.
    const long long amount = std::min(ticks * s.prestigePerTick, s.max);
    // The amount must exceed the minimum, not just reach it: with a min of 5, 5 gives nothing and
    // 6 gives a reward.
    if (amount <= std::max(s.min, 0LL)) {
        return {};
    }
    return {game::eco::ResourceAmount(&resources::prestige, static_cast<float>(amount))};
}

bool isRewardReady()
{
    const std::vector<game::eco::ResourceAmount> reward = computeReward();
    for (game::eco::ResourceAmount const& entry : reward) {
        CCAssert(entry.resource && entry.amount != 0.0f, "it->isEmpty() == false");
    }
    return !reward.empty();
}

void markGranted()
{
    game::UserProfile* profile = game::UserProfile::getInstance();
    profile->getProperties().put(kLastGranted, now());
    profile->save();
}

game::ActionResult grantReward(game::GameInstance& game, int prestige, game::ActionMode mode)
{
    game::ActionResult r;
    // Both refusals come before any change, and in any mode, so a trial call gets the same answer
    // as Apply.
    if (prestige <= 0 || !game.getGlobalStock().findStockFor(&resources::prestige)) {
        r.code = game::ActionResult::NotAllowed;
        r.reason = prestige <= 0 ? "no reward is due" : "the game keeps no prestige";
        return r;
    }
    r.amount = static_cast<float>(prestige);
    if (mode == game::ActionMode::Apply) {
        game.getGlobalStock().add(game::eco::ResourceAmount(&resources::prestige, r.amount));
        markGranted();
    }
    return r;
}

void scheduleNotification()
{
    const Settings s = readSettings();
    if (!s.enabled) {
        return;
    }
    // Comes after the enabled check, so a disabled reward leaves scheduled notifications alone
    // here; showIfReady cancels them regardless.
    zkutil::LocalNotification::cancelAll();
    const std::string action = zkutil::localize(kActionKey);
    const std::string body = zkutil::localize(kBodyKey);

    const long long current = now();
    long long last = s.lastGranted;
    // Without a usable last grant the accrual starts now. This precedes the later returns, so it
    // happens even when no notification can be scheduled.
    if (last == 0 || last > current) {
        markGranted();
        last = current;
    }
    if (s.tick <= 0 || s.prestigePerTick <= 0) {
        return;
    }
    // With a max of 5, 1 prestige per tick and a tick of 3600, this is 18000 seconds after the
    // last grant.
    const long long fireAt = last + (s.max / s.prestigePerTick) * s.tick;
    if (action == kActionKey || body == kBodyKey || fireAt <= current) {
        return;
    }
    // The scheduler takes an int, so a longer delay is clamped before the cast.
    const long long delay = std::min<long long>(fireAt - current, std::numeric_limits<int>::max());
    zkutil::LocalNotification::schedule(static_cast<int>(delay), action, body, kSound);
}

void showIfReady()
{
    zkutil::LocalNotification::cancelAll();
    // An empty offer tests false; calling it would throw.
    if (readSettings().enabled && isRewardReady() && rewardOffer()) {
        rewardOffer()();
    }
}

void setRewardOffer(std::function<void()> offer)
{
    rewardOffer() = std::move(offer);
}

}  // namespace dailyrewards
}  // namespace kelmora
