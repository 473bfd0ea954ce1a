#pragma once
// Heaps of rubble holding part of a demolished building's costs until carriers take them away.
#include <vector>

#include "game/map/buildingclass.h"

namespace kelmora {

class Ruin : public game::map::BuildingClass {
public:
    Ruin(int width, int height);
    using BuildingClass::createInstance;
    // Object type id "ruins_00" to "ruins_04", drawn from the shared generator.
    game::map::Building* createInstance() const override;
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// Puts each ruin on a tile of the footprint (x, y, w, h) that holds no building and that the
// ruin class accepts: a bounded number of random draws, then the tiles in order. A ruin that
// finds no tile is deleted with a log line. Ruins are volatile, so a tile holding one passes
// the class check; skipping occupied tiles keeps one ruin from replacing another.
void placeRuins(std::vector<game::map::Building*> const& ruins, game::map::TileMap* map, int x, int y, int w, int h);

}  // namespace kelmora
