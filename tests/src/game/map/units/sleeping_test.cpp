// Units asleep: the frame walk skips a quiet unit until the frame it needs a full update.
// A sleeper and its twin on the same tiles, kept awake by a drawable, must stay equal bit
// for bit (timer, position, progress, walked distance, savegame record) whenever they are
// read, whatever changes them from outside, and when the frame time changes.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "game/map/frame_schedule.h"
#include "game/map/idrawable.h"
#include "game/savegames/datachunk.h"
#include "unit_test_support.h"
#include "zkutil/rand.h"

namespace unittest {
namespace {

// Counts the frames that reach the unit.
class CountedUnit : public Unit {
public:
    void update(float dt) override
    {
        ++updates;
        Unit::update(dt);
    }
    int updates = 0;
};

// Reads a unit's timer and position in every frame walk, before or after the unit's turn.
class Watcher : public MapObject {
public:
    explicit Watcher(Unit const* unit_) : MapObject("watcher", 1, 1), unit(unit_) {}
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_EveryFrame; }
    game::drawables::IDrawable* createDrawable() override { return nullptr; }
    void initializeForNewGame() override {}
    void update(float) override
    {
        seen.push_back(unit->getTimer());
        seen.push_back(unit->getX());
        seen.push_back(unit->getY());
    }
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    Unit const* unit;
    std::vector<float> seen;
};

class SleepingTest : public UnitWorld {
protected:
    ~SleepingTest() override { game.reset(); }

    struct Pair {
        CountedUnit* sleeper;
        CountedUnit* twin;
    };
    // Both quiet: a controller and a task that do nothing while the unit is busy.
    Pair pair(int x, int y)
    {
        Pair p{add(x, y), add(x, y)};
        // A drawable is updated every frame: the twin never sleeps.
        p.twin->getDrawable();
        return p;
    }
    CountedUnit* add(int x, int y)
    {
        CountedUnit* unit = new CountedUnit();
        ScriptController* controller = new ScriptController();
        controller->acts = false;
        unit->setController(controller);
        unit->setPosition(x, y);
        map->add(unit);
        settle(unit);
        ScriptTask* task = new ScriptTask(unit, "quiet", nullptr);
        task->idleWhileBusy = true;
        unit->addTask(task);
        return unit;
    }
    static std::string record(Unit const* unit)
    {
        std::unique_ptr<game::DataChunk> chunk(
            unit->serialize(std::map<game::map::MapObject const*, unsigned short>()));
        return chunk ? chunk->getPayload() : std::string();
    }
    // Everything a frame may change, bit for bit.
    static void expectSame(Pair const& p, int frame)
    {
        auto values = [](Unit const* u) {
            return std::array<float, 6>{u->getX(),
                                        u->getY(),
                                        u->getTimer(),
                                        u->getSegmentProgress(),
                                        u->getWalkedDistance(),
                                        static_cast<float>(u->getState())};
        };
        const std::array<float, 6> a = values(p.sleeper);
        const std::array<float, 6> b = values(p.twin);
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), sizeof a)) << "frame " << frame;
        ASSERT_EQ(record(p.twin), record(p.sleeper)) << "frame " << frame;
    }
    // Frames (dt by frame number, at most limit) while the twin stays in the state, the pair
    // read every readEvery-th frame and at the end; the frames run.
    int framesWhile(Pair const& p, UnitState state, int limit, int readEvery, std::function<float(int)> const& dt,
                    int* frame)
    {
        int run = 0;
        while (p.twin->getState() == state && run < limit) {
            map->updateFrame(dt(*frame));
            ++*frame;
            ++run;
            EXPECT_EQ(p.twin->getState(), p.sleeper->getState()) << "frame " << *frame;
            if (*frame % readEvery == 0) {
                expectSame(p, *frame);
            }
        }
        expectSame(p, *frame);
        return run;
    }
    void walk(Pair const& p, Path const& path)
    {
        zkutil::globalRand.setSeed(11u);
        p.sleeper->walkPath(path);
        zkutil::globalRand.setSeed(11u);
        p.twin->walkPath(path);
    }
    // A walk in the play area with turns and a diagonal, over meadow and mud.
    Path route() const
    {
        Path path = line(14, 16, 1, 0, 8);
        for (int i = 1; i <= 5; ++i) {
            path.addNode(Coordinate(22 + i, 16 + i));
        }
        for (int i = 1; i <= 5; ++i) {
            path.addNode(Coordinate(27, 21 + i));
        }
        return path;
    }
};

// Frame times and how often the pair is read: the sleeper catches up on every read and
// sleeps on; a changed frame time wakes it.
TEST_F(SleepingTest, SleepersWalkAndWaitAsUnitsUpdatedInFull)
{
    struct Case {
        const char* name;
        float dt;
        float laterDt;
        int readEvery;
    };
    const Case cases[] = {
        {"60 fps, read every frame", 1.0f / 60.0f, 1.0f / 60.0f, 1},
        {"60 fps, read every 7th frame", 1.0f / 60.0f, 1.0f / 60.0f, 7},
        {"30 fps, read at the end", 1.0f / 30.0f, 1.0f / 30.0f, 100000},
        {"60 fps, then 50 fps", 1.0f / 60.0f, 0.02f, 13},
    };
    map->setTileGrounds(16, 14, 6, 6, &mud, 0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p = pair(14, 16);
        walk(p, route());
        int frame = 0;
        auto dt = [&](int f) { return f < 200 ? c.dt : c.laterDt; };
        auto runWhile = [&](UnitState state) { return framesWhile(p, state, 3000, c.readEvery, dt, &frame); };
        EXPECT_GT(runWhile(Unit_Walking), 100);
        EXPECT_EQ(Unit_Idle, p.sleeper->getState());
        // Frames reach the sleeper at the ends of its segments and tiles only.
        EXPECT_LT(p.sleeper->updates * 4, p.twin->updates);

        const int before = p.sleeper->updates;
        p.sleeper->wait(3.0f, false);
        p.twin->wait(3.0f, false);
        const int waited = runWhile(Unit_WaitingOutside);
        EXPECT_GT(waited, 80);
        EXPECT_LE(p.sleeper->updates - before, 3);
        p.sleeper->enqueueForDeletion();
        p.twin->enqueueForDeletion();
        frames(1, c.laterDt);
    }
}

// Slow walkers (segments longer than a sleep may last), fast ones (few steps a tile) and
// timers that end on, just before and just after a frame, or only after the longest sleep:
// the frames a sleep skips end exactly where the twin's frames do.
TEST_F(SleepingTest, SleepersKeepStepAtEverySpeedAndTimer)
{
    struct Case {
        const char* name;
        float speed;
        float seconds;
    };
    const Case cases[] = {
        {"slow, a timer of whole frames", 0.09f, 40.0f / 60.0f},
        {"default, a timer of a frame and a half", 1.5f, 1.5f / 60.0f},
        {"fast, a timer just short of a frame", 13.0f, 0.0166f},
        {"odd speed, a timer longer than a sleep", 2.71f, 12.5f},
    };
    map->setTileGrounds(16, 14, 6, 6, &mud, 0);
    int frame = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p = pair(14, 16);
        p.sleeper->setSpeed(c.speed);
        p.twin->setSpeed(c.speed);
        Path path = line(14, 16, 1, 0, 3);
        path.addNode(Coordinate(18, 17));
        walk(p, path);
        auto runWhile = [&](UnitState state) {
            framesWhile(
                p, state, 20000, 1, [](int) { return 1.0f / 60.0f; }, &frame);
        };
        runWhile(Unit_Walking);
        EXPECT_EQ(Unit_Idle, p.sleeper->getState());
        EXPECT_LT(p.sleeper->updates * 2, p.twin->updates);
        p.sleeper->wait(c.seconds, false);
        p.twin->wait(c.seconds, false);
        runWhile(Unit_WaitingOutside);
        EXPECT_EQ(Unit_Idle, p.sleeper->getState());
        p.sleeper->enqueueForDeletion();
        p.twin->enqueueForDeletion();
        frames(1, 1.0f / 60.0f);
    }
}

// Whatever changes a sleeper from outside wakes it first: it goes on from its fields as they
// are by then, exactly as its twin.
TEST_F(SleepingTest, ChangesFromOutsideWakeTheSleeperFirst)
{
    struct Case {
        const char* name;
        bool walking;
        std::function<void(Unit*)> change;
    };
    const Case cases[] = {
        {"new wait", false, [](Unit* u) { u->wait(1.5f, true); }},
        {"timer set", false, [](Unit* u) { u->setTimer(0.4f); }},
        {"state set", false, [](Unit* u) { u->setState(Unit_Idle); }},
        {"tasks cancelled", false, [](Unit* u) { u->cancelTasks(); }},
        {"speed set", true, [](Unit* u) { u->setSpeed(2.5f); }},
        {"moved", true, [](Unit* u) { u->setPosition(24, 24); }},
        {"new walk", true,
         [](Unit* u) {
             zkutil::globalRand.setSeed(5u);
             u->walkPath(line(u->getTileX(), u->getTileY(), 0, 1, 5));
         }},
        {"controller replaced", true, [](Unit* u) { u->setController(new ScriptController()); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p = pair(14, 16);
        if (c.walking) {
            walk(p, route());
        } else {
            p.sleeper->wait(5.0f, false);
            p.twin->wait(5.0f, false);
        }
        frames(37, 1.0f / 60.0f);
        const int asleep = p.sleeper->updates;
        c.change(p.sleeper);
        c.change(p.twin);
        frames(1, 1.0f / 60.0f);
        EXPECT_EQ(asleep + 1, p.sleeper->updates);
        for (int frame = 0; frame < 400; ++frame) {
            map->updateFrame(1.0f / 60.0f);
            ASSERT_EQ(p.twin->getState(), p.sleeper->getState()) << "frame " << frame;
        }
        expectSame(p, 400);
        p.sleeper->enqueueForDeletion();
        p.twin->enqueueForDeletion();
        frames(1, 1.0f / 60.0f);
    }
}

// A sleeper that gets a drawable is updated every frame from then on; one that leaves the
// map leaves where its twin stands.
TEST_F(SleepingTest, DrawableAndRemovalWakeTheSleeper)
{
    Pair p = pair(14, 16);
    walk(p, route());
    frames(30, 1.0f / 60.0f);
    p.sleeper->getDrawable();
    const int before = p.sleeper->updates;
    frames(20, 1.0f / 60.0f);
    EXPECT_EQ(before + 20, p.sleeper->updates);
    expectSame(p, 50);

    Pair q = pair(18, 18);
    walk(q, line(18, 18, 1, 1, 6));
    frames(25, 1.0f / 60.0f);
    map->remove(q.sleeper);
    map->remove(q.twin);
    EXPECT_EQ(q.twin->getX(), q.sleeper->getX());
    EXPECT_EQ(q.twin->getY(), q.sleeper->getY());
    EXPECT_EQ(q.twin->getWalkedDistance(), q.sleeper->getWalkedDistance());
    delete q.sleeper;
    delete q.twin;
}

// Objects updated before and after a sleeper in the frame walk see it as they see its twin:
// the frame running counts once the walk has passed the sleeper.
TEST_F(SleepingTest, ObjectsUpdatedBeforeAndAfterTheSleeperSeeWhatItsTwinShows)
{
    Pair p{nullptr, nullptr};
    Watcher* after[2] = {nullptr, nullptr};
    // The walk goes from the last object to the first: these come after the units.
    after[0] = new Watcher(nullptr);
    after[1] = new Watcher(nullptr);
    map->add(after[0]);
    map->add(after[1]);
    p = pair(14, 16);
    Watcher* before[2] = {new Watcher(p.sleeper), new Watcher(p.twin)};
    map->add(before[0]);
    map->add(before[1]);
    after[0]->unit = p.sleeper;
    after[1]->unit = p.twin;
    walk(p, route());
    frames(150, 1.0f / 60.0f);
    p.sleeper->wait(2.0f, false);
    p.twin->wait(2.0f, false);
    frames(150, 1.0f / 60.0f);
    EXPECT_LT(p.sleeper->updates * 4, p.twin->updates);
    for (Watcher* const* w : {before, after}) {
        ASSERT_EQ(900u, w[0]->seen.size());
        EXPECT_EQ(0, std::memcmp(w[0]->seen.data(), w[1]->seen.data(), w[0]->seen.size() * sizeof(float)));
    }
}

// The schedule against a plain model: random sleeps, wakes (between frames and during a
// frame's walk), wake frames, removals and appends, across the words of its bits. The sleeps name memory for their wake
// frames that is freed before them, as a unit's task may end and its path grow while it sleeps: the schedule never
// reads it (the address sanitizer would stop the test).
TEST(FrameScheduleTest, VisitsWhatAPlainListWouldVisit)
{
    FrameSchedule schedule;
    // Per slot: seq and wake frame (0 awake).
    std::vector<std::pair<uint64_t, uint64_t>> model;
    uint64_t nextSeq = 1;
    auto append = [&] {
        schedule.append();
        model.push_back({nextSeq++, 0});
    };
    for (int i = 0; i < 200; ++i) {
        append();
    }
    zkutil::Rand rand(99u);
    for (uint64_t frame = 1; frame < 3000; ++frame) {
        schedule.startFrame(frame);
        std::vector<size_t> expected;
        for (size_t i = model.size(); i > 0; --i) {
            if (model[i - 1].second <= frame) {
                expected.push_back(i - 1);
            }
        }
        std::vector<size_t> visited;
        for (size_t next = schedule.nextBelow(schedule.size()); next > 0; next = schedule.nextBelow(next - 1)) {
            visited.push_back(next - 1);
        }
        ASSERT_EQ(expected, visited) << "frame " << frame;
        for (size_t k = 0; k < visited.size(); ++k) {
            const size_t index = visited[k];
            // An object updated before another of the frame wakes it: one its frame woke too,
            // or one awake already.
            if (k + 1 < visited.size() && rand.nextFloat() < 0.05f) {
                const size_t later = visited[k + 1 + (frame % (visited.size() - k - 1))];
                schedule.wake(model[later].first);
                model[later].second = 0;
            }
            ASSERT_EQ(model[index].first, schedule.seqAt(index));
            schedule.visit(index);
            model[index].second = 0;
            if (rand.nextFloat() < 0.7f) {
                // Half of them within a few frames, so that many share a wake frame.
                const float ahead = index % 2 == 0 ? 900.0f : 6.0f;
                const uint64_t wake = frame + 2 + static_cast<uint64_t>(rand.nextFloat() * ahead);
                // Addresses of memory freed again: a hint is never read through. Kept as a
                // number the compiler does not follow while the memory goes, so that no pointer
                // outlives it.
                std::unique_ptr<char[]> gone(new char[128]);
                volatile std::uintptr_t kept = reinterpret_cast<std::uintptr_t>(gone.get());
                gone.reset();
                const std::uintptr_t address = kept;
                char const* const hint = reinterpret_cast<char const*>(address);
                char const* const alsoHint = reinterpret_cast<char const*>(address + 64);
                // Both hints, one or none, by turns.
                const uint64_t which = (frame + index) % 3;
                schedule.sleep(index, wake, which < 2 ? hint : nullptr, which < 1 ? alsoHint : nullptr);
                model[index].second = wake;
            }
        }
        const float r = rand.nextFloat();
        if (r < 0.05f && !model.empty()) {
            const size_t index =
                static_cast<size_t>(rand.nextFloat() * static_cast<float>(model.size())) % model.size();
            schedule.wake(model[index].first);
            model[index].second = 0;
        } else if (r < 0.08f && !model.empty()) {
            const size_t index =
                static_cast<size_t>(rand.nextFloat() * static_cast<float>(model.size())) % model.size();
            schedule.erase(index);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        } else if (r < 0.11f) {
            append();
        } else if (r < 0.112f) {
            std::vector<size_t> woken;
            schedule.wakeAll([&](size_t index) { woken.push_back(index); });
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].second != 0) {
                    ASSERT_FALSE(woken.empty());
                    ASSERT_EQ(i, woken.front());
                    woken.erase(woken.begin());
                    model[i].second = 0;
                }
            }
            ASSERT_TRUE(woken.empty());
        }
        ASSERT_EQ(model.size(), schedule.size());
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(model[i].second != 0, schedule.isAsleep(i)) << "frame " << frame << ", slot " << i;
        }
    }
}

// Wake frames on either side of the horizon's multiples: each sleeper stays out of the walk
// and asleep up to its own frame, then is visited there.
TEST(FrameScheduleTest, SleepersWakeOnTheirFrameAcrossTheHorizon)
{
    const uint64_t h = FrameSchedule::kHorizon;
    struct Case {
        uint64_t sleepFrame;
        uint64_t wakeFrame;
    };
    const Case cases[] = {
        {1, h - 1}, {1, h}, {2, h + 1}, {h - 2, h}, {h, 2 * h - 1}, {h + 1, 2 * h}, {3 * h - 5, 4 * h - 6},
    };
    for (Case const& c : cases) {
        FrameSchedule schedule;
        for (int i = 0; i < 3; ++i) {
            schedule.append();
        }
        schedule.startFrame(c.sleepFrame);
        schedule.visit(1);
        schedule.sleep(1, c.wakeFrame);
        for (uint64_t frame = c.sleepFrame + 1; frame <= c.wakeFrame; ++frame) {
            schedule.startFrame(frame);
            std::vector<size_t> visited;
            for (size_t next = schedule.nextBelow(schedule.size()); next > 0; next = schedule.nextBelow(next - 1)) {
                visited.push_back(next - 1);
            }
            const std::vector<size_t> expected =
                frame == c.wakeFrame ? std::vector<size_t>{2, 1, 0} : std::vector<size_t>{2, 0};
            ASSERT_EQ(expected, visited) << "asleep from " << c.sleepFrame << " to " << c.wakeFrame << ", frame "
                                         << frame;
            ASSERT_TRUE(schedule.isAsleep(1)) << "asleep from " << c.sleepFrame << " to " << c.wakeFrame;
            for (size_t index : visited) {
                schedule.visit(index);
            }
        }
        EXPECT_FALSE(schedule.isAsleep(1)) << "asleep from " << c.sleepFrame << " to " << c.wakeFrame;
    }
}

}  // namespace
}  // namespace unittest
