// Making a HUD for a map scene (HudLayer::node): it belongs to that scene and its game, follows
// the game from the start, comes autoreleased and lets the game go when it goes.
#include "CCWeakRef.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "mapscene_test_support.h"
#include "util/numberlabel.h"

using game::scenes::mapscene::HudLayer;
using maptest::MapSceneTest;

namespace {

using HudNodeTest = MapSceneTest;

TEST_F(HudNodeTest, AHudBelongsToItsSceneAndFollowsItsGame)
{
    game::GameInstance* g = newGame();
    show(g);
    ASSERT_NE(nullptr, scene->getHudLayer());
    EXPECT_EQ(scene, scene->getHudLayer()->getMapScene()) << "the scene's own HUD";

    game::eco::Stock* prestige = g->getGlobalStock().getStockFor(game::eco::Resource::findByName("prestige"));
    ASSERT_NE(nullptr, prestige);
    HudLayer* hud = HudLayer::node(scene);
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(scene, hud->getMapScene());
    EXPECT_EQ(g, hud->getGame());
    EXPECT_EQ(nullptr, hud->getParent()) << "the caller places it";
    // It listens from the start: its counters follow the stocks.
    prestige->setAmount(77);
    ASSERT_NE(nullptr, hud->getPrestigeCounter());
    EXPECT_EQ(77, hud->getPrestigeCounter()->getNumber());

    // Autoreleased: the frame's pool lets it go, and it lets go of the game.
    EXPECT_EQ(1u, hud->retainCount());
    cocos2d::CCWeakRef<HudLayer> made(hud);
    frame(1.0 / 60);
    EXPECT_EQ(nullptr, made.get());
    prestige->setAmount(12);  // would reach a HUD that forgot to stop listening
    EXPECT_EQ(12, scene->getHudLayer()->getPrestigeCounter()->getNumber());
}

}  // namespace
