#pragma once
// The vineyard and the vine fields that grow its grapes. A vineyard plants a 3 x 3 block of
// full fields next to its footprint when it is placed; the player lays out further fields.
#include <string>

#include "game/map/buildingclass.h"
#include "game/map/coordinate.h"
#include "kelmora/buildings/abstractbuildingclass.h"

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
};

class Vineyard : public AbstractBuildingClass {
public:
    Vineyard(int width, int height);

    // The base steps, then vine fields around the footprint: the first fully buildable 3 x 3
    // window of the searches, else the best partial one.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;

    // The best window over the searches of one placement; a later window replaces it only
    // with a strictly higher score (buildable tiles of its nine).
    struct PlantingSearch {
        int bestScore = 0;
        game::map::Coordinate best;
        bool full = false;
        int dirX = 1;
        int dirY = 1;
    };
    // Scores the six windows with origins first, first + step, ... and directions (dirX,
    // dirY). True, with the window kept in the search, at the first window whose nine tiles
    // are all buildable.
    static bool findPlantingWindow(game::map::TileMap const* map, game::map::Coordinate first,
                                   game::map::Coordinate step, int dirX, int dirY, PlantingSearch* search);
    // Puts a full vine field on every buildable map tile of the window, row by row; answers
    // how many.
    static int plantVinefields(game::map::TileMap* map, game::map::Coordinate origin, int dirX, int dirY);
};

}  // namespace kelmora
