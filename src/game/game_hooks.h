#pragma once
// Services the running game leaves to code outside the model core: the content layer, the
// parts of the model written elsewhere (merchant, respawn groups, building and unit
// details) and the heads-up display. Their owners install them at start-up; a hook that is
// not set is skipped. Each set has a reset for tests.
#include <functional>

namespace game {

class GameInstance;
class Ticket;

namespace map {
class Building;
class Unit;
}  // namespace map

namespace eco {
class Resource;
struct ResourceAmount;
}  // namespace eco

namespace scenes {
namespace mapscene {
class HudLayer;
}
}  // namespace scenes

// Operations of the content layer.
struct ContentHooks {
    // Last step of the game's constructor: theme, needs and wishes, global stocks, low-stock
    // warnings, respawn groups.
    std::function<void(GameInstance* game)> initializeContent;
    // A new game from a scenario, after its content is loaded and before it starts:
    // places ambient objects and wild animals.
    std::function<void(GameInstance* game)> prepareMap;
    // A new game started (analytics).
    std::function<void(GameInstance* game)> onGameStarted;
    // After every start: the timed map session (analytics).
    std::function<void(GameInstance* game)> startMapSession;
    // Achievements and analytics after the game's listeners heard of the event.
    std::function<void(map::Unit* unit, eco::Resource const* resource, float amount)> onResourceProduced;
    std::function<void(eco::ResourceAmount const& amount)> onTaxCollected;
    std::function<void(GameInstance* game)> onScenarioFinished;
};

ContentHooks& contentHooks();
void resetContentHooks();

// Game-wide systems and operations on units that the game drives but does not own yet.
struct ModelHooks {
    // Once per game second with 1.0: the merchant, then the respawn groups.
    std::function<void(GameInstance* game, float dt)> updateMerchant;
    std::function<void(GameInstance* game, float dt)> updateRespawnGroups;
    // The respawn groups' part of starting a new game.
    std::function<void(GameInstance* game)> respawnNewGame;

    // The ticket that reports a homeless inhabitant (type 12, sent by the game).
    std::function<Ticket*(GameInstance* game)> createHomelessTicket;
    // New games: gives the building one free worker when its class employs any.
    std::function<void(GameInstance* game, map::Building* building)> assignFreeWorker;
};

ModelHooks& modelHooks();
void resetModelHooks();

// Screens the buttons of tickets open.
struct InterfaceHooks {
    std::function<void(scenes::mapscene::HudLayer* hud)> showBuildMenu;
    std::function<void(scenes::mapscene::HudLayer* hud, int tab)> showEconomyMenu;
};

InterfaceHooks& interfaceHooks();
void resetInterfaceHooks();

}  // namespace game
