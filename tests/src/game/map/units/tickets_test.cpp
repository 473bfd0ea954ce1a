// The no-path ticket (one per unit) and the homeless ticket (one for the town).
#include "game/map/unittickets.h"
#include "game/tickethandler.h"
#include "unit_test_support.h"

namespace unittest {
namespace {

// Puts units on a small map, changes the world step by step, and checks after the steps how many
// tickets of a type are open, who sent them and when they close. The fixture adds a counter to
// UnitWorld. Each expectation builds on the state left by the steps before it, so the order within
// a test matters.
class UnitTicketTest : public UnitWorld {
protected:
    int count(int type) const
    {
        // Counts the whole list because findTicket returns a single ticket and would hide a
        // duplicate.
        int n = 0;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            n += t->getType() == type ? 1 : 0;
        }
        return n;
    }
};

TEST_F(UnitTicketTest, FailedSearchesOpenOneNoPathTicketPerUnitUntilAPathIsFound)
{
    maptest::TestBuildingClass& c = makeClass("test_hut", 2, 2, 0, false, true);
    // Both units stand on islands of their own; the hut is out of reach.
    islands({{12, 20}, {16, 20}});
    maptest::TestBuilding* hut = place(c, 26, 20);
    ASSERT_TRUE(hut);
    Unit* first = addUnit(12, 20);
    Unit* second = addUnit(16, 20);
    settle(first);
    settle(second);

    // Starts at a value the search must overwrite, so NotFound below cannot be a leftover.
    PathFinderResult result = PathFinderResult_Partial;
    for (int attempt = 0; attempt < 3; ++attempt) {
        map->updateFrame(0.0f);
        EXPECT_FALSE(first->walkToBuilding(hut, &result));
        EXPECT_EQ(PathFinderResult_NotFound, result);
        EXPECT_EQ(Unit_NoPath, first->getState());
        EXPECT_FLOAT_EQ(5.0f, first->getTimer());
    }
    // Three failures of the same unit still leave one ticket.
    EXPECT_EQ(1, count(game::TicketType_UnitNoPath));
    game::Ticket* ticket = game->getTicketHandler().findTicket(game::TicketType_UnitNoPath, nullptr, nullptr);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(static_cast<game::ITicketSender*>(static_cast<MapObject*>(first)), ticket->getSender());
    EXPECT_EQ(first, ticket->getGotoTarget());
    EXPECT_EQ(nullptr, ticket->getData());

    map->updateFrame(0.0f);
    second->walkToBuilding(hut, &result);
    EXPECT_EQ(2, count(game::TicketType_UnitNoPath));

    // The way opens: the next path closes the first unit's ticket only.
    map->setTileGrounds(0, 0, 40, 40, &meadow, 0);
    map->updateFrame(0.0f);
    first->walkToBuilding(hut, &result);
    EXPECT_EQ(PathFinderResult_Found, result);
    // Two tickets were open and one closed. The second unit has not searched again, so its ticket
    // stays although the rock is gone.
    EXPECT_EQ(1, count(game::TicketType_UnitNoPath));
    // The count cannot tell whose ticket closed; the sender of the remaining one can.
    EXPECT_EQ(static_cast<game::ITicketSender*>(static_cast<MapObject*>(second)),
              game->getTicketHandler().findTicket(game::TicketType_UnitNoPath, nullptr, nullptr)->getSender());
}

TEST_F(UnitTicketTest, OneHomelessTicketForAnyNumberOfHomelessInhabitants)
{
    maptest::TestBuildingClass& c = makeClass("test_house", 2, 2, 0, false, true);
    maptest::TestBuilding* house = place(c, 24, 24);
    ASSERT_TRUE(house);
    ScriptController* deerController = nullptr;
    Unit* deer = addUnit(18, 18, &deerController);
    // ScriptController starts as an inhabitant, so the flag must be cleared before homelessness is
    // counted.
    deerController->inhabitant = false;
    deer->setHome(nullptr);
    EXPECT_EQ(0, count(game::TicketType_UnitHomeless)) << "animals never count";

    std::vector<Unit*> townsfolk{addUnit(20, 20), addUnit(21, 20), addUnit(22, 20)};
    game->checkHomeless();
    EXPECT_EQ(1, count(game::TicketType_UnitHomeless));
    game::Ticket* ticket = game->getTicketHandler().findTicket(game::TicketType_UnitHomeless, nullptr, nullptr);
    ASSERT_TRUE(ticket);
    // The ticket speaks for the town: the game sends it, and there is no single unit to go to.
    EXPECT_EQ(game.get(), ticket->getSender());
    EXPECT_EQ(nullptr, ticket->getGotoTarget());

    townsfolk[0]->setHome(house);
    townsfolk[1]->setHome(house);
    // With two of three housed, one homeless unit is enough to keep the ticket open.
    EXPECT_EQ(1, count(game::TicketType_UnitHomeless));
    townsfolk[2]->setHome(house);
    EXPECT_EQ(0, count(game::TicketType_UnitHomeless));

    // The house goes: its residents are homeless again, and one ticket reports
    // it.
    map->enqueueForDeletion(house);
    // Checked before another frame runs: enqueueing the house must already clear the homes and
    // bring the ticket back.
    EXPECT_EQ(nullptr, townsfolk[0]->getHome());
    EXPECT_EQ(1, count(game::TicketType_UnitHomeless));
    frames(1, 0.0f);
}

}  // namespace
}  // namespace unittest
