// The construction modes on a running map scene: building placement with its reserved price,
// snapping and refusals, row-placed decorations, streets between two markers, field blocks,
// deconstruction and the thumbnail taken meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>

#include "CCActionManager.h"
#include "CCImage.h"
#include "CCLabelAtlas.h"
#include "CCLayer.h"
#include "CCRenderTexture.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "action_test_support.h"
#include "game/action.h"
#include "game/drawables/drawable.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/game_hooks.h"
#include "game/map/path.h"
#include "game/map/tile.h"
#include "game/open_game.h"
#include "game/player_actions.h"
#include "game/savegames/savegame.h"
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/scenes/mapscene/fieldplacement.h"
#include "game/scenes/mapscene/streetmarker.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/setup.h"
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
        loadSheets({"images/buildings/buildings", "images/fx/fx", "images/hud/hud"});
        kelmora::installDrawables();
    }
    void TearDown() override
    {
        MapSceneTest::TearDown();
        kelmora::uninstallDrawables();
    }

    // The marker stands on its tile: kTileOffsetY above the tile's lowest corner.
    void expectSnapped(PlacementObject* marker) const
    {
        const Coordinate t = marker->getCurrentTile();
        const CCPoint snapped = layer->tileToNodePosition(t.x, t.y);
        EXPECT_FLOAT_EQ(snapped.x, marker->getPosition().x);
        EXPECT_FLOAT_EQ(snapped.y + PlacementObject::kTileOffsetY, marker->getPosition().y);
    }

    static std::vector<game::eco::Resource const*> stocked()
    {
        return {&r::coins, &r::prestige, &r::wood, &r::planks, &r::stone, &r::corn};
    }
    // Every stock of the game at 500 (prestige too).
    static game::GameInstance* stock(game::GameInstance* g)
    {
        for (game::eco::Resource const* res : stocked()) {
            g->getGlobalStock().createStock(res, 100000.0f);
            g->getGlobalStock().getGlobalStockFor(res)->setAmount(500.0f);
        }
        return g;
    }
    // A 64 x 64 grass game, stocked.
    game::GameInstance* stockedGame() { return stock(newGame()); }
    // The stocked game (or `g`, stocked), shown.
    void start(game::GameInstance* g = nullptr)
    {
        show(g ? stock(g) : stockedGame());
        hud = scene->getHudLayer();
        map = scene->getGame()->getTileMap();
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
    // Puts the tile in the middle of the screen and ends edge scrolling.
    void lookAt(int x, int y)
    {
        layer->setAutoScroll(nullptr, 0, 0);
        const CCPoint p = layer->tileToNodePosition(x, y);
        const float s = layer->getScale();
        layer->setPosition(CCPoint(winSize().width / 2 - p.x * s, winSize().height / 2 - p.y * s));
        frame(1.0 / 60);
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
    lookAt(32, 32);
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
    lookAt(32, 32);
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
    // Starting again while placing ends the placement, and the mode left without a
    // placement gives the reservation back too.
    setAmount(r::prestige, 40.0f);
    hud->beginBuildingPlacement(&b::sawmill, "", {game::eco::ResourceAmount(&r::prestige, 12.0f)}, true);
    EXPECT_FLOAT_EQ(28.0f, amount(r::prestige));
    hud->beginBuildingPlacement(&b::sawmill, "", {game::eco::ResourceAmount(&r::prestige, 12.0f)}, true);
    EXPECT_EQ(MapScene::State_PlacementEnded, scene->getState());
    EXPECT_EQ(nullptr, layer->getConstructionMarker1());
    EXPECT_FLOAT_EQ(40.0f, amount(r::prestige));
}

// The reservation lives in the game: a save while the marker is open writes the price (coins,
// which the game saves and any storage holds) as given back, the running placement keeps it
// and spends it on confirm; the file loads with the price in the stock.
TEST_F(PlacementTest, ASaveWithTheMarkerOpenGivesThePriceBackInTheFileOnly)
{
    start();
    setAmount(r::coins, 40.0f);
    hud->beginBuildingPlacement(&b::sawmill, "", {game::eco::ResourceAmount(&r::coins, 12.0f)}, true);
    auto* marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    ASSERT_FLOAT_EQ(28.0f, amount(r::coins));
    ASSERT_TRUE(scene->save(game::SaveGameType_Slot, 4));
    EXPECT_FLOAT_EQ(28.0f, amount(r::coins)) << "saving leaves the running game as it was";
    EXPECT_EQ((std::vector<game::eco::ResourceAmount>{game::eco::ResourceAmount(&r::coins, 12.0f)}),
              scene->getGame()->getPlacementReservation());

    // The placement goes on and spends what it reserved, once.
    dropOn(marker, layer, 33, 33);
    ASSERT_TRUE(marker->isValid());
    marker->onOkPressed(nullptr);
    EXPECT_EQ(&b::sawmill,
              map->getTile(33 - b::sawmill.getWidth() + 1, 33 - b::sawmill.getHeight() + 1)->building->getClass());
    EXPECT_FLOAT_EQ(28.0f, amount(r::coins));
    EXPECT_TRUE(scene->getGame()->getPlacementReservation().empty());

    // The scene ends with its game; the file holds the prestige as it was before the placement.
    director->replaceScene(CCScene::node());
    frame(0);
    frame(0);
    scene->release();
    scene = nullptr;
    std::vector<game::SaveGame*> listed = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(1u, listed.size());
    std::unique_ptr<game::SaveGame> save(listed[0]);
    std::unique_ptr<game::GameInstance> loaded = game::openGame(*save, kelmora::makeContent());
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(40.0f, loaded->getGlobalStock().getGlobalStockFor(&r::coins)->getAmount());
    EXPECT_TRUE(loaded->getPlacementReservation().empty());
    loaded.reset();
}

// The build menu's marker and run-town's "place" command put a building down through the same
// model function with the class's order: both towns end alike (one game lives at a time).
TEST_F(PlacementTest, TheMarkerPlacesAsRunTownsOrderDoes)
{
    struct Placed {
        game::map::BuildingClass const* buildingClass;
        int x;
        int y;
    };
    game::map::BuildingClass const* classes[] = {&b::sawmill, &b::sheepwalk};
    const int y = 30;
    std::vector<Placed> scripted;
    std::vector<float> scriptedStock;
    {
        std::unique_ptr<game::GameInstance> g(stockedGame());
        int x = 20;
        for (game::map::BuildingClass const* c : classes) {
            const game::ActionResult r = game::placeBuilding(*g, game::PlacementOrder::forClass(*c, x, y));
            ASSERT_TRUE(r.ok()) << c->getTypeId() << ": " << r.reason;
            scripted.push_back({r.building->getClass(), r.building->getTileX(), r.building->getTileY()});
            x += 10;
        }
        for (game::eco::Resource const* res : stocked()) {
            scriptedStock.push_back(g->getGlobalStock().getGlobalStockFor(res)->getAmount());
        }
    }

    start();
    int x = 20;
    for (size_t i = 0; i < scripted.size(); ++i) {
        game::map::BuildingClass const* c = classes[i];
        SCOPED_TRACE(c->getTypeId());
        const game::PlacementOrder order = game::PlacementOrder::forClass(*c, x, y);
        hud->beginBuildingPlacement(c, "", order.costs, order.instant);
        auto* marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
        ASSERT_NE(nullptr, marker);
        // The marker stands on the building's lower corner tile.
        dropOn(marker, layer, x + c->getWidth() - 1, y + c->getHeight() - 1);
        ASSERT_TRUE(marker->isValid());
        marker->onOkPressed(nullptr);
        game::map::Building const* shown = map->getTile(x, y)->building;
        ASSERT_NE(nullptr, shown);
        EXPECT_EQ(scripted[i].buildingClass, shown->getClass());
        EXPECT_EQ(order.instant, shown->getClass() == c) << "finished, or its site";
        EXPECT_EQ(scripted[i].x, shown->getTileX());
        EXPECT_EQ(scripted[i].y, shown->getTileY());
        x += 10;
    }
    for (size_t i = 0; i < stocked().size(); ++i) {
        EXPECT_FLOAT_EQ(scriptedStock[i], amount(*stocked()[i])) << stocked()[i]->getName();
    }
    EXPECT_EQ(scripted.size(), map->getPlacedBuildings().size());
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

TEST_F(PlacementTest, AStreetBetweenTwoMarkersIsPreviewedPricedAndBuilt)
{
    start();
    hud->setStreetConstructionType("dirt");
    hud->beginStreetConstruction();
    ASSERT_EQ(MapScene::State_StreetConstruction, scene->getState());
    auto* m1 = dynamic_cast<StreetMarker*>(layer->getConstructionMarker1());
    auto* m2 = dynamic_cast<StreetMarker*>(layer->getConstructionMarker2());
    ASSERT_TRUE(m1 && m2);
    EXPECT_EQ(nullptr, m1->getOkButton()) << "the second end carries the buttons";
    EXPECT_NE(nullptr, m2->getOkButton());
    dropOn(m1, layer, 28, 32);
    dropOn(m2, layer, 34, 32);
    frame(1.0 / 60);
    EXPECT_FALSE(layer->isStreetMarkerMoved());
    ASSERT_EQ(7, m1->getPath().getLength());
    ASSERT_NE(nullptr, layer->getStreetPreviewBatch());
    EXPECT_EQ(7u, layer->getStreetPreviewBatch()->getChildrenCount());
    const float price = m2->getSingleCost().amount;
    EXPECT_FLOAT_EQ(7 * kelmora::streets::dirt.getExtra1(), price);
    EXPECT_TRUE(m2->isValid());
    lookAt(31, 32);
    keepCapture("placement_street_preview");

    // Unaffordable: red preview, OK flickers, nothing paid.
    setAmount(r::coins, price - 1);
    layer->updateStreetPreview();
    EXPECT_FALSE(m2->isValid());
    CCSprite* point = static_cast<CCSprite*>(layer->getStreetPreviewBatch()->getChildren()->objectAtIndex(0));
    EXPECT_EQ(0, point->getColor().g);
    m2->onOkPressed(nullptr);
    EXPECT_TRUE(flickering(m2));
    EXPECT_EQ(MapScene::State_StreetConstruction, scene->getState());
    EXPECT_FLOAT_EQ(price - 1, amount(r::coins));
    EXPECT_EQ(nullptr, map->getTile(30, 32)->street);

    setAmount(r::coins, 100.0f);
    layer->updateStreetPreview();
    takeSounds();
    m2->onOkPressed(nullptr);
    EXPECT_EQ(MapScene::State_Normal, scene->getState());
    EXPECT_FLOAT_EQ(100.0f - price, amount(r::coins));
    for (int x = 28; x <= 34; ++x) EXPECT_EQ(&kelmora::streets::dirt, map->getTile(x, 32)->street) << x;
    EXPECT_TRUE(contains(takeSounds(), "sfx_playeractions_build_road"));
    EXPECT_EQ(nullptr, layer->getConstructionMarker1());
    EXPECT_EQ(nullptr, layer->getStreetPreviewBatch());
}

TEST_F(PlacementTest, AStoneStreetOverDirtCostsOnlyTheDifference)
{
    game::GameInstance* g = newGame();
    g->getTileMap()->buildStreet(tileRow(28, 31, 32), &kelmora::streets::dirt);
    start(g);
    hud->setStreetConstructionType("stone");
    hud->beginStreetConstruction();
    EXPECT_EQ(&kelmora::streets::stone, layer->getStreetType());
    auto* m1 = layer->getConstructionMarker1();
    auto* m2 = layer->getConstructionMarker2();
    dropOn(m1, layer, 28, 32);
    dropOn(m2, layer, 34, 32);
    layer->updateStreetPreview();
    const float stone = kelmora::streets::stone.getExtra1(), dirt = kelmora::streets::dirt.getExtra1();
    EXPECT_FLOAT_EQ(4 * (stone - dirt) + 3 * stone, m2->getSingleCost().amount);
    const float before = amount(r::coins);
    hud->beginStreetConstruction();  // in street mode: builds the street
    EXPECT_FLOAT_EQ(before - (4 * (stone - dirt) + 3 * stone), amount(r::coins));
    EXPECT_EQ(&kelmora::streets::stone, map->getTile(29, 32)->street);
}

TEST_F(PlacementTest, AFieldBlockHalfOffTheMapPricesAndPlantsTwoPieces)
{
    start(newGame(48, 20));
    hud->beginCornfieldPlacement({game::eco::ResourceAmount(&r::coins, 10.0f)});
    ASSERT_EQ(MapScene::State_FieldPlacement, scene->getState());
    auto* m = dynamic_cast<FieldPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, m);
    setAmount(r::coins, 100.0f);
    dropOn(m, layer, 24, 0);
    ASSERT_EQ(Coordinate(24, 0), m->getCurrentTile());
    EXPECT_EQ(2, m->countValidPieces());
    EXPECT_FLOAT_EQ(20.0f, m->getSingleCost().amount);
    EXPECT_STREQ("20", m->getCostLabel()->getString());
    m->onOkPressed(nullptr);
    EXPECT_EQ(MapScene::State_FieldPlacement, scene->getState()) << "the marker stays";
    EXPECT_FLOAT_EQ(80.0f, amount(r::coins));
    for (Coordinate c : {Coordinate(24, 0), Coordinate(23, 0)}) {
        game::map::Building* field = map->getTile(c.x, c.y)->building;
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(&b::cornfield, field->getClass());
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
    }
    // Not even one piece affordable: refused, nothing paid.
    setAmount(r::coins, 5.0f);
    dropOn(m, layer, 20, 5);
    EXPECT_FALSE(m->isValid());
    m->onOkPressed(nullptr);
    EXPECT_FLOAT_EQ(5.0f, amount(r::coins));
    EXPECT_EQ(nullptr, map->getTile(20, 5)->building);
}

// A confirmed block of fields is one action at the door, heard with its pieces and price, and
// those words plant the same fields in a like town; whether the marker offers its ok button is
// the door's answer to the same action.
TEST_F(PlacementTest, AFieldBlockIsPlantedThroughTheDoorWhichTheMarkerAsksFirst)
{
    testsupport::HeardActions listener;
    std::vector<std::string> const& heard = listener.heard;
    start();
    hud->beginCornfieldPlacement({game::eco::ResourceAmount(&r::coins, 10.0f)});
    auto* m = dynamic_cast<FieldPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, m);
    dropOn(m, layer, 30, 30);
    ASSERT_EQ(4, m->countValidPieces());
    EXPECT_TRUE(okShown(m));
    {
        // A door that says no: the marker follows it, though the stock holds the price.
        testsupport::ActionKindStandIn refusing("fields", game::ActionResult::CannotAfford);
        m->updateCosts();
        EXPECT_FALSE(okShown(m));
    }
    m->updateCosts();
    EXPECT_TRUE(okShown(m));
    m->onOkPressed(nullptr);
    listener.stop();
    EXPECT_FLOAT_EQ(460.0f, amount(r::coins));
    std::vector<Coordinate> tiles;
    for (int i = 0; i < FieldPlacement::kPieces; ++i) tiles.push_back(m->pieceTile(Coordinate(30, 30), i));
    const std::string words =
        game::fieldsAction(b::cornfield, &r::corn, tiles, game::eco::ResourceAmount(&r::coins, 10.0f)).text();
    EXPECT_EQ(std::vector<std::string>{words}, heard);
    std::vector<std::string> looks;
    for (Coordinate const& c : tiles) looks.push_back(map->getTile(c.x, c.y)->building->getObjectTypeId());
    dropScene();

    // The words in a like town.
    std::unique_ptr<game::GameInstance> other(stockedGame());
    const game::ActionResult again = game::executeAction(*other, game::Action::fromLine(words));
    EXPECT_TRUE(again.ok()) << again.reason;
    EXPECT_EQ(4.0f, again.amount);
    EXPECT_FLOAT_EQ(460.0f, other->getGlobalStock().getGlobalStockFor(&r::coins)->getAmount());
    for (size_t i = 0; i < tiles.size(); ++i) {
        game::map::Building const* field = other->getTileMap()->getTile(tiles[i].x, tiles[i].y)->building;
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(&b::cornfield, field->getClass());
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
        EXPECT_EQ(looks[i], field->getObjectTypeId());
    }
}

// A row of decorations asks the door too: a stand-in that finds the price missing takes the ok
// away though the stock holds it, and a tap pays nothing.
TEST_F(PlacementTest, ARowMarkerShowsWhatTheDoorAnswers)
{
    start();
    hud->beginBuildingPlacement(&kelmora::decorations::fenceX, "", {game::eco::ResourceAmount(&r::coins, 10.0f)}, true);
    PlacementObject* marker = layer->getConstructionMarker1();
    ASSERT_NE(nullptr, marker);
    dropOn(marker, layer, 30, 30);
    ASSERT_TRUE(marker->isValid());
    {
        // Asked, the door says no; a tap would carry the placement out.
        testsupport::ActionKindStandIn refusing("place", game::ActionResult::CannotAfford, true);
        marker->updateCosts();
        marker->updateValidity(true);
        EXPECT_FALSE(marker->isValid());
        EXPECT_FALSE(okShown(marker));
        marker->onOkPressed(nullptr);
    }
    EXPECT_FLOAT_EQ(500.0f, amount(r::coins));
    EXPECT_EQ(nullptr, map->getTile(30, 30)->building);
}

TEST_F(PlacementTest, DeconstructionMarksWholeBridgesAndRemovesOnlyWhenConfirmed)
{
    game::GameInstance* g = newGame();
    // A river three tiles wide, bridged by a street on row 32.
    g->getTileMap()->setTileGrounds(30, 0, 3, 64, &kelmora::grounds::water, 0);
    g->getTileMap()->buildStreet(tileRow(26, 36, 32), &kelmora::streets::dirt);
    start(g);
    game::map::Building* fence = place(g, kelmora::decorations::fenceX, 24, 28);
    ASSERT_NE(nullptr, fence);
    auto touchTile = [&](int x, int y) {
        const CCPoint p = layer->tileToNodePosition(x, y);
        layer->markDeconstructionAt(layer->convertToWorldSpace(CCPoint(p.x, p.y + 6)));
    };
    std::vector<int> bridge;
    for (int x = 26; x <= 36; ++x) {
        if (map->getTile(x, 32)->nodes().north->ground == &kelmora::grounds::water ||
            map->getTile(x, 32)->nodes().south()->ground == &kelmora::grounds::water) {
            bridge.push_back(x);
        }
    }
    ASSERT_GE(bridge.size(), 3u);

    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        scene->setState(MapScene::State_Deconstruction);
        EXPECT_NE(nullptr, layer->getHintLabel());
        EXPECT_EQ(nullptr, layer->getDimLayer());
        touchTile(bridge[1], 32);
        for (int x : bridge) EXPECT_TRUE(layer->isMarkedForDeconstruction(x, 32)) << x;
        EXPECT_FALSE(layer->isMarkedForDeconstruction(26, 32));
        touchTile(24, 28);
        EXPECT_TRUE(layer->isMarkedForDeconstruction(24, 28));
        layer->setDeconstructConfirmed(confirm);
        scene->setState(MapScene::State_Normal);
        frame(1.0 / 60);
        EXPECT_EQ(confirm, map->getTile(bridge[1], 32)->street == nullptr);
        EXPECT_NE(nullptr, map->getTile(26, 32)->street);
        EXPECT_EQ(confirm, map->getTile(24, 28)->building == nullptr);
    }
    for (int i = 0; i < 20; ++i) frame(1.0 / 30);
    EXPECT_EQ(0u, layer->getOverlayNode()->getChildrenCount()) << "the marks fade and go";
}

TEST_F(PlacementTest, AThumbnailTakenDuringAPlacementShowsNoMarkerOrDimming)
{
    start();
    auto thumbnail = [&] {
        CCRenderTexture* texture = scene->renderMapToTexture(0.25f);
        texture->end();
        CCImage* image = texture->newCCImage();
        std::vector<unsigned char> px(image->getData(), image->getData() + image->getWidth() * image->getHeight() * 4);
        image->release();
        return px;
    };
    hud->beginBuildingPlacement(&b::well, "", {}, false);
    frame(1.0 / 60);
    ASSERT_NE(nullptr, layer->getDimLayer());
    const std::vector<unsigned char> during = thumbnail();
    // The same frame without the mode: nothing of it was in the picture.
    scene->setState(MapScene::State_Normal);
    ASSERT_EQ(nullptr, layer->getDimLayer());
    EXPECT_EQ(thumbnail(), during);
}

TEST_F(PlacementTest, DraggingAMarkerMovesItsTileScrollsNearTheEdgeAndSnapsOnRelease)
{
    start();
    hud->beginStreetConstruction();
    auto* m1 = dynamic_cast<StreetMarker*>(layer->getConstructionMarker1());
    auto* m2 = dynamic_cast<StreetMarker*>(layer->getConstructionMarker2());
    ASSERT_TRUE(m1 && m2);
    dropOn(m1, layer, 32, 32);
    lookAt(32, 32);
    const float s = layer->getScale();
    const CCPoint grab = viewOf(CCPoint(m1->getPosition().x, m1->getPosition().y - 10));
    touches.began(1, grab.x, grab.y);
    EXPECT_NE(nullptr, m1->getOkButton()) << "the grabbed end carries the buttons";
    EXPECT_EQ(nullptr, m2->getOkButton());

    // Three tiles along x: 48 points right and 24 down on the map.
    touches.moved(1, grab.x + 48 * s, grab.y + 24 * s);
    EXPECT_EQ(Coordinate(35, 32), m1->getCurrentTile());
    EXPECT_EQ(m1, layer->getLastUpdatedPlacement());

    // Near the left edge the map scrolls right, the marker keeps following the finger.
    touches.moved(1, 20, grab.y);
    EXPECT_EQ(m1, layer->getAutoScrollMarker());
    EXPECT_FLOAT_EQ(winSize().width / 70, layer->getAutoScroll().x);
    EXPECT_FLOAT_EQ(0.0f, layer->getAutoScroll().y);
    frame(1.0 / 60);
    EXPECT_GT(layer->getVelocity().x, 0.0f) << "the edge scroll pans the map to the right";

    touches.moved(1, grab.x + 48 * s, grab.y + 24 * s);
    touches.ended(1);
    EXPECT_EQ(nullptr, layer->getAutoScrollMarker());
    expectSnapped(m1);
    EXPECT_EQ(MapScene::State_StreetConstruction, scene->getState());
}

// A drag taken away (the mouse wheel's fingers are cancelled, not lifted) ends as a release
// does: the edge scroll stops and the marker snaps onto its tile.
TEST_F(PlacementTest, AMarkerDragTakenAwayStopsTheEdgeScrollAndSnaps)
{
    start();
    hud->beginStreetConstruction();
    auto* m1 = dynamic_cast<StreetMarker*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, m1);
    dropOn(m1, layer, 32, 32);
    lookAt(32, 32);
    const CCPoint grab = viewOf(CCPoint(m1->getPosition().x, m1->getPosition().y - 10));
    touches.began(1, grab.x, grab.y);
    touches.moved(1, 20, grab.y);
    ASSERT_EQ(m1, layer->getAutoScrollMarker());
    touches.cancelled(1);
    EXPECT_EQ(nullptr, layer->getAutoScrollMarker());
    expectSnapped(m1);
}

}  // namespace
}  // namespace maptest
