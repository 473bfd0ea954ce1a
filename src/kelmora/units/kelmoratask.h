#pragma once
// The townsfolk's errands and leisure: standing idle, strolling about, complaining, going
// home, admiring a decoration, and fetching goods that the household uses up at once.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/map/path.h"
#include "game/map/unit_tasks.h"
#include "game/map/unittask.h"

namespace game {
namespace map {
class Building;
class MapObject;
class ResourceSlot;
class Unit;
}  // namespace map
}  // namespace game

namespace kelmora {

// Where the townsfolk's map sounds go: the presentation installs its positional player
// (GameSounds::playAt); while none is installed the sounds are dropped.
typedef std::function<void(std::string const& name, game::map::MapObject* at, float volume)> MapSoundPlayer;
void setMapSoundPlayer(MapSoundPlayer player);
// Plays through the installed player, if any.
void playMapSound(std::string const& name, game::map::MapObject* at, float volume);

// The chatter sounds of a unit: the male list for "townie", the female list for "female",
// none for anybody else.
std::vector<std::string> const& chatterSoundsOf(game::map::Unit const* unit);

// Stands still for a while once the unit is idle; beside a decoration it chatters.
class IdleTask : public game::map::UnitTask {
public:
    static const std::string factoryKey;
    static constexpr float kWeight = -3.0f;

    IdleTask();
    explicit IdleTask(game::map::Unit* unit);

    void setDuration(float seconds) { duration = seconds; }
    float getDuration() const { return duration; }

    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return true; }
    // Acts on no deletion.
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    // Chatters when a decoration stands on one of the 3 x 3 tiles around the unit.
    void onStarted() override;
    // The weight only.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

private:
    float duration;
};

// A short random walk; a wild animal near a volatile building retreats to a forest instead.
class CruiseTask : public game::map::UnitTask {
public:
    static const std::string factoryKey;
    static constexpr float kWeight = -3.0f;
    // Attempts of the random walk to add a node.
    static const int kMaxSteps = 200;

    CruiseTask();
    // maxNodes counts the start tile; directions above 4 allow diagonal steps.
    CruiseTask(game::map::Unit* unit, int maxNodes, int directions);

    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return true; }
    // Acts on no deletion.
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    // Plans the walk (or the forest retreat).
    void onStarted() override;
    // The weight only.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    int getMaxNodes() const { return maxNodes; }
    int getDirections() const { return directions; }
    bool isStarted() const { return started; }
    game::map::Path const& getPath() const { return path; }

private:
    // A path towards the nearest usable building of the type id at least 30 to 100 tiles
    // away (a partial one when it lies beyond the search budget), stopping one tile short.
    bool findForest(std::string const& typeId);
    void planRandomWalk();

    bool started;
    int maxNodes;
    int directions;
    game::map::Path path;
};

// A short angry stroll along rows and columns; saved as a plain cruise.
class ComplainTask : public CruiseTask {
public:
    static constexpr float kWeight = -0.5f;
    static constexpr float kAngrySeconds = 5.0f;

    explicit ComplainTask(game::map::Unit* unit);

    // The stroll, then the angry state.
    bool update(float dt) override;
};

// A visit home; its own key keeps it apart in savegames.
class VisitHomeTask : public game::map::VisitBuildingTask {
public:
    static const std::string factoryKey;

    VisitHomeTask();
    VisitHomeTask(game::map::Unit* unit, game::map::Building* home, game::map::VisitorSlot* slot = nullptr);

    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
};

// Walks to a decoration, chatters and stays a while; no satisfaction.
class VisitDecorationObjectTask : public game::map::VisitBuildingTask {
public:
    static const std::string factoryKey;

    VisitDecorationObjectTask();
    VisitDecorationObjectTask(game::map::Unit* unit, game::map::Building* decoration);

    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;

    void onTargetReached(game::map::Building* building, game::map::VisitorSlot* slot) override;
    // Given up without a word.
    void onTargetUnreachable() override;
};

// Fetches goods into a slot of the household, where they are used up on delivery.
class PickUpAndConsumeTask : public game::map::PickUpTask {
public:
    static const std::string factoryKey;
    static constexpr float kStaySeconds = 5.0f;

    PickUpAndConsumeTask();
    // The building owning the target slot is the consuming building.
    PickUpAndConsumeTask(game::map::Unit* unit, game::eco::ResourceAmount const& wanted,
                         game::map::ResourceSlot* target, int sourceMask);

    virtual void setSatisfaction(std::string const& name, float value);
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    std::string const& getSatisfactionName() const { return satisfactionName; }
    float getSatisfactionValue() const { return satisfactionValue; }

    // Empties the target slot and records the satisfaction at the building.
    void onDelivered() override;
    // Complains and records the need as unsatisfied.
    void onFailed() override;
    void serializeOwnFields(game::DataChunk* chunk,
                            std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    bool deserializeOwnFields(game::DataChunk* chunk,
                              std::map<unsigned short, game::map::MapObject*> const& mapping) override;

private:
    game::map::Building* consumingBuilding() const;

    std::string satisfactionName;
    float satisfactionValue;
};

}  // namespace kelmora
