#include "game/quests/quest_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/savegames/datachunk.h"

using game::DataChunk;

TEST(QuestHandlerSeam, WithoutDatabaseNothingRuns)
{
    game::QuestHandler handler;
    EXPECT_FALSE(handler.loadQuestDB(""));
    EXPECT_FALSE(handler.hasQuestDB());
    EXPECT_EQ(handler.startInstantQuests(), 0);
    handler.update(1.0f);
}

TEST(QuestHandlerSeam, FinishedIdsRoundTripThroughTheQuestContainer)
{
    game::QuestHandler handler;
    handler.addFinishedQuestId("tutorial_1");
    handler.addFinishedQuestId("tutorial_2");
    handler.addFinishedQuestId("tutorial_1");
    std::unique_ptr<DataChunk> chunk(handler.serialize());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->getType(), game::DataChunkType_Container);
    EXPECT_EQ(chunk->getId(), 7);
    EXPECT_EQ(chunk->getVersion(), 1);
    ASSERT_EQ(chunk->getChildCount(), 1u);
    DataChunk* state = *chunk->begin();
    EXPECT_EQ(state->getId(), 9);
    EXPECT_EQ(state->getVersion(), 1);
    EXPECT_EQ(state->getPayload(), std::string("\x02\x00\x0A\x00", 4) + "tutorial_1" + std::string("\x0A\x00", 2) + "tutorial_2");

    std::string stored;
    ASSERT_TRUE(chunk->toBytes(stored));
    std::unique_ptr<DataChunk> back(DataChunk::fromBytes(stored.data(), stored.size()));
    ASSERT_TRUE(back);
    game::QuestHandler loaded;
    EXPECT_TRUE(loaded.loadFrom(back.get()));
    EXPECT_EQ(loaded.getFinishedQuestIds(), (std::vector<std::string>{"tutorial_1", "tutorial_2"}));
}

TEST(QuestHandlerSeam, RefusesOtherChunksAndKeepsStateOnBadData)
{
    game::QuestHandler handler;
    handler.addFinishedQuestId("kept");
    DataChunk other(game::DataChunkType_Container, 2, 0);
    EXPECT_FALSE(handler.loadFrom(&other));
    EXPECT_FALSE(handler.loadFrom(nullptr));

    DataChunk quests(game::DataChunkType_Container, 7, 1);
    DataChunk* state = new DataChunk(game::DataChunkType_Data, 9, 1);
    state->write(static_cast<short>(3));  // claims three ids, holds one
    state->writeString("only");
    quests.add(state);
    EXPECT_FALSE(handler.loadFrom(&quests));
    EXPECT_EQ(handler.getFinishedQuestIds(), std::vector<std::string>{"kept"});
}
