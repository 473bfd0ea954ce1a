#pragma once
// The jousting site serves the wish "entertainment". Units come and go across its whole
// front side and through the first tiles of its two lateral sides.
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

class Jousting : public AbstractBuildingClass {
public:
    Jousting(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;

    // Ten full "entertainment" samples.
    void initializeForNewGame(game::map::Building* building) const override;
    // One "entertainment" sample scaled by the building's condition; nothing else.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

}  // namespace kelmora
