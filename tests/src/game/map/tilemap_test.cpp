// The tile map: play area, update lists, deletion queue, placement locks, height patterns,
// worker search and listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "game/map/tilemap_hooks.h"
#include "game/tickethandler.h"
#include "map_test_support.h"

using namespace game::map;
using namespace maptest;

namespace {

// Turns each notice into a line of text in a log the listener does not own. Several listeners can
// share one log, so a test can compare the order of calls across listeners as well as what each
// one heard. The log must outlive the listener's registration.
class RecordingListener : public TileMapListener {
public:
    explicit RecordingListener(std::vector<std::string>* log_, std::string name_) : log(log_), name(std::move(name_)) {}
    void onObjectAdded(MapObject const*) override
    {
        log->push_back(name + ".added");
        // The hook runs after the line is logged, so a listener that takes itself off the map here
        // has still recorded the notice it was called for.
        if (onAdded) {
            onAdded();
        }
    }
    void onObjectRemoved(MapObject const*) override { log->push_back(name + ".removed"); }
    void onObjectMoved(MapObject const*, int ox, int oy, int nx, int ny) override
    {
        log->push_back(name + ".moved " + std::to_string(ox) + "," + std::to_string(oy) + "->" + std::to_string(nx) +
                       "," + std::to_string(ny));
    }
    void onTileChanged(Tile const* tile) override
    {
        log->push_back(name + ".tile " + std::to_string(tile->x) + "," + std::to_string(tile->y));
    }
    std::vector<std::string>* log;
    std::string name;
    std::function<void()> onAdded;
};

}  // namespace

// The expected values fit one rule: a tile is in the area when |x - 32| + |y - 32| is below 28,
// half the map less four. (32, 5) gives 27 and is in, (32, 4) gives 28 and is out; (19, 18) gives
// 13 + 14 = 27, (18, 18) gives 28.
TEST(TileMapPlayAreaTest, DiamondLessFourTiles)
{
    TileMap map(64, 64);
    struct Case {
        int x, y;
        bool accessible;
    };
    const Case cases[] = {
        {32, 5, true},  {32, 4, false},  {32, 59, true},  {32, 60, false}, {5, 32, true},   {4, 32, false},
        {19, 18, true}, {18, 18, false}, {46, 46, false}, {-1, 32, false}, {64, 32, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.accessible, map.isAccessible(c.x, c.y)) << c.x << "," << c.y;
    }
    // A 2 x 2 area with one corner on row 4 is partly in the area.
    EXPECT_FALSE(map.isInPlayArea(32, 4, 2, 2, 0, nullptr));
    // Of the four tiles only (32, 5) is inside, with a distance of 27; (32, 4) and (33, 5) have 28
    // and (33, 4) has 29. One tile is enough to intersect, while lying in the area needs all four.
    EXPECT_TRUE(map.intersectsPlayArea(32, 4, 2, 2, 0));
    EXPECT_TRUE(map.isInPlayArea(32, 4, 2, 2, 2, nullptr)) << "a margin widens the area";
    EXPECT_FALSE(map.intersectsPlayArea(0, 0, 2, 2, 0));

    // Keeps the last verdict given for each tile, so the number of entries tells how many
    // different tiles were reported.
    struct Feedback : IPlacementFeedbackReceiver {
        std::map<Coordinate, bool> verdicts;
        void setTileValid(int x, int y, bool valid) override { verdicts[Coordinate(x, y)] = valid; }
    } feedback;
    // The block covers rows 3, 4 and 5 of column 32. The first tile already fails, yet three
    // verdicts are expected: with a receiver the check has to go on and report the remaining tiles
    // instead of stopping at the first refusal.
    map.isInPlayArea(32, 3, 1, 3, 0, &feedback);
    ASSERT_EQ(3u, feedback.verdicts.size());
    EXPECT_FALSE(feedback.verdicts[Coordinate(32, 3)]);
    EXPECT_FALSE(feedback.verdicts[Coordinate(32, 4)]);
    EXPECT_TRUE(feedback.verdicts[Coordinate(32, 5)]);
}

TEST(TileMapGridTest, LinksTilesNodesAndNeighbours)
{
    // Nodes are the corners of tiles, so 4 x 3 tiles have 5 x 4 nodes. Tile (1, 1) has node (1, 1)
    // as its north corner, and the others follow clockwise: (2, 1), (2, 2), (1, 2).
    TileMap map(4, 3);
    Tile const* t = map.getTile(1, 1);
    EXPECT_EQ(map.getConstGrid()->getNode(1, 1), t->nodes().north);
    EXPECT_EQ(map.getConstGrid()->getNode(2, 1), t->nodes().east());
    EXPECT_EQ(map.getConstGrid()->getNode(2, 2), t->nodes().south());
    EXPECT_EQ(map.getConstGrid()->getNode(1, 2), t->nodes().west());
    // Neighbours are indexed clockwise from the one at y - 1: 0 is y - 1, 1 is x + 1, 2 is y + 1,
    // 3 is x - 1. Past the map's edge the pointer is null, as for the last tile (3, 2) in
    // directions 1 and 2.
    EXPECT_EQ(map.getTile(1, 0), t->neighbours[0]);
    EXPECT_EQ(map.getTile(2, 1), t->neighbours[1]);
    EXPECT_EQ(map.getTile(1, 2), t->neighbours[2]);
    EXPECT_EQ(map.getTile(0, 1), t->neighbours[3]);
    EXPECT_EQ(nullptr, map.getTile(3, 2)->neighbours[1]);
    EXPECT_EQ(nullptr, map.getTile(3, 2)->neighbours[2]);
    // Node (4, 3) is the far corner of the last tile, so it belongs to the grid although no tile
    // has that position.
    EXPECT_TRUE(map.getConstGrid()->isWithinGrid(4, 3));
    EXPECT_FALSE(map.getConstGrid()->isWithinGrid(5, 3));
}

// Every tile of a fresh map, for the sizes where a row has no inner tile, one or several:
// its place, corners, neighbours, empty contents, open lock, and its street key column.
TEST(TileMapGridTest, EveryFreshTileIsPlacedLinkedAndEmpty)
{
    TestTypes types;
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 4}, {4, 1}, {2, 2}, {2, 3}, {3, 3}, {7, 4}, {5, 6}};
    for (auto const& size : sizes) {
        const int w = size.first;
        const int h = size.second;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        TileMap map(w, h);
        TileGrid const* grid = map.getConstGrid();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                SCOPED_TRACE("tile " + std::to_string(x) + ", " + std::to_string(y));
                Tile const* t = map.getTile(x, y);
                EXPECT_EQ(x, t->x);
                EXPECT_EQ(y, t->y);
                EXPECT_EQ(grid->getNode(x, y), t->nodes().north);
                EXPECT_EQ(grid->getNode(x + 1, y), t->nodes().east());
                EXPECT_EQ(grid->getNode(x + 1, y + 1), t->nodes().south());
                EXPECT_EQ(grid->getNode(x, y + 1), t->nodes().west());
                // Offsets in the same order as the neighbours array, so index d means the same
                // direction in both.
                const int dx[4] = {0, 1, 0, -1};
                const int dy[4] = {-1, 0, 1, 0};
                for (int d = 0; d < 4; ++d) {
                    const int nx = x + dx[d];
                    const int ny = y + dy[d];
                    EXPECT_EQ(map.isWithinMap(nx, ny) ? map.getTile(nx, ny) : nullptr, t->neighbours[d]) << "d " << d;
                }
                EXPECT_EQ(0, t->streetConnections);
                EXPECT_EQ(nullptr, static_cast<StreetType const*>(t->street));
                EXPECT_EQ(nullptr, static_cast<AmbientObject const*>(t->ambientObject));
                EXPECT_EQ(nullptr, t->building);
                EXPECT_TRUE(t->lock.isDefault());
                EXPECT_EQ(0u, t->lock.owners.size());
            }
        }
        // Each tile writes its own street key, and only its own.
        for (int i = 0; i < w * h; ++i) {
            // The keys lie row by row, so index i stands for tile (i % w, i / w). Assigning the
            // street through the tile must also write the key at i, and the inner loop checks that
            // no other key moved with it.
            map.getMutableTile(i % w, i / w)->street = &types.stone;
            for (int k = 0; k < w * h; ++k) {
                ASSERT_EQ(k == i ? 's' : 0, map.getStreetKeys()[k]) << "set " << i << ", read " << k;
            }
            // Clearing the street must take the key back to 0 as well; otherwise the next round
            // would find two keys set and fail.
            map.getMutableTile(i % w, i / w)->street = nullptr;
        }
    }
}

TEST(TileMapGridTest, HeightPatterns)
{
    TileMap map(8, 8);
    // "0" on a 1 x 1 block matches whatever the node's height.
    for (float h : {0.0f, 0.75f, -3.5f, 120.25f}) {
        map.getGrid()->setHeight(2, 2, h);
        EXPECT_TRUE(map.getConstGrid()->matchHeightPattern(2, 2, 1, 1, "0")) << h;
    }
    // 2 x 2 block at (4, 4): base 1.0, right column raised by a quarter, bottom right by a half.
    map.getGrid()->setHeightArea(4, 4, 2, 2, 1.0f);
    // These two writes come after the area call, which sets all four nodes to 1.0 and would
    // overwrite them.
    map.getGrid()->setHeight(5, 4, 1.25f);
    map.getGrid()->setHeight(5, 5, 1.5f);
    // Heights are compared with the block's first node, and the digits go row by row. The rises
    // are 0, 0.25, 0 and 0.5, matched by 0, 4, 0 and 2; so 4 goes with a quarter and 2 with a
    // half. "0404" fails on the last node, which is up by a half.
    EXPECT_TRUE(map.getConstGrid()->matchHeightPattern(4, 4, 2, 2, "0402"));
    EXPECT_FALSE(map.getConstGrid()->matchHeightPattern(4, 4, 2, 2, "0404"));
    EXPECT_FALSE(map.getConstGrid()->matchHeightPattern(4, 4, 2, 2, "0"));
    EXPECT_FALSE(map.getConstGrid()->matchHeightPattern(8, 8, 2, 2, "0")) << "block leaves the grid";
    // Both results equal the lowest corner of the tile. Tile (4, 4) has corners 1.0, 1.25, 1.5 and
    // 1.0, giving 1.0; tile (3, 3) touches the raised block only with its south corner, so it
    // stays at 0.
    EXPECT_FLOAT_EQ(1.0f, map.getBaseZ(4, 4, 1, 1));
    EXPECT_FLOAT_EQ(0.0f, map.getBaseZ(3, 3, 1, 1));
}

TEST(TileMapGridTest, GroundPatterns)
{
    TestTypes types;
    TileMap map(8, 8);
    // The area is counted in nodes, and 9 x 9 of them cover all corners of the 8 x 8 tiles.
    map.getGrid()->setGroundArea(0, 0, 9, 9, &types.grass, 0);
    map.getGrid()->setGround(1, 0, &types.water, 3);
    EXPECT_TRUE(map.getConstGrid()->matchGroundPattern(0, 0, 2, 1, "gw", ""));
    // With one character for each node, the first must have subtype 0 and the second subtype 3. A
    // single character holds for the whole block: "0" fails below because the water node has
    // subtype 3, "g" fails because that node is no grass, and one "g" is enough for nine grass
    // nodes.
    EXPECT_TRUE(map.getConstGrid()->matchGroundPattern(0, 0, 2, 1, "gw", "03"));
    EXPECT_FALSE(map.getConstGrid()->matchGroundPattern(0, 0, 2, 1, "gw", "0"));
    EXPECT_FALSE(map.getConstGrid()->matchGroundPattern(0, 0, 2, 1, "g", ""));
    EXPECT_TRUE(map.getConstGrid()->matchGroundPattern(2, 2, 3, 3, "g", "0"));
}

// ---- Update lists and deletion ----

class TileMapObjectsTest : public ::testing::Test {
protected:
    void TearDown() override { drainAutorelease(); }

    // Adds n objects of the interval; returns them in the order of adding.
    std::vector<Probe*> addProbes(int n, UpdateInterval interval = UpdateInterval_EveryFrame)
    {
        std::vector<Probe*> probes;
        for (int i = 0; i < n; ++i) {
            // The map owns the probe from add on. The returned pointers stay valid only until the
            // map deletes the object, at the end of a frame or in its own destructor.
            Probe* p = new Probe(interval, &destroyed);
            map.add(p);
            probes.push_back(p);
        }
        return probes;
    }

    // Declared before the map because members are destroyed in reverse order: the map's destructor
    // still deletes the probes left on it, and each of them adds to this counter.
    int destroyed = 0;
    TileMap map{16, 16};
};

TEST_F(TileMapObjectsTest, ListsByIntervalWithTheirTimeSteps)
{
    Probe* none = new Probe(UpdateInterval_None, &destroyed);
    Probe* frame = new Probe(UpdateInterval_EveryFrame, &destroyed);
    Probe* second = new Probe(UpdateInterval_EverySecond, &destroyed);
    Probe* ten = new Probe(UpdateInterval_EveryTenSeconds, &destroyed);
    for (Probe* p : {none, frame, second, ten}) {
        map.add(p);
        EXPECT_EQ(&map, p->getMap());
    }
    // Each call reaches only the list of its own interval and passes its time step on unchanged.
    // One call of each is made, so an object in a wrong list, or in two, would show a wrong count
    // or a wrong step.
    map.updateFrame(0.016f);
    map.updateSecond(1.0f);
    map.updateTenSeconds(10.0f);
    EXPECT_EQ(0, none->updates);
    EXPECT_EQ(1, frame->updates);
    EXPECT_FLOAT_EQ(0.016f, frame->lastDt);
    EXPECT_EQ(1, second->updates);
    EXPECT_FLOAT_EQ(1.0f, second->lastDt);
    EXPECT_EQ(1, ten->updates);
    EXPECT_FLOAT_EQ(10.0f, ten->lastDt);
    // The object without an interval is in no update list but still counts among the map's
    // objects.
    EXPECT_EQ(4u, map.getObjects().size());
}

TEST_F(TileMapObjectsTest, UpdatesRunFromLastToFirst)
{
    // The removal and deletion tests below build on this order: the object added last is updated
    // first.
    std::vector<Probe*> probes = addProbes(3);
    std::vector<Probe*> order;
    for (Probe* p : probes) {
        p->onUpdate = [&order](Probe* self) { order.push_back(self); };
    }
    map.updateFrame(0.1f);
    EXPECT_EQ((std::vector<Probe*>{probes[2], probes[1], probes[0]}), order);
}

// One object of a list of four takes another (or itself) off the map during its update.
TEST_F(TileMapObjectsTest, RemovingDuringTheUpdateSkipsAndRepeatsNobody)
{
    // The actor and the victim are indexes in the order of adding, and expectedUpdates is indexed
    // the same way, not in the order of updating. In {2, 0, {0, 1, 1, 1}} probe 2 removes probe 0
    // before its turn; probe 1, still to come, must get its one update although the list has
    // become shorter.
    struct Case {
        int actor;
        int victim;
        std::vector<int> expectedUpdates;
    };
    // Updates run 3, 2, 1, 0.
    const Case cases[] = {
        {2, 2, {1, 1, 1, 1}},  // removes itself
        {0, 0, {1, 1, 1, 1}},  // the last updated removes itself
        {3, 3, {1, 1, 1, 1}},  // the first updated removes itself
        {2, 3, {1, 1, 1, 1}},  // removes one already updated
        {2, 0, {0, 1, 1, 1}},  // removes one still to come: it is not updated
        {1, 2, {1, 1, 1, 1}},
    };
    for (Case const& c : cases) {
        TileMap local(8, 8);
        std::vector<std::unique_ptr<Probe>> removed;
        std::vector<Probe*> probes;
        for (int i = 0; i < 4; ++i) {
            probes.push_back(new Probe(UpdateInterval_EveryFrame));
            local.add(probes.back());
        }
        Probe* victim = probes[c.victim];
        probes[c.actor]->onUpdate = [&](Probe* self) {
            // An actor updated twice would find its victim gone already; the guard lets the counts
            // below report that instead of a failing second removal.
            if (victim->getMap()) {
                ASSERT_TRUE(local.remove(victim));
                // Removing hands the object back to the caller. It is kept until the case ends
                // because the victim may be the object whose update is running, and because its
                // count is read afterwards.
                removed.emplace_back(victim);
            }
        };
        local.updateFrame(0.1f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.expectedUpdates[i], probes[i]->updates)
                << "actor " << c.actor << " victim " << c.victim << " probe " << i;
        }
        EXPECT_EQ(3u, local.getObjects().size());
        EXPECT_EQ(nullptr, victim->getMap());
    }
}

TEST_F(TileMapObjectsTest, QueuedTwiceIsNotifiedAndDeletedOnce)
{
    std::vector<Probe*> probes = addProbes(3);
    Probe* doomed = probes[1];
    // The object is queued through the map and then through itself. Both ways must meet in the
    // same queue entry, or it would be announced twice and deleted twice.
    map.enqueueForDeletion(doomed);
    doomed->enqueueForDeletion();
    EXPECT_TRUE(map.isEnqueuedForDeletion(doomed));
    // The notices go out while the object is being queued, before any frame has run, so the
    // listeners hear of it while it still exists.
    for (Probe* p : probes) {
        ASSERT_EQ(1u, p->deletedNotices.size()) << "every object, itself included, hears it once";
        EXPECT_EQ(doomed, p->deletedNotices[0]);
    }
    EXPECT_EQ(0, destroyed) << "nothing is deleted before the end of the frame";
    map.updateFrame(0.1f);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(2u, map.getObjects().size());
    // A second frame shows that the queue was emptied: an entry left behind would delete the same
    // object again.
    map.updateFrame(0.1f);
    EXPECT_EQ(1, destroyed);
}

TEST_F(TileMapObjectsTest, DeletionsWaitForTheEndOfTheUpdatePass)
{
    std::vector<Probe*> probes = addProbes(3);
    // The first updated object (the last added) queues the others and itself.
    bool othersAliveDuringPass = true;
    // The pass runs 2, 1, 0, so this happens before the other two have had their turn. The object
    // also queues itself while its own update is running, which is why deletion has to wait.
    probes[2]->onUpdate = [&](Probe* self) {
        map.enqueueForDeletion(probes[0]);
        map.enqueueForDeletion(self);
    };
    // This object comes last in the pass, so a deletion carried out halfway through would show
    // here as a count above 0.
    probes[0]->onUpdate = [&](Probe*) { othersAliveDuringPass = destroyed == 0; };
    map.updateFrame(0.1f);
    EXPECT_TRUE(othersAliveDuringPass);
    EXPECT_EQ(1, probes[1]->updates);
    EXPECT_EQ(2, destroyed);
    ASSERT_EQ(1u, map.getObjects().size());
    EXPECT_EQ(probes[1], map.getObjects()[0]);
}

TEST_F(TileMapObjectsTest, DestroyingTheMapDeletesQueuedObjectsOnce)
{
    {
        // The three objects cover the ways the destructor can meet an object: a is both on the map
        // and in the queue, b is only on the map, c is only in the queue. No frame runs, so all
        // three deletions come from the destructor, and a must not be deleted from both places.
        TileMap local(8, 8);
        Probe* a = new Probe(UpdateInterval_EveryFrame, &destroyed);
        Probe* b = new Probe(UpdateInterval_EverySecond, &destroyed);
        local.add(a);
        local.add(b);
        local.enqueueForDeletion(a);
        // Taken off the map first, then queued (as a volatile building is).
        Probe* c = new Probe(UpdateInterval_None, &destroyed);
        local.add(c);
        local.remove(c);
        local.enqueueForDeletion(c);
    }
    EXPECT_EQ(3, destroyed);
}

// Names what it refers to (unless told it cannot) and logs every deletion it hears of,
// into a log that outlives it; forgets a reference it heard of.
class Referrer : public Probe {
public:
    // Each entry pairs the listener with the object it heard of.
    typedef std::vector<std::pair<MapObject const*, MapObject const*>> Log;
    // Passing false for lists makes listReferences return false, which tells the map that the
    // names given are not complete; such an object must be told of every deletion.
    Referrer(Log* log_, bool lists_) : Probe(UpdateInterval_None), log(log_), lists(lists_) {}
    bool listReferences(std::vector<MapObject const*>* out) const override
    {
        out->insert(out->end(), refs.begin(), refs.end());
        return lists;
    }
    void onObjectDeleted(MapObject* object) override
    {
        log->push_back(std::make_pair(this, object));
        // Forgetting the reference keeps listReferences from naming an object that is about to go.
        // This comes before the hook, so references the hook assigns are not touched.
        refs.erase(std::remove(refs.begin(), refs.end(), object), refs.end());
        if (onHear) {
            onHear(object);
        }
    }
    // What one listener heard, in order.
    static std::vector<MapObject const*> heardBy(Log const& log, MapObject const* listener)
    {
        std::vector<MapObject const*> out;
        for (auto const& entry : log) {
            if (entry.first == listener) {
                out.push_back(entry.second);
            }
        }
        return out;
    }

    Log* log;
    bool lists;
    std::vector<MapObject const*> refs;
    std::function<void(MapObject*)> onHear;
};

TEST(TileMapTeardownTest, EachObjectHearsOnceOfWhatItRefersTo)
{
    // The log lies outside the map's scope since it is read after the objects are gone; from then
    // on the pointers in it and in o serve only for comparison.
    Referrer::Log log;
    std::vector<Referrer*> o;
    {
        TileMap local(8, 8);
        for (int i = 0; i < 5; ++i) {
            o.push_back(new Referrer(&log, i != 1));
            local.add(o.back());
        }
        o[3]->refs = {o[0], o[2], o[3]};
        o[2]->refs = {o[3]};
        // Named by o[0] only: o[4] hears of o[0] all the same.
        o[0]->refs = {o[4]};
        // A reference gained while hearing counts when its object comes later in the
        // teardown (from the last object to the first), not when it went already.
        o[2]->onHear = [&](MapObject* gone) {
            if (gone == o[3]) {
                o[2]->refs = {o[0], o[4]};
            }
        };
    }
    typedef std::vector<MapObject const*> Heard;
    // Objects go in the order 4, 3, 2, 1, 0, yet o[3] hears of o[2] and o[0], which go after it.
    // So the objects have to stay alive until all notices are out, and deleting each one right
    // after its own notice would break this.
    EXPECT_EQ((Heard{o[3], o[2], o[0]}), Referrer::heardBy(log, o[3]));
    // o[2] hears of o[3], and its hook then gives it o[0] and o[4]. o[0] is still to come and is
    // heard of; o[4] has gone already and is not.
    EXPECT_EQ((Heard{o[3], o[0]}), Referrer::heardBy(log, o[2]));
    EXPECT_EQ((Heard{o[4], o[3], o[2], o[1], o[0]}), Referrer::heardBy(log, o[1])) << "cannot tell: hears all";
    // The link works from both ends: o[0] hears of o[4], which it names, and of o[3], which names
    // it. The reference o[2] gains to o[0] during the teardown does not make o[0] hear of o[2].
    EXPECT_EQ((Heard{o[4], o[3]}), Referrer::heardBy(log, o[0])) << "o[3] names it";
    EXPECT_EQ((Heard{o[0]}), Referrer::heardBy(log, o[4]));
}

TEST(TileMapTeardownTest, ADeletionReachesOnlyObjectsThatMayReferToIt)
{
    // Declared before the map, because objects still on it at the end may write to the log while
    // the map is torn down.
    Referrer::Log log;
    TileMap local(8, 8);
    Referrer* holder = new Referrer(&log, true);
    Referrer* stranger = new Referrer(&log, true);
    Referrer* unknown = new Referrer(&log, false);
    for (Referrer* r : {holder, stranger, unknown}) {
        local.add(r);
    }
    holder->refs = {unknown};
    local.enqueueForDeletion(unknown);
    typedef std::vector<MapObject const*> Heard;
    EXPECT_EQ((Heard{unknown}), Referrer::heardBy(log, holder));
    EXPECT_TRUE(Referrer::heardBy(log, stranger).empty());
    EXPECT_EQ((Heard{unknown}), Referrer::heardBy(log, unknown)) << "itself, as it cannot tell";
    // Carries out the first deletion before the log is cleared. With the object that cannot tell
    // its references gone, the two left both list theirs and neither names the stranger, so
    // queuing it must notify nobody.
    local.updateFrame(0.1f);
    log.clear();
    local.enqueueForDeletion(stranger);
    EXPECT_TRUE(log.empty());
    // A relation kept by the deleted object alone: the object it names hears of it.
    local.updateFrame(0.1f);
    holder->refs.clear();
    Referrer* named = new Referrer(&log, true);
    local.add(named);
    holder->refs = {named};
    local.enqueueForDeletion(holder);
    EXPECT_EQ((Heard{holder}), Referrer::heardBy(log, named));
}

TEST_F(TileMapObjectsTest, QueuedObjectsCloseTheirTicketsThroughTheGame)
{
    // A minimal ticket that only reports its sender, the one thing needed to find the tickets of a
    // queued object.
    struct Sent : game::Ticket {
        Sent(game::ITicketSender* s) : game::Ticket(8), sender(s) {}
        game::ITicketSender* getSender() const override { return sender; }
        const void* getData() const override { return nullptr; }
        game::ITicketSender* sender;
    };
    // Static so that the lambda below can use it without a capture.
    static game::TicketHandler* handler = nullptr;
    game::TicketHandler tickets(nullptr);
    handler = &tickets;
    tileMapHooks().ticketHandlerOf = [](game::GameInstance*) { return handler; };
    // The token is no game: nothing else may reach through it.
    tileMapHooks().updateDecoSatisfaction = nullptr;
    int gameToken = 0;
    map.setGame(reinterpret_cast<game::GameInstance*>(&gameToken));

    std::vector<Probe*> probes = addProbes(2);
    tickets.openTicket(new Sent(probes[0]));
    tickets.openTicket(new Sent(probes[1]));
    // The ticket is closed during queuing, not at the deletion: the count is checked before the
    // frame runs. Only the ticket of this sender goes.
    map.enqueueForDeletion(probes[0]);
    ASSERT_EQ(1u, tickets.getTickets().size());
    EXPECT_EQ(probes[1], tickets.getTickets()[0]->getSender());
    map.updateFrame(0.1f);

    // A private map has no game to close tickets through.
    map.setGame(nullptr);
    map.enqueueForDeletion(probes[1]);
    EXPECT_EQ(1u, tickets.getTickets().size());
    // Without a game the ticket stays open and still points to its sender. It is closed by hand
    // before the next frame deletes that probe, which would leave the pointer dangling.
    tickets.closeTicketsOf(probes[1]);
    map.updateFrame(0.1f);
    // The hooks are global and the handler they return is a local of this test, so they must be
    // put back before later tests use them.
    resetTileMapHooks();
}

TEST_F(TileMapObjectsTest, AnUnknownIntervalStops)
{
    // The death test runs its block in a child process, so the stop does not end the test run. The
    // cast lets a value through that the map has to catch at run time.
    EXPECT_DEATH(
        {
            TileMap local(4, 4);
            local.add(new Probe(static_cast<UpdateInterval>(7)));
        },
        "");
}

// ---- Map objects on the map ----

TEST_F(TileMapObjectsTest, MovesNotifyOnlyWhenTheTileChanges)
{
    std::vector<std::string> log;
    RecordingListener first(&log, "first");
    RecordingListener second(&log, "second");
    map.addListener(&first);
    map.addListener(&second);
    Probe* p = new Probe(UpdateInterval_None, &destroyed);
    p->setPosition(3.2f, 3.0f);
    map.add(p);
    game::drawables::IDrawable* drawable = p->getDrawable();
    EXPECT_EQ(drawable, p->getDrawable());
    EXPECT_EQ(1, p->drawablesCreated);
    // Adding the object has logged lines of its own; from here on the log holds only moves.
    log.clear();

    // A position belongs to the nearest tile: 3.2 and 3.4 both lie on tile 3, so nothing is sent,
    // while 3.6 lies on tile 4 and gives one notice for each listener. Moves are told in the order
    // of registration, unlike additions.
    p->setPosition(3.4f, 3.0f);
    EXPECT_TRUE(log.empty());
    p->setPosition(3.6f, 3.0f);
    EXPECT_EQ((std::vector<std::string>{"first.moved 3,3->4,3", "second.moved 3,3->4,3"}), log);
    EXPECT_EQ(Coordinate(4, 3), p->getCoordinate());

    Probe loose(UpdateInterval_None);
    loose.setPosition(-50.0f, 900.0f);  // no map: no checks, no notices
    EXPECT_EQ(2u, log.size());
    // The listeners are locals and the map belongs to the fixture, so they must leave before they
    // go out of scope.
    map.removeListener(&first);
    map.removeListener(&second);
}

TEST_F(TileMapObjectsTest, AddedListenersHearLastFirstAndMayLeave)
{
    std::vector<std::string> log;
    RecordingListener a(&log, "a"), b(&log, "b"), c(&log, "c");
    map.addListener(&a);
    map.addListener(&b);
    map.addListener(&c);
    // c is called first and leaves in the middle of the round. Going from last to first, its
    // removal does not shift the listeners still to be called, so b and a each hear the addition
    // once.
    c.onAdded = [&] { map.removeListener(&c); };
    addProbes(1);
    EXPECT_EQ((std::vector<std::string>{"c.added", "b.added", "a.added"}), log);
    log.clear();
    MapObject* added = map.getObjects()[0];
    map.remove(added);
    delete added;
    // Removals are told from first to last, the reverse of additions, and c no longer hears them.
    EXPECT_EQ((std::vector<std::string>{"a.removed", "b.removed"}), log);
    map.removeListener(&a);
    map.removeListener(&b);
}

// ---- Buildings and locks ----

class TileMapBuildingTest : public ::testing::Test {
protected:
    TileMapBuildingTest() : map(32, 32) { map.setTileGrounds(0, 0, 32, 32, &types.grass, 0); }
    void TearDown() override { drainAutorelease(); }

    TestTypes types;
    TestBuildingClass house{"test_house", 2, 2, 0};
    // This class and the next are both volatile and differ in the fifth argument. The test that
    // clears a lock uses the hedge, as it needs a tile above the building that the building has
    // locked.
    TestBuildingClass bush{"test_bush", 1, 1, Building_Volatile, false};
    TestBuildingClass hedge{"test_hedge", 1, 1, Building_Volatile};
    TestBuildingClass plaza{"test_plaza", 1, 1, Building_JoinsStreets, false, true};
    int destroyed = 0;
    // Comes last so that it is destroyed first: its destructor deletes buildings that refer to the
    // classes above and add to the counter.
    TileMap map;
};

TEST_F(TileMapBuildingTest, PlacingLocksAndRemovingUnlocks)
{
    TestBuilding* b = new TestBuilding(&house, &destroyed);
    // The 2 x 2 house covers (16, 16) to (17, 17) and locks the row above it, (16, 15) and (17,
    // 15). Tile (18, 15), just past the end of that row, must stay open.
    ASSERT_TRUE(map.add(16, 16, b));
    EXPECT_EQ(&map, b->getMap());
    EXPECT_EQ(Coordinate(16, 16), b->getCoordinate());
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(b, map.getTile(16 + i, 16 + j)->building);
        }
        Tile const* border = map.getTile(16 + i, 15);
        EXPECT_TRUE(border->lock.lockedBy(b));
        EXPECT_FALSE(border->lock.allow_buildings);
        EXPECT_TRUE(border->lock.requires_border);
        EXPECT_FALSE(border->isBuildable());
    }
    EXPECT_TRUE(map.getTile(18, 15)->lock.isDefault());

    TestBuilding* other = new TestBuilding(&house, &destroyed);
    EXPECT_FALSE(map.add(17, 17, other)) << "a solid building is in the way";
    EXPECT_FALSE(map.add(16, 14, other)) << "the border row refuses buildings";
    EXPECT_EQ(nullptr, other->getMap());
    // A refused building does not pass to the map, so the caller still owns it. The same holds for
    // a removed one, which makes the final count two.
    delete other;

    EXPECT_TRUE(map.remove(b));
    EXPECT_EQ(1, b->removedFromMap);
    EXPECT_EQ(nullptr, b->getMap());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(map.getTile(16 + i, 15)->lock.isDefault());
        EXPECT_EQ(nullptr, map.getTile(16 + i, 16)->building);
    }
    delete b;
    EXPECT_EQ(2, destroyed);
}

// The map lists the tiles it locked, so that a removal finds them: on a map whose rows do not
// line up with the listing's words (33 tiles), houses whose border rows lie across two words
// unlock exactly their own tiles as they go, and lock them again when they come back.
TEST(TileMapLockListTest, EachHouseUnlocksItsOwnBorderAndLocksItAgain)
{
    TestTypes types;
    TestBuildingClass house{"test_house", 2, 2, 0};
    int destroyed = 0;
    // A tile's index is x + y * 33. The house at (20, 12) has its border from (20, 11), so 20 +
    // 363 = 383 and 384; 384 is 6 * 64, so a 64-bit word ends between the two. The other pairs lie
    // across 448, 512 and 640 in the same way.
    TileMap map(33, 33);
    map.setTileGrounds(0, 0, 33, 33, &types.grass, 0);
    // Border tiles 383 and 384, 447 and 448, 511 and 512, 639 and 640: each pair across two
    // words, all in the play area.
    const Coordinate places[] = {{20, 12}, {18, 14}, {16, 16}, {12, 20}};
    const size_t n = sizeof(places) / sizeof(places[0]);
    std::vector<TestBuilding*> houses;
    for (Coordinate const& at : places) {
        houses.push_back(new TestBuilding(&house, &destroyed));
        ASSERT_TRUE(map.add(at.x, at.y, houses.back())) << at.x << ", " << at.y;
    }
    // Whether the house's border row is locked by it (else open).
    auto bordersLocked = [&](size_t i) {
        bool locked = true;
        bool open = true;
        for (int dx = 0; dx < 2; ++dx) {
            TileLockInfo const& lock = map.getTile(places[i].x + dx, places[i].y - 1)->lock;
            locked = locked && lock.lockedBy(houses[i]) && lock.owners.size() == 1;
            open = open && lock.isDefault();
        }
        return locked ? 1 : open ? 0 : -1;
    };
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(1, bordersLocked(i)) << "house " << i;
    }
    for (size_t gone = 0; gone < n; ++gone) {
        ASSERT_TRUE(map.remove(houses[gone]));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(i == gone ? 0 : 1, bordersLocked(i)) << "house " << i << " with house " << gone << " gone";
        }
        // The same object goes back to its old place, so each round starts with all four houses
        // standing and tests one removal by itself.
        ASSERT_TRUE(map.add(places[gone].x, places[gone].y, houses[gone]));
        EXPECT_EQ(1, bordersLocked(gone)) << "house " << gone << " back";
    }
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(map.remove(houses[i]));
        EXPECT_EQ(0, bordersLocked(i)) << "house " << i;
        delete houses[i];
    }
    EXPECT_EQ(static_cast<int>(n), destroyed);
    // This test has no fixture whose TearDown would do it.
    drainAutorelease();
}

TEST_F(TileMapBuildingTest, AVolatileBuildingMakesWayAndIsDeletedAtFrameEnd)
{
    TestBuilding* shrub = new TestBuilding(&bush, &destroyed);
    ASSERT_TRUE(map.add(15, 15, shrub));
    TestBuilding* b = new TestBuilding(&house, &destroyed);
    // The house covers (14, 14) to (15, 15), so the bush is under its last tile. The bush leaves
    // the map at once, making room, but the object lives on until the end of the frame.
    ASSERT_TRUE(map.add(14, 14, b));
    EXPECT_EQ(b, map.getTile(15, 15)->building);
    EXPECT_EQ(nullptr, shrub->getMap());
    EXPECT_TRUE(map.getTile(14, 13)->lock.lockedBy(b));
    EXPECT_EQ(0, destroyed);
    map.updateFrame(0.1f);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1u, map.getObjects().size());
}

TEST_F(TileMapBuildingTest, ClearingALockTakesVolatileOwnersAway)
{
    TestBuilding* shrub = new TestBuilding(&hedge, &destroyed);
    ASSERT_TRUE(map.add(20, 20, shrub));
    Tile* border = map.getMutableTile(20, 19);
    ASSERT_TRUE(border->lock.canClear());
    // Clearing a lock removes the buildings that hold it, so the hedge one tile below disappears
    // from the map although only its border tile was touched. It is then queued and deleted by the
    // next frame.
    border->lock.clear();
    EXPECT_TRUE(border->lock.isDefault());
    EXPECT_EQ(nullptr, map.getTile(20, 20)->building);
    map.updateFrame(0.1f);
    EXPECT_EQ(1, destroyed);

    TestBuilding* b = new TestBuilding(&house, &destroyed);
    ASSERT_TRUE(map.add(20, 20, b));
    // The house is not volatile, so its lock cannot be cleared; canClear has to be asked before
    // clear.
    EXPECT_FALSE(map.getTile(20, 19)->lock.canClear());
}

TEST_F(TileMapBuildingTest, PlacingWithoutTheCheckStillKeepsLastingBuildings)
{
    // Outside the play area the class refuses; without the check it goes down.
    TestBuilding* corner = new TestBuilding(&house, &destroyed);
    ASSERT_FALSE(house.canBePlacedAt(corner, &map, 1, 1, nullptr));
    ASSERT_TRUE(map.addWithoutCheck(1, 1, corner));
    EXPECT_EQ(corner, map.getTile(2, 2)->building);

    TestBuilding* shrub = new TestBuilding(&bush, &destroyed);
    ASSERT_TRUE(map.add(15, 15, shrub));
    TestBuilding* over = new TestBuilding(&house, &destroyed);
    ASSERT_TRUE(map.addWithoutCheck(14, 14, over));
    EXPECT_EQ(over, map.getTile(15, 15)->building);
    EXPECT_EQ(nullptr, shrub->getMap());

    // Refused with nothing changed: a lasting building on one tile, or a tile off the map.
    TestBuilding* lasting = new TestBuilding(&house, &destroyed);
    ASSERT_TRUE(map.add(18, 18, lasting));
    TestBuilding* shrub2 = new TestBuilding(&bush, &destroyed);
    ASSERT_TRUE(map.add(17, 17, shrub2));
    TestBuilding* blocked = new TestBuilding(&house, &destroyed);
    // The four tiles include (17, 17) with the bush and (18, 18) with the lasting house. The
    // refusal must be settled for all tiles before the first change, or the bush would be gone
    // although nothing was built.
    EXPECT_FALSE(map.addWithoutCheck(17, 17, blocked));
    EXPECT_EQ(shrub2, map.getTile(17, 17)->building);
    EXPECT_EQ(&map, shrub2->getMap());
    // The house would reach column and row 32, while the last tile of the map is (31, 31).
    EXPECT_FALSE(map.addWithoutCheck(31, 31, blocked));
    EXPECT_EQ(nullptr, blocked->getMap());
    delete blocked;
    map.updateFrame(0.1f);
    // The two are the first bush, which made way, and the refused house deleted above; the second
    // bush still stands.
    EXPECT_EQ(2, destroyed);
}

TEST_F(TileMapBuildingTest, PlacingOverAStreetRemovesItAndReconnects)
{
    std::vector<std::string> log;
    RecordingListener listener(&log, "l");
    for (int x = 5; x <= 8; ++x) {
        map.getMutableTile(x, 20)->street = &types.stone;
    }
    // The loop writes streets straight into the tiles; this call then works out how they connect.
    // Here northwest is the tile at x - 1 and southeast the one at x + 1, so (6, 20) connects to 5
    // and 7.
    map.updateStreetConnections(false);
    EXPECT_TRUE(map.getTile(6, 20)->hasStreetConnectionTo(northwest));
    EXPECT_TRUE(map.getTile(6, 20)->hasStreetConnectionTo(southeast));
    EXPECT_FALSE(map.getTile(6, 20)->hasStreetConnectionTo(north));
    // Registered only now, so the log holds nothing from laying the street.
    map.addListener(&listener);

    TestBuilding* b = new TestBuilding(&plaza, &destroyed);
    ASSERT_TRUE(map.add(7, 20, b));
    EXPECT_EQ(nullptr, map.getTile(7, 20)->street);
    EXPECT_EQ(0, map.getTile(7, 20)->streetConnections);
    // The street next to the plaza still joins it.
    EXPECT_TRUE(map.getTile(6, 20)->hasStreetConnectionTo(southeast));
    EXPECT_TRUE(map.getTile(8, 20)->hasStreetConnectionTo(northwest));
    // The tile notice comes after the building is added, and only for the tile that lost its
    // street. The tiles on both sides keep the connections they had, as the plaza takes the
    // street's place, so they send nothing.
    EXPECT_EQ((std::vector<std::string>{"l.added", "l.tile 7,20"}), log);
    map.removeListener(&listener);
}

// ---- Worker search ----

class FindFreeWorkerTest : public ::testing::Test {
protected:
    // The registration is global and outlasts the fixture, so TearDown has to undo it.
    void SetUp() override { UnitController::registerType<TestController>("townie"); }
    void TearDown() override
    {
        UnitController::unregisterType("townie");
        drainAutorelease();
    }

    TestUnit* addUnit(std::string const& skin, float score)
    {
        TestUnit* u = new TestUnit(skin, score);
        u->setPosition(5, 5);
        map.add(u);
        return u;
    }

    // The job's name equals the skin of the units in the first group below, which makes them the
    // preferred ones.
    TestJob job{"builder"};
    TileMap map{16, 16};
};

TEST_F(FindFreeWorkerTest, PrefersTheSkinUnlessTheOtherScoresHalfAPointMore)
{
    // Within one group the lower score wins: 0.1 over 0.3, and 0.4 over 0.9. Between groups, the
    // other skin wins only when its score lies more than half a point higher: 0.8 - 0.2 = 0.6 is
    // enough, 0.6 - 0.2 = 0.4 is not.
    struct Case {
        std::vector<float> same;
        std::vector<float> other;
        // Index into same (>= 0) or other (-1 - index), or null.
        int expected;
        // Needed because every value of expected stands for a unit: 0 is the first of same, and -2
        // is other[1], since -1 - (-2) = 1.
        bool none;
    };
    const Case cases[] = {
        {{0.2f}, {0.8f}, -1, false},
        {{0.2f}, {0.6f}, 0, false},
        {{0.3f, 0.1f}, {}, 1, false},
        {{}, {0.9f, 0.4f}, -2, false},
        {{0.5f, 0.5f}, {}, 0, false},  // a tie keeps the earlier unit
        {{}, {}, 0, true},
    };
    for (Case const& c : cases) {
        TileMap local(16, 16);
        std::vector<TestUnit*> same, other;
        for (float s : c.same) {
            same.push_back(new TestUnit("builder", s));
            local.add(same.back());
        }
        for (float s : c.other) {
            other.push_back(new TestUnit("townie", s));
            local.add(other.back());
        }
        Unit* found = local.findFreeWorker(&job);
        if (c.none) {
            EXPECT_EQ(nullptr, found);
        } else if (c.expected >= 0) {
            EXPECT_EQ(same[c.expected], found) << "same " << c.same.size() << " other " << c.other.size();
        } else {
            EXPECT_EQ(other[-1 - c.expected], found) << "same " << c.same.size() << " other " << c.other.size();
        }
    }
}

TEST_F(FindFreeWorkerTest, SkipsUnitsOnTheirWayAndThoseTheJobRefuses)
{
    // Both units to be skipped score 0.0 and come first in the list, so either would beat the free
    // one at 0.9 if its exclusion failed.
    TestUnit* busy = addUnit("builder", 0.0f);
    TestUnit* refused = addUnit("builder", 0.0f);
    TestUnit* free = addUnit("builder", 0.9f);
    TestJob elsewhere("farmer");
    busy->setFutureUnitClass(&elsewhere);
    job.rejected.insert(refused);
    EXPECT_EQ(free, map.findFreeWorker(&job));
    // The unit with a future class no longer counts as jobless, which leaves two of three; being
    // refused by one job changes nothing. The counts of inhabitants and workers include all three.
    EXPECT_EQ(2, map.countJoblessUnits("townie"));
    EXPECT_EQ(0, map.countJoblessUnits("animal"));
    EXPECT_EQ(3, map.countInhabitants());
    EXPECT_EQ(3, map.countWorkers());
}
