#pragma once
// Resource objects whose only stock grows by itself: corn fields and forests. Also what
// every kind of field shares: the seasons' effect on a field, and the search for a free 3 x 3
// block of tiles beside a building that lays out fields of its own.
#include <string>

#include "game/map/buildingclass.h"

namespace kelmora {

// The stock of every self-growing slot of the building set to nothing.
void emptySelfGrowingSlots(game::map::Building* building);
// The stock of every self-growing slot of the building set to its stockyard's capacity.
void fillSelfGrowingSlots(game::map::Building* building);

// The seasons of a field, once per update: in the summer theme a bare field (state 7) grows
// again; in the winter theme a field that is not bare and from which no pick-up is booked
// loses its crop with a chance of dt / 10 and goes bare. Other themes change nothing.
void updateFieldSeason(game::map::Building* field, float dt);

// A block of 3 x 3 tiles (x + l * dx, y + k * dy) for k, l in 0..2, with dx, dy each +1 or -1;
// its score is the number of its tiles that lie on the map and are buildable.
struct FieldBlock {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int score = 0;
};

// Scores six blocks of orientation (dx, dy) whose anchors start at (x, y) and move by
// (stepX, stepY); a block scoring more than best replaces it. True, with best holding it,
// as soon as a block scores 9 (the rest are not looked at).
bool scoreFieldBlocks(game::map::TileMap const* map, int x, int y, int stepX, int stepY, int dx, int dy,
                      FieldBlock* best);

// The best block along the four sides of a w x h building at (x, y): beyond its last row,
// beyond its last column, before its first column, before its first row, in this order, each
// side searched only when its first anchor lies on the map. A full block ends the search;
// earlier blocks win ties. Score 0 when no block holds a buildable tile.
FieldBlock findFieldBlock(game::map::TileMap const* map, int x, int y, int w, int h);

// A building of the field class on every tile of the block that lies on the map and is
// buildable now, each added through the tile map's check and started as for a new game.
void placeFieldBlock(game::map::TileMap* map, game::map::BuildingClass const& fieldClass, FieldBlock const& block);

// "cornfield_" + width + "x" + height: corn that ripens by itself, bought for coins once a
// farm stands; bare in winter.
class Cornfield : public game::map::BuildingClass {
public:
    Cornfield(int width, int height);

    using BuildingClass::createInstance;
    // Object type id: the key, "_" and a look drawn from 0..0.
    game::map::Building* createInstance() const override;
    // Full: a field of a new game's map.
    void initializeForNewGame(game::map::Building* building) const override;
    // Clears the border, then starts empty.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The seasons.
    void update(game::map::Building* building, float dt) const override;
    // The look "cornfield" of the presentation.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// "forest_" + width + "x" + height: wood that grows again as soon as it is cut.
class Forest : public game::map::BuildingClass {
public:
    Forest(int width, int height);

    using BuildingClass::createInstance;
    // Object type id: the key, "_" and one of four looks (1 x 1), two (2 x 2) or one.
    game::map::Building* createInstance() const override;
    // Number of looks of the footprint.
    int getLookCount() const;
};

}  // namespace kelmora
