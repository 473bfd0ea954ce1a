#pragma once
// Wild animals and pets: no needs and no job; they stroll a few tiles or stand still.
#include <map>
#include <string>

#include "game/map/unitcontroller.h"

namespace kelmora {

class AnimalController : public game::map::UnitController {
public:
    static const std::string factoryKey;

    // A pet for a non-zero argument: pets never retreat to a forest. The factory makes wild
    // animals.
    explicit AnimalController(int petAnimal = 0);

    bool isPet() const { return pet; }

    bool isInhabitant() const override { return false; }
    bool isWorker() const override { return false; }
    bool actsEveryFrame() const override { return false; }
    // A 5-node stroll along rows and columns or a 4 to 8 s idle spell, about half and half.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override;
    // Key, then the pet flag.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

private:
    bool pet;
};

}  // namespace kelmora
