#pragma once
// The tax collector's visit: walks to the nearest residence whose tax deposit is not full
// and whose "tax_collector" slot nobody has reserved, and fills the deposit.
#include <string>

#include "game/map/pathfinder.h"
#include "game/map/unit_tasks.h"

namespace game {
namespace map {
class VisitorSlot;
}
}  // namespace game

namespace kelmora {

// A residence to collect at: a building with a coins tax deposit that is not full and a
// free, unreserved "tax_collector" slot. The candidate is that slot over the footprint.
class TaxCollectorFindBuilding : public game::map::IPathFinderCallback<game::map::VisitorSlot*> {
public:
    explicit TaxCollectorFindBuilding(bool bypass);

    bool matchTile(game::map::Tile const* tile, Candidate* candidate) override;
    std::string description() const override { return "TaxCollectorFindBuilding"; }
};

// Saved with the visit record under its own key.
class VisitCollectorTask : public game::map::VisitBuildingTask {
public:
    static const std::string factoryKey;

    VisitCollectorTask();
    explicit VisitCollectorTask(game::map::Unit* unit);

    // Ends once a search found nothing, also when that was the unit's first call.
    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return !nothingFound && VisitBuildingTask::isIdleWhileUnitBusy(); }
    bool onlyAwaitsSearch() const override { return !nothingFound && VisitBuildingTask::onlyAwaitsSearch(); }
    // Reserves the slot found; nothing found: 10 s of rest.
    int findPathToTarget(game::map::Path* path, bool forced) override;
    // Fills the deposit up and works the visit outside, facing northwest.
    void onTargetReached(game::map::Building* building, game::map::VisitorSlot* slot) override;
    void onTargetUnreachable() override {}
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;

private:
    bool nothingFound = false;
};

}  // namespace kelmora
