#pragma once
// The vineyard and the vine fields that grow its grapes. A vineyard plants a 3 x 3 block of
// full fields next to its footprint when it is placed; the player lays out further fields.
#include <string>

#include "game/map/buildingclass.h"
#include "game/map/coordinate.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/buildings/fields.h"

namespace kelmora {

// One-tile fields growing grapes, harvested at their "grapes" visitor slot. A harvested
// field grows again once its whole connected group is empty; in winter idle fields wither,
// in summer withered fields grow again.
class Vinefield : public game::map::BuildingClass {
public:
    // Key "vinefield_" + width + "x" + height.
    Vinefield(int width, int height);

    using BuildingClass::createInstance;
    // Object type id: the key + "_" + the variant (always 0).
    game::map::Building* createInstance() const override;
    // Clears the border; a field laid out by the player starts empty.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Fields standing when a game starts, and those a vineyard plants, start full.
    void initializeForNewGame(game::map::Building* building) const override;
    // Withering in the winter theme, growing again in the summer theme.
    void update(game::map::Building* building, float dt) const override;
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class Vineyard : public AbstractBuildingClass {
public:
    Vineyard(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;

    // The base steps, then vine fields around the footprint: the first fully buildable 3 x 3
    // window of the searches along its four sides, else the best partial one, planted towards
    // the near y side.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;

    // A full vine field on every buildable map tile of the window, row by row.
    static void plantVinefields(game::map::TileMap* map, FieldBlock const& window);
};

}  // namespace kelmora
