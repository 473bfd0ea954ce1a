#pragma once
// The working buildings: what each costs, stores, employs and makes. The workers' jobs do
// the work; these classes only hold the data.
#include <map>
#include <string>

#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

#define KELMORA_WORKING_BUILDING(Name)                                                            \
    class Name : public AbstractBuildingClass {                                                   \
    public:                                                                                       \
        Name(int width, int height);                                                              \
        game::drawables::IDrawable* createDrawable(game::map::Building* building) const override; \
    }

KELMORA_WORKING_BUILDING(Bakery);
KELMORA_WORKING_BUILDING(Blacksmith);
KELMORA_WORKING_BUILDING(Carpenter);
KELMORA_WORKING_BUILDING(Coaler);
KELMORA_WORKING_BUILDING(Collector);
KELMORA_WORKING_BUILDING(Goldsmith);
KELMORA_WORKING_BUILDING(HuntersHome);
KELMORA_WORKING_BUILDING(Lumberjack);
KELMORA_WORKING_BUILDING(Mint);

#undef KELMORA_WORKING_BUILDING

// Lays out a block of corn fields beside itself when it is put on the map finished.
class Farm : public AbstractBuildingClass {
public:
    Farm(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    // The placed steps of every working building, then the corn fields.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

// Built on a straight coast through its own construction site; fishes the water in front.
// Removed, it refunds half of its costs instead of leaving ruins.
class FisherHut : public AbstractBuildingClass {
public:
    FisherHut(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    game::map::Building* createInstanceForConstruction(std::string const& objectTypeId) const override;
    // Directions 1, 3, 5 and 7.
    int getPossibleDirections() const override;
    // The border, plus the fishing ground: two rows or columns on the water side and two on
    // each flank, closed to buildings and streets.
    std::map<game::map::Coordinate, game::map::TileLockInfo> getTileLockFor(game::map::Building const* building,
                                                                            game::map::TileMap const* map, int x,
                                                                            int y) const override;
    // The coast check; turns the building towards the water. Only with a receiver is the
    // fishing ground also checked for open water.
    bool canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    // The refund only, without the buildings-changed event.
    void onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Half of each construction cost, in whole units, to the town's stock.
    void leaveRuin(game::map::Building* building, game::map::TileMap* map) const override;
};

// Built on a cliff edge through its own construction site; takes over the deposit of an ore
// vein or ruined mine at its origin and leaves a ruined mine with it when removed.
class Mine : public AbstractBuildingClass {
public:
    Mine(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    game::map::Building* createInstanceForConstruction(std::string const& objectTypeId) const override;
    // Directions 1 and 7.
    int getPossibleDirections() const override;
    // On the map, on a cliff, holding nothing but a vein or ruined mine at its origin.
    bool canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    // The deposit at the origin, as the first slot.
    void beforeBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Clears the border, then moves the site's deposit into the mine, as the last slot.
    void onConstructionFinished(game::map::Building* site, game::map::Building* building, game::map::TileMap* map,
                                int x, int y) const override;
    // A ruined mine with the inherited deposit when one fits, then the refund; no
    // buildings-changed event.
    void onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Half of each construction cost, in whole units, to the town's stock.
    void leaveRuin(game::map::Building* building, game::map::TileMap* map) const override;
};

// Its stores feed the town's market wish; while one stands, the merchant comes.
class Marketplace : public AbstractBuildingClass {
public:
    Marketplace(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    // Ten full "market" samples.
    void initializeForNewGame(game::map::Building* building) const override;
    // One "market" sample scaled by the building's condition.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The merchant re-checks whether a market is left.
    void onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

}  // namespace kelmora
