// The community's utilities: the string table by language, friendly times at their
// boundaries, the safe formatter, MD5 names, the object cache, the picture cache's trim,
// drafts, crops, and the screenshot request with its wait.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "CCPendingWork.h"
#include "community_client_support.h"
#include "platform/nubo4_community.h"
#include "qp/qp_drafts.h"
#include "qp/qp_images.h"
#include "qp/qp_operation_queue.h"
#include "vk/image.h"
#include "zone_variable.h"

namespace QPUtils = qp::QPUtils;

namespace qptest {
namespace {

namespace fs = std::filesystem;

using UtilsTest = CommunityTest;

// Only the first preferred language counts, and only the exact tag "en" selects English. So {"fr",
// "en"} reads Chinese although English is second in the list, "en-GB" does not match, and an empty
// list falls to Chinese as well.
TEST_F(UtilsTest, TheStringTableIsEnglishOnlyForEnglishItself)
{
    struct Case {
        std::vector<std::string> languages;
        const char* text;
    } cases[] = {
        {{"en"}, "Just now"}, {{"fr", "en"}, "刚刚"}, {{"en-GB"}, "刚刚"}, {{"zh-Hant"}, "刚刚"}, {{}, "刚刚"},
    };
    for (const Case& c : cases) {
        localeInfo->setPreferredLanguages(c.languages);
        // The guard in the message matters for the last row, whose list is empty: taking element 0
        // of an empty vector is undefined behaviour.
        EXPECT_EQ(QPUtils::loadString("time_1"), c.text) << (c.languages.empty() ? "" : c.languages[0]);
    }
    // A key the table does not hold comes back as its own text, so a caller gets something to show
    // and no error.
    EXPECT_EQ(QPUtils::loadString("s_no_such_key"), "s_no_such_key");
}

TEST_F(UtilsTest, FriendlyTimeAtItsBoundaries)
{
    // Local zone UTC+2; now is 2024-03-05 11:30:00 local.
    wallClock->setUtcOffsetSeconds(7200);
    const double now = kNow;
    // At 11:30 local, 41400 seconds of the day have passed; taking them off gives the instant from
    // which the rows below step across the day and year limits.
    const double localMidnight = now - (11 * 3600 + 30 * 60);
    // Elapsed time picks the text only within one calendar day, and is rounded down: 41400 seconds
    // read "11 h ago". A minute before midnight is 11 h 31 min back, yet shows 03-04. March 5 is
    // day 65 of the leap year 2024, so 64 days back is 01-01, and 65 days back falls in the year
    // before, which adds the year to the date.
    struct Case {
        double ago;
        const char* text;
    } cases[] = {
        {0, "Just now"},
        {59, "Just now"},
        {59.9, "Just now"},
        {60, "1 min ago"},
        {3599, "59 min ago"},
        {3600, "1 h ago"},
        {now - localMidnight, "11 h ago"},
        {-120, "Just now"},  // the future on the same day
        {now - (localMidnight - 60), "03-04"},
        {now - (localMidnight - 86400 * 64), "01-01"},
        {now - (localMidnight - 86400 * 65), "2023-12-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QPUtils::getFriendlyTime(now - c.ago), c.text) << c.ago;
    }
    // 23 hours on the same calendar day.
    wallClock->setNow(kNow + 12 * 3600 + 29 * 60 + 59);  // 23:59:59 local
    // 86399 seconds have passed, one short of a full day, and round down to 23 hours.
    EXPECT_EQ(QPUtils::getFriendlyTime(localMidnight), "23 h ago");
    // A minute after midnight the post of 23:59 yesterday shows a date.
    wallClock->setNow(localMidnight + 86400 + 60);
    // The two instants are only 120 seconds apart; by elapsed time alone this would read as two
    // minutes.
    EXPECT_EQ(QPUtils::getFriendlyTime(localMidnight + 86400 - 60), "03-05");
}

// In a zone with daylight saving each instant is read with its own offset: a post of the day
// before shows its date and one of the same day its hours, on the short and the long day alike.
TEST_F(UtilsTest, FriendlyTimeReadsEachInstantInItsOwnOffset)
{
    // Checked first because the C library commonly treats an unknown zone as UTC, and the rows
    // would then fail for a reason that has nothing to do with friendly times.
    ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin")) << "no tzdata (scripts/deps.sh installs it)";
    testsupport::ZoneVariable zone("Europe/Berlin");
    // Take the 24-hour row: 22:10 UTC on the 24th is 00:10 on the 25th at UTC+2, and 22:30 UTC on
    // the 25th is 23:30 at UTC+1. That is 24 h 20 min within one local day. Reading the post with
    // the offset of now would put it at 23:10 on the 24th and show a date.
    struct Case {
        const char* nowUtc;
        const char* postUtc;
        const char* text;
    } cases[] = {
        // Summer time begins on 2026-03-29 at 02:00 (UTC+1 to UTC+2).
        {"2026-03-29 22:30", "2026-03-29 10:00", "03-29"},     // 00:30 on the 30th, noon on the 29th
        {"2026-03-28 22:30", "2026-03-28 11:00", "11 h ago"},  // 23:30 and noon on the 28th
        {"2026-03-29 10:00", "2026-03-28 23:30", "10 h ago"},  // noon and 00:30 on the 23-hour day
        // Summer time ends on 2026-10-25 at 03:00 (UTC+2 to UTC+1).
        {"2026-10-24 22:30", "2026-10-24 20:00", "10-24"},     // 00:30 on the 25th, 22:00 on the 24th
        {"2026-10-25 22:30", "2026-10-24 22:10", "24 h ago"},  // 23:30 and 00:10 on the 25-hour day
        {"2026-10-25 23:30", "2026-10-25 22:50", "10-25"},     // 00:30 on the 26th, 23:50 on the 25th
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nowUtc) + " / " + c.postUtc);
        auto wall = std::make_unique<platform::DesktopWallClock>();
        // The source is constant, so real time passing during the test has no part in the result.
        wall->setTimeSource([] { return 0.0; });
        wall->setNow(testsupport::utcSeconds(c.nowUtc));
        // Ownership moves to the service registry here, so the clock is set up completely
        // beforehand and wall is not touched afterwards. From now on this clock answers, not the
        // fixture's wallClock.
        platform::installService<platform::IWallClock>(std::move(wall));
        EXPECT_EQ(QPUtils::getFriendlyTime(testsupport::utcSeconds(c.postUtc)), c.text);
    }
}

TEST(FormatTest, TableTextsWithWrongPlaceholdersShowText)
{
    // A placeholder is replaced only if its kind is known and an argument is left for it; anything
    // else stays as written. With printf, "%s" given the integer 5 would be read as a pointer, and
    // the second "%d" of "%d %d" would read an argument that was never passed.
    struct Case {
        const char* format;
        std::vector<qp::QPFormatArg> args;
        const char* out;
    } cases[] = {
        {"%d min", {5}, "5 min"},
        {"%i/%@", {5, std::string("x")}, "5/x"},
        {"%s", {5}, "%s"},
        {"%d %d", {5}, "5 %d"},
        {"%n%x%08d", {5}, "%n%x%08d"},
        {"100%%", {}, "100%"},
        {"end %", {1}, "end %"},
        {"%@ had %d", {std::string("Ada"), 3}, "Ada had 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qp::formatText(c.format, c.args), c.out) << c.format;
    }
    // Doubled letters pad to two digits and a single one does not: month 3 becomes 03 and minute 7
    // becomes 07, while hour 9 under H stays 9. Characters that are not pattern letters are
    // copied.
    EXPECT_EQ(qp::formatDatePattern("yyyy年MM月dd日 H:mm", 2024, 3, 5, 9, 7), "2024年03月05日 9:07");
}

TEST(Md5Test, LowercaseHexOfTheUtf8Bytes)
{
    // The object cache names its files by this digest, as its test below checks, so a change in
    // the letter case or in the bytes hashed would make stored files impossible to find.
    EXPECT_EQ(QPUtils::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(QPUtils::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The text is one character but two bytes in UTF-8. Only the length is checked: 16 digest
    // bytes always give 32 hex digits.
    EXPECT_EQ(QPUtils::md5("é").size(), 32u);
}

// At one pinned clock, two drafts of the same text (two runs, two writers) get keys of their
// own; a draft sent again keeps its key until its contents change. A seeded source gives the
// same keys every run.
TEST_F(UtilsTest, PostKeysDifferBetweenDraftsAndStayWithTheirDraft)
{
    // The random source is shared by the whole process. The destructor puts the default back
    // however the test ends, so a seeded generator does not reach later tests.
    struct Reset {
        ~Reset() { QPUtils::setPostKeyRandom({}); }
    } reset;
    wallClock->setNow(kNow);
    // Returns four keys in a fixed order: the first draft, a second draft of the same text, the
    // first sent again, and the first with changed text. Both QPPostKey objects live through the
    // whole call, since a key is remembered by its object and not by its text.
    const auto keysOf = [](const std::function<unsigned long long()>& source) {
        QPUtils::setPostKeyRandom(source);
        qp::QPPostKey first, second;
        std::vector<std::string> keys{first.forPost("7\nharbour"), second.forPost("7\nharbour")};
        keys.push_back(first.forPost("7\nharbour"));
        keys.push_back(first.forPost("7\nharbour tolls"));
        return keys;
    };
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "the random device");
        auto stream = std::make_shared<std::mt19937_64>(5);
        std::function<unsigned long long()> source;
        // The generator sits behind a shared pointer because std::function may be copied; every
        // copy then advances one sequence, where a generator held by value would start over in
        // each copy.
        if (seeded) source = [stream] { return (*stream)(); };
        const std::vector<std::string> keys = keysOf(source);
        EXPECT_EQ(32u, keys[0].size());
        EXPECT_NE(keys[0], keys[1]) << "two drafts of one text";
        EXPECT_EQ(keys[0], keys[2]) << "the same draft sent again";
        EXPECT_NE(keys[0], keys[3]) << "changed contents";
        if (seeded) {
            // A new generator with the same seed is needed, as the first has already been
            // advanced. The keys match only because the clock is pinned too.
            auto again = std::make_shared<std::mt19937_64>(5);
            EXPECT_EQ(keys, keysOf([again] { return (*again)(); }));
        }
    }
}

TEST_F(UtilsTest, TheObjectCacheReadsBackWhatItWroteAndNothingElse)
{
    Json::Value reply(Json::objectValue);
    // An explicit null member, which must survive the round trip as null and not be dropped.
    reply["description"] = Json::Value();
    reply["qnas"] = Json::Value(Json::arrayValue);
    const std::string folder = QPUtils::kCacheJsonFolder;
    QPUtils::saveObject("discussions", reply, folder, qp::QPObjectType_Dictionary);
    EXPECT_TRUE(QPUtils::isFileExisted("discussions", folder));
    EXPECT_TRUE(fs::exists(data.path() + "/Library/Caches/cache_json/" + QPUtils::md5("discussions")));
    Json::Value read;
    ASSERT_TRUE(QPUtils::loadObject("discussions", qp::QPObjectType_Dictionary, folder, &read));
    EXPECT_EQ(read, reply);
    EXPECT_TRUE(read["description"].isNull());
    // The kind asked for must match what is stored: a dictionary requested as an array is refused.
    EXPECT_FALSE(QPUtils::loadObject("discussions", qp::QPObjectType_Array, folder, &read));
    // The length is passed explicitly because the data starts with a zero byte; read as a C string
    // it would end there and be empty.
    const std::string bytes("\0\x01binary", 8);
    QPUtils::saveObject("blob", Json::Value(bytes.data(), bytes.data() + bytes.size()), folder, qp::QPObjectType_Data);
    ASSERT_TRUE(QPUtils::loadObject("blob", qp::QPObjectType_Data, folder, &read));
    EXPECT_EQ(read.asString(), bytes);
    // Nothing for empty names, null objects, the wrong kind; a damaged file reads as nothing.
    QPUtils::saveObject("", reply, folder, qp::QPObjectType_Dictionary);
    QPUtils::saveObject("null", Json::Value(), folder, qp::QPObjectType_Dictionary);
    QPUtils::saveObject("kind", Json::Value(5), folder, qp::QPObjectType_Dictionary);
    EXPECT_FALSE(QPUtils::isFileExisted("", folder));
    EXPECT_FALSE(QPUtils::isFileExisted("null", folder));
    EXPECT_FALSE(QPUtils::isFileExisted("kind", folder));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next load reads the cut-off JSON.
    std::ofstream(data.path() + "/Library/Caches/cache_json/" + QPUtils::md5("discussions"), std::ios::trunc)
        << "{\"qnas\":[";
    // A marker value: a failed load must leave the caller's variable as it was, not clear it or
    // fill it halfway.
    read = Json::Value("unchanged");
    EXPECT_FALSE(QPUtils::loadObject("discussions", qp::QPObjectType_Dictionary, folder, &read));
    EXPECT_EQ(read, Json::Value("unchanged"));
}

TEST_F(UtilsTest, TheTrimKeepsTheNewestFiveHundred)
{
    struct Case {
        int files;
        int left;
    } cases[] = {{500, 500}, {520, 500}, {551, 500}};
    for (const Case& c : cases) {
        const std::string folder = "picData";
        const std::string dir = QPUtils::cacheFolderPath(folder);
        // Each case starts from an empty folder, or files left by the case before would be
        // counted.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto base = fs::file_time_type::clock::now();
        for (int i = 0; i < c.files; ++i) {
            const std::string path = dir + "/" + std::to_string(i);
            std::ofstream(path) << i;
            // Files written in a quick loop could carry equal times and leave the order open.
            // One-second steps fix it: with 520 files, file 0 is 520 seconds old and file 519 is
            // one second old.
            fs::last_write_time(path, base - std::chrono::seconds(c.files - i));  // file 0 is the oldest
        }
        QPUtils::processCacheFileOverflow(folder);
        int left = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            (void)entry;
            ++left;
        }
        EXPECT_EQ(left, c.left) << c.files;
        // With 520 files, 19 is the last one removed and 20 the oldest one kept. With 500 nothing
        // is removed and the index would be -1, hence the condition.
        if (c.files > c.left) {
            EXPECT_FALSE(fs::exists(dir + "/" + std::to_string(c.files - c.left - 1))) << c.files;
        }
        EXPECT_TRUE(fs::exists(dir + "/" + std::to_string(c.files - c.left))) << c.files;
    }
}

TEST_F(UtilsTest, DraftsKeepTheirFoldersAndImages)
{
    Json::Value draft(Json::objectValue);
    draft["content"] = "half a post";
    QPUtils::saveDraftWithType(0, draft);
    QPUtils::saveImageToDraft("jpeg bytes", "img_1", 0);
    // An empty name, a name that climbs out of the draft folder and the unknown draft type 7 are
    // each ignored without an error; the checks below look for their traces.
    QPUtils::saveImageToDraft("nothing", "", 0);
    QPUtils::saveImageToDraft("outside", "../escape", 0);
    QPUtils::saveDraftWithType(7, draft);
    EXPECT_EQ(QPUtils::loadDraftWithType(0), draft);
    EXPECT_TRUE(QPUtils::loadDraftWithType(1).isNull());
    EXPECT_TRUE(QPUtils::loadDraftWithType(7).isNull());
    EXPECT_NE(QPUtils::imageDraftPath("img_1", 0), "");
    EXPECT_EQ(QPUtils::imageDraftPath("", 0), "");
    EXPECT_FALSE(fs::exists(QPUtils::cachesPath() + "escape"));
    // A default-constructed directory iterator is the end iterator, so this says that the draft
    // folder is not empty.
    EXPECT_EQ(fs::directory_iterator(QPUtils::cacheFolderPath("disscussionDraft")) == fs::directory_iterator(), false);
    QPUtils::delDraftWithType(0);  // the images stay
    EXPECT_TRUE(QPUtils::loadDraftWithType(0).isNull());
    EXPECT_NE(QPUtils::imageDraftPath("img_1", 0), "");
    QPUtils::delDraft(0);  // the whole folder
    EXPECT_FALSE(fs::exists(QPUtils::cacheFolderPath("disscussionDraft")));
}

TEST_F(UtilsTest, CropsCutTheCentreAndScaleToFit)
{
    // 40 by 20 pixels: the left half red, the right half blue.
    std::vector<unsigned char> rgba(40 * 20 * 4);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Rows follow each other with four bytes per pixel: x 20 in row 0 starts at byte 80.
            // Green is never written and keeps the vector's initial zero.
            unsigned char* p = &rgba[(y * 40 + x) * 4];
            p[0] = x < 20 ? 255 : 0;
            p[2] = x < 20 ? 0 : 255;
            p[3] = 255;
        }
    }
    vk::Image* image = vk::Image::withPixels(rgba, 40, 20);
    ASSERT_NE(image, nullptr);
    // The largest centred square in 40 by 20 pixels has a side of 20. The thumb keeps those pixels
    // but measures 10 points, so it holds two pixels per point.
    vk::Image* thumb = QPUtils::getImageThumb(image, vk::Size(10, 10));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->pixelsWide(), 20);
    EXPECT_EQ(thumb->pixelsHigh(), 20);
    EXPECT_FLOAT_EQ(thumb->size().width, 10);
    // Scaling to fit limits both sides; the 2 to 1 shape would come out near 10 by 5 points, and
    // the checks only set the upper bound.
    vk::Image* fitted = QPUtils::getImageScale(image, vk::Size(10, 10));
    ASSERT_NE(fitted, nullptr);
    EXPECT_LE(fitted->size().width, 10.0f);
    EXPECT_LE(fitted->size().height, 10.0f);
    EXPECT_EQ(QPUtils::getImageThumb(nullptr, vk::Size(10, 10)), nullptr);
    EXPECT_EQ(QPUtils::getImageThumb(image, vk::Size(0, 10)), nullptr);
    testsupport::resetEngineCore();
}

class Supplier : public platform::Nubo4CommunityScreenshotDelegate {
public:
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override
    {
        ++asked;
        // The new object starts with one reference, which passes to the caller; the supplier keeps
        // no pointer to it.
        return give ? new cocos2d::CCObject() : nullptr;
    }
    bool give = false;
    int asked = 0;
};

TEST_F(UtilsTest, AScreenshotCompletesOnceAtOnceOrAfterTheWait)
{
    std::atomic<double> fake{100.0};
    std::atomic<int> sleeps{0};
    // Sleeping only moves the fake clock forward, so the whole wait runs in no real time. The
    // values are atomic because the wait runs on the queue and the test reads them from its own
    // thread.
    QPUtils::setScreenshotWaitClock([&fake] { return fake.load(); },
                                    [&fake, &sleeps](double s) {
                                        fake = fake + s;
                                        ++sleeps;
                                    });
    Supplier supplier;
    qp::QPOperationQueue queue;
    std::vector<bool> results;
    std::mutex mutex;
    auto completion = [&](cocos2d::CCObject* image) {
        // The completion may run on this thread or on the queue's, so the list is locked while it
        // grows. The test reads it only when no operation is left.
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(image != nullptr);
    };
    // An image: at once, on this thread.
    supplier.give = true;
    QPUtils::getScreenShotImgAys(&supplier, queue, completion);
    ASSERT_EQ(results, std::vector<bool>{true});
    // None: once, with none, after eleven seconds of polling.
    supplier.give = false;
    QPUtils::getScreenShotImgAys(&supplier, queue, completion);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(sleeps.load(), 11);
    // No supplier: nothing at all.
    QPUtils::getScreenShotImgAys(nullptr, queue, completion);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(UtilsTest, ACancelledScreenshotWaitCallsNothing)
{
    std::atomic<bool> slept{false};
    // Time stands still here, so the wait can never run out by itself; only a cancel or an image
    // ends it.
    QPUtils::setScreenshotWaitClock([] { return 0.0; },
                                    [&slept](double) {
                                        slept = true;
                                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                    });
    Supplier supplier;
    std::atomic<int> calls{0};
    {
        qp::QPOperationQueue queue;
        QPUtils::getScreenShotImgAys(&supplier, queue, [&calls](cocos2d::CCObject*) { ++calls; });
        // Waits until the operation has slept once, so that the cancel meets a wait in progress
        // and not one that is still queued.
        while (!slept) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue.cancelAllOperations();
        queue.waitUntilAllOperationsAreFinished();
    }
    EXPECT_EQ(calls.load(), 0);
    // A screenshot handed in while the wait runs ends it with that image.
    qp::QPOperationQueue queue;
    std::atomic<int> images{0};
    // Cleared before the second request, when the first operation is already finished; otherwise
    // the loop below would pass before the new wait had begun.
    slept = false;
    QPUtils::getScreenShotImgAys(&supplier, queue, [&images](cocos2d::CCObject* image) { images += image ? 1 : 0; });
    while (!slept) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cocos2d::CCObject* shot = new cocos2d::CCObject();
    // The test gives up its own reference right after this call, so the image reaches the waiting
    // operation only if the utilities hold one themselves.
    QPUtils::setLastScreenshot(shot);
    shot->release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(images.load(), 1);
}

// An object that counts the live ones.
class Shot : public cocos2d::CCObject {
public:
    Shot() { ++live; }
    ~Shot() override { --live; }
    // Atomic because an object made on the test's thread may be destroyed on the queue's.
    static std::atomic<int> live;
};
std::atomic<int> Shot::live{0};

class ShotSupplier : public platform::Nubo4CommunityScreenshotDelegate {
public:
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override { return give ? new Shot() : nullptr; }
    bool give = true;
};

TEST_F(UtilsTest, TheCompletionBorrowsTheScreenshotOnBothPaths)
{
    QPUtils::setScreenshotWaitClock([] { return 0.0; }, [](double) {});
    ShotSupplier supplier;
    qp::QPOperationQueue queue;
    struct Path {
        const char* name;
        bool atOnce;
    };
    for (const Path& path : {Path{"at once", true}, Path{"after the wait", false}}) {
        SCOPED_TRACE(path.name);
        // With no image from the supplier the request goes into the wait, and the test then hands
        // one in through setLastScreenshot.
        supplier.give = path.atOnce;
        // Left alone, the picture goes when the completion returns.
        for (const bool keep : {false, true}) {
            std::atomic<unsigned> countSeen{0};
            cocos2d::CCObject* kept = nullptr;
            // The lambda refers to variables of this loop pass, so the queue must be drained
            // before the pass ends. A completion that wants the image longer has to retain it, as
            // the keep case does.
            QPUtils::getScreenShotImgAys(&supplier, queue, [&](cocos2d::CCObject* image) {
                ASSERT_NE(nullptr, image);
                countSeen = image->retainCount();
                if (keep) {
                    image->retain();
                    kept = image;
                }
            });
            if (!path.atOnce) {
                Shot* late = new Shot();
                QPUtils::setLastScreenshot(late);
                late->release();
            }
            queue.waitUntilAllOperationsAreFinished();
            EXPECT_EQ(1u, countSeen.load()) << "the utilities' one reference, lent";
            // Once the queue is idle, the only reference that can remain is the one the completion
            // took for itself.
            EXPECT_EQ(keep ? 1 : 0, Shot::live.load());
            if (kept) kept->release();
            EXPECT_EQ(0, Shot::live.load());
        }
    }
}

// An operation that runs until it is let go.
class HeldOperation : public qp::QPOperation {
public:
    void main() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        running = true;
        // One condition variable serves both waits, for running and for released, so every waiter
        // is woken and checks its own flag; waking a single one could pick the wrong one.
        changed.notify_all();
        // The mutex is given up while waiting, which lets the other two methods take it. If
        // release() came before main(), the condition already holds and main returns at once.
        changed.wait(lock, [this] { return released; });
    }
    void waitUntilRunning()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return running; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false, released = false;
};

// Each operation is work a script's settle waits for, from its addition until it has run or was
// cancelled before it began.
TEST_F(UtilsTest, OperationsArePendingWorkUntilTheyHaveRunOrAreCancelled)
{
    // The count is global and may include other work, so the test compares differences and not
    // absolute numbers.
    const int before = cocos2d::CCPendingWork::outstanding();
    qp::QPOperationQueue queue;
    auto first = std::make_shared<HeldOperation>(), second = std::make_shared<HeldOperation>();
    queue.addOperation(first);
    queue.addOperation(second);
    // The first must have begun before the cancel; if both were still queued, both would be
    // dropped and the count would fall by two.
    first->waitUntilRunning();
    EXPECT_EQ(cocos2d::CCPendingWork::outstanding(), before + 2);
    queue.cancelAllOperations();
    // Cancelling removes the queued operation from the count immediately, while the running one
    // counts until its main returns.
    EXPECT_EQ(cocos2d::CCPendingWork::outstanding(), before + 1) << "the second never runs";
    // HeldOperation does not look at cancellation, so without this the wait on the next line would
    // never end.
    first->release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cocos2d::CCPendingWork::outstanding(), before);
    auto third = std::make_shared<HeldOperation>();
    // Released before it is added, so it runs straight through and shows the count dropping after
    // a normal run without any cancel.
    third->release();
    queue.addOperation(third);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cocos2d::CCPendingWork::outstanding(), before);
}

}  // namespace
}  // namespace qptest
