#pragma once
// A grass map with water, slopes, buildings and streets for the street and path tests.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../map_test_support.h"
#include "game/map/street_hooks.h"

namespace streettest {

using namespace game::map;
using maptest::TestBuilding;

class TileLog : public TileMapListener {
public:
    void onTileChanged(Tile const* tile) override { tiles.push_back(Coordinate(tile->x, tile->y)); }
    std::vector<Coordinate> tiles;
};

// 40 x 40 grass; the play area is the diamond |x - 20| + |y - 20| < 16.
class StreetMapTest : public ::testing::Test {
protected:
    StreetMapTest() : map(40, 40)
    {
        map.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
        map.addListener(&log);
    }
    ~StreetMapTest() override
    {
        map.removeListener(&log);
        resetStreetHooks();
    }

    void water(int x, int y) { map.setTileGround(x, y, &types.water, 0); }
    // Lays a street directly, without events.
    void street(int x, int y, StreetType const* type)
    {
        map.getMutableTile(x, y)->street = type;
        map.updateStreetConnections(false);
        log.tiles.clear();
    }
    TestBuilding* place(BuildingClass const* c, int x, int y)
    {
        TestBuilding* b = new TestBuilding(c);
        if (!map.add(x, y, b)) {
            delete b;
            return nullptr;
        }
        return b;
    }
    float cost(int fx, int fy, int tx, int ty, PathFinderFlags flags, bool intoTarget = false)
    {
        float c = -1.0f;
        if (!map.canWalk(fx, fy, tx, ty, intoTarget, flags, &c)) {
            return -1.0f;
        }
        return c;
    }

    // Deletes every object now, for fixtures whose members the buildings use.
    void clearObjects()
    {
        const std::vector<MapObject*> objects = map.getObjects();
        for (MapObject* object : objects) {
            map.enqueueForDeletion(object);
        }
        map.updateFrame(0.0f);
    }
    // Building classes outlive the map and its buildings.
    template <class... Args>
    maptest::TestBuildingClass& makeClass(Args&&... args)
    {
        classes.emplace_back(new maptest::TestBuildingClass(std::forward<Args>(args)...));
        return *classes.back();
    }

    maptest::TestTypes types;
    std::vector<std::unique_ptr<maptest::TestBuildingClass>> classes;
    TileMap map;
    TileLog log;
};

}  // namespace streettest
