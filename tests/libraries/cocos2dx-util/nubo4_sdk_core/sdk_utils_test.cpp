// The SDK's shared utilities: stamped persistence, clock and device facts, the network alert,
// texts, image qualities, themes, escapes, store links, pasteboard slots and gzip.
#include <net/if.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "CCImage.h"
#include "nubo4_test_support.h"
#include "vk/alert_view.h"
#include "vk/image.h"

using nubo4::Nubo4SDKUtils;
using nubo4test::SdkTest;

namespace {

// Exercises the SDK's shared helpers against a data folder, a clock and platform services that the
// test controls. Many tests are tables of inputs with expected results, and others follow one
// value through saving, purging and reloading to show what a later run would find. Replacing a
// platform service plays another device, language or store, and has to happen before the helper is
// called. Stored files are also checked for their permission bits; a missing file gives -1, which
// can never equal 0600.
int fileMode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string storedJson(const std::string& key)
{
    std::string json;
    // Reads the raw text past the SDK's own loading, so a test sees the stamp as it was stored.
    platform::userDefaults().jsonForKey(key, &json);
    return json;
}

// A PNG of w x h pixels.
std::string png(int w, int h)
{
    // Four bytes a pixel, all 200. Tests that use this depend on the size of the picture, not on
    // its colours.
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(static_cast<size_t>(w * h * 4), 200), w, h);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(image && image->encodePNG(bytes));
    return std::string(bytes.begin(), bytes.end());
}

// Has no behaviour of its own: checkNetwork shows its alert only when it is given a delegate, and
// any object will do.
class Delegate : public vk::AlertViewDelegate {};

}  // namespace

TEST_F(SdkTest, SavedDictionariesCarryTheVersionCodeInAPrivateFile)
{
    Json::Value mine(Json::objectValue);
    mine["a"] = 1;
    Nubo4SDKUtils::saveDataToPersistence("mine", &mine);
    EXPECT_EQ(20010, mine["nubo4_sdk_versioncode"].asInt()) << "the caller's own dictionary is stamped";

    Json::Value kept(Json::objectValue);
    kept["b"] = "x";
    // By const reference the caller's dictionary stays unstamped, while the pointer form above
    // marks it. The stored copy carries the stamp either way.
    Nubo4SDKUtils::saveDataToPersistence("kept", static_cast<const Json::Value&>(kept));
    EXPECT_FALSE(kept.isMember("nubo4_sdk_versioncode"));
    EXPECT_EQ(20010, parse(storedJson("kept"))["nubo4_sdk_versioncode"].asInt());

    // Only dictionaries are stored.
    Nubo4SDKUtils::saveDataToPersistence("list", Json::Value(Json::arrayValue));
    Nubo4SDKUtils::saveDataToPersistence("text", Json::Value("t"));
    // Values that are not dictionaries have no place for a stamp, and nothing at all is written
    // for them.
    EXPECT_FALSE(platform::userDefaults().hasKey("list"));
    EXPECT_FALSE(platform::userDefaults().hasKey("text"));

    // Tokens will live here: the file is the user's alone, also after a reload.
    EXPECT_EQ(0600, fileMode(data.file("user_defaults.json")));
    installDefaults();
    EXPECT_EQ("x", Nubo4SDKUtils::loadDataFromPersistence("kept", true)["b"].asString());
}

TEST_F(SdkTest, LoadingWithTheFlagRemovesEntriesOfAnotherVersion)
{
    struct Case {
        const char* name;
        const char* stored;  // JSON
        bool kept;
    };
    // The stamp is compared by value, so the text "20010" matches the number. An older stamp, a
    // missing one and a value that is no dictionary are all handled as another version.
    const Case cases[] = {
        {"current", R"({"v":1,"nubo4_sdk_versioncode":20010})", true},
        {"current as text", R"({"v":1,"nubo4_sdk_versioncode":"20010"})", true},
        {"older", R"({"v":1,"nubo4_sdk_versioncode":20009})", false},
        {"unstamped", R"({"v":1})", false},
        {"not a dictionary", R"([1,2])", false},
        {"a text", R"("20010")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::userDefaults().setJson("k", c.stored));
        // Without the flag the value comes back as it is.
        EXPECT_EQ(parse(c.stored), Nubo4SDKUtils::loadDataFromPersistence("k", false));
        // This load also deletes an entry that fails the check, so the plain load has to come
        // before it. The other way round, the plain load would find nothing for the rejected rows.
        const Json::Value loaded = Nubo4SDKUtils::loadDataFromPersistence("k", true);
        EXPECT_EQ(c.kept, !loaded.isNull());
        EXPECT_EQ(c.kept, platform::userDefaults().hasKey("k"));
    }
    EXPECT_TRUE(Nubo4SDKUtils::loadDataFromPersistence("missing", true).isNull());
    // Null counts as changed, which puts a missing stamp on the same footing as an outdated one.
    EXPECT_TRUE(Nubo4SDKUtils::isSdkVersonChanged(Json::Value()));
}

TEST_F(SdkTest, ClockAndDeviceFacts)
{
    // The clock is cut to whole seconds before it is turned into milliseconds: 0.2 and 0.9 both
    // give kNow * 1000, and 1.0 gives 1000 more.
    seconds = 0.2;
    const int64_t first = Nubo4SDKUtils::timeNowAsMillis();
    seconds = 0.9;
    EXPECT_EQ(first, Nubo4SDKUtils::timeNowAsMillis()) << "one second, one value";
    EXPECT_EQ(static_cast<int64_t>(nubo4test::kNow) * 1000, first);
    seconds = 1.0;
    EXPECT_EQ(first + 1000, Nubo4SDKUtils::timeNowAsMillis());

    // The device id is made once, kept in a private file, and read back by a later run.
    Nubo4SDKUtils::setUuidSource([] { return std::string("0F0E0D0C-0B0A-4908-8706-050403020100"); });
    EXPECT_EQ("0F0E0D0C-0B0A-4908-8706-050403020100", Nubo4SDKUtils::deviceId());
    EXPECT_EQ(0600, fileMode(data.file("Library/nubo4_device_id")));
    // Drops the id held in memory, so the next read has to come from the file.
    Nubo4SDKUtils::purge();
    EXPECT_EQ("0F0E0D0C-0B0A-4908-8706-050403020100", Nubo4SDKUtils::deviceId());
    // A damaged file gives a fresh random id.
    std::filesystem::remove(data.file("Library/nubo4_device_id"));
    data.write("Library/nubo4_device_id", "not an id");
    Nubo4SDKUtils::purge();
    const std::string fresh = Nubo4SDKUtils::deviceId();
    // The pattern is that of a random UUID in capitals: the third group starts with the version
    // digit 4 and the fourth with 8, 9, A or B for the variant.
    EXPECT_TRUE(
        std::regex_match(fresh, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << fresh;

    struct utsname name;
    ASSERT_EQ(0, ::uname(&name));
    EXPECT_EQ(name.machine, Nubo4SDKUtils::deviceModel());

    // The loopback interface exists and has an address of zeros, which keeps it apart from the
    // empty string given for an unknown interface.
    EXPECT_EQ("00:00:00:00:00:00", Nubo4SDKUtils::macAddressOf("lo"));
    testsupport::LogCapture log;
    EXPECT_EQ("", Nubo4SDKUtils::macAddressOf("nope0"));
    EXPECT_TRUE(log.contains("Error: if_nametoindex error"));
    // A machine running the tests may really have an en0, so the empty result is expected only
    // where it does not.
    if (::if_nametoindex("en0") == 0) {
        EXPECT_EQ("", Nubo4SDKUtils::macAddress());
    }
}

TEST_F(SdkTest, NetworkTypeAndTheNoNetworkAlert)
{
    struct Case {
        platform::NetworkStatus status;
        const char* type;
    };
    for (const Case& c : {Case{platform::NetworkStatus_WiFi, "wifi"}, Case{platform::NetworkStatus_Mobile, "mobile"},
                          Case{platform::NetworkStatus_NotReachable, "Unknown"}}) {
        reachability->setStatus(c.status);
        EXPECT_EQ(c.type, Nubo4SDKUtils::currentNetworkType());
    }

    vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
    // The alert is looked up in this window at the end, so the window must be the key one before
    // checkNetwork runs.
    window->makeKey();
    Delegate delegate;
    reachability->setStatus(platform::NetworkStatus_Mobile);
    EXPECT_TRUE(Nubo4SDKUtils::checkNetwork(&delegate));
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    // The result and the alert are separate: without a network the answer is false either way, and
    // the delegate only decides whether an alert appears.
    EXPECT_FALSE(Nubo4SDKUtils::checkNetwork(nullptr));
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("alerts", "show")) << "no delegate, no alert";
    EXPECT_FALSE(Nubo4SDKUtils::checkNetwork(&delegate));
    platform::CallRecord shown;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &shown));
    EXPECT_EQ(65536, shown.arguments.getInt("tag"));
    EXPECT_EQ("", shown.arguments.getString("title"));
    EXPECT_EQ(Nubo4SDKUtils::loadString("nubo4_string_network_unavailable"), shown.arguments.getString("message"));
    EXPECT_EQ("OK", shown.arguments.getString("cancelButton"));
    // The tag is what finds the alert's view, so this has to agree with the recorded 65536 above.
    ASSERT_NE(nullptr, window->viewWithTag(65536));
}

TEST_F(SdkTest, TextsByLanguageWithEnglishForLanguagesWithoutATable)
{
    struct Case {
        std::vector<std::string> languages;
        const char* cancel;
    };
    // Only the first preferred language counts: {"fr", "de"} gives English although German has a
    // table. The region is ignored, so "de-AT" finds the German texts.
    const Case cases[] = {
        {{"en"}, "Cancel"}, {{"de"}, "Abbrechen"}, {{"de-AT"}, "Abbrechen"}, {{"fr", "de"}, "Cancel"}, {{}, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.empty() ? "none" : c.languages.front());
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages(c.languages);
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        EXPECT_EQ(c.cancel, Nubo4SDKUtils::loadString("nubo4_string_cancel"));
    }
    // Checked before the lookup below, which returns the unknown key as its own text and notes it
    // in this list.
    EXPECT_TRUE(Nubo4SDKUtils::missingStringKeys().empty());
    EXPECT_EQ("nubo4_string_nothing", Nubo4SDKUtils::loadString("nubo4_string_nothing"));
    EXPECT_EQ(std::vector<std::string>{"nubo4_string_nothing"}, Nubo4SDKUtils::missingStringKeys());

    EXPECT_NE("", Nubo4SDKUtils::defaultBundle());
    // An unknown feature id gets the core bundle, while an unknown bundle name, as in the last
    // check, gets an empty string.
    EXPECT_EQ(Nubo4SDKUtils::defaultBundle(), Nubo4SDKUtils::bundleBySDKFeature(99)) << "core for unknown ids";
    EXPECT_EQ(Nubo4SDKUtils::bundleNamed("nubo4_sns"), Nubo4SDKUtils::bundleBySDKFeature(11));
    EXPECT_NE("", Nubo4SDKUtils::bundleBySDKFeature(11)) << "the social-network bundle";
    EXPECT_EQ("", Nubo4SDKUtils::bundleNamed("nubo4_no_such_feature"));
}

TEST_F(SdkTest, ImageQualityFolderByDeviceScaleAndFoldersPresent)
{
    // These are the SDK's own quality numbers: getImagePathByQuality below finds the ipad_hd
    // folder under 3.
    enum { iphone = 0, iphone_hd = 1, ipad = 2, ipad_hd = 3 };
    struct Case {
        bool tablet;
        bool scale2;
        std::vector<int> present;
        int quality;  // -1: none
        float scale;
    };
    // The scale depends on the device as well as on the folder: ipad_hd alone gives 2 on a tablet
    // at 1x but 4 on a phone at 2x. Not every folder will do for each device: a tablet at 2x finds
    // nothing when only iphone is there, nor does a phone at 1x with only ipad_hd.
    const Case cases[] = {
        {true, true, {iphone, iphone_hd, ipad, ipad_hd}, ipad_hd, 2},
        {true, true, {iphone, iphone_hd, ipad}, ipad, 1},
        {true, true, {iphone, iphone_hd}, iphone_hd, 1},
        {true, true, {iphone}, -1, 1},
        {true, false, {iphone, iphone_hd, ipad, ipad_hd}, ipad, 1},
        {true, false, {ipad_hd, iphone_hd}, ipad_hd, 2},
        {true, false, {iphone_hd}, iphone_hd, 1},
        {false, true, {iphone, iphone_hd, ipad, ipad_hd}, iphone_hd, 2},
        {false, true, {iphone, ipad, ipad_hd}, iphone, 1},
        {false, true, {ipad, ipad_hd}, ipad, 2},
        {false, true, {ipad_hd}, ipad_hd, 4},
        {false, false, {iphone, iphone_hd, ipad, ipad_hd}, iphone, 1},
        {false, false, {iphone_hd, ipad}, iphone_hd, 2},
        {false, false, {ipad, ipad_hd}, ipad, 2},
        {false, false, {ipad_hd}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tablet ? "tablet" : "phone") + (c.scale2 ? " @2x, " : " @1x, ") +
                     std::to_string(c.present.size()) + " folders");
        // The test for a folder is passed in as a function, so the table needs no files on disk.
        const nubo4::QualityChoice choice = Nubo4SDKUtils::chooseImageQuality(c.tablet, c.scale2, [&](int q) {
            return std::find(c.present.begin(), c.present.end(), q) != c.present.end();
        });
        EXPECT_EQ(c.quality, choice.quality);
        // Without a chosen folder there is no image to scale, so the value is compared only on a
        // hit.
        if (c.quality >= 0) {
            EXPECT_EQ(c.scale, choice.scale);
        }
    }

    // Through the files of a bundle: a phone at scale 2 with only the tablet's retina image.
    const std::string bundle = data.path() + "/art.bundle";
    // The only image present lies in the last folder a phone at scale 2 would turn to, so finding
    // it proves that the whole search runs.
    data.write("art.bundle/ipad_hd/logo.png", png(40, 20));
    auto device = std::make_unique<platform::DesktopDeviceInfo>();
    ASSERT_TRUE(device->setProfile("phone-hd"));
    platform::installService<platform::IDeviceInfo>(std::move(device));
    EXPECT_EQ(bundle + "/ipad_hd/logo.png", Nubo4SDKUtils::getImagePathByQuality(3, "logo", bundle));
    EXPECT_EQ("", Nubo4SDKUtils::getImagePathByQuality(2, "logo", bundle));
    vk::Image* logo = Nubo4SDKUtils::loadImageAsQualityAutoFitInBundle("logo", bundle);
    ASSERT_NE(nullptr, logo);
    // Scale 4 turns the 40 pixels into a width of 10 points.
    EXPECT_EQ(4, logo->scale());
    EXPECT_EQ(10, logo->size().width);
    EXPECT_EQ(nullptr, Nubo4SDKUtils::loadImageAsQualityAutoFitInBundle("missing", bundle));
}

TEST_F(SdkTest, ResizableImagesKeepTheirEdges)
{
    const std::string bytes = png(10, 7);
    vk::Image* image = vk::Image::withData(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, image);
    // What the insets leave is the part that stretches: of 10 pixels in width 5 and 4 are kept,
    // leaving 1, and of 7 in height 3 and 2 are kept, leaving 2.
    EXPECT_EQ(vk::EdgeInsets(3, 5, 2, 4), Nubo4SDKUtils::createResizeableImageFromSourceImage(image)->capInsets());
    // The two fractions place the cut across the width and the height. 0.25 of 10 is 2.5, cut to 2
    // on the left and 7.5 to 7 on the right; 0.4 of 7 is 2.8, cut to 2 at the top and 4.2 to 4 at
    // the bottom.
    EXPECT_EQ(vk::EdgeInsets(2, 2, 4, 7),
              Nubo4SDKUtils::createResizeableImageFromSourceImage(image, 0.25f, 0.4f)->capInsets());
    EXPECT_EQ(nullptr, Nubo4SDKUtils::createResizeableImageFromSourceImage(nullptr));
}

// The engine's pixels of an image, premultiplied RGBA.
std::vector<int> pixelsOf(const vk::Image* image)
{
    const cocos2d::CCImage* p = image->pixels();
    // Copied as ints, so a failing comparison prints numbers and not characters.
    return std::vector<int>(p->getData(), p->getData() + p->getDataLen());
}

TEST_F(SdkTest, ScaledImagesAreDrawnAtTheNewSize)
{
    // Red beside blue, half transparent, at scale 2.
    const std::vector<unsigned char> redBlue = {200, 0, 0, 128, 0, 0, 200, 128};
    // The colours go in straight and are kept premultiplied: 200 * 128 / 255 is about 100, the
    // value expected of both ends below.
    vk::Image* image = vk::Image::withPixels(redBlue, 2, 1, 2);
    ASSERT_NE(nullptr, image);

    vk::Image* wide = Nubo4SDKUtils::scaleImage(image, 4, 1);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(4, wide->pixelsWide());
    EXPECT_EQ(1, wide->pixelsHigh());
    // The requested size is in pixels and the result has scale 1; the source's scale of 2 is not
    // carried over.
    EXPECT_EQ(1, wide->scale());
    EXPECT_TRUE(wide->hasAlpha());
    // The ends keep their colours; between them the colours blend, nearer one nearer it. Alpha
    // stays: the premultiplied pixels are not premultiplied again.
    const std::vector<int> px = pixelsOf(wide);
    const std::vector<int> red = {100, 0, 0, 128};
    const std::vector<int> blue = {0, 0, 100, 128};
    EXPECT_EQ(red, std::vector<int>(px.begin(), px.begin() + 4));
    EXPECT_EQ(blue, std::vector<int>(px.begin() + 12, px.end()));
    // The second pixel starts at index 4, with red at 4 and blue at 6, and the third at index 8.
    // Red must lead in the one and blue in the other.
    EXPECT_GT(px[4], px[6]);
    EXPECT_LT(px[8], px[10]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(128, px[i * 4 + 3]) << i;
        // Across the blend one colour gains what the other loses, so their sum stays at 100, give
        // or take 1 for rounding.
        EXPECT_NEAR(100, px[i * 4] + px[i * 4 + 2], 1) << i;
    }

    // Back down, a size rounded to whole pixels: each half becomes one pixel mostly of its colour.
    vk::Image* narrow = Nubo4SDKUtils::scaleImage(wide, 1.6f, 0.5f);
    ASSERT_NE(nullptr, narrow);
    // 1.6 is rounded to 2 and 0.5 to 1, so a height of half a pixel still gives an image.
    EXPECT_EQ(2, narrow->pixelsWide());
    EXPECT_EQ(1, narrow->pixelsHigh());
    const std::vector<int> back = pixelsOf(narrow);
    EXPECT_GT(back[0], 2 * back[2]);
    EXPECT_GT(back[6], 2 * back[4]);
    EXPECT_EQ(128, back[3]);
    EXPECT_EQ(128, back[7]);

    // White fading into nothing: every drawn pixel stays premultiplied (no colour above its alpha).
    vk::Image* edge = vk::Image::withPixels({255, 255, 255, 255, 0, 0, 0, 0}, 2, 1);
    ASSERT_NE(nullptr, edge);
    const std::vector<int> faded = pixelsOf(Nubo4SDKUtils::scaleImage(edge, 4, 1));
    EXPECT_EQ(255, faded[3]);
    EXPECT_EQ(0, faded[15]);
    for (size_t i = 0; i < faded.size(); ++i) {
        // The index i / 4 * 4 + 3 is the alpha of the pixel that i belongs to: for i = 6 it is 7.
        EXPECT_LE(faded[i], faded[i / 4 * 4 + 3]) << i;
    }

    // An opaque image (a JPEG) is drawn with an opaque alpha.
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(vk::Image::withPixels(std::vector<unsigned char>(16 * 16 * 4, 255), 16, 16)->encodeJPEG(jpeg));
    vk::Image* photo = vk::Image::withData(jpeg.data(), jpeg.size());
    ASSERT_NE(nullptr, photo);
    ASSERT_FALSE(photo->hasAlpha());
    vk::Image* thumb = Nubo4SDKUtils::scaleImage(photo, 5, 3);
    ASSERT_NE(nullptr, thumb);
    EXPECT_TRUE(thumb->hasAlpha());
    const std::vector<int> thumbPixels = pixelsOf(thumb);
    ASSERT_EQ(5u * 3u * 4u, thumbPixels.size());
    for (size_t i = 0; i < thumbPixels.size(); ++i) {
        // JPEG is lossy and the scaling rounds, so white may come back slightly off.
        EXPECT_NEAR(255, thumbPixels[i], 2) << i;
    }
}

TEST_F(SdkTest, ScalingRefusesWhatCannotBeDrawn)
{
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(4 * 4 * 4, 90), 4, 4);
    ASSERT_NE(nullptr, image);
    // 0.4 would round to 0 pixels. NaN and infinity have to be caught before they become integers,
    // since C++ leaves that conversion undefined.
    const struct {
        const char* name;
        float width, height;
    } sizes[] = {
        {"no width", 0, 4},       {"rounds to none", 0.4f, 4}, {"negative", 4, -3},
        {"not a number", NAN, 4}, {"infinite", 4, INFINITY},   {"beyond the engine's largest", 9000, 4},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(nullptr, Nubo4SDKUtils::scaleImage(image, c.width, c.height)) << c.name;
    }
    EXPECT_EQ(nullptr, Nubo4SDKUtils::scaleImage(nullptr, 4, 4));
    // A sprite-sheet frame has no pixels to draw.
    vk::Image::setFinder([](const std::string&, vk::Image::Found& found) {
        found.frame = true;
        found.pixelsWide = found.pixelsHigh = 8;
        return true;
    });
    vk::Image* frame = vk::Image::named("frame");
    // Removed straight after use and before the assertions that can end the test early, so it
    // cannot answer lookups in later tests.
    vk::Image::setFinder(nullptr);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(frame->isFrame());
    EXPECT_EQ(nullptr, Nubo4SDKUtils::scaleImage(frame, 4, 4));
}

TEST_F(SdkTest, ThemesMergeLaterFilesOverEarlierOnes)
{
    const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    // Each key shows which layer wins: "a" stands only in the core file, "b" also in the common
    // game file, and "c" also in the file for the device.
    data.write("res/nubo4_core.bundle/nubo4_theme_commons.plist",
               plist +
                   "<key>a</key><string>core</string><key>b</key><string>core</string>"
                   "<key>c</key><string>core</string></dict></plist>");
    data.write("res/nubo4_cross_promotion.bundle/nubo4_theme_game_commons.plist",
               plist + "<key>b</key><string>game</string></dict></plist>");
    data.write("res/nubo4_cross_promotion.bundle/nubo4_theme_game.plist",
               plist + "<key>c</key><string>phone</string></dict></plist>");
    data.write("res/nubo4_cross_promotion.bundle/nubo4_theme_game_ipad.plist",
               plist + "<key>c</key><string>tablet</string></dict></plist>");
    cocos2d::CCFileUtils::setResourcePath(data.path() + "/res/");
    Json::Value theme = Nubo4SDKUtils::loadGameThemeValues();
    EXPECT_EQ("core", theme["a"].asString());
    EXPECT_EQ("game", theme["b"].asString());
    EXPECT_EQ("phone", theme["c"].asString());
    auto device = std::make_unique<platform::DesktopDeviceInfo>();
    ASSERT_TRUE(device->setProfile("tablet"));
    platform::installService<platform::IDeviceInfo>(std::move(device));
    // The files are the same and only the device has changed, so the values must be worked out
    // anew on each call.
    EXPECT_EQ("tablet", Nubo4SDKUtils::loadGameThemeValues()["c"].asString());
    // Without the social-network bundle only the common values are there.
    EXPECT_EQ(3u, Nubo4SDKUtils::loadSNSThemeValues().size());
}

TEST_F(SdkTest, PercentEscapesAndStoreLinks)
{
    // Letters, digits and the marks - . _ ~ pass unchanged, as in a URL's unreserved set. The next
    // check shows that the reserved marks do not.
    EXPECT_EQ("a-z.A_Z~09", Nubo4SDKUtils::encodeToPercentEscapeString("a-z.A_Z~09"));
    EXPECT_EQ("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D",
              Nubo4SDKUtils::encodeToPercentEscapeString("!*'();:@&=+$,/?%#[]"));
    // The text is escaped byte by byte, so the one letter encoded as C3 BC in UTF-8 becomes two
    // escapes.
    EXPECT_EQ("%20%22%3C%3E%C3%BC%0A", Nubo4SDKUtils::encodeToPercentEscapeString(" \"<>\xC3\xBC\n"));

    struct Case {
        const char* url;
        const char* id;
    };
    // The id is the run of digits after "/id" and ends at a slash or a question mark. "/idea" has
    // no digit there and so names no item.
    const Case cases[] = {
        {"https://apps.kelmora.invalid/app/kelmora/id12345?mt=8", "12345"},
        {"https://apps.kelmora.invalid/app/id120", "120"},
        {"http://x.invalid/id7/more", "7"},
        {"https://x.invalid/app/kelmora", ""},
        {"https://x.invalid/idea", ""},
    };
    auto sheet = std::make_unique<platform::DesktopStoreSheet>();
    // Ownership moves to the installed service, but the test must still switch the sheet off
    // later. The plain pointer holds as long as that service stays installed.
    platform::DesktopStoreSheet* sheets = sheet.get();
    platform::installService<platform::IStoreSheet>(std::move(sheet));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.id, Nubo4SDKUtils::storeItemIdOfUrl(c.url));
        // True when the expected id is not empty: a link suits the sheet exactly when it names an
        // item.
        EXPECT_EQ(*c.id != 0, Nubo4SDKUtils::isUrlCanOpenByEmbedAppStore(c.url));
    }
    // Without a store sheet the system opens the link.
    sheets->setAvailable(false);
    EXPECT_FALSE(Nubo4SDKUtils::isUrlCanOpenByEmbedAppStore("https://apps.kelmora.invalid/app/id120"));
    Nubo4SDKUtils::openUrlWithAppStore("https://apps.kelmora.invalid/app/id120");
    platform::CallRecord opened;
    ASSERT_TRUE(platform::CallRecorder::shared().last("url", "openUrl", &opened));
    EXPECT_EQ("https://apps.kelmora.invalid/app/id120", opened.arguments.getString("url"));
}

TEST_F(SdkTest, PasteboardSlotsArePrivateJsonFilesAndAnythingElseReadsAsEmpty)
{
    // The answer is an empty dictionary and not null, here and for each bad file below, so callers
    // can look up keys without a check.
    EXPECT_EQ(Json::Value(Json::objectValue), Nubo4SDKUtils::loadDictFromPastBoard(3)) << "never written";
    Json::Value dict(Json::objectValue);
    dict["log_on_expiretime"] = static_cast<Json::Int64>(1709631100);
    dict["nested"]["x"] = "y";
    ASSERT_TRUE(Nubo4SDKUtils::saveDictToPasteBoard(dict, 3));
    EXPECT_EQ(dict, Nubo4SDKUtils::loadDictFromPastBoard(3));
    EXPECT_EQ(data.file("Library/Pasteboards/com.nubo4.slot.3"), Nubo4SDKUtils::pasteboardPath(3));
    EXPECT_EQ(0600, fileMode(Nubo4SDKUtils::pasteboardPath(3)));
    // As with the user defaults, only dictionaries are accepted, but here the refusal is reported.
    EXPECT_FALSE(Nubo4SDKUtils::saveDictToPasteBoard(Json::Value("text"), 4));

    // Balanced brackets are valid JSON, so only a limit on depth can refuse them. Parsing such
    // nesting by recursion without a limit could exhaust the stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Being JSON is not enough: the outer value must be a dictionary with a dictionary under
    // "com.nubo4". One row has a list there, the next has a dictionary under a foreign key, and
    // the last breaks off.
    const char* const bad[] = {
        "", "not json", "[1, 2]", "\"text\"", R"({"com.nubo4": [1]})", R"({"other": {"a": 1}})", "{\"com.nubo4\": {",
    };
    for (const std::string& text : std::vector<std::string>(std::begin(bad), std::end(bad))) {
        SCOPED_TRACE(text);
        data.write("Library/Pasteboards/com.nubo4.slot.5", text);
        EXPECT_EQ(Json::Value(Json::objectValue), Nubo4SDKUtils::loadDictFromPastBoard(5));
    }
    data.write("Library/Pasteboards/com.nubo4.slot.5", "{\"com.nubo4\": {\"a\": " + deep + "}}");
    EXPECT_EQ(Json::Value(Json::objectValue), Nubo4SDKUtils::loadDictFromPastBoard(5)) << "too deep";
    // The letters alone fill the limit, so the JSON around them pushes a well-formed file over it.
    data.write("Library/Pasteboards/com.nubo4.slot.5",
               "{\"com.nubo4\": {\"a\": \"" + std::string(Nubo4SDKUtils::kMaxPasteboardBytes, 'x') + "\"}}");
    EXPECT_EQ(Json::Value(Json::objectValue), Nubo4SDKUtils::loadDictFromPastBoard(5)) << "too large";
}

TEST_F(SdkTest, GzipRoundTripsAndRefusesDamagedOrOversizedStreams)
{
    std::string text;
    // Enough varied text that the middle of the packed stream, where it is cut and damaged below,
    // lies in compressed data and not in the header or trailer.
    for (int i = 0; i < 20000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    std::string packed;
    ASSERT_TRUE(Nubo4SDKUtils::gzipDeflate(text, &packed));
    ASSERT_GT(packed.size(), 2u);
    // These two bytes open a gzip stream and tell it apart from a bare zlib one.
    EXPECT_EQ('\x1f', packed[0]);
    EXPECT_EQ('\x8b', packed[1]);
    std::string unpacked;
    ASSERT_TRUE(Nubo4SDKUtils::gzipInflate(packed, &unpacked));
    EXPECT_EQ(text, unpacked);

    // Filled beforehand, so the checks show that an empty input succeeds and clears the output
    // instead of leaving it alone.
    std::string out = "old";
    EXPECT_TRUE(Nubo4SDKUtils::gzipDeflate("", &out));
    EXPECT_EQ("", out);
    out = "old";
    EXPECT_TRUE(Nubo4SDKUtils::gzipInflate("", &out));
    EXPECT_EQ("", out);

    // The reverse case: three failures in a row must leave the caller's text as it was.
    out = "kept";
    EXPECT_FALSE(Nubo4SDKUtils::gzipInflate(packed.substr(0, packed.size() / 2), &out)) << "cut off";
    EXPECT_FALSE(Nubo4SDKUtils::gzipInflate("not a gzip stream at all", &out));
    std::string damaged = packed;
    // Flipping bits always changes the byte, so the damage must be noticed either while decoding
    // or by the checksum that ends a gzip stream.
    damaged[packed.size() / 2] ^= 0x55;
    EXPECT_FALSE(Nubo4SDKUtils::gzipInflate(damaged, &out));
    EXPECT_EQ("kept", out);

    // A small stream that inflates beyond the cap is refused.
    std::string bomb;
    // One byte over the cap is refused, while the stream of exactly kMaxInflatedBytes further down
    // is accepted, so the cap itself is still allowed.
    ASSERT_TRUE(Nubo4SDKUtils::gzipDeflate(std::string(Nubo4SDKUtils::kMaxInflatedBytes + 1, 'a'), &bomb));
    // The packed size stays small, which shows that the limit has to be applied to the output and
    // not to the input.
    EXPECT_LT(bomb.size(), 100000u);
    EXPECT_FALSE(Nubo4SDKUtils::gzipInflate(bomb, &out));
    std::string full;
    ASSERT_TRUE(Nubo4SDKUtils::gzipDeflate(std::string(Nubo4SDKUtils::kMaxInflatedBytes, 'a'), &full));
    EXPECT_TRUE(Nubo4SDKUtils::gzipInflate(full, &out));
    EXPECT_EQ(Nubo4SDKUtils::kMaxInflatedBytes, out.size());
}

TEST_F(SdkTest, ClearFolderContentsRemovesWhatIsThere)
{
    data.write("Library/Caches/nubo4_images/a", "1");
    // The folder itself goes along with its contents, and the second call finds nothing to remove.
    // The parent folder has to survive both.
    Nubo4SDKUtils::clearFolderContents(data.file("Library/Caches/nubo4_images"));
    EXPECT_FALSE(std::filesystem::exists(data.file("Library/Caches/nubo4_images")));
    Nubo4SDKUtils::clearFolderContents(data.file("Library/Caches/nubo4_images"));  // gone already
    EXPECT_TRUE(std::filesystem::exists(data.file("Library/Caches")));
}
