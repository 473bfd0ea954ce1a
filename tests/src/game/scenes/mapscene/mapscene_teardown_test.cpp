// Leaving the map scene: the scene deletes its game, and whatever a frame's actions still hold
// of the map layer (a cloud or a flock made in the frame the scene goes) outlives the game
// without touching it.
#include "CCSprite.h"
#include "game/scenes/mapscene/decogoose.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::DecoGoose;

namespace maptest {
namespace {

int countChildren(CCNode* node, std::function<bool(CCNode*)> const& match)
{
    int n = 0;
    if (node && node->getChildren()) {
        for (CCObject* o : node->getChildren()->data()) {
            n += match(static_cast<CCNode*>(o)) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

TEST_F(MapSceneTest, TheMapLayerMadeBusyInTheLastFrameOutlivesTheGameSafely)
{
    struct Case {
        const char* name;
        bool shownFirst;  // the map ran its updates before the frame it goes in
        bool held;        // something besides the frame's actions holds the layer on
    };
    const Case cases[] = {
        {"the first update spawns a flock and a cloud in the last frame", false, false},
        {"the same, the layer held on", false, true},
        {"a running map goes, the layer held on", true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        game::GameInstance* g = newGame(48, 48);
        ASSERT_TRUE(place(g, kelmora::buildings::forest1x1, 20, 20));
        ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(g->getTheme()));
        game::scenes::mapscene::loadTileSets(g);
        // Not held by the test: the director is the scene's only owner.
        MapScene* map = MapScene::create(g, nullptr);
        ASSERT_NE(map, nullptr);
        director->replaceScene(map);
        frame(1.0 / 60);  // the map enters; its layer's update starts with the next frame
        ASSERT_EQ(director->getRunningScene(), map);
        TileMapLayer* mapLayer = map->getTileMapLayer();
        if (c.shownFirst) {
            frames(30, 1.0 / 60);
        }
        if (c.held) {
            mapLayer->retain();
        }
        // The next frame runs the layer's update (the first one spawns a flock and a cloud,
        // whose actions the frame's pool holds with the layer), then drops the map scene and
        // its game; the layer goes with the pool (under ASan a touch of the game fails there).
        director->replaceScene(CCScene::node());
        frame(1.0 / 60);
        EXPECT_EQ(game::GameInstance::getCurrent(), nullptr);
        if (c.held) {
            if (!c.shownFirst) {
                EXPECT_EQ(1, countChildren(mapLayer, [](CCNode* n) { return dynamic_cast<DecoGoose*>(n) != nullptr; }));
            }
            EXPECT_EQ(mapLayer->getTileMap(), nullptr);
            EXPECT_EQ(mapLayer->getScene(), nullptr);
            EXPECT_TRUE(mapLayer->getSuperTiles().empty());
            EXPECT_EQ(countChildren(mapLayer->getObjectsLayer(), [](CCNode*) { return true; }), 0);
            mapLayer->release();
        }
        frame(1.0 / 60);
    }
}

}  // namespace maptest
