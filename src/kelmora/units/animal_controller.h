#pragma once
// Wild animals and pets: no needs and no job; they stroll a few tiles or stand still.
#include <map>
#include <string>

#include "game/map/unitcontroller.h"

namespace kelmora {

class AnimalController : public game::map::UnitController {
public:
    static const std::string factoryKey;

    // Pets never retreat to a forest; the factory makes wild animals.
    explicit AnimalController(bool petAnimal = false);

    bool isPet() const { return pet; }

    bool isInhabitant() const override { return false; }
    bool isWorker() const override { return false; }
    bool actsEveryFrame() const override { return false; }
    // A 5-node stroll along rows and columns or a 4 to 8 s idle spell, about half and half.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    // Key, then the pet flag.
    void serialize(game::DataChunk* chunk, game::map::ObjectWriteMapping const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, game::map::ObjectReadMapping const& mapping) override;

private:
    bool pet;
};

}  // namespace kelmora
