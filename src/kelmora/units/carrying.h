#pragma once
// The carrying and gathering tasks: the transporter's trip from a producer into its
// stockyard building, and the harvest from growing slots into the work house.
#include <string>
#include <vector>

#include "game/map/unit_tasks.h"

namespace kelmora {

// Fetches 15 of a resource (1000 coins) from the fullest offered output slot whose resource
// the work house stores; saved under its own key with the pick-up record.
class TransporterTask : public game::map::PickUpTask {
public:
    static const std::string factoryKey;
    static constexpr float kCoinsLoad = 1000.0f;
    static constexpr float kLoad = 15.0f;

    TransporterTask();
    explicit TransporterTask(game::map::Unit* unit);

    // Slots qualify when the work house has an input slot of their resource, nobody is
    // fetching from them yet and the town's stock of the resource is not full. Nothing
    // reachable: 5 s of rest and the task ends quietly (true).
    bool startPickUp() override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
};

// A pick-up from growing slots into the work house, saved as a plain pick-up.
class HarvesterTask : public game::map::PickUpTask {
public:
    HarvesterTask(game::map::Unit* unit, game::eco::ResourceAmount const& wanted, game::map::ResourceSlot* to);

    // In winter a farm missing corn or a vineyard missing grapes says that the fields rest.
    game::Ticket* createMissingResourceTicket() override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
};

}  // namespace kelmora
