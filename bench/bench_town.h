/*
 * Builds a complete game instance of a chosen size in memory, the same each time for the same
 * layout. Town owns what the instance points to: the theme, ground, building classes, resources
 * and a temporary folder, so it must outlive the games it builds. Its constructor sets up global
 * state such as the writable path, the log sink and the controller type; build then places
 * buildings first and townsmen on the tiles left over. Once the game asks a townsman's controller
 * for work, it finds its targets through static pointers that Town sets and clears, so only one
 * Town should exist at a time.
 */
#pragma once
// A town for the model benchmarks: houses, markets and taverns (2 x 2) on a grid around the
// map's centre, townsmen on the free tiles between them. Working townsmen visit the nearest
// market and the nearest tavern by turns, two seconds each (FindBuildingByClass, then
// FindBuilding), as townsfolk do.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitcontroller.h"
#include "game/theme.h"

namespace benchtown {

// The map is side by side tiles. The counts are exact demands, not upper limits: build aborts if
// it cannot place them all.
struct Layout {
    int side;
    int buildings;
    int units;
    // Townsmen ask for tasks; otherwise they stand.
    bool working;
};

class Townsman : public game::map::UnitController {
public:
    // The name must be the one Town registers the type under.
    Townsman() : UnitController("bench_townsman") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
    bool actsEveryFrame() const override { return false; }
    // Returns a new task at each request, or null to leave the unit standing when work is off or
    // no Town has set the targets.
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override
    {
        if (!working || !market || !tavern) {
            return nullptr;
        }
        // Flipped before use, and it starts as false, so the first visit goes to the market, the
        // second to the tavern, and so on.
        toMarket = !toMarket;
        ++visits;
        game::map::VisitBuildingTask* task = new game::map::VisitBuildingTask(unit, toMarket ? market : tavern);
        task->setVisitDuration(2.0f);
        return task;
    }
    // Shared by all townsmen: building a second town with another setting also changes those of
    // the first.
    static bool working;
    static game::map::BuildingClass const* market;
    static game::map::BuildingClass const* tavern;
    // Visits handed out by every townsman.
    static long visits;

private:
    bool toMarket = false;
};
// Inline definitions let several source files include this header without defining the statics
// twice.
inline bool Townsman::working = false;
inline game::map::BuildingClass const* Townsman::market = nullptr;
inline game::map::BuildingClass const* Townsman::tavern = nullptr;
inline long Townsman::visits = 0;

// Resources, a theme and the content set-up the town needs; a fresh writable folder that
// goes with the object.
class Town {
public:
    Town()
    {
        // Must be a writable array, because mkdtemp replaces the X's in place with the name it
        // chose.
        char tmpl[] = "/tmp/bench-town-XXXXXX";
        char const* made = ::mkdtemp(tmpl);
        if (!made) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = made;
        cocos2d::CCFileUtils::setWriteablePath(folder + "/");
        // Restarts the numbering, so that the resources of each Town get the same ids however many
        // came before.
        game::eco::Resource::resetNextId();
        // An empty sink drops the log output, which would otherwise add its own cost to the
        // measurements.
        cocos2d::CCLogSetSink([](std::string const&) {});
        static char const* const kNames[] = {"coins", "wood", "stone", "bread", "fish", "tools", "cloth", "beer"};
        for (int i = 0; i < 8; ++i) {
            resources.emplace_back(
                new game::eco::Resource(static_cast<char>(20 + i), kNames[i], 0x0100 + i, 1, 2, 0.1f));
        }
        game::map::registerCoreUnitTasks();
        game::map::UnitController::registerType<Townsman>("bench_townsman");
        // These point at members of this object, so the destructor must set them back to null.
        Townsman::market = &market;
        Townsman::tavern = &tavern;
        // Only houses get slots here: bread (index 3) as output and wood (index 1) as input. The
        // slots take plain pointers, while the vector keeps ownership of the resources.
        house.addResourceSlot(game::map::ResourceSlotClass(20.0f, resources[3].get(), game::map::ResourceSlot_Output));
        house.addResourceSlot(game::map::ResourceSlotClass(10.0f, resources[1].get(), game::map::ResourceSlot_Input));
        // The function captures this and hands out the address of theme, so it must not run after
        // the Town is gone.
        content->initializeContent = [this](game::GameInstance* g) {
            g->setTheme(&theme);
            for (auto const& r : resources) {
                g->getGlobalStock().createStock(r.get(), 10000.0f);
            }
            for (char const* need : {"food", "water", "home", "clothes"}) {
                g->getEconomy().addNeed(need, 30, 0.5f);
            }
            for (char const* wish : {"church", "tavern", "market", "jousting", "decoration"}) {
                g->getEconomy().addWish(wish, 30, 0.25f);
            }
        };
    }
    ~Town()
    {
        game::map::UnitController::unregisterType("bench_townsman");
        Townsman::market = nullptr;
        Townsman::tavern = nullptr;
        Townsman::working = false;
        resources.clear();
        game::eco::Resource::resetNextId();
        // With an error code, remove_all reports a failed deletion there instead of throwing a
        // filesystem error out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Every tenth building is a market, every tenth another a tavern. Aborts when the layout does not fit the map.
    std::unique_ptr<game::GameInstance> build(Layout const& layout)
    {
        Townsman::working = layout.working;
        std::unique_ptr<game::GameInstance> g(new game::GameInstance(content));
        g->setTownName("Benchford");
        const int side = layout.side;
        game::map::TileMap* map = new game::map::TileMap(side, side);
        // The ground is laid over the whole map before anything is placed, since buildings need
        // buildable tiles and units walkable ones.
        map->setTileGrounds(0, 0, side, side, &grass, 0);
        g->setTileMap(map);
        int buildings = 0;
        // Corners on multiples of 3 leave a one-tile lane beside each 2 x 2 building. On a 9 x 9
        // map the corners are 0, 3 and 6 each way, so at most 9 buildings fit.
        for (game::map::Coordinate const &c :
             aroundCentre(side, [](int x, int y) { return x % 3 == 0 && y % 3 == 0; })) {
            if (buildings == layout.buildings) {
                break;
            }
            // In each ten, number 4 is a market, number 9 a tavern and the other eight are houses.
            // A layout with fewer than 10 buildings therefore has no tavern.
            game::map::BuildingClass& kind = buildings % 10 == 4 ? market : (buildings % 10 == 9 ? tavern : house);
            game::map::Building* b = kind.createInstance();
            if (map->add(c.x, c.y, b)) {
                if (!b->getResourceSlots().empty()) {
                    // Fills the first slot with 0 to 19 units by building number, so stocks vary
                    // but repeat exactly: building 23 gets 3.
                    b->getResourceSlots()[0]->getStock()->setAmount(static_cast<float>(buildings % 20));
                }
                ++buildings;
            } else {
                // The map refused the building, so it is still ours to delete. It is not counted,
                // and the next corner gets the same kind.
                delete b;
            }
        }
        int units = 0;
        // Only the lanes qualify: on a 9 x 9 map that is 81 - 36 = 45 tiles, taken from the centre
        // outwards.
        for (game::map::Coordinate const &c :
             aroundCentre(side, [](int x, int y) { return x % 3 == 2 || y % 3 == 2; })) {
            if (units == layout.units) {
                break;
            }
            if (!map->isAccessible(c.x, c.y) || map->getTile(c.x, c.y)->building) {
                continue;
            }
            game::map::Unit* u = new game::map::Unit();
            u->setController(new Townsman());
            u->setSkin("plain");
            u->setPosition(c);
            map->add(u);
            ++units;
        }
        // Benchmarks of different sizes are compared by these counts, so a town that came out
        // smaller must not be measured.
        if (buildings != layout.buildings || units != layout.units) {
            std::fprintf(stderr, "town on %dx%d: %d of %d buildings, %d of %d units\n", side, side, buildings,
                         layout.buildings, units, layout.units);
            std::abort();
        }
        for (int i = 0; i < 200; ++i) {
            g->unlockKey("building_key_" + std::to_string(i));
        }
        for (auto const& r : resources) {
            g->getGlobalStock().getGlobalStockFor(r.get())->setAmount(1234.0f);
        }
        return g;
    }

    std::string const& getFolder() const { return folder; }

private:
    // The tiles that pass keep, nearest to the centre first.
    template <class Keep>
    static std::vector<game::map::Coordinate> aroundCentre(int side, Keep keep)
    {
        std::vector<game::map::Coordinate> out;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (keep(x, y)) {
                    out.push_back(game::map::Coordinate(x, y));
                }
            }
        }
        const int centre = side / 2;
        // Sorts by the sum of the x and y distances. The sort is stable, so ties keep row order
        // and the town is repeatable: with side 9 the centre is 4, (3,3) comes first at distance
        // 2, then (6,3) before (3,6), both at 3.
        std::stable_sort(out.begin(), out.end(),
                         [centre](game::map::Coordinate const& a, game::map::Coordinate const& b) {
                             return std::abs(a.x - centre) + std::abs(a.y - centre) <
                                    std::abs(b.x - centre) + std::abs(b.y - centre);
                         });
        return out;
    }

    std::string folder;
    game::Theme theme{"summer"};
    game::map::GroundType grass{'g', "grass", game::map::Ground_Walkable | game::map::Ground_Buildable, 1.2f, 2.0f};
    game::map::BuildingClass house{"bench_house", 2, 2, 0};
    game::map::BuildingClass market{"bench_market", 2, 2, 0};
    game::map::BuildingClass tavern{"bench_tavern", 2, 2, 0};
    std::vector<std::unique_ptr<game::eco::Resource>> resources;
    // The town's content: its stocks, needs and wishes.
    std::shared_ptr<game::ContentHooks> content = std::make_shared<game::ContentHooks>();
};

}  // namespace benchtown
