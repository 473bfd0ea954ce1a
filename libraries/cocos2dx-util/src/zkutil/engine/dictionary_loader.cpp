// The download half of CCDictionaryExtensions: an exchange of the HTTP package whose
// completion comes back to the main thread through the director's task queue.
#include <mutex>
#include <set>
#include <string>

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "http/http.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/engine/director_queue.h"

using namespace cocos2d;

namespace zkutil {

struct CCDictionaryExtensions::Transfer {
    // The director the download started under: its queue outlives the exchange.
    std::shared_ptr<DirectorQueue> queue;
    http::Handle handle;
    http::Response result;
    size_t maxBytes = 0;
};

namespace {

std::mutex s_limitsMutex;
CCDictionaryExtensions::Limits s_limits;
std::set<CCDictionaryExtensions*> s_pending;  // main thread only

}  // namespace

std::string CCDictionaryExtensions::loggableUrl(const std::string& url)
{
    return http::loggableUrl(url);
}

void CCDictionaryExtensions::dictionaryWithContentsOfURLAsync(const char* url, CCObject* target, SEL_CallFuncO callback)
{
    // The creator's reference passes to the completion.
    CCDictionaryExtensions* loader = new CCDictionaryExtensions();
    loader->start(url, target, callback);
}

void CCDictionaryExtensions::start(const char* url, CCObject* target, SEL_CallFuncO callback)
{
    m_url = url ? url : "";
    if (target) {
        target->retain();
    }
    if (m_target) {
        m_target->release();
    }
    m_target = target;
    m_callback = callback;

    const Limits current = limits();
    http::Request request = http::Request::get(m_url);
    request.connectTimeoutMs = current.connectTimeoutMs;
    request.timeoutMs = current.transferTimeoutMs;
    request.maxReplyBytes = current.maxBytes;
    m_transfer = std::make_unique<Transfer>();
    m_transfer->maxBytes = current.maxBytes;
    m_transfer->queue = DirectorQueue::forSharedDirector();
    s_pending.insert(this);
    m_transfer->handle = http::send(
        std::move(request),
        [this](const http::Response& response) {
            m_transfer->result = response;
            complete();
        },
        m_transfer->queue);
}

void CCDictionaryExtensions::complete()
{
    s_pending.erase(this);
    const http::Response& response = m_transfer->result;
    // The log shows where the download went, never its user, password or query.
    const std::string shown = loggableUrl(m_url);
    if (response.succeeded()) {
        CCDictionary* dictionary =
            CCFileUtils::dictionaryWithData(response.body.data(), static_cast<int>(response.body.size()));
        if (m_target && m_callback) {
            (m_target->*m_callback)(dictionary);
        }
    } else if (response.transferred()) {
        // An error page, a redirect (not followed) or any other status is no configuration.
        CCLog("remote configuration: HTTP status %ld for %s; the defaults stay", response.status, shown.c_str());
    } else if (response.failure == http::Failure::TooLarge) {
        CCLog("remote configuration: %s is larger than %zu bytes", shown.c_str(), m_transfer->maxBytes);
    } else {
        CCLog("remote configuration: %s failed: %s", shown.c_str(), response.error.c_str());
    }
    release();
}

void CCDictionaryExtensions::cancel()
{
    // After this no completion runs, not even one already queued.
    m_transfer->handle.cancel();
    s_pending.erase(this);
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
    if (m_target) {
        m_target->release();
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
    return http::activeTransfers();
}

}  // namespace zkutil
