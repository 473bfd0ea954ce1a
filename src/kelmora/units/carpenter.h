#pragma once
// The carpenter's repair visit: finds the most worn building with a free "carpenter" slot,
// walks there and repairs it an eighth at a time with material from the town's stock.
#include <map>
#include <string>
#include <vector>

#include "game/map/unittask.h"

namespace game {
namespace map {
class Building;
class VisitorSlot;
}  // namespace map
}  // namespace game

namespace kelmora {

class VisitCarpenterTask : public game::map::UnitTask {
public:
    static const std::string factoryKey;
    // Buildings at or below this durability get repaired.
    static constexpr float kRepairBelow = 0.8f;
    // Failed walks to one building after which it is given up.
    static const int kMaxFailures = 4;

    VisitCarpenterTask();
    explicit VisitCarpenterTask(game::map::Unit* unit);

    bool update(float dt) override;
    // Gives up the visited slot.
    void onCancelled() override;
    // The visited building: the task goes.
    bool dependsOn(game::map::MapObject* object) override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    // A record without a building was saved before the search found one: it searches again.
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    game::map::VisitorSlot* getSlotToVisit() const { return slotToVisit; }
    bool isSearched() const { return searched; }
    bool isReached() const { return reached; }
    bool isDone() const { return done; }
    int getFailures() const { return failures; }
    std::vector<game::map::Building*> const& getSkipped() const { return skipped; }

    // Whether the carpenter can repair buildings of the class: it decays and names exactly
    // one full-repair cost.
    static bool isRepairable(game::map::Building const* building);
    // 0 for the most worn buildings up to 4 for those near kRepairBelow.
    static int bucketOf(float durability);

private:
    // True when the search ends the task.
    bool search();
    void repair();
    void releaseSlot();

    game::map::VisitorSlot* slotToVisit;
    bool searched;
    bool reached;
    bool done;
    int failures;
    std::vector<game::map::Building*> skipped;
};

}  // namespace kelmora
