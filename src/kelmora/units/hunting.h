#pragma once
// Hunting: the hunter's task (find a deer, walk into range, aim, shoot, turn the deer into a
// corpse and carry its meat home), the task that holds the hunted deer still, the prey
// search and the corpse's building class.
#include <map>
#include <string>
#include <vector>

#include "game/map/buildingclass.h"
#include "game/map/bullet.h"
#include "game/map/pathfinder.h"
#include "game/map/unittask.h"

namespace kelmora {

// The units standing on the target tiles; reached within shooting range along a straight
// walkable line.
class FindPrey : public game::map::IPathFinderCallback<game::map::Unit*> {
public:
    // Squared distance in tiles within which a deer can be shot.
    static const int kRangeSquared = 24;

    FindPrey(game::map::TileMap const* map, std::vector<game::map::Unit*> const& targets,
             game::map::PathFinderFlags flags);

    bool matchTile(game::map::Tile const* tile, Candidate* candidate) override;
    // The targets' own tiles, as the scan of every tile lists them.
    bool listCandidates(game::map::TileMap const* map, std::vector<Candidate>* out) override;
    bool hasReached(Candidate const& candidate, game::map::Coordinate const& c) override;
    bool hasCustomArrivals() const override { return true; }
    std::string description() const override { return "FindPrey"; }

private:
    game::map::TileMap const* map;
    std::vector<game::map::Unit*> targets;
};

class HunterTask : public game::map::UnitTask, public game::map::BulletListener {
public:
    enum HunterState : int32_t {
        Hunter_Search = 0,
        Hunter_FireArrow = 1,
        Hunter_WaitForArrow = 2,
        Hunter_Hit = 3,
        Hunter_Finished = 4,
    };

    static const std::string factoryKey;
    // Failed searches after which the hunt is given up.
    static const int kMaxFailures = 4;
    // Meat one deer gives.
    static constexpr float kMeat = 10.0f;

    HunterTask();
    explicit HunterTask(game::map::Unit* unit);

    bool update(float dt) override;
    bool isCancelable() const override { return state == Hunter_Search; }
    // Releases the deer.
    void onFinished() override;
    void onCancelled() override;
    // The deer: forgotten, and the task goes.
    bool dependsOn(game::map::MapObject* object) override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    void onBulletHit(game::map::Bullet* bullet) override;
    // Aiming and a flying arrow are saved as a hit.
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    // Aiming, flight, a hit without a deer or a deer index that is no unit fail the load.
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    game::map::Unit* getDeer() const { return myDeer; }
    HunterState getState() const { return state; }
    int getFailures() const { return failures; }
    float getTimer() const { return timer; }

private:
    void search();
    void aimAt(game::map::Unit* deer);
    void shoot();
    // The deer becomes a corpse near where it stood and the hunter fetches its meat; when
    // no tile of the map takes the corpse the deer is let go and the hunt ends empty.
    void makeCorpse();
    void releaseDeer();

    game::map::Unit* myDeer;
    float timer;
    int failures;
    HunterState state;
};

// Holds the hunted deer still until its hunter is done.
class DeerRendezvousTask : public game::map::UnitTask {
public:
    static const std::string factoryKey;

    DeerRendezvousTask();
    DeerRendezvousTask(game::map::Unit* deer, game::map::Unit* hunter);

    // Finished once the hunter is gone.
    bool update(float dt) override { return rendezvousWith == nullptr; }
    bool dependsOn(game::map::MapObject* object) override;
    bool listReferences(std::vector<game::map::MapObject const*>* out) const override;
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override;
    // A hunter index that names no unit fails the load; one that names nothing ends the task.
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping) override;

    game::map::Unit* getHunter() const { return rendezvousWith; }

private:
    game::map::Unit* rendezvousWith;
};

// What a shot deer leaves: 10 meat for 60 s.
class DeerCorpse : public game::map::BuildingClass {
public:
    static constexpr float kMeatLoad = 10.0f;
    // Growing (found by the hunter), emptied demolishes the corpse, ruin material.
    static const int kMeatSlotType = 0x4490;

    DeerCorpse();

    // Object type id "deer_corpse_0".
    game::map::Building* createInstance() const override;
    using game::map::BuildingClass::createInstance;
    // Every direction.
    int getPossibleDirections() const override { return 0xFF; }
    // The look "deer_corpse": the dying deer.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
