// The looks of the content's objects on a headless screen: a seeded hunt with its arrow and
// corpse, the street entries, the volatile decorations and the merchant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "content_view.h"
#include "game/drawables/selectionshape.h"
#include "game/drawables/spritedrawable.h"
#include "game/drawables/unitdrawable.h"
#include "game/map/bullet.h"
#include "gl_test_support.h"
#include "kelmora/buildings/street.h"
#include "kelmora/buildings/volatiledecoration.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/units/hunting.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/merchant_controller.h"
#include "util/renderswitchnode.h"

using namespace cocos2d;
using game::drawables::Drawable;
using game::map::Building;
using game::map::Unit;
namespace b = kelmora::buildings;

namespace {

// Drives the objects through the ContentView fixture and reads back what their drawables hold. A
// test makes an object, hands its root node to the layer with show(), lets time pass in small
// frames, then checks sprite frames, flips, z orders or pixels; the street entries stay off the
// map and are asked for their drawable directly. Corpses are picked out of the map's objects by
// comparing the class pointer, so the hunt can wait for one to appear. The merchant's notices are
// called on the drawable itself.
std::vector<Building*> corpsesOf(std::vector<game::map::MapObject*> const& objects)
{
    std::vector<Building*> found;
    for (game::map::MapObject* o : objects) {
        if (Building* bld = dynamic_cast<Building*>(o)) {
            if (bld->getClass() == &b::deerCorpse) found.push_back(bld);
        }
    }
    return found;
}

TEST_F(ContentView, AHuntShowsTheArrowBetweenHunterAndDeerThenTheCorpseOnTheDeersTile)
{
    Building* cabin = place(b::huntersHome, 12, 18);
    ASSERT_NE(nullptr, cabin);
    Unit* deer = addDeer(26, 21);
    Unit* hunter = hire(b::huntersHome.getWorkerUnitClasses().front(), cabin, 16, 21);
    show(cabin);
    show(deer);
    Drawable* hunterView = show(hunter);
    ASSERT_NE(nullptr, dynamic_cast<game::drawables::UnitDrawable*>(hunterView));
    // Taken before the hunt runs, so the comparison with the corpse's tile also requires that the
    // deer has not left its starting tile.
    const game::map::Coordinate deerTile = deer->getCoordinate();

    ASSERT_TRUE(runUntil([&] { return arrowOnMap() != nullptr; }, 30.0f, 0.05f));
    game::map::Bullet* arrow = arrowOnMap();
    Drawable* arrowView = show(arrow);
    ASSERT_NE(nullptr, dynamic_cast<game::drawables::BulletDrawable*>(arrowView));
    // Past 0.4 of its progress the arrow is clear of the hunter, so the strict comparisons below
    // can hold. Taking the min and max of the two x positions makes them independent of who stands
    // further left on the screen.
    runUntil([&] { return arrow->getProgress() > 0.4f; }, 2.0f, 0.05f);
    const float hx = Drawable::of(hunter)->getRootNode()->getPosition().x;
    const float dx = Drawable::of(deer)->getRootNode()->getPosition().x;
    const float ax = arrowView->getRootNode()->getPosition().x;
    EXPECT_GT(ax, std::min(hx, dx));
    EXPECT_LT(ax, std::max(hx, dx));
    centreOn(arrowView->getRootNode()->getPosition());
    frame(0.05);
    keepCapture("hunt_arrow.png");

    ASSERT_TRUE(runUntil([&] { return !corpsesOf(map->getObjects()).empty(); }, 10.0f, 0.05f));
    Building* corpse = corpsesOf(map->getObjects()).front();
    EXPECT_EQ(deerTile, corpse->getCoordinate());
    kelmora::DeerCorpseDrawable* corpseView = dynamic_cast<kelmora::DeerCorpseDrawable*>(show(corpse));
    ASSERT_NE(nullptr, corpseView);
    EXPECT_EQ(kelmora::DeerCorpseDrawable::shape(), corpseView->getSelectionShape());
    centreOn(corpseView->getRootNode()->getPosition());
    for (int i = 0; i < 6; ++i) frame(0.05);  // the dying animation plays once
    keepCapture("hunt_corpse.png");
    // centreOn() has put the corpse's root at (240, 160) of the 480 x 320 screen. The pixel 3
    // above it must differ from the layer's green background, while the one 25 above must still
    // show that green, give or take 8 per channel.
    EXPECT_FALSE(testsupport::colorNear(testsupport::glPixel(240, 163), {40, 90, 40, 255}, 8))
        << "the dead deer lying over the corpse's root";
    EXPECT_TRUE(testsupport::colorNear(testsupport::glPixel(240, 185), {40, 90, 40, 255}, 8))
        << "nothing standing tall any more";
}

TEST_F(ContentView, CorpsesFacingLeftAreMirrored)
{
    struct Case {
        int direction;
        const char* frames;
        bool mirrored;
    };
    // Directions pair up as d and 8 - d: 7 uses the frames of 1 and 5 those of 3, both flipped,
    // while 1 itself is drawn as it is.
    const Case cases[] = {{7, "deer_die_1.0.png", true}, {1, "deer_die_1.0.png", false}, {5, "deer_die_3.0.png", true}};
    int x = 18;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.direction);
        Building* corpse = b::deerCorpse.createInstance();
        // The direction is given before the corpse is added and shown, so this covers the look as
        // first made, not a later turn.
        corpse->setDirection(game::map::Direction(c.direction));
        ASSERT_TRUE(map->add(x, 20, corpse));
        x += 3;
        kelmora::DeerCorpseDrawable* d = dynamic_cast<kelmora::DeerCorpseDrawable*>(show(corpse));
        ASSERT_NE(nullptr, d);
        CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(c.frames);
        ASSERT_NE(nullptr, f);
        EXPECT_TRUE(d->getSprite()->isFrameDisplayed(f));
        EXPECT_EQ(c.mirrored, d->getSprite()->isFlipX());
    }
    EXPECT_EQ(3u, corpsesOf(map->getObjects()).size());
}

TEST_F(ContentView, StreetEntriesAndVolatileDecorations)
{
    for (kelmora::Street const* c : {&b::streetDirt, &b::streetStone}) {
        const std::string key = c->getTypeId();
        SCOPED_TRACE(key);
        Building* entry = c->createInstance();
        game::drawables::ResourceObjectDrawable* d =
            dynamic_cast<game::drawables::ResourceObjectDrawable*>(entry->getDrawable());
        ASSERT_NE(nullptr, d);
        // Called for its effect, the result being dropped: the look has to be built before its
        // frame set is read.
        d->getNode();
        // Just the start of the name is compared: the key's own length plus two for "_0". Whatever
        // follows in the frame set's name is left open.
        EXPECT_EQ(key + "_0", d->getCurrentFrameSet().substr(0, key.size() + 2));
        // Pins the upper edge of the shape above the root: 44 is inside, 45 outside.
        EXPECT_TRUE(d->getSelectionShape()->containsPoint(0, 44));
        EXPECT_FALSE(d->getSelectionShape()->containsPoint(0, 45));
        // The entry was not added to the map, so the test still owns it.
        delete entry;
    }

    kelmora::VolatileDecoration walkable("ambient_1x1_waypoint_walkable", 1, 1, true);
    Building* deco = walkable.createInstance();
    ASSERT_TRUE(map->add(14, 14, deco));
    Drawable* decoView = show(deco);
    ASSERT_NE(nullptr, dynamic_cast<game::drawables::SpriteDrawable*>(decoView));
    EXPECT_TRUE(decoView->isGroundLevel());
    Unit* visitor = addDeer(14, 14);
    EXPECT_LT(decoView->getZOrder(), show(visitor)->getZOrder()) << "below a unit on its tile";

    Building* ruin = b::ambientRuins02.createInstance();
    ASSERT_TRUE(map->add(20, 14, ruin));
    game::drawables::SpriteDrawable* ruinView = dynamic_cast<game::drawables::SpriteDrawable*>(show(ruin));
    ASSERT_NE(nullptr, ruinView);
    EXPECT_EQ("ambient_1x1_ruins_02.png", ruinView->getFrameName());
    // The counterpart of the walkable decoration above, which does lie at ground level.
    EXPECT_FALSE(ruinView->isGroundLevel());
    EXPECT_EQ(1u, ruinView->getNode()->getChildrenCount()) << "the frame exists";
}

// Adds a unit run by the merchant's controller and a way to count clouds. The count is simply the
// number of children of the merchant's sprite, so it holds as long as nothing else is attached
// there.
class MerchantView : public ContentView {
protected:
    Unit* addMerchant()
    {
        Unit* unit = newUnit(new kelmora::MerchantController(), "merchant", 16, 16);
        return unit;
    }
    // Trader clouds playing on the sprite.
    static unsigned clouds(kelmora::MerchantDrawable* d) { return d->getSprite()->getChildrenCount(); }
};

TEST_F(MerchantView, TheTraderShowsOnlyWhileTheMerchantIsInTown)
{
    game::eco::Merchant& merchant = game->getMerchant();
    // Set before the unit and its drawable exist, because the first look depends on the state
    // found at that moment.
    merchant.setState(game::eco::MerchantState_Unavailable);
    Unit* unit = addMerchant();
    kelmora::MerchantDrawable* d = dynamic_cast<kelmora::MerchantDrawable*>(show(unit));
    ASSERT_NE(nullptr, d);
    EXPECT_FALSE(d->getSprite()->getIsVisible()) << "away when the map loads";
    EXPECT_EQ(0u, d->getSprite()->numberOfRunningActions());

    // The merchant's state is left at Unavailable here; the notice alone brings the sprite in. The
    // second one comes before a frame has run, while the first cloud is still playing.
    d->onMerchantArrived();
    d->onMerchantArrived();
    EXPECT_EQ(1u, clouds(d)) << "one cloud for two notices";
    frame(0.1);
    EXPECT_TRUE(d->getSprite()->getIsVisible());
    // Together with the frame above this makes 1.1 s since the arrival, by when the cloud has
    // removed itself and the fade-in has reached full opacity.
    for (int i = 0; i < 10; ++i) frame(0.1);
    EXPECT_EQ(0u, clouds(d));
    EXPECT_EQ(255, d->getSprite()->getOpacity());

    d->onMerchantLeft();
    // The sprite is hidden some time after the notice; 0.8 s is enough for that.
    for (int i = 0; i < 8; ++i) frame(0.1);
    EXPECT_FALSE(d->getSprite()->getIsVisible());

    // Loaded while he is there: standing, animated, no cloud.
    merchant.setState(game::eco::MerchantState_Available);
    Unit* present = newUnit(new kelmora::MerchantController(), "merchant", 18, 18);
    kelmora::MerchantDrawable* here = dynamic_cast<kelmora::MerchantDrawable*>(show(present));
    ASSERT_NE(nullptr, here);
    EXPECT_TRUE(here->getSprite()->getIsVisible());
    EXPECT_EQ(1u, here->getSprite()->numberOfRunningActions());
    EXPECT_EQ(0u, clouds(here));
}

}  // namespace
