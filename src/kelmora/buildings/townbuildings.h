#pragma once
// Working buildings from the sawmill to the windmill: what each costs, stores, employs and
// makes. The workers' jobs do the work; beside their data only the tavern and the vineyard
// have hooks of their own (the vineyard in vineyard.h).
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

class Sawmill : public AbstractBuildingClass {
public:
    Sawmill(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// Placed finished; its wool never runs out.
class Sheepwalk : public AbstractBuildingClass {
public:
    Sheepwalk(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class Tailor : public AbstractBuildingClass {
public:
    Tailor(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// Serves the town's juice to its visitors.
class Tavern : public AbstractBuildingClass {
public:
    Tavern(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    // Ten full "tavern" samples.
    void initializeForNewGame(game::map::Building* building) const override;
    // One "tavern" sample scaled by the building's condition, and nothing else: the border
    // stays as it is and animals are not driven off.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

// Adds storage room for every good; its transporters fill it.
class Warehouse : public AbstractBuildingClass {
public:
    Warehouse(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class Weaver : public AbstractBuildingClass {
public:
    Weaver(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// An endless source of water.
class Well : public AbstractBuildingClass {
public:
    Well(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class Windmill : public AbstractBuildingClass {
public:
    Windmill(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
