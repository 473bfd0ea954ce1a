/*
 * Sets up the country home's class object in its constructor: the caller chooses only the
 * footprint, while the key, the 5 passed to ResidenceBase, costs, required keys, decay, repair and
 * tax figures are fixed here.
 */
#include "kelmora/buildings/countryhome.h"

#include "game/map/coordinate.h"
#include "kelmora/buildings/classsetup.h"
#include "kelmora/catalogue.h"

namespace kelmora {

namespace r = resources;

Residence01::Residence01(int width_, int height_) : ResidenceBase("building_residence_01", 5, width_, height_)
{
    setup::setTexts(this, "COUNTRYHOME");
    setup::addCosts(this, {{&r::planks, 10}, {&r::tools, 4}, {&r::stone, 6}, {&r::coins, 100}});
    addRequiredKey("building_tavern_constructed");
    addRequiredKey("building_blacksmith_constructed");
    addTaxCollectorDeposit(50.0f, game::map::Coordinate(1, 2));
    setDecayRate(0.00025f);
    setRepairCost(&r::coins, 50);
    setTaxPerMinute(30.0f);
    setTaxInterval(300.0f);
}

}  // namespace kelmora
