#pragma once
// What streets need of the game and the units. The game and the unit code install the
// hooks; a hook that is not set is skipped.

namespace game {
class GameInstance;

namespace map {

class Path;
class StreetType;
class Unit;

struct StreetHooks {
    // The game tells its street construction listeners (GameInstance::notifyStreetConstructed).
    void (*streetConstructed)(GameInstance* game, Path const& path, StreetType const* type) = nullptr;
    // Forgets the unit's remembered pick-up route.
    void (*clearPickupRoute)(Unit* unit) = nullptr;
};

StreetHooks& streetHooks();
void resetStreetHooks();

}  // namespace map
}  // namespace game
