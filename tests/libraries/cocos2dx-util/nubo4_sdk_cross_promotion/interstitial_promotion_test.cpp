// The interstitial promotion without GL: the implementation the online switches pick, the
// exchange's panel with one cached promoter from load to close, the switch "FullScreenAd"
// turned off, no network on a tap, the promoter list kept for failed requests, records unfit to
// show, and a promotion that goes while its image still downloads.
#include <memory>
#include <string>
#include <vector>

#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_interstitial_promotion.h"
#include "nubo4/nubo4_unity.h"
#include "nubo4_requests_support.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"

using nubo4::Nubo4InterstitialPromotion;
using nubo4::Nubo4InterstitialPromotion4Exchange;
using testsupport::ScriptedReply;

namespace {

// Writes each callback down as a short word in the order it arrives, so that a test compares a
// whole sequence at once. An extra, missing or swapped callback then fails the comparison, not
// only a wrong count.
class Events : public nubo4::Nubo4InterstitialPromotionDelegate {
public:
    // Answers yes whatever is asked, so no callback is held back from the log as unsupported.
    bool implements(Op) const override { return true; }
    void nubo4InterstitialPromotionWillLoad(Nubo4InterstitialPromotion*) override { log.push_back("willLoad"); }
    void nubo4InterstitialPromotionDidLoad(Nubo4InterstitialPromotion*) override { log.push_back("didLoad"); }
    void nubo4InterstitialPromotionWillPresent(Nubo4InterstitialPromotion*) override { log.push_back("willPresent"); }
    void nubo4InterstitialPromotionDidDismiss(Nubo4InterstitialPromotion*) override { log.push_back("didDismiss"); }
    void nubo4InterstitialPromotionWillBeginAction(Nubo4InterstitialPromotion*, bool leaves) override
    {
        log.push_back(leaves ? "action:leaves" : "action:sheet");
    }
    // The error text follows the colon directly: a time-out logs "didFail:timed out", and a
    // failure without an error logs the bare "didFail:".
    void nubo4InterstitialPromotionDidFailWithError(Nubo4InterstitialPromotion*, const std::string& error) override
    {
        log.push_back("didFail:" + error);
    }
    std::vector<std::string> log;
};

// Wires the promotion to scripted desktop services, a local image server and a window that is
// never drawn. Time and callbacks move only when a test pumps them or advances the animator, which
// is why the tests can check the states in between.
class InterstitialTest : public nubo4test::RequestTest {
protected:
    void SetUp() override
    {
        // Goes first, since the steps below use the reachability and the server that the base
        // fixture provides.
        RequestTest::SetUp();
        // The animator is shared by the whole process, so animations left by an earlier test have
        // to go before this one starts.
        vk::Animator::shared().reset();
        auto exchange = std::make_unique<platform::DesktopExchangeSdk>();
        // The raw pointer is taken before the move because the service registry owns the object
        // afterwards. It is good only while this service stays installed.
        exchangeSdk = exchange.get();
        platform::installService<platform::IExchangeSdk>(std::move(exchange));
        auto ads = std::make_unique<platform::DesktopInterstitialAdSdk>();
        adSdk = ads.get();
        platform::installService<platform::IInterstitialAdSdk>(std::move(ads));
        platform::installService<platform::IStoreSheet>(std::make_unique<platform::DesktopStoreSheet>());
        reachability->setStatus(platform::NetworkStatus_WiFi);
        server.replyUnder("/img/", [this](const testsupport::RecordedRequest& request) {
            // The one image that fails. It returns before the counter, so downloads counts only
            // images that were really served.
            if (request.path == "/img/broken.png") return ScriptedReply::text(404, "gone");
            ++downloads;
            return ScriptedReply::text(200, nubo4test::pngBytes(8, 4, 90), "image/png");
        });
        // A landscape window of 480 x 320; the panel positions expected below are worked out from
        // this size.
        window = vk::Window::create(vk::Size(480, 320), false);
        window->retain();
        window->makeKey();
        promotion = Nubo4InterstitialPromotion::create();
        promotion->retain();
        promotion->setDelegate(&events);
    }

    void TearDown() override
    {
        // The pointer is null when a test has already released the promotion itself; a second
        // release would be one too many.
        if (promotion) promotion->release();
        // Runs what the release left on the main queue while the window and the services still
        // exist. The window is released only after that.
        http::mainQueue().drain();
        nubo4::Nubo4GameTheme::purge();
        vk::Animator::shared().reset();
        window->release();
        RequestTest::TearDown();
    }

    // Builds one exchange record. The id shows up in the title and the link: promoter(7, ...)
    // gives "Game 7" and a link ending in id3007. The provider matters for the corner logo, which
    // a record from another provider does not get.
    Json::Value promoter(int id, const std::string& image, const char* provider = "nubo4") const
    {
        Json::Value record;
        record["promoter"] = id;
        record["title"] = "Game " + std::to_string(id);
        record["img"] = image;
        record["url"] = "https://store.nubo4.invalid/app/id" + std::to_string(3000 + id);
        record["provider"] = provider;
        return record;
    }

    std::string imageUrl(const std::string& name) const { return server.url("/img/" + name + ".png"); }

    // Puts an image under the address beforehand, so that a load finds it without asking the
    // server. The size is 8 x 4, as for the served images, with four bytes per pixel: 8 * 4 * 4 =
    // 128.
    void cacheImage(const std::string& url)
    {
        vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(8 * 4 * 4, 220), 8, 4);
        nubo4::Nubo4ImageCacheHelper::cacheImage(url, image, false);
    }

    // The exchange serves one page with these records on the interstitial slot.
    void serve(const Json::Value& records)
    {
        // The braces make a list of one page, and that page is the whole array. An empty array is
        // therefore an empty page, not an absence of pages.
        exchangeSdk->setPages({records});
        onlineParameters->set(Nubo4InterstitialPromotion4Exchange::kSlotIdParameter, "slot-15");
    }

    // Null before the first call that makes an implementation, and also when the ad SDK is the
    // current one. Fetch it again after a switch change, since the implementation may have been
    // replaced.
    Nubo4InterstitialPromotion4Exchange* view() const
    {
        return promotion->promotionImpl() ? promotion->promotionImpl()->exchange() : nullptr;
    }

    // Delivers the waiting platform callbacks before each check, because the exchange's answers
    // come through them while downloads come through the queue that drainUntil runs. Callers
    // assert the result, so a condition that is never met fails the test there.
    template <class Predicate>
    bool pumpUntil(Predicate predicate)
    {
        return drainUntil([&] {
            platform::pumpCallbacks();
            return predicate();
        });
    }

    // Counts since the recorder was last cleared, so tests that need a difference take a starting
    // value first.
    size_t exchangeCalls(const char* call) const { return platform::CallRecorder::shared().count("exchange", call); }

    platform::DesktopExchangeSdk* exchangeSdk = nullptr;
    platform::DesktopInterstitialAdSdk* adSdk = nullptr;
    vk::Window* window = nullptr;
    Nubo4InterstitialPromotion* promotion = nullptr;
    Events events;
    int downloads = 0;
};

TEST_F(InterstitialTest, OnlineSwitchesPickTheImplementation)
{
    // The exchange is the default and wins when both switches are on. The ad SDK needs its own
    // switch on and the other one off or unset. Case does not matter ("ON", "On"), but "yes" does
    // not count as on.
    const struct {
        const char* promex;  // null: not set
        const char* adhub;
        int type;
    } cases[] = {
        {nullptr, nullptr, nubo4::kInterstitialImplExchange}, {"ON", "on", nubo4::kInterstitialImplExchange},
        {nullptr, "On", nubo4::kInterstitialImplAdSDK},       {"off", "on", nubo4::kInterstitialImplAdSDK},
        {nullptr, "yes", nubo4::kInterstitialImplExchange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.promex ? c.promex : "-") + "/" + (c.adhub ? c.adhub : "-"));
        // A new parameter store for each row, so that a null really means unset and does not see
        // the value of the row before.
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        if (c.promex) online->set("nubo4_interstitalad_switcher_promex", c.promex);
        if (c.adhub) online->set("nubo4_interstitalad_switcher_adhub", c.adhub);
        platform::installService<platform::IOnlineParameters>(std::move(online));
        EXPECT_EQ(c.type, nubo4::Nubo4InterstitialPromotion4Agg::checkImplType());
    }

    // A switch changed between two loads replaces the implementation on the next call.
    auto online = std::make_unique<platform::DesktopOnlineParameters>();
    // Kept so that the switch can be changed after the store has been handed over.
    platform::DesktopOnlineParameters* switches = online.get();
    platform::installService<platform::IOnlineParameters>(std::move(online));
    promotion->load();
    ASSERT_NE(nullptr, view());
    switches->set("nubo4_interstitalad_switcher_adhub", "on");
    promotion->load();
    ASSERT_NE(nullptr, promotion->promotionImpl()->adSDK());
    EXPECT_EQ(nullptr, view());
    platform::CallRecord made;
    ASSERT_TRUE(platform::CallRecorder::shared().last("interstitial", "createController", &made));
    EXPECT_EQ(300, made.arguments.getInt("width")) << "a phone asks for 300 x 250";
    EXPECT_EQ(250, made.arguments.getInt("height"));
    EXPECT_EQ(2u, platform::CallRecorder::shared().count("interstitial", "load"))
        << "the adapter loads when made, then the load itself";
}

TEST_F(InterstitialTest, AdSdkAdapterOnATabletAndItsEvents)
{
    // Has to be installed before the adapter is made, since the ad size follows the device: 600 x
    // 500 here, twice the phone's 300 x 250 on each side.
    platform::installService<platform::IDeviceInfo>(
        std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("tablet")));
    EXPECT_EQ(vk::Size(600, 500), nubo4::Nubo4InterstitialPromotion4AdSDK::getInterstitialAdSize());
    onlineParameters->set("nubo4_interstitalad_switcher_adhub", "on");
    // Only scripts the outcome; the loaded event reaches the promotion when the callbacks are
    // pumped.
    adSdk->scriptLoad(platform::InterstitialEvent::Loaded);
    promotion->load();
    platform::pumpCallbacks();
    EXPECT_TRUE(promotion->isLoaded());
    promotion->present();
    // Events are addressed to a controller by its id, so the id is read from the adapter that the
    // load has made.
    const int id = promotion->promotionImpl()->adSDK()->controllerId();
    adSdk->post(id, platform::InterstitialEvent::WillLeaveApplication);
    platform::pumpCallbacks();
    adSdk->dismiss(id);
    platform::pumpCallbacks();
    // The first willLoad comes from making the adapter and the second from the load itself. The
    // last one is the next promotion being fetched after the dismissal.
    EXPECT_EQ((std::vector<std::string>{"willLoad", "willLoad", "didLoad", "willPresent", "action:leaves", "didDismiss",
                                        "willLoad"}),
              events.log);
    platform::CallRecord made;
    ASSERT_TRUE(platform::CallRecorder::shared().last("interstitial", "createController", &made));
    EXPECT_EQ(600, made.arguments.getInt("width"));
}

TEST_F(InterstitialTest, OneCachedPromoterFromLoadToClose)
{
    Json::Value records(Json::arrayValue);
    records.append(promoter(7, imageUrl("seven")));
    cacheImage(imageUrl("seven"));
    serve(records);
    promotion->load();
    // Even with the image cached the load is not finished at once: the promoter list arrives with
    // a later callback.
    EXPECT_FALSE(promotion->isLoaded());
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad"}), events.log);
    EXPECT_EQ(0, view()->selectedAd()) << "a list of one always gives index 0";
    EXPECT_EQ(0, downloads) << "the image was cached";
    // A successful load also keeps its list on the device. This is the list that a later failed
    // request falls back to.
    const Json::Value kept = Nubo4InterstitialPromotion4Exchange::loadPromotersFromPersistence(false);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(7, kept[0]["promoter"].asInt());

    events.log.clear();
    promotion->present();
    EXPECT_EQ((std::vector<std::string>{"willPresent"}), events.log);
    ASSERT_EQ(window, view()->superview());
    // The impression is reported by presenting, not by loading.
    EXPECT_EQ(1u, exchangeCalls("impression"));
    vk::View* container = view()->viewWithTag(nubo4::kInterstitialContainerTag);
    ASSERT_NE(nullptr, container);
    // The theme's landscape panel (400 x 270 on a phone), centred.
    EXPECT_FLOAT_EQ(0.3f, container->scale()) << "the bounce starts small";
    // One second is enough to finish the bounce; the frame is checked only afterwards because the
    // scale is still changing before.
    vk::Animator::shared().advance(1.0);
    EXPECT_FLOAT_EQ(1.f, container->scale());
    // Centred in the 480 x 320 window: (480 - 400) / 2 = 40 and (320 - 270) / 2 = 25.
    EXPECT_EQ(vk::Rect(40, 25, 400, 270), container->frame());
    auto* image = dynamic_cast<vk::ImageView*>(view()->viewWithTag(nubo4::kInterstitialImageTag));
    ASSERT_NE(nullptr, image);
    ASSERT_NE(nullptr, image->image());
    EXPECT_EQ(vk::Size(8, 4), image->image()->size());
    // The image leaves a margin of 10 on every side of the panel: 400 - 20 = 380 and 270 - 20 =
    // 250.
    EXPECT_EQ(vk::Rect(10, 10, 380, 250), image->frame());
    EXPECT_TRUE(view()->viewWithTag(nubo4::kInterstitialIndicatorTag)->isHidden());

    // A tap opens the store sheet for the promoted game and reports the click.
    auto* panel = dynamic_cast<vk::Button*>(view()->viewWithTag(nubo4::kInterstitialButtonTag));
    ASSERT_NE(nullptr, panel);
    // Goes through the button's own action, so the wiring from button to handler is tested as well
    // as the handler.
    panel->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(1u, exchangeCalls("click"));
    EXPECT_EQ("action:sheet", events.log.back());

    // Presenting again while shown closes it first, without a follow-up load.
    const size_t requests = exchangeCalls("request");
    events.log.clear();
    promotion->present();
    EXPECT_EQ((std::vector<std::string>{"didDismiss", "willPresent"}), events.log);
    EXPECT_EQ(requests, exchangeCalls("request"));

    // The close button: dismissed, and the next promotion loads.
    vk::Button* close = nullptr;
    // The close button has no tag known here, so it is found as the button in the container that
    // is not the panel's own. The container is looked up again because the second presentation
    // closed the first, and closing removes the subviews; the earlier pointers must not be used.
    for (vk::View* v : view()->viewWithTag(nubo4::kInterstitialContainerTag)->subviews()) {
        auto* b = dynamic_cast<vk::Button*>(v);
        if (b && b->tag() != nubo4::kInterstitialButtonTag) close = b;
    }
    ASSERT_NE(nullptr, close);
    events.log.clear();
    close->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(nullptr, view()->superview());
    EXPECT_TRUE(view()->subviews().empty()) << "the next presentation builds them again";
    // willLoad is logged within the tap itself, while didLoad needs the callbacks pumped below.
    EXPECT_EQ((std::vector<std::string>{"didDismiss", "willLoad"}), events.log);
    EXPECT_EQ(requests + 1, exchangeCalls("request"));
    // Two events are already logged, so the third is the outcome of the follow-up load.
    ASSERT_TRUE(pumpUntil([this] { return events.log.size() == 3; }));
    EXPECT_EQ("didLoad", events.log.back());

    // Without autoLoadNextPromotion a close loads nothing.
    promotion->setAutoLoadNextPromotion(false);
    promotion->present();
    events.log.clear();
    // Calls the handler directly without a sender, which it does not need.
    view()->didClickCloseButton(nullptr);
    EXPECT_EQ((std::vector<std::string>{"didDismiss"}), events.log);
}

// The back key over the shown panel closes it as its close button does: dismissed, and the
// next promotion loads; once it is gone the key is left to what lies under it.
TEST_F(InterstitialTest, TheBackKeyClosesTheShownPanel)
{
    Json::Value records(Json::arrayValue);
    records.append(promoter(7, imageUrl("seven")));
    cacheImage(imageUrl("seven"));
    serve(records);
    promotion->load();
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    promotion->present();
    ASSERT_EQ(window, view()->superview());
    vk::Animator::shared().advance(1.0);
    events.log.clear();

    // True means the key was used up by the panel; the events are then the same two as after a tap
    // on the close button.
    EXPECT_TRUE(window->handleBack());
    EXPECT_EQ(nullptr, view()->superview());
    EXPECT_EQ((std::vector<std::string>{"didDismiss", "willLoad"}), events.log);
    // The next promotion is already loading, but it is not on the window, so there is nothing to
    // close and the key is passed on.
    EXPECT_FALSE(window->handleBack());
}

TEST_F(InterstitialTest, FullScreenAdOffOnlyLogs)
{
    serve(Json::Value(Json::arrayValue));
    onlineParameters->set("FullScreenAd", "Off");
    // Drops earlier output, so the lines found below must come from the three calls that follow.
    console.clear();
    EXPECT_FALSE(promotion->isLoaded());
    promotion->load();
    promotion->present();
    for (const char* op : {"isLoaded", "load", "present"}) {
        const std::string line =
            std::string("[Nubo4InterstitialPromotion ") + op + "]:Interstitial promotion function is disabled!!!";
        EXPECT_NE(std::string::npos, console.find(line)) << op;
    }
    // The switch is checked before an implementation is made, so even the loader is never created.
    // For the same reason view() would be null in this test.
    EXPECT_EQ(nullptr, promotion->promotionImpl());
    EXPECT_EQ(0u, exchangeCalls("createLoader"));
    EXPECT_TRUE(events.log.empty());
}

TEST_F(InterstitialTest, NoNetworkOnATapShowsTheAlertAndReportsNothing)
{
    Json::Value records(Json::arrayValue);
    // The provider is not "nubo4", which is what leaves the corner logo out below.
    records.append(promoter(8, imageUrl("eight"), "other"));
    cacheImage(imageUrl("eight"));
    serve(records);
    promotion->load();
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    promotion->present();
    EXPECT_EQ(nullptr, view()->viewWithTag(nubo4::kInterstitialCornerLogoTag)) << "only the SDK's own games";
    // The network goes only after the panel is loaded and shown, so the tap is the first step that
    // meets its absence.
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    view()->didClickInterstitialView(nullptr);
    platform::CallRecord alert;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &alert));
    EXPECT_EQ(nubo4::kNoNetworkAlertTag, alert.arguments.getInt("tag"));
    EXPECT_EQ(0u, exchangeCalls("click"));
    // The tap adds no action event either: the alert takes the place of the store sheet.
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad", "willPresent"}), events.log);
}

TEST_F(InterstitialTest, FailedRequestsFallBackToTheKeptListAndUnfitRecordsAreSkipped)
{
    // Nothing kept and a failing exchange: the no-data text and the failure with its error.
    onlineParameters->set(Nubo4InterstitialPromotion4Exchange::kSlotIdParameter, "slot-15");
    exchangeSdk->setFailure("timed out");
    // Presenting with nothing loaded shows the panel first and starts the load from there, hence
    // willPresent before willLoad.
    promotion->present();
    ASSERT_TRUE(pumpUntil([this] { return events.log.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"willPresent", "willLoad", "didFail:timed out"}), events.log);
    auto* info = dynamic_cast<vk::Label*>(view()->viewWithTag(nubo4::kInterstitialInfoTag));
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(nubo4::Nubo4SDKUtils::loadString("nubo4_string_no_data"), info->text());
    // Closes without a follow-up load, which would otherwise add its own events to the next part.
    view()->dismissPromotion(false);

    // A kept list, however old, with records of wrong types or links that are no http(s).
    Json::Value games(Json::arrayValue);
    // Four entries of which one is fit: a plain string, an image address that is ftp, a link that
    // is a number, and the good record 3.
    games.append("not a record");
    games.append(promoter(1, "ftp://img.invalid/1.png"));
    Json::Value noUrl = promoter(2, imageUrl("two"));
    noUrl["url"] = 42;
    games.append(noUrl);
    games.append(promoter(3, imageUrl("three")));
    Nubo4InterstitialPromotion4Exchange::savePromotersToPersistence(games);
    // Moves the test's clock on by one day (86400 seconds). The exchange is still set to fail, so
    // the load has to use the kept list, and its age must not rule it out.
    seconds += 86400;
    events.log.clear();
    promotion->load();
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad"}), events.log);
    // Unfit records are removed from the list altogether, so they can neither be chosen nor have
    // their images fetched.
    ASSERT_EQ(1u, view()->exchangePromoters().size());
    EXPECT_EQ(imageUrl("three"), view()->selectedAdImageUrl());
    EXPECT_EQ(1, downloads) << "the chosen image was downloaded";

    // An empty page and nothing kept: the failure without an error.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(Nubo4InterstitialPromotion4Exchange::kPersistenceKey);
    exchangeSdk->setFailure("");
    serve(Json::Value(Json::arrayValue));
    events.log.clear();
    // Called on the implementation itself because the returned flag is what is checked here. The
    // refused second call must not log another willLoad, which the exact sequence below confirms.
    EXPECT_TRUE(promotion->promotionImpl()->load());
    EXPECT_FALSE(promotion->promotionImpl()->load()) << "a load is running";
    ASSERT_TRUE(pumpUntil([this] { return events.log.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didFail:"}), events.log);

    // A failed image download shows the no-data text.
    Json::Value broken(Json::arrayValue);
    broken.append(promoter(4, imageUrl("broken")));
    serve(broken);
    promotion->present();
    // Waits for the label and not for an event, since the text is what the user sees. The label is
    // checked for null because the view may not have it yet.
    ASSERT_TRUE(pumpUntil([this] {
        auto* label = dynamic_cast<vk::Label*>(view()->viewWithTag(nubo4::kInterstitialInfoTag));
        return label && !label->isHidden();
    })) << testing::PrintToString(events.log)
        << view()->selectedAdImageUrl() << " " << view()->isLoading();
    // A fit record alone is not a loaded promotion; its image has to be there too.
    EXPECT_FALSE(promotion->isLoaded());
}

TEST_F(InterstitialTest, NoSlotIdAnswersNoToEverything)
{
    // The exchange is ready to answer, so a request that slipped through would show up in the
    // event log.
    exchangeSdk->setPages({Json::Value(Json::arrayValue)});
    // A slot id of a single character is refused just as an empty one is.
    for (const char* slot : {"", "x"}) {
        SCOPED_TRACE(slot);
        onlineParameters->set(Nubo4InterstitialPromotion4Exchange::kSlotIdParameter, slot);
        promotion->load();
        promotion->present();
        EXPECT_FALSE(promotion->isLoaded());
        // The view does exist, as the implementation is still made, but it is never put on the
        // window.
        EXPECT_EQ(nullptr, view()->superview());
    }
    // Checked after both rounds: a refused load or present is silent and does not count as a
    // failure.
    EXPECT_TRUE(events.log.empty());
}

TEST_F(InterstitialTest, APromotionGoingWhileItsImageDownloadsIsNeverTouchedAgain)
{
    Json::Value records(Json::arrayValue);
    // The image is left uncached on purpose, so that the presentation has to download it.
    records.append(promoter(5, imageUrl("five")));
    serve(records);
    promotion->present();
    // Stops at the moment the download is under way, since closing earlier or later would test
    // something else.
    ASSERT_TRUE(pumpUntil([this] { return view()->imageDownloader()->running() > 0; }));
    // Closed while the download runs: the image arrives, nothing is built again.
    view()->dismissPromotion(false);
    // Closing does not cancel the download. The finished image makes the promotion loaded, ready
    // for the next presentation.
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    EXPECT_TRUE(view()->subviews().empty());

    // The facade goes while the next download runs (ASan watches the late answer).
    nubo4::Nubo4ImageCacheHelper::waitForWrites();
    nubo4::Nubo4ImageCacheHelper::clearAll();
    view()->prepareNextAd();
    // Proves that there is a download to be late; it may still be queued, so both numbers are
    // added.
    ASSERT_EQ(1, view()->imageDownloader()->running() + view()->imageDownloader()->queued());
    promotion->release();
    // Tells TearDown that the promotion has been released already.
    promotion = nullptr;
    http::mainQueue().drain();
    // The condition is never true, so this runs to its limit and gives the late answer time to
    // arrive.
    drainUntil([] { return false; }, 300);
    platform::pumpCallbacks();
}

TEST_F(InterstitialTest, TheHostEngineBridgeSendsEachEventsCode)
{
    // Returns each message as "object.method message" and clears the recorder, so a call covers
    // only what was sent since the call before.
    auto codes = [] {
        std::vector<std::string> result;
        for (const auto& r : platform::CallRecorder::shared().records("hostengine", "UnitySendMessage")) {
            result.push_back(r.arguments.getString("object") + "." + r.arguments.getString("method") + " " +
                             r.arguments.getString("message"));
        }
        platform::CallRecorder::shared().clear();
        return result;
    };
    Json::Value records(Json::arrayValue);
    records.append(promoter(9, imageUrl("nine")));
    cacheImage(imageUrl("nine"));
    serve(records);
    nubo4::Nubo4UnityInterstitialPromotion bridge;
    // Takes the place of the fixture's delegate, so the event log stays empty in this test and the
    // waiting is done on isLoaded.
    bridge.setPromotion(promotion);
    EXPECT_EQ(&bridge, promotion->delegate());
    bridge.setCallBack("Ads", "OnInterstitial");
    // Leaves out whatever the setup has recorded, so the list starts with the load's own message.
    platform::CallRecorder::shared().clear();
    promotion->load();
    ASSERT_TRUE(pumpUntil([this] { return promotion->isLoaded(); }));
    promotion->present();
    view()->didClickInterstitialView(nullptr);
    view()->didClickCloseButton(nullptr);
    // The close has just started the next load, whose answer is still to be delivered. With the
    // failure set and the kept list cleared, it ends in an error.
    exchangeSdk->setFailure("down");
    nubo4::Nubo4SDKUtils::clearDataInPersistence(Nubo4InterstitialPromotion4Exchange::kPersistenceKey);
    platform::pumpCallbacks();
    const std::string p = "Ads.OnInterstitial {\"what\":";
    // The load sends 0 and 1, presenting 3, the tap 5, the close 4, the follow-up load 0 and its
    // failure 2.
    EXPECT_EQ((std::vector<std::string>{p + "0}", p + "1}", p + "3}", p + "5}", p + "4}", p + "0}", p + "2}"}),
              codes());
    bridge.removeCallBack();
    // The promotion still loads and still calls the bridge; only the sending stops without an
    // object and method name.
    promotion->load();
    EXPECT_TRUE(codes().empty()) << "no names, no message";
    // The bridge is a local object and goes before TearDown releases the promotion, so it has to
    // be taken off as delegate first.
    bridge.setPromotion(nullptr);
    EXPECT_EQ(nullptr, promotion->delegate());
}

}  // namespace
