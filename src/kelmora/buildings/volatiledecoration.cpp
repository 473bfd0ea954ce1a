/*
 * Sets up small decorations and decides where they may stand. The walkable choice made in the
 * constructor is kept only as a flag, and canBePlacedAt reads it back to choose between the base
 * check alone and a further scan of the neighbouring tiles.
 */
#include "kelmora/buildings/volatiledecoration.h"

#include "game/map/building.h"
#include "game/map/idrawable.h"
#include "game/map/tilemap.h"

namespace kelmora {

using game::map::BuildingClass;

VolatileDecoration::VolatileDecoration(std::string const& key, int width_, int height_, bool walkable)
    : BuildingClass(key, width_, height_, game::map::Building_Volatile)
{
    setFlags(getFlags() | game::map::Building_Deconstructable);
    if (walkable) {
        setFlags(getFlags() | game::map::Building_Walkable);
        setPassableEdges(255, 255, 255, 255);
    }
}

bool VolatileDecoration::canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                                       game::map::IPlacementFeedbackReceiver* receiver) const
{
    if (!BuildingClass::canBePlacedAt(building, map, x, y, receiver)) {
        return false;
    }
    // A walkable piece leaves the way open, so its neighbours do not matter.
    if (hasFlag(game::map::Building_Walkable)) {
        return true;
    }
    // The ring is taken around (x, y) alone, which fits a 1 x 1 footprint; a larger one would have
    // outer neighbours left unchecked.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            if (!map->isWithinMap(x + i, y + j)) {
                continue;
            }
            game::map::Building const* neighbour = map->getTile(x + i, y + j)->building;
            // The comparison with building keeps a decoration that already occupies the tile from
            // refusing itself.
            if (neighbour && neighbour != building &&
                !neighbour->getClass()->hasFlag(game::map::Building_Volatile | game::map::Building_Walkable)) {
                return false;
            }
        }
    }
    return true;
}

game::drawables::IDrawable* VolatileDecoration::createDrawable(game::map::Building* building) const
{
    return game::drawables::makeDrawable("volatile_decoration", building);
}

}  // namespace kelmora
