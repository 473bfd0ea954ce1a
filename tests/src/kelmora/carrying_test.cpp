// Carrying and gathering: the transporter's choice of source, the construction worker's
// loads, the harvester's winter ticket and the miner at its vein.
#include <gtest/gtest.h>

#include "game/map/buildingtickets.h"
#include "game/map/unit_tasks.h"
#include "game/map/visitorslot.h"
#include "job_town.h"
#include "kelmora/units/carrying.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/production.h"

namespace {

using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot_Input;
using game::map::ResourceSlot_Material;
using game::map::ResourceSlot_Output;
using game::map::ResourceSlot_SelfGrowing;
using game::map::ResourceSlotClass;
using game::map::Unit;
using jobtest::JobTown;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A building anyone may walk into.
class OpenClass : public BuildingClass {
public:
    OpenClass(std::string const& key, int w, int h) : BuildingClass(key, w, h, 0)
    {
        // 255 sets all eight bits of each of the four edge masks, so no side of the building is
        // closed to a unit and the tests need no door.
        setPassableEdges(255, 255, 255, 255);
    }
};

// Goods flow from the depot class, whose Output slots hold up to 2000 of each resource, to the
// store class, whose Input slots hold 100. The transporter belongs to the store, so a test places
// one store and then fills the depots it may fetch from.
class CarryTown : public JobTown {
protected:
    CarryTown()
    {
        for (game::eco::Resource const* res : {&r::wood, &r::stone, &r::planks, &r::coins}) {
            depotClass.addResourceSlot(ResourceSlotClass(2000.0f, res, ResourceSlot_Output));
            storeClass.addResourceSlot(ResourceSlotClass(100.0f, res, ResourceSlot_Input));
            // A resource that already has a town stock keeps it. The test of a full town stock
            // therefore asks the stockyard for its capacity and does not count on the 5000 given
            // here.
            if (!game->getGlobalStock().getGlobalStockFor(res)) {
                game->getGlobalStock().createStock(res, 5000.0f);
            }
        }
        storeClass.add(transporter);
    }
    // This body runs before the building classes below are destroyed, while the base destructor
    // runs after them. Ending the game here keeps the classes alive for as long as placed
    // buildings refer to them.
    ~CarryTown() override { endGame(); }

    // A transport started by the unit's next frame.
    kelmora::TransporterTask* startTransport(Unit* unit)
    {
        unit->addTask(new kelmora::TransporterTask(unit));
        // A frame of zero length lets the unit take up the task without any game time passing, so
        // timers and stocks can be compared with exact values afterwards.
        game->update(0.0f);
        // The cast gives null when the unit has no active task or one of another type, so callers
        // assert on the result before they use it.
        return dynamic_cast<kelmora::TransporterTask*>(unit->getActiveTask());
    }

    OpenClass depotClass{"test_depot", 2, 2};
    OpenClass storeClass{"test_store", 2, 2};
    // The hall has no construction cost of its own. The test that uses it adds the costs before it
    // places the site, because the site's Material slots are read right after that.
    kelmora::AbstractBuildingClass hall{"test_hall", 2, 2, 0};
    kelmora::TransporterUnit* transporter = new kelmora::TransporterUnit();
};

TEST_F(CarryTown, TransportersTakeTheFullestFreeSlotAndSkipOnesBeingEmptied)
{
    Building* store = place(storeClass, 14, 20);
    Building* full = place(depotClass, 24, 18);
    Building* half = place(depotClass, 24, 22);
    // Against a capacity of 2000 the three sources are filled to 0.9, 0.45 and 0.025. This spread
    // fixes the order in which the transporters below must choose them.
    slotStock(full, r::stone, ResourceSlot_Output)->setAmount(1800);
    slotStock(half, r::stone, ResourceSlot_Output)->setAmount(900);
    slotStock(half, r::coins, ResourceSlot_Output)->setAmount(50);

    kelmora::TransporterTask* first = startTransport(hire(transporter, store, 16, 20));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(full->getResourceSlot(&r::stone, ResourceSlot_Output), first->getSource());
    EXPECT_EQ(store->getResourceSlot(&r::stone, ResourceSlot_Input), first->getDestination());
    // The store is empty and has room for 100 stone, and the source holds 1800, so 15 is the size
    // of a load and not a limit set by either stock.
    EXPECT_FLOAT_EQ(15.0f, first->getWanted().amount);
    EXPECT_EQ("transport", first->getTypeId());

    // The fullest slot has a transporter on its way: the next one takes the other.
    kelmora::TransporterTask* second = startTransport(hire(transporter, store, 16, 21));
    ASSERT_NE(nullptr, second);
    // The first transporter has not moved yet and full still holds 1800 stone. The claim on the
    // slot alone makes the second one pass it over, not a change in the amounts.
    EXPECT_EQ(half->getResourceSlot(&r::stone, ResourceSlot_Output), second->getSource());

    // Coins come in loads of 1000.
    kelmora::TransporterTask* third = startTransport(hire(transporter, store, 16, 22));
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(&r::coins, third->getWanted().resource);
    // The source holds just 50 coins and the store has room for 100, yet 1000 are wanted. The
    // wanted amount is the load size of the resource and is not cut down to what is there.
    EXPECT_FLOAT_EQ(1000.0f, third->getWanted().amount);

    // Nothing left to fetch: 5 s of rest, no ticket, and the task ends.
    Unit* idle = hire(transporter, store, 16, 19);
    // Both stone slots and the coin slot are claimed by the three tasks above, and the wood and
    // planks slots were never filled, so this task finds no source when it starts.
    kelmora::TransporterTask* fourth = startTransport(idle);
    ASSERT_NE(nullptr, fourth);
    EXPECT_EQ(game::map::PickUpTask::PickupTaskState_Failed, fourth->getState());
    EXPECT_EQ(game::map::Unit_Resting, idle->getState());
    // The timer still shows the full 5 seconds because the frame that started the task had no
    // length.
    EXPECT_FLOAT_EQ(5.0f, idle->getTimer());
    EXPECT_EQ(0u, openTickets(game::TicketType_BuildingRequiresResource));
}

TEST_F(CarryTown, AFullTownStockStopsTransportsOfItsResource)
{
    Building* store = place(storeClass, 14, 20);
    Building* depot = place(depotClass, 24, 18);
    slotStock(depot, r::wood, ResourceSlot_Output)->setAmount(1800);
    slotStock(depot, r::planks, ResourceSlot_Output)->setAmount(100);
    game::eco::Stock* wood = game->getGlobalStock().getGlobalStockFor(&r::wood);
    // Only the town's stock of wood is full here. The store's own wood slot is empty and could
    // take a load, so a transporter that looked at the store alone would still choose wood.
    wood->setAmount(wood->getStockyard()->getCapacity());

    kelmora::TransporterTask* task = startTransport(hire(transporter, store, 16, 20));
    ASSERT_NE(nullptr, task);
    // Wood fills 1800 of 2000 and planks only 100, so by fullness wood would win. Planks are
    // chosen because wood is ruled out before the sources are compared.
    EXPECT_EQ(&r::planks, task->getWanted().resource);
}

TEST_F(CarryTown, TheConstructionWorkerCarriesWhatTheSiteLacksUntilItStands)
{
    Building* depot = place(depotClass, 24, 20);
    for (game::eco::Resource const* res : {&r::wood, &r::stone, &r::planks, &r::coins}) {
        slotStock(depot, *res, ResourceSlot_Output)->setAmount(2000);
    }
    Building* site = placeSite(b::bakery, 16, 18);
    ASSERT_NE(nullptr, site);
    // The worker class is taken from the class of the site, not from the bakery, since the people
    // who build a house are not the ones who later work in it.
    game::map::UnitClass* job = site->getClass()->getWorkerUnitClasses().front();
    hire(job, site, 20, 22);
    ASSERT_TRUE(runUntil([&] { return !log.constructed.empty(); }, 300.0f));
    ASSERT_EQ(1u, buildingsOf(&b::bakery).size());
    // The depot loses exactly the cost of the bakery. A full load of 1000 coins would leave 1000
    // here instead of 1875, so the worker must cut the load to the 125 that are missing.
    EXPECT_FLOAT_EQ(2000.0f - 125.0f, slotStock(depot, r::coins, ResourceSlot_Output)->getAmount());
    EXPECT_FLOAT_EQ(2000.0f - 10.0f, slotStock(depot, r::stone, ResourceSlot_Output)->getAmount());
}

TEST_F(CarryTown, ConstructionLoadsAreWhatIsMissingUpToALoad)
{
    hall.addConstructionCost(&r::stone, 15);
    hall.addConstructionCost(&r::coins, 2500);
    Building* site = placeSite(hall, 16, 18);
    ASSERT_NE(nullptr, site);
    game::map::UnitClass* job = site->getClass()->getWorkerUnitClasses().front();
    Unit* unit = hire(job, site, 20, 22);
    game::eco::Stock* stone = slotStock(site, r::stone, ResourceSlot_Material);
    game::eco::Stock* coins = slotStock(site, r::coins, ResourceSlot_Material);

    stone->setAmount(12);
    coins->setAmount(2500);
    // The worker is asked for a task directly and the unit never receives it. The test owns it
    // through the pointer, nothing is carried, and the amounts set by hand stay as they are.
    std::unique_ptr<game::map::UnitTask> task(job->requestNewTask(unit));
    game::map::PickUpTask* pickUp = dynamic_cast<game::map::PickUpTask*>(task.get());
    ASSERT_NE(nullptr, pickUp);
    EXPECT_EQ(&r::stone, pickUp->getWanted().resource);
    // The coins are complete, so stone is the only thing lacking, and 15 less the 12 delivered
    // leaves 3. That is below a full load, so just the 3 are wanted.
    EXPECT_FLOAT_EQ(3.0f, pickUp->getWanted().amount);
    EXPECT_EQ(ResourceSlot_Output, pickUp->getSourceTypes());

    // Filled the other way round the site would be finished.
    coins->setAmount(500);
    stone->setAmount(15);
    // The new task is created before reset() deletes the old one. pickUp still points to the old
    // task after this line and has to be read again before its next use.
    task.reset(job->requestNewTask(unit));
    pickUp = dynamic_cast<game::map::PickUpTask*>(task.get());
    ASSERT_NE(nullptr, pickUp);
    EXPECT_EQ(&r::coins, pickUp->getWanted().resource);
    // 2500 less 500 leaves 2000 coins missing, which is more than one load, so the request stops
    // at 1000 and the rest needs another trip.
    EXPECT_FLOAT_EQ(1000.0f, pickUp->getWanted().amount);
}

TEST_F(CarryTown, AFarmerMissingCornInWinterSaysTheFieldsRest)
{
    for (bool winter : {false, true}) {
        SCOPED_TRACE(winter ? "winter" : "summer");
        // The cast settles the type of the conditional expression as a pointer to Theme, so the
        // two theme objects need not share one concrete class.
        game->setTheme(winter ? static_cast<game::Theme const*>(&kelmora::themes::winter) : &kelmora::themes::summer);
        Building* farm = place(b::farm, 16, 16);
        ASSERT_NE(nullptr, farm);
        // No fields: the farmer finds no corn.
        for (game::map::MapObject* o : std::vector<game::map::MapObject*>(map->getObjects())) {
            Building* field = dynamic_cast<Building*>(o);
            if (field && dynamic_cast<kelmora::Cornfield const*>(field->getClass())) {
                // The loop walks a copy of the map's object list because remove() changes the real
                // one. The field itself is only queued for deletion, so the pointers in the copy
                // stay usable until the frame ends.
                map->remove(field);
                map->enqueueForDeletion(field);
            }
        }
        endFrame();
        game::map::UnitClass* farmer = b::farm.getWorkerUnitClasses().front();
        Unit* unit = hire(farmer, farm, 21, 18);
        ASSERT_TRUE(runUntil([&] { return openTickets(game::TicketType_BuildingRequiresResource) > 0; }, 30.0f));
        // The ticket is looked up by kind, building and resource together, so a complaint of
        // another building or about other goods would not be taken for the farmer's.
        game::map::BuildingRequiresResourceTicket* ticket =
            dynamic_cast<game::map::BuildingRequiresResourceTicket*>(game->getTicketHandler().findTicket(
                game::TicketType_BuildingRequiresResource, static_cast<game::map::MapObject*>(farm), &r::corn));
        ASSERT_NE(nullptr, ticket);
        EXPECT_EQ(winter ? "T_GAME_WARNING_FIELDS_WINTER" : "T_GAME_TICKET_BUILDINGREQUIRESRESSOURCE",
                  ticket->getTextKey());
        // The farmer complains in both seasons. Only the text of the ticket depends on the theme.
        EXPECT_EQ(game::map::Unit_Complaining, unit->getState());
        // The second pass places a farm on the same tiles and waits for any open ticket of this
        // kind. A farm or ticket left over from the first pass would block the tiles or end that
        // wait at once.
        farm->demolish();
        endFrame();
        map->remove(unit);
        map->enqueueForDeletion(unit);
        endFrame();
    }
}

// A mine of stone whose vein the test fills.
class MineTown : public JobTown {
protected:
    MineTown()
    {
        // The mine has two slots for stone, the vein as a SelfGrowing slot and the store as an
        // Output slot. Resource alone does not tell them apart, so every stock lookup here names
        // the slot type too.
        mineClass.addResourceSlot(ResourceSlotClass(1000.0f, &r::stone, ResourceSlot_SelfGrowing));
        mineClass.addResourceSlot(ResourceSlotClass(20.0f, &r::stone, ResourceSlot_Output));
        mineClass.add(miner);
        // The miner is added to the class as a worker and again to a visitor slot, which is what
        // lets him go inside to work.
        game::map::VisitorSlotClass* slot = new game::map::VisitorSlotClass("miner");
        slot->addUnitClass(miner);
        mineClass.addVisitorSlot(slot);
        // The mine is placed after its class has all slots and its worker, and only then can the
        // stock of the vein be taken from the building.
        mine = place(mineClass, 18, 18);
        vein = slotStock(mine, r::stone, ResourceSlot_SelfGrowing);
    }
    ~MineTown() override { endGame(); }
    OpenClass mineClass{"test_mine", 2, 2};
    kelmora::MinerUnit* miner = new kelmora::MinerUnit("craftsman", &r::stone);
    Building* mine = nullptr;
    game::eco::Stock* vein = nullptr;
};

TEST_F(MineTown, IdleMinersAtAnExhaustedVeinOpenOneTicket)
{
    vein->setAmount(0.5f);
    Unit* first = hire(miner, mine, 22, 19);
    Unit* second = hire(miner, mine, 22, 20);
    // A null result still has effects: the request opens the ticket and sets the unit's state and
    // timer, which the checks below read.
    EXPECT_EQ(nullptr, miner->requestNewTask(first));
    EXPECT_EQ(nullptr, miner->requestNewTask(second));
    // Both miners complain about the same mine and the same resource, so the second request finds
    // the ticket of the first and adds none.
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingRequiresResource));
    game::map::BuildingRequiresResourceTicket* ticket =
        dynamic_cast<game::map::BuildingRequiresResourceTicket*>(game->getTicketHandler().findTicket(
            game::TicketType_BuildingRequiresResource, static_cast<game::map::MapObject*>(mine), &r::stone));
    ASSERT_NE(nullptr, ticket);
    EXPECT_EQ("T_GAME_TICKET_NOORE", ticket->getTextKey());
    for (Unit* u : {first, second}) {
        EXPECT_EQ(game::map::Unit_Complaining, u->getState());
        EXPECT_FLOAT_EQ(10.0f, u->getTimer());
    }
    // Half a unit is too little for a load but still counts as something in the vein, so the mine
    // accepts miners. Only at exactly 0 does it turn them away.
    EXPECT_TRUE(miner->canWorkAt(mine));
    vein->setAmount(0.0f);
    EXPECT_FALSE(miner->canWorkAt(mine));
}

TEST_F(MineTown, AVeinOfOneAndAHalfGivesOneMoreLoadOfTwo)
{
    vein->setAmount(1.5f);
    Unit* unit = hire(miner, mine, 22, 19);
    EXPECT_TRUE(miner->canWorkAt(mine));
    std::unique_ptr<game::map::UnitTask> task(miner->requestNewTask(unit));
    kelmora::ProductionTask* production = dynamic_cast<kelmora::ProductionTask*>(task.get());
    ASSERT_NE(nullptr, production);
    EXPECT_TRUE(production->getInputs().empty());
    EXPECT_FLOAT_EQ(2.0f, production->getOutput().amount);
    // The vein is charged when the task is created, before any work is done, which is why the task
    // lists no inputs. Taking 2 from 1.5 stops at 0 and never goes negative, while the output
    // stays a full 2.
    EXPECT_FLOAT_EQ(0.0f, vein->getAmount());
    EXPECT_EQ(nullptr, miner->requestNewTask(unit));
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingRequiresResource));

    // A full store: 5 s of rest and the vein keeps its ore.
    vein->setAmount(10.0f);
    slotStock(mine, r::stone, ResourceSlot_Output)->setAmount(20.0f);
    // The request above left the unit complaining about the vein, so its state is set back to make
    // sure that the resting state below comes from the full store.
    unit->setState(game::map::Unit_Idle);
    EXPECT_EQ(nullptr, miner->requestNewTask(unit));
    EXPECT_EQ(game::map::Unit_Resting, unit->getState());
    // The room in the store is checked before the vein is charged. Otherwise this refused request
    // would have cost 2 stone, leaving 8.
    EXPECT_FLOAT_EQ(10.0f, vein->getAmount());
}

TEST_F(MineTown, TheMineIsInStateFourWhileAMinerWorksInside)
{
    // One load: afterwards the miner complains about the empty vein.
    vein->setAmount(2.0f);
    Unit* unit = hire(miner, mine, 22, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_WorkingInBuilding; }, 20.0f));
    // The state is compared as a plain number, so this check ties the working mine to the value 4
    // itself and would fail if the states were renumbered.
    EXPECT_EQ(4, static_cast<int>(mine->getState()));
    ASSERT_TRUE(runUntil([&] { return unit->getState() != game::map::Unit_WorkingInBuilding; }, 11.0f));
    EXPECT_EQ(game::map::BuildingState_Active, mine->getState());
    // The single load of 2 has moved from the vein to the store by the time the miner stops
    // working.
    EXPECT_FLOAT_EQ(2.0f, slotStock(mine, r::stone, ResourceSlot_Output)->getAmount());
    EXPECT_TRUE(miner->producesResource(unit, &r::stone));
    EXPECT_FALSE(miner->producesResource(unit, &r::ore));
}

}  // namespace

namespace {

// A press that gathers grapes from fields and makes juice of them.
class PressTown : public JobTown {
protected:
    PressTown()
    {
        // The winemaker turns 4 grapes into 2 juice, while the picker is set up to gather juice
        // itself. One building can thus show both targets of gathering: the Input slot for the
        // winemaker and the Output slot for the picker.
        pressClass.addResourceSlot(ResourceSlotClass(20.0f, &r::grapes, ResourceSlot_Input));
        pressClass.addResourceSlot(ResourceSlotClass(20.0f, &r::juice, ResourceSlot_Output));
        pressClass.add(winemaker);
        pressClass.add(picker);
        press = place(pressClass, 18, 18);
    }
    ~PressTown() override { endGame(); }

    OpenClass pressClass{"test_press", 2, 2};
    kelmora::WinemakerUnit* winemaker = new kelmora::WinemakerUnit("juicer", {&r::grapes, 4}, {&r::juice, 2});
    kelmora::HarvesterUnit* picker = new kelmora::HarvesterUnit("farmer", {&r::juice, 4});
    Building* press = nullptr;
};

TEST_F(PressTown, TheWinemakerGathersUntilOneRecipeIsStoredThenPresses)
{
    Unit* unit = hire(winemaker, press, 22, 19);
    slotStock(press, r::grapes, ResourceSlot_Input)->setAmount(3);
    std::unique_ptr<game::map::UnitTask> task(winemaker->requestNewTask(unit));
    kelmora::HarvesterTask* harvest = dynamic_cast<kelmora::HarvesterTask*>(task.get());
    ASSERT_NE(nullptr, harvest);
    EXPECT_EQ("pick_up", harvest->getTypeId());
    EXPECT_EQ(ResourceSlot_SelfGrowing, harvest->getSourceTypes());
    EXPECT_EQ(&r::grapes, harvest->getWanted().resource);
    // One grape is missing for the recipe, but the trip asks for the whole 4. The amount comes
    // from the recipe and is not reduced by the 3 already stored.
    EXPECT_FLOAT_EQ(4.0f, harvest->getWanted().amount);
    EXPECT_EQ(press->getResourceSlot(&r::grapes, ResourceSlot_Input), harvest->getDestination());

    // Exactly one recipe is enough to switch from gathering to pressing; the slot has room for 20
    // and need not be full.
    slotStock(press, r::grapes, ResourceSlot_Input)->setAmount(4);
    task.reset(winemaker->requestNewTask(unit));
    kelmora::ProductionTask* production = dynamic_cast<kelmora::ProductionTask*>(task.get());
    ASSERT_NE(nullptr, production);
    EXPECT_FLOAT_EQ(10.0f, production->getWorkTime());
    EXPECT_EQ(&r::juice, production->getOutput().resource);
    EXPECT_TRUE(winemaker->producesResource(unit, &r::juice));
    EXPECT_EQ("juice", winemaker->getOutputIcon());
}

TEST_F(PressTown, AHarvesterHasNoWorkWhileItsStoreIsFull)
{
    Unit* unit = hire(picker, press, 22, 19);
    std::unique_ptr<game::map::UnitTask> task(picker->requestNewTask(unit));
    kelmora::HarvesterTask* harvest = dynamic_cast<kelmora::HarvesterTask*>(task.get());
    ASSERT_NE(nullptr, harvest);
    EXPECT_EQ(press->getResourceSlot(&r::juice, ResourceSlot_Output), harvest->getDestination());
    EXPECT_EQ(ResourceSlot_SelfGrowing, harvest->getSourceTypes());
    slotStock(press, r::juice, ResourceSlot_Output)->setAmount(20);
    // The slot is at its capacity of 20, so no trip is started that would bring home juice without
    // room for it.
    EXPECT_EQ(nullptr, picker->requestNewTask(unit));
}

}  // namespace

namespace {

TEST_F(JobTown, AMinerDigsTheOreDepositItsMineTookFromTheVein)
{
    // The vein is created but never put on the map, so the test owns it and deletes it below, once
    // its deposit has been copied.
    Building* vein = b::oreVein.createInstance();
    Building* mine = b::mine.createInstance();
    ASSERT_TRUE(map->addWithoutCheck(18, 18, mine));
    game::map::ResourceSlot* deposit = kelmora::findDeposit(vein);
    ASSERT_NE(nullptr, deposit);
    deposit->getStock()->setAmount(3.0f);
    kelmora::copyDeposit(deposit, mine, true);
    delete vein;
    // The miner is the second worker class of the mine and the cast is not checked at run time.
    // The next line confirms the choice by the resource he digs.
    kelmora::MinerUnit* miner = static_cast<kelmora::MinerUnit*>(b::mine.getWorkerUnitClasses()[1]);
    ASSERT_EQ(&r::ore, miner->getMinedResource());
    Unit* unit = hire(miner, mine, 22, 19);
    EXPECT_TRUE(miner->canWorkAt(mine));
    EXPECT_TRUE(miner->producesResource(unit, &r::ore));
    std::unique_ptr<game::map::UnitTask> task(miner->requestNewTask(unit));
    ASSERT_NE(nullptr, dynamic_cast<kelmora::ProductionTask*>(task.get()));
    // The copy brought 3 ore into the mine and the first load takes 2, which leaves 1. The stock
    // can be read although the vein is gone, so the mine holds the deposit itself.
    EXPECT_FLOAT_EQ(1.0f, slotStock(mine, r::ore, ResourceSlot_SelfGrowing)->getAmount());
    // One left is still a load.
    task.reset(miner->requestNewTask(unit));
    ASSERT_NE(nullptr, dynamic_cast<kelmora::ProductionTask*>(task.get()));
    // The last load takes the 1 that is left and stops at 0, so the next request has nothing to
    // dig and opens the ticket.
    EXPECT_FLOAT_EQ(0.0f, slotStock(mine, r::ore, ResourceSlot_SelfGrowing)->getAmount());
    EXPECT_EQ(nullptr, miner->requestNewTask(unit));
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingRequiresResource));
}

}  // namespace
