#pragma once
// What streets need of the game and the units. The hooks start out (and are reset) pointing
// at the game and the units; tests may replace them. A hook that is not set is skipped.

namespace game {
class GameInstance;

namespace map {

class Path;
class StreetType;
class Unit;

// GameInstance::notifyStreetConstructed and Unit::clearPickupRoute.
void notifyGameStreetConstructed(GameInstance* game, Path const& path, StreetType const* type);
void clearUnitPickupRoute(Unit* unit);

struct StreetHooks {
    // The game tells its street construction listeners.
    void (*streetConstructed)(GameInstance* game, Path const& path,
                              StreetType const* type) = &notifyGameStreetConstructed;
    // Forgets the unit's remembered pick-up route.
    void (*clearPickupRoute)(Unit* unit) = &clearUnitPickupRoute;
};

StreetHooks& streetHooks();
void resetStreetHooks();

}  // namespace map
}  // namespace game
