#pragma once
// What whole families of content buildings share: working buildings (built through a
// construction site, leaving ruins), plain decorations and the decorations that count for
// the town's decoration.
#include <string>

#include "game/map/buildingclass.h"

namespace kelmora {

// Removes every wild animal standing on the building's footprint from the map and queues it
// for deletion; townsfolk and the merchant stay.
void driveOffAnimals(game::map::Building* building, game::map::TileMap* map);

// Ten full samples of the wish through the economy of the building's game (a building of a
// new game's map).
void satisfyForNewGame(game::map::Building* building, std::string const& wish);
// One sample of the wish at the building, scaled by its condition (a building just placed).
void satisfyOnPlacement(game::map::Building* building, game::map::TileMap* map, std::string const& wish);

class AbstractBuildingClass : public game::map::BuildingClass {
public:
    // Adds the context-menu and demolish flags to the given ones.
    AbstractBuildingClass(std::string const& key, int width, int height, int flags);

    // A construction site that becomes a building of this class.
    game::map::Building* createInstanceForConstruction(std::string const& objectTypeId) const override;
    // Clears the border, drives animals off, unlocks the key + "_constructed".
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Buildings-changed event, then the ruins.
    void onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Ruins on the former footprint holding half of the construction costs in whole units.
    void leaveRuin(game::map::Building* building, game::map::TileMap* map) const override;
};

class DecoBuildingClass : public game::map::BuildingClass {
public:
    DecoBuildingClass(std::string const& key, int width, int height, int flags);
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The look "decoration".
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

class DecoFameBuildingClass : public game::map::BuildingClass {
public:
    DecoFameBuildingClass(std::string const& key, int width, int height, int flags);
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The look "decoration".
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
