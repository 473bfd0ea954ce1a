// The time to open each tab of the build menu: a book page of pictures, each a full drawable
// of its building class (12, 12, 6 and 42 classes), built headlessly at 1136 x 640 from the
// generated bundle's art; against the yardstick of making the same classes' drawables alone
// (what a tab cannot do without), so that the ratio is the page's own cost. Both sides must
// make one picture per class. Prints the milliseconds per tab and the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "game/drawables/drawable.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"

using namespace cocos2d;

namespace {

struct World {
    std::unique_ptr<game::GameInstance> game;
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
    for (const char* sheet : {"images/buildings/buildings", "images/chars/townies", "images/hud/hud",
                              "images/hud/hud-2", "images/fx/fx", "images/menu/menu"}) {
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((std::string(sheet) + ".plist").c_str());
    }
    kelmora::installDrawables();
    w.game.reset(new game::GameInstance());
    game::map::TileMap* map = new game::map::TileMap(32, 32);
    map->setTileGrounds(0, 0, 32, 32, &kelmora::grounds::grass, 0);
    w.game->setTileMap(map);
    w.game->setTheme(&kelmora::themes::summer);
    w.ready = true;
    return w;
}

void openTab(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    size_t const index = static_cast<size_t>(state.range(0));
    std::vector<game::map::BuildingClass const*> const classes = kelmora::buildCategories().at(index).classes;
    for (auto _ : state) {
        CCPoolManager::getInstance()->push();
        game::scenes::BookMenu* book = game::scenes::BookMenu::node();
        game::scenes::BuildingTab* tab =
            game::scenes::BuildingTab::create(book, w.game->getTileMap(), book->getLeftPageRect().size, classes,
                                              "book_icon_houses_01.png", "T_GAME_BUILDINGCATEGORY_1", "BTN_BENCH");
        book->addTab(tab);
        book->showTab(0, 0);
        benchmark::DoNotOptimize(tab);
        CCPoolManager::getInstance()->pop();
    }
    state.counters["pictures"] = static_cast<double>(classes.size());
}

BENCHMARK(openTab)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawables of the tab's classes, made as previews and let go: an inactive instance of
// each class on the map, its drawable without icons.
size_t makeDrawables(World& w, std::vector<game::map::BuildingClass const*> const& classes)
{
    size_t pictures = 0;
    for (game::map::BuildingClass const* c : classes) {
        game::map::Building* b = c->createInactiveInstance("");
        b->setMap(w.game->getTileMap());
        game::drawables::IDrawable* d = c->createDrawable(b);
        d->retain();
        auto* drawable = dynamic_cast<game::drawables::Drawable*>(d);
        if (drawable) {
            drawable->setIconsSuppressed(true);
            pictures += drawable->getRootNode() ? 1 : 0;
        }
        d->detach();
        d->release();
        b->setMap(nullptr);
        delete b;
    }
    return pictures;
}

void drawablesAlone(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no headless GL context or bundle");
        return;
    }
    std::vector<game::map::BuildingClass const*> const classes =
        kelmora::buildCategories().at(static_cast<size_t>(state.range(0))).classes;
    for (auto _ : state) {
        CCPoolManager::getInstance()->push();
        benchmark::DoNotOptimize(makeDrawables(w, classes));
        CCPoolManager::getInstance()->pop();
    }
}

BENCHMARK(drawablesAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tab shows a button per class, and every class makes a drawable with a picture.
bool checkSamePictures()
{
    World& w = world();
    if (!w.ready) {
        return true;
    }
    bool same = true;
    for (size_t index = 0; index < 4; ++index) {
        std::vector<game::map::BuildingClass const*> const classes = kelmora::buildCategories().at(index).classes;
        CCPoolManager::getInstance()->push();
        game::scenes::BookMenu* book = game::scenes::BookMenu::node();
        game::scenes::BuildingTab* tab =
            game::scenes::BuildingTab::create(book, w.game->getTileMap(), book->getLeftPageRect().size, classes,
                                              "book_icon_houses_01.png", "T_GAME_BUILDINGCATEGORY_1", "BTN_BENCH");
        book->addTab(tab);
        book->showTab(0, 0);
        size_t buttons = 0;
        for (game::map::BuildingClass const* c : classes) {
            buttons += tab->getButton(c) ? 1 : 0;
        }
        same = same && buttons == classes.size() && makeDrawables(w, classes) == classes.size();
        CCPoolManager::getInstance()->pop();
    }
    return benchtimes::requireSame(same, "one picture per class in the tab and alone");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!checkSamePictures()) {
        world().game.reset();
        kelmora::uninstallDrawables();
        return 2;
    }
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    world().game.reset();
    kelmora::uninstallDrawables();
    if (!ran) return 1;
    static const int kPictures[] = {12, 12, 6, 42};
    for (int t = 0; t < 4; ++t) {
        const double s = benchtimes::timeOf(times, "openTab/" + std::to_string(t) + "/real_time");
        const double alone = benchtimes::timeOf(times, "drawablesAlone/" + std::to_string(t) + "/real_time");
        if (s > 0 && alone > 0) {
            std::printf("build tab %d (%d pictures): %.2f ms to open, drawables alone %.2f ms: %.2f x\n", t + 1,
                        kPictures[t], s * 1000, alone * 1000, s / alone);
        }
    }
    return 0;
}
