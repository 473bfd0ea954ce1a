// Frame cost of the tile map: a 256 x 256 map with 2,000 objects updated every frame.
#include <benchmark/benchmark.h>

#include <map>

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
    game::DataChunk* serialize(std::map<MapObject const*, unsigned short> const&) const override { return nullptr; }
    void deserialize(game::DataChunk*, std::map<unsigned short, MapObject*> const&) override {}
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

void fillMap(TileMap& map)
{
    for (int i = 0; i < kObjects; ++i) {
        Walker* w = new Walker(1.0f + static_cast<float>(i % 7));
        w->setPosition(static_cast<float>(5 + (i * 37) % 240), static_cast<float>(5 + (i * 11) % 240));
        map.add(w);
        w->getDrawable();
    }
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
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    benchmark::Shutdown();
    cocos2d::CCPoolManager::getInstance()->pop();
    return 0;
}
