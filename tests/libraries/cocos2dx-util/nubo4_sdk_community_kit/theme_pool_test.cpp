// The community kit without GL: the theme's entries and files per device, the image pool
// against loopback servers (cache, mobile-network switch, bad replies, time-out, order,
// deliveries to views and buttons), and the bundle holding every text, theme key and image.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "CCImage.h"
#include "CCMutableDictionary.h"
#include "CCString.h"
#include "community_client_support.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"

using qp::QPImagePool;
using qp::QPUIProperty;
namespace QPUtils = qp::QPUtils;

namespace qptest {
namespace {

namespace fs = std::filesystem;

// Creates the folders on the way and replaces a file that is already there, which the theme tests
// use to change a config between two themes. Binary mode keeps PNG bytes as they are.
void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The second half of an entry goes in as raw XML, so the caller picks the value's type, such as
// <integer>, <string> or <dict/>. Nothing is escaped.
std::string plist(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& e : entries) out += "<key>" + e.first + "</key>" + e.second + "\n";
    return out + "</dict>\n</plist>\n";
}

// ---- Theme ----

class ThemeTest : public CommunityTest {
protected:
    // The bundle folder starts empty, so a config file exists only once the test has written it.
    void SetUp() override
    {
        CommunityTest::SetUp();
        res.reset(new testsupport::TempDir());
        cocos2d::CCFileUtils::setResourcePath(res->path() + "/");
        fs::create_directories(res->file("nubo4_community.bundle"));
    }
    // The theme is a shared object holding values read from this test's folder. It is destroyed
    // here so that the next test builds its own.
    void TearDown() override
    {
        QPUIProperty::destoryShareUIProperty();
        CommunityTest::TearDown();
    }
    // For example "phone" and "color" give QPTheme/config/phone/color_property.plist. A second
    // call for the same pair replaces the whole file and does not merge entries.
    void writeConfig(const std::string& kind, const std::string& role,
                     const std::vector<std::pair<std::string, std::string>>& entries)
    {
        writeText(res->file("nubo4_community.bundle/QPTheme/config/" + kind + "/" + role + "_property.plist"),
                  plist(entries));
    }
    // The profile lookup is dereferenced unchecked, so the name must be one that findDeviceProfile
    // knows.
    void useDevice(const char* name)
    {
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(name)));
    }
    std::unique_ptr<testsupport::TempDir> res;
};

TEST_F(ThemeTest, FontEntriesGiveSizeAndBoldOnlyForFlagOne)
{
    // An entry reads "size" or "size,flag". A flag of exactly 1 gives bold; 2, a letter or no flag
    // gives the regular face. A size of 0 or one that is no number gives no font, and a bare
    // integer serves as a size.
    writeConfig("phone", "fontsize",
                {{"nav_btn_font", "<string>14,1</string>"},
                 {"setting_font", "<string>14,2</string>"},
                 {"post_text_font", "<string>14</string>"},
                 {"textfield_font", "<string>14,b</string>"},
                 {"login_button_font", "<string>abc</string>"},
                 {"setting_btn_font", "<string>0,1</string>"},
                 {"account_tip_font", "<integer>12</integer>"}});
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const std::string family = QPUIProperty::kSystemFontName;
    struct Case {
        std::optional<vk::Font> font;
        const char* name;
        std::optional<vk::Font> expected;
    } cases[] = {
        {theme->nav_btn_font(), "14,1", vk::Font::bold(14)},
        {theme->setting_font(), "14,2", vk::Font::named(family, 14)},
        {theme->post_text_font(), "14", vk::Font::named(family, 14)},
        {theme->textfield_font(), "14,b", vk::Font::named(family, 14)},
        {theme->login_button_font(), "abc", std::nullopt},
        {theme->setting_btn_font(), "0,1", std::nullopt},
        {theme->account_tip_font(), "a number", vk::Font::named(family, 12)},
        {theme->reply_time_font(), "missing", std::nullopt},
    };
    // Compares optionals, so "no font" stays distinct from a font with some default size.
    for (const Case& c : cases) EXPECT_EQ(c.font, c.expected) << c.name;
    // A family of the theme's own replaces the system font.
    QPUIProperty::shareUIProperty()->setFontName("DejaVu Serif");
    // The same theme object answers differently after setFontName, so fonts are put together at
    // each call. With a family of its own, "14,1" yields that family at 14 and no longer the bold
    // system font.
    EXPECT_EQ(theme->nav_btn_font(), vk::Font::named("DejaVu Serif", 14));
}

TEST_F(ThemeTest, ColoursAndLayoutReadNumbersAndTreatTheRestAsMissing)
{
    // Colours are packed as 0xRRGGBB: 16711680 is 0xFF0000, red, and 65280 is 0x00FF00, green,
    // here given as text. Text that is no number reads as black, the same as a real 0, so a caller
    // cannot tell the two apart.
    writeConfig("phone", "color",
                {{"nav_btn_fontcolor", "<integer>16711680</integer>"},
                 {"setting_fontcolor", "<string>65280</string>"},
                 {"post_text_fontcolor", "<string>abc</string>"},
                 {"container_bgcolor", "<integer>0</integer>"}});
    // Fractions are cut off, so 40.7 reads as 40. 99999999999 does not fit a 32-bit int and reads
    // as 0 rather than as the largest value; a word or a dictionary also gives 0.
    writeConfig("phone", "layout",
                {{"right_container_width", "<integer>400</integer>"},
                 {"right_container_nav_hegiht", "<string>40.7</string>"},
                 {"left_menu_width", "<string>abc</string>"},
                 {"player_cols", "<string>99999999999</string>"},
                 {"container_height", "<dict/>"}});
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    EXPECT_EQ(theme->nav_btn_fontcolor(), vk::Color(1, 0, 0, 1));
    EXPECT_EQ(theme->setting_fontcolor(), vk::Color(0, 1, 0, 1));
    EXPECT_EQ(theme->post_text_fontcolor(), vk::Color(0, 0, 0, 1));
    EXPECT_EQ(theme->container_bgcolor(), vk::Color(0, 0, 0, 1));
    EXPECT_EQ(theme->reply_like_fontcolor(), vk::Color(0, 0, 0, 1));
    // This key is not in the file either, yet it reads as a grey of 0.4: it has a fallback of its
    // own where reply_like_fontcolor falls back to black.
    EXPECT_EQ(theme->sheet_cancel_btn_fontcolor(), vk::Color(0.4f, 0.4f, 0.4f, 1));
    EXPECT_EQ(theme->right_container_width(), 400);
    EXPECT_EQ(theme->right_container_nav_hegiht(), 40);
    EXPECT_EQ(theme->left_menu_width(), 0);
    EXPECT_EQ(theme->player_cols(), 0);
    EXPECT_EQ(theme->container_height(), 0);
}

TEST_F(ThemeTest, ARolesFileReadsAsItsDictionaryAndAMissingOneAsNull)
{
    writeConfig("phone", "layout", {{"right_container_width", "<integer>400</integer>"}});
    // A file that exists but cannot be parsed comes back as an empty dictionary, while an absent
    // one is null. Callers have to handle both.
    writeText(res->file("nubo4_community.bundle/QPTheme/config/phone/color_property.plist"), "not a property list");
    struct Case {
        const char* role;
        bool exists;
        unsigned entries;
    };
    for (Case const& c : {Case{"layout", true, 1}, Case{"fontsize", false, 0}, Case{"color", true, 0}}) {
        SCOPED_TRACE(c.role);
        cocos2d::CCDictionary* file = QPUIProperty::forConfigFileName(c.role);
        // Compares presence first and ends the test on a mismatch, before the pointer is used.
        ASSERT_EQ(file != nullptr, c.exists);
        if (file) {
            EXPECT_EQ(file->count(), c.entries);
        }
    }
}

TEST_F(ThemeTest, MissingFilesTabletsAndANewThemeAfterTheOldOneWent)
{
    // No files at all: 0, black, no font.
    {
        const QPUIProperty* theme = QPUIProperty::shareUIProperty();
        EXPECT_EQ(theme->right_container_width(), 0);
        EXPECT_EQ(theme->nav_btn_fontcolor(), vk::Color(0, 0, 0, 1));
        EXPECT_EQ(theme->nav_btn_font(), std::nullopt);
    }
    // The block above closes first, so no pointer to the old theme is still in scope once it is
    // destroyed.
    QPUIProperty::destoryShareUIProperty();
    writeConfig("phone", "layout", {{"right_container_width", "<integer>400</integer>"}});
    writeConfig("pad", "layout", {{"right_container_width", "<integer>860</integer>"}});
    writeConfig("pad", "fontsize", {{"nav_btn_font", "<string>20</string>"}});
    // Layout is read once: a changed file is seen only by the next theme.
    EXPECT_EQ(QPUIProperty::shareUIProperty()->right_container_width(), 400);
    writeConfig("phone", "layout", {{"right_container_width", "<integer>410</integer>"}});
    EXPECT_EQ(QPUIProperty::shareUIProperty()->right_container_width(), 400);
    QPUIProperty::destoryShareUIProperty();
    EXPECT_EQ(QPUIProperty::shareUIProperty()->right_container_width(), 410);
    // A tablet reads "pad", fonts at once, layout with the next theme.
    useDevice("tablet");
    // No phone font file was written in this test, so a size of 20 can come only from the tablet's
    // folder, although this theme was created while the device was a phone.
    EXPECT_EQ(QPUIProperty::shareUIProperty()->nav_btn_font(), vk::Font::named(QPUIProperty::kSystemFontName, 20));
    QPUIProperty::destoryShareUIProperty();
    EXPECT_EQ(QPUIProperty::shareUIProperty()->right_container_width(), 860);
}

// ---- Image pool ----

std::string pngBytes(int w, int h, unsigned rgb)
{
    // Four bytes a pixel in the order red, green, blue, alpha: 0xff0000 becomes 255, 0, 0, 255.
    // Alpha is fixed at 255, so the pictures are opaque.
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = (rgb >> 16) & 255;
        px[i + 1] = (rgb >> 8) & 255;
        px[i + 2] = rgb & 255;
        px[i + 3] = 255;
    }
    std::vector<unsigned char> out;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string.
    EXPECT_TRUE(vk::Image::withPixels(px, w, h)->encodePNG(out));
    return std::string(out.begin(), out.end());
}

// Status and type are those of a good picture whatever the body holds, so a cut or empty body has
// to be turned down for its content.
testsupport::ScriptedReply png(const std::string& body)
{
    return testsupport::ScriptedReply::text(200, body, "image/png");
}

class PoolTest : public CommunityTest {
protected:
    void SetUp() override
    {
        CommunityTest::SetUp();
        // Set anew for each test because the limits are static and the time-out test changes them.
        // The size limit is 64 * 1024 = 65536 bytes.
        QPImagePool::setDownloadLimits(3000, 64 * 1024);
        pool = QPImagePool::shareImagePool();
    }
    void TearDown() override
    {
        QPImagePool::purge();
        CommunityTest::TearDown();
    }
    // Waits for the worker, then runs the deliveries.
    void settlePool()
    {
        // The order matters: the worker puts its deliveries on the main queue, so draining first
        // would miss those of loads still running, and the views would look empty.
        pool->waitUntilIdle();
        http::mainQueue().drain();
    }
    // Follows the pool's own naming, the MD5 of the full URL with no extension, so that tests can
    // look for a cached file or plant one.
    std::string cachedPath(const std::string& url) const
    {
        return QPUtils::cacheFolderPath(QPUtils::kPicDataFolder) + "/" + QPUtils::md5(url);
    }
    // The extra reference belongs to the entry in views, whose deleter gives it back with
    // release(). The view thus stays alive for late deliveries and for the checks, and the caller
    // must not release it.
    vk::ImageView* newImageView()
    {
        vk::ImageView* view = vk::ImageView::create(vk::Rect(0, 0, 40, 40));
        view->retain();
        views.emplace_back(view, [](vk::View* v) { v->release(); });
        return view;
    }

    testsupport::LoopbackServer server;
    QPImagePool* pool = nullptr;
    std::vector<std::unique_ptr<vk::View, void (*)(vk::View*)>> views;
};

TEST_F(PoolTest, APictureLoadedTwiceIsFetchedOnceAndKeptUnderItsMd5)
{
    server.reply("/head.png", png(pngBytes(8, 6, 0xff0000)));
    const std::string url = server.url("/head.png");
    vk::ImageView* first = newImageView();
    vk::ImageView* second = newImageView();
    std::vector<std::string> events;
    // Both loads are queued before anything has been fetched. The worker takes them in turn, so
    // the second finds the file the first has saved, and the server sees one request. The events
    // show that the image is already in the view when the completion runs; an empty URL gets no
    // completion.
    pool->loadImage(url, first, [&] { events.push_back(first->image() ? "first set" : "first empty"); });
    pool->loadImage(url, second, [&] { events.push_back(second->image() ? "second set" : "second empty"); });
    pool->loadImage("", second, [&] { events.push_back("empty url"); });
    settlePool();
    EXPECT_EQ(events, (std::vector<std::string>{"first set", "second set"}));
    EXPECT_EQ(server.requests("/head.png").size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(cachedPath(url)));
    ASSERT_NE(second->image(), nullptr);
    EXPECT_EQ(second->image()->pixelsWide(), 8);
}

TEST_F(PoolTest, OnTheMobileNetworkWithDownloadsOffOnlyCachedPicturesLoad)
{
    server.reply("/a.png", png(pngBytes(4, 4, 0x00ff00)));
    server.reply("/b.png", png(pngBytes(4, 4, 0x0000ff)));
    vk::ImageView* warm = newImageView();
    pool->loadImage(server.url("/a.png"), warm);
    settlePool();
    ASSERT_NE(warm->image(), nullptr);

    bool downloadsOn = false;
    // The switch is a function that reads downloadsOn by reference, so flipping the variable
    // further down takes effect without setting it again.
    QPImagePool::setDownloadSwitch([&] { return downloadsOn; });
    reachability->setStatus(platform::NetworkStatus_Mobile);
    vk::ImageView* cached = newImageView();
    vk::ImageView* uncached = newImageView();
    int completions = 0;
    pool->loadImage(server.url("/a.png"), cached, [&] { ++completions; });
    pool->loadImage(server.url("/b.png"), uncached, [&] { ++completions; });
    settlePool();
    EXPECT_NE(cached->image(), nullptr);
    EXPECT_EQ(uncached->image(), nullptr);
    // The one completion belongs to the cached picture: a load refused by the switch ends without
    // calling its own, so callers cannot count on being told.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.requests("/b.png").size(), 0u);
    // Switched on, the mobile network downloads; without any network nothing is fetched.
    downloadsOn = true;
    pool->loadImage(server.url("/b.png"), uncached);
    settlePool();
    EXPECT_NE(uncached->image(), nullptr);
    // The view still shows /b.png from the step before, so the check for /c.png looks at the
    // server's requests and not at the image.
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    server.reply("/c.png", png(pngBytes(4, 4, 0x0000ff)));
    pool->loadImage(server.url("/c.png"), uncached);
    settlePool();
    EXPECT_EQ(server.requests("/c.png").size(), 0u);
}

TEST_F(PoolTest, BadRepliesGiveNoPictureAreNotCachedAndTheNextLoadRuns)
{
    const std::string good = pngBytes(16, 16, 0x808080);
    // Each reply fails for a different reason: an error status, a web page sent with 200, half a
    // PNG, too many bytes, and no bytes. The huge one opens with a whole picture, but its 70 *
    // 1024 = 71680 added bytes alone pass the limit of 65536.
    struct Case {
        const char* path;
        testsupport::ScriptedReply reply;
    } cases[] = {
        {"/error.png", testsupport::ScriptedReply::text(500, "<html><body>Server error</body></html>", "text/html")},
        {"/page.png", testsupport::ScriptedReply::text(200, "<html><body>Sign in first</body></html>", "text/html")},
        {"/cut.png", png(good.substr(0, good.size() / 2))},
        {"/huge.png", png(good + std::string(70 * 1024, '\0'))},
        {"/empty.png", png("")},
    };
    for (const Case& c : cases) {
        server.reply(c.path, c.reply);
        server.reply(std::string(c.path) + ".next", png(good));
        vk::ImageView* view = newImageView();
        int completions = 0;
        pool->loadImage(server.url(c.path), view, [&] { ++completions; });
        settlePool();
        EXPECT_EQ(view->image(), nullptr) << c.path;
        EXPECT_EQ(completions, 0) << c.path;
        EXPECT_FALSE(fs::exists(cachedPath(server.url(c.path)))) << c.path;
        // Asked again, it is fetched again; the load after it still runs.
        pool->loadImage(server.url(c.path), view);
        // The repeated bad load above passes no completion, so the single one counted below must
        // come from this good picture. That shows a failed load does not hold up the queue behind
        // it.
        pool->loadImage(server.url(std::string(c.path) + ".next"), view, [&] { ++completions; });
        settlePool();
        EXPECT_EQ(server.requests(c.path).size(), 2u) << c.path;
        EXPECT_NE(view->image(), nullptr) << c.path;
        EXPECT_EQ(completions, 1) << c.path;
    }
    // Nothing but http and https is read.
    writeText(data.file("secret.png"), good);
    vk::ImageView* view = newImageView();
    pool->loadImage("file://" + data.file("secret.png"), view);
    pool->loadImage("ftp://127.0.0.1/x.png", view);
    settlePool();
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(PoolTest, ACachedFileThatNoLongerDecodesIsDeletedAndFetchedByTheNextLoad)
{
    server.reply("/head.png", png(pngBytes(8, 8, 0xff00ff)));
    const std::string url = server.url("/head.png");
    // Plants a broken file under the name the pool will look for. The first load finds it, deletes
    // it and gives up without asking the server; the second finds no file and downloads.
    writeText(cachedPath(url), "not a picture");
    vk::ImageView* view = newImageView();
    pool->loadImage(url, view);
    settlePool();
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_FALSE(fs::exists(cachedPath(url)));
    EXPECT_EQ(server.requests("/head.png").size(), 0u);
    pool->loadImage(url, view);
    settlePool();
    EXPECT_NE(view->image(), nullptr);
    EXPECT_EQ(server.requests("/head.png").size(), 1u);
}

TEST_F(PoolTest, LoadsRunOneAtATimeInOrderAndASilentServerFreesTheWorkerAfterTheTimeOut)
{
    // Shortens the time-out so that the silent server holds the worker only briefly. A size limit
    // of 0 does not turn the pictures down, since all five below arrive.
    QPImagePool::setDownloadLimits(400, 0);
    testsupport::SilentServer silent;
    std::atomic<int> running{0}, most{0};
    std::mutex mutex;
    std::vector<std::string> arrived;
    const std::string body = pngBytes(4, 4, 0x123456);
    // Runs on the server's side, hence the atomics and the lock. The 30 ms pause keeps each
    // request open long enough for a second one to overlap it, which would raise most above 1.
    server.replyUnder("/p", [&](const testsupport::RecordedRequest& r) {
        const int now = ++running;
        most = std::max(most.load(), now);
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrived.push_back(r.path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --running;
        return png(body);
    });
    std::vector<std::string> done;
    vk::ImageView* view = newImageView();
    // Queued first, so the five pictures must wait behind it. Its completion must not turn up in
    // done, as a load that times out reports nothing to its caller.
    pool->loadImage(silent.url("/never.png"), view, [&] { done.push_back("never"); });
    for (int i = 0; i < 5; ++i) {
        const std::string path = "/p" + std::to_string(i);
        // The path is captured by value because the completion runs in settlePool(), after the
        // loop's own variable has gone.
        pool->loadImage(server.url(path), view, [&done, path] { done.push_back(path); });
    }
    settlePool();
    EXPECT_EQ(arrived, (std::vector<std::string>{"/p0", "/p1", "/p2", "/p3", "/p4"}));
    EXPECT_EQ(done, (std::vector<std::string>{"/p0", "/p1", "/p2", "/p3", "/p4"}));
    EXPECT_EQ(most.load(), 1);
}

TEST_F(PoolTest, ButtonsGetTheCentredCutAndLoseTheirBackgroundOnlyFromTheCache)
{
    server.reply("/wide.png", png(pngBytes(40, 10, 0x00ffff)));
    const std::string url = server.url("/wide.png");
    vk::Image* placeholder = vk::Image::withPixels(std::vector<unsigned char>(4, 255), 1, 1);
    auto newButton = [&](vk::Rect frame) {
        vk::Button* b = vk::Button::create(frame);
        b->retain();
        views.emplace_back(b, [](vk::View* v) { v->release(); });
        b->setBackgroundImage(placeholder);
        return b;
    };
    vk::Button* downloaded = newButton(vk::Rect(0, 0, 20, 20));
    pool->loadImage(url, downloaded);
    settlePool();
    ASSERT_NE(downloaded->imageFor(vk::ControlState_Normal), nullptr);
    EXPECT_EQ(downloaded->imageFor(vk::ControlState_Normal)->size(), vk::Size(20, 20));
    // The button is square, so the cut from a 40 by 10 picture is the middle 10 by 10 pixels. It
    // is stretched to the button's 20 by 20, which is why size() and pixelsWide() differ.
    EXPECT_EQ(downloaded->imageFor(vk::ControlState_Normal)->pixelsWide(), 10);
    EXPECT_EQ(downloaded->backgroundImageFor(vk::ControlState_Normal), placeholder);

    // The first button's download has left the file in the cache, so this load takes the cached
    // path and clears the placeholder that a downloaded picture leaves in place.
    vk::Button* fromCache = newButton(vk::Rect(0, 0, 20, 20));
    vk::Button* sizeless = newButton(vk::Rect());
    pool->loadImage(url, fromCache);
    pool->loadImage(url, sizeless);
    settlePool();
    EXPECT_NE(fromCache->imageFor(vk::ControlState_Normal), nullptr);
    EXPECT_EQ(fromCache->backgroundImageFor(vk::ControlState_Normal), nullptr);
    // A button of no size takes the picture uncut.
    ASSERT_NE(sizeless->imageFor(vk::ControlState_Normal), nullptr);
    EXPECT_EQ(sizeless->imageFor(vk::ControlState_Normal)->pixelsWide(), 40);
}

TEST_F(PoolTest, PureLoadsReportOnTheWorkerAndCancelledOnesNeverRun)
{
    server.reply("/shot.png", png(pngBytes(6, 6, 0xabcdef)));
    std::mutex mutex;
    std::vector<std::pair<int, int>> got;  // tag, width
    std::thread::id worker;
    pool->loadImagePure(server.url("/shot.png"), 7, [&](int tag, vk::Image* image) {
        std::lock_guard<std::mutex> lock(mutex);
        got.emplace_back(tag, image ? image->pixelsWide() : -1);
        worker = std::this_thread::get_id();
    });
    // The main queue is deliberately not drained: the callback has already run on the worker by
    // now, so users of loadImagePure must guard what they share with it.
    pool->waitUntilIdle();
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{7, 6}}));
    EXPECT_NE(worker, std::this_thread::get_id());

    // A slow load holds the worker; what was queued behind it is cancelled.
    server.reply("/slow.png", [&](const testsupport::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return png(pngBytes(2, 2, 0));
    });
    vk::ImageView* view = newImageView();
    int completions = 0;
    pool->loadImage(server.url("/slow.png"), view, [&] { ++completions; });
    // Counts the earlier /shot.png as the first request, so the second is /slow.png. Waiting for
    // it makes sure that load is already running when the queue is cancelled, not still waiting in
    // it.
    ASSERT_TRUE(server.waitForRequests(2));
    pool->loadImagePure(server.url("/shot.png"), 8, [&](int tag, vk::Image*) {
        std::lock_guard<std::mutex> lock(mutex);
        got.emplace_back(tag, 0);
    });
    pool->cancelQueue();
    settlePool();
    EXPECT_EQ(got.size(), 1u);
    // The slow load was under way, not queued, when cancelQueue() was called, and its completion
    // is dropped as well.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(server.requests("/shot.png").size(), 1u);
}

// ---- The bundle ----

std::string bundleDir()
{
    return std::string(KELMORA_BUNDLE_DIR) + "/nubo4_community.bundle/QPTheme";
}

// Every literal the community's sources pass to loadString, and every image name they use.
void scanSources(std::set<std::string>* keys, std::set<std::string>* images)
{
    // Matches only a plain literal directly between the brackets. Keys passed in another way
    // escape the pattern and have to be added by hand; the bundle test starts its set with time_1
    // to time_5.
    const std::regex key(R"(loadString\(\"([A-Za-z0-9_]+)\"\))");
    const std::regex image(R"(\"([A-Za-z0-9_]+\.png)\")");
    const fs::path root = fs::path(KELMORA_SOURCE_DIR) / "libraries/cocos2dx-util/desktop/nubo4_sdk/community";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = testsupport::readFile(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) keys->insert((*it)[1]);
        for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it) images->insert((*it)[1]);
    }
}

TEST_F(CommunityTest, TheBundleHoldsEveryTextThemeKeyAndImageTheCommunityAsksFor)
{
    std::set<std::string> keys = {"time_1", "time_2", "time_3", "time_4", "time_5"}, images;
    scanSources(&keys, &images);
    // Guards against a scan that found nothing, for instance because the folder moved: the loops
    // below would then pass over empty sets.
    EXPECT_TRUE(images.count("nav_bg.png") && images.count("default_head.png") && images.count("send_btn.png"));
    for (const char* language : {"en", "zh-Hans"}) {
        localeInfo->setPreferredLanguages({language});
        // Drops the texts loaded so far, so that the next lookups read the language just set.
        QPUtils::purge();
        // loadString returns the key itself when it has no text, so a result that differs from the
        // key means the text was found.
        for (const std::string& k : keys) EXPECT_NE(QPUtils::loadString(k), k) << language << " " << k;
        // The formats take what their callers give.
        for (const char* format : {"s_main_reply_count", "s_main_reply_count_one"}) {
            // A percent sign left in the result means that a placeholder was not filled by the
            // given arguments.
            EXPECT_EQ(qp::formatText(QPUtils::loadString(format), {std::string("@"), 7}).find('%'), std::string::npos)
                << language << " " << format;
        }
        for (const char* format :
             {"s_discussion_count", "s_reply_count", "s_reply_count_one", "s_wordcount_tip", "s_play_count"}) {
            EXPECT_EQ(qp::formatText(QPUtils::loadString(format), {7}).find('%'), std::string::npos) << format;
        }
    }
    EXPECT_TRUE(QPUtils::missingStringKeys().empty());
    for (const std::string& name : images) {
        for (const char* folder : {"phone", "phonehd"}) {
            EXPECT_TRUE(fs::is_regular_file(bundleDir() + "/image/" + folder + "/" + name)) << folder << "/" << name;
        }
    }
    // Every image has its double-resolution twin of twice the size.
    int count = 0;
    // Walks the folder itself and not the scanned names, so images that no source mentions are
    // checked too. A twin has the same file name under phonehd, and only the widths are compared.
    for (const auto& entry : fs::directory_iterator(bundleDir() + "/image/phone")) {
        const std::string name = entry.path().filename().string();
        cocos2d::CCImage one, two;
        ASSERT_TRUE(one.initWithImageFile(entry.path().c_str())) << name;
        ASSERT_TRUE(two.initWithImageFile((bundleDir() + "/image/phonehd/" + name).c_str())) << name;
        EXPECT_EQ(two.getWidth(), 2 * one.getWidth()) << name;
        ++count;
    }
    // A lower bound, so that an empty or half-copied folder fails instead of passing with few
    // comparisons.
    EXPECT_GE(count, 80);
    // Both devices' theme files carry every key as a number or a font entry.
    for (const char* kind : {"phone", "pad"}) {
        // The theme files are read from the source tree, while the images above come from
        // bundleDir().
        const std::string config =
            std::string(KELMORA_SOURCE_DIR) + "/Resources/nubo4_community.bundle/QPTheme/config/" + kind + "/";
        cocos2d::CCDictionary* layout =
            cocos2d::CCFileUtils::dictionaryWithContentsOfFile((config + "layout_property.plist").c_str());
        cocos2d::CCDictionary* fonts =
            cocos2d::CCFileUtils::dictionaryWithContentsOfFile((config + "fontsize_property.plist").c_str());
        cocos2d::CCDictionary* colours =
            cocos2d::CCFileUtils::dictionaryWithContentsOfFile((config + "color_property.plist").c_str());
        // The key lists come from QPUIProperty, so a key added there must be given a value in both
        // the phone and the pad files or this test fails.
        for (const std::string& k : QPUIProperty::layoutKeys()) {
            EXPECT_TRUE(QPUIProperty::integerValue(layout->objectForKey(k)).has_value()) << kind << " " << k;
        }
        for (const std::string& k : QPUIProperty::fontKeys()) {
            const auto* text = dynamic_cast<cocos2d::CCString*>(fonts->objectForKey(k));
            EXPECT_TRUE(text && QPUIProperty::parseFontEntry(text->m_sString)) << kind << " " << k;
        }
        for (const std::string& k : QPUIProperty::colorKeys()) {
            EXPECT_TRUE(QPUIProperty::integerValue(colours->objectForKey(k)).has_value()) << kind << " " << k;
        }
    }
}

TEST_F(CommunityTest, MissingTextsAndImagesAreRecordedForTheStrictCheck)
{
    cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
    // A missing text shows up as its own key and a missing image, below, as null. Both names are
    // recorded, while "s_send" and "nav_bg.png", which exist, must not appear in the lists.
    EXPECT_EQ(QPUtils::loadString("s_no_such_text"), "s_no_such_text");
    EXPECT_EQ(QPUtils::loadString("s_send"), "Send");
    EXPECT_NE(QPImagePool::shareImagePool()->DOVAVImageForName("nav_bg.png"), nullptr);
    EXPECT_EQ(QPImagePool::shareImagePool()->DOVAVImageForName("no_such_btn.png"), nullptr);
    // The default avatar alone stays in memory.
    vk::Image* head = QPImagePool::shareImagePool()->DOVAVImageForName("default_head.png");
    // The same pointer comes back, so the second call did not load the file again. The count of 1
    // below shows that "nav_bg.png", looked up earlier, was not kept.
    EXPECT_EQ(QPImagePool::shareImagePool()->DOVAVImageForName("default_head.png"), head);
    EXPECT_EQ(QPImagePool::shareImagePool()->memoryCacheCount(), 1u);
    EXPECT_EQ(QPUtils::missingStringKeys(), (std::vector<std::string>{"s_no_such_text"}));
    EXPECT_EQ(QPUtils::missingImages(), (std::vector<std::string>{"no_such_btn.png"}));
    // Clears the misses made on purpose here, so that they do not count in a later check of the
    // same shared lists.
    QPUtils::clearMissingBundleItems();
    EXPECT_TRUE(QPUtils::missingStringKeys().empty());
    QPImagePool::purge();
}

}  // namespace
}  // namespace qptest
