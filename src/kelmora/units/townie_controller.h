#pragma once
// The will of a townsperson: need levels that fall with time, fatigue that follows what the
// unit does, and a wish to work; from them the next task.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/map/unitcontroller.h"

namespace game {
namespace map {
class Building;
class BuildingClass;
class TileMap;
}  // namespace map
}  // namespace game

namespace kelmora {

// Candidate tasks of one request with their pick weights; owns the tasks until one is taken.
class TaskCandidates {
public:
    TaskCandidates() = default;
    TaskCandidates(TaskCandidates const&) = delete;
    TaskCandidates& operator=(TaskCandidates const&) = delete;
    ~TaskCandidates();

    void add(game::map::UnitTask* task, float weight = 1.0f);
    bool empty() const { return tasks.empty(); }
    size_t size() const { return tasks.size(); }
    std::vector<std::pair<float, game::map::UnitTask*>> const& list() const { return tasks; }
    // One by weight (zkutil::oneOf), handed to the caller; the others are destroyed.
    game::map::UnitTask* take();

private:
    std::vector<std::pair<float, game::map::UnitTask*>> tasks;
};

// The building on the unit's rounded tile (streets and buildings count), or null. The tile
// must lie on the map.
game::map::Building* standingBuildingOf(game::map::Unit const* unit);

class TownieController : public game::map::UnitController {
public:
    static const std::string factoryKey;
    // Fatigue bounds, and the seconds to the next complaint roll.
    static constexpr float kMinFatigue = -1.0f;
    static constexpr float kMaxFatigue = 2.0f;
    static constexpr float kComplainInterval = 30.0f;
    static constexpr float kFirstComplainOfNewGame = 60.0f;

    TownieController();

    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
    float getWorkerScore() const override { return fatigue; }
    void initializeForNewGame(game::map::Unit* unit) override;
    void initializeForSpawn(game::map::Unit* unit) override;
    // Never null.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    void update(game::map::Unit* unit, float dt) override;
    // update only counts the levels down (and the fatigue by the task's weight).
    bool replaysSkippedFrames() const override { return true; }
    // The changes of one frame worked out once for all the frames.
    void replayFrames(game::map::Unit* unit, float dt, uint64_t frames) override;
    // Key, fatigue, work wish, tavern, entertainment, religion and home levels.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    float getFatigue() const { return fatigue; }
    bool getWantsToWork() const { return wantsToWork; }

    float fatigue;
    bool wantsToWork;
    float entertainmentLevel;
    float religionLevel;
    float tavernLevel;
    float homeLevel;
    float decorationLevel;
    float complainCountdown;

private:
    void updateWorkWish();
    // A work task of the unit's job, or null.
    game::map::UnitTask* requestWork(game::map::Unit* unit) const;
    void addNeedVisits(game::map::Unit* unit, game::map::Building* standing, TaskCandidates* out);
};

}  // namespace kelmora
