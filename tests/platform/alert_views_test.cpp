/*
 * Checks how alerts are answered without a user. Each `show()` takes the next scripted button, or
 * the cancel button when the script is empty, and the answer reaches the listener only when
 * `platform::pumpCallbacks()` runs. The fixture installs a new service for every test and keeps a
 * plain pointer to it for scripting. Shows and clicks are also read back from the call recorder.
 */
#include <utility>
#include <vector>

#include "platform_fixture.h"

namespace {

using platform::AlertView;
using platform::DesktopAlertViews;

class Answers : public platform::AlertViewListener {
public:
    void onAlertViewButtonClicked(int alertId, int buttonIndex) override
    {
        got.emplace_back(alertId, buttonIndex);
        // Runs inside the delivery round, after the answer is stored, so a test can show alerts or
        // forget listeners in the middle of a round.
        if (onAnswer) onAnswer();
    }
    std::vector<std::pair<int, int>> got;
    std::function<void()> onAnswer;
};

class AlertViewsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        auto views = std::make_unique<DesktopAlertViews>();
        // Taken before the move below, which hands ownership to the platform and leaves `views`
        // empty.
        alerts = views.get();
        platform::installService<platform::IAlertViews>(std::move(views));
    }

    // Its buttons are numbered from the cancel button: 0 is "No", 1 is "Yes", 2 is "Later".
    static AlertView rateMe()
    {
        AlertView a;
        a.title = "Rate";
        a.message = "Do you like it?";
        a.cancelButton = "No";
        a.otherButtons = {"Yes", "Later"};
        return a;
    }

    DesktopAlertViews* alerts = nullptr;
    Answers listener;
};

TEST_F(AlertViewsTest, AnswersComeFromTheScriptInOrderThenDefaultToCancel)
{
    alerts->scriptAnswer(2);
    alerts->scriptAnswer(1);
    int first = alerts->show(rateMe(), &listener);
    int second = alerts->show(rateMe(), &listener);
    int third = alerts->show(rateMe(), &listener);
    EXPECT_TRUE(listener.got.empty()) << "answers wait for the next frame";

    platform::pumpCallbacks();
    std::vector<std::pair<int, int>> expected = {{first, 2}, {second, 1}, {third, 0}};
    EXPECT_EQ(expected, listener.got);
    EXPECT_EQ(0u, alerts->openAlerts());

    auto shows = recorder().records("alerts", "show");
    ASSERT_EQ(3u, shows.size());
    EXPECT_EQ("Rate", shows[0].arguments.getString("title"));
    EXPECT_EQ("No", shows[0].arguments.getString("cancelButton"));
    EXPECT_EQ((std::vector<std::string>{"Yes", "Later"}), shows[0].arguments.getList("otherButtons"));
    EXPECT_TRUE(shows[0].arguments.getBool("scripted"));
    EXPECT_FALSE(shows[2].arguments.getBool("scripted"));
    EXPECT_EQ(3u, recorder().count("alerts", "clickedButton"));
}

TEST_F(AlertViewsTest, OutOfRangeScriptedAnswerFallsBackToButtonZero)
{
    testsupport::LogCapture log;
    alerts->scriptAnswer(3);  // buttons 0..2
    int id = alerts->show(rateMe(), &listener);
    platform::pumpCallbacks();
    ASSERT_EQ(1u, listener.got.size());
    EXPECT_EQ(std::make_pair(id, 0), listener.got[0]);
    EXPECT_TRUE(log.contains("scripted answer 3"));
}

TEST_F(AlertViewsTest, UnansweredAlertsStayOpen)
{
    // A scripted -1 means that nobody answers. The second alert has no script left, but it has no
    // button to fall back on either, so both stay open.
    alerts->scriptAnswer(-1);
    alerts->show(rateMe(), &listener);
    AlertView noButtons;
    noButtons.title = "Wait";
    alerts->show(noButtons, &listener);
    platform::pumpCallbacks();
    EXPECT_TRUE(listener.got.empty());
    EXPECT_EQ(2u, alerts->openAlerts());
}

TEST_F(AlertViewsTest, ForgottenListenerHearsNothing)
{
    alerts->show(rateMe(), &listener);
    alerts->forgetListener(&listener);
    platform::pumpCallbacks();
    EXPECT_TRUE(listener.got.empty());
    // The click is still recorded; only the call to the listener is dropped.
    EXPECT_EQ(1u, recorder().count("alerts", "clickedButton"));
}

TEST_F(AlertViewsTest, AlertShownFromAnAnswerWaitsForTheNextRound)
{
    Answers second;
    Answers first;
    // Changes both sides of a running round: it adds an alert for `second` and removes `listener`,
    // whose answer is due in the same round. The first must wait for the next pump and the other
    // must never arrive.
    first.onAnswer = [&] {
        alerts->show(rateMe(), &second);
        // Another listener going away during the round is not called any more.
        alerts->forgetListener(&listener);
    };
    alerts->show(rateMe(), &first);
    alerts->show(rateMe(), &listener);
    platform::pumpCallbacks();
    EXPECT_EQ(1u, first.got.size());
    EXPECT_TRUE(listener.got.empty());
    EXPECT_TRUE(second.got.empty());
    platform::pumpCallbacks();
    EXPECT_EQ(1u, second.got.size());
}

}  // namespace
