// The townsfolk's jobs: only townies take them, and taking one changes into its costume.
#include <gtest/gtest.h>

#include "kelmora/units/jobs.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
namespace r = kelmora::resources;

// Each job is asked about three units: one with a townie controller, one with an animal controller
// and one with no controller at all. A job that looked at the skin alone, or followed the
// controller without a null check, would not get through all three.
TEST_F(ContentTown, OnlyTowniesTakeTownieJobs)
{
    kelmora::ProductionUnit baker("miller", {{&r::flour, 2}}, {&r::bread, 3});
    kelmora::ConstructionWorker worker;
    contenttest::TestUnit* townie = addUnit("townie", 18, 18);
    contenttest::TestUnit* deer = addUnit("animal", 19, 18);
    contenttest::TestUnit bare("townie");
    bare.setController(nullptr);
    // The casts give both list elements the same pointer type; a braced list of two different
    // classes' pointers would not deduce one for the loop.
    for (game::map::UnitClass const* job :
         {static_cast<game::map::UnitClass const*>(&baker), static_cast<game::map::UnitClass const*>(&worker)}) {
        EXPECT_TRUE(job->acceptsUnit(townie));
        EXPECT_FALSE(job->acceptsUnit(deer));
        EXPECT_FALSE(job->acceptsUnit(&bare));
    }
}

TEST_F(ContentTown, TakingAJobChangesIntoItsCostume)
{
    struct Case {
        game::map::UnitClass* job;
        const char* skin;
        const char* icon;
    };
    kelmora::ProductionUnit baker("miller", {{&r::flour, 2}}, {&r::bread, 3});
    kelmora::HarvesterUnit farmer("farmer", {&r::corn, 4});
    kelmora::MinerUnit miner("craftsman", &r::ore);
    kelmora::CarpenterUnit carpenter;
    kelmora::CollectorUnit collector;
    kelmora::HunterUnit hunter;
    kelmora::TransporterUnit transporter;
    kelmora::ConstructionWorker worker;
    const Case cases[] = {{&baker, "miller", "bread"},
                          {&farmer, "farmer", "corn"},
                          {&miner, "craftsman", "ore"},
                          {&carpenter, "craftsman", "repair"},
                          {&collector, "sheriff", "coins"},
                          {&hunter, "hunter", "meat"},
                          {&transporter, "townie", "transporting"},
                          {&worker, "townie", "constructing"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.skin);
        contenttest::TestUnit unit("townie");
        // A fresh unit for each case, so no state, timer or skin carries over from the job before.
        // The skin "nobody" matters for the transporter and the construction worker, whose costume
        // is "townie": the unit must have been given it by onUnitAssigned.
        unit.setSkin("nobody");
        c.job->onUnitAssigned(&unit);
        EXPECT_EQ(c.skin, unit.getSkin());
        EXPECT_EQ(game::map::Unit_ChangingClothes, unit.getState());
        EXPECT_FLOAT_EQ(2.5f, unit.getTimer());
        EXPECT_EQ(c.skin, c.job->getSkin());
        EXPECT_EQ(c.icon, c.job->getOutputIcon());
    }
    // Neither constructor call above names a time, so these are the defaults: 15 for a harvest, 1
    // for production.
    EXPECT_FLOAT_EQ(15.0f, farmer.getHarvestTime());
    EXPECT_FLOAT_EQ(1.0f, baker.getWorkTime());
}

}  // namespace
