// Taps on producing buildings: the output tooltips of the tapped group, handed to the HUD
// for two seconds, over the map as the player sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/globalstock.h"
#include "game/map/resourceslot.h"
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/scenes/resourcestooltipnode.h"
#include "kelmora/buildings/fields.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::map::Building;
using game::scenes::mapscene::HudLayer;
using game::scenes::mapscene::ResourcesTooltipNode;

namespace maptest {
namespace {

namespace b = kelmora::buildings;

class OutputTooltipTest : public MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        // The sheets of the objects, as the loading scene has them: taps hit what is drawn.
        loadSheets({"images/buildings/buildings", "images/chars/townies", "images/fx/fx"});
    }
    HudLayer* hud() { return scene->getHudLayer(); }
    // Runs the frames of `seconds` in steps of 0.1 s.
    void run(double seconds)
    {
        for (double t = 0; t < seconds - 1e-6; t += 0.1) frame(0.1);
    }

    // A corn field holding `corn`, ripe when full, else growing.
    Building* field(game::GameInstance* g, int x, int y, float corn)
    {
        Building* f = place(g, b::cornfield, x, y);
        EXPECT_NE(nullptr, f);
        if (!f) return nullptr;
        f->getResourceSlots()[0]->getStock()->setAmount(corn);
        f->setState(corn >= 10.0f ? game::map::BuildingState_Active : game::map::BuildingState_Growing);
        return f;
    }
    // The camera over the tile, the map's scale 1.
    void centreOn(int x, int y)
    {
        layer->setZoom(1.0f);
        const CCPoint p = layer->tileToNodePosition(x, y);
        layer->setPosition(CCPoint(winSize().width / 2 - p.x, winSize().height / 2 - p.y));
        frame(1.0 / 60);
    }
    // A tap on the middle of what the player sees of the building.
    void tapOn(Building* building)
    {
        game::drawables::Drawable* d = game::drawables::Drawable::of(building);
        ASSERT_NE(nullptr, d);
        const CCRect box = d->getSelectionShape()->getBoundingBox();
        const CCPoint world = d->getNode()->convertToWorldSpace(
            CCPoint(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
        touches.began(1, world.x, winSize().height - world.y);
        frame(1.0 / 60);
        touches.ended(1);
        frame(1.0 / 60);
    }
    // The tooltips in the map's overlay, in child order.
    std::vector<ResourcesTooltipNode*> shownTooltips()
    {
        std::vector<ResourcesTooltipNode*> out;
        if (CCArray* children = layer->getOverlayNode()->getChildren()) {
            for (unsigned int i = 0; i < children->count(); ++i) {
                if (auto* t = dynamic_cast<ResourcesTooltipNode*>(children->objectAtIndex(i))) out.push_back(t);
            }
        }
        return out;
    }
    static std::string labelOf(ResourcesTooltipNode* t) { return t->getAmountLabel()->getString(); }
};

TEST_F(OutputTooltipTest, TappingAFieldShowsWhatItsConnectedGroupHoldsForTwoSeconds)
{
    game::GameInstance* g = newGame();
    std::vector<Building*> group = {field(g, 30, 30, 10), field(g, 31, 30, 10), field(g, 32, 30, 10)};
    Building* alone = field(g, 36, 30, 10);
    show(g);
    takeSounds();

    tapOn(group[1]);
    std::vector<ResourcesTooltipNode*> shown = shownTooltips();
    ASSERT_EQ(1u, shown.size());
    ResourcesTooltipNode* tip = shown[0];
    ASSERT_EQ(1u, hud()->getTemporaryNodes().size());
    EXPECT_EQ(tip, hud()->getTemporaryNodes()[0]);
    EXPECT_EQ("30", labelOf(tip)) << "the whole group's corn";
    EXPECT_TRUE(tip->getPlate()->getIsVisible());
    for (Building* member : group) EXPECT_TRUE(hud()->isBuildingMarked(member));
    EXPECT_FALSE(hud()->isBuildingMarked(alone));
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_select_building"}, takeSounds());
    // Over the tapped field, bottom centre one height step above its root, popping up.
    CCNode* root = game::drawables::Drawable::of(group[1])->getRootNode();
    EXPECT_FLOAT_EQ(root->getPosition().x, tip->getPosition().x);
    EXPECT_FLOAT_EQ(root->getPosition().y + 32.0f, tip->getPosition().y);
    EXPECT_FLOAT_EQ(0.5f, tip->getAnchorPoint().x);
    EXPECT_FLOAT_EQ(0.0f, tip->getAnchorPoint().y);
    EXPECT_LT(tip->getScale(), 0.9f);
    run(0.6);
    EXPECT_NEAR(1.0f, tip->getScale(), 1e-3f);

    // A second tap on the group while it shows adds nothing and says nothing.
    tapOn(group[2]);
    EXPECT_EQ(1u, shownTooltips().size());
    EXPECT_EQ(1u, hud()->getTemporaryNodes().size());
    EXPECT_TRUE(takeSounds().empty());

    // Two seconds after the tap it shrinks away and the group can be tapped again.
    run(1.4);
    EXPECT_TRUE(hud()->getTemporaryNodes().empty());
    EXPECT_FALSE(hud()->isBuildingMarked(group[0]));
    run(0.6);
    EXPECT_TRUE(shownTooltips().empty());
    tapOn(group[0]);
    ASSERT_EQ(1u, shownTooltips().size());

    // Another field sends the first tooltip away at once.
    tip = shownTooltips()[0];
    tapOn(alone);
    ASSERT_EQ(1u, hud()->getTemporaryNodes().size());
    EXPECT_NE(tip, hud()->getTemporaryNodes()[0]);
    EXPECT_EQ("10", labelOf(static_cast<ResourcesTooltipNode*>(hud()->getTemporaryNodes()[0])));
    EXPECT_FALSE(hud()->isBuildingMarked(group[0]));
    EXPECT_TRUE(hud()->isBuildingMarked(alone));
    run(0.6);
    EXPECT_EQ(1u, shownTooltips().size());
}

TEST_F(OutputTooltipTest, AGrowingFieldShowsItsFillAndAnEmptyOneShowsNothingUntilItHoldsSome)
{
    game::GameInstance* g = newGame();
    Building* growing = field(g, 30, 30, 5);
    Building* empty = field(g, 40, 30, 0);
    show(g);
    // Not growing: it stays empty.
    ASSERT_TRUE(empty->setState(game::map::BuildingState_Active));

    tapOn(growing);
    ASSERT_EQ(1u, shownTooltips().size());
    ResourcesTooltipNode* tip = shownTooltips()[0];
    EXPECT_FALSE(tip->getPlate()->getIsVisible());
    EXPECT_FALSE(tip->getAmountLabel()->getIsVisible());
    ASSERT_NE(nullptr, tip->getFillBar());
    EXPECT_TRUE(tip->getFillBar()->getParent()->getIsVisible());
    const float percent = 100.0f * growing->getResourceSlots()[0]->getStock()->getAmount() / 10.0f;
    EXPECT_NEAR(percent, tip->getFillBar()->getPercentage(), 1e-3f);
    EXPECT_GE(percent, 50.0f);
    run(2.6);
    ASSERT_TRUE(shownTooltips().empty());

    // Nothing to show: the tap is taken (the selection sound), nothing is marked.
    takeSounds();
    tapOn(empty);
    EXPECT_TRUE(shownTooltips().empty());
    EXPECT_TRUE(hud()->getTemporaryNodes().empty());
    EXPECT_FALSE(hud()->isBuildingMarked(empty));
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_select_building"}, takeSounds());
    EXPECT_TRUE(hud()->getUiStates().empty()) << "a field has no context menu";
    // Once it holds some, the next tap shows it.
    empty->getResourceSlots()[0]->getStock()->setAmount(3.0f);
    tapOn(empty);
    ASSERT_EQ(1u, shownTooltips().size());
    EXPECT_EQ("3", labelOf(shownTooltips()[0]));
}

TEST_F(OutputTooltipTest, ATooltipOfAFieldThatLeavesTheMapStaysUntilItExpires)
{
    game::GameInstance* g = newGame();
    Building* f = field(g, 30, 30, 10);
    show(g);
    tapOn(f);
    ASSERT_EQ(1u, shownTooltips().size());
    ResourcesTooltipNode* tip = shownTooltips()[0];
    g->getTileMap()->remove(f);
    g->getTileMap()->enqueueForDeletion(f);
    EXPECT_TRUE(tip->isDetached());
    run(0.5);
    EXPECT_EQ(1u, shownTooltips().size());
    run(2.2);
    EXPECT_TRUE(shownTooltips().empty());
    EXPECT_TRUE(hud()->getTemporaryNodes().empty());
}

TEST_F(OutputTooltipTest, ThePlayerSeesThePlateAboveTheTappedField)
{
    game::GameInstance* g = newGame();
    Building* first = field(g, 30, 30, 10);
    field(g, 31, 30, 10);
    show(g);
    centreOn(30, 30);
    run(0.2);
    tapOn(first);
    run(0.8);
    ASSERT_EQ(1u, shownTooltips().size());
    ResourcesTooltipNode* tip = shownTooltips()[0];
    // The plate's pixels, on screen, against the same frame without it.
    const CCSize size = tip->getContentSize();
    const CCPoint inside = tip->convertToWorldSpace(CCPoint(size.width * 0.6f, size.height / 2));
    const CCPoint iconPoint = tip->convertToWorldSpace(CCPoint(size.width * 0.1f, size.height / 2));
    ASSERT_GT(inside.x, 0);
    ASSERT_LT(inside.x, winSize().width);
    ASSERT_GT(inside.y, 0);
    ASSERT_LT(inside.y, winSize().height);
    const testsupport::Rgba withPlate = at(inside.x, inside.y);
    const testsupport::Rgba withIcon = at(iconPoint.x, iconPoint.y);
    keepCapture("output_tooltip");
    // The fields are drawn under it.
    tip->setIsVisible(false);
    frame(0);
    const testsupport::Rgba without = at(inside.x, inside.y);
    const testsupport::Rgba withoutIcon = at(iconPoint.x, iconPoint.y);
    EXPECT_FALSE(testsupport::colorNear(withPlate, without, 8)) << withPlate << " vs " << without;
    EXPECT_FALSE(testsupport::colorNear(withIcon, withoutIcon, 8)) << withIcon << " vs " << withoutIcon;
}

TEST_F(OutputTooltipTest, ATapHitsWhatIsDrawnInFrontNotTheTileUnderTheFinger)
{
    game::GameInstance* g = newGame();
    // A town house whose roof reaches over the field behind it.
    Building* house = place(g, b::townHouse, 30, 30);
    ASSERT_NE(nullptr, house);
    field(g, 29, 29, 10);
    g->getGlobalStock().createStock(&kelmora::resources::coins, 1000.0f);
    show(g);
    centreOn(30, 30);
    game::drawables::Drawable* look = game::drawables::Drawable::of(house);
    ASSERT_NE(nullptr, look);
    const CCRect box = look->getSelectionShape()->getBoundingBox();
    const float midX = box.origin.x + box.size.width / 2;
    const float top = box.origin.y + box.size.height;
    auto viewAt = [&](float x, float y) {
        const CCPoint world = look->getNode()->convertToWorldSpace(CCPoint(x, y));
        return CCPoint(world.x, winSize().height - world.y);
    };
    auto tapAt = [&](CCPoint const& v) {
        touches.began(1, v.x, v.y);
        frame(1.0 / 60);
        touches.ended(1);
        frame(1.0 / 60);
    };
    // The roof lies over tiles behind the house.
    const CCPoint roof = viewAt(midX, top - 4);
    const game::scenes::mapscene::TilePosition under =
        layer->nodePositionToTile(layer->convertToMapSpace(CCPoint(roof.x, winSize().height - roof.y)));
    EXPECT_LT(under.x + under.y, 30 + 30) << "the roof's tile is behind the footprint";
    EXPECT_EQ(house, layer->findBuildingAt(CCPoint(roof.x, winSize().height - roof.y)));
    tapAt(roof);
    EXPECT_TRUE(shownTooltips().empty());
    ASSERT_EQ(1u, hud()->getUiStates().size()) << "the house's menu";
    hud()->getUiStates()[0]->close();
    run(0.6);

    // Waiting taxes show a coin above the roof: a tap on it collects them.
    game::map::ResourceSlot* taxes = nullptr;
    for (game::map::ResourceSlot* slot : house->getResourceSlots()) {
        if (slot->getClass()->hasType(game::map::ResourceSlot_TaxesReady)) taxes = slot;
    }
    ASSERT_NE(nullptr, taxes);
    taxes->getStock()->setAmount(4.5f);
    ASSERT_TRUE(look->hasIcons());
    takeSounds();
    // The coin hangs on the roof's top, bobbing up by 8 at most.
    tapAt(viewAt(midX, top + 4));
    EXPECT_LT(taxes->getStock()->getAmount(), 1.0f);
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_collect_coin"}, takeSounds());
    EXPECT_TRUE(hud()->getUiStates().empty());

    // Far off nothing answers.
    EXPECT_EQ(nullptr, layer->findBuildingAt(CCPoint(20, 20)));
}

// The tax coin answers where it is drawn, not in a box around it: a tap beside it or above it
// reaches the house behind, whose picture is what the finger is on.
TEST_F(OutputTooltipTest, ATapNextToATaxCoinReachesTheHouseBehindIt)
{
    game::GameInstance* g = newGame();
    Building* front = place(g, b::townHouse, 30, 30);
    Building* behind = place(g, b::townHouse, 28, 28);
    ASSERT_NE(nullptr, front);
    ASSERT_NE(nullptr, behind);
    g->getGlobalStock().createStock(&kelmora::resources::coins, 1000.0f);
    show(g);
    centreOn(30, 30);
    game::drawables::Drawable* look = game::drawables::Drawable::of(front);
    ASSERT_NE(nullptr, look);
    const CCRect box = look->getSelectionShape()->getBoundingBox();
    const float midX = box.origin.x + box.size.width / 2;
    const float top = box.origin.y + box.size.height;
    game::map::ResourceSlot* taxes =
        front->getResourceSlot(&kelmora::resources::coins, game::map::ResourceSlot_TaxesReady);
    ASSERT_NE(nullptr, taxes);
    struct Case {
        float dx, dy;
        bool coin;
    };
    const Case cases[] = {
        {0, 4, true},      // on the coin
        {-6, -4, true},    // its lower left
        {0, 30, false},    // above it
        {15, 5, false},    // beside it
        {-16, 20, false},  // up and to the left
    };
    auto tapAt = [&](CCPoint const& world) {
        takeSounds();
        touches.began(1, world.x, winSize().height - world.y);
        frame(1.0 / 60);
        touches.ended(1);
        frame(1.0 / 60);
    };
    // Due taxes, and no new ones to replace them while the test runs.
    front->setCountdown(1e6f);
    taxes->getStock()->setAmount(4.5f);
    run(0.3);
    ASSERT_TRUE(look->hasIcons());
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        const CCPoint world = look->getNode()->convertToWorldSpace(CCPoint(midX + c.dx, top + c.dy));
        EXPECT_EQ(c.coin ? front : behind, layer->findBuildingAt(world));
        if (c.coin) continue;
        tapAt(world);
        EXPECT_GE(taxes->getStock()->getAmount(), 4.5f) << "the taxes wait";
        ASSERT_EQ(1u, hud()->getUiStates().size());
        auto* menu = dynamic_cast<game::scenes::ContextMenu*>(hud()->getUiStates()[0]);
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(behind, menu->getBuilding());
        menu->close();
        run(0.6);
    }
    // A tap on the coin collects.
    tapAt(look->getNode()->convertToWorldSpace(CCPoint(midX, top + 4)));
    EXPECT_LT(taxes->getStock()->getAmount(), 1.0f);
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_collect_coin"}, takeSounds());
    EXPECT_TRUE(hud()->getUiStates().empty());
}

}  // namespace
}  // namespace maptest
