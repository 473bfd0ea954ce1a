/*
 * Defines rubble that holds materials in slots of its own, and spreads such buildings over a
 * footprint. Each new instance draws one of five type ids. placeRuins takes the ruins in turn and
 * tries random tiles, then row after row, with fitsRuin judging each tile. The caller gives the
 * ruins away: each one ends up on the map or deleted, so a pointer kept from the list may be dead
 * afterwards.
 */
#include "kelmora/buildings/ruin.h"

#include <limits>

#include "CCCommon.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "kelmora/catalogue.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::ResourceSlotClass;

Ruin::Ruin(int width_, int height_) : BuildingClass("ruins", width_, height_, game::map::Building_Volatile)
{
    setFlags(getFlags() | game::map::Building_SelectsConnected | game::map::Building_Deconstructable);
    setNameTextKey("T_GAME_BUILDING_MINE");
    setInfoTextKey("T_GAME_BUILDING_INFO_MINE");
    const float unlimited = std::numeric_limits<float>::infinity();
    const int type = game::map::ResourceSlot_Output | game::map::ResourceSlot_DemolishWhenEmpty |
                     game::map::ResourceSlot_RuinMaterial;
    // A resource outside this list has no slot in a ruin.
    for (game::eco::Resource const* r : {&resources::wood, &resources::planks, &resources::stone, &resources::iron,
                                         &resources::gold, &resources::coins, &resources::tools}) {
        addResourceSlot(ResourceSlotClass(unlimited, r, type));
    }
}

Building* Ruin::createInstance() const
{
    const int variant = zkutil::globalRand.nextInt(0, 4);
    return new Building("ruins_0" + std::to_string(variant), this);
}

namespace {

bool fitsRuin(Building* ruin, game::map::TileMap* map, int tx, int ty)
{
    // The bounds test comes first, so getTile is asked only about tiles on the map.
    if (!map->isWithinMap(tx, ty) || map->getTile(tx, ty)->building) {
        return false;
    }
    return ruin->getClass()->canBePlacedAt(ruin, map, tx, ty, nullptr);
}

}  // namespace

void placeRuins(std::vector<Building*> const& ruins, game::map::TileMap* map, int x, int y, int w, int h)
{
    const int draws = 4 * w * h;
    for (Building* ruin : ruins) {
        bool placed = false;
        // A 2 x 3 footprint gets up to 24 draws. Draws can repeat and miss a free tile, which the
        // ordered pass below then finds. With w or h at 0 neither pass tries a tile and the ruin
        // is dropped.
        for (int i = 0; i < draws && !placed && w > 0 && h > 0; ++i) {
            const int tx = x + zkutil::globalRand.nextInt(w);
            const int ty = y + zkutil::globalRand.nextInt(h);
            placed = fitsRuin(ruin, map, tx, ty) && map->add(tx, ty, ruin);
        }
        for (int j = 0; j < h && !placed; ++j) {
            for (int i = 0; i < w && !placed; ++i) {
                placed = fitsRuin(ruin, map, x + i, y + j) && map->add(x + i, y + j, ruin);
            }
        }
        if (!placed) {
            cocos2d::CCLog("ruins: no free tile in %dx%d at (%d, %d), a ruin is dropped", w, h, x, y);
            delete ruin;
        }
    }
}

}  // namespace kelmora
