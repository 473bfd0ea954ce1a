/*
 * Checks that local notifications are scheduled and cancelled, that prompt dialogs turn a button
 * index into saved state, and that the prompt record survives encoding. Dialog cases drive the
 * DialogManager singleton: a listener is set first, then a state, and a click then reports to the
 * listener, changes the state and writes a file. The clock stays at kStart throughout, so expected
 * times are plain sums. The singleton outlives a test, so the fixture resets it on both sides.
 */
#include <string>
#include <vector>

#include "service_fixture.h"
#include "zkutil/dialog_manager.h"
#include "zkutil/local_notification.h"
#include "zkutil/prompt_state.h"

using zkutil::DialogManager;
using zkutil::IDialogListener;
using zkutil::PromptState;

namespace {

class Answers : public IDialogListener {
public:
    // The log is borrowed, not owned. It has to be alive whenever a click can still reach this
    // listener.
    Answers(DialogType type, std::vector<int>* log) : IDialogListener(type), m_log(log) {}
    void onDialogButtonClicked(int index) override { m_log->push_back(index); }

private:
    std::vector<int>* m_log;
};

class DialogTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Reset runs after the base set-up, when the fresh platform and the temporary folders are
        // in place. TearDown undoes the two steps in reverse order.
        DialogManager::sharedInstance()->reset();
    }
    void TearDown() override
    {
        DialogManager::sharedInstance()->reset();
        ServiceTest::TearDown();
    }
};

}  // namespace

TEST_F(DialogTest, NotificationsScheduleFromNowAndCancelAllTakesTheShellsReminderToo)
{
    // The shell's reminder, scheduled by other code with a badge.
    platform::LocalNotification reminder;
    // Twelve hours ahead, so it is due after the one-hour notification below. That one is
    // therefore expected at pending[0] although it is scheduled second.
    reminder.fireDate = kStart + 43200;
    reminder.badgeNumber = 1;
    platform::notifications().schedule(reminder);
    zkutil::LocalNotification::schedule(3600, "Open", "Your reward waits", "chime.caf");
    auto pending = platform::notifications().pending();
    ASSERT_EQ(2u, pending.size());
    EXPECT_DOUBLE_EQ(kStart + 3600, pending[0].fireDate);
    EXPECT_EQ("Open", pending[0].action);
    EXPECT_EQ("Your reward waits", pending[0].body);
    EXPECT_EQ("chime.caf", pending[0].soundName);
    EXPECT_EQ(0, pending[0].badgeNumber);

    // The reminder went straight to the platform, not through zkutil, and is still expected to go.
    zkutil::LocalNotification::cancelAll();
    EXPECT_TRUE(platform::notifications().pending().empty());

    // Zero seconds: due at once, so it has fired and is no longer pending.
    zkutil::LocalNotification::schedule(0, "Open", "Now", "");
    platform::CallRecord scheduled;
    ASSERT_TRUE(recorder().last("notifications", "schedule", &scheduled));
    // The fallback of -1 differs from the expected 0, so a record without a delay fails here.
    EXPECT_DOUBLE_EQ(0.0, scheduled.arguments.getDouble("delay", -1));
    EXPECT_TRUE(platform::notifications().pending().empty());
}

TEST_F(DialogTest, ButtonsRescheduleOrDisableByTypeAndTheFileAppearsOnlyAfterAnAnswer)
{
    DialogManager* d = DialogManager::sharedInstance();
    d->init(4242);
    EXPECT_EQ(4242, d->getStoreApplicationId());
    EXPECT_EQ(1800, d->getIntervals(1)[0]);
    EXPECT_EQ(1200, d->getIntervals(2)[0]);

    // Expected effect of one click. Type 1 button 3 does neither: the time stays 0 and the flag
    // stays 1, yet the listener is told and the file is written.
    const struct {
        int type;
        int button;
        bool reschedules;
        bool disables;
    } cases[] = {
        {1, 0, true, false}, {1, 1, true, false}, {1, 2, true, false}, {1, 3, false, false}, {0, 0, false, true},
        {0, 1, true, false}, {0, 2, true, false}, {2, 0, false, true}, {3, 0, false, true},  {3, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " button " + std::to_string(c.button));
        std::vector<int> answers;
        // The test never deletes the listener it passes in. The previous row's listener still
        // points at a vector that is gone, so it has to be replaced before the next click.
        d->setListener(new Answers(static_cast<IDialogListener::DialogType>(c.type), &answers));
        PromptState start;
        // The flag starts at 1 so that a button which disables the prompt shows as a change to 0.
        start.flag = 1;
        d->setState(start);
        const std::string file = stateFile("dialog_" + std::to_string(c.type) + ".cfg");
        // An earlier row of the same type may have left this file. Removing it proves that the
        // click below writes it.
        std::remove(file.c_str());
        EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(file));
        d->onButtonClicked(c.button);
        EXPECT_EQ(std::vector<int>{c.button}, answers);
        // For type 1 the first interval is 1800, so buttons 0 to 2 give 1709625600 + 1800 =
        // 1709627400.
        EXPECT_EQ(
            c.reschedules ? static_cast<uint32_t>(kStart) + static_cast<uint32_t>(d->getIntervals(c.type)[0]) : 0u,
            d->getState().nextTime);
        EXPECT_EQ(c.disables ? 0 : 1, d->getState().flag);
        EXPECT_TRUE(cocos2d::CCFileUtils::fileExists(file));
    }
    // Setting the listener it already has keeps it.
    std::vector<int> kept;
    IDialogListener* same = new Answers(IDialogListener::DialogType2, &kept);
    d->setListener(same);
    // Letting go of the old listener before taking the new one would destroy this object, and the
    // click below would reach a dead listener.
    d->setListener(same);
    d->onButtonClicked(1);
    EXPECT_EQ(std::vector<int>{1}, kept);

    d->setListener(nullptr);
    const std::string file = stateFile("dialog_0.cfg");
    // The type 0 rows above left this file in the folder.
    std::remove(file.c_str());
    d->onButtonClicked(1);
    EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(file)) << "without a listener nothing happens";
}

TEST_F(DialogTest, ShowCountPicksTheIntervalAndTheAlertAnswersThroughThePlatform)
{
    DialogManager* d = DialogManager::sharedInstance();
    d->init(1);
    std::vector<int> answers;
    d->setListener(new Answers(IDialogListener::DialogType0, &answers));
    PromptState state;
    state.count = 7;
    d->setState(state);
    d->onButtonClicked(1);
    // With a count of 7 the wait is 604800 seconds, which is seven days.
    EXPECT_EQ(static_cast<uint32_t>(kStart) + 604800u, d->getState().nextTime);

    auto* alerts = new platform::DesktopAlertViews();
    // The answer is scripted before the service is handed over, since installService takes
    // ownership through the unique_ptr.
    alerts->scriptAnswer(2);
    platform::installService<platform::IAlertViews>(std::unique_ptr<platform::IAlertViews>(alerts));
    d->showDialog("Title", "Message", "No", "Yes", "Later");
    platform::CallRecord shown;
    ASSERT_TRUE(recorder().last("alerts", "show", &shown));
    EXPECT_EQ((std::vector<std::string>{"Yes", "Later"}), shown.arguments.getList("otherButtons"));
    platform::pumpCallbacks();
    // The 1 comes from the direct click above, the 2 from the alert once the callbacks have been
    // pumped.
    EXPECT_EQ((std::vector<int>{1, 2}), answers);
}

TEST(PromptStateTest, RecordLayoutAndDamagedFiles)
{
    PromptState s;
    s.version = PromptState::kVersion;
    s.flag = 1;
    // This is above the largest signed 32-bit value, 2147483647, so it also shows that the time is
    // kept unsigned.
    s.nextTime = 0xF0000001u;  // after 2038
    s.count = 3;
    const std::string bytes = s.encode();
    ASSERT_EQ(13u, bytes.size());
    // Four bytes of version, one of flag, four of time and four of count make 13. Numbers are
    // stored low byte first: 0xF0000001 becomes 01 00 00 f0. The explicit length is needed because
    // the text contains zero bytes.
    EXPECT_EQ(std::string("\x00\x00\x40\x3f\x01\x01\x00\x00\xf0\x03\x00\x00\x00", 13), bytes);
    PromptState back;
    ASSERT_TRUE(back.decode(bytes));
    EXPECT_EQ(0xF0000001u, back.nextTime);
    EXPECT_EQ(3u, back.count);
    EXPECT_EQ(1, back.flag);

    PromptState versionOnly;
    EXPECT_EQ(4u, versionOnly.encode().size()) << "another version writes only the version";
    // In order: empty, one byte short, one byte long, version only, and the right size with a
    // different version. Decoding has to refuse each one before it changes a field, which the
    // count of 99 shows.
    for (const std::string& bad : {std::string(), bytes.substr(0, 12), bytes + "x", versionOnly.encode(),
                                   std::string("\x00\x00\x80\x3f", 4) + bytes.substr(4)}) {
        PromptState untouched;
        untouched.count = 99;
        EXPECT_FALSE(untouched.decode(bad));
        EXPECT_EQ(99u, untouched.count);
    }
    // Both sums leave the unsigned 32-bit range and are clamped instead of wrapping: the first
    // stops at the maximum, and 10 - 20 stops at 0.
    EXPECT_EQ(0xffffffffu, PromptState::later(0xfffffff0u, 86400));
    EXPECT_EQ(0u, PromptState::later(10, -20));
}
