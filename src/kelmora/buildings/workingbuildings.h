#pragma once
// The working buildings: what each costs, stores, employs and makes. The workers' jobs do
// the work; these classes only hold the data.
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

#define KELMORA_WORKING_BUILDING(Name)  \
    class Name : public AbstractBuildingClass { \
    public:                             \
        Name(int width, int height);    \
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
    // The placed steps of every working building, then the corn fields.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

// Built on the coast through its own construction site.
class FisherHut : public AbstractBuildingClass {
public:
    FisherHut(int width, int height);
    game::map::Building* createInstanceForConstruction(std::string const& objectTypeId) const override;
};

// Built on a cliff through its own construction site.
class Mine : public AbstractBuildingClass {
public:
    Mine(int width, int height);
    game::map::Building* createInstanceForConstruction(std::string const& objectTypeId) const override;
};

// Its stores feed the town's market wish; while one stands, the merchant comes.
class Marketplace : public AbstractBuildingClass {
public:
    Marketplace(int width, int height);
    // Ten full "market" samples.
    void initializeForNewGame(game::map::Building* building) const override;
    // One "market" sample scaled by the building's condition.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The merchant re-checks whether a market is left.
    void onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
};

}  // namespace kelmora
