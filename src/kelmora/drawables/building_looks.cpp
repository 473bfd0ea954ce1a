/*
 * Registers, under each look's name, a function that builds the drawable for a building of that
 * look. Most looks go through one template that pairs a drawable class with an optional selection
 * shape, while forests have their own maker because their shape depends on the building's size.
 * The shapes are static and the makers keep only pointers to them, so one shape serves every
 * drawable of its look.
 */
#include "kelmora/drawables/building_looks.h"

#include <functional>
#include <string>

#include "game/drawables/selectionshape.h"
#include "game/drawables/spritedrawable.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"
#include "kelmora/drawables/constructionsitedrawable.h"
#include "kelmora/drawables/cornfielddrawable.h"
#include "kelmora/drawables/fisherhutdrawable.h"
#include "kelmora/drawables/minedrawable.h"
#include "kelmora/drawables/residencedrawable.h"
#include "kelmora/drawables/workingbuildingdrawables.h"

using game::drawables::DiamondShape;
using game::drawables::IDrawable;
using game::drawables::RectangleShape;
using game::drawables::SelectionShape;
using game::map::Building;

namespace kelmora {

namespace {

// A maker of the drawable for buildings, with a shape shared by every building of the look
// (null: the drawable answers its own).
template <class D>
void look(std::string const& name, SelectionShape* shape)
{
    // The lambda copies the pointer, not the shape, so whatever is passed here must live as long
    // as the maker and its drawables.
    game::drawables::setDrawableMaker(name, [shape](game::map::MapObject* object) -> IDrawable* {
        // Makers receive any map object; one that is not a building gets no drawable.
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        D* d = D::create(b);
        // A given shape is set after creation.
        if (shape) {
            d->setSelectionShape(shape);
        }
        return d;
    });
}

}  // namespace

// The statics are built on the first call only; a further call would register the makers again
// with the same shapes.
void installBuildingLooks()
{
    // Shared by every drawable of a look; they outlive the drawables.
    static RectangleShape blacksmith(0, 15, 80, 95);
    static DiamondShape carpenter(0, 15, 80, 80);
    static DiamondShape coaler(0, 15, 95, 60);
    static RectangleShape collector(0, 15, 80, 95);
    static RectangleShape fisherHut(0, 0, 75, 70);
    static DiamondShape goldsmith(5, 15, 70, 68);
    static RectangleShape market(10, 20, 120, 88);
    static RectangleShape mine(0, 20, 55, 45);
    static DiamondShape mint(0, 15, 100, 95);
    static RectangleShape townHouse(0, 15, 42, 80);
    static RectangleShape cornfield(0, 15, 40, 32);
    static RectangleShape vein(0, 20, 40, 40);
    // The name is the key the maker is found by, so it must match the look name used by the
    // building's class exactly. The template argument must be a drawable whose create accepts a
    // Building pointer.
    look<game::drawables::BakeryDrawable>("building_bakery", nullptr);
    look<BlacksmithDrawable>("building_blacksmith", &blacksmith);
    look<CarpenterDrawable>("building_carpenter", &carpenter);
    look<CoalerDrawable>("building_coaler", &coaler);
    look<CollectorDrawable>("building_collector", &collector);
    look<game::drawables::FarmDrawable>("building_farm", nullptr);
    look<FisherHutDrawable>("building_fishing_lodge", &fisherHut);
    look<GoldsmithDrawable>("building_goldsmith", &goldsmith);
    look<HuntersHomeDrawable>("building_hunters_cabin", nullptr);
    look<game::drawables::LumberjackDrawable>("building_lumberjack", nullptr);
    look<MarketplaceDrawable>("building_market", &market);
    look<MineDrawable>("building_mine", &mine);
    look<MintDrawable>("building_mint", &mint);
    look<ResidenceDrawable>("building_residence_00", &townHouse);
    look<CornfieldDrawable>("cornfield", &cornfield);
    look<OreVeinDrawable>("ore_vein", &vein);
    // A construction site has a look name of its own, apart from the finished building's:
    // "const_mine" here, "building_mine" above.
    look<ConstructionSiteDrawable>("construction_site", nullptr);
    look<ConstructionSiteFisherHutDrawable>("const_fishing_lodge", nullptr);
    look<ConstructionSiteMineDrawable>("const_mine", nullptr);
    // Forests: the generic growing-object look, selected by a rectangle of their footprint.
    static RectangleShape forestSmall(0, 15, 25, 50);
    static RectangleShape forestLarge(0, 15, 60, 60);
    static RectangleShape forestOther(0, 0, 0, 0);
    // The template fixes one shape per name, but this single name covers several footprints, so
    // the shape is picked for each building. The lambda needs no capture because the shapes are
    // static.
    game::drawables::setDrawableMaker("forest", [](game::map::MapObject* object) -> IDrawable* {
        Building* b = dynamic_cast<Building*>(object);
        if (!b) {
            return nullptr;
        }
        game::drawables::ResourceObjectDrawable* d = game::drawables::ResourceObjectDrawable::create(b);
        const int w = b->getClass()->getWidth();
        const int h = b->getClass()->getHeight();
        // Both sides must match: 1x1 takes the small shape and 2x2 the large one, while 1x2 or 3x3
        // falls through to the all-zero rectangle. A new forest size needs its own shape and a
        // case here.
        d->setSelectionShape(w == 1 && h == 1 ? &forestSmall : (w == 2 && h == 2 ? &forestLarge : &forestOther));
        return d;
    });
}

}  // namespace kelmora
