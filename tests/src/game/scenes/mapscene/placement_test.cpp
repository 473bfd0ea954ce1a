// The construction modes on a running map scene: building placement with its reserved price,
// snapping and refusals, row-placed decorations, streets between two markers, field blocks,
// deconstruction and the thumbnail taken meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "CCActionManager.h"
#include "CCImage.h"
#include "CCLabelAtlas.h"
#include "CCLayer.h"
#include "CCRenderTexture.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawable.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/map/path.h"
#include "game/map/tile.h"
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/scenes/mapscene/fieldplacement.h"
#include "game/scenes/mapscene/streetmarker.h"
#include "kelmora/drawables/content_drawables.h"
#include "mapscene_test_support.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::map::Coordinate;
using game::scenes::mapscene::BuildingPlacement;
using game::scenes::mapscene::FieldPlacement;
using game::scenes::mapscene::PlacementObject;
using game::scenes::mapscene::StreetMarker;

namespace maptest {
namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;

class PlacementTest : public MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        for (const char* sheet : {"images/buildings/buildings", "images/fx/fx", "images/hud/hud"}) {
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
                (std::string(sheet) + ".plist").c_str());
        }
        kelmora::installDrawables();
    }
    void TearDown() override
    {
        MapSceneTest::TearDown();
        kelmora::uninstallDrawables();
    }

    // A 64 x 64 grass game with every stock at 500 (prestige too), shown.
    void start(game::GameInstance* g = nullptr)
    {
        if (!g) g = newGame();
        game::eco::GlobalStock& stock = g->getGlobalStock();
        for (game::eco::Resource const* res : {&r::coins, &r::prestige, &r::wood, &r::planks, &r::stone, &r::corn}) {
            stock.createStock(res, 100000.0f);
            stock.getGlobalStockFor(res)->setAmount(500.0f);
        }
        show(g);
        hud = scene->getHudLayer();
        map = g->getTileMap();
    }
    float amount(game::eco::Resource const& res)
    {
        return scene->getGame()->getGlobalStock().getGlobalStockFor(&res)->getAmount();
    }
    void setAmount(game::eco::Resource const& res, float a)
    {
        scene->getGame()->getGlobalStock().getGlobalStockFor(&res)->setAmount(a);
    }
    // Drops the marker on the tile as a release there would.
    static void dropOn(PlacementObject* m, TileMapLayer* l, int x, int y)
    {
        const CCPoint p = l->tileToNodePosition(x, y);
        m->moveTo(p.x, p.y + PlacementObject::kTileOffsetY, true);
    }
    bool okShown(PlacementObject* m) { return m->getOkButton() && m->getOkButton()->getIsVisible(); }
    bool flickering(PlacementObject* m)
    {
        return CCActionManager::sharedManager()->getActionByTag(PlacementObject::kFlickerTag, m) != nullptr;
    }
    static bool contains(std::vector<std::string> const& v, std::string const& s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    game::scenes::mapscene::HudLayer* hud = nullptr;
    game::map::TileMap* map = nullptr;
};

TEST_F(PlacementTest, AnInstantSawmillReservesItsPriceAtOnceAndStandsFinishedAfterOk)
{
    start();
    setAmount(r::prestige, 40.0f);
    hud->beginBuildingPlacement(&b::sawmill, "", {game::eco::ResourceAmount(&r::prestige, 12.0f)}, true);
    ASSERT_EQ(MapScene::State_BuildingPlacement, scene->getState());
    EXPECT_FLOAT_EQ(28.0f, amount(r::prestige));
    auto* marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(layer->getOverlayNode(), marker->getParent());
    EXPECT_NE(nullptr, layer->getDimLayer());
    EXPECT_NE(nullptr, layer->getHintLabel());
    EXPECT_EQ(hud, layer->getHintLabel()->getParent());

    const int w = b::sawmill.getWidth(), h = b::sawmill.getHeight();
    dropOn(marker, layer, 33, 33);
    EXPECT_EQ(Coordinate(33, 33), marker->getCurrentTile());
    EXPECT_TRUE(marker->isValid());
    EXPECT_TRUE(okShown(marker));
    // The footprint's overlays show green.
    int green = 0;
    for (auto const& o : marker->getOverlays()) {
        if (o.second->getIsVisible() && o.second->isFrameDisplayed(marker->getGreenFrame())) ++green;
    }
    EXPECT_GE(green, w * h);
    frame(1.0 / 60);
    keepCapture("placement_sawmill_marker");
    takeSounds();

    marker->onOkPressed(nullptr);
    EXPECT_EQ(MapScene::State_Normal, scene->getState());
    EXPECT_EQ(nullptr, layer->getConstructionMarker1());
    EXPECT_EQ(nullptr, layer->getDimLayer());
    EXPECT_EQ(nullptr, layer->getHintLabel());
    game::map::Building* placed = map->getTile(33 - w + 1, 33 - h + 1)->building;
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(&b::sawmill, placed->getClass());
    EXPECT_EQ(33 - w + 1, placed->getTileX());
    EXPECT_FLOAT_EQ(28.0f, amount(r::prestige)) << "the confirm itself pays nothing";
    EXPECT_TRUE(contains(takeSounds(), "sfx_playeractions_buildings_instant"));
    frame(1.0 / 60);
    keepCapture("placement_sawmill_placed");

    // A normal build: a construction site, nothing charged beyond the (empty) reservation.
    const float wood = amount(r::wood), coins = amount(r::coins);
    hud->beginBuildingPlacement(&b::sawmill, "", {}, false);
    marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    dropOn(marker, layer, 28, 38);
    ASSERT_TRUE(marker->isValid());
    marker->onOkPressed(nullptr);
    game::map::Building* site = map->getTile(28 - w + 1, 38 - h + 1)->building;
    ASSERT_NE(nullptr, site);
    EXPECT_NE(&b::sawmill, site->getClass());
    EXPECT_FLOAT_EQ(wood, amount(r::wood));
    EXPECT_FLOAT_EQ(coins, amount(r::coins));
    EXPECT_TRUE(contains(takeSounds(), "sfx_playeractions_place_building"));
}

TEST_F(PlacementTest, CancelReturnsWhatWasReservedAlsoWhenTheStockHeldLess)
{
    start();
    struct Case {
        float before;
        float listed;
        float during;
    };
    const Case cases[] = {{40.0f, 12.0f, 28.0f}, {5.0f, 12.0f, 0.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.before);
        setAmount(r::prestige, c.before);
        hud->beginBuildingPlacement(&b::sawmill, "", {game::eco::ResourceAmount(&r::prestige, c.listed)}, true);
        ASSERT_NE(nullptr, layer->getConstructionMarker1());
        EXPECT_FLOAT_EQ(c.during, amount(r::prestige));
        // Prestige earned meanwhile stays.
        setAmount(r::prestige, amount(r::prestige) + 3.0f);
        layer->getConstructionMarker1()->onCancelPressed(nullptr);
        EXPECT_EQ(MapScene::State_Normal, scene->getState());
        EXPECT_FLOAT_EQ(c.before + 3.0f, amount(r::prestige));
    }
    // Starting again while placing ends the placement.
    hud->beginBuildingPlacement(&b::sawmill, "", {}, false);
    hud->beginBuildingPlacement(&b::sawmill, "", {}, false);
    EXPECT_EQ(MapScene::State_PlacementEnded, scene->getState());
    EXPECT_EQ(nullptr, layer->getConstructionMarker1());
}

TEST_F(PlacementTest, ReleasingOnARefusedTileSnapsNearbyOrStaysRed)
{
    game::GameInstance* g = newGame();
    // A lake of 9 x 9 tiles around (32, 32); its shore tiles are not buildable either.
    g->getTileMap()->setTileGrounds(28, 28, 9, 9, &kelmora::grounds::water, 0);
    start(g);
    hud->beginBuildingPlacement(&b::well, "", {}, false);
    auto* marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    const int w = b::well.getWidth(), h = b::well.getHeight();

    // Far inside the lake: nothing within two tiles; the marker stays, red, without OK.
    dropOn(marker, layer, 32, 32);
    EXPECT_EQ(Coordinate(32, 32), marker->getCurrentTile());
    EXPECT_FALSE(marker->isValid());
    EXPECT_FALSE(okShown(marker));
    const float before = amount(r::coins);
    marker->onOkPressed(nullptr);
    EXPECT_TRUE(flickering(marker));
    EXPECT_EQ(MapScene::State_BuildingPlacement, scene->getState());
    EXPECT_FLOAT_EQ(before, amount(r::coins));

    // Just beyond the lake's lower right edge: the first acceptable tile of the rings, row by
    // row from (+1, +1) downwards, is taken.
    auto acceptable = [&](int x, int y) {
        for (int i = 0; i < w; ++i) {
            for (int j = 0; j < h; ++j) {
                if (!map->getTile(x - i, y - j)->isBuildable()) return false;
            }
        }
        return true;
    };
    // The first refused tile along the diagonal out of the lake whose answer lies in a ring.
    Coordinate drop(-1, -1), expected(-1, -1);
    for (int k = 0; k < 6 && expected.x < 0; ++k) {
        const Coordinate d(32 + k + w - 1, 32 + k + h - 1);
        if (acceptable(d.x, d.y)) break;
        for (int i = 1; i <= 2 && expected.x < 0; ++i) {
            for (int dy = i; dy >= -i && expected.x < 0; --dy) {
                for (int dx = i; dx >= -i && expected.x < 0; --dx) {
                    if (acceptable(d.x + dx, d.y + dy)) expected = Coordinate(d.x + dx, d.y + dy);
                }
            }
        }
        drop = d;
    }
    ASSERT_GE(expected.x, 0);
    dropOn(marker, layer, drop.x, drop.y);
    EXPECT_EQ(expected, marker->getCurrentTile());
    EXPECT_TRUE(marker->isValid());
    EXPECT_TRUE(okShown(marker));
}

TEST_F(PlacementTest, RowPlacedDecorationsPayPerPieceAndRefuseWhenShort)
{
    start();
    game::map::BuildingClass const* fence = &kelmora::decorations::fenceX;
    ASSERT_TRUE(fence->hasFlag(game::map::Building_PlacedInRows));
    setAmount(r::coins, 25.0f);
    hud->beginBuildingPlacement(fence, "", {game::eco::ResourceAmount(&r::coins, 10.0f)}, true);
    PlacementObject* marker = layer->getConstructionMarker1();
    ASSERT_NE(nullptr, marker);
    EXPECT_FLOAT_EQ(25.0f, amount(r::coins)) << "nothing reserved";
    ASSERT_NE(nullptr, marker->getCostPlate());
    EXPECT_TRUE(marker->getCostLabel()->getIsVisible());
    EXPECT_STREQ("10", marker->getCostLabel()->getString());

    dropOn(marker, layer, 30, 30);
    marker->onOkPressed(nullptr);
    EXPECT_EQ(MapScene::State_BuildingPlacement, scene->getState()) << "the mode stays";
    EXPECT_FLOAT_EQ(15.0f, amount(r::coins));
    ASSERT_NE(nullptr, map->getTile(30, 30)->building);
    // Snapped again: off the fence just placed, onto a free tile beside it.
    EXPECT_FALSE(marker->getCurrentTile() == Coordinate(30, 30));
    EXPECT_TRUE(marker->isValid());

    // Dragged back onto the fence: OK only flickers and nothing is paid.
    const CCPoint onFence = layer->tileToNodePosition(30, 30);
    marker->moveTo(onFence.x, onFence.y + PlacementObject::kTileOffsetY, false);
    marker->onOkPressed(nullptr);
    EXPECT_TRUE(flickering(marker));
    EXPECT_FLOAT_EQ(15.0f, amount(r::coins));

    dropOn(marker, layer, 34, 30);
    marker->onOkPressed(nullptr);
    EXPECT_FLOAT_EQ(5.0f, amount(r::coins));
    // Short now: the plate turns to the other font and OK hides.
    EXPECT_FALSE(marker->getCostLabel()->getIsVisible());
    EXPECT_TRUE(marker->getCostLabelShort()->getIsVisible());
    EXPECT_FALSE(okShown(marker));
    dropOn(marker, layer, 36, 30);
    marker->onOkPressed(nullptr);
    EXPECT_FLOAT_EQ(5.0f, amount(r::coins));
    EXPECT_EQ(nullptr, map->getTile(36, 30)->building);
}

}  // namespace
}  // namespace maptest
