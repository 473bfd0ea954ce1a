// A 64 x 64 summer map (grass and a lake) drawn headlessly at 1136 x 640 through the map
// layer's super tiles (one batch of one draw call each, culled to the window), and the same
// tiles drawn as one sprite each in one sprite batch per tile sheet: frames per second, draw
// calls per frame and the ratio; and the time to rebuild the streets of the same map with a
// grid of dirt and stone streets. Both sides draw the same tiles (checked by their count).
// Map objects are not drawn yet, so the town of the model benchmarks is not on it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "game/gameinstance.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/supertile.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/catalogue.h"

using namespace cocos2d;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;
using game::scenes::mapscene::TileMapLayer;

namespace {

const int kSide = 64;

struct World {
    // One game at a time: the street benchmark lays its streets and takes them up again.
    std::unique_ptr<game::GameInstance> game;
    std::vector<TileFrame const*> table;
    bool ready = false;
};

World& world()
{
    static World w;
    if (w.ready) return w;
    if (!CCHeadlessGL::init(1136, 640)) return w;
    CCEGLViewFrame f;
    f.widthInPoints = 1136;
    f.heightInPoints = 640;
    f.screenScale = 1.f;
    CCEGLView::sharedOpenGLView().setFrame(f);
    CCGLRenderer::install();
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(&CCEGLView::sharedOpenGLView());
    director->setProjection(kCCDirectorProjection2D);
    CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
    w.game.reset(new game::GameInstance());
    game::map::TileMap* map = new game::map::TileMap(kSide, kSide);
    map->setTileGrounds(0, 0, kSide, kSide, &kelmora::grounds::grass, 0);
    map->setTileGrounds(24, 24, 8, 6, &kelmora::grounds::water, 0);
    w.game->setTileMap(map);
    w.game->setTheme(&kelmora::themes::summer);
    game::scenes::mapscene::loadTileSheets(w.game->getTheme());
    game::scenes::mapscene::loadTileSets(w.game.get());
    w.table.assign(static_cast<size_t>(kSide * kSide), nullptr);
    TileLayerBuilder::shared().assignTileFrames(map, w.table.data(), true, 1u);
    w.ready = true;
    return w;
}

// The map layer of a game with a copy of the frame table, centred on the map.
TileMapLayer* mapLayer(World& w, game::GameInstance* g)
{
    TileFrame const** table = new TileFrame const*[w.table.size()];
    std::copy(w.table.begin(), w.table.end(), table);
    TileMapLayer* layer = TileMapLayer::create(nullptr, g->getTileMap(), table);
    const CCPoint c = layer->tileToNodePosition(kSide / 2, kSide / 2);
    layer->setPosition(CCPoint(568 - c.x, 320 - c.y));
    return layer;
}

// The same tiles as sprites, in one batch per sheet, under a node placed like the layer.
CCNode* spriteLayer(World& w, TileMapLayer* like, int* count)
{
    CCNode* root = CCNode::node();
    root->setPosition(like->getPosition());
    std::map<CCTexture2D*, CCSpriteBatchNode*> batches;
    game::map::TileMap* map = w.game->getTileMap();
    *count = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            TileFrame const* f = w.table[static_cast<size_t>(x + kSide * y)];
            if (!f || f->spriteFrames.empty() || !map->intersectsPlayArea(x, y, f->width, f->height, 10)) continue;
            CCSpriteFrame* picture = f->spriteFrames[0];
            CCSpriteBatchNode*& batch = batches[picture->getTexture()];
            if (!batch) {
                batch = CCSpriteBatchNode::batchNodeWithTexture(picture->getTexture(), 4096);
                root->addChild(batch);
            }
            CCSprite* s = CCSprite::spriteWithSpriteFrame(picture);
            s->setAnchorPoint(CCPoint(0.5f, 0));
            s->setScale(game::scenes::mapscene::kTileArtScale);
            const float z = map->getBaseZ(x, y, f->width, f->height);
            s->setPosition(like->tileToNodePosition(x + f->width - 1, y + f->height - 1, z));
            batch->addChild(s);
            ++*count;
        }
    }
    return root;
}

int groundPieces(TileMapLayer* layer)
{
    int n = 0;
    for (game::scenes::mapscene::SuperTile* t : layer->getSuperTiles()) n += t->countGroundPieces();
    return n;
}

int g_tilesBatched = -1;
int g_tilesSprites = -2;

void draw(benchmark::State& state, bool superTiles)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    CCScene* scene = CCScene::node();
    TileMapLayer* layer = mapLayer(w, w.game.get());
    int sprites = 0;
    if (superTiles) {
        scene->addChild(layer);
        g_tilesBatched = groundPieces(layer);
    } else {
        scene->addChild(spriteLayer(w, layer, &sprites));
        g_tilesSprites = sprites;
    }
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
    director->drawScene();
    unsigned calls = 0;
    for (auto _ : state) {
        director->drawScene();
        glFinish();
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = calls;
    CCPoolManager::getInstance()->pop();
}

void BM_SuperTiles(benchmark::State& state)
{
    draw(state, true);
}
void BM_SpritePerTile(benchmark::State& state)
{
    draw(state, false);
}

void BM_RebuildStreets(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    game::map::TileMap* map = w.game->getTileMap();
    for (int i = 20; i <= 44; i += 6) {
        game::map::Path across, down;
        for (int j = 20; j <= 44; ++j) {
            across.addNode(game::map::Coordinate(j, i));
            down.addNode(game::map::Coordinate(i, j));
        }
        map->buildStreet(across, &kelmora::streets::dirt);
        map->buildStreet(down, &kelmora::streets::stone);
    }
    TileMapLayer* layer = mapLayer(w, w.game.get());
    layer->retain();
    for (auto _ : state) {
        layer->rebuildStreetMap();
    }
    layer->release();
    CCPoolManager::getInstance()->pop();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) map->removeStreet(x, y);
    }
}

BENCHMARK(BM_SuperTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpritePerTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildStreets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    world().game.reset();
    if (!ran) return 1;
    const double batched = benchtimes::timeOf(times, "BM_SuperTiles/real_time");
    const double sprites = benchtimes::timeOf(times, "BM_SpritePerTile/real_time");
    if (batched > 0 && sprites > 0) {
        if (!benchtimes::requireSame(g_tilesBatched == g_tilesSprites, "ground tiles drawn")) return 1;
        std::printf(
            "map of %d ground tiles: super tiles %.2f ms a frame (%.0f fps), a sprite per tile %.2f ms "
            "(%.0f fps): %.2fx\n",
            g_tilesBatched, batched * 1000, 1.0 / batched, sprites * 1000, 1.0 / sprites, sprites / batched);
    }
    return 0;
}
