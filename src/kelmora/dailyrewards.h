#pragma once
// The daily prestige reward: for every full tick since the last grant the player earns some
// prestige, up to a cap, offered by the map scene and announced by a local notification when
// the cap is reached. Every call reads and writes the user profile's "dailyreward." keys;
// "now" is the platform's wall clock in whole seconds since 1970.
#include <functional>
#include <vector>

#include "game/eco/resource.h"
#include "game/player_actions.h"

namespace game {
class GameInstance;
}

namespace kelmora {
namespace dailyrewards {

// Empty, or one entry of prestige. Nothing before the first grant, after a clock set back,
// or when the tick or the prestige per tick is not positive; a negative minimum counts as 0.
std::vector<game::eco::ResourceAmount> computeReward();
bool isRewardReady();
// Stores now as the last grant and saves the profile.
void markGranted();
// The player takes the reward the map scene offered (computeReward): `prestige` is added to
// the game's global stock (prestige lands in the profile) and the reward is marked granted.
// Refused (NotAllowed, nothing changed) for an amount not above 0 or a game whose stock keeps
// no prestige. The map scene's OK does it through the game's door ("dailyreward N",
// kelmora/action_kinds.h), so that a recorded session replays it.
game::ActionResult grantReward(game::GameInstance& game, int prestige, game::ActionMode mode = game::ActionMode::Apply);

// Application to the background or terminating: replaces the scheduled notifications by one
// for the moment the reward reaches its cap (none while the texts are untranslated).
void scheduleNotification();
// Application back in the foreground: cancels the notifications and, when a reward is due,
// asks the map scene to offer it.
void showIfReady();

// Asks the running map scene, when there is one, to offer the reward (its question's OK grants
// it through the door). Installed by the map scene; empty: nothing is offered.
void setRewardOffer(std::function<void()> offer);

}  // namespace dailyrewards
}  // namespace kelmora
