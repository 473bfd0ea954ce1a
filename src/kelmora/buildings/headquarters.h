#pragma once
// The heart of the town: the headquarters, whose slots are the town's global stocks and
// whose transporters carry goods, and the headquarters place, where the merchant stands.
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

class Headquarters : public AbstractBuildingClass {
public:
    Headquarters(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class HeadquartersPlace : public AbstractBuildingClass {
public:
    HeadquartersPlace(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;

    // The merchant arrives with a new game.
    void initializeForNewGame(game::map::Building* building) const override;
    // The working-building hook, then the merchant.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;

    // A new merchant waiting outside on the place's last column, middle row; added to the map.
    virtual void spawnMerchant(game::map::Building* building, game::map::TileMap* map) const;
};

}  // namespace kelmora
