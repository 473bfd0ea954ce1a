// A 256 x 256 summer map (grass and a lake) with a town of 500 buildings and 1,000 townsfolk
// laid out like the model benchmarks' town, drawn headlessly at 1136 x 640. Its ground
// through the map layer's super tiles (one batch of one draw call each, culled to the
// window), against the same tiles drawn as one sprite each in one sprite batch per tile
// sheet; then the whole map with the town through the map objects layer, against the bare
// map, and the same town with every sprite drawn by its own call (the objects' batching off):
// frames per second, draw calls per frame and the ratios. Every repetition checks that the
// town is in view and drawn (each builds its map layer after the last one is gone). And the time to rebuild the
// streets of the map with a grid of dirt and stone streets between the buildings. Both
// ground sides draw the same tiles (checked by their count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "game/gameinstance.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/scenes/mapscene/mapobjectslayer.h"
#include "game/scenes/mapscene/supertile.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/kelmora.h"

using namespace cocos2d;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;
using game::scenes::mapscene::TileMapLayer;

namespace {

const int kSide = 256;
const int kBuildings = 500;
const int kUnits = 1000;

struct World {
    // One game at a time: the street benchmark lays its streets and takes them up again.
    std::unique_ptr<game::GameInstance> game;
    std::vector<TileFrame const*> table;
    int buildings = 0;
    int units = 0;
    bool ready = false;
};

// The tiles that pass keep, nearest to the centre first.
std::vector<game::map::Coordinate> aroundCentre(bool (*keep)(int, int))
{
    std::vector<game::map::Coordinate> out;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (keep(x, y)) out.push_back(game::map::Coordinate(x, y));
        }
    }
    const int c = kSide / 2;
    std::stable_sort(out.begin(), out.end(), [c](game::map::Coordinate const& a, game::map::Coordinate const& b) {
        return std::abs(a.x - c) + std::abs(a.y - c) < std::abs(b.x - c) + std::abs(b.y - c);
    });
    return out;
}

// Buildings of 2 x 2 on every third tile, townsfolk on the free tiles between them.
void buildTown(World& w)
{
    game::map::TileMap* map = w.game->getTileMap();
    game::map::BuildingClass const* kinds[] = {&kelmora::buildings::well, &kelmora::buildings::tailor};
    for (game::map::Coordinate const &c : aroundCentre([](int x, int y) { return x % 3 == 0 && y % 3 == 0; })) {
        if (w.buildings == kBuildings) break;
        game::map::Building* b = kinds[w.buildings % 2]->createInstance();
        if (map->add(c.x, c.y, b)) {
            ++w.buildings;
        } else {
            delete b;
        }
    }
    for (game::map::Coordinate const &c : aroundCentre([](int x, int y) { return x % 3 == 2 || y % 3 == 2; })) {
        if (w.units == kUnits) break;
        if (!map->isAccessible(c.x, c.y) || map->getTile(c.x, c.y)->building) continue;
        game::map::Unit* u = new game::map::Unit();
        u->setSkin(w.units % 2 ? "townie" : "female");
        u->setPosition(c);
        map->add(u);
        ++w.units;
    }
}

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
    map->setTileGrounds(40, 76, 8, 6, &kelmora::grounds::water, 0);
    w.game->setTileMap(map);
    w.game->setTheme(&kelmora::themes::summer);
    game::scenes::mapscene::loadTileSheets(w.game->getTheme());
    game::scenes::mapscene::loadTileSets(w.game.get());
    w.table.assign(static_cast<size_t>(kSide * kSide), nullptr);
    TileLayerBuilder::shared().assignTileFrames(map, w.table.data(), true, 1u);
    kelmora::Kelmora::instance();
    for (const char* sheet : {"images/buildings/buildings", "images/chars/townies", "images/objects/objects_summer",
                              "images/fx/fx", "images/hud/hud"}) {
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((std::string(sheet) + ".plist").c_str());
    }
    kelmora::installDrawables();
    buildTown(w);
    w.ready = true;
    return w;
}

// The map layer of a game with a copy of the frame table, centred on the map; its objects
// shown or not.
TileMapLayer* mapLayer(World& w, game::GameInstance* g, bool objects)
{
    TileFrame const** table = new TileFrame const*[w.table.size()];
    std::copy(w.table.begin(), w.table.end(), table);
    TileMapLayer* layer = TileMapLayer::create(nullptr, g->getTileMap(), table);
    const CCPoint c = layer->tileToNodePosition(kSide / 2, kSide / 2);
    layer->setPosition(CCPoint(568 - c.x, 320 - c.y));
    layer->getObjectsLayer()->setIsVisible(objects);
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

// What a frame shows: the ground as sprites, the ground through super tiles, or the whole map
// with its objects batched or one call a sprite.
enum class Shown { Sprites, SuperTiles, Town, TownUnbatched };

struct TownDrawn {
    int inView = -1;
    int sprites = -1;
    unsigned calls = 0;
};
TownDrawn g_town[2];

void draw(benchmark::State& state, Shown shown)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    CCScene* scene = CCScene::node();
    const bool town = shown == Shown::Town || shown == Shown::TownUnbatched;
    TileMapLayer* layer = mapLayer(w, w.game.get(), town);
    layer->getObjectsLayer()->setBatched(shown != Shown::TownUnbatched);
    int sprites = 0;
    if (shown != Shown::Sprites) {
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
    // Drawing only: the game does not advance.
    layer->unscheduleUpdate();
    unsigned calls = 0;
    for (auto _ : state) {
        director->drawScene();
        glFinish();
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = calls;
    if (town) {
        int inView = 0;
        CCArray* children = layer->getObjectsLayer()->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i) {
            auto* wrapper = dynamic_cast<game::scenes::mapscene::MapObjectWrapper*>(children->objectAtIndex(i));
            inView += wrapper && wrapper->isInView() ? 1 : 0;
        }
        state.counters["objects_in_view"] = inView;
        TownDrawn& d = g_town[shown == Shown::Town ? 0 : 1];
        d.inView = inView;
        d.calls = calls;
        if (shown == Shown::Town) d.sprites = static_cast<int>(layer->getObjectsLayer()->lastQuads());
        if (inView == 0) state.SkipWithError("no object of the town in view");
    }
    // The next repetition's layer comes after this one is gone: two views of one game at once
    // would share its drawables.
    layer->detachFromGame();
    director->replaceScene(CCScene::node());
    director->drawScene();
    CCPoolManager::getInstance()->pop();
}

void BM_SuperTiles(benchmark::State& state)
{
    draw(state, Shown::SuperTiles);
}
void BM_SpritePerTile(benchmark::State& state)
{
    draw(state, Shown::Sprites);
}
void BM_WithTown(benchmark::State& state)
{
    draw(state, Shown::Town);
}

void BM_WithTownUnbatched(benchmark::State& state)
{
    draw(state, Shown::TownUnbatched);
}

void BM_RebuildStreets(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    game::map::TileMap* map = w.game->getTileMap();
    for (int i = 50; i <= 74; i += 6) {
        game::map::Path across, down;
        for (int j = 50; j <= 74; ++j) {
            across.addNode(game::map::Coordinate(j, i));
            down.addNode(game::map::Coordinate(i, j));
        }
        map->buildStreet(across, &kelmora::streets::dirt);
        map->buildStreet(down, &kelmora::streets::stone);
    }
    TileMapLayer* layer = mapLayer(w, w.game.get(), false);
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
BENCHMARK(BM_WithTown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WithTownUnbatched)->Unit(benchmark::kMillisecond)->UseRealTime();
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
    const double town = benchtimes::timeOf(times, "BM_WithTown/real_time");
    if (batched > 0 && town > 0) {
        std::printf("with %d buildings and %d townsfolk: %.2f ms a frame (%.0f fps), %.2fx the bare map\n",
                    world().buildings, world().units, town * 1000, 1.0 / town, town / batched);
    }
    const double unbatched = benchtimes::timeOf(times, "BM_WithTownUnbatched/real_time");
    if (town > 0 && unbatched > 0) {
        if (!benchtimes::requireSame(g_town[0].inView == g_town[1].inView && g_town[0].inView > 0, "objects in view"))
            return 1;
        std::printf(
            "town of %d objects in view (%d sprites): batched %.2f ms a frame (%.0f fps, %u draw calls), "
            "one call a sprite %.2f ms (%.0f fps, %u draw calls): %.2fx\n",
            g_town[0].inView, g_town[0].sprites, town * 1000, 1.0 / town, g_town[0].calls, unbatched * 1000,
            1.0 / unbatched, g_town[1].calls, unbatched / town);
    }
    return 0;
}
