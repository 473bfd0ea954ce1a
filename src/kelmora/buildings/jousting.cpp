/*
 * Configures the jousting site in its constructor and feeds the "entertainment" need. A new game
 * and a later placement take different helpers, satisfyForNewGame and satisfyOnPlacement, and
 * neither hook calls the base class version.
 */
#include "kelmora/buildings/jousting.h"

#include "game/map/building.h"
#include "game/map/visitorslot.h"
#include "kelmora/catalogue.h"

namespace kelmora {

namespace r = resources;

Jousting::Jousting(int width_, int height_) : AbstractBuildingClass("building_jousting", width_, height_, 0)
{
    setIconFrameName("wish_entertainment.png");
    setNameTextKey("T_GAME_BUILDING_JOUSTINGSITE");
    setInfoTextKey("T_GAME_BUILDING_INFO_JOUSTINGSITE");
    addConstructionCost(&r::planks, 20.0f);
    addConstructionCost(&r::stone, 6.0f);
    addConstructionCost(&r::tools, 15.0f);
    addConstructionCost(&r::coins, 850.0f);
    addRequiredKey("building_sawmill_constructed");
    addRequiredKey("building_mine_constructed");
    addRequiredKey("building_blacksmith_constructed");
    setPassableEdges(255, 1, 0, 1);
    // The carpenter works from any tile of the first row.
    game::map::VisitorSlotClass* carpenter = getVisitorSlotClass("carpenter");
    // Without clearing, the positions already in the slot would remain beside the new ones. A
    // width of 3 gives (0, 0), (1, 0) and (2, 0).
    carpenter->clearPositions();
    for (int x = 0; x < width_; ++x) {
        carpenter->addPosition(game::map::Coordinate(x, 0));
    }
    setDecayRate(0.0000869565f);
    setRepairCost(&r::coins, 425.0f);
}

void Jousting::initializeForNewGame(game::map::Building* b) const
{
    satisfyForNewGame(b, needs::entertainment);
}

// The tile coordinates stay unnamed because the sample depends on the building and the map alone.
void Jousting::onBuildingPlaced(game::map::Building* b, game::map::TileMap* map, int, int) const
{
    satisfyOnPlacement(b, map, needs::entertainment);
}

}  // namespace kelmora
