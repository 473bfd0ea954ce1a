// The map objects layer: every object on the map shows through its drawable, at the tile
// art's scale and standing on its footprint; a wrapper skips drawing while its widened box
// lies outside the view (touching counts); removal takes the node out without cleaning it up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCWindowMapping.h"
#include "game/drawables/drawable.h"
#include "game/map/path.h"
#include "game/map/unit.h"
#include "game/scenes/mapscene/mapobjectslayer.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::drawables::Drawable;
using game::scenes::mapscene::MapObjectWrapper;

namespace maptest {
namespace {

class MapObjectsTest : public MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        // The sheets of the objects, as the loading scene has them.
        loadSheets({"images/buildings/buildings", "images/chars/townies", "images/fx/fx"});
    }
    // A townsman standing on the tile.
    static game::map::Unit* addTownsman(game::GameInstance* g, int x, int y)
    {
        game::map::Unit* u = new game::map::Unit();
        u->setSkin("townie");
        u->setPosition(game::map::Coordinate(x, y));
        g->getTileMap()->add(u);
        return u;
    }
    static MapObjectWrapper* wrapperOf(game::map::MapObject* object)
    {
        Drawable* d = Drawable::of(object);
        return d ? dynamic_cast<MapObjectWrapper*>(d->getWrapperNode()) : nullptr;
    }
    // The screen point (y up) of a layer point.
    CCPoint screenOf(CCPoint const& p) { return layer->convertToWorldSpace(p); }
    // Moves the camera so that the visible rectangle starts at (x, y) (layer points).
    void showFrom(float x, float y)
    {
        const float s = layer->getScale();
        layer->setPosition(CCPoint(-x * s, -y * s));
    }
};

int drawCallsOf(CCNode* node)
{
    ccResetDrawCallCount();
    node->visit();
    return static_cast<int>(ccDrawCallCount());
}

TEST_F(MapObjectsTest, EveryObjectOnTheMapShowsAndFollowsAddAndRemove)
{
    game::GameInstance* g = newGame(40, 40);
    game::map::Building* bakery = place(g, kelmora::buildings::bakery, 16, 18);
    game::map::Building* house = place(g, kelmora::buildings::townHouse, 22, 18);
    ASSERT_TRUE(bakery && house);
    addTownsman(g, 20, 22);
    show(g);
    game::map::TileMap* map = g->getTileMap();
    int shown = 0, units = 0;
    for (game::map::MapObject* o : map->getObjects()) {
        Drawable* d = Drawable::of(o);
        ASSERT_NE(nullptr, d);
        MapObjectWrapper* w = wrapperOf(o);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(layer->getObjectsLayer(), w->getParent());
        EXPECT_EQ(d->getZOrder(), w->getZOrder());
        EXPECT_EQ(d->getNode()->getParent(), w);
        EXPECT_FLOAT_EQ(game::scenes::mapscene::kTileArtScale, w->getScale());
        units += dynamic_cast<game::map::Unit*>(o) ? 1 : 0;
        ++shown;
    }
    EXPECT_EQ(1, units);
    EXPECT_EQ(shown, static_cast<int>(layer->getObjectsLayer()->getChildrenCount()));

    // Placed while the map is shown: in the layer at once.
    game::map::Building* well = place(g, kelmora::buildings::well, 19, 23);
    ASSERT_NE(nullptr, well);
    ASSERT_NE(nullptr, wrapperOf(well));
    EXPECT_EQ(layer->getObjectsLayer(), wrapperOf(well)->getParent());

    // Taken off the map: out of the layer, its node's actions kept for a return.
    Drawable* d = Drawable::of(bakery);
    d->getNode()->runAction(CCRotateBy::actionWithDuration(10, 90));
    ASSERT_EQ(1u, CCActionManager::sharedManager()->numberOfRunningActionsInTarget(d->getNode()));
    map->remove(bakery);
    EXPECT_EQ(nullptr, wrapperOf(bakery)->getParent());
    EXPECT_EQ(1u, CCActionManager::sharedManager()->numberOfRunningActionsInTarget(d->getNode()));
    delete bakery;

    // An object whose drawable was never made: nothing changes and none is made.
    game::map::Building* stray = kelmora::buildings::well.createInstance();
    const unsigned before = layer->getObjectsLayer()->getChildrenCount();
    layer->onObjectRemoved(stray);
    EXPECT_EQ(nullptr, stray->peekDrawable());
    EXPECT_EQ(before, layer->getObjectsLayer()->getChildrenCount());
    delete stray;
}

TEST_F(MapObjectsTest, ABuildingStandsOnItsFootprintAtTheTileArtsScale)
{
    game::GameInstance* g = newGame(40, 40);
    game::map::Building* bakery = place(g, kelmora::buildings::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    const int w = bakery->getWidth(), h = bakery->getHeight();
    show(g);
    layer->scrollTo(bakery);
    advance(2.0);
    frame(1.0 / 60);
    keepCapture("mapobjects_building");
    // The footprint's corners on screen: bottom (front tile's lowest corner), top, left, right.
    const CCPoint bottom = screenOf(layer->tileToNodePosition(18 + w - 1, 18 + h - 1));
    const CCPoint left = screenOf(layer->tileToNodePosition(18, 18 + h - 1));
    const CCPoint right = screenOf(layer->tileToNodePosition(18 + w - 1, 18));
    const float tileW = right.x - bottom.x;  // half a tile's width per step
    ASSERT_GT(tileW, 0);
    auto grassy = [](testsupport::Rgba c) { return c.g > c.r + 20 && c.g > c.b + 20; };
    // Inside the footprint: the building.
    const CCPoint centre((left.x + right.x) / 2, bottom.y + (right.y - bottom.y) + 2);
    EXPECT_FALSE(grassy(at(centre.x, winSize().height - centre.y))) << at(centre.x, winSize().height - centre.y);
    // A tile beside and below the footprint: grass (a building drawn at the art's full size
    // would reach there).
    const float dx = (right.x - left.x) / 2 + tileW;
    for (float x : {centre.x - dx, centre.x + dx}) {
        const testsupport::Rgba c = at(x, winSize().height - (bottom.y + 4));
        EXPECT_TRUE(grassy(c)) << "x " << x << ": " << c;
    }
    const testsupport::Rgba under = at(bottom.x, winSize().height - (bottom.y - tileW));
    EXPECT_TRUE(grassy(under)) << under;
}

// The castle's front towers are a picture of their own, drawn over the back picture and its
// snow: in winter they carry snow too, no blue roof shows anywhere on the castle.
TEST_F(MapObjectsTest, InWinterTheWholeCastleIsSnowedOver)
{
    loadSheets({"images/objects/objects_winter", "images/buildings/buildings_snow"});
    CCSpriteFrameCache::clearMissingFrameNames();
    auto roofBlue = [](testsupport::Rgba c) { return c.b > c.r + 40 && c.b > c.g + 25; };
    for (game::Theme const* theme : {static_cast<game::Theme const*>(&kelmora::themes::summer),
                                     static_cast<game::Theme const*>(&kelmora::themes::winter)}) {
        SCOPED_TRACE(theme->getId());
        game::GameInstance* g = newGame(40, 40);
        g->setTheme(theme);
        game::map::Building* hq = place(g, kelmora::buildings::headquarters, 18, 18);
        ASSERT_NE(nullptr, hq);
        show(g);
        layer->scrollTo(hq);
        advance(1.0);
        frame(1.0 / 60);
        keepCapture("mapobjects_castle_" + theme->getId());
        // The footprint's left, right and front corners on screen; the towers stand within its
        // width and up to a footprint's width above its front corner.
        const CCPoint bottom = screenOf(layer->tileToNodePosition(22, 22));
        const CCPoint left = screenOf(layer->tileToNodePosition(18, 22));
        const CCPoint right = screenOf(layer->tileToNodePosition(22, 18));
        const float width = right.x - left.x;
        ASSERT_GT(width, 0);
        // Blue roof pixels in the front half (the front towers) and in the whole castle.
        int frontBlue = 0, blue = 0;
        for (float y = bottom.y; y < bottom.y + 1.6f * width; y += 1) {
            for (float x = left.x - 8; x < right.x + 8; x += 1) {
                const bool b = roofBlue(at(x, y));
                blue += b;
                frontBlue += b && y < bottom.y + 0.55f * width;
            }
        }
        if (theme == &kelmora::themes::summer) {
            EXPECT_GT(frontBlue, 40) << "the front towers' roofs are blue";
        } else {
            EXPECT_EQ(0, frontBlue) << "no front roof without snow";
            EXPECT_LT(blue, 10) << "the whole castle is snowed over";
        }
        EXPECT_EQ(std::vector<std::string>(), CCSpriteFrameCache::missingFrameNames());
        dropScene();
    }
}

TEST_F(MapObjectsTest, AWrapperDrawsWhileItsWidenedBoxTouchesTheView)
{
    // Room for the camera to put the building on each edge of the window.
    game::GameInstance* g = newGame(128, 128);
    game::map::Building* bakery = place(g, kelmora::buildings::bakery, 62, 62);
    ASSERT_NE(nullptr, bakery);
    show(g);
    MapObjectWrapper* wrapper = wrapperOf(bakery);
    ASSERT_NE(nullptr, wrapper);
    const CCRect box = wrapper->getCullingBox();
    // Widened past the drawable's bounds, scaled like the art.
    const CCRect bounds = Drawable::of(bakery)->getBoundingBox();
    EXPECT_FLOAT_EQ(bounds.origin.x * 0.5f - 16, box.origin.x);
    EXPECT_FLOAT_EQ(bounds.origin.y * 0.5f - 8, box.origin.y);
    EXPECT_FLOAT_EQ(bounds.size.width * 0.5f + 32, box.size.width);
    EXPECT_FLOAT_EQ(bounds.size.height * 0.5f + 16, box.size.height);
    // The box is made once: a later, larger node does not widen it.
    CCNode* late = CCNode::node();
    late->setContentSize(CCSize(2000, 2000));
    Drawable::of(bakery)->getNode()->addChild(late);
    EXPECT_FLOAT_EQ(box.size.width, wrapper->getCullingBox().size.width);
    Drawable::of(bakery)->getNode()->removeChild(late, true);

    const CCPoint p = wrapper->getPosition();
    const float x0 = p.x + box.origin.x, x1 = x0 + box.size.width;
    const float y0 = p.y + box.origin.y, y1 = y0 + box.size.height;
    const float vw = winSize().width, vh = winSize().height;
    struct Case {
        const char* name;
        float x, y;  // where the visible rectangle starts
        bool drawn;
    };
    const float cy = (y0 + y1) / 2 - vh / 2, cx = (x0 + x1) / 2 - vw / 2;
    const Case cases[] = {
        {"view's right edge on the box's left", x0 - vw, cy, true},
        {"a point further right", x0 - vw - 1, cy, false},
        {"view's left edge on the box's right", x1, cy, true},
        {"a point further left", x1 + 1, cy, false},
        {"view's top on the box's bottom", cx, y0 - vh, true},
        {"a point further up", cx, y0 - vh - 1, false},
        {"view's bottom on the box's top", cx, y1, true},
        {"a point further down", cx, y1 + 1, false},
        {"centred", cx, cy, true},
    };
    for (Case const& c : cases) {
        showFrom(c.x, c.y);
        ASSERT_FLOAT_EQ(c.x, layer->getVisibleRect().origin.x) << c.name << ": the camera limits moved it";
        ASSERT_FLOAT_EQ(c.y, layer->getVisibleRect().origin.y) << c.name << ": the camera limits moved it";
        EXPECT_EQ(c.drawn, wrapper->isInView()) << c.name;
        EXPECT_EQ(c.drawn, drawCallsOf(layer->getObjectsLayer()) > 0) << c.name;
    }
}

TEST_F(MapObjectsTest, TownsfolkWalkOnTheStreets)
{
    game::GameInstance* g = newGame(40, 40);
    game::map::Path street;
    for (int x = 12; x <= 28; ++x) street.addNode(game::map::Coordinate(x, 20));
    g->getTileMap()->buildStreet(street, &kelmora::streets::dirt);
    ASSERT_NE(nullptr, place(g, kelmora::buildings::townHouse, 18, 18));
    game::map::Unit* walker = addTownsman(g, 22, 20);
    show(g);
    // On a street tile: the node's origin is the tile's lowest corner, raised half a tile.
    walker->setPosition(25, 20);
    frame(1.0 / 60);
    const CCPoint corner = layer->tileToNodePosition(25, 20);
    const CCPoint root = Drawable::of(walker)->getRootNode()->getPosition();
    EXPECT_FLOAT_EQ(corner.x, root.x);
    EXPECT_FLOAT_EQ(corner.y, root.y);
    layer->scrollTo(walker);
    advance(2.0);
    keepCapture("mapobjects_townsfolk");
}

TEST_F(MapObjectsTest, ASecondViewOfTheGameKeepsEveryObjectWhenTheFirstGoes)
{
    game::GameInstance* g = newGame(40, 40);
    std::vector<game::map::Building*> buildings;
    for (int i = 0; i < 6; ++i) buildings.push_back(place(g, kelmora::buildings::well, 12 + 3 * i, 18));
    show(g);
    // A second view of the same game made while the first still stands, then the first goes.
    TileMapLayer* second = TileMapLayer::create(nullptr, g->getTileMap(), nullptr);
    second->retain();
    layer->detachFromGame();
    for (game::map::Building* b : buildings) {
        ASSERT_NE(nullptr, b);
        MapObjectWrapper* w = wrapperOf(b);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(second->getObjectsLayer(), w->getParent());
    }
    EXPECT_EQ(buildings.size(), second->getObjectsLayer()->getChildrenCount());
    second->detachFromGame();
    second->release();
}

// The surface as drawn by the running scene now, without advancing anything; the objects
// batched or one call a sprite.
std::vector<unsigned char> drawnNow(game::scenes::mapscene::MapObjectsLayer* objects, bool batched)
{
    objects->setBatched(batched);
    CCRenderer* r = CCRenderer::current();
    r->clear();
    r->pushMatrix();
    r->enableDefaultStates();
    CCDirector::sharedDirector()->getRunningScene()->visit();
    r->disableDefaultStates();
    r->popMatrix();
    glFinish();
    objects->setBatched(true);
    return testsupport::captureFrame();
}

// Pixels that differ between two captures of one size (a capture is four bytes a pixel).
size_t differingPixels(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    EXPECT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) {
        differing += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    }
    return differing;
}

// On a window of one pixel a point, and of two, where the art's texels land one a pixel and
// the batch samples nearest the runs whose every sprite stands on whole pixels.
using BatchedObjectsTest = OnBothWindows<MapObjectsTest>;

TEST_P(BatchedObjectsTest, BatchedObjectsDrawTheSamePixelsAsOneCallASprite)
{
    const bool texelPerPixel = GetParam();
    // The winter art the game loads with the theme: snow on the roofs comes from its own sheet.
    loadSheets({"images/objects/objects_summer", "images/objects/objects_winter", "images/buildings/buildings_snow"});
    CCSpriteFrameCache::clearMissingFrameNames();
    game::map::BuildingClass const* kinds[] = {
        &kelmora::buildings::bakery,     &kelmora::buildings::townHouse,   &kelmora::buildings::well,
        &kelmora::buildings::tailor,     &kelmora::buildings::blacksmith,  &kelmora::buildings::tavern,
        &kelmora::buildings::carpenter,  &kelmora::buildings::countryHome, &kelmora::buildings::weaver,
        &kelmora::buildings::goldsmith,  &kelmora::buildings::church,      &kelmora::buildings::marketplace,
        &kelmora::buildings::lumberjack, &kelmora::buildings::mint,        &kelmora::buildings::sawmill,
        &kelmora::buildings::well};
    for (game::Theme const* theme : {static_cast<game::Theme const*>(&kelmora::themes::summer),
                                     static_cast<game::Theme const*>(&kelmora::themes::winter)}) {
        SCOPED_TRACE(theme->getId());
        game::GameInstance* g = newGame(48, 48);
        g->setTheme(theme);
        // Four rows of buildings four tiles apart, townsfolk in the lanes and right in front
        // of them, so that sprites of both sheets overlap.
        int buildings = 0, townsfolk = 0;
        for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i) {
            const int x = 14 + static_cast<int>(i % 4) * 5, y = 14 + static_cast<int>(i / 4) * 5;
            buildings += place(g, *kinds[i], x, y) ? 1 : 0;
        }
        game::map::TileMap* map = g->getTileMap();
        for (int y = 12; y < 36; y += 2) {
            for (int x = 12 + (y / 2) % 2; x < 36; x += 3) {
                if (map->isAccessible(x, y) && !map->getTile(x, y)->building) {
                    addTownsman(g, x, y)->setSkin(townsfolk % 2 ? "townie" : "female");
                    ++townsfolk;
                }
            }
        }
        ASSERT_GE(buildings, 12);
        ASSERT_GE(townsfolk, 40);
        show(g);
        const CCPoint c = layer->tileToNodePosition(24, 24);
        layer->setPosition(CCPoint(winSize().width / 2 - c.x, winSize().height / 2 - c.y));
        advance(2.0);
        frame(1.0 / 60);
        keepCapture(std::string(texelPerPixel ? "mapobjects_town_2x_" : "mapobjects_town_") + theme->getId());

        game::scenes::mapscene::MapObjectsLayer* objects = layer->getObjectsLayer();
        const std::vector<unsigned char> single = drawnNow(objects, false);
        const std::vector<unsigned char> batched = drawnNow(objects, true);
        EXPECT_EQ(0u, differingPixels(single, batched)) << "pixels differ";
        // Nearest sampling where every pixel's centre falls on a texel's centre draws the
        // same scene as the textures' own filters everywhere.
        CCNearestSampling::setAllowed(false);
        const std::vector<unsigned char> linear = drawnNow(objects, true);
        CCNearestSampling::setAllowed(true);
        EXPECT_EQ(0u, differingPixels(linear, batched)) << "pixels differ with nearest sampling where exact";

        objects->setBatched(false);
        const int oneEach = drawCallsOf(objects);
        objects->setBatched(true);
        const int merged = drawCallsOf(objects);
        EXPECT_GE(oneEach, 60);
        EXPECT_EQ(static_cast<unsigned>(merged), objects->lastDrawCalls());
        EXPECT_LE(merged * 4, oneEach) << merged << " calls batched, " << oneEach << " one a sprite";
        if (texelPerPixel) {
            EXPECT_GT(objects->lastNearestCalls(), 0u);
        } else {
            EXPECT_EQ(0u, objects->lastNearestCalls());
        }
        EXPECT_EQ(std::vector<std::string>(), CCSpriteFrameCache::missingFrameNames());

        dropScene();
    }
}

// On the window of two pixels a point, where the GL's matrices and the batch's placing once
// rounded corners apart.
class BetweenPixelsTest : public MapObjectsTest {
protected:
    void SetUp() override
    {
        screenWidth = 1136;
        screenHeight = 640;
        MapObjectsTest::SetUp();
    }
};

// Townsfolk caught between tiles by a frame stand between pixels: batched and one call a
// sprite still draw every pixel alike, with the camera on whole pixels and between them.
TEST_F(BetweenPixelsTest, TownsfolkBetweenPixelsDrawTheSamePixelsBatchedAndOneCallASprite)
{
    loadSheets({"images/objects/objects_summer"});
    game::GameInstance* g = newGame(40, 40);
    ASSERT_NE(nullptr, place(g, kelmora::buildings::townHouse, 18, 18));
    ASSERT_NE(nullptr, place(g, kelmora::buildings::bakery, 23, 18));
    // Steps into a tile, as far as a walker gets in some frame.
    const float steps[] = {0.f, 0.013f, 0.1f, 0.25f, 0.333f, 0.5f, 0.61f, 0.777f, 0.9f, 0.987f};
    int n = 0;
    for (int y = 14; y < 28; ++y) {
        for (int x = 14; x < 30; x += 2) {
            if (!g->getTileMap()->isAccessible(x, y) || g->getTileMap()->getTile(x, y)->building) continue;
            game::map::Unit* u = addTownsman(g, x, y);
            u->setSkin(n % 2 ? "townie" : "female");
            const float sx = steps[n % 10], sy = steps[(n * 3 + 1) % 10];
            u->setPosition(static_cast<float>(x) + sx, static_cast<float>(y) + sy);
            ++n;
        }
    }
    ASSERT_GE(n, 40);
    show(g);
    game::scenes::mapscene::MapObjectsLayer* objects = layer->getObjectsLayer();
    const CCPoint c = layer->tileToNodePosition(21, 21);
    const float cameras[][2] = {{0.f, 0.f}, {0.37f, 0.81f}, {-0.5f, 0.25f}};
    for (auto const& cam : cameras) {
        SCOPED_TRACE(testing::Message() << "camera off by " << cam[0] << ", " << cam[1]);
        layer->setPosition(CCPoint(winSize().width / 2 - c.x + cam[0], winSize().height / 2 - c.y + cam[1]));
        frame(1.0 / 60);
        const std::vector<unsigned char> single = drawnNow(objects, false);
        const std::vector<unsigned char> batched = drawnNow(objects, true);
        EXPECT_EQ(0u, differingPixels(single, batched)) << "pixels differ";
    }
    keepCapture("mapobjects_between_pixels");
    dropScene();
}

INSTANTIATE_TEST_SUITE_P(Windows, BatchedObjectsTest, testing::Bool(), [](testing::TestParamInfo<bool> const& param) {
    return std::string(param.param ? "TwoPixelsAPoint" : "OnePixelAPoint");
});

}  // namespace
}  // namespace maptest
