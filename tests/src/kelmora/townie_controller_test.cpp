// The townie controller: fatigue and need levels over time, the work wish, and the order in
// which a townsperson chooses between complaining, work, needs and leisure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelmora/units/jobs.h"
#include "townsfolk_fixture.h"
#include "zkutil/weighted_choice.h"

namespace townsfolktest {
namespace {

// The alias gives these tests a suite name of their own while they run on the shared fixture.
typedef TownsfolkTown TownieControllerTest;

// The fields a townie's and a woman's controller count down, in one order.
std::vector<float> fieldsOf(kelmora::TownieController const* c)
{
    // The position in this list is the number printed when a comparison fails: field 0 is fatigue
    // for a townie but homeLevel for a woman, who has no fatigue here.
    return {c->fatigue,     c->homeLevel,       c->entertainmentLevel, c->religionLevel,
            c->tavernLevel, c->decorationLevel, c->complainCountdown};
}

std::vector<float> fieldsOf(kelmora::FemaleController const* c)
{
    return {c->homeLevel,   c->foodLevel,    c->waterLevel,   c->entertainmentLevel, c->religionLevel,
            c->marketLevel, c->clothesLevel, c->jewelryLevel, c->decorationLevel,    c->complainCountdown};
}

// Every need at 0.9 and the complaint 100 s away.
void fillLevels(kelmora::TownieController* c)
{
    c->homeLevel = c->entertainmentLevel = c->religionLevel = c->tavernLevel = c->decorationLevel = 0.9f;
    // 100 s outlast the longest wait compared below, 3600 frames of 1/60 s, so the countdown stays
    // above zero throughout.
    c->complainCountdown = 100.0f;
}

void fillLevels(kelmora::FemaleController* c)
{
    c->homeLevel = c->foodLevel = c->waterLevel = c->entertainmentLevel = c->religionLevel = c->marketLevel =
        c->clothesLevel = c->jewelryLevel = c->decorationLevel = 0.9f;
    c->complainCountdown = 100.0f;
}

// Two controllers of one kind end with the same fields, to the bit.
template <class Controller>
void expectSameFields(Controller const* a, Controller const* b, std::string const& what)
{
    // Both vectors come from the same overload and so have equal length. EXPECT_EQ compares the
    // floats exactly, without the tolerance of EXPECT_FLOAT_EQ, because a replay must reproduce
    // even the rounding.
    const std::vector<float> first = fieldsOf(a);
    const std::vector<float> second = fieldsOf(b);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], second[i]) << what << " field " << i;
    }
}

TEST_F(TownieControllerTest, FatigueFollowsTheActiveTaskWithinItsBounds)
{
    Unit* u = townie(18, 18);
    kelmora::TownieController* c = townieOf(u);
    // No active task: fatigue stays, levels fall.
    c->update(u, 60.0f);
    EXPECT_EQ(0.0f, c->fatigue);
    // The levels start at 1, so one minute shows each rate: home loses 0.2, entertainment 0.1,
    // religion and decoration 0.15, the tavern 0.3. The complaint countdown goes from 30 to -30
    // and does not stop at zero.
    EXPECT_NEAR(0.8f, c->homeLevel, 1e-5f);
    EXPECT_NEAR(0.9f, c->entertainmentLevel, 1e-5f);
    EXPECT_NEAR(0.85f, c->religionLevel, 1e-5f);
    EXPECT_NEAR(0.7f, c->tavernLevel, 1e-5f);
    EXPECT_NEAR(0.85f, c->decorationLevel, 1e-5f);
    EXPECT_NEAR(-30.0f, c->complainCountdown, 1e-4f);

    // Fatigue depends on the active task's weight, so the task has to be started and not just
    // queued. Its huge duration keeps it active for the whole test, and the pointer is kept to
    // change the weight between cases.
    kelmora::IdleTask* hold = new kelmora::IdleTask(u);
    hold->setDuration(1e9f);
    u->addTask(hold);
    ASSERT_TRUE(u->startNextTask());
    struct Case {
        float weight;
        float start;
        float seconds;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 60.0f, 0.2f},      // work tires 0.2 a minute
        {-3.0f, 1.0f, 60.0f, 0.4f},     // a visit rests 0.6 a minute
        {1.0f, 1.9f, 120.0f, 2.0f},     // never above 2
        {-3.0f, -0.5f, 600.0f, -1.0f},  // never below -1
        {0.0f, 0.7f, 60.0f, 0.7f},      // holding still changes nothing
    };
    for (Case const& k : cases) {
        hold->setWeight(k.weight);
        c->fatigue = k.start;
        // One-second steps make the bounds apply on the way and not just at the end. From 1.9 the
        // limit of 2 is reached after 30 of 120 s; from -0.5, at 0.01 a second, -1 is reached
        // after 50 of 600 s.
        for (int i = 0; i < static_cast<int>(k.seconds); ++i) {
            c->update(u, 1.0f);
        }
        EXPECT_NEAR(k.expected, c->fatigue, 1e-4f) << k.weight << " from " << k.start;
    }
    // Scenario modifiers scale effort and rest.
    game->setModifier("mod_effort", 200);
    hold->setWeight(1.0f);
    c->fatigue = 0.0f;
    c->update(u, 60.0f);
    EXPECT_NEAR(0.4f, c->fatigue, 1e-5f);
}

// Townsfolk who wait skip the frames in which their controllers only count down (a unit
// with a drawable takes part in every frame): their levels and fatigue, read during the
// wait and after it, are those of townsfolk kept in every frame, to the bit.
TEST_F(TownieControllerTest, WaitingAsleepCountsDownAsEveryFrameDoes)
{
    // In each pair index 0 may sleep through frames and index 1 is the reference that is kept
    // awake. Everything else about the two must be equal, or the comparison means nothing.
    Unit* men[2] = {townie(18, 18), townie(20, 18)};
    Unit* women[2] = {woman(18, 22), woman(20, 22)};
    for (Unit* u : {men[0], men[1], women[0], women[1]}) {
        kelmora::IdleTask* hold = new kelmora::IdleTask(u);
        hold->setDuration(1e9f);
        // The men work, so their fatigue has to rise during the wait as well as their levels fall.
        // The women just hold still.
        hold->setWeight(u == men[0] || u == men[1] ? 1.0f : 0.0f);
        u->addTask(hold);
        ASSERT_TRUE(u->startNextTask());
    }
    // Called for its side effect: once a unit has a drawable it takes part in every frame.
    men[1]->getDrawable();
    women[1]->getDrawable();
    for (Unit* u : men) {
        townieOf(u)->fatigue = 0.1f;
        fillLevels(townieOf(u));
    }
    for (Unit* u : women) {
        fillLevels(femaleOf(u));
    }
    // The sleeper's fields must be current at the moment they are read, although it has skipped
    // frames since the last read. Reading in the middle of a wait must not disturb the frames that
    // follow either.
    auto same = [&](int frame) {
        const std::string when = " at frame " + std::to_string(frame);
        expectSameFields(townieOf(men[1]), townieOf(men[0]), "townie" + when);
        expectSameFields(femaleOf(women[1]), femaleOf(women[0]), "female" + when);
    };
    // Read now and then during the wait (the sleepers catch up to the frame), and at its end.
    for (int frame = 1; frame <= 3600; ++frame) {
        game->update(1.0f / 60.0f);
        // 613 does not divide 3600, so the reads fall at uneven points of the wait (613, 1226, up
        // to 3065) and the last frame is compared separately.
        if (frame % 613 == 0) {
            same(frame);
        }
    }
    same(3600);
    // Two pairs that both stood still would also be equal, so the sleeper must have moved. After a
    // minute homeLevel is near 0.9 - 0.2 = 0.7 and fatigue near 0.1 + 0.2 = 0.3.
    EXPECT_LT(townieOf(men[0])->homeLevel, 0.8f);
    EXPECT_GT(townieOf(men[0])->fatigue, 0.15f);
}

// A sleeper's skipped frames replayed at once end in the very fields of as many updates:
// with and without a task, fatigue pressed against either bound, under scenario modifiers.
TEST_F(TownieControllerTest, ReplayedFramesEndAsFrameByFrame)
{
    // Modifiers other than 100 make the replay use the scaled rates too, for the men's effort and
    // for the women's food.
    game->setModifier("mod_effort", 150);
    game->setModifier("mod_consumption_rate_food", 300);
    struct Case {
        bool task;
        float weight;
        float fatigue;
        int frames;
    };
    // With effort at 150 percent, weight 1 tires 0.3 a minute, so 1.99 reaches the bound of 2
    // after about 2 of the 15 s that 900 frames last. The remaining frames are spent pressed
    // against it.
    const Case cases[] = {
        {false, 0.0f, 0.5f, 1},   {false, 0.0f, 0.5f, 700},   {true, 1.0f, 0.1f, 1},
        {true, 1.0f, 1.99f, 900}, {true, -3.0f, -0.98f, 900}, {true, 0.0f, 0.3f, 250},
    };
    int x = 14;
    for (Case const& k : cases) {
        Unit* men[2] = {townie(x, 18), townie(x + 2, 18)};
        Unit* women[2] = {woman(x, 22), woman(x + 2, 22)};
        x += 4;
        for (Unit* u : {men[0], men[1]}) {
            if (k.task) {
                kelmora::IdleTask* hold = new kelmora::IdleTask(u);
                hold->setDuration(1e9f);
                hold->setWeight(k.weight);
                u->addTask(hold);
                ASSERT_TRUE(u->startNextTask());
            }
            townieOf(u)->fatigue = k.fatigue;
            fillLevels(townieOf(u));
        }
        for (Unit* u : women) {
            fillLevels(femaleOf(u));
        }
        const float dt = 1.0f / 60.0f;
        // Repeated float additions round at every step, so one multiplication by the number of
        // frames would not end in the same bits. The replay gets the same dt and the frame count,
        // and has to match this loop exactly.
        for (int i = 0; i < k.frames; ++i) {
            townieOf(men[0])->update(men[0], dt);
            femaleOf(women[0])->update(women[0], dt);
        }
        townieOf(men[1])->replayFrames(men[1], dt, static_cast<uint64_t>(k.frames));
        femaleOf(women[1])->replayFrames(women[1], dt, static_cast<uint64_t>(k.frames));
        kelmora::TownieController const* m1 = townieOf(men[1]);
        const std::string what = ", weight " + std::to_string(k.weight) + ", " + std::to_string(k.frames) + " frames";
        expectSameFields(townieOf(men[0]), m1, "townie" + what);
        expectSameFields(femaleOf(women[0]), femaleOf(women[1]), "female" + what);
        // Fatigue stays put without a task or with weight 0, and both kinds of case carry weight 0
        // here. The others must show a change, or equality would prove little.
        if (k.frames > 1 && k.weight != 0.0f) {
            EXPECT_NE(k.fatigue, m1->fatigue);
        }
    }
}

TEST_F(TownieControllerTest, EnergyAtOneHalfNeverFlipsTheWorkWish)
{
    Unit* u = townie(18, 18);
    kelmora::TownieController* c = townieOf(u);
    struct Case {
        float fatigue;
        bool wants;
        bool drawsNumber;
    };
    // Energy is one minus fatigue, so 0.9 means energy 0.1. At exactly one half neither wish may
    // change, whatever the seed.
    const Case cases[] = {{0.5f, true, false}, {0.5f, false, false}, {0.9f, true, true}, {0.1f, false, true}};
    for (Case const& k : cases) {
        int flipped = 0;
        for (unsigned int seed = 1; seed <= 200; ++seed) {
            zkutil::globalRand.setSeed(seed);
            c->fatigue = k.fatigue;
            c->wantsToWork = k.wants;
            // The generator's state is copied before the request, so the copy foretells the number
            // the controller will draw without using it up.
            const unsigned int before = zkutil::globalRand.getState();
            zkutil::Rand copy(before);
            const float drawn = copy.nextFloat();
            request(u);
            flipped += c->wantsToWork != k.wants ? 1 : 0;
            if (k.drawsNumber) {
                // Energy 0.1 stops wanting work when r > 0.2; energy 0.9 starts when r < 0.8.
                EXPECT_EQ(k.wants ? drawn > 0.2f : drawn < 0.8f, c->wantsToWork != k.wants);
            }
        }
        if (!k.drawsNumber) {
            EXPECT_EQ(0, flipped) << k.fatigue << k.wants;
        } else {
            // Both drawing cases flip with probability 0.8, about 160 times in 200 seeds, so more
            // than 100 is a loose lower limit.
            EXPECT_GT(flipped, 100) << k.fatigue << k.wants;
        }
    }
}

TEST_F(TownieControllerTest, NothingDueGivesHomeVisitOrStrollAndIdle)
{
    Building* home = place(house, 10, 18);
    ASSERT_TRUE(home);
    Unit* housed = townie(18, 18);
    housed->setHome(home);
    // A fresh townie has all levels at 1 and nothing due, so the request falls through to leisure.
    // With a home that is a plain visit whose empty need satisfies nothing.
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<UnitTask> task = request(housed);
        game::map::VisitBuildingTask* visit = dynamic_cast<game::map::VisitBuildingTask*>(task.get());
        ASSERT_TRUE(visit);
        EXPECT_EQ("visit_building", visit->getTypeId());
        EXPECT_EQ(home, visit->getBuilding());
        EXPECT_EQ(10.0f, visit->getVisitDuration());
        EXPECT_TRUE(visit->getVisitInside());
        EXPECT_TRUE(visit->getNeed().empty());
    }

    Unit* homeless = townie(20, 20);
    // The fixed seed makes the split between strolling and idling repeatable.
    zkutil::globalRand.setSeed(4242);
    std::map<std::string, int> kinds;
    for (int i = 0; i < 400; ++i) {
        std::unique_ptr<UnitTask> task = request(homeless);
        ++kinds[task->getTypeId()];
        if (kelmora::CruiseTask* cruise = dynamic_cast<kelmora::CruiseTask*>(task.get())) {
            EXPECT_EQ(10, cruise->getMaxNodes());
            EXPECT_EQ(8, cruise->getDirections());
        } else if (kelmora::IdleTask* idle = dynamic_cast<kelmora::IdleTask*>(task.get())) {
            EXPECT_GE(idle->getDuration(), 6.0f);
            EXPECT_LE(idle->getDuration(), 10.0f);
        }
    }
    // The sum of 400 rules out a third kind of task. An even choice gives 200 strolls with a
    // standard deviation of 10, so the margin of 40 is four deviations wide.
    EXPECT_EQ(400, kinds["cruise"] + kinds["idle"]);
    EXPECT_NEAR(200, kinds["cruise"], 40);
}

TEST_F(TownieControllerTest, StandingAtHomeKeepsTheDueHomeLevel)
{
    Building* home = place(house, 10, 18);
    ASSERT_TRUE(home);
    Unit* u = townie(10, 18);
    u->setHome(home);
    // A level below zero is due, but a townie standing in the home leaves it as it is: no reset to
    // 1, no recorded sample, just the ordinary leisure visit.
    townieOf(u)->homeLevel = -0.25f;
    std::unique_ptr<UnitTask> task = request(u);
    EXPECT_EQ(-0.25f, townieOf(u)->homeLevel);
    EXPECT_EQ("visit_building", task->getTypeId());  // the plain visit, not the home need
    EXPECT_EQ(0, recorder.count(kelmora::needs::decay));
    // Away from home the need is handled: a home visit satisfying "decay".
    u->setPosition(18, 18);
    task = request(u);
    EXPECT_EQ(1.0f, townieOf(u)->homeLevel);
    kelmora::VisitHomeTask* visit = dynamic_cast<kelmora::VisitHomeTask*>(task.get());
    ASSERT_TRUE(visit);
    EXPECT_EQ(kelmora::needs::decay, visit->getNeed());
    EXPECT_EQ(1.0f, visit->getValue());
    // Homeless on a bare tile counts as being at home; on a street or building it records 0.
    Unit* homeless = townie(20, 20);
    // A level of exactly 0 already counts as due, as the reset to 1 on the house tile shows. On
    // the bare tile it remains 0 because the need is not handled there.
    townieOf(homeless)->homeLevel = 0.0f;
    request(homeless);
    EXPECT_EQ(0.0f, townieOf(homeless)->homeLevel);
    // One tile in from the house's corner at (10, 18), and so still on the building. The homeless
    // townie now counts as away from home, which leaves the one decay sample of this test.
    homeless->setPosition(11, 19);
    request(homeless);
    EXPECT_EQ(1.0f, townieOf(homeless)->homeLevel);
    EXPECT_EQ(1, recorder.count(kelmora::needs::decay));
}

TEST_F(TownieControllerTest, WonComplaintPreemptsWork)
{
    makeUnhappy();
    ASSERT_FLOAT_EQ(0.5f, game->getEconomy().getComplainProbability());
    Unit* u = townie(18, 18);
    u->setUnitClass(&job);
    int complaints = 0;
    for (unsigned int seed = 1; seed <= 200; ++seed) {
        zkutil::globalRand.setSeed(seed);
        // The request puts the countdown back to 30, so it must be made overdue again for each
        // seed.
        townieOf(u)->complainCountdown = -0.5f;
        // The roll has to be read before the request, which uses it up. Below the probability of
        // 0.5 the townie complains; otherwise the job is asked for work exactly once.
        const float roll = peekFloat();
        const int before = job.requests;
        std::unique_ptr<UnitTask> task = request(u);
        const bool complained = dynamic_cast<kelmora::ComplainTask*>(task.get()) != nullptr;
        EXPECT_EQ(roll < 0.5f, complained) << seed;
        EXPECT_EQ(complained ? before : before + 1, job.requests);
        // The countdown restarts whether the roll was won or lost, so a lost roll also waits
        // another 30 s.
        EXPECT_EQ(30.0f, townieOf(u)->complainCountdown);
        complaints += complained ? 1 : 0;
    }
    EXPECT_NEAR(100, complaints, 30);
    // Before the countdown runs out nobody complains.
    townieOf(u)->complainCountdown = 0.0f;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(nullptr, dynamic_cast<kelmora::ComplainTask*>(request(u).get()));
    }
}

TEST_F(TownieControllerTest, WorkPreemptsEveryNeed)
{
    Building* home = place(house, 10, 18);
    place(*tavern, 24, 18);
    place(fountain, 22, 22);
    Unit* u = townie(18, 18);
    u->setHome(home);
    u->setUnitClass(&job);
    kelmora::TownieController* c = townieOf(u);
    // Everything is overdue at once, so any need the controller looked at before work would show
    // as a level reset to 1. All five staying at -0.5, with no sample recorded, proves that work
    // came first.
    c->homeLevel = c->tavernLevel = c->religionLevel = c->entertainmentLevel = c->decorationLevel = -0.5f;
    std::unique_ptr<UnitTask> task = request(u);
    EXPECT_EQ(1.0f, task->getWeight());
    EXPECT_EQ("idle", task->getTypeId());
    for (float level : {c->homeLevel, c->tavernLevel, c->religionLevel, c->entertainmentLevel, c->decorationLevel}) {
        EXPECT_EQ(-0.5f, level);
    }
    EXPECT_TRUE(recorder.samples.empty());
    // A work house of a decaying class with its durability used up gives no work: the needs
    // come next.
    BuildingClass worn("test_worn", 2, 2, 0);
    // The decay rate matters: the rule concerns a workplace of a decaying class whose durability
    // is zero. The job is then not even asked, and homeLevel is reset because the needs get their
    // turn.
    worn.setDecayRate(0.01f);
    worn.setMaxWorkers(2);
    Building* workplace = place(worn, 10, 22);
    ASSERT_TRUE(workplace);
    u->setWorkHouse(workplace);
    workplace->setDurability(0.0f);
    const int before = job.requests;
    task = request(u);
    EXPECT_EQ(before, job.requests);
    EXPECT_NE("idle", task->getTypeId());
    EXPECT_EQ(1.0f, c->homeLevel);
    // The class is a local of this test, so its building must go first. The unit lets go of it,
    // the map releases it, and then the test deletes it.
    u->setWorkHouse(nullptr);
    map->remove(workplace);
    delete workplace;
}

TEST_F(TownieControllerTest, NeedCandidatesComeInTheirOrder)
{
    Building* home = place(house, 10, 18);
    Building* deco = place(fountain, 22, 22);
    Building* tav = place(*tavern, 24, 16);
    Building* chu = place(*church, 14, 24);
    // Clear of (18, 18) also for the catalogue's 5 x 5 site: the townie stands outside it.
    Building* jou = place(*jousting, 13, 13);
    ASSERT_TRUE(home && deco && tav && chu && jou);
    Unit* u = townie(18, 18);
    u->setHome(home);
    std::set<int> seen;
    for (unsigned int seed = 1; seed <= 60; ++seed) {
        zkutil::globalRand.setSeed(seed);
        kelmora::TownieController* c = townieOf(u);
        // A request sets the due levels back to 1, so all five are made due again for each seed.
        c->homeLevel = c->tavernLevel = c->religionLevel = c->entertainmentLevel = c->decorationLevel = -0.1f;
        // The only number drawn is the choice among five candidates of weight 1.
        const int index = std::min(4, static_cast<int>(peekFloat() * 5.0f));
        std::unique_ptr<UnitTask> task = request(u);
        seen.insert(index);
        game::map::VisitBuildingTask* visit = dynamic_cast<game::map::VisitBuildingTask*>(task.get());
        ASSERT_TRUE(visit);
        // The order is decoration, home, tavern, church, jousting. Reordering the candidates
        // changes what a given seed produces. The first two name a building, the other three are
        // checked by building class.
        switch (index) {
        case 0:
            EXPECT_EQ("visit_deco", task->getTypeId());
            EXPECT_EQ(deco, visit->getBuilding());
            EXPECT_FALSE(visit->getVisitInside());
            break;
        case 1:
            EXPECT_EQ("visit_home", task->getTypeId());
            EXPECT_EQ(home, visit->getBuilding());
            break;
        case 2: {
            EXPECT_EQ("visit_building_consume", task->getTypeId());
            EXPECT_EQ(tavern.get(), visit->getBuildingClass());
            game::map::VisitBuildingAndConsumeTask* drink =
                static_cast<game::map::VisitBuildingAndConsumeTask*>(task.get());
            EXPECT_EQ(&r::juice, drink->getConsumed().resource);
            EXPECT_EQ(1.0f, drink->getConsumed().amount);
            break;
        }
        case 3:
            EXPECT_EQ(church.get(), visit->getBuildingClass());
            EXPECT_EQ(kelmora::needs::religion, visit->getNeed());
            EXPECT_EQ(1.0f, visit->getValue());  // 50 x 1 church / 1 inhabitant, cut to 1
            EXPECT_EQ(10.0f, visit->getVisitDuration());
            break;
        default:
            EXPECT_EQ(jousting.get(), visit->getBuildingClass());
            EXPECT_EQ(kelmora::needs::entertainment, visit->getNeed());
            EXPECT_EQ(15.0f, visit->getVisitDuration());
            break;
        }
    }
    // Sixty seeds must have reached each of the five positions, or some branch above was not
    // tested.
    EXPECT_EQ(5u, seen.size());
}

TEST_F(TownieControllerTest, SharesFollowTheCensus)
{
    Building* chu = place(*church, 14, 24);
    ASSERT_TRUE(chu);
    Unit* u = townie(18, 18);
    // Counting starts at 1 because u is the first inhabitant, which makes 120 in all. The ten
    // animals would lower the share to 50/130 if they were counted.
    for (int i = 1; i < 120; ++i) {
        townie(18 + i % 5, 18 + i % 4);
    }
    for (int i = 0; i < 10; ++i) {
        resident(19, 19, new kelmora::AnimalController(false));  // animals are no inhabitants
    }
    kelmora::TownieController* c = townieOf(u);
    struct Case {
        int inhabitants;
        float share;
    };
    // 50 x 1 church / inhabitants, raised to 0.1.
    const Case cases[] = {{120, 50.0f / 120.0f}, {1000, 0.1f}};
    for (Case const& k : cases) {
        // The first case already has its 120 townies and adds none; the second adds 880. There 50
        // / 1000 = 0.05 lies under the floor and is raised to 0.1.
        for (int i = map->countInhabitants(); i < k.inhabitants; ++i) {
            townie(18 + i % 5, 18 + i % 4);
        }
        c->religionLevel = -0.1f;
        std::unique_ptr<UnitTask> task = request(u);
        auto* prayer = dynamic_cast<game::map::VisitBuildingTask*>(task.get());
        ASSERT_TRUE(prayer);
        EXPECT_FLOAT_EQ(k.share, prayer->getValue()) << k.inhabitants;
    }
}

TEST_F(TownieControllerTest, MissingChurchIsRecordedOncePerCycle)
{
    Unit* u = townie(18, 18);
    kelmora::TownieController* c = townieOf(u);
    c->religionLevel = -0.1f;
    request(u);
    ASSERT_EQ(1, recorder.count(kelmora::needs::religion));
    EXPECT_EQ(0.0f, recorder.samples.back().second);
    // The level goes back to 1 although no church was found. This is what keeps the next request
    // from recording the same lack again.
    EXPECT_EQ(1.0f, c->religionLevel);
    request(u);
    EXPECT_EQ(1, recorder.count(kelmora::needs::religion));
    // 400 s at 0.15 a minute take off 1.0, which brings the level down to zero, where it is due.
    c->update(u, 400.0f);  // 0.15 a minute: due again
    request(u);
    EXPECT_EQ(2, recorder.count(kelmora::needs::religion));
}

TEST_F(TownieControllerTest, InitialisationsDrawTheirLevels)
{
    Unit* u = townie(18, 18);
    kelmora::TownieController* c = townieOf(u);
    zkutil::globalRand.setSeed(77);
    // A second generator with the same seed yields the same numbers, so the expected values depend
    // on the order of the draws: home, entertainment, religion, tavern, decoration, then fatigue.
    zkutil::Rand copy(77);
    c->initializeForSpawn(u);
    for (float level : {c->homeLevel, c->entertainmentLevel, c->religionLevel, c->tavernLevel, c->decorationLevel}) {
        EXPECT_EQ(0.5f * copy.nextFloat(), level);
    }
    EXPECT_EQ(0.25f * copy.nextFloat(), c->fatigue);
    EXPECT_TRUE(c->wantsToWork);
    EXPECT_EQ(30.0f, c->complainCountdown);
    // No new seed is set, so both generators go on from where the spawn left them. A draw too many
    // in either call would shift every value after it.
    c->initializeForNewGame(u);
    for (float level : {c->homeLevel, c->entertainmentLevel, c->religionLevel, c->tavernLevel, c->decorationLevel}) {
        EXPECT_EQ(copy.nextFloat(), level);
    }
    // One draw decides both fields. A draw of 0.6 gives fatigue 0.45 and a wish to work; 0.8 gives
    // 0.6 and none.
    const float fatigue = 0.75f * copy.nextFloat();
    EXPECT_EQ(fatigue, c->fatigue);
    EXPECT_EQ(fatigue < 0.5f, c->wantsToWork);
    EXPECT_EQ(60.0f, c->complainCountdown);
}

TEST_F(TownieControllerTest, TheLeastTiredTownieIsTheFreeWorker)
{
    kelmora::TransporterUnit carrier;
    Unit* tired = townie(18, 18);
    Unit* rested = townie(19, 18);
    // The woman stands closer to the others than most, yet she must be passed over: the result is
    // one of the two townies.
    woman(20, 18);
    townieOf(tired)->fatigue = 1.5f;
    townieOf(rested)->fatigue = -0.5f;
    EXPECT_EQ(rested, map->findFreeWorker(&carrier));
    // Now both are very tired, and the less tired one is still returned: the comparison is between
    // townies, with no cut-off at these values.
    townieOf(rested)->fatigue = 1.75f;
    EXPECT_EQ(tired, map->findFreeWorker(&carrier));
}

TEST_F(TownieControllerTest, NeedsOfTheBuildingStoodInWait)
{
    Building* tav = place(*tavern, 24, 16);
    Building* chu = place(*church, 14, 24);
    Building* jou = place(*jousting, 14, 14);
    ASSERT_TRUE(tav && chu && jou);
    Unit* u = townie(18, 18);
    kelmora::TownieController* c = townieOf(u);
    struct Case {
        Building* standing;
        float* kept;
    };
    // Each building is paired with a pointer to the one level that must stay due while the townie
    // stands in it.
    const Case cases[] = {{tav, &c->tavernLevel}, {chu, &c->religionLevel}, {jou, &c->entertainmentLevel}};
    for (Case const& k : cases) {
        u->setPosition(k.standing->getTileX(), k.standing->getTileY());
        c->tavernLevel = c->religionLevel = c->entertainmentLevel = -0.2f;
        request(u);
        for (float* level : {&c->tavernLevel, &c->religionLevel, &c->entertainmentLevel}) {
            // The pointer comparison tells the kept level from the others. Both others are reset
            // to 1 by a single request, although it returns just one task, so handling a need does
            // not depend on its visit being chosen.
            EXPECT_EQ(level == k.kept ? -0.2f : 1.0f, *level) << k.standing->getClass()->getTypeId();
        }
    }
}

}  // namespace
}  // namespace townsfolktest
