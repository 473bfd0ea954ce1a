// From the HUD's build button to a building on the map by scripted touches only: the build
// menu, a picture's info screen, its build or instant build button, dragging the placement
// marker and its OK button. The town's stock, the map and the drawn frames are checked on the
// way: a plain build leaves a construction site and charges nothing, a paid one is charged
// exactly its price when the marker is confirmed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CCMenu.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/map/building.h"
#include "game/map/tile.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/buildingplacement.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/mapscene/streetmarker.h"
#include "hudbooks_test_support.h"
#include "test_support.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::map::Coordinate;
using game::scenes::BookMenu;
using game::scenes::BuildingTab;
using game::scenes::InfoScreen;
using game::scenes::mapscene::BuildingPlacement;
using game::scenes::mapscene::MapScene;

namespace {

namespace b = kelmora::buildings;
namespace d = kelmora::decorations;
namespace r = kelmora::resources;

bool parchment(testsupport::Rgba const& px)
{
    return px.r > 200 && px.g > 190 && px.b > 150;
}

struct Road {
    const char* name;
    int tab;
    game::map::BuildingClass const* picture;
    const char* button;
    // What stands on the map after OK: a construction site of the class, or the finished class.
    bool site;
    // What the confirm charges (none: nothing at all).
    game::eco::Resource const* charged;
};

class BuildRoadTest : public booktest::HudBookTest {
protected:
    void SetUp() override
    {
        booktest::HudBookTest::SetUp();
        game::buttonHandler.clearHighlights();
    }
    float amount(game::eco::Resource const& res) { return game->getGlobalStock().getStockFor(&res)->getAmount(); }
    void set(game::eco::Resource const& res, float a) { game->getGlobalStock().getStockFor(&res)->setAmount(a); }
    void keep(std::string const& name)
    {
        if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
            std::vector<unsigned char> capture = testsupport::captureFrame();
            cocos2d::ccWritePNG(std::string(dir) + "/" + name + ".png", CCHeadlessGL::width(), CCHeadlessGL::height(),
                                capture.data());
        }
    }
    // The GL point (y up) of a node's centre.
    static CCPoint centreOf(CCNode* node)
    {
        return node->convertToWorldSpace(CCPoint(node->getContentSize().width / 2, node->getContentSize().height / 2));
    }
};

class BuildEndToEndTest : public BuildRoadTest, public testing::WithParamInterface<Road> {};

TEST_P(BuildEndToEndTest, FromTheBuildButtonToTheBuildingOnTheMap)
{
    Road const& road = GetParam();
    game::scenes::mapscene::HudLayer* hud = startGame();
    addStorage();
    set(r::coins, 500);
    for (game::eco::Resource const* res : {&r::wood, &r::planks, &r::stone}) set(*res, 50);
    set(r::prestige, 60);
    unlockKeysOf(*road.picture);
    settle(10);

    // The HUD's build button opens the build menu; the tab's button and a picture tap on.
    tap(hud->getButton("BTN_HUD_BUILD"));
    settle(40);
    BookMenu* book = topBook();
    ASSERT_NE(nullptr, book);
    if (road.tab != 0) {
        tap(book->getTabButton(book->getTabs()[road.tab]));
        settle(10);
    }
    auto* tab = dynamic_cast<BuildingTab*>(book->getCurrentTab());
    ASSERT_NE(nullptr, tab);
    ASSERT_EQ(book->getTabs()[road.tab], tab);
    tap(tab->getButton(road.picture));
    settle(40);
    InfoScreen* screen = tab->getInfoScreen();
    ASSERT_NE(nullptr, screen) << "the picture opens its info screen";
    EXPECT_EQ(screen, topState());
    ASSERT_NE(nullptr, tab->getInfoBuilding());
    EXPECT_EQ(road.picture, tab->getInfoBuilding()->getClass());
    float const price = road.charged == &r::prestige ? tab->getInstantCost().amount
                        : road.charged               ? road.picture->getConstructionCosts().at(0).amount
                                                     : 0.0f;
    util::MenuItemSpriteExt* button = booktest::findButton(screen, road.button);
    ASSERT_NE(nullptr, button) << road.button;
    EXPECT_TRUE(button->getIsEnabled());
    testsupport::Rgba const onButton = at(centreOf(button).x, centreOf(button).y);
    EXPECT_FALSE(parchment(onButton)) << "the button is drawn over the screen: " << onButton;
    keep(std::string("e2e-") + road.name + "-info");

    // The button hands the placement to the map scene and the book goes.
    std::vector<float> before;
    for (game::eco::Resource const* res : {&r::coins, &r::wood, &r::planks, &r::stone, &r::prestige}) {
        before.push_back(amount(*res));
    }
    tap(button);
    settle(40);
    EXPECT_EQ(nullptr, topState()) << "the info screen and the book closed";
    ASSERT_EQ(MapScene::State_BuildingPlacement, scene->getState());
    auto* marker = dynamic_cast<BuildingPlacement*>(layer->getConstructionMarker1());
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(road.picture, marker->getBuildingClass());
    EXPECT_EQ(!road.site, marker->isInstant());

    // A finger drags the marker three tiles along x and lets go.
    Coordinate const from = marker->getCurrentTile();
    float const s = layer->getScale();
    CCPoint const grab = viewOf(CCPoint(marker->getPosition().x, marker->getPosition().y - 10));
    touches.began(1, grab.x, grab.y);
    touches.moved(1, grab.x + 48 * s, grab.y + 24 * s);
    touches.ended(1);
    Coordinate const to = marker->getCurrentTile();
    EXPECT_EQ(Coordinate(from.x + 3, from.y), to);
    ASSERT_TRUE(marker->isValid());
    ASSERT_NE(nullptr, marker->getOkButton());
    Coordinate const origin = marker->originFor(to);
    frame(1.0 / 30);
    keep(std::string("e2e-") + road.name + "-marker");

    // OK puts the building on the map.
    util::MenuItemSpriteExt* ok = marker->getOkButton();
    tap(ok);
    settle(10);
    EXPECT_EQ(MapScene::State_Normal, scene->getState());
    EXPECT_EQ(nullptr, layer->getConstructionMarker1());
    game::map::Building* placed = game->getTileMap()->getTile(origin.x, origin.y)->building;
    ASSERT_NE(nullptr, placed) << "at " << origin.x << ", " << origin.y;
    EXPECT_EQ(origin.x, placed->getTileX());
    EXPECT_EQ(origin.y, placed->getTileY());
    if (road.site) {
        EXPECT_EQ(&b::constructionSite, placed->getClass());
        EXPECT_EQ(road.picture, kelmora::ConstructionSite::getFutureBuildingClassOf(placed));
        // One empty slot per construction cost: the workers bring them.
        std::vector<game::eco::ResourceAmount> const delivered = kelmora::ConstructionSite::getDelivered(placed);
        ASSERT_EQ(road.picture->getConstructionCosts().size(), delivered.size());
        for (game::eco::ResourceAmount const& material : delivered) {
            EXPECT_EQ(0.0f, material.amount) << material.resource->getName();
        }
    } else {
        EXPECT_EQ(road.picture, placed->getClass()) << "finished at once";
    }
    int i = 0;
    for (game::eco::Resource const* res : {&r::coins, &r::wood, &r::planks, &r::stone, &r::prestige}) {
        float const expected = before[i++] - (res == road.charged ? price : 0.0f);
        EXPECT_FLOAT_EQ(expected, amount(*res)) << res->getName();
    }
    if (road.charged) {
        EXPECT_GT(price, 0.0f);
    }

    // The new building is drawn where it stands, in full colour over the grass.
    CCPoint const p = layer->convertToWorldSpace(layer->tileToNodePosition(origin.x, origin.y));
    settle(10);
    testsupport::Rgba const onBuilding = at(p.x, p.y + 12);
    keep(std::string("e2e-") + road.name + "-placed");
    EXPECT_FALSE(testsupport::colorNear(onBuilding, at(p.x - 120, p.y - 60), 12))
        << "the building, not grass: " << onBuilding;
}

INSTANTIATE_TEST_SUITE_P(
    Roads, BuildEndToEndTest,
    testing::Values(Road{"sawmill", 0, &b::sawmill, "BTN_BOOK_TAB_NORMALBUILD", true, nullptr},
                    Road{"sawmill_instant", 0, &b::sawmill, "BTN_BOOK_TAB_INSTANTBUILD", false, &r::prestige},
                    Road{"fountain", 3, &d::fountain, "BTN_BOOK_TAB_NORMALBUILD", false, &r::coins}),
    [](const testing::TestParamInfo<Road>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The street pictures of the build menu decide what the street markers lay.
TEST_F(BuildRoadTest, TheStoneStreetPictureLaysStoneAndTheDirtPictureDirt)
{
    game::scenes::mapscene::HudLayer* hud = startGame();
    set(r::coins, 500);
    settle(10);
    struct Case {
        game::map::BuildingClass const* picture;
        game::map::StreetType const* laid;
        int y;
    };
    for (Case const& c :
         {Case{&b::streetStone, &kelmora::streets::stone, 22}, Case{&b::streetDirt, &kelmora::streets::dirt, 26}}) {
        SCOPED_TRACE(c.picture->getTypeId());
        tap(hud->getButton("BTN_HUD_BUILD"));
        settle(40);
        BookMenu* book = topBook();
        ASSERT_NE(nullptr, book);
        auto* tab = dynamic_cast<BuildingTab*>(book->getTabs()[0]);
        tap(tab->getButton(c.picture));
        settle(40);
        EXPECT_EQ(nullptr, topState());
        ASSERT_EQ(MapScene::State_StreetConstruction, scene->getState());
        EXPECT_EQ(c.laid, layer->getStreetType());
        game::scenes::mapscene::PlacementObject* ends[2] = {layer->getConstructionMarker1(),
                                                            layer->getConstructionMarker2()};
        ASSERT_TRUE(ends[0] && ends[1]);
        for (int i = 0; i < 2; ++i) {
            CCPoint const p = layer->tileToNodePosition(20 + 6 * i, c.y);
            ends[i]->moveTo(p.x, p.y + game::scenes::mapscene::PlacementObject::kTileOffsetY, true);
        }
        layer->updateStreetPreview();
        float const price = ends[1]->getSingleCost().amount;
        EXPECT_FLOAT_EQ(7 * c.laid->getExtra1(), price);
        float const coins = amount(r::coins);
        ASSERT_NE(nullptr, ends[1]->getOkButton());
        tap(ends[1]->getOkButton());
        settle(10);
        EXPECT_EQ(MapScene::State_Normal, scene->getState());
        for (int x = 20; x <= 26; ++x) EXPECT_EQ(c.laid, game->getTileMap()->getTile(x, c.y)->street) << x;
        EXPECT_FLOAT_EQ(coins - price, amount(r::coins));
        settle(40);
    }
    // Looked at: the stone row above the dirt row.
    CCPoint const p = layer->tileToNodePosition(23, 24);
    layer->setPosition(
        CCPoint(winSize().width / 2 - p.x * layer->getScale(), winSize().height / 2 - p.y * layer->getScale()));
    frame(1.0 / 30);
    keep("e2e-streets");
}

// A name the content does not know lays dirt and says so.
TEST_F(BuildRoadTest, AnUnknownStreetNameIsLoggedAndLaysDirt)
{
    game::scenes::mapscene::HudLayer* hud = startGame();
    settle(5);
    testsupport::LogCapture log;
    hud->setStreetConstructionType("marble");
    hud->beginStreetConstruction();
    ASSERT_EQ(MapScene::State_StreetConstruction, scene->getState());
    EXPECT_EQ(&kelmora::streets::dirt, layer->getStreetType());
    EXPECT_TRUE(log.contains("unknown street type \"marble\""));
}

}  // namespace
