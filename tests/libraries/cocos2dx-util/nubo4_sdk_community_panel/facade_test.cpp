// The community facade over the three online parameters, its console lines and feature report,
// and the side panel it adds: layout per tag orientation, tap and drag, the tab gate, teardown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "community_data_support.h"
#include "platform/call_recorder.h"
#include "platform/nubo4_community.h"
#include "qp/nubo4_community.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_login_view.h"
#include "qp/qp_pages.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view.h"
#include "vk/animation.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/table_view.h"
#include "vk/window.h"

using qp::Nubo4Community;
using qp::QPView;

namespace {

// Keeps the callbacks in order of arrival, so a test can compare the whole sequence and notice a
// repeated or missing call as well as a wrong one.
class Host : public platform::Nubo4CommunityViewDelegate {
public:
    void nubo4CommunityViewExpanded() override { events.push_back("expanded"); }
    void nubo4CommunityViewCollapsed() override { events.push_back("collapsed"); }
    std::vector<std::string> events;
};

// Gives each test its own window, captured console and empty call recorder. The facade and the
// panel are reached through static calls, so state would carry over from one test to the next
// unless TearDown cleared it.
class FacadeTest : public qptest::CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        // The device profile goes in before the window is created for the device; the layout tests
        // then take their width and height from that window's bounds.
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        window = vk::Window::createForDevice();
        // This reference belongs to the fixture and is given back by the release in TearDown.
        window->retain();
        window->makeKey();
        // Console lines without the engine's prefix and the line end.
        cocos2d::CCLogSetSink([this](const std::string& line) {
            const std::string prefix = "Cocos2d: ";
            // Searching backwards from position 0 can match only at the start, so this is a
            // "starts with" test; a line without the prefix is kept whole.
            std::string text = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            console.push_back(text);
        });
        // Comes last so that the counts in a test begin at zero, whatever the setup itself
        // recorded.
        platform::CallRecorder::shared().clear();
    }
    void TearDown() override
    {
        // The panel goes first, while its window, its host and the console sink still exist. Tests
        // that have already removed it rely on a further removal doing nothing.
        Nubo4Community::removeFromParentView();
        QPView::setPosition(-1, -1.0f);
        // The sink captures this fixture; left in place, the next log line would write into a
        // destroyed console vector.
        cocos2d::CCLogSetSink(nullptr);
        window->release();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        CommunityDataTest::TearDown();
    }
    // The online parameters: pairs of key and value.
    void online(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // A new object on each call, so a key from an earlier case is absent unless it is listed
        // again. Absent and empty differ: without the sandbox key test mode stays as it was, with
        // an empty value it goes off.
        auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
        for (const auto& kv : values) parameters->set(kv.first, kv.second);
        platform::installService<platform::IOnlineParameters>(std::move(parameters));
    }
    // Returns the step marks of addToParentView with the common start cut off, so "Nubo4Community
    // | addToParentView | A" becomes "A". The entry line that names the delegate is left out,
    // because its text varies with the delegate.
    std::vector<std::string> facadeLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : console) {
            if (line.rfind("Nubo4Community | addToParentView | ", 0) == 0 &&
                line.find("in delegate") == std::string::npos) {
                out.push_back(line.substr(std::string("Nubo4Community | addToParentView | ").size()));
            }
        }
        return out;
    }
    // Counts only the analytics events whose name is the panel's open event; other events recorded
    // on the same channel don't disturb the number.
    size_t openEvents() const
    {
        size_t n = 0;
        for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
            n += r.arguments.getString("name") == QPView::kOpenEvent ? 1 : 0;
        }
        return n;
    }
    // Moves animations on by hand in steps of a sixtieth of a second, with no real waiting. The
    // added 0.5 rounds to the nearest step: 0.3 seconds gives 18 steps even if the product comes
    // out slightly under 18.
    static void run(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) vk::Animator::shared().advance(1.0 / 60);
    }
    // Compares the complete line, so trailing spaces count, as in "destoryShareQPView  ".
    size_t consoleCount(const std::string& line) const
    {
        size_t n = 0;
        for (const auto& l : console) n += l == line ? 1 : 0;
        return n;
    }

    vk::Window* window = nullptr;
    std::vector<std::string> console;
    // A member and not a local of the test, so it is still alive when TearDown removes the panel
    // that points to it.
    Host host;
};

// Runs each parameter set through a complete add and remove, and checks the panel, the stored game
// id, the test mode and the console together.
TEST_F(FacadeTest, TheOnlineParametersDecidePanelGameIdAndTestMode)
{
    struct Case {
        const char* name;
        // The list only refers to its array. That array lives as long as the local table it
        // initializes, so a Case must not be copied out of this function.
        std::initializer_list<std::pair<const char*, const char*>> params;
        bool panel;
        const char* gameId;  // in QPUtils afterwards (it starts at "5")
        bool testMode;       // afterwards (it starts on)
    };
    // The rows show the rules. The switch may be absent, but if present it must be "on" in any
    // case, otherwise the game id isn't even stored and stays "5". The id is read from its leading
    // digits: "12abc" gives 12, "abc" gives 0, and 0 is stored but makes no panel. A sandbox value
    // other than "on" turns test mode off.
    const Case cases[] = {
        {"none", {}, false, "5", true},
        {"on upper case", {{"nubo4_community_enable", "ON"}, {"nubo4_community_gameid", "7"}}, true, "7", true},
        {"yes", {{"nubo4_community_enable", "yes"}, {"nubo4_community_gameid", "7"}}, false, "5", true},
        {"one", {{"nubo4_community_enable", "1"}, {"nubo4_community_gameid", "7"}}, false, "5", true},
        {"empty switch", {{"nubo4_community_enable", ""}, {"nubo4_community_gameid", "7"}}, false, "5", true},
        {"game id 0", {{"nubo4_community_gameid", "0"}}, false, "0", true},
        {"game id words", {{"nubo4_community_gameid", "abc"}}, false, "0", true},
        {"game id digits first", {{"nubo4_community_gameid", "12abc"}}, true, "12", true},
        {"sandbox On",
         {{"nubo4_community_gameid", "3"}, {"nubo4_community_always_use_sandbox", "On"}},
         true,
         "3",
         true},
        {"sandbox off",
         {{"nubo4_community_gameid", "3"}, {"nubo4_community_always_use_sandbox", "off"}},
         true,
         "3",
         false},
        {"sandbox empty",
         {{"nubo4_community_gameid", "3"}, {"nubo4_community_always_use_sandbox", ""}},
         true,
         "3",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are static and keep what the previous case left, so they are set again
        // before each one; "5" and on afterwards then mean untouched.
        qp::QPUtils::setCommunity_Gameid(5);
        qp::QPUtils::setTestMode(true);
        online(c.params);
        platform::CallRecorder::shared().clear();
        console.clear();
        Nubo4Community::addToParentView(window, &host);
        // The feature report is made exactly once per add, also when the parameters refuse the
        // panel.
        EXPECT_EQ(1u, platform::CallRecorder::shared().count("community", "notifyFeature"));
        EXPECT_EQ(c.panel, QPView::currentShareQPView() != nullptr);
        EXPECT_EQ(c.gameId, qp::QPUtils::getCommunity_Gameid());
        EXPECT_EQ(c.testMode, qp::QPUtils::testMode());
        if (c.panel) {
            EXPECT_EQ(window, QPView::currentShareQPView()->superview());
            EXPECT_EQ(&host, QPView::currentShareQPView()->delegate());
            // The marks of the path that builds a new panel; adding while one exists gives D and E
            // instead.
            EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "out"}), facadeLines());
        } else {
            EXPECT_TRUE(facadeLines().empty());
        }
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(0u, console.front().rfind("Nubo4Community | addToParentView | in delegate=", 0));
        // Without this the next case would find the old panel and take the path that merely shows
        // it.
        Nubo4Community::removeFromParentView();
        EXPECT_EQ(nullptr, QPView::currentShareQPView());
    }
}

TEST_F(FacadeTest, ASecondAddShowsTheFirstPanelAndKeepsItsDelegate)
{
    online({{"nubo4_community_gameid", "1"}});
    // This host dies at the end of the test, before TearDown; the panel must not have taken it as
    // its delegate.
    Host other;
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    Nubo4Community::hide();
    EXPECT_TRUE(panel->isHidden());
    console.clear();
    Nubo4Community::addToParentView(window, &other);
    EXPECT_EQ(panel, QPView::currentShareQPView());
    EXPECT_EQ(&host, panel->delegate());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ((std::vector<std::string>{"D", "E", "out"}), facadeLines());
    // The second add reports the feature again, although it builds nothing.
    EXPECT_EQ(2u, platform::CallRecorder::shared().count("community", "notifyFeature"));

    // Removing twice: the second does nothing.
    Nubo4Community::removeFromParentView();
    Nubo4Community::removeFromParentView();
    // The console was cleared before the second add, so these counts cover both removals, and a
    // second teardown would show as 2.
    EXPECT_EQ(1u, consoleCount("destoryShareQPView  "));
    EXPECT_EQ(1u, consoleCount("dealloc qpview"));

    // A nil parent without a panel makes none.
    Nubo4Community::addToParentView(nullptr, &host);
    EXPECT_EQ(nullptr, QPView::currentShareQPView());
    // With no panel, these two calls simply have to return.
    Nubo4Community::show();
    Nubo4Community::hide();
}

TEST_F(FacadeTest, ShowRecordsTheOpenEventOnlyForAnOpenPanel)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(0u, openEvents());  // a fresh panel is collapsed
    // Showing makes the panel visible but doesn't unfold it, so no open event is due.
    Nubo4Community::show();
    EXPECT_EQ(0u, openEvents());
    panel->tapQPTag(nullptr);
    // The event comes when the opening animation has settled, so the animation has to be run to
    // its end before counting.
    run(0.3);
    EXPECT_EQ(1u, openEvents());  // the opening settled
    // No tap this time: showing a panel that is already open records a second event by itself.
    Nubo4Community::show();
    EXPECT_EQ(2u, openEvents());
}

TEST_F(FacadeTest, BottomPanelOpensByTapAndDragAndTellsItsHost)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    const int PW = theme->left_menu_width() + theme->right_container_width();
    const int CH = theme->container_height();
    ASSERT_GT(PW, 0);
    ASSERT_GT(CH, 0);
    ASSERT_NE(nullptr, panel->tagView());
    const int tw = static_cast<int>(panel->tagView()->frame().size.width);
    const int th = static_cast<int>(panel->tagView()->frame().size.height);
    ASSERT_GT(th, 0);
    const int W = static_cast<int>(window->bounds().size.width);
    const int H = static_cast<int>(window->bounds().size.height);
    // Closed, the panel is centred and hangs below the window with only the tag's height visible.
    // For example, with H 480 and th 30 its top is at 450.
    EXPECT_EQ(vk::Rect((W - PW) / 2, H - th, PW, th + CH), panel->frame());
    // minY is the closed position and maxY the open one, so on this orientation minY is the larger
    // number. With H 480, th 30 and CH 300 they are 450 and 150.
    EXPECT_EQ(H - th, panel->minY());
    EXPECT_EQ(H - th - CH, panel->maxY());
    EXPECT_GE(panel->maxY(), 0) << "the open panel fits the phone's height";
    // The tag in the middle of the top edge; the first tab shows.
    EXPECT_FLOAT_EQ(PW / 2, panel->tagView()->center().x);
    EXPECT_EQ(qp::kQPTagImageTag, panel->tagView()->tag());
    EXPECT_EQ(0, panel->currentIndex());
    EXPECT_FALSE(panel->stackAt(0)->isHidden());
    EXPECT_TRUE(panel->stackAt(1)->isHidden());
    EXPECT_EQ(panel->contentView(), panel->viewWithTag(qp::kQPContentViewTag));
    (void)tw;

    panel->tapQPTag(nullptr);
    run(0.3);
    // travel() is the panel's current position along its sliding axis, here its top edge.
    EXPECT_EQ(panel->maxY(), panel->travel());
    EXPECT_EQ((std::vector<std::string>{"expanded"}), host.events);
    EXPECT_FALSE(panel->isFirstShow());

    // Half dragged open, a tap closes.
    panel->tapQPTag(nullptr);
    run(0.3);
    EXPECT_TRUE(panel->checklimit());
    // The offset is relative to where the panel stands, and negative means up, toward open. A
    // quarter of the container height leaves it between both ends, so the tap's choice can be
    // seen.
    panel->conver(vk::Point(0, -CH / 4.0f));
    panel->tapQPTag(nullptr);
    run(0.3);
    EXPECT_TRUE(panel->checklimit());

    // Released exactly at mid: it opens.
    const int mid = panel->maxY() + (panel->minY() - panel->maxY()) / 2;
    // The panel is closed, so the distance to mid is counted from minY. With 450 closed and 150
    // open, mid is 300 and the offset is -150. The later move starts from the open end and is
    // therefore counted from maxY.
    panel->conver(vk::Point(0, static_cast<float>(mid - panel->minY())));
    EXPECT_EQ(mid, panel->travel());
    // Stands for letting go of the drag: it picks the end to slide to from the current position.
    panel->checkConver();
    run(0.3);
    EXPECT_EQ(panel->maxY(), panel->travel());
    // One point past mid toward the closed end: it closes.
    panel->conver(vk::Point(0, static_cast<float>(mid + 1 - panel->maxY())));
    panel->checkConver();
    run(0.3);
    EXPECT_TRUE(panel->checklimit());
    // The second "collapsed" comes from the tap on the partly dragged panel: closing is reported
    // again although the panel had never reached the open end.
    EXPECT_EQ((std::vector<std::string>{"expanded", "collapsed", "collapsed", "expanded", "collapsed"}), host.events);
}

TEST_F(FacadeTest, TheDragIsIgnoredWhileDisabled)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    // A static switch, not a property of this panel, so the test has to set it back to false
    // itself.
    QPView::setDisableDrag(true);
    // The tag's centre in window coordinates, since the touches are sent to the window and must
    // land on the tag.
    const vk::Point start = panel->tagView()->convertToWindow(
        vk::Point(panel->tagView()->bounds().size.width / 2, panel->tagView()->bounds().size.height / 2));
    window->touchBegan(1, start);
    // Twenty moves of 10 points upward; the last one ends at 200 points, the same place where the
    // touch is lifted.
    for (int i = 1; i <= 20; ++i) window->touchMoved(1, vk::Point(start.x, start.y - 10 * i));
    window->touchEnded(1, vk::Point(start.x, start.y - 200));
    run(0.3);
    EXPECT_TRUE(panel->checklimit());
    EXPECT_TRUE(host.events.empty());

    // Allowed again, the same drag opens it.
    QPView::setDisableDrag(false);
    // The start point can be used again because the ignored drag left the panel where it was. A
    // new touch id keeps the two gestures apart.
    window->touchBegan(2, start);
    for (int i = 1; i <= 20; ++i) window->touchMoved(2, vk::Point(start.x, start.y - 10 * i));
    window->touchEnded(2, vk::Point(start.x, start.y - 200));
    run(0.3);
    EXPECT_EQ(panel->maxY(), panel->travel());
    EXPECT_EQ((std::vector<std::string>{"expanded"}), host.events);
}

TEST_F(FacadeTest, SideOrientationsAndNoTag)
{
    online({{"nubo4_community_gameid", "1"}});
    qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    const int M = theme->left_menu_width();
    const int PW = M + theme->right_container_width();
    const int CH = theme->container_height();
    const int W = static_cast<int>(window->bounds().size.width);
    const int H = static_cast<int>(window->bounds().size.height);
    // 10 puts the panel at the left edge, 11 at the right edge, and 0 makes it without a tag.
    for (int orientation : {10, 11, 0}) {
        SCOPED_TRACE(orientation);
        // Set before the add, because the panel takes its orientation and frame when it is built.
        Nubo4Community::setCommunityLabelAlignment(orientation, 0.5f);
        Nubo4Community::addToParentView(window, &host);
        QPView* panel = QPView::currentShareQPView();
        ASSERT_NE(nullptr, panel);
        EXPECT_EQ(orientation, panel->tagOrientation());
        const int tw = panel->tagView() ? static_cast<int>(panel->tagView()->frame().size.width) : 0;
        if (orientation == 10) {
            // Lies to the left of the window by its own width without the tag, so only the tag, tw
            // wide, reaches in. The 0.5 alignment centres it vertically.
            EXPECT_EQ(vk::Rect(-PW, (H - CH) / 2, PW + tw, CH), panel->frame());
            // On the side orientations minY and maxY hold x positions. The way between them is PW
            // on both sides: from -PW to 0 here, from W - tw to W - PW - tw on the right.
            EXPECT_EQ(-PW, panel->minY());
            EXPECT_EQ(0, panel->maxY());
            EXPECT_EQ("right_menu_login", panel->iconNames()[4]);
            EXPECT_EQ(0, static_cast<int>(panel->containerView()->frame().origin.x));
        } else if (orientation == 11) {
            EXPECT_EQ(vk::Rect(W - tw, (H - CH) / 2, PW + tw, CH), panel->frame());
            EXPECT_EQ(W - tw, panel->minY());
            EXPECT_EQ(W - PW - tw, panel->maxY());
            // The container is moved right by the menu's width, whereas the left-hand panel has it
            // at 0.
            EXPECT_EQ(M, static_cast<int>(panel->containerView()->frame().origin.x));
        } else {
            EXPECT_EQ(nullptr, panel->tagView());
            EXPECT_EQ(nullptr, panel->viewWithTag(qp::kQPTagImageTag));
        }
        // A second add would only show the existing panel, so the next orientation needs this one
        // gone.
        Nubo4Community::removeFromParentView();
    }
}

TEST_F(FacadeTest, TabFourSignedOutIsCoveredBySignInAndTabZeroUncoversIt)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ("menu_login", panel->iconNames()[4]);
    panel->setCurrentIndex(4, true);
    // The cast gives null both for a missing overlay and for a view of another type, so the
    // assertion below covers the two.
    auto* overlay =
        dynamic_cast<qp::QPVerfyContainerView*>(panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    ASSERT_NE(nullptr, overlay);
    EXPECT_NE(nullptr, dynamic_cast<qp::QPLoginView*>(overlay->topView()));
    // The tab itself is selected and visible; the sign-in page lies over it in the content view
    // and doesn't replace it.
    EXPECT_FALSE(panel->stackAt(4)->isHidden());
    EXPECT_TRUE(panel->stackAt(0)->isHidden());
    panel->setCurrentIndex(0, true);
    EXPECT_EQ(nullptr, panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    EXPECT_EQ(0, panel->currentIndex());
}

// The back key: a folded panel leaves it to the game; an open one first goes back from the
// sign-in page laid over it, then folds up.
TEST_F(FacadeTest, TheBackKeyGoesBackThenFoldsThePanel)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    // False means the key was not used, so the game may handle it.
    EXPECT_FALSE(window->handleBack());
    panel->tapQPTag(nullptr);
    run(0.3);
    // Lays the sign-in page over the current tab; the longer run lets that transition finish
    // before the key is pressed.
    panel->willLogin(nullptr);
    run(0.5);
    ASSERT_NE(nullptr, panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    EXPECT_TRUE(window->handleBack());
    run(0.5);
    EXPECT_EQ(nullptr, panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    EXPECT_EQ(panel->maxY(), panel->travel()) << "still open";
    EXPECT_TRUE(window->handleBack());
    run(0.3);
    EXPECT_TRUE(panel->checklimit());
    EXPECT_FALSE(window->handleBack());
    // Going back from the sign-in page changes nothing in the panel's own position, so the host
    // hears only of the opening and the folding.
    EXPECT_EQ((std::vector<std::string>{"expanded", "collapsed"}), host.events);
}

TEST_F(FacadeTest, TheMenuSelectsTabsAndFollowsSignInAndSignOut)
{
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    vk::TableView* menu = panel->tableView();
    ASSERT_NE(nullptr, menu);
    // The cells and their subviews are looked up directly below, so the table has to be laid out
    // first.
    menu->layoutIfNeeded();
    EXPECT_EQ(5, panel->numberOfRows(menu, 0));
    // The height is cut to a whole number and then divided as integers: 303 points would give rows
    // of 60.
    EXPECT_EQ(static_cast<int>(menu->bounds().size.height) / 5, panel->cellheight());
    // Row 0's marker shows; a tap on row 2's cell selects tab 2.
    auto marker = [&](int row) {
        vk::TableViewCell* cell = menu->cellForRow(vk::IndexPath(0, row));
        vk::View* view = cell ? cell->viewWithTag(qp::kQPMenuMarkerTag) : nullptr;
        // A row without a cell or without a marker view counts as not marked.
        return view && !view->isHidden();
    };
    EXPECT_TRUE(marker(0));
    EXPECT_FALSE(marker(2));
    // Each row shows its own icon.
    vk::TableViewCell* row4 = menu->cellForRow(vk::IndexPath(0, 4));
    ASSERT_NE(nullptr, row4);
    auto* icon = dynamic_cast<vk::ImageView*>(row4->viewWithTag(qp::kQPMenuIconTag));
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(nullptr, icon->image());
    EXPECT_GT(icon->frame().size.width, 0);
    EXPECT_TRUE(icon->convertToWindow(vk::Point()).y >= panel->convertToWindow(vk::Point()).y);
    // Calls the table's selection callback directly, without sending a touch.
    panel->didSelectRow(menu, vk::IndexPath(0, 2));
    EXPECT_EQ(2, panel->currentIndex());
    EXPECT_TRUE(marker(2));
    EXPECT_FALSE(marker(0));

    // The panel learns of sign-in and sign-out through notifications, so posting them is enough;
    // no account service takes part.
    vk::NotificationCenter::shared().post(qp::kLoginSuccessNotification);
    EXPECT_EQ("menu_logout", panel->iconNames()[4]);
    EXPECT_EQ(nullptr, panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    // Signed out while tab 2 shows: the sign-in page covers it and the icon turns back.
    vk::NotificationCenter::shared().post(qp::kLogoutSuccessNotification);
    EXPECT_EQ("menu_login", panel->iconNames()[4]);
    EXPECT_EQ(2, panel->currentIndex());
    auto* overlay =
        dynamic_cast<qp::QPVerfyContainerView*>(panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    ASSERT_NE(nullptr, overlay);
    EXPECT_NE(nullptr, dynamic_cast<qp::QPLoginView*>(overlay->topView()));
    // A repeated sign-out must not lay a second page over the first. The overlays are counted
    // among the direct subviews, because a lookup by tag returns just one view however many there
    // are.
    vk::NotificationCenter::shared().post(qp::kLogoutSuccessNotification);
    int overlays = 0;
    for (vk::View* v : panel->contentView()->subviews()) overlays += v->tag() == qp::kQPAccountOverlayTag ? 1 : 0;
    EXPECT_EQ(1, overlays);
}

TEST_F(FacadeTest, EveryAddAfterARemoveMakesPanelStoreProtocolAndThemeAnew)
{
    online({{"nubo4_community_gameid", "1"}});
    for (int i = 0; i < 10; ++i) {
        Nubo4Community::addToParentView(window, &host);
        ASSERT_NE(nullptr, QPView::currentShareQPView());
        // Called while the panel exists, so that every round also covers a change of screenshot
        // delegate before the teardown.
        Nubo4Community::registerScreenshotDelegate(nullptr);
        Nubo4Community::removeFromParentView();
        EXPECT_EQ(nullptr, QPView::currentShareQPView());
        EXPECT_TRUE(window->subviews().empty());
    }
    // One line of each kind per round. An object that survived its removal, or was shared between
    // rounds, would leave its count below 10.
    EXPECT_EQ(10u, consoleCount("dealloc qpview"));
    EXPECT_EQ(10u, consoleCount("destoryShareQPView  "));
    EXPECT_EQ(10u, consoleCount("dealloc DataCenter"));
}

TEST_F(FacadeTest, TabRootsArePagesByNameAndUnknownNamesMakeNothing)
{
    EXPECT_EQ(nullptr, qp::makePage("no such page", vk::Rect(0, 0, 10, 10)));
    vk::Rect madeWith;
    // Registered before the add, since the panel makes its tab roots while it is being built. The
    // function keeps a reference to the local madeWith, so it has to be unregistered before the
    // test ends.
    qp::registerPage("tab2", [&madeWith](vk::Rect frame, const qp::QPPageArgs& args) {
        madeWith = frame;
        EXPECT_EQ(-1, args.index);
        qp::QPBaseView* page = qp::QPBaseView::create(frame);
        // A tag of the test's own choosing, by which the page is recognised later in the stack of
        // tab 2.
        page->setTag(4242);
        return page;
    });
    online({{"nubo4_community_gameid", "1"}});
    Nubo4Community::addToParentView(window, &host);
    QPView* panel = QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(4242, panel->stackAt(2)->topView()->tag());
    EXPECT_EQ(panel->stackAt(2)->frame().size.width, madeWith.size.width);
    EXPECT_NE(4242, panel->stackAt(1)->topView()->tag());
    // Registering a null function takes the name away again; after that, making the page gives
    // null just as for an unknown name.
    qp::registerPage("tab2", nullptr);
    EXPECT_EQ(nullptr, qp::makePage("tab2", vk::Rect(0, 0, 10, 10)));
}

}  // namespace
