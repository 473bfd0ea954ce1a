/*
 * Checks the player's profile from first start through saving, reloading and damaged files, with
 * real files in a temporary folder. The fixture points the writeable path at that folder and drops
 * the shared instance, so the first getInstance() of a test loads whatever file the test has put
 * there, or starts from defaults. Purging and calling getInstance() again plays a restart. What
 * reached the disk is read back through the chunk container, not through the profile, so a value
 * held only in memory cannot pass for a saved one. Tests that need no shared instance build a
 * profile on a path of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "game/userprofile.h"
#include "test_support.h"

namespace {

using game::UserProfile;
using game::eco::Resource;

// The maps a migrated text profile must count as played. The migration test walks this list twice,
// before and after a reload, so a name left out here goes unchecked.
const char* const kBuiltInMaps[] = {
    "Tutorial.tmm",      "scenario_tournament.tmm", "scenario_latefall.tmm", "scenario_economycrisis.tmm",
    "sandbox_coast.tmm", "sandbox_riverbank.tmm",   "sandbox_lakeview.tmm",  "sandbox_valley.tmm",
    "sandbox_delta.tmm", "sandbox_cliff.tmm",
};

// The profile's payload as text, or "" when the file is not a profile chunk file.
std::string profileText(const std::string& path)
{
    std::unique_ptr<game::DataChunk> root(game::DataChunk::fromFile(path));
    // The null test has to come first, as the others dereference the root. Because the id, the
    // version and the compression are all required, each check for a line in the file also fails
    // when the container's format changes.
    if (!root || root->getId() != 500 || root->getVersion() != 0 || !root->isCompressed()) return "";
    return root->getPayload();
}

bool hasLine(const std::string& text, const std::string& line)
{
    // The added newline lets the first line match like any other, and the newlines around the
    // wanted line rule out partial hits: "v = 1" is not found in "v = 10" or "rev = 1". A last
    // line without its closing newline does not match.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class UserProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, getInstance() could hand out the profile of an earlier test, loaded from
        // that test's folder.
        UserProfile::purgeInstance();
        Resource::resetNextId();
        none = std::make_unique<Resource>(0, "none", 0, 0, 0, 0);
        prestige = std::make_unique<Resource>(1, "prestige", 1, 0, 0, 1.0f);
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        profilePath = dir.file("savegames/profile");
    }
    void TearDown() override
    {
        // The profile goes before the resources, because its stocks are looked up by pointers to
        // them.
        UserProfile::purgeInstance();
        prestige.reset();
        none.reset();
        Resource::resetNextId();
        testsupport::resetEngineCore();
    }

    testsupport::TempDir dir;
    std::unique_ptr<Resource> none;
    std::unique_ptr<Resource> prestige;
    std::string profilePath;
};

TEST_F(UserProfileTest, FirstStartWritesDefaultsAsChunkFile)
{
    // With a usual umask of 022 a folder asked for with 0777 would come out as 0755 too, and the
    // mode check below would prove nothing. With 0 the folder gets exactly the mode the code asks
    // for. The old mask is put back at once, since it holds for the whole process.
    mode_t old = ::umask(0);
    UserProfile* profile = UserProfile::getInstance();
    ::umask(old);

    EXPECT_EQ(profilePath, profile->getPath());
    std::string text = profileText(profilePath);
    EXPECT_TRUE(hasLine(text, "hasAds = 1")) << text;
    EXPECT_TRUE(hasLine(text, "resource.prestige = 525")) << text;
    EXPECT_TRUE(hasLine(text, "v = 1")) << text;
    ASSERT_NE(nullptr, profile->getStockFor(prestige.get()));
    EXPECT_EQ(525.0f, profile->getStockFor(prestige.get())->getAmount());
    EXPECT_EQ(nullptr, profile->getStockFor(none.get()));
    EXPECT_FALSE(profile->hasPlayed("Tutorial.tmm"));
    EXPECT_EQ(profile, UserProfile::getInstance());

    struct stat st;
    ASSERT_EQ(0, ::stat(dir.file("savegames").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 0777u);  // not world-writable, whatever the umask
}

TEST_F(UserProfileTest, LegacyTextProfileIsMigratedAndRewritten)
{
    dir.write("savegames/profile", "# old profile\nvolumeMusic = 0.3\nresource.prestige = 40\nfinishedTutorial = 1\n");

    UserProfile* profile = UserProfile::getInstance();

    // Nothing has called save(), so loading alone must have replaced the text file by a chunk
    // file.
    EXPECT_TRUE(game::DataChunk::isChunkFile(profilePath));
    EXPECT_FLOAT_EQ(0.3f, profile->getVolumeMusic());
    EXPECT_TRUE(profile->hasFinishedTutorial());
    // The stored 40 wins over the 525 that a new profile starts with.
    EXPECT_EQ(40.0f, profile->getStockFor(prestige.get())->getAmount());
    for (const char* map : kBuiltInMaps) EXPECT_TRUE(profile->hasPlayed(map)) << map;
    // The migration marks a fixed set of maps and does not answer yes to every name.
    EXPECT_FALSE(profile->hasPlayed("scenario_other.tmm"));

    // The rewritten file keeps the migration, so a restart still counts the maps as played.
    UserProfile::purgeInstance();
    profile = UserProfile::getInstance();
    // This load reads the chunk file and no longer the text, so the marks must have been stored as
    // keys of their own, like the one checked below.
    for (const char* map : kBuiltInMaps) EXPECT_TRUE(profile->hasPlayed(map)) << map;
    EXPECT_TRUE(hasLine(profileText(profilePath), "played_Tutorial.tmm = 1"));
}

TEST_F(UserProfileTest, SpendingPrestigeSavesAtOnce)
{
    UserProfile* profile = UserProfile::getInstance();
    game::eco::Stock* stock = profile->getStockFor(prestige.get());
    // No save() follows, so the 500 in the file (525 - 25) can only come from the change of the
    // stock itself.
    stock->remove(25.0f);

    EXPECT_TRUE(hasLine(profileText(profilePath), "resource.prestige = 500"));
    UserProfile::purgeInstance();
    EXPECT_EQ(500.0f, UserProfile::getInstance()->getStockFor(prestige.get())->getAmount());
}

TEST_F(UserProfileTest, BuyingAScenarioPaysPrestigeOnceAndSaves)
{
    struct Case {
        float prestige;
        int price;
        bool boughtBefore;
        game::ActionResult::Code code;
        float prestigeAfter;
    };
    // The rows cover the edges: a price equal to the holdings is paid and leaves 0, one above them
    // is refused and takes nothing, a second purchase is refused although 250 would cover 200, and
    // a price of 0 is not a purchase at all.
    const Case cases[] = {
        {150, 200, false, game::ActionResult::CannotAfford, 150}, {250, 200, false, game::ActionResult::Done, 50},
        {200, 200, false, game::ActionResult::Done, 0},           {250, 200, true, game::ActionResult::NotAllowed, 250},
        {250, 0, false, game::ActionResult::NotAllowed, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prestige);
        UserProfile::purgeInstance();
        // The purchase of the row before is in this file and would be loaded again. It is deleted
        // after the purge, when no live profile is left to write it anew.
        std::remove(profilePath.c_str());
        UserProfile* profile = UserProfile::getInstance();
        profile->getStockFor(prestige.get())->setAmount(c.prestige);
        if (c.boughtBefore) {
            profile->setBoughtScenario("scenario_x.tmm");
        }
        const game::ActionResult r = game::buyScenario(*profile, "scenario_x.tmm", c.price);
        EXPECT_EQ(c.code, r.code) << r.reason;
        EXPECT_EQ(c.code == game::ActionResult::Done || c.boughtBefore, profile->hasBoughtScenario("scenario_x.tmm"));
        // What the file holds after a fresh load.
        UserProfile::purgeInstance();
        profile = UserProfile::getInstance();
        EXPECT_EQ(c.prestigeAfter, profile->getStockFor(prestige.get())->getAmount());
        // The loaded flag counts only for rows not bought before: it must be set after a completed
        // purchase and absent after a refusal. For the row bought before, both sides are false.
        EXPECT_EQ(c.code == game::ActionResult::Done, profile->hasBoughtScenario("scenario_x.tmm") && !c.boughtBefore);
    }
}

TEST_F(UserProfileTest, PrestigeRegisteredAfterFirstUseStillGetsItsStock)
{
    // The profile is created while no prestige resource exists. Once the resource is there, its
    // stock must turn up with the full starting amount, so the order of the two is free.
    prestige.reset();
    UserProfile* profile = UserProfile::getInstance();
    prestige = std::make_unique<Resource>(1, "prestige", 1, 0, 0, 1.0f);
    ASSERT_NE(nullptr, profile->getStockFor(prestige.get()));
    EXPECT_EQ(525.0f, profile->getStockFor(prestige.get())->getAmount());
}

TEST_F(UserProfileTest, DamagedProfileIsKeptAsideAndDefaultsAreUsed)
{
    // A valid profile with unlocks, then damaged in three ways.
    std::string good;
    {
        UserProfile* profile = UserProfile::getInstance();
        profile->setBoughtScenario("scenario_latefall.tmm");
        profile->save();
        good = testsupport::readFile(profilePath);
        UserProfile::purgeInstance();
    }
    // A well-formed chunk file whose root is not the profile's, so the reader has to check more
    // than whether the file parses.
    game::DataChunk otherRoot(game::DataChunkType_Data, 2, 0);
    otherRoot.writeString("not a profile");
    std::string otherPath = dir.file("other");
    ASSERT_TRUE(otherRoot.toFile(otherPath, 0664));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"garbage after magic", std::string("ZKSV") + std::string(40, '\x7f')},
        {"another chunk", testsupport::readFile(otherPath)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.first);
        // A folder for each case keeps the copy set aside and the rewritten profile of one case
        // out of the next.
        testsupport::TempDir caseDir;
        cocos2d::CCFileUtils::setWriteablePath(caseDir.path());
        std::string path = caseDir.write("savegames/profile", tc.second);
        testsupport::LogCapture log;

        UserProfile* profile = UserProfile::getInstance();

        // The copy must hold the damaged bytes unchanged, so nothing of the player's file is lost
        // when defaults take its place.
        EXPECT_EQ(tc.second, testsupport::readFile(path + ".damaged"));
        EXPECT_TRUE(log.contains("damaged profile"));
        EXPECT_FALSE(profile->hasBoughtScenario("scenario_latefall.tmm"));
        EXPECT_EQ(525.0f, profile->getStockFor(prestige.get())->getAmount());
        EXPECT_FALSE(profile->hasPlayed("Tutorial.tmm"));  // not taken for a legacy text profile
        // The original path holds a valid profile again, so the next start does not meet the
        // damage a second time.
        EXPECT_TRUE(hasLine(profileText(path), "resource.prestige = 525"));
        UserProfile::purgeInstance();
    }
}

TEST_F(UserProfileTest, UnreadableFileIsNotOverwritten)
{
    // Mode 0 does not keep root from reading, so the load would succeed and the case could not
    // arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    std::string path = dir.write("savegames/profile", "resource.prestige = 9000\n");
    ::chmod(path.c_str(), 0);
    testsupport::LogCapture log;

    EXPECT_EQ(525.0f, UserProfile::getInstance()->getStockFor(prestige.get())->getAmount());

    ::chmod((path + ".damaged").c_str(), 0644);
    // Setting the file aside does not make it readable, hence the chmod before this read. The 9000
    // differs from the default 525, so the two contents cannot be confused.
    EXPECT_EQ("resource.prestige = 9000\n", testsupport::readFile(path + ".damaged"));
    EXPECT_TRUE(log.contains("damaged profile"));
}

TEST_F(UserProfileTest, EmptyFileStartsFromDefaults)
{
    dir.write("savegames/profile", "");
    EXPECT_EQ(525.0f, UserProfile::getInstance()->getStockFor(prestige.get())->getAmount());
    EXPECT_TRUE(game::DataChunk::isChunkFile(profilePath));
}

TEST_F(UserProfileTest, SaveReportsTheFileWrite)
{
    ::mkdir(dir.file("blocked").c_str(), 0755);  // a folder where the file should go
    // Opening a folder for writing fails, which save() must pass on as false.
    UserProfile blocked(dir.file("blocked"));
    EXPECT_FALSE(blocked.save());

    UserProfile fine(dir.file("fine"));
    EXPECT_TRUE(fine.save());
    EXPECT_TRUE(hasLine(profileText(dir.file("fine")), "v = 1"));
}

TEST_F(UserProfileTest, PathEndsInSavegamesProfile)
{
    // Given without a trailing slash, unlike in SetUp, and with folders that do not exist yet.
    cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/nested/deeper");
    std::string path = UserProfile::getProfilePath();
    EXPECT_EQ(dir.path() + "/nested/deeper/savegames/profile", path);
    struct stat st;
    // Nothing has been saved at this point, so the folders come from the calls above and not from
    // a write.
    EXPECT_EQ(0, ::stat((dir.path() + "/nested/deeper/savegames").c_str(), &st));
}

TEST_F(UserProfileTest, DefaultsOfAnEmptyStore)
{
    UserProfile p(dir.file("unused"));
    EXPECT_TRUE(p.hasAds());
    EXPECT_FALSE(p.hasFinishedTutorial());
    EXPECT_FLOAT_EQ(0.7f, p.getVolumeMusic());
    EXPECT_FLOAT_EQ(0.7f, p.getVolumeSfx());
    EXPECT_FLOAT_EQ(1.0f, p.getVolumeChatter());
    EXPECT_EQ(0, p.getQuestsSolved());
    EXPECT_EQ(5, p.getRateMeFirstCheck());
    EXPECT_EQ(10, p.getRateMeCheckInterval());
    EXPECT_EQ(3180, p.getInterstitialRefreshTime());
    EXPECT_EQ(1200, p.getRateMeFirst());
    EXPECT_EQ(3600, p.getRateMeNormal());
    EXPECT_FALSE(p.getEditionFlag());
}

// A profile at the largest count stays there instead of overflowing.
TEST_F(UserProfileTest, SolvedQuestCountSaturates)
{
    UserProfile p(dir.file("p"));
    // One below the largest int: the first increment reaches 2147483647, and the second must leave
    // it there, since going past it is undefined for a signed int.
    p.getProperties().put("quests.solved", 2147483646);
    p.incQuestsSolved();
    EXPECT_EQ(2147483647, p.getQuestsSolved());
    p.incQuestsSolved();
    EXPECT_EQ(2147483647, p.getQuestsSolved());
}

TEST_F(UserProfileTest, TypedKeysRoundTrip)
{
    UserProfile p(dir.file("p"));
    // The two check counts are set as floats and read as ints with the fraction cut, not rounded:
    // 12.9 gives 12.
    p.setRateMeFirstCheck(7.5f);
    p.setRateMeCheckInterval(12.9f);
    p.incQuestsSolved();
    p.incQuestsSolved();
    p.setVolumeSfx(0.25f);
    p.setPlayed("a.tmm");
    p.setRateMeTime(12.5f);
    EXPECT_EQ(7, p.getRateMeFirstCheck());
    EXPECT_EQ(12, p.getRateMeCheckInterval());
    EXPECT_EQ(2, p.getQuestsSolved());
    EXPECT_FLOAT_EQ(0.25f, p.getVolumeSfx());
    EXPECT_TRUE(p.hasPlayed("a.tmm"));
    EXPECT_EQ("1", p.getProperties().get("played_a.tmm", std::string()));
    EXPECT_EQ("12.5", p.getProperties().get("rateme.time", std::string()));

    std::vector<bool> told;
    // The handler is static and captures a local by reference, so it is cleared before the vector
    // goes out of scope.
    UserProfile::setHasAdsHandler([&](bool on) { told.push_back(on); });
    p.setHasAds(false);
    UserProfile::setHasAdsHandler(nullptr);
    EXPECT_FALSE(p.hasAds());
    EXPECT_EQ(std::vector<bool>{false}, told);
}

// Stands in for a building class by having the same three getters. It shares no base with the real
// one, so the profile's methods must accept any type that offers these.
struct FakeBuildingClass {
    std::vector<game::eco::ResourceAmount> costs;
    std::string group;
    std::string typeId;
    const std::vector<game::eco::ResourceAmount>& getUnlockCosts() const { return costs; }
    const std::string& getUnlockGroup() const { return group; }
    const std::string& getTypeId() const { return typeId; }
};

TEST_F(UserProfileTest, BoughtBuildingsByUnlockName)
{
    UserProfile p(dir.file("p"));
    // Without unlock costs a building counts as bought from the start. The other two are stored
    // under their unlock group or, when that is empty, their type id: the statue under "statues",
    // the bakery under "building_bakery".
    FakeBuildingClass free{{}, "", "building_well"};
    FakeBuildingClass bakery{{game::eco::ResourceAmount(prestige.get(), 10)}, "", "building_bakery"};
    FakeBuildingClass statue{{game::eco::ResourceAmount(prestige.get(), 5)}, "statues", "deco_statue"};

    EXPECT_TRUE(p.hasBoughtBuilding(&free));
    EXPECT_FALSE(p.hasBoughtBuilding(&bakery));
    EXPECT_FALSE(p.hasBoughtBuilding(&statue));
    p.setBoughtBuilding(&bakery);
    p.setBoughtBuilding(&statue);
    EXPECT_TRUE(p.hasBoughtBuilding(&bakery));
    EXPECT_TRUE(p.getProperties().contains("boughtBuilding_building_bakery"));
    EXPECT_TRUE(p.getProperties().contains("boughtBuilding_statues"));
    EXPECT_TRUE(p.hasBoughtBuilding("statues"));
}

}  // namespace
