// The SDK's overlays on a hand-moved kit clock: the loading box, the info toast and its
// delayed removal, the bounce, the touch blocker; the store sheet behind its loading alert.
#include <algorithm>
#include <cmath>
#include <memory>

#include "nubo4/nubo4_overlays.h"
#include "nubo4_test_support.h"
#include "vk/activity_indicator.h"
#include "vk/alert_view.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/label.h"

using nubo4::Nubo4SDKUtils;

namespace {

// Fixture for the overlay tests: each test gets a key window of 480 by 320 points with one root
// view filling it, plus desktop versions of the store sheet and alert services that can be
// scripted and inspected. Kit time moves when a test advances the shared animator, so delays and
// animations are checked without waiting. Store callbacks are a separate queue, run by
// pumpCallbacks.
class OverlayTest : public nubo4test::SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        // The animator is a shared singleton, so it is reset here and again in TearDown; otherwise
        // an animation or delay left by one test could run in the next.
        vk::Animator::shared().reset();
        window = vk::Window::create(vk::Size(480, 320), false);
        // This reference is given back in TearDown, which keeps the raw pointer valid for the
        // whole test.
        window->retain();
        window->makeKey();
        root = vk::View::create(vk::Rect(0, 0, 480, 320));
        window->addSubview(root);
        auto sheet = std::make_unique<platform::DesktopStoreSheet>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // service registry owns the sheet; the fixture just looks at it and must not delete it.
        sheets = sheet.get();
        platform::installService<platform::IStoreSheet>(std::move(sheet));
        alerts = new platform::DesktopAlertViews();
        platform::installService<platform::IAlertViews>(std::unique_ptr<platform::IAlertViews>(alerts));
    }

    void TearDown() override
    {
        // SDK state and running animations are dropped while the window still holds its reference,
        // and the base class tears down last, in the reverse order of SetUp.
        Nubo4SDKUtils::purge();
        vk::Animator::shared().reset();
        window->release();
        SdkTest::TearDown();
    }

    // Counts direct children of the root and does not go deeper. A lookup by tag returns a single
    // view, so a count is needed to notice a duplicate overlay.
    int countTagged(int tag) const
    {
        int n = 0;
        for (vk::View* v : root->subviews()) n += v->tag() == tag;
        return n;
    }

    // Moves kit time in steps of at most 0.05 s, so delays run out along the way as they would
    // over several frames: advance(0.95) makes 19 steps. The 1e-9 limit stops a rounding remainder
    // from adding another step, and the cap of 100 steps covers totals up to 5 s.
    void advance(double total)
    {
        for (int i = 0; i < 100 && total > 1e-9; ++i) {
            const double step = std::min(total, 0.05);
            vk::Animator::shared().advance(step);
            total -= step;
        }
    }

    vk::Window* window = nullptr;
    vk::View* root = nullptr;
    platform::DesktopStoreSheet* sheets = nullptr;
    platform::DesktopAlertViews* alerts = nullptr;
};

// Depth-first search that returns the first visible alert at or below the view, or nullptr. The
// view itself must not be null, as its subviews are read without a check.
vk::AlertView* visibleAlert(vk::View* view)
{
    // A hidden alert does not end the search: its own subviews are still looked through.
    if (auto* alert = dynamic_cast<vk::AlertView*>(view); alert && alert->isVisible()) return alert;
    for (vk::View* v : view->subviews()) {
        if (vk::AlertView* found = visibleAlert(v)) return found;
    }
    return nullptr;
}

class BlockerLog : public nubo4::UITouchBlockerDelegate {
public:
    // Claims two of the touch operations and leaves out the move, so the bounce test can send a
    // move to a delegate that does not implement it.
    bool implements(Op op) const override { return op == Op_Began || op == Op_Ended; }
    void blockerTouchesBegan(const vk::Touch&) override { ++began; }
    void blockerTouchesEnded(const vk::Touch&) override { ++ended; }
    int began = 0;
    int ended = 0;
};

class SheetFinished : public nubo4::Nubo4StoreSheetDelegate {
public:
    void productViewControllerDidFinish(int) override { ++finished; }
    int finished = 0;
};

TEST_F(OverlayTest, LoadingTwiceLeavesOneCentredBoxWithItsRow)
{
    // The second call comes while the first box is still up; it must leave one blocker with one
    // box, not a stack that a single hideLoading could not clear.
    Nubo4SDKUtils::showLoading(root);
    Nubo4SDKUtils::showLoading(root);
    ASSERT_EQ(1, countTagged(nubo4::kLoadingBlockerTag));
    vk::View* blocker = root->viewWithTag(nubo4::kLoadingBlockerTag);
    EXPECT_EQ(vk::Rect(0, 0, 480, 320), blocker->frame());
    int boxes = 0;
    for (vk::View* v : blocker->subviews()) boxes += v->tag() == nubo4::kLoadingBoxTag;
    ASSERT_EQ(1, boxes);
    vk::View* box = blocker->viewWithTag(nubo4::kLoadingBoxTag);
    // The box of 180 by 72 is centred in 480 by 320: (480 - 180) / 2 = 150 and (320 - 72) / 2 =
    // 124.
    EXPECT_EQ(vk::Rect(150, 124, 180, 72), box->frame());
    // The wheel, then the label 10 points on; the pair centred on the box without the gap.
    ASSERT_EQ(2u, box->subviews().size());
    // The order of the subviews matters here: index 0 is the wheel and index 1 the label.
    vk::View* wheel = box->subviews()[0];
    auto* label = dynamic_cast<vk::Label*>(box->subviews()[1]);
    ASSERT_NE(nullptr, dynamic_cast<vk::ActivityIndicator*>(wheel));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(Nubo4SDKUtils::loadString("nubo4_string_waiting"), label->text());
    const vk::Rect w = wheel->frame(), l = label->frame();
    // The gap of 10 is left out of the centring, so the pair sits 5 points right of the true
    // middle. With widths of 20 and 60 the wheel would start at 50 and the label at 80, ending at
    // 140: 50 points free on the left, 40 on the right.
    EXPECT_EQ(std::trunc((180 - w.size.width - l.size.width) / 2), w.origin.x);
    EXPECT_EQ(w.maxX() + 10, l.origin.x);
    // 36 is half the box height of 72; the tolerance of 0.6 leaves room for origins rounded to
    // whole points.
    EXPECT_NEAR(36, w.origin.y + w.size.height / 2, 0.6);
    EXPECT_NEAR(36, l.origin.y + l.size.height / 2, 0.6);
    // Touches stop at the blocker.
    EXPECT_EQ(blocker, root->hitTest(vk::Point(10, 10)));

    Nubo4SDKUtils::hideLoading(root);
    EXPECT_EQ(0, countTagged(nubo4::kLoadingBlockerTag));
    // A null parent must be accepted by both calls. There is nothing to compare, so getting past
    // these lines is the check.
    Nubo4SDKUtils::showLoading(nullptr);
    Nubo4SDKUtils::hideLoading(nullptr);
}

TEST_F(OverlayTest, ResizedLoadingTakesTheWindowAndCentresItsBox)
{
    // The parent is smaller than the window on purpose: a blocker that kept its parent's size
    // would be 200 by 100. After the resize it measures 480 by 320 while still being a child of
    // the small view, and its box is centred for the new size.
    vk::View* small = vk::View::create(vk::Rect(0, 0, 200, 100));
    root->addSubview(small);
    Nubo4SDKUtils::showLoading(small);
    Nubo4SDKUtils::resizeLoading(small);
    vk::View* blocker = small->viewWithTag(nubo4::kLoadingBlockerTag);
    ASSERT_NE(nullptr, blocker);
    EXPECT_EQ(vk::Rect(0, 0, 480, 320), blocker->frame());
    EXPECT_EQ(vk::Rect(150, 124, 180, 72), blocker->viewWithTag(nubo4::kLoadingBoxTag)->frame());
}

TEST_F(OverlayTest, DelayedInfoGoesAfterItsDelayOfKitTime)
{
    Nubo4SDKUtils::showInfo(root, "Saved", 1.0);
    ASSERT_EQ(1, countTagged(nubo4::kInfoToastTag));
    vk::View* toast = root->viewWithTag(nubo4::kInfoToastTag);
    EXPECT_EQ(vk::Rect(150, 124, 180, 72), toast->frame());
    EXPECT_EQ(root, nubo4::PopupWidgetManager::defaultInstance()->containerView());
    // Stops one 0.05 s step short of the delay, so the next advance is the one that completes the
    // second.
    advance(0.95);
    EXPECT_EQ(1, countTagged(nubo4::kInfoToastTag)) << "still there before its second is up";
    advance(0.05);
    EXPECT_EQ(0, countTagged(nubo4::kInfoToastTag));

    // A second toast replaces the first; hiding the first one's timer does not take it early.
    Nubo4SDKUtils::showInfo(root, "One", 1.0);
    advance(0.5);
    // The first toast would be due at 1.0 s and this one, shown at 0.5 s, at 1.5 s. The check at
    // 1.1 s lies between the two and would fail if the old timer removed the new toast; by 1.55 s
    // the second has gone as well.
    Nubo4SDKUtils::showInfo(root, "Two", 1.0);
    EXPECT_EQ(1, countTagged(nubo4::kInfoToastTag));
    advance(0.6);
    EXPECT_EQ(1, countTagged(nubo4::kInfoToastTag)) << "the first delay no longer counts";
    advance(0.45);
    EXPECT_EQ(0, countTagged(nubo4::kInfoToastTag));
}

TEST_F(OverlayTest, BounceReadsItsKeyScalesAndTheBlockerKeepsTouches)
{
    vk::View* panel = vk::View::create(vk::Rect(100, 100, 100, 50));
    root->addSubview(panel);
    bool done = false;
    // The callback writes to a local by reference, so the animation has to end or be reset before
    // the test returns; it ends below.
    Nubo4SDKUtils::showBounceAnim(panel, [&done](bool finished) { done = finished; });
    // Advancing by zero applies the first key value without using up any time.
    vk::Animator::shared().advance(0);
    EXPECT_NEAR(0.3f, panel->scale(), 1e-4);
    // The key times are a third of the duration apart, and the scale goes 0.3, 1.2, 0.9, 1.0.
    // Sampling right at the key times avoids depending on the curve between them.
    vk::Animator::shared().advance(Nubo4SDKUtils::kBounceSeconds / 3);
    EXPECT_NEAR(1.2f, panel->scale(), 1e-4) << "the second key time";
    vk::Animator::shared().advance(Nubo4SDKUtils::kBounceSeconds / 3);
    EXPECT_NEAR(0.9f, panel->scale(), 1e-4);
    // The extra 0.01 s carries the clock past the end in spite of rounding in the three thirds, so
    // the completion runs.
    vk::Animator::shared().advance(Nubo4SDKUtils::kBounceSeconds / 3 + 0.01);
    EXPECT_NEAR(1.f, panel->scale(), 1e-4);
    EXPECT_TRUE(done);

    BlockerLog log;
    nubo4::Nubo4UITouchEventBlocker* blocker = nubo4::Nubo4UITouchEventBlocker::create(vk::Rect(0, 0, 50, 50));
    blocker->setDelegate(&log);
    root->addSubview(blocker);
    vk::Touch touch;
    // The handlers are called directly, without a hit test. The move must pass without effect
    // because the delegate does not claim it, which leaves one began and one ended.
    blocker->touchesBegan(touch);
    blocker->touchesMoved(touch);
    blocker->touchesEnded(touch);
    EXPECT_EQ(1, log.began);
    EXPECT_EQ(1, log.ended);
}

TEST_F(OverlayTest, StoreSheetLoadsBehindItsAlertAndPresentsTheProduct)
{
    SheetFinished delegate;
    // The answer is scripted before the link is opened, because opening it starts the load.
    sheets->scriptLoad(platform::StoreLoadAnswer::Loaded);
    Nubo4SDKUtils::openUrlWithAppStore("https://apps.kelmora.invalid/app/kelmora/id12345?mt=8", &delegate);
    platform::CallRecord record;
    ASSERT_TRUE(platform::CallRecorder::shared().last("storesheet", "load", &record));
    // The product is the digits after "id" in the path; the query "?mt=8" is not part of it.
    EXPECT_EQ("12345", record.arguments.getString("product"));
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &record));
    EXPECT_EQ(Nubo4SDKUtils::loadString("nubo4_string_accessing_appstore"), record.arguments.getString("message"));
    EXPECT_EQ("", sheets->presentedProduct()) << "nothing shows before the load ended";
    // The load's answer waits in the callback queue until this call, which is why the checks above
    // still see the alert and no product.
    platform::pumpCallbacks();
    EXPECT_EQ("12345", sheets->presentedProduct());
    ASSERT_TRUE(platform::CallRecorder::shared().last("storesheet", "present", &record));
    EXPECT_EQ("12345", record.arguments.getString("product"));
    // A link that yields a product must not also be opened by the system.
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("url", "openUrl"));
    // The player closes it: the delegate hears and the sheet goes.
    sheets->finish(record.arguments.getInt("id"));
    // The close is queued like the load's answer, so the delegate is checked after pumping. The
    // sheet was addressed by the id recorded when it was presented.
    platform::pumpCallbacks();
    EXPECT_EQ(1, delegate.finished);
    EXPECT_EQ(0u, sheets->sheetCount());
    EXPECT_EQ(0u, nubo4::StoreLoadingDelegate::openCount());
}

TEST_F(OverlayTest, CancelledFailedOrUnansweredLoadsPresentNothing)
{
    struct Case {
        const char* name;
        platform::StoreLoadAnswer answer;
        bool cancel;
    };
    // The first case matters most: the load succeeds, but its answer arrives after the cancel and
    // must be ignored. The last has no answer at all, so cancelling is the way out.
    for (const Case& c : {Case{"cancelled", platform::StoreLoadAnswer::Loaded, true},
                          Case{"failed", platform::StoreLoadAnswer::Failed, false},
                          Case{"unanswered then cancelled", platform::StoreLoadAnswer::Nothing, true}}) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the three rounds; clearing it makes the count of presented
        // sheets belong to this round.
        platform::CallRecorder::shared().clear();
        sheets->scriptLoad(c.answer);
        Nubo4SDKUtils::openUrlWithAppStore("https://apps.kelmora.invalid/app/id120");
        ASSERT_EQ(1u, nubo4::StoreLoadingDelegate::openCount());
        if (c.cancel) {
            // The search starts at the window, not the root, so it finds the alert wherever it
            // hangs in the window.
            vk::AlertView* alert = visibleAlert(window);
            ASSERT_NE(nullptr, alert);
            ASSERT_NE(nullptr, alert->buttonAt(alert->cancelButtonIndex()));
            // Sends the button's own touch-up action, so the cancel takes the path of a real tap.
            alert->buttonAt(alert->cancelButtonIndex())->sendActions(vk::ControlEvent_TouchUpInside);
        }
        // The pump comes after the tap so that a successful answer finds the request already
        // cancelled. The second of kit time then lets a dismissal animation finish before the
        // alert is looked for.
        platform::pumpCallbacks();
        vk::Animator::shared().advance(1);
        EXPECT_EQ(0u, platform::CallRecorder::shared().count("storesheet", "present"));
        EXPECT_EQ("", sheets->presentedProduct());
        EXPECT_EQ(0u, sheets->sheetCount());
        EXPECT_EQ(0u, nubo4::StoreLoadingDelegate::openCount());
        EXPECT_EQ(nullptr, visibleAlert(window)) << "the loading alert went";
    }
    // A link without a store id goes to the system.
    Nubo4SDKUtils::openUrlWithAppStore("https://promotion.kelmora.invalid/page");
    // Without digits to load there is no sheet, and the link reaches the system unchanged.
    platform::CallRecord opened;
    ASSERT_TRUE(platform::CallRecorder::shared().last("url", "openUrl", &opened));
    EXPECT_EQ("https://promotion.kelmora.invalid/page", opened.arguments.getString("url"));
    EXPECT_EQ(0u, sheets->sheetCount());
}

}  // namespace
