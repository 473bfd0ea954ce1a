#pragma once
// A running game on a 40 x 40 map of the catalogue's grass (its play area: |x - 20| +
// |y - 20| < 16), with townies and deer, for the content building tests.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "game/eco/broker.h"
#include "game/game_listeners.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "test_support.h"
#include "zkutil/rand.h"

namespace contenttest {

using game::map::Building;
using game::map::BuildingClass;
using game::map::TileMap;
using game::map::Unit;

// Controllers known only by their key; townies work, animals do not.
template <const char* Key, bool Works>
class KeyController : public game::map::UnitController {
public:
    KeyController() : UnitController(Key) {}
    bool isInhabitant() const override { return Works; }
    bool isWorker() const override { return Works; }
};
inline constexpr char kTownieKey[] = "townie";
inline constexpr char kAnimalKey[] = "animal";
using TownieController = KeyController<kTownieKey, true>;
using AnimalController = KeyController<kAnimalKey, false>;

inline void registerTestControllers()
{
    game::map::UnitController::registerTypeOnce<TownieController>(kTownieKey);
    game::map::UnitController::registerTypeOnce<AnimalController>(kAnimalKey);
}

class TestUnit : public Unit {
public:
    explicit TestUnit(std::string const& controllerKey)
    {
        registerTestControllers();
        const bool animal = controllerKey == kAnimalKey;
        setSkin(animal ? "deer" : "townie");
        setController(animal ? static_cast<game::map::UnitController*>(new AnimalController())
                             : new TownieController());
    }
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

// Counts the construction events and notes what the map held at each buildings-changed.
class ConstructionLog : public game::ConstructionListener {
public:
    explicit ConstructionLog(TileMap* map_) : map(map_) {}
    void onBuildingConstructed(Building* b) override { constructed.push_back(b); }
    void onBuildingsChanged() override
    {
        ++changed;
        ruinsAtChange = 0;
        for (game::map::MapObject* o : map->getObjects()) {
            Building* b = dynamic_cast<Building*>(o);
            ruinsAtChange += b && b->getClass() == &kelmora::buildings::ruins ? 1 : 0;
        }
    }
    TileMap* map;
    std::vector<Building*> constructed;
    int changed = 0;
    int ruinsAtChange = -1;
};

class ContentTown : public ::testing::Test {
protected:
    ContentTown()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        zkutil::globalRand.setSeed(4711);
        game.reset(new game::GameInstance(content));
        map = new TileMap(40, 40);
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
        log.map = map;
        game->addListener(&log);
    }
    ~ContentTown() override
    {
        game->removeListener(&log);
        game.reset();
        game::UserProfile::purgeInstance();
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    // A finished building of the class on the map with its placed hook run, or null.
    Building* place(BuildingClass const& c, int x, int y)
    {
        Building* b = c.createInstance();
        if (!map->add(x, y, b)) {
            delete b;
            return nullptr;
        }
        c.onBuildingPlaced(b, map, x, y);
        return b;
    }

    // A construction site for the class on the map with its placed hook run, or null.
    Building* placeSite(BuildingClass const& future, int x, int y)
    {
        Building* site = future.createInstanceForConstruction(future.getTypeId());
        if (!map->add(x, y, site)) {
            delete site;
            return nullptr;
        }
        site->getClass()->onBuildingPlaced(site, map, x, y);
        return site;
    }

    TestUnit* addUnit(std::string const& key, int x, int y)
    {
        TestUnit* u = new TestUnit(key);
        u->setPosition(x, y);
        map->add(u);
        return u;
    }

    // Buildings of the class now on the map.
    std::vector<Building*> buildingsOf(BuildingClass const* c) const
    {
        std::vector<Building*> found;
        for (game::map::MapObject* o : map->getObjects()) {
            Building* b = dynamic_cast<Building*>(o);
            if (b && b->getClass() == c) {
                found.push_back(b);
            }
        }
        return found;
    }

    // The ruins on the map: how many, the tiles they stand on and what they hold together.
    struct RuinCount {
        std::map<std::string, int> held;
        std::set<std::pair<int, int>> tiles;
        int ruins = 0;
    };
    RuinCount countRuins() const
    {
        RuinCount count;
        for (Building* ruin : buildingsOf(&kelmora::buildings::ruins)) {
            ++count.ruins;
            count.tiles.insert({ruin->getTileX(), ruin->getTileY()});
            for (game::map::ResourceSlot* slot : ruin->getResourceSlots()) {
                if (slot->getStock()->getAmount() > 0.0f) {
                    count.held[slot->getStock()->getResource()->getName()] +=
                        static_cast<int>(slot->getStock()->getAmount());
                }
            }
        }
        return count;
    }

    bool isOnMap(game::map::MapObject const* object) const
    {
        for (game::map::MapObject* o : map->getObjects()) {
            if (o == object) {
                return true;
            }
        }
        return false;
    }

    size_t openTickets(int type) const
    {
        size_t n = 0;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            n += t->getType() == type ? 1 : 0;
        }
        return n;
    }

    // Lets the map delete what it queued.
    void endFrame() { map->updateFrame(0.0f); }

    testsupport::TempDir dir;
    // The game's content: no hooks unless a test sets them.
    std::shared_ptr<game::ContentHooks> content = std::make_shared<game::ContentHooks>();
    std::unique_ptr<game::GameInstance> game;
    TileMap* map = nullptr;
    ConstructionLog log{nullptr};
};

}  // namespace contenttest
