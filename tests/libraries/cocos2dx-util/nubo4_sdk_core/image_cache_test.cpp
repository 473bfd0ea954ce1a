// The image cache and the downloader: cache hits without requests, three downloads at most,
// file names of any URL, failures for bytes that are no image, events on the main thread only.
#include <filesystem>
#include <thread>

#include "nubo4_requests_support.h"
#include "vk/image.h"

using nubo4::Nubo4ImageCacheHelper;
using nubo4::Nubo4ImageDownloader;
using nubo4test::RequestTest;
using testsupport::ScriptedReply;

namespace nubo4test {
namespace {

// The tests run the image cache and the downloader against the fixture's loopback server and read
// the outcome from a recording delegate. A request starts in loadImage or addTask, and its result
// is awaited with drainUntil before the recorded lists are looked at. The cache file of a download
// may still be on its way when the event arrives, so waitForWrites comes before a check of the
// folder. The last two tests need no server and call the cache helper directly.
class Events : public nubo4::Nubo4ImageDownloadDelegate {
public:
    void nubo4ImageDownloaderWillDownloadImageFromUrl(Nubo4ImageDownloader*, const std::string& url) override
    {
        check();
        will.push_back(url);
    }
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader*, vk::Image* image, const std::string& url) override
    {
        check();
        did.push_back(url);
        // The width is copied out here, so no image pointer is kept after the call; widths and did
        // grow together and share their indexes.
        widths.push_back(image->pixelsWide());
    }
    void nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader*, const std::string& url) override
    {
        check();
        failed.push_back(url);
    }
    // EXPECT lets the event be recorded even when the thread is wrong, so the waiting test still
    // ends.
    void check() { EXPECT_EQ(std::this_thread::get_id(), mainThread) << "an event off the main thread"; }

    // Taken when the object is constructed, so an Events must be created on the thread that drains
    // the main queue.
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> will, did, failed;
    std::vector<int> widths;
};

using ImageCacheTest = RequestTest;

TEST_F(ImageCacheTest, ADownloadIsCachedAndThenAnsweredWithoutARequest)
{
    // Width and height differ, so the check for 6 below would notice the two being swapped.
    server.reply("/icon.png", ScriptedReply::text(200, pngBytes(6, 4, 180), "image/png"));
    const std::string url = server.url("/icon.png");
    auto* downloader = new Nubo4ImageDownloader();
    Events events;
    EXPECT_EQ(nubo4::loadImage(url, downloader, &events), nullptr);
    nubo4::loadImage(url, downloader, &events);  // a delegate joins once
    // Failures count towards the two as well: a failed download then ends the wait and shows up in
    // the next check instead of as a timeout. Two tasks and one registration give two events,
    // where a second registration would give four.
    ASSERT_TRUE(drainUntil([&] { return events.did.size() + events.failed.size() == 2; }));
    EXPECT_EQ(events.did.size(), 2u);
    EXPECT_EQ(events.will.size(), 2u);
    Nubo4ImageCacheHelper::waitForWrites();
    EXPECT_TRUE(Nubo4ImageCacheHelper::isImageCached(url));
    EXPECT_EQ(Nubo4ImageCacheHelper::cacheFolder(), data.path() + "/Library/Caches/nubo4_images/");

    // Forgets the download's own requests, so the empty list below speaks for the cached load
    // alone.
    server.clearRequests();
    vk::Image* cached = nubo4::loadImage(url, downloader, &events);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->pixelsWide(), 6);
    EXPECT_TRUE(server.requests().empty());
    // A hit must not leave a task behind either, neither running nor waiting.
    EXPECT_EQ(downloader->running() + downloader->queued(), 0);

    Nubo4ImageCacheHelper::clearAll();
    EXPECT_FALSE(Nubo4ImageCacheHelper::isImageCached(url));
    EXPECT_TRUE(Nubo4ImageCacheHelper::allKeys().empty());
    // Released while events still exists, since the downloader was handed a pointer to it.
    downloader->release();
}

TEST_F(ImageCacheTest, TenTasksNeverPutMoreThanThreeInFlight)
{
    // Atomic because the reply handler can run on several server threads at once.
    std::atomic<int> inFlight{0}, most{0};
    server.reply("/slow.png", [&](const testsupport::RecordedRequest&) {
        const int now = ++inFlight;
        // Raises most to now without a lock. When another thread gets in first, the failed
        // exchange reloads seen: with now 3 and seen 2, a rival that stored 3 makes seen 3 and the
        // loop ends.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Holds each reply long enough for requests to overlap; instant replies could finish one
        // by one and prove nothing about the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        --inFlight;
        return ScriptedReply::text(200, pngBytes(2, 2, 180), "image/png");
    });
    auto* downloader = new Nubo4ImageDownloader();
    Events events;
    downloader->addDelegate(&events);
    downloader->addTask("");  // ignored
    for (int i = 0; i < 10; ++i) {
        // The query makes ten distinct URLs that the one scripted path still answers.
        downloader->addTask(server.url("/slow.png?n=" + std::to_string(i)));
    }
    // Looked at before any draining: three of the ten have started and seven wait.
    EXPECT_EQ(downloader->running(), 3);
    ASSERT_TRUE(drainUntil([&] { return events.did.size() == 10; }));
    // The server's count depends on timing and may stay lower, so it is only bounded; the
    // downloader's own peak below is exact.
    EXPECT_LE(most.load(), 3);
    EXPECT_EQ(downloader->mostRunning(), 3);
    EXPECT_EQ(events.will.size(), 10u);
    downloader->release();
}

TEST_F(ImageCacheTest, RepliesThatAreNoImageFailAndNothingFollowsACancel)
{
    server.reply("/page.png", ScriptedReply::text(200, "<html><body>not found</body></html>", "text/html"));
    // The opposite case to the page above: the bytes are a valid image, and the status alone has
    // to make it fail.
    server.reply("/missing.png", ScriptedReply::text(404, pngBytes(2, 2, 180), "image/png"));
    ScriptedReply slow = ScriptedReply::text(200, pngBytes(2, 2, 180), "image/png");
    slow.delayMs = 300;
    server.reply("/slow.png", slow);
    auto* downloader = new Nubo4ImageDownloader();
    Events events;
    nubo4::loadImage(server.url("/page.png"), downloader, &events);
    nubo4::loadImage(server.url("/missing.png"), downloader, &events);
    ASSERT_TRUE(drainUntil([&] { return events.failed.size() == 2; }));
    EXPECT_TRUE(events.did.empty());
    Nubo4ImageCacheHelper::waitForWrites();
    EXPECT_FALSE(Nubo4ImageCacheHelper::isImageCached(server.url("/page.png")));

    Events removed;
    downloader->addDelegate(&removed);
    downloader->addTask(server.url("/slow.png"));
    // The task was added while this delegate was registered, so removal has to silence a download
    // already under way.
    downloader->removeDelegate(&removed);
    // The first delegate is still registered here, so its silence about this task comes from
    // cancelAll.
    downloader->addTask(server.url("/slow.png?again"));
    downloader->cancelAll();
    // Outlasts the 300 ms reply, and the drain then delivers whatever was queued; without both,
    // the checks below would pass simply because nothing had arrived yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    http::mainQueue().drain();
    EXPECT_TRUE(removed.did.empty() && removed.failed.empty());
    EXPECT_TRUE(events.did.empty());
    // Still the two from before: a cancelled task is not reported as a failure.
    EXPECT_EQ(events.failed.size(), 2u);
    downloader->release();
}

TEST_F(ImageCacheTest, FileNamesOfAnyUrlAndTheKeysListed)
{
    // "???" encodes to "Pz8/": the plain alphabet would need a folder.
    const std::string slashy = "http://127.0.0.1/???";
    ASSERT_NE(std::string("Pz8/").find('/'), std::string::npos);
    // Three bytes 0x3F split into the six-bit values 15, 51, 60 and 63, which are P, z, 8 and the
    // slash; the file name has an underscore for 63.
    EXPECT_EQ(Nubo4ImageCacheHelper::fileNameOfUrl("???"), "Pz8_");
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(3 * 3 * 4, 90), 3, 3);
    // With false the file is written before the call returns, so the next lines need no wait.
    ASSERT_TRUE(Nubo4ImageCacheHelper::cacheImage(slashy, image, false));
    EXPECT_TRUE(Nubo4ImageCacheHelper::isImageCached(slashy));
    ASSERT_NE(Nubo4ImageCacheHelper::loadCachedImage(slashy), nullptr);

    // 18 + 200 = 218 bytes, which base64 turns into at least 291 characters, too many for one file
    // name.
    const std::string tooLong = "https://h.invalid/" + std::string(200, 'a');
    EXPECT_FALSE(Nubo4ImageCacheHelper::cacheImage(tooLong, image, false)) << "a name over 255 bytes";
    EXPECT_FALSE(Nubo4ImageCacheHelper::isImageCached(tooLong));

    // A name in the plain alphabet (written by hand) decodes too; ".cache" names are skipped.
    const std::string folder = "Library/Caches/nubo4_images/";
    data.write(folder + "YWJj", "x");  // "abc"
    data.write(folder + "Pz8_.1.cache", "x");
    // The spaces and the exclamation mark lie outside both alphabets, so this name yields no key.
    data.write(folder + "not base64!", "x");
    EXPECT_EQ(Nubo4ImageCacheHelper::allKeys(), (std::vector<std::string>{"abc", slashy}));
    std::string url;
    EXPECT_TRUE(Nubo4ImageCacheHelper::urlOfFileName("Pz8/", &url));
    EXPECT_EQ(url, "???");
}

// Writes asked for in the background go through the one shared helper; a file is replaced
// whole, so writes of the same URL leave one complete image and nothing beside it.
TEST_F(ImageCacheTest, TheSharedHelperRunsTheBackgroundWrites)
{
    Nubo4ImageCacheHelper& helper = Nubo4ImageCacheHelper::sharedHelper();
    EXPECT_EQ(&helper, &Nubo4ImageCacheHelper::sharedHelper());
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(3 * 3 * 4, 90), 3, 3);
    // The helper lives as long as the process, and earlier tests may have used it, so counts are
    // compared with this start value.
    const unsigned before = helper.writesStarted();

    ASSERT_TRUE(Nubo4ImageCacheHelper::cacheImage("https://h.invalid/now.png", image, false));
    EXPECT_EQ(before, helper.writesStarted()) << "a write in the foreground";
    EXPECT_TRUE(Nubo4ImageCacheHelper::isImageCached("https://h.invalid/now.png"));

    const std::string later = "https://h.invalid/later.png";
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(Nubo4ImageCacheHelper::cacheImage(later, image, true));
    }
    EXPECT_EQ(before + 8, helper.writesStarted());
    // The eight writes share one path; all must be over before the file is read.
    helper.finishWrites();
    vk::Image* cached = Nubo4ImageCacheHelper::loadCachedImage(later);
    ASSERT_NE(nullptr, cached);
    EXPECT_EQ(3, cached->pixelsWide());

    // Bytes of the caller's own, to a path of its own.
    const std::string path = Nubo4ImageCacheHelper::getFilePathByUrl("https://h.invalid/raw");
    // The path comes from a URL, so the key list below can decode its name back, though the
    // contents are no image.
    helper.writeInBackground(path, {'a', 'b', 'c'});
    Nubo4ImageCacheHelper::waitForWrites();
    EXPECT_EQ("abc", testsupport::readFile(path));
    EXPECT_EQ(before + 9, helper.writesStarted());
    EXPECT_EQ(
        (std::vector<std::string>{"https://h.invalid/later.png", "https://h.invalid/now.png", "https://h.invalid/raw"}),
        Nubo4ImageCacheHelper::allKeys());
    // Temporary names contain ".cache"; one found here would be a write that never finished its
    // replacement.
    for (const auto& entry : std::filesystem::directory_iterator(Nubo4ImageCacheHelper::cacheFolder())) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".cache")) << entry.path();
    }
}

}  // namespace
}  // namespace nubo4test
