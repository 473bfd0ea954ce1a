// The download half of CCDictionaryExtensions: libcurl on a worker thread, the completion
// handed to the main thread through the director's task queue.
#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <set>

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCSelector.h"
#include "zkutil/dictionary_extensions.h"

using namespace cocos2d;

namespace zkutil {

// What the worker and the main thread share. The worker writes the result fields before
// it posts the completion; the main thread reads them after joining the worker.
struct CCDictionaryExtensions::Transfer {
    std::string url;
    Limits limits;
    CCDirector* director = nullptr;
    CCSelector* completion = nullptr;  // created and owned by the loader; the worker only posts it
    std::atomic<bool> cancelled{false};
    std::string buffer;
    bool overflow = false;
    bool ok = false;
    long status = 0;
    std::string error;
};

class DownloadCompletion : public CCSelector {
public:
    explicit DownloadCompletion(CCDictionaryExtensions* owner) : m_owner(owner) {}
    void run() override
    {
        if (CCDictionaryExtensions* owner = m_owner) {
            m_owner = nullptr;
            owner->complete();
        }
    }
    // The loader is going away without completing.
    void detach() { m_owner = nullptr; }

private:
    CCDictionaryExtensions* m_owner;
};

namespace {

std::mutex s_postMutex;  // orders the worker's post against cancellation
std::mutex s_limitsMutex;
CCDictionaryExtensions::Limits s_limits;
std::atomic<int> s_runningWorkers{0};
std::set<CCDictionaryExtensions*> s_pending;  // main thread only

size_t writeChunk(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<CCDictionaryExtensions::Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->buffer.size() + bytes > transfer->limits.maxBytes) {
        transfer->overflow = true;
        return 0;  // aborts the transfer
    }
    transfer->buffer.append(data, bytes);
    return bytes;
}

}  // namespace

std::string CCDictionaryExtensions::loggableUrl(const std::string& url)
{
    // scheme "://" [userinfo "@"] host [":" port] [path] ["?" query] ["#" fragment]
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        // Not a URL of a server: nothing of it is shown but that.
        return "(no http URL)";
    }
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = url.size();
    }
    std::string host = url.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = host.rfind('@');
    if (at != std::string::npos) {
        host.erase(0, at + 1);
    }
    std::string path;
    if (authorityEnd < url.size() && url[authorityEnd] == '/') {
        const size_t pathEnd = url.find_first_of("?#", authorityEnd);
        path = url.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
    }
    return url.substr(0, authorityStart) + host + path;
}

namespace {

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<CCDictionaryExtensions::Transfer*>(user);
    return transfer->cancelled.load() ? 1 : 0;
}

void runTransfer(std::shared_ptr<CCDictionaryExtensions::Transfer> transfer)
{
    CURL* curl = curl_easy_init();
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, transfer->url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeChunk);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
        // The progress callback only watches for cancellation; no meter is shown.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer.get());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, transfer->limits.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer->limits.transferTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->limits.maxBytes));
        const CURLcode code = curl_easy_perform(curl);
        transfer->ok = code == CURLE_OK;
        if (transfer->ok) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer->status);
        } else {
            transfer->error = curl_easy_strerror(code);
        }
        curl_easy_cleanup(curl);
    } else {
        transfer->error = "no transfer handle";
    }
    {
        std::lock_guard<std::mutex> lock(s_postMutex);
        if (!transfer->cancelled.load()) {
            transfer->director->queueSelector(transfer->completion);
        }
    }
    --s_runningWorkers;
}

}  // namespace

void CCDictionaryExtensions::dictionaryWithContentsOfURLAsync(const char* url, CCObject* target, SEL_CallFuncO callback)
{
    // The creator's reference passes to the completion.
    CCDictionaryExtensions* loader = new CCDictionaryExtensions();
    loader->start(url, target, callback);
}

void CCDictionaryExtensions::start(const char* url, CCObject* target, SEL_CallFuncO callback)
{
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    m_url = url ? url : "";
    if (target) {
        target->retain();
    }
    if (m_target) {
        m_target->release();
    }
    m_target = target;
    m_callback = callback;

    m_completion = new DownloadCompletion(this);
    m_transfer = std::make_shared<Transfer>();
    m_transfer->url = m_url;
    m_transfer->limits = limits();
    // Held until the loader goes, so the worker can always post to it, even when the
    // director is purged meanwhile (the completion then never runs; cancelAll frees it).
    m_transfer->director = CCDirector::sharedDirector();
    m_transfer->director->retain();
    m_transfer->completion = m_completion;
    s_pending.insert(this);
    ++s_runningWorkers;
    m_worker = std::thread(runTransfer, m_transfer);
    m_running = true;
}

void CCDictionaryExtensions::complete()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
    s_pending.erase(this);
    Transfer& transfer = *m_transfer;
    // The log shows where the download went, never its user, password or query.
    const std::string shown = loggableUrl(m_url);
    if (transfer.ok && transfer.status >= 200 && transfer.status < 300) {
        CCDictionary* dictionary =
            CCFileUtils::dictionaryWithData(transfer.buffer.data(), static_cast<int>(transfer.buffer.size()));
        if (m_target && m_callback) {
            (m_target->*m_callback)(dictionary);
        }
    } else if (transfer.ok) {
        // An error page, a redirect (not followed) or any other status is no configuration.
        CCLog("remote configuration: HTTP status %ld for %s; the defaults stay", transfer.status, shown.c_str());
    } else if (transfer.overflow) {
        CCLog("remote configuration: %s is larger than %zu bytes", shown.c_str(), transfer.limits.maxBytes);
    } else {
        CCLog("remote configuration: %s failed: %s", shown.c_str(), transfer.error.c_str());
    }
    m_running = false;
    release();
}

void CCDictionaryExtensions::cancel()
{
    {
        std::lock_guard<std::mutex> lock(s_postMutex);
        m_transfer->cancelled = true;
    }
    // A completion already queued finds no owner when it runs.
    static_cast<DownloadCompletion*>(m_completion)->detach();
    if (m_worker.joinable()) {
        m_worker.detach();
    }
    s_pending.erase(this);
    m_running = false;
    release();
}

void CCDictionaryExtensions::cancelAll()
{
    const std::set<CCDictionaryExtensions*> pending = s_pending;
    for (CCDictionaryExtensions* loader : pending) {
        loader->cancel();
    }
}

CCDictionaryExtensions::~CCDictionaryExtensions()
{
    if (m_worker.joinable()) {
        m_worker.detach();
    }
    if (m_completion) {
        static_cast<DownloadCompletion*>(m_completion)->detach();
        m_completion->release();
    }
    if (m_target) {
        m_target->release();
    }
    if (m_transfer && m_transfer->director) {
        m_transfer->director->release();
    }
}

void CCDictionaryExtensions::setLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(s_limitsMutex);
    s_limits = limits;
}

CCDictionaryExtensions::Limits CCDictionaryExtensions::limits()
{
    std::lock_guard<std::mutex> lock(s_limitsMutex);
    return s_limits;
}

int CCDictionaryExtensions::pendingDownloads()
{
    return static_cast<int>(s_pending.size());
}

int CCDictionaryExtensions::runningWorkers()
{
    return s_runningWorkers.load();
}

}  // namespace zkutil
