#pragma once
// The townsfolk's jobs at the working buildings: who may take them, the costume, what they
// make and from what, and the work task each proposes (requestNewTask) when the townie
// controller asks for work.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/unitclass.h"

namespace kelmora {

// A job for townsfolk only: units whose controller key is "townie".
class TownieUnitClass : public game::map::UnitClass {
public:
    bool acceptsUnit(game::map::Unit const* unit) const override;
};

// A townie job with a fixed costume, put on in 2.5 s when the unit takes the job.
class DressedUnitClass : public TownieUnitClass {
public:
    explicit DressedUnitClass(std::string const& skin_) : skin(skin_) {}
    void onUnitAssigned(game::map::Unit* unit) override;
    std::string getSkin() const override { return skin; }

private:
    std::string skin;
};

// Turns the inputs into the output, once per work time.
class ProductionUnit : public DressedUnitClass {
public:
    ProductionUnit(std::string const& skin, std::vector<game::eco::ResourceAmount> const& inputs,
                   game::eco::ResourceAmount const& output);

    void setWorkTime(float seconds) { workTime = seconds; }
    float getWorkTime() const { return workTime; }
    // The time of one production cycle for the unit; the job's own time whoever works.
    virtual float getWorkTime(game::map::Unit* unit) const
    {
        (void)unit;
        return workTime;
    }
    std::vector<game::eco::ResourceAmount> const& getInputs() const { return inputs; }
    game::eco::ResourceAmount const& getOutput() const { return output; }

    // Null while the output's stockyard is full; a pick-up of 10 for a missing input (one
    // drawn at random when several are missing); else a production task.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    // A missing-resource ticket for one of the inputs.
    bool resolvesTicket(game::Ticket const* ticket) const override;
    std::string getOutputIcon() const override;
    // "res_" + name + ".png" of each input, in order.
    std::vector<std::string> getOutputIconFiles() const override;

private:
    std::vector<game::eco::ResourceAmount> inputs;
    game::eco::ResourceAmount output;
    float workTime;
};

// Gathers the resource from growing slots into its building, one load per harvest time.
class HarvesterUnit : public DressedUnitClass {
public:
    HarvesterUnit(std::string const& skin, game::eco::ResourceAmount const& harvest);

    void setHarvestTime(float seconds) { harvestTime = seconds; }
    float getHarvestTime() const { return harvestTime; }
    game::eco::ResourceAmount const& getHarvest() const { return harvest; }

    // Null while the work house's output of the harvest is full; else a harvest from the
    // growing slots that works the harvest time at the source, outside.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    bool resolvesTicket(game::Ticket const* ticket) const override;
    std::string getOutputIcon() const override;

private:
    game::eco::ResourceAmount harvest;
    float harvestTime;
};

// Gathers its input from growing slots, then turns it into the output inside.
class WinemakerUnit : public DressedUnitClass {
public:
    WinemakerUnit(std::string const& skin, game::eco::ResourceAmount const& input,
                  game::eco::ResourceAmount const& output);

    game::eco::ResourceAmount const& getInput() const { return input; }
    game::eco::ResourceAmount const& getOutput() const { return output; }

    // A harvest of the input (15 s at the source, inside) while the input slot holds less
    // than one recipe; else a production task of 10 s. The output is not checked.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    std::string getOutputIcon() const override;

private:
    game::eco::ResourceAmount input;
    game::eco::ResourceAmount output;
};

// Digs one resource out of the vein under its mine: each task takes 2 out of the vein at
// once and produces it inside. The mine is in state 4 while a miner works inside.
class MinerUnit : public DressedUnitClass {
public:
    // What one task takes out of the vein.
    static constexpr float kLoad = 2.0f;
    // The state of a mine while a miner works inside.
    static const int kMinerAtWorkState = 4;

    MinerUnit(std::string const& skin, game::eco::Resource const* resource);
    game::eco::Resource const* getMinedResource() const { return mined; }

    // A vein below 1: one "T_GAME_TICKET_NOORE" ticket per mine and resource, 10 s of
    // complaining, no task. A full output: 5 s of rest, no task.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    // Only at a work house with a growing slot of the mined resource.
    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    // Missing ore of its kind, or missing stone.
    bool resolvesTicket(game::Ticket const* ticket) const override;
    // The building has some of the mined resource left in a growing slot.
    bool canWorkAt(game::map::Building const* building) const override;
    std::string getOutputIcon() const override;
    // Leaving work inside: the building under the unit goes back to state 0.
    bool onUnitStateWillChange(game::map::Unit* unit, game::map::UnitState oldState,
                               game::map::UnitState newState) override;
    // Entering work inside: the building under the unit goes to state 4.
    void onUnitStateChanged(game::map::Unit* unit, game::map::UnitState newState,
                            game::map::UnitState oldState) override;

private:
    game::eco::Resource const* mined;
};

// Repairs worn buildings.
class CarpenterUnit : public DressedUnitClass {
public:
    CarpenterUnit() : DressedUnitClass("craftsman") {}
    // A repair visit, unless the unit is at work.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    std::string getOutputIcon() const override { return "repair"; }
};

// Collects the residences' taxes.
class CollectorUnit : public DressedUnitClass {
public:
    CollectorUnit() : DressedUnitClass("sheriff") {}
    // A collecting visit (10 s outside), unless the unit is at work.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    std::string getOutputIcon() const override { return "coins"; }
};

// Hunts deer for meat.
class HunterUnit : public DressedUnitClass {
public:
    HunterUnit() : DressedUnitClass("hunter") {}
    // A hunt, unless the cabin's meat store is full or the unit is at work.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    bool resolvesTicket(game::Ticket const* ticket) const override;
    std::string getOutputIcon() const override { return "meat"; }
};

// Carries goods from producers into its stockyard building.
class TransporterUnit : public DressedUnitClass {
public:
    TransporterUnit() : DressedUnitClass("townie") {}
    // Always a transport.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    std::string getOutputIcon() const override { return "transporting"; }
};

// Brings a construction site its materials.
class ConstructionWorker : public DressedUnitClass {
public:
    // What one trip carries at most: coins, anything else.
    static constexpr float kCoinsLoad = 1000.0f;
    static constexpr float kLoad = 15.0f;
    // Work inside the site at each delivery.
    static constexpr float kDeliverySeconds = 5.0f;

    ConstructionWorker() : DressedUnitClass("townie") {}
    // A pick-up for a material slot of the site that is not full (one drawn at random),
    // delivered with 5 s of work inside; null when every slot is full.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    std::string getOutputIcon() const override { return "constructing"; }
    // Leaving work inside: the building under the unit goes back to state 0.
    bool onUnitStateWillChange(game::map::Unit* unit, game::map::UnitState oldState,
                               game::map::UnitState newState) override;
};

}  // namespace kelmora
