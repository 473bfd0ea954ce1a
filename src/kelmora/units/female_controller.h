#pragma once
// The women of the households: they keep their residence supplied with food and water and
// visit the church, the jousting site, the market, decorations and their home.
#include <map>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"

namespace kelmora {

class TaskCandidates;
struct TownCensus;

class FemaleController : public game::map::UnitController {
public:
    static const std::string factoryKey;
    static constexpr float kComplainInterval = 30.0f;
    static constexpr float kFirstComplainOfNewGame = 60.0f;
    // Seconds a woman without a residence waits after recording a missed errand.
    static constexpr float kNoHouseholdWait = 5.0f;

    FemaleController();

    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return false; }
    void initializeForNewGame(game::map::Unit* unit) override;
    void initializeForSpawn(game::map::Unit* unit) override;
    // Never null.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    void update(game::map::Unit* unit, float dt) override;
    // update only counts the levels down.
    bool replaysSkippedFrames() const override { return true; }
    // The decrements of one frame worked out once for all the frames.
    void replayFrames(game::map::Unit* unit, float dt, uint64_t frames) override;
    // Key, then home, food, water, market, entertainment, religion, clothes and jewelry levels.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    float homeLevel;
    float foodLevel;
    float waterLevel;
    float entertainmentLevel;
    float religionLevel;
    float marketLevel;
    float clothesLevel;
    float jewelryLevel;
    float decorationLevel;
    float complainCountdown;

private:
    void addFoodErrands(game::map::Unit* unit, TaskCandidates* out);
    void addWaterErrand(game::map::Unit* unit, TaskCandidates* out);
    void addMarketVisit(game::map::Unit* unit, game::map::Building* standing, TownCensus const& census,
                        TaskCandidates* out);
};

// The household job of a residence's women; not a work job.
class FemaleUnit : public game::map::UnitClass {
public:
    FemaleUnit(std::vector<game::eco::ResourceAmount> const& first,
               std::vector<game::eco::ResourceAmount> const& second);

    // Units whose controller key is "female".
    bool acceptsUnit(game::map::Unit const* unit) const override;
    // Dresses her as "female_01" or "female_02" at once and makes her idle.
    void onUnitAssigned(game::map::Unit* unit) override;
    // All her tasks come from her controller.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override { return nullptr; }
    bool isWorkerClass() const override { return false; }
    std::string getOutputIcon() const override { return "townie"; }
    std::string getSkin() const override { return skin; }

    std::vector<game::eco::ResourceAmount> const& getFirstAmounts() const { return firstAmounts; }
    std::vector<game::eco::ResourceAmount> const& getSecondAmounts() const { return secondAmounts; }

private:
    std::vector<game::eco::ResourceAmount> firstAmounts;
    std::vector<game::eco::ResourceAmount> secondAmounts;
    std::string skin;
};

}  // namespace kelmora
