/*
 * Checks how a game's state is turned into a tree of data chunks, written to a savegame slot and
 * read back. Tests either save a live game through the savetest helpers, or build a chunk tree by
 * hand and let the fixture write it beside a small generated map. Loading runs in two stages:
 * loadGame creates the game and applies its properties, then loadContent reads records such as
 * economy, stocks and unlock keys, so the order of the two calls matters. Several tests call
 * openGame instead, which leads to a ready game in one call. Damaged input has to fail the right
 * stage and mark the savegame corrupt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/merchant.h"
#include "game/gameinstance.h"
#include "game/open_game.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "savegame_test_support.h"

namespace {

using game::DataChunk;
using game::GameInstance;
using game::SaveGame;

// A slot savegame whose "data" tree is built by the test; the map is a small one.
class DataFixture : public ::testing::Test {
protected:
    // The id is a parameter because the same container also serves as the old style root, either
    // as the top of the tree or nested in a current one.
    DataChunk* root(int id = game::SaveGameData_Root)
    {
        return new DataChunk(game::DataChunkType_Container, static_cast<uint16_t>(id), 0);
    }

    DataChunk* properties(std::string const& text)
    {
        // The payload is the bare text, one "key = value" pair per line, without a length or a
        // terminator. An empty text therefore gives a chunk with no bytes, which still has to load
        // with the default settings.
        DataChunk* c = new DataChunk(game::DataChunkType_Data, game::SaveGameData_Properties, 0);
        c->writeBytes(text.data(), text.size());
        return c;
    }

    // Writes the place's files: a map of width 8 and the given data tree.
    std::unique_ptr<SaveGame> place(DataChunk* data, std::string const& town = "Testburg")
    {
        // The game only supplies the descriptor and the map; its own content is replaced by the
        // given tree. It is released before save(), so writing the files must not depend on a live
        // game.
        std::unique_ptr<GameInstance> g = savetest::makeGame(town, 8);
        std::unique_ptr<SaveGame> s(SaveGame::create(g.get()));
        g.reset();
        s->setContentData(data);
        s->setSlot(game::SaveGameType_Slot, 0);
        // EXPECT and not ASSERT, since gtest's fatal checks can only be used in functions that
        // return void. Slot 0 is used each time, so a test that calls this in a loop replaces its
        // earlier savegame.
        EXPECT_TRUE(s->save());
        std::unique_ptr<SaveGame> listed = savetest::listed(game::SaveGameType_Slot, 0);
        EXPECT_TRUE(listed);
        return listed;
    }

    // Holds the seasons, themes and resources that loaded games point to. As a fixture member it
    // outlives the local games of a test body, which are destroyed first.
    savetest::World world;
};

std::vector<int> childIds(DataChunk const& c)
{
    std::vector<int> ids;
    for (DataChunk* child : c) ids.push_back(child->getId());
    return ids;
}

TEST_F(DataFixture, DataRootHoldsItsChildrenInOrder)
{
    std::unique_ptr<GameInstance> g = savetest::makeGame("Order", 8);
    std::unique_ptr<DataChunk> data(g->serializeContent());
    EXPECT_EQ(game::SaveGameData_Root, data->getId());
    EXPECT_EQ(game::DataChunkType_Container, data->getType());
    EXPECT_EQ(0, data->getVersion());
    EXPECT_TRUE(data->isCompressed());
    // The order is compared too, not just the set of ids. The quest handler's chunk (7) stands
    // before the unlock keys (11), so a loader that started quests while going through the
    // children would not yet have the keys they require.
    EXPECT_EQ((std::vector<int>{200, 7, 10, 13, 3, 11}), childIds(*data));
}

TEST_F(DataFixture, RoundTripOfTheGameState)
{
    {
        // The block destroys the saved game before the load, so the values checked below can only
        // come from the files and the shared world content.
        std::unique_ptr<GameInstance> g = savetest::makeGame("Harbour", 20, 321.0f);
        g->getMerchant().setState(game::eco::MerchantState_Available, 77.0f);
        g->setSeason(&world.winter);
        g->setSeasonCountdown(123.0f);
        g->setFastForward(12.5f);
        g->setModifier("mod_effort", 80);
        g->unlockKey("building_bakery");
        g->unlockKey("merchant-available");
        g->setKeyAllowed("building_church", false);
        g->getEconomy().setTaxRate(0.4f);
        g->getQuestHandler().addFinishedQuestId("q_intro");
        g->getProperties().put("camera.zoom", 1.25f);
        ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, 3));
    }
    std::unique_ptr<SaveGame> s = savetest::listed(game::SaveGameType_Slot, 3);
    ASSERT_TRUE(s);
    std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->loadContent(s.get()));
    game::eco::Merchant const& merchant = g->getMerchant();

    EXPECT_EQ("Harbour", g->getTownName());
    EXPECT_EQ(3, g->getSaveGameSlot());
    EXPECT_EQ(20, g->getTileMap()->getWidth());
    // Compares addresses: the saved season must resolve to the very object of the world content,
    // not to an equal one.
    EXPECT_EQ(&world.winter, g->getSeason());
    EXPECT_FLOAT_EQ(123.0f, g->getSeasonCountdown());
    EXPECT_EQ(&world.winterTheme, g->getTheme());
    EXPECT_FLOAT_EQ(12.5f, g->getFastForward());
    // Modifiers are set in percent and kept as factors: 80 becomes 0.8.
    EXPECT_FLOAT_EQ(0.8f, g->modEffort);
    EXPECT_EQ((GameInstance::KeySet{"building_bakery", "merchant-available"}), g->getUnlockedKeys());
    EXPECT_TRUE(g->isKeyDisallowed("building_church"));
    EXPECT_FLOAT_EQ(0.4f, g->getEconomy().getTaxRate());
    EXPECT_TRUE(g->getQuestHandler().isQuestFinished("q_intro"));
    EXPECT_FLOAT_EQ(1.25f, g->getProperties().get("camera.zoom", 0.0f));
    EXPECT_FLOAT_EQ(321.0f, g->getGlobalStock().getGlobalStockFor(world.coins.get())->getAmount());
    EXPECT_EQ(game::eco::MerchantState_Available, merchant.getState());
    EXPECT_FLOAT_EQ(77.0f, merchant.getDuration());
}

// Quests are restored after the unlock keys they need, wherever their chunk stands, and
// keep their progress.
TEST_F(DataFixture, RunningQuestsComeBackAfterTheirKeys)
{
    // Serves the quest database from memory. The reader is static and so shared by the whole
    // process, which is why the test sets it back to null at its end, after the loaded game is
    // gone.
    game::QuestDB_XmlParser::setFileReader([](std::string const& name, std::string* out) {
        *out =
            "<questdb><quest id='keyed' start='instant'><requires><key key='k'/></requires>"
            "<objectives><trade-profit amount='100'/></objectives></quest></questdb>";
        return name == "quests.xml";
    });
    {
        std::unique_ptr<GameInstance> g = savetest::makeGame("Keys", 8);
        // Saves the name of the quest file with the game. The test does not call loadQuestDB on
        // the loaded game, yet expects the quest to be running there.
        g->getProperties().put("questdb", std::string("quests.xml"));
        ASSERT_TRUE(g->getQuestHandler().loadQuestDB("quests.xml"));
        g->unlockKey("k");
        // The quest starts on its own once its key is there: it is found right after unlockKey,
        // with no frame in between.
        ASSERT_NE(nullptr, g->getQuestHandler().findRunningQuest("keyed"));
        g->notifyTradeComitted(game::eco::ResourceAmount(world.coins.get(), 40.0f));
        ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, 2));
    }
    std::unique_ptr<SaveGame> s = savetest::listed(game::SaveGameType_Slot, 2);
    ASSERT_TRUE(s);
    std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->loadContent(s.get()));
    game::QuestTracker* keyed = g->getQuestHandler().findRunningQuest("keyed");
    ASSERT_NE(nullptr, keyed);
    // The 40 traded before saving out of the 100 required. A quest merely started anew would have
    // lost that progress.
    EXPECT_EQ("40/100", keyed->getObjectives().at(0)->getProgressText());
    g.reset();
    game::QuestDB_XmlParser::setFileReader(nullptr);
}

// The first stage applies "mod_taxes" so the economy read in the second stage already
// pays 1.5 times the saved rate.
TEST_F(DataFixture, TwoStageLoadAppliesModifiersBeforeTheEconomy)
{
    // Declared outside the block because the serialized record has to outlive the game it was
    // taken from.
    DataChunk* economy;
    {
        std::unique_ptr<GameInstance> g = savetest::makeGame("Taxed", 8);
        g->getEconomy().setTaxRate(0.2f);
        economy = g->getEconomy().serialize();
    }
    DataChunk* data = root();
    data->add(properties("mod_taxes = 150\n"));
    data->add(economy);
    std::unique_ptr<SaveGame> s = place(data);

    std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
    ASSERT_TRUE(g);
    // Checked between the two stages: 150 percent is already in force as 1.5 before the economy
    // record is read. The stored rate then stays 0.2, and only the effective rate is scaled, 0.2 *
    // 1.5 = 0.3.
    EXPECT_FLOAT_EQ(1.5f, g->modTaxes);
    ASSERT_TRUE(g->loadContent(s.get()));
    EXPECT_FLOAT_EQ(0.2f, g->getEconomy().getTaxRate());
    EXPECT_FLOAT_EQ(0.3f, g->getEconomy().getEffectiveTaxRate());
}

TEST_F(DataFixture, SettingsFromProperties)
{
    // Without "season.timeout" a named season starts with a countdown of 900, and with it the
    // saved 42 wins. Without a season there is neither a pointer nor a countdown.
    struct Case {
        const char* text;
        float fastForward;
        game::Season const* season;
        float countdown;
    } cases[] = {
        {"fastforward = 12.5\n", 12.5f, nullptr, 0.0f},
        {"", 0.0f, nullptr, 0.0f},
        {"season = summer\n", 0.0f, &world.summer, 900.0f},
        {"season = summer\nseason.timeout = 42\n", 0.0f, &world.summer, 42.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        DataChunk* data = root();
        data->add(properties(c.text));
        std::unique_ptr<SaveGame> s = place(data);
        std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(c.fastForward, g->getFastForward());
        EXPECT_EQ(c.season, g->getSeason());
        EXPECT_FLOAT_EQ(c.countdown, g->getSeasonCountdown());
        EXPECT_TRUE(g->loadContent(s.get()));
    }
}

TEST_F(DataFixture, UnknownSeasonOrThemeFailsTheFirstStage)
{
    // The names are looked up in the world content during loadGame, so an unknown one yields no
    // game at all, unlike a bad record, which only fails loadContent.
    for (const char* text : {"season = monsoon\n", "theme = neon\n"}) {
        SCOPED_TRACE(text);
        DataChunk* data = root();
        data->add(properties(text));
        std::unique_ptr<SaveGame> s = place(data);
        EXPECT_EQ(nullptr, GameInstance::loadGame(s.get(), savetest::worldContent()));
        EXPECT_TRUE(s->isCorrupt());
    }
}

TEST_F(DataFixture, OldGameDataChunk)
{
    // Layout of this record: the town name, an 8 bit count of name and 16 bit number pairs (three
    // here), then an 8 bit count of property pairs, both strings (one here). The tax rate is in
    // percent, so 30 becomes 0.3, and a name that is not known is skipped without failing the
    // load.
    DataChunk* old = new DataChunk(game::DataChunkType_Data, game::SaveGameData_OldGameData, 1);
    old->writeString("T_TOWN_OLD");
    old->write(int8_t(3));
    old->writeString("taxrate");
    old->write(int16_t(30));
    old->writeString("coins");
    old->write(int16_t(777));
    old->writeString("unknown_thing");
    old->write(int16_t(5));
    old->write(int8_t(1));
    old->writeString("camera.zoom");
    old->writeString("2");
    DataChunk* data = root(game::SaveGameData_OldRoot);
    data->add(old);
    // The descriptor gets another town name on purpose: the one in the old record must win.
    std::unique_ptr<SaveGame> s = place(data, "Descriptor Name");

    std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
    ASSERT_TRUE(g);
    EXPECT_EQ("T_TOWN_OLD", g->getTownName());
    EXPECT_FLOAT_EQ(0.3f, g->getEconomy().getTaxRate());
    EXPECT_EQ("2", g->getProperties().get("camera.zoom", std::string()));
    // Name, tax rate and properties are there after the first stage; the coins are checked only
    // after the second.
    ASSERT_TRUE(g->loadContent(s.get()));
    EXPECT_FLOAT_EQ(777.0f, g->getGlobalStock().getGlobalStockFor(world.coins.get())->getAmount());
    EXPECT_FLOAT_EQ(0.0f, g->getFastForward());
}

TEST_F(DataFixture, OldModifiersChunk)
{
    // Layout: a 16 bit count of building entries, each a name and a factor, then 13 factors in a
    // fixed order. The entry for an unregistered building must be read over so that the factors
    // after it stay aligned.
    DataChunk* mods = new DataChunk(game::DataChunkType_Data, game::SaveGameData_OldModifiers, 0);
    mods->write(uint16_t(1));
    mods->writeString("building_not_registered");
    mods->write(2.0f);
    // All values differ, so a factor read from the wrong position shows up. Position 0 is the
    // effort, 10 the idle rate (2.75) and 12 the water rate (4.0).
    const float values[13] = {0.5f, 0.25f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 4.0f};
    for (float v : values) mods->write(v);
    DataChunk* data = root();
    data->add(mods);
    std::unique_ptr<SaveGame> s = place(data);
    std::unique_ptr<GameInstance> g = game::openGame(*s, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(0.5f, g->modEffort);
    EXPECT_FLOAT_EQ(0.25f, g->modRest);
    EXPECT_FLOAT_EQ(0.75f, g->modConsumptionRateHome);
    EXPECT_FLOAT_EQ(2.75f, g->modConsumptionRateIdle);
    EXPECT_FLOAT_EQ(3.0f, g->modConsumptionRateFood);
    EXPECT_FLOAT_EQ(4.0f, g->modConsumptionRateWater);
    // The old factors are also carried over into the properties as whole percent: 4.0 becomes 400.
    // The unregistered building leaves no property behind.
    EXPECT_EQ(400, g->getProperties().get("mod_consumption_rate_water", 0));
    EXPECT_FALSE(g->getProperties().contains("mod_production_building_not_registered"));
}

TEST_F(DataFixture, EmptyUnlockKeysAndUnknownChunks)
{
    // Two zero counts, one for the unlocked and one for the allowed keys: an empty record is
    // valid. The chunks with id 9999 must be passed over, both directly below the root and inside
    // a nested container.
    DataChunk* keys = new DataChunk(game::DataChunkType_Data, game::SaveGameData_UnlockKeys, 0);
    keys->write(uint16_t(0));
    keys->write(uint16_t(0));
    DataChunk* data = root();
    data->add(new DataChunk(game::DataChunkType_Data, 9999, 0));
    data->add(keys);
    DataChunk* nested = root(game::SaveGameData_OldRoot);
    nested->add(new DataChunk(game::DataChunkType_Container, 9999, 3));
    data->add(nested);
    std::unique_ptr<SaveGame> s = place(data);
    std::unique_ptr<GameInstance> g = game::openGame(*s, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->getUnlockedKeys().empty());
    EXPECT_TRUE(g->getAllowedKeys().empty());
}

// Keys are saved in order, but a file may hold them in any order or twice: every key comes
// back, and a repeated allowed key takes its later flag.
TEST_F(DataFixture, UnlockKeysInAnyOrderOrRepeated)
{
    // Layout: a count and the unlocked keys, then a count and the allowed keys, each followed by
    // its flag. Here "b" is stored twice and comes back once, and "y" is first true, then false,
    // and ends as false.
    DataChunk* keys = new DataChunk(game::DataChunkType_Data, game::SaveGameData_UnlockKeys, 0);
    const std::vector<std::string> unlocked = {"m", "b", "z", "b", "a"};
    keys->write(static_cast<uint16_t>(unlocked.size()));
    for (std::string const& key : unlocked) keys->writeString(key);
    const std::vector<std::pair<std::string, bool>> allowed = {{"y", true}, {"c", false}, {"y", false}, {"d", true}};
    keys->write(static_cast<uint16_t>(allowed.size()));
    for (auto const& entry : allowed) {
        keys->writeString(entry.first);
        keys->write(entry.second);
    }
    DataChunk* data = root();
    data->add(keys);
    std::unique_ptr<SaveGame> s = place(data);
    std::unique_ptr<GameInstance> g = game::openGame(*s, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_EQ((GameInstance::KeySet{"a", "b", "m", "z"}), g->getUnlockedKeys());
    EXPECT_EQ((std::map<std::string, bool>{{"c", false}, {"d", true}, {"y", false}}), g->getAllowedKeys());
}

// The unlocked keys of a load are the saved ones in order, each once, whatever order the file
// holds them in; the game then unlocks a new key in its place and refuses one it has.
TEST_F(DataFixture, LoadedKeysKeepTheirOrderForLaterUnlocks)
{
    struct Case {
        std::vector<std::string> saved;
        std::vector<std::string> loaded;
    };
    // Covers an empty list, sorted and reversed keys, and repeats at the front, at the end and
    // apart from each other. None holds "b", so it is free to be the new key below.
    const Case cases[] = {
        {{}, {}},
        {{"a", "c", "e"}, {"a", "c", "e"}},
        {{"e", "c", "a"}, {"a", "c", "e"}},
        {{"a", "a", "c"}, {"a", "c"}},
        {{"a", "c", "c"}, {"a", "c"}},
        {{"c", "a", "c"}, {"a", "c"}},
    };
    for (Case const& c : cases) {
        DataChunk* keys = new DataChunk(game::DataChunkType_Data, game::SaveGameData_UnlockKeys, 0);
        keys->write(static_cast<uint16_t>(c.saved.size()));
        for (std::string const& key : c.saved) keys->writeString(key);
        keys->write(uint16_t(0));
        DataChunk* data = root();
        data->add(keys);
        std::unique_ptr<SaveGame> s = place(data);
        std::unique_ptr<GameInstance> g = game::openGame(*s, savetest::worldContent());
        ASSERT_TRUE(g);
        // A reference, not a copy: the last check reads it again and expects to see "b", added in
        // the meantime.
        auto const& unlocked = g->getUnlockedKeys();
        EXPECT_EQ(c.loaded, std::vector<std::string>(unlocked.begin(), unlocked.end()));
        for (std::string const& key : c.loaded) {
            EXPECT_TRUE(g->isKeyUnlocked(key)) << key;
            EXPECT_FALSE(g->unlockKey(key)) << key;
        }
        EXPECT_FALSE(g->isKeyUnlocked("b"));
        EXPECT_TRUE(g->unlockKey("b"));
        EXPECT_FALSE(g->unlockKey("b"));
        std::vector<std::string> expected = c.loaded;
        // Puts "b" where sorting demands: between "a" and "c", or first when nothing was loaded.
        expected.insert(std::lower_bound(expected.begin(), expected.end(), std::string("b")), "b");
        EXPECT_EQ(expected, std::vector<std::string>(unlocked.begin(), unlocked.end()));
    }
}

// A chunk its owner rejects fails the load and names the chunk; the savegame is marked.
TEST_F(DataFixture, RejectedChildFailsTheLoad)
{
    // The id is the number the log message must name. A function makes the chunk, so that each is
    // created only when its case runs.
    struct Case {
        int id;
        std::function<DataChunk*()> make;
    } cases[] = {
        {3,
         [] {
             DataChunk* c = new DataChunk(game::DataChunkType_Data, game::SaveGameData_Resources, 0);
             c->write(uint16_t(1));
             c->write(uint8_t(99));  // no stock for this resource
             c->write(5.0f);
             return c;
         }},
        {10, [] { return new DataChunk(game::DataChunkType_Data, game::SaveGameData_Economy, 0); }},
        {11,
         [] {
             DataChunk* c = new DataChunk(game::DataChunkType_Data, game::SaveGameData_UnlockKeys, 0);
             // Announces three keys but holds one, so reading runs past the end of the payload.
             c->write(uint16_t(3));
             c->writeString("only_one");
             return c;
         }},
        {12,
         [] {
             DataChunk* c = new DataChunk(game::DataChunkType_Data, game::SaveGameData_OldModifiers, 0);
             c->write(uint16_t(0));
             // Only the fifth factor is bad: 1e30 is a valid float, but far too large for a whole
             // percent number.
             for (int i = 0; i < 13; ++i) c->write(i == 4 ? 1e30f : 1.0f);
             return c;
         }},
        {7, [] { return new DataChunk(game::DataChunkType_Data, game::SaveGameData_QuestHandler, 0); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        DataChunk* data = root();
        data->add(properties("mod_effort = 90\n"));
        data->add(c.make());
        std::unique_ptr<SaveGame> s = place(data);
        // Created after the savegame is written, so that it captures just the messages of the
        // load.
        testsupport::LogCapture log;
        std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
        ASSERT_TRUE(g);
        EXPECT_FALSE(g->loadContent(s.get()));
        EXPECT_TRUE(s->isCorrupt());
        // The space after the number keeps "chunk 3 " from matching a message about, say, chunk
        // 30.
        EXPECT_TRUE(log.contains("chunk " + std::to_string(c.id) + " ")) << c.id;
    }
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> filesBelow(std::string const& folder)
{
    // Two such maps are equal only if paths and bytes both match, so comparing them reveals files
    // that were added, removed or changed.
    std::map<std::string, std::string> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = testsupport::readFile(entry.path().string());
        }
    }
    return files;
}

// A copy of the chunk tree; `version` replaces the version of the chunks with id `id`.
DataChunk* copyTree(DataChunk const& chunk, int id, uint8_t version)
{
    // The version is replaced at any depth, while types, ids and payload bytes are carried over.
    // Containers are copied child by child in order; other chunks have their payload copied by
    // length, so zero bytes in it survive.
    DataChunk* copy = new DataChunk(chunk.getType(), chunk.getId(), chunk.getId() == id ? version : chunk.getVersion());
    if (chunk.getType() == game::DataChunkType_Container) {
        for (DataChunk* child : chunk) copy->add(copyTree(*child, id, version));
    } else {
        const std::string payload = chunk.getPayload();
        copy->writeBytes(payload.data(), payload.size());
    }
    return copy;
}

// The global stock, economy and merchant records of a later game (a newer version) are
// refused by name and the savegame's files stay as they were; the same records with
// today's version load.
TEST_F(DataFixture, NewerRecordVersionsAreRefusedAndTheFilesKept)
{
    for (int id : {game::SaveGameData_Resources, game::SaveGameData_Economy, game::SaveGameData_Merchant}) {
        // Version 0 is the current one and serves as the control, 1 is the next and 255 the
        // highest that fits the field.
        for (uint8_t version : {uint8_t(0), uint8_t(1), uint8_t(255)}) {
            SCOPED_TRACE("chunk " + std::to_string(id) + " version " + std::to_string(version));
            std::unique_ptr<DataChunk> real;
            {
                std::unique_ptr<GameInstance> g = savetest::makeGame("Later", 8);
                real.reset(g->serializeContent());
            }
            DataChunk* data = copyTree(*real, id, version);
            // Makes sure the record really is a child of the root. Otherwise no version would have
            // been replaced and the test would try nothing.
            bool found = false;
            for (DataChunk* child : *data) found = found || child->getId() == id;
            ASSERT_TRUE(found);
            std::unique_ptr<SaveGame> s = place(data);
            const auto before = filesBelow(world.dir.path() + "/savegames");
            testsupport::LogCapture log;
            std::unique_ptr<GameInstance> g(GameInstance::loadGame(s.get(), savetest::worldContent()));
            ASSERT_TRUE(g);
            // A newer record is refused in the second stage only; loadGame still succeeds. With
            // version 0 the load must work, leave the savegame unmarked and not log the message.
            EXPECT_EQ(version == 0, g->loadContent(s.get()));
            EXPECT_EQ(version != 0, s->isCorrupt());
            EXPECT_EQ(version != 0,
                      log.contains("record version " + std::to_string(version) + " is newer than this game reads"));
            EXPECT_EQ(before, filesBelow(world.dir.path() + "/savegames"));
        }
    }
}

TEST_F(DataFixture, StoreSeasonTimeoutBeforeSaving)
{
    std::unique_ptr<GameInstance> g = savetest::makeGame("Clock", 8);
    g->setSeason(&world.summer);
    g->setSeasonCountdown(17.0f);
    std::unique_ptr<SaveGame> s(SaveGame::create(g.get()));
    // Creating the savegame is enough to write the running countdown into the live game's
    // properties; nothing has been saved to disk here.
    EXPECT_FLOAT_EQ(17.0f, g->getProperties().get("season.timeout", 0.0f));
    EXPECT_EQ("Clock", s->getTownName());
    EXPECT_NE(nullptr, s->getTileMapData());
}

}  // namespace
