/*
 * Shows alerts over a window and checks what their delegate hears, what the platform service
 * records and where the buttons stand. An answer comes from a scripted index, a tap or the back
 * key; the delegate then writes each callback into a string log that a test compares as a whole.
 * Time and delivery are separate: advance runs the fades, pumpCallbacks hands over a scripted
 * answer. A script therefore has to be set before show, and a log read after the matching step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewkit_test_support.h"
#include "vk/alert_view.h"
#include "vk/button.h"

using vk::Point;
using vk::Rect;

namespace {

class Alerts : public vktest::KitTest {
protected:
    // The raw pointer is taken before the move, because the unique_ptr is null afterwards.
    // Ownership goes to the installed service and the caller just borrows the object to script
    // answers on it.
    platform::DesktopAlertViews* installAlerts()
    {
        auto alerts = std::make_unique<platform::DesktopAlertViews>();
        platform::DesktopAlertViews* raw = alerts.get();
        platform::installService<platform::IAlertViews>(std::move(alerts));
        return raw;
    }
};

// Writes each callback as a word with its button index, so one vector comparison checks the order,
// the count and the indexes together.
class Answers : public vk::AlertViewDelegate {
public:
    // The will-present call is declined here, so an expected log starts with "presented".
    bool implements(Op op) const override { return op != Op_WillPresent; }
    void alertViewClickedButton(vk::AlertView*, int index) override
    {
        log.push_back("clicked " + std::to_string(index));
    }
    void didPresentAlertView(vk::AlertView*) override { log.push_back("presented"); }
    void alertViewWillDismiss(vk::AlertView*, int index) override { log.push_back("will " + std::to_string(index)); }
    void alertViewDidDismiss(vk::AlertView*, int index) override { log.push_back("did " + std::to_string(index)); }
    std::vector<std::string> log;
};

TEST_F(Alerts, AScriptedAnswerReachesTheDelegateOnceAndTheLog)
{
    platform::DesktopAlertViews* alerts = installAlerts();
    // Index 0 is the cancel button and the others follow in list order, so 1 means "Save".
    alerts->scriptAnswer(1);
    vk::Window* w = makeWindow();
    Answers answers;
    vk::AlertView* alert = vk::AlertView::create("Save?", "Your town is not saved.", &answers, "Later", {"Save"});
    alert->setTag(416);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert, w->viewWithTag(416));
    // The fade in ends within this step. The scripted answer still waits for the pump, so the log
    // holds nothing but "presented".
    advance(0.5);
    EXPECT_EQ(std::vector<std::string>{"presented"}, answers.log);
    platform::pumpCallbacks();
    // The second pump would deliver the answer again if it were still queued, which would show as
    // another "clicked 1" in the log.
    platform::pumpCallbacks();
    advance(0.5);
    EXPECT_EQ((std::vector<std::string>{"presented", "clicked 1", "will 1", "did 1"}), answers.log);
    EXPECT_EQ(nullptr, w->viewWithTag(416)) << "gone from the window";
    platform::CallRecord shown;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &shown));
    EXPECT_EQ("Save?", shown.arguments.getString("title"));
    EXPECT_EQ("Later", shown.arguments.getString("cancelButton"));
    EXPECT_EQ(std::vector<std::string>{"Save"}, shown.arguments.getList("otherButtons"));
    EXPECT_EQ(1u, platform::CallRecorder::shared().count("alerts", "clickedButton"));
}

TEST_F(Alerts, ADelegateDestroyedBeforeTheAnswerHearsNothing)
{
    platform::DesktopAlertViews* alerts = installAlerts();
    alerts->scriptAnswer(0);
    makeWindow();
    auto answers = std::make_unique<Answers>();
    vk::AlertView* alert = vk::AlertView::create("Quit?", "", answers.get(), "No", {"Yes"});
    alert->show();
    // The alert was given a bare pointer and is still showing. The answer must not reach the freed
    // delegate, yet the alert has to close all the same.
    answers.reset();
    platform::pumpCallbacks();
    advance(0.5);
    EXPECT_FALSE(alert->isVisible());
    // The alert itself may go before its scripted answer, too.
    alerts->scriptAnswer(1);
    Answers later;
    vk::AlertView* dropped = vk::AlertView::create("Again?", "", &later, "No", {"Yes"});
    // Keeps the alert usable through the dismissal until the release below, whatever the window
    // and the pool let go of.
    dropped->retain();
    dropped->show();
    // Closed by code straight after show, so the log is expected to have the dismissal pair for
    // index 0 but neither "presented" nor "clicked".
    dropped->dismiss(0, false);
    advance(0.5);
    dropped->release();
    // Empties the autorelease pool, so together with the release above the alert is gone before
    // the pump reaches the answer scripted for it.
    drain();
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"will 0", "did 0"}), later.log);
}

// An engine object as the delegate, which lets go of itself when it hears the click: it lives
// until that call returned and hears nothing after.
class SelfReleasing : public cocos2d::CCObject, public vk::AlertViewDelegate {
public:
    // The log belongs to the test and is held by reference, since it is read after this object has
    // been deleted.
    explicit SelfReleasing(std::vector<std::string>& log_) : log(log_) {}
    bool implements(Op) const override { return true; }
    void alertViewClickedButton(vk::AlertView*, int index) override
    {
        // Gives up the reference made by new. Without another one held by the caller for the
        // length of this call, the object would be deleted here and the next line would read freed
        // members.
        release();
        log.push_back("clicked " + std::to_string(index) + " " + tag);
    }
    void alertViewDidDismiss(vk::AlertView*, int) override { log.push_back("did"); }
    std::vector<std::string>& log;
    // Read after the release, so the text "alive" in the log shows that the object's members still
    // existed.
    std::string tag = "alive";
};

TEST_F(Alerts, ADelegateReleasedInsideItsAnswerHearsNothingMore)
{
    platform::DesktopAlertViews* alerts = installAlerts();
    alerts->scriptAnswer(0);
    makeWindow();
    std::vector<std::string> log;
    // Not autoreleased: the reference from new is the one the click handler releases, so a second
    // release anywhere would be one too many.
    auto* delegate = new SelfReleasing(log);
    vk::AlertView::create("Bye", "", delegate, "OK")->show();
    platform::pumpCallbacks();
    advance(0.5);
    // The delegate claims to implement every call, so a missing "did" means the dismissal was held
    // back from it, not that it was declined.
    EXPECT_EQ(std::vector<std::string>{"clicked 0 alive"}, log);
}

TEST_F(Alerts, ATapAnswersWhenNothingIsScripted)
{
    // With the service installed but no index scripted, show is recorded with the answer -1 and
    // the alert waits for a tap.
    installAlerts();
    vk::Window* w = makeWindow();
    Answers answers;
    vk::AlertView* alert = vk::AlertView::create("Rate us", "Five stars?", &answers, "No", {"Yes", "Later"});
    alert->show();
    advance(0.5);
    // The button frames are read next, so any pending layout has to run first.
    w->layoutIfNeeded();
    // Three buttons stack, the cancel button last.
    vk::Button* yes = alert->buttonAt(1);
    vk::Button* no = alert->buttonAt(0);
    ASSERT_NE(nullptr, yes);
    EXPECT_LT(yes->frame().origin.y, no->frame().origin.y);
    EXPECT_EQ(yes->frame().origin.x, no->frame().origin.x);
    EXPECT_TRUE(tap(w, Point(5, 5))) << "the dimmed window takes taps beside the alert";
    EXPECT_EQ(std::vector<std::string>{"presented"}, answers.log);
    // Converted to window coordinates once, before the first tap, so that both taps land on the
    // same point even while the alert is closing.
    Point const centre = yes->convertToWindow(Point(yes->bounds().size.width / 2, yes->bounds().size.height / 2));
    EXPECT_TRUE(tap(w, centre));
    EXPECT_TRUE(tap(w, centre)) << "a second tap during the fade changes nothing";
    advance(0.5);
    EXPECT_EQ((std::vector<std::string>{"presented", "clicked 1", "will 1", "did 1"}), answers.log);
    platform::CallRecord shown;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &shown));
    EXPECT_EQ(-1, shown.arguments.getInt("answer"));
    platform::CallRecord clicked;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "clickedButton", &clicked));
    EXPECT_EQ(1, clicked.arguments.getInt("buttonIndex"));
    // The id ties the recorded click to the alert that was shown.
    EXPECT_EQ(shown.arguments.getInt("id"), clicked.arguments.getInt("id"));
    EXPECT_TRUE(w->subviews().empty());
}

TEST_F(Alerts, TwoButtonsSideBySideAndRoomForExtraViews)
{
    vk::Window* w = makeWindow();
    vk::AlertView* alert = vk::AlertView::create("Name", "", nullptr, "Cancel", {"OK"});
    // The frame is set before show and its height of 200 acts as a lower bound. The extra view
    // covers y 60 to 90, so the buttons must fit between 90 and 200.
    alert->setFrame(Rect(0, 0, 284, 200));
    vk::View* extra = vk::View::create(Rect(12, 60, 260, 30));
    extra->setTag(365);
    alert->addSubview(extra);
    alert->show();
    w->layoutIfNeeded();
    EXPECT_EQ(200, alert->bounds().size.height) << "the frame asked for is kept where larger";
    EXPECT_EQ(extra, w->viewWithTag(365));
    vk::Button* cancel = alert->buttonAt(0);
    vk::Button* ok = alert->buttonAt(1);
    EXPECT_EQ(cancel->frame().origin.y, ok->frame().origin.y);
    EXPECT_LT(cancel->frame().origin.x, ok->frame().origin.x) << "cancel on the left";
    EXPECT_LE(ok->frame().maxY(), 200);
    EXPECT_GE(cancel->frame().minY(), extra->frame().maxY());
}

// Counts the presses of a button.
class Presses : public cocos2d::CCObject {
public:
    // The new object belongs to the autorelease pool, so a caller that drains the pool must retain
    // it first.
    static Presses* create()
    {
        auto* p = new Presses();
        p->autorelease();
        return p;
    }
    void pressed(cocos2d::CCObject*) { ++count; }
    int count = 0;
};

// An alert is modal: the key presses its cancel button, or does nothing when it has none, and
// never reaches the page below.
TEST_F(Alerts, TheBackKeyStopsAtAnAlert)
{
    installAlerts();
    vk::Window* w = makeWindow();
    Presses* below = Presses::create();
    vk::Button* back = vk::Button::create(Rect(10, 10, 40, 30));
    back->addTarget(below, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
    // Makes this button the one the back key would press, so its count rises if a key gets past
    // the alert.
    back->setAnswersBack(true);
    w->addSubview(back);
    // An empty cancel title gives an alert without a cancel button. The key is still taken, but
    // nothing closes.
    vk::AlertView* sure = vk::AlertView::create("Sure?", "", nullptr, "", {"Yes"});
    sure->show();
    advance(0.5);
    EXPECT_TRUE(w->handleBack());
    EXPECT_TRUE(sure->isVisible()) << "no cancel button to press";
    EXPECT_EQ(0, below->count);
    vk::AlertView* quit = vk::AlertView::create("Quit?", "", nullptr, "No", {"Yes"});
    // The first alert goes before the second is shown, so the next key can meet just the one with
    // a cancel button.
    sure->dismiss(0, false);
    quit->show();
    advance(0.5);
    EXPECT_TRUE(w->handleBack());
    advance(0.5);
    EXPECT_FALSE(quit->isVisible()) << "cancelled";
    EXPECT_EQ(0, below->count);
}

}  // namespace
