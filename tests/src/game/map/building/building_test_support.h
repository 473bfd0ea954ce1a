/*
 * Sets up what the building tests stand on, in layers. World resets process-wide state and then
 * owns the resources and ground types; Town adds a running game and hands it a grass map, on which
 * buildings and units are placed. Maps, buildings and units hold plain pointers to these, so
 * teardown runs the other way: the game goes first, then the resources, then the grounds.
 * Listeners turn events into words, which lets a test compare what happened and in what order.
 */
#pragma once
// A small town for the building, slot and broker tests: resources, grass ground, a tile map
// inside a running game, units and listeners that record what they hear.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "game/eco/broker.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "test_support.h"
#include "zkutil/rand.h"

namespace buildingtest {

using namespace game::map;
using game::eco::Resource;
using game::eco::ResourceAmount;

// A unit that is never drawn or saved.
class TestUnit : public Unit {
public:
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

// A class that may face any side.
class AnyFacingClass : public BuildingClass {
public:
    AnyFacingClass(std::string const& id, int w, int h, int flags_) : BuildingClass(id, w, h, flags_) {}
    int getPossibleDirections() const override
    {
        // Bit d stands for Direction d. A BuildingClass without flags offers the northeast bit
        // alone, so tests that turn a building use this class.
        return (1 << northwest) | (1 << southwest) | (1 << southeast) | (1 << northeast);
    }
};

// Records building events as words, in the order heard.
class BuildingLog : public BuildingListener {
public:
    explicit BuildingLog(std::string name_ = "") : name(std::move(name_)) {}
    bool onLeaveState(BuildingState o, BuildingState n) override
    {
        // States appear as their numbers: with the name "a:", leaving state 0 for state 2 gives
        // "a:leave0>2".
        words.push_back(name + "leave" + std::to_string(o) + ">" + std::to_string(n));
        // The word is recorded before the answer, so a refused change shows up in words as well.
        return veto.count(n) == 0;
    }
    void onEnterState(BuildingState n, BuildingState o) override
    {
        words.push_back(name + "enter" + std::to_string(n));
    }
    void onResourceAmountChanged(ResourceSlot const*, float, float) override { words.push_back(name + "amount"); }
    void onVisitorStateChanged(VisitorSlot*, VisitorSlotState s, Unit* u) override
    {
        words.push_back(name + "visitor" + std::to_string(s));
        // One entry per visitor event, so the indexes match the visitor words only, not words as a
        // whole.
        visitors.push_back(u);
    }
    void onDecayLevelChanged(int o, int n) override
    {
        words.push_back(name + "decay" + std::to_string(o) + ">" + std::to_string(n));
    }
    void onRemovedFromMap() override { words.push_back(name + "removed"); }
    void onDemolished() override { words.push_back(name + "demolished"); }
    void onAssignUnit() override { words.push_back(name + "assign"); }
    void onRemoveUnit() override { words.push_back(name + "unassign"); }
    void updateAnimation() override { words.push_back(name + "animation"); }

    // Compares whole words including the name prefix: with the name "a:", count("amount") is 0 and
    // count("a:amount") finds them.
    size_t count(std::string const& word) const
    {
        size_t n = 0;
        for (std::string const& w : words) n += w == word ? 1 : 0;
        return n;
    }

    std::string name;
    std::vector<std::string> words;
    std::vector<Unit*> visitors;
    // New states to refuse, as numbers; empty by default, which lets every change through.
    std::set<int> veto;
};

// Process-wide state, resources and grass for one test; no game.
class World {
public:
    World()
    {
        game::UserProfile::purgeInstance();
        // dir is a member, so the temporary directory exists before this body runs.
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        // Comes before the first Resource is made, and again after the last is gone, so no test
        // depends on those run earlier.
        Resource::resetNextId();
        coins = std::make_unique<Resource>(20, "coins", 0x0101, 1, 1, 0.03f);
        wood = std::make_unique<Resource>(21, "wood", 0x0201, 1, 2, 0.1f);
        grain = std::make_unique<Resource>(22, "grain", 0x0301, 1, 2, 0.1f);
        stone = std::make_unique<Resource>(23, "stone", 0x0202, 1, 2, 0.1f);
        // A fixed seed makes draws from the shared generator repeat from run to run.
        zkutil::globalRand.setSeed(12345);
    }
    virtual ~World()
    {
        resetTileMapHooks();
        game::UserProfile::purgeInstance();
        stone.reset();
        grain.reset();
        wood.reset();
        coins.reset();
        Resource::resetNextId();
        testsupport::resetEngineCore();
    }

    // A map of size x size with flat grass everywhere.
    static TileMap* grassMap(GroundType const* grass, int size)
    {
        // Not freed here: tests without a game keep the map in a unique_ptr, Town passes it to the
        // game.
        TileMap* map = new TileMap(size, size);
        map->setTileGrounds(0, 0, size, size, grass, 0);
        return map;
    }

    testsupport::TempDir dir;
    std::unique_ptr<Resource> coins;
    std::unique_ptr<Resource> wood;
    std::unique_ptr<Resource> grain;
    std::unique_ptr<Resource> stone;
    GroundType grass{'g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f};
    // Neither walkable nor buildable, so one tile of it is enough to refuse a footprint or a
    // border.
    GroundType water{'w', "water", Ground_Bridgeable, 0.0f, 0.0f};
};

// A running game on a 24 x 24 grass map; its play area reaches from about 4 to 20.
class Town : public World {
public:
    Town()
    {
        game.reset(new game::GameInstance());
        map = grassMap(&grass, 24);
        game->setTileMap(map);
    }
    ~Town() override
    {
        // The game goes while World's resources and grounds still exist; the autorelease pool is
        // popped after it.
        game.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }

    // Places a new building of the class, facing direction d, and runs the placed hook.
    Building* place(BuildingClass const& c, int x, int y, Direction d = northeast)
    {
        Building* b = c.createInstance();
        // The facing is set before the map sees the building, because it decides which border
        // tiles are checked and locked.
        b->setDirection(d);
        if (!map->add(x, y, b)) {
            // A refused building still belongs to the caller, so it is freed here and the test
            // gets null.
            delete b;
            return nullptr;
        }
        c.onBuildingPlaced(b, map, x, y);
        return b;
    }

    TestUnit* addUnit(int x, int y)
    {
        TestUnit* u = new TestUnit();
        u->setPosition(x, y);
        map->add(u);
        return u;
    }

    size_t openTickets(int type) const
    {
        size_t n = 0;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) n += t->getType() == type ? 1 : 0;
        return n;
    }

    std::unique_ptr<game::GameInstance> game;
    // Borrowed from the game after setTileMap; not to be used once game has been reset.
    TileMap* map = nullptr;
};

}  // namespace buildingtest
