#pragma once
// Wild animals come back: while a group has fewer members than the whole square root of its
// home buildings, a new one appears next to one of them, the sooner the fewer there are.
#include <functional>
#include <string>
#include <vector>

namespace game {
class GameInstance;

namespace map {

class BuildingClass;
class TileMap;
class Unit;

struct RespawnGroup {
    // Home buildings.
    std::vector<BuildingClass const*> buildingClasses;
    // Units with one of these controller ids count as members; failing that, units with one
    // of the skins.
    std::vector<std::string> controllerIds;
    std::vector<std::string> skins;
    // A new member with its controller and skin, not on a map yet.
    std::function<Unit*()> spawn;
    float minInterval = 0.0f;
    float maxInterval = 0.0f;
    // Seconds until the group is due; a new group is due at the first tick.
    float countdown = 0.0f;

    bool isMember(Unit const* unit) const;
};

// The game owns one and runs it from its once-a-second tick and its new-game start.
class RespawnHandler {
public:
    explicit RespawnHandler(GameInstance* game);
    // Deletes the groups.
    ~RespawnHandler();

    RespawnHandler(RespawnHandler const&) = delete;
    RespawnHandler& operator=(RespawnHandler const&) = delete;

    // Takes ownership.
    void add(RespawnGroup* group);
    std::vector<RespawnGroup*> const& getGroups() const { return groups; }
    GameInstance* getGame() const { return game; }

    void initializeForNewGame() {}
    // Once per game second: every due group spawns at most one member and sets its countdown.
    void update(float dt);
    // One group against a map (also for maps without a game).
    static void updateGroup(RespawnGroup* group, TileMap* map, float dt);

    // The handler the game owns; null for a null game.
    static RespawnHandler* forGame(GameInstance* game);

private:
    GameInstance* game;
    std::vector<RespawnGroup*> groups;
};

}  // namespace map
}  // namespace game
