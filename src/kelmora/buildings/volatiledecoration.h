#pragma once
// Removable map dressing (heaps of ruins, a waypoint stone, a privy): one-tile buildings that
// ambient objects leave on the map and that any later building or street clears away.
#include <string>

#include "game/map/buildingclass.h"

namespace kelmora {

class VolatileDecoration : public game::map::BuildingClass {
public:
    // Volatile and deconstructable; a walkable one is passable on every edge.
    VolatileDecoration(std::string const& key, int width, int height, bool walkable);

    // The base check; then a solid one refuses a tile next to a building that is neither
    // volatile nor walkable (the eight tiles around, those outside the map skipped).
    bool canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    // The look "volatile_decoration": the frame of the object type id + ".png", at ground level
    // for a walkable class.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
