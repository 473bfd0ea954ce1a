/*
 * Tests the digest of a game's state, which holds one hash over all and a named one for each part,
 * and the comparison of two digest lines. Equal games must digest alike, and after one stock
 * amount changes the comparison must name that part alone.
 */
#include "game/savegames/state_digest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "savegame_test_support.h"

namespace {

class StateDigestTest : public ::testing::Test {
protected:
    savetest::World world;
};

// The text "(none)" can't equal a number, so a missing part differs from one whose hash is 0.
std::string partOf(game::StateDigest const& d, std::string const& name)
{
    for (auto const& p : d.parts) {
        if (p.first == name) return std::to_string(p.second);
    }
    return "(none)";
}

// Two games alike digest alike; a change shows in its part only, and in the hash over all.
TEST_F(StateDigestTest, NamesThePartThatDiffers)
{
    std::unique_ptr<game::GameInstance> a = savetest::makeGame("Oakham", 8);
    const game::StateDigest first = game::digestState(*a);
    a.reset();
    std::unique_ptr<game::GameInstance> b = savetest::makeGame("Oakham", 8);
    const game::StateDigest same = game::digestState(*b);
    EXPECT_EQ(first.toLine(), same.toLine());
    EXPECT_EQ(same.toLine(), game::digestState(*b).toLine()) << "digesting changes nothing";
    EXPECT_NE("(none)", partOf(first, "tiles"));
    EXPECT_NE("(none)", partOf(first, "stock"));

    b->getGlobalStock().getGlobalStockFor(world.coins.get())->setAmount(101.0f);
    const game::StateDigest richer = game::digestState(*b);
    EXPECT_NE(first.all, richer.all);
    EXPECT_EQ("stock", game::differingParts(first.toLine(), richer.toLine()));
    EXPECT_EQ(partOf(first, "tiles"), partOf(richer, "tiles"));
}

TEST(StateDigestLines, DifferingParts)
{
    // The leading number is the hash over all. A part found on one side alone counts as different,
    // such as c=4 or the lost b=2. If just the leading number differs, the answer is "all".
    struct Case {
        const char* expected;
        const char* actual;
        const char* parts;
    } const cases[] = {
        {"1 a=1 b=2", "1 a=1 b=2", ""}, {"1 a=1 b=2", "2 a=1 b=3", "b"}, {"1 a=1 b=2", "2 a=0 b=3", "a b"},
        {"1 a=1", "2 a=1 c=4", "c"},    {"1 a=1 b=2", "2 a=1", "b"},     {"1 a=1", "2 a=1", "all"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.parts, game::differingParts(c.expected, c.actual)) << c.expected << " | " << c.actual;
    }
}

}  // namespace
