// The sweep that found the negative tax rate: a real town (a bundled scenario run for some
// game minutes) saved into its two trees, and at every offset of every data record's payload
// the bytes of -6.0f and then of 0xffffffff written over what is there (checksums valid: the
// trees are rebuilt, so every record reaches its reader). Each such town must load or be
// refused cleanly; one that loads must also start and run. An abort, a sanitizer report or a
// hang fails the shard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/eco/economy.h"
#include "game/player_actions.h"
#include "test_support.h"
#include "town_trees.h"

namespace {

// The town: the coast sandbox after a few minutes, made once per process.
const char kTown[] = "sandbox_coast.tmm";
const double kTownSeconds = 120.0;
// Shards of the sweep, each its own ctest case.
const int kShards = 32;
// The shards a build runs: all of them, or (with the sanitizers) a few whose positions fall on
// every byte alignment.
#ifndef KELMORA_SWEEP_SHARDS_RUN
#define KELMORA_SWEEP_SHARDS_RUN 32
#endif
const int kShardsRun = KELMORA_SWEEP_SHARDS_RUN;
static_assert(kShardsRun > 0 && kShardsRun <= kShards, "a share of the shards");

int shardOf(int run)
{
    return kShardsRun == kShards ? run : run * (kShards / kShardsRun + 1) % kShards;
}
// Steps of 0.1 s a town that loaded runs.
const int kRunSteps = 2;

struct Town {
    testsupport::TempDir data;
    towntrees::Trees trees;
    std::vector<game::DataChunk const*> records;  // of the map tree, then of the data tree
    size_t mapRecords = 0;
};

Town& town()
{
    static Town* made = [] {
        Town* t = new Town();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        cocos2d::CCFileUtils::setWriteablePath(t->data.path() + "/");
        t->trees = towntrees::makeBundledTown(kTown, kTownSeconds);
        if (t->trees.map && t->trees.data) {
            towntrees::dataRecords(*t->trees.map, &t->records);
            t->mapRecords = t->records.size();
            towntrees::dataRecords(*t->trees.data, &t->records);
        }
        return t;
    }();
    return *made;
}

// Loads the town with one record replaced.
bool loadsWith(game::DataChunk const* record, std::string const& payload, int run)
{
    Town& t = town();
    return towntrees::loadTrees(towntrees::copyReplacing(*t.trees.map, record, &payload),
                                towntrees::copyReplacing(*t.trees.data, record, &payload), run);
}

class RecordSweep : public ::testing::TestWithParam<int> {};

}  // namespace

TEST(RecordSweepTown, TheTownLoadsAsSaved)
{
    Town& t = town();
    ASSERT_TRUE(t.trees.map && t.trees.data) << "the bundled town " << kTown << " does not load";
    ASSERT_GT(t.records.size(), t.mapRecords);
    EXPECT_TRUE(towntrees::loadTrees(towntrees::copyReplacing(*t.trees.map), towntrees::copyReplacing(*t.trees.data),
                                     kRunSteps));
}

TEST_P(RecordSweep, EveryNumberOverwrittenLoadsOrIsRefusedCleanly)
{
    Town& t = town();
    ASSERT_FALSE(t.records.empty());
    cocos2d::CCLogSetSink([](std::string const&) {});
    float minusSix = -6.0f;
    uint32_t allOnes = 0xffffffffu;
    unsigned char values[2][4];
    std::memcpy(values[0], &minusSix, 4);
    std::memcpy(values[1], &allOnes, 4);
    size_t position = 0;  // counts (record, offset) pairs over the whole town
    size_t tried = 0;
    size_t loaded = 0;
    for (game::DataChunk const* record : t.records) {
        const std::string original = record->getPayload();
        for (size_t offset = 0; offset < original.size(); ++offset, ++position) {
            if (static_cast<int>(position % kShards) != shardOf(GetParam())) {
                continue;
            }
            for (auto const& value : values) {
                std::string payload = original;
                // Near the end only the bytes that fit.
                const size_t n = std::min<size_t>(4, payload.size() - offset);
                std::memcpy(&payload[offset], value, n);
                if (payload == original) {
                    continue;
                }
                ++tried;
                loaded += loadsWith(record, payload, kRunSteps) ? 1 : 0;
            }
        }
    }
    cocos2d::CCLogSetSink(nullptr);
    EXPECT_GT(tried, 0u);
    RecordProperty("tried", static_cast<int>(tried));
    RecordProperty("loaded", static_cast<int>(loaded));
}

INSTANTIATE_TEST_SUITE_P(Shards, RecordSweep, ::testing::Range(0, kShardsRun));

// The fault the sweep found, directly: the economy record's tax rate is clamped as the
// player's slider keeps it, so a negative rate no longer aborts the load and a huge one no
// longer pays huge taxes.
TEST(RecordSweepTown, TheSavedTaxRateIsClampedToTheSlidersRange)
{
    Town& t = town();
    ASSERT_TRUE(t.trees.data);
    game::DataChunk const* economy = t.trees.data->findChild(game::SaveGameData_Economy);
    ASSERT_NE(nullptr, economy);
    const std::string original = economy->getPayload();
    ASSERT_GE(original.size(), 4u);
    const struct {
        float saved;
        float loaded;
    } cases[] = {{-6.0f, 0.0f}, {-1e-3f, 0.0f}, {1e30f, 2.0f}, {2.5f, 2.0f}, {0.75f, 0.75f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.saved);
        std::string payload = original;
        std::memcpy(&payload[payload.size() - 4], &c.saved, 4);  // the rate is the record's last number
        game::SaveGame save;
        save.setSlot(game::SaveGameType_Slot, 0);
        save.setTileMapData(towntrees::copyReplacing(*t.trees.map));
        save.setContentData(towntrees::copyReplacing(*t.trees.data, economy, &payload));
        std::unique_ptr<game::GameInstance> g = game::openGame(save, towntrees::content());
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(c.loaded, g->getEconomy().getTaxRate());
        game::runOpeningSteps(*g);
        const game::ActionResult collected = game::collectAllTaxes(*g);
        EXPECT_GE(collected.amount, 0.0f);
        EXPECT_LT(collected.amount, 1e6f);
    }
}

// The player's action and the scenario modifiers keep the same ranges as a loaded record.
TEST(RecordSweepTown, ScriptedRatesAndModifiersAreKeptInTheirRange)
{
    Town& t = town();
    ASSERT_TRUE(t.trees.data);
    game::SaveGame save;
    save.setSlot(game::SaveGameType_Slot, 0);
    save.setTileMapData(towntrees::copyReplacing(*t.trees.map));
    save.setContentData(towntrees::copyReplacing(*t.trees.data));
    std::unique_ptr<game::GameInstance> g = game::openGame(save, towntrees::content());
    ASSERT_TRUE(g);
    const struct {
        float asked;
        bool ok;
        float set;
    } rates[] = {
        {-6.0f, true, 0.0f}, {1e30f, true, 2.0f}, {0.3f, true, 0.3f}, {NAN, false, 0.3f}, {INFINITY, false, 0.3f}};
    for (auto const& r : rates) {
        SCOPED_TRACE(r.asked);
        const game::ActionResult result = game::setTaxRate(*g, r.asked);
        EXPECT_EQ(r.ok, result.ok()) << result.reason;
        EXPECT_FLOAT_EQ(r.set, g->getEconomy().getTaxRate());
    }
    g->setModifier("mod_taxes", -600);
    EXPECT_EQ(0, g->getProperties().get("mod_taxes", -1));
    g->setModifier("mod_taxes", 32767);
    EXPECT_EQ(game::GameInstance::kMaxModifierPercent, g->getProperties().get("mod_taxes", -1));
    g->setModifier("mod_taxes", 150);
    EXPECT_EQ(150, g->getProperties().get("mod_taxes", -1));
}
