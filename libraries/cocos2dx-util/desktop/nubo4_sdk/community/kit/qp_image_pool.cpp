/*
 * Fetches pictures by URL on a background queue and gives them to a view or a callback. loadImage
 * files a Delivery under a new id and queues run, which reads the disk cache or downloads,
 * decodes, and posts just the id and the pixels to the main queue; deliver then looks the id up
 * again, so dropping a delivery is what cancels a load. A pure load skips that step and gets its
 * picture on the worker. The settings shared between threads sit behind s_settingsMutex, while
 * m_deliveries and m_cache have no lock and must not be touched from run.
 */
#include "qp/qp_image_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "CCAutoreleasePool.h"
#include "CCImage.h"
#include "http/http.h"
#include "platform/platform.h"
#include "qp/qp_images.h"
#include "qp/qp_utils.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"

namespace qp {

namespace {

QPImagePool* s_shared = nullptr;
// Counts across pools, not within one, so an answer posted before purge can't match a delivery of
// the pool made after it. Pure loads take no id and keep 0.
std::atomic<unsigned> s_nextLoad{1};

// Guards the settings below. mayDownloadNow calls s_isDownload with the lock held and the mutex is
// not recursive, so the switch must not call a setter of these settings.
std::mutex s_settingsMutex;
std::function<bool()> s_isDownload;
long s_timeoutMs = QPImagePool::kDownloadTimeoutMs;
size_t s_maxBodyBytes = QPImagePool::kMaxBodyBytes;
std::shared_ptr<http::CompletionQueue> s_mainQueue;

std::shared_ptr<http::CompletionQueue> mainQueue()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_mainQueue ? s_mainQueue : http::defaultQueue();
}

// Decoded pixels handed from the worker to the main thread.
using Pixels = std::shared_ptr<cocos2d::CCImage>;

Pixels decode(const std::string& bytes)
{
    // The decoder takes an int length, so larger data is refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    auto* image = new cocos2d::CCImage();
    if (!image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()))) {
        image->release();
        return nullptr;
    }
    return Pixels(image, [](cocos2d::CCImage* i) { i->release(); });
}

}  // namespace

// What a queued load gives its picture to; lives on the main thread.
struct QPImagePool::Delivery {
    explicit Delivery(cocos2d::CCObject* target_, std::function<void()> completion_)
        : target(target_), completion(std::move(completion_))
    {
        if (target) target->retain();
    }
    ~Delivery()
    {
        if (target) target->release();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    cocos2d::CCObject* target;
    std::function<void()> completion;
};

struct QPImagePool::Load {
    unsigned id = 0;
    std::string url;
    bool mayDownload = false;
    long timeoutMs = 0;
    size_t maxBodyBytes = 0;
    // A pure load: the picture goes to this on the worker.
    int tag = 0;
    PureCompletion pure;
};

namespace {

class LoadOperation : public QPOperation {
public:
    LoadOperation(std::function<void()> body) : m_body(std::move(body)) {}
    void main() override { m_body(); }

private:
    std::function<void()> m_body;
};

}  // namespace

QPImagePool* QPImagePool::shareImagePool()
{
    if (!s_shared) s_shared = new QPImagePool();
    return s_shared;
}

QPImagePool* QPImagePool::currentImagePool()
{
    return s_shared;
}

void QPImagePool::purge()
{
    // The pool is destroyed outside the lock, as a running load takes the same mutex to find the
    // main queue.
    delete s_shared;
    s_shared = nullptr;
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_isDownload = nullptr;
    s_timeoutMs = kDownloadTimeoutMs;
    s_maxBodyBytes = kMaxBodyBytes;
    s_mainQueue = nullptr;
}

QPImagePool::QPImagePool() : m_locaQueue(std::make_unique<QPOperationQueue>())
{
    QPUtils::processCacheFileOverflow(QPUtils::kPicDataFolder);
}

QPImagePool::~QPImagePool()
{
    // Queued operations hold a bare pointer to this pool, so the queue goes first, before the
    // members they use.
    m_locaQueue.reset();
    m_deliveries.clear();
    cleanImageCache();
}

void QPImagePool::setDownloadSwitch(std::function<bool()> isDownload)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_isDownload = std::move(isDownload);
}

void QPImagePool::setDownloadLimits(long timeoutMs, size_t maxBodyBytes)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_timeoutMs = timeoutMs > 0 ? timeoutMs : kDownloadTimeoutMs;
    s_maxBodyBytes = maxBodyBytes > 0 ? maxBodyBytes : kMaxBodyBytes;
}

std::shared_ptr<http::CompletionQueue> QPImagePool::mainQueue()
{
    // The qualifier picks the free function above; without it the method would call itself.
    return qp::mainQueue();
}

void QPImagePool::setMainQueue(std::shared_ptr<http::CompletionQueue> queue)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_mainQueue = std::move(queue);
}

vk::Image* QPImagePool::DOVAVImageForName(const std::string& name)
{
    auto hit = m_cache.find(name);
    if (hit != m_cache.end()) return hit->second;
    vk::Image* image = QPUtils::loadImageAsQualityAutoFit(name);
    // Only the default head is kept; other names are read from the theme again at each call.
    if (image && name == kDefaultHead && m_cache.size() < kMemoryCacheLimit) {
        image->retain();
        m_cache[name] = image;
    }
    return image;
}

void QPImagePool::cleanImageCache()
{
    for (auto& entry : m_cache) entry.second->release();
    m_cache.clear();
}

void QPImagePool::cancelQueue()
{
    m_locaQueue->cancelAllOperations();
    // A load that already began finds no delivery and hands nothing over.
    m_deliveries.clear();
}

void QPImagePool::waitUntilIdle()
{
    m_locaQueue->waitUntilAllOperationsAreFinished();
}

namespace {

// Read on the main thread when a load is queued.
bool mayDownloadNow()
{
    // Wi-Fi permits a download outright and any network but mobile forbids it; on mobile the
    // switch decides, and with no switch set the answer is yes.
    const platform::NetworkStatus status = platform::reachability().status();
    if (status == platform::NetworkStatus_WiFi) return true;
    if (status != platform::NetworkStatus_Mobile) return false;
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return !s_isDownload || s_isDownload();
}

}  // namespace

void QPImagePool::loadImage(const std::string& url, vk::View* target, std::function<void()> completion)
{
    if (url.empty()) return;
    auto load = std::make_shared<Load>();
    load->id = s_nextLoad++;
    load->url = url;
    load->mayDownload = mayDownloadNow();
    {
        std::lock_guard<std::mutex> lock(s_settingsMutex);
        load->timeoutMs = s_timeoutMs;
        load->maxBodyBytes = s_maxBodyBytes;
    }
    // Filed before the operation is queued, so that the entry exists whenever the answer comes.
    m_deliveries[load->id] = std::make_unique<Delivery>(target, std::move(completion));
    m_locaQueue->addOperation(std::make_shared<LoadOperation>([this, load] { run(*load); }));
}

void QPImagePool::loadImagePure(const std::string& url, int tag, PureCompletion completion)
{
    if (url.empty()) return;
    auto load = std::make_shared<Load>();
    load->url = url;
    load->mayDownload = mayDownloadNow();
    {
        std::lock_guard<std::mutex> lock(s_settingsMutex);
        load->timeoutMs = s_timeoutMs;
        load->maxBodyBytes = s_maxBodyBytes;
    }
    load->tag = tag;
    // run recognises a pure load by a callable completion, so an empty one is replaced; otherwise
    // the load would be posted to deliver with id 0.
    load->pure = completion ? std::move(completion) : [](int, vk::Image*) {};
    m_locaQueue->addOperation(std::make_shared<LoadOperation>([this, load] { run(*load); }));
}

void QPImagePool::run(const Load& load)
{
    cocos2d::CCAutoreleaseScope scope;
    Pixels pixels;
    bool fromCache = false;
    if (QPUtils::isExistedCacheFile(load.url)) {
        fromCache = true;
        const std::string path = QPUtils::cacheFolderPath(QPUtils::kPicDataFolder) + "/" + QPUtils::md5(load.url);
        std::string bytes;
        if (readFile(path, &bytes)) pixels = decode(bytes);
        // A file that no longer decodes goes, so that the next load downloads the picture.
        if (!pixels) std::remove(path.c_str());
    } else if (load.mayDownload) {
        const std::string scheme = http::schemeOf(load.url);
        if (scheme == "http" || scheme == "https") {
            http::Request request = http::Request::get(load.url);
            request.timeoutMs = load.timeoutMs;
            // Connecting may not outlast the whole request: a limit of 3000 ms also cuts a longer
            // connect timeout to 3000.
            request.connectTimeoutMs = std::min(request.connectTimeoutMs, load.timeoutMs);
            request.maxReplyBytes = load.maxBodyBytes;
            request.followRedirects = true;
            const http::Response response = http::perform(request);
            if (response.succeeded() && !response.body.empty()) {
                pixels = decode(response.body);
                // The bytes are stored as received, and only once they have decoded, so a reply
                // that is no picture does not enter the cache.
                if (pixels) QPUtils::saveImageFileToLocal(response.body, load.url);
            }
        }
    }
    if (load.pure) {
        // On failure the pure completion is not called at all.
        if (pixels) load.pure(load.tag, vk::Image::withImage(pixels.get()));
        return;
    }
    const unsigned id = load.id;
    // Posted without pixels too, so that deliver can drop the entry and release its target.
    mainQueue()->post([id, pixels = std::move(pixels), fromCache] {
        if (s_shared) s_shared->deliver(id, pixels.get(), fromCache);
    });
}

void QPImagePool::deliver(unsigned id, cocos2d::CCObject* pixels, bool fromCache)
{
    auto it = m_deliveries.find(id);
    if (it == m_deliveries.end()) return;
    // Taken out of the map before any call out, since a completion may start or cancel loads; the
    // local pointer keeps the target alive to the end.
    std::unique_ptr<Delivery> delivery = std::move(it->second);
    m_deliveries.erase(it);
    auto* decoded = dynamic_cast<cocos2d::CCImage*>(pixels);
    // A failed load ends here, without its completion.
    if (!decoded) return;
    vk::Image* image = vk::Image::withImage(decoded);
    if (auto* view = dynamic_cast<vk::ImageView*>(delivery->target)) {
        view->setImage(image);
    } else if (auto* button = dynamic_cast<vk::Button*>(delivery->target)) {
        // A button without a size shows the picture uncut.
        vk::Image* cut = QPUtils::getImageThumb(image, button->frame().size);
        button->setImage(cut ? cut : image);
        // Clears the placeholder that loadHead put behind the picture; after a download the
        // background stays.
        if (fromCache) button->setBackgroundImage(nullptr);
    }
    if (delivery->completion) delivery->completion();
}

void QPImagePool::loadHead(const std::string& url, vk::Button* button)
{
    vk::Image* placeholder = DOVAVImageForName(kDefaultHead);
    if (url.empty()) {
        button->setImage(placeholder);
        return;
    }
    button->setBackgroundImage(placeholder);
    // Empties the foreground, so the placeholder behind shows instead of an earlier head while the
    // load runs.
    button->setImage(nullptr);
    loadImage(url, button);
}

}  // namespace qp
