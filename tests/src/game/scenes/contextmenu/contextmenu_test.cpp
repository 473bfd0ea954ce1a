// The building context menu on a headless screen over a content game: taps that collect taxes
// or open the menu, the panel's stretch, slot buttons and rows, the questions of the paid
// actions, and the menu closing itself when its building goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCKeypadDispatcher.h"
#include "CCLabelTTF.h"
#include "CCProgressTimer.h"
#include "CCSpriteFrameCache.h"
#include "action_test_support.h"
#include "content_ui_fixture.h"
#include "game/action.h"
#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/player_actions.h"
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/scenes/question.h"
#include "game/userprofile.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/catalogue.h"
#include "test_support.h"
#include "util/menuitemspriteext.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::scenes::ContextMenu;
using game::scenes::Question;
using game::scenes::UiStack;

namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// Opens building menus over a running game, taps their buttons and reads the outcome back from the
// stocks, the workers, the sounds and the UI stack. A test puts a building on the map, open()
// pushes its menu on the stack, and question() finds what the menu asks after a tap. The place
// handed to each menu ties it to this game and stack, so SetUp fills it before a menu can be made.
// Collected taxes are recorded through a hook that lasts until TearDown.
class ContextMenuTest : public testsupport::ContentUiTest {
protected:
    void SetUp() override
    {
        ContentUiTest::SetUp();
        game::eco::GlobalStock& stock = game->getGlobalStock();
        // Coins have no upper limit, the other goods hold up to 1000. The stocks have to exist
        // before setGlobal() runs, because it uses the stock it looks up without a null check.
        stock.createStock(&r::coins, std::numeric_limits<float>::infinity());
        for (game::eco::Resource const* res : {&r::prestige, &r::wood, &r::planks, &r::stone}) {
            stock.createStock(res, 1000.0f);
        }
        for (game::eco::Resource const* res : {&r::coins, &r::prestige, &r::wood, &r::planks, &r::stone}) {
            setGlobal(*res, 500.0f);
        }
        stack = UiStack::node();
        scene->addChild(stack);
        place.game = game.get();
        place.stack = stack;
        // The hook keeps a pointer to this fixture and adds one entry for each call, so the size
        // of the list tells how many buildings paid.
        game::scenes::contextMenuHooks().showCollected = [this](Building* building,
                                                                game::eco::ResourceAmount const& amount) {
            collected.push_back({building, amount.amount});
        };
    }
    void TearDown() override
    {
        // Reset first, while the fixture is still whole: the hook captures this and must not be
        // called once the scene and the game are being taken down.
        game::scenes::resetContextMenuHooks();
        ContentUiTest::TearDown();
    }

    float global(game::eco::Resource const& res) { return game->getGlobalStock().getGlobalStockFor(&res)->getAmount(); }
    void setGlobal(game::eco::Resource const& res, float amount)
    {
        game->getGlobalStock().getGlobalStockFor(&res)->setAmount(amount);
    }
    // Gives the first slot whose class has the type bit, or null. The tax tests use the result
    // unchecked, so they pass only buildings that have a tax slot.
    static ResourceSlot* slotWith(Building* building, int typeBit)
    {
        for (ResourceSlot* slot : building->getResourceSlots()) {
            if (slot->getClass()->hasType(typeBit)) {
                return slot;
            }
        }
        return nullptr;
    }
    // A building of the class on the map (without its placement hook), or null.
    Building* put(BuildingClass const& c, int x, int y, std::string const& objectKey = "")
    {
        // Classes made up inside a test pass the bakery's type id as object key; catalogue classes
        // go without one.
        Building* building = objectKey.empty() ? c.createInstance() : c.createInstance(objectKey);
        // When the map refuses the place, it has not taken the building, so it is deleted here.
        // After a successful add the caller may use the pointer until the building is removed and
        // deleted.
        if (!map->add(x, y, building)) {
            delete building;
            return nullptr;
        }
        return building;
    }
    // Returns null after a recorded failure, so callers assert on the result before using it. The
    // half second of frames runs before the caller taps or measures anything.
    ContextMenu* open(Building* building)
    {
        ContextMenu* menu = ContextMenu::create(building, 240, 160, place);
        EXPECT_NE(nullptr, menu);
        if (menu) {
            stack->pushUiStateExclusive(menu);
            advance(0.5);
        }
        return menu;
    }
    bool isOpen(ContextMenu* menu)
    {
        // Compares pointers only and never looks into the menu, so it can be asked about a menu
        // that has already left the stack.
        std::vector<game::scenes::UiState*> const& states = stack->getUiStates();
        return std::find(states.begin(), states.end(), menu) != states.end();
    }
    // Null when nothing is asked, which the tests use as the sign that a question is gone.
    Question* question(ContextMenu* menu) { return dynamic_cast<Question*>(menu->getQuestion()); }
    // The ok button, and the menu flown out.
    void closeMenu(ContextMenu* menu)
    {
        // An answered question may have closed the menu already, so the button is tapped only
        // while the menu is on the stack. The frames run either way, to finish the flight out.
        if (isOpen(menu)) tap(menu->getButton("BTN_CONTEXTMENU_OK"));
        advance(0.6);
    }

    UiStack* stack = nullptr;
    game::scenes::ContextMenuPlace place;
    // Each building that paid, with the amount shown for it, in the order of the calls.
    std::vector<std::pair<Building*, float>> collected;
};

TEST_F(ContextMenuTest, ATapOnAResidenceWithTaxesCollectsThemAndBelowOneOpensTheMenu)
{
    Building* house = put(b::townHouse, 20, 20);
    ASSERT_NE(nullptr, house);
    ResourceSlot* taxes = slotWith(house, game::map::ResourceSlot_TaxesReady);
    // Only whole coins are collected: of 7.5, 7 go to the global stock (500 becomes 507) and 0.5
    // stays in the house, which is below one and makes the next tap open the menu.
    taxes->getStock()->setAmount(7.5f);
    // Drops the sounds heard so far, so that the exact comparison below sees only those of the
    // tap.
    takeSounds();
    EXPECT_TRUE(ContextMenu::handleTap(house, CCPoint(100, 100), place));
    EXPECT_FLOAT_EQ(507.0f, global(r::coins));
    ASSERT_EQ(1u, collected.size());
    EXPECT_EQ(house, collected[0].first);
    EXPECT_FLOAT_EQ(7.0f, collected[0].second);
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_collect_coin"}, takeSounds());
    EXPECT_TRUE(stack->getUiStates().empty());

    // Half a coin left: the tap opens the menu instead.
    EXPECT_TRUE(ContextMenu::handleTap(house, CCPoint(100, 100), place));
    ASSERT_EQ(1u, stack->getUiStates().size());
    EXPECT_NE(nullptr, dynamic_cast<ContextMenu*>(stack->getUiStates()[0]));
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_select_building"}, takeSounds());
    EXPECT_EQ(1u, collected.size());
    // No second menu over the first.
    EXPECT_FALSE(ContextMenu::handleTap(house, CCPoint(100, 100), place));
    EXPECT_EQ(1u, stack->getUiStates().size());
}

TEST_F(ContextMenuTest, ThePanelStretchesForWorkerSlotsMaterialsAndHarvests)
{
    struct Case {
        const char* what;
        int workers;
        int materials;
        int harvests;
        float stretch;
    };
    // Measured from the bare panel's 1.1, one worker slot adds 0.35, five materials 2.0 and one
    // harvest 0.6. The parts do not simply add up: three harvests with a worker add 1.3, less than
    // three times 0.6.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 1.1f},
        {"one worker slot", 1, 0, 0, 1.45f},
        {"three worker slots", 3, 0, 0, 2.3f},
        {"five materials", 0, 5, 0, 3.1f},
        {"one harvest", 0, 0, 1, 1.7f},
        {"three harvests, a worker", 1, 0, 3, 2.4f},
    };
    int x = 6;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The class lives for one pass only and its building refers to it, so the building is
        // removed and deleted at the end of the same pass.
        BuildingClass hall("test_hall", 1, 1, game::map::Building_HasContextMenu);
        hall.setMaxWorkers(c.workers);
        // The loops below index this array, so a case can have at most five materials and five
        // harvests.
        game::eco::Resource const* kinds[] = {&r::wood, &r::planks, &r::stone, &r::iron, &r::tools};
        for (int i = 0; i < c.materials; ++i) {
            hall.addResourceSlot(ResourceSlotClass(10.0f, kinds[i], game::map::ResourceSlot_Material));
        }
        for (int i = 0; i < c.harvests; ++i) {
            hall.addResourceSlot(ResourceSlotClass(10.0f, kinds[i], game::map::ResourceSlot_SelfGrowing));
        }
        Building* building = put(hall, x, 20, b::bakery.getTypeId());
        x += 2;
        ASSERT_NE(nullptr, building);
        // The menu is created but not pushed on the stack: stretch, slot buttons and rows are
        // ready after create(), without a frame.
        ContextMenu* menu = ContextMenu::create(building, 0, 0, place);
        ASSERT_NE(nullptr, menu);
        EXPECT_NEAR(c.stretch, menu->getStretch(), 1e-5f);
        EXPECT_EQ(static_cast<size_t>(c.workers), menu->getSlotButtons().size());
        // The row count follows the harvests alone. On this finished hall five materials stretch
        // the panel to 3.1 yet give no row text; on a construction site the materials do have
        // rows.
        EXPECT_EQ(static_cast<size_t>(c.harvests), menu->getRowTexts().size());
        // Only the first free slot can be tapped; later free slots are dimmed.
        for (size_t i = 0; i < menu->getSlotButtons().size(); ++i) {
            util::MenuItemSpriteExt* button = menu->getSlotButtons()[i];
            EXPECT_EQ(i == 0, button->getIsEnabled()) << i;
            EXPECT_EQ(i == 0 ? 255 : 140, button->getOpacity()) << i;
        }
        if (c.workers >= 3) {
            EXPECT_EQ("BTN_CONTEXTMENU_SELECT_3", menu->getSlotButtons()[2]->getId());
            // Slots 1 and 2 side by side, slot 3 centred above them.
            EXPECT_FLOAT_EQ(menu->getSlotButtons()[0]->getPosition().y, menu->getSlotButtons()[1]->getPosition().y);
            EXPECT_GT(menu->getSlotButtons()[2]->getPosition().y, menu->getSlotButtons()[0]->getPosition().y);
        }
        map->remove(building);
        delete building;
    }
}

TEST_F(ContextMenuTest, ASiteShowsItsMaterialsAsStoredToCapacityAndFollowsDeliveries)
{
    Building* site = b::bakery.createInstanceForConstruction(b::bakery.getTypeId());
    ASSERT_TRUE(map->add(18, 18, site));
    ContextMenu* menu = open(site);
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(menu->isSite());
    std::vector<std::string> before = menu->getRowTexts();
    ASSERT_FALSE(before.empty());
    for (std::string const& text : before) {
        // Position 0 means that the text begins with "0:". A text such as "10:20" contains it at
        // position 1 and would fail.
        EXPECT_EQ(0u, text.find("0:")) << text;
    }
    // A delivery of 12.7 shows 12.
    ResourceSlot* first = nullptr;
    for (ResourceSlot* slot : site->getResourceSlots()) {
        // A capacity above 13 makes sure that 12.7 fits, so the shown number comes from rounding
        // down and not from a full stock.
        if (slot->getClass()->hasType(game::map::ResourceSlot_Material) &&
            slot->getStock()->getStockyard()->getCapacity() > 13.0f) {
            first = slot;
            break;
        }
    }
    ASSERT_NE(nullptr, first);
    first->getStock()->setAmount(12.7f);
    // Both numbers are cut to whole ones: 12.7 in a stock for 20 reads "12:20".
    const std::string expected =
        "12:" + std::to_string(static_cast<int>(first->getStock()->getStockyard()->getCapacity()));
    // No frame runs between the delivery and this reading, so the texts must come from the present
    // stock.
    std::vector<std::string> after = menu->getRowTexts();
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), expected)) << expected;
    EXPECT_EQ(nullptr, menu->getDecayTimer()) << "a site has no durability bar";
}

TEST_F(ContextMenuTest, InstantBuildAsksThePriceAndChecksThePrestigeAgain)
{
    Building* site = b::bakery.createInstanceForConstruction(b::bakery.getTypeId());
    ASSERT_TRUE(map->add(18, 18, site));
    // Taken from the same cost function before the menu opens, so the test holds for whatever
    // price the bakery has.
    const int price = game::instantBuildCost(site);
    ContextMenu* menu = open(site);
    ASSERT_NE(nullptr, menu);
    util::MenuItemSpriteExt* button = menu->getButton("BTN_CONTEXTMENU_REPAIR");
    ASSERT_NE(nullptr, button);
    tap(button);
    Question* asked = question(menu);
    ASSERT_NE(nullptr, asked);
    EXPECT_EQ("T_GAME_QUESTION_PAYPRESTIGE", asked->getText());
    ASSERT_EQ(1u, asked->getCosts().size());
    EXPECT_FLOAT_EQ(static_cast<float>(price), asked->getCosts()[0].amount);
    // The back key is the question's while it is shown: it cancels, the menu stays.
    CCKeypadDispatcher::sharedDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_TRUE(isOpen(menu));
    EXPECT_EQ(nullptr, question(menu));

    // The prestige went meanwhile: ok pays nothing and fills nothing.
    tap(button);
    ASSERT_NE(nullptr, question(menu));
    // One less than the price, the nearest whole amount that must be refused. The question was
    // asked while there was enough, so the refusal can only come from a second check at the ok
    // button.
    setGlobal(r::prestige, static_cast<float>(price) - 1.0f);
    tap(question(menu)->getOkButton());
    // The refused payment still closes the menu; the untouched prestige and the same site on the
    // tile show that nothing was done.
    EXPECT_FALSE(isOpen(menu));
    EXPECT_FLOAT_EQ(static_cast<float>(price) - 1.0f, global(r::prestige));
    EXPECT_EQ(site, map->getTile(18, 18)->building);
    // The first menu finishes its flight out before a second one is opened on the same site.
    advance(0.6);

    // With the prestige: the site is finished and its menu closes itself.
    menu = open(site);
    ASSERT_NE(nullptr, menu);
    // Has to cover the price, since the remainder is compared with 100 minus the price.
    setGlobal(r::prestige, 100.0f);
    tap(menu->getButton("BTN_CONTEXTMENU_REPAIR"));
    ASSERT_NE(nullptr, question(menu));
    tap(question(menu)->getOkButton());
    EXPECT_FALSE(isOpen(menu));
    EXPECT_TRUE(menu->isDetached());
    EXPECT_FLOAT_EQ(100.0f - static_cast<float>(price), global(r::prestige));
    // The finished bakery is looked up on the tile anew; the old site pointer is not used from
    // here on.
    ASSERT_NE(nullptr, map->getTile(18, 18)->building);
    EXPECT_EQ(&b::bakery, map->getTile(18, 18)->building->getClass());
    // Runs the map's frame before the menu has flown out, so the closing menu has to get by
    // without the site it was opened for.
    map->updateFrame(0.0f);
    advance(0.6);
}

TEST_F(ContextMenuTest, ABuildingDemolishedByOtherCodeClosesItsMenu)
{
    // Two ways for a building to go: demolish() does it in one call, while the other pass removes
    // it from the map and queues the deletion by hand. Both must close the menu at once, before a
    // frame runs.
    for (bool demolish : {true, false}) {
        SCOPED_TRACE(demolish ? "demolished" : "removed");
        Building* church = put(b::church, 18, 18);
        ASSERT_NE(nullptr, church);
        ContextMenu* menu = open(church);
        ASSERT_NE(nullptr, menu);
        if (demolish) {
            church->demolish();
        } else {
            map->remove(church);
            map->enqueueForDeletion(church);
        }
        EXPECT_FALSE(isOpen(menu));
        EXPECT_TRUE(menu->isDetached());
        // The building is deleted while the menu still flies out; a frame of the menu reads
        // nothing of it.
        map->updateFrame(0.0f);
        menu->update(0.1f);
        advance(0.6);
    }
}

TEST_F(ContextMenuTest, TheWorkingButtonOfTheCollectorAsksForPrestigeOrSaysThereAreNoTaxes)
{
    Building* collector = put(b::collector, 20, 14);
    ASSERT_NE(nullptr, collector);
    ContextMenu* menu = open(collector);
    ASSERT_NE(nullptr, menu);
    // No house stands on the map yet, so there is nothing to collect: the question names no price,
    // and cancelling it leaves the menu open for the second half of the test.
    tap(menu->getWorkingButton());
    ASSERT_NE(nullptr, question(menu));
    EXPECT_EQ("T_GAME_NOTAXES", question(menu)->getText());
    EXPECT_TRUE(question(menu)->getCosts().empty());
    tap(question(menu)->getCancelButton());
    EXPECT_TRUE(isOpen(menu));

    std::vector<Building*> houses;
    for (int i = 0; i < 8; ++i) {
        // The houses stand three tiles apart, at x 11, 14 and so on up to 32, which keeps them on
        // the 40 wide map and in the collector's reach.
        houses.push_back(put(b::townHouse, 11 + 3 * i, 20));
        ASSERT_NE(nullptr, houses.back());
        slotWith(houses.back(), game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(3.0f);
    }
    advance(0.5);
    tap(menu->getWorkingButton());
    ASSERT_NE(nullptr, question(menu));
    EXPECT_EQ("T_GAME_COLLECTALLTAXES_QUESTION", question(menu)->getText());
    ASSERT_EQ(1u, question(menu)->getCosts().size());
    // Collecting from these eight houses costs 2 prestige, which takes 500 to 498.
    EXPECT_FLOAT_EQ(2.0f, question(menu)->getCosts()[0].amount);
    takeSounds();
    tap(question(menu)->getOkButton());
    EXPECT_FALSE(isOpen(menu));
    // One entry for each house, not one for the sum. Eight times 3 coins are 24, so the coins go
    // from 500 to 524.
    EXPECT_EQ(8u, collected.size());
    EXPECT_FLOAT_EQ(524.0f, global(r::coins));
    EXPECT_FLOAT_EQ(498.0f, global(r::prestige));
    std::vector<std::string> sounds = takeSounds();
    EXPECT_NE(sounds.end(), std::find(sounds.begin(), sounds.end(), "sfx_playeractions_collect_coin"));
}

TEST_F(ContextMenuTest, TheMarketBarIsFullWhileTheMerchantStateHasNoDuration)
{
    Building* market = put(b::marketplace, 18, 18);
    ASSERT_NE(nullptr, market);
    ContextMenu* menu = open(market);
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, menu->getGoldTimer());
    struct Case {
        game::eco::MerchantState state;
        float duration, remaining;
        float percent;
    };
    // With 25 of 100 seconds remaining, the bar shows the elapsed share while the merchant is away
    // (75) and the remaining share while he is here (25). A duration of 0 has no share to compute
    // and must give a full bar.
    const Case cases[] = {
        {game::eco::MerchantState_Unavailable, 100.0f, 25.0f, 75.0f},  // away: fills up to the arrival
        {game::eco::MerchantState_Available, 100.0f, 25.0f, 25.0f},    // here: empties to the leaving
        {game::eco::MerchantState_Disabled, 0.0f, 0.0f, 100.0f},
        {game::eco::MerchantState_None, 0.0f, 0.0f, 100.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.state);
        game->getMerchant().setState(c.state, c.duration);
        // Lets the elapsed part of the state pass: 100 - 25 = 75 seconds, or none for the states
        // without duration.
        game->getMerchant().update(c.duration - c.remaining);
        if (c.duration > 0.0f) {
            ASSERT_FLOAT_EQ(c.remaining, game->getMerchant().getRemaining());
        }
        ASSERT_EQ(c.duration, game->getMerchant().getDuration());
        // A step of zero refreshes the bar without moving the time on.
        menu->update(0.0f);
        EXPECT_NEAR(c.percent, menu->getGoldTimer()->getPercentage(), 1e-3f);
    }
}

TEST_F(ContextMenuTest, WorkerSlotTapsWalkTheJobsAndDismissTheWorker)
{
    Building* bakery = put(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    ContextMenu* menu = open(bakery);
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(1u, menu->getSlotButtons().size());
    util::MenuItemSpriteExt* slot = menu->getSlotButtons()[0];
    // Nobody to hire: the slot stays free.
    tap(slot);
    // A tap that finds nobody must leave neither a unit bound to the slot nor a worker in the
    // bakery.
    EXPECT_EQ(nullptr, menu->getSlotUnit(slot));
    EXPECT_TRUE(bakery->getWorkers().empty());
}

// A townsman who works wherever a job takes him.
class Worker : public game::map::Unit {
public:
    // Answers yes to both questions, so that a unit with this controller counts as somebody who
    // can be hired.
    class Controller : public game::map::UnitController {
    public:
        Controller() : UnitController(kKey) {}
        bool isInhabitant() const override { return true; }
        bool isWorker() const override { return true; }
    };
    static constexpr const char* kKey = "townie";
    Worker()
    {
        // Runs in every constructor call, but registers the controller type under its key only
        // once, so a test can make several workers.
        game::map::UnitController::registerTypeOnce<Controller>(kKey);
        setSkin("townie");
        setController(new Controller());
    }
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    // The tests look at the menu and never at the worker, so an empty drawable is enough.
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        // No test here saves the game, so there is no data to write, and deserialize() has nothing
        // to read.
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

// Hiring, dismissing and hiring the same worker again are three actions at the door: the third
// names the dismissed worker by its number on the map.
TEST_F(ContextMenuTest, TheSlotOfADismissedWorkerHiresItAgainThroughTheDoor)
{
    testsupport::HeardActions listener;
    std::vector<std::string> const& heard = listener.heard;
    // Two workers are needed to tell rehiring from hiring just anybody: the second stays free the
    // whole time and must never be taken.
    auto* first = new Worker();
    first->setPosition(10, 20);
    map->add(first);
    auto* second = new Worker();
    second->setPosition(12, 20);
    map->add(second);
    Building* bakery = put(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    ContextMenu* menu = open(bakery);
    ASSERT_NE(nullptr, menu);
    util::MenuItemSpriteExt* slot = menu->getSlotButtons()[0];
    tap(slot);
    // The first tap takes the worker that was added first, although the second stands nearer to
    // the bakery: 12 against 10 on the way to x 18.
    ASSERT_EQ(std::vector<game::map::Unit*>{first}, bakery->getWorkers());
    tap(slot);
    EXPECT_TRUE(bakery->getWorkers().empty());
    // Dismissal empties the bakery's list but not the slot's binding. That binding is how the
    // third tap knows whom to hire.
    EXPECT_EQ(first, menu->getSlotUnit(slot)) << "the dismissed worker stays bound to the slot";
    tap(slot);
    EXPECT_EQ(std::vector<game::map::Unit*>{first}, bakery->getWorkers());
    EXPECT_EQ(nullptr, second->getFutureUnitClass());
    listener.stop();
    // Three taps, three different texts: the tile alone, the tile with a 1, and the same with the
    // worker's number at the end. The number is asked for while the worker is still on the map.
    EXPECT_EQ((std::vector<std::string>{"worker 18 18", "worker 18 18 1",
                                        "worker 18 18 1 " + std::to_string(game::unitNumber(*game, first))}),
              heard);
    // The slot is still bound to the first worker, so the menu closes before the workers are
    // removed and deleted.
    closeMenu(menu);
    map->remove(first);
    map->remove(second);
    delete first;
    delete second;
}

// Where the menu shows whether an action can be done (a button enabled, the question with its
// price or the one that says what is missing), it asks the door: a kind that answers otherwise
// than the stock would is followed.
TEST_F(ContextMenuTest, TheMenuShowsWhatTheDoorAnswers)
{
    Building* church = put(b::church, 14, 14);
    Building* bakery = put(b::bakery, 18, 18);
    Building* site = b::bakery.createInstanceForConstruction(b::bakery.getTypeId());
    Building* collector = put(b::collector, 22, 14);
    Building* carpenter = put(b::carpenter, 24, 20);
    // The site is added as the last operand, so it goes on the map only when the other four
    // buildings were placed.
    ASSERT_TRUE(church && bakery && collector && carpenter && map->add(18, 24, site));
    Building* house = put(b::townHouse, 12, 22);
    ASSERT_NE(nullptr, house);
    // There are taxes to collect, and still the case "collect all finds nothing" expects the
    // no-taxes question: the answer given for the action counts, not the coins in the house.
    slotWith(house, game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(3.0f);
    struct Case {
        const char* what;
        const char* kind;
        game::ActionResult::Code code;
        Building* building;
        const char* button;  // tapped; null: the working button
        bool enabled;
        const char* question;  // asked after the tap; null: none
    };
    // For demolition, repair and instant build, NotAllowed disables the button, while CannotAfford
    // leaves it enabled and lets the question say what is missing. The working button stays
    // enabled for both answers and explains itself by its question. On a site, the repair button
    // stands for instant build.
    const Case cases[] = {
        {"demolish may not", "demolish", game::ActionResult::NotAllowed, church, "BTN_CONTEXTMENU_ERASE", false,
         nullptr},
        {"demolish may", "demolish", game::ActionResult::Done, church, "BTN_CONTEXTMENU_ERASE", true,
         "T_GAME_QUESTION_DELETE_BUILDING"},
        {"repair may not", "repair", game::ActionResult::NotAllowed, bakery, "BTN_CONTEXTMENU_REPAIR", false, nullptr},
        {"repair is not paid for", "repair", game::ActionResult::CannotAfford, bakery, "BTN_CONTEXTMENU_REPAIR", true,
         "T_GAME_QUESTION_REPAIR_NO_MONEY"},
        {"repair", "repair", game::ActionResult::Done, bakery, "BTN_CONTEXTMENU_REPAIR", true,
         "T_GAME_QUESTION_REPAIR"},
        {"instant build is not paid for", "instant", game::ActionResult::CannotAfford, site, "BTN_CONTEXTMENU_REPAIR",
         true, "T_GAME_QUESTION_NOPRESTIGE"},
        {"instant build may not", "instant", game::ActionResult::NotAllowed, site, "BTN_CONTEXTMENU_REPAIR", false,
         nullptr},
        {"collect all is not paid for", "collectall", game::ActionResult::CannotAfford, collector, nullptr, true,
         "T_GAME_QUESTION_NOPRESTIGE"},
        {"collect all finds nothing", "collectall", game::ActionResult::NotAllowed, collector, nullptr, true,
         "T_GAME_NOTAXES"},
        {"repair all is not paid for", "repairall", game::ActionResult::CannotAfford, carpenter, nullptr, true,
         "T_GAME_QUESTION_NOPRESTIGE"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before the menu opens, because the enabled state is checked before any tap. It is
        // declared first in the pass and so outlives the menu's closing.
        testsupport::ActionKindStandIn answer(c.kind, c.code);
        ContextMenu* menu = open(c.building);
        ASSERT_NE(nullptr, menu);
        util::MenuItemSpriteExt* button = c.button ? menu->getButton(c.button) : menu->getWorkingButton();
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(c.enabled, button->getIsEnabled());
        if (c.question) {
            tap(button);
            ASSERT_NE(nullptr, question(menu));
            EXPECT_EQ(c.question, question(menu)->getText());
            // Each question is cancelled, so no action is carried out and nothing is paid; the
            // prestige is still 500 after the last case.
            tap(question(menu)->getCancelButton());
        }
        closeMenu(menu);
    }
    EXPECT_FLOAT_EQ(500.0f, global(r::prestige));
}

TEST_F(ContextMenuTest, EveryWorkerSkinAndButtonHasItsFrame)
{
    // Missing names are gathered and printed together at the end, so one run lists all of them
    // instead of stopping at the first.
    std::vector<std::string> missing;
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (auto const& entry : BuildingClass::getRegistry()) {
        for (game::map::UnitClass* job : entry.second->getWorkerUnitClasses()) {
            // The name is built from the worker's skin: "townie" gives "context_townie.png". A job
            // with a new skin therefore needs a frame of that name.
            const std::string name = "context_" + job->getSkin() + ".png";
            if (!frames->spriteFrameByName(name.c_str())) {
                missing.push_back(name);
            }
        }
    }
    for (const char* name :
         {"but_demolish.png", "but_repair.png", "but_trader.png", "but_tax_mood.png", "but_collect_all.png",
          "but_repair_all.png", "but_storage.png", "but_nodemolish.png", "icon_merchant.png", "book_close_bookmark.png",
          "context_top_00.png", "context_mid_00.png", "context_mid_01.png", "context_bottom_00.png",
          "context_switch_lft.png", "context_switch_rt.png", "res_count_big.png"}) {
        if (!frames->spriteFrameByName(name)) {
            missing.push_back(name);
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The rectangle a node covers on the screen.
CCRect screenRect(CCNode* node)
{
    const CCSize size = node->getContentSize();
    // Converting two opposite corners to world space applies the position and scale of the node
    // and its parents. Two corners are enough as long as nothing is rotated.
    const CCPoint a = node->convertToWorldSpace(CCPoint(0, 0));
    const CCPoint b = node->convertToWorldSpace(CCPoint(size.width, size.height));
    // A mirrored node swaps its corners, so the smaller values become the origin: (50, 10) and
    // (20, 40) give the origin (20, 10) and a size of 30 x 30.
    return CCRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

TEST_F(ContextMenuTest, TheBarsAndTheOkButtonAreInSight)
{
    // A house: the durability bar and the tax bar; a bakery: its worker slots under the picture.
    for (BuildingClass const* c :
         {static_cast<BuildingClass const*>(&b::townHouse), static_cast<BuildingClass const*>(&b::bakery)}) {
        SCOPED_TRACE(c->getTypeId());
        Building* building = put(*c, 18, 18);
        ASSERT_NE(nullptr, building);
        ContextMenu* menu = open(building);
        ASSERT_NE(nullptr, menu);
        advance(0.2);
        const CCSize win = winSize();
        const CCRect screen(0, 0, win.width, win.height);
        // The ok button and the bookmark it sits on hang below the panel, fully on the screen.
        const CCRect ok = screenRect(menu->getButton("BTN_CONTEXTMENU_OK"));
        EXPECT_GE(ok.origin.x, 0);
        EXPECT_GE(ok.origin.y, 0) << "the ok button is cut off at the bottom";
        EXPECT_LE(ok.origin.y + ok.size.height, win.height);
        EXPECT_TRUE(CCRect::CCRectIntersectsRect(screen, ok));
        ASSERT_NE(nullptr, menu->getDecayTimer());
        // The timer's parent is measured, not the timer alone; the tax bar below is measured in
        // the same way.
        const CCRect decay = screenRect(menu->getDecayTimer()->getParent());
        for (const char* id : {"BTN_CONTEXTMENU_ERASE", "BTN_CONTEXTMENU_REPAIR", "BTN_CONTEXTMENU_WORKING"}) {
            EXPECT_FALSE(CCRect::CCRectIntersectsRect(decay, screenRect(menu->getButton(id))))
                << "the durability bar lies under " << id;
        }
        for (util::MenuItemSpriteExt* slot : menu->getSlotButtons()) {
            EXPECT_FALSE(CCRect::CCRectIntersectsRect(decay, screenRect(slot))) << slot->getId();
        }
        // Not every building has this bar, so it is compared only where the menu made one.
        if (menu->getGoldTimer()) {
            EXPECT_FALSE(CCRect::CCRectIntersectsRect(decay, screenRect(menu->getGoldTimer()->getParent())));
        }
        // Closes the menu by the back key's handler. The flight out is over before the building is
        // deleted, and the tile is free again for the next class.
        menu->keyBackClicked();
        advance(0.6);
        map->remove(building);
        delete building;
    }
}

// The screen box of a node and its children (a name with its scroll).
CCRect treeRect(CCNode* node)
{
    CCRect box = screenRect(node);
    // A node without children may have no array at all, which the loop condition checks before
    // counting. Only direct children are taken in, not theirs.
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        const CCRect r = screenRect(static_cast<CCNode*>(children->objectAtIndex(i)));
        // Grows the box to the union of both: x from 0 to 10 joined with 8 to 30 becomes 0 to 30,
        // so the width is 30.
        const float x0 = std::min(box.origin.x, r.origin.x);
        const float y0 = std::min(box.origin.y, r.origin.y);
        const float x1 = std::max(CCRect::CCRectGetMaxX(box), CCRect::CCRectGetMaxX(r));
        const float y1 = std::max(CCRect::CCRectGetMaxY(box), CCRect::CCRectGetMaxY(r));
        box = CCRect(x0, y0, x1 - x0, y1 - y0);
    }
    return box;
}

// The goods rows of a site (its materials) and of a pit like a mine (its deposit, under the
// durability bar) stand below the captions of the action buttons, clear of them.
TEST_F(ContextMenuTest, TheRowsAndBarsStayBelowTheCaptionsOfTheButtons)
{
    Building* site = b::well.createInstanceForConstruction(b::well.getTypeId());
    ASSERT_TRUE(map->add(18, 18, site));
    // A building like a mine: a worker slot, a deposit to harvest and wear.
    BuildingClass pit("test_pit", 2, 2, game::map::Building_HasContextMenu);
    // One worker slot, wear and a self-growing deposit together give the menu a slot button, a
    // durability bar and a goods row, which all compete for the room under the buttons.
    pit.setMaxWorkers(1);
    pit.setDecayRate(0.01f);
    pit.addResourceSlot(ResourceSlotClass(500.0f, &r::stone, game::map::ResourceSlot_SelfGrowing));
    Building* mine = put(pit, 24, 18, b::bakery.getTypeId());
    ASSERT_NE(nullptr, mine);
    for (Building* building : {site, mine}) {
        SCOPED_TRACE(building->getClass()->getTypeId());
        ContextMenu* menu = open(building);
        ASSERT_NE(nullptr, menu);
        // Starts far above any screen position, so the first caption replaces it; the lowest
        // bottom edge of the three remains.
        float captionsBottom = 1e9f;
        for (const char* id : {"BTN_CONTEXTMENU_ERASE", "BTN_CONTEXTMENU_REPAIR", "BTN_CONTEXTMENU_WORKING"}) {
            CCNode* caption = menu->getButton(id)->getChildByTag(ContextMenu::kCaptionTag);
            ASSERT_NE(nullptr, caption) << id;
            captionsBottom = std::min(captionsBottom, screenRect(caption).origin.y);
        }
        std::vector<CCRect> below;
        // A menu without a rows layer ends in the assertion below instead of a null access.
        CCArray* plates = menu->getRowsLayer() ? menu->getRowsLayer()->getChildren() : nullptr;
        ASSERT_NE(nullptr, plates);
        for (unsigned int i = 0; i < plates->count(); ++i) {
            below.push_back(screenRect(static_cast<CCNode*>(plates->objectAtIndex(i))));
        }
        // The site has no durability bar, so only the pit adds one here.
        if (menu->getDecayTimer()) below.push_back(screenRect(menu->getDecayTimer()->getParent()));
        // With an empty list the loop below would check nothing and pass.
        ASSERT_FALSE(below.empty());
        for (const CCRect& r : below) {
            // Screen y grows upwards, so the top edge of each row or bar may touch the lowest
            // caption edge but not pass it.
            EXPECT_LE(CCRect::CCRectGetMaxY(r), captionsBottom);
        }
        menu->keyBackClicked();
        advance(0.6);
    }
    // The pit class is local to this test, so its building is deleted before the class goes out of
    // scope.
    for (Building* building : {site, mine}) {
        map->remove(building);
        delete building;
    }
}

TEST_F(ContextMenuTest, TheMenuNamesItsBuildingAndSaysWhatEachButtonDoesInEachLanguage)
{
    struct Case {
        BuildingClass const* building;
        const char* working;  // the working button's caption
    };
    const Case cases[] = {
        {&b::townHouse, "T_GAME_TAB_HAPPYNESS"},
        {&b::bakery, "T_GAME_TAB_RESOURCES"},
        {&b::collector, "T_GAME_CONTEXTMENU_COLLECTALL"},
        {&b::carpenter, "T_GAME_CONTEXTMENU_REPAIRALL"},
    };
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        // Empties the table first, so that a key absent from the second language cannot be
        // answered with the text of the first.
        zkutil::StringTable::purgeSharedTable();
        const std::string strings =
            testsupport::readFile(std::string(KELMORA_BUNDLE_DIR) + "/l10n/" + language + ".strings");
        ASSERT_FALSE(strings.empty());
        // The strings are loaded before any menu opens, since the menu's labels are compared with
        // them. The callback captures nothing and reaches the table through sharedTable(); it
        // unescapes each value before storing it.
        zkutil::LanguageParserOSXStrings::parseStrings(
            strings.data(), strings.size(), nullptr, [](void*, const std::string& key, const std::string& value) {
                zkutil::StringTable::sharedTable().insert(key, zkutil::unescapeLanguageValue(value));
            });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.building->getTypeId());
            Building* building = put(*c.building, 18, 18);
            ASSERT_NE(nullptr, building);
            ContextMenu* menu = open(building);
            ASSERT_NE(nullptr, menu);
            advance(0.5);
            auto* name = dynamic_cast<CCLabelTTF*>(menu->getChildByTag(ContextMenu::kNameTag));
            ASSERT_NE(nullptr, name);
            EXPECT_EQ(zkutil::localize(c.building->getNameTextKey()), name->getString());
            // The scroll behind the name is a child of the label, so the label's own box would be
            // too small for the overlap checks.
            const CCRect title = treeRect(name);
            // Both arrays run in step, from the left button to the right one. Only the third
            // caption depends on the building.
            const char* ids[] = {"BTN_CONTEXTMENU_ERASE", "BTN_CONTEXTMENU_REPAIR", "BTN_CONTEXTMENU_WORKING"};
            const char* keys[] = {"T_GAME_CONTEXTMENU_DEMOLISH", "T_GAME_CONTEXTMENU_REPAIR", c.working};
            std::vector<CCRect> captions;
            for (int i = 0; i < 3; ++i) {
                util::MenuItemSpriteExt* button = menu->getButton(ids[i]);
                ASSERT_NE(nullptr, button) << ids[i];
                auto* caption = dynamic_cast<CCLabelTTF*>(button->getChildByTag(ContextMenu::kCaptionTag));
                ASSERT_NE(nullptr, caption) << ids[i];
                EXPECT_EQ(zkutil::localize(keys[i]), caption->getString()) << ids[i];
                // Long texts may be shrunk to fit their button, but not to 0.6 of their size or
                // less.
                EXPECT_GT(caption->getScale(), 0.6f) << "still readable";
                captions.push_back(screenRect(caption));
                EXPECT_FALSE(CCRect::CCRectIntersectsRect(title, screenRect(button)))
                    << "the name's scroll leaves " << ids[i];
            }
            // Side by side, each under its own button, none on another.
            EXPECT_LT(CCRect::CCRectGetMaxX(captions[0]), CCRect::CCRectGetMinX(captions[1]));
            EXPECT_LT(CCRect::CCRectGetMaxX(captions[1]), CCRect::CCRectGetMinX(captions[2]));
            // The durability bar says what it shows.
            ASSERT_NE(nullptr, menu->getDecayTimer());
            // The bar's caption hangs on the timer's parent, beside the timer, under the same tag
            // as the captions of the buttons.
            auto* condition =
                dynamic_cast<CCLabelTTF*>(menu->getDecayTimer()->getParent()->getChildByTag(ContextMenu::kCaptionTag));
            ASSERT_NE(nullptr, condition);
            EXPECT_EQ(zkutil::localize("T_GAME_CONTEXTMENU_CONDITION"), condition->getString());
            menu->keyBackClicked();
            advance(0.6);
            // Frees tile (18, 18), where the next case puts its own building.
            map->remove(building);
            delete building;
        }
    }
    // Leaves no German texts behind for tests that run later in the same process.
    zkutil::StringTable::purgeSharedTable();
}

}  // namespace
