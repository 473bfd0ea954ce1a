/*
 * Checks the arithmetic that maps a device's view onto a design space 320 units high, and the way
 * touches travel back through it. A test describes a device in a frame, hands it to the shared
 * view, and then reads sizes, the rectangles that reach a recording renderer, or the touches that
 * reach a recording delegate. The design scale is screen pixels per design unit, for example 768 /
 * 320 = 2.4 on the tablet. Touches are divided down to design units, while rectangles are
 * multiplied up to pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// Stands in for the renderer and keeps the last rectangle it was given. The starting -1 occurs in
// none of the expected rectangles, so a call that never arrives is noticed.
class Recorder : public CCRenderer {
public:
    int viewport[4] = {-1, -1, -1, -1};
    int scissor[4] = {-1, -1, -1, -1};
    void setViewport(int x, int y, int w, int h) override
    {
        viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
    }
    void setScissor(int x, int y, int w, int h) override
    {
        scissor[0] = x, scissor[1] = y, scissor[2] = w, scissor[3] = h;
    }
};

// Records touches as they reach the dispatcher's place.
class TouchSink : public EGLTouchDelegate {
public:
    // One text is added per callback, made of its name and touch count, such as "began5", while
    // points and seen grow by one entry per touch. Index 5 in them is therefore the sixth touch
    // reported, not the sixth event.
    std::vector<std::string> events;
    std::vector<CCPoint> points;
    std::vector<CCTouch*> seen;
    void touchesBegan(CCSet* s, CCEvent*) override { record("began", s); }
    void touchesMoved(CCSet* s, CCEvent*) override { record("moved", s); }
    void touchesEnded(CCSet* s, CCEvent*) override { record("ended", s); }
    void touchesCancelled(CCSet* s, CCEvent*) override { record("cancelled", s); }

private:
    void record(const char* what, CCSet* s)
    {
        events.push_back(std::string(what) + std::to_string(s->count()));
        for (CCObject* o : *s) {
            points.push_back(static_cast<CCTouch*>(o)->locationInView());
            // The pointer is stored without a retain, so it may be followed only while that
            // finger's gesture is still going on.
            seen.push_back(static_cast<CCTouch*>(o));
        }
    }
};

class DesignResolutionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngine();
        // The engine is given the address of a fixture member, so the recorder has to outlive any
        // drawing call made by the test.
        CCRenderer::setCurrent(&renderer);
    }
    void TearDown() override
    {
        app.reset();
        testsupport::resetEngine();
    }
    CCEGLView& view() { return CCEGLView::sharedOpenGLView(); }
    Recorder renderer;
    std::unique_ptr<testsupport::TestApplication> app;
};

// Touches go in as view points and are expected out in design units; screen is in pixels.
struct DeviceCase {
    const char* name;
    float width, height;  // view in points
    bool tablet;
    float contentScale;  // asked of the view (HD art)
    float designScale;
    CCSize design;
    CCSize screen;
    CCPoint touchIn, touchOut;
};

class DesignTable : public DesignResolutionTest, public ::testing::WithParamInterface<DeviceCase> {};

// For Tablet1024 the design scale is 768 / 320 = 2.4, so the width is 1024 / 2.4 = 426.67, rounded
// to 427, and a touch at (512, 384) arrives as (213.33, 160). On Phone480At2 the design scale is
// 640 / 320 = 2, yet a touch at (100, 50) is unchanged, because touches arrive in points and not
// in pixels.
TEST_P(DesignTable, SizesScalesAndTouches)
{
    const DeviceCase c = GetParam();
    CCEGLViewFrame f;
    f.widthInPoints = c.width;
    f.heightInPoints = c.height;
    f.isTablet = c.tablet;
    f.screenScale = c.contentScale;
    view().setFrame(f);
    view().setContentScaleFactor(c.contentScale);
    EXPECT_NEAR(c.designScale, view().getDesignScale(), 1e-5);
    EXPECT_EQ(c.design, view().getSize());
    EXPECT_EQ(c.screen, view().getScreenSize());
    EXPECT_EQ(CCRect(0, 0, c.screen.width, c.screen.height), view().getViewPort());

    TouchSink sink;
    view().setTouchDelegate(&sink);
    const int id = 7;
    view().handleTouchesBegin(1, &id, &c.touchIn.x, &c.touchIn.y);
    // Stops the test here if nothing arrived, as the next lines index the first point.
    ASSERT_EQ(1u, sink.points.size());
    EXPECT_NEAR(c.touchOut.x, sink.points[0].x, 0.01);
    EXPECT_NEAR(c.touchOut.y, sink.points[0].y, 0.01);
    // The touch is ended to give its slot back, and the delegate is then cleared because sink is a
    // local that is about to go away.
    view().handleTouchesEnd(1, &id, &c.touchIn.x, &c.touchIn.y);
    view().setTouchDelegate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, DesignTable,
                         ::testing::Values(DeviceCase{"Phone480At1", 480, 320, false, 1, 1.0f, CCSize(480, 320),
                                                      CCSize(480, 320), ccp(100, 50), ccp(100, 50)},
                                           DeviceCase{"Phone480At2", 480, 320, false, 2, 2.0f, CCSize(480, 320),
                                                      CCSize(960, 640), ccp(100, 50), ccp(100, 50)},
                                           DeviceCase{"Phone568At2", 568, 320, false, 2, 2.0f, CCSize(568, 320),
                                                      CCSize(1136, 640), ccp(568, 320), ccp(568, 320)},
                                           DeviceCase{"Tablet1024", 1024, 768, true, 2, 2.4f, CCSize(427, 320),
                                                      CCSize(1024, 768), ccp(512, 384), ccp(213.33f, 160)}),
                         [](const ::testing::TestParamInfo<DeviceCase>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

// The in rectangle is in units already multiplied by the content scale, and out is in whole
// pixels, both as x, y, width, height.
struct RectCase {
    const char* name;
    float width, height;
    bool tablet;
    float contentScale;
    float in[4];
    int out[4];
};

class ViewportTable : public DesignResolutionTest, public ::testing::WithParamInterface<RectCase> {};

// The factor applied is the design scale divided by the content scale. The HD tablet has 2.4 / 2 =
// 1.2, so 854 becomes 1024.8 and is cut to 1024. The SD tablet has 2.4, so 10.5 becomes 25.2 and
// then 25. Negative values are cut towards zero as well: -3 gives -3.6 and then -3, where rounding
// down would give -4.
TEST_P(ViewportTable, ScalesDesignUnitsToPixels)
{
    const RectCase c = GetParam();
    CCEGLViewFrame f;
    f.widthInPoints = c.width;
    f.heightInPoints = c.height;
    f.isTablet = c.tablet;
    view().setFrame(f);
    view().setContentScaleFactor(c.contentScale);
    // The scale is held both by the view and as a global value, and the two have to agree for the
    // division to cancel out.
    CCSetContentScaleFactorValue(c.contentScale);
    view().setViewPortInPoints(c.in[0], c.in[1], c.in[2], c.in[3]);
    view().setScissorInPoints(c.in[0], c.in[1], c.in[2], c.in[3]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.out[i], renderer.viewport[i]) << i;
        EXPECT_EQ(c.out[i], renderer.scissor[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, ViewportTable,
    ::testing::Values(RectCase{"PhoneFullWindow", 480, 320, false, 1, {0, 0, 480, 320}, {0, 0, 480, 320}},
                      RectCase{"RetinaPhoneFullWindow", 480, 320, false, 2, {0, 0, 960, 640}, {0, 0, 960, 640}},
                      RectCase{"TabletHdFullWindow", 1024, 768, true, 2, {0, 0, 854, 640}, {0, 0, 1024, 768}},
                      RectCase{"TabletSdScissor", 1024, 768, true, 1, {10.5f, 20.2f, 100, 50}, {25, 48, 240, 120}},
                      RectCase{"TabletHdTruncatesTowardZero", 1024, 768, true, 2, {-3, 7, 5, 5}, {-3, 8, 6, 6}}),
    [](const ::testing::TestParamInfo<RectCase>& paramInfo) { return std::string(paramInfo.param.name); });

// A content scale of 2 is asked for and the view scale still stays 1. This is why the tablet's
// screen size in the device table is 1024x768 and not doubled.
TEST_F(DesignResolutionTest, TabletKeepsViewScaleOne)
{
    CCEGLViewFrame f;
    f.widthInPoints = 1024;
    f.heightInPoints = 768;
    f.isTablet = true;
    f.screenScale = 2;
    view().setFrame(f);
    view().setContentScaleFactor(2);
    EXPECT_EQ(1.f, view().getViewScale());
}

TEST_F(DesignResolutionTest, DirectorWindowIsTheDesignSize)
{
    CCEGLViewFrame f;
    f.widthInPoints = 1024;
    f.heightInPoints = 768;
    f.isTablet = true;
    view().setFrame(f);
    CCDirector* d = CCDirector::sharedDirector();
    // The director is attached once; the second setFrame below must reach it without another call
    // here.
    d->setOpenGLView(&view());
    EXPECT_EQ(CCSize(427, 320), d->getWinSize());
    f.widthInPoints = 568;
    f.heightInPoints = 320;
    f.isTablet = false;
    view().setFrame(f);  // a new layout re-reads the window size
    EXPECT_EQ(CCSize(568, 320), d->getWinSize());
}

TEST_F(DesignResolutionTest, FiveTouchSlotsAndASixthFingerDropsItsEvent)
{
    TouchSink sink;
    view().setTouchDelegate(&sink);
    const int ids[6] = {1, 2, 3, 4, 5, 6};
    const float xs[6] = {1, 2, 3, 4, 5, 6};
    const float ys[6] = {1, 1, 1, 1, 1, 1};
    view().handleTouchesBegin(5, ids, xs, ys);
    // With five fingers down there is no free slot, so the sixth produces no event at all, not
    // even one with a count of zero.
    view().handleTouchesBegin(1, ids + 5, xs + 5, ys + 5);
    EXPECT_EQ((std::vector<std::string>{"began5"}), sink.events);
    // One touch object per finger for the whole gesture.
    view().handleTouchesMove(1, ids, xs + 3, ys);
    // Five touches from the first event and one from the move. The move sends finger 1 from (1, 1)
    // to (4, 1), and the same object must carry both the old and the new position.
    ASSERT_EQ(6u, sink.seen.size());
    EXPECT_EQ(sink.seen[0], sink.seen[5]);
    EXPECT_EQ(CCPoint(1, 1), sink.seen[5]->previousLocationInView());
    EXPECT_EQ(CCPoint(4, 1), sink.seen[5]->locationInView());
    // Ending one frees a slot for the sixth finger.
    view().handleTouchesEnd(1, ids, xs, ys);
    view().handleTouchesBegin(1, ids + 5, xs + 5, ys + 5);
    EXPECT_EQ((std::vector<std::string>{"began5", "moved1", "ended1", "began1"}), sink.events);
    // Starting at ids + 1 names fingers 2 to 6, the five now held: finger 1 has ended and finger 6
    // has taken its slot.
    view().handleTouchesCancel(5, ids + 1, xs, ys);
    EXPECT_EQ("cancelled5", sink.events.back());
    view().setTouchDelegate(nullptr);
}

TEST_F(DesignResolutionTest, TouchesReachTheDispatcherInDesignUnits)
{
    CCEGLViewFrame f;
    f.widthInPoints = 1024;
    f.heightInPoints = 768;
    f.isTablet = true;
    view().setFrame(f);
    CCDirector::sharedDirector()->setOpenGLView(&view());
    class Grab : public CCLayer {
    public:
        CCPoint gl;
        // Returning true claims the touch for this layer, as targeted delegates do in cocos2d.
        bool ccTouchBegan(CCTouch* t, CCEvent*) override
        {
            gl = CCDirector::sharedDirector()->convertToGL(t->locationInView());
            return true;
        }
    };
    Grab* g = new Grab();
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(g, 0, true);
    const int id = 1;
    const float x = 512, y = 0;
    view().handleTouchesBegin(1, &id, &x, &y);
    // The x value is 512 / 2.4 = 213.33. The y value is flipped, as views count down from the top
    // and GL counts up from the bottom: 320 - 0 = 320.
    EXPECT_NEAR(213.33f, g->gl.x, 0.01);
    EXPECT_NEAR(320.f, g->gl.y, 0.01) << "the top of the view is the top of the design space";
    view().handleTouchesEnd(1, &id, &x, &y);
    // The layer leaves the dispatcher before the test gives up the reference it got from new, so
    // the dispatcher is not left pointing at a destroyed layer.
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(g);
    g->release();
}

}  // namespace
