// Hunting: the hunt from search to meat, the prey already taken, no deer at all, the range,
// a hunt saved with the arrow in flight, and a corpse that fits nowhere.
#include <gtest/gtest.h>

#include "game/map/buildingtickets.h"
#include "game/map/unit_tasks.h"
#include "job_town.h"
#include "kelmora/units/hunting.h"
#include "kelmora/units/jobs.h"

namespace {

using game::map::Building;
using game::map::Coordinate;
using game::map::Unit;
using jobtest::JobTown;
using kelmora::DeerRendezvousTask;
using kelmora::HunterTask;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

class HuntTown : public JobTown {
protected:
    HuntTown()
    {
        cabin = place(b::huntersHome, 12, 18);
        hunter = b::huntersHome.getWorkerUnitClasses().front();
    }

    // Null when the unit is idle or busy with another task, so the wait conditions test the result
    // before they ask the hunt for its deer or state.
    HunterTask* huntOf(Unit* unit) const { return dynamic_cast<HunterTask*>(unit->getActiveTask()); }
    // Looked up through cabin at each call, so a test that reloads the map only has to point cabin
    // at the loaded building.
    game::eco::Stock* meat() { return slotStock(cabin, r::meat, game::map::ResourceSlot_Output); }
    std::vector<Building*> corpses() const { return buildingsOf(&b::deerCorpse); }

    Building* cabin = nullptr;
    game::map::UnitClass* hunter = nullptr;
};

TEST_F(HuntTown, AHuntEndsWithMeatInTheCabinAndACorpseThatGoes)
{
    Unit* deer = addDeer(26, 21);
    Unit* unit = hire(hunter, cabin, 16, 21);
    // The waits follow the stages of one hunt in order: the hunter picks the deer, the deer takes
    // up its rendezvous, a corpse replaces the deer, meat reaches the cabin, and the corpse
    // disappears. Each has its own time limit, so a failure shows the stage that stalled.
    ASSERT_TRUE(runUntil([&] { return huntOf(unit) && huntOf(unit)->getDeer() == deer; }, 10.0f));
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<DeerRendezvousTask*>(deer->getActiveTask()); }, 1.0f));
    ASSERT_TRUE(runUntil([&] { return !corpses().empty(); }, 30.0f));
    EXPECT_FALSE(isOnMap(deer));
    Building* corpse = corpses().front();
    EXPECT_EQ("deer_corpse_0", corpse->getObjectTypeId());
    ASSERT_TRUE(runUntil([&] { return meat()->getAmount() > 0.0f; }, 60.0f));
    // The whole corpse in one delivery: its meat slot has a capacity of 10.
    EXPECT_FLOAT_EQ(10.0f, meat()->getAmount());
    ASSERT_TRUE(runUntil([&] { return corpses().empty(); }, 60.0f));
}

TEST_F(HuntTown, ACorpseLeftAloneDecaysWithinAMinute)
{
    Building* corpse = b::deerCorpse.createInstance();
    ASSERT_TRUE(map->add(22, 22, corpse));
    // A new corpse is full from the start although its slot is of the self-growing kind; nothing
    // has to grow before a hunter can collect.
    EXPECT_FLOAT_EQ(10.0f, slotStock(corpse, r::meat, game::map::ResourceSlot_SelfGrowing)->getAmount());
    // At a decay rate of 1/60 a corpse lasts 60 seconds. After 50 it must still be there, and
    // after 50 + 11 = 61 it must be gone, so the two runs enclose the limit.
    run(50.0f);
    EXPECT_EQ(1u, corpses().size());
    run(11.0f);
    EXPECT_TRUE(corpses().empty());
}

// A saved corpse may face any of the eight ways (a damaged file turns it north): it is
// placed, as a load places it, without a border to check.
TEST_F(HuntTown, ACorpseFacingAnyWayIsPlaced)
{
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(d);
        Building* corpse = b::deerCorpse.createInstance();
        corpse->setDirection(static_cast<game::map::Direction>(d));
        ASSERT_TRUE(map->add(20 + d, 24, corpse));
        EXPECT_EQ(d, corpse->getDirection());
    }
    EXPECT_EQ(8u, corpses().size());
}

TEST_F(HuntTown, WithoutDeerTheHunterGoesHomeAndOneTicketSaysSo)
{
    Unit* unit = hire(hunter, cabin, 16, 21);
    ASSERT_TRUE(runUntil([&] { return openTickets(game::TicketType_BuildingRequiresResource) > 0; }, 20.0f));
    EXPECT_EQ(game::map::Unit_Complaining, unit->getState());
    // The ticket is looked up by its type, the cabin and the meat, which ties the complaint to
    // this building and not just to the town.
    game::map::BuildingRequiresResourceTicket* ticket =
        dynamic_cast<game::map::BuildingRequiresResourceTicket*>(game->getTicketHandler().findTicket(
            game::TicketType_BuildingRequiresResource, static_cast<game::map::MapObject*>(cabin), &r::meat));
    ASSERT_NE(nullptr, ticket);
    EXPECT_EQ("T_GAME_HINT_HUNTER_NODEAR", ticket->getTextKey());
    // Time enough for the hunter to go on without prey; the count must stay at one instead of
    // growing with each failed search.
    run(20.0f);
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingRequiresResource));

    // Prey again: the next hunt closes it.
    addDeer(24, 21);
    ASSERT_TRUE(runUntil([&] { return openTickets(game::TicketType_BuildingRequiresResource) == 0; }, 10.0f));
}

TEST_F(HuntTown, ADeerAnotherHunterHoldsIsNotChosen)
{
    Unit* taken = addDeer(20, 21);
    Unit* other = newUnit(new jobtest::WorkerController(), "hunter", 21, 23);
    // The rendezvous is what marks a deer as taken. It is given by hand here, so the other unit
    // needs no hunt of its own.
    taken->addTask(new DeerRendezvousTask(taken, other));
    // Runs a step in which no game time passes, so the deer and the other unit stay where they
    // were put.
    game->update(0.0f);
    ASSERT_NE(nullptr, dynamic_cast<DeerRendezvousTask*>(taken->getActiveTask()));
    // Farther off than the taken deer: from (16, 21) it is 10 tiles away against 4. A choice by
    // distance alone would pick the wrong one.
    Unit* free = addDeer(26, 21);
    Unit* unit = hire(hunter, cabin, 16, 21);
    ASSERT_TRUE(runUntil([&] { return huntOf(unit) && huntOf(unit)->getDeer(); }, 10.0f));
    EXPECT_EQ(free, huntOf(unit)->getDeer());

    // The other hunter leaves: its deer is free again.
    map->remove(other);
    map->enqueueForDeletion(other);
    // The queued deletion is carried out at the end of the frame, and the rendezvous is expected
    // to be gone right after it.
    endFrame();
    EXPECT_EQ(nullptr, taken->getActiveTask());
}

TEST_F(HuntTown, TheHunterApproachesShootsFromRange)
{
    // The hunter starts at (8, 22), so the deer are 15, 8 and 4 tiles away. At 4 it aims at once.
    // At 15 the first path has length 4, so it covers only part of the approach; walked is the
    // length of that first path, not the distance to the deer.
    struct Case {
        int deerX;
        int walked;
        bool aims;
    } const cases[] = {{23, 4, false}, {16, 5, false}, {12, 0, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.deerX);
        Unit* deer = addDeer(c.deerX, 22);
        Unit* unit = hire(hunter, cabin, 8, 22);
        ASSERT_TRUE(runUntil([&] { return huntOf(unit) && unit->getState() != game::map::Unit_Idle; }, 2.0f));
        if (c.aims) {
            EXPECT_EQ(HunterTask::Hunter_FireArrow, huntOf(unit)->getState());
            EXPECT_EQ(game::map::Unit_Working, unit->getState());
            // The deer at (12, 22) lies straight along x from the hunter at (8, 22), and growing x
            // is southeast on this map.
            EXPECT_EQ(game::map::southeast, unit->getDirection());
        } else {
            EXPECT_EQ(game::map::Unit_Walking, unit->getState());
            EXPECT_EQ(c.walked, unit->getPath().getLength());
        }
        // Both must be gone before the next case, or its hunter could choose the deer left over
        // from this one.
        for (Unit* u : {deer, unit}) {
            map->remove(u);
            map->enqueueForDeletion(u);
        }
        endFrame();
        // A remembered path would lead onto the next deer's tile.
        map->invalidatePaths();
    }
}

// Each side of a hunt hears of the other's deletion: the hunter forgets its deer, the deer
// its hunter, and the town runs on.
TEST_F(HuntTown, AHuntEndsWhenEitherSideIsDeleted)
{
    for (bool deerGoes : {true, false}) {
        SCOPED_TRACE(deerGoes ? "deer deleted" : "hunter deleted");
        Unit* deer = addDeer(26, 21);
        Unit* unit = hire(hunter, cabin, 16, 21);
        ASSERT_TRUE(runUntil([&] { return huntOf(unit) && huntOf(unit)->getDeer() == deer; }, 10.0f));
        // Waits until the deer is bound too. Deleting one side earlier would not test that both
        // references are dropped.
        ASSERT_TRUE(runUntil([&] { return dynamic_cast<DeerRendezvousTask*>(deer->getActiveTask()); }, 1.0f));
        Unit* gone = deerGoes ? deer : unit;
        Unit* stays = deerGoes ? unit : deer;
        map->remove(gone);
        map->enqueueForDeletion(gone);
        endFrame();
        if (deerGoes) {
            // The hunter may have dropped the hunt or begun another search, and both are fine. The
            // deleted deer's pointer is only compared, never followed.
            EXPECT_TRUE(!huntOf(stays) || huntOf(stays)->getDeer() != gone);
        } else {
            EXPECT_EQ(nullptr, dynamic_cast<DeerRendezvousTask*>(stays->getActiveTask()));
        }
        // Two seconds in frames of 1/60, so the side that stays acts on its own after the loss.
        for (int i = 0; i < 120; ++i) {
            game->update(1.0f / 60.0f);
        }
        map->remove(stays);
        map->enqueueForDeletion(stays);
        endFrame();
    }
}

TEST_F(HuntTown, ShootingRangeNeedsDistanceAndAStraightWalkableLine)
{
    Unit* deer = addDeer(20, 20);
    kelmora::FindPrey prey(map, {deer}, game::map::kWalkingFlags);
    kelmora::FindPrey::Candidate candidate;
    ASSERT_TRUE(prey.matchTile(map->getTile(20, 20), &candidate));
    EXPECT_EQ(deer, candidate.target);
    EXPECT_FALSE(prey.matchTile(map->getTile(21, 20), nullptr));
    // Seen from the deer at (20, 20), the offsets tried are (4, 0), (-4, -2) and (4, 3). The first
    // two are in range and the third is not.
    EXPECT_TRUE(prey.hasReached(candidate, Coordinate(24, 20)));
    EXPECT_TRUE(prey.hasReached(candidate, Coordinate(16, 18)));
    EXPECT_FALSE(prey.hasReached(candidate, Coordinate(24, 23)));
    // Puts water halfway between (20, 20) and (24, 20). The distance is unchanged, so the position
    // that passed above now fails for its blocked line alone.
    map->setTileGround(22, 20, &kelmora::grounds::water, 0);
    EXPECT_FALSE(prey.hasReached(candidate, Coordinate(24, 20)));
    EXPECT_EQ("FindPrey", prey.description());
}

// The deer's own tiles stand for the scan of every tile: the same candidates in the same
// order, one a tile (the last deer listed on it).
TEST_F(HuntTown, PreyListedFromTheDeerAsTheTilesScanFindsIt)
{
    // The places are deliberately not in scan order, so a list that merely kept the order of the
    // deer would fail. In the last case three deer give two candidates, because two of them share
    // (14, 14).
    const struct {
        const char* what;
        std::vector<Coordinate> places;
    } cases[] = {
        {"none", {}},
        {"one", {Coordinate(20, 20)}},
        {"apart, in no order", {Coordinate(5, 30), Coordinate(30, 5), Coordinate(5, 5), Coordinate(30, 30)}},
        {"one column", {Coordinate(9, 3), Coordinate(9, 27), Coordinate(9, 14)}},
        {"two on a tile", {Coordinate(14, 14), Coordinate(20, 2), Coordinate(14, 14)}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Unit*> deer;
        for (Coordinate const& at : c.places) {
            deer.push_back(addDeer(at.x, at.y));
        }
        // Deer of earlier cases stay on the map, but each case hands over only its own, and the
        // candidates must come from those.
        kelmora::FindPrey prey(map, deer, game::map::kWalkingFlags);
        std::vector<kelmora::FindPrey::Candidate> listed;
        std::vector<kelmora::FindPrey::Candidate> scanned;
        ASSERT_TRUE(prey.listCandidates(map, &listed));
        game::map::pathfinding::scanCandidates(map, prey, &scanned);
        ASSERT_EQ(scanned.size(), listed.size());
        // Keeps the comparison from passing with two empty lists when deer were given.
        EXPECT_EQ(c.places.empty(), listed.empty());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_TRUE(listed[i].sameAs(scanned[i])) << i;
        }
    }
}

TEST_F(HuntTown, AHuntSavedWithTheArrowInFlightLoadsWithTheDeerDying)
{
    addDeer(24, 21);
    Unit* unit = hire(hunter, cabin, 16, 21);
    ASSERT_TRUE(runUntil([&] { return huntOf(unit) && huntOf(unit)->getState() == HunterTask::Hunter_WaitForArrow; },
                         30.0f, 0.05f));
    ASSERT_TRUE(reload());
    // The reload replaces the map and its objects, so cabin and unit are fetched again; the old
    // pointers must not be used after it.
    cabin = buildingsOf(&b::huntersHome).front();
    unit = workerOf(hunter);
    ASSERT_NE(nullptr, unit);
    ASSERT_NE(nullptr, huntOf(unit));
    // The flight itself is not restored: a hunt waiting for its arrow comes back as a hit that
    // still has its deer, and the corpse follows from there.
    EXPECT_EQ(HunterTask::Hunter_Hit, huntOf(unit)->getState());
    ASSERT_NE(nullptr, huntOf(unit)->getDeer());
    ASSERT_TRUE(runUntil([&] { return !corpses().empty(); }, 2.0f));
    ASSERT_TRUE(runUntil([&] { return meat()->getAmount() > 0.0f; }, 60.0f));
}

TEST_F(HuntTown, ACorpseThatFitsNowhereLetsTheDeerGo)
{
    // Walkable everywhere, buildable nowhere.
    game::map::GroundType trail('t', "trail", game::map::Ground_Walkable, 1.0f, 1.0f);
    map->setTileGrounds(0, 0, 40, 40, &trail, 0);
    Unit* deer = addDeer(24, 21);
    Unit* unit = hire(hunter, cabin, 16, 21);
    ASSERT_TRUE(runUntil([&] { return huntOf(unit) && huntOf(unit)->getState() == HunterTask::Hunter_Hit; }, 30.0f));
    // Leaving the hit state counts either way, whether the hunt is over or has moved to another
    // state. What matters is that the hunter does not stay stuck on a corpse it cannot place.
    ASSERT_TRUE(runUntil([&] { return !huntOf(unit) || huntOf(unit)->getState() != HunterTask::Hunter_Hit; }, 1.0f));
    EXPECT_TRUE(corpses().empty());
    // Let go, the deer is hunted again by the hunter's next task.
    EXPECT_TRUE(isOnMap(deer));
    EXPECT_FLOAT_EQ(0.0f, meat()->getAmount());
    EXPECT_EQ(nullptr, dynamic_cast<game::map::PickUpTask*>(unit->getActiveTask()));
    // The tiles were set with the address of trail, a local that is destroyed when this body
    // returns, before the fixture is. The game therefore has to end here, while the ground type
    // still exists.
    endGame();
}

TEST(DeerCorpseTest, TheClass)
{
    kelmora::DeerCorpse const& c = b::deerCorpse;
    EXPECT_EQ(&c, game::map::BuildingClass::findInstance("deer_corpse"));
    EXPECT_EQ(0x2409, c.getFlags());
    // Eight bits, one for each direction, which is why a corpse can be placed facing any of them.
    EXPECT_EQ(0xFF, c.getPossibleDirections());
    EXPECT_FLOAT_EQ(1.0f / 60.0f, c.getDecayRate());
    for (int edge = 0; edge < 4; ++edge) {
        EXPECT_EQ(255, c.getPassableEdge(edge));
    }
    ASSERT_EQ(1u, c.getResourceSlotClasses().size());
    EXPECT_EQ(&r::meat, c.getResourceSlotClasses()[0].getResource());
    EXPECT_EQ(0x4490, c.getResourceSlotClasses()[0].getType());
    EXPECT_FLOAT_EQ(10.0f, c.getResourceSlotClasses()[0].getCapacity());
}

}  // namespace
