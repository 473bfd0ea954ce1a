#pragma once
// What a game leaves to its content: the operations the content layer registers into a
// ContentHooks object, which the game is handed when it is made (GameInstance's constructor)
// and which the model and the screens reach through the game. A hook that is not set is
// skipped; a game made without content has none.
#include <functional>
#include <string>
#include <vector>

namespace game {

class GameInstance;
class QuestTracker;
class Ticket;

namespace map {
class Building;
class MapObject;
class Unit;
}  // namespace map

namespace eco {
class Resource;
struct ResourceAmount;
}  // namespace eco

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
    // The player's answer to the finished scenario: "PLAY_ON" or "MAIN_MENU" (analytics).
    std::function<void(std::string const& choice)> onScenarioDialogChoice;
    // Every finished building: a construction site done, an instant build placed (achievements).
    std::function<void(map::Building* building)> onBuildingConstructed;
    // Every ticket the game's ticket handler opened, after its sender and listeners (analytics).
    std::function<void(GameInstance* game, Ticket* ticket)> onTicketOpened;
    // A quest finished, after the quest handler's listeners heard it (achievements).
    std::function<void(QuestTracker* tracker)> onQuestFinished;
    // The player paid for a repair, or demolished a building (analytics, achievements).
    std::function<void(map::Building* building)> onBuildingRepairedByPlayer;
    std::function<void(map::Building* building)> onBuildingDemolishedByPlayer;
    // A quest's resource reward was applied (achievements).
    std::function<void(eco::ResourceAmount const& amount)> onResourceRewarded;
    // The player renamed the town (the name trimmed) (analytics).
    std::function<void(std::string const& name)> onTownRenamed;
    // Whether the player can build a building that adds storage now (the storage-full ticket
    // only asks for one then).
    std::function<bool(GameInstance const* game)> canBuildStorage;
    // Recomputes the decoration satisfaction after an object was added to or removed from the
    // game's tile map.
    std::function<void(GameInstance* game, std::vector<map::MapObject*> const& objects)> updateDecoSatisfaction;
};

}  // namespace game
