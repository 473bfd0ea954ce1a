// Snow on the map: only in winter, never more than 75 flakes, and parallax when the camera
// moves.
#include <gtest/gtest.h>

#include <map>

#include "CCSpriteFrameCache.h"
#include "game/scenes/mapscene/weatherlayer.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::WeatherLayer;
using game::scenes::mapscene::WeatherParticle;

namespace maptest {
namespace {

// A weather layer exists even when the theme is left as newGame sets it, but it stays disabled:
// five seconds of updates add no flake, and a direct spawnNewParticle call returns null.
TEST_F(MapSceneTest, NoSnowInSummer)
{
    show(newGame(40, 40));
    WeatherLayer* weather = layer->getWeatherLayer();
    ASSERT_NE(nullptr, weather);
    advance(5.0);
    EXPECT_FALSE(weather->isEnabled());
    EXPECT_TRUE(weather->getParticles().empty());
    EXPECT_EQ(nullptr, weather->spawnNewParticle());
}

TEST_F(MapSceneTest, AParticleIsMadeOfANamedFrameOnly)
{
    game::GameInstance* g = newGame(40, 40);
    g->setTheme(&kelmora::themes::winter);
    show(g);
    WeatherLayer* weather = layer->getWeatherLayer();
    struct Case {
        std::string frame;
        bool made;
    };
    for (Case const& c : {Case{"snowflake.png", true}, Case{"no_such_flake.png", false}, Case{"", false}}) {
        SCOPED_TRACE(c.frame);
        // An unknown or empty frame name gives null rather than a flake without a picture, so
        // callers have to test the result before using it.
        WeatherParticle* p = WeatherParticle::create(weather, c.frame);
        EXPECT_EQ(p != nullptr, c.made);
        if (p) {
            EXPECT_TRUE(
                p->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(c.frame.c_str())));
        }
    }
    // The names asked for on purpose are no missing art.
    CCSpriteFrameCache::clearMissingFrameNames();
}

TEST_F(MapSceneTest, WinterSnowNeverPassesSeventyFiveFlakes)
{
    game::GameInstance* g = newGame(40, 40);
    g->setTheme(&kelmora::themes::winter);
    // Keeps the highest count seen across the seeds. The upper limit alone would also hold for a
    // layer that never snows, so the check after the loops needs proof that flakes appeared.
    size_t most = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        // Both generators are seeded before the layer is set up, so a failing round can be
        // repeated from its seed.
        zkutil::globalRand.setSeed(seed);
        zkutil::viewRand.setSeed(seed);
        // The first round shows the map; the later ones keep it and restart just the weather, with
        // clear before setup so that flakes of the previous seed do not count.
        if (!scene) {
            show(g);
        } else {
            layer->getWeatherLayer()->clear();
            layer->getWeatherLayer()->setup();
        }
        WeatherLayer* weather = layer->getWeatherLayer();
        EXPECT_TRUE(weather->isEnabled());
        // 40 steps of half a second cover 20 seconds of snow per seed, with the limit checked
        // after each step.
        for (int i = 0; i < 40; ++i) {
            advance(0.5, 0.1);
            most = std::max(most, weather->getParticles().size());
            ASSERT_LE(weather->getParticles().size(), static_cast<size_t>(WeatherLayer::kMaxParticles));
        }
    }
    EXPECT_GT(most, 0u);
    keepCapture("mapscene_winter");
    // New flakes start above the window and fall into it.
    for (int i = 0; i < 20; ++i) layer->getWeatherLayer()->spawnNewParticle();
    advance(8.0, 0.1);
    int onScreen = 0;
    for (WeatherParticle* p : layer->getWeatherLayer()->getParticles()) {
        // A flake's position is relative to its parent, so it is converted to world space before
        // it is compared with the window.
        const CCPoint w = p->getParent()->convertToWorldSpace(p->getPosition());
        onScreen += (w.x >= 0 && w.x < winSize().width && w.y >= 0 && w.y < winSize().height) ? 1 : 0;
    }
    EXPECT_GT(onScreen, 0);
}

TEST_F(MapSceneTest, PanningShiftsNearFlakesMoreThanFarOnes)
{
    game::GameInstance* g = newGame(40, 40);
    g->setTheme(&kelmora::themes::winter);
    zkutil::globalRand.setSeed(3);
    zkutil::viewRand.setSeed(3);
    show(g);
    WeatherLayer* weather = layer->getWeatherLayer();
    weather->clear();
    weather->setup();
    for (int i = 0; i < 20; ++i) weather->spawnNewParticle();
    // setCentre moves the flakes by the difference from the previous centre. Starting from a known
    // (0, 0) makes the later call a move of exactly (20, 10).
    weather->setCentre(0, 0);
    std::map<WeatherParticle*, CCPoint> before;
    for (WeatherParticle* p : weather->getParticles()) {
        // No wrapped flake is skipped in this test, so they start at one point from which a shift
        // of up to 30 by 15 has to stay inside the area.
        p->setPosition(CCPoint(0, 0));
        before[p] = p->getPosition();
    }
    weather->setCentre(20, 10);
    for (WeatherParticle* p : weather->getParticles()) {
        const float k = p->getDepth() + 0.5f;  // 1.0 for the farthest, 1.5 for the nearest
        EXPECT_GE(k, 1.0f);
        EXPECT_LE(k, 1.5f);
        // Flakes move against the centre: for a move of (20, 10) a flake with k = 1.0 shifts by
        // (-20, -10), one with k = 1.5 by (-30, -15).
        EXPECT_NEAR(-20 * k, p->getPosition().x - before[p].x, 0.01f);
        EXPECT_NEAR(-10 * k, p->getPosition().y - before[p].y, 0.01f);
    }
}

}  // namespace
}  // namespace maptest

namespace maptest {
namespace {

// Through the camera: a pan moves the window centre, and each flake shifts against it by
// its depth + 0.5 (far flakes 1.0, near ones 1.5 times the camera's movement).
TEST_F(MapSceneTest, ACameraPanShiftsFlakesByTheirDepth)
{
    game::GameInstance* g = newGame(64, 64);
    g->setTheme(&kelmora::themes::winter);
    zkutil::globalRand.setSeed(5);
    zkutil::viewRand.setSeed(5);
    show(g);
    WeatherLayer* weather = layer->getWeatherLayer();
    for (int i = 0; i < 30; ++i) weather->spawnNewParticle();
    ASSERT_FALSE(weather->getParticles().empty());
    std::map<WeatherParticle*, CCPoint> before;
    // No frame runs between this snapshot and the checks, so the flakes' own fall is not mixed
    // into the measured shift.
    for (WeatherParticle* p : weather->getParticles()) before[p] = p->getPosition();
    const CCPoint from = layer->getPosition();
    // The pan is measured as the map point under the window's middle before and after, instead of
    // being taken as 24 and 12, so the expected shift is in map units.
    const CCPoint centreBefore = layer->convertToMapSpace(CCPoint(winSize().width / 2, winSize().height / 2));
    layer->setPosition(CCPoint(from.x - 24, from.y - 12));
    const CCPoint centreAfter = layer->convertToMapSpace(CCPoint(winSize().width / 2, winSize().height / 2));
    const float dx = centreAfter.x - centreBefore.x, dy = centreAfter.y - centreBefore.y;
    // Had the camera not moved, the expected shift would be zero and the checks below would prove
    // nothing.
    ASSERT_NE(0.0f, dx);
    ASSERT_NE(0.0f, dy);
    EXPECT_FLOAT_EQ(centreAfter.x, weather->getPosition().x);  // the layer follows the window
    int checked = 0;
    CCRect const& area = weather->getArea();
    for (WeatherParticle* p : weather->getParticles()) {
        const float k = p->getDepth() + 0.5f;
        // With dx = 24 and a depth of 0.75, k is 1.25 and the flake is expected 30 to the left of
        // where it was.
        const float ex = before[p].x - dx * k, ey = before[p].y - dy * k;
        // Flakes pushed past the area's edge wrap around it; the others moved by exactly this.
        if (ex < area.origin.x || ex > area.origin.x + area.size.width || ey < area.origin.y ||
            ey > area.origin.y + area.size.height)
            continue;
        EXPECT_NEAR(ex, p->getPosition().x, 0.01f);
        EXPECT_NEAR(ey, p->getPosition().y, 0.01f);
        ++checked;
    }
    // Skipping wrapped flakes could leave nothing to compare, so at least 11 have to be checked.
    EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace maptest
