#pragma once
// Cliff edges and the deposits on them: the ore vein that marks a deposit, the ruined mine
// that keeps what a removed mine left, and what the mine, its site and these two share to
// recognise a cliff and to hand a deposit on.
#include "game/eco/resource.h"
#include "game/map/buildingclass.h"
#include "game/map/direction.h"

namespace kelmora {

// The cliff under a 2 x 2 footprint at (x, y), read from its 3 x 3 nodes: the upper level on
// node rows y and y + 1 with a canyon along row y + 1 faces northeast (7); the same turned, on
// node columns x and x + 1 with the canyon along column x + 1, faces northwest (1). None
// for any other ground or footprint.
game::map::Direction matchCliff(game::map::TileMap const* map, int x, int y, int width, int height);

// The first self-growing slot of the building whose stockyard is not empty, or null.
game::map::ResourceSlot* findDeposit(game::map::Building const* building);
// A slot of the deposit's class for the building, holding the deposit's amount, added at the
// front or at the back.
void copyDeposit(game::map::ResourceSlot const* deposit, game::map::Building* building, bool atFront);
// Takes over the deposit of the vein (or, with ruinsToo, the ruined mine) standing with its
// origin on (x, y) into the building about to be placed there. The placement checks allow no
// other building on that tile: any other is a broken invariant (asserts).
void takeOverDepositAt(game::map::TileMap* map, int x, int y, game::map::Building* building, bool atFront,
                       bool ruinsToo);

// A building of an ore vein or ruined mine class standing with its origin on (x, y).
bool isDepositAt(game::map::Building const* building, int x, int y, bool ruinsToo);

// A deposit of one resource on a cliff edge ("nuggets_vein_00", "ore_vein_00"): one slot drawn
// between a minimum and a maximum. Other buildings replace it.
class OreVein : public game::map::BuildingClass {
public:
    OreVein(game::eco::Resource const* resource, int width, int height, int minAmount, int maxAmount);

    game::eco::Resource const* getResource() const { return getResourceSlotClasses().front().getResource(); }
    // The catalogue's vein of the resource, or null.
    static OreVein const* forResource(game::eco::Resource const* resource);

    int getPossibleDirections() const override;
    // The cliff alone decides; nothing is reported.
    bool canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    // The look "ore_vein" of the presentation.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

// "ruin_mine": what a removed mine leaves on its cliff, with the deposit the mine had left.
class RuinMine : public game::map::BuildingClass {
public:
    RuinMine(int width, int height);

    int getPossibleDirections() const override;
    // In the play area, on the map, on a cliff, holding nothing but a vein at its origin.
    bool canBePlacedAt(game::map::Building* building, game::map::TileMap const* map, int x, int y,
                       game::map::IPlacementFeedbackReceiver* receiver) const override;
    // Takes over the deposit of a vein at its origin, at the back.
    void beforeBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // The look "ruin_mine".
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
