/*
 * Checks what the director does to the renderer and the view: the order of work inside one frame,
 * the switch between content scale 1 and 2, and the conversion between UI and GL coordinates. A
 * recording renderer stands in for real drawing and writes each call into a list. In the frame
 * test the nodes, the ticker and the queued task write into that same list, so a single comparison
 * covers their order relative to the drawing calls.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// Records the drawing calls the director and the nodes make.
class RecordingRenderer : public CCRenderer {
public:
    std::vector<std::string> calls;
    // Counted apart from calls, so the scale tests can check the number of purges without
    // comparing whole call lists.
    int texturePurges = 0;
    void clear() override { calls.push_back("clear"); }
    void pushMatrix() override { calls.push_back("push"); }
    void popMatrix() override { calls.push_back("pop"); }
    void applyOrientation(ccDeviceOrientation) override { calls.push_back("orientation"); }
    void enableDefaultStates() override { calls.push_back("states+"); }
    void disableDefaultStates() override { calls.push_back("states-"); }
    void present() override { calls.push_back("present"); }
    void multiplyMatrix(const CCAffineTransform&, float) override { calls.push_back("transform"); }
    void purgeTextureCache() override { ++texturePurges; }
};

// Points at the renderer's call list during the frame test and is null otherwise. The classes
// below use it without a check, so it must be set before any of them is run.
std::vector<std::string>* g_calls = nullptr;

class DrawingNode : public CCNode {
public:
    explicit DrawingNode(std::string name) : m_name(std::move(name)) {}
    void draw() override { g_calls->push_back("draw " + m_name); }
    // Logs before calling the base, so the entry marks the start of entering the node.
    void onEnter() override
    {
        g_calls->push_back("enter " + m_name);
        CCNode::onEnter();
    }

private:
    std::string m_name;
};

class Ticker : public CCObject {
public:
    void update(ccTime) override { g_calls->push_back("tick"); }
};

class Task : public CCSelector {
public:
    void run() override { g_calls->push_back("task"); }
};

TEST(DirectorDrawTest, FrameOrderWithARenderer)
{
    testsupport::resetEngine();
    testsupport::FakeClock clock;
    RecordingRenderer renderer;
    g_calls = &renderer.calls;
    CCRenderer::setCurrent(&renderer);
    CCDirector* director = testsupport::startDirector();
    Ticker* ticker = new Ticker();
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(ticker, 0, false);
    CCScene* scene = CCScene::node();
    DrawingNode* child = new DrawingNode("child");
    // Hands the reference from new to the pool; after addChild the scene keeps the node alive.
    child->autorelease();
    scene->addChild(child);
    director->runWithScene(scene);
    Task* task = new Task();
    director->queueSelector(task);
    // The queue holds its own reference, so the task still runs in the frame below.
    task->release();
    // Drops whatever the set-up recorded, so the comparison covers exactly one frame.
    renderer.calls.clear();

    testsupport::runFrame(clock, 0.01);
    // The queued task comes before the tick, and both before drawing. The scene set by
    // runWithScene enters only after the clear. The outer push and pop enclose the whole view, the
    // next pair belongs to the scene and the innermost to the child, so each push has its pop
    // before present.
    EXPECT_EQ((std::vector<std::string>{"task", "tick", "clear", "enter child", "push", "orientation", "states+",
                                        "push", "transform", "push", "transform", "draw child", "pop", "pop", "states-",
                                        "pop", "present"}),
              renderer.calls);

    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(ticker);
    ticker->release();
    testsupport::resetEngine();
    // Cleared at the end because the list it points to is destroyed with the renderer when the
    // test returns.
    g_calls = nullptr;
}

class RetinaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngine();
        CCRenderer::setCurrent(&renderer);
        app = std::make_unique<testsupport::TestApplication>();
        // Reads the flag at the time of the call, so a test can change the answer after SetUp by
        // assigning hd.
        app->hdDecision = [this] { return hd; };
        director = CCDirector::sharedDirector();
        director->setOpenGLView(&CCEGLView::sharedOpenGLView());
    }
    void TearDown() override
    {
        app.reset();
        testsupport::resetEngine();
    }
    // The application's answer to whether it wants HD art; tests start with yes.
    bool hd = true;
    RecordingRenderer renderer;
    std::unique_ptr<testsupport::TestApplication> app;
    CCDirector* director = nullptr;
};

TEST_F(RetinaTest, RefusedWhenTheApplicationDoesNotWantHdArt)
{
    hd = false;
    EXPECT_FALSE(director->enableRetinaDisplay(true));
    EXPECT_EQ(1.f, director->getContentScaleFactor());
    EXPECT_EQ(1.f, CC_CONTENT_SCALE_FACTOR());
    // A refusal has no side effects: the scale stays at 1 and the cached textures are kept.
    EXPECT_EQ(0, renderer.texturePurges);
    EXPECT_FALSE(director->isRetinaDisplay());
}

TEST_F(RetinaTest, EnablingSwitchesToScaleTwoOnceAndScalesTheView)
{
    EXPECT_TRUE(director->enableRetinaDisplay(true));
    EXPECT_EQ(2.f, director->getContentScaleFactor());
    EXPECT_EQ(2.f, CC_CONTENT_SCALE_FACTOR()) << "file lookups see the scale";
    EXPECT_TRUE(director->isRetinaDisplay());
    EXPECT_EQ(1, renderer.texturePurges);
    EXPECT_EQ(2.f, CCEGLView::sharedOpenGLView().getViewScale());
    // The size in points does not change with the scale; only the pixel size does: 480 x 2 = 960
    // and 320 x 2 = 640.
    EXPECT_EQ(CCSize(480, 320), director->getWinSize());
    EXPECT_EQ(CCSize(960, 640), director->getWinSizeInPixels());
    EXPECT_TRUE(director->isContentScaleSupported());

    EXPECT_TRUE(director->enableRetinaDisplay(true)) << "already at 2";
    EXPECT_EQ(1, renderer.texturePurges) << "no second purge";
}

TEST_F(RetinaTest, DisablingGoesBackToOneOnlyWhenAllowed)
{
    EXPECT_FALSE(director->enableRetinaDisplay(false)) << "already at 1";
    EXPECT_EQ(0, renderer.texturePurges);
    ASSERT_TRUE(director->enableRetinaDisplay(true));
    // Going back to 1 also asks the application, so with the flag off the scale stays at 2.
    hd = false;
    EXPECT_FALSE(director->enableRetinaDisplay(false));
    EXPECT_EQ(2.f, director->getContentScaleFactor());
    hd = true;
    EXPECT_TRUE(director->enableRetinaDisplay(false));
    EXPECT_EQ(1.f, director->getContentScaleFactor());
    EXPECT_FALSE(director->isRetinaDisplay());
    // One purge for enabling and one for disabling. The call at scale 1 and the refused one add
    // none.
    EXPECT_EQ(2, renderer.texturePurges);
}

TEST_F(RetinaTest, ContentScaleReachesTheViewOnlyWithHdArt)
{
    hd = false;
    // Sets the factor directly, without enableRetinaDisplay; the view must still stay at scale 1
    // while HD art is unwanted.
    director->setContentScaleFactor(2.f);
    EXPECT_EQ(1.f, CCEGLView::sharedOpenGLView().getViewScale());
    EXPECT_FALSE(director->isContentScaleSupported());
}

TEST_F(RetinaTest, ConvertToGLFlipsY)
{
    // The view is 320 points high, so y = 10 becomes 320 - 10 = 310 and 310 becomes 10 again; x is
    // untouched.
    EXPECT_EQ(CCPoint(10, 310), director->convertToGL(CCPoint(10, 10)));
    EXPECT_EQ(CCPoint(10, 10), director->convertToUI(CCPoint(10, 310)));
}

}  // namespace
