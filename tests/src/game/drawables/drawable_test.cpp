// The drawable base: selection shapes, the isometric place and depth of map objects, the
// wrapper, the icon row and the volatile icons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "drawable_test_support.h"
#include "game/drawables/selectionshape.h"
#include "game/map/tile.h"

using namespace cocos2d;
using namespace drawtest;
using namespace game::drawables;
using game::map::TileMap;

namespace {

// ---- selection shapes ----

TEST(SelectionShapeTest, HitsOfRectanglesDiamondsAndCompounds)
{
    // A shape's x and y give the middle of its lower edge, so this rectangle spans x from -32 to
    // 32 and y from 0 to 40. The diamond is placed the same way, which puts its centre at (0, 16).
    RectangleShape rect(0, 0, 64, 40);
    DiamondShape diamond(0, 0, 64, 32);
    // The members span x from -10 to 10 and from 20 to 40, which leaves a gap inside their common
    // box.
    CompoundShape compound(new RectangleShape(0, 0, 20, 10), new RectangleShape(30, 0, 20, 10));
    struct Case {
        SelectionShape const* shape;
        float x, y;
        bool hit;
        const char* what;
    };
    // The diamond's outline is where |x| / 32 + |y - 16| / 16 equals 1: (16, 24) gives 0.5 + 0.5
    // and still hits, while (17, 25) gives about 0.53 + 0.56 and misses.
    const Case cases[] = {
        {&rect, 32, 40, true, "edges belong to the rectangle"},
        {&rect, 32.01f, 0, false, "just right of the edge"},
        {&rect, -32, 0, true, "left bottom corner"},
        {&diamond, 0, 16, true, "centre"},
        {&diamond, 31.9f, 16, true, "31.9 truncates to 31"},
        {&diamond, 16, 24, true, "on the outline"},
        {&diamond, 17, 25, false, "just outside the outline"},
        {&diamond, 32, 32, false, "corner of the rectangle"},
        {&diamond, 0, -1, false, "below the rectangle"},
        {&compound, 5, 5, true, "first member"},
        {&compound, 35, 5, true, "second member"},
        {&compound, 15, 5, false, "in the box but in neither member"},
        {NonSelectableShape::shared(), 0, 0, false, "never hit"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.hit, c.shape->containsPoint(c.x, c.y)) << c.x << "," << c.y;
    }
    // The box is the union of both members with the gap included: x from -10 to 40, hence 50 wide.
    const CCRect box = compound.getBoundingBox();
    EXPECT_FLOAT_EQ(-10, box.origin.x);
    EXPECT_FLOAT_EQ(0, box.origin.y);
    EXPECT_FLOAT_EQ(50, box.size.width);
    EXPECT_FLOAT_EQ(10, box.size.height);
    const CCRect none = NonSelectableShape::shared()->getBoundingBox();
    EXPECT_FLOAT_EQ(0, none.size.width + none.size.height + none.origin.x + none.origin.y);
}

TEST_F(DrawableTest, ShapeNodesCoverTheirShapes)
{
    DiamondShape diamond(10, 4, 64, 32);
    CCNode* d = diamond.createShapeNode();
    ASSERT_NE(nullptr, d);
    EXPECT_FLOAT_EQ(64, d->getContentSize().width);
    // The node sits at the lower left corner of the shape's box, not at its bottom centre: 10 - 64
    // / 2 = -22.
    EXPECT_FLOAT_EQ(-22, d->getPosition().x);
    EXPECT_FLOAT_EQ(4, d->getPosition().y);
    CompoundShape compound(new RectangleShape(0, 0, 20, 10), new DiamondShape(30, 0, 20, 10));
    CCNode* c = compound.createShapeNode();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, c->getChildrenCount());
    // A shape that cannot be selected has no node, so callers must expect null here.
    EXPECT_EQ(nullptr, NonSelectableShape::shared()->createShapeNode());
}

// ---- projection and depth ----

struct ZLog : game::map::TileMapListener {
    // Depths are kept in the order they are reported, so the last entry is the one in force.
    void onObjectZOrderChanged(game::map::MapObject const*, int z) override { zs.push_back(z); }
    std::vector<int> zs;
};

// The screen point of the formulas, worked out in doubles from tile metrics 64, 32, 32.
CCPoint expectedPoint(int mapW, int mapH, double x, double y, int w, int h, double ground)
{
    const int s = mapW + mapH;
    // The place is taken from the footprint's far corner: a 3x2 object at (7, 12) counts as (9,
    // 13).
    const double farX = x + w - 1;
    const double farY = y + h - 1;
    const double sx = 8.0 * s + 16.0 * (farX - farY);
    // The term (s - s % 2) / 2 is the integer half, 63 for s = 127. Ground of height 1 adds
    // nothing, height 0.5 lowers the point by 8 and height 1.8 raises it by 12.8.
    const double sy = 4.0 * s + 8.0 * ((s - s % 2) / 2 - farX - farY) - 16.0 * (1 - ground) + 16;
    return CCPoint(static_cast<float>(sx), static_cast<float>(sy));
}

TEST_F(DrawableTest, RootNodeAndDepthFollowTheProjection)
{
    struct Case {
        int mapW, mapH;
        float x, y;
        int w, h;
        bool ground;
        float baseHeight;
        bool slope;  // the object's tile rises to 2 at its east and south corners
        int z;
        const char* what;
    };
    // The depths fit 400 + 4 * (x + y + longer side), cut to an integer: the 3x2 row gives 400 + 4
    // * (7 + 12 + 3) = 488. Ground level lies 200 lower, so such an object sorts behind its
    // standing neighbours.
    const Case cases[] = {
        {64, 64, 10, 10, 1, 1, false, 1, false, 484, "1x1 on flat ground of height 1"},
        {64, 64, 10, 10, 1, 1, true, 1, false, 284, "ground level"},
        {64, 64, 10, 10, 2, 2, false, 1, false, 488, "2x2 building"},
        {63, 64, 10, 10, 1, 1, false, 1, false, 484, "odd W + H takes the integer half"},
        {63, 64, 7, 12, 3, 2, false, 0.5f, false, 488, "3x2 at height 0.5"},
        {64, 64, 10.3f, 9.8f, 1, 1, false, 1, true, 484, "1x1 between the corners of a slope"},
        {64, 64, 10, 10, 2, 1, false, 1, true, 488, "a larger footprint takes the lowest corner"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TileMap> tiles(new TileMap(c.mapW, c.mapH));
        tiles->setTileHeights(0, 0, c.mapW, c.mapH, c.baseHeight);
        double ground = c.baseHeight;
        if (c.slope) {
            game::map::Tile const* t = tiles->getTile(10, 10);
            // The corners are written straight into the tile's nodes before the object is placed,
            // so that placing it already meets the slope. The tile is handed out as const, hence
            // the casts.
            const_cast<game::map::GridNode*>(t->nodes().east())->height = 2;
            const_cast<game::map::GridNode*>(t->nodes().south())->height = 2;
            // A 1x1 object stands at the height interpolated under its own point. The 2x1 row
            // skips this and keeps the base height of 1, which is its lowest corner.
            if (c.w == 1) {
                // North 1, east 2, south 2, west 1 at fx = 0.8, fy = 0.3.
                const double fx = c.x - 10 + 0.5;
                // A tile is centred on its whole coordinates, so half a tile is added to measure
                // from its edge: 9.8 - 10 + 0.5 = 0.3.
                const double fy = c.y - 10 + 0.5;
                // Both edges come to 0.2 * 1 + 0.8 * 2 = 1.8, so the ground is 1.8 whatever fy is.
                ground = (1 - fy) * ((1 - fx) * 1 + fx * 2) + fy * ((1 - fx) * 1 + fx * 2);
            }
        }
        ZLog log;
        // The log has to listen before the object is placed, or it would miss the depth reported
        // by the placement.
        tiles->addListener(&log);
        Thing thing(c.w, c.h);
        thing.placeOnMap(tiles.get(), c.x, c.y);
        Drawable* d = Drawable::of(&thing);
        // The level is set after placing, so a ground object may report a standing depth first.
        // That is why the last logged depth is compared, not the first.
        d->setGroundLevel(c.ground);
        const CCPoint p = d->getRootNode()->getPosition();
        const CCPoint e = expectedPoint(c.mapW, c.mapH, c.x, c.y, c.w, c.h, ground);
        EXPECT_NEAR(e.x, p.x, 0.01);
        EXPECT_NEAR(e.y, p.y, 0.01);
        EXPECT_EQ(c.z, d->getZOrder());
        ASSERT_FALSE(log.zs.empty());
        EXPECT_EQ(c.z, log.zs.back());
        // The same place again changes nothing the map hears of.
        const size_t heard = log.zs.size();
        thing.setPosition(c.x, c.y);
        EXPECT_EQ(heard, log.zs.size());
        // Locals are destroyed in reverse order, so the log dies before the map. It is taken off
        // the listeners while both still exist.
        tiles->removeListener(&log);
    }
    // The example of the table, in numbers.
    std::unique_ptr<TileMap> tiles(new TileMap(64, 64));
    tiles->setTileHeights(0, 0, 64, 64, 1);
    Thing thing(1, 1);
    thing.placeOnMap(tiles.get(), 10, 10);
    // x is 8 * 128 + 0 = 1024; y is 4 * 128 + 8 * (64 - 20) + 16 = 880.
    EXPECT_FLOAT_EQ(1024, Drawable::of(&thing)->getRootNode()->getPosition().x);
    EXPECT_FLOAT_EQ(880, Drawable::of(&thing)->getRootNode()->getPosition().y);
}

TEST_F(DrawableTest, AWrapperTakesTheNodesPlaceAndMovesWithTheObject)
{
    std::unique_ptr<TileMap> tiles(new TileMap(16, 16));
    tiles->setTileHeights(0, 0, 16, 16, 1);
    Thing thing(1, 1);
    thing.placeOnMap(tiles.get(), 4, 4);
    Drawable* d = Drawable::of(&thing);
    CCNode* first = CCNode::node();
    d->setWrapperNode(first);
    // The wrapper needs a parent of its own here, so that the swap below has a place in the layer
    // to pass on.
    layer->addChild(first, d->getZOrder());
    const CCPoint placed = first->getPosition();
    // The wrapper now carries the map position, and the inner node goes back to zero. Were both
    // placed, the offset would count twice.
    EXPECT_FLOAT_EQ(0, d->getNode()->getPosition().x);
    EXPECT_EQ(first, d->getNode()->getParent());

    CCNode* second = CCNode::node();
    d->setWrapperNode(second);
    // The first wrapper came from node() and is autoreleased, so it can still be asked for its
    // parent after the drawable has dropped it.
    EXPECT_EQ(nullptr, first->getParent());
    EXPECT_EQ(layer, second->getParent());
    EXPECT_EQ(d->getZOrder(), second->getZOrder());
    EXPECT_FLOAT_EQ(placed.x, second->getPosition().x);
    EXPECT_FLOAT_EQ(placed.y, second->getPosition().y);

    // Moving one tile down the screen re-orders the root in its parent.
    thing.setPosition(5.0f, 5.0f);
    EXPECT_EQ(d->getZOrder(), second->getZOrder());
    // By the rule of the projection table, (5, 5) gives 400 + 4 * (5 + 5 + 1) = 444.
    EXPECT_GT(d->getZOrder(), 400 + 32);
    // Without a wrapper the drawable's own node is the root again.
    d->setWrapperNode(nullptr);
    EXPECT_EQ(d->getNode(), d->getRootNode());
}

TEST_F(DrawableTest, BoundingBoxCoversTheNodeAndItsChildren)
{
    Thing thing(1, 1);
    FrameDrawable* d = FrameDrawable::create(&thing, "nothing");
    CCNode* n = d->getNode();  // a 32 x 32 body standing on the origin
    CCNode* flag = CCNode::node();
    flag->setContentSize(CCSize(10, 10));
    flag->setPosition(CCPoint(40, 50));
    n->addChild(flag);
    // The body spans x from -16 to 16 and y from 0 to 32, the flag x from 40 to 50 and y from 50
    // to 60. The union runs from (-16, 0) to (50, 60).
    const CCRect box = d->getBoundingBox();
    EXPECT_FLOAT_EQ(-16, box.origin.x);
    EXPECT_FLOAT_EQ(0, box.origin.y);
    EXPECT_FLOAT_EQ(50 + 16, box.size.width) << "a plain node's anchor is its lower left corner";
    EXPECT_FLOAT_EQ(60, box.size.height);
}

// ---- icons ----

TEST_F(DrawableTest, KeyedIconsLieInKeyOrderWithTwoPointGaps)
{
    Thing thing(1, 1);
    FrameDrawable* d = FrameDrawable::create(&thing, "nothing");
    // create() returns an autoreleased drawable, so the test holds its own reference until the
    // release at the end.
    d->retain();
    d->setSelectionShape(new RectangleShape(0, 0, 60, 40));
    EXPECT_FLOAT_EQ(0, d->getIconsWidth()) << "no icon set yet";
    d->getNode();
    CCNode* icons[3];
    // The keys are added out of order on purpose: the row must follow the sorted keys, not the
    // order of the calls.
    const char* keys[3] = {"Sleeping", "Decay", "Missing"};
    const float widths[3] = {20, 30, 40};
    for (int i = 0; i < 3; ++i) {
        icons[i] = CCNode::node();
        icons[i]->setContentSize(CCSize(widths[i], 10));
        d->addIcon(keys[i], icons[i], false, false);
    }
    // Decay (30), Missing (40), Sleeping (20): 94 wide, centred.
    EXPECT_FLOAT_EQ(94, d->getIconsWidth());
    // Each icon sits in a holder placed at the icon's centre. The row starts at -94 / 2 = -47, so
    // the centres fall at -32, 5 and 37.
    EXPECT_FLOAT_EQ(-47 + 15, icons[1]->getParent()->getPosition().x);
    EXPECT_FLOAT_EQ(-47 + 32 + 20, icons[2]->getParent()->getPosition().x);
    EXPECT_FLOAT_EQ(-47 + 32 + 42 + 10, icons[0]->getParent()->getPosition().x);
    EXPECT_FLOAT_EQ(0, d->getIconRoot()->getPosition().x);
    EXPECT_FLOAT_EQ(40, d->getIconRoot()->getPosition().y) << "on top of the selection shape";

    // The same key again replaces and lets the old icon go.
    icons[0]->retain();
    CCNode* replacement = CCNode::node();
    replacement->setContentSize(CCSize(20, 10));
    d->addIcon("Sleeping", replacement, false, false);
    EXPECT_EQ(nullptr, icons[0]->getParent());
    EXPECT_FALSE(d->getIconRoot()->getChildren()->containsObject(icons[0]));
    icons[0]->release();

    // A taken icon stays where it was, out of the row; the row closes up.
    const float missingX = icons[2]->getParent()->getPosition().x;
    CCNode* taken = d->takeIcon("Missing");
    ASSERT_EQ(icons[2], taken);
    // The icon moves out of its holder to hang directly under the icon root, taking over the
    // holder's position so that it does not jump on screen.
    EXPECT_EQ(d->getIconRoot(), taken->getParent());
    EXPECT_FLOAT_EQ(missingX, taken->getPosition().x);
    // Decay and Sleeping remain: 30 + 2 + 20.
    EXPECT_FLOAT_EQ(52, d->getIconsWidth());
    EXPECT_FALSE(d->hasIcon("Missing"));
    EXPECT_EQ(nullptr, d->takeIcon("Missing"));

    d->removeIcon(replacement);
    d->removeIcon("Decay");
    EXPECT_FALSE(d->hasIcons());
    // The width fits a sum of icon width plus 2 per icon, less one final gap: with no icons left
    // that is 0 - 2. Before the first icon was added the answer was 0, so code using the width
    // must cope with both.
    EXPECT_FLOAT_EQ(-2, d->getIconsWidth()) << "an icon set without icons";

    d->setIconsSuppressed(true);
    // While icons are suppressed a new one is refused, not stored for later, and the icon root is
    // hidden.
    d->addIcon("Decay", CCNode::node(), true, true);
    EXPECT_FALSE(d->hasIcon("Decay"));
    EXPECT_FALSE(d->getIconRoot()->getIsVisible());
    d->setIconsSuppressed(false);
    EXPECT_TRUE(d->getIconRoot()->getIsVisible());
    // The shape was made by this test with new and is deleted here, reached through the drawable
    // while that still exists.
    delete d->getSelectionShape();
    d->release();
}

TEST_F(DrawableTest, AlertBadgeAndBounce)
{
    Thing thing(1, 1);
    FrameDrawable* d = FrameDrawable::create(&thing, "nothing");
    d->retain();
    // Actions run only on nodes in a running scene, so without this the bounce would stand still.
    layer->addChild(d->getRootNode());
    d->addIcon("Decay", "res_repair.png", true, true);
    d->addIcon("Sleeping", "res_sleep.png", false, false);
    ASSERT_TRUE(d->hasIcon("Decay"));
    // Taking the icon out of the row must leave its bounce running, and its position can then be
    // read without a holder in between.
    CCNode* decay = d->takeIcon("Decay");
    ASSERT_NE(nullptr, decay);
    EXPECT_EQ(1u, decay->getChildrenCount()) << "the alert badge";
    const float y0 = decay->getPosition().y;
    advance(1.0);
    EXPECT_NEAR(y0 + 8, decay->getPosition().y, 0.5) << "bounced up over one second";
    advance(1.0);
    EXPECT_NEAR(y0, decay->getPosition().y, 0.5);
    d->release();
}

TEST_F(DrawableTest, VolatileIconsShowEverySixTenthsRightThenLeftAndTheTimerStops)
{
    Thing thing(1, 1);
    FrameDrawable* d = FrameDrawable::create(&thing, "nothing");
    d->retain();
    layer->addChild(d->getRootNode());
    d->addIcon("Decay", frameNode("nothing"), false, false);  // 32 wide
    CCNode* first = CCNode::node();
    first->setContentSize(CCSize(10, 10));
    CCNode* second = CCNode::node();
    second->setContentSize(CCSize(20, 10));
    d->addVolatileIcon(first);
    d->addVolatileIcon(second);
    EXPECT_TRUE(d->isVolatileTimerRunning());
    // The timer ticks at 0.6, 1.2 and 1.8 seconds. The checks fall at 0.55, 0.65, 1.25 and 1.85,
    // clear of the ticks, so rounding in the 0.05 steps cannot shift a result.
    advance(0.55, 0.05);
    // A queued icon already has its wrapper, but the wrapper has no parent until its turn comes.
    EXPECT_EQ(nullptr, first->getParent()->getParent()) << "still queued";
    advance(0.1, 0.05);
    ASSERT_EQ(d->getIconRoot(), first->getParent()->getParent());
    // Half the row plus half the icon, 16 + 5 = 21, puts the icon's edge against the row. The next
    // one goes to -(16 + 10) = -26 on the other side.
    EXPECT_FLOAT_EQ((32 + 10) * 0.5f, first->getParent()->getPosition().x) << "right of the row";
    EXPECT_EQ(nullptr, second->getParent()->getParent());
    advance(0.6, 0.05);
    ASSERT_EQ(d->getIconRoot(), second->getParent()->getParent());
    EXPECT_FLOAT_EQ((32 + 20) * -0.5f, second->getParent()->getPosition().x) << "left of the row";
    EXPECT_TRUE(d->isVolatileTimerRunning());
    advance(0.6, 0.05);
    EXPECT_FALSE(d->isVolatileTimerRunning()) << "stops at the tick that finds the queue empty";

    // An icon that removes itself takes its wrapper along.
    EXPECT_EQ(3u, d->getIconRoot()->getChildrenCount());
    // The icon removes itself as it would at the end of its own action. An empty wrapper left
    // behind would pile up under the icon root.
    first->removeFromParentAndCleanup(true);
    EXPECT_EQ(2u, d->getIconRoot()->getChildrenCount()) << "the Decay holder and the second wrapper";
    d->release();
}

TEST_F(DrawableTest, DetachStopsActionsAndForgetsTheObject)
{
    Thing thing(1, 1);
    FrameDrawable* d = FrameDrawable::create(&thing, "nothing");
    d->retain();
    // The delay is far longer than the test, so the action can end only because detach() stops it.
    d->getNode()->runAction(CCDelayTime::actionWithDuration(5));
    d->detach();
    // The drawable may outlive its map object while others hold references to it, so it must not
    // keep the pointer.
    EXPECT_EQ(nullptr, d->getMapObject());
    EXPECT_EQ(0u, d->getNode()->numberOfRunningActions());
    d->release();
}

}  // namespace
