#pragma once
// Residences: the houses of the town. A residence creates its townsfolk when it is placed
// (or when a new game starts with it on the map), takes in homeless units first, accrues
// taxes every second and pays them out into a collectable coins slot at a fixed interval,
// and holds the food and water its inhabitants eat at home.
#include <string>

#include "game/map/coordinate.h"
#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

class ResidenceBase : public AbstractBuildingClass {
public:
    // The home supplies and the two tax slots, the women's job (first worker class, with
    // no worker ever assigned) and room for twice the households.
    ResidenceBase(std::string const& key, int households, int width, int height);

    int getMaxInhabitants() const { return maxInhabitants; }
    void setTaxInterval(float seconds) { taxInterval = seconds; }
    float getTaxInterval() const { return taxInterval; }
    void setTaxPerMinute(float coins) { taxPerSecond = coins / 60.0f; }
    float getTaxPerMinute() const { return taxPerSecond * 60.0f; }
    float getTaxPerSecond() const { return taxPerSecond; }

    // Spawns the inhabitants silently.
    void initializeForNewGame(game::map::Building* building) const override;
    // The working-building hook, then the inhabitants.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The tax step; called every second.
    void update(game::map::Building* building, float dt) const override;
    int getUpdateInterval(game::map::Building const* building) const override;

    // Houses the homeless and creates the rest of the inhabitants, from the last place to
    // the first: odd places are women, even places men. A pet comes along now and then when
    // nobody was taken in. Silent spawns are those of a new game: their units count as
    // created at game start and the population change is not reported.
    virtual void spawnTowniesFor(game::map::Building* building, game::map::TileMap* map, bool silent) const;

protected:
    void setTaxPerSecond(float coins) { taxPerSecond = coins; }
    // The tax collector's deposit: a coins slot of the capacity and the "tax_collector"
    // visitor slot at the position, taken in turns.
    void addTaxCollectorDeposit(float capacity, game::map::Coordinate const& position);

private:
    int maxInhabitants;
    float taxPerSecond;
    float taxInterval;
};

// The town house.
class Residence : public ResidenceBase {
public:
    Residence(int width, int height);
    // The look "building_residence_00" of the presentation.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
    // One of three looks: the key + "_0", "_1" or "_2".
    game::map::Building* createInstance() const override;
    using ResidenceBase::createInstance;
};

}  // namespace kelmora
