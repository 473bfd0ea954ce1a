#pragma once
// Services the running game leaves to code outside the model core: the content layer and
// the heads-up display. Their owners install them at start-up; a hook that is not set is
// skipped. Each set has a reset for tests.
#include <functional>
#include <string>

namespace game {

class GameInstance;
class QuestTracker;
class Ticket;

namespace map {
class Building;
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
    // The player changed the chatter volume in the options (analytics).
    std::function<void(float oldVolume, float newVolume)> onChatterVolumeChanged;
};

ContentHooks& contentHooks();
void resetContentHooks();

}  // namespace game
