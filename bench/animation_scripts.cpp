// 1,000 sprites animated by script delegate actions against 1,000 on
// CCRepeatForever(CCAnimate) over the same four frames: ns per frame of the action
// manager (medians of interleaved repetitions) and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"
#include "zkutil/engine/animationscript.h"

using namespace cocos2d;

namespace {

const int kSprites = 1000;
const float kFrameTime = 1.0f / 60.0f;

// The texture comes from new and is kept for the whole run. The frames are autoreleased, so the
// raw pointers in the vector stay valid only because the shared frame cache retains them.
struct Setup {
    CCTexture2D* texture = nullptr;
    std::vector<CCSpriteFrame*> frames;
    zkutil::AnimationScript* script = nullptr;

    Setup()
    {
        // Four bytes a pixel, all 255, give one opaque white strip. The four frames look alike and
        // differ only in their rectangle, which is enough for isFrameDisplayed to tell them apart.
        std::vector<unsigned char> pixels(64 * 16 * 4, 255);
        texture = new CCTexture2D();
        texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 16, CCSize(64, 16));
        const char* names[] = {"walk.0.png", "walk.1.png", "walk.2.png", "walk.3.png"};
        for (int i = 0; i < 4; ++i) {
            // Frame i starts at x = 16 * i, so frame 3 covers 48 to 64 and ends at the strip's
            // right edge.
            CCSpriteFrame* f = CCSpriteFrame::frameWithTexture(texture, CCRect(16.f * i, 0, 16, 16));
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(f, names[i]);
            frames.push_back(f);
        }
        // The names must match those put in the cache above, and the delay must equal the 0.05f
        // given to CCAnimation, or the two sides would not do the same work.
        script = zkutil::AnimationScript::createFromText(
            "walk", "frame-delay: 0.05\nframe: walk.0.png\nframe: walk.1.png\nframe: walk.2.png\nframe: walk.3.png\n");
    }
};

// Built on the first call, which comes from main through makeSprites, so no cocos2d object is
// created during static initialisation.
Setup& setup()
{
    static Setup s;
    return s;
}

// Sprites with their actions registered directly with the action manager (no scene needed).
std::vector<CCSprite*> makeSprites(bool scripted)
{
    Setup& s = setup();
    std::vector<CCSprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        CCSprite* sprite = CCSprite::spriteWithSpriteFrame(s.frames[0]);
        // The factory returns an autoreleased sprite. This reference carries it past the pool's
        // pop below, and dropSprites gives it back.
        sprite->retain();
        CCAction* action;
        if (scripted) {
            action = s.script->getDefaultSequence()->createDelegateAction(true);
        } else {
            CCMutableArray<CCSpriteFrame*> array;
            for (CCSpriteFrame* f : s.frames) array.addObject(f);
            // Four frames of 0.05 s make a loop of 0.2 s, or 12 updates of 1/60 s.
            action = CCRepeatForever::actionWithAction(
                CCAnimate::actionWithAnimation(CCAnimation::animationWithFrames(&array, 0.05f), false));
        }
        CCActionManager::sharedManager()->addAction(action, sprite, false);
        sprites.push_back(sprite);
    }
    // No director loop runs here to drain the autorelease pool, so it is done by hand. The sprites
    // survive by the retain above, the actions because the manager holds them.
    CCPoolManager::getInstance()->pop();
    return sprites;
}

void dropSprites(std::vector<CCSprite*>& sprites)
{
    for (CCSprite* sprite : sprites) {
        // The action manager retains its targets, so a release alone would leave the sprite alive
        // and still animated in later measurements.
        sprite->stopAllActions();
        sprite->release();
    }
    sprites.clear();
}

// The frames each sprite showed over some frames: both kinds must cycle through all four.
std::set<int> framesShown(std::vector<CCSprite*>& sprites, int frames)
{
    std::set<int> shown;
    for (int n = 0; n < frames; ++n) {
        // This advances every registered action, so in main the plain sprites also move while the
        // scripted ones are checked. Comparing sets of frames makes that difference in phase
        // harmless.
        CCActionManager::sharedManager()->update(kFrameTime);
        for (size_t k = 0; k < setup().frames.size(); ++k) {
            // One sprite is sampled per update: with 60 updates, sprites 0 to 59 once each. They
            // all started together, so the samples follow the animation through about five loops.
            if (sprites[n % sprites.size()]->isFrameDisplayed(setup().frames[k])) shown.insert(static_cast<int>(k));
        }
    }
    return shown;
}

void runFrames(benchmark::State& state, bool scripted)
{
    std::vector<CCSprite*> sprites = makeSprites(scripted);
    for (auto _ : state) {
        CCActionManager::sharedManager()->update(kFrameTime);
    }
    // The check makes its own 60 updates, so it holds even when the timed loop ran only a few
    // iterations.
    if (framesShown(sprites, 60).size() != setup().frames.size()) {
        state.SkipWithError("the sprites did not cycle through every frame");
    }
    dropSprites(sprites);
    state.counters["sprites"] = kSprites;
}

void BM_ScriptDelegateActions(benchmark::State& state)
{
    runFrames(state, true);
}
void BM_RepeatForeverAnimate(benchmark::State& state)
{
    runFrames(state, false);
}

BENCHMARK(BM_ScriptDelegateActions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatForeverAnimate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Both kinds show the same frames before anything is timed.
    std::vector<CCSprite*> scripted = makeSprites(true);
    std::vector<CCSprite*> plain = makeSprites(false);
    const std::set<int> a = framesShown(scripted, 60);
    const std::set<int> b = framesShown(plain, 60);
    // Both groups must go before timing, or their 2,000 actions would be updated in each measured
    // frame as well.
    dropSprites(scripted);
    dropSprites(plain);
    // Equal sets are not enough: two animations stuck on the same frame would also agree.
    if (a != b || a.size() != 4) {
        std::fprintf(stderr, "script and CCAnimate sprites show different frames\n");
        return 1;
    }
    std::map<std::string, double> medians;
    if (!benchtimes::runBenchmarks(&argc, argv, medians)) {
        return 1;
    }
    const double script = medians["BM_ScriptDelegateActions"];
    const double animate = medians["BM_RepeatForeverAnimate"];
    // Times are seconds per iteration: one frame.
    std::printf("median ns per frame (%d sprites): script %.0f, CCRepeatForever(CCAnimate) %.0f\n", kSprites,
                script * 1e9, animate * 1e9);
    // A benchmark filtered out on the command line has no entry, so the map yields 0 and the ratio
    // is left out.
    if (animate > 0) {
        std::printf("script / CCAnimate: %.2f\n", script / animate);
    }
    benchmark::Shutdown();
    setup().script->release();
    CCPoolManager::getInstance()->pop();
    return 0;
}
