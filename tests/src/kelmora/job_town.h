#pragma once
// A running content town whose units live: workers take their tasks from their job only,
// deer stand still unless a task moves them. Saves and reloads the map as a file would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/map/object_serialization.h"
#include "game/map/pathfinder.h"
#include "game/map/tilemap_serialization.h"
#include "game/map/unitclass.h"
#include "game/savegames/datachunk.h"
#include "kelmora/kelmora.h"
#include "town_fixture.h"

namespace jobtest {

using contenttest::ContentTown;
using game::map::Building;
using game::map::Unit;
using game::map::UnitClass;

// Controllers that ask nobody but the job for work.
inline constexpr char kWorkerKey[] = "job_worker";
inline constexpr char kDeerKey[] = "job_deer";
using WorkerController = contenttest::KeyController<kWorkerKey, true>;
using DeerController = contenttest::KeyController<kDeerKey, false>;

class JobTown : public ContentTown {
protected:
    JobTown()
    {
        kelmora::Kelmora::instance();
        game::map::UnitController::registerTypeOnce<WorkerController>(kWorkerKey);
        game::map::UnitController::registerTypeOnce<DeerController>(kDeerKey);
    }
    // The next test of the process finds the content's factories alone.
    ~JobTown() override
    {
        game::map::UnitController::unregisterType(kWorkerKey);
        game::map::UnitController::unregisterType(kDeerKey);
    }

    // Replaces the game by an empty one, so that building classes of the test can go.
    void endGame()
    {
        game->removeListener(&log);
        game.reset();
        game.reset(new game::GameInstance());
        map = nullptr;
        log.map = nullptr;
        game->addListener(&log);
    }

    Unit* newUnit(game::map::UnitController* controller, std::string const& skin, int x, int y)
    {
        Unit* unit = new Unit();
        unit->setController(controller);
        unit->setSkin(skin);
        unit->setPosition(x, y);
        map->add(unit);
        unit->setTimer(0.0f);
        unit->setState(game::map::Unit_Idle);
        return unit;
    }

    // An idle worker of the job at the building, dressed already.
    Unit* hire(UnitClass* job, Building* building, int x, int y)
    {
        Unit* unit = newUnit(new WorkerController(), job->getSkin(), x, y);
        unit->setWorkHouse(building);
        unit->setUnitClass(job);
        unit->setState(game::map::Unit_Idle);
        return unit;
    }

    Unit* addDeer(int x, int y) { return newUnit(new DeerController(), "deer", x, y); }

    // Game steps of dt up to the given seconds, or until done answers true; whether it did.
    bool runUntil(std::function<bool()> const& done, float seconds, float dt = 0.1f)
    {
        for (float t = 0.0f; t < seconds; t += dt) {
            if (done && done()) {
                return true;
            }
            game->update(dt);
        }
        return done && done();
    }
    void run(float seconds, float dt = 0.1f) { runUntil(nullptr, seconds, dt); }

    game::eco::Stock* slotStock(Building* b, game::eco::Resource const& r, int type)
    {
        game::map::ResourceSlot* slot = b->getResourceSlot(&r, type);
        return slot ? slot->getStock() : nullptr;
    }

    // Saves the map through bytes and loads it into a new game; false when the load fails
    // (the new game then has no map).
    bool reload()
    {
        std::unique_ptr<game::DataChunk> tree(game::map::serializeMap(map));
        std::string bytes;
        EXPECT_TRUE(tree->toBytes(bytes));
        std::unique_ptr<game::DataChunk> back(game::DataChunk::fromBytes(bytes.data(), bytes.size(), nullptr));
        return loadTree(back.get());
    }

    bool loadTree(game::DataChunk* tree)
    {
        endGame();
        map = game::map::loadMap(game.get(), tree);
        log.map = map;
        if (!map) {
            return false;
        }
        game->setTileMap(map);
        return true;
    }

    template <class T>
    std::vector<T*> objectsOf() const
    {
        std::vector<T*> found;
        for (game::map::MapObject* o : map->getObjects()) {
            if (T* t = dynamic_cast<T*>(o)) {
                found.push_back(t);
            }
        }
        return found;
    }

    // The unit of the map doing the job.
    Unit* workerOf(UnitClass const* job) const
    {
        for (Unit* u : objectsOf<Unit>()) {
            if (u->getUnitClass() == job) {
                return u;
            }
        }
        return nullptr;
    }
};

}  // namespace jobtest
