// The tile map layer on a headless screen: the projection and its inverse, the camera's
// start, panning, taps and pinch zoom through real touches, and the game speed.
#include <gtest/gtest.h>

#include <cmath>

#include "CCScheduler.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::TilePosition;

namespace maptest {
namespace {

TEST_F(MapSceneTest, ProjectionRoundTripsEveryTileOfFlatMaps)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{24, 24}, Size{31, 20}, Size{17, 40}, Size{64, 64}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        game::map::TileMap map(s.w, s.h);
        TileMapLayer* l = TileMapLayer::create(nullptr, &map, nullptr);
        ASSERT_NE(nullptr, l);
        int wrong = 0;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                const TilePosition t = l->nodePositionToTile(l->tileToNodePosition(x, y));
                wrong += (t.x != x || t.y != y) ? 1 : 0;
                // The diamond's centre lies half a tile above its lowest corner.
                CCPoint p = l->tileToNodePosition(x, y);
                const TilePosition c = l->nodePositionToTile(CCPoint(p.x, p.y + 8));
                wrong += (c.x != x || c.y != y) ? 1 : 0;
            }
        }
        EXPECT_EQ(0, wrong);
        CCPoolManager::getInstance()->pop();  // the layer goes before its map
    }
}

TEST_F(MapSceneTest, ProjectionFindsRaisedTilesInFront)
{
    game::map::TileMap map(30, 30);
    map.setTileHeights(10, 10, 6, 6, 2.0f);  // tiles 10..15 at height 2
    TileMapLayer* l = TileMapLayer::create(nullptr, &map, nullptr);
    for (int y = 10; y < 16; ++y) {
        for (int x = 10; x < 16; ++x) {
            const TilePosition t = l->nodePositionToTile(l->tileToNodePosition(x, y));
            EXPECT_EQ(x, t.x) << x << "," << y;
            EXPECT_EQ(y, t.y) << x << "," << y;
        }
    }
    // A flat tile far from the block keeps its own place.
    const TilePosition t = l->nodePositionToTile(l->tileToNodePosition(3, 20));
    EXPECT_EQ(3, t.x);
    EXPECT_EQ(20, t.y);
    CCPoolManager::getInstance()->pop();
}

TEST_F(MapSceneTest, SlowDragPansByTheFingersWayAndAShortMoveIsATap)
{
    game::GameInstance* g = newGame();
    game::map::Building* hq = place(g, kelmora::buildings::headquarters, 30, 30);
    ASSERT_NE(nullptr, hq);
    show(g);
    const CCPoint start = layer->getPosition();
    touches.began(1, 200, 160);
    for (int i = 1; i <= 50; ++i) {
        touches.moved(1, 200 + 2.0f * i, 160);
        frame(1.0 / 60);
    }
    touches.ended(1);
    frames(30, 1.0 / 60);
    EXPECT_NEAR(start.x + 100, layer->getPosition().x, 0.5);
    EXPECT_NEAR(start.y, layer->getPosition().y, 0.5);

    // An 8-point wiggle over the headquarters does not pan and selects it.
    takeSounds();
    const CCPoint before = layer->getPosition();
    const CCPoint hqPoint = viewOf(layer->tileToNodePosition(31, 31));
    touches.began(1, hqPoint.x, hqPoint.y - 8);
    frame(1.0 / 60);
    touches.moved(1, hqPoint.x + 8, hqPoint.y - 8);
    frame(1.0 / 60);
    touches.ended(1);
    frame(1.0 / 60);
    EXPECT_EQ(before.x, layer->getPosition().x);
    EXPECT_EQ(before.y, layer->getPosition().y);
    std::vector<std::string> sounds = takeSounds();
    EXPECT_NE(sounds.end(), std::find(sounds.begin(), sounds.end(), "sfx_playeractions_select_building"));
}

TEST_F(MapSceneTest, FastFlingSlowsDownAndTheCameraSpringsBackInsideItsLimits)
{
    game::GameInstance* g = newGame();
    ASSERT_NE(nullptr, place(g, kelmora::buildings::headquarters, 32, 32));
    show(g);
    touches.began(1, 100, 160);
    for (int i = 1; i <= 10; ++i) {
        touches.moved(1, 100 + 15.0f * i, 160);
        frame(1.0 / 60);
    }
    touches.ended(1);
    const float released = layer->getPosition().x;
    EXPECT_GT(layer->getVelocity().x, 4.0f);
    frames(300, 1.0 / 60);
    EXPECT_GT(layer->getPosition().x, released);
    // The spring-back ends once it would move less than a point a frame.
    EXPECT_LT(std::fabs(layer->getVelocity().x), 1.0f);
    EXPECT_LE(layer->getPosition().x, layer->getMaxX() + 1.0f / 0.075f);
    EXPECT_GE(layer->getPosition().x, layer->getMinX() - 1.0f / 0.075f);
}

TEST_F(MapSceneTest, PinchingStaysWithinTheZoomLimits)
{
    show(newGame());
    for (float factor : {1.3f, 1.3f, 1.3f, 1.3f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}) {
        touches.send(CCTOUCHBEGAN, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
        touches.send(CCTOUCHMOVED, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
        const float half = 40 * factor;
        touches.send(CCTOUCHMOVED, {{1, CCPoint(240 - half, 160)}, {2, CCPoint(240 + half, 160)}});
        touches.send(CCTOUCHENDED, {{1, CCPoint(240 - half, 160)}, {2, CCPoint(240 + half, 160)}});
        frame(1.0 / 60);
        EXPECT_GE(layer->getScale(), TileMapLayer::kMinZoom);
        EXPECT_LE(layer->getScale(), TileMapLayer::kMaxZoom);
    }
    EXPECT_FLOAT_EQ(TileMapLayer::kMinZoom, layer->getScale());
}

// The mouse wheel's pinch ends in a cancel: the map takes it as the gesture's end, so a camera
// pushed past its limits springs back without waiting for another touch.
TEST_F(MapSceneTest, ACancelledPinchLetsTheCameraSpringBack)
{
    show(newGame());
    layer->setPosition(CCPoint(layer->getMaxX() + 30, layer->getPosition().y));
    touches.send(CCTOUCHBEGAN, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
    touches.send(CCTOUCHMOVED, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
    touches.send(CCTOUCHMOVED, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
    touches.send(CCTOUCHCANCELLED, {{1, CCPoint(200, 160)}, {2, CCPoint(280, 160)}});
    EXPECT_GT(layer->getPosition().x, layer->getMaxX() + 20);
    frames(300, 1.0 / 60);
    EXPECT_LE(layer->getPosition().x, layer->getMaxX() + 1.0f / 0.075f);
}

TEST_F(MapSceneTest, PinchKeepsTheMapPointBetweenTheFingers)
{
    show(newGame());
    const CCPoint finger(300, 200);  // GL point: view (300, 120)
    const CCPoint under = layer->convertToMapSpace(finger);
    touches.send(CCTOUCHBEGAN, {{1, CCPoint(260, 120)}, {2, CCPoint(340, 120)}});
    touches.send(CCTOUCHMOVED, {{1, CCPoint(260, 120)}, {2, CCPoint(340, 120)}});
    touches.send(CCTOUCHMOVED, {{1, CCPoint(250, 120)}, {2, CCPoint(350, 120)}});
    touches.send(CCTOUCHENDED, {{1, CCPoint(250, 120)}, {2, CCPoint(350, 120)}});
    EXPECT_NEAR(1.25f, layer->getScale(), 0.01f);
    const CCPoint after = layer->convertToMapSpace(finger);
    EXPECT_NEAR(under.x, after.x, 0.5f);
    EXPECT_NEAR(under.y, after.y, 0.5f);
}

TEST_F(MapSceneTest, StoredCameraStartsWhereItCanAndAtAZoomWithinLimits)
{
    struct Case {
        const char* what;
        int cx, cy;
        float zoom;
        int expectX, expectY;  // camera centre tile
        float expectZoom;
    };
    const Case cases[] = {
        {"inside", 30, 34, 1.2f, 30, 34, 1.2f},
        {"zoom too far", 30, 34, 2.0f, 30, 34, 1.0f},
        {"outside the diamond", 2, 2, 1.0f, 36, 31, 1.0f},  // the headquarters' tile
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        game::GameInstance* g = newGame();
        ASSERT_NE(nullptr, place(g, kelmora::buildings::headquarters, 36, 31));
        g->getProperties().put("camera.center.x", c.cx);
        g->getProperties().put("camera.center.y", c.cy);
        g->getProperties().put("camera.zoom", c.zoom);
        show(g);
        EXPECT_FLOAT_EQ(c.expectZoom, layer->getScale());
        EXPECT_NEAR(c.expectX, layer->getCameraCentreTile().x, 1);
        EXPECT_NEAR(c.expectY, layer->getCameraCentreTile().y, 1);
        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
        scene->release();
        scene = nullptr;
    }
}

TEST_F(MapSceneTest, FastForwardAndResumeSetSpeedFactorsAndTimeScale)
{
    game::GameInstance* g = newGame();
    g->setSeason(&kelmora::seasons::summer);
    show(g);
    g->setSeasonCountdown(100.0f);
    // The HUD ends fast forward when the game has no time of it left.
    g->setFastForward(600.0f);
    layer->toggleFastForward();
    EXPECT_EQ(5, layer->getSpeed());
    EXPECT_FLOAT_EQ(std::sqrt(5.0f), CCScheduler::sharedScheduler()->getTimeScale());
    EXPECT_FLOAT_EQ(5.0f, layer->getSimulationFactor() * layer->getAnimationSpeed());
    // Five game seconds per real second.
    frames(120, 1.0 / 60);
    EXPECT_NEAR(90.0f, g->getSeasonCountdown(), 1.0f);

    scene->pauseMap();
    frame(1.0 / 60);
    scene->resumeMap();
    EXPECT_EQ(1, layer->getSpeed());
    EXPECT_FLOAT_EQ(1.0f, layer->getSimulationFactor());
    EXPECT_FLOAT_EQ(1.0f, layer->getAnimationSpeed());
    EXPECT_FLOAT_EQ(1.0f, CCScheduler::sharedScheduler()->getTimeScale());

    // Resuming after a pause that came while fast forward was on does the same.
    layer->toggleFastForward();
    layer->requestPause();
    layer->resume();
    EXPECT_EQ(1, layer->getSpeed());
    EXPECT_FLOAT_EQ(1.0f, CCScheduler::sharedScheduler()->getTimeScale());
    EXPECT_FLOAT_EQ(1.0f, layer->getSimulationFactor());
}

}  // namespace
}  // namespace maptest

namespace maptest {
namespace {

TEST_F(MapSceneTest, GroundIsDrawnInsideThePlayAreaOnTheBackground)
{
    game::GameInstance* g = newGame(40, 40);
    g->getTileMap()->setTileGrounds(14, 14, 6, 4, &kelmora::grounds::water, 0);
    show(g);
    layer->setZoom(TileMapLayer::kMinZoom);
    frame(1.0 / 60);
    keepCapture("mapscene_ground");
    const testsupport::Rgba background{123, 135, 5, 255};
    // The centre tile of the map is ground.
    const CCPoint centre = layer->convertToWorldSpace(layer->tileToNodePosition(25, 25));
    EXPECT_FALSE(testsupport::colorNear(at(centre.x, centre.y + 4), background, 6));
    // Water is bluer than grass.
    const CCPoint lake = layer->convertToWorldSpace(layer->tileToNodePosition(16, 16));
    const testsupport::Rgba w = at(lake.x, lake.y + 4);
    EXPECT_GT(w.b, w.g) << w;
    // Beyond the map only the background shows.
    EXPECT_TRUE(testsupport::colorNear(at(2, 2), background, 2));
}

}  // namespace
}  // namespace maptest
