/*
 * Checks the merchant as a state machine run by a countdown. setState starts a period, with a
 * given length or one drawn from a range, and update takes seconds off it. When it runs out, a
 * visit gives way to an absence, and an absence to a visit if a marketplace stands. Listeners hear
 * the changes, and the log turns them into words so that a test can compare whole sequences.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../map/building/building_test_support.h"
#include "game/eco/merchant.h"
#include "game/savegames/datachunk.h"

namespace {

using namespace buildingtest;
using game::eco::Merchant;
using game::eco::MerchantState_Available;
using game::eco::MerchantState_Disabled;
using game::eco::MerchantState_None;
using game::eco::MerchantState_Unavailable;

class MerchantLog : public game::eco::MerchantListener {
public:
    void onMerchantArrived() override { words.push_back("arrived"); }
    void onMerchantLeavingSoon() override { words.push_back("soon"); }
    void onMerchantLeft() override { words.push_back("left"); }
    std::vector<std::string> words;
};

class MerchantTest : public Town, public ::testing::Test {
protected:
    MerchantTest() : marketplace("marketplace", 1, 1, 0)
    {
        marketplace.addUnlockKey("merchant-available");
        merchant = &game->getMerchant();
        merchant->addListener(&log);
    }
    // The listener comes off first because the merchant lives in the game. The game then goes
    // while marketplace, the class of its buildings, still exists.
    ~MerchantTest() override
    {
        merchant->removeListener(&log);
        game.reset();
    }
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i) merchant->update(1.0f);
    }

    BuildingClass marketplace;
    Merchant* merchant;
    MerchantLog log;
};

TEST_F(MerchantTest, AwayWithoutMarketplaceKeepsWaiting)
{
    EXPECT_EQ(MerchantState_None, merchant->getState());
    tick(1000);
    EXPECT_TRUE(log.words.empty());

    for (int visit = 0; visit < 5; ++visit) {
        merchant->setState(MerchantState_Unavailable);
        const float d = merchant->getDuration();
        EXPECT_GE(d, 180.0f);
        EXPECT_LE(d, 300.0f);
        EXPECT_EQ(d, merchant->getRemaining());
    }
    log.words.clear();
    // 301 seconds outlast the longest absence of 300, so the period surely ends. Without a
    // marketplace another absence starts, again announced as left; it lasts at least 180, so it
    // can't end before second 360 and just one word is expected.
    tick(301);
    EXPECT_EQ(MerchantState_Unavailable, merchant->getState());
    EXPECT_EQ(std::vector<std::string>{"left"}, log.words);
}

TEST_F(MerchantTest, FirstMarketplaceBringsTheMerchantAtOnce)
{
    merchant->setState(MerchantState_Unavailable);
    log.words.clear();
    ASSERT_NE(nullptr, place(marketplace, 10, 10));
    EXPECT_TRUE(merchant->isMerchantAvailable());
    EXPECT_EQ(MerchantState_Available, merchant->getState());
    EXPECT_EQ(std::vector<std::string>{"arrived"}, log.words);
    EXPECT_GE(merchant->getDuration(), 120.0f);
    EXPECT_LE(merchant->getDuration(), 180.0f);
    EXPECT_EQ(99.0f, merchant->getInStock());
    EXPECT_EQ(99.0f, merchant->getOutStock());
    EXPECT_EQ(0.0f, merchant->getInStockConsumed());

    merchant->consumeInStock(40);
    merchant->consumeInStock(59);
    merchant->consumeOutStock(99);
    EXPECT_EQ(99.0f, merchant->getInStockConsumed());
    EXPECT_EQ(99.0f, merchant->getOutStockConsumed());

    // Once away, the next period ends in a visit.
    merchant->setState(MerchantState_Unavailable);
    // Dropping the fraction and adding 1 gives enough whole ticks: 200.4 remaining needs 201. The
    // new visit lasts at least 120, so it can't be over yet.
    tick(static_cast<int>(merchant->getRemaining()) + 1);
    EXPECT_EQ(MerchantState_Available, merchant->getState());
    EXPECT_EQ(0.0f, merchant->getInStockConsumed());
}

TEST_F(MerchantTest, LeavingSoonFiresOnceAtTheTickThatCrossesTenSeconds)
{
    // The half second keeps the countdown off the threshold and exact in float: 120.5 - 110 =
    // 10.5, one more tick gives 9.5 and fires, nine more leave 0.5, and the last goes below zero
    // and ends the visit.
    merchant->setState(MerchantState_Available, 120.5f);
    log.words.clear();
    tick(110);
    EXPECT_EQ(10.5f, merchant->getRemaining());
    EXPECT_TRUE(log.words.empty());
    tick(1);
    EXPECT_EQ(std::vector<std::string>{"soon"}, log.words);
    tick(9);
    EXPECT_EQ(std::vector<std::string>{"soon"}, log.words);
    EXPECT_EQ(MerchantState_Available, merchant->getState());
    tick(1);
    EXPECT_EQ((std::vector<std::string>{"soon", "left"}), log.words);
    EXPECT_EQ(MerchantState_Unavailable, merchant->getState());
}

TEST_F(MerchantTest, ShortVisitNeverAnnouncesLeaving)
{
    // Starts below ten seconds, so no tick crosses the threshold from above. 8 - 8 = 0 already
    // ends the visit; the remainder need not go negative.
    merchant->setState(MerchantState_Available, 8.0f);
    EXPECT_EQ(8.0f, merchant->getDuration());
    tick(8);
    EXPECT_EQ((std::vector<std::string>{"arrived", "left"}), log.words);
}

TEST_F(MerchantTest, DisablingSendsLeftOnlyWhilePresent)
{
    merchant->setState(MerchantState_Unavailable);
    log.words.clear();
    // Coming from Unavailable there is no visit to end, so nothing is sent; the later switch from
    // Available does send left. Disabled has no running countdown, so 1000 ticks change nothing.
    merchant->setState(MerchantState_Disabled);
    EXPECT_TRUE(log.words.empty());
    tick(1000);
    EXPECT_EQ(MerchantState_Disabled, merchant->getState());
    // A disabled merchant ignores the marketplace key.
    ASSERT_NE(nullptr, place(marketplace, 10, 10));
    EXPECT_EQ(MerchantState_Disabled, merchant->getState());

    merchant->setState(MerchantState_Available);
    merchant->setState(MerchantState_Disabled);
    EXPECT_EQ((std::vector<std::string>{"arrived", "left"}), log.words);
    EXPECT_EQ(0.0f, merchant->getRemaining());
}

TEST_F(MerchantTest, LostMarketplaceRestartsTheVisit)
{
    Building* m = place(marketplace, 10, 10);
    ASSERT_NE(nullptr, m);
    tick(50);
    merchant->consumeOutStock(10);
    // While the marketplace stands, the check leaves the visit alone, consumption included. After
    // the demolition the same call starts the visit anew: a second arrived, consumption back at 0
    // and a full countdown.
    merchant->checkAvailability();
    EXPECT_EQ(10.0f, merchant->getOutStockConsumed());

    m->demolish();
    game->update(0.0f);
    merchant->checkAvailability();
    EXPECT_EQ((std::vector<std::string>{"arrived", "arrived"}), log.words);
    EXPECT_EQ(0.0f, merchant->getOutStockConsumed());
    EXPECT_EQ(merchant->getDuration(), merchant->getRemaining());
}

TEST_F(MerchantTest, GameSecondDrivesItsOwnMerchant)
{
    EXPECT_EQ(merchant, Merchant::of(game.get()));
    EXPECT_EQ(nullptr, Merchant::of(nullptr));
    merchant->setState(MerchantState_Available, 3.0f);
    game->update(1.0f);
    game->update(1.0f);
    EXPECT_EQ(MerchantState_Available, merchant->getState());
    game->update(1.0f);
    EXPECT_EQ(MerchantState_Unavailable, merchant->getState());
}

TEST_F(MerchantTest, SavedRecordRestoresWithoutEvents)
{
    merchant->setState(MerchantState_Available, 77.0f);
    merchant->consumeInStock(12);
    merchant->consumeOutStock(3.5f);
    std::unique_ptr<game::DataChunk> chunk(merchant->serialize());
    EXPECT_EQ(game::SaveGameData_Merchant, chunk->getId());

    // The copy has no game, and its listener is attached before the restore so that an event would
    // show. The consumed amounts differ, 12 and 3.5, so swapping the two stocks would be noticed.
    Merchant copy(nullptr);
    MerchantLog copyLog;
    copy.addListener(&copyLog);
    ASSERT_TRUE(copy.deserialize(chunk.get()));
    EXPECT_TRUE(copyLog.words.empty());
    EXPECT_EQ(MerchantState_Available, copy.getState());
    EXPECT_EQ(77.0f, copy.getDuration());
    EXPECT_EQ(77.0f, copy.getRemaining());
    EXPECT_EQ(99.0f, copy.getInStock());
    EXPECT_EQ(12.0f, copy.getInStockConsumed());
    EXPECT_EQ(99.0f, copy.getOutStock());
    EXPECT_EQ(3.5f, copy.getOutStockConsumed());
}

TEST_F(MerchantTest, BrokenRecordsChangeNothing)
{
    merchant->setState(MerchantState_Unavailable, 200.0f);
    game::DataChunk other(game::DataChunkType_Data, game::SaveGameData_Resources, 0);
    EXPECT_FALSE(merchant->deserialize(&other));

    game::DataChunk shortChunk(game::DataChunkType_Data, game::SaveGameData_Merchant, 0);
    shortChunk.write(static_cast<int32_t>(2), 4);
    shortChunk.write(5.0f);
    EXPECT_FALSE(merchant->deserialize(&shortChunk));

    game::DataChunk badState(game::DataChunkType_Data, game::SaveGameData_Merchant, 0);
    // The chunk before ends after a state and one float; this one carries a state and six floats,
    // but 9 is refused as a state. A refusal must leave the merchant as it was, so the 200 second
    // absence is still intact below.
    badState.write(static_cast<int32_t>(9), 4);
    for (int i = 0; i < 6; ++i) badState.write(1.0f);
    EXPECT_FALSE(merchant->deserialize(&badState));

    EXPECT_EQ(MerchantState_Unavailable, merchant->getState());
    EXPECT_EQ(200.0f, merchant->getRemaining());
}

}  // namespace
