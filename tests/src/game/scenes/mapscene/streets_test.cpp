// Streets on the map view: pieces follow the model's streets, junctions without their own
// picture split into single and straight pieces, a damaged connection is skipped, and a
// street laid over a hill shows on every tile of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/map/path.h"
#include "game/map/tile.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/placementobject.h"
#include "game/scenes/mapscene/supertile.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::SuperTile;
using game::scenes::mapscene::TileLayerBuilder;

namespace maptest {
namespace {

int streetPieces(TileMapLayer* l)
{
    int n = 0;
    for (SuperTile* t : l->getSuperTiles()) n += t->countStreetPieces();
    return n;
}

game::map::Path line(int x0, int y0, int x1, int y1)
{
    game::map::Path p;
    for (int x = x0, y = y0;; x += (x1 > x0) - (x1 < x0), y += (y1 > y0) - (y1 < y0)) {
        p.addNode(game::map::Coordinate(x, y));
        if (x == x1 && y == y1) break;
    }
    return p;
}

TEST_F(MapSceneTest, StreetsBuiltAndRemovedThroughTheModelShowInTheNextFrame)
{
    show(newGame(40, 40));
    game::map::TileMap* map = scene->getGame()->getTileMap();
    EXPECT_EQ(0, streetPieces(layer));
    map->buildStreet(line(15, 20, 25, 20), &kelmora::streets::dirt);
    frame(1.0 / 60);
    EXPECT_GE(streetPieces(layer), 11);

    // A crossing: the junction tile has no picture of its own and is drawn from pieces.
    map->buildStreet(line(20, 16, 20, 24), &kelmora::streets::dirt);
    frame(1.0 / 60);
    EXPECT_GE(streetPieces(layer), 11 + 8 + 2);
    layer->scrollTo(nullptr);
    keepCapture("mapscene_streets");

    for (int x = 15; x <= 25; ++x) map->removeStreet(x, 20);
    for (int y = 16; y <= 24; ++y) map->removeStreet(20, y);
    frame(1.0 / 60);
    EXPECT_EQ(0, streetPieces(layer));
}

TEST_F(MapSceneTest, AStreetPointingAtNothingIsSkippedAndLogged)
{
    game::GameInstance* g = newGame(40, 40);
    g->getTileMap()->buildStreet(line(15, 20, 18, 20), &kelmora::streets::dirt);
    // A damaged savegame: the end piece connects on towards an empty tile.
    game::map::Tile* end = g->getTileMap()->getMutableTile(18, 20);
    end->streetConnections = static_cast<uint8_t>(end->streetConnections | (1u << game::map::southeast));
    testsupport::LogCapture log;
    show(g);
    EXPECT_TRUE(log.contains("skipped"));
    EXPECT_GE(streetPieces(layer), 4);
}

// A street tile whose connections no piece draws (a street the model put on rock, as an old or
// damaged savegame may hold) is named as the piece the bundle lacks, once, with its tile.
TEST_F(MapSceneTest, AStreetTileNoPieceDrawsIsRecordedAsMissing)
{
    TileLayerBuilder& builder = TileLayerBuilder::shared();
    builder.clearMissingStreetPieces();
    game::GameInstance* g = newGame(40, 40);
    game::map::TileMap* map = g->getTileMap();
    // Tile (19, 20) gets a rock corner, and the end of a dirt street beside a stone one.
    map->getGrid()->setGround(20, 21, &kelmora::grounds::rock, 0);
    map->buildStreet(line(15, 20, 19, 20), &kelmora::streets::dirt);
    map->buildStreet(line(19, 16, 19, 19), &kelmora::streets::stone);
    ASSERT_EQ(0x82, map->getTile(19, 20)->streetConnections);
    testsupport::LogCapture log;
    show(g);
    // Its dirt connects back along the street (direction 1) and to the stone (7).
    EXPECT_EQ((std::vector<std::string>{"street_1x1_gggr_00000010_0_g", "street_1x1_gggr_10000000_0_g"}),
              builder.getMissingStreetPieces());
    EXPECT_TRUE(log.contains("streets: no piece draws tile (19, 20) towards 1 (street_1x1_gggr_00000010_0_g)"));
    // The other tiles of the streets have their pieces.
    EXPECT_GE(streetPieces(layer), 4 + 4);
    // A rebuild meets the same tile again: nothing new.
    map->removeStreet(15, 20);
    frame(1.0 / 60);
    EXPECT_EQ(2u, builder.getMissingStreetPieces().size());
    builder.clearMissingStreetPieces();
}

// The name of the piece a tile would need: its grounds, the connections, its corners' heights
// above the lowest (h written as the digit k with h = 1/k) and the street's key.
TEST_F(MapSceneTest, StreetPieceNamesFollowTheTilesCorners)
{
    game::map::TileMap map(8, 8);
    map.setTileGrounds(0, 0, 8, 8, &kelmora::grounds::grass, 0);
    map.getGrid()->setHeight(2, 1, 0.5f);  // tile (1, 1): its east corner up half a step
    map.getGrid()->setHeight(2, 2, 0.5f);  // and its south corner
    map.getGrid()->setGround(5, 5, &kelmora::grounds::water, 1);
    map.getGrid()->setHeight(6, 6, 1.0f / 3);
    EXPECT_EQ("street_1x1_g_00100010_0202_g",
              TileLayerBuilder::streetPieceName(1, 1, &kelmora::streets::dirt, 0x22, &map));
    EXPECT_EQ("bridge_1x1_gggw_00000001_0_s",
              TileLayerBuilder::streetPieceName(4, 4, &kelmora::streets::stone, 0x01, &map));
    EXPECT_EQ("bridge_1x1_wggg_10000000_0003_s",
              TileLayerBuilder::streetPieceName(5, 5, &kelmora::streets::stone, 0x80, &map));
}

// A pyramid around the map's middle: its top (nodes 30 to 34 both ways) a step up, its sides
// half a step a tile. Every tile is flat or one of the slopes the tile sets draw.
void raisePyramid(game::map::TileMap* map)
{
    for (int j = 0; j <= map->getHeight(); ++j) {
        for (int i = 0; i <= map->getWidth(); ++i) {
            const int away = std::max(std::max(30 - i, i - 34), std::max(30 - j, j - 34));
            map->getGrid()->setHeight(i, j, std::max(0.0f, 1.0f - 0.5f * static_cast<float>(std::max(0, away))));
        }
    }
}

using StreetPixelsTest = OnBothWindows<MapSceneTest>;

// Lays a street with the two markers, as a player does, and confirms it.
void layStreet(MapScene* scene, TileMapLayer* layer, game::map::Coordinate from, game::map::Coordinate to)
{
    scene->getHudLayer()->setStreetConstructionType("dirt");
    scene->getHudLayer()->beginStreetConstruction();
    ASSERT_EQ(MapScene::State_StreetConstruction, scene->getState());
    game::scenes::mapscene::PlacementObject* ends[2] = {layer->getConstructionMarker1(),
                                                        layer->getConstructionMarker2()};
    const game::map::Coordinate at[2] = {from, to};
    for (int i = 0; i < 2; ++i) {
        const CCPoint p = layer->tileToNodePosition(at[i].x, at[i].y);
        ends[i]->moveTo(p.x, p.y + game::scenes::mapscene::PlacementObject::kTileOffsetY, true);
    }
    layer->updateStreetPreview();
    ASSERT_TRUE(ends[1]->isValid()) << "a street from (" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y
                                    << ")";
    ends[1]->onOkPressed(nullptr);
    ASSERT_EQ(MapScene::State_Normal, scene->getState());
}

TEST_P(StreetPixelsTest, AStreetUpAndDownAHillShowsOnEveryTile)
{
    game::GameInstance* g = newGame(64, 64);
    raisePyramid(g->getTileMap());
    g->getGlobalStock().createStock(&kelmora::resources::coins, 100000.0f);
    g->getGlobalStock().getGlobalStockFor(&kelmora::resources::coins)->setAmount(500.0f);
    show(g);
    game::map::TileMap* map = scene->getGame()->getTileMap();
    // The HUD and the clouds' shadows out of the way; the hill in the middle of the window.
    scene->getHudLayer()->setIsVisible(false);
    auto capture = [&] {
        CCArray* children = layer->getChildren();
        for (unsigned i = children->count(); i-- > 0;) {
            if (CCSprite* s = dynamic_cast<CCSprite*>(static_cast<CCNode*>(children->objectAtIndex(i)))) {
                layer->removeChild(s, true);
            }
        }
        const CCPoint middle = layer->tileToNodePosition(32, 32);
        layer->setPosition(
            CCPoint(std::floor(winSize().width / 2 - middle.x), std::floor(winSize().height / 2 - middle.y)));
        frame(1.0 / 60);
        return testsupport::captureFrame();
    };
    const std::vector<unsigned char> before = capture();
    keepCapture(GetParam() ? "hill_2x" : "hill");

    // Over the hill along x and along y, crossing on its top. No way around the slopes is as
    // short, and no corner step climbs.
    layStreet(scene, layer, game::map::Coordinate(24, 32), game::map::Coordinate(40, 32));
    layStreet(scene, layer, game::map::Coordinate(32, 24), game::map::Coordinate(32, 40));
    std::vector<game::map::Coordinate> streets;
    int slopes = 0;
    for (int y = 0; y < map->getHeight(); ++y) {
        for (int x = 0; x < map->getWidth(); ++x) {
            game::map::Tile const* t = map->getTile(x, y);
            if (!t->street) continue;
            streets.push_back(game::map::Coordinate(x, y));
            slopes += t->isFlat() ? 0 : 1;
        }
    }
    EXPECT_GE(streets.size(), 33u);
    EXPECT_EQ(8, slopes) << "two slopes on each side of the hill";
    const std::vector<unsigned char> after = capture();
    keepCapture(GetParam() ? "streets_over_a_hill_2x" : "streets_over_a_hill");

    const int w = CCHeadlessGL::width(), h = CCHeadlessGL::height();
    const float scale = CCEGLView::sharedOpenGLView().getDesignScale();
    // A street pixel: the dirt's brown where grass is green.
    auto streetNear = [&](std::vector<unsigned char> const& px, CCPoint const& view) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = static_cast<int>(view.x * scale) + dx, y = static_cast<int>(view.y * scale) + dy;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                unsigned char const* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] > p[1] + 12) return true;
            }
        }
        return false;
    };
    for (game::map::Coordinate const& c : streets) {
        // The middle of the tile on its ground, at its corners' mean height.
        const game::map::Tile::Nodes n = map->getTile(c.x, c.y)->nodes();
        const float z = (n.north->height + n.east()->height + n.south()->height + n.west()->height) / 4;
        const CCPoint p = layer->tileToNodePosition(c.x, c.y, z);
        const CCPoint centre = viewOf(CCPoint(p.x, p.y + game::drawables::kTileHeight / 4.0f));
        EXPECT_FALSE(streetNear(before, centre)) << "tile (" << c.x << ", " << c.y << ") before the street";
        EXPECT_TRUE(streetNear(after, centre)) << "no street drawn on tile (" << c.x << ", " << c.y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, StreetPixelsTest, testing::Bool(), [](testing::TestParamInfo<bool> const& param) {
    return std::string(param.param ? "TwoPixelsAPoint" : "OnePixelAPoint");
});

}  // namespace
}  // namespace maptest
