#pragma once
// The player's construction actions behind the placement markers of the map: reserving and
// refunding the price of a placement (the building itself goes down through placeBuilding),
// planting a block of field pieces and tearing down what the deconstruction mode marked. Like
// every player action each checks, pays, applies and notifies; a refused one changes nothing.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/coordinate.h"
#include "game/map/direction.h"
#include "game/player_actions.h"

namespace game {

namespace map {
class Building;
class BuildingClass;
}  // namespace map

// Done when the global stock holds every cost (entries of one resource summed), else
// CannotAfford naming the first resource short.
ActionResult checkCosts(GameInstance const& game, std::vector<eco::ResourceAmount> const& costs);

// The price of a placement marker, taken when the placement begins. The game keeps it
// (GameInstance::getPlacementReservation) until placeBuilding spends it or a cancel gives it
// back; a game saved meanwhile is written as if it had been given back.
// Takes each cost out of the global stock at once, at most what the stock holds of it, into
// the game's reservation. Answers what was really taken (entries of resources without a stock
// take nothing).
std::vector<eco::ResourceAmount> reservePlacementCosts(GameInstance& game,
                                                       std::vector<eco::ResourceAmount> const& costs);
// Gives the reservation back (a full stockyard keeps only what fits) and ends it.
void refundPlacementCosts(GameInstance& game);

// Takes every cost out of the global stock, all of them or none (CannotAfford).
ActionResult payCosts(GameInstance& game, std::vector<eco::ResourceAmount> const& costs,
                      ActionMode mode = ActionMode::Apply);

// The result of planting field pieces.
struct FieldPiecesResult {
    // One entry per tile offered: the growing field placed there, or null.
    std::vector<map::Building*> pieces;
    int placed = 0;
    // What was paid in all.
    float paid = 0.0f;
    // Why the first piece not placed was not: CannotAfford or CannotPlace (Done when all were).
    ActionResult::Code firstRefusal = ActionResult::Done;
};

// Plants a growing field of the class on each tile, in order: a piece whose cost the global
// stock does not hold is not offered to the map; a piece the map refuses is discarded (what its
// making drew from the rules' generator is given back); every placed piece pays `pieceCost`,
// runs the placed hook, gets 2 of the crop in its harvest slot and starts growing. In Check
// mode nothing is placed or paid: the answer counts the pieces Apply would place (`pieces`
// stays null), each piece checked against the price of those before it and their tiles.
FieldPiecesResult placeFieldPieces(GameInstance& game, map::BuildingClass const& fieldClass, eco::Resource const* crop,
                                   std::vector<map::Coordinate> const& tiles, eco::ResourceAmount const& pieceCost,
                                   ActionMode mode = ActionMode::Apply);

// Tears down the marked tiles in their order: each tile's street goes; a building on it whose
// class has Building_Deconstructable leaves the map and is queued for deletion, once however
// many of its tiles are marked. Answers the number of buildings removed (in Check mode: that
// would be, changing nothing); the construction listeners hear that the buildings changed when
// there was one.
int deconstructTiles(GameInstance& game, std::vector<map::Coordinate> const& tiles,
                     ActionMode mode = ActionMode::Apply);

}  // namespace game
