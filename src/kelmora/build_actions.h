#pragma once
// The build menu's unlock: a building class bought once with prestige, for every game.
#include "game/player_actions.h"

namespace kelmora {

// Unlocks the class: NotAllowed when it has no unlock costs or the profile has bought it
// already, CannotAfford (nothing changed) when a cost is not free in the global stock.
// Otherwise reports the unlock to the analytics, takes the costs from the global stock,
// records the class as bought in the profile and saves it, and highlights the way to every
// class of its unlock group: the class's picture id, "BTN_" + that id and "BTN_HUD_BUILD".
game::ActionResult unlockBuilding(game::GameInstance& game, game::map::BuildingClass const& buildingClass,
                                  game::ActionMode mode = game::ActionMode::Apply);

}  // namespace kelmora
