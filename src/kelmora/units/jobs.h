#pragma once
// The townsfolk's jobs at the working buildings: who may take them, the costume, what they
// make and from what. Their work tasks are proposed by requestNewTask, which these classes
// leave to the base for now (no task).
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
    float getWorkTime(game::map::Unit const* unit) const { return workTime; }
    std::vector<game::eco::ResourceAmount> const& getInputs() const { return inputs; }
    game::eco::ResourceAmount const& getOutput() const { return output; }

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

    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    bool resolvesTicket(game::Ticket const* ticket) const override;
    std::string getOutputIcon() const override;

private:
    game::eco::ResourceAmount harvest;
    float harvestTime;
};

// Gathers its input from growing fields, then turns it into the output in its building.
class WinemakerUnit : public DressedUnitClass {
public:
    WinemakerUnit(std::string const& skin, game::eco::ResourceAmount const& input,
                  game::eco::ResourceAmount const& output);

    game::eco::ResourceAmount const& getInput() const { return input; }
    game::eco::ResourceAmount const& getOutput() const { return output; }

    bool producesResource(game::map::Unit const* unit, game::eco::Resource const* resource) const override;
    std::string getOutputIcon() const override;

private:
    game::eco::ResourceAmount input;
    game::eco::ResourceAmount output;
};

// Digs one resource out of the vein under its mine.
class MinerUnit : public DressedUnitClass {
public:
    MinerUnit(std::string const& skin, game::eco::Resource const* resource);
    game::eco::Resource const* getMinedResource() const { return mined; }
    std::string getOutputIcon() const override;

private:
    game::eco::Resource const* mined;
};

// Repairs worn buildings.
class CarpenterUnit : public DressedUnitClass {
public:
    CarpenterUnit() : DressedUnitClass("craftsman") {}
    std::string getOutputIcon() const override { return "repair"; }
};

// Collects the residences' taxes.
class CollectorUnit : public DressedUnitClass {
public:
    CollectorUnit() : DressedUnitClass("sheriff") {}
    std::string getOutputIcon() const override { return "coins"; }
};

// Hunts deer for meat.
class HunterUnit : public DressedUnitClass {
public:
    HunterUnit() : DressedUnitClass("hunter") {}
    bool resolvesTicket(game::Ticket const* ticket) const override;
    std::string getOutputIcon() const override { return "meat"; }
};

// Carries goods from producers into its stockyard building.
class TransporterUnit : public DressedUnitClass {
public:
    TransporterUnit() : DressedUnitClass("townie") {}
    std::string getOutputIcon() const override { return "transporting"; }
};

// Brings a construction site its materials.
class ConstructionWorker : public DressedUnitClass {
public:
    ConstructionWorker() : DressedUnitClass("townie") {}
    std::string getOutputIcon() const override { return "constructing"; }
};

}  // namespace kelmora
