// Streets on the map view: pieces follow the model's streets, junctions without their own
// picture split into single and straight pieces, and a damaged connection is skipped.
#include <gtest/gtest.h>

#include "game/map/path.h"
#include "game/map/tile.h"
#include "game/scenes/mapscene/supertile.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::SuperTile;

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

}  // namespace
}  // namespace maptest
