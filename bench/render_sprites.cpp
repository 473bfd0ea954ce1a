// 2,000 sprites from one sheet, drawn headlessly through a batch node and as separate
// sprites: frames per second and draw calls per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "scratch_folder.h"

using namespace cocos2d;

namespace {

const int kSprites = 2000;

// A 256x256 sheet of 16 coloured 64x64 cells, written to a temp file once.
CCTexture2D* sheetTexture()
{
    // Removed with its folder when the program ends.
    static testsupport::ScratchFolder folder("kelmora-bench-sprites");
    static std::string path;
    // The path doubles as the written flag: later calls skip the file and ask the texture cache
    // for the same path again.
    if (path.empty()) {
        path = folder.path() + "/sheet.png";
        std::vector<unsigned char> px(256 * 256 * 4);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                unsigned char* p = &px[(y * 256 + x) * 4];
                // Cells count left to right, then down: x = 130, y = 70 gives 1 * 4 + 2 = 6, so
                // red 96 and green 159. The last cell, 15, gives 240 and 15, so both stay within a
                // byte.
                const int cell = (y / 64) * 4 + x / 64;
                p[0] = static_cast<unsigned char>(cell * 16);
                p[1] = static_cast<unsigned char>(255 - cell * 16);
                p[2] = static_cast<unsigned char>(x);
                p[3] = 255;
            }
        }
        ccWritePNG(path, 256, 256, px.data());
    }
    return CCTextureCache::sharedTextureCache()->addImage(path.c_str());
}

// The steps run once for both benchmarks. A failed init leaves ready false, so the next call tries
// again.
bool setUpScreen()
{
    static bool ready = false;
    if (!ready) {
        if (!CCHeadlessGL::init(480, 320)) return false;
        CCGLRenderer::install();
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(&CCEGLView::sharedOpenGLView());
        director->setProjection(kCCDirectorProjection2D);
        ready = true;
    }
    return true;
}

CCScene* buildScene(bool batched)
{
    CCTexture2D* texture = sheetTexture();
    CCScene* scene = CCScene::node();
    CCNode* parent = scene;
    if (batched) {
        CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(texture, kSprites);
        scene->addChild(batch);
        parent = batch;
    }
    for (int i = 0; i < kSprites; ++i) {
        const int cell = i % 16;
        CCSprite* s = CCSprite::spriteWithTexture(texture, CCRect(64.f * (cell % 4), 64.f * (cell / 4), 64, 64));
        // The multipliers scatter the sprites over the 480x320 screen the same way on each run: i
        // = 22 lands at (334, 206).
        s->setPosition(CCPoint(static_cast<float>((i * 37) % 480), static_cast<float>((i * 53) % 320)));
        s->setScale(0.25f);
        parent->addChild(s);
    }
    return scene;
}

void drawSprites(benchmark::State& state, bool batched)
{
    if (!setUpScreen()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = buildScene(batched);
    // The benchmark library may call this function several times and the director outlives a call,
    // so only the first scene is started and later ones replace the running one.
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->drawScene();  // scene switch and first upload
    // Every frame moves one sprite so the batch has work to do.
    CCNode* moving = batched ? static_cast<CCNode*>(scene->getChildren()->objectAtIndex(0)) : scene;
    // Both variants end at sprite 0: through the batch, the scene's only child, or directly among
    // the scene's children.
    CCNode* first = static_cast<CCNode*>(moving->getChildren()->objectAtIndex(0));
    unsigned int calls = 0;
    float x = 0;
    for (auto _ : state) {
        first->setPosition(CCPoint(x, 10));
        x = x > 400 ? 0 : x + 1;
        director->drawScene();
        // Waits until GL has carried out the frame's commands; without it the loop could time
        // little more than their submission.
        glFinish();
        // Overwritten each frame, so the counter reports the last frame and not a sum.
        calls = CCGLRenderer::sharedRenderer()->drawCallsLastFrame();
    }
    // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = calls;
    state.counters["sprites"] = kSprites;
    CCPoolManager::getInstance()->pop();
}

void BM_SpritesThroughBatch(benchmark::State& state)
{
    drawSprites(state, true);
}
void BM_SeparateSprites(benchmark::State& state)
{
    drawSprites(state, false);
}

BENCHMARK(BM_SpritesThroughBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeparateSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    const bool ran = benchtimes::runBenchmarks(&argc, argv, times);
    benchmark::Shutdown();
    return ran ? 0 : 1;
}
