// The drawables of units, fields, single frames and bullets, as the factories give them to the
// model's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "drawable_test_support.h"
#include "game/drawables/drawablefactories.h"
#include "game/drawables/spritedrawable.h"
#include "game/drawables/unitdrawable.h"
#include "game/map/bullet.h"
#include "test_support.h"

using namespace cocos2d;
using namespace drawtest;
using namespace game::drawables;
using game::map::Building;
using game::map::Unit;

namespace {

// A unit drawn by whatever the factories give it.
class Walker : public Unit {
public:
    // The walker asks for no updates, so the tests set its state, direction and cargo by hand.
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

bool showsFrame(CCSprite* sprite, std::string const& frame)
{
    // An unknown name gives null and counts as not shown. The comparison goes by the picture, not
    // the name, so two names for the same frame cannot be told apart here.
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame.c_str());
    return f && sprite->isFrameDisplayed(f);
}

// The frame of the named animation the sprite shows, or -1.
int frameOf(CCSprite* sprite, std::string const& base)
{
    // Numbers without a frame are passed over, and the first match wins: "townie_walk_2" tries
    // "townie_walk_2.0.png" up to "townie_walk_2.11.png".
    for (int i = 0; i < 12; ++i) {
        if (showsFrame(sprite, base + "." + std::to_string(i) + ".png")) return i;
    }
    return -1;
}

class FactoryTest : public DrawableTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it sets up the screen and the building sheets. The
        // factories must be in place before a test creates an object that needs a drawable.
        DrawableTest::SetUp();
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/chars/townies.plist");
        installDrawableFactories();
    }
    void TearDown() override
    {
        // Taken down in reverse, so the factories are gone before the base fixture drops the town.
        uninstallDrawableFactories();
        DrawableTest::TearDown();
    }
    Walker* addWalker(std::string const& skin, int x, int y)
    {
        Walker* w = new Walker();
        // Skin and position are set before the unit joins the map and its root node is shown, so
        // its first look is already right. The tests leave an added unit to the map and do not
        // delete it.
        w->setSkin(skin);
        w->setPosition(x, y);
        town->map->add(w);
        layer->addChild(Drawable::of(w)->getRootNode());
        return w;
    }
};

TEST_F(FactoryTest, TheBodyFollowsStateDirectionAndCargo)
{
    Walker* w = addWalker("townie", 10, 10);
    UnitDrawable* d = dynamic_cast<UnitDrawable*>(w->getDrawable());
    ASSERT_NE(nullptr, d);
    CCSprite* body = d->getBodySprite();
    EXPECT_TRUE(showsFrame(body, "townie_idle.0.png"));

    struct Case {
        game::map::UnitState state;
        game::map::Direction direction;
        bool carrying;
        const char* animation;
        bool mirrored;
        bool visible;
        int cargoZ;  // 0: no cargo shown
    };
    // Directions 5 and 6 have no frames of their own here: they show 8 - direction, so 3 and 2,
    // mirrored. Complaining has one animation for any direction. Cargo lies behind the body for
    // directions 0 and 1 and in front of it for 3.
    const Case cases[] = {
        {game::map::Unit_Walking, game::map::Direction(6), false, "townie_walk_2", true, true, 0},
        {game::map::Unit_Walking, game::map::Direction(1), true, "townie_carry_1", false, true, -1},
        {game::map::Unit_Walking, game::map::Direction(3), true, "townie_carry_3", false, true, 1},
        {game::map::Unit_Working, game::map::Direction(5), false, "townie_work_3", true, true, 0},
        {game::map::Unit_Complaining, game::map::Direction(2), false, "townie_complain", false, true, 0},
        {game::map::Unit_HandingOver, game::map::Direction(0), true, "townie_pickup_0", false, true, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.animation);
        w->setCargo(c.carrying ? game::eco::ResourceAmount(town->wood.get(), 1) : game::eco::ResourceAmount());
        w->setDirection(c.direction);
        // Several rows in a row are Walking. Going through Idle makes the next call a real change
        // of state, so the drawable picks up the new direction and cargo.
        w->setState(game::map::Unit_Idle);
        w->setState(c.state);
        // A short frame lets the new animation put its picture on the sprite. Any frame of the
        // right animation will do for the check that follows.
        frame(0.01);
        EXPECT_GE(frameOf(body, c.animation), 0);
        EXPECT_EQ(c.mirrored, body->isFlipX());
        EXPECT_EQ(c.visible, body->getIsVisible());
        if (c.cargoZ == 0) {
            EXPECT_EQ(nullptr, d->getCargoSprite());
        } else {
            ASSERT_NE(nullptr, d->getCargoSprite());
            EXPECT_EQ(c.cargoZ, d->getCargoSprite()->getZOrder());
            // Cargo and body must share a parent, since a z of -1 or 1 orders only siblings.
            EXPECT_EQ(body->getParent(), d->getCargoSprite()->getParent());
        }
    }

    // Inside a building body and cargo are hidden.
    w->setCargo(game::eco::ResourceAmount(town->wood.get(), 1));
    // The cargo sprite is hidden, not removed, so leaving the building only has to show it again.
    w->setState(game::map::Unit_WaitingInBuilding);
    EXPECT_FALSE(body->getIsVisible());
    ASSERT_NE(nullptr, d->getCargoSprite());
    EXPECT_FALSE(d->getCargoSprite()->getIsVisible());
    w->setState(game::map::Unit_Walking);
    EXPECT_TRUE(body->getIsVisible());
    EXPECT_TRUE(d->getCargoSprite()->getIsVisible());

    // Goods without carried frames are left out, not fatal.
    testsupport::LogCapture log;
    w->setCargo(game::eco::ResourceAmount(town->grain.get(), 1));
    w->setState(game::map::Unit_Working);
    EXPECT_EQ(nullptr, d->getCargoSprite());
    EXPECT_TRUE(log.contains("grain_carried_"));
}

TEST_F(FactoryTest, OneAngryCloudWhileAngryAndADressCloudWithItsSound)
{
    Walker* w = addWalker("female", 10, 10);
    UnitDrawable* d = dynamic_cast<UnitDrawable*>(w->getDrawable());
    w->setState(game::map::Unit_Angry);
    // The hook is called by hand with Angry a second time. The cloud is keyed, and a repeat must
    // not leave a second one under the icon root.
    d->onUnitStateChanged(w, game::map::Unit_Angry, game::map::Unit_Angry);
    ASSERT_TRUE(d->hasIcon("angry"));
    EXPECT_EQ(1u, d->getIconRoot()->getChildrenCount());
    w->setState(game::map::Unit_Idle);
    // The key is free at once, while the node stays under the icon root until its shrinking ends,
    // within 0.4 seconds. Counting children and asking for the key therefore give different
    // answers in between.
    EXPECT_FALSE(d->hasIcon("angry"));
    EXPECT_EQ(1u, d->getIconRoot()->getChildrenCount()) << "shrinking";
    advance(0.4);
    EXPECT_EQ(0u, d->getIconRoot()->getChildrenCount());

    // The cloud hangs on the body sprite itself, so the count is compared with the one before,
    // whatever else the body carries.
    const unsigned before = d->getBodySprite()->getChildrenCount();
    w->setState(game::map::Unit_ChangingClothes);
    EXPECT_EQ(before + 1, d->getBodySprite()->getChildrenCount()) << "the dress cloud on the body";
    advance(1.0);
    EXPECT_EQ(before, d->getBodySprite()->getChildrenCount());
}

TEST_F(FactoryTest, WishValuesFloatAboveTheUnitUnlessItIsInside)
{
    Walker* w = addWalker("townie", 10, 10);
    UnitDrawable* d = dynamic_cast<UnitDrawable*>(w->getDrawable());
    game::eco::Satisfaction food("food", 4, 0.5f);
    d->onUnitSatisfactionChanged(w, &food, 0.02f);
    // A change of 0.02 is too small to show as anything but 0, and a unit queues it all the same.
    EXPECT_EQ(1u, d->getVolatileQueueSize()) << "units show 0 too";
    w->setState(game::map::Unit_WorkingInBuilding);
    d->onUnitSatisfactionChanged(w, &food, 0.5f);
    // Still one: a change that comes while the unit is inside is dropped, not kept for later. No
    // time passes in this test, so the first value is still waiting in the queue.
    EXPECT_EQ(1u, d->getVolatileQueueSize());
    EXPECT_FLOAT_EQ(48, d->getIconPosition().y);
}

// ---- fields ----

class FieldTest : public FactoryTest {
protected:
    void SetUp() override
    {
        FactoryTest::SetUp();
        // With a capacity of 10, an amount of 6 means a field filled to 0.6.
        field.setStockyardCapacity(10);
        field.addResourceSlot(game::map::ResourceSlotClass(10, town->grain.get(), game::map::ResourceSlot_Output));
        bare.setStockyardCapacity(10);
        bare.addResourceSlot(game::map::ResourceSlotClass(10, town->grain.get(), game::map::ResourceSlot_Output));
        // A field kind with stages 0 and 1 only, made of an existing frame.
        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        // Frame names are the class id, the stage and ".0.png" run together, so
        // "cornfield_1x10.0.png" is stage 0 of "cornfield_1x1". Leaving out "barefield2.0.png" is
        // what gives the second class its shorter set.
        CCSpriteFrame* any = cache->spriteFrameByName("cornfield_1x10.0.png");
        ASSERT_NE(nullptr, any);
        cache->addSpriteFrame(any, "barefield0.0.png");
        cache->addSpriteFrame(any, "barefield1.0.png");
    }

    // A field of the class whose stock holds the amount, drawn as a resource object.
    ResourceObjectDrawable* fieldOf(game::map::BuildingClass const& c, int x, int y, float amount, Building** out)
    {
        Building* b = town->place(c, x, y);
        EXPECT_NE(nullptr, b) << x << "," << y;
        // The stock is filled before this helper asks for the drawable, so the stage can be
        // checked without a further call.
        b->getResourceSlots()[0]->getStock()->setAmount(amount);
        *out = b;
        ResourceObjectDrawable* d = dynamic_cast<ResourceObjectDrawable*>(b->getDrawable());
        EXPECT_NE(nullptr, d);
        return d;
    }

    struct Fields : game::map::BuildingClass {
        Fields(std::string const& id) : BuildingClass(id, 1, 1, 0) {}
        // The class names its drawable itself, so these fields do not depend on the choice the
        // factories would make.
        IDrawable* createDrawable(Building* b) const override { return ResourceObjectDrawable::create(b); }
    };
    // The classes are members of the fixture and so outlive the town, which TearDown() drops along
    // with the buildings that refer to them.
    Fields field{"cornfield_1x1"};
    Fields bare{"barefield"};
};

TEST_F(FieldTest, StagesFollowFillAndGrowth)
{
    struct Case {
        bool withStage2;
        bool growing;
        float amount;
        int stage;
    };
    // With the full set, fills of 0.6, 0.3 and 0 give stages 0, 1 and 2. Without stage 2, 0.3
    // stays at 0 and an empty field shows 1. A growing field goes by other steps: 0.1 gives 2 and
    // 0.25 gives 3.
    const Case cases[] = {
        {true, false, 6, 0},  {true, false, 3, 1},  {true, false, 0, 2}, {false, false, 6, 0},
        {false, false, 3, 0}, {false, false, 0, 1}, {true, true, 1, 2},  {true, true, 2.5f, 3},
    };
    int spot = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + (c.withStage2 ? " full set" : " no stage 2") +
                     (c.growing ? " growing" : ""));
        Building* b = nullptr;
        // Earlier fields stay on the map, so each row gets its own tile, four to a line and two
        // apart: spot 5 lands at (11, 13).
        ResourceObjectDrawable* d =
            fieldOf(c.withStage2 ? field : bare, 9 + 2 * (spot % 4), 11 + 2 * (spot / 4), c.amount, &b);
        ++spot;
        if (c.growing) {
            b->setState(game::map::BuildingState_Growing);
            // The drawable was made before the field began to grow, so it is told to choose its
            // stage again.
            d->updateAnimation();
        }
        const std::string base = c.withStage2 ? "cornfield_1x1" : "barefield";
        EXPECT_EQ(base + std::to_string(c.stage), d->getCurrentFrameSet());
    }
}

TEST_F(FieldTest, AnUnchangedStageKeepsRunningAndAnEmptyFieldLiesOnTheGround)
{
    Building* b = nullptr;
    ResourceObjectDrawable* d = fieldOf(field, 12, 12, 6, &b);
    ASSERT_EQ(1u, d->getStageSprite()->numberOfRunningActions());
    // Time has to pass first, so that the animation is under way and a restart could show as a
    // jump back.
    advance(0.3);
    const int shown = frameOf(d->getStageSprite(), "cornfield_1x10");
    d->updateAnimation();
    EXPECT_EQ(shown, frameOf(d->getStageSprite(), "cornfield_1x10")) << "not restarted";
    b->getResourceSlots()[0]->getStock()->setAmount(0);
    // The hook is called directly with the old and the new amount; the stage itself must follow
    // the stock, now empty.
    d->onResourceAmountChanged(b->getResourceSlots()[0], 6, 0);
    // Ground level gives the empty field a lower depth, so that objects standing nearby are drawn
    // over it.
    EXPECT_TRUE(d->isGroundLevel());
    EXPECT_EQ("cornfield_1x12", d->getCurrentFrameSet());
    d->onResourceAmountChanged(b->getResourceSlots()[0], 0, 0);
}

// ---- single frames and bullets ----

TEST_F(FactoryTest, BuildingsWithoutALookShowTheirFirstFrame)
{
    // The qualified name means the plain base class, not DrawnClass, so no override supplies a
    // drawable and the factories have to.
    DrawnClass::BuildingClass plain("building_tavern", 3, 3, 0);
    Building* b = town->place(plain, 10, 10);
    SpriteDrawable* d = dynamic_cast<SpriteDrawable*>(b->getDrawable());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("building_tavern_00.0.png", d->getFrameName());
    ASSERT_EQ(1u, d->getNode()->getChildrenCount());
}

TEST_F(FactoryTest, ArrowsFlyAnArcAndTiltAlongIt)
{
    struct Case {
        int length;
        float peak;
    };
    // A flight of 10 tiles rises to the full 16 points, while one of 3 tiles reaches 16 * 3 / 5 =
    // 9.6.
    const Case cases[] = {{10, 16}, {3, 16.0f * 3 / 5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        game::map::Bullet* arrow = new game::map::Bullet("hunter_arrow", {4, 8}, {4 + c.length, 8});
        town->map->add(arrow);
        BulletDrawable* d = dynamic_cast<BulletDrawable*>(arrow->getDrawable());
        ASSERT_NE(nullptr, d);
        EXPECT_FLOAT_EQ(135, d->getFlightAngle());
        ASSERT_NE(nullptr, d->getSprite()) << "the arrow's frame";
        struct Hit : game::map::BulletListener {
            void onBulletHit(game::map::Bullet*) override { hit = true; }
            bool hit = false;
        } watcher;
        arrow->addListener(&watcher);
        float highest = 0;
        const float firstRotation = d->getSprite()->getRotation();
        float lastRotation = firstRotation;
        // The limit of 400 steps, 4 seconds in all, turns an arrow that never arrives into a
        // failed check instead of an endless loop.
        for (int i = 0; i < 400; ++i) {
            // Height and rotation are read before the map moves on, because the drawable may be
            // gone once the arrow has hit. The break below follows for the same reason.
            highest = std::max(highest, d->getArcNode()->getPosition().y);
            lastRotation = d->getSprite()->getRotation();
            town->map->updateFrame(0.01f);  // the arrow leaves the map when it hits
            if (watcher.hit) break;
        }
        EXPECT_TRUE(watcher.hit);
        // The height is sampled every 0.01 seconds and can miss the exact top, hence the
        // tolerance.
        EXPECT_NEAR(c.peak, highest, 0.1);
        EXPECT_NE(firstRotation, lastRotation) << "tilts from rising to falling";
    }
    // Along +y the flight turns by 90 degrees.
    game::map::Bullet* up = new game::map::Bullet("hunter_arrow", {4, 8}, {4, 12});
    BulletDrawable* d = dynamic_cast<BulletDrawable*>(up->getDrawable());
    ASSERT_NE(nullptr, d);
    EXPECT_FLOAT_EQ(225, d->getFlightAngle());
    delete up;
}

}  // namespace
