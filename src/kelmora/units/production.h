#pragma once
// The production worker's task: walks into the work house, takes the inputs, works inside
// for the work time and delivers the output, booked with the broker, into the building.
#include <map>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/unittask.h"

namespace game {
namespace map {
class ResourceSlot;
}
}  // namespace game

namespace kelmora {

class ProductionTask : public game::map::UnitTask {
public:
    static const std::string factoryKey;
    // Inputs a record can hold.
    static constexpr size_t kMaxInputs = 254;

    ProductionTask();
    ProductionTask(game::map::Unit* unit, std::vector<game::eco::ResourceAmount> const& inputs,
                   game::eco::ResourceAmount const& output);

    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return true; }
    bool isCancelable() const override { return !produced; }
    bool carriesGoods() const override { return true; }
    // The work house or the source of the unit's transaction: the transaction is cancelled,
    // the cargo dropped and a working unit made idle.
    bool dependsOn(game::map::MapObject* object) override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    // A worker saved at work must carry the product and work inside its work house; its
    // delivery is booked again. Anything else fails the load.
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    // Once the worker stands at its place: takes the inputs (nothing happens when one is
    // short), loads the product scaled by the building's condition and the production
    // modifier (at least 1), books its delivery and works inside for the work time.
    void doProduction();

    void setWorkTime(float seconds) { workTime = seconds; }
    float getWorkTime() const { return workTime; }
    bool isProduced() const { return produced; }
    bool isFinished() const { return finished; }
    std::vector<game::eco::ResourceAmount> const& getInputs() const { return inputs; }
    game::eco::ResourceAmount const& getOutput() const { return output; }

    // What one production yields: the amount times the condition factor (unless the class
    // keeps its output), times the modifier, rounded half up, at least 1.
    static int producedAmount(float amount, float durability, bool keepsOutput, float modifier);

private:
    std::vector<game::eco::ResourceAmount> inputs;
    game::eco::ResourceAmount output;
    game::map::ResourceSlot* outSlot;
    float workTime;
    bool produced;
    bool finished;
};

}  // namespace kelmora
