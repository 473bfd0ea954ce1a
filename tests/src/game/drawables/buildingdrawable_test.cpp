// The building drawable base and the building effects: decay, tickets, workers, themes,
// floating values and clouds, and what a headless capture shows of a building.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CCLabelAtlas.h"
#include "drawable_test_support.h"
#include "game/drawables/buildingeffects.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/economy.h"
#include "game/map/buildingtickets.h"
#include "game/theme.h"
#include "game/tickethandler.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using namespace drawtest;
using namespace game::drawables;
using game::map::Building;
using game::map::ResourceSlotClass;

namespace {

// The sprites directly under the node at a z-order.
std::vector<CCSprite*> spritesAt(CCNode* n, int z)
{
    std::vector<CCSprite*> found;
    CCArray* children = n->getChildren();
    // A node that never had a child gives null instead of an empty array, hence the test in the
    // loop condition.
    for (unsigned i = 0; children && i < children->count(); ++i) {
        CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->getZOrder() == z) {
            if (CCSprite* s = dynamic_cast<CCSprite*>(child)) found.push_back(s);
        }
    }
    return found;
}

bool shows(CCSprite* sprite, std::string const& frame)
{
    // A frame name that is not in the cache makes the result false, so a missing picture fails the
    // check that asked for it.
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame.c_str());
    return f && sprite->isFrameDisplayed(f);
}

// Each test gets a fresh fixture and with it a fresh bakery class, so it can add slots or workers
// to the class without affecting other tests.
class BuildingDrawableTest : public DrawableTest {
protected:
    void SetUp() override
    {
        DrawableTest::SetUp();
        bakery.setDecayRate(0.01f);
        // The two limits make three levels: durability 1 is level 2, 0.5 is level 1 and 0.1 is
        // level 0.
        bakery.setDecayLevels({0.3f, 0.6f});
    }
    DrawnClass bakery{"building_bakery", 3, 3};
};

TEST_F(BuildingDrawableTest, DecayDarkensAddsTheOverlayAndTheBouncingIconAndRepairUndoesIt)
{
    Building* b = placeShown(bakery, 10, 10);
    ASSERT_NE(nullptr, b);
    BuildingDrawable* d = drawableOf(b);
    CCSprite* body = bodyOf(d->getNode());
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(2, b->getDecayLevel());
    EXPECT_FALSE(d->hasIcon("Decay"));

    b->decay(0.5f);  // durability 0.5: level 1
    ASSERT_EQ(1, b->getDecayLevel());
    std::vector<CCSprite*> overlays = spritesAt(d->getNode(), 100);
    ASSERT_EQ(1u, overlays.size());
    EXPECT_TRUE(shows(overlays[0], "building_bakery_decay_00.0.png"));
    EXPECT_EQ(0, overlays[0]->getOpacity()) << "fades in";
    ASSERT_TRUE(d->hasIcon("Decay"));
    // The fade is over by 1.1 s, so the overlay has gone from opacity 0 to 255.
    advance(1.1);
    EXPECT_EQ(255, overlays[0]->getOpacity());
    // Decay tints the body by lowering green and blue while red stays at full strength.
    EXPECT_EQ(255, body->getColor().r);
    EXPECT_EQ(244, body->getColor().g);
    EXPECT_EQ(233, body->getColor().b);
    CCNode* icon = d->takeIcon("Decay");
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(1u, icon->getChildrenCount()) << "the alert badge";
    EXPECT_EQ(1u, icon->numberOfRunningActions()) << "bouncing";
    // The drawable gets an icon under the same key again, so that the check after the repair shows
    // the repair itself removing one.
    d->addIcon("Decay", "res_repair.png", true, true);

    b->repair(1.0f);
    advance(0.5);
    EXPECT_EQ(1u, spritesAt(d->getNode(), 100).size()) << "fading out";
    advance(0.6);
    EXPECT_TRUE(spritesAt(d->getNode(), 100).empty()) << "removed at the end of the fade";
    EXPECT_EQ(255, body->getColor().g);
    EXPECT_EQ(255, body->getColor().b);
    EXPECT_FALSE(d->hasIcon("Decay"));
    EXPECT_TRUE(d->getDecayNodes().empty());
}

TEST_F(BuildingDrawableTest, DecayOverlaysKeepOneEntryPerLevel)
{
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    // Durability falls from 1 to 0.1 in one step, so the building passes level 1 without stopping
    // there.
    b->decay(0.9f);  // level 0: the level-2 overlay and no overlay for level 1
    ASSERT_EQ(0, b->getDecayLevel());
    ASSERT_EQ(2u, d->getDecayNodes().size());
    EXPECT_NE(nullptr, d->getDecayNodes()[0]);
    EXPECT_EQ(nullptr, d->getDecayNodes()[1]);
    // 0.1 + 0.3 = 0.4 is back in level 1, and the next decay returns to 0.1. If overlays were
    // simply appended, the list would grow past two entries or a second sprite would appear at z
    // 100.
    b->repair(0.3f);  // level 1: overlays of levels left upward stay
    b->decay(0.3f);   // level 0 again: the empty entry is filled in place
    EXPECT_EQ(2u, d->getDecayNodes().size());
    EXPECT_EQ(1u, spritesAt(d->getNode(), 100).size());
    EXPECT_TRUE(spritesAt(d->getNode(), 110).empty());
}

TEST_F(BuildingDrawableTest, ANewNodeShowsTheCurrentStateAtOnce)
{
    // With room for a worker and none assigned, the building counts as sleeping, which the icon
    // checks below rely on.
    bakery.setMaxWorkers(1);
    Building* b = town->place(bakery, 10, 10);
    // No drawable hears of this change, so the node has to read the decay from the building when
    // it is made.
    b->decay(0.5f);  // before any drawable
    SimpleBuildingDrawable* d = dynamic_cast<SimpleBuildingDrawable*>(b->getDrawable());
    ASSERT_NE(nullptr, d->getExistingNode()) << "placed at once, so the node exists";
    // The new node catches up on several states but updates its animation only once.
    EXPECT_EQ(1, d->animationUpdates);
    EXPECT_EQ(1u, spritesAt(d->getNode(), 100).size());
    EXPECT_TRUE(d->hasIcon("Decay"));
    ASSERT_TRUE(d->hasIcon("Sleeping"));
    CCNode* sleeping = d->takeIcon("Sleeping");
    EXPECT_EQ(0u, sleeping->getChildrenCount()) << "no alert badge";
    EXPECT_GE(sleeping->numberOfRunningActions(), 1u) << "bouncing (and tinted with the building)";
    // These two calls go straight to the drawable and no unit is really assigned. A removal leaves
    // the icon up because the building has no worker, and an assignment takes it down.
    d->onRemoveUnit();
    EXPECT_TRUE(d->hasIcon("Sleeping")) << "no worker left";
    d->onAssignUnit();
    EXPECT_FALSE(d->hasIcon("Sleeping"));
}

TEST_F(BuildingDrawableTest, StockFullStaysWhileAnotherTicketOfTheBuildingIsOpen)
{
    // Two output slots allow two stock tickets of one building to be open at the same time.
    bakery.addResourceSlot(ResourceSlotClass(10, town->wood.get(), game::map::ResourceSlot_Output));
    bakery.addResourceSlot(ResourceSlotClass(10, town->stone.get(), game::map::ResourceSlot_Output));
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    game::TicketHandler& tickets = town->game->getTicketHandler();
    auto* first = new game::map::BuildingStockFullTicket(b, b->getResourceSlots()[0]);
    auto* second = new game::map::BuildingStockFullTicket(b, b->getResourceSlots()[1]);
    tickets.openTicket(first);
    tickets.openTicket(second);
    ASSERT_TRUE(d->hasIcon("StockFull"));
    // Both tickets share the one StockFull icon, so closing the first must not remove it while the
    // second is open.
    tickets.closeTicket(first);
    EXPECT_TRUE(d->hasIcon("StockFull"));
    tickets.closeTicket(second);
    EXPECT_FALSE(d->hasIcon("StockFull"));
}

TEST_F(BuildingDrawableTest, AMissingResourceTicketBeforeTheNodeMakesTheNodeAndKeepsItsIcon)
{
    Building* b = bakery.createInstance();  // on no map: its drawable has no node yet
    SimpleBuildingDrawable* d = dynamic_cast<SimpleBuildingDrawable*>(b->getDrawable());
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(nullptr, d->getExistingNode());
    // The ticket lives on the stack and is passed to the drawable directly, so the ticket handler
    // never holds it.
    game::map::BuildingRequiresResourceTicket ticket(b, town->wood.get(), 0);
    d->onTicketOpened(&ticket);
    ASSERT_NE(nullptr, d->getExistingNode());
    // The key contains the resource's name, so different missing resources have separate icons.
    const std::string key = "Missing" + town->wood->getLocalizedName();
    EXPECT_TRUE(d->hasIcon(key));
    // Opening the same ticket again must find the icon by its key and not add another, so the icon
    // root keeps one child.
    d->onTicketOpened(&ticket);
    EXPECT_EQ(1u, d->getIconRoot()->getChildrenCount());
    d->onTicketClosed(&ticket);
    EXPECT_FALSE(d->hasIcon(key));
    // The building was never put on a map, so the test deletes it itself.
    delete b;
}

TEST_F(BuildingDrawableTest, ProducedAmountsAndWishValuesFloatAsVolatileIcons)
{
    bakery.setStockyardCapacity(20);
    bakery.addResourceSlot(ResourceSlotClass(10, town->wood.get(), game::map::ResourceSlot_Output));
    bakery.addResourceSlot(ResourceSlotClass(10, town->stone.get(), game::map::ResourceSlot_Input));
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    // Both stocks are set to 0 first, so that each later change has a known starting amount.
    b->getResourceSlots()[0]->getStock()->setAmount(0);
    b->getResourceSlots()[1]->getStock()->setAmount(0);
    ASSERT_EQ(0u, d->getVolatileQueueSize());
    // The output rises from 0 to 2, which queues one floating value.
    b->getResourceSlots()[0]->getStock()->setAmount(2);
    EXPECT_EQ(1u, d->getVolatileQueueSize());
    // Neither change may queue anything: the first raises an input, the second lowers the output
    // from 2 to 1.
    b->getResourceSlots()[1]->getStock()->setAmount(3);
    b->getResourceSlots()[0]->getStock()->setAmount(1);
    EXPECT_EQ(1u, d->getVolatileQueueSize()) << "inputs and falling amounts show nothing";
    d->onResourceAmountChanged(b->getResourceSlots()[0], 1, 1.4f);
    EXPECT_EQ(2u, d->getVolatileQueueSize()) << "0.4 shows a plus and 0";

    game::eco::Satisfaction food("food", 4, 0.5f);
    // The smallest gain that shows lies between this value and the 0.05 below.
    d->onVisitorSatisfied(&food, 0.04f);
    EXPECT_EQ(2u, d->getVolatileQueueSize()) << "rounds to 0";
    d->onVisitorSatisfied(&food, 0.05f);
    EXPECT_EQ(3u, d->getVolatileQueueSize());
    d->onVisitorSatisfied(&food, 0);
    EXPECT_EQ(4u, d->getVolatileQueueSize()) << "a failed visit of a satisfied need shows -10";
    // This need is already at 0, so a failed visit has nothing to take away and shows no value.
    game::eco::Satisfaction unhappy("food", 4, 0.0f);
    d->onVisitorSatisfied(&unhappy, 0);
    EXPECT_EQ(4u, d->getVolatileQueueSize());
    // The queue empties entry by entry as time passes, and after two more seconds the timer behind
    // it has stopped as well.
    advance(2.6, 0.05);
    EXPECT_EQ(0u, d->getVolatileQueueSize());
    advance(2.0, 0.05);
    EXPECT_FALSE(d->isVolatileTimerRunning());
}

TEST_F(BuildingDrawableTest, WinterAddsTheSnowOverlayAndSummerTakesItAway)
{
    game::Theme winter("winter");
    game::Theme summer("summer");
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    d->onThemeChanged(&summer, &winter);
    // Snow lies at z 115, in front of the decay overlay at z 100.
    std::vector<CCSprite*> snow = spritesAt(d->getNode(), 115);
    ASSERT_EQ(1u, snow.size());
    EXPECT_TRUE(shows(snow[0], "building_bakery_snow.0.png"));
    // The old theme is dropped before the change to the new one is announced, and after both calls
    // the overlay must be gone.
    d->onThemeDropped(&winter);
    d->onThemeChanged(&winter, &summer);
    EXPECT_TRUE(spritesAt(d->getNode(), 115).empty());

    // A building without a snow picture must get no overlay entry at all, not an empty one.
    DrawnClass bare("building_without_snow", 2, 2);
    Building* other = placeShown(bare, 14, 14);
    drawableOf(other)->onThemeChanged(&summer, &winter);
    EXPECT_TRUE(drawableOf(other)->getThemeOverlays().empty());
}

// ---- effects ----

std::vector<std::string> labelTexts(CCNode* effect)
{
    std::vector<std::string> texts;
    // The effect's first child holds the parts. The sign and each digit are labels of their own,
    // so the texts come out one character at a time in child order.
    CCNode* container = static_cast<CCNode*>(effect->getChildren()->objectAtIndex(0));
    CCArray* parts = container->getChildren();
    for (unsigned i = 0; parts && i < parts->count(); ++i) {
        CCNode* part = static_cast<CCNode*>(parts->objectAtIndex(i));
        if (CCLabelAtlas* label = dynamic_cast<CCLabelAtlas*>(part)) {
            texts.push_back(label->getString());
        } else {
            texts.push_back("icon");
        }
    }
    return texts;
}

TEST_F(BuildingDrawableTest, ValueEffectsShowSignAndWholeDigitsAndEndAfterOnePointEightDurations)
{
    struct Case {
        std::string icon;
        float value;
        std::vector<std::string> parts;
    };
    // In this font the character < stands for plus and = for minus. The sign follows the value
    // itself while the digits drop the fraction, so 12.7 gives plus, 1, 2 and -0.5 gives minus and
    // 0.
    const Case cases[] = {
        {"", 12.7f, {"<", "1", "2"}},
        {"res_wood.png", -10, {"icon", "=", "1", "0"}},
        {"", -0.5f, {"=", "0"}},
        {"", 0.4f, {"<", "0"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        CCNode* effect = createValueEffect(c.icon, c.value, kFontPositive, layer, CCPoint(10, 20), 0.5f, 1.0f);
        ASSERT_NE(nullptr, effect);
        EXPECT_EQ(c.parts, labelTexts(effect));
        EXPECT_EQ(layer, effect->getParent());
        // With a duration of 1 the effect should last 1.8 s: it is still there at 1.7 s and gone
        // at 1.9 s.
        advance(1.7, 0.05);
        EXPECT_EQ(layer, effect->getParent());
        advance(0.2, 0.05);
        // This test places no building, so the effect was the layer's only child and the count
        // returns to 0.
        EXPECT_EQ(0u, layer->getChildrenCount()) << "gone after 1.8 s";
    }
}

TEST_F(BuildingDrawableTest, TheFinishedCloudRisesAboveTheFootprintWithItsSound)
{
    DrawnClass wide("wide_bakery", 2, 3);
    Building* b = placeShown(wide, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    // Empties the record of sounds from placing the building, so that the check below sees only
    // what the cloud played.
    takeSounds();
    // The building's root is already on the layer, so the cloud is counted relative to this
    // number.
    const unsigned before = layer->getChildrenCount();
    d->onEnterState(game::map::BuildingState_Finished, game::map::BuildingState_Active);
    ASSERT_EQ(before + 1, layer->getChildrenCount());
    CCSprite* cloud = nullptr;
    CCArray* children = layer->getChildren();
    for (unsigned i = 0; i < children->count(); ++i) {
        // The building's root is the only other child here, so whatever is not the root is the
        // cloud.
        if (children->objectAtIndex(i) != d->getRootNode()) cloud = static_cast<CCSprite*>(children->objectAtIndex(i));
    }
    ASSERT_NE(nullptr, cloud);
    EXPECT_FLOAT_EQ(d->getRootNode()->getPosition().y + 56, cloud->getPosition().y);
    EXPECT_FLOAT_EQ(d->getRootNode()->getPosition().x, cloud->getPosition().x);
    EXPECT_FLOAT_EQ(1.5f, cloud->getScale());
    // One step above the building's z-order puts the cloud in front of it.
    EXPECT_EQ(d->getZOrder() + 1, cloud->getZOrder());
    EXPECT_EQ(std::vector<std::string>{"sfx_playeractions_building_finished"}, takeSounds());
    advance(1.0);
    EXPECT_EQ(before, layer->getChildrenCount()) << "the cloud removes itself";

    // Each effect gives the cloud it added beside the building, which removes itself.
    using Play = CCNode* (*)(Building*);
    // All three effects share one signature, so they run through the same checks: right parent,
    // one node added, none left after 3 s.
    for (Play play : {&playBuildingFinishedEffect, &playDestructionEffect, &playRepairEffect}) {
        CCNode* node = play(b);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(layer, node->getParent());
        EXPECT_EQ(before + 1, layer->getChildrenCount());
        advance(3.0);
        EXPECT_EQ(before, layer->getChildrenCount());
    }
    takeSounds();

    // Torn down outside the scene graph: no cloud, no crash.
    Building* loose = wide.createInstance();
    EXPECT_EQ(nullptr, playDestructionEffect(loose));
    EXPECT_EQ(nullptr, playBuildingFinishedEffect(loose));
    EXPECT_EQ(nullptr, playRepairEffect(loose));
    delete loose;
}

// ---- what the screen shows ----

TEST_F(BuildingDrawableTest, ACaptureShowsTheBuildingWhereTheProjectionPutsItAndRenderTexturesOmitIcons)
{
    game::RenderSwitchNode::setRenderMask(game::RenderSwitchNode::kBitOverlays);
    // A flat green background lets the pixel checks tell empty places from drawn ones by colour.
    scene->addChild(CCLayerColor::layerWithColor(ccc4(40, 90, 40, 255)), -1);
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    // The shape is 90 high, which sets where the icons above the building are placed. The test
    // owns it and deletes it at the end.
    d->setSelectionShape(new DiamondShape(0, 0, 96, 90));
    // The 24 x 24 map puts the root far off screen: move the layer so the root shows at (240, 100).
    const CCPoint root = d->getRootNode()->getPosition();
    layer->setPosition(CCPoint(240 - root.x, 100 - root.y));
    CCLayerColor* marker = CCLayerColor::layerWithColorWidthHeight(ccc4(255, 0, 255, 255), 24, 24);
    // With both flags off the marker has no badge and does not bounce, so its pixels stay in a
    // known place.
    d->addIcon("Marker", marker, false, false);
    frame(0.1);
    keepCapture("building_drawable.png");

    // The building stands on its anchor, above (240, 100); nothing below it or far to the side.
    EXPECT_FALSE(testsupport::colorNear(at(240, 130), {40, 90, 40, 255}, 8)) << "the bakery above its root";
    EXPECT_TRUE(testsupport::colorNear(at(240, 60), {40, 90, 40, 255}, 8)) << "nothing below the root";
    EXPECT_TRUE(testsupport::colorNear(at(60, 130), {40, 90, 40, 255}, 8));
    // The marker icon sits on top of the shape (y 90), centred.
    EXPECT_TRUE(testsupport::colorNear(at(250, 100 + 90 + 10), {255, 0, 255, 255}));

    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(480, 320);
    ASSERT_NE(nullptr, rt);
    rt->beginWithClear(0, 0, 0, 1);
    // The overlay bit is off only while the scene is drawn into the texture and is restored at
    // once, so that later frames show icons again.
    game::RenderSwitchNode::disableRenderBit(game::RenderSwitchNode::kBitOverlays);
    scene->visit();
    game::RenderSwitchNode::enableRenderBit(game::RenderSwitchNode::kBitOverlays);
    rt->end();
    CCImage* image = rt->newCCImage();
    ASSERT_NE(nullptr, image);
    // The step between pixels depends on whether the image has an alpha channel.
    const int bpp = image->hasAlpha() ? 4 : 3;
    // Image rows run from the top, while the checks count from the bottom as on screen. In an
    // image 320 high, y 200 is row 320 - 1 - 200 = 119. Alpha is given as 255, so only the colour
    // is compared.
    auto pixel = [&](int x, int yFromBottom) {
        const unsigned char* p =
            image->getData() +
            (static_cast<size_t>(image->getHeight() - 1 - yFromBottom) * image->getWidth() + x) * bpp;
        return testsupport::Rgba{p[0], p[1], p[2], 255};
    };
    EXPECT_FALSE(testsupport::colorNear(pixel(250, 200), {255, 0, 255, 255})) << "no icons in the texture";
    EXPECT_FALSE(testsupport::colorNear(pixel(240, 130), {40, 90, 40, 255}, 8)) << "the building is";
    // newCCImage hands the image to the caller, who releases it after the last pixel has been
    // read.
    image->release();
    delete d->getSelectionShape();
    // The drawable must not keep a pointer to the deleted shape, so it gets the shared one that
    // the test does not own.
    d->setSelectionShape(NonSelectableShape::shared());
}

}  // namespace

namespace {

TEST_F(BuildingDrawableTest, SmokeOncePerParentAndTwinkleUntilDetached)
{
    Building* b = placeShown(bakery, 10, 10);
    BuildingDrawable* d = drawableOf(b);
    CCNode* n = d->getNode();
    const unsigned before = n->getChildrenCount();
    d->addSmoke(10, 40, n);
    // The second call finds smoke on this parent by its tag and adds none, and the call with a
    // null parent does nothing.
    d->addSmoke(12, 44, n);
    d->addSmoke(12, 44, nullptr);
    ASSERT_EQ(before + 1, n->getChildrenCount());
    CCNode* smoke = n->getChildByTag(BuildingDrawable::kSmokeTag);
    ASSERT_NE(nullptr, smoke);
    // The x of 10 comes from the first call, so the later one at 12 did not move the smoke either.
    EXPECT_FLOAT_EQ(10, smoke->getPosition().x);
    EXPECT_EQ(1u, smoke->numberOfRunningActions());
    d->removeSmoke(n);
    EXPECT_EQ(nullptr, n->getChildByTag(BuildingDrawable::kSmokeTag));

    d->setSelectionShape(new RectangleShape(0, 0, 96, 60));
    // Fixed seeds make the random sparkles repeat from run to run.
    zkutil::globalRand.setSeed(7);
    zkutil::viewRand.setSeed(7);
    d->setTwinkleEffect(true);
    unsigned most = 0;
    for (int i = 0; i < 30; ++i) {
        frame(0.1);
        // Sparkles come and go, so the highest count over the 3 s is kept instead of the count at
        // the end.
        most = std::max(most, n->getChildrenCount());
    }
    EXPECT_GT(most, before) << "sparkles on the node";
    // Detaching must end the effect by itself, without a call that switches it off.
    d->detach();
    EXPECT_FALSE(d->hasTwinkleEffect());
    delete d->getSelectionShape();
    d->setSelectionShape(NonSelectableShape::shared());
}

}  // namespace
