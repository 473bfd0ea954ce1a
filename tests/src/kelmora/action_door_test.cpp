// The door's two halves on the content's town: for every kind of player action, in towns that
// allow it and towns that do not, the query answers what the execution then does (the same
// code and reason) and changes nothing, not even the rules' random generator; the worker slot's
// rebind names the dismissed worker by its number and replays like the taps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "action_test_support.h"
#include "game/action.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/savegames/state_digest.h"
#include "kelmora/action_kinds.h"
#include "town_fixture.h"

namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;
using game::Action;
using game::ActionResult;
using game::map::Building;

// A town with every kind of action registered and its stocks filled. The base class has built the
// game by the time this constructor runs, so stockUp() can use it at once; a test that replaces
// the game has to call stockUp() again.
class ActionDoor : public contenttest::ContentTown {
protected:
    ActionDoor()
    {
        kelmora::registerActionKinds();
        stockUp();
    }

    // Coins without bound, 500 of the building materials and prestige, the merchant in town.
    void stockUp()
    {
        game::eco::GlobalStock& stock = game->getGlobalStock();
        stock.createStock(&r::coins, std::numeric_limits<float>::infinity());
        // Corn gets a stock here but no amount below, as it is not one of the building materials.
        // The limit of 1000 leaves room above the 500 that are set.
        for (game::eco::Resource const* res : {&r::prestige, &r::wood, &r::planks, &r::stone, &r::corn}) {
            stock.createStock(res, 1000.0f);
        }
        for (game::eco::Resource const* res : {&r::coins, &r::prestige, &r::wood, &r::planks, &r::stone}) {
            set(*res, 500.0f);
        }
        game->getMerchant().setState(game::eco::MerchantState_Available);
    }

    float amount(game::eco::Resource const& res) { return game->getGlobalStock().getGlobalStockFor(&res)->getAmount(); }
    // Needs the resource's stock to exist already, which is why stockUp() creates all stocks
    // before it sets the first amount.
    void set(game::eco::Resource const& res, float value)
    {
        game->getGlobalStock().getGlobalStockFor(&res)->setAmount(value);
    }
    // Returns the first slot whose class has the given type, or null when the building has none.
    // Callers that dereference the result at once rely on the building class having such a slot.
    static game::map::ResourceSlot* slotWith(Building* building, int typeBit)
    {
        for (game::map::ResourceSlot* slot : building->getResourceSlots()) {
            if (slot->getClass()->hasType(typeBit)) return slot;
        }
        return nullptr;
    }
    // The building's tile as the action lines spell it, so "repair " + words(bakery) becomes
    // "repair 18 18".
    static std::string words(Building const* building)
    {
        return std::to_string(building->getTileX()) + " " + std::to_string(building->getTileY());
    }
    // What a save would store (while no building employs one of the test's units, which have no
    // record of their own), and every unit's job and work house.
    std::string fingerprint()
    {
        std::string jobs;
        bool hired = false;
        for (game::map::MapObject* object : map->getObjects()) {
            if (game::map::Unit* unit = object->asUnit()) {
                // The addresses serve as plain identities. They mean nothing outside the town they
                // were taken in, which is enough because both fingerprints of a comparison come
                // from the same town.
                jobs += " " + std::to_string(reinterpret_cast<uintptr_t>(unit->getFutureUnitClass())) + "@" +
                        std::to_string(reinterpret_cast<uintptr_t>(unit->getWorkHouse()));
            } else if (Building* building = dynamic_cast<Building*>(object)) {
                // The number of workers also shows a hiring or dismissal that a unit's own fields
                // would not.
                jobs += " " + std::to_string(building->getWorkers().size());
                hired = hired || !building->getWorkers().empty();
            }
        }
        // Once any building has a worker, the word "hired" takes the place of the digest and only
        // the jobs, work houses and worker counts are compared. A first hiring still shows, as the
        // digest then gives way to the word.
        return (hired ? std::string("hired") : game::digestState(*game).toLine()) + jobs;
    }
    static Action parse(std::string const& line) { return Action::fromLine(line); }
};

// Each case sets the town up and names the action; the action is asked about first, then
// carried out. The expected code is the execution's.
TEST_F(ActionDoor, EveryKindAnswersItsQueryWithTheChecksOfItsExecution)
{
    // These are filled anew by town() for each row. The rows capture them by reference and build
    // their action text only when called, after the town and the row's setup are in place.
    Building* bakery = nullptr;
    Building* site = nullptr;
    Building* house = nullptr;
    contenttest::TestUnit* townie = nullptr;
    // Declared outside the loop, so it outlives each game built in it and the unlock rows all
    // speak of one and the same building class.
    game::map::BuildingClass tower("test_door_tower", 2, 2, 0);
    tower.addUnlockCost(&r::prestige, 30);
    game::map::BuildingClass const* locked = &tower;
    const auto town = [&] {
        bakery = place(b::bakery, 18, 18);
        site = placeSite(b::sawmill, 24, 18);
        // Without its placed hook: no residents move in.
        house = b::townHouse.createInstance();
        // A failed ASSERT inside a lambda leaves only the lambda, so the loop asks
        // HasFatalFailure() after calling town().
        ASSERT_TRUE(map->add(14, 22, house));
        ASSERT_TRUE(bakery && site);
        // Gives "collectall" something to collect. One row lowers it to 0.5, which no longer
        // counts as taxes waiting.
        slotWith(house, game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(7.0f);
        // Half its durability gone, so that a repair has something to do.
        bakery->setDurability(0.5f);
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<std::string()> action;
        ActionResult::Code code;
    };
    // The start shared by the field rows. After it come the price, either "coins:10" for each tile
    // or "free", and then the tiles as pairs of x and y.
    const std::string fields = "fields " + b::cornfield.getTypeId() + " corn ";
    const auto noPrestige = [&] { set(r::prestige, 0.0f); };
    const auto noCoins = [&] { set(r::coins, 0.0f); };
    const auto nothing = [] {};
    // Some rows depend on others or on exact numbers. The three unlock rows must keep their order:
    // the first is refused and buys nothing, the second buys, and the third finds the purchase,
    // which outlives the rebuilt game. With 10 coins at 10 a tile, one of four fields is paid for
    // and the action still succeeds. On the 40 by 40 map, x = 50 lies off the map, while the
    // street at y = 10 is on it but ends beyond the play area.
    const Case cases[] = {
        {"a site on grass", nothing, [] { return "place building_sawmill 20 26 site"; }, ActionResult::Done},
        {"a site on the bakery", nothing, [&] { return "place building_sawmill " + words(bakery) + " site"; },
         ActionResult::CannotPlace},
        {"a finished well without its price", noCoins, [] { return "place building_well 20 26 instant pay=coins:50"; },
         ActionResult::CannotAfford},
        {"fields on four free tiles", nothing, [&] { return fields + "coins:10 20 26 20 25 19 26 19 25"; },
         ActionResult::Done},
        {"fields with coins for one", [&] { set(r::coins, 10.0f); },
         [&] { return fields + "coins:10 20 26 20 25 19 26 19 25"; }, ActionResult::Done},
        {"fields twice on one tile", nothing, [&] { return fields + "free 20 26 20 26"; }, ActionResult::Done},
        {"fields without coins", noCoins, [&] { return fields + "coins:10 20 26 20 25"; }, ActionResult::CannotAfford},
        {"fields off the map", nothing, [&] { return fields + "coins:10 60 60 -1 0"; }, ActionResult::CannotPlace},
        {"fields on the bakery", nothing, [&] { return fields + "coins:10 " + words(bakery); },
         ActionResult::CannotPlace},
        {"a repair", nothing, [&] { return "repair " + words(bakery); }, ActionResult::Done},
        {"a repair without coins", noCoins, [&] { return "repair " + words(bakery); }, ActionResult::CannotAfford},
        {"a repair of a site", nothing, [&] { return "repair " + words(site); }, ActionResult::NotAllowed},
        {"a repair of grass", nothing, [] { return "repair 30 30"; }, ActionResult::NotAllowed},
        {"a demolition", nothing, [&] { return "demolish " + words(bakery); }, ActionResult::Done},
        {"an instant build", nothing, [&] { return "instant " + words(site); }, ActionResult::Done},
        {"an instant build without prestige", noPrestige, [&] { return "instant " + words(site); },
         ActionResult::CannotAfford},
        {"an instant build where the game disallows it", [&] { game->setKeyAllowed("BTN_CONTEXTMENU_REPAIR", false); },
         [&] { return "instant " + words(site); }, ActionResult::NotAllowed},
        {"collect all", nothing, [] { return "collectall"; }, ActionResult::Done},
        {"collect all without prestige", noPrestige, [] { return "collectall"; }, ActionResult::CannotAfford},
        {"collect all with no taxes waiting",
         [&] { slotWith(house, game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(0.5f); },
         [] { return "collectall"; }, ActionResult::NotAllowed},
        {"repair all", nothing, [] { return "repairall"; }, ActionResult::Done},
        {"repair all without prestige", noPrestige, [] { return "repairall"; }, ActionResult::CannotAfford},
        {"fast forward", nothing, [] { return "fastforward"; }, ActionResult::Done},
        {"fast forward without prestige", noPrestige, [] { return "fastforward"; }, ActionResult::CannotAfford},
        {"the merchant", nothing, [] { return "merchant"; }, ActionResult::Done},
        {"the merchant without prestige", noPrestige, [] { return "merchant"; }, ActionResult::CannotAfford},
        {"a free slot with a worker", [&] { townie = addUnit("townie", 10, 20); },
         [&] { return "worker " + words(bakery); }, ActionResult::Done},
        {"a free slot without one", nothing, [&] { return "worker " + words(bakery); }, ActionResult::NotAllowed},
        {"a dismissed worker with a job elsewhere",
         [&] {
             townie = addUnit("townie", 10, 20);
             Building* other = place(b::bakery, 24, 24);
             ASSERT_NE(nullptr, other);
             // Null stands for a slot that had no worker yet, so a free one is hired. The townie
             // is the only unit in this town and so ends up at the other bakery, where the slot
             // still bound to it must not take it away.
             game::changeWorkerSlot(*game, other, nullptr);
         },
         [&] { return "worker " + words(bakery) + " 1 " + std::to_string(game::unitNumber(*game, townie)); },
         ActionResult::NotAllowed},
        {"a dismissed worker, free again",
         [&] {
             townie = addUnit("townie", 10, 20);
             Building* other = place(b::bakery, 24, 24);
             ASSERT_NE(nullptr, other);
             game::changeWorkerSlot(*game, other, nullptr);
             // A second change with the townie as the bound worker dismisses it again. Compared
             // with the row before, only this call differs, and it turns the refusal into a
             // hiring.
             game::changeWorkerSlot(*game, other, townie);
         },
         [&] { return "worker " + words(bakery) + " 1 " + std::to_string(game::unitNumber(*game, townie)); },
         ActionResult::Done},
        {"a trade", nothing, [] { return "trade wood 3"; }, ActionResult::Done},
        {"a trade without coins", noCoins, [] { return "trade wood 3"; }, ActionResult::NotAllowed},
        {"the tax", nothing, [] { return "tax 0.5"; }, ActionResult::Done},
        {"a rename", nothing, [] { return "rename Oak%20Hill"; }, ActionResult::Done},
        {"a rename to the name it has", [&] { game->setTownName("Oak Hill"); }, [] { return "rename Oak%20Hill"; },
         ActionResult::NotAllowed},
        {"a rename to blanks", nothing, [] { return "renametyped %20%20"; }, ActionResult::NotAllowed},
        {"a street", nothing, [] { return "street dirt 14 14 18 14"; }, ActionResult::Done},
        {"a street without coins", noCoins, [] { return "street dirt 14 14 18 14"; }, ActionResult::CannotAfford},
        {"a street off the map", nothing, [] { return "street dirt 14 14 50 14"; }, ActionResult::CannotPlace},
        {"a street ending beyond the play area", nothing, [] { return "street dirt 10 10 14 10"; },
         ActionResult::CannotPlace},
        {"an unlock without prestige", noPrestige, [&] { return "unlock " + locked->getTypeId(); },
         ActionResult::CannotAfford},
        {"an unlock", nothing, [&] { return "unlock " + locked->getTypeId(); }, ActionResult::Done},
        {"an unlock bought already", nothing, [&] { return "unlock " + locked->getTypeId(); },
         ActionResult::NotAllowed},
        {"the daily reward", nothing, [] { return "dailyreward 5"; }, ActionResult::Done},
        {"a price paid", nothing, [] { return "pay coins:20 wood:5"; }, ActionResult::Done},
        {"a price not held", nothing, [] { return "pay wood:600"; }, ActionResult::CannotAfford},
        {"a teardown", nothing, [&] { return "deconstruct " + words(bakery); }, ActionResult::Done},
        {"the camera", nothing, [] { return "camera 12 7 0.75"; }, ActionResult::Done},
        {"the camera without a scale", nothing, [] { return "camera 12 7 0"; }, ActionResult::NotAllowed},
        {"a reward of no quest", nothing, [] { return "reward NOSUCH"; }, ActionResult::NotAllowed},
        {"a reservation", noCoins, [] { return "reserve coins:30"; }, ActionResult::Done},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A town of its own for each case.
        game.reset();
        // The old game is already gone at this point. A single reset(new ...) would build the new
        // game while the old one still exists.
        game.reset(new game::GameInstance(content));
        map = new contenttest::TileMap(40, 40);
        // Grass over the whole map lets rows build on any free tile in the play area.
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
        stockUp();
        town();
        ASSERT_FALSE(HasFatalFailure()) << "the town";
        c.setup();
        const Action action = parse(c.action());
        // Guards against a misspelled line: an action that fails this check could be refused for
        // its wording, and the row would seem to test a rule of the game.
        ASSERT_EQ("", game::checkAction(action)) << action.text();

        const std::string before = fingerprint();
        // The generator is shared by the whole process, so a query that drew from it would shift
        // the numbers that later rules get, even with the town itself unchanged.
        const unsigned generator = zkutil::globalRand.getState();
        // The query runs first and on the same town. Only because it changes nothing can the
        // execution below meet the very state that was asked about.
        const ActionResult asked = game::queryAction(*game, action);
        EXPECT_EQ(before, fingerprint()) << "asking changed the town";
        EXPECT_EQ(generator, zkutil::globalRand.getState()) << "asking drew from the generator";

        const ActionResult done = game::executeAction(*game, action);
        EXPECT_EQ(c.code, done.code) << action.text() << ": " << done.reason;
        // The query is measured against what the execution did and not against the table, so the
        // two cannot drift apart even where the expected code is wrong.
        EXPECT_EQ(done.code, asked.code) << action.text() << ": asked " << asked.reason << ", done " << done.reason;
        EXPECT_EQ(done.reason, asked.reason) << action.text();
        // The amount is compared only for an action carried out. For a refusal the town must still
        // match the fingerprint taken before the query.
        if (done.ok()) {
            EXPECT_EQ(done.amount, asked.amount) << action.text();
        } else {
            EXPECT_EQ(before, fingerprint()) << "a refusal changed the town";
        }
        endFrame();
    }
}

// A tap on a slot hires, the next dismisses and the third hires the same worker again: the
// door hears all three, and the words carried out once more on a like town do the same.
TEST_F(ActionDoor, TheRebindOfADismissedWorkerGoesThroughTheDoorAndReplays)
{
    testsupport::HeardActions listener;
    std::vector<std::string> const& heard = listener.heard;
    // Used for both towns, so that the units are added in the same order. The recorded line names
    // a worker by its number, which can fit the second town only if it is built like the first.
    const auto makeTown = [this] {
        addUnit("townie", 10, 20);
        addUnit("townie", 12, 20);
        return place(b::bakery, 18, 18);
    };
    Building* bakery = makeTown();
    ASSERT_NE(nullptr, bakery);
    // What the tapped slot remembers: null before the first tap, then the unit each result
    // returns, also after that unit has been dismissed.
    game::map::Unit* bound = nullptr;
    std::vector<float> jobs;
    for (int tap = 0; tap < 3; ++tap) {
        const ActionResult r = game::executeAction(*game, game::workerAction(*game, bakery, 1, bound));
        EXPECT_TRUE(r.ok()) << tap << ": " << r.reason;
        bound = r.unit;
        jobs.push_back(r.amount);
    }
    // Must stop before the replay. The loop there walks through this very vector, and a listener
    // still recording would append to it during the walk.
    listener.stop();
    // The amount of a result is 1 after a hiring and 0 after a dismissal.
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 1.0f}), jobs);
    const int number = game::unitNumber(*game, bound);
    ASSERT_GT(number, 0);
    // The three states of the slot give three wordings: the tile alone for a slot never filled, an
    // added 1 while its worker is employed, and the worker's number as well once that worker has
    // been dismissed.
    EXPECT_EQ((std::vector<std::string>{"worker 18 18", "worker 18 18 1", "worker 18 18 1 " + std::to_string(number)}),
              heard);
    EXPECT_EQ(std::vector<game::map::Unit*>{bound}, bakery->getWorkers());

    // The same words on a like town.
    game.reset(new game::GameInstance(content));
    map = new contenttest::TileMap(40, 40);
    map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
    game->setTileMap(map);
    bakery = makeTown();
    for (std::string const& line : heard) {
        EXPECT_TRUE(game::executeAction(*game, parse(line)).ok()) << line;
    }
    ASSERT_EQ(1u, bakery->getWorkers().size());
    // The units of the two games are different objects, so the number is what can be compared. The
    // replay must have picked the same worker out of the two townies.
    EXPECT_EQ(number, game::unitNumber(*game, bakery->getWorkers()[0]));
    EXPECT_EQ(b::bakery.getWorkerUnitClasses()[0], bakery->getWorkers()[0]->getFutureUnitClass());

    // A worker dismissed from the slot who took a job at another bakery stays there: the tap on
    // the slot still bound to it is refused.
    game::map::Unit* dismissed = bakery->getWorkers()[0];
    // The unit still works here, so this tap dismisses it and leaves it free for the other bakery.
    ASSERT_TRUE(game::executeAction(*game, game::workerAction(*game, bakery, 1, dismissed)).ok());
    Building* other = place(b::bakery, 22, 22);
    ASSERT_TRUE(game::executeAction(*game, game::workerAction(*game, other, 1, nullptr)).ok());
    // There are two free townies, so it has to be certain that the other bakery took the dismissed
    // one. If it had taken the second, the refusal below would have no reason.
    ASSERT_EQ(std::vector<game::map::Unit*>{dismissed}, other->getWorkers());
    const ActionResult stolen = game::executeAction(*game, game::workerAction(*game, bakery, 1, dismissed));
    EXPECT_EQ(ActionResult::NotAllowed, stolen.code);
    EXPECT_EQ("the worker has a job elsewhere", stolen.reason);
    // The refusal leaves both sides alone: the worker keeps the new job and the first bakery stays
    // empty.
    EXPECT_EQ(std::vector<game::map::Unit*>{dismissed}, other->getWorkers());
    EXPECT_TRUE(bakery->getWorkers().empty());
    endFrame();
}

}  // namespace
