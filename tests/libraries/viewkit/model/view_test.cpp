/*
 * Checks how views find the touched view, resize with their superview, keep their order and
 * convert between coordinate systems, on small trees with hand-computed numbers. Most trees have a
 * plain view as root and need no window; the last test makes real windows from device profiles. A
 * view fresh from create() is kept alive by the autorelease pool until drain(), and after that
 * only by its superview or an explicit retain. The hit and resize tables therefore build a new
 * tree for each case and drain it at the end, so no change leaks into the next case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "viewkit_test_support.h"
#include "vk/view.h"

using vk::Point;
using vk::Rect;
using vk::Size;
using vk::View;

namespace {

class ViewTree : public vktest::KitTest {};

// A root of 400 x 300 with a panel (tag 1) at (100, 50) sized 200 x 100 holding a child
// (tag 2) at its top left and an overlapping later sibling (tag 3); the panel also holds a
// child (tag 4) that sticks out below it.
struct Scene {
    // These pointers own nothing. The root holds the panel, the panel holds the other three, and
    // the root itself goes with the next drain() unless someone retains it.
    View* root;
    View* panel;
    View* child;
    View* later;
    View* outside;
};

// The order of the addSubview calls matters: later is added after child, so it lies in front where
// the two overlap. The root gets no tag, which is why the table expects 0 for it.
Scene buildScene()
{
    Scene s;
    s.root = View::create(Rect(0, 0, 400, 300));
    s.panel = View::create(Rect(100, 50, 200, 100));
    s.panel->setTag(1);
    s.root->addSubview(s.panel);
    s.child = View::create(Rect(0, 0, 80, 40));
    s.child->setTag(2);
    s.panel->addSubview(s.child);
    s.later = View::create(Rect(40, 20, 80, 40));
    s.later->setTag(3);
    s.panel->addSubview(s.later);
    s.outside = View::create(Rect(0, 120, 50, 50));
    s.outside->setTag(4);
    s.panel->addSubview(s.outside);
    return s;
}

TEST_F(ViewTree, HitTestingTable)
{
    struct Case {
        const char* name;
        // Applied to a fresh scene just before the hit test.
        std::function<void(Scene&)> change;
        Point at;       // root points
        int expectTag;  // 0: the root
    };
    // Subtract the panel's origin (100, 50) to follow a row: (110, 60) is (10, 10) in the panel,
    // inside child alone, while (150, 75) is (50, 25), inside both child and later. The scaled
    // panel shrinks about its centre (200, 100) to start at (150, 75), so (160, 85) is 10 points
    // in, or (20, 20) unscaled, which is child. With the bounds origin at (40, 20), (105, 55)
    // becomes (45, 25), which reaches later.
    const Case cases[] = {
        {"child", [](Scene&) {}, Point(110, 60), 2},
        {"later sibling before earlier", [](Scene&) {}, Point(150, 75), 3},
        {"panel itself", [](Scene&) {}, Point(280, 140), 1},
        {"child outside a panel that does not clip", [](Scene&) {}, Point(120, 180), 4},
        {"child outside a clipping panel", [](Scene& s) { s.panel->setClipsToBounds(true); }, Point(120, 180), 0},
        {"hidden child", [](Scene& s) { s.child->setHidden(true); }, Point(110, 60), 1},
        {"hidden panel hides its children", [](Scene& s) { s.panel->setHidden(true); }, Point(110, 60), 0},
        {"alpha below 0.01", [](Scene& s) { s.later->setAlpha(0.009f); }, Point(150, 75), 2},
        {"alpha 0.01 is still hit", [](Scene& s) { s.later->setAlpha(0.01f); }, Point(150, 75), 3},
        {"interaction off", [](Scene& s) { s.later->setUserInteractionEnabled(false); }, Point(150, 75), 2},
        {"interaction off in the panel covers its children",
         [](Scene& s) { s.panel->setUserInteractionEnabled(false); }, Point(110, 60), 0},
        {"outside everything", [](Scene&) {}, Point(10, 290), 0},
        {"scaled panel", [](Scene& s) { s.panel->setScale(0.5f); }, Point(160, 85), 2},
        {"bounds origin shifts the children", [](Scene& s) { s.panel->setBounds(Rect(40, 20, 200, 100)); },
         Point(105, 55), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s = buildScene();
        c.change(s);
        // Each point lies within the root, so a miss on everything else gives the root and not
        // null.
        View* hit = s.root->hitTest(c.at);
        ASSERT_NE(nullptr, hit);
        EXPECT_EQ(c.expectTag, hit->tag());
        // Frees this case's scene; its pointers must not be used after this.
        drain();
    }
}

// Each axis is handled by itself: the parent's growth, here 100 across and 60 down, is shared
// among the flexible parts in proportion to their old sizes. With width 100 and right margin 180
// flexible, the width takes 100 * 100 / 280, about 35.7, and the margin the rest.
TEST_F(ViewTree, ResizingWithTheSuperviewSplitsTheChangeAmongFlexibleParts)
{
    using namespace vk;
    // The superview grows from 300 x 200 to 400 x 260; the child starts at (20, 10) sized 100 x 50,
    // so its right margin is 180 and its bottom margin 140.
    struct Case {
        const char* name;
        unsigned mask;
        Rect expect;
    };
    const Case cases[] = {
        {"fixed", Autoresizing_None, Rect(20, 10, 100, 50)},
        {"flexible width keeps both margins", Autoresizing_FlexibleWidth, Rect(20, 10, 200, 50)},
        {"flexible left margin keeps the right one", Autoresizing_FlexibleLeftMargin, Rect(120, 10, 100, 50)},
        {"flexible right margin", Autoresizing_FlexibleRightMargin, Rect(20, 10, 100, 50)},
        // 100 split 20 : 180.
        {"both margins in proportion", Autoresizing_FlexibleLeftMargin | Autoresizing_FlexibleRightMargin,
         Rect(30, 10, 100, 50)},
        // 100 split 100 : 180.
        {"width and right margin in proportion", Autoresizing_FlexibleWidth | Autoresizing_FlexibleRightMargin,
         Rect(20, 10, 100 + 100.f * 100 / 280, 50)},
        {"flexible size", Autoresizing_FlexibleSize, Rect(20, 10, 200, 110)},
        // 60 split 10 : 140.
        {"top and bottom margins", Autoresizing_FlexibleTopMargin | Autoresizing_FlexibleBottomMargin,
         Rect(20, 14, 100, 50)},
        {"flexible top margin", Autoresizing_FlexibleTopMargin, Rect(20, 70, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View* parent = View::create(Rect(0, 0, 300, 200));
        View* child = View::create(Rect(20, 10, 100, 50));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The child is resized within this call; no layout pass is needed before its frame is
        // read.
        parent->setFrame(Rect(0, 0, 400, 260));
        Rect const f = child->frame();
        // A share such as 100 / 280 has no exact float value, so the frames are compared with a
        // tolerance.
        EXPECT_NEAR(c.expect.origin.x, f.origin.x, 1e-3);
        EXPECT_NEAR(c.expect.origin.y, f.origin.y, 1e-3);
        EXPECT_NEAR(c.expect.size.width, f.size.width, 1e-3);
        EXPECT_NEAR(c.expect.size.height, f.size.height, 1e-3);
        drain();
    }
    // A parent that does not resize its subviews leaves them alone; a zero-sized parent divides nothing.
    View* parent = View::create(Rect(0, 0, 0, 0));
    // All three horizontal parts start at zero, so there is no proportion to go by and the growth
    // of 90 is split evenly: 30 left margin, 30 width, 30 right margin. The height stays 0 because
    // nothing vertical is flexible.
    View* child = View::create(Rect(0, 0, 0, 0));
    child->setAutoresizingMask(Autoresizing_FlexibleLeftMargin | Autoresizing_FlexibleWidth |
                               Autoresizing_FlexibleRightMargin);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 90, 10));
    EXPECT_EQ(Rect(30, 0, 30, 0), child->frame());
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 300, 10));
    EXPECT_EQ(Rect(30, 0, 30, 0), child->frame());
}

// The search looks at the view itself first, then goes through each subview's whole branch before
// the next one. Two views share tag 7 so that the order shows in the result.
TEST_F(ViewTree, ViewWithTagSearchesDepthFirst)
{
    View* root = View::create(Rect(0, 0, 10, 10));
    View* first = View::create();
    View* deep = View::create();
    deep->setTag(7);
    View* second = View::create();
    second->setTag(7);
    root->addSubview(first);
    first->addSubview(View::create());
    first->addSubview(deep);
    root->addSubview(second);
    EXPECT_EQ(deep, root->viewWithTag(7)) << "the first branch's deep view before the second branch";
    EXPECT_EQ(second, second->viewWithTag(7)) << "a view finds itself";
    EXPECT_EQ(nullptr, root->viewWithTag(8));
    root->setTag(8);
    EXPECT_EQ(root, root->viewWithTag(8));
}

TEST_F(ViewTree, SubviewOrderAndOwnership)
{
    View* root = View::create();
    View* a = View::create();
    View* b = View::create();
    View* c = View::create();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a);
    EXPECT_EQ((std::vector<View*>{c, a, b}), root->subviews());
    // c is already a subview, so inserting it again moves it and leaves no second entry. The list
    // runs from back to front.
    root->insertSubviewAbove(c, b);
    EXPECT_EQ((std::vector<View*>{a, b, c}), root->subviews());
    root->sendSubviewToBack(c);
    root->bringSubviewToFront(a);
    EXPECT_EQ((std::vector<View*>{c, b, a}), root->subviews());
    // Adding to another superview moves it; a view cannot go under its own descendant.
    b->addSubview(a);
    EXPECT_EQ((std::vector<View*>{c, b}), root->subviews());
    EXPECT_EQ(b, a->superview());
    // root holds b and b holds a by now, so accepting this would close a cycle. The call is
    // ignored and root stays without a superview.
    a->addSubview(root);
    EXPECT_EQ(nullptr, root->superview());
    // The superview holds its subviews; removing lets go.
    root->retain();
    // Drops the references left from creation, so the count of 1 below is b's hold on a. Without
    // the retain before it, root and the whole tree would be gone here.
    drain();
    EXPECT_EQ(1u, a->retainCount());
    // Keeps a alive through the removal: the count goes from 1 to 2, then back to 1 when b lets
    // go.
    a->retain();
    a->removeFromSuperview();
    EXPECT_EQ(1u, a->retainCount());
    EXPECT_EQ(nullptr, a->superview());
    a->release();
    root->release();
}

TEST_F(ViewTree, FramesCentresScalesAndConversions)
{
    View* root = View::create(Rect(0, 0, 400, 300));
    View* panel = View::create(Rect(100, 50, 200, 100));
    root->addSubview(panel);
    View* child = View::create(Rect(10, 20, 30, 40));
    panel->addSubview(child);
    EXPECT_EQ(Point(200, 100), panel->center());
    // A null target converts up to the top of the tree, adding each origin on the way: 5 + 10 +
    // 100 = 115 and 20 + 20 + 50 = 90.
    EXPECT_EQ(Point(115, 90), child->convertPoint(Point(5, 20), nullptr));
    // The scale works about the centre (200, 100), so the doubled frame starts at (0, 0) while the
    // bounds stay as they were. The child's origin (10, 20) then lands at (20, 40).
    panel->setScale(2);
    EXPECT_EQ(Rect(0, 0, 400, 200), panel->frame());
    EXPECT_EQ(Rect(0, 0, 200, 100), panel->bounds());
    EXPECT_EQ(Point(20, 40), child->convertToWindow(Point(0, 0)));
    EXPECT_EQ(Point(0, 0), child->convertFromWindow(Point(20, 40)));
    // A frame set on a scaled view keeps the scale: the bounds take the frame's size over it.
    panel->setFrame(Rect(0, 0, 100, 100));
    EXPECT_EQ(Size(50, 50), panel->bounds().size);
    // Values that are not numbers are refused.
    panel->setCenter(Point(NAN, 1));
    EXPECT_EQ(Point(50, 50), panel->center());
    // Alpha is clamped to the range 0 to 1 and not refused as the centre was.
    panel->setAlpha(3);
    EXPECT_EQ(1.f, panel->alpha());
    panel->setAlpha(-1);
    EXPECT_EQ(0.f, panel->alpha());
}

TEST_F(ViewTree, WindowsSpanTheDeviceScreenInPoints)
{
    struct Case {
        const char* profile;
        Size screen;
        float keyboard;
    };
    const Case cases[] = {
        {"phone-hd", Size(480, 320), 162}, {"phone5", Size(568, 320), 162}, {"tablet", Size(1024, 768), 352}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // The device service must be in place before createForDevice(), which takes the screen
        // size from it.
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(c.profile)));
        vk::Window* w = vk::Window::createForDevice();
        EXPECT_EQ(Rect(Point(), c.screen), w->frame());
        EXPECT_EQ(c.keyboard, w->keyboardHeight());
        // Unlike the plain root view in the hit table, a window never returns itself, so a touch
        // on an empty one is not taken.
        EXPECT_EQ(nullptr, w->hitTest(Point(10, 10))) << "the window alone takes no touch";
        EXPECT_FALSE(w->touchBegan(0, Point(10, 10)));
    }
}

}  // namespace
