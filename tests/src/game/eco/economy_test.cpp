/*
 * Tests how satisfaction samples turn into happiness, tickets and listener calls, and how that
 * state is saved and loaded. A sample goes through satisfy or satisfyAtBuilding into a ring of
 * fixed size, and the average of that ring is the value from which the economy works out
 * happiness. The fixture builds a fresh GameInstance for each test and borrows its Economy, so the
 * pointer is valid only while that game lives. Needs and wishes have to be added before samples
 * arrive or a chunk is loaded, because samples for unknown names are ignored and chunks that name
 * them are rejected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/eco/economy.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/unit.h"
#include "game/savegames/datachunk.h"
#include "game/tickethandler.h"
#include "game/userprofile.h"
#include "test_support.h"
#include "zklang/string_table.h"

namespace {

using game::GameInstance;
using game::eco::Economy;
using game::eco::Satisfaction;

// Records calls from an economy as strings in a log the test owns. Several listeners can share one
// log, so the order of its entries shows the order of the calls. Only the pointer is kept, so the
// log must outlive the listener. Both last values start at -1, which no test expects, so a call
// that never came shows up as a mismatch.
class HappinessLog : public game::eco::HappynessListener {
public:
    HappinessLog(std::vector<std::string>* log_, std::string name_) : log(log_), name(std::move(name_)) {}
    void onHappynessChanged(float h) override
    {
        log->push_back(name + ":happiness");
        last = h;
    }
    void onHappynessChanged(std::string const& n, float v) override
    {
        log->push_back(name + ":" + n);
        lastValue = v;
    }
    std::vector<std::string>* log;
    std::string name;
    float last = -1.0f;
    float lastValue = -1.0f;
};

TEST(SatisfactionTest, RingBufferAveragesAndReportsChanges)
{
    // With one slot the value is simply the newest sample. addSample returns whether the average
    // moved, so 0.5 written over 0.5 gives false.
    Satisfaction one("water", 1, 0.5f);
    EXPECT_FALSE(one.addSample(0.5f));
    EXPECT_TRUE(one.addSample(0.75f));
    EXPECT_FLOAT_EQ(0.75f, one.getValue());

    // All four slots start at the initial 1.0, so the first zero gives (0 + 1 + 1 + 1) / 4 = 0.75,
    // and three more zeros push out the remaining ones.
    Satisfaction four("food", 4, 1.0f);
    EXPECT_TRUE(four.addSample(0.0f));
    EXPECT_FLOAT_EQ(0.75f, four.getValue());
    four.addSample(0.0f);
    four.addSample(0.0f);
    four.addSample(0.0f);
    EXPECT_FLOAT_EQ(0.0f, four.getValue());
    // The fifth sample replaces the first of these.
    EXPECT_FALSE(four.addSample(0.0f));
    // Three zeros stay in the ring beside the new 1.0, hence 0.25.
    EXPECT_TRUE(four.addSample(1.0f));
    EXPECT_FLOAT_EQ(0.25f, four.getValue());
}

TEST(SatisfactionTest, LocalizedNameUsesTheUpperCasedId)
{
    // The string table is shared by the whole process and this test has no fixture to clean up, so
    // it empties the table before and after itself.
    zkutil::StringTable::purgeSharedTable();
    zkutil::StringTable::sharedTable().insert("T_GAME_NEED_NAME_WATER", "Water");
    EXPECT_EQ("Water", Satisfaction("water", 1, 0.0f).getLocalizedName());
    zkutil::StringTable::purgeSharedTable();
}

class EconomyTest : public ::testing::Test {
protected:
    EconomyTest()
    {
        // The old profile is dropped and the writable path set before the game is built, so the
        // game starts with neither the profile nor the directory of an earlier test.
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
        game.reset(new GameInstance());
        economy = &game->getEconomy();
    }
    ~EconomyTest() override
    {
        // The game goes first, while the hooks, the profile and the strings are still in place.
        // dir is the first member and is therefore destroyed last, after this body has run.
        game.reset();
        game::map::resetTileMapHooks();
        game::UserProfile::purgeInstance();
        zkutil::StringTable::purgeSharedTable();
        testsupport::resetEngineCore();
    }

    // A null sender or data matches any ticket of the type, so this also finds tickets that carry
    // both. The result is null when none is open.
    game::Ticket* ticket(int type) const { return game->getTicketHandler().findTicket(type, nullptr, nullptr); }

    testsupport::TempDir dir;
    std::unique_ptr<GameInstance> game;
    Economy* economy = nullptr;
};

TEST_F(EconomyTest, HappinessFollowsNeedsWishesAndTaxes)
{
    struct Case {
        const char* what;
        float need;
        int wishes;
        float wishValue;
        int happinessPercent;
        float taxRate;
        float happiness;
    };
    // The expected numbers fit raw happiness plus 0.75 * (1 - tax rate). Met needs with six met
    // wishes give raw 2, so 2 + 0.75 * 0.75 = 2.5625. An unmet need or a lack of wishes brings raw
    // to 0 and leaves 0.5625, and a tax rate of 1 removes the second term.
    const Case cases[] = {
        {"needs and six wishes met", 1.0f, 6, 1.0f, 100, 0.25f, 2.5625f},
        {"one need and one wish met, wishes weigh six times", 1.0f, 1, 1.0f, 600, 0.25f, 2.5625f},
        {"no need met", 0.0f, 6, 1.0f, 100, 0.25f, 0.5625f},
        {"no wishes at all", 1.0f, 0, 0.0f, 100, 0.25f, 0.5625f},
        {"full taxes leave the raw happiness", 1.0f, 6, 1.0f, 100, 1.0f, 2.0f},
        {"no taxes", 0.0f, 0, 0.0f, 100, 0.0f, 0.75f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GameInstance> local;
        // The fixture's game is destroyed before the local one is built, so that two never exist
        // together. The member economy no longer points to a live object after this, so the loop
        // must use only e.
        game.reset();
        local.reset(new GameInstance());
        Economy& e = local->getEconomy();
        std::vector<std::string> log;
        HappinessLog listener(&log, "l");
        e.addListener(&listener);
        // The modifier is a percentage: at 600 a single met wish reaches the same result as six
        // wishes at 100.
        local->setModifier("mod_happiness", c.happinessPercent);
        e.addNeed("home", 10, c.need);
        for (int i = 0; i < c.wishes; ++i) e.addWish("wish" + std::to_string(i), 10, c.wishValue);
        e.setTaxRate(c.taxRate);
        // Listeners hear the value itself; readers get it clamped to [0, 2].
        EXPECT_FLOAT_EQ(c.happiness, listener.last);
        EXPECT_FLOAT_EQ(std::min(c.happiness, 2.0f), e.getHappiness());
        // The listener is declared after local and is destroyed before it, so without this call
        // the economy would still hold its address while being torn down.
        e.removeListener(&listener);
    }
}

TEST_F(EconomyTest, SixWishesGiveAWishesLevelOfExactlyOne)
{
    economy->addNeed("home", 10, 1.0f);
    for (int i = 0; i < 6; ++i) economy->addWish("wish" + std::to_string(i), 10, 1.0f);
    std::vector<std::string> log;
    HappinessLog listener(&log, "l");
    economy->addListener(&listener);
    // The listener joined after the needs and wishes were added, so the value it holds comes from
    // this recalculation.
    economy->recalculate();
    EXPECT_EQ(1.0f, economy->getWishesLevel());
    EXPECT_EQ(2.0f, economy->getRawHappiness());
    EXPECT_EQ(2.5625f, listener.last);
    EXPECT_EQ(2.0f, economy->getHappiness());
    EXPECT_FLOAT_EQ(0.0f, economy->getComplainProbability());
    // 1.5625 is 2.5625 - 1, so morale follows the happiness before clamping and not the 2.0 that
    // getHappiness returns.
    EXPECT_FLOAT_EQ(static_cast<float>(std::atan(1.5625) / 1.5 + 1.0), economy->getMoraleFactor());

    // More wishes lift the level beyond 1, but the reading is capped.
    economy->addWish("more", 1, 6.0f);
    economy->recalculate();
    EXPECT_FLOAT_EQ(1.0f, economy->getWishesLevel());
    EXPECT_FLOAT_EQ(2.0f, economy->getHappiness());
    economy->removeListener(&listener);
}

TEST_F(EconomyTest, UnhappyResidentsComplainMoreOften)
{
    economy->addNeed("home", 1, 0.0f);
    economy->addWish("tavern", 1, 0.0f);
    economy->setTaxRate(0.6f);
    // raw 0, happiness 0.75 * 0.4 = 0.3.
    EXPECT_FLOAT_EQ(0.3f, economy->getHappiness());
    // 0.35 is half of the 0.7 by which a happiness of 0.3 falls short of 1.
    EXPECT_FLOAT_EQ(0.35f, economy->getComplainProbability());
    EXPECT_FLOAT_EQ(0.6f, economy->getEffectiveTaxRate());
    // The modifier scales the rate as a percentage: 0.6 * 50 / 100 = 0.3.
    game->setModifier("mod_taxes", 50);
    EXPECT_FLOAT_EQ(0.3f, economy->getEffectiveTaxRate());
}

// The ticket opens once a need's value is 0.5 or lower and closes as soon as it is above. Both
// needs have a single slot, so each sample becomes the value at once.
TEST_F(EconomyTest, NeedTicketOpensAtExactlyOneHalf)
{
    economy->addNeed("water", 1, 1.0f);
    economy->addNeed("food", 1, 1.0f);
    economy->recalculate();
    Satisfaction* water = economy->getSatisfaction("water");

    economy->satisfy(nullptr, "water", 0.51f);
    EXPECT_EQ(nullptr, ticket(game::TicketType_NeedUnsatisfied));
    economy->satisfy(nullptr, "water", 0.5f);
    game::Ticket* t = ticket(game::TicketType_NeedUnsatisfied);
    ASSERT_NE(nullptr, t);
    // Sender and data together tell one need's ticket from another's, as the type is the same for
    // all needs.
    EXPECT_EQ(economy, t->getSender());
    EXPECT_EQ(water, t->getData());
    EXPECT_EQ("but_statistics.png", t->getButtonImage());

    // A second low need gets its own ticket; the same need never two.
    economy->satisfy(nullptr, "water", 0.2f);
    economy->satisfy(nullptr, "food", 0.1f);
    EXPECT_EQ(2u, game->getTicketHandler().getTickets().size());

    economy->satisfy(nullptr, "water", 0.51f);
    // Searching with water as data skips the ticket for food, which is still open and would be
    // found by type alone.
    EXPECT_EQ(nullptr, game->getTicketHandler().findTicket(game::TicketType_NeedUnsatisfied, economy, water));
    EXPECT_NE(nullptr, ticket(game::TicketType_NeedUnsatisfied));
}

TEST_F(EconomyTest, WishesOpenNoNeedTicket)
{
    economy->addWish("jewels", 1, 1.0f);
    economy->satisfy(nullptr, "jewels", 0.0f);
    EXPECT_EQ(nullptr, ticket(game::TicketType_NeedUnsatisfied));
}

TEST_F(EconomyTest, NeedTicketTextNamesTheNeed)
{
    // Both strings are inserted before the ticket opens, so the test holds whether the text is put
    // together on opening or on reading.
    zkutil::StringTable::sharedTable().insert("T_GAME_TICKET_NEEDUNSATISFIED", "People lack {NEED}!");
    zkutil::StringTable::sharedTable().insert("T_GAME_NEED_NAME_WATER", "water");
    economy->addNeed("water", 1, 1.0f);
    economy->satisfy(nullptr, "water", 0.0f);
    ASSERT_NE(nullptr, ticket(game::TicketType_NeedUnsatisfied));
    EXPECT_EQ("People lack water!", ticket(game::TicketType_NeedUnsatisfied)->getText());
}

TEST_F(EconomyTest, HappinessTicketFollowsTheHalfMark)
{
    economy->addNeed("home", 1, 1.0f);
    economy->addWish("tavern", 1, 3.0f);  // level 0.709..., happiness well above 0.5
    economy->recalculate();
    EXPECT_EQ(nullptr, ticket(game::TicketType_HappynessDown));

    // Raw happiness drops to 0, which leaves 0.75 * 0.75 = 0.5625, just above the mark. This also
    // opens a need ticket, but of another type.
    economy->satisfy(nullptr, "home", 0.0f);
    EXPECT_FLOAT_EQ(0.5625f, economy->getHappiness());
    EXPECT_EQ(nullptr, ticket(game::TicketType_HappynessDown));

    // Tax 1/3 leaves exactly 0.5.
    economy->setTaxRate(1.0f / 3.0f);
    game::Ticket* t = ticket(game::TicketType_HappynessDown);
    ASSERT_NE(nullptr, t);
    // Unlike a need ticket, this one carries neither sender nor data, so its type alone identifies
    // it.
    EXPECT_EQ(nullptr, t->getSender());
    EXPECT_EQ(nullptr, t->getData());
    EXPECT_EQ(game::TicketAction::OpenEconomyBook, t->getButtonAction().kind);
    EXPECT_EQ(0, t->getButtonAction().tab);

    // Raw happiness comes back and lifts the total over the mark although the higher tax stays.
    economy->satisfy(nullptr, "home", 1.0f);
    EXPECT_EQ(nullptr, ticket(game::TicketType_HappynessDown));
}

TEST_F(EconomyTest, ListenersHearChangesLastFirstAndNothingForRepeats)
{
    std::vector<std::string> log;
    HappinessLog a(&log, "a");
    HappinessLog b(&log, "b");
    economy->addListener(&a);
    economy->addListener(&b);
    economy->addNeed("water", 1, 1.0f);
    economy->addWish("tavern", 1, 3.0f);
    economy->recalculate();
    log.clear();

    economy->satisfy(nullptr, "water", 1.0f);  // same sample: nothing
    economy->satisfy(nullptr, "unknown", 0.0f);
    EXPECT_TRUE(log.empty());

    economy->satisfy(nullptr, "water", 0.8f);
    // b was added last and is called first. Both listeners hear the changed value before either
    // hears the new happiness.
    EXPECT_EQ((std::vector<std::string>{"b:water", "a:water", "b:happiness", "a:happiness"}), log);
    EXPECT_FLOAT_EQ(0.8f, a.lastValue);
    EXPECT_FLOAT_EQ(economy->getHappiness(), a.last);
    economy->removeListener(&a);
    economy->removeListener(&b);
}

TEST_F(EconomyTest, UnknownNamesReadAsZero)
{
    // An unknown name gives a null object but a value of 0, so callers that need only the number
    // can skip the null check.
    EXPECT_EQ(nullptr, economy->getSatisfaction("nothing"));
    EXPECT_FLOAT_EQ(0.0f, economy->getSatisfactionValue("nothing"));
    economy->addWish("church", 2, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, economy->getSatisfactionValue("church"));
    EXPECT_FALSE(economy->getSatisfaction("church")->isNeed());
}

// A minimal unit that registers as its own listener, so the test can read what a visit reported to
// the unit itself. Saving and set-up do nothing because no test here needs them.
class Visitor : public game::map::Unit, public game::map::UnitListener {
public:
    Visitor() { addListener(this); }
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    void onUnitSatisfactionChanged(game::map::Unit* unit, Satisfaction* s, float amount) override
    {
        EXPECT_EQ(this, unit);
        // to_string writes six decimals, so amounts are compared as text at that precision.
        heard.push_back(s->getId() + ":" + std::to_string(amount));
    }
    std::vector<std::string> heard;
};

class VisitLog : public game::map::BuildingListener {
public:
    void onVisitorSatisfied(Satisfaction* s, float amount) override
    {
        heard.push_back(s->getId() + ":" + std::to_string(amount));
    }
    std::vector<std::string> heard;
};

TEST_F(EconomyTest, BuildingConditionScalesTheSample)
{
    struct Case {
        float durability;
        float sample;
    };
    // In these rows a durability of 0.6 or better passes the full 0.8, 0.3 passes half, and 0
    // passes nothing but is still reported with amount 0. The second and third rows repeat the 0.8
    // already stored, which covers an unchanged sample.
    const Case cases[] = {{1.0f, 0.8f}, {0.9f, 0.8f}, {0.6f, 0.8f}, {0.3f, 0.4f}, {0.0f, 0.0f}};
    game::map::BuildingClass churchClass("test_church", 3, 3, 0);
    economy->addWish("church", 1, 0.5f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.durability);
        game::map::Building church("test_church", &churchClass);
        church.setDurability(c.durability);
        VisitLog visits;
        church.addListener(&visits);
        Visitor unit;
        economy->satisfyAtBuilding(&unit, &church, "church", 0.8f);
        EXPECT_FLOAT_EQ(c.sample, economy->getSatisfactionValue("church"));
        EXPECT_EQ(std::vector<std::string>{"church:" + std::to_string(c.sample)}, visits.heard);
        // The unit hears it whether or not the sample changed.
        EXPECT_EQ(std::vector<std::string>{"church:" + std::to_string(c.sample)}, unit.heard);
        economy->satisfyAtBuilding(&unit, &church, "church", 0.8f);
        EXPECT_EQ(2u, unit.heard.size());
        // An unknown name reaches nobody.
        economy->satisfyAtBuilding(&unit, &church, "nothing", 0.8f);
        EXPECT_EQ(2u, visits.heard.size());
        EXPECT_EQ(2u, unit.heard.size());
        // visits is destroyed before church, so it has to be taken off the building while both
        // still exist.
        church.removeListener(&visits);
    }
}

TEST_F(EconomyTest, SatisfyingWithoutABuildingCountsNothing)
{
    economy->addWish("church", 1, 1.0f);
    // A missing building counts as a sample of 0 and not as no sample, so the single slot falls
    // from 1.0 to 0. A null unit is accepted as well.
    economy->satisfyAtBuilding(nullptr, nullptr, "church", 1.0f);
    EXPECT_FLOAT_EQ(0.0f, economy->getSatisfactionValue("church"));
}

TEST_F(EconomyTest, ChunkKeepsTheRingOrderAndTheTaxRate)
{
    economy->addNeed("water", 3, 1.0f);
    economy->addWish("church", 2, 0.0f);
    economy->satisfy(nullptr, "water", 0.1f);
    economy->satisfy(nullptr, "water", 0.2f);
    economy->satisfy(nullptr, "water", 0.3f);
    economy->satisfy(nullptr, "water", 0.4f);  // oldest to newest: 0.2, 0.3, 0.4
    economy->satisfy(nullptr, "church", 1.0f);
    economy->setTaxRate(0.4f);

    std::unique_ptr<game::DataChunk> chunk(economy->serialize());
    EXPECT_EQ(game::SaveGameData_Economy, chunk->getId());
    int32_t needs = 0;
    chunk->read(&needs);
    EXPECT_EQ(1, needs);
    EXPECT_EQ("water", chunk->readString());
    int32_t count = 0;
    int32_t again = 0;
    chunk->read(&count);
    // The count is stored twice, and both copies must be read to reach the samples.
    chunk->read(&again);
    EXPECT_EQ(3, count);
    EXPECT_EQ(3, again);
    float samples[3];
    for (float& s : samples) chunk->read(&s);
    EXPECT_FLOAT_EQ(0.2f, samples[0]);
    EXPECT_FLOAT_EQ(0.3f, samples[1]);
    EXPECT_FLOAT_EQ(0.4f, samples[2]);

    std::string bytes;
    ASSERT_TRUE(chunk->toBytes(bytes));
    std::unique_ptr<game::DataChunk> copy(game::DataChunk::fromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(copy);

    // Calling reset with a new game alone would construct it while the old one still existed. The
    // new economy then needs the same names and ring sizes as the saved one before it can load the
    // chunk.
    game.reset();
    game.reset(new GameInstance());
    Economy& loaded = game->getEconomy();
    loaded.addNeed("water", 3, 1.0f);
    loaded.addWish("church", 2, 0.0f);
    ASSERT_TRUE(loaded.deserialize(copy.get()));
    EXPECT_FLOAT_EQ(0.4f, loaded.getTaxRate());
    EXPECT_FLOAT_EQ(0.3f, loaded.getSatisfactionValue("water"));
    EXPECT_FLOAT_EQ(0.5f, loaded.getSatisfactionValue("church"));
    // The newest sample is the last one read: the next sample replaces the oldest (0.2).
    loaded.satisfy(nullptr, "water", 0.5f);
    // This gives 0.4. Had the new sample replaced 0.4 instead of the oldest, the average would be
    // (0.2 + 0.3 + 0.5) / 3, about 0.33.
    EXPECT_FLOAT_EQ((0.3f + 0.4f + 0.5f) / 3.0f, loaded.getSatisfactionValue("water"));
}

TEST_F(EconomyTest, ChunksThatDoNotMatchTheSetUpChangeNothing)
{
    // Builds a chunk with one need, no wishes and a tax rate of 0.9. count is the number the chunk
    // claims and samples the number it holds, so the two can disagree. The int32_t casts fix the
    // width of the fields, and the caller owns the result.
    auto buildChunk = [](uint16_t id, std::string const& name, int32_t count, int32_t samples) {
        game::DataChunk* c = new game::DataChunk(game::DataChunkType_Data, id, 0);
        c->write(int32_t(1));
        c->writeString(name);
        c->write(count);
        c->write(count);
        for (int32_t i = 0; i < samples; ++i) c->write(0.0f);
        c->write(int32_t(0));
        c->write(0.9f);
        return c;
    };
    struct Case {
        const char* what;
        uint16_t id;
        const char* name;
        int32_t count;
        int32_t samples;
    };
    // In the last row one float is missing, so everything after the samples sits one value too
    // early and the data ends before a full read.
    const Case cases[] = {
        {"other chunk id", game::SaveGameData_Resources, "water", 2, 2},
        {"need not configured", game::SaveGameData_Economy, "fire", 2, 2},
        {"sample count differs", game::SaveGameData_Economy, "water", 3, 3},
        {"samples missing", game::SaveGameData_Economy, "water", 2, 1},
    };
    economy->addNeed("water", 2, 1.0f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<game::DataChunk> chunk(buildChunk(c.id, c.name, c.count, c.samples));
        // The rows share one economy, so ring and tax rate must still have their starting values
        // after each refusal; a partly applied chunk would show here.
        EXPECT_FALSE(economy->deserialize(chunk.get()));
        EXPECT_FLOAT_EQ(1.0f, economy->getSatisfactionValue("water"));
        EXPECT_FLOAT_EQ(0.25f, economy->getTaxRate());
    }
    // The same builder with matching arguments is accepted, so the refusals come from what each
    // row alters.
    std::unique_ptr<game::DataChunk> good(buildChunk(game::SaveGameData_Economy, "water", 2, 2));
    EXPECT_TRUE(economy->deserialize(good.get()));
    EXPECT_FLOAT_EQ(0.0f, economy->getSatisfactionValue("water"));
    EXPECT_FLOAT_EQ(0.9f, economy->getTaxRate());
}

}  // namespace
