#pragma once
// Remote images of the SDK's screens: a file cache keyed by the image URL in
// "Library/Caches/nubo4_images/" of the writable folder (file name: the URL-safe Base64 of the
// URL, content: PNG), a download queue running at most three downloads at once whose delegates
// hear of each download on the main thread, a delegate that caches every downloaded image, and
// loadImage, which answers from the cache or queues a download.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCObject.h"
#include "http/http.h"

namespace vk {
class Image;
}

namespace nubo4 {

class Nubo4ImageCacheHelper {
public:
    // The process-wide object that runs the background writes; the process waits for those
    // still running when it ends.
    static Nubo4ImageCacheHelper& sharedHelper();
    // Writes the bytes to the path atomically on a thread of its own.
    void writeInBackground(const std::string& path, std::vector<unsigned char> bytes);
    // Waits for the background writes started so far.
    void finishWrites();
    // Background writes started since the process began.
    unsigned writesStarted() const;

    // The cache folder ("Library/Caches/nubo4_images/" of the writable folder).
    static std::string cacheFolder();
    // The URL's file name; "" when it would be longer than 255 bytes (such an image stays
    // uncached).
    static std::string fileNameOfUrl(const std::string& url);
    // The URL of a file name, either Base64 alphabet; false when it is none.
    static bool urlOfFileName(const std::string& name, std::string* url);

    // The cache file's path, creating the folder; "" for an empty URL or one too long.
    static std::string getFilePathByUrl(const std::string& url);
    static bool isImageCached(const std::string& url);
    // The cached image (autoreleased), or null.
    static vk::Image* loadCachedImage(const std::string& url);
    // Writes the image's PNG to its file atomically (renamed into place), with async on a
    // thread of its own. False when nothing will be written.
    static bool cacheImage(const std::string& url, const vk::Image* image, bool async);
    // Removes the cache folder.
    static void clearAll();
    // The URL of every cached file (not those whose name holds ".cache"); empty when the
    // folder is missing or empty.
    static std::vector<std::string> allKeys();
    // Waits for the shared helper's background writes (tests, shutdown).
    static void waitForWrites();

    Nubo4ImageCacheHelper(Nubo4ImageCacheHelper const&) = delete;
    Nubo4ImageCacheHelper& operator=(Nubo4ImageCacheHelper const&) = delete;

private:
    Nubo4ImageCacheHelper() = default;
    ~Nubo4ImageCacheHelper();

    mutable std::mutex m_mutex;
    std::vector<std::thread> m_writes;  // joinable until finished
    unsigned m_started = 0;
};

class Nubo4ImageDownloader;

// Download events, each optional; they come on the main thread.
class Nubo4ImageDownloadDelegate {
public:
    virtual ~Nubo4ImageDownloadDelegate() = default;
    virtual void nubo4ImageDownloaderWillDownloadImageFromUrl(Nubo4ImageDownloader* downloader, const std::string& url)
    {
        (void)downloader;
        (void)url;
    }
    virtual void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                                      const std::string& url)
    {
        (void)downloader;
        (void)image;
        (void)url;
    }
    virtual void nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader* downloader,
                                                                  const std::string& url)
    {
        (void)downloader;
        (void)url;
    }
};

// Downloads images, at most kMaxConcurrent at once, and tells its delegates (not owned: one
// that goes away removes itself first) in the order they were added. Replies are capped at
// 8 MiB and time out after 30 s; bytes that are no PNG or JPEG image fail.
class Nubo4ImageDownloader : public cocos2d::CCObject {
public:
    static constexpr int kMaxConcurrent = 3;
    static constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;
    static constexpr long kTimeoutMs = 30000;

    Nubo4ImageDownloader();
    ~Nubo4ImageDownloader() override;

    // Queues one download; an empty URL is ignored.
    void addTask(const std::string& url);
    void addDelegate(Nubo4ImageDownloadDelegate* delegate);
    void removeDelegate(Nubo4ImageDownloadDelegate* delegate);
    void removeAllDelegate();
    // Cancels every queued or running download and forgets every delegate.
    void cancelAll();

    int running() const { return static_cast<int>(m_running.size()); }
    int queued() const { return static_cast<int>(m_queue.size()); }
    // The most downloads that ran at once.
    int mostRunning() const { return m_mostRunning; }
    // The time-out (tests shorten it).
    void setTimeoutMs(long milliseconds) { m_timeoutMs = milliseconds; }

private:
    struct Running {
        unsigned id;
        std::string url;
        http::Handle handle;
    };
    void startNext();
    void finished(unsigned id, const std::string& url, const http::Response& response);

    std::vector<Nubo4ImageDownloadDelegate*> m_delegates;
    std::deque<std::string> m_queue;
    std::vector<Running> m_running;
    unsigned m_nextId = 1;
    int m_mostRunning = 0;
    long m_timeoutMs = kTimeoutMs;
};

// Caches every downloaded image (asynchronously).
class ImageAutoSaver : public Nubo4ImageDownloadDelegate {
public:
    static ImageAutoSaver* shared();
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                              const std::string& url) override;
};

// The cached image at once; otherwise, with a downloader, the auto-saver and the delegate join
// its delegates and the download is queued: null, and the image comes to the delegate.
vk::Image* loadImage(const std::string& url, Nubo4ImageDownloader* downloader, Nubo4ImageDownloadDelegate* delegate);

}  // namespace nubo4
