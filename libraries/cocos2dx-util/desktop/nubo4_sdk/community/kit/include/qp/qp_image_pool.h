#pragma once
// The community's one image loader: bundle images by name (the default avatar kept in memory)
// and remote pictures by URL, one at a time on a worker thread of their own, from the
// "picData" cache or downloaded (Wi-Fi, or the mobile network while downloads are allowed),
// handed to image views and buttons on the main thread. Only a 2xx reply whose body decodes
// as a picture is kept; a cached file that no longer decodes is deleted. GL-free.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CCObject.h"

namespace http {
class CompletionQueue;
}
namespace vk {
class Button;
class Image;
class View;
}  // namespace vk

namespace qp {

class QPOperationQueue;

class QPImagePool {
public:
    static constexpr const char* kDefaultHead = "default_head.png";
    static constexpr size_t kMemoryCacheLimit = 5;
    static constexpr long kDownloadTimeoutMs = 40000;
    // The largest picture body taken.
    static constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;

    // Made on first use (which trims "picData") and kept until purge().
    static QPImagePool* shareImagePool();
    // The pool if one was made, else null (nothing is made).
    static QPImagePool* currentImagePool();
    // Cancels what waits, waits for the running load and forgets the pool (tests, shutdown).
    static void purge();

    // A community bundle image for the device; only "default_head.png" is kept in memory.
    // Null when the bundle has none (recorded as missing).
    vk::Image* DOVAVImageForName(const std::string& name);

    // Queues a load for an image view or a button; the completion runs on the main thread
    // after the picture was set. An empty URL queues nothing.
    void loadImage(const std::string& url, vk::View* target, std::function<void()> completion = {});
    // A user's head on a button: the default head, under the picture at `url` once it loads.
    void loadHead(const std::string& url, vk::Button* button);
    // Queues a load that hands the picture (autoreleased, or retain it) and the tag to the
    // completion on the worker thread; cancelQueue drops it unless it has begun.
    using PureCompletion = std::function<void(int tag, vk::Image* image)>;
    void loadImagePure(const std::string& url, int tag, PureCompletion completion);

    // Loads that have not begun never run.
    void cancelQueue();
    void cleanImageCache();
    size_t memoryCacheCount() const { return m_cache.size(); }
    // Waits until every load queued so far has ended (tests).
    void waitUntilIdle();

    // ---- settings ----
    // The player's switch for downloads over the mobile network (default: on); read on the
    // main thread when a load is queued, as is the reachability.
    static void setDownloadSwitch(std::function<bool()> isDownload);
    // Time-out and body cap of a download (defaults above); 0 restores the default.
    static void setDownloadLimits(long timeoutMs, size_t maxBodyBytes);
    // Where deliveries run; null: the HTTP package's default queue (the director's).
    static void setMainQueue(std::shared_ptr<http::CompletionQueue> queue);
    // The queue deliveries run on (for work that follows a pure load to the main thread).
    static std::shared_ptr<http::CompletionQueue> mainQueue();

private:
    QPImagePool();
    ~QPImagePool();

    struct Delivery;
    struct Load;
    void run(const Load& load);
    void deliver(unsigned id, cocos2d::CCObject* pixels, bool fromCache);

    std::map<std::string, vk::Image*> m_cache;  // retained
    std::unique_ptr<QPOperationQueue> m_locaQueue;
    // Targets and completions of queued loads, touched on the main thread only.
    std::map<unsigned, std::unique_ptr<Delivery>> m_deliveries;
};

}  // namespace qp
