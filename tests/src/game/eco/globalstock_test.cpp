/*
 * Tests the stocks of a game: shared capacity, availability, low stock warnings with their
 * tickets, and saving. Wood and stone draw on one stockyard whose room comes from a provider the
 * fixture controls, while coins have a stock of their own without limit. Warnings count seconds in
 * update, which the game also drives, and open or close tickets through the game's ticket handler.
 * Resources must be created before the game and outlive it, since the stocks refer to them by
 * pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/eco/globalstock.h"
#include "game/eco/transaction.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace {

using game::GameInstance;
using game::eco::GlobalStock;
using game::eco::Resource;
using game::eco::ResourceAmount;
using game::eco::Stock;

const float kInf = std::numeric_limits<float>::infinity();

class GlobalStockTest : public ::testing::Test {
protected:
    GlobalStockTest()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        // Ids are given explicitly below, because the tests on raw chunks name resources by id.
        // The reset keeps the automatic counter independent of earlier tests.
        Resource::resetNextId();
        none = std::make_unique<Resource>(0, "none", 0, 0, 0, 0);
        prestige = std::make_unique<Resource>(1, "prestige", 1, 0, 0, 1.0f);
        coins = std::make_unique<Resource>(20, "coins", 0x0101, 1, 1, 0.03f);
        wood = std::make_unique<Resource>(21, "wood", 0x0201, 1, 2, 0.1f);
        stone = std::make_unique<Resource>(22, "stone", 0x0202, 1, 2, 0.1f);
        fish = std::make_unique<Resource>(23, "fish", 0x0301, 1, 2, 0.1f);
        game.reset(new GameInstance());
        stock = &game->getGlobalStock();
        // Infinite capacity means that adding coins is never cut off.
        stock->createStock(coins.get(), kInf);
        stock->getStockyard()->addProvider(&room);
        // The yard works with a stored capacity, so it has to be told to ask its providers again
        // after one is added or its figure changes.
        stock->getStockyard()->updateCapacity();
        stock->createStock(wood.get(), stock->getStockyard());
        // Fish gets no stock on purpose; several tests need a registered resource without one.
        stock->createStock(stone.get(), stock->getStockyard());
    }
    ~GlobalStockTest() override
    {
        // The provider is detached while the yard still exists. The game then goes before the
        // resources to which its stocks point.
        stock->getStockyard()->removeProvider(&room);
        game.reset();
        game::map::resetTileMapHooks();
        game::UserProfile::purgeInstance();
        fish.reset();
        stone.reset();
        wood.reset();
        coins.reset();
        prestige.reset();
        none.reset();
        Resource::resetNextId();
        testsupport::resetEngineCore();
    }

    // Limits the search to tickets sent by this stock; null data matches any warning.
    game::Ticket* openTicket(int type) const { return game->getTicketHandler().findTicket(type, stock, nullptr); }

    struct Room : game::eco::IStockyardProvider {
        float getStockyardCapacity() const override { return capacity; }
        float capacity = 100.0f;
    } room;
    testsupport::TempDir dir;
    std::unique_ptr<Resource> none, prestige, coins, wood, stone, fish;
    std::unique_ptr<GameInstance> game;
    GlobalStock* stock = nullptr;
};

TEST_F(GlobalStockTest, WarningOpensOnTheSixtiethLowSecondAndClosesAfterOneGoodSecond)
{
    // The arguments are ticket type, text key, resource, threshold and the seconds the amount must
    // stay low. 9 is below the threshold of 10, so counting starts with the first update.
    stock->addLowStockWarning(15, "T_GAME_TICKET_LOW_WOOD", wood.get(), 10.0f, 60.0f);
    stock->getStockFor(wood.get())->setAmount(9.0f);

    // Runs 59 updates, one short of the delay, to pin the exact second on which the ticket opens.
    for (int i = 1; i < 60; ++i) stock->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(15));
    stock->update(1.0f);
    game::Ticket* ticket = openTicket(15);
    ASSERT_NE(nullptr, ticket);
    // The ticket's data is the address of the warning inside the stock's own list, which is why
    // that list must not move its entries.
    EXPECT_EQ(&stock->getLowStockWarnings().front(), ticket->getData());
    EXPECT_EQ(stock, ticket->getSender());

    // Still low: never a second ticket.
    for (int i = 0; i < 30; ++i) stock->update(1.0f);
    EXPECT_EQ(1u, game->getTicketHandler().getTickets().size());

    // Exactly the threshold is good.
    stock->getStockFor(wood.get())->setAmount(10.0f);
    stock->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(15));
    EXPECT_FLOAT_EQ(0.0f, stock->getLowStockWarnings().front().elapsed);

    // The count starts again.
    stock->getStockFor(wood.get())->setAmount(0.0f);
    for (int i = 1; i < 60; ++i) stock->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(15));
    stock->update(1.0f);
    EXPECT_NE(nullptr, openTicket(15));
}

TEST_F(GlobalStockTest, WarningSumsItsResourcesAndRunsEachSecondOfTheGame)
{
    stock->addLowStockWarning(16, "T_LOW_MATERIALS", std::vector<Resource const*>{wood.get(), stone.get()}, 10.0f,
                              2.0f);
    // The sum decides: 6 + 4 = 10 meets the threshold though each amount alone is below it. With
    // stone at 3 the sum is 9, and the ticket opens on the second low second.
    stock->getStockFor(wood.get())->setAmount(6.0f);
    stock->getStockFor(stone.get())->setAmount(4.0f);
    // Updating the game instead of the stock shows that the game passes its seconds on.
    game->update(1.0f);
    game->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(16));

    stock->getStockFor(stone.get())->setAmount(3.0f);
    game->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(16));
    game->update(1.0f);
    EXPECT_NE(nullptr, openTicket(16));
}

TEST_F(GlobalStockTest, WarningsKeepTheirAddressWhenMoreAreAdded)
{
    stock->addLowStockWarning(15, "T_A", wood.get(), 10.0f, 1.0f);
    stock->update(1.0f);
    game::Ticket* ticket = openTicket(15);
    ASSERT_NE(nullptr, ticket);
    // A threshold of 0 cannot be undercut by an empty stock, so these warnings open nothing. They
    // only make the list grow, and the open ticket must keep pointing to the first entry.
    for (int i = 0; i < 100; ++i) stock->addLowStockWarning(100 + i, "T_B", wood.get(), 0.0f, 1.0f);
    EXPECT_EQ(&stock->getLowStockWarnings().front(), ticket->getData());
    // The table has no entry for T_A, so the key itself comes back as the text.
    EXPECT_EQ("T_A", ticket->getText());
    stock->getStockFor(wood.get())->setAmount(20.0f);
    stock->update(1.0f);
    EXPECT_EQ(nullptr, openTicket(15));
}

TEST_F(GlobalStockTest, TicketButtonsDependOnTheType)
{
    // Wood starts at 0 and the delay is one second, so a single update opens all four tickets.
    for (int type = 15; type <= 18; ++type) stock->addLowStockWarning(type, "T_LOW", wood.get(), 10.0f, 1.0f);
    stock->update(1.0f);

    struct Case {
        int type;
        const char* image;
        bool shown;
        game::TicketAction::Kind action;
    };
    // Type 18 opens a ticket that can be found by search but is neither announced nor listed. Type
    // 17 alone leads to the economy book.
    const Case cases[] = {
        {15, "but_build_2.png", true, game::TicketAction::OpenBuildMenu},
        {16, "but_build_2.png", true, game::TicketAction::OpenBuildMenu},
        {17, "but_statistics.png", true, game::TicketAction::OpenEconomyBook},
        {18, "but_build_2.png", false, game::TicketAction::OpenBuildMenu},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        game::Ticket* t = openTicket(c.type);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(c.image, t->getButtonImage());
        EXPECT_EQ(c.shown, t->showsNotification());
        EXPECT_EQ(c.shown, t->isListed());
        EXPECT_EQ(c.action, t->getButtonAction().kind);
        EXPECT_EQ(0, t->getButtonAction().tab);
        EXPECT_EQ(nullptr, t->getButtonAction().target);
    }
}

TEST_F(GlobalStockTest, AvailabilityChecksEachEntryOnItsOwn)
{
    stock->getStockFor(coins.get())->setAmount(10.0f);
    const ResourceAmount six(coins.get(), 6.0f);
    // Together the entries ask for 12 of the 10 coins, yet each 6 is compared with the full
    // amount. A caller that needs the total has to merge equal resources first.
    EXPECT_TRUE(stock->isAvailable(std::vector<ResourceAmount>{six, six}));
    EXPECT_FALSE(stock->isAvailable(ResourceAmount(coins.get(), 10.5f)));
    EXPECT_TRUE(stock->isAvailable(coins.get(), 10.0f));
    // No stock at all: not available, no assertion.
    EXPECT_FALSE(stock->isAvailable(fish.get(), 0.0f));
    EXPECT_EQ(nullptr, stock->findStockFor(fish.get()));
}

TEST_F(GlobalStockTest, ReservedAmountsAreNotAvailable)
{
    Stock* coinStock = stock->getStockFor(coins.get());
    coinStock->setAmount(10.0f);
    game::eco::Transaction pickUp;
    pickUp.amount = ResourceAmount(coins.get(), 8.0f);
    pickUp.fromStock = coinStock;
    // Reserving 8 leaves 10 - 8 = 2 available while the stored amount stays 10. The reservation
    // lasts until the matching onTransactionRemoved.
    coinStock->onTransactionCreated(&pickUp);
    EXPECT_FALSE(stock->isAvailable(coins.get(), 5.0f));
    EXPECT_TRUE(stock->isAvailable(coins.get(), 2.0f));
    coinStock->onTransactionRemoved(&pickUp);
    EXPECT_TRUE(stock->isAvailable(coins.get(), 5.0f));
}

TEST_F(GlobalStockTest, AddIsClampedToTheRoomLeftAndRemoveTakesIt)
{
    // Entries are added in order: wood takes 70 of the 100 units of room, so stone gets only 30 of
    // its 50. Coins do not use the yard.
    stock->add(std::vector<ResourceAmount>{{wood.get(), 70.0f}, {stone.get(), 50.0f}, {coins.get(), 1e6f}});
    EXPECT_FLOAT_EQ(70.0f, stock->getStockFor(wood.get())->getAmount());
    EXPECT_FLOAT_EQ(30.0f, stock->getStockFor(stone.get())->getAmount());
    EXPECT_FLOAT_EQ(1e6f, stock->getStockFor(coins.get())->getAmount());
    stock->remove(std::vector<ResourceAmount>{{wood.get(), 20.0f}, {stone.get(), 30.0f}});
    EXPECT_FLOAT_EQ(50.0f, stock->getStockFor(wood.get())->getAmount());
    EXPECT_FLOAT_EQ(0.0f, stock->getStockFor(stone.get())->getAmount());
}

TEST_F(GlobalStockTest, ProfileStocksServeAsFallbackButAreNotSaved)
{
    Stock* profileStock = game::UserProfile::getInstance()->getStockFor(prestige.get());
    ASSERT_NE(nullptr, profileStock);
    // getStockFor falls back to the user profile, while getGlobalStockFor looks only at the game's
    // own stocks.
    EXPECT_EQ(profileStock, stock->getStockFor(prestige.get()));
    EXPECT_EQ(nullptr, stock->getGlobalStockFor(prestige.get()));

    std::unique_ptr<game::DataChunk> chunk(stock->serialize());
    uint16_t count = 0;
    chunk->read(&count);
    // Coins, wood and stone; the prestige stock belongs to the profile and is left out.
    EXPECT_EQ(3, count);
}

TEST_F(GlobalStockTest, CreatingTwiceKeepsTheFirstStock)
{
    Stock* first = stock->getStockFor(wood.get());
    // Both overloads leave an existing stock alone, so pointers already handed out stay valid and
    // the capacity of 5 has no effect. The list below also shows creation order without
    // duplicates.
    stock->createStock(wood.get(), 5.0f);
    stock->createStock(wood.get(), stock->getStockyard());
    EXPECT_EQ(first, stock->getStockFor(wood.get()));
    EXPECT_EQ((std::vector<Resource const*>{coins.get(), wood.get(), stone.get()}), stock->getResources());
}

TEST_F(GlobalStockTest, ChunkRoundTripClampsToTheCapacityAtLoadTime)
{
    stock->getStockFor(coins.get())->setAmount(1234.5f);
    stock->getStockFor(wood.get())->setAmount(80.0f);
    stock->getStockFor(stone.get())->setAmount(15.0f);
    std::unique_ptr<game::DataChunk> chunk(stock->serialize());
    EXPECT_EQ(game::SaveGameData_Resources, chunk->getId());
    EXPECT_EQ(0, chunk->getVersion());
    // count, then per entry one id byte and a float.
    EXPECT_EQ(2u + 3u * 5u, chunk->getPayload().size());

    std::string bytes;
    ASSERT_TRUE(chunk->toBytes(bytes));
    std::unique_ptr<game::DataChunk> copy(game::DataChunk::fromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(copy);

    // The game that loads has less room.
    for (Resource const* r : stock->getResources()) stock->getStockFor(r)->setAmount(0.0f);
    room.capacity = 90.0f;
    stock->getStockyard()->updateCapacity();
    EXPECT_TRUE(stock->deserialize(copy.get()));
    EXPECT_FLOAT_EQ(1234.5f, stock->getStockFor(coins.get())->getAmount());
    EXPECT_FLOAT_EQ(80.0f, stock->getStockFor(wood.get())->getAmount());
    // Stone comes after wood: only 10 units of room were left.
    EXPECT_FLOAT_EQ(10.0f, stock->getStockFor(stone.get())->getAmount());
}

// An open placement's reservation is written as given back, as Stock::add would give it: in
// order, up to the room the shared stockyard has left; the stocks themselves stay as they are.
TEST_F(GlobalStockTest, AReservationIsSavedAsGivenBackUpToTheRoomLeft)
{
    struct Case {
        const char* name;
        float wood, stone;
        std::vector<ResourceAmount> back;
        float savedWood, savedStone, savedCoins;
    };
    // Each row lists the amounts before saving, the reservation and the amounts expected after
    // loading. In the second row 60 + 30 leaves 10 units of room: wood gets 10 of its 15 and
    // reaches 70, and stone gets none of its 4. Coins are outside the yard and take their 5 in
    // full.
    const Case cases[] = {
        {"room for all",
         30.0f,
         20.0f,
         {ResourceAmount(wood.get(), 10.0f), ResourceAmount(coins.get(), 5.0f)},
         40.0f,
         20.0f,
         105.0f},
        {"wood fills the room, stone finds none",
         60.0f,
         30.0f,
         {ResourceAmount(wood.get(), 15.0f), ResourceAmount(stone.get(), 4.0f)},
         70.0f,
         30.0f,
         100.0f},
        {"a full yard takes nothing", 50.0f, 50.0f, {ResourceAmount(wood.get(), 3.0f)}, 50.0f, 50.0f, 100.0f},
        {"nothing reserved", 12.0f, 0.0f, {}, 12.0f, 0.0f, 100.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        stock->getStockFor(coins.get())->setAmount(100.0f);
        stock->getStockFor(wood.get())->setAmount(c.wood);
        stock->getStockFor(stone.get())->setAmount(c.stone);
        std::unique_ptr<game::DataChunk> chunk(stock->serialize(c.back));
        // The stocks are checked before they are emptied, as saving must not book the reservation
        // back into the running game.
        EXPECT_FLOAT_EQ(c.wood, stock->getStockFor(wood.get())->getAmount());
        EXPECT_FLOAT_EQ(c.stone, stock->getStockFor(stone.get())->getAmount());
        for (Resource const* r : stock->getResources()) stock->getStockFor(r)->setAmount(0.0f);
        ASSERT_TRUE(stock->deserialize(chunk.get()));
        EXPECT_FLOAT_EQ(c.savedWood, stock->getStockFor(wood.get())->getAmount());
        EXPECT_FLOAT_EQ(c.savedStone, stock->getStockFor(stone.get())->getAmount());
        EXPECT_FLOAT_EQ(c.savedCoins, stock->getStockFor(coins.get())->getAmount());
    }
}

TEST_F(GlobalStockTest, BrokenChunksChangeNothing)
{
    stock->getStockFor(wood.get())->setAmount(7.0f);
    struct Case {
        const char* what;
        uint16_t id;
        std::vector<uint8_t> payload;
    };
    // Where a later entry is at fault, the entry for wood comes first. Wood staying at 7 therefore
    // shows that no entry is applied until the whole chunk has been accepted.
    const Case cases[] = {
        {"other chunk id", game::SaveGameData_Economy, {1, 0, 21, 0, 0, 0x20, 0x41}},
        {"unknown resource", game::SaveGameData_Resources, {2, 0, 21, 0, 0, 0x20, 0x41, 99, 0, 0, 0, 0}},
        {"resource without stock", game::SaveGameData_Resources, {2, 0, 21, 0, 0, 0x20, 0x41, 23, 0, 0, 0, 0}},
        {"truncated entry", game::SaveGameData_Resources, {2, 0, 21, 0, 0, 0x20, 0x41, 22, 0}},
        {"no count", game::SaveGameData_Resources, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        game::DataChunk chunk(game::DataChunkType_Data, c.id, 0);
        // data() of an empty vector may be null, so the empty payload is not written at all.
        if (!c.payload.empty()) chunk.writeBytes(c.payload.data(), c.payload.size());
        EXPECT_FALSE(stock->deserialize(&chunk));
        EXPECT_FLOAT_EQ(7.0f, stock->getStockFor(wood.get())->getAmount());
    }
}

TEST_F(GlobalStockTest, FromFindsTheGameOfAMap)
{
    EXPECT_EQ(stock, GlobalStock::from(game.get()));
    game::map::TileMap* map = new game::map::TileMap(4, 4);
    // The map has to be attached first, as from(map) can reach the stock only through the game it
    // belongs to.
    game->setTileMap(map);
    EXPECT_EQ(stock, GlobalStock::from(map));
}

}  // namespace
