// Frame cost of the tile map: a 256 x 256 map with 2,000 objects updated every frame,
// against the same objects updated by a plain loop without a map (the map's own share: its
// update lists, move notifications and deletion queue). Before timing, both sides run the
// same frames and must leave every object at the same place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "CCAutoreleasePool.h"
#include "bench_times.h"
#include "game/map/idrawable.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap.h"

namespace {

using namespace game::map;

// Walks along x, wrapping inside the map; crosses a tile every few frames.
class Walker : public MapObject {
public:
    Walker(float speed_) : MapObject("walker", 1, 1), speed(speed_) {}
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_EveryFrame; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    void update(float dt) override
    {
        MapObject::update(dt);
        float nextX = getX() + speed * dt;
        if (nextX > 250.0f) {
            nextX = 5.0f;
        }
        setPosition(nextX, getY());
    }

private:
    float speed;
};

class CountingListener : public TileMapListener {
public:
    void onObjectMoved(MapObject const*, int, int, int, int) override { ++moves; }
    long moves = 0;
};

const int kMapSize = 256;
const int kObjects = 2000;
const int kFrames = 1000;

Walker* makeWalker(int i)
{
    Walker* w = new Walker(1.0f + static_cast<float>(i % 7));
    w->setPosition(static_cast<float>(5 + (i * 37) % 240), static_cast<float>(5 + (i * 11) % 240));
    return w;
}

void fillMap(TileMap& map)
{
    for (int i = 0; i < kObjects; ++i) {
        Walker* w = makeWalker(i);
        map.add(w);
        w->getDrawable();
    }
}

// The same objects off any map, updated from the last to the first as the map does.
struct PlainWalkers {
    std::vector<std::unique_ptr<Walker>> walkers;
    PlainWalkers()
    {
        for (int i = 0; i < kObjects; ++i) {
            walkers.emplace_back(makeWalker(i));
            walkers.back()->getDrawable();
        }
    }
    void frame(float dt)
    {
        for (size_t i = walkers.size(); i > 0; --i) {
            walkers[i - 1]->update(dt);
        }
    }
};

bool checkSamePlaces()
{
    TileMap map(kMapSize, kMapSize);
    fillMap(map);
    PlainWalkers plain;
    for (int f = 0; f < 300; ++f) {
        map.updateFrame(1.0f / 60.0f);
        plain.frame(1.0f / 60.0f);
    }
    bool same = map.getObjects().size() == plain.walkers.size();
    for (size_t i = 0; same && i < plain.walkers.size(); ++i) {
        same = map.getObjects()[i]->getX() == plain.walkers[i]->getX() &&
               map.getObjects()[i]->getY() == plain.walkers[i]->getY();
    }
    return benchtimes::requireSame(same, "places after 300 frames on the map and off it");
}

// One iteration is one frame.
void BM_TileMapFrame(benchmark::State& state)
{
    TileMap map(kMapSize, kMapSize);
    CountingListener listener;
    map.addListener(&listener);
    fillMap(map);
    for (auto _ : state) {
        map.updateFrame(1.0f / 60.0f);
    }
    map.removeListener(&listener);
    state.counters["objects"] = static_cast<double>(map.getObjects().size());
    state.counters["moves/frame"] = static_cast<double>(listener.moves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TileMapFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The yardstick: the same frames without a map.
void BM_PlainFrame(benchmark::State& state)
{
    PlainWalkers plain;
    for (auto _ : state) {
        plain.frame(1.0f / 60.0f);
    }
    state.counters["objects"] = static_cast<double>(plain.walkers.size());
}
BENCHMARK(BM_PlainFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The same, with one object deleted and one added every frame.
void BM_TileMapFrameWithChurn(benchmark::State& state)
{
    TileMap map(kMapSize, kMapSize);
    fillMap(map);
    size_t next = 0;
    for (auto _ : state) {
        std::vector<MapObject*> const& objects = map.getObjects();
        map.enqueueForDeletion(objects[next % objects.size()]);
        ++next;
        Walker* w = new Walker(2.0f);
        w->setPosition(static_cast<float>(5 + next % 240), 100.0f);
        map.add(w);
        map.updateFrame(1.0f / 60.0f);
    }
    state.counters["objects"] = static_cast<double>(map.getObjects().size());
}
BENCHMARK(BM_TileMapFrameWithChurn)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!checkSamePlaces()) {
        return 2;
    }
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    const std::string iterations = "/iterations:" + std::to_string(kFrames);
    const double plain = benchtimes::timeOf(times, "BM_PlainFrame" + iterations);
    const double onMap = benchtimes::timeOf(times, "BM_TileMapFrame" + iterations);
    const double churn = benchtimes::timeOf(times, "BM_TileMapFrameWithChurn" + iterations);
    if (plain > 0.0 && onMap > 0.0 && churn > 0.0) {
        std::printf(
            "\nmedian frame of %d objects: plain loop %.1f us, on the map %.1f us (%.2f x), with one "
            "deleted and one added a frame %.1f us (%.2f x)\n",
            kObjects, plain * 1e6, onMap * 1e6, onMap / plain, churn * 1e6, churn / plain);
    }
    benchmark::Shutdown();
    cocos2d::CCPoolManager::getInstance()->pop();
    return 0;
}
