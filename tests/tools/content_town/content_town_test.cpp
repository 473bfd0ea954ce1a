// One game's state never reaches the next in the same process: the content town played again
// from the same seeds plays as it did, also after another town (generators, the path finder's
// memories and the counters shared by every map are seeded or left as they were).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "content_town.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace {

// The town's digest after its placement and then every ten game seconds.
std::vector<uint64_t> play(std::string const& folder, int buildings, int seconds)
{
    std::string error;
    contenttown::Town town = contenttown::buildTown(folder, buildings, &error);
    EXPECT_TRUE(town.game) << error;
    std::vector<uint64_t> digests;
    if (!town.game) {
        return digests;
    }
    digests.push_back(contenttown::townDigest(*town.game));
    for (int s = 1; s <= seconds; ++s) {
        for (int frame = 0; frame < 60; ++frame) {
            town.game->update(1.0f / 60.0f);
        }
        if (s % 10 == 0) {
            digests.push_back(contenttown::townDigest(*town.game));
        }
    }
    return digests;
}

class ContentTownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
    }
    void TearDown() override
    {
        game::UserProfile::purgeInstance();
        testsupport::resetEngineCore();
    }

    testsupport::TempDir dir;
};

TEST_F(ContentTownTest, PlaysAlikeAgainInTheSameProcess)
{
    // The first play makes the map after the seeds are set; the later ones find it made.
    const std::vector<uint64_t> first = play(dir.path(), 20, 60);
    const std::vector<uint64_t> second = play(dir.path(), 20, 60);
    // Another town between them: its searches, memories and map generations come before.
    const std::vector<uint64_t> other = play(dir.path(), 30, 30);
    const std::vector<uint64_t> third = play(dir.path(), 20, 60);
    ASSERT_EQ(7u, first.size());
    ASSERT_EQ(4u, other.size());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_NE(first.front(), other.front());
}

}  // namespace
