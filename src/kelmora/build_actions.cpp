/*
 * Sells the unlock of a building class for the costs the class names. The tests for a need, an
 * earlier purchase and free costs come first and change nothing; the payment, the profile record
 * and the menu highlights follow only after them, so a refusal leaves no trace.
 */
#include "kelmora/build_actions.h"

#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/userprofile.h"
#include "kelmora/analytics.h"

namespace kelmora {

namespace {

// A class without an unlock group counts as a group of its own under its type id, so two such
// classes do not match each other through their empty names.
std::string const& groupOf(game::map::BuildingClass const& c)
{
    return c.getUnlockGroup().empty() ? c.getTypeId() : c.getUnlockGroup();
}

}  // namespace

game::ActionResult unlockBuilding(game::GameInstance& game, game::map::BuildingClass const& buildingClass,
                                  game::ActionMode mode)
{
    game::ActionResult result;
    game::UserProfile* profile = game::UserProfile::getInstance();
    std::vector<game::eco::ResourceAmount> const& costs = buildingClass.getUnlockCosts();
    if (costs.empty() || profile->hasBoughtBuilding(&buildingClass)) {
        result.code = game::ActionResult::NotAllowed;
        result.reason = "the building needs no unlock";
        return result;
    }
    if (!game.getGlobalStock().isAvailable(costs)) {
        result.code = game::ActionResult::CannotAfford;
        result.reason = "the unlock costs are not free";
        return result;
    }
    // Check stops here, after the same tests that Apply runs, so its answer is what Apply would
    // find at this moment.
    if (mode == game::ActionMode::Check) {
        return result;
    }
    analytics::onBuildingUnlocked(&buildingClass);
    game.getGlobalStock().remove(costs);
    profile->setBoughtBuilding(
        game::UserProfile::unlockNameOf(buildingClass.getUnlockGroup(), buildingClass.getTypeId()));
    profile->save();
    std::string const& group = groupOf(buildingClass);
    for (game::map::BuildingClass const* c : game::map::BuildingClass::getInstances()) {
        if (c && groupOf(*c) == group) {
            game::buttonHandler.addHighlight(c->getTypeId());
            game::buttonHandler.addHighlight("BTN_" + c->getTypeId());
        }
    }
    game::buttonHandler.addHighlight("BTN_HUD_BUILD");
    return result;
}

}  // namespace kelmora
