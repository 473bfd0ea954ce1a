/*
 * Gives animals something to do: each request for a task draws either a short stroll or a spell of
 * standing still, and the pet flag is the one thing saved on top of the base controller's record.
 */
#include "kelmora/units/animal_controller.h"

#include "game/savegames/datachunk.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/townie_controller.h"
#include "zkutil/rand.h"

namespace kelmora {

const std::string AnimalController::factoryKey = "animal";

namespace {

const int kStrollNodes = 5;
const int kStrollDirections = 4;
const int kMinIdleSeconds = 4;
const int kMaxIdleSeconds = 8;

}  // namespace

AnimalController::AnimalController(int petAnimal) : UnitController(factoryKey), pet(petAnimal != 0)
{
}

game::map::UnitTask* AnimalController::requestNewTask(game::map::Unit* unit)
{
    TaskCandidates candidates;
    if (zkutil::globalRand.nextInt(2) != 0) {
        candidates.add(new CruiseTask(unit, kStrollNodes, kStrollDirections));
    } else {
        IdleTask* idle = new IdleTask(unit);
        idle->setDuration(static_cast<float>(zkutil::globalRand.nextInt(kMinIdleSeconds, kMaxIdleSeconds)));
        candidates.add(idle);
    }
    return candidates.take();
}

void AnimalController::serialize(game::DataChunk* chunk,
                                 std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitController::serialize(chunk, mapping);
    chunk->write(pet);
}

bool AnimalController::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&)
{
    // The base part that serialize writes first is not read here, so the chunk must already stand
    // at the pet flag when this is called.
    return chunk->read(&pet);
}

}  // namespace kelmora
