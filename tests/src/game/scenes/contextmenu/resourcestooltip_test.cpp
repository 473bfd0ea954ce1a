// The resources tooltip over a group of buildings: the summed whole amount, a label that never
// grows wider than 33 points, the fill bar, and a group whose building leaves the map.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "CCLabelAtlas.h"
#include "CCProgressTimer.h"
#include "content_ui_fixture.h"
#include "game/eco/broker.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/scenes/resourcestooltipnode.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"

using namespace cocos2d;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlotClass;
using game::scenes::mapscene::ResourcesTooltipNode;

namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;

class ResourcesTooltipTest : public testsupport::ContentUiTest {
protected:
    void SetUp() override
    {
        ContentUiTest::SetUp();
        // With no workers the buildings made from this class staff nothing, so the amounts set by
        // hand are the only ones the tests rely on.
        store.setMaxWorkers(0);
        // Each building holds up to 100000 wood, so two of them give the fill bar a capacity of
        // 200000 and leave room for a five-digit sum.
        store.addResourceSlot(ResourceSlotClass(100000.0f, &r::wood, game::map::ResourceSlot_Output));
        store.addResourceSlot(ResourceSlotClass(100.0f, &r::stone, game::map::ResourceSlot_Output));
    }
    // A building the map rejects still belongs to the caller, so it is deleted here and the null
    // result stops the test at its ASSERT.
    Building* put(int x, int y)
    {
        Building* building = store.createInstance(b::bakery.getTypeId());
        if (!map->add(x, y, building)) {
            delete building;
            return nullptr;
        }
        return building;
    }
    static game::eco::Stock* stockOf(Building* building, game::eco::Resource const& res)
    {
        return building->getResourceSlot(&res, game::map::ResourceSlot_Output)->getStock();
    }

    BuildingClass store{"test_store", 1, 1, 0};
};

TEST_F(ResourcesTooltipTest, ShowsTheWholeSumWithinThirtyThreePoints)
{
    Building* first = put(18, 18);
    Building* second = put(20, 18);
    ASSERT_TRUE(first && second);
    // 6.45 + 6.45 = 12.9 must read "12": the sum is cut, not rounded. Cutting each stock first
    // would also give 12, which the next amounts tell apart.
    stockOf(first, r::wood)->setAmount(6.45f);
    stockOf(second, r::wood)->setAmount(6.45f);
    ResourcesTooltipNode* tip = ResourcesTooltipNode::create(&r::wood, {first, second});
    scene->addChild(tip);
    ASSERT_NE(nullptr, tip->getAmountLabel());
    EXPECT_STREQ("12", tip->getAmountLabel()->getString());
    EXPECT_FLOAT_EQ(1.0f, tip->getAmountLabel()->getScale());
    EXPECT_NEAR(100.0f * 12.9f / 200000.0f, tip->getFillBar()->getPercentage(), 1e-4f);

    // The label follows the stocks and never grows wider than 33 points.
    stockOf(first, r::wood)->setAmount(4321.0f);
    EXPECT_STREQ("4327", tip->getAmountLabel()->getString());
    // The content size ignores the node's own scale, so the width on screen is the product of the
    // two.
    auto shownWidth = [&] { return tip->getAmountLabel()->getContentSize().width * tip->getAmountLabel()->getScale(); };
    EXPECT_LE(shownWidth(), ResourcesTooltipNode::kMaxLabelWidth + 1e-3f);
    stockOf(first, r::wood)->setAmount(43210.0f);
    EXPECT_STREQ("43216", tip->getAmountLabel()->getString());
    EXPECT_LT(tip->getAmountLabel()->getScale(), 1.0f);
    EXPECT_NEAR(ResourcesTooltipNode::kMaxLabelWidth, shownWidth(), 1e-3f);

    tip->showFillBar();
    EXPECT_FALSE(tip->getPlate()->getIsVisible());
    EXPECT_FALSE(tip->getAmountLabel()->getIsVisible());
    // The bar's parent is what gets hidden and shown, so visibility is read there and not on the
    // bar itself.
    EXPECT_TRUE(tip->getFillBar()->getParent()->getIsVisible());
    tip->showAmount();
    EXPECT_TRUE(tip->getAmountLabel()->getIsVisible());
    EXPECT_FALSE(tip->getFillBar()->getParent()->getIsVisible());
}

TEST_F(ResourcesTooltipTest, ABuildingLeavingTheMapStopsTheUpdatesButNotTheTooltip)
{
    Building* first = put(18, 18);
    Building* second = put(20, 18);
    ASSERT_TRUE(first && second);
    stockOf(first, r::wood)->setAmount(3.0f);
    ResourcesTooltipNode* tip = ResourcesTooltipNode::create(&r::wood, {first, second});
    scene->addChild(tip);
    // Another resource of the same buildings leaves the amount alone.
    stockOf(first, r::stone)->setAmount(50.0f);
    EXPECT_STREQ("3", tip->getAmountLabel()->getString());

    // Removing a building does not delete it, so the test does. One lost building detaches the
    // tooltip from the whole group, including the first one, which stays on the map.
    map->remove(second);
    delete second;
    EXPECT_TRUE(tip->isDetached());
    // A tooltip still listening to the first building would now show "9".
    stockOf(first, r::wood)->setAmount(9.0f);
    EXPECT_STREQ("3", tip->getAmountLabel()->getString());
    EXPECT_EQ(scene, tip->getParent());
    // Time runs on with the second building already deleted, so the detached tooltip must manage
    // without it.
    advance(0.1);
}

}  // namespace
