/*
 * Drives the application controller through launch, resigning, background, foreground, activation
 * and termination, and checks what happens and in which order. Order is observed in two ways:
 * platform services write to one shared call log, and replaced shell hooks append to a local list
 * of steps. The director, the installed services, the hooks and the file paths are shared state,
 * so a test first launches, then swaps hooks or clears the log, and only then triggers the event
 * it examines. Later tests cover reminder times, the choice of HD assets, orientation and the
 * device language, partly through plain functions without a launch.
 */
#include <algorithm>

#include "game/scenes/splashscene.h"
#include "reminder_notification.h"
#include "shell_test_support.h"
#include "zkutil/config.h"
#include "zkutil/local_notification.h"

using namespace cocos2d;
using shelltest::ShellTest;

namespace {

// Counts scheduler ticks while alive in a scene.
class TickCounter : public CCNode {
public:
    // Returns an autoreleased node, so the caller has to add it to a parent before the pool is
    // drained.
    static TickCounter* create()
    {
        TickCounter* n = new TickCounter();
        n->autorelease();
        return n;
    }
    void onEnter() override
    {
        // The base call comes first because it brings the node into its running state; the update
        // is scheduled on top of that.
        CCNode::onEnter();
        scheduleUpdate();
    }
    void update(ccTime) override { ++ticks; }
    int ticks = 0;
};

// The counter is borrowed, not owned. The director runs the task in a later frame, so the integer
// must outlive the queue entry.
class CountingTask : public CCSelector {
public:
    explicit CountingTask(int* counter) : m_counter(counter) {}
    void run() override { ++*m_counter; }

private:
    int* m_counter;
};

// A badge that remembers whether the director was paused when it was set.
class WatchingBadge : public platform::DesktopApplicationBadge {
public:
    void setNumber(int number) override
    {
        // Sampled before the base class does the real work. One entry is added per call, so the
        // length of the list also tells how often the badge was set.
        pausedAtSet.push_back(CCDirector::sharedDirector()->isPaused());
        platform::DesktopApplicationBadge::setNumber(number);
    }
    std::vector<bool> pausedAtSet;
};

}  // namespace

TEST_F(ShellTest, LaunchPausesThenClearsBadgeAndRegistersWithThePublisherLast)
{
    // Has to be set before `launch()`, which acts on it. The fixture notes the requested seconds
    // in `slept`, so the test can check the delay of 3.
    launchDelay = true;
    launch();

    EXPECT_EQ(slept, std::vector<double>{3.0});
    // The whole log is compared, so an additional call fails the test just as a wrong order does.
    const std::vector<std::string> expected = {"application.didFinishLaunching", "test.sleep", "badge.setNumber",
                                               "notifications.cancelAll", "publisher.setAppKey"};
    EXPECT_EQ(calls(), expected);
    platform::CallRecord badge;
    ASSERT_TRUE(platform::CallRecorder::shared().last("badge", "setNumber", &badge));
    // The default of -1 keeps a missing argument from passing as the expected 0.
    EXPECT_EQ(badge.arguments.getInt("number", -1), 0);

    // A cast to a reference throws if some other publisher service is installed, so no null check
    // is needed.
    auto& sdk = dynamic_cast<platform::DesktopPublisherSdk&>(platform::publisherSdk());
    EXPECT_TRUE(sdk.isRegistered());
    EXPECT_EQ(sdk.appKey(), "7pRwQx2vLe");
    EXPECT_EQ(sdk.appSecret(), "5c9934d1749ccfb45b3ee532509a590e");

    // Window, landscape root view controller on the GL view, status bar hidden.
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->bounds.size.width, 480);
    EXPECT_EQ(controller->window()->bounds.size.height, 320);
    EXPECT_EQ(controller->window()->rootViewController, controller->viewController());
    EXPECT_TRUE(controller->window()->keyAndVisible);
    // Compares addresses: the controller has to show the one shared GL view, not an equal one.
    EXPECT_EQ(controller->viewController()->view(), &CCEGLView::sharedOpenGLView());
    EXPECT_TRUE(controller->viewController()->wantsFullScreenLayout());
    EXPECT_TRUE(controller->glViewAttributes().multipleTouchEnabled);
    EXPECT_EQ(controller->glViewAttributes().depthBits, 16);
    EXPECT_TRUE(controller->isStatusBarHidden());
}

// A publisher SDK that notes what the engine had done when the application registered.
class WatchingPublisher : public platform::DesktopPublisherSdk {
public:
    // Takes its samples before handing on to the base class, so they show the state in which the
    // registration arrived.
    bool setAppKey(const std::string& key, const std::string& secret) override
    {
        CCDirector* director = CCDirector::sharedDirector();
        framesDrawnAtRegistration = static_cast<int>(director->getTotalFrames());
        loopStartedAtRegistration = CCDirectorCaller::hasStarted();
        return platform::DesktopPublisherSdk::setAppKey(key, secret);
    }
    // Starts at -1 so that a registration that never happened can't be taken for one at frame 0.
    int framesDrawnAtRegistration = -1;
    bool loopStartedAtRegistration = false;
};

// Does not use the fixture's `launch()`. It assembles paths, services, delegate, controller and
// host by hand, since here the host is to make the launch call and run the loop.
TEST_F(ShellTest, LaunchThroughTheHostIsOneCallBeforeTheFirstFrame)
{
    CCFileUtils::setResourcePath(std::string(KELMORA_SOURCE_DIR) + "/Resources/");
    CCFileUtils::setWriteablePath(data.path() + "/");
    auto deviceInfo = std::make_unique<platform::DesktopDeviceInfo>();
    ASSERT_TRUE(deviceInfo->setProfile("phone"));
    platform::installService<platform::IDeviceInfo>(std::move(deviceInfo));
    auto publisher = std::make_unique<WatchingPublisher>();
    // The raw pointer is taken before ownership moves to the service registry; afterwards
    // `publisher` is empty.
    WatchingPublisher* watching = publisher.get();
    platform::installService<platform::IPublisherSdk>(std::move(publisher));

    delegate = std::make_unique<AppDelegate>();
    AppControllerOptions options;
    options.launchDelay = true;
    options.sleep = [this](double s) {
        slept.push_back(s);
        // Writing the sleep to the platform log places it in sequence with the other calls, which
        // `slept` alone can't show.
        platform::recordCall("test", "sleep");
    };
    controller = std::make_unique<AppController>(options);
    AppHostBridge bridge(*controller);
    CCHostOptions hostOptions;
    hostOptions.headless = true;
    hostOptions.device = "phone";
    // The script below acts at frames 1 and 2, so three frames leave room for both steps before
    // the host ends the run.
    hostOptions.frames = 3;
    CCHost host(hostOptions);
    host.setListener(&bridge);
    CCInputScript script;
    ASSERT_TRUE(script.parse("@1\nresign\n@2\nactivate\n", nullptr));
    host.setScript(script);

    ASSERT_EQ(host.run(delegate->application()), kCCHostExitOk);

    EXPECT_EQ(slept, std::vector<double>{3.0});
    EXPECT_TRUE(controller->isLaunched());
    EXPECT_EQ(watching->framesDrawnAtRegistration, 0);
    // Together with the frame count of 0 this pins the moment: the loop is already started, but
    // nothing has been drawn.
    EXPECT_TRUE(watching->loopStartedAtRegistration);
    // The launch, then the host's lifecycle steps through the controller.
    // Becoming active collects the offer wall's points (the service starts on first use).
    const std::vector<std::string> expected = {"application.didFinishLaunching",
                                               "test.sleep",
                                               "badge.setNumber",
                                               "notifications.cancelAll",
                                               "publisher.setAppKey",
                                               "application.willResignActive",
                                               "application.didBecomeActive",
                                               "offerwall.start",
                                               "offerwall.queryPoints",
                                               "badge.setNumber",
                                               "notifications.cancelAll",
                                               "application.willTerminate"};
    EXPECT_EQ(calls(), expected);
    EXPECT_NE(dynamic_cast<SplashScene*>(CCDirector::sharedDirector()->getRunningScene()), nullptr);
    // The input dispatcher and the renderer are global to the process; removing them keeps this
    // run of the host from affecting later tests.
    CCIMEDispatcher::purgeSharedDispatcher();
    CCGLRenderer::uninstall();
}

TEST_F(ShellTest, LaunchSetsUpTheDirectorAndRunsTheSplash)
{
    launch();
    EXPECT_TRUE(slept.empty());
    EXPECT_TRUE(CCDirectorCaller::hasStarted());
    EXPECT_TRUE(director->isAnimating());
    EXPECT_EQ(director->getOpenGLView(), &CCEGLView::sharedOpenGLView());
    EXPECT_FALSE(director->isDisplayFPS());
    EXPECT_EQ(director->getProjection(), kCCDirectorProjection2D);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);

    // The director switches to a new scene at the start of a frame, so the running scene can be
    // read only after one has passed. A step of 0 does this without advancing time.
    frame(0);
    SplashScene* splash = dynamic_cast<SplashScene*>(director->getRunningScene());
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->getChildByTag(SplashScene::kLogoTag), nullptr);
    // The user profile was loaded (and, being new, written).
    EXPECT_TRUE(CCFileUtils::fileExists(data.path() + "/savegames/profile"));
}

TEST_F(ShellTest, ResignPausesTheDirectorAndActivateResumesThenClearsBadgeAndNotifications)
{
    auto badge = std::make_unique<WatchingBadge>();
    // Kept because the installation below moves the badge into the registry.
    WatchingBadge* watching = badge.get();
    launch();
    // Installed after the launch on purpose: the launch sets the badge too, and `pausedAtSet`
    // should hold just the entry from the activation.
    platform::installService<platform::IApplicationBadge>(std::move(badge));
    frame(0);
    TickCounter* counter = TickCounter::create();
    director->getRunningScene()->addChild(counter);
    frames(3);
    ASSERT_EQ(counter->ticks, 3);

    // Gives the activation something to cancel, so the count of 1 checked below shows that the
    // cancellation reached a real entry.
    platform::notifications().schedule(makeReminderNotification(platform::wallClock().now(), 9));
    // Drops the calls of the launch and of the scheduling above; the expected list starts at the
    // resign.
    platform::CallRecorder::shared().clear();

    controller->applicationWillResignActive();
    EXPECT_TRUE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    int taskRuns = 0;
    CountingTask* task = new CountingTask(&taskRuns);
    director->queueSelector(task);
    // Gives up the test's own reference. The queue keeps the task alive until it runs after the
    // resume.
    task->release();
    const unsigned drawnBefore = director->getTotalFrames();
    // Eight frames at the slower interval of 0.25 seconds. Paused means that updates and queued
    // tasks wait while drawing goes on, so the frame total rises by 8 and the tick count stays at
    // 3.
    frames(8, 0.25);
    EXPECT_EQ(counter->ticks, 3);
    EXPECT_EQ(taskRuns, 0);
    EXPECT_EQ(director->getTotalFrames(), drawnBefore + 8);  // still drawn

    // These 30 seconds must not turn up as one huge step; the delta time at the end of the test
    // checks that.
    clock->advance(30);  // time spent inactive
    controller->applicationDidBecomeActive();
    EXPECT_FALSE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    // The single entry `false` says two things: the badge was set once, and the director was
    // running again by then.
    ASSERT_EQ(watching->pausedAtSet, std::vector<bool>{false});  // resumed before the badge
    const std::vector<std::string> expected = {"application.willResignActive",
                                               "application.didBecomeActive",
                                               "offerwall.start",
                                               "offerwall.queryPoints",
                                               "badge.setNumber",
                                               "notifications.cancelAll"};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(watching->number(), 0);
    platform::CallRecord cancel;
    ASSERT_TRUE(platform::CallRecorder::shared().last("notifications", "cancelAll", &cancel));
    EXPECT_EQ(cancel.arguments.getInt("cancelled"), 1);
    EXPECT_TRUE(platform::notifications().pending().empty());

    // One frame after the resume runs the waiting task once and moves the counter from 3 to 4, so
    // neither was lost and no missed ticks were made up.
    frame(1.0 / 60);
    EXPECT_EQ(taskRuns, 1);
    EXPECT_EQ(counter->ticks, 4);
    // The inactive time never reaches a frame.
    EXPECT_LE(director->getDeltaTime(), 1.0f / 60 + 1e-4f);
}

// A local time of going to the background, the delay in seconds expected for it, and the local
// minute at which the reminder should then fire.
struct ReminderCase {
    const char* localTime;
    double delay;
    const char* fireLocal;
};

class ReminderTest : public ShellTest, public ::testing::WithParamInterface<ReminderCase> {};

TEST_P(ReminderTest, BackgroundSchedulesOneReminder)
{
    launch("phone", GetParam().localTime);
    frames(2);
    // Leaves only what the background step schedules, so the count of exactly one below means
    // something.
    platform::CallRecorder::shared().clear();

    controller->applicationDidEnterBackground();

    const auto scheduled = platform::CallRecorder::shared().records("notifications", "schedule");
    ASSERT_EQ(scheduled.size(), 1u);
    const platform::CallArgs& a = scheduled[0].arguments;
    EXPECT_NEAR(a.getDouble("delay"), GetParam().delay, 1e-6);
    // The first 16 characters are date, hour and minute, as in `2024-03-05 23:59`; seconds are
    // left out of the comparison.
    EXPECT_EQ(a.getString("fireDateLocal").substr(0, 16), GetParam().fireLocal);
    EXPECT_EQ(a.getInt("badge"), 1);
    EXPECT_EQ(a.getString("body"), "Your townsfolk are waiting for you!");
    EXPECT_EQ(a.getString("action"), "打开");
    EXPECT_EQ(a.getString("sound"), platform::kDefaultNotificationSound);
    EXPECT_EQ(platform::notifications().pending().size(), 1u);
}

// The rows sit on both sides of the limits at 12 and 22 o'clock and at the turn of the year. Only
// the hour sets the delay, so minutes carry over: 21:59 plus 46800 seconds, or 13 hours, fires at
// 10:59 and not at 10:00.
INSTANTIATE_TEST_SUITE_P(LocalHours, ReminderTest,
                         ::testing::Values(ReminderCase{"2024-03-05 11:59", 43200, "2024-03-05 23:59"},
                                           ReminderCase{"2024-03-05 12:00", 79200, "2024-03-06 10:00"},
                                           ReminderCase{"2024-03-05 21:59", 46800, "2024-03-06 10:59"},
                                           ReminderCase{"2024-03-05 22:00", 43200, "2024-03-06 10:00"},
                                           ReminderCase{"2024-12-31 00:00", 43200, "2024-12-31 12:00"},
                                           ReminderCase{"2024-12-31 23:59", 43200, "2025-01-01 11:59"}));

TEST(ReminderDelay, EveryHourOfTheDay)
{
    for (int h = 0; h < 24; ++h) {
        // From 12 to 21 o'clock the delay reaches to the hour of 10 on the next day, which is 34
        // hours after midnight: at 12 it is 22 hours, or 79200 seconds, and at 21 it is 13 hours.
        // Other hours wait a flat 12 hours.
        const double expected = (h >= 12 && h <= 21) ? (34 - h) * 3600.0 : 43200.0;
        EXPECT_EQ(reminderDelayForHour(h), expected) << "hour " << h;
    }
}

TEST_F(ShellTest, ReminderTextFollowsTheDeviceLanguage)
{
    launch("phone", "2024-03-05 15:00", "de_DE");
    controller->applicationDidEnterBackground();
    platform::CallRecord r;
    ASSERT_TRUE(platform::CallRecorder::shared().last("notifications", "schedule", &r));
    EXPECT_EQ(r.arguments.getString("body"), "Deine Bürger warten auf dich!");
}

TEST_F(ShellTest, BackgroundStopsTheLoopThenSavesAndSchedulesInOrder)
{
    launch();
    frame(0);
    std::vector<std::string> steps;
    ShellHooks& hooks = shellHooks();
    hooks.scheduleDailyRewardNotification = [&] {
        // The label depends on the state of the loop, so the plain `daily` expected below proves
        // that the loop had stopped before this first step.
        steps.push_back(director->isAnimating() ? "daily(animating)" : "daily");
    };
    hooks.isMapScene = [](CCScene*) { return true; };
    hooks.saveCurrentGame = [&](CCScene*) { steps.push_back("saveGame"); };
    hooks.pauseAudio = [&] { steps.push_back("pauseAudio"); };
    game::UserProfile::getInstance()->setVolumeMusic(0.25f);
    const std::string profilePath = game::UserProfile::getInstance()->getPath();

    controller->applicationDidEnterBackground();

    EXPECT_EQ(steps, (std::vector<std::string>{"daily", "saveGame", "pauseAudio"}));
    EXPECT_FALSE(director->isAnimating());
    // A second profile object reads the file again; asking the shared instance would only return
    // the value set in memory. The volume 0.25 is exact in binary, so storing it as a float loses
    // nothing.
    game::UserProfile stored(profilePath);
    ASSERT_TRUE(stored.load());
    EXPECT_FLOAT_EQ(stored.getVolumeMusic(), 0.25f);
    // The daily reward hook is replaced and schedules nothing, so this one record is the shell's
    // own reminder.
    EXPECT_EQ(platform::CallRecorder::shared().count("notifications", "schedule"), 1u);

    // Stopped: the loop draws nothing until the foreground.
    const unsigned drawn = director->getTotalFrames();
    // Unlike the pause after a resign, where frames are still drawn, a stopped loop ignores these
    // calls.
    frames(5);
    EXPECT_EQ(director->getTotalFrames(), drawn);
}

TEST_F(ShellTest, ReturnRunsTheForegroundStepsBeforeTheResume)
{
    launch();
    frame(0);
    std::vector<std::string> steps;
    // Adds the state of the director to each step name, so one list checks both the order of the
    // steps and the state in which each ran.
    auto state = [&](const char* step) {
        steps.push_back(std::string(step) + (director->isAnimating() ? "" : "(stopped)") +
                        (director->isPaused() ? "(paused)" : ""));
    };
    ShellHooks& hooks = shellHooks();
    // The scene running after launch plays the map here; the hooks recognise it by its address.
    CCScene* map = director->getRunningScene();
    hooks.isMapScene = [map](CCScene* s) { return s == map; };
    hooks.resumeAudio = [&] { state("resumeAudio"); };
    hooks.saveCurrentGame = [&](CCScene*) { state("saveGame"); };
    hooks.canReplaceAllUiStates = [&](CCScene*) { return true; };
    hooks.popAllUiStates = [&](CCScene*) { state("popAll"); };
    hooks.showMainMenu = [&](CCScene*) { state("mainMenu"); };
    hooks.showDailyRewardIfReady = [&] { state("dailyReward"); };
    hooks.isInterstitialScene = [map](CCScene* s) { return s == map; };
    hooks.finishInterstitial = [&](CCScene*) { state("finishInterstitial"); };
    hooks.collectOfferWallPoints = [&] { state("offerWall"); };

    // The platform's order: resign, background, foreground, become active.
    controller->applicationWillResignActive();
    controller->applicationDidEnterBackground();
    // The background step saves the game as well, and that entry must not mix with the steps of
    // the return.
    steps.clear();
    controller->applicationWillEnterForeground();
    controller->applicationDidBecomeActive();

    // No entry says `(stopped)`, so the loop has been restarted before the first foreground step.
    // The foreground steps still run paused, while `offerWall` is bare because the activation
    // resumes the director before collecting.
    const std::vector<std::string> expected = {
        "resumeAudio(paused)", "saveGame(paused)",           "popAll(paused)", "mainMenu(paused)",
        "dailyReward(paused)", "finishInterstitial(paused)", "offerWall"};
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(director->isAnimating());
    EXPECT_FALSE(director->isPaused());
}

TEST_F(ShellTest, ForegroundOutsideTheMapSavesNothingAndOnANonReplaceableScreenKeepsIt)
{
    launch();
    frame(0);
    int saves = 0, menus = 0, pops = 0;
    // The hook captures this by reference, so flipping it later moves the same session onto the
    // map without replacing the hook.
    bool onMap = false;
    ShellHooks& hooks = shellHooks();
    hooks.isMapScene = [&](CCScene*) { return onMap; };
    hooks.saveCurrentGame = [&](CCScene*) { ++saves; };
    hooks.canReplaceAllUiStates = [](CCScene*) { return false; };
    hooks.popAllUiStates = [&](CCScene*) { ++pops; };
    hooks.showMainMenu = [&](CCScene*) { ++menus; };

    controller->applicationDidEnterBackground();
    controller->applicationWillEnterForeground();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(menus, 0);

    onMap = true;
    controller->applicationDidEnterBackground();
    // Going to the background on the map saves too; resetting the count leaves the one save made
    // by the foreground step.
    saves = 0;
    controller->applicationWillEnterForeground();
    // A screen that can't be replaced blocks the popping of states and the menu, but not the save.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(pops, 0);
    EXPECT_EQ(menus, 0);
}

TEST_F(ShellTest, TerminationRunsItsSequenceAndSavesTheProfile)
{
    launch();
    std::vector<std::string> steps;
    ShellHooks& hooks = shellHooks();
    // Hooks are replaced after the launch, and no frame has run yet: termination must get through
    // its steps even before a first scene is shown.
    hooks.scheduleDailyRewardNotification = [&] { steps.push_back("daily"); };
    hooks.destroyAudio = [&] { steps.push_back("destroyAudio"); };
    hooks.destroyFeatureConfiguration = [&] { steps.push_back("destroyConfig"); };
    game::UserProfile::getInstance()->setVolumeSfx(0.5f);

    controller->applicationWillTerminate();

    EXPECT_EQ(steps, (std::vector<std::string>{"daily", "destroyAudio", "destroyConfig"}));
    // Loaded afresh from disk, to show that the changed volume was written and not just held in
    // memory.
    game::UserProfile stored(game::UserProfile::getInstance()->getPath());
    ASSERT_TRUE(stored.load());
    EXPECT_FLOAT_EQ(stored.getVolumeSfx(), 0.5f);
}

TEST_F(ShellTest, TerminationOnTheMapSavesTheTown)
{
    // Closing the window goes straight to the termination: the running town is saved first.
    launch();
    frame(0);
    std::vector<std::string> steps;
    ShellHooks& hooks = shellHooks();
    CCScene* map = director->getRunningScene();
    hooks.isMapScene = [map](CCScene* s) { return s == map; };
    hooks.scheduleDailyRewardNotification = [&] { steps.push_back("daily"); };
    // The label also checks the argument: only the running map itself is recorded as `saveGame`.
    hooks.saveCurrentGame = [&](CCScene* s) { steps.push_back(s == map ? "saveGame" : "saveOther"); };
    hooks.destroyAudio = [&] { steps.push_back("destroyAudio"); };
    controller->applicationWillTerminate();
    // The save falls between the notification and the destruction of the audio, so the town is
    // stored before the teardown begins.
    EXPECT_EQ(steps, (std::vector<std::string>{"daily", "saveGame", "destroyAudio"}));
}

TEST_F(ShellTest, CancellingLocalNotificationsTakesTheShellsReminderToo)
{
    launch();
    frames(2);
    controller->applicationDidEnterBackground();
    zkutil::LocalNotification::schedule(600, "Open", "Reward", "");
    // Two pending entries show that the helper and the shell schedule into the same service, which
    // is why cancelling through one also removes the reminder of the other.
    ASSERT_EQ(2u, platform::notifications().pending().size());
    zkutil::LocalNotification::cancelAll();
    EXPECT_TRUE(platform::notifications().pending().empty());
}

TEST_F(ShellTest, PlatformAnswersArriveWithTheFrames)
{
    launch();
    // The listener is passed by address and called in a later frame, so it has to stay alive until
    // then. The initial -1 means that no answer has arrived.
    struct Answer : platform::AlertViewListener {
        int button = -1;
        void onAlertViewButtonClicked(int, int index) override { button = index; }
    } answer;
    platform::AlertView alert;
    alert.cancelButton = "Later";
    alert.otherButtons = {"Rate"};
    auto* alerts = new platform::DesktopAlertViews();
    alerts->scriptAnswer(1);
    // Ownership goes to the registry here, while `alerts` remains usable as long as the service
    // stays installed.
    platform::installService<platform::IAlertViews>(std::unique_ptr<platform::IAlertViews>(alerts));
    alerts->show(alert, &answer);
    // `show` must return before the answer is delivered; the listener is called from the next
    // frame, never from inside the call.
    EXPECT_EQ(-1, answer.button);
    frame();
    EXPECT_EQ(1, answer.button);
}

TEST_F(ShellTest, TerminationDestroysTheFeatureConfigurationByDefault)
{
    launch();
    // Creates the instance first, as there would otherwise be nothing for the termination to
    // destroy. The hook keeps its default here, unlike in the sequence test above.
    zkutil::Config::sharedInstance();
    ASSERT_TRUE(zkutil::Config::hasInstance());
    controller->applicationWillTerminate();
    EXPECT_FALSE(zkutil::Config::hasInstance());
}

TEST_F(ShellTest, RemoteConfigurationUrlFromTheCommandLineElseFromTheConfiguration)
{
    testsupport::TempDir bundle;
    bundle.write("config.plist",
                 "<plist version=\"1.0\"><dict><key>online.plist.zk</key><dict><key>url</key>"
                 "<string>https://config.example/online.plist</string></dict></dict></plist>");
    cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
    // Discards a configuration that may already be loaded, so that the next access reads the file
    // just written.
    zkutil::Config::destroy();
    EXPECT_EQ("https://config.example/online.plist", SplashScene::remoteConfigurationUrl());
    SplashScene::setRemoteConfigurationUrl("http://127.0.0.1:9/o.plist");
    // The address set explicitly wins although the configuration still holds its own.
    EXPECT_EQ("http://127.0.0.1:9/o.plist", SplashScene::remoteConfigurationUrl());
    SplashScene::setRemoteConfigurationUrl("");
    // The instance holds values from the temporary bundle, so it is dropped before they can reach
    // another test.
    zkutil::Config::destroy();
}

// A device profile and its texture limit as input; the HD decision and the resulting design scale
// as expectation.
struct HDCase {
    const char* device;
    int maxTextureSize;
    bool hd;
    float designScale;
};

class HDTest : public ShellTest, public ::testing::WithParamInterface<HDCase> {};

TEST_P(HDTest, DecisionAtLaunch)
{
    // Must be set before the launch, since the decision between the two asset sizes is made there.
    maxTextureSize = GetParam().maxTextureSize;
    launch(GetParam().device);
    EXPECT_EQ(CCApplication::sharedApplication().shouldUseHDAssets(), GetParam().hd);
    EXPECT_EQ(director->getContentScaleFactor(), GetParam().hd ? 2.f : 1.f);
    EXPECT_EQ(director->isRetinaDisplay(), GetParam().hd);
    EXPECT_FLOAT_EQ(CCEGLView::sharedOpenGLView().getDesignScale(), GetParam().designScale);
    EXPECT_EQ(director->getWinSize().height, 320);
    if (!GetParam().hd) {
        // A refusal at launch is final: asking the director again fails too and leaves the scale
        // factor at 1.
        EXPECT_FALSE(director->enableRetinaDisplay(true));
        EXPECT_EQ(director->getContentScaleFactor(), 1.f);
    }
}

// `phone-hd` and `tablet` appear with 2048 and 1024 to show that the texture limit alone can turn
// HD off. `ipad1` and `ipod` stay without HD even at 4096, because their model is refused. The
// design scale of `tablet` is 2.4 either way, while that of `phone-hd` falls from 2 to 1.
INSTANTIATE_TEST_SUITE_P(Devices, HDTest,
                         ::testing::Values(HDCase{"phone", 2048, false, 1.f}, HDCase{"phone-hd", 2048, true, 2.f},
                                           HDCase{"phone5", 2048, true, 2.f}, HDCase{"tablet", 2048, true, 2.4f},
                                           HDCase{"ipad1", 4096, false, 2.4f}, HDCase{"ipod", 4096, false, 1.f},
                                           HDCase{"phone-hd", 1024, false, 1.f}, HDCase{"tablet", 1024, false, 2.4f}),
                         [](const auto& paramInfo) {
                             // The texture size is part of the name because two devices appear
                             // twice and gtest needs unique names. The hyphen is not allowed in
                             // them, so `phone-hd` with 1024 becomes `phone_hd_1024`.
                             std::string name = std::string(paramInfo.param.device) + "_" +
                                                std::to_string(paramInfo.param.maxTextureSize);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Takes hardware model identifiers, not the profile names used above: `iPod4,1` is refused, but
// the lower-case `ipod` is not. Among the iPads tested, `iPad1,1` is refused and `iPad2,1` is
// accepted.
TEST(HDModels, FirstGenerationIPadsAndIPodsAreRefused)
{
    EXPECT_TRUE(isModelRefusingHDAssets("iPad1,1"));
    EXPECT_TRUE(isModelRefusingHDAssets("iPod4,1"));
    EXPECT_TRUE(isModelRefusingHDAssets("iPod5,1"));
    EXPECT_FALSE(isModelRefusingHDAssets("iPad2,1"));
    EXPECT_FALSE(isModelRefusingHDAssets("iPhone4,1"));
    EXPECT_FALSE(isModelRefusingHDAssets("unknown"));
    EXPECT_FALSE(isModelRefusingHDAssets("ipod"));
}

TEST(ApplicationDeathTest, SecondInstanceStopsTheProgram)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in a child process, so the abort ends that one and the test goes on. The last
    // argument is a pattern that must appear in the child's error output.
    EXPECT_DEATH(
        {
            AppDelegate first;
            AppDelegate second;
        },
        "!sm_pSharedApplication");
}

TEST(RootViewControllerTest, LandscapeOnly)
{
    RootViewController vc;
    EXPECT_FALSE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientationPortrait));
    EXPECT_FALSE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientationPortraitUpsideDown));
    EXPECT_TRUE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientationLandscapeRight));
    EXPECT_TRUE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientationLandscapeLeft));
    EXPECT_FALSE(vc.shouldAutorotateToInterfaceOrientation(0));
    // A bit mask with one bit per orientation, numbered as in UIKit: landscape right is 3 and
    // landscape left is 4, so 8 + 16 = 24.
    EXPECT_EQ(vc.supportedInterfaceOrientations(), 24);
    EXPECT_TRUE(vc.shouldAutorotate());
}

TEST(DeviceLanguage, TwoLettersEachOrEnglish)
{
    struct Case {
        std::vector<std::string> languages;
        std::string country, language, expectedCountry;
    };
    // Language and country stand or fall together: `fr` without a country gives `en` and `EN`, not
    // a mixture. Only the first preferred language counts and is cut to its two letters, so
    // `zh-Hans` gives `zh`. The last entry is a single letter that takes two bytes in UTF-8, so
    // counting bytes would wrongly accept it.
    const std::vector<Case> cases = {
        {{"zh-Hans", "en"}, "TW", "zh", "TW"},
        {{"de"}, "DE", "de", "DE"},
        {{"fr"}, "", "en", "EN"},
        {{}, "US", "en", "EN"},
        {{"é"}, "FR", "en", "EN"},
    };
    for (const Case& c : cases) {
        // A fresh service for each case, so nothing set for the previous one remains.
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages(c.languages);
        locale->setCountryCode(c.country);
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        std::string language, country;
        deviceLanguage(&language, &country);
        EXPECT_EQ(language, c.language) << c.country;
        EXPECT_EQ(country, c.expectedCountry) << c.country;
    }
    // This test has no fixture to clean up after it, so it removes the installed locale itself.
    platform::reset();
}
