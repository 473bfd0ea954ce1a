// A 256 x 256 summer map (grass and a lake) with a town of 500 buildings and 1,000 townsfolk
// laid out like the model benchmarks' town, drawn headlessly at 1136 x 640. Its bare ground
// through the map layer's super tiles against the same tiles as one sprite each in one sprite
// batch per sheet (drawn in the super tiles' order and sampled alike, so that both give the
// same pixels, which is checked); then the whole map with the town through the map objects
// layer, batched and one call a sprite (same pixels checked in every repetition with the
// status icons shown and the clock stopped, the town in view in every repetition; each
// repetition builds its map layer after the last one is gone). The sheets come in the pixel
// formats the game loads them in. Times are CPU
// of the whole process, rasteriser threads included, with wall time and the drawing thread's
// CPU beside; draw calls per frame and the ratios. And the time to rebuild the streets of the
// map with a grid of dirt and stone streets between the buildings. The map scene also with
// every texture sampled by its own filters, against nearest sampling where every pixel falls
// on a texel's centre (the same pixels, checked in every repetition).
// Last, a real town of the game's content: the Valley played forward by run-town with the
// commands of bench/data/frame_town.txt (houses, trades, fields, decorations, the season's
// weather), opened from its save into the map scene, which updates and draws 240 frames of
// 1/60 s on a fixed clock with the townsfolk walking, batched and one call a sprite; the same
// town after the frames in every repetition, and the still frame's pixels compared; and the
// same frames batched without the ground tiles, the map objects or the HUD, for what each part
// costs; and the same frames without the ground cache (every super tile drawn in every frame),
// its still frame compared with the cached one pixel for pixel in every repetition. The rows
// before the real town draw every super tile in every frame (no ground cache): they time the
// tiles and objects. Run with LP_NUM_THREADS=1 for the frame target of one rasteriser thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCTime.h"
#include "CCWindowMapping.h"
#include "bench_spawn.h"
#include "bench_times.h"
#include "cocos2d.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/open_game.h"
#include "game/savegames/savegame.h"
#include "game/scenes/mapscene/groundcache.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapobjectslayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/supertile.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "util/renderswitchnode.h"
#include "util/texture_lists.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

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
    constexpr int c = kSide / 2;
    std::stable_sort(out.begin(), out.end(), [](game::map::Coordinate const& a, game::map::Coordinate const& b) {
        return std::abs(a.x - c) + std::abs(a.y - c) < std::abs(b.x - c) + std::abs(b.y - c);
    });
    return out;
}

// Buildings of 2 x 2 on every third tile, townsfolk on the free tiles between them.
void buildTownIn(game::GameInstance* g, int* buildings, int* units)
{
    game::map::TileMap* map = g->getTileMap();
    game::map::BuildingClass const* kinds[] = {&kelmora::buildings::well, &kelmora::buildings::tailor};
    for (game::map::Coordinate const &c : aroundCentre([](int x, int y) { return x % 3 == 0 && y % 3 == 0; })) {
        if (*buildings == kBuildings) break;
        game::map::Building* b = kinds[*buildings % 2]->createInstance();
        if (map->add(c.x, c.y, b)) {
            ++*buildings;
        } else {
            delete b;
        }
    }
    for (game::map::Coordinate const &c : aroundCentre([](int x, int y) { return x % 3 == 2 || y % 3 == 2; })) {
        if (*units == kUnits) break;
        if (!map->isAccessible(c.x, c.y) || map->getTile(c.x, c.y)->building) continue;
        game::map::Unit* u = new game::map::Unit();
        u->setSkin(*units % 2 ? "townie" : "female");
        u->setPosition(c);
        map->add(u);
        ++*units;
    }
}

// A new summer game on the benchmark's map.
game::GameInstance* newGame()
{
    auto* g = new game::GameInstance();
    game::map::TileMap* map = new game::map::TileMap(kSide, kSide);
    map->setTileGrounds(0, 0, kSide, kSide, &kelmora::grounds::grass, 0);
    map->setTileGrounds(40, 76, 8, 6, &kelmora::grounds::water, 0);
    g->setTileMap(map);
    g->setTheme(&kelmora::themes::summer);
    return g;
}

// The theme's sheets in the pixel formats the game loads them in, and its tile sheets.
void loadThemeSheets(game::Theme const* theme)
{
    for (TextureListEntry const& sheet : getThemeImages(theme)) {
        CCTexture2D::setDefaultAlphaPixelFormat(sheet.second);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage((sheet.first + ".png").c_str());
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        if (texture) zkutil::loadSpriteSheetWithTexture(sheet.first, texture, zkutil::SpriteSheetFlag_PngNames);
    }
    for (TextureListEntry const& sheet : getOnDemandImages(theme)) {
        zkutil::loadSpriteSheetOnDemand(sheet.first, sheet.second, zkutil::SpriteSheetFlag_PngNames);
    }
    game::scenes::mapscene::loadTileSheets(theme);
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
    w.game.reset(newGame());
    game::map::TileMap* map = w.game->getTileMap();
    loadThemeSheets(w.game->getTheme());
    game::scenes::mapscene::loadTileSets(w.game.get());
    w.table.assign(static_cast<size_t>(kSide * kSide), nullptr);
    TileLayerBuilder::shared().assignTileFrames(map, w.table.data(), true, 1u);
    kelmora::Kelmora::instance();
    for (const char* sheet : {"images/buildings/buildings", "images/chars/townies", "images/objects/objects_summer",
                              "images/fx/fx", "images/hud/hud"}) {
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((std::string(sheet) + ".plist").c_str());
    }
    kelmora::installDrawables();
    buildTownIn(w.game.get(), &w.buildings, &w.units);
    for (const char* sheet : {"images/hud/hud", "images/hud/hud-2"}) {
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((std::string(sheet) + ".plist").c_str());
    }
    // Sound goes to memory: no device, and the scene's music and ambience still play.
    zkutil::AudioOutput::install(std::make_shared<zkutil::RecordingAudioOutput>(22050));
    zkutil::SoundEngine* sounds = zkutil::SoundEngine::sharedInstance();
    sounds->init();
    for (const char* pool : {"music", "ambientloop"})
        sounds->createSoundPool(pool, 1, zkutil::AudioType_Music, 22050, 2);
    sounds->createSoundPool("ambient", 5, zkutil::AudioType_Sfx, 22050, 1);
    sounds->createSoundPool("ui", 2, zkutil::AudioType_Sfx, 22050, 1);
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
    // In the super tiles' order: super tile after super tile as the layer draws them, each
    // one's tiles row by row, so that overlapping edges blend alike.
    // Made column by column and row by row from the last, drawn by the sum of their last tile's
    // coordinates.
    std::vector<game::scenes::mapscene::SuperTile*> order(like->getSuperTiles().begin(), like->getSuperTiles().end());
    std::sort(order.begin(), order.end(),
              [](game::scenes::mapscene::SuperTile* a, game::scenes::mapscene::SuperTile* b) {
                  if (a->getX1() + a->getY1() != b->getX1() + b->getY1())
                      return a->getX1() + a->getY1() < b->getX1() + b->getY1();
                  if (a->getColumn() != b->getColumn()) return a->getColumn() > b->getColumn();
                  return a->getRow() > b->getRow();
              });
    for (game::scenes::mapscene::SuperTile* t : order) {
        for (int y = t->getY0(); y <= t->getY1(); ++y) {
            for (int x = t->getX0(); x <= t->getX1(); ++x) {
                TileFrame const* f = w.table[static_cast<size_t>(x + kSide * y)];
                if (!f || f->spriteFrames.empty() || !map->intersectsPlayArea(x, y, f->width, f->height, 10)) continue;
                CCSpriteFrame* picture = f->spriteFrames[0];
                CCSpriteBatchNode*& batch = batches[picture->getTexture()];
                if (!batch) {
                    // The super tiles' filtering: their half-size art is sampled linearly.
                    picture->getTexture()->setAntiAliasTexParameters();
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
    }
    return root;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU milliseconds a frame of the drawing thread alone (the rasteriser's threads left out),
// per repetition, by what was shown.
std::vector<double> g_threadMs[4];

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The window's pixels as drawn last.
std::vector<unsigned char> framePixelsRgba()
{
    std::vector<unsigned char> rgba(1136 * 640 * 4);
    glReadPixels(0, 0, 1136, 640, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// A hash of the window's pixels as drawn last.
uint64_t framePixels()
{
    std::vector<unsigned char> rgba(1136 * 640 * 4);
    glReadPixels(0, 0, 1136, 640, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : rgba) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The last frame's pixels of both sides of the ground comparison.
uint64_t g_groundPixels[2] = {1, 2};
// Every repetition's town drew the same pixels batched and one call a sprite.
bool g_townSame = true;
int g_townCompared = 0;

// The pixels of the scene drawn once more as it stands, nothing advanced.
uint64_t visitedPixels(CCScene* scene)
{
    CCRenderer* r = CCRenderer::current();
    r->clear();
    r->pushMatrix();
    r->enableDefaultStates();
    scene->visit();
    r->disableDefaultStates();
    r->popMatrix();
    glFinish();
    return framePixels();
}

void hideAmbientSprites(TileMapLayer* layer)
{
    for (game::scenes::mapscene::SuperTile* t : layer->getSuperTiles()) {
        CCArray* children = t->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i) {
            if (auto* batch = dynamic_cast<CCSpriteBatchNode*>(children->objectAtIndex(i))) batch->setIsVisible(false);
        }
    }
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
        // The bare ground: the same tiles as the other side, without the ambient sprites.
        if (shown == Shown::SuperTiles) hideAmbientSprites(layer);
    } else {
        scene->addChild(spriteLayer(w, layer, &sprites));
        g_tilesSprites = sprites;
    }
    // The status icons show as in the game, whichever benchmark ran before: the map scene
    // switches them on for the whole process.
    game::RenderSwitchNode::setRenderMask(0);
    // Drawing only: the game does not advance, and no clock moves the actions of the map
    // (bouncing icons, animations), so that every draw of a repetition shows the same frame.
    CCScheduler::sharedScheduler()->setTimeScale(0);
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
    director->drawScene();
    layer->unscheduleUpdate();
    // What the tiles and the objects cost to draw: no frame copies the ground from its cache.
    game::scenes::mapscene::GroundCache::setEnabled(false);
    unsigned calls = 0;
    const double threadStart = threadCpuSeconds();
    for (auto _ : state) {
        director->drawScene();
        glFinish();
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    const double threadMs = (threadCpuSeconds() - threadStart) * 1000 / std::max<double>(1, state.iterations());
    if (shown == Shown::Sprites || shown == Shown::SuperTiles) {
        g_groundPixels[shown == Shown::Sprites ? 1 : 0] = framePixels();
    } else {
        // The town as it stands now, batched and one call a sprite, drawn without advancing;
        // the last frame drawn is the same again.
        game::scenes::mapscene::MapObjectsLayer* objects = layer->getObjectsLayer();
        const bool batched = objects->isBatched();
        const uint64_t last = framePixels();
        objects->setBatched(true);
        const uint64_t merged = visitedPixels(scene);
        objects->setBatched(false);
        const uint64_t single = visitedPixels(scene);
        objects->setBatched(batched);
        g_townSame = g_townSame && merged == single && last == (batched ? merged : single);
        ++g_townCompared;
    }
    CCScheduler::sharedScheduler()->setTimeScale(1);
    game::scenes::mapscene::GroundCache::setEnabled(true);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_thread_ms"] = threadMs;
    g_threadMs[static_cast<int>(shown)].push_back(threadMs);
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

// The map scene itself (map layer, objects, weather, the HUD) with the same town in a game of
// its own, centred on the town, the game running: frames of update and draw.
struct SceneFrames {
    int inView = -1;
    unsigned calls = 0;
    unsigned sprites = 0;
    unsigned nearest = 0;
    unsigned objectCalls = 0;
};
SceneFrames g_scene;
std::vector<double> g_sceneThreadMs[2];
// Every repetition's scene drew the same pixels with nearest sampling where exact and with
// the textures' own filters everywhere.
bool g_sceneSame = true;
int g_sceneCompared = 0;

// The shared game of the other benchmarks, made again after a scene of a game of its own.
void restoreWorld(World& w)
{
    w.game.reset(newGame());
    w.buildings = w.units = 0;
    buildTownIn(w.game.get(), &w.buildings, &w.units);
    // The scene's end may have cleared the shared tile frames: the table is made again.
    game::scenes::mapscene::loadTileSheets(w.game->getTheme());
    game::scenes::mapscene::loadTileSets(w.game.get());
    TileLayerBuilder::shared().assignTileFrames(w.game->getTileMap(), w.table.data(), true, 1u);
}

// linear: every texture sampled with its own filters, never switched to nearest.
void mapScene(benchmark::State& state, bool linear)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    // One game at a time: the shared game makes way and comes back afterwards.
    w.game.reset();
    game::GameInstance* g = newGame();
    int buildings = 0, units = 0;
    buildTownIn(g, &buildings, &units);
    game::scenes::mapscene::loadTileSets(g);
    // The scene owns the game from here on.
    game::scenes::mapscene::MapScene* scene = game::scenes::mapscene::MapScene::create(g, nullptr);
    if (!scene) {
        state.SkipWithError("no map scene");
        return;
    }
    TileMapLayer* layer = scene->getTileMapLayer();
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(scene);
    director->drawScene();
    const CCPoint c = layer->tileToNodePosition(kSide / 2, kSide / 2);
    layer->setPosition(CCPoint(568 - c.x, 320 - c.y));
    for (int i = 0; i < 10; ++i) director->drawScene();
    CCNearestSampling::setAllowed(!linear);
    unsigned calls = 0;
    const double threadStart = threadCpuSeconds();
    for (auto _ : state) {
        director->drawScene();
        glFinish();
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    const double threadMs = (threadCpuSeconds() - threadStart) * 1000 / std::max<double>(1, state.iterations());
    g_sceneThreadMs[linear ? 1 : 0].push_back(threadMs);
    // The scene as it stands, drawn again both ways without advancing.
    CCNearestSampling::setAllowed(true);
    const uint64_t nearest = visitedPixels(scene);
    const unsigned objectCalls = layer->getObjectsLayer()->lastDrawCalls();
    const unsigned nearestCalls = layer->getObjectsLayer()->lastNearestCalls();
    CCNearestSampling::setAllowed(false);
    const uint64_t own = visitedPixels(scene);
    CCNearestSampling::setAllowed(true);
    g_sceneSame = g_sceneSame && nearest == own;
    ++g_sceneCompared;
    int inView = 0;
    CCArray* children = layer->getObjectsLayer()->getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        auto* wrapper = dynamic_cast<game::scenes::mapscene::MapObjectWrapper*>(children->objectAtIndex(i));
        inView += wrapper && wrapper->isInView() ? 1 : 0;
    }
    if (!linear) {
        g_scene.inView = inView;
        g_scene.calls = calls;
        g_scene.sprites = layer->getObjectsLayer()->lastQuads();
        g_scene.nearest = nearestCalls;
        g_scene.objectCalls = objectCalls;
    }
    state.counters["draw_calls_per_frame"] = calls;
    state.counters["objects_in_view"] = inView;
    state.counters["draw_thread_ms"] = threadMs;
    if (inView == 0 || buildings != kBuildings || units != kUnits) state.SkipWithError("the town is not in view");
    director->replaceScene(CCScene::node());
    director->drawScene();
    director->drawScene();
    CCPoolManager::getInstance()->pop();
    restoreWorld(w);
}

void BM_MapScene(benchmark::State& state)
{
    mapScene(state, false);
}

void BM_MapSceneLinear(benchmark::State& state)
{
    mapScene(state, true);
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
    // Gives the game's drawables back before the next view of the game is made.
    layer->detachFromGame();
    layer->release();
    CCPoolManager::getInstance()->pop();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) map->removeStreet(x, y);
    }
}

// ---- The real town: the bundle's content with its townsfolk walking ----

// The town of bench/data/frame_town.txt on the Valley, built by run-town from the scenario and
// saved into slot 0 of a writable folder of its own, which goes at the end.
struct RealTown {
    std::string data;
    bool tried = false;
    bool ready = false;
};

RealTown g_realTown;

RealTown& realTown()
{
    RealTown& t = g_realTown;
    if (t.tried) return t;
    t.tried = true;
    char pattern[] = "/tmp/kelmora-frame-town-XXXXXX";
    if (!mkdtemp(pattern)) return t;
    t.data = pattern;
    const benchspawn::Run run =
        benchspawn::run({RUN_TOWN_BINARY, "--scenario", "sandbox_valley.tmm", "--bundle", KELMORA_BUNDLE_DIR, "--data",
                         t.data, "--commands", FRAME_TOWN_COMMANDS, "--seconds", "1800", "--save-time", "0"},
                        {}, "save 0: done");
    t.ready = benchspawn::exitedCleanly(run) && run.markerSeconds >= 0;
    if (!t.ready) std::fprintf(stderr, "run-town did not build and save the town\n");
    return t;
}

// The frame clock of the real town's frames: 1/60 s a frame, whatever the machine's speed, so
// that every repetition plays the same frames.
long g_clockMicros = 0;

void stepFrameClock()
{
    g_clockMicros += 16667;
}

void installFrameClock()
{
    g_clockMicros = 1000000000L;
    CCTime::setSource([](cc_timeval* now) {
        now->tv_sec = g_clockMicros / 1000000;
        now->tv_usec = g_clockMicros % 1000000;
        return true;
    });
}

// What the frames of a repetition showed and left behind.
struct TownFrames {
    int buildings = 0;
    int classes = 0;
    int units = 0;
    int walked = 0;        // townsfolk whose place changed during the timed frames
    int walkedInView = 0;  // of them, those drawn at the end
    int inView = 0;
    unsigned calls = 0;
    unsigned sprites = 0;
    uint64_t state = 0;  // the townsfolk's places at the end
};
TownFrames g_walking[2];
std::vector<double> g_walkingThreadMs[2];
// Every repetition's frames left the town in the same state.
bool g_walkingSame = true;
// The still frames' pixels that differ batched and one call a sprite, and the largest difference
// in a channel (in levels of 255).
long g_walkingPixelsOff = 0;
int g_walkingMostOff = 0;
int g_walkingCompared = 0;
uint64_t g_walkingState = 0;

const int kWalkingFrames = 240;
// The ground cache over the batched run's timed frames (the last repetition), and the still
// frames' pixels that differ with the cache and without it.
game::scenes::mapscene::GroundCache::Counts g_cacheFrames;
long g_cachePixelsOff = 0;
std::vector<double> g_uncachedThreadMs;

uint64_t mix(uint64_t h, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
    return h;
}

// Parts of the real town's frame that a repetition may leave out, to show what each costs.
enum class Part { None = -1, GroundTiles, Objects, Hud };
const char* const kPartNames[] = {"the ground tiles", "the map objects", "the HUD"};
// CPU seconds a frame of the batched town without each part, by repetition.
std::vector<double> g_withoutMs[3];

// The part hidden: the ground batches of the super tiles, the objects layer or the HUD.
void hidePart(game::scenes::mapscene::MapScene* scene, Part part)
{
    TileMapLayer* layer = scene->getTileMapLayer();
    if (part == Part::Objects) layer->getObjectsLayer()->setIsVisible(false);
    if (part == Part::Hud && scene->getHudLayer()) scene->getHudLayer()->setIsVisible(false);
    if (part != Part::GroundTiles) return;
    for (game::scenes::mapscene::SuperTile* t : layer->getSuperTiles()) {
        if (t->countGroundPieces()) t->getGroundBatch()->setIsVisible(false);
    }
}

void walkingTown(benchmark::State& state, bool batched, Part without = Part::None, bool cached = true)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    RealTown& t = realTown();
    if (!t.ready) {
        state.SkipWithError("no town");
        return;
    }
    // One game at a time: the shared game makes way and comes back afterwards.
    w.game.reset();
    CCFileUtils::setWriteablePath(t.data + "/");
    zkutil::globalRand.setSeed(1);
    kelmora::Kelmora::instance().rand.setSeed(1);
    std::unique_ptr<game::SaveGame> save;
    for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot)) {
        if (!save && s->getSlot() == 0) {
            save.reset(s);
        } else {
            delete s;
        }
    }
    std::unique_ptr<game::GameInstance> opened = save ? game::openGame(*save, kelmora::makeContent()) : nullptr;
    if (!opened) {
        state.SkipWithError("the town does not open");
        restoreWorld(w);
        return;
    }
    game::runOpeningSteps(*opened);
    // The town's season may have brought another theme.
    loadThemeSheets(opened->getTheme());
    game::scenes::mapscene::loadTileSets(opened.get());
    game::map::TileMap* map = opened->getTileMap();
    // The scene owns the game from here on.
    game::scenes::mapscene::MapScene* scene = game::scenes::mapscene::MapScene::create(opened.release(), nullptr);
    if (!scene) {
        state.SkipWithError("no map scene");
        restoreWorld(w);
        return;
    }
    installFrameClock();
    TileMapLayer* layer = scene->getTileMapLayer();
    game::scenes::mapscene::MapObjectsLayer* objects = layer->getObjectsLayer();
    objects->setBatched(batched);
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(scene);
    hidePart(scene, without);
    for (int i = 0; i < 30; ++i) {
        stepFrameClock();
        director->drawScene();
        CCPoolManager::getInstance()->pop();
    }
    std::map<game::map::Unit*, std::pair<float, float>> before;
    for (game::map::MapObject* o : map->getObjects()) {
        if (game::map::Unit* u = o->asUnit()) before[u] = std::make_pair(u->getX(), u->getY());
    }
    unsigned calls = 0;
    using game::scenes::mapscene::GroundCache;
    GroundCache::setEnabled(cached);
    const GroundCache::Counts cacheBefore = GroundCache::counts();
    const double threadStart = threadCpuSeconds();
    for (auto _ : state) {
        stepFrameClock();
        director->drawScene();
        CCPoolManager::getInstance()->pop();
        glFinish();
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    const double threadMs = (threadCpuSeconds() - threadStart) * 1000 / std::max<double>(1, state.iterations());
    GroundCache::setEnabled(true);
    if (!cached) g_uncachedThreadMs.push_back(threadMs);
    if (batched && cached && without == Part::None) {
        GroundCache::Counts const& now = GroundCache::counts();
        g_cacheFrames.direct = now.direct - cacheBefore.direct;
        g_cacheFrames.filled = now.filled - cacheBefore.filled;
        g_cacheFrames.reused = now.reused - cacheBefore.reused;
        g_cacheFrames.rects = now.rects - cacheBefore.rects;
        g_cacheFrames.rectPixels = now.rectPixels - cacheBefore.rectPixels;
    }
    if (without != Part::None || !cached) {
        // The frames alone: nothing of the town is compared.
        state.counters["draw_calls_per_frame"] = calls;
        state.counters["draw_thread_ms"] = threadMs;
        director->replaceScene(CCScene::node());
        for (int i = 0; i < 2; ++i) {
            stepFrameClock();
            director->drawScene();
            CCPoolManager::getInstance()->pop();
        }
        CCTime::setSource(nullptr);
        restoreWorld(w);
        return;
    }
    g_walkingThreadMs[batched ? 0 : 1].push_back(threadMs);
    TownFrames f;
    f.calls = calls;
    std::map<game::map::MapObject*, bool> drawn;
    CCArray* children = objects->getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        auto* wrapper = dynamic_cast<game::scenes::mapscene::MapObjectWrapper*>(children->objectAtIndex(i));
        if (wrapper && wrapper->isInView()) {
            drawn[wrapper->getMapObject()] = true;
            ++f.inView;
        }
    }
    std::map<std::string, int> classes;
    uint64_t h = 1469598103934665603ull;
    for (game::map::MapObject* o : map->getObjects()) {
        if (game::map::Building* b = o->asBuilding()) {
            ++f.buildings;
            ++classes[b->getClass()->getTypeId()];
        } else if (game::map::Unit* u = o->asUnit()) {
            ++f.units;
            h = mix(mix(h, u->getX()), u->getY());
            auto was = before.find(u);
            if (was == before.end() || was->second != std::make_pair(u->getX(), u->getY())) {
                ++f.walked;
                f.walkedInView += drawn.count(u) ? 1 : 0;
            }
        }
    }
    f.classes = static_cast<int>(classes.size());
    f.state = h;
    // The town as it stands now, batched and one call a sprite, drawn without advancing.
    CCScheduler::sharedScheduler()->setTimeScale(0);
    objects->setBatched(true);
    visitedPixels(scene);
    const std::vector<unsigned char> merged = framePixelsRgba();
    f.sprites = objects->lastQuads();
    // The same frame with every super tile drawn, not copied from the ground cache.
    GroundCache::setEnabled(false);
    visitedPixels(scene);
    GroundCache::setEnabled(true);
    const std::vector<unsigned char> uncached = framePixelsRgba();
    for (size_t p = 0; p < merged.size(); p += 4) g_cachePixelsOff += std::memcmp(&merged[p], &uncached[p], 4) != 0;
    objects->setBatched(false);
    visitedPixels(scene);
    const std::vector<unsigned char> single = framePixelsRgba();
    CCScheduler::sharedScheduler()->setTimeScale(1);
    for (size_t p = 0; p < merged.size(); p += 4) {
        int most = 0;
        for (size_t c = p; c < p + 4; ++c) most = std::max(most, std::abs(merged[c] - single[c]));
        g_walkingPixelsOff += most > 0 ? 1 : 0;
        g_walkingMostOff = std::max(g_walkingMostOff, most);
    }
    if (g_walkingCompared == 0) g_walkingState = f.state;
    g_walkingSame = g_walkingSame && f.state == g_walkingState;
    ++g_walkingCompared;
    g_walking[batched ? 0 : 1] = f;
    state.counters["draw_calls_per_frame"] = calls;
    state.counters["objects_in_view"] = f.inView;
    state.counters["walking_in_view"] = f.walkedInView;
    state.counters["draw_thread_ms"] = threadMs;
    if (f.inView == 0 || f.walkedInView == 0) state.SkipWithError("no townsfolk walking in view");
    director->replaceScene(CCScene::node());
    stepFrameClock();
    director->drawScene();
    CCPoolManager::getInstance()->pop();
    stepFrameClock();
    director->drawScene();
    CCPoolManager::getInstance()->pop();
    CCTime::setSource(nullptr);
    restoreWorld(w);
}

void BM_WalkingTown(benchmark::State& state)
{
    walkingTown(state, true);
}

void BM_WalkingTownUnbatched(benchmark::State& state)
{
    walkingTown(state, false);
}

void BM_WalkingTownUncached(benchmark::State& state)
{
    walkingTown(state, true, Part::None, false);
}

void BM_WalkingTownWithout(benchmark::State& state)
{
    walkingTown(state, true, static_cast<Part>(state.range(0)));
}

BENCHMARK(BM_SuperTiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SpritePerTile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WithTown)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WithTownUnbatched)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MapScene)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MapSceneLinear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RebuildStreets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// A fixed number of frames, so that every repetition plays the same stretch of the town's life.
BENCHMARK(BM_WalkingTown)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kWalkingFrames);
BENCHMARK(BM_WalkingTownUnbatched)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kWalkingFrames);
BENCHMARK(BM_WalkingTownUncached)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kWalkingFrames);
// The same frames batched with one part left out, for the split of the frame's cost.
BENCHMARK(BM_WalkingTownWithout)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kWalkingFrames)
    ->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times, cpu;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times, &cpu);
    benchmark::Shutdown();
    world().game.reset();
    if (!g_realTown.data.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_realTown.data, ignored);
    }
    zkutil::SoundEngine::destroy();
    zkutil::AudioOutput::install(nullptr);
    if (!ran) return 1;
    // CPU of the whole process (the drawing thread and the rasteriser's threads): the load of
    // other programs disturbs it less than wall time.
    auto cpuOf = [&cpu](const char* name) {
        return benchtimes::timeOf(cpu, std::string(name) + "/process_time/real_time");
    };
    auto wallOf = [&times](const char* name) {
        return benchtimes::timeOf(times, std::string(name) + "/process_time/real_time");
    };
    auto threadOf = [](Shown s) { return median(g_threadMs[static_cast<int>(s)]); };
    using game::scenes::mapscene::GroundCache;
    const double batched = cpuOf("BM_SuperTiles");
    const double sprites = cpuOf("BM_SpritePerTile");
    if (batched > 0 && sprites > 0) {
        if (!benchtimes::requireSame(g_tilesBatched == g_tilesSprites, "ground tiles drawn")) return 1;
        if (!benchtimes::requireSame(g_groundPixels[0] == g_groundPixels[1], "ground pixels")) return 1;
        std::printf(
            "map of %d ground tiles, CPU ms a frame: super tiles %.2f (wall %.2f, drawing thread %.2f), a sprite per "
            "tile in one batch a sheet %.2f (wall %.2f, drawing thread %.2f): %.2fx\n",
            g_tilesBatched, batched * 1000, wallOf("BM_SuperTiles") * 1000, threadOf(Shown::SuperTiles), sprites * 1000,
            wallOf("BM_SpritePerTile") * 1000, threadOf(Shown::Sprites), sprites / batched);
    }
    const double town = cpuOf("BM_WithTown");
    if (batched > 0 && town > 0) {
        std::printf(
            "still town of two building classes, %d buildings and %d townsfolk standing: %.2f CPU ms a frame (wall "
            "%.2f ms, %.0f fps), %.2fx the bare map\n",
            world().buildings, world().units, town * 1000, wallOf("BM_WithTown") * 1000, 1.0 / wallOf("BM_WithTown"),
            town / batched);
    }
    const double unbatched = cpuOf("BM_WithTownUnbatched");
    if (town > 0 && unbatched > 0) {
        if (!benchtimes::requireSame(g_town[0].inView == g_town[1].inView && g_town[0].inView > 0, "objects in view"))
            return 1;
        if (!benchtimes::requireSame(g_townSame && g_townCompared > 0, "town pixels batched and one call a sprite"))
            return 1;
        std::printf("town pixels alike batched and one call a sprite in all %d repetitions\n", g_townCompared);
        std::printf(
            "still town of %d objects in view (%d sprites), CPU ms a frame: batched %.2f (drawing thread %.2f, %u draw "
            "calls), one call a sprite %.2f (drawing thread %.2f, %u draw calls): %.2fx, drawing thread %.2fx\n",
            g_town[0].inView, g_town[0].sprites, town * 1000, threadOf(Shown::Town), g_town[0].calls, unbatched * 1000,
            threadOf(Shown::TownUnbatched), g_town[1].calls, unbatched / town,
            threadOf(Shown::TownUnbatched) / std::max(1e-9, threadOf(Shown::Town)));
    }
    const double sceneCpu = cpuOf("BM_MapScene");
    if (sceneCpu > 0) {
        const char* threads = std::getenv("LP_NUM_THREADS");
        std::printf(
            "map scene with the still town (%d objects in view, %u sprites), rasteriser threads %s: %.2f CPU ms a "
            "frame "
            "(wall %.2f ms, %.0f fps; drawing thread %.2f), %u draw calls (of the objects' %u, %u sampled "
            "nearest); %.2fx the 16.6 ms of 60 fps (wall)\n",
            g_scene.inView, g_scene.sprites, threads ? threads : "default", sceneCpu * 1000,
            wallOf("BM_MapScene") * 1000, 1.0 / wallOf("BM_MapScene"), median(g_sceneThreadMs[0]), g_scene.calls,
            g_scene.objectCalls, g_scene.nearest, wallOf("BM_MapScene") / (1.0 / 60));
    }
    const double sceneLinear = cpuOf("BM_MapSceneLinear");
    if (sceneCpu > 0 && sceneLinear > 0) {
        if (!benchtimes::requireSame(g_sceneSame && g_sceneCompared > 0,
                                     "scene pixels with nearest sampling where exact and with linear"))
            return 1;
        std::printf(
            "map scene pixels alike in all %d repetitions; CPU ms a frame, nearest sampling where every pixel "
            "falls on a texel's centre %.2f (drawing thread %.2f), the textures' own filters everywhere %.2f "
            "(drawing thread %.2f): %.2fx\n",
            g_sceneCompared, sceneCpu * 1000, median(g_sceneThreadMs[0]), sceneLinear * 1000,
            median(g_sceneThreadMs[1]), sceneLinear / sceneCpu);
    }
    const std::string frames = "/iterations:" + std::to_string(kWalkingFrames);
    const double walking = cpuOf(("BM_WalkingTown" + frames).c_str());
    const double walkingUnbatched = cpuOf(("BM_WalkingTownUnbatched" + frames).c_str());
    if (walking > 0 && walkingUnbatched > 0) {
        if (!benchtimes::requireSame(g_walkingSame && g_walkingCompared > 1, "the real town's state after its frames"))
            return 1;
        // One call a sprite places the corners as the batch does: townsfolk stopped between two
        // pixels draw alike too.
        if (!benchtimes::requireSame(g_walkingPixelsOff == 0,
                                     "the real town's still frame batched and one call a sprite"))
            return 1;
        TownFrames const& f = g_walking[0];
        const char* threads = std::getenv("LP_NUM_THREADS");
        std::printf(
            "real town (the Valley played forward by run-town: %d buildings of %d classes, %d units (townsfolk and "
            "animals), %d of them "
            "walking during the %d frames of 1/60 s, %d of those in view; %d objects in view, %u sprites), 1136 x 640, "
            "the map scene updating and drawing, rasteriser threads %s; the same town after the frames in all %d "
            "repetitions; still frames batched and one call a sprite: %ld pixels differ in all, by at most %d of 255\n",
            f.buildings, f.classes, f.units, f.walked, kWalkingFrames, f.walkedInView, f.inView, f.sprites,
            threads ? threads : "default", g_walkingCompared, g_walkingPixelsOff, g_walkingMostOff);
        std::printf(
            "real town, CPU ms a frame: batched %.2f (wall %.2f, drawing thread %.2f, %u draw calls), one call a "
            "sprite %.2f (wall %.2f, drawing thread %.2f, %u draw calls): %.2fx; batched %.2fx the 16.6 ms of 60 fps "
            "(CPU)\n",
            walking * 1000, wallOf(("BM_WalkingTown" + frames).c_str()) * 1000, median(g_walkingThreadMs[0]),
            g_walking[0].calls, walkingUnbatched * 1000, wallOf(("BM_WalkingTownUnbatched" + frames).c_str()) * 1000,
            median(g_walkingThreadMs[1]), g_walking[1].calls, walkingUnbatched / walking, walking / (1.0 / 60));
    }
    const double uncached = cpuOf(("BM_WalkingTownUncached" + frames).c_str());
    if (walking > 0 && uncached > 0) {
        if (!benchtimes::requireSame(g_cachePixelsOff == 0 && g_walkingCompared > 0,
                                     "the real town's still frame with the ground cache and without"))
            return 1;
        const GroundCache::Counts& c = g_cacheFrames;
        std::printf(
            "real town batched, the ground cache over the %d frames: %u drawn without it, %u filled it, %u copied "
            "it and drew %u rectangles again (%.0f pixels a frame, %.1f%% of the window); still frames with it and "
            "without: %ld pixels differ\n",
            kWalkingFrames, c.direct, c.filled, c.reused, c.rects,
            static_cast<double>(c.rectPixels) / std::max(1u, c.reused),
            100.0 * static_cast<double>(c.rectPixels) / std::max(1u, c.reused) / (1136.0 * 640.0), g_cachePixelsOff);
        std::printf(
            "real town batched, CPU ms a frame: with the ground cache %.2f (drawing thread %.2f), without %.2f "
            "(drawing thread %.2f): %.2fx\n",
            walking * 1000, median(g_walkingThreadMs[0]), uncached * 1000, median(g_uncachedThreadMs),
            uncached / walking);
    }
    // What each part of the batched frame costs: the frame without it, and the difference.
    for (int part = 0; part < 3 && walking > 0; ++part) {
        const double named = cpuOf(("BM_WalkingTownWithout/" + std::to_string(part) + frames).c_str());
        if (named <= 0) continue;
        std::printf("real town batched without %s: %.2f CPU ms a frame; they cost %.2f ms (%.0f%% of the frame)\n",
                    kPartNames[part], named * 1000, (walking - named) * 1000, 100 * (walking - named) / walking);
    }
    return 0;
}
