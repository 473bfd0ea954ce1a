// The headquarters (global-stock slots, storage room, transporters) and the headquarters
// place, which brings the merchant when it is placed or when a new game starts with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/stockyard.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/headquarters.h"
#include "kelmora/units/jobs.h"
#include "residence_fixture.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
using game::map::BuildingClass;
using game::map::Coordinate;
using game::map::Unit;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// The controller type id that merchants() looks for. A merchant has no unit class, so the class
// cannot identify it.
const char* const kMerchantKey = "merchant";

// Sets one bit per direction, at the position given by the enum value: values 1 and 3 would give 2
// | 8 = 10. The bits are ORed, so order and repeats do not change the mask.
int borderMask(std::initializer_list<game::map::Direction> directions)
{
    int mask = 0;
    for (game::map::Direction d : directions) {
        mask |= 1 << d;
    }
    return mask;
}

TEST(HeadquartersTest, HeadquartersData)
{
    kelmora::Headquarters const& hq = b::headquarters;
    // Compares addresses: the registry has to hand back this very object, not an equal one.
    EXPECT_EQ(&hq, BuildingClass::findInstance("building_hq"));
    EXPECT_EQ(5, hq.getWidth());
    EXPECT_EQ(5, hq.getHeight());
    EXPECT_EQ("T_GAME_BUILDING_HEADQUARTERS", hq.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_COUNTRYHOME", hq.getInfoTextKey());
    EXPECT_EQ("res_transporting.png", hq.getIconFrameName());
    ASSERT_EQ(2u, hq.getConstructionCosts().size());
    EXPECT_EQ(&r::planks, hq.getConstructionCosts()[0].resource);
    EXPECT_EQ(&r::stone, hq.getConstructionCosts()[1].resource);
    EXPECT_FLOAT_EQ(300.0f, hq.getStockyardCapacity());
    EXPECT_EQ(4, hq.getMaxWorkers());
    ASSERT_EQ(1u, hq.getWorkerUnitClasses().size());
    EXPECT_NE(nullptr, dynamic_cast<kelmora::TransporterUnit*>(hq.getWorkerUnitClasses()[0]));
    EXPECT_FALSE(hq.hasFlag(game::map::Building_Demolishable));
    EXPECT_TRUE(hq.hasFlag(game::map::Building_HasContextMenu));
    EXPECT_EQ(borderMask({game::map::northwest, game::map::southeast, game::map::northeast}),
              hq.getRequiredBorderMask());
    // The index is the edge number. Edge 2 has the value 4, which is bit 2 alone, and the other
    // edges have no bit set; the headquarters place sets all eight bits on each of its edges.
    const uint16_t edges[] = {0, 0, 4, 0};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(edges[e], hq.getPassableEdge(e)) << e;
    }
    EXPECT_EQ(std::vector<Coordinate>{Coordinate(2, 4)}, hq.getVisitorSlotClass("carpenter")->getPositions());

    // The order is part of the check: goods[i] is compared with slots[i + 2], because slot 0 has
    // no resource and slot 1 holds the coins. Stone therefore belongs in slot 2 and meat, the last
    // of 21, in slot 22.
    const std::vector<std::string> goods = {"stone",  "coal",  "ore",    "nuggets", "iron",    "gold",  "wood",
                                            "planks", "wool",  "fabric", "cloths",  "jewelry", "flour", "corn",
                                            "water",  "bread", "fish",   "tools",   "grapes",  "juice", "meat"};
    std::vector<game::map::ResourceSlotClass> const& slots = hq.getResourceSlotClasses();
    // Fatal on a mismatch, because the loop over the goods reads up to slots[22].
    ASSERT_EQ(23u, slots.size());
    EXPECT_EQ(&r::none, slots[0].resource);
    EXPECT_EQ(0, slots[0].type);
    EXPECT_EQ(&r::coins, slots[1].resource);
    EXPECT_EQ(0x103, slots[1].type);
    for (size_t i = 0; i < goods.size(); ++i) {
        SCOPED_TRACE(goods[i]);
        EXPECT_EQ(goods[i], slots[i + 2].resource->getName());
        EXPECT_EQ(0x303, slots[i + 2].type);
    }
    for (game::map::ResourceSlotClass const& s : slots) {
        // The slots bring no capacity of their own; the building's share is the stockyard capacity
        // of 300 checked above.
        EXPECT_EQ(0.0f, s.capacity);
    }
}

TEST(HeadquartersTest, PlaceData)
{
    kelmora::HeadquartersPlace const& place = b::headquartersPlace;
    EXPECT_EQ(&place, BuildingClass::findInstance("building_hq_place"));
    EXPECT_EQ(5, place.getWidth());
    EXPECT_EQ(2, place.getHeight());
    EXPECT_EQ("T_GAME_BUILDING_COUNTRYHOME", place.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_COUNTRYHOME", place.getInfoTextKey());
    EXPECT_TRUE(place.hasFlag(game::map::Building_Walkable));
    EXPECT_TRUE(place.hasFlag(game::map::Building_Demolishable));
    EXPECT_EQ(borderMask({game::map::northwest, game::map::southwest, game::map::southeast}),
              place.getRequiredBorderMask());
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(255, place.getPassableEdge(e)) << e;
    }
}

class MerchantTown : public ContentTown {
protected:
    MerchantTown() { contenttest::useTownsfolkControllers(); }

    // Collects the merchants afresh on each call, in the order of the map's object list. A unit
    // may have no controller, so that is tested before the type id is read.
    std::vector<Unit*> merchants() const
    {
        std::vector<Unit*> found;
        for (game::map::MapObject* o : map->getObjects()) {
            Unit* u = dynamic_cast<Unit*>(o);
            if (u && u->getUnitController() && u->getUnitController()->getTypeId() == kMerchantKey) {
                found.push_back(u);
            }
        }
        return found;
    }
};

TEST_F(MerchantTown, PlacingThePlaceBringsOneMerchantWaitingAtItsLastColumn)
{
    Building* place = this->place(b::headquartersPlace, 16, 19);
    ASSERT_NE(nullptr, place);
    std::vector<Unit*> found = merchants();
    ASSERT_EQ(1u, found.size());
    Unit* merchant = found[0];
    EXPECT_EQ(game::map::Unit_WaitingOutside, merchant->getState());
    // The place is 5 wide and 2 high, so its last column is offset 4 and its second row offset 1,
    // which gives (20, 20).
    EXPECT_EQ(Coordinate(16 + 4, 19 + 1), merchant->getCoordinate());
    EXPECT_EQ(nullptr, merchant->getHome());
    EXPECT_EQ(nullptr, merchant->getUnitClass());
    EXPECT_TRUE(game->isKeyUnlocked("building_hq_place_constructed"));
}

TEST_F(MerchantTown, ANewGameBringsTheMerchantAndAContinuedGameDoesNot)
{
    // Added straight to the map, so that start() alone decides about the merchant. start(false)
    // has to come first: after start(true) the merchant is on the map and the check for none could
    // not hold.
    Building* place = b::headquartersPlace.createInstance();
    ASSERT_TRUE(map->add(16, 19, place));
    game->start(false);
    EXPECT_TRUE(merchants().empty());
    game->start(true);
    ASSERT_EQ(1u, merchants().size());
    EXPECT_EQ(Coordinate(20, 20), merchants()[0]->getCoordinate());
}

TEST_F(MerchantTown, ALoadedGameKeepsItsOneMerchant)
{
    ASSERT_NE(nullptr, place(b::headquartersPlace, 16, 19));
    ASSERT_EQ(1u, merchants().size());
    map = contenttest::continueFromSave(game, map, &log);
    ASSERT_NE(nullptr, map);
    // Exactly one again: loading must neither lose the saved merchant nor bring a second one for
    // the place that is loaded with it.
    ASSERT_EQ(1u, merchants().size());
    EXPECT_EQ(Coordinate(20, 20), merchants()[0]->getCoordinate());
}

TEST_F(ContentTown, TheHeadquartersSlotsAreTheTownsGlobalStocks)
{
    game::eco::GlobalStock& global = game->getGlobalStock();
    // Coins get a figure of their own while wood and fish use the town's stockyard, so the slots
    // are checked against both kinds of stock.
    global.createStock(&r::coins, 1000.0f);
    global.createStock(&r::wood, global.getStockyard());
    global.createStock(&r::fish, global.getStockyard());
    // Read before the headquarters is placed, so the last check measures the growth of 300 alone,
    // whatever room the town began with.
    const float roomBefore = global.getStockyard()->getCapacity();
    Building* hq = place(b::headquarters, 18, 18);
    ASSERT_NE(nullptr, hq);
    for (game::eco::Resource const* res : {&r::coins, &r::wood, &r::fish}) {
        SCOPED_TRACE(res->getName());
        game::map::ResourceSlot* slot = hq->getResourceSlot(res, game::map::ResourceSlot_Global);
        ASSERT_NE(nullptr, slot);
        // The same pointer, not an equal amount: a change made through the slot is a change to the
        // town's stock.
        EXPECT_EQ(global.getGlobalStockFor(res), slot->getStock());
    }
    EXPECT_FLOAT_EQ(roomBefore + 300.0f, global.getStockyard()->getCapacity());
}

}  // namespace
